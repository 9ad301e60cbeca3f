#pragma once
// OVMotor: the motor state of an electric brush from its sensor packets (bytes 8 to 10).
// The model handler gives an electric brush one at its first connection and starts it afresh
// at each later one. Packets update it on the main thread while effect and command tasks read
// it, so every value is an atomic of its own.

#include <atomic>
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
  // Back to the state of a new motor object (a new connection).
  void Reset();

  int CurrentRaw() const { return currentRaw_.load(std::memory_order_relaxed); }
  float CurrentFiltered() const { return currentFiltered_.load(std::memory_order_relaxed); }
  bool IsRunning() const { return isRunning_.load(std::memory_order_relaxed); }
  bool WasRunning() const { return wasRunning_.load(std::memory_order_relaxed); }
  int PowerLevel() const { return powerLevel_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> currentRaw_{0};
  std::atomic<float> currentFiltered_{0.0f};
  std::atomic<bool> isRunning_{false};
  std::atomic<bool> wasRunning_{false};
  std::atomic<int> powerLevel_{0};
};

}  // namespace Ondavi
