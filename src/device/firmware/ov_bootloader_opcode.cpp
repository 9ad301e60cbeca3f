/*
 * Builds and decodes the messages of a firmware update and runs them as exchanges over the
 * WriteData and ReadData delegates. An exchange gets its bytes from a Create function, then passes
 * them to SendRequest, which fills an answer for a Parse function, or to WriteRequest, which reads
 * nothing back. For a row, ChunkOffsets gives the offsets at which TransferChunk is to be called,
 * and WriteBlock is a separate request; the code itself enforces no order between them. The codec
 * functions keep no state, while IdentifyDevice stores what it learns in the instance's fields.
 */
#include "device/firmware/ov_bootloader_opcode.h"

#include <algorithm>
#include <string>

#include "device/core/ov_log.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.BootloaderInterface2018"};
using Op = BootloaderInterface2018::Opcode;
constexpr std::uint8_t B(Op op) { return static_cast<std::uint8_t>(op); }

std::string PairText(const std::array<std::uint8_t, 2>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]);
}
// Low byte first, so 0x0123 goes out as 23 01; the u16 lambda in ParseConnectionParametersRequest
// relies on this order.
void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
}  // namespace

// ---- codec: requests ----

std::uint8_t BootloaderInterface2018::Sum8(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  // The cast back to a byte keeps the sum modulo 256: F0 + 20 gives 0x110 and is kept as 10.
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

Bytes BootloaderInterface2018::CreateIdentifyRequest() { return {B(Op::IdentifyDevice)}; }
Bytes BootloaderInterface2018::CreateClearMemoryRequest() { return {B(Op::ClearMemory)}; }
Bytes BootloaderInterface2018::CreateRebootRequest() { return {B(Op::RebootDevice)}; }
Bytes BootloaderInterface2018::CreateRestartBlockRequest() { return {B(Op::RestartBlock)}; }

Bytes BootloaderInterface2018::CreateWriteBlockRequest() {
  Bytes request{B(Op::WriteBlock), 0, 0, 0, 0};
  // The sum is taken before it is appended, so it covers the opcode and the four zero bytes.
  request.push_back(Sum8(request));
  return request;
}

Bytes BootloaderInterface2018::CreateConnectionParametersRequest(std::uint16_t interval, std::uint16_t timeout) {
  Bytes request{B(Op::UpdateConnectionParameters)};
  PutU16(request, interval);
  // The interval is sent twice on purpose of the layout: the parser reads these two fields as
  // interval and interval2, and the timeout must start at byte 5.
  PutU16(request, interval);
  PutU16(request, timeout);
  return request;
}

// The two guard bytes are part of the request: IsStartBootloaderRequest refuses the opcode alone.
Bytes BootloaderInterface2018::CreateStartBootloaderRequest() {
  return {B(Op::StartBootloader), BootloaderChoices::OpcodeStartBootloaderGuard1,
          BootloaderChoices::OpcodeStartBootloaderGuard2};
}

int BootloaderInterface2018::ChunkLength(int chunkOffset, int mtu) {
  // Of the 6 bytes taken off, 3 are this request's opcode, length and sum; the other 3 are those
  // CreateChunkRequest also leaves out of its padded size. An MTU of 23 gives 17 data bytes.
  int length = static_cast<std::uint8_t>(mtu - 6);
  // The last chunk is cut at the row's end: with 17-byte chunks, offset 136 would reach 153, so
  // only 8 bytes are left. Past the row the difference turns negative, and the clamp below makes
  // it 0.
  if (chunkOffset + length > RowSize) length = RowSize - chunkOffset;
  return std::max(length, 0);
}

std::vector<int> BootloaderInterface2018::ChunkOffsets(int mtu) {
  std::vector<int> offsets;
  const int step = mtu - 6;
  // A step of 0 or less would keep the loop below from ever reaching RowSize. With an MTU of 23
  // the step is 17 and the loop yields nine offsets, 0 to 136.
  if (step <= 0) return offsets;
  for (int off = 0; off < RowSize; off += step) offsets.push_back(off);
  return offsets;
}

Bytes BootloaderInterface2018::CreateChunkRequest(std::span<const std::uint8_t> rowData, int chunkOffset, int mtu,
                                                  bool writeOnly) {
  const int length = ChunkLength(chunkOffset, mtu);
  Bytes request;
  request.push_back(writeOnly ? B(Op::TransferChunkWriteOnly) : B(Op::TransferChunk));
  request.push_back(static_cast<std::uint8_t>(length));
  for (int i = 0; i < length; ++i) {
    const auto at = static_cast<std::size_t>(chunkOffset + i);
    // The sign of chunkOffset is tested as well as the index, because a negative offset plus a
    // large enough i could land inside rowData. Bytes without a source are sent as 0, so a short
    // row still fills its chunk.
    request.push_back(chunkOffset >= 0 && at < rowData.size() ? rowData[at] : 0);
  }
  // The sum has to go in before the padding, since ParseChunkRequest looks for it directly after
  // the data.
  request.push_back(Sum8(request));
  // Taking the larger size keeps resize from cutting off data or the sum. With an MTU of 23 a full
  // chunk is 2 + 17 + 1 = 20 bytes and needs no padding, while the last one of 8 data bytes is 11
  // long and gets 9 zeros. The inner max stops a negative size from becoming a huge unsigned one.
  const std::size_t total = std::max<std::size_t>(request.size(), static_cast<std::size_t>(std::max(mtu - 3, 0)));
  request.resize(total, 0);
  return request;
}

// ---- codec: answers ----

std::optional<BootloaderInterface2018::Identity> BootloaderInterface2018::ParseIdentifyAnswer(
    std::span<const std::uint8_t> answer) {
  if (answer.size() < static_cast<std::size_t>(IdentifyAnswerSize)) return std::nullopt;
  if (answer[0] != StatusSuccess && answer[0] != StatusApplication) return std::nullopt;
  Identity id;
  // The first byte serves as both validity check and mode flag, so an answer from the running
  // application is accepted too. The last two of the nine bytes are required but not read.
  id.bootloaderActive = answer[0] == StatusSuccess;
  id.hwType = {answer[1], answer[2]};
  id.bootloaderVersion = {answer[3], answer[4]};
  id.applicationVersion = {answer[5], answer[6]};
  return id;
}

bool BootloaderInterface2018::ParseStatusAnswer(std::span<const std::uint8_t> answer) {
  return !answer.empty() && answer[0] == StatusSuccess;
}

std::optional<BootloaderInterface2018::ValueAnswer> BootloaderInterface2018::ParseValueAnswer(
    std::span<const std::uint8_t> answer) {
  if (answer.size() < 2) return std::nullopt;
  // The value is handed over even when the status is not success, so a caller can still see the
  // pointer or counter of a refused request.
  return ValueAnswer{answer[0] == StatusSuccess, answer[1]};
}

// ---- codec: the brush's side ----

std::optional<BootloaderInterface2018::Chunk> BootloaderInterface2018::ParseChunkRequest(
    std::span<const std::uint8_t> request) {
  if (request.size() < 3) return std::nullopt;
  if (request[0] != B(Op::TransferChunk) && request[0] != B(Op::TransferChunkWriteOnly)) return std::nullopt;
  const std::size_t length = request[1];
  // The length byte comes from the sender, so it is checked before it is used as an index. With a
  // length of 2 the request needs 5 bytes and the sum sits at index 4.
  if (request.size() < length + 3) return std::nullopt;
  if (request[2 + length] != Sum8(request.first(2 + length))) return std::nullopt;
  return Chunk{request[0] == B(Op::TransferChunkWriteOnly),
               Bytes(request.begin() + 2, request.begin() + 2 + static_cast<std::ptrdiff_t>(length))};
}

bool BootloaderInterface2018::IsWriteBlockRequest(std::span<const std::uint8_t> request) {
  const Bytes expected = CreateWriteBlockRequest();
  // The four-iterator form of std::equal also compares lengths, so a request with trailing padding
  // does not match.
  return std::equal(request.begin(), request.end(), expected.begin(), expected.end());
}

std::optional<BootloaderInterface2018::ConnectionParameters>
BootloaderInterface2018::ParseConnectionParametersRequest(std::span<const std::uint8_t> request) {
  // One opcode byte and three 16-bit fields make exactly 7; unlike a chunk request, this one may
  // not be padded.
  if (request.size() != 7 || request[0] != B(Op::UpdateConnectionParameters)) return std::nullopt;
  auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(request[at] | (request[at + 1] << 8)); };
  return ConnectionParameters{u16(1), u16(3), u16(5)};
}

