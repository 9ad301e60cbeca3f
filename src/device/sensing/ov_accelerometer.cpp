/*
 * Turns a packet's leading bytes into g by two's-complement reading and scaling: 0x40 gives 1.0,
 * 0xC0 gives -1.0, 0x80 gives -2.0.
 */
#include "device/sensing/ov_accelerometer.h"

namespace Ondavi {

void OVAccelerometer::UpdateAccelerationValues(std::span<const std::uint8_t> rawVal) {
  if (rawVal.size() < 3) return;
  RawX = static_cast<float>(static_cast<std::int8_t>(rawVal[0])) * AccMultiplier;
  RawY = static_cast<float>(static_cast<std::int8_t>(rawVal[1])) * AccMultiplier;
  RawZ = static_cast<float>(static_cast<std::int8_t>(rawVal[2])) * AccMultiplier;
}

}  // namespace Ondavi
