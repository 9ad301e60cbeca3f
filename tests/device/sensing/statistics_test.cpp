/*
 * Exercises the brushing time totals: time per side, time per speed, and time per pressure on a
 * side. The tests feed values through the update methods and read them back through the getters,
 * the public maps or the JSON text. They pin down argument order, what counts towards the session
 * duration, how sides outside the valid range are handled, and what a reset does to objects a
 * caller already holds.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device/sensing/ov_statistics.h"

using namespace Ondavi;

namespace {
const BrushingDirection kSides[] = {BrushingDirection::None, BrushingDirection::Up, BrushingDirection::Down,
                                    BrushingDirection::Left, BrushingDirection::Right};
const BrushingPressure kPressures[] = {BrushingPressure::None, BrushingPressure::Low, BrushingPressure::Good,
                                       BrushingPressure::High};
}  // namespace

// Runs the same check on a new object and on one that was filled and then reset, so the reset must
// restore the starting state, keys included.
TEST(OVStatistics, FreshAndResetAreAllZero) {
  OVStatistics stats;
  auto check = [](const OVStatistics& s) {
    for (auto side : kSides) {
      EXPECT_EQ(s.GetDirectionStats()->GetTime(side), 0.0f);
      for (auto p : kPressures) EXPECT_EQ(s.GetPressureStats(side)->GetTime(p), 0.0f);
    }
    // Goes over the raw values 0 to 4, because the speed map holds five keys and the tests here
    // name fewer.
    for (int k = 0; k <= 4; ++k) EXPECT_EQ(s.GetSpeedStats()->GetTime(static_cast<BrushingSpeed>(k)), 0.0f);
    EXPECT_EQ(s.GetSessionDuration(), 0.0f);
    EXPECT_EQ(s.GetDirectionStats()->directionTimes.size(), 5u);
    EXPECT_EQ(s.GetSpeedStats()->speedTimes.size(), 5u);
    // Four entries for five sides: None has no pressure entry. The loop above has already asked
    // for None, so this also shows that asking adds no key.
    EXPECT_EQ(s.pressureStats.size(), 4u);
    EXPECT_EQ(s.pressureStats.at(BrushingDirection::Up)->pressureTimes.size(), 5u);
  };
  check(stats);
  // Puts time into each of the three groups; without it the second check would pass even if the
  // reset did nothing.
  stats.UpdateBrushingDirectionTimes(1, 2, 3, 4, 5);
  stats.UpdateBrushingSpeedTimes(1, 2, 3);
  stats.UpdateBrushingPressureTimes(BrushingDirection::Left, 1, 2, 3);
  stats.ResetStats();
  check(stats);
}

TEST(OVStatistics, ArgumentOrderOfUpdatesAndConstructors) {
  OVStatistics stats;
  // The five values differ, so swapped parameters would show up. The order is None, Left, Right,
  // Up, Down, which is not the order of kSides.
  stats.UpdateBrushingDirectionTimes(1, 2, 3, 4, 5);
  auto d = stats.GetDirectionStats();
  EXPECT_EQ(d->GetTime(BrushingDirection::None), 1.0f);
  EXPECT_EQ(d->GetTime(BrushingDirection::Left), 2.0f);
  EXPECT_EQ(d->GetTime(BrushingDirection::Right), 3.0f);
  EXPECT_EQ(d->GetTime(BrushingDirection::Up), 4.0f);
  EXPECT_EQ(d->GetTime(BrushingDirection::Down), 5.0f);
  // 1 + 2 + 3 + 4 + 5, with the time on None included.
  EXPECT_EQ(stats.GetSessionDuration(), 15.0f);

  stats.UpdateBrushingSpeedTimes(1, 2, 3);
  // The speed update takes no value for None, so that entry stays at zero.
  EXPECT_EQ(stats.GetSpeedStats()->GetTime(BrushingSpeed::None), 0.0f);
  EXPECT_EQ(stats.GetSpeedStats()->GetTime(BrushingSpeed::Slow), 1.0f);
  EXPECT_EQ(stats.GetSpeedStats()->GetTime(BrushingSpeed::Good), 2.0f);
  EXPECT_EQ(stats.GetSpeedStats()->GetTime(BrushingSpeed::Fast), 3.0f);

  stats.UpdateBrushingPressureTimes(BrushingDirection::Down, 1, 2, 3);
  auto down = stats.GetPressureStats(BrushingDirection::Down);
  EXPECT_EQ(down->GetTime(BrushingPressure::Low), 1.0f);
  EXPECT_EQ(down->GetTime(BrushingPressure::Good), 2.0f);
  EXPECT_EQ(down->GetTime(BrushingPressure::High), 3.0f);
  // Each side has its own pressure times; the update of Down must not leak into Up.
  EXPECT_EQ(stats.GetPressureStats(BrushingDirection::Up)->GetTime(BrushingPressure::High), 0.0f);

  // The constructors take their values in the same order as the update methods.
  const DirectionStats ds(1, 2, 3, 4, 5);
  EXPECT_EQ(ds.GetTime(BrushingDirection::Left), 2.0f);
  EXPECT_EQ(ds.GetTime(BrushingDirection::Down), 5.0f);
  const SpeedStats ss(1, 2, 3);
  EXPECT_EQ(ss.GetTime(BrushingSpeed::Fast), 3.0f);
  const PressureStats ps(1, 2, 3);
  EXPECT_EQ(ps.GetTime(BrushingPressure::Good), 2.0f);
  EXPECT_EQ(ps.GetTime(BrushingPressure::High), 3.0f);
}

TEST(OVStatistics, SessionDurationCountsTimeWithoutSide) {
  OVStatistics stats;
  stats.UpdateBrushingDirectionTimes(0, 0, 0, 10, 0);
  // The second update passes 0 for Up, yet its 10 must survive: updates add to the totals, they do
  // not replace them.
  stats.UpdateBrushingDirectionTimes(5, 0, 0, 0, 0);
  EXPECT_EQ(stats.GetSessionDuration(), 15.0f);
}

TEST(OVStatistics, NoneSideAndOutOfRangeValues) {
  OVStatistics stats;
  // Neither None nor an unknown side has a pressure entry, so both updates are dropped and the 1,
  // 2, 3 must appear nowhere.
  stats.UpdateBrushingPressureTimes(BrushingDirection::None, 1, 2, 3);
  stats.UpdateBrushingPressureTimes(static_cast<BrushingDirection>(9), 1, 2, 3);
  for (auto side : kSides)
    for (auto p : kPressures) EXPECT_EQ(stats.GetPressureStats(side)->GetTime(p), 0.0f);

  auto detached = stats.GetPressureStats(BrushingDirection::None);
  // Asking for None yields an object that is not kept in the statistics, so the 7 written to it is
  // gone on the next request.
  detached->UpdateTime(BrushingPressure::High, 7);
  EXPECT_EQ(stats.GetPressureStats(BrushingDirection::None)->GetTime(BrushingPressure::High), 0.0f);

  // A side outside 0 to 4 counts as None instead of making a new key.
  auto d = stats.GetDirectionStats();
  d->UpdateTime(static_cast<BrushingDirection>(255), 2);
  EXPECT_EQ(d->GetTime(BrushingDirection::None), 2.0f);
  EXPECT_EQ(d->directionTimes.size(), 5u);
  // The redirected 2 seconds also count towards the session duration.
  EXPECT_EQ(stats.GetSessionDuration(), 2.0f);
}

TEST(OVStatistics, MembersTakenBeforeResetKeepOldValues) {
  OVStatistics stats;
  stats.UpdateBrushingDirectionTimes(0, 0, 0, 4, 0);
  stats.UpdateBrushingSpeedTimes(0, 6, 0);
  stats.UpdateBrushingPressureTimes(BrushingDirection::Up, 0, 0, 8);
  auto d = stats.GetDirectionStats();
  auto s = stats.GetSpeedStats();
  auto p = stats.GetPressureStats(BrushingDirection::Up);
  // The reset puts new member objects in place instead of zeroing the old ones, so code that took
  // a member earlier keeps reading the finished session.
  stats.ResetStats();
  EXPECT_EQ(d->GetTime(BrushingDirection::Up), 4.0f);
  EXPECT_EQ(s->GetTime(BrushingSpeed::Good), 6.0f);
  EXPECT_EQ(p->GetTime(BrushingPressure::High), 8.0f);
  EXPECT_NE(stats.GetDirectionStats(), d);
  EXPECT_EQ(stats.GetDirectionStats()->GetTime(BrushingDirection::Up), 0.0f);
  // The live member, taken now, is the one that counts.
  stats.GetDirectionStats()->UpdateTime(BrushingDirection::Up, 1);
  EXPECT_EQ(stats.GetSessionDuration(), 1.0f);
}

TEST(OVStatistics, ToStringMembersInOrder) {
  OVStatistics stats;
  stats.UpdateBrushingDirectionTimes(1, 2, 3, 4, 5);
  stats.UpdateBrushingSpeedTimes(6, 7, 8.5f);
  stats.UpdateBrushingPressureTimes(BrushingDirection::Left, 0, 0, 9);
  stats.UpdateBrushingPressureTimes(BrushingDirection::Right, 0, 0, 10);
  // The 100 is a Good time and must not show up in the text, which carries only the High time for
  // each side.
  stats.UpdateBrushingPressureTimes(BrushingDirection::Up, 0, 100, 11);
  // The double nearest to 0.1 is expected below. A float widened before printing would give about
  // 0.1000000015 and fail, so the text has to use the short decimal form.
  stats.UpdateBrushingPressureTimes(BrushingDirection::Down, 0, 0, 0.1f);
  // ordered_json keeps the members in text order; the plain json type would sort them by key and
  // hide a wrong order.
  const auto j = nlohmann::ordered_json::parse(stats.ToString());
  const char* keys[] = {"NoneTime", "LeftTime",  "RightTime",    "UpTime",        "DownTime",   "SlowTime",
                        "GoodTime", "FastTime",  "HighLeftTime", "HighRightTime", "HighUpTime", "HighDownTime"};
  const double values[] = {1, 2, 3, 4, 5, 6, 7, 8.5, 9, 10, 11, 0.1};
  // Has to stop the test on a mismatch, because the loop indexes both twelve-element arrays with
  // the member's position.
  ASSERT_EQ(j.size(), 12u);
  int i = 0;
  for (auto it = j.begin(); it != j.end(); ++it, ++i) {
    EXPECT_EQ(it.key(), keys[i]);
    EXPECT_EQ(it.value().get<double>(), values[i]) << keys[i];
  }
}
