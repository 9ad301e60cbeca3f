/*
 * Decodes the motor bytes of each sensor packet and keeps the previous running flag beside the new
 * one, so that a switch on or off shows as a difference.
 */
#include "device/link/ov_motor.h"

namespace Ondavi {

void OVMotor::UpdateMotorValues(std::span<const std::uint8_t> rawVal) {
  if (rawVal.size() < MinPacketSize) return;
  constexpr auto relaxed = std::memory_order_relaxed;
  wasRunning_.store(isRunning_.load(relaxed), relaxed);
  isRunning_.store((rawVal[8] & MotorRunningBit) != 0, relaxed);
  currentRaw_.store(rawVal[9], relaxed);
  powerLevel_.store(rawVal[10], relaxed);
  // Smooths the current: from 0, two packets with a raw value of 100 give 20 and then 36.
  currentFiltered_.store(
      (1.0f - FilterAlpha) * static_cast<float>(rawVal[9]) + FilterAlpha * currentFiltered_.load(relaxed), relaxed);
}

void OVMotor::Reset() {
  currentRaw_ = 0;
  currentFiltered_ = 0.0f;
  isRunning_ = false;
  wasRunning_ = false;
  powerLevel_ = 0;
}

}  // namespace Ondavi
