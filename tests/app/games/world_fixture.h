#pragma once
// The laser game's world without a level controller: a main camera (orthographic, 5 units
// half-height, at z -10 on the 1080 x 1920 screen: the play area is 5.625 x 10), the level
// geometry, the enemies' sprite holder, the enemies' targets and muzzles around the player
// (scaled to the player's size), and a scripted level behind
// the actors' link (flags, side times, bonus fill, the game's frame time) with scripted
// random draws. Frames are 1/8 s unless a test says otherwise.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/games/enemy_manager_script.h"
#include "app/games/enemy_script.h"
#include "app/games/game_input.h"
#include "app/games/level_actor_link.h"
#include "app/games/level_actors.h"
#include "app/games/level_world_script.h"
#include "app/games/player_script.h"
#include "app/games/weapon_manager.h"
#include "games_fixture.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/transform.h"
#include "platform/ui/world2d.h"

namespace gamestest {

using Ondavi::BrushingDirection;
using Ondavi::BrushingSpeed;
using platform::ui::Vector2;
using platform::ui::Vector3;

class ScriptedLevel : public app::LevelActorLink {
 public:
  bool paused = false, started = true, over = false;
  float frameTime = 0;
  std::map<BrushingDirection, float> sides;
  float bonus = 0;
  std::vector<int> scores;
  int killed = 0;
  std::vector<std::string> messages;
  double time = 0;
  int profileLevel = 1, chosenLevel = 0;

  bool Paused() override { return paused; }
  bool Started() override { return started; }
  bool Over() override { return over; }
  float FrameTime() override { return paused || !started ? 0.0f : frameTime; }
  float SideTime(BrushingDirection side) override { return sides[side]; }
  float BonusFill() override { return bonus; }
  void RegisterScore(int point) override { scores.push_back(point); }
  void CountEnemyKilled() override { ++killed; }
  void DisplayRequest(bool textOverride, float seconds, const std::vector<std::string>& lines) override {
    std::string text;
    for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
    messages.push_back(text + (textOverride ? " [override]" : "") + " " + std::to_string(seconds));
  }
  double LevelTime() override { return time; }
  int ProfileLevel() override { return profileLevel; }
  int ChosenLevel() override { return chosenLevel; }
};

inline constexpr double kWorldFrame = 0.125;

class WorldTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    level = std::make_shared<ScriptedLevel>();
    app::SetLevelActors(level);
    random = std::make_shared<app::ScriptedActorRandom>();
    app::SetActorRandom(random);
    platform::ui::Random::InitState(7);
    brush = std::make_shared<app::ScriptedGameInput>();
    app::SetGameInput(brush);
  }
  void TearDown() override {
    GamesTest::TearDown();
    app::SetLevelActors(nullptr);
    app::SetActorRandom(nullptr);
    app::SetGameInput(nullptr);
  }

  // Camera, geometry, sprite holder and markers, as the level scene adds them.
  void BuildWorld(bool withLasers = false) {
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<platform::ui::Camera>();
    platform::ui::Transform::Of(camera)->SetPosition(Vector3(0, 0, -10));
    objects.ManagerWorld = GameObject::Create("ManagerWorld");
    objects.GOPlayer = GameObject::Create("GOPlayer");
    if (withLasers) objects.LaserManager = GameObject::Create("LaserManager");
    GameObject* holder = GameObject::Create("EnemySprites");
    holder->SetTag("EnemySprites");
    holder->AddComponent<app::EnemySpriteScript>()->Generate();
    // The markers around the player, at the player's size (as the player's start scales them).
    app::AddPlayerMarkers(*objects.GOPlayer);
    app::AddLevelWorldActors(objects);
    world = app::LevelWorldScript::instance;
    const float s = world->PlayerSize.y / app::kPlayerFrameUnits;
    platform::ui::Transform::Of(objects.GOPlayer)->SetLocalScale(Vector3(s, s, 1));
  }

  // The enemy manager with a pool of `pool`, initialised.
  app::EnemyManagerScript* BuildEnemies(int pool) {
    objects.EnemyManager = GameObject::Create("EnemyManager");
    auto* manager = static_cast<app::EnemyManagerScript*>(app::AddEnemyManager(*objects.EnemyManager));
    manager->MaxEnemies = pool;
    manager->Initialize();
    return manager;
  }

  // One frame of dt: the scripted level's frame time follows.
  void Step(double dt = kWorldFrame) {
    level->frameTime = static_cast<float>(dt);
    level->time += dt;
    Frame(dt);
  }
  void Steps(int n, double dt = kWorldFrame) {
    for (int i = 0; i < n; ++i) Step(dt);
  }

  std::shared_ptr<ScriptedLevel> level;
  std::shared_ptr<app::ScriptedActorRandom> random;
  std::shared_ptr<app::ScriptedGameInput> brush;
  app::LevelSceneObjects objects;
  app::LevelWorldScript* world = nullptr;
};

}  // namespace gamestest
