#pragma once
// Brushing speed: the filtered dynamics of one brush and its speed class.

#include <cstdint>
#include <span>

#include "device/core/ov_types.h"

namespace Ondavi {

class OVSensingDevice;

class OVSpeed {
 public:
  static constexpr float FilterAlpha = 0.92f;

  explicit OVSpeed(const OVSensingDevice& device) : device_(&device) {}

  // Adult brushes send their own dynamics in byte 5 (hundredths); the others use the
  // clustering's dynamics of this packet. An adult packet without byte 5 changes nothing.
  void ProcessMeasurement(std::span<const std::uint8_t> rawVal);
  float GetDynamics() const { return dynamicsFiltered; }

  // The speed class of filtered dynamics against the limits (thousandths of dynamics).
  static BrushingSpeed Classify(float dynamicsFiltered, int speedLimitNone, int speedLimitSlow,
                                int speedLimitGood);
  // OVDeviceModelManager.SetBrushingSpeed: the new class while the brush is Ready, else
  // `current` unchanged.
  static BrushingSpeed SetBrushingSpeed(ConnectionState state, float dynamicsFiltered, int speedLimitNone,
                                        int speedLimitSlow, int speedLimitGood, BrushingSpeed current);

  float dynamicsRaw = 0.0f;
  float dynamicsFiltered = 0.0f;

 private:
  const OVSensingDevice* device_;
};

}  // namespace Ondavi
