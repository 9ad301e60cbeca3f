#pragma once
// OVMotor: the motor state of an electric brush from its sensor packets (bytes 8 to 10).
// The model handler creates a new one at each connection of an electric brush.

#include <cstdint>
#include <span>

namespace Ondavi {

class OVMotor {
 public:
  static constexpr float FilterAlpha = 0.8f;
  static constexpr std::size_t MinPacketSize = 11;
  static constexpr std::uint8_t MotorRunningBit = 0x10;

  OVMotor() = default;

  // A packet shorter than MinPacketSize changes nothing.
  void UpdateMotorValues(std::span<const std::uint8_t> rawVal);

  int CurrentRaw() const { return currentRaw_; }
  float CurrentFiltered() const { return currentFiltered_; }
  bool IsRunning() const { return isRunning_; }
  bool WasRunning() const { return wasRunning_; }
  int PowerLevel() const { return powerLevel_; }

 private:
  int currentRaw_ = 0;
  float currentFiltered_ = 0.0f;
  bool isRunning_ = false;
  bool wasRunning_ = false;
  int powerLevel_ = 0;
};

}  // namespace Ondavi
