/*
 * Packs commands into checksummed frames, checks the answers and turns both transport and device
 * failures into one result type. Most exchanges with an answer go through SendAndParse, which
 * sizes the answer buffer, lets TransferData write and read, and has ParseDCmdResult judge the
 * frame; ProgramRow does the same steps packet by packet. An empty buffer passed to TransferData
 * means that nothing is read, which is how sync, exit and the status probes work. Instances hold
 * the two delegates and the identity from the last successful enter command; the order of calls is
 * left to the caller.
 */
#include "device/firmware/ov_bootloader_serial.h"

#include <algorithm>

#include "device/core/ov_log.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.BootloaderInterface"};
using eCMD = BootloaderInterface::eCMD;
using eCYRET = BootloaderInterface::eCYRET;

constexpr std::uint8_t Code(eCMD c) { return static_cast<std::uint8_t>(c); }
}  // namespace

std::string EnumName(BootloaderInterface::eCYRET v) {
  switch (v) {
    case eCYRET::CYRET_SUCCESS: return "CYRET_SUCCESS";
    case eCYRET::CYRET_ERR_FILE: return "CYRET_ERR_FILE";
    case eCYRET::CYRET_ERR_EOF: return "CYRET_ERR_EOF";
    case eCYRET::CYRET_ERR_LENGTH: return "CYRET_ERR_LENGTH";
    case eCYRET::CYRET_ERR_DATA: return "CYRET_ERR_DATA";
    case eCYRET::CYRET_ERR_CMD: return "CYRET_ERR_CMD";
    case eCYRET::CYRET_ERR_DEVICE: return "CYRET_ERR_DEVICE";
    case eCYRET::CYRET_ERR_VERSION: return "CYRET_ERR_VERSION";
    case eCYRET::CYRET_ERR_CHECKSUM: return "CYRET_ERR_CHECKSUM";
    case eCYRET::CYRET_ERR_ARRAY: return "CYRET_ERR_ARRAY";
    case eCYRET::CYRET_ERR_ROW: return "CYRET_ERR_ROW";
    case eCYRET::CYRET_ERR_BTLDR: return "CYRET_ERR_BTLDR";
    case eCYRET::CYRET_ERR_ACTIVE: return "CYRET_ERR_ACTIVE";
    case eCYRET::CYRET_ERR_UNK: return "CYRET_ERR_UNK";
    case eCYRET::CYRET_ABORT: return "CYRET_ABORT";
    case eCYRET::CYRET_ERR_COMM_MASK: return "CYRET_ERR_COMM_MASK";
    case eCYRET::CYRET_ERR_BTLDR_MASK: return "CYRET_ERR_BTLDR_MASK";
  }
  // Reached by results combined with a mask, which match no enumerator: status 8 from a device
  // becomes 0x4008 and prints as "16392".
  return std::to_string(static_cast<int>(v));
}

std::string EnumName(BootloaderInterface::eCMD v) {
  switch (v) {
    case eCMD::CMD_START: return "CMD_START";
    case eCMD::CMD_STOP: return "CMD_STOP";
    case eCMD::BASE_CMD_SIZE: return "BASE_CMD_SIZE";
    case eCMD::CMD_VERIFY_CHECKSUM: return "CMD_VERIFY_CHECKSUM";
    case eCMD::CMD_ERASE_ROW: return "CMD_ERASE_ROW";
    case eCMD::CMD_SYNC: return "CMD_SYNC";
    case eCMD::CMD_SET_ACTIVE_APP: return "CMD_SET_ACTIVE_APP";
    case eCMD::CMD_SEND_DATA: return "CMD_SEND_DATA";
    case eCMD::CMD_ENTER_BOOTLOADER: return "CMD_ENTER_BOOTLOADER";
    case eCMD::CMD_PROGRAM_ROW: return "CMD_PROGRAM_ROW";
    case eCMD::CMD_VERIFY_ROW: return "CMD_VERIFY_ROW";
    case eCMD::CMD_EXIT_BOOTLOADER: return "CMD_EXIT_BOOTLOADER";
    case eCMD::CMD_BOOTLOADER_TEST: return "CMD_BOOTLOADER_TEST";
    case eCMD::CMD_BOOTLOADER_ROW_RETRY: return "CMD_BOOTLOADER_ROW_RETRY";
  }
  return std::to_string(static_cast<int>(v));
}

