#include "app/games/menu_pages.h"

#include <cstdio>

#include "app/games/game_data.h"

namespace app {

std::string UILevelBGManager::LevelSpriteName(int level) {
  char name[32];
  std::snprintf(name, sizeof name, "BackgroundLevel%02d", level + 1);
  return name;
}

void UILevelBGManager::SetSprite() {
  ++setSpriteCalls;
  platform::ui::Image* image = target ? target : GetComponent<platform::ui::Image>();
  if (!image) return;
  const int level = GAMEDATA::instance ? GAMEDATA::instance->CurrentSelectedLevel() : 0;
  const std::string name = LevelSpriteName(level < 0 ? 0 : level);
  if (!platform::ui::Sprites::Exists(name)) {
    // A placeholder until the build ships the level pictures.
    platform::ui::Sprite s;
    s.name = name;
    s.size = {1080, 1080};
    platform::ui::Sprites::Register(s);
  }
  image->SetSprite(name);
}

void StatsManagerScript::OpenStats() {
  ++openStatsCalls;
  if (StatsPanel) StatsPanel->SetActive(true);
}

void RewardsManagerScript::ReStartRewards() { ++restartCalls; }

void RewardTipManager::ActionReturnButton() {
  ++returnCalls;
  if (RewardTipsPanel) RewardTipsPanel->SetActive(false);
}

}  // namespace app