bool BootloaderInterface2018::IsStartBootloaderRequest(std::span<const std::uint8_t> request) {
  const Bytes expected = CreateStartBootloaderRequest();
  return std::equal(request.begin(), request.end(), expected.begin(), expected.end());
}

Bytes BootloaderInterface2018::CreateIdentifyAnswer(const Identity& id) {
  // The two closing zeros bring the answer to IdentifyAnswerSize, without which
  // ParseIdentifyAnswer would refuse it.
  return {id.bootloaderActive ? StatusSuccess : StatusApplication,
          id.hwType[0],
          id.hwType[1],
          id.bootloaderVersion[0],
          id.bootloaderVersion[1],
          id.applicationVersion[0],
          id.applicationVersion[1],
          0,
          0};
}

Bytes BootloaderInterface2018::CreateStatusAnswer(std::uint8_t status) { return {status}; }

Bytes BootloaderInterface2018::CreateValueAnswer(std::uint8_t status, std::uint8_t value) { return {status, value}; }

// ---- exchanges ----

bool BootloaderInterface2018::SendRequest(const Bytes& request, Bytes& response) {
  return BootloaderSendRequest(WriteData, ReadData, request, response, logger, SourceLocation::current());
}

bool BootloaderInterface2018::WriteRequest(const Bytes& request) {
  return BootloaderWriteRequest(WriteData, request, logger, SourceLocation::current());
}

