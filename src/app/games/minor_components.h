#pragma once
// Small components of the game scenes: a marker for message labels, and panels of features
// the games do not drive (leaderboards, a training menu, a seasonal popup), kept as plain
// holders of what the scene sets on them.

#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace app {

class DataObjectScript;
class LeaderboardScript;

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
  LeaderboardScript* parentScript = nullptr;
  std::vector<DataObjectScript*> friendDataScript;
  std::vector<platform::ui::Color> friendRowColor;
  bool showFriendboard = false;
  bool ACTIVE = false;
};

class LeaderboardScript : public platform::engine::Behaviour {
 public:
  std::vector<DataObjectScript*> dataScript;
  platform::ui::TextLabel* weekRich = nullptr;
  platform::ui::TextLabel* nameHeaderRich = nullptr;
  platform::ui::TextLabel* scoreHeaderRich = nullptr;
  platform::engine::GameObject* speechBubble = nullptr;
  platform::engine::GameObject* friendLeaderboard = nullptr;
};

// The training menu's buttons do nothing; no timer is ever created for it.
class TrainingMenuScript : public platform::engine::Behaviour {
 public:
  platform::ui::Slider* UpBar = nullptr;
  platform::ui::Slider* LeftBar = nullptr;
  platform::ui::Slider* RightBar = nullptr;
  platform::ui::Slider* DownBar = nullptr;
  void OnTrainLeft() {}
  void OnTrainRight() {}
  void OnTrainTop() {}
  void OnTrainBottom() {}
};

class ChrismasPopUpManager : public platform::engine::Behaviour {
 public:
  platform::ui::TextLabel* SeasonGreeting = nullptr;
  platform::ui::TextLabel* SantaGift = nullptr;
  platform::ui::TextLabel* TapButton = nullptr;
  platform::ui::TextLabel* ChristmasMode = nullptr;
  platform::ui::TextLabel* OnOrOff = nullptr;
  platform::ui::TextLabel* HaveFun = nullptr;
};

// Makes the button on its object non-interactive and hides the object's image when created.
class TestControllerButtonScript : public platform::engine::Behaviour {
 protected:
  void Awake() override;
};

// One row of a leaderboard; nothing in the games calls it.
class DataObjectScript : public platform::engine::Behaviour {
 public:
  platform::engine::GameObject* TicObject = nullptr;
  platform::ui::TextLabel* NameText = nullptr;
  platform::ui::TextLabel* ScoreText = nullptr;
  platform::ui::TextLabel* boardPosition = nullptr;
  platform::ui::TextLabel* DeleteMessage = nullptr;
  platform::ui::Button* rowButton = nullptr;
  platform::ui::Image* posIcon = nullptr;
  platform::ui::Image* dataBG = nullptr;
  platform::engine::GameObject* DeleteButton = nullptr;
  platform::engine::GameObject* DeleteOverlay = nullptr;
  std::string rowID;
  bool isFriend = false;
  bool showDeleteButton = false;
  bool showDeleteWarning = false;

  void ResetRow(platform::ui::Color rowColor, const std::string& thisID, bool rowActive);
  void ToggleDeleteButton(bool show);
  void ToggleDeleteWarning(bool show);
  void ChangeColor(platform::ui::Color thisColor, bool rowActive);
  void ActivateButtons(bool removeable);
  void DisplayRow(bool) {}
  void SetData(const std::string& name, const std::string& score, bool tic);
};

}  // namespace app
