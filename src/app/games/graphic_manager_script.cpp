#include "app/games/graphic_manager_script.h"

#include <cstdio>

#include "app/games/game_data.h"
#include "app/games/games_shell_seam.h"

namespace app {

std::string GraphicManagerScript::GetBackgroundName() {
  const int level = GAMEDATA::instance ? GAMEDATA::instance->CurrentSelectedLevel() : 0;
  return BackgroundName(level, GamesShell().IsChristmasActive());
}

std::string GraphicManagerScript::BackgroundName(int selectedLevel, bool seasonal) {
  // While the carousel moves the selected level is -1; a negative remainder is no index.
  if (selectedLevel < 0) selectedLevel = 0;
  if (seasonal && selectedLevel >= 11) return "BackgroundLevel12";
  char name[32];
  std::snprintf(name, sizeof name, "BackgroundLevel%02d", selectedLevel % 11 + 1);
  return name;
}

}  // namespace app
