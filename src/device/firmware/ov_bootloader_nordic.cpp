/*
 * Speaks the request-numbered protocol: static functions build and parse the byte sequences, and
 * instance methods send them through the WriteData and ReadData delegates, which must be set
 * first. Each exchange draws a number from one shared counter, builds its request and, where an
 * answer is due, judges success by the parsed answer. The calls go activate, prepare, then
 * OTA_WriteBlock per block, which restarts the block, sends its parts and finishes it, and last a
 * reboot. Block parts, reboots and connection updates are written without reading an answer.
 */
#include "device/firmware/ov_bootloader_nordic.h"

#include <algorithm>

#include "device/core/ov_log.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.BootloaderInterfaceNordic"};
using Op = BootloaderInterfaceNordic::Opcode;
constexpr std::uint8_t B(Op op) { return static_cast<std::uint8_t>(op); }
// Low byte first: 500 (0x01F4) goes out as F4 01.
void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
}  // namespace

// ---- codec: requests ----

std::optional<std::uint8_t> BootloaderInterfaceNordic::ModelFamilyByte(std::string_view modelNum) {
  if (modelNum.starts_with("OVAV")) return BootloaderChoices::NordicFamilyOVAV;
  if (modelNum.starts_with("OVJV")) return BootloaderChoices::NordicFamilyOVJV;
  return std::nullopt;
}

Bytes BootloaderInterfaceNordic::CreateActivateRequest(std::uint8_t id, std::uint8_t familyByte) {
  return {id, B(Op::Activate), familyByte};
}
Bytes BootloaderInterfaceNordic::CreatePrepareRequest(std::uint8_t id) { return {id, B(Op::Prepare)}; }
Bytes BootloaderInterfaceNordic::CreateRestartBlockRequest(std::uint8_t id) { return {id, B(Op::RestartBlock)}; }
Bytes BootloaderInterfaceNordic::CreateFinishBlockRequest(std::uint8_t id) { return {id, B(Op::FinishBlock)}; }
Bytes BootloaderInterfaceNordic::CreateRebootRequest(std::uint8_t id) { return {id, B(Op::Reboot)}; }
Bytes BootloaderInterfaceNordic::CreateRebootToBootloaderRequest(std::uint8_t id) {
  return {id, B(Op::Reboot), BootloaderChoices::NordicBootloaderEntryGuard};
}

Bytes BootloaderInterfaceNordic::CreateBlockPartRequest(std::uint8_t id, std::span<const std::uint8_t> part) {
  Bytes request;
  request.reserve(part.size() + 2);
  request.push_back(id);
  request.push_back(B(Op::WriteBlockPart));
  for (std::uint8_t b : part) request.push_back(b);
  return request;
}

// An interval of 40 gives 12 * (28 / 12) = 24, and anything under 36 gives 12. The arithmetic is
// signed, so values below 12 reach zero or less and are lifted to 12 instead of wrapping.
std::uint16_t BootloaderInterfaceNordic::MinimumInterval(std::uint16_t interval) {
  const int minimum = 12 * ((static_cast<int>(interval) - 12) / 12);
  return static_cast<std::uint16_t>(minimum < 12 ? 12 : minimum);
}

// Eight bytes: after number and opcode come minimum, maximum and timeout. With interval 40 and
// timeout 500 the arguments are 18 00 28 00 F4 01 in hex.
Bytes BootloaderInterfaceNordic::CreateConnectionParametersRequest(std::uint8_t id, std::uint16_t interval,
                                                                   std::uint16_t timeout) {
  Bytes request{id, B(Op::UpdateConnectionParameters)};
  PutU16(request, MinimumInterval(interval));
  PutU16(request, interval);
  PutU16(request, timeout);
  return request;
}

// An MTU of 247 gives 237 bytes per part, so a block of 4112 becomes 17 full parts and one of 83.
// An empty block gives an empty list, not none.
std::optional<std::vector<Bytes>> BootloaderInterfaceNordic::SplitBlock(std::span<const std::uint8_t> block,
                                                                        int mtu) {
  const int step = mtu - BlockPartOverhead;
  if (step <= 0) return std::nullopt;
  std::vector<Bytes> parts;
  for (std::size_t off = 0; off < block.size(); off += static_cast<std::size_t>(step)) {
    const std::size_t len = std::min(static_cast<std::size_t>(step), block.size() - off);
    parts.emplace_back(block.begin() + static_cast<std::ptrdiff_t>(off),
                       block.begin() + static_cast<std::ptrdiff_t>(off + len));
  }
  return parts;
}

// ---- codec: answers ----

