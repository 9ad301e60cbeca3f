#include "device/link/ov_motor.h"

namespace Ondavi {

void OVMotor::UpdateMotorValues(std::span<const std::uint8_t> rawVal) {
  if (rawVal.size() < MinPacketSize) return;
  wasRunning_ = isRunning_;
  isRunning_ = (rawVal[8] & MotorRunningBit) != 0;
  currentRaw_ = rawVal[9];
  powerLevel_ = rawVal[10];
  currentFiltered_ = (1.0f - FilterAlpha) * static_cast<float>(currentRaw_) + FilterAlpha * currentFiltered_;
}

}  // namespace Ondavi
