/*
 * Simulates a bootloader whose requests carry no number, so the order of calls is enforced by
 * state alone. A memory clear sets cleared_, chunks then fill block_ up to one row, and a block
 * write moves the full row to image_ and counts it in blocks_. A refused chunk or block write
 * empties block_, which makes the sender start the row again. Handle does this without locking;
 * the public getters and setters lock mutex_, so its caller must hold it.
 */
#include "sim/brush/bootloader_opcode.h"

#include "device/firmware/ov_firmware_image.h"

namespace sim {

namespace {
using BI = Ondavi::BootloaderInterface2018;
using Op = BI::Opcode;
constexpr std::uint8_t O(Op op) { return static_cast<std::uint8_t>(op); }
constexpr std::size_t kRowSize = BI::RowSize;
}  // namespace

std::shared_ptr<OpcodeBootloader> OpcodeBootloader::Attach(const std::shared_ptr<VirtualBrush>& brush,
                                                           std::shared_ptr<platform::Clock> clock) {
  auto bootloader = std::make_shared<OpcodeBootloader>(brush, std::move(clock));
  Install(bootloader, brush);
  return bootloader;
}

OpcodeBootloader::OpcodeBootloader(const std::shared_ptr<VirtualBrush>& brush,
                                   std::shared_ptr<platform::Clock> clock)
    : VirtualBootloader(brush, std::move(clock)) {
  // The hardware type follows from the software revision at this moment. Set the revision on the
  // brush before Attach, or replace the result with SetIdentity.
  const Ondavi::Version hw =
      Ondavi::ChooseFirmwareLayout(brush->DeviceInfoText(DeviceInfoField::SoftwareRevision)).hwType;
  identity_.bootloaderActive = true;
  identity_.hwType = {static_cast<std::uint8_t>(hw.Major()), static_cast<std::uint8_t>(hw.Minor())};
  identity_.bootloaderVersion = {1, 0};
  identity_.applicationVersion = {0, 0};
}

void OpcodeBootloader::SetIdentity(const BI::Identity& identity) {
  std::lock_guard g(mutex_);
  identity_ = identity;
}

// Call this after the memory clear, which sets the count back to 0.
void OpcodeBootloader::SetBlocksWritten(int n) {
  std::lock_guard g(mutex_);
  blocks_ = n;
}

int OpcodeBootloader::BlocksWritten() const {
  std::lock_guard g(mutex_);
  return blocks_;
}

// Empty until a connection parameter request has parsed.
std::optional<BI::ConnectionParameters> OpcodeBootloader::ConnectionParameters() const {
  std::lock_guard g(mutex_);
  return parameters_;
}

int OpcodeBootloader::CodeOf(const Bytes& request) const { return request.empty() ? -1 : request[0]; }

// With cleared_ false, chunks and block writes are refused until the next memory clear. image_ and
// blocks_ keep their values.
void OpcodeBootloader::ResetSession() {
  cleared_ = false;
  block_.clear();
}

// Builds refusals from the current state without changing it, so the row pointer and block count
// they report are the real ones. Requests that have no answer yield nothing.
std::optional<Bytes> OpcodeBootloader::ErrorAnswer(const Bytes& request) const {
  if (request.empty()) return std::nullopt;
  switch (request[0]) {
    case O(Op::IdentifyDevice): {
      Bytes answer = BI::CreateIdentifyAnswer(identity_);
      // Only the status is replaced; the answer keeps its length and the identity fields behind
      // it.
      answer[0] = kErrorStatus;
      return answer;
    }
    case O(Op::ClearMemory):
    case O(Op::RestartBlock):
      return BI::CreateStatusAnswer(kErrorStatus);
    case O(Op::TransferChunk):
      return BI::CreateValueAnswer(kErrorStatus, static_cast<std::uint8_t>(block_.size()));
    case O(Op::WriteBlock):
      return BI::CreateValueAnswer(kErrorStatus, static_cast<std::uint8_t>(blocks_));
    default:
      return std::nullopt;
  }
}

void OpcodeBootloader::Corrupt(Bytes& answer) const {
  // Turns success 0x1A into 0x4F and the error 0x1E into 0x4B, so the result is neither of the two
  // statuses.
  if (!answer.empty()) answer[0] ^= 0x55;
}

VirtualBootloader::Outcome OpcodeBootloader::Handle(const Bytes& request) {
  Outcome out;
  if (request.empty()) return out;
  switch (request[0]) {
    case O(Op::IdentifyDevice):
      out.answer = BI::CreateIdentifyAnswer(identity_);
      break;
    case O(Op::ClearMemory):
      // This is the precondition for chunks and block writes. A second clear in mid-update
      // discards the rows written so far.
      cleared_ = true;
      image_.clear();
      block_.clear();
      blocks_ = 0;
      out.answer = BI::CreateStatusAnswer(BI::StatusSuccess);
      break;
    case O(Op::TransferChunk):
    case O(Op::TransferChunkWriteOnly): {
      // Both chunk opcodes take the same path. A failed write-only chunk is silent, and the sender
      // learns of it when the block write finds the row incomplete.
      const bool answered = request[0] == O(Op::TransferChunk);
      const auto chunk = BI::ParseChunkRequest(request);
      std::uint8_t status = BI::StatusSuccess;
      // With 140 bytes held, a chunk of 16 would make 156, over the 144 of a row, so the whole row
      // is dropped and not just the chunk.
      if (!cleared_ || !chunk || block_.size() + chunk->data.size() > kRowSize) {
        status = kErrorStatus;
        block_.clear();  // the block must start again
      } else {
        block_.insert(block_.end(), chunk->data.begin(), chunk->data.end());
      }
      // The size is read after the change: 128 held plus 16 answers 144, a refused chunk answers
      // 0.
      if (answered) out.answer = BI::CreateValueAnswer(status, static_cast<std::uint8_t>(block_.size()));
      break;
    }
    case O(Op::WriteBlock):
      // Only an exactly full row is written. A refusal leaves the count as it was, so the answer
      // still tells how many blocks are stored.
      if (!BI::IsWriteBlockRequest(request) || !cleared_ || block_.size() != kRowSize) {
        block_.clear();
        out.answer = BI::CreateValueAnswer(kErrorStatus, static_cast<std::uint8_t>(blocks_));
      } else {
        image_.insert(image_.end(), block_.begin(), block_.end());
        block_.clear();
        ++blocks_;
        out.answer = BI::CreateValueAnswer(BI::StatusSuccess, static_cast<std::uint8_t>(blocks_));
      }
      break;
    case O(Op::RestartBlock):
      // Only the row in progress is lost; cleared_, image_ and blocks_ stay, so the update goes on
      // from the last written block.
      block_.clear();
      out.answer = BI::CreateStatusAnswer(BI::StatusSuccess);
      break;
    case O(Op::RebootDevice):
      out.restart = Outcome::Restart::Decide;
      break;
    case O(Op::UpdateConnectionParameters):
      // A request that does not parse keeps the earlier parameters.
      if (auto p = BI::ParseConnectionParametersRequest(request)) parameters_ = p;
      break;
    default:
      // Unknown requests (also the restart request while the bootloader runs) are ignored.
      break;
  }
  return out;
}

}  // namespace sim