bool BootloaderInterface2018::IdentifyDevice() {
  logger.Trace("Identifying the device.");
  Bytes response(IdentifyAnswerSize, 0);
  // Both failure exits come before the assignments, so a failed identification leaves the fields
  // of the previous one in place.
  if (!SendRequest(CreateIdentifyRequest(), response)) return false;
  const auto identity = ParseIdentifyAnswer(response);
  if (!identity) return false;
  BootloaderActive = identity->bootloaderActive;
  DeviceHWType = identity->hwType;
  BootloaderVersion = identity->bootloaderVersion;
  ApplicationVersion = identity->applicationVersion;
  logger.Trace(LogContext()
                   .Add("deviceHWtype", PairText(DeviceHWType))
                   .Add("bootloaderVersion", PairText(BootloaderVersion))
                   .Add("applicationVersion", PairText(ApplicationVersion))
                   .Add("BootloaderActive", BootloaderActive),
               "Device identified.");
  return true;
}

bool BootloaderInterface2018::ClearMemory() {
  logger.Trace("Clearing memory.");
  Bytes response(1, 0);
  return SendRequest(CreateClearMemoryRequest(), response) && ParseStatusAnswer(response);
}

// Sends one chunk of a single row. firmwareData is that row, not a whole image: chunkOffset counts
// within it, and from RowSize on the chunk carries no data. currentDataPointer stays 0 in
// write-only mode and when no usable answer arrives.
bool BootloaderInterface2018::TransferChunk(std::span<const std::uint8_t> firmwareData, int chunkOffset,
                                            std::uint8_t& currentDataPointer, int MTUsize, bool useWriteOnly) {
  currentDataPointer = 0;
  const Bytes request = CreateChunkRequest(firmwareData, chunkOffset, MTUsize, useWriteOnly);
  // Read back from the request, so the log shows the length really sent after any cut at the row's
  // end.
  const int chunkLen = request[1];
  const std::string chunkString = BootloaderHexString(std::span<const std::uint8_t>(request).subspan(2, chunkLen));
  logger.Trace(OV_CTX(chunkOffset, chunkLen, chunkString), "Transferring data chunk.");
  if (useWriteOnly) return WriteRequest(request);
  Bytes response(2, 0);
  if (!SendRequest(request, response)) return false;
  const auto answer = ParseValueAnswer(response);
  if (!answer) return false;
  currentDataPointer = answer->value;
  return answer->ok;
}

bool BootloaderInterface2018::WriteBlock(std::uint8_t& writtenBlocksCounter) {
  writtenBlocksCounter = 0;
  logger.Trace("Writing block to memory.");
  Bytes response(2, 0);
  if (!SendRequest(CreateWriteBlockRequest(), response)) return false;
  const auto answer = ParseValueAnswer(response);
  if (!answer) return false;
  // Set before the status is judged, so a refused write still reports the answer's counter;
  // without a usable answer it stays 0.
  writtenBlocksCounter = answer->value;
  return answer->ok;
}

bool BootloaderInterface2018::RestartBlock() {
  logger.Trace("Restarting block.");
  Bytes response(1, 0);
  return SendRequest(CreateRestartBlockRequest(), response) && ParseStatusAnswer(response);
}

// No answer is read, so true says that the write succeeded, not that the device has restarted. The
// same holds for the two requests below.
bool BootloaderInterface2018::RebootDevice() {
  logger.Trace("Rebooting device.");
  return WriteRequest(CreateRebootRequest());
}

bool BootloaderInterface2018::UpdateConnectionParameters(std::uint16_t interval, std::uint16_t timeout) {
  return WriteRequest(CreateConnectionParametersRequest(interval, timeout));
}

bool BootloaderInterface2018::StartBootloader() {
  logger.Trace("Starting bootloader.");
  return WriteRequest(CreateStartBootloaderRequest());
}

}  // namespace Ondavi
