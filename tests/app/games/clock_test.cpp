// The target brushing time and the level scene's game clock.

#include "app/games/level_scene_script.h"
#include "app/games/time_script.h"
#include "games_fixture.h"

namespace gamestest {
namespace {

using app::Chronos;

// These cases share the target_duration preference and the values Chronos keeps between calls, so
// each one needs to start with nothing stored and nothing cached.
class ChronosTest : public GamesTest {};

TEST_F(ChronosTest, NoAccountReadsTheDefaultAndStoresNothing) {
  accounts->present = false;
  // A stored 300 shows that the preference is not consulted without an account: play time stays
  // 120, a side gets 120 / 4 = 30 seconds and the factor is 120 / 120 = 1.
  PlayerPrefs::SetInt("target_duration", 300);
  EXPECT_EQ(Chronos::playTime(), 120);
  EXPECT_FLOAT_EQ(Chronos::sidesTime(), 30.0f);
  EXPECT_FLOAT_EQ(Chronos::relativityMultiplier(), 1.0f);
  EXPECT_EQ(PlayerPrefs::GetInt("target_duration"), 300);

  // With the key gone, a write of the default would show up as a new key. The 300 above could only
  // prove that nothing was overwritten.
  PlayerPrefs::DeleteKey("target_duration");
  EXPECT_EQ(Chronos::playTime(), 120);
  EXPECT_FALSE(PlayerPrefs::HasKey("target_duration"));
}

TEST_F(ChronosTest, FirstReadWithAnAccountStoresTheDefault) {
  EXPECT_FALSE(PlayerPrefs::HasKey("target_duration"));
  EXPECT_EQ(Chronos::playTime(), 120);
  // The fallback of -1 would come back here if playTime had not written the key itself.
  EXPECT_EQ(PlayerPrefs::GetInt("target_duration", -1), 120);
}

TEST_F(ChronosTest, StoredTimeBelowTheMinimumReadsTheMinimumAndStays) {
  PlayerPrefs::SetInt("target_duration", 90);
  EXPECT_EQ(Chronos::playTime(), 120);
  // The minimum applies to the value handed out, not to the stored one, so 90 is still there after
  // the read.
  EXPECT_EQ(PlayerPrefs::GetInt("target_duration"), 90);
  PlayerPrefs::SetInt("target_duration", 150);  // the cache holds 120 now: no new read
  EXPECT_EQ(Chronos::playTime(), 120);
}

TEST_F(ChronosTest, StoredTimeIsReadOnceAndCached) {
  PlayerPrefs::SetInt("target_duration", 180);
  EXPECT_EQ(Chronos::playTime(), 180);
  PlayerPrefs::SetInt("target_duration", 240);
  EXPECT_EQ(Chronos::playTime(), 180);
  // The side time follows the cached 180 (180 / 4 = 45). A fresh read of 240 would have given 60.
  EXPECT_FLOAT_EQ(Chronos::sidesTime(), 45.0f);
}

// One row per new time: the side time is newTime / 4 and the multiplier newTime / 120, so 180
// gives 45 and 1.5. Only the play time and the stored value respect the minimum of 120.
struct RelativifyCase {
  int newTime;
  int playTime;
  float sidesTime;
  float multiplier;
  int stored;  // -1: nothing stored
};

class RelativifyTest : public GamesTest, public ::testing::WithParamInterface<RelativifyCase> {};

TEST_P(RelativifyTest, SetsAllThree) {
  const RelativifyCase c = GetParam();
  Chronos::Relativify(c.newTime);
  // This read has to come before the check of the store: after Relativify(90) nothing is stored,
  // and it is this call that writes the 120 expected below.
  EXPECT_EQ(Chronos::playTime(), c.playTime);
  EXPECT_FLOAT_EQ(Chronos::sidesTime(), c.sidesTime);
  EXPECT_FLOAT_EQ(Chronos::relativityMultiplier(), c.multiplier);
  if (c.stored < 0)
    EXPECT_EQ(PlayerPrefs::GetInt("target_duration", -1), 120);  // the read stored the default
  else
    EXPECT_EQ(PlayerPrefs::GetInt("target_duration", -1), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Times, RelativifyTest,
                         ::testing::Values(RelativifyCase{120, 120, 30.0f, 1.0f, 120},
                                           RelativifyCase{180, 180, 45.0f, 1.5f, 180},
                                           RelativifyCase{240, 240, 60.0f, 2.0f, 240},
                                           // below the minimum: side time and factor follow 90
                                           RelativifyCase{90, 120, 22.5f, 0.75f, -1}));

// Below the minimum the three values part ways: play time comes from the stored 180, while side
// time and factor follow the argument, 90 / 4 = 22.5 and 90 / 120 = 0.75.
TEST_F(ChronosTest, RelativifyBelowTheMinimumKeepsTheStoredTime) {
  PlayerPrefs::SetInt("target_duration", 180);
  Chronos::Relativify(90);
  EXPECT_EQ(Chronos::playTime(), 180);
  EXPECT_FLOAT_EQ(Chronos::sidesTime(), 22.5f);
  EXPECT_FLOAT_EQ(Chronos::relativityMultiplier(), 0.75f);
}

TEST_F(ChronosTest, ResetReadsAgainFromThePreference) {
  Chronos::Relativify(180);
  // Reset drops the cached values, so the 180 that comes back proves Relativify had stored it.
  // Otherwise the default 120, 30 and 1 would appear.
  Chronos::Reset();
  EXPECT_EQ(Chronos::playTime(), 180);
  EXPECT_FLOAT_EQ(Chronos::sidesTime(), 45.0f);
  EXPECT_FLOAT_EQ(Chronos::relativityMultiplier(), 1.5f);
}

class TimeScriptTest : public GamesTest {
 protected:
  // Each call makes a new object, so a test can hold several clocks at once and see which one
  // stays live.
  app::TimeScript* MakeClock() { return GameObject::Create("Clock")->AddComponent<app::TimeScript>(); }
};

// The clock runs only with a level that has started and is not paused. In the row without a level
// the other two flags are never applied.
struct FlagCase {
  bool hasLevel;
  bool pause;
  bool gameStart;
  bool runs;
};

class TimeScriptFlags : public TimeScriptTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TimeScriptFlags, FrameTimeFollowsTheLevel) {
  const FlagCase c = GetParam();
  app::LevelSceneScript* level = nullptr;
  if (c.hasLevel) level = GameObject::Create("Level")->AddComponent<app::LevelSceneScript>();
  app::TimeScript* time = MakeClock();
  Frame(0.1);  // Start zeroes the clock, then the first step
  if (level) {
    level->PAUSE = c.pause;
    level->GAMESTART = c.gameStart;
  }
  // The timer is switched on in each row, so a timer that stands still can only be held by the
  // level's flags.
  time->SetTimer(true);
  // The flags were set after a first frame, so these readings serve as baselines and the checks
  // cover just the next five frames: 5 x 0.25 = 1.25 seconds when running, 0 when not.
  const float scene = time->SceneTime;
  const float timer = time->Timer;
  Frames(5, 0.25);
  const float step = c.runs ? 0.25f : 0.0f;
  EXPECT_FLOAT_EQ(time->FrameTime, step);
  EXPECT_FLOAT_EQ(time->SceneTime - scene, 5 * step);
  EXPECT_FLOAT_EQ(time->Timer - timer, 5 * step);
}

INSTANTIATE_TEST_SUITE_P(Flags, TimeScriptFlags,
                         ::testing::Values(FlagCase{true, false, true, true},
                                           FlagCase{true, true, true, false},
                                           FlagCase{true, false, false, false},
                                           FlagCase{true, true, false, false},
                                           FlagCase{false, false, false, false}));

TEST_F(TimeScriptTest, TimerRunsOnlyWhileSwitchedOn) {
  auto* level = GameObject::Create("Level")->AddComponent<app::LevelSceneScript>();
  level->GAMESTART = true;
  app::TimeScript* time = MakeClock();
  // Four frames of 0.5 give 2 seconds of scene time, the first frame included. The two frames
  // after SetTimer bring scene time to 3 but the timer only to 1.
  Frames(4, 0.5);
  EXPECT_FLOAT_EQ(time->SceneTime, 2.0f);
  EXPECT_FLOAT_EQ(time->Timer, 0.0f);
  time->SetTimer(true);
  Frames(2, 0.5);
  EXPECT_FLOAT_EQ(time->Timer, 1.0f);
  EXPECT_FLOAT_EQ(time->SceneTime, 3.0f);
}

TEST_F(TimeScriptTest, OneLiveClockPerScene) {
  app::TimeScript* first = MakeClock();
  app::TimeScript* second = MakeClock();
  EXPECT_EQ(app::TimeScript::instance, first);
  // The later clock disables itself and leaves the static instance with the first.
  EXPECT_FALSE(second->Enabled());
  EXPECT_TRUE(first->Enabled());

  // DestroyImmediate clears the instance without a frame in between, which lets the third clock
  // claim it at once.
  DestroyImmediate(first->gameObject());
  EXPECT_EQ(app::TimeScript::instance, nullptr);
  app::TimeScript* third = MakeClock();
  EXPECT_EQ(app::TimeScript::instance, third);
  EXPECT_TRUE(third->Enabled());
}

TEST_F(TimeScriptTest, LevelSingletonFollowsTheSameRule) {
  auto* a = GameObject::Create("A")->AddComponent<app::LevelSceneScript>();
  auto* b = GameObject::Create("B")->AddComponent<app::LevelSceneScript>();
  EXPECT_EQ(app::LevelSceneScript::instance, a);
  EXPECT_FALSE(b->Enabled());
  // Destroy takes effect at the end of the frame, so the instance is checked only after one has
  // run.
  Destroy(a->gameObject());
  Frame();
  EXPECT_EQ(app::LevelSceneScript::instance, nullptr);
}

}  // namespace
}  // namespace gamestest
