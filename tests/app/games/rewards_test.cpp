// The reward rules on one finished game: brushed twice, the calendar, good brushing days,
// the nine rewards by level, and the level-up.

#include "app/games/rewards.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include "app/games/game_system.h"
#include "games_fixture.h"
#include "platform/ui/culture.h"
#include "platform/ui/date_time.h"

namespace gamestest {
namespace {

using app::BrusherProfile;
using app::Rewards;
using platform::ui::DateTime;
using platform::ui::DateTimeKind;
using platform::ui::TimeZone;

DateTime Local(int y, int mo, int d, int h = 0, int mi = 0) {
  return DateTime(y, mo, d, h, mi, 0, 0, DateTimeKind::Local);
}

class RewardsTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    TimeZone::SetLocal(TimeZone::Utc());
  }
  void TearDown() override {
    GamesTest::TearDown();
    TimeZone::SetLocal(nullptr);
  }
  // Moves the phone's clock to this local wall time.
  void SetNow(const DateTime& local) {
    const double unix = local.ToUniversalTime().ToUnixSeconds();
    using Utc = platform::Clock::UtcTimePoint;
    clock->SetUtc(Utc(std::chrono::duration_cast<Utc::duration>(std::chrono::duration<double>(unix))));
  }
  // A game system, so that the progress of rewards 3 to 7 has somewhere to go.
  app::GAMESYSTEM* MakeGameSystem() {
    GameObject* root = GameObject::Create("Root");
    return app::AddGameSystemTo(*root, {});
  }
  // Rules filled from a profile with this game's good seconds.
  static Rewards For(const BrusherProfile& p, int left, int right, int bottom, int top) {
    Rewards r;
    r.GetInput(left, right, bottom, top, left + right + bottom + top, p.goodBrushDay, p.twiceBrushedDays,
               p.totalEnemiesKilled, p.lastBrushDay, p.lastGoodBrushDay, p.lastBrushedTwiceDay, p.firstBrushToday,
               p.checkBrushedTwice, p.level, p.brushMonth, p.reward);
    return r;
  }
  static Rewards AtLevel(int level) {
    Rewards r;
    r.level = level;
    return r;
  }
};

TEST_F(RewardsTest, ThresholdsByLevelAtTheirBoundaries) {
  struct Row {
    int level, c, d, t0, t1, t8;
  };
  // C: reward 3 per side (at least); D: one side (at least); T0, T1, T8: more than.
  const Row rows[] = {
      {1, 10, 15, 0, 0, 74},  {2, 11, 16, 0, 1, 199},  {12, 21, 26, 3, 28, 2499},
      {13, 22, 27, 4, 34, 2999}, {16, 25, 27, 4, 34, 2999},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("level " + std::to_string(row.level));
    Rewards r = AtLevel(row.level);
    EXPECT_EQ(r.CompositeThresholdC(), row.c);
    EXPECT_EQ(r.OccurenceThresholdC(), row.d);
    EXPECT_FALSE(r.CheckBrushTimeThreshold(row.d - 1));
    EXPECT_TRUE(r.CheckBrushTimeThreshold(row.d));
    EXPECT_FALSE(r.CheckBrushDaysThreshold(row.t0));
    EXPECT_TRUE(r.CheckBrushDaysThreshold(row.t0 + 1));
    EXPECT_FALSE(r.CheckTotalDays(row.t1));
    EXPECT_EQ(r.CheckTotalDays(row.t1 + 1), row.t1 + 1 <= BrusherProfile::kCalendarDays || row.level >= 13);
    r.totalEnemiesKilled = row.t8;
    EXPECT_FALSE(r.CheckEnemiesThreshold());
    r.totalEnemiesKilled = row.t8 + 1;
    EXPECT_TRUE(r.CheckEnemiesThreshold());
    r.timeLeft = r.timeRight = r.timeBottom = r.timeTop = row.c;
    EXPECT_TRUE(r.CheckCompositeBrushTimeThreshold());
    r.timeTop = row.c - 1;
    EXPECT_FALSE(r.CheckCompositeBrushTimeThreshold());
  }
  // A full calendar never passes level 13's 34 days.
  Rewards top = AtLevel(13);
  top.brushMonth.fill(1);
  EXPECT_FALSE(top.CheckMonthlyBrushingThreshold());
}