// ---- codec ----

std::uint16_t BootloaderInterface::ComputeChecksum(std::span<const std::uint8_t> buf, int size) {
  // A zero or negative size sums nothing, and a size beyond the buffer is cut to it, so the loop
  // cannot read past the end.
  const std::size_t n = size <= 0 ? 0 : std::min(buf.size(), static_cast<std::size_t>(size));
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += buf[i];
  // The outer mask matters for a sum of 0, where 0x10000 would not fit and has to become 0. For
  // the bytes 01 37 01 00 05 the sum is 0x3E and the result 0xFFC2.
  return static_cast<std::uint16_t>((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

Bytes BootloaderInterface::CreateFrame(std::uint8_t code, std::span<const std::uint8_t> data) {
  // The length field has 16 bits, so data beyond 65535 bytes is dropped rather than sent with a
  // length that does not match.
  const std::size_t n = std::min<std::size_t>(data.size(), 0xFFFF);
  Bytes packet;
  packet.reserve(n + BASE_CMD_SIZE);
  packet.push_back(Code(eCMD::CMD_START));
  packet.push_back(code);
  packet.push_back(static_cast<std::uint8_t>(n));
  packet.push_back(static_cast<std::uint8_t>(n >> 8));
  packet.insert(packet.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  // Computed while the packet holds just the start byte, code, length and data; neither the
  // checksum itself nor the stop byte is covered. Both decoders repeat the sum over the same 4 + n
  // bytes.
  const std::uint16_t checksum = ComputeChecksum(packet, static_cast<int>(packet.size()));
  packet.push_back(static_cast<std::uint8_t>(checksum));
  packet.push_back(static_cast<std::uint8_t>(checksum >> 8));
  packet.push_back(Code(eCMD::CMD_STOP));
  return packet;
}

Bytes BootloaderInterface::CreateCmd(eCMD cmdType, std::span<const std::uint8_t> data) {
  return CreateFrame(Code(cmdType), data);
}

Bytes BootloaderInterface::CreateAnswer(std::uint8_t status, std::span<const std::uint8_t> data) {
  return CreateFrame(status, data);
}

// What counts is the size: TransferData passes it to ReadData as the number of bytes wanted and
// then replaces the content. An answer without data needs 7 bytes, the enter answer 15.
Bytes BootloaderInterface::PrepareResponseArray(std::uint16_t dataCount) {
  return Bytes(static_cast<std::size_t>(dataCount) + BASE_CMD_SIZE, 0);
}

// The checks run in an order that keeps each index in range: at least 7 bytes before the header is
// read, then the exact total before the checksum and stop byte are reached through the length. The
// size is also judged before the status, so a refusal whose data size differs from the expected
// one is reported as CYRET_ERR_LENGTH.
eCYRET BootloaderInterface::ParseDCmdResult(std::span<const std::uint8_t> cmdBuf, std::uint8_t& status,
                                            int expectedDataSize) {
  status = 0;
  if (cmdBuf.empty()) {
    logger.Warn("No response.");
    return eCYRET::CYRET_ERR_UNK;
  }
  if (cmdBuf.size() < static_cast<std::size_t>(BASE_CMD_SIZE)) {
    logger.Warn(LogContext().Add("length", cmdBuf.size()), "Packet too short.");
    return eCYRET::CYRET_ERR_UNK;
  }
  if (cmdBuf[0] != Code(eCMD::CMD_START)) {
    logger.Warn("Missing START byte.");
    return eCYRET::CYRET_ERR_UNK;
  }
  const int dataSize = cmdBuf[2] | (cmdBuf[3] << 8);
  // The length field must agree with both the caller's expectation and the bytes received. A
  // negative expectation already fails the first comparison, before it is converted to unsigned.
  if (dataSize != expectedDataSize ||
      static_cast<std::size_t>(expectedDataSize) + BASE_CMD_SIZE != cmdBuf.size()) {
    logger.Warn(OV_CTX(dataSize, expectedDataSize), "Wrong packet size.");
    return eCYRET::CYRET_ERR_LENGTH;
  }
  const std::size_t n = static_cast<std::size_t>(dataSize);
  const std::uint16_t computedChecksum = ComputeChecksum(cmdBuf, static_cast<int>(4 + n));
  const std::uint16_t readChecksum = static_cast<std::uint16_t>(cmdBuf[4 + n] | (cmdBuf[5 + n] << 8));
  if (computedChecksum != readChecksum) {
    logger.Warn(OV_CTX(computedChecksum, readChecksum), "Wrong checksum.");
    return eCYRET::CYRET_ERR_CHECKSUM;
  }
  if (cmdBuf[6 + n] != Code(eCMD::CMD_STOP)) {
    logger.Warn("Missing STOP byte.");
    return eCYRET::CYRET_ERR_UNK;
  }
  // Assigned only now, so a caller never sees a status taken from a damaged frame.
  status = cmdBuf[1];
  // The mask keeps device statuses apart from local results: device status 3 becomes 0x4003, while
  // a wrong length found here is plain 3.
  return status != 0 ? static_cast<eCYRET>(status | static_cast<int>(eCYRET::CYRET_ERR_BTLDR_MASK))
                     : eCYRET::CYRET_SUCCESS;
}

std::optional<BootloaderInterface::Frame> BootloaderInterface::DecodeFrame(std::span<const std::uint8_t> packet) {
  if (packet.size() < static_cast<std::size_t>(BASE_CMD_SIZE) || packet[0] != Code(eCMD::CMD_START))
    return std::nullopt;
  const std::size_t n = static_cast<std::size_t>(packet[2] | (packet[3] << 8));
  // This has to precede the reads at 4 + n to 6 + n, because n comes from the packet and may claim
  // more than was received.
  if (packet.size() != n + BASE_CMD_SIZE) return std::nullopt;
  const std::uint16_t checksum = static_cast<std::uint16_t>(packet[4 + n] | (packet[5 + n] << 8));
  if (checksum != ComputeChecksum(packet, static_cast<int>(4 + n))) return std::nullopt;
  if (packet[6 + n] != Code(eCMD::CMD_STOP)) return std::nullopt;
  return Frame{packet[1], Bytes(packet.begin() + 4, packet.begin() + 4 + static_cast<std::ptrdiff_t>(n))};
}

// Each piece plus the 7 framing bytes stays within MAX_TRANSFER_SIZE. A 30-byte row gives pieces
// of 13, 13 and 4 and then the closing packet, four in all; an empty row gives the closing packet
// alone.
std::vector<Bytes> BootloaderInterface::CreateRowPackets(std::span<const std::uint8_t> row) {
  std::vector<Bytes> packets;
  for (std::size_t off = 0; off < row.size(); off += MAX_DATA_PER_PACKET) {
    const std::size_t len = std::min<std::size_t>(MAX_DATA_PER_PACKET, row.size() - off);
    packets.push_back(CreateCmd(eCMD::CMD_SEND_DATA, row.subspan(off, len)));
  }
  packets.push_back(CreateCmd(eCMD::CMD_PROGRAM_ROW));
  return packets;
}

// Carries the row's address and content in one packet, whereas the closing packet of
// CreateRowPackets has no data and names no row.
Bytes BootloaderInterface::CreateProgramRowCmd(std::uint8_t arrayId, std::uint16_t rowNum,
                                               std::span<const std::uint8_t> row) {
  Bytes data{arrayId, static_cast<std::uint8_t>(rowNum), static_cast<std::uint8_t>(rowNum >> 8)};
  data.insert(data.end(), row.begin(), row.end());
  return CreateCmd(eCMD::CMD_PROGRAM_ROW, data);
}

BootloaderInterface::EnterBootloaderInfo BootloaderInterface::ParseEnterBootLoaderData(
    std::span<const std::uint8_t> data) {
  EnterBootloaderInfo info;
  // Short data yields an all-zero info and no error, so the caller has to make sure of the length
  // first.
  if (data.size() < static_cast<std::size_t>(EnterBootloaderAnswerSize)) return info;
  // Low byte first: 78 56 34 12 reads as 0x12345678. Each byte is widened to unsigned before the
  // shift, so a top byte of 0x80 or more does not run into the sign bit of an int.
  info.siliconId = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                   (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  info.siliconRevision = data[4];
  info.bootloaderVersion = static_cast<std::uint32_t>(data[5]) | (static_cast<std::uint32_t>(data[6]) << 8) |
                           (static_cast<std::uint32_t>(data[7]) << 16);
  return info;
}

Bytes BootloaderInterface::CreateEnterBootLoaderAnswer(const EnterBootloaderInfo& info, std::uint8_t status) {
  // Same layout as ParseEnterBootLoaderData reads. Only the low 24 bits of bootloaderVersion are
  // sent: 0x01020304 arrives as 0x020304.
  const Bytes data{static_cast<std::uint8_t>(info.siliconId),
                   static_cast<std::uint8_t>(info.siliconId >> 8),
                   static_cast<std::uint8_t>(info.siliconId >> 16),
                   static_cast<std::uint8_t>(info.siliconId >> 24),
                   info.siliconRevision,
                   static_cast<std::uint8_t>(info.bootloaderVersion),
                   static_cast<std::uint8_t>(info.bootloaderVersion >> 8),
                   static_cast<std::uint8_t>(info.bootloaderVersion >> 16)};
  return CreateAnswer(status, data);
}

// ---- exchanges ----

eCYRET BootloaderInterface::TransferData(const Bytes& outData, Bytes& inData) {
  // Both delegates must be set even when no answer is wanted; otherwise nothing is written.
  if (!WriteData || !ReadData || !WriteData(outData)) return eCYRET::CYRET_ERR_UNK;
  if (inData.empty()) return eCYRET::CYRET_SUCCESS;
  std::optional<Bytes> answer = ReadData(static_cast<int>(inData.size()));
  if (!answer || answer->empty()) return eCYRET::CYRET_ERR_UNK;
  // The buffer takes on the length of the actual answer, which may differ from the one asked for;
  // ParseDCmdResult is what catches that.
  inData = std::move(*answer);
  return eCYRET::CYRET_SUCCESS;
}

// Runs one command whose answer has a fixed data size, which must fit in 16 bits. The answer
// parameter receives the whole frame, header included, and is left untouched on failure.
eCYRET BootloaderInterface::SendAndParse(eCMD cmd, std::span<const std::uint8_t> data, int answerDataSize,
                                         Bytes* answer) {
  Bytes in = PrepareResponseArray(static_cast<std::uint16_t>(answerDataSize));
  eCYRET result = TransferData(CreateCmd(cmd, data), in);
  if (result != eCYRET::CYRET_SUCCESS) return result;
  std::uint8_t status = 0;
  result = ParseDCmdResult(in, status, answerDataSize);
  if (result == eCYRET::CYRET_SUCCESS && answer) *answer = std::move(in);
  return result;
}

eCYRET BootloaderInterface::StartBootloadOperation() {
  Bytes answer;
  const eCYRET result = SendAndParse(eCMD::CMD_ENTER_BOOTLOADER, {}, EnterBootloaderAnswerSize, &answer);
  // Success guarantees a 15-byte frame, so skipping the 4 header bytes leaves the 8 data bytes
  // followed by checksum and stop byte, which the parser ignores. After a failure LastEnterInfo
  // keeps its earlier value.
  if (result == eCYRET::CYRET_SUCCESS)
    LastEnterInfo = ParseEnterBootLoaderData(std::span<const std::uint8_t>(answer).subspan(4));
  return result;
}

// Success means that the packet was written; no answer is awaited.
eCYRET BootloaderInterface::SyncBootloader() {
  Bytes none;
  return TransferData(CreateCmd(eCMD::CMD_SYNC), none);
}

eCYRET BootloaderInterface::ProgramRow(std::span<const std::uint8_t> rowData) {
  const std::vector<Bytes> packets = CreateRowPackets(rowData);
  for (const Bytes& packet : packets) {
    Bytes in = PrepareResponseArray(0);
    eCYRET result = TransferData(packet, in);
    std::uint8_t status = 0;
    if (result == eCYRET::CYRET_SUCCESS) result = ParseDCmdResult(in, status, 0);
    // The first failing packet ends the row: the rest are not sent, and the probe's result is
    // returned in place of the packet's own, which is lost to the caller.
    if (result != eCYRET::CYRET_SUCCESS) return ReadLastStatus();
  }
  return eCYRET::CYRET_SUCCESS;
}

eCYRET BootloaderInterface::SendStatusProbe(eCMD cmd) {
  // The probe is written without reading an answer; the empty answer buffer then parses
  // as "no response", so a failed row always reports CYRET_ERR_UNK.
  Bytes in;
  (void)TransferData(CreateCmd(cmd), in);
  std::uint8_t status = 0;
  return ParseDCmdResult(in, status, 0);
}

eCYRET BootloaderInterface::ReadLastStatus() { return SendStatusProbe(eCMD::CMD_BOOTLOADER_TEST); }

eCYRET BootloaderInterface::RetryRow() { return SendStatusProbe(eCMD::CMD_BOOTLOADER_ROW_RETRY); }

eCYRET BootloaderInterface::VerifyApplication() {
  Bytes answer;
  const eCYRET result = SendAndParse(eCMD::CMD_VERIFY_CHECKSUM, {}, VerifyChecksumAnswerSize, &answer);
  if (result != eCYRET::CYRET_SUCCESS) return result;
  // Index 4 is the first data byte, present because the parser has confirmed one data byte. Zero
  // means the application failed its check although the command itself succeeded, so
  // CYRET_ERR_CHECKSUM can stand for this or for a damaged answer frame.
  return answer[4] == 0 ? eCYRET::CYRET_ERR_CHECKSUM : eCYRET::CYRET_SUCCESS;
}

eCYRET BootloaderInterface::EndBootloadOperation() {
  Bytes none;
  const eCYRET result = TransferData(CreateCmd(eCMD::CMD_EXIT_BOOTLOADER), none);
  // Marks the failure as one of the exit write: CYRET_ERR_UNK, 15, is returned as 0x200F. Callers
  // that compare with the plain value will not match it.
  if (result != eCYRET::CYRET_SUCCESS) return result | static_cast<int>(eCYRET::CYRET_ERR_COMM_MASK);
  return eCYRET::CYRET_SUCCESS;
}

eCYRET BootloaderInterface::EraseRow(std::uint8_t arrayID, std::uint16_t rowNum) {
  // Rows 0 to 511 of arrays 0 and 1 are accepted; anything else, a bad array included, gives
  // CYRET_ERR_ROW without any traffic.
  if (arrayID > 1 || rowNum >= 512) return eCYRET::CYRET_ERR_ROW;
  // The row number goes low byte first: row 300 of array 1 is sent as 01 2C 01.
  const Bytes data{arrayID, static_cast<std::uint8_t>(rowNum), static_cast<std::uint8_t>(rowNum >> 8)};
  return SendAndParse(eCMD::CMD_ERASE_ROW, data, 0);
}

// As in SendStatusProbe, the buffer stays empty and no answer is read, so the result is
// CYRET_ERR_UNK whether or not the write went through.
eCYRET BootloaderInterface::ActivateApplication() {
  const Bytes data{0};
  Bytes in;
  (void)TransferData(CreateCmd(eCMD::CMD_SET_ACTIVE_APP, data), in);
  std::uint8_t status = 0;
  return ParseDCmdResult(in, status, 0);
}

}  // namespace Ondavi
