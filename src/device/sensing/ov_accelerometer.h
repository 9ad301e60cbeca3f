#pragma once
// Raw acceleration of the last sensor packet of one brush.

#include <cstdint>
#include <span>

namespace Ondavi {

class OVAccelerometer {
 public:
  static constexpr float AccMultiplier = 0.015625f;  // 1/64 g per count

  // Bytes 0 to 2 of the packet, signed, in g. A packet shorter than 3 bytes changes nothing.
  void UpdateAccelerationValues(std::span<const std::uint8_t> rawVal);

  float RawX = 0.0f;
  float RawY = 0.0f;
  float RawZ = 0.0f;
};

}  // namespace Ondavi
