/*
 * Simulates a bootloader that takes numbered requests and gathers a firmware image in memory.
 * Handle parses a request, checks its number against the count opened by an accepted activation,
 * then acts on the opcode. An update runs through activation, prepare, the parts and finish of
 * every block, and a reboot; block_ collects one block and a successful finish appends it to
 * image_. Handle takes no lock itself while the public getters and setters take mutex_, so its
 * caller must hold that mutex.
 */
#include "sim/brush/bootloader_nordic.h"

#include "device/firmware/ov_bootloader_choices.h"

namespace sim {

namespace {
using BI = Ondavi::BootloaderInterfaceNordic;
using Op = BI::Opcode;
// Parsed opcodes are raw bytes; being constexpr lets the converted enum value serve as a case
// label.
constexpr std::uint8_t O(Op op) { return static_cast<std::uint8_t>(op); }
constexpr std::size_t kBlockSize = BI::BlockSize;
}  // namespace

std::shared_ptr<NordicBootloader> NordicBootloader::Attach(const std::shared_ptr<VirtualBrush>& brush,
                                                           std::shared_ptr<platform::Clock> clock) {
  // Two steps, because Install needs a shared pointer and none exists until construction is over.
  auto bootloader = std::make_shared<NordicBootloader>(brush, std::move(clock));
  Install(bootloader, brush);
  return bootloader;
}

// The family byte is derived from the model number once, here, so set the model number on the
// brush before Attach. Without a family byte no activation succeeds.
NordicBootloader::NordicBootloader(const std::shared_ptr<VirtualBrush>& brush,
                                   std::shared_ptr<platform::Clock> clock)
    : VirtualBootloader(brush, std::move(clock)),
      family_(BI::ModelFamilyByte(brush->DeviceInfoText(DeviceInfoField::ModelNumber))) {}

// Call this after the prepare request, which sets the count back to 0.
void NordicBootloader::SetPagesWritten(int n) {
  std::lock_guard g(mutex_);
  pages_ = n;
}

int NordicBootloader::PagesWritten() const {
  std::lock_guard g(mutex_);
  return pages_;
}

int NordicBootloader::WrongNumbers() const {
  std::lock_guard g(mutex_);
  return wrongNumbers_;
}

std::optional<BI::ConnectionParameters> NordicBootloader::ConnectionParameters() const {
  std::lock_guard g(mutex_);
  return parameters_;
}

// -1 lies outside the byte range, so a request too short to hold an opcode matches none.
int NordicBootloader::CodeOf(const Bytes& request) const { return request.size() < 2 ? -1 : request[1]; }

// image_, pages_ and parameters_ outlive the session. lastId_ may stay stale, since Handle does
// not rely on it until the next activation sets it.
void NordicBootloader::ResetSession() {
  activated_ = false;
  prepared_ = false;
  block_.clear();
  blockSpoilt_ = false;
}

// Each refusal has the shape of the normal answer to its opcode; opcodes that normally go
// unanswered give nothing here either.
std::optional<Bytes> NordicBootloader::ErrorAnswer(const Bytes& request) const {
  const auto r = BI::ParseRequest(request);
  if (!r) return std::nullopt;
  switch (r->opcode) {
    case O(Op::Activate):
      return BI::CreateAnswer(r->id, r->opcode, family_.value_or(0), 0);
    case O(Op::Prepare):
    case O(Op::RestartBlock):
      return BI::CreateAnswer(r->id, r->opcode, kGenericError);
    case O(Op::FinishBlock):
      return BI::CreateAnswer(r->id, r->opcode, kCrcError, 0);
    default:
      return std::nullopt;
  }
}

// Number and opcode stay intact and only the status changes: success 1 becomes 0x5B.
void NordicBootloader::Corrupt(Bytes& answer) const {
  if (answer.size() >= 3) answer[2] ^= 0x5A;
}

VirtualBootloader::Outcome NordicBootloader::HandleInApplication(const BI::Request& r) {
  Outcome out;
  if (r.opcode == O(Op::Reboot) && r.args.size() == 1 &&
      r.args[0] == Ondavi::BootloaderChoices::NordicBootloaderEntryGuard)
    out.restart = Outcome::Restart::Bootloader;
  return out;
}

VirtualBootloader::Outcome NordicBootloader::Handle(const Bytes& request) {
  Outcome out;
  const auto r = BI::ParseRequest(request);
  if (!r) return out;
  if (!InBootloader()) return HandleInApplication(*r);

  if (r->opcode == O(Op::Activate)) {
    // The activation opens the count of request numbers.
    lastId_ = r->id;
    // A foreign family also ends a session that was open, because activated_ becomes false.
    const bool ours = family_ && r->args.size() == 1 && r->args[0] == *family_;
    activated_ = ours;
    out.answer = BI::CreateAnswer(r->id, r->opcode, family_.value_or(0), ours ? 1 : 0);
    return out;
  }
  // The cast keeps the sum in a byte: after 255 the next number is 0, whereas the int 256 would
  // match no id.
  const bool numberOk = activated_ && r->id == static_cast<std::uint8_t>(lastId_ + 1);
  // The received number becomes the new base even when wrong: after 5, a 7 is refused but a
  // following 8 is accepted.
  if (activated_) lastId_ = r->id;
  if (!numberOk) {
    ++wrongNumbers_;
    // Block parts get no answer, so the flag holds the loss until the finish request reports it.
    if (r->opcode == O(Op::WriteBlockPart)) blockSpoilt_ = true;
    if (r->opcode == O(Op::Prepare) || r->opcode == O(Op::RestartBlock))
      out.answer = BI::CreateAnswer(r->id, r->opcode, kGenericError);
    if (r->opcode == O(Op::FinishBlock)) out.answer = BI::CreateAnswer(r->id, r->opcode, kGenericError, 0);
    // A reboot is obeyed whatever its number.
    if (r->opcode == O(Op::Reboot))
      out.restart = r->args.empty() ? Outcome::Restart::Decide : Outcome::Restart::Bootloader;
    return out;
  }

  switch (r->opcode) {
    case O(Op::Prepare):
      prepared_ = true;
      image_.clear();
      block_.clear();
      blockSpoilt_ = false;
      pages_ = 0;
      out.answer = BI::CreateAnswer(r->id, r->opcode, BI::StatusSuccess);
      break;
    case O(Op::RestartBlock):
      block_.clear();
      blockSpoilt_ = false;
      out.answer = BI::CreateAnswer(r->id, r->opcode, BI::StatusSuccess);
      break;
    case O(Op::WriteBlockPart):
      // A part that does not fit is dropped whole. The size check at the finish could miss this:
      // with 4100 bytes held, 20 are dropped, yet 12 more would make exactly 4112.
      if (block_.size() + r->args.size() > kBlockSize)
        blockSpoilt_ = true;
      else
        block_.insert(block_.end(), r->args.begin(), r->args.end());
      break;
    case O(Op::FinishBlock):
      if (!prepared_) {
        out.answer = BI::CreateAnswer(r->id, r->opcode, kNotCleared, 0);
      } else if (blockSpoilt_ || block_.size() != kBlockSize) {
        out.answer = BI::CreateAnswer(r->id, r->opcode, kMissingData, 0);
      } else {
        image_.insert(image_.end(), block_.begin(), block_.end());
        ++pages_;
        // The answer carries the low byte of the count, so 256 pages are reported as 0.
        out.answer = BI::CreateAnswer(r->id, r->opcode, BI::StatusSuccess, static_cast<std::uint8_t>(pages_));
      }
      // Refused or written, the block is gone after a finish with the right number and has to be
      // sent again in full.
      block_.clear();
      blockSpoilt_ = false;
      break;
    case O(Op::Reboot):
      out.restart = r->args.empty() ? Outcome::Restart::Decide : Outcome::Restart::Bootloader;
      break;
    case O(Op::UpdateConnectionParameters):
      // Arguments that do not parse leave the last good parameters in place.
      if (auto p = BI::ParseConnectionParameters(r->args)) parameters_ = p;
      break;
    default:
      break;
  }
  return out;
}

}  // namespace sim
