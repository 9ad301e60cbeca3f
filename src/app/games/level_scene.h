#pragma once
// "Level Scene": the sprite sets (GraphicManagerScript), the level controller with its message
// label, score label, sound and exit buttons, the seven actors (clock, level geometry, countdown, player, lasers, enemies,
// background, inactive until the level's first frame), the score page "GameOverObject" and
// GAMECHECK. The actors' own components come from LevelParts() (level_collaborators.h).

#include "app/games/level_collaborators.h"

namespace app {

class LevelSceneScript;

// Builds the level's objects in the active scene (GAMECHECK comes with the game scene).
// Returns the controller.
LevelSceneScript* BuildLevelScene();

// Adds BuildLevelScene to the game scenes' "Level Scene" contents (once).
void AddLevelSceneToGameScenes();

}  // namespace app
