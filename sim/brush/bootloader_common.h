#pragma once
// What the three virtual bootloaders of a VirtualBrush share: their place on the brush's
// bootloader characteristic, the image they keep, the check of that image against the
// payload sum when the brush restarts, and faults at any step.
//
//   auto brush = sim::MakeBrush(Ondavi::DeviceModel::Pulsar, "", clock);
//   auto bootloader = sim::AttachBootloader(brush);          // protocol by software revision
//   bootloader->ExpectFirmware({"3.3.0", Ondavi::FirmwarePayloadChecksum(payload)});
//   bootloader->InjectFault({sim::BootloaderFaultKind::NoAnswer, 0xF3});
//   brush->EnterBootloader();
//   ...                                                        // the app flashes
//   bootloader->Image() == payload; brush->InBootloader() == false
//
// A restart at the end of a flashing (serial exit, opcode and request-numbered reboot) starts
// the new application (LeaveBootloader, new firmware revision in Device Information) when the
// image is whole and its sum is the one expected; otherwise the brush restarts into its
// bootloader again and waits for the next attempt.
//
// The bootloader keeps the brush by a weak reference; the brush keeps the bootloader through
// its write handler. Everything here may be called from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tasks/clock.h"
#include "sim/brush/virtual_brush.h"

namespace sim {

enum class BootloaderFaultKind {
  DropLink,        // the link drops when the request reaches the brush; nothing is done
  NoConfirmation,  // the request is acted on, but neither its write confirmation nor its answer comes
  NoAnswer,        // the request is acted on and confirmed; its answer never comes
  CorruptAnswer,   // the request is acted on; its answer arrives damaged (checksum or status byte)
  ErrorStatus      // the request is refused with the protocol's error status (write-only: a write error)
};

struct BootloaderFault {
  BootloaderFaultKind kind = BootloaderFaultKind::NoAnswer;
  // The command (serial) or opcode it hits; -1: any request.
  int code = -1;
  int after = 0;  // matching requests let through first
  int times = 1;  // matching requests it hits; -1: all of them
};

// What the brush runs after a good flashing, and how it knows the image is good.
struct ExpectedFirmware {
  // The firmware revision that Device Information reports afterwards; empty: unchanged.
  std::string firmwareRevision;
  // The 32-bit sum of the payload bytes; none: any whole image passes.
  std::optional<std::uint32_t> payloadSum;
  // The payload length; none: not checked.
  std::optional<std::size_t> payloadLength;
};

class VirtualBootloader : public std::enable_shared_from_this<VirtualBootloader> {
 public:
  // Between a request and its answer, and between the restart request and the restart.
  static constexpr auto kDefaultAnswerDelay = std::chrono::milliseconds(0);
  static constexpr auto kRestartDelay = std::chrono::milliseconds(100);

  virtual ~VirtualBootloader() = default;
  VirtualBootloader(const VirtualBootloader&) = delete;
  VirtualBootloader& operator=(const VirtualBootloader&) = delete;

  void ExpectFirmware(ExpectedFirmware expected);
  void InjectFault(BootloaderFault fault);
  void ClearFaults();
  void SetAnswerDelay(platform::Clock::Duration delay);

  // The rows (blocks) written so far in this bootload operation, in order.
  Bytes Image() const;
  // The image of the last restart into a new application (empty before one).
  Bytes FlashedImage() const;
  // Restarts into a new application / back into the bootloader.
  int ApplicationStarts() const;
  int BootloaderRestarts() const;
  // Every request that reached the brush's bootloader characteristic, in order.
  std::vector<Bytes> Requests() const;
  // The request codes (command or opcode) in order.
  std::vector<int> Codes() const;
  // Answers sent (also damaged ones), in order.
  std::vector<Bytes> Answers() const;
  void ClearRecords();

  // The image the brush holds passes the check of ExpectFirmware.
  bool ImageVerified() const;

 protected:
  VirtualBootloader(const std::shared_ptr<VirtualBrush>& brush, std::shared_ptr<platform::Clock> clock);
  // Installs OnWrite as the brush's bootloader write handler.
  static void Install(const std::shared_ptr<VirtualBootloader>& bootloader,
                      const std::shared_ptr<VirtualBrush>& brush);

  // What a protocol does with one request, called with mutex_ held. `answer` is the answer
  // to send (none: no answer). The result is the write's status (Ok unless refused).
  struct Outcome {
    std::optional<Bytes> answer;
    GattStatus status = GattStatus::Ok;
    enum class Restart { None, Application, Bootloader, Decide } restart = Restart::None;
  };
  virtual int CodeOf(const Bytes& request) const = 0;
  virtual Outcome Handle(const Bytes& request) = 0;
  // The refusal of a request (ErrorStatus fault); none for requests without an answer.
  virtual std::optional<Bytes> ErrorAnswer(const Bytes& request) const = 0;
  // Damages an answer so that the app's check refuses it.
  virtual void Corrupt(Bytes& answer) const = 0;
  // Forgets the bootload operation (a restart).
  virtual void ResetSession() = 0;

  bool InBootloader() const;
  std::string ModelNumber() const;
  std::string SoftwareRevision() const;

  // mutex_ held.
  bool ImageVerifiedLocked() const;

  mutable std::mutex mutex_;
  Bytes image_;  // rows written in the current bootload operation

 private:
  GattStatus OnWrite(const Bytes& data);
  std::optional<BootloaderFault> TakeFault(int code);  // mutex_ held
  void Restart(Outcome::Restart how);

  std::weak_ptr<VirtualBrush> brush_;
  std::shared_ptr<platform::Clock> clock_;
  ExpectedFirmware expected_;
  platform::Clock::Duration answerDelay_ = kDefaultAnswerDelay;
  struct FaultState {
    BootloaderFault fault;
    int seen = 0;
    int hit = 0;
  };
  std::vector<FaultState> faults_;
  std::vector<Bytes> requests_;
  std::vector<Bytes> answers_;
  Bytes flashed_;
  int applicationStarts_ = 0;
  int bootloaderRestarts_ = 0;
};

// Attaches the bootloader of the brush's family, chosen by its software revision ("2.5":
// serial; the electric revisions: opcode; "1.0", "1.1", "1.0.0": request-numbered). Null for
// a revision outside the table.
std::shared_ptr<VirtualBootloader> AttachBootloader(
    const std::shared_ptr<VirtualBrush>& brush,
    std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());

}  // namespace sim
