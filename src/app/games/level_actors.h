#pragma once
// The laser game's world actors in "Level Scene": the level geometry on "ManagerWorld", the
// enemy manager with its enemy template on "EnemyManager", the lasers on "LaserManager", and
// a main camera when the scene has none. The sprite sets come from GraphicManagerScript
// (graphic_manager_script.h), the enemies' targets and the laser muzzles with the player
// (player_script.h).
//
// Both are the level parts' defaults (level_collaborators.h).

#include "app/games/level_collaborators.h"

namespace app {

// The addEnemyManager slot: EnemyManagerScript with EnemyTemplate().
EnemyManagerSeam* AddEnemyManager(platform::engine::GameObject& enemyManager);
// An addActors entry: camera, geometry and lasers.
void AddLevelWorldActors(const LevelSceneObjects& objects);

}  // namespace app
