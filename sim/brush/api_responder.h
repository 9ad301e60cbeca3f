#pragma once
// The brush side of the command protocol on the API characteristic of a VirtualBrush: the 50
// parameters with the model's factory values, the calibration bytes, the brush clock with its
// valid flag, the offline mode, the 16 KiB session memory answered as 20-byte packets, and the
// effects and mode requests, recorded for tests. Faults withhold a confirmation, leave a
// command unanswered, answer with a wrong echo, cut an answer short or answer late.
//
//   auto brush = sim::MakeBrush(Ondavi::DeviceModel::Pulsar, "", clock);
//   auto api = sim::ApiResponder::Attach(brush, clock);
//   api->SetParameter(49, 2);
//   api->InjectFault({sim::ApiFault::NoAnswer, 0x10});
//
// The responder keeps the brush by a weak reference; the brush keeps the responder through its
// write handler. Everything here may be called from any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/tasks/clock.h"
#include "sim/brush/virtual_brush.h"

namespace sim {

enum class ApiFault {
  NoConfirmation,  // the write is never confirmed and the command is lost
  NoAnswer,        // the write is confirmed, the answer never comes (memory reads: no packets)
  WrongEcho,       // the answer repeats another index (parameter reads) or another opcode
  ShortAnswer,     // the answer lacks its last byte
  LateAnswer       // the answer comes `delay` after the command
};

struct ApiFaultSpec {
  ApiFault kind = ApiFault::NoAnswer;
  int opcode = -1;  // the command it hits; -1: any command
  int after = 0;    // matching commands let through first
  int times = 1;    // matching commands it hits; -1: all of them
  platform::Clock::Duration delay = std::chrono::milliseconds(3500);  // LateAnswer
};

class ApiResponder : public std::enable_shared_from_this<ApiResponder> {
 public:
  static constexpr int kParameterCount = 50;
  static constexpr int kMemorySize = 16384;
  static constexpr int kPacketSize = 20;
  static constexpr int kPacketPayload = 16;

  struct ParameterWrite {
    int index;
    std::int32_t value;
    friend bool operator==(const ParameterWrite&, const ParameterWrite&) = default;
  };
  struct LedEffect {
    std::uint16_t period;
    std::uint16_t count;
    std::uint8_t duty;
    std::array<std::uint8_t, 3> on;
    std::array<std::uint8_t, 3> off;
  };
  struct MotorEffect {
    std::uint16_t period;
    std::uint16_t count;
    std::uint8_t duty;
    std::uint8_t powerOn;
    std::uint8_t powerOff;
  };
  struct SectorDuty {
    std::uint8_t left, bottom, top, right;
  };
  struct ConnectionInterval {
    int minimum, maximum, timeout;
  };

  // Installs the responder as the brush's API write handler. `clock` runs the brush clock.
  static std::shared_ptr<ApiResponder> Attach(
      const std::shared_ptr<VirtualBrush>& brush,
      std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());
  ApiResponder(const std::shared_ptr<VirtualBrush>& brush, std::shared_ptr<platform::Clock> clock);

  // The factory values of a model's parameters (what a new brush of that model holds).
  static std::array<std::int32_t, kParameterCount> FactoryParameters(Ondavi::DeviceModel model, bool adult,
                                                                     bool platform3);

  // ---- state ----
  std::int32_t Parameter(int index) const;
  void SetParameter(int index, std::int32_t value);
  // Four bytes: unloaded current, loaded current, unloaded voltage, loaded voltage. The motor
  // current of the sensor stream follows them (and parameter 46, the motor power).
  void SetCalibration(std::array<std::uint8_t, 4> values);
  // The brush clock now: seconds since 2017-01-01 UTC (valid) or since the boot (not valid).
  std::uint32_t ClockSeconds() const;
  bool ClockValid() const;
  void SetClock(std::uint32_t seconds, bool valid);
  std::uint8_t OfflineMode() const;
  void SetOfflineMode(std::uint8_t mode);
  // A memory image (MemoryImageBuilder::Build); a shorter one is padded with blank bytes.
  void LoadMemory(Bytes image);
  Bytes Memory() const;
  // 0x00, or 0xFF on platform-3 brushes: what the clear command leaves.
  std::uint8_t BlankByte() const;
  // The answer of the memory-status command.
  void SetMemoryStatus(std::uint16_t bytesWritten, bool overflowed, std::uint8_t pending);

  // ---- faults ----
  void InjectFault(ApiFaultSpec fault);
  // Of the packets of the memory reads to come, lets `skip` through and then loses `count`.
  void LoseMemoryPackets(int skip, int count);
  void ClearFaults();

  // ---- observation ----
  // Every command that reached the brush, in order (also unconfirmed ones).
  std::vector<Bytes> Commands() const;
  std::vector<ParameterWrite> ParameterWrites() const;
  std::vector<int> ParameterReads() const;
  std::vector<LedEffect> LedEffects() const;
  std::vector<MotorEffect> MotorEffects() const;
  std::vector<SectorDuty> SectorDuties() const;
  std::vector<ConnectionInterval> ConnectionIntervals() const;
  int SaveCount() const;
  int MemoryClears() const;
  int MemoryReads() const;
  int UnsavedDataFlushes() const;
  bool TravelModeRequested() const;
  bool DeploymentModeRequested() const;
  int BootloaderRequests() const;
  // Forgets the recorded commands and effects (state stays).
  void ClearRecords();

 private:
  platform::ble::GattStatus OnWrite(const Bytes& data);
  // The answer to a command; none for commands without one. Memory reads answer through
  // `packets`. Called with mutex_ held.
  std::optional<Bytes> Handle(const Bytes& cmd, std::vector<Bytes>& packets);
  std::optional<ApiFaultSpec> TakeFault(std::uint8_t opcode);  // mutex_ held
  std::uint32_t ClockSecondsLocked() const;
  // Tells the brush the calibration and motor power its motor current follows (mutex_ not held).
  void UpdateMotorLoad();

  std::weak_ptr<VirtualBrush> brush_;
  std::shared_ptr<platform::Clock> clock_;
  bool platform3_ = false;

  mutable std::mutex mutex_;
  std::array<std::int32_t, kParameterCount> parameters_{};
  std::array<std::int32_t, kParameterCount> factory_{};
  std::array<std::uint8_t, 4> calibration_{};
  std::uint32_t clockBase_ = 0;
  platform::Clock::TimePoint clockSetAt_{};
  bool clockValid_ = false;
  std::uint8_t offlineMode_ = 0;
  Bytes memory_;
  std::uint16_t statusWritten_ = 0;
  bool statusOverflow_ = false;
  std::uint8_t statusPending_ = 0;

  struct ActiveFault {
    ApiFaultSpec spec;
    int seen = 0;
    int hits = 0;
  };
  std::vector<ActiveFault> faults_;
  int packetSkip_ = 0;
  int packetLoss_ = 0;

  std::vector<Bytes> commands_;
  std::vector<ParameterWrite> parameterWrites_;
  std::vector<int> parameterReads_;
  std::vector<LedEffect> ledEffects_;
  std::vector<MotorEffect> motorEffects_;
  std::vector<SectorDuty> sectorDuties_;
  std::vector<ConnectionInterval> intervals_;
  int saves_ = 0;
  int clears_ = 0;
  int memoryReads_ = 0;
  int flushes_ = 0;
  bool travel_ = false;
  bool deployment_ = false;
  int bootloader_ = 0;
};

}  // namespace sim
