// The enemy manager at play on the scripted level: spawns, windows, the pattern logic, the
// least-brushed side and the damage.

#include <algorithm>

#include "world_fixture.h"

namespace gamestest {
namespace {

using app::EnemyManagerScript;
using app::GOEnemyScript;

class SpawnTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    app::Chronos::Relativify(120);
    BuildWorld();
  }
  int AliveCount(const EnemyManagerScript* m) const {
    return static_cast<int>(std::count_if(m->EnemiesScript.begin(), m->EnemiesScript.end(),
                                          [](const GOEnemyScript* e) { return e->Alive; }));
  }
  // Frames of 1/8 s, noting each frame (its time of play) in which an enemy was sent out.
  std::vector<double> SpawnTimes(EnemyManagerScript* m, double seconds) {
    std::vector<bool> was(m->EnemiesScript.size(), false);
    std::vector<double> times;
    const int frames = static_cast<int>(seconds / kWorldFrame + 0.5);
    for (int f = 0; f < frames; ++f) {
      Step();
      for (std::size_t i = 0; i < was.size(); ++i) {
        const bool now = m->EnemiesScript[i]->Alive && !m->EnemiesScript[i]->Busy;
        if (now && !was[i]) times.push_back((f + 1) * kWorldFrame);  // game time at the frame's end
        was[i] = m->EnemiesScript[i]->Alive;
      }
    }
    return times;
  }
};

TEST_F(SpawnTest, InitializeBuildsAParkedPoolAndTheClocks) {
  EnemyManagerScript* m = BuildEnemies(20);
  ASSERT_EQ(m->Enemies.size(), 20u);
  ASSERT_EQ(m->EnemiesScript.size(), 20u);
  EXPECT_EQ(m->AttackTimer, 2.5f);
  EXPECT_EQ(m->AttackReqDelay, 2.5f);
  EXPECT_EQ(m->EnemySortOrder, 100);
  EXPECT_EQ(m->NS_AttackPattern.size(), 12u);
  for (const GOEnemyScript* e : m->EnemiesScript) {
    EXPECT_FALSE(e->Alive);
    EXPECT_FALSE(e->Busy);
    EXPECT_FALSE(e->Enabled());
    EXPECT_FALSE(e->SRenderer->Enabled());
    EXPECT_EQ(platform::ui::Transform::Of(e)->Position(), Vector3(100, 100, 0));
  }
}

TEST_F(SpawnTest, A120SecondGameSendsOneEnemyEvery2Point5SecondsFromTheFirstFrameOfPlay) {
  EnemyManagerScript* m = BuildEnemies(20);
  level->started = false;
  Steps(8);  // the count-in: nothing
  EXPECT_EQ(AliveCount(m), 0);
  level->started = true;
  // 120 s of play; the frame that reaches 120 s ends the game.
  std::vector<double> times = SpawnTimes(m, 120 - kWorldFrame);
  // The first in the first frame of play, then every 2.5 s of game time.
  ASSERT_EQ(times.size(), 48u);
  EXPECT_DOUBLE_EQ(times[0], kWorldFrame);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_DOUBLE_EQ(times[i], 2.5 * static_cast<double>(i)) << i;
  // Four per window: the windows rolled over eleven times (the pattern never ran dry).
  EXPECT_LE(AliveCount(m), 9);
  level->over = true;
  const std::size_t pattern = m->NS_AttackPattern.size();
  Steps(40);
  EXPECT_EQ(m->NS_AttackPattern.size(), pattern);
  EXPECT_EQ(AliveCount(m), std::count_if(m->EnemiesScript.begin(), m->EnemiesScript.end(),
                                         [](const GOEnemyScript* e) { return e->Alive; }));
}

TEST_F(SpawnTest, AFullPoolUsesUpTheSpawnTime) {
  EnemyManagerScript* m = BuildEnemies(2);
  std::vector<double> times = SpawnTimes(m, 30);
  // Two at once; the first is back in the pool after its 20 s walk, its death and effect, but
  // the spawns at 5, 7.5, ... 20 s found none and the next comes at 22.5 s.
  ASSERT_EQ(times.size(), 4u);
  EXPECT_DOUBLE_EQ(times[0], kWorldFrame);
  EXPECT_DOUBLE_EQ(times[1], 2.5);
  EXPECT_DOUBLE_EQ(times[2], 22.5);
  EXPECT_DOUBLE_EQ(times[3], 25);
  EXPECT_EQ(m->AttackTimer, 0.0f);  // the request at 30 s found no free enemy
}

