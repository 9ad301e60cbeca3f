/*
 * Runs one bootloader write from arrival to restart, leaving the protocol itself to virtual hooks
 * of the derived class. OnWrite records the request, lets a matching fault refuse, drop or alter
 * it, and otherwise passes it to Handle; the resulting answer and restart go back through the
 * brush after the lock is released. A restart is scheduled rather than run inside the write, and
 * its outcome depends on the image held against the expected length and sum. The mutex guards the
 * image, expectations, faults and records that tests read from other threads.
 */
#include "sim/brush/bootloader_common.h"

#include "device/firmware/ov_firmware_image.h"
#include "sim/brush/bootloader_nordic.h"
#include "sim/brush/bootloader_opcode.h"
#include "sim/brush/bootloader_serial.h"

namespace sim {

VirtualBootloader::VirtualBootloader(const std::shared_ptr<VirtualBrush>& brush,
                                     std::shared_ptr<platform::Clock> clock)
    : brush_(brush), clock_(clock ? std::move(clock) : platform::Clock::DefaultShared()) {}

// The bootloader must already be owned by a shared_ptr: OnWrite hands weak_from_this() to the
// delayed restart, which would otherwise find nothing to lock and do nothing.
void VirtualBootloader::Install(const std::shared_ptr<VirtualBootloader>& bootloader,
                                const std::shared_ptr<VirtualBrush>& brush) {
  brush->SetBootloaderWriteHandler([bootloader](const Bytes& data) { return bootloader->OnWrite(data); });
}

void VirtualBootloader::ExpectFirmware(ExpectedFirmware expected) {
  std::lock_guard g(mutex_);
  expected_ = std::move(expected);
}

void VirtualBootloader::InjectFault(BootloaderFault fault) {
  std::lock_guard g(mutex_);
  faults_.push_back(FaultState{fault, 0, 0});
}

void VirtualBootloader::ClearFaults() {
  std::lock_guard g(mutex_);
  faults_.clear();
}

void VirtualBootloader::SetAnswerDelay(platform::Clock::Duration delay) {
  std::lock_guard g(mutex_);
  answerDelay_ = delay;
}

Bytes VirtualBootloader::Image() const {
  std::lock_guard g(mutex_);
  return image_;
}

Bytes VirtualBootloader::FlashedImage() const {
  std::lock_guard g(mutex_);
  return flashed_;
}

int VirtualBootloader::ApplicationStarts() const {
  std::lock_guard g(mutex_);
  return applicationStarts_;
}

int VirtualBootloader::BootloaderRestarts() const {
  std::lock_guard g(mutex_);
  return bootloaderRestarts_;
}

std::vector<Bytes> VirtualBootloader::Requests() const {
  std::lock_guard g(mutex_);
  return requests_;
}

// Derived from the recorded requests, so ClearRecords empties this too. CodeOf runs with mutex_
// held and must not lock it again.
std::vector<int> VirtualBootloader::Codes() const {
  std::lock_guard g(mutex_);
  std::vector<int> codes;
  codes.reserve(requests_.size());
  for (const Bytes& r : requests_) codes.push_back(CodeOf(r));
  return codes;
}

std::vector<Bytes> VirtualBootloader::Answers() const {
  std::lock_guard g(mutex_);
  return answers_;
}

// Image, faults, expectations and restart counters stay as they are.
void VirtualBootloader::ClearRecords() {
  std::lock_guard g(mutex_);
  requests_.clear();
  answers_.clear();
}

bool VirtualBootloader::ImageVerified() const {
  std::lock_guard g(mutex_);
  return ImageVerifiedLocked();
}

// An empty image fails even when nothing is expected. With payloadLength 1024, an image of 1008
// bytes fails before its sum is computed.
bool VirtualBootloader::ImageVerifiedLocked() const {
  if (image_.empty()) return false;
  if (expected_.payloadLength && image_.size() != *expected_.payloadLength) return false;
  if (expected_.payloadSum && Ondavi::FirmwarePayloadChecksum(image_) != *expected_.payloadSum) return false;
  return true;
}

// Takes no mutex_, so a hook that runs with it held can call this. A brush that is gone counts as
// not in its bootloader.
bool VirtualBootloader::InBootloader() const {
  auto brush = brush_.lock();
  return brush && brush->InBootloader();
}

std::string VirtualBootloader::ModelNumber() const {
  auto brush = brush_.lock();
  return brush ? brush->DeviceInfoText(DeviceInfoField::ModelNumber) : std::string();
}

std::string VirtualBootloader::SoftwareRevision() const {
  auto brush = brush_.lock();
  return brush ? brush->DeviceInfoText(DeviceInfoField::SoftwareRevision) : std::string();
}

// Each matching fault counts the request, even after an earlier one was picked, so overlapping
// faults use up their hits together; the one injected first wins.
std::optional<BootloaderFault> VirtualBootloader::TakeFault(int code) {
  std::optional<BootloaderFault> hit;
  for (auto& f : faults_) {
    if (f.fault.code != -1 && f.fault.code != code) continue;
    // With after = 1 and times = 1, the first match is let through (0 < 1), the second is hit, and
    // the third is stopped by the times check below. A negative times never runs out.
    if (f.seen++ < f.fault.after) continue;
    if (f.fault.times >= 0 && f.hit >= f.fault.times) continue;
    ++f.hit;
    if (!hit) hit = f.fault;
  }
  return hit;
}

GattStatus VirtualBootloader::OnWrite(const Bytes& data) {
  // The brush's mode is read before taking the lock: the brush calls no bootloader code
  // while it holds its own.
  const bool inBootloader = InBootloader();
  Outcome outcome;
  platform::Clock::Duration delay{};
  {
    std::lock_guard g(mutex_);
    requests_.push_back(data);
    const std::optional<BootloaderFault> fault = TakeFault(CodeOf(data));
    // Returns before Handle, so the request is recorded but leaves no answer and no restart.
    if (fault && fault->kind == BootloaderFaultKind::DropLink) return GattStatus::DropLink;
    // Outside the bootloader this fault still uses up a hit, but the request goes to Handle as
    // usual.
    if (fault && fault->kind == BootloaderFaultKind::ErrorStatus && inBootloader) {
      outcome.answer = ErrorAnswer(data);
      if (!outcome.answer) outcome.status = GattStatus::Error;
    } else {
      outcome = Handle(data);
      // Decided now, under the lock, and not when the restart runs after kRestartDelay.
      if (outcome.restart == Outcome::Restart::Decide)
        outcome.restart =
            ImageVerifiedLocked() ? Outcome::Restart::Application : Outcome::Restart::Bootloader;
      if (fault && outcome.answer) {
        switch (fault->kind) {
          case BootloaderFaultKind::NoConfirmation:
          case BootloaderFaultKind::NoAnswer:
            outcome.answer.reset();
            break;
          case BootloaderFaultKind::CorruptAnswer:
            Corrupt(*outcome.answer);
            break;
          default:
            break;
        }
      }
      // Only the status and the answer are withheld; a restart that Handle asked for still takes
      // place.
      if (fault && fault->kind == BootloaderFaultKind::NoConfirmation) outcome.status = GattStatus::NoAnswer;
    }
    // Recorded after the fault was applied: damaged answers are kept, suppressed ones are not.
    if (outcome.answer) answers_.push_back(*outcome.answer);
    delay = answerDelay_;
  }

  // From here on mutex_ is free, so brush code that reads this bootloader in response cannot
  // deadlock.
  auto brush = brush_.lock();
  if (!brush) return outcome.status;
  if (outcome.answer) {
    // Without a delay the answer goes out before this write returns its status.
    if (delay.count() == 0) {
      brush->NotifyBootloader(*outcome.answer);
    } else {
      std::weak_ptr<VirtualBrush> weak = brush;
      brush->ScheduleAfter(delay, [weak, answer = *outcome.answer] {
        if (auto b = weak.lock()) b->NotifyBootloader(answer);
      });
    }
  }
  if (outcome.restart != Outcome::Restart::None) {
    // Weak, so a pending restart does not keep the bootloader alive.
    std::weak_ptr<VirtualBootloader> self = weak_from_this();
    const auto how = outcome.restart;
    brush->ScheduleAfter(kRestartDelay, [self, how] {
      if (auto b = self.lock()) b->Restart(how);
    });
  }
  return outcome.status;
}

void VirtualBootloader::Restart(Outcome::Restart how) {
  auto brush = brush_.lock();
  if (!brush) return;
  std::string revision;
  {
    std::lock_guard g(mutex_);
    ResetSession();
    if (how == Outcome::Restart::Application) {
      flashed_ = image_;
      ++applicationStarts_;
      revision = expected_.firmwareRevision;
    } else {
      ++bootloaderRestarts_;
    }
  }
  if (how == Outcome::Restart::Application) {
    // Set before leaving the bootloader, so the new revision is in place when the application
    // starts.
    if (!revision.empty()) brush->SetFirmwareRevision(revision);
    brush->LeaveBootloader();
    return;
  }
  // Back into the bootloader with the payload it advertises now (the default one when the
  // brush was running its application).
  std::optional<Bytes> payload;
  if (brush->InBootloader()) {
    Bytes data = brush->ManufacturerData();
    // Cuts off the first two bytes, where BLE manufacturer data carries the company identifier.
    // Exactly two bytes give an empty payload, fewer give none.
    if (data.size() >= 2) payload = Bytes(data.begin() + 2, data.end());
  }
  brush->EnterBootloader(payload);
}

// The protocol is chosen once, from the revision the brush reports at this moment; a later change
// of revision does not switch it.
std::shared_ptr<VirtualBootloader> AttachBootloader(const std::shared_ptr<VirtualBrush>& brush,
                                                    std::shared_ptr<platform::Clock> clock) {
  const std::string sw = brush->DeviceInfoText(DeviceInfoField::SoftwareRevision);
  switch (Ondavi::ChooseFirmwareLayout(sw).protocol) {
    case Ondavi::BootloaderProtocol::Serial:
      return SerialBootloader::Attach(brush, std::move(clock));
    case Ondavi::BootloaderProtocol::Opcode:
      return OpcodeBootloader::Attach(brush, std::move(clock));
    case Ondavi::BootloaderProtocol::RequestNumbered:
      return NordicBootloader::Attach(brush, std::move(clock));
    case Ondavi::BootloaderProtocol::None:
      break;
  }
  return nullptr;
}

}  // namespace sim
