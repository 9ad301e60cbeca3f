/*
 * Adds up brushing time by direction, by speed class and, separately for each of the four sides,
 * by pressure class. The three small classes each own a map from class to time, and OVStatistics
 * holds them through shared pointers and passes the increments on. Updates add to what is there,
 * so a reset has to come before a new session. A reset puts new objects in place of the old ones,
 * which means a pointer fetched earlier keeps the old totals.
 */
#include "device/sensing/ov_statistics.h"

#include "device/core/ov_log.h"
#include "device/sensing/ov_numeric.h"

namespace Ondavi {

namespace {
template <class E>
E KnownKey(E value) {
  // Values outside 0 to 4 fall back to 0, so a 7 is booked under key 0 and the maps never grow
  // past five keys. Reading uses the same rule, so asking for 7 returns the time of key 0.
  const int v = static_cast<int>(value);
  return v < 0 || v > 4 ? static_cast<E>(0) : value;
}

template <class E>
float TimeOf(const std::map<E, float>& times, E key) {
  // Uses find because the map is const and operator[] would insert a missing key.
  auto it = times.find(KnownKey(key));
  return it == times.end() ? 0.0f : it->second;
}

// These four are exactly the keys of pressureStats, so this test must come before a lookup with
// at() for a direction given by a caller.
bool IsSide(BrushingDirection direction) {
  return direction == BrushingDirection::Up || direction == BrushingDirection::Down ||
         direction == BrushingDirection::Left || direction == BrushingDirection::Right;
}
}  // namespace

// DirectionStats

DirectionStats::DirectionStats(float none, float left, float right, float up, float down) {
  // The reset comes first to create the keys at zero; the updates then add the starting times.
  ResetStats();
  UpdateTime(BrushingDirection::None, none);
  UpdateTime(BrushingDirection::Left, left);
  UpdateTime(BrushingDirection::Right, right);
  UpdateTime(BrushingDirection::Up, up);
  UpdateTime(BrushingDirection::Down, down);
}

void DirectionStats::ResetStats() {
  directionTimes = {{BrushingDirection::None, 0.0f},
                    {BrushingDirection::Up, 0.0f},
                    {BrushingDirection::Down, 0.0f},
                    {BrushingDirection::Left, 0.0f},
                    {BrushingDirection::Right, 0.0f}};
}

void DirectionStats::UpdateTime(BrushingDirection direction, float time) {
  directionTimes[KnownKey(direction)] += time;
}

float DirectionStats::GetTime(BrushingDirection direction) const { return TimeOf(directionTimes, direction); }

// Includes the time booked under None, not just that of the four sides.
float DirectionStats::GetTotalTime() const {
  float total = 0.0f;
  for (const auto& [side, time] : directionTimes) total += time;
  return total;
}

// SpeedStats

SpeedStats::SpeedStats(float slow, float good, float fast) {
  ResetStats();
  UpdateTime(BrushingSpeed::Slow, slow);
  UpdateTime(BrushingSpeed::Good, good);
  UpdateTime(BrushingSpeed::Fast, fast);
}

void SpeedStats::ResetStats() {
  speedTimes.clear();
  // Filling by number creates each key that KnownKey can return, including those the constructor
  // takes no time for.
  for (int k = 0; k <= 4; ++k) speedTimes[static_cast<BrushingSpeed>(k)] = 0.0f;
}

void SpeedStats::UpdateTime(BrushingSpeed speed, float time) { speedTimes[KnownKey(speed)] += time; }

float SpeedStats::GetTime(BrushingSpeed speed) const { return TimeOf(speedTimes, speed); }

// PressureStats

PressureStats::PressureStats(float low, float moderate, float high) {
  ResetStats();
  UpdateTime(BrushingPressure::Low, low);
  // What the parameters call moderate is stored under the class Good.
  UpdateTime(BrushingPressure::Good, moderate);
  UpdateTime(BrushingPressure::High, high);
}

void PressureStats::ResetStats() {
  pressureTimes.clear();
  for (int k = 0; k <= 4; ++k) pressureTimes[static_cast<BrushingPressure>(k)] = 0.0f;
}

void PressureStats::UpdateTime(BrushingPressure pressure, float time) {
  pressureTimes[KnownKey(pressure)] += time;
}

float PressureStats::GetTime(BrushingPressure pressure) const { return TimeOf(pressureTimes, pressure); }

// OVStatistics

void OVStatistics::ResetStats() {
  ResetBrushingDirectionTimes();
  ResetBrushingSpeedTimes();
  ResetBrushingPressureTimes();
}

// A new object replaces the old one instead of being cleared, so whoever still holds the earlier
// pointer keeps the finished totals.
void OVStatistics::ResetBrushingDirectionTimes() { directionStats = std::make_shared<DirectionStats>(); }

void OVStatistics::ResetBrushingSpeedTimes() { speedStats = std::make_shared<SpeedStats>(); }

// There is no entry for None, so at() with it would throw std::out_of_range.
void OVStatistics::ResetBrushingPressureTimes() {
  pressureStats = {{BrushingDirection::Up, std::make_shared<PressureStats>()},
                   {BrushingDirection::Down, std::make_shared<PressureStats>()},
                   {BrushingDirection::Left, std::make_shared<PressureStats>()},
                   {BrushingDirection::Right, std::make_shared<PressureStats>()}};
}

// The arguments are increments, not totals. All five are floats, so the compiler does not notice a
// swapped pair; the order is none, left, right, up, down.
void OVStatistics::UpdateBrushingDirectionTimes(float none, float left, float right, float up, float down) {
  directionStats->UpdateTime(BrushingDirection::None, none);
  directionStats->UpdateTime(BrushingDirection::Left, left);
  directionStats->UpdateTime(BrushingDirection::Right, right);
  directionStats->UpdateTime(BrushingDirection::Up, up);
  directionStats->UpdateTime(BrushingDirection::Down, down);
}

void OVStatistics::UpdateBrushingSpeedTimes(float slow, float good, float fast) {
  speedStats->UpdateTime(BrushingSpeed::Slow, slow);
  speedStats->UpdateTime(BrushingSpeed::Good, good);
  speedStats->UpdateTime(BrushingSpeed::Fast, fast);
}

void OVStatistics::UpdateBrushingPressureTimes(BrushingDirection direction, float low, float moderate,
                                               float high) {
  // Pressure time without a side is dropped, so the pressure times can add up to less than the
  // session duration.
  if (!IsSide(direction)) return;
  auto& side = pressureStats.at(direction);
  side->UpdateTime(BrushingPressure::Low, low);
  side->UpdateTime(BrushingPressure::Good, moderate);
  side->UpdateTime(BrushingPressure::High, high);
}

// For a side the caller gets the live object, which goes on changing with later updates. For other
// directions it gets a fresh one at zero, and changes to that do not reach the statistics.
std::shared_ptr<PressureStats> OVStatistics::GetPressureStats(BrushingDirection direction) const {
  if (!IsSide(direction)) return std::make_shared<PressureStats>();
  return pressureStats.at(direction);
}

// The duration rests on the direction times alone: 10 for None, 30 for Left and 20 for Up make 60.
// Speed and pressure updates do not lengthen it.
float OVStatistics::GetSessionDuration() const { return directionStats->GetTotalTime(); }

std::string OVStatistics::ToString() const {
  const DirectionStats& d = *directionStats;
  const SpeedStats& s = *speedStats;
  // Relies on the entries for all four sides that ResetBrushingPressureTimes creates. Of the
  // pressure times only High is written out for each side; low and moderate do not appear in the
  // text.
  auto high = [this](BrushingDirection side) { return pressureStats.at(side)->GetTime(BrushingPressure::High); };
  LogContext ctx;
  auto add = [&ctx](const char* key, float seconds) { ctx.Add(key, sensing::FloatForJson(seconds)); };
  add("NoneTime", d.GetTime(BrushingDirection::None));
  add("LeftTime", d.GetTime(BrushingDirection::Left));
  add("RightTime", d.GetTime(BrushingDirection::Right));
  add("UpTime", d.GetTime(BrushingDirection::Up));
  add("DownTime", d.GetTime(BrushingDirection::Down));
  add("SlowTime", s.GetTime(BrushingSpeed::Slow));
  add("GoodTime", s.GetTime(BrushingSpeed::Good));
  add("FastTime", s.GetTime(BrushingSpeed::Fast));
  add("HighLeftTime", high(BrushingDirection::Left));
  add("HighRightTime", high(BrushingDirection::Right));
  add("HighUpTime", high(BrushingDirection::Up));
  add("HighDownTime", high(BrushingDirection::Down));
  return ctx.JSON();
}

}  // namespace Ondavi
