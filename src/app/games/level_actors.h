#pragma once
// The laser game's world actors in "Level Scene": the level geometry on "ManagerWorld", the
// enemy manager with its enemy template on "EnemyManager", the lasers on "LaserManager",
// and, until the player and the level's visuals bring their own, the sprite holder tagged
// "EnemySprites", the enemies' targets ("UpLaserOrigin" ... "RightLaserOrigin") and the
// laser muzzles ("IronsightUP", "IronsightDOWN", "IronsightSIDE") around the player, and a
// main camera when the scene has none.
//
// Both are the level parts' defaults (level_collaborators.h).

#include "app/games/level_collaborators.h"

namespace app {

// The addEnemyManager slot: EnemyManagerScript with EnemyTemplate().
EnemyManagerSeam* AddEnemyManager(platform::engine::GameObject& enemyManager);
// An addActors entry: geometry, lasers, sprite holder, targets, muzzles and camera.
void AddLevelWorldActors(const LevelSceneObjects& objects);

}  // namespace app
