/*
 * Simulates a bootloader that speaks in checksummed frames and assembles an image row by row.
 * Handle decodes the frame first and then acts on its command: entering opens the session, data
 * pieces fill row_, and programming moves a full row into image_. rowStarts_ records where each
 * row begins, which lets a retry cut the last one off again. Its offsets are valid only for the
 * current image_, so the two must be cleared and shortened together. Handle does not lock; its
 * caller must hold the mutex_ that the public getters take.
 */
#include "sim/brush/bootloader_serial.h"

#include "device/firmware/ov_bootloader_channel.h"

namespace sim {

namespace {
using BI = Ondavi::BootloaderInterface;
using Cmd = BI::eCMD;
using Stat = BI::eBTSTAT;

constexpr std::uint8_t C(Cmd c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t S(Stat s) { return static_cast<std::uint8_t>(s); }
constexpr std::size_t kRowSize = Ondavi::SerialBootloaderRowSize;
}  // namespace

std::shared_ptr<SerialBootloader> SerialBootloader::Attach(const std::shared_ptr<VirtualBrush>& brush,
                                                           std::shared_ptr<platform::Clock> clock) {
  auto bootloader = std::make_shared<SerialBootloader>(brush, std::move(clock));
  Install(bootloader, brush);
  return bootloader;
}

SerialBootloader::SerialBootloader(const std::shared_ptr<VirtualBrush>& brush,
                                   std::shared_ptr<platform::Clock> clock)
    : VirtualBootloader(brush, std::move(clock)) {}

// There is one start offset per row, so the count drops again when a retry takes a row back.
int SerialBootloader::RowsWritten() const {
  std::lock_guard g(mutex_);
  return static_cast<int>(rowStarts_.size());
}

std::size_t SerialBootloader::PendingRowBytes() const {
  std::lock_guard g(mutex_);
  return row_.size();
}

// Returns -1 for a frame that does not decode, a value no command byte can have.
int SerialBootloader::CodeOf(const Bytes& request) const {
  auto frame = BI::DecodeFrame(request);
  return frame ? frame->code : -1;
}

// image_ and rowStarts_ are both left alone and so still agree; the next enter command clears them
// together.
void SerialBootloader::ResetSession() {
  entered_ = false;
  row_.clear();
  lastWasProgram_ = false;
}

// An unsound frame is refused here just as in Handle. Commands that are normally unanswered yield
// nothing.
std::optional<Bytes> SerialBootloader::ErrorAnswer(const Bytes& request) const {
  auto frame = BI::DecodeFrame(request);
  if (!frame) return BI::CreateAnswer(S(Stat::STAT_ERR_DATA));
  switch (frame->code) {
    case C(Cmd::CMD_ENTER_BOOTLOADER):
      return BI::CreateEnterBootLoaderAnswer({}, kFaultStatus);
    case C(Cmd::CMD_VERIFY_CHECKSUM):
      return BI::CreateAnswer(kFaultStatus, Bytes{0});
    case C(Cmd::CMD_SEND_DATA):
    case C(Cmd::CMD_PROGRAM_ROW):
    case C(Cmd::CMD_ERASE_ROW):
      return BI::CreateAnswer(kFaultStatus);
    default:
      return std::nullopt;
  }
}

void SerialBootloader::Corrupt(Bytes& answer) const {
  // The low checksum byte: the frame stays whole, its checksum does not.
  if (answer.size() >= 3) answer[answer.size() - 3] ^= 0x5A;
}

VirtualBootloader::Outcome SerialBootloader::Handle(const Bytes& request) {
  Outcome out;
  auto frame = BI::DecodeFrame(request);
  if (!frame) {
    // Not a sound frame: the refusal says so, whatever it was meant to be.
    out.answer = BI::CreateAnswer(S(Stat::STAT_ERR_DATA));
    return out;
  }
  const Bytes& data = frame->data;
  switch (frame->code) {
    case C(Cmd::CMD_ENTER_BOOTLOADER):
      // Entering again in mid-session is allowed and starts over with an empty image.
      entered_ = true;
      image_.clear();
      rowStarts_.clear();
      row_.clear();
      lastWasProgram_ = false;
      out.answer = BI::CreateEnterBootLoaderAnswer({kSiliconId, kSiliconRevision, kBootloaderVersion});
      break;
    case C(Cmd::CMD_SYNC):
      // Drops the partial row only; the session and the rows already written stay.
      row_.clear();
      break;
    case C(Cmd::CMD_SEND_DATA):
      // New data settles the row written before it: from here on a retry can no longer take that
      // row back.
      lastWasProgram_ = false;
      if (!entered_) {
        out.answer = BI::CreateAnswer(S(Stat::STAT_ERR_ACTIVE));
      } else if (row_.size() + data.size() > kRowSize) {
        row_.clear();
        out.answer = BI::CreateAnswer(S(Stat::STAT_ERR_LENGTH));
      } else {
        row_.insert(row_.end(), data.begin(), data.end());
        out.answer = BI::CreateAnswer(S(Stat::STAT_SUCCESS));
      }
      break;
    case C(Cmd::CMD_PROGRAM_ROW):
      if (!entered_) {
        out.answer = BI::CreateAnswer(S(Stat::STAT_ERR_ACTIVE));
      } else if (!data.empty()) {
        // This refusal keeps row_, so a program command without data can still write it.
        out.answer = BI::CreateAnswer(S(Stat::STAT_ERR_CMD));  // rows arrive through CMD_SEND_DATA only
      } else if (row_.size() != kRowSize) {
        row_.clear();
        out.answer = BI::CreateAnswer(S(Stat::STAT_ERR_LENGTH));
      } else {
        // The offset must be taken before the row is appended. The third row starts at 262, the
        // size of the two rows before it.
        rowStarts_.push_back(image_.size());
        image_.insert(image_.end(), row_.begin(), row_.end());
        row_.clear();
        lastWasProgram_ = true;
        out.answer = BI::CreateAnswer(S(Stat::STAT_SUCCESS));
      }
      break;
    case C(Cmd::CMD_BOOTLOADER_TEST):
      break;
    case C(Cmd::CMD_BOOTLOADER_ROW_RETRY):
      // A row in progress goes first. Otherwise the last written row is cut off: with starts 0 and
      // 131, image_ shrinks from 262 to 131 bytes and one start remains.
      if (!row_.empty()) {
        row_.clear();
      } else if (lastWasProgram_ && !rowStarts_.empty()) {
        image_.resize(rowStarts_.back());
        rowStarts_.pop_back();
      }
      // One retry takes back at most one written row; a second in succession finds the flag false
      // and changes nothing.
      lastWasProgram_ = false;
      break;
    case C(Cmd::CMD_VERIFY_CHECKSUM):
      // The command itself succeeds either way; the verdict on the image is in the data byte.
      out.answer = BI::CreateAnswer(S(Stat::STAT_SUCCESS),
                                    Bytes{static_cast<std::uint8_t>(ImageVerifiedLocked() ? 1 : 0)});
      break;
    case C(Cmd::CMD_ERASE_ROW):
      // Acknowledged without touching image_ or rowStarts_.
      out.answer = BI::CreateAnswer(S(Stat::STAT_SUCCESS));
      break;
    case C(Cmd::CMD_SET_ACTIVE_APP):
      break;
    case C(Cmd::CMD_EXIT_BOOTLOADER):
      // Without a preceding enter command the exit has no effect.
      if (entered_) out.restart = Outcome::Restart::Decide;
      break;
    default:
      // Unknown commands are answered with an error, where the other two bootloaders stay silent.
      out.answer = BI::CreateAnswer(S(Stat::STAT_ERR_CMD));
      break;
  }
  return out;
}

}  // namespace sim
