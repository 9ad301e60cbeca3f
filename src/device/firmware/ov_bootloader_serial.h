#pragma once
// The serial bootloader protocol (software revision "2.5"): framed packets with a start
// byte, a command or status, a little-endian length, data, a 16-bit two's-complement
// checksum and a stop byte.
//
//   01 35 00 00 CA FF 17   sync request (sum 0x36, checksum 0xFFCA)
//
// The static members are the codec of both sides (the app's requests and parsing of
// answers; the brush's parsing of requests and its answers). The instance members run the
// exchanges over the channel that the bootloader service lends (WriteData, ReadData).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/firmware/ov_bootloader_channel.h"

namespace Ondavi {

class BootloaderInterface {
 public:
  enum class eCMD : int {
    CMD_START = 0x01,
    CMD_STOP = 0x17,
    BASE_CMD_SIZE = 7,
    CMD_VERIFY_CHECKSUM = 0x31,
    CMD_ERASE_ROW = 0x34,
    CMD_SYNC = 0x35,
    CMD_SET_ACTIVE_APP = 0x36,
    CMD_SEND_DATA = 0x37,
    CMD_ENTER_BOOTLOADER = 0x38,
    CMD_PROGRAM_ROW = 0x39,
    CMD_VERIFY_ROW = 0x3A,
    CMD_EXIT_BOOTLOADER = 0x3B,
    CMD_BOOTLOADER_TEST = 0x50,
    CMD_BOOTLOADER_ROW_RETRY = 0x51
  };

  // Results. A failed answer status is reported as status | CYRET_ERR_BTLDR_MASK and a
  // failed exit write as its result | CYRET_ERR_COMM_MASK, so results are not always one of
  // the named values.
  enum class eCYRET : int {
    CYRET_SUCCESS = 0,
    CYRET_ERR_FILE = 1,
    CYRET_ERR_EOF = 2,
    CYRET_ERR_LENGTH = 3,
    CYRET_ERR_DATA = 4,
    CYRET_ERR_CMD = 5,
    CYRET_ERR_DEVICE = 6,
    CYRET_ERR_VERSION = 7,
    CYRET_ERR_CHECKSUM = 8,
    CYRET_ERR_ARRAY = 9,
    CYRET_ERR_ROW = 10,
    CYRET_ERR_BTLDR = 11,
    CYRET_ERR_ACTIVE = 12,
    CYRET_ERR_UNK = 15,
    CYRET_ABORT = 255,
    CYRET_ERR_COMM_MASK = 0x2000,
    CYRET_ERR_BTLDR_MASK = 0x4000
  };

  // Status byte of an answer.
  enum class eBTSTAT : int {
    STAT_SUCCESS = 0,
    STAT_ERR_KEY = 1,
    STAT_ERR_VERIFY = 2,
    STAT_ERR_LENGTH = 3,
    STAT_ERR_DATA = 4,
    STAT_ERR_CMD = 5,
    STAT_ERR_DEVICE = 6,
    STAT_ERR_VERSION = 7,
    STAT_ERR_CHECKSUM = 8,
    STAT_ERR_ARRAY = 9,
    STAT_ERR_ROW = 10,
    STAT_ERR_PROTECT = 11,
    STAT_ERR_APP = 12,
    STAT_ERR_ACTIVE = 13,
    STAT_ERR_UNK = 15
  };

  static constexpr int MAX_TRANSFER_SIZE = 20;
  static constexpr int BASE_CMD_SIZE = 7;
  // Row bytes carried by one CMD_SEND_DATA packet.
  static constexpr int MAX_DATA_PER_PACKET = MAX_TRANSFER_SIZE - BASE_CMD_SIZE;
  // Data bytes of the answers.
  static constexpr int EnterBootloaderAnswerSize = 8;
  static constexpr int VerifyChecksumAnswerSize = 1;

  BootloaderWriteDataDelegate WriteData;
  BootloaderReadDataDelegate ReadData;

  // ---- codec ----

  // A packet of either direction: code is the command (request) or the status (answer).
  static Bytes CreateFrame(std::uint8_t code, std::span<const std::uint8_t> data);
  static Bytes CreateCmd(eCMD cmdType, std::span<const std::uint8_t> data = {});
  // Two's complement of the 16-bit sum of the first `size` bytes (clamped to the buffer).
  static std::uint16_t ComputeChecksum(std::span<const std::uint8_t> buf, int size);
  // An empty answer buffer of dataCount + 7 bytes.
  static Bytes PrepareResponseArray(std::uint16_t dataCount);
  // Checks an answer of `expectedDataSize` data bytes (an empty buffer is no answer);
  // status is its status byte (0 unless the frame is sound). Logs each refusal at Warn.
  static eCYRET ParseDCmdResult(std::span<const std::uint8_t> cmdBuf, std::uint8_t& status, int expectedDataSize);

  // The CMD_SEND_DATA packets of one row (pieces of at most 13 bytes, in order) and the
  // closing CMD_PROGRAM_ROW packet.
  static std::vector<Bytes> CreateRowPackets(std::span<const std::uint8_t> row);
  // CMD_PROGRAM_ROW with [arrayId, row low, row high, row bytes] (no caller in the sequence).
  static Bytes CreateProgramRowCmd(std::uint8_t arrayId, std::uint16_t rowNum, std::span<const std::uint8_t> row);

  struct EnterBootloaderInfo {
    std::uint32_t siliconId = 0;
    std::uint8_t siliconRevision = 0;
    std::uint32_t bootloaderVersion = 0;  // 24 bits
  };
  static EnterBootloaderInfo ParseEnterBootLoaderData(std::span<const std::uint8_t> data);

  // Brush side: a sound frame of any code and length (start, length, checksum, stop, and
  // nothing after the stop byte). None for anything else.
  struct Frame {
    std::uint8_t code = 0;
    Bytes data;
  };
  static std::optional<Frame> DecodeFrame(std::span<const std::uint8_t> packet);
  static Bytes CreateAnswer(std::uint8_t status, std::span<const std::uint8_t> data = {});
  static Bytes CreateEnterBootLoaderAnswer(const EnterBootloaderInfo& info, std::uint8_t status = 0);

  // ---- exchanges ----

  // One exchange: write outData and, when inData is not empty, read the next answer into it
  // (inData is then the whole answer, whatever its length).
  eCYRET TransferData(const Bytes& outData, Bytes& inData);

  eCYRET StartBootloadOperation();
  eCYRET SyncBootloader();
  eCYRET ProgramRow(std::span<const std::uint8_t> rowData);
  eCYRET ReadLastStatus();
  eCYRET RetryRow();
  eCYRET VerifyApplication();
  eCYRET EndBootloadOperation();
  eCYRET EraseRow(std::uint8_t arrayID, std::uint16_t rowNum);
  eCYRET ActivateApplication();

  // The last CMD_ENTER_BOOTLOADER answer's identity (read and not used by the sequence).
  EnterBootloaderInfo LastEnterInfo;

 private:
  eCYRET SendAndParse(eCMD cmd, std::span<const std::uint8_t> data, int answerDataSize, Bytes* answer = nullptr);
  eCYRET SendStatusProbe(eCMD cmd);
};

std::string EnumName(BootloaderInterface::eCYRET v);
std::string EnumName(BootloaderInterface::eCMD v);

inline BootloaderInterface::eCYRET operator|(BootloaderInterface::eCYRET a, int b) {
  return static_cast<BootloaderInterface::eCYRET>(static_cast<int>(a) | b);
}

}  // namespace Ondavi
