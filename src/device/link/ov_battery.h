#pragma once
// OVBattery: the filtered battery byte of a brush and its settled battery class.
//
// Each sensor packet's battery byte is low-pass filtered; on electric brushes that are not
// adult brushes the filtered motor current is added as a correction for the voltage drop
// under load. The result is classified against the brush's threshold set with hysteresis,
// and a class becomes the battery level only on the 16th classification into it in a row.
// Runs on the thread that handles sensor packets (the main thread).

#include <array>
#include <cstdint>

#include "device/core/ov_types.h"

namespace Ondavi {

class OVDevice;

class OVBattery {
 public:
  static constexpr float FilterAlpha = 0.8f;

  // Threshold sets, in units of the battery byte. The 2015 set is the one a new object has.
  static constexpr int BatteryLevelHigh2015 = 132;
  static constexpr int BatteryLevelCritical2015 = 121;
  static constexpr int BatteryHysteresis = 3;
  static constexpr int BatteryLevelHigh2016 = 139;
  static constexpr int BatteryLevelCritical2016 = 132;
  static constexpr int BatteryLevelHigh2017 = 141;
  static constexpr int BatteryLevelCritical2017 = 136;
  static constexpr int BatteryLevelHighElectric = 159;
  static constexpr int BatteryLevelCriticalElectric = 145;
  static constexpr int BatteryLevelHighAdults = 117;
  static constexpr int BatteryLevelLowAdults = 112;
  static constexpr int BatteryLevelCriticalAdults = 106;
  static constexpr int BatteryHysteresisAdults = 2;
  static constexpr int BatteryLevelHighP3 = 117;
  static constexpr int BatteryLevelLowP3 = 112;
  static constexpr int BatteryLevelCriticalP3 = 106;
  static constexpr int BatteryHysteresisP3 = 2;

  explicit OVBattery(OVDevice& device);

  // Byte 6 of a sensor packet.
  void UpdateBatteryLevel(std::uint8_t rawVal);
  // Byte 8 of an electric brush's packet: the low four bits are the status flags.
  void UpdateBatteryStatus(std::uint8_t rawVal);
  // Counts one classification; true when the level is settled on `level`.
  bool UpdateLevelCounters(BatteryLevel level);

  void SetLevels2016();
  void SetLevels2017();
  void SetLevelsElectric();
  void SetLevelsAdults();
  void SetLevelsP3();

  int VoltageRaw() const { return voltageRaw_; }
  float VoltageFiltered() const { return voltageFiltered_; }
  BatteryLevel Level() const { return level_; }
  BatteryStatus Status() const { return status_; }

  // One counter per BatteryLevel value (None to High).
  std::array<int, 5> levelCounters{};
  int levelThreshold = 15;
  int batteryLevelHigh = BatteryLevelHigh2015;
  int batteryLevelLow = BatteryLevelCritical2015;
  int batteryLevelCritical = BatteryLevelCritical2015;
  int batteryHysteresis = BatteryHysteresis;
  // Filtered value plus the motor correction: the value that is classified.
  float batteryVoltage = 0.0f;
  float multiplier = 1.25f;
  float r0 = 0.06f;

 private:
  float MotorCompensation() const;

  OVDevice* device_;
  int voltageRaw_ = 0;
  float voltageFiltered_ = 0.0f;
  BatteryLevel level_ = BatteryLevel::High;
  BatteryStatus status_ = BatteryStatus::None;
};

}  // namespace Ondavi