TEST_F(RewardsTest, CheckJudgesEachRewardAtTheLevelAndWritesTheSideProgress) {
  app::GAMESYSTEM* system = MakeGameSystem();
  SetNow(Local(2026, 6, 10, 18));
  BrusherProfile p;
  p.InitializeRewardsData();
  p.level = 2;
  p.totalEnemiesKilled = 199;  // not more than 199
  // Sides exactly at C = 11 earn reward 3 while its count of sides above C reads 1.
  Rewards r = For(p, 11, 11, 11, 16);
  r.CheckRewards();
  EXPECT_FALSE(r.reward[0]);  // no day brushed twice yet
  EXPECT_FALSE(r.reward[1]);  // one day in the calendar, not more than 1
  EXPECT_FALSE(r.reward[2]);  // 54 good seconds: no good day
  EXPECT_TRUE(r.reward[3]);
  EXPECT_EQ(system->rewardPercentText[3], "1/4");
  EXPECT_FLOAT_EQ(system->rewardPercent[3], 0.25f);
  EXPECT_TRUE(r.reward[4]);  // up 16 >= D 16, its progress shown as used up
  EXPECT_EQ(system->rewardPercentText[4], "0/16");
  EXPECT_FLOAT_EQ(system->rewardPercent[4], 0.0f);
  EXPECT_FALSE(r.reward[5]);
  EXPECT_EQ(system->rewardPercentText[5], "11/16");
  EXPECT_FLOAT_EQ(system->rewardPercent[5], 11.0f / 16.0f);
  EXPECT_FALSE(r.reward[8]);
  EXPECT_EQ(r.level, 2);

  // A held reward is not judged again: its progress stays as it was.
  system->rewardPercentText[5] = "kept";
  Rewards again = For(p, 0, 0, 0, 0);
  again.reward = r.reward;
  again.reward[5] = true;
  again.CheckRewards();
  EXPECT_TRUE(again.reward[3]);
  EXPECT_TRUE(again.reward[4]);
  EXPECT_EQ(system->rewardPercentText[5], "kept");
  EXPECT_EQ(system->rewardPercentText[6], "0/16");
}

TEST_F(RewardsTest, NewProfilesFirstGoodGameEarnsAllNineAndReachesLevelTwo) {
  SetNow(Local(2026, 6, 10, 7, 30));
  BrusherProfile p;
  p.InitializeRewardsData();  // dates in 2014, level 1
  p.totalEnemiesKilled = 75;
  Rewards r = For(p, 15, 15, 15, 15);
  EXPECT_EQ(r.totalGoodBrushTime, 60);
  r.CheckTwiceBrushedDays();
  r.CheckBrushDays();
  EXPECT_EQ(r.brushMonth[29], 1);
  EXPECT_EQ(std::accumulate(r.brushMonth.begin(), r.brushMonth.end(), 0), 1);
  EXPECT_EQ(r.CheckGoodBrushDays(), 1);

  Rewards full = For(p, 15, 15, 15, 15);
  full.CheckRewards();
  EXPECT_EQ(full.level, 2);
  EXPECT_EQ(full.goodBrushDay, 0);
  EXPECT_EQ(full.twiceBrushedDays, 0);
  EXPECT_EQ(full.brushMonth, BrusherProfile::Calendar{});
  EXPECT_EQ(full.reward, BrusherProfile::Rewards{});
  EXPECT_EQ(full.totalEnemiesKilled, 75);
  // The dates are kept.
  EXPECT_EQ(full.lastBrushDay, Local(2026, 6, 10));
  EXPECT_EQ(full.lastGoodBrushDay, Local(2026, 6, 10, 7, 30));
  EXPECT_EQ(full.firstBrushToday, Local(2026, 6, 10, 7, 30));
  EXPECT_TRUE(full.checkBrushedTwice);

  // A second game that day leaves the cleared calendar empty: the day is already counted.
  Rewards second = full;
  second.CheckBrushDays();
  EXPECT_EQ(second.brushMonth, BrusherProfile::Calendar{});
}