bool BootloaderInterfaceNordic::ParseActivateAnswer(std::span<const std::uint8_t> answer, std::uint8_t familyByte) {
  // Activation differs from the other answers: byte 2 repeats the family, and the 1 for success
  // sits in byte 3.
  return answer.size() == 4 && answer[2] == familyByte && answer[3] == 1;
}

bool BootloaderInterfaceNordic::ParseStatusAnswer(std::span<const std::uint8_t> answer) {
  return answer.size() == 3 && answer[2] == StatusSuccess;
}

BootloaderInterfaceNordic::FinishAnswer BootloaderInterfaceNordic::ParseFinishAnswer(
    std::span<const std::uint8_t> answer) {
  FinishAnswer result;
  if (answer.size() < 3) return result;
  // Success needs the fourth byte, which holds the page count. A three-byte answer with status 1
  // thus falls through to Error, as does any answer of five bytes or more.
  if (answer.size() == 4 && answer[2] == StatusSuccess) {
    result.kind = FinishAnswer::Kind::Ok;
    result.pagesWritten = answer[3];
    return result;
  }
  result.kind = FinishAnswer::Kind::Error;
  result.status = answer[2];
  return result;
}

std::string_view BootloaderInterfaceNordic::StatusText(std::uint8_t status) {
  switch (status) {
    case 0xF0: return "[OTA] Generic error";
    case 0xF1: return "[OTA] Critical error";
    case 0xF2: return "[OTA] No data error";
    case 0xF3: return "[OTA] CRC check failed";
    case 0xF4: return "[OTA] Memory error";
    case 0xFA: return "[OTA] Memory error - not cleared";
    case 0xFB: return "[OTA] Memory error - missing data";
    default: return "[OTA] Unknown error";
  }
}

// ---- codec: the brush's side ----

std::optional<BootloaderInterfaceNordic::Request> BootloaderInterfaceNordic::ParseRequest(
    std::span<const std::uint8_t> request) {
  if (request.size() < 2) return std::nullopt;
  return Request{request[0], request[1], Bytes(request.begin() + 2, request.end())};
}

std::optional<BootloaderInterfaceNordic::ConnectionParameters> BootloaderInterfaceNordic::ParseConnectionParameters(
    std::span<const std::uint8_t> args) {
  if (args.size() != 6) return std::nullopt;
  // Reverses PutU16: F4 01 is read back as 500.
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(args[at] | (args[at + 1] << 8)); };
  return ConnectionParameters{u16(0), u16(2), u16(4)};
}

Bytes BootloaderInterfaceNordic::CreateAnswer(std::uint8_t id, std::uint8_t opcode, std::uint8_t status) {
  return {id, opcode, status};
}

Bytes BootloaderInterfaceNordic::CreateAnswer(std::uint8_t id, std::uint8_t opcode, std::uint8_t status,
                                              std::uint8_t value) {
  return {id, opcode, status, value};
}

// ---- exchanges ----

std::uint8_t BootloaderInterfaceNordic::NextRequestID() {
  // Raised before use, so the first number is 1; the sum is an int, and the cast brings 256 back
  // to 0.
  currentRequestID = static_cast<std::uint8_t>(currentRequestID + 1);
  return currentRequestID;
}

void BootloaderInterfaceNordic::Pause(std::chrono::milliseconds d) {
  if (Sleep)
    Sleep(d);
  else
    platform::Clock::Default().SleepFor(d);
}

// The response must come in non-empty, since its size makes BootloaderSendRequest read an answer;
// the callers fill it with AnswerBufferSize zeros. Requests sent this way are logged as coming
// from here, where current() is evaluated.
bool BootloaderInterfaceNordic::SendRequest(const Bytes& request, Bytes& response) {
  return BootloaderSendRequest(WriteData, ReadData, request, response, logger, SourceLocation::current());
}

bool BootloaderInterfaceNordic::WriteRequest(const Bytes& request) {
  return BootloaderWriteRequest(WriteData, request, logger, SourceLocation::current());
}

void BootloaderInterfaceNordic::AddToLog(const std::string& entry) { logger.Debug(entry); }

// No exchange takes place and no request number is used.
bool BootloaderInterfaceNordic::OTA_IdentifyDevice() { return true; }

bool BootloaderInterfaceNordic::OTA_Activate(const std::string& modelNum) {
  const auto family = ModelFamilyByte(modelNum);
  if (!family) {
    AddToLog("[OTA] Brush model not recognized");
    return false;
  }
  AddToLog("[OTA] Activating bootloader mode...");
  Bytes response(AnswerBufferSize, 0);
  // The parser runs only when an answer was read, so the zeros put into the buffer are never
  // judged.
  if (SendRequest(CreateActivateRequest(NextRequestID(), *family), response) &&
      ParseActivateAnswer(response, *family)) {
    AddToLog("[OTA] Activated");
    return true;
  }
  AddToLog("[OTA] Activation failed");
  return false;
}