TEST_F(SpawnTest, TheWindowsHeadPicksTheSideAndTheSortOrderWalks) {
  EnemyManagerScript* m = BuildEnemies(20);
  m->NS_AttackPattern = {"DOWN", "UP", "LEFT", "RIGHT"};
  Step();
  EXPECT_EQ(m->EnemiesScript[0]->Direction, BrushingDirection::Down);
  EXPECT_EQ(m->EnemiesScript[0]->SRenderer->sortingOrder, 100);
  EXPECT_EQ(m->EnemySortOrder, 101);
  Steps(20);
  EXPECT_EQ(m->EnemiesScript[1]->Direction, BrushingDirection::Down);
  EXPECT_EQ(m->EnemiesScript[1]->SRenderer->sortingOrder, 101);
  EXPECT_EQ(m->EnemySortOrder, 102);
  Steps(60);  // 10 s: the window changed, the order back to 100, then one spawn on UP
  EXPECT_EQ(m->NS_AttackPattern.front(), "UP");
  EXPECT_EQ(m->EnemiesScript[4]->Direction, BrushingDirection::Up);
  EXPECT_EQ(m->EnemiesScript[4]->SRenderer->sortingOrder, 100);
  EXPECT_EQ(m->EnemySortOrder, 99);
  // Below 10 the order starts again at 100.
  m->EnemySortOrder = 10;
  Steps(20);
  EXPECT_EQ(m->EnemiesScript[5]->SRenderer->sortingOrder, 10);
  EXPECT_EQ(m->EnemySortOrder, 100);
}

TEST_F(SpawnTest, LastInPatternForASpawnInTheLastTwoAndAHalfSecondsOfItsWindow) {
  EnemyManagerScript* m = BuildEnemies(20);
  struct Case {
    float windowClock;
    bool last;
  };
  int i = 0;
  for (const Case& c : {Case{7.4f, false}, Case{7.375f, false}, Case{7.6f, true}, Case{9.8f, true}, Case{-3, false}}) {
    m->NS_AttackTime = c.windowClock - 0.125f;
    m->AttackTimer = 2.4f;
    Step();
    EXPECT_EQ(m->EnemiesScript[static_cast<std::size_t>(i)]->LastInPattern, c.last) << c.windowClock;
    ++i;
  }
}

TEST_F(SpawnTest, LeftOnlyRotatesALeftHeadPast20AndReplacesItPast30) {
  EnemyManagerScript* m = BuildEnemies(20);
  m->AttackTimer = 0;  // no spawn in the way
  level->sides = {{BrushingDirection::Up, 5}, {BrushingDirection::Down, 3}, {BrushingDirection::Right, 4}};

  level->sides[BrushingDirection::Left] = 20;  // not past sides time - 10
  m->NS_AttackPattern = {"UP", "LEFT", "RIGHT"};
  m->NS_AttackTime = 9.9f;
  Step();
  EXPECT_EQ(m->NS_AttackPattern, (std::vector<std::string>{"LEFT", "RIGHT"}));
  EXPECT_EQ(m->EnemySortOrder, 100);

  level->sides[BrushingDirection::Left] = 20.5f;  // rotated to the end
  m->NS_AttackPattern = {"UP", "LEFT", "RIGHT"};
  m->NS_AttackTime = 9.9f;
  Step();
  EXPECT_EQ(m->NS_AttackPattern, (std::vector<std::string>{"RIGHT", "LEFT"}));

  level->sides[BrushingDirection::Left] = 30.5f;  // replaced by the least brushed (Down)
  m->NS_AttackPattern = {"UP", "LEFT", "RIGHT"};
  m->NS_AttackTime = 9.9f;
  Step();
  EXPECT_EQ(m->NS_AttackPattern, (std::vector<std::string>{"RIGHT", "DOWN"}));
  EXPECT_NEAR(m->NS_AttackTime, 0.025f, 1e-5f);
}

TEST_F(SpawnTest, AHeadOverTheSideTimeChangesTheWindowBeforeASpawn) {
  EnemyManagerScript* m = BuildEnemies(20);
  level->sides = {{BrushingDirection::Left, 31}, {BrushingDirection::Up, 2}};
  m->NS_AttackPattern = {"LEFT", "DOWN", "UP"};
  m->EnemySortOrder = 97;
  Step();
  EXPECT_EQ(m->EnemiesScript[0]->Direction, BrushingDirection::Down);
  EXPECT_EQ(m->NS_AttackPattern, (std::vector<std::string>{"DOWN", "UP"}));
  // The new head keeps the rest of this window and a full 10 s more.
  EXPECT_NEAR(m->NS_AttackTime, 0.125f - 10, 1e-5f);
  EXPECT_EQ(m->EnemiesScript[0]->SRenderer->sortingOrder, 100);
  EXPECT_EQ(m->EnemySortOrder, 101);
  EXPECT_FALSE(m->EnemiesScript[0]->LastInPattern);
}

