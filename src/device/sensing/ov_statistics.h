#pragma once
// Seconds of one brushing session per side, per speed class and per side and pressure class.
// The statistics have no time base: callers add durations.

#include <map>
#include <memory>
#include <string>

#include "device/core/ov_types.h"

namespace Ondavi {

class DirectionStats {
 public:
  DirectionStats() { ResetStats(); }
  DirectionStats(float none, float left, float right, float up, float down);

  void ResetStats();
  // A value outside None to Right counts as None.
  void UpdateTime(BrushingDirection direction, float time);
  float GetTime(BrushingDirection direction) const;
  // All five sides, None included.
  float GetTotalTime() const;

  std::map<BrushingDirection, float> directionTimes;
};

class SpeedStats {
 public:
  SpeedStats() { ResetStats(); }
  SpeedStats(float slow, float good, float fast);

  // Keys 0 to 4 at 0: None, Slow, Good, Fast and the key 4.
  void ResetStats();
  // A value outside 0 to 4 counts as None.
  void UpdateTime(BrushingSpeed speed, float time);
  float GetTime(BrushingSpeed speed) const;

  std::map<BrushingSpeed, float> speedTimes;
};

class PressureStats {
 public:
  PressureStats() { ResetStats(); }
  PressureStats(float low, float moderate, float high);

  // Keys 0 to 4 at 0: None, Low, Good, High and the key 4.
  void ResetStats();
  // A value outside 0 to 4 counts as None.
  void UpdateTime(BrushingPressure pressure, float time);
  float GetTime(BrushingPressure pressure) const;

  std::map<BrushingPressure, float> pressureTimes;
};

class OVStatistics {
 public:
  OVStatistics() { ResetStats(); }

  // Replaces the three members with new, zeroed objects; members fetched before keep their values.
  void ResetStats();
  void ResetBrushingDirectionTimes();
  void ResetBrushingSpeedTimes();
  void ResetBrushingPressureTimes();

  // Note the order: none, left, right, up, down.
  void UpdateBrushingDirectionTimes(float none, float left, float right, float up, float down);
  void UpdateBrushingSpeedTimes(float slow, float good, float fast);
  // Adds to Low, Good and High of the side; None (or any value outside Up to Right) adds nothing.
  void UpdateBrushingPressureTimes(BrushingDirection direction, float low, float moderate, float high);

  std::shared_ptr<DirectionStats> GetDirectionStats() const { return directionStats; }
  std::shared_ptr<SpeedStats> GetSpeedStats() const { return speedStats; }
  // The side's statistics; for None (or any value outside Up to Right) a new zeroed object that
  // is not kept.
  std::shared_ptr<PressureStats> GetPressureStats(BrushingDirection direction) const;

  // Total seconds of the session, the time without a side included.
  float GetSessionDuration() const;

  // {"NoneTime":..,"LeftTime":..,"RightTime":..,"UpTime":..,"DownTime":..,"SlowTime":..,
  //  "GoodTime":..,"FastTime":..,"HighLeftTime":..,"HighRightTime":..,"HighUpTime":..,"HighDownTime":..}
  std::string ToString() const;

  std::shared_ptr<DirectionStats> directionStats;
  std::shared_ptr<SpeedStats> speedStats;
  std::map<BrushingDirection, std::shared_ptr<PressureStats>> pressureStats;
};

}  // namespace Ondavi