TEST_F(RewardsTest, BrushedTwiceFromSixWholeHoursAfterTheDaysFirstGame) {
  Rewards r;
  r.firstBrushToday = Local(2026, 6, 9, 20);
  SetNow(Local(2026, 6, 10, 7));
  EXPECT_EQ(r.CheckTwiceBrushedDays(), 0);  // the day's first game
  EXPECT_EQ(r.firstBrushToday, Local(2026, 6, 10, 7));
  EXPECT_TRUE(r.checkBrushedTwice);

  SetNow(Local(2026, 6, 10, 12, 59));  // 5 h 59 min later: nothing yet
  EXPECT_EQ(r.CheckTwiceBrushedDays(), 0);
  EXPECT_TRUE(r.checkBrushedTwice);

  SetNow(Local(2026, 6, 10, 13));  // 6 h: the day counts once
  EXPECT_EQ(r.CheckTwiceBrushedDays(), 1);
  EXPECT_FALSE(r.checkBrushedTwice);
  EXPECT_EQ(r.lastBrushedTwiceDay, Local(2026, 6, 10, 13));

  SetNow(Local(2026, 6, 10, 21));  // a third game adds nothing
  EXPECT_EQ(r.CheckTwiceBrushedDays(), 1);

  SetNow(Local(2026, 6, 11, 6));  // the next day starts again
  EXPECT_EQ(r.CheckTwiceBrushedDays(), 1);
  EXPECT_TRUE(r.checkBrushedTwice);
}

TEST_F(RewardsTest, GoodBrushingDayFromSixtySecondsOnANewDay) {
  SetNow(Local(2026, 6, 10, 8));
  Rewards r;
  r.goodBrushDay = 3;
  r.lastGoodBrushDay = Local(2026, 6, 9, 8);
  r.totalGoodBrushTime = 59;
  EXPECT_EQ(r.CheckGoodBrushDays(), 0);  // the count starts again
  EXPECT_EQ(r.lastGoodBrushDay, Local(2026, 6, 9, 8));

  r.goodBrushDay = 3;
  r.totalGoodBrushTime = 60;
  EXPECT_EQ(r.CheckGoodBrushDays(), 4);
  EXPECT_EQ(r.lastGoodBrushDay, Local(2026, 6, 10, 8));

  // Today already counted: neither a short nor a long game changes it.
  for (int seconds : {0, 59, 120}) {
    r.totalGoodBrushTime = seconds;
    EXPECT_EQ(r.CheckGoodBrushDays(), 4);
  }
}

