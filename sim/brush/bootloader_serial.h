#pragma once
// The serial bootloader of the brushes with software revision "2.5" (packets framed as
// 01 cmd len-lo len-hi data.. sum-lo sum-hi 17). Every request frame is checked (start, length,
// checksum, stop) and refused with an error status when it is not sound. The rows of 131
// bytes arrive as CMD_SEND_DATA pieces and are written by CMD_PROGRAM_ROW; CMD_VERIFY_CHECKSUM
// answers 1 when the image held passes the payload-sum check, and CMD_EXIT_BOOTLOADER
// restarts the brush (into the new application only with such an image).
//
// Answered: CMD_ENTER_BOOTLOADER (8 data bytes: silicon id, revision, bootloader version),
// CMD_SEND_DATA, CMD_PROGRAM_ROW, CMD_ERASE_ROW (0 data bytes), CMD_VERIFY_CHECKSUM (1 data
// byte). Not answered (the app reads nothing after them): CMD_SYNC, CMD_EXIT_BOOTLOADER,
// CMD_SET_ACTIVE_APP, CMD_BOOTLOADER_TEST and CMD_BOOTLOADER_ROW_RETRY. The row retry takes
// back the row in progress or, when none is, the row written last: the app sends it again.

#include <memory>

#include "device/firmware/ov_bootloader_serial.h"
#include "sim/brush/bootloader_common.h"

namespace sim {

class SerialBootloader final : public VirtualBootloader {
 public:
  static constexpr std::uint32_t kSiliconId = 0x2E123069;
  static constexpr std::uint8_t kSiliconRevision = 0x11;
  static constexpr std::uint32_t kBootloaderVersion = 0x010E00;
  // The status of a refusal (ErrorStatus fault).
  static constexpr std::uint8_t kFaultStatus =
      static_cast<std::uint8_t>(Ondavi::BootloaderInterface::eBTSTAT::STAT_ERR_DATA);

  static std::shared_ptr<SerialBootloader> Attach(
      const std::shared_ptr<VirtualBrush>& brush,
      std::shared_ptr<platform::Clock> clock = platform::Clock::DefaultShared());
  SerialBootloader(const std::shared_ptr<VirtualBrush>& brush, std::shared_ptr<platform::Clock> clock);

  // Rows written and the bytes of the row in progress.
  int RowsWritten() const;
  std::size_t PendingRowBytes() const;

 protected:
  int CodeOf(const Bytes& request) const override;
  Outcome Handle(const Bytes& request) override;
  std::optional<Bytes> ErrorAnswer(const Bytes& request) const override;
  void Corrupt(Bytes& answer) const override;
  void ResetSession() override;

 private:
  bool entered_ = false;
  Bytes row_;
  std::vector<std::size_t> rowStarts_;  // offset in image_ of each row written
  bool lastWasProgram_ = false;
};

}  // namespace sim
