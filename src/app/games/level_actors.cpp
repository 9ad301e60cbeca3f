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

namespace {

// The enemies' targets and the laser muzzles around the player, placed from the level
// geometry when the player's object is switched on.
class LevelMarkersStandIn : public platform::engine::Behaviour {
 public:
  GameObject* up = nullptr;
  GameObject* down = nullptr;
  GameObject* left = nullptr;
  GameObject* right = nullptr;
  GameObject* muzzleUp = nullptr;
  GameObject* muzzleDown = nullptr;
  GameObject* muzzleSide = nullptr;

  void Place() {
    const LevelWorldScript* world = LevelWorldScript::instance;
    if (!world) return;
    const Vector3 centre = world->PlayerPosition;
    const float half = world->PlayerSize.y / 2;
    auto put = [](GameObject* g, Vector3 at) {
      if (g) platform::ui::Transform::Of(g)->SetPosition(at);
    };
    put(up, centre + Vector3(0, half, 0));
    put(down, centre + Vector3(0, -half, 0));
    put(left, centre + Vector3(-half, 0, 0));
    put(right, centre + Vector3(half, 0, 0));
    put(muzzleUp, centre + Vector3(0, half * 0.6f, 0));
    put(muzzleDown, centre + Vector3(0, -half * 0.6f, 0));
    put(muzzleSide, centre);
  }

 protected:
  void Awake() override { Place(); }
  void Start() override { Place(); }
};

GameObject* Marker(const char* tag, GameObject* parent) {
  GameObject* g = GameObject::Create(tag, parent);
  g->SetTag(tag);
  return g;
}

}  // namespace

EnemyManagerSeam* AddEnemyManager(GameObject& enemyManager) {
  auto* manager = enemyManager.AddComponent<EnemyManagerScript>();
  manager->EnemyTemplate = EnemyTemplate();
  return manager;
}

void AddLevelWorldActors(const LevelSceneObjects& objects) {
  if (!platform::ui::Camera::Main()) {
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<platform::ui::Camera>()->backgroundColor = platform::ui::Color(0.05f, 0.07f, 0.16f, 1);
    platform::ui::Transform::Of(camera)->SetPosition(Vector3(0, 0, -10));
  }
  if (!GameObject::FindWithTag("EnemySprites")) {
    GameObject* holder = GameObject::Create("EnemySprites");
    holder->SetTag("EnemySprites");
    holder->AddComponent<EnemySpriteScript>()->Generate();
  }
  if (objects.ManagerWorld) objects.ManagerWorld->AddComponent<LevelWorldScript>();
  if (objects.GOPlayer && !GameObject::FindWithTag("UpLaserOrigin")) {
    auto* markers = objects.GOPlayer->AddComponent<LevelMarkersStandIn>();
    markers->up = Marker("UpLaserOrigin", objects.GOPlayer);
    markers->down = Marker("DownLaserOrigin", objects.GOPlayer);
    markers->left = Marker("LeftLaserOrigin", objects.GOPlayer);
    markers->right = Marker("RightLaserOrigin", objects.GOPlayer);
    markers->muzzleUp = Marker("IronsightUP", objects.GOPlayer);
    markers->muzzleDown = Marker("IronsightDOWN", objects.GOPlayer);
    markers->muzzleSide = Marker("IronsightSIDE", objects.GOPlayer);
    markers->Place();
  }
  if (objects.LaserManager) {
    auto* lasers = objects.LaserManager->AddComponent<WeaponManager>();
    lasers->LaserTemplate = LaserTemplate();
    lasers->SoundLaser = platform::audio::AudioClip::Create("Laser", 0.5f);
    lasers->SoundVolume = 0.6f;
  }
}

}  // namespace app