TEST_F(SpawnTest, TheLeastBrushedSideAndItsCoin) {
  EnemyManagerScript m;
  struct Case {
    std::map<BrushingDirection, float> sides;
    std::vector<float> coins;
    BrushingDirection expected;
  };
  const std::vector<Case> cases = {
      {{}, {0.4f, 0.6f, 0.4f}, BrushingDirection::Left},   // Down keeps Up, Left wins, Right loses
      {{}, {0.6f, 0.4f, 0.4f}, BrushingDirection::Down},   //
      {{}, {0.4f, 0.4f, 0.6f}, BrushingDirection::Right},  //
      {{}, {0.5f, 0.5f, 0.5f}, BrushingDirection::Up},     // above 0.5 only
      {{{BrushingDirection::Up, 9}, {BrushingDirection::Down, 3}, {BrushingDirection::Left, 7}, {BrushingDirection::Right, 1}},
       {},
       BrushingDirection::Right},
      {{{BrushingDirection::Up, 9}, {BrushingDirection::Down, 3}, {BrushingDirection::Left, 3}, {BrushingDirection::Right, 8}},
       {0.6f},
       BrushingDirection::Left},
  };
  for (const Case& c : cases) {
    level->sides = c.sides;
    random->values = c.coins;
    random = std::make_shared<app::ScriptedActorRandom>();
    random->values = c.coins;
    app::SetActorRandom(random);
    EXPECT_EQ(m.LeastBrushedSide(), c.expected);
  }
}

TEST_F(SpawnTest, AnEmptiedPatternTakesTheLeastBrushedSideAtEachChange) {
  EnemyManagerScript* m = BuildEnemies(20);
  m->AttackTimer = 0;
  m->NS_AttackPattern = {"UP"};
  level->sides = {{BrushingDirection::Up, 10}, {BrushingDirection::Down, 2}, {BrushingDirection::Left, 5},
                  {BrushingDirection::Right, 7}};
  m->NS_AttackTime = 9.9f;
  Step();
  EXPECT_EQ(m->NS_AttackPattern, (std::vector<std::string>{"DOWN"}));
  level->sides[BrushingDirection::Down] = 12;
  Steps(80);
  EXPECT_EQ(m->NS_AttackPattern, (std::vector<std::string>{"LEFT"}));
}

TEST_F(SpawnTest, GoodBrushingDamagesTheNearestEnemyOfTheBrushedSideOnly) {
  EnemyManagerScript* m = BuildEnemies(5);
  m->AttackTimer = 0;
  m->NS_AttackTime = -100;  // no window change
  random->floats = {0, 0, 0.05f, 0};
  auto* a = m->EnemiesScript[0];
  auto* b = m->EnemiesScript[1];
  auto* c = m->EnemiesScript[2];
  auto* d = m->EnemiesScript[3];
  a->Respawn(static_cast<int>(BrushingDirection::Up), 100);
  b->Respawn(static_cast<int>(BrushingDirection::Up), 100);  // same distance: a comes first
  c->Respawn(static_cast<int>(BrushingDirection::Up), 100);  // offset in x: the same distance
  d->Respawn(static_cast<int>(BrushingDirection::Down), 100);
  Step();
  const float full = a->FullLife;
  struct Case {
    BrushingDirection side;
    BrushingSpeed speed;
  };
  for (const Case& x : {Case{BrushingDirection::Up, BrushingSpeed::Slow}, Case{BrushingDirection::Up, BrushingSpeed::Fast},
                        Case{BrushingDirection::None, BrushingSpeed::Good},
                        Case{BrushingDirection::Left, BrushingSpeed::Good}}) {
    brush->Brush(x.side, x.speed);
    Step();
  }
  for (auto* e : {a, b, c, d}) EXPECT_EQ(e->Life, full);
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Good);
  Step();
  EXPECT_FLOAT_EQ(a->Life, full - 75 * 0.125f);
  EXPECT_EQ(a->HurtTimer, 1.0f - 0.125f);  // set by the manager, counted down by the enemy
  for (auto* e : {b, c, d}) EXPECT_EQ(e->Life, full);
  // Closer to the player wins: b walks on while a is sent back.
  brush->Brush(BrushingDirection::None, BrushingSpeed::None);
  a->Respawn(static_cast<int>(BrushingDirection::Up), 100);
  Step();
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Good);
  Step();
  EXPECT_EQ(a->Life, full);
  EXPECT_FLOAT_EQ(b->Life, full - 75 * 0.125f);
}

TEST_F(SpawnTest, FullLifeByLevelAndTheTimeToDieAtGoodSpeed) {
  struct Case {
    int level;
    float life;
    double diesAfter;
  };
  for (const Case& c : {Case{1, 40, 0.533}, Case{5, 80, 1.067}, Case{10, 130, 1.733}}) {
    SCOPED_TRACE(c.level);
    TearDown();
    SetUp();
    level->profileLevel = c.level;
    EnemyManagerScript* m = BuildEnemies(1);
    m->NS_AttackPattern = {"LEFT"};
    Step(1.0 / 60);
    GOEnemyScript* e = m->EnemiesScript[0];
    ASSERT_TRUE(e->Alive);
    EXPECT_EQ(e->FullLife, c.life);
    brush->Brush(BrushingDirection::Left, BrushingSpeed::Good);
    int frames = 0;
    while (!e->Busy && frames < 600) {
      Step(1.0 / 60);
      ++frames;
    }
    // Damage in one frame, the kill in the next.
    EXPECT_NEAR(frames / 60.0, c.diesAfter, 2.5 / 60);
    EXPECT_EQ(level->scores, std::vector<int>{1});
    EXPECT_EQ(level->killed, 1);
  }
}

}  // namespace
}  // namespace gamestest