bool BootloaderInterfaceNordic::OTA_Prepare() {
  AddToLog("[OTA] Preparing memory");
  Bytes response(AnswerBufferSize, 0);
  if (SendRequest(CreatePrepareRequest(NextRequestID()), response) && ParseStatusAnswer(response)) {
    AddToLog("[OTA] Memory prepared");
    return true;
  }
  AddToLog("[OTA] Failed");
  return false;
}

bool BootloaderInterfaceNordic::OTA_RestartBlock() {
  AddToLog("[OTA] Block restart");
  Bytes response(AnswerBufferSize, 0);
  if (SendRequest(CreateRestartBlockRequest(NextRequestID()), response) && ParseStatusAnswer(response)) {
    AddToLog("[OTA] OK");
    return true;
  }
  AddToLog("[OTA] Failed");
  return false;
}

bool BootloaderInterfaceNordic::OTA_FinishBlock(std::uint32_t& pagesWritten) {
  // Cleared first, so that each failing path leaves 0 pages.
  pagesWritten = 0;
  AddToLog("[OTA] Finish block");
  Bytes response(AnswerBufferSize, 0);
  if (!SendRequest(CreateFinishBlockRequest(NextRequestID()), response)) {
    AddToLog("[OTA] Failed");
    return false;
  }
  const FinishAnswer answer = ParseFinishAnswer(response);
  switch (answer.kind) {
    case FinishAnswer::Kind::Failed:
      AddToLog("[OTA] Failed");
      return false;
    case FinishAnswer::Kind::Ok:
      AddToLog("[OTA] OK");
      pagesWritten = answer.pagesWritten;
      return true;
    case FinishAnswer::Kind::Error:
      break;
  }
  // An answer too short to hold a status has already returned above. An error status is logged as
  // text and followed by a two-second pause, so a caller's retry starts only after it.
  AddToLog(std::string(StatusText(answer.status)));
  Pause(FinishErrorPause);
  return false;
}

bool BootloaderInterfaceNordic::OTA_WriteBlock(std::span<const std::uint8_t> blockData, std::uint32_t& writtenPages,
                                               int MTUsize) {
  writtenPages = 0;
  // Size and MTU are checked before the first request, so a block that cannot be sent causes no
  // traffic.
  if (blockData.size() != static_cast<std::size_t>(BlockSize)) {
    AddToLog("[OTA] Invalid block data...");
    return false;
  }
  const auto parts = SplitBlock(blockData, MTUsize);
  if (!parts) {
    // An MTU of 10 or less leaves no room for data; the block could never be sent.
    AddToLog("[OTA] MTUSize is:" + std::to_string(MTUsize));
    AddToLog("Failed to transfer block part...");
    return false;
  }
  // Each call begins with a restart request, so a repeat after a broken transfer sends the block
  // again from its first part.
  if (!OTA_RestartBlock()) {
    AddToLog("[OTA] Error starting block transfer");
    return false;
  }
  AddToLog("[OTA] Writing block data...");
  AddToLog("[OTA] MTUSize is:" + std::to_string(MTUsize));
  // Parts get no protocol answer; a confirmed write and a 50 ms pause pace them. At an MTU of 247
  // the 18 parts add 900 ms of pauses per block. The first failed write gives up without a finish
  // request.
  for (const Bytes& part : *parts) {
    if (!WriteRequest(CreateBlockPartRequest(NextRequestID(), part))) {
      AddToLog("Failed to transfer block part...");
      return false;
    }
    Pause(BlockPartPause);
  }
  AddToLog("Block transfer complete...");
  return OTA_FinishBlock(writtenPages);
}

// No answer is read and the result of the write is dropped, so the true returned here says nothing
// about whether the brush got the request.
bool BootloaderInterfaceNordic::OTA_Reboot() {
  AddToLog("[OTA] Device reboot");
  (void)WriteRequest(CreateRebootRequest(NextRequestID()));
  return true;
}

// Uses the opcode of the plain reboot; the guard byte appended to the request alone tells the two
// apart.
bool BootloaderInterfaceNordic::OTA_RebootToBootloader() {
  AddToLog("[OTA] Device reboot - bootloader");
  (void)WriteRequest(CreateRebootToBootloaderRequest(NextRequestID()));
  return true;
}

// Written like the reboots, without an answer; true does not mean that the brush took the
// parameters.
bool BootloaderInterfaceNordic::UpdateConnectionParameters(std::uint16_t interval, std::uint16_t timeout) {
  (void)WriteRequest(CreateConnectionParametersRequest(NextRequestID(), interval, timeout));
  return true;
}

}  // namespace Ondavi
