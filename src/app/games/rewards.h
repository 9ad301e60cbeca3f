#pragma once
// The reward rules, run on one finished game against the active profile: the day counters
// (days brushed twice, the 30-day brushing calendar, days of good brushing), the nine
// rewards of the profile's level, the progress of the side and position rewards for the
// reward tips, and the level-up once all nine are held.
//
// The level's end-of-game hand-off makes one Rewards per finished game (LevelParts()
// .makeRewards), fills it with GetInput, runs CheckRewards and copies the fields back into
// the profile. Every step of the check can also be called alone.
//
// Today is the local calendar day and now the local date and time of the platform clock.
// Main thread only.

#include <string>

#include "app/games/level_collaborators.h"
#include "platform/engine/object.h"

namespace app {

class Rewards : public RewardsSeam {
 public:
  // Seconds of good brushing that make a day of good brushing.
  static constexpr int kGoodBrushDaySeconds = 60;
  // Hours after the day's first game from which a game counts as the second brushing.
  static constexpr int kTwiceBrushedHours = 6;

  // The whole check, in order: brushed twice, calendar, good brushing, rewards 0 to 8 (each
  // judged only while not held), level-up.
  void CheckRewards() override;

  // Brushed twice: the day's first game starts the day; a game at least 6 whole hours after
  // it counts the day once. Returns the new twiceBrushedDays.
  int CheckTwiceBrushedDays();
  // Moves the calendar to today (only when lastBrushDay is not today) and marks today.
  void CheckBrushDays();
  // A day of good brushing from 60 good seconds; less on a new day starts the count again.
  // Returns the new goodBrushDay.
  int CheckGoodBrushDays();
  // days > the level's day threshold (4 from level 13).
  bool CheckBrushDaysThreshold(int days) const;
  // CheckTotalDays(days brushed in the calendar).
  bool CheckMonthlyBrushingThreshold() const;
  // days > the level's calendar threshold (34 from level 13).
  bool CheckTotalDays(int days) const;
  // Reward 3: all four sides at least C; writes the count of sides above C as progress 3.
  bool CheckCompositeBrushTimeThreshold();
  // One side: brushTime >= L + 14 below level 13, > 26 from it.
  bool CheckBrushTimeThreshold(int brushTime) const;
  // The side threshold D: L + 14 below level 13, 27 from it.
  int OccurenceThresholdC() const;
  // Reward 8: the profile's enemies defeated above the level's threshold.
  bool CheckEnemiesThreshold() const;
  // The level-up reset: counters, calendar and rewards cleared; enemies and dates kept.
  void ResetLevelData();

  // Reward 3's side threshold C: L + 9 up to level 15, 25 from 16.
  int CompositeThresholdC() const;
  // Whole local calendar days from `from`'s day to `to`'s day (negative when `from` is
  // later). A date in universal time is taken at its local day.
  static int CalendarDaysBetween(const Date& from, const Date& to);

 private:
  // The level used for the tables: levels below 1 (a damaged record) count as level 1.
  int TableLevel() const { return level < 1 ? 1 : level; }
  // Progress of reward `index` for the reward tips (nothing while no game system exists).
  static void WriteProgress(int index, float percent, const std::string& text);
};

// A development component: runs the reward rules on fixed values when its object starts
// and writes the new last brush day to the console.
class TestRewards : public platform::engine::Behaviour {
 public:
  using Date = BrusherProfile::Date;

  TestRewards();

  int timeLeft = 25, timeRight = 20, timeBottom = 21, timeTop = 26;
  int totalGoodBrushTime = 75;
  int goodBrushDay = 1;
  int twiceBrushedDays = 1;
  int totalEnemiesKilled = 225;
  Date lastBrushDay;
  Date lastGoodBrushDay;
  Date lastBrushedTwiceDay;
  Date firstBrushToday;
  bool checkBrushedTwice = true;
  int level = 2;
  BrusherProfile::Calendar brushMonth{};
  BrusherProfile::Rewards reward{};

  // The console line written after the check.
  std::string lastConsoleLine;

  // Copies the rules' results back into this component's fields.
  void UpdatePlayerData();

 protected:
  void Start() override;

 private:
  // Made by the component itself when its object starts (nobody places one for it).
  std::unique_ptr<Rewards> rewardsObject;
};

}  // namespace app
