#pragma once
// Names of the level's sprite sets: the player's set by the active profile's avatar and the
// background by the selected level (eleven backgrounds in turn, a twelfth for the higher
// levels in seasonal mode).

#include <string>

#include "platform/engine/object.h"

namespace app {

class GraphicManagerScript : public platform::engine::Behaviour {
 public:
  // The background of the selected level (GAMEDATA) in the shell's seasonal mode.
  static std::string GetBackgroundName();
  // "BackgroundLevel01" to "BackgroundLevel11" by level modulo 11; "BackgroundLevel12" in
  // seasonal mode from level 11. A negative level (the carousel still moving) counts as 0.
  static std::string BackgroundName(int selectedLevel, bool seasonal);
  // "GirlSprites" for any avatar but 0, else "BoySprites".
  static std::string PlayerSetName(int avatar) { return avatar != 0 ? "GirlSprites" : "BoySprites"; }
};

}  // namespace app
