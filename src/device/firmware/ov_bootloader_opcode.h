#pragma once
// The opcode bootloader protocol of the electric brushes (software revisions "8.6.17",
// "8.4.25", "9.7.13", "9.7.14"): one-byte opcodes; answers start with a status byte, 0x1A
// for success. A 144-byte row goes in chunks, each carrying an 8-bit sum:
//
//   F2 02 01 02 F7 00 ... 00   chunk of the two bytes 01 02, padded to MTU - 3 bytes
//
// The static members are the codec of both sides; the instance members run the exchanges
// over the channel that the bootloader service lends.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "device/firmware/ov_bootloader_channel.h"
#include "device/firmware/ov_bootloader_choices.h"

namespace Ondavi {

class BootloaderInterface2018 {
 public:
  enum class Opcode : std::uint8_t {
    IdentifyDevice = 0xF0,
    ClearMemory = 0xF1,
    TransferChunk = 0xF2,
    TransferChunkWriteOnly = 0xE2,
    WriteBlock = 0xF3,
    RebootDevice = 0xF4,
    RestartBlock = 0xF5,
    UpdateConnectionParameters = 0xE0,
    StartBootloader = BootloaderChoices::OpcodeStartBootloader
  };

  static constexpr std::uint8_t StatusSuccess = 0x1A;      // also: bootloader active
  static constexpr std::uint8_t StatusApplication = 0x1B;  // identification: application active
  static constexpr int RowSize = OpcodeBootloaderRowSize;
  static constexpr int IdentifyAnswerSize = 9;

  BootloaderWriteDataDelegate WriteData;
  BootloaderReadDataDelegate ReadData;
  std::array<std::uint8_t, 2> DeviceHWType{};
  std::array<std::uint8_t, 2> BootloaderVersion{};
  std::array<std::uint8_t, 2> ApplicationVersion{};
  bool BootloaderActive = false;

  // ---- codec: requests ----
  static std::uint8_t Sum8(std::span<const std::uint8_t> bytes);
  static Bytes CreateIdentifyRequest();
  static Bytes CreateClearMemoryRequest();
  // Chunk length L at an offset of a 144-byte row: (mtu - 6) as a byte, cut to the rest of
  // the row; 0 at or past the row's end.
  static int ChunkLength(int chunkOffset, int mtu);
  // The chunk offsets of one row: 0, mtu - 6, 2 (mtu - 6), ... below 144; none when the MTU
  // leaves no room for data (below 7), which would never finish a row.
  static std::vector<int> ChunkOffsets(int mtu);
  // Opcode, L, the L bytes of rowData from chunkOffset (bytes past rowData's end read as 0),
  // the sum, zero padding to mtu - 3 bytes (never shorter than the chunk itself).
  static Bytes CreateChunkRequest(std::span<const std::uint8_t> rowData, int chunkOffset, int mtu, bool writeOnly);
  static Bytes CreateWriteBlockRequest();
  static Bytes CreateRebootRequest();
  static Bytes CreateRestartBlockRequest();
  static Bytes CreateConnectionParametersRequest(std::uint16_t interval, std::uint16_t timeout);
  static Bytes CreateStartBootloaderRequest();

  // ---- codec: answers ----
  struct Identity {
    bool bootloaderActive = false;
    std::array<std::uint8_t, 2> hwType{};
    std::array<std::uint8_t, 2> bootloaderVersion{};
    std::array<std::uint8_t, 2> applicationVersion{};
  };
  // At least 9 bytes and [0] 0x1A or 0x1B; none otherwise.
  static std::optional<Identity> ParseIdentifyAnswer(std::span<const std::uint8_t> answer);
  // [0] = 0x1A (clear memory, restart block).
  static bool ParseStatusAnswer(std::span<const std::uint8_t> answer);
  // [0] and [1] (chunk: the brush's data pointer; block write: blocks written so far);
  // none when shorter than 2 bytes. ok tells whether [0] = 0x1A.
  struct ValueAnswer {
    bool ok = false;
    std::uint8_t value = 0;
  };
  static std::optional<ValueAnswer> ParseValueAnswer(std::span<const std::uint8_t> answer);

  // ---- codec: the brush's side ----
  struct Chunk {
    bool writeOnly = false;
    Bytes data;
  };
  // A chunk request whose length byte fits the request and whose sum is right; padding
  // after the sum is allowed and not examined. None otherwise.
  static std::optional<Chunk> ParseChunkRequest(std::span<const std::uint8_t> request);
  // F3 00 00 00 00 F3 exactly.
  static bool IsWriteBlockRequest(std::span<const std::uint8_t> request);
  struct ConnectionParameters {
    std::uint16_t interval = 0;
    std::uint16_t interval2 = 0;
    std::uint16_t timeout = 0;
  };
  static std::optional<ConnectionParameters> ParseConnectionParametersRequest(std::span<const std::uint8_t> request);
  static bool IsStartBootloaderRequest(std::span<const std::uint8_t> request);
  static Bytes CreateIdentifyAnswer(const Identity& identity);
  static Bytes CreateStatusAnswer(std::uint8_t status);
  static Bytes CreateValueAnswer(std::uint8_t status, std::uint8_t value);

  // ---- exchanges ----
  // response comes in as an answer buffer whose length says whether an answer is wanted
  // (empty: read nothing) and goes out as the whole answer.
  bool SendRequest(const Bytes& request, Bytes& response);
  bool WriteRequest(const Bytes& request);

  bool IdentifyDevice();
  bool ClearMemory();
  bool TransferChunk(std::span<const std::uint8_t> firmwareData, int chunkOffset, std::uint8_t& currentDataPointer,
                     int MTUsize, bool useWriteOnly);
  bool WriteBlock(std::uint8_t& writtenBlocksCounter);
  bool RestartBlock();
  bool RebootDevice();
  bool UpdateConnectionParameters(std::uint16_t interval, std::uint16_t timeout);
  bool StartBootloader();
};

}  // namespace Ondavi
