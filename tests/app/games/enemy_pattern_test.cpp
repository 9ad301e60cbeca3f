// The level geometry from a fixed camera, and the enemy manager's attack pattern, windows,
// spawns and damage, on the scripted level.

#include <algorithm>
#include <set>

#include "world_fixture.h"

namespace gamestest {
namespace {

using app::EnemyManagerScript;

// Checks the level's geometry against views worked out by hand, then the list of side names that
// the enemy manager builds as its attack pattern. The camera must exist before the level script is
// added, because the sizes are read right after that. The pattern tests set the game's length and
// the source of random numbers before BuildAttackPattern, since the result depends on both. Seeded
// draws check the general shape of a pattern, scripted draws one exact list.
TEST_F(WorldTest, GeometryFromTheMainCamera) {
  BuildWorld();
  ASSERT_NE(world, nullptr);
  // A view 10 units high on a 1080 by 1920 portrait screen is 5.625 units wide.
  const float w = 10.0f * 1080.0f / 1920.0f;
  EXPECT_EQ(world->ScreenDownLeft, Vector3(-w / 2, -5, 0));
  EXPECT_EQ(world->ScreenUpRight, Vector3(w / 2, 5, 0));
  EXPECT_EQ(world->ScreenSize, Vector2(w, 10));
  EXPECT_EQ(world->PlayerPosition, Vector3(0, 0, 0));
  EXPECT_EQ(world->WorldCentre, Vector3(0, 0, 0));
  EXPECT_EQ(world->UpPathPosition, Vector3(0, 5, 0));
  EXPECT_EQ(world->DownPathPosition, Vector3(0, -5, 0));
  EXPECT_EQ(world->LeftPathPosition, Vector3(-w / 2, 0, 0));
  EXPECT_EQ(world->RightPathPosition, Vector3(w / 2, 0, 0));
  EXPECT_EQ(world->EnemyHealthBarSize, Vector2(w / 10, 10.0f / 50));
  // The player is a quarter of the width, 1.40625 units, and an enemy 70 % of that, about 0.98.
  EXPECT_EQ(world->PlayerSize, Vector2(w * 0.25f, w * 0.25f));
  EXPECT_EQ(world->EnemySize, Vector2(w * 0.25f * 0.7f, w * 0.25f * 0.7f));

  // A second geometry switches itself off and leaves the first in place.
  auto* second = GameObject::Create("Second")->AddComponent<app::LevelWorldScript>();
  EXPECT_FALSE(second->Enabled());
  EXPECT_EQ(app::LevelWorldScript::instance, world);
}

TEST_F(WorldTest, GeometryOfAMovedPerspectiveCamera) {
  GameObject* camera = GameObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  auto* cam = camera->AddComponent<platform::ui::Camera>();
  cam->orthographic = false;
  cam->fieldOfView = 90;
  platform::ui::Transform::Of(camera)->SetPosition(Vector3(1, 2, -4));
  auto* geometry = GameObject::Create("ManagerWorld")->AddComponent<app::LevelWorldScript>();
  // At 4 units a 90 degree view is 8 high and 4.5 wide, centred under the camera.
  EXPECT_EQ(geometry->ScreenDownLeft, Vector3(1 - 2.25f, 2 - 4, 0));
  EXPECT_EQ(geometry->ScreenUpRight, Vector3(1 + 2.25f, 2 + 4, 0));
  // The path points take one coordinate from the screen edge and leave the other at 0. With the
  // camera at x = 1 the upper point is still at x = 0, and the left one is at (-1.25, 0).
  EXPECT_EQ(geometry->UpPathPosition, Vector3(0, 6, 0));
  EXPECT_EQ(geometry->LeftPathPosition, Vector3(1 - 2.25f, 0, 0));
}

TEST_F(WorldTest, SeededPatternsHaveTheClosingSideEveryFourthEntry) {
  app::SetActorRandom(nullptr);  // the UI layer's seeded source
  struct Case {
    int target;
    std::size_t entries;
  };
  // The entries come in groups of four: 120 s gives 12 and 240 s gives 24, one per 10 s window,
  // while 180 s gives 20, because 18 would leave a group unfinished.
  for (const Case& c : {Case{120, 12}, Case{180, 20}, Case{240, 24}}) {
    for (std::uint32_t seed : {1u, 2u, 3u, 99u}) {
      SCOPED_TRACE(std::to_string(c.target) + " s, seed " + std::to_string(seed));
      app::Chronos::Reset();
      app::Chronos::Relativify(c.target);
      platform::ui::Random::InitState(seed);
      EnemyManagerScript manager;
      manager.BuildAttackPattern();
      const auto& p = manager.NS_AttackPattern;
      ASSERT_EQ(p.size(), c.entries);
      EXPECT_EQ(manager.NS_NumOfAtt4EachPos, static_cast<int>(c.entries / 4));
      EXPECT_EQ(manager.NS_AttackTime, 0.0f);
      EXPECT_EQ(manager.NS_PatternDuration, 10.0f);
      const std::string closing = p[3];
      for (std::size_t i = 0; i < p.size(); i += 4) {
        EXPECT_EQ(p[i + 3], closing);
        // A set drops duplicates, so a size of 3 without the closing side means that the group
        // covers four different sides.
        std::set<std::string> group{p[i], p[i + 1], p[i + 2]};
        EXPECT_EQ(group.size(), 3u);
        EXPECT_EQ(group.count(closing), 0u);
        for (const std::string& side : group) EXPECT_NE(EnemyManagerScript::SideOf(side), BrushingDirection::None);
      }
    }
  }
}

TEST_F(WorldTest, APatternFromScriptedDraws) {
  // Closing side RIGHT (index 3); then from the remaining UP, DOWN, LEFT: index 2, 0, 0.
  app::Chronos::Relativify(120);
  // One draw picks the closing side, then three draws fill each group from a shrinking list. The
  // second group draws 1, 1, 0: DOWN from UP, DOWN, LEFT, then LEFT from UP, LEFT, then UP.
  random->ints = {3, 2, 0, 0, 1, 1, 0, 0, 0, 0};
  EnemyManagerScript manager;
  manager.BuildAttackPattern();
  EXPECT_EQ(manager.NS_AttackPattern,
            (std::vector<std::string>{"LEFT", "UP", "DOWN", "RIGHT", "DOWN", "LEFT", "UP", "RIGHT", "UP", "DOWN",
                                      "LEFT", "RIGHT"}));
}

TEST_F(WorldTest, SideNames) {
  for (auto [name, side] : std::vector<std::pair<std::string, BrushingDirection>>{
           {"UP", BrushingDirection::Up},
           {"DOWN", BrushingDirection::Down},
           {"LEFT", BrushingDirection::Left},
           {"RIGHT", BrushingDirection::Right},
           {"up", BrushingDirection::None},
           {"", BrushingDirection::None}})
    EXPECT_EQ(EnemyManagerScript::SideOf(name), side) << name;
}

}  // namespace
}  // namespace gamestest
