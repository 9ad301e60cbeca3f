/*
 * Smooths each raw battery byte, adds a load correction, sorts the sum into a class and hands that
 * class to a run counter, which alone changes the settled level. The threshold setters replace
 * limits only; filter state and counters carry over, so the next reading is simply judged by the
 * new limits.
 */
#include "device/link/ov_battery.h"

#include <numeric>

#include "device/core/ov_log.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.OVBattery"};
}

OVBattery::OVBattery(OVDevice& device) : device_(&device) {}

float OVBattery::MotorCompensation() const {
  if (!OVDeviceManager::IsElectric(device_) || OVDeviceManager::IsAdults(device_)) return 0.0f;
  const auto& motor = device_->Peripherals.Motor;
  if (!motor) return 0.0f;
  // With the default factors the correction is 0.075 per unit of current: a filtered current of 40
  // adds 3.
  return motor->CurrentFiltered() * r0 * multiplier;
}

void OVBattery::UpdateBatteryLevel(std::uint8_t rawVal) {
  voltageRaw_ = rawVal;
  // Zero stands for "no reading yet"; seeding with the byte spares the filter a slow climb from 0.
  // Later, a byte of 130 on a filtered 120 gives 0.2 * 130 + 0.8 * 120 = 122.
  if (voltageFiltered_ == 0.0f) voltageFiltered_ = static_cast<float>(rawVal);
  voltageFiltered_ = (1.0f - FilterAlpha) * static_cast<float>(rawVal) + FilterAlpha * voltageFiltered_;
  batteryVoltage = voltageFiltered_ + MotorCompensation();

  const float v = batteryVoltage;
  const int c = batteryLevelCritical;
  const int l = batteryLevelLow;
  const int h = batteryLevelHigh;
  const int hyst = batteryHysteresis;
  BatteryLevel level;
  if (v < c) {
    level = BatteryLevel::Critical;
  } else if (v > c + hyst && v < l) {
    // Reachable only when the low limit lies above critical plus hysteresis. The adult set gives
    // Low for 108 < v < 112; the default set has both limits at 121, so it goes from Critical to
    // Good above 124.
    level = BatteryLevel::Low;
  } else if (v > l + hyst && v < h) {
    level = BatteryLevel::Good;
  } else if (v > h + hyst) {
    level = BatteryLevel::High;
  } else {
    return;  // inside a hysteresis band: neither counts nor interrupts
  }
  UpdateLevelCounters(level);
}

bool OVBattery::UpdateLevelCounters(BatteryLevel level) {
  auto index = static_cast<std::size_t>(level);
  if (index >= levelCounters.size()) return false;
  int sum = std::accumulate(levelCounters.begin(), levelCounters.end(), 0);
  // A count held by another class breaks the run: ten Good readings and then one High leave Good
  // at 0 and High at 1.
  if (sum != levelCounters[index]) levelCounters.fill(0);
  if (levelCounters[index] < levelThreshold) {
    ++levelCounters[index];
    return false;
  }
  if (level != level_) {
    level_ = level;
    const BatteryLevel newLevel = level;
    logger.Debug(OV_CTX(newLevel, batteryVoltage), "Battery level changed.");
  }
  return true;
}

void OVBattery::UpdateBatteryStatus(std::uint8_t rawVal) { status_ = static_cast<BatteryStatus>(rawVal & 0x0F); }

// Leaves batteryHysteresis at its current value, unlike the adult and P3 setters.
void OVBattery::SetLevels2016() {
  batteryLevelHigh = BatteryLevelHigh2016;
  batteryLevelLow = BatteryLevelCritical2016;
  batteryLevelCritical = BatteryLevelCritical2016;
}

void OVBattery::SetLevels2017() {
  batteryLevelHigh = BatteryLevelHigh2017;
  batteryLevelLow = BatteryLevelCritical2017;
  batteryLevelCritical = BatteryLevelCritical2017;
}

void OVBattery::SetLevelsElectric() {
  batteryLevelHigh = BatteryLevelHighElectric;
  batteryLevelLow = BatteryLevelCriticalElectric;
  batteryLevelCritical = BatteryLevelCriticalElectric;
}

void OVBattery::SetLevelsAdults() {
  batteryLevelHigh = BatteryLevelHighAdults;
  batteryLevelLow = BatteryLevelLowAdults;
  batteryLevelCritical = BatteryLevelCriticalAdults;
  batteryHysteresis = BatteryHysteresisAdults;
}

void OVBattery::SetLevelsP3() {
  batteryLevelHigh = BatteryLevelHighP3;
  batteryLevelLow = BatteryLevelLowP3;
  batteryLevelCritical = BatteryLevelCriticalP3;
  batteryHysteresis = BatteryHysteresisP3;
}

}  // namespace Ondavi
