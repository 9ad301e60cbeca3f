/*
 * Judges a finished game against the reward rules of the player's level and steps the level up
 * when everything is held. CheckRewards drives it: the three day counters are brought up to date
 * first, since the rewards are judged on them, and the level-up comes last because it clears what
 * was just judged. The limits come from small per-level tables or from formulas on the level, read
 * through TableLevel. Progress goes straight to the global game system, while the results stay in
 * the object's own fields, which have to be filled beforehand and copied out afterwards.
 * TestRewards shows that round trip on fixed values.
 */
#include "app/games/rewards.h"

#include <array>
#include <numeric>

#include "app/games/game_system.h"
#include "device/core/ov_debug.h"

namespace app {

namespace {

using platform::ui::DateTime;
using platform::ui::DateTimeKind;
using platform::ui::TimeSpan;

// Thresholds for levels 1 to 12, indexed by level - 1; level 13 and above use the last
// value named beside each table.
constexpr std::array<int, 12> kDaysThreshold{0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3};               // then 4
constexpr std::array<int, 12> kCalendarThreshold{0, 1, 2, 4, 6, 8, 11, 14, 17, 20, 24, 28};     // then 34
// The tables hold the highest value that still fails, because the callers compare with >. At level
// 1 the limit is 74, so the 75th enemy earns the reward.
constexpr std::array<int, 12> kEnemyThreshold{74,   199,  349,  499,  749,  999,
                                              1249, 1499, 1749, 1999, 2249, 2499};              // then 2999
constexpr int kTopLevel = 13;
constexpr int kDaysThresholdTop = 4;
constexpr int kCalendarThresholdTop = 34;
constexpr int kEnemyThresholdTop = 2999;

// Needs level >= 1, since level - 1 is the index; callers pass TableLevel(), which ensures it.
// Level 12 reads the last entry, 2499 for enemies, and level 13 takes top, 2999.
int LevelTable(const std::array<int, 12>& table, int top, int level) {
  return level >= kTopLevel ? top : table[static_cast<std::size_t>(level - 1)];
}

// The local day of a date; one in universal time (as read back from the backend) is
// moved into local time first.
DateTime LocalDay(const DateTime& d) {
  return (d.Kind() == DateTimeKind::Utc ? d.ToLocalTime() : d).Date().WithKind(DateTimeKind::Local);
}

bool IsToday(const DateTime& d) { return LocalDay(d) == DateTime::Today(); }

}  // namespace

// Both dates are cut to local midnight first, so the difference is a whole number of days. From
// 14:30 on the 10th to 08:30 on the 11th is only 18 hours but gives 1.
int Rewards::CalendarDaysBetween(const Date& from, const Date& to) {
  const std::int64_t ticks = LocalDay(to).Ticks() - LocalDay(from).Ticks();
  return static_cast<int>(ticks / TimeSpan::TicksPerDay);
}

void Rewards::WriteProgress(int index, float percent, const std::string& text) {
  GAMESYSTEM* system = GAMESYSTEM::GAMESYS;
  if (!system) return;
  // The lists are brought to full length before the write, so an index below kRewardCount fits
  // even if they were still empty; entries already there keep their values.
  system->rewardPercent.resize(BrusherProfile::kRewardCount, 0.0f);
  system->rewardPercentText.resize(BrusherProfile::kRewardCount);
  system->rewardPercent[static_cast<std::size_t>(index)] = percent;
  system->rewardPercentText[static_cast<std::size_t>(index)] = text;
}

void Rewards::CheckRewards() {
  CheckTwiceBrushedDays();
  CheckBrushDays();
  CheckGoodBrushDays();

  // A held reward is skipped, so a counter that falls back later, such as goodBrushDay returning
  // to 0, can't take it away. At level 1 reward 0 is granted without looking at the day count.
  if (!reward[0]) reward[0] = TableLevel() == 1 || CheckBrushDaysThreshold(twiceBrushedDays);
  if (!reward[1]) reward[1] = CheckMonthlyBrushingThreshold();
  if (!reward[2]) reward[2] = CheckBrushDaysThreshold(goodBrushDay);
  if (!reward[3]) reward[3] = CheckCompositeBrushTimeThreshold();
  // Sides 4 Up, 5 Right, 6 Left, 7 Down.
  const std::array<int, 4> sides{timeTop, timeRight, timeLeft, timeBottom};
  const int d = OccurenceThresholdC();
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const std::size_t index = 4 + i;
    if (reward[index]) continue;
    reward[index] = CheckBrushTimeThreshold(sides[i]);
    // The tip shows the way still to go: at level 1, where d is 15, a side of 12 writes 0.8 and
    // "12/15", and a side of 15 earns the reward and sets the tip back to "0/15".
    if (reward[index])
      WriteProgress(static_cast<int>(index), 0.0f, "0/" + std::to_string(d));
    else
      WriteProgress(static_cast<int>(index), static_cast<float>(sides[i]) / static_cast<float>(d),
                    std::to_string(sides[i]) + "/" + std::to_string(d));
  }
  if (!reward[8]) reward[8] = CheckEnemiesThreshold();

