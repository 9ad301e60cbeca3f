#pragma once
// The level's three sprite sets and the background's fit.
//
// GraphicManagerScript, when its object is created in "Level Scene", makes the player set
// ("GirlSprites" for any avatar of the active profile but 0, else "BoySprites"), the enemy
// set ("EnemySprites") and the level's background ("BackgroundLevel01" to
// "BackgroundLevel12") from their templates and tags them "PlayerSprites", "EnemySprites"
// and "BackgroundSprites", then switches its own object off. The level builds it before its
// actors, so every actor finds the sets at its start.
//
// GOBackgroundScript, at start, puts itself and the background at the world origin and
// scales the background so that its height is the main camera's view height (the width
// follows the picture's proportions).
//
// RegisterLevelSpriteSets registers the sets' templates by those names: the holders filled
// with placeholder frames (the renderer draws a picture of the frame's name from
// resources/sprites/<name>.png when one exists, else its placeholder).
//
// Main thread only.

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
  // The player set's name by the active profile (the boy's without one).
  static std::string ActivePlayerSetName();

 protected:
  void Awake() override;
};

class GOBackgroundScript : public platform::engine::Behaviour {
 protected:
  void Start() override;
};

// Registers the templates "GirlSprites", "BoySprites", "EnemySprites" and
// "BackgroundLevel01" to "BackgroundLevel12" that are not registered yet.
void RegisterLevelSpriteSets();

// The game scenes' sorting layers, bottom first: "BACKGROUND", "Default", "CHARACTERS",
// "OVERGROUND".
void UseGameSortingLayers();

}  // namespace app
