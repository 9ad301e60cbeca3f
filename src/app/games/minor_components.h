#pragma once
// Small components of the game scenes: a marker for message labels, and panels of features
// the games do not drive (leaderboards, a training menu, a seasonal popup), kept as plain
// holders of what the scene sets on them.

#include "platform/engine/object.h"

namespace app {

// Marks a message label: ANIM is true while a timed message is shown on it.
class FontControllerScript : public platform::engine::Behaviour {
 public:
  bool ANIM = false;
};

// Host object of CAROUSEL; it receives "UpdateUI" and "UpdateModeSelectText" and answers
// neither.
class UIManager : public platform::engine::Behaviour {};

class TestCompression : public platform::engine::Behaviour {};

class Background {
 public:
  static void StartTask() {}
  static void StopTask() {}
};

class FriendsLeaderboardUIController : public platform::engine::Behaviour {
 public:
  enum class States {
    None = 0,
    Main = 1,
    Friends = 2,
    Add = 3,
    Generate = 4,
    Success = 5,
    Remove = 6,
    Warning = 7,
    Error = 8
  };
  bool showFriendboard = false;
  bool ACTIVE = false;
};

class LeaderboardScript : public platform::engine::Behaviour {};

// The training menu's buttons do nothing; no timer is ever created for it.
class TrainingMenuScript : public platform::engine::Behaviour {
 public:
  void OnTrainLeft() {}
  void OnTrainRight() {}
  void OnTrainTop() {}
  void OnTrainBottom() {}
};

class ChrismasPopUpManager : public platform::engine::Behaviour {};

}  // namespace app