  bool all = true;
  for (bool held : reward) all = all && held;
  // Runs after all progress has been written, so the tips from this call still refer to the level
  // just finished.
  if (all) {
    ++level;
    ResetLevelData();
  }
}

int Rewards::CheckTwiceBrushedDays() {
  const DateTime now = DateTime::Now();
  if (IsToday(firstBrushToday)) {
    // Clearing checkBrushedTwice keeps a third game on the same day from counting again. With a
    // first game at 07:30, one at 13:30 counts and one at 13:29 does not. A day without a second
    // brushing leaves the total as it is.
    if (checkBrushedTwice &&
        (now - firstBrushToday).Ticks() >= kTwiceBrushedHours * TimeSpan::TicksPerHour) {
      lastBrushedTwiceDay = now;
      checkBrushedTwice = false;
      ++twiceBrushedDays;
    }
  } else {
    firstBrushToday = now;
    checkBrushedTwice = true;
  }
  return twiceBrushedDays;
}

void Rewards::CheckBrushDays() {
  if (IsToday(lastBrushDay)) return;
  const DateTime today = DateTime::Today();
  // Whole calendar days, not elapsed time: after a change of zone or of summer time, or for
  // a date read back in universal time, yesterday stays one day back.
  const int d = CalendarDaysBetween(lastBrushDay, today);
  constexpr int n = BrusherProfile::kCalendarDays;
  // A negative d means the last brush day lies after today, as when the clock was set back.
  // Shifting by it would read before the start of the array, so the old marks are dropped, as they
  // are when they have all aged out.
  if (d >= n || d <= 0) {
    for (int j = 0; j < n - 1; ++j) brushMonth[static_cast<std::size_t>(j)] = 0;
  } else {
    // The last entry stands for today. With 30 entries and d = 3, entries 0 to 26 take 3 to 29,
    // then 27 and 28 are cleared as days without a game. Copying upwards is sound in place because
    // each read lies ahead of the write.
    for (int j = 0; j <= n - 1 - d; ++j)
      brushMonth[static_cast<std::size_t>(j)] = brushMonth[static_cast<std::size_t>(j + d)];
    for (int j = n - d; j < n - 1; ++j) brushMonth[static_cast<std::size_t>(j)] = 0;
  }
  brushMonth[n - 1] = 1;
  lastBrushDay = today;
}

int Rewards::CheckGoodBrushDays() {
  if (IsToday(lastGoodBrushDay)) return goodBrushDay;
  // A short total leaves lastGoodBrushDay alone, so a better game later the same day can still
  // count and gives 1. Once the day has counted, the early return protects it from a weaker game.
  if (totalGoodBrushTime < kGoodBrushDaySeconds) {
    goodBrushDay = 0;
  } else {
    lastGoodBrushDay = DateTime::Now();
    ++goodBrushDay;
  }
  return goodBrushDay;
}

bool Rewards::CheckBrushDaysThreshold(int days) const {
  return days > LevelTable(kDaysThreshold, kDaysThresholdTop, TableLevel());
}

bool Rewards::CheckMonthlyBrushingThreshold() const {
  return CheckTotalDays(std::accumulate(brushMonth.begin(), brushMonth.end(), 0));
}

