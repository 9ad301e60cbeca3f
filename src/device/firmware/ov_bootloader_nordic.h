#pragma once
// The request-numbered bootloader protocol of the platform-3 brushes (software revisions
// "1.0", "1.1", "1.0.0"): every request is [request number, opcode, arguments]; the number
// counts up from 1 per protocol object and wraps from 255 to 0. Answers carry the status in
// byte 2 (1 = success) and a value in byte 3 where there is one; bytes 0 and 1 are not
// examined by the app (the brush echoes the request number and the opcode there).
//
// The static members are the codec of both sides; the instance members run the exchanges
// over the channel that the bootloader service lends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/firmware/ov_bootloader_channel.h"
#include "device/firmware/ov_bootloader_choices.h"

namespace Ondavi {

class BootloaderInterfaceNordic {
 public:
  using BootloaderWriteDataDelegate = std::function<bool(const Bytes& data)>;
  using BootloaderReadDataDelegate = std::function<std::optional<Bytes>(int length)>;

  enum class Opcode : std::uint8_t {
    Activate = 0xFE,
    Prepare = 0xF1,
    WriteBlockPart = 0xF2,
    RestartBlock = 0xF3,
    FinishBlock = 0xF4,
    Reboot = 0xFC,
    UpdateConnectionParameters = 0xA0
  };

  static constexpr std::uint8_t StatusSuccess = 1;
  static constexpr int BlockSize = NordicBootloaderBlockSize;
  // Answer buffer of the answered requests: an answer is always read.
  static constexpr int AnswerBufferSize = 9;
  // A block part carries MTU - 10 data bytes.
  static constexpr int BlockPartOverhead = 10;
  static constexpr std::chrono::milliseconds BlockPartPause{50};
  static constexpr std::chrono::milliseconds FinishErrorPause{2000};

  BootloaderWriteDataDelegate WriteData;
  BootloaderWriteDataDelegate WriteCommand;  // set by the service; unused
  BootloaderReadDataDelegate ReadData;
  std::uint8_t currentRequestID = 0;
  // The pauses of the sequence; the platform clock's sleep when not set.
  std::function<void(std::chrono::milliseconds)> Sleep;

  // ---- codec: requests (the request number is given) ----
  // Model-family byte for "OVAV..." and "OVJV..." model numbers; none for others.
  static std::optional<std::uint8_t> ModelFamilyByte(std::string_view modelNum);
  static Bytes CreateActivateRequest(std::uint8_t id, std::uint8_t familyByte);
  static Bytes CreatePrepareRequest(std::uint8_t id);
  static Bytes CreateRestartBlockRequest(std::uint8_t id);
  static Bytes CreateBlockPartRequest(std::uint8_t id, std::span<const std::uint8_t> part);
  static Bytes CreateFinishBlockRequest(std::uint8_t id);
  static Bytes CreateRebootRequest(std::uint8_t id);
  static Bytes CreateRebootToBootloaderRequest(std::uint8_t id);
  // Minimum interval 12 * ((interval - 12) div 12), at least 12; maximum = interval.
  static std::uint16_t MinimumInterval(std::uint16_t interval);
  static Bytes CreateConnectionParametersRequest(std::uint8_t id, std::uint16_t interval, std::uint16_t timeout);
  // The parts of a block for an MTU: MTU - 10 bytes each, the last one shorter; none when
  // the MTU leaves no room for data.
  static std::optional<std::vector<Bytes>> SplitBlock(std::span<const std::uint8_t> block, int mtu);

  // ---- codec: answers ----
  static bool ParseActivateAnswer(std::span<const std::uint8_t> answer, std::uint8_t familyByte);
  // Exactly 3 bytes with status 1 (prepare, block restart).
  static bool ParseStatusAnswer(std::span<const std::uint8_t> answer);
  struct FinishAnswer {
    enum class Kind { Failed, Ok, Error };
    Kind kind = Kind::Failed;  // Failed: no answer or fewer than 3 bytes
    std::uint8_t pagesWritten = 0;
    std::uint8_t status = 0;  // byte 2 of an Error answer
  };
  static FinishAnswer ParseFinishAnswer(std::span<const std::uint8_t> answer);
  // Log text of a failed finish answer's status byte ("[OTA] CRC check failed", ...).
  static std::string_view StatusText(std::uint8_t status);

  // ---- codec: the brush's side ----
  struct Request {
    std::uint8_t id = 0;
    std::uint8_t opcode = 0;
    Bytes args;
  };
  // Any request of at least two bytes.
  static std::optional<Request> ParseRequest(std::span<const std::uint8_t> request);
  struct ConnectionParameters {
    std::uint16_t minimumInterval = 0;
    std::uint16_t maximumInterval = 0;
    std::uint16_t timeout = 0;
  };
  // The arguments of an UpdateConnectionParameters request (exactly six bytes).
  static std::optional<ConnectionParameters> ParseConnectionParameters(std::span<const std::uint8_t> args);
  static Bytes CreateAnswer(std::uint8_t id, std::uint8_t opcode, std::uint8_t status);
  static Bytes CreateAnswer(std::uint8_t id, std::uint8_t opcode, std::uint8_t status, std::uint8_t value);

  // ---- exchanges ----
  // The next request number: one above the last, modulo 256.
  std::uint8_t NextRequestID();
  bool SendRequest(const Bytes& request, Bytes& response);
  bool WriteRequest(const Bytes& request);
  void AddToLog(const std::string& entry);

  bool OTA_IdentifyDevice();
  bool OTA_Activate(const std::string& modelNum);
  bool OTA_Prepare();
  bool OTA_RestartBlock();
  bool OTA_FinishBlock(std::uint32_t& pagesWritten);
  bool OTA_WriteBlock(std::span<const std::uint8_t> blockData, std::uint32_t& writtenPages, int MTUsize);
  bool OTA_Reboot();
  bool OTA_RebootToBootloader();
  bool UpdateConnectionParameters(std::uint16_t interval, std::uint16_t timeout);

 private:
  void Pause(std::chrono::milliseconds d);
};

}  // namespace Ondavi
