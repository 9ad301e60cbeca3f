#pragma once
// The brush's command protocol on its API characteristic, and the app's mirror of the brush's
// 16 KiB data memory.
//
// Every operation blocks until its command is written and, where one is expected, its answer
// has arrived or timed out: call them from worker tasks only, never from the thread that
// delivers the BLE callbacks. One exchange (a command with its answer, or one memory-read
// request) runs at a time per brush, so an answer never reaches another task's command.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/ov_api_transport.h"
#include "device/sensing/ov_calibration_data.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

// An LED colour, each channel from 0 to 1.
struct OVColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
};

class APInterface {
 public:
  using Bytes = std::vector<std::uint8_t>;

  enum class APIErr : int { Ok = 0, IsNotOk = 1, ThreadAborted = 2 };

  using APIWriteDataDelegate = std::function<bool(const Bytes&)>;
  using APIReadDataDelegate = std::function<std::optional<Bytes>(int)>;
  using APIWriteBusyDelegate = std::function<bool()>;
  // Takes every notification while a memory read runs.
  using PacketHandler = std::function<void(const Bytes&)>;
  // Receives the packet handler at the start of a memory read.
  using PacketHandlerAction = std::function<void(const PacketHandler&)>;
  using ProgressAction = std::function<void(float)>;

  static constexpr int ThreadWaitTime = 50;        // ms between busy polls and between page requests
  static constexpr int MemoryPacketTimeout = 500;  // ms to wait for each memory packet
  static constexpr int OndaviMemorySize = 16384;
  static constexpr int OndaviPageSize = 128;
  static constexpr int MemoryPacketSize = 20;
  static constexpr int MemoryPacketMaxPayload = 16;
  static constexpr int BootloaderCommandSize = 20;
  // 2017-01-01 00:00:00 UTC.
  static constexpr std::chrono::sys_seconds OndaviReferenceTime{std::chrono::seconds(1483228800)};
  static constexpr std::array<std::uint8_t, 4> Mode3Marker{0x74, 0x67, 0x60, 0xEF};

  // Opcodes.
  static constexpr std::uint8_t CmdReadParameter = 0x10;
  static constexpr std::uint8_t CmdWriteParameter = 0x11;
  static constexpr std::uint8_t CmdSaveParameters = 0x12;
  static constexpr std::uint8_t CmdClearParameters = 0x13;
  static constexpr std::uint8_t CmdReadCalibrationValues = 0x15;
  static constexpr std::uint8_t CmdSetTime = 0x1A;
  static constexpr std::uint8_t CmdGetTime = 0x1B;
  static constexpr std::uint8_t CmdSetOfflineMode = 0x20;
  static constexpr std::uint8_t CmdGetOfflineMode = 0x21;
  static constexpr std::uint8_t CmdSaveUnsavedData = 0x30;
  static constexpr std::uint8_t CmdGetMemoryStatus = 0x31;
  static constexpr std::uint8_t CmdReadMemory = 0x32;
  static constexpr std::uint8_t CmdClearDataMemory = 0x35;
  static constexpr std::uint8_t CmdSetLEDEffect = 0x40;
  static constexpr std::uint8_t CmdSetMotorEffect = 0x41;
  static constexpr std::uint8_t CmdSetSectorLEDDuty = 0x42;
  static constexpr std::uint8_t CmdSetConnectionInterval = 0xA0;
  static constexpr std::uint8_t CmdDeploymentMode = 0xA3;
  static constexpr std::uint8_t CmdTravelMode = 0xAA;

  // Without a transport: the three callbacks stay empty until the owner sets them.
  explicit APInterface(bool isPlatform3 = false, platform::Clock* clock = nullptr);
  // The callbacks go to `transport`, which must outlive this object; memory reads without an
  // `action` install their packet handler with the transport for the duration of the read.
  explicit APInterface(APITransport& transport, bool isPlatform3 = false, platform::Clock* clock = nullptr);
  APInterface(const APInterface&) = delete;
  APInterface& operator=(const APInterface&) = delete;

  APIWriteDataDelegate WriteData;
  APIReadDataDelegate ReadData;
  APIWriteBusyDelegate WriteBusy;

  // Sending.
  APIErr SendCustomRequest(const Bytes& cmd);
  // `inData` gives the expected answer length on entry (empty: no answer expected) and holds
  // the answer on success.
  APIErr TransferData(const Bytes& outData, Bytes& inData);

