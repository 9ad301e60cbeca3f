#pragma once
// One child's game profile: who the child is (name, display name, age, avatar, the family's
// brush serials, the backend id), how the child has brushed (games, best and weekly score,
// seconds per side in total and at good speed, total game time), the day counters and dates
// the rewards are judged on, the 30-day brushing calendar, the nine rewards and the level.
// A plain data class: the profile store owns six of them. Dates are local date-times.
//
// Reward indexes: 0 Endurance (days brushed twice), 1 Regularity (days in the calendar),
// 2 Consistency (days of good brushing), 3 Position (all four sides in one game), 4 Up,
// 5 Right, 6 Left, 7 Down (one side in one game), 8 Power (enemies defeated).

#include <array>
#include <string>
#include <vector>

#include "app/games/games_shell_seam.h"
#include "platform/ui/date_time.h"

namespace app {

class BrusherProfile {
 public:
  static constexpr int kRewardCount = 9;
  static constexpr int kCalendarDays = 30;
  // Seconds of play counted for a recorded game that carries no game time.
  static constexpr float kEstimatedGameSeconds = 120.0f;

  using Date = platform::ui::DateTime;
  using Calendar = std::array<int, kCalendarDays>;
  using Rewards = std::array<bool, kRewardCount>;

  // 2014-10-10 14:30:00, the default of the four reward dates.
  static Date DefaultRewardDate();

  // Level tables, indexed by level (entry 0 is never used from level 1 on).
  static constexpr std::array<int, 11> DaysThreshold{0, 1, 2, 3, 5, 8, 12, 17, 23, 30, 40};
  static constexpr std::array<int, 13> OccurenceThreshold{0, 10, 15, 20, 20, 25, 25, 25, 25, 30, 30, 30, 30};
  static constexpr std::array<int, 14> EnemyThreshold{0,    75,   200,  350,  500,  750,  1000,
                                                      1250, 1500, 1750, 2000, 2250, 2500, 3000};
  static constexpr std::array<int, 13> CompositeBrushTimeThreshold{0,  10, 10, 10, 15, 15, 15,
                                                                   20, 20, 20, 25, 25, 26};
  static constexpr std::array<int, 21> BrushThreshold{0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3,
                                                      4, 4, 5, 5, 5, 5, 5, 5, 5, 5};
  static constexpr std::array<int, 20> totalDaysD{0,  1,  2,  3,  5,  7,  9,  12, 15, 18,
                                                  21, 25, 29, 35, 35, 35, 35, 35, 35, 35};

  BrusherProfile();

  bool Alive = false;                  // the slot holds a real profile
  gseam::MorventDate CreateTime;       // year 3000 until the profile is created
  std::vector<std::string> DeviceIDs;  // brush serials used with this profile, first seen first
  std::string Name;                    // the profile name
  int Age = 0;
  std::string m_displayName;
  int Image = 0;        // avatar picture index: 0 the boy figure, any other value the girl figure
  int Games = 0;        // recorded games (games of more than 30 s)
  int Score = 0;        // best score of one game
  int WeeklyScore = 0;  // best score of one game this week
  float TotalLeftTime = 0, TotalRightTime = 0, TotalUpTime = 0, TotalDownTime = 0;
  float ValidLeftTime = 0, ValidRightTime = 0, ValidUpTime = 0, ValidDownTime = 0;
  float TotalGameTime = 0;
  int TotalBrushTime = 0;  // the four total side times, each rounded, added
  int ValidBrushTime = 0;  // the four good-speed side times, each rounded, added
  int goodBrushDay = 0;
  int twiceBrushedDays = 0;
  int totalEnemiesKilled = 0;
  Date lastBrushDay;
  Date lastGoodBrushDay;
  Date lastBrushedTwiceDay;
  Date firstBrushToday;
  bool checkBrushedTwice = true;
  int level = 1;  // from 1
  // Entry 29 is the day of lastBrushDay, entry 29 - k the day k days before; 1 brushed.
  Calendar brushMonth{};
  Rewards reward{};     // rewards held at the current level
  std::string parseID;  // the profile's id on the family backend
  // Carried to and from the backend only.
  std::vector<std::string> FriendsList;
  std::vector<std::string> Blacklist{std::string()};
  std::string FriendCode;

