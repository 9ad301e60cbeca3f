#pragma once
// The pages that the profile screen and the game menu open over themselves, in the small form
// they have until their own screens are built: the level background of the edit page, the
// statistics page, the rewards page and its reward tip. Each does the least its callers rely
// on (shows or hides its page) and counts its calls.

#include <string>

#include "platform/engine/object.h"
#include "platform/ui/graphic.h"

namespace app {

// Shows the background picture of the selected level ("BackgroundLevel01" ...) on its image.
class UILevelBGManager : public platform::engine::Behaviour {
 public:
  platform::ui::Image* target = nullptr;  // the image it draws on (its own object's when null)
  int setSpriteCalls = 0;
  void SetSprite();
  // The picture name of a 0-based level page.
  static std::string LevelSpriteName(int level);
};

// The statistics page: OpenStats shows it.
class StatsManagerScript : public platform::engine::Behaviour {
 public:
  platform::engine::GameObject* StatsPanel = nullptr;
  int openStatsCalls = 0;
  void OpenStats();
};

// The rewards page: ReStartRewards draws it afresh.
class RewardsManagerScript : public platform::engine::Behaviour {
 public:
  int restartCalls = 0;
  void ReStartRewards();
};

// The reward tip inside the rewards page: its return hides it.
class RewardTipManager : public platform::engine::Behaviour {
 public:
  platform::engine::GameObject* RewardTipsPanel = nullptr;
  int returnCalls = 0;
  void ActionReturnButton();
};

}  // namespace app
