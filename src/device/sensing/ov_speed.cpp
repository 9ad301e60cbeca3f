/*
 * Smooths the dynamics of each sensor packet and sorts a smoothed value into a speed class.
 * ProcessMeasurement keeps the running value in the object, while the static classifiers hold no
 * state and take the value and limits as arguments.
 */
#include "device/sensing/ov_speed.h"

#include "device/sensing/ov_numeric.h"
#include "device/sensing/ov_sensing_device.h"

namespace Ondavi {

void OVSpeed::ProcessMeasurement(std::span<const std::uint8_t> rawVal) {
  float raw;
  if (device_->IsAdults()) {
    if (rawVal.size() < 6) return;
    raw = static_cast<float>(rawVal[5]) / 100.0f;
  } else {
    raw = device_->GetClusteringDynamics();
  }
  dynamicsRaw = raw;
  // With raw steady at 1.0, the value climbs from 0 to 0.08 and then to 0.1536.
  dynamicsFiltered = FilterAlpha * dynamicsFiltered + (1.0f - FilterAlpha) * raw;
}

BrushingSpeed OVSpeed::Classify(float dynamicsFiltered, int speedLimitNone, int speedLimitSlow,
                                int speedLimitGood) {
  // With limits 30, 120 and 650, 0.1205 becomes 120 and is still Slow; exactly 30 is already Slow,
  // not None.
  const int d = sensing::TruncToInt(dynamicsFiltered * 1000.0f);
  if (d < speedLimitNone) return BrushingSpeed::None;
  if (d <= speedLimitSlow) return BrushingSpeed::Slow;
  if (d <= speedLimitGood) return BrushingSpeed::Good;
  return BrushingSpeed::Fast;
}

BrushingSpeed OVSpeed::SetBrushingSpeed(ConnectionState state, float dynamicsFiltered, int speedLimitNone,
                                        int speedLimitSlow, int speedLimitGood, BrushingSpeed current) {
  if (state != ConnectionState::Ready) return current;
  return Classify(dynamicsFiltered, speedLimitNone, speedLimitSlow, speedLimitGood);
}

}  // namespace Ondavi