bool Rewards::CheckTotalDays(int days) const {
  return days > LevelTable(kCalendarThreshold, kCalendarThresholdTop, TableLevel());
}

// The formula meets its cap without a jump: level 15 gives 24 and level 16 gives 25.
int Rewards::CompositeThresholdC() const { return TableLevel() <= 15 ? TableLevel() + 9 : 25; }

bool Rewards::CheckCompositeBrushTimeThreshold() {
  const int c = CompositeThresholdC();
  const std::array<int, 4> sides{timeLeft, timeRight, timeBottom, timeTop};
  int above = 0;
  bool all = true;
  for (int side : sides) {
    if (side > c) ++above;
    all = all && side >= c;
  }
  WriteProgress(3, static_cast<float>(above) * 0.25f, std::to_string(above) + "/4");
  return all;
}

// Must agree with OccurenceThresholdC, which supplies the progress text: level 12 needs 26 in
// both, and from level 13 "> 26" is the same as its 27.
bool Rewards::CheckBrushTimeThreshold(int brushTime) const {
  return TableLevel() < kTopLevel ? brushTime >= TableLevel() + 14 : brushTime > 26;
}

int Rewards::OccurenceThresholdC() const { return TableLevel() < kTopLevel ? TableLevel() + 14 : 27; }

bool Rewards::CheckEnemiesThreshold() const {
  return totalEnemiesKilled > LevelTable(kEnemyThreshold, kEnemyThresholdTop, TableLevel());
}

void Rewards::ResetLevelData() {
  goodBrushDay = 0;
  twiceBrushedDays = 0;
  // Today's mark goes too, and since lastBrushDay still says today, another game on this day adds
  // none to the new calendar.
  brushMonth.fill(0);
  reward.fill(false);
}

// ---- TestRewards ----

TestRewards::TestRewards()
    : lastBrushDay(2015, 10, 10, 14, 30, 0, 0, DateTimeKind::Local),
      lastGoodBrushDay(2015, 10, 10, 14, 30, 0, 0, DateTimeKind::Local),
      lastBrushedTwiceDay(2015, 10, 10, 14, 30, 0, 0, DateTimeKind::Local),
      firstBrushToday(2015, 10, 11, 8, 30, 0, 0, DateTimeKind::Local) {}

void TestRewards::Start() {
  for (int j = 0; j < BrusherProfile::kCalendarDays; ++j) brushMonth[static_cast<std::size_t>(j)] = j <= 10 ? 0 : 1;
  reward.fill(false);
  rewardsObject = std::make_unique<Rewards>();
  rewardsObject->GetInput(timeLeft, timeRight, timeBottom, timeTop, totalGoodBrushTime, goodBrushDay,
                          twiceBrushedDays, totalEnemiesKilled, lastBrushDay, lastGoodBrushDay,
                          lastBrushedTwiceDay, firstBrushToday, checkBrushedTwice, level, brushMonth, reward);
  rewardsObject->CheckRewards();
  // Has to come before the console line, which prints this component's own lastBrushDay.
  UpdatePlayerData();
  lastConsoleLine = "Last Brush Day is now" + lastBrushDay.ToString("MMMM dd, yyyy") + ".";
  Ondavi::OVDebug::Log(lastConsoleLine);
}

// Copies just the fields the check can change; side times, good brushing time and enemies are
// input only. Does nothing before Start has made the rules object.
void TestRewards::UpdatePlayerData() {
  if (!rewardsObject) return;
  goodBrushDay = rewardsObject->goodBrushDay;
  twiceBrushedDays = rewardsObject->twiceBrushedDays;
  lastBrushDay = rewardsObject->lastBrushDay;
  lastGoodBrushDay = rewardsObject->lastGoodBrushDay;
  lastBrushedTwiceDay = rewardsObject->lastBrushedTwiceDay;
  firstBrushToday = rewardsObject->firstBrushToday;
  checkBrushedTwice = rewardsObject->checkBrushedTwice;
  level = rewardsObject->level;
  brushMonth = rewardsObject->brushMonth;
  reward = rewardsObject->reward;
}

}  // namespace app
