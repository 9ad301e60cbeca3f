/*
 * Attaches the real components for the level's enemies, world and lasers. Both functions only add
 * components and fill in their templates and sounds; making the pool is left to a later Initialize
 * call on the returned manager.
 */
#include "app/games/level_actors.h"

#include "app/games/enemy_manager_script.h"
#include "app/games/enemy_script.h"
#include "app/games/level_world_script.h"
#include "app/games/weapon_manager.h"
#include "platform/ui/transform.h"
#include "platform/ui/world2d.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::Vector3;

EnemyManagerSeam* AddEnemyManager(GameObject& enemyManager) {
  auto* manager = enemyManager.AddComponent<EnemyManagerScript>();
  manager->EnemyTemplate = EnemyTemplate();
  return manager;
}

void AddLevelWorldActors(const LevelSceneObjects& objects) {
  // A scene that already has a main camera keeps it with its own colour and position.
  if (!platform::ui::Camera::Main()) {
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<platform::ui::Camera>()->backgroundColor = platform::ui::Color(0.05f, 0.07f, 0.16f, 1);
    platform::ui::Transform::Of(camera)->SetPosition(Vector3(0, 0, -10));
  }
  // The world and laser objects are each optional: a null pointer skips that part and leaves the
  // rest in place.
  if (objects.ManagerWorld) objects.ManagerWorld->AddComponent<LevelWorldScript>();
  if (objects.LaserManager) {
    auto* lasers = objects.LaserManager->AddComponent<WeaponManager>();
    lasers->LaserTemplate = LaserTemplate();
    lasers->SoundLaser = platform::audio::AudioClip::Create("Laser", 0.5f);
    lasers->SoundVolume = 0.6f;
  }
}

}  // namespace app