TEST_F(RewardsTest, CalendarMovesByCalendarDays) {
  BrusherProfile::Calendar start{};
  for (int j = 0; j < 30; ++j) start[static_cast<std::size_t>(j)] = j % 2;  // entry 29 = 1
  struct Case {
    const char* name;
    DateTime lastBrushDay;
    int shift;  // -1: cleared but for today
  };
  const Case cases[] = {
      {"yesterday", Local(2026, 6, 29), 1},
      {"29 days", Local(2026, 6, 1), 29},
      {"30 days", Local(2026, 5, 31), -1},
      {"future", Local(2026, 7, 3), -1},
      // A date with a time of day counts by its day: 25 hours back, yet two days.
      {"day before yesterday late", Local(2026, 6, 28, 23), 2},
      // 23 hours back, yet yesterday (elapsed time would call it 0 and wipe the calendar).
      {"yesterday early", Local(2026, 6, 29, 10), 1},
      // A date read back from the backend in universal time: midnight of 29 June in UTC+2.
      {"universal", DateTime(2026, 6, 28, 22, 0, 0, 0, DateTimeKind::Utc), 1},
  };
  TimeZone::SetLocal(TimeZone::FromRules("UTC+2", 120));
  SetNow(Local(2026, 6, 30, 9));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rewards r;
    r.brushMonth = start;
    r.lastBrushDay = c.lastBrushDay;
    r.CheckBrushDays();
    BrusherProfile::Calendar want{};
    if (c.shift > 0)
      for (int j = 0; j + c.shift < 30; ++j) want[static_cast<std::size_t>(j)] = start[static_cast<std::size_t>(j + c.shift)];
    want[29] = 1;
    EXPECT_EQ(r.brushMonth, want);
    EXPECT_EQ(r.lastBrushDay, Local(2026, 6, 30));
    EXPECT_EQ(r.lastBrushDay.Kind(), DateTimeKind::Local);
  }
  // Today already counted: nothing moves.
  Rewards same;
  same.brushMonth = start;
  same.lastBrushDay = Local(2026, 6, 30);
  same.CheckBrushDays();
  EXPECT_EQ(same.brushMonth, start);
}

TEST_F(RewardsTest, CalendarKeepsYesterdayAcrossTheChangeToSummerTime) {
  // Clocks go forward on the last Sunday of March (29 March 2026): that day has 23 hours.
  TimeZone::SetLocal(TimeZone::FromRules("CET", 60, platform::ui::DaylightRule{}));
  SetNow(Local(2026, 3, 30, 0, 30));
  Rewards r;
  r.brushMonth[29] = 1;
  r.lastBrushDay = Local(2026, 3, 29);
  r.CheckBrushDays();
  EXPECT_EQ(r.brushMonth[28], 1);
  EXPECT_EQ(r.brushMonth[29], 1);

  // After a move of zone to the east the same stored midnight is still yesterday.
  TimeZone::SetLocal(TimeZone::FromRules("UTC+9", 540));
  SetNow(Local(2026, 3, 31, 0, 10));
  r.CheckBrushDays();
  EXPECT_EQ(r.brushMonth[27], 1);
  EXPECT_EQ(r.brushMonth[28], 1);
  EXPECT_EQ(r.brushMonth[29], 1);
}

TEST_F(RewardsTest, TestRewardsRunsTheRulesOnItsOwnObject) {
  platform::ui::CultureInfo::SetCurrentCulture(std::shared_ptr<const platform::ui::CultureInfo>());
  SetNow(Local(2026, 12, 27, 9));
  GameObject* g = GameObject::Create("TestRewards");
  auto* t = g->AddComponent<app::TestRewards>();
  Frame();
  EXPECT_EQ(t->lastConsoleLine, "Last Brush Day is nowDecember 27, 2026.");
  EXPECT_EQ(t->lastBrushDay, Local(2026, 12, 27));
  EXPECT_EQ(t->goodBrushDay, 2);  // 75 good seconds on a new day
  EXPECT_EQ(t->brushMonth[29], 1);
  EXPECT_EQ(std::accumulate(t->brushMonth.begin(), t->brushMonth.end(), 0), 1);  // 2015: cleared
  EXPECT_EQ(t->level, 2);
  // Level 2: 0 (1 day brushed twice > 0), 2 (2 good days > 0), 3 (20 s and more >= 11),
  // 4 up 26 and 6 left 25 and 7 down 21 (>= 16), 5 right 20, 8 (225 > 199).
  const BrusherProfile::Rewards want{true, false, true, true, true, true, true, true, true};
  EXPECT_EQ(t->reward, want);
}

}  // namespace
}  // namespace gamestest
