/*
 * Keeps one player's running totals: games, scores, brushing seconds per side, and the counters
 * behind the rewards. SYNC loads a stored record by clearing the totals and passing the stored
 * ones through RegisterBrushSession, the same path a new session takes. Reward counters and dates
 * are not worked out here; they arrive finished through SYNC or RegisterRewards. The threshold
 * methods turn the level into targets, and the two reward methods write progress into the lists of
 * the shared GAMESYSTEM object, doing nothing while it is absent.
 */
#include "app/games/brusher_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/games/game_system.h"
#include "device/core/ov_debug.h"
#include "platform/text/format.h"

namespace app {

namespace {

using platform::ui::DateTime;
using platform::ui::DateTimeKind;
using platform::ui::TimeSpan;

// Nearest integer, halves to the even one; values that are no number count 0.
long long RoundHalfEven(double value) {
  // Casting NaN or infinity to an integer is undefined, so both are turned into 0 first.
  if (!std::isfinite(value)) return 0;
  // For example, 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(value);  // the default rounding mode: to nearest, ties to even
  constexpr double kMax = static_cast<double>(std::numeric_limits<int>::max());
  return static_cast<long long>(std::clamp(r, -kMax, kMax));
}

// Sums are built in long long and narrowed only here, so a total that is too large stops at the
// int limit instead of overflowing.
int ClampToInt(long long value) {
  return static_cast<int>(
      std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Entry `index` of a level table, held within the table (a stored level can be anything).
template <std::size_t N>
int Entry(const std::array<int, N>& table, int index) {
  // A level of -3 reads entry 0, and one past the end reads the last entry.
  return table[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(N) - 1))];
}

// Not capped at 1: a count of 6 against a threshold of 5 gives 1.2. A zero threshold gives 0
// rather than a division by zero.
float Fraction(int count, int threshold) {
  return threshold == 0 ? 0.0f : static_cast<float>(count) / static_cast<float>(threshold);
}

std::string CountText(int count, int threshold) {
  return std::to_string(count) + "/" + std::to_string(threshold);
}

}  // namespace

DateTime BrusherProfile::DefaultRewardDate() {
  return DateTime(2014, 10, 10, 14, 30, 0, 0, DateTimeKind::Local);
}

DateTime BrusherProfile::StartOfWeek() { return gseam::Morvent_StartOfWeek(); }

BrusherProfile::BrusherProfile() {
  SetBasicData(false, std::string(), std::string(), 0, 0, 0);
  InitializeRewardsData();
}

// Resets identity and device ids but leaves brushing times and reward data alone. Score can only
// rise: a profile holding 300 keeps 300 when 0 is passed.
void BrusherProfile::SetBasicData(bool alive, const std::string& name, const std::string& dName, int image,
                                  int games, int score) {
  Alive = alive;
  Name = name;
  m_displayName = dName;
  Image = image;
  Games = games;
  CreateTime = gseam::MorventDate();
  CreateTime.SetDateTimeForFuture();
  DeviceIDs.clear();
  parseID.clear();
  Score = std::max(Score, score);
  WeeklyScore = std::max(WeeklyScore, 0);
}

void BrusherProfile::SetBasicData(std::vector<std::string> deviceIDs, const gseam::MorventDate& createTime,
                                  bool alive, const std::string& name, const std::string& dName, int image,
                                  int games, int score, int weekScore, const std::string& newParseID) {
  DeviceIDs = std::move(deviceIDs);
  CreateTime = createTime;
  Alive = alive;
  Name = name;
  m_displayName = dName;
  Image = image;
  Games = games;
  parseID = newParseID;
  Score = std::max(Score, score);
  WeeklyScore = std::max(WeeklyScore, weekScore);
}

// The old default dates lie before the current week, so the first session registered afterwards
// starts with a cleared weekly score.
void BrusherProfile::InitializeRewardsData() {
  goodBrushDay = 0;
  twiceBrushedDays = 0;
  totalEnemiesKilled = 0;
  lastBrushDay = lastGoodBrushDay = lastBrushedTwiceDay = firstBrushToday = DefaultRewardDate();
  checkBrushedTwice = true;
  level = 1;
  brushMonth = Calendar{};
  reward = Rewards{};
}

// Replaces the future creation time that the short SetBasicData sets with the present moment.
void BrusherProfile::InitiateProfile() {
  Alive = true;
  CreateTime.SetDateTimeNow();
}

void BrusherProfile::SYNC(bool alive, const gseam::MorventDate& createTime,
                          std::vector<std::string> deviceIDs, const std::string& name,
                          const std::string& dName, int image, int games, int score, int weeklyScore,
                          float totalLeftTime, float validLeftTime, float totalRightTime,
                          float validRightTime, float totalUpTime, float validUpTime, float totalDownTime,
                          float validDownTime, int goodBrushDayVal, int twiceBrushedDaysVal,
                          Date lastBrushDayVal, Date lastGoodBrushDayVal, Date lastBrushedTwiceDayVal,
                          Date firstBrushTodayVal, bool checkBrushedTwiceVal, int levelVal,
                          const Rewards& rewards, const Calendar& brushMonthVal, int totalEnemiesKilledVal,
                          float totalGameTime, const std::string& newParseID) {
  CreateTime = createTime;
  Name = name;
  m_displayName = dName;
  Alive = alive;
  Image = image;
  parseID = newParseID;
  DeviceIDs = std::move(deviceIDs);

  // RegisterBrushSession adds to these totals, so they must be zero first. Without this, loading a
  // record of 10 games into a profile that already holds them would give 20.
  Games = 0;
  Score = std::max(Score, score);
  TotalLeftTime = ValidLeftTime = TotalRightTime = ValidRightTime = 0;
  TotalUpTime = ValidUpTime = TotalDownTime = ValidDownTime = 0;
  TotalGameTime = 0;
  TotalBrushTime = 0;
  ValidBrushTime = 0;
  WeeklyScore = std::max(WeeklyScore, weeklyScore);

  // The reward dates still hold their 2014 default here, so the week check clears the
  // weekly score and the stored one is taken (the reader has already zeroed a stale one).
  RegisterBrushSession(games, score, totalLeftTime, validLeftTime, totalRightTime, validRightTime,
                       totalUpTime, validUpTime, totalDownTime, validDownTime, totalGameTime, weeklyScore);

  // Set after the session call because the week check in it reads lastBrushDay and must see the
  // date held before this load.
  goodBrushDay = goodBrushDayVal;
  twiceBrushedDays = twiceBrushedDaysVal;
  lastBrushDay = lastBrushDayVal;
  lastGoodBrushDay = lastGoodBrushDayVal;
  lastBrushedTwiceDay = lastBrushedTwiceDayVal;
  firstBrushToday = firstBrushTodayVal;
  brushMonth = brushMonthVal;
  reward = rewards;
  checkBrushedTwice = checkBrushedTwiceVal;
  level = levelVal;
  totalEnemiesKilled = totalEnemiesKilledVal;
}

// Counts and times are increments, while both scores are candidates for a maximum. lastBrushDay is
// read but not moved here, so a caller that also uses RegisterRewards must do so afterwards; a
// date from this week stored first would keep last week's score alive.
void BrusherProfile::RegisterBrushSession(int games, int score, float totalLeftTime, float validLeftTime,
                                          float totalRightTime, float validRightTime, float totalUpTime,
                                          float validUpTime, float totalDownTime, float validDownTime,
                                          float gametime, int weekScore) {
  Games += games;
  Score = std::max(Score, score);

  // A last day equal to the week's first day still belongs to the week. The weekly score is a
  // best, not a sum: 40 followed by 25 stays 40.
  if (lastBrushDay.Date() < StartOfWeek()) WeeklyScore = 0;
  WeeklyScore = std::max(WeeklyScore, weekScore);

  TotalLeftTime += totalLeftTime;
  ValidLeftTime += validLeftTime;
  TotalRightTime += totalRightTime;
  ValidRightTime += validRightTime;
  TotalUpTime += totalUpTime;
  ValidUpTime += validUpTime;
  TotalDownTime += totalDownTime;
  ValidDownTime += validDownTime;

  // A stored record of 3 games without a time, loaded through SYNC, comes out as 360 s.
  if (games >= 1 && gametime <= 0) {
    // Records without a game time: 120 s counted per game.
    TotalGameTime = static_cast<float>(games) * kEstimatedGameSeconds;
    Ondavi::OVDebug::LogError("No game time recorded: total game time estimated at " +
                              platform::text::FormatFloat(TotalGameTime) + " s.");
  } else {
    TotalGameTime += gametime;
  }

  // Recomputed from the float totals rather than added up per session, so rounding errors do not
  // pile up.
  CalculateBrushTime();
}

// Each id is kept once, compared exactly, and the request goes out only for a new one. Without a
// game system the id is still stored.
void BrusherProfile::RegisterOndavi(const std::string& ondaviID) {
  if (!ondaviID.empty() && std::find(DeviceIDs.begin(), DeviceIDs.end(), ondaviID) == DeviceIDs.end()) {
    DeviceIDs.push_back(ondaviID);
    Ondavi::OVDebug::Log("Doesnt contain" + ondaviID);
    if (GAMESYSTEM::GAMESYS) GAMESYSTEM::GAMESYS->SendOndaviIDRequest();
  }
  // Drops an empty first entry after the new id is in; one call removes at most one.
  if (!DeviceIDs.empty() && DeviceIDs.front().empty()) DeviceIDs.erase(DeviceIDs.begin());
}

// Plain replacement without adding or taking a maximum, so callers pass complete new values, not
// increments.
void BrusherProfile::RegisterRewards(int goodBrushDayVal, int twiceBrushedDaysVal, Date lastBrushDayVal,
                                     Date lastGoodBrushDayVal, Date lastBrushedTwiceDayVal,
                                     Date firstBrushTodayVal, bool checkBrushedTwiceVal, int levelVal,
                                     const Rewards& rewardsVal, const Calendar& brushMonthVal,
                                     int totalEnemiesKilledVal) {
  goodBrushDay = goodBrushDayVal;
  twiceBrushedDays = twiceBrushedDaysVal;
  lastBrushDay = lastBrushDayVal;
  lastGoodBrushDay = lastGoodBrushDayVal;
  lastBrushedTwiceDay = lastBrushedTwiceDayVal;
  firstBrushToday = firstBrushTodayVal;
  checkBrushedTwice = checkBrushedTwiceVal;
  level = levelVal;
  reward = rewardsVal;
  brushMonth = brushMonthVal;
  totalEnemiesKilled = totalEnemiesKilledVal;
}

// Scores, reward counters and dates survive; only games and times are cleared.
void BrusherProfile::ResetBrushData() {
  Games = 0;
  TotalLeftTime = ValidLeftTime = TotalRightTime = ValidRightTime = 0;
  TotalUpTime = ValidUpTime = TotalDownTime = ValidDownTime = 0;
  TotalGameTime = 0;
  TotalBrushTime = 0;
  ValidBrushTime = 0;
}

// Both sums are derived, so this has to run after any change to the side totals.
void BrusherProfile::CalculateBrushTime() {
  TotalBrushTime = FloatToIntAdder({TotalLeftTime, TotalRightTime, TotalUpTime, TotalDownTime});
  ValidBrushTime = FloatToIntAdder({ValidLeftTime, ValidRightTime, ValidUpTime, ValidDownTime});
}

// Each value is rounded before adding: four sides of 0.4 s give 0, although their sum is 1.6.
int BrusherProfile::FloatToIntAdder(const std::vector<float>& values) {
  long long sum = 0;
  for (float v : values) sum += RoundHalfEven(v);
  return ClampToInt(sum);
}

// From level 10 on the threshold stays the same; the siblings below level off at their own limits.
int BrusherProfile::DaysThresholdLv() const { return Entry(DaysThreshold, std::min(level, 10)); }
int BrusherProfile::OccurenceThresholdLv() const { return Entry(OccurenceThreshold, std::min(level, 12)); }
int BrusherProfile::EnemyThresholdLv() const { return Entry(EnemyThreshold, std::min(level, 13)); }
int BrusherProfile::CompositeBrushTimeThresholdLv() const {
  return Entry(CompositeBrushTimeThreshold, std::min(level, 12));
}
// From level 13 on the table is left and the target is fixed at 5.
int BrusherProfile::BrushThresholdC() const { return level < 13 ? Entry(BrushThreshold, level) : 5; }
int BrusherProfile::CheckMonthlyBrushingThresholdData() const {
  return level < 16 ? Entry(totalDaysD, level) : 35;
}
// Unlike EnemyThresholdLv, which keeps reading the table, this switches to 3000 at level 13.
// CalculateRewardPercent uses this one.
int BrusherProfile::EnemyKilledBrushingThresholdData() const {
  return level < 13 ? Entry(EnemyThreshold, level) : 3000;
}

int BrusherProfile::CheckMonthlyBrushingThreshold() const {
  long long sum = 0;
  for (int day : brushMonth) sum += day;
  return ClampToInt(sum);
}

// Fills slots 0, 1, 2 and 8 only; resizing keeps existing entries, so slot 3 from
// CheckCompositeBrushTimeThreshold survives. With 2 twice-brushed days and a threshold of 5, slot
// 0 becomes 0.4 and "2/5".
void BrusherProfile::CalculateRewardPercent() const {
  GAMESYSTEM* system = GAMESYSTEM::GAMESYS;
  if (!system) return;
  system->rewardPercent.resize(kRewardCount, 0.0f);
  system->rewardPercentText.resize(kRewardCount);
  const int brushThreshold = BrushThresholdC();
  const int days = CheckMonthlyBrushingThreshold();
  const int monthly = CheckMonthlyBrushingThresholdData();
  const int enemies = EnemyKilledBrushingThresholdData();
  system->rewardPercent[0] = Fraction(twiceBrushedDays, brushThreshold);
  system->rewardPercentText[0] = CountText(twiceBrushedDays, brushThreshold);
  system->rewardPercent[1] = Fraction(days, monthly);
  system->rewardPercentText[1] = CountText(days, monthly);
  system->rewardPercent[2] = Fraction(goodBrushDay, brushThreshold);
  system->rewardPercentText[2] = CountText(goodBrushDay, brushThreshold);
  system->rewardPercent[8] = Fraction(totalEnemiesKilled, enemies);
  system->rewardPercentText[8] = CountText(totalEnemiesKilled, enemies);
}

// Each side is held against the same threshold on its own, and a side exactly at it does not
// count. Three sides above it give 0.75 and "3/4".
void BrusherProfile::CheckCompositeBrushTimeThreshold() const {
  GAMESYSTEM* system = GAMESYSTEM::GAMESYS;
  if (!system) return;
  system->rewardPercent.resize(kRewardCount, 0.0f);
  system->rewardPercentText.resize(kRewardCount);
  const float threshold = static_cast<float>(CompositeBrushTimeThresholdLv());
  int count = 0;
  for (float side : {TotalLeftTime, TotalRightTime, TotalUpTime, TotalDownTime})
    if (side > threshold) ++count;
  system->rewardPercent[3] = static_cast<float>(count) * 0.25f;
  system->rewardPercentText[3] = std::to_string(count) + "/4";
}

}  // namespace app