  // The display name, or the name while no display name is set.
  const std::string& displayName() const { return m_displayName.empty() ? Name : m_displayName; }
  void SetDisplayName(std::string value) { m_displayName = std::move(value); }

  // Identity of a new slot: a future creation time, no serials and no backend id; the best
  // and weekly scores only ever grow.
  void SetBasicData(bool alive, const std::string& name, const std::string& dName, int image, int games,
                    int score);
  void SetBasicData(std::vector<std::string> deviceIDs, const gseam::MorventDate& createTime, bool alive,
                    const std::string& name, const std::string& dName, int image, int games, int score,
                    int weekScore, const std::string& newParseID);
  // Counters 0, the four dates at their default, level 1, calendar and rewards cleared.
  void InitializeRewardsData();
  // Makes the slot a real profile created now.
  void InitiateProfile();

  // Fills a newly constructed profile from a stored record (the store's reader).
  void SYNC(bool alive, const gseam::MorventDate& createTime, std::vector<std::string> deviceIDs,
            const std::string& name, const std::string& dName, int image, int games, int score,
            int weeklyScore, float totalLeftTime, float validLeftTime, float totalRightTime,
            float validRightTime, float totalUpTime, float validUpTime, float totalDownTime,
            float validDownTime, int goodBrushDayVal, int twiceBrushedDaysVal, Date lastBrushDayVal,
            Date lastGoodBrushDayVal, Date lastBrushedTwiceDayVal, Date firstBrushTodayVal,
            bool checkBrushedTwiceVal, int levelVal, const Rewards& rewards, const Calendar& brushMonthVal,
            int totalEnemiesKilledVal, float totalGameTime, const std::string& newParseID);

  // Adds one recorded game (or, from SYNC, the stored totals as one session).
  void RegisterBrushSession(int games, int score, float totalLeftTime, float validLeftTime,
                            float totalRightTime, float validRightTime, float totalUpTime, float validUpTime,
                            float totalDownTime, float validDownTime, float gametime, int weekScore);
  // Adds a brush serial not yet held and uploads the family's serials; a leading empty
  // serial (from a record without serials) is dropped.
  void RegisterOndavi(const std::string& ondaviID);
  void RegisterRewards(int goodBrushDayVal, int twiceBrushedDaysVal, Date lastBrushDayVal,
                       Date lastGoodBrushDayVal, Date lastBrushedTwiceDayVal, Date firstBrushTodayVal,
                       bool checkBrushedTwiceVal, int levelVal, const Rewards& rewardsVal,
                       const Calendar& brushMonthVal, int totalEnemiesKilledVal);
  // Games 0 and every time cleared.
  void ResetBrushData();

  void CalculateBrushTime();
  // The sum of the values, each rounded to the nearest integer (halves to even) first.
  static int FloatToIntAdder(const std::vector<float>& values);

  // Level lookups, clamped to their tables.
  int DaysThresholdLv() const;
  int OccurenceThresholdLv() const;
  int EnemyThresholdLv() const;
  int CompositeBrushTimeThresholdLv() const;
  int BrushThresholdC() const;
  int CheckMonthlyBrushingThresholdData() const;
  int EnemyKilledBrushingThresholdData() const;
  // Days brushed in the calendar.
  int CheckMonthlyBrushingThreshold() const;

  // Progress of rewards 0, 1, 2 and 8 into the game system's rewardPercent and
  // rewardPercentText (fractions not capped; texts "count/threshold").
  void CalculateRewardPercent() const;
  // Progress of reward 3: a quarter per side whose total time passes the level's threshold.
  void CheckCompositeBrushTimeThreshold() const;

  // Local midnight of the most recent Sunday (today on a Sunday).
  static Date StartOfWeek();
};

}  // namespace app