  // Commands with one answer.
  APIErr ReadParameter(int paramIndex, int& parameterValue);
  APIErr ReadCalibrationValues(std::optional<CalibrationData>& calibrationData, bool isAdults);
  APIErr GetTime(std::uint32_t& time, bool& bTimeValidFlag);
  APIErr GetOfflineMode(std::uint8_t& mode);
  APIErr GetMemoryStatus(int& bytesWritten, bool& memoryOverflowed, int& bytesPending);

  // Commands without an answer.
  APIErr WriteParameter(int paramIndex, std::int32_t parameterValue);
  APIErr SaveParameters();
  APIErr ClearParameters();
  APIErr SetTime(std::uint32_t time);
  APIErr SetOfflineMode(std::uint8_t mode);
  APIErr SaveUnsavedData();
  APIErr ClearDataMemory();
  APIErr SetLEDEffect(std::uint16_t period, std::uint16_t count, std::uint8_t duty, const OVColor& colorOn,
                      const OVColor& colorOff);
  APIErr SetMotorEffect(std::uint16_t period, std::uint16_t count, std::uint8_t duty, std::uint8_t pwrLevelOn,
                        std::uint8_t pwrLevelOff);
  APIErr SetSectorLEDDuty(std::uint8_t dutyLeft, std::uint8_t dutyBottom, std::uint8_t dutyTop,
                          std::uint8_t dutyRight);
  APIErr SetConnectionInterval(int interval, int timeout);
  APIErr PutDeviceBackIntoShelfModeForDeployment();
  APIErr EnableTravelMode();
  // Writes 20 zero bytes at once, without waiting for the busy flag; always Ok.
  APIErr StartBootloader();

  // The command bytes, for the simulator and for tests.
  static Bytes EncodeWriteParameter(int paramIndex, std::int32_t parameterValue);
  static Bytes EncodeSetConnectionInterval(int interval, int timeout);
  static Bytes EncodeSetLEDEffect(std::uint16_t period, std::uint16_t count, std::uint8_t duty,
                                  const OVColor& colorOn, const OVColor& colorOff);
  static Bytes EncodeReadMemory(std::uint16_t startAddress, std::uint16_t readLength);

  // Memory read: answered by 20-byte packets, each waited for up to 500 ms.
  APIErr ReadMemory(std::uint16_t startAddress, std::uint16_t readLength,
                    const PacketHandlerAction& action = {}, const ProgressAction& progressAction = {});
  // The next packet time-out of a running read ends it with ThreadAborted.
  void AbortMemoryRead();

  // Full reads (offline data download).
  APIErr ReadAllMemory(const PacketHandlerAction& action, const ProgressAction& progressAction, bool fast,
                       bool forceAll);
  // At most five passes, each from the first missing byte. Without `forceAll` a pass reads page
  // by page and the read ends at the first page read in full and blank in this download.
  APIErr ReadAllOfflineSessions(const PacketHandlerAction& action, const ProgressAction& progressAction,
                                bool fast, bool invalidate, bool forceAll);
  // Reads 16 bytes wherever a 16-byte step's first byte is missing; stops at the first failure.
  APIErr GetMissingMemory(const PacketHandlerAction& action, const ProgressAction& progressAction);
  // All `len` mirror bytes from `start` are 0x00 (0xFF on platform-3 brushes); bytes beyond
  // the end of the memory are not looked at.
  bool IsBatchEmpty(int start, int len) const;

  // Progress.
  int GetFirstMissingMemory() const;
  void UpdateProgress(const ProgressAction& progressAction) const;

  // The mirror. MemoryImage() blanks (0x00) every byte not received since its flag was last
  // cleared, so that decoding sees only bytes of the current download.
  Bytes DeviceMemory() const;
  std::vector<bool> DeviceMemoryValid() const;
  Bytes MemoryImage() const;
  void InvalidateMemory();

  bool IsPlatform3() const { return isPlatform3_; }
  bool ShouldAbortMemoryRead() const { return shouldAbortMemoryRead.load(); }

 private:
  struct ReadState;

  APIErr WaitWhileBusy();
  APIErr SendLocked(const Bytes& cmd);
  APIErr TransferLocked(const Bytes& outData, Bytes& inData);
  void OnPacket(ReadState& state, const Bytes& packet);
  platform::Clock& clock() const;

  APITransport* transport_ = nullptr;
  bool isPlatform3_ = false;
  platform::Clock* clock_ = nullptr;

  std::recursive_mutex exchangeMutex_;
  mutable std::mutex memoryMutex_;
  Bytes deviceMemory;
  std::vector<bool> deviceMemoryValid;
  std::atomic<bool> shouldAbortMemoryRead{false};
};

std::string EnumName(APInterface::APIErr v);

}  // namespace Ondavi
