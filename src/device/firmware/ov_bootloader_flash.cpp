// The three flashing sequences of OVServiceBootloader: serial (software revision "2.5"),
// opcode (the electric brushes) and request-numbered (platform 3). Each runs on the update
// worker after the common steps (size check, rows, notifications on) and counts partCounter
// up row by row.

#include <cstdint>

#include "device/core/ov_log.h"
#include "device/firmware/ov_bootloader_nordic.h"
#include "device/firmware/ov_bootloader_opcode.h"
#include "device/firmware/ov_bootloader_serial.h"
#include "device/firmware/ov_service_bootloader.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.OVServiceBootloader"};

using Err = OVServiceBootloader::BootloaderErr;
using eCYRET = BootloaderInterface::eCYRET;

}  // namespace

// The lambdas hold this service by pointer, so a wired protocol must not outlive it; the loaders
// below keep theirs as local variables.
void OVServiceBootloader::Wire(BootloaderInterface& protocol) {
  protocol.WriteData = [this](const Bytes& data) { return BootloaderWriteCharacteristic(data); };
  protocol.ReadData = [this](int len) { return BootloaderReadCharacteristic(len); };
}

void OVServiceBootloader::Wire(BootloaderInterface2018& protocol) {
  protocol.WriteData = [this](const Bytes& data) { return BootloaderWriteCharacteristic(data); };
  protocol.ReadData = [this](int len) { return BootloaderReadCharacteristic(len); };
}

void OVServiceBootloader::Wire(BootloaderInterfaceNordic& protocol) {
  protocol.WriteData = [this](const Bytes& data) { return BootloaderWriteCharacteristic(data); };
  protocol.WriteCommand = protocol.WriteData;
  protocol.ReadData = [this](int len) { return BootloaderReadCharacteristic(len); };
  // The pauses of the sequence end with the flashing's stop too.
  protocol.Sleep = [this](std::chrono::milliseconds d) { platform::Clock::Default().SleepFor(d, waitStop_); };
}

// ---- serial ----

Err OVServiceBootloader::LoadFirmware2_5(const OVFirmwareFile& firmware) {
  auto rows = PrepareRows(firmware, SerialBootloaderRowSize);
  if (!rows) return Err::IsNotOk;
  BootloaderInterface bootloader;
  Wire(bootloader);

  logger.Debug("Entering bootloader.");
  // Start gets exactly one retry; a second failure ends the run before any row is sent.
  eCYRET errCYRET = bootloader.StartBootloadOperation();
  if (errCYRET != eCYRET::CYRET_SUCCESS) {
    logger.Warn(OV_CTX(errCYRET), "Failed to enter the bootloader.");
    errCYRET = bootloader.StartBootloadOperation();
    if (errCYRET != eCYRET::CYRET_SUCCESS) {
      logger.Warn(OV_CTX(errCYRET), "Failed starting the bootloader.");
      return Err::IsNotOk;
    }
    logger.Debug("Retry was successful.");
  }

  logger.Debug("Syncing bootloader.");
  errCYRET = bootloader.SyncBootloader();
  if (errCYRET != eCYRET::CYRET_SUCCESS) {
    logger.Warn(OV_CTX(errCYRET), "Failed to sync the bootloader.");
    errCYRET = bootloader.SyncBootloader();
    if (errCYRET != eCYRET::CYRET_SUCCESS) {
      logger.Warn(OV_CTX(errCYRET), "Failed syncing the bootloader.");
      return Err::IsNotOk;
    }
    logger.Debug("Retry was successful.");
  }

  partCounter = 0;
  const int total = totalParts.load();
  logger.Debug(LogContext().Add("totalParts", total), "Starting programming.");
  for (const Bytes& row : *rows) {
    int retryCount = 0;
    // Repeats one row until it is programmed, the attempts run out or a stop is asked for. The
    // stop is tested before each try, so it also ends a series of retries.
    for (;;) {
      if (Stopped()) {
        logger.Warn("Programming failed.");
        return Err::IsNotOk;
      }
      const eCYRET retCode = bootloader.ProgramRow(row);
      if (retCode == eCYRET::CYRET_SUCCESS) {
        // Counted only after success, so in this sequence partCounter holds the number of finished
        // rows.
        const int done = ++partCounter;
        logger.Debug(LogContext().Add("partCounter", done).Add("totalParts", total), "Row programmed.");
        break;
      }
      // Failures are counted per row, and the last allowed one returns at once: with a limit of 3,
      // the third failure ends the run after two retries.
      if (++retryCount >= SerialRowAttempts) {
        logger.Warn("Programming failed.");
        return Err::IsNotOk;
      }
      // The failing row is not counted yet, hence partCounter + 1. The result of RetryRow is
      // dropped; the next ProgramRow shows whether the row goes through.
      logger.Warn(LogContext()
                      .Add("retCode", retCode)
                      .Add("failedPart", partCounter.load() + 1)
                      .Add("totalParts", total)
                      .Add("retryCount", retryCount),
                  "Failed programming row, retrying.");
      (void)bootloader.RetryRow();
    }
  }

  // The verdict is stored before the session is closed, since the closing steps run whether or not
  // the check passed and must not alter the result.
  const bool verified = bootloader.VerifyApplication() == eCYRET::CYRET_SUCCESS;
  logger.Debug("Application verification {0}.", verified ? "succeed" : "failed");
  DisableBootloaderNotifications();
  (void)bootloader.EndBootloadOperation();
  // The brush keeps an image that failed its check in the bootloader: not a success.
  return verified ? Err::OK : Err::IsNotOk;
}

// ---- opcode ----

Err OVServiceBootloader::LoadFirmwareElectric(const OVFirmwareFile& firmware) {
  auto rows = PrepareRows(firmware, OpcodeBootloaderRowSize);
  if (!rows) return Err::IsNotOk;
  BootloaderInterface2018 bootloader;
  Wire(bootloader);
  const int HWtype1 = firmware.HWType.Major();
  const int HWtype2 = firmware.HWType.Minor();

  logger.Debug("Identifying the device.");
  if (!bootloader.IdentifyDevice()) {
    logger.Warn("Failed to identify the device.");
    return Err::IsNotOk;
  }
  if (!bootloader.BootloaderActive) {
    logger.Warn("Bootloader is not active.");
    return Err::IsNotOk;
  }
  const int deviceHWtype1 = bootloader.DeviceHWType[0];
  const int deviceHWtype2 = bootloader.DeviceHWType[1];
  // Both hardware numbers must match the package exactly. The test stands before ClearMemory, so a
  // package for other hardware is turned away before the brush is told to clear anything.
  if (deviceHWtype1 != HWtype1 || deviceHWtype2 != HWtype2) {
    logger.Warn(OV_CTX(deviceHWtype1, deviceHWtype2, HWtype1, HWtype2), "Incompatible update package.");
    return Err::IsNotOk;
  }
  bootloader.UpdateConnectionParameters(FlashConnectionInterval, FlashSupervisionTimeout);
  // The result of the parameter request is not looked at; what must succeed is this wait, before
  // the clear request goes out.
  if (!WaitForIdleWrite()) return Err::IsNotOk;

  partCounter = 0;
  const int total = totalParts.load();
  logger.Debug(LogContext().Add("totalParts", total), "Starting programming.");
  if (!bootloader.ClearMemory()) {
    logger.Warn("Memory clear error.");
    return Err::IsNotOk;
  }

  // From here on every end sends the reboot request.
  bool ok = true;
  // Asks for a row plus 6 bytes, 150 in all. The chunk offsets depend on the MTU that comes back,
  // so they cannot be computed earlier. Without a usable MTU, ok turns false, the loop is skipped
  // and control still reaches the reboot.
  const int mtu = UpdateMtu(OpcodeBootloaderRowSize + 6);
  const std::vector<int> offsets = mtu > 0 ? BootloaderInterface2018::ChunkOffsets(mtu) : std::vector<int>{};
  if (offsets.empty()) ok = false;
  for (std::size_t i = 0; ok && i < rows->size(); ++i) {
    const Bytes& row = (*rows)[i];
    bool sent = false;
    // An attempt covers all chunks of the row: after one failed chunk the whole row is sent again,
    // following RestartBlock. A stop before the first attempt leaves sent false and ends the run
    // just as a used-up limit does.
    for (int attempt = 0; attempt < OpcodeRowAttempts && !sent && !Stopped(); ++attempt) {
      if (attempt > 0) (void)bootloader.RestartBlock();
      sent = true;
      for (int offset : offsets) {
        std::uint8_t pointer = 0;
        if (!bootloader.TransferChunk(row, offset, pointer, mtu, false)) {
          logger.Warn("Error occured during chunk transfer.");
          sent = false;
          break;
        }
      }
    }
    if (!sent) {
      ok = false;
      break;
    }
    // Counted before the brush confirms, because the confirmation is compared with this row's
    // number; a refused row is therefore included in partCounter.
    const int done = ++partCounter;
    std::uint8_t written = 0;
    // The reported row count is one byte, so only the low byte is compared: after row 300 it must
    // be 44. A refused WriteBlock is not retried.
    if (!bootloader.WriteBlock(written) || written != static_cast<std::uint8_t>(done)) {
      logger.Warn(LogContext().Add("failedPart", done).Add("totalParts", total), "Failed programming row.");
      ok = false;
      break;
    }
    logger.Debug(LogContext().Add("partCounter", done).Add("totalParts", total), "Row programmed.");
  }
  if (ok) {
    logger.Debug("Programming succeed.");
  } else {
    logger.Warn("Programming failed.");
  }
  (void)bootloader.RebootDevice();
  // The outcome was settled before the reboot request, whose own result does not change it.
  return ok ? Err::OK : Err::IsNotOk;
}

// ---- request-numbered ----

Err OVServiceBootloader::LoadFirmwarePlatform3(const std::string& modelNum, const OVFirmwareFile& firmware) {
  auto rows = PrepareRows(firmware, NordicBootloaderBlockSize);
  if (!rows) return Err::IsNotOk;
  // A new object per run starts the request numbers over, so the first request carries number 1.
  BootloaderInterfaceNordic bootloader;
  Wire(bootloader);

  logger.Debug("Identifying the device...");
  if (!bootloader.OTA_IdentifyDevice()) {
    logger.Warn("Failed to identify the device.");
    return Err::IsNotOk;
  }
  if (!bootloader.OTA_Activate(modelNum)) {
    logger.Debug("Error: can't enable bootloader");
    return Err::IsNotOk;
  }
  bootloader.UpdateConnectionParameters(FlashConnectionInterval, FlashSupervisionTimeout);
  if (!WaitForIdleWrite()) return Err::IsNotOk;

  partCounter = 0;
  const int total = totalParts.load();
  logger.Debug(LogContext().Add("totalParts", total), "Starting programming.");
  if (!bootloader.OTA_Prepare()) {
    logger.Debug("Error: preparing memory failed");
    return Err::IsNotOk;
  }

  // From here on every end sends the reboot request.
  const int mtu = UpdateMtu(NordicBootloaderBlockSize + 6);
  // The prepare request has already succeeded, so a missing MTU does not return here; it skips the
  // loop and runs on to the reboot.
  bool success = mtu > 0;
  bool failed = !success;
  for (std::size_t i = 0; !failed && i < rows->size(); ++i) {
    const Bytes& block = (*rows)[i];
    std::uint32_t pages = 0;
    bool written = false;
    for (int attempt = 0; attempt < NordicBlockAttempts && !written && !Stopped(); ++attempt) {
      if (attempt > 0) {
        logger.Debug("Retry...");
        (void)bootloader.OTA_RestartBlock();
      }
      // OTA_WriteBlock zeroes pages on each attempt and fills it only when the brush accepts the
      // block.
      written = bootloader.OTA_WriteBlock(block, pages, mtu);
    }
    if (!written) {
      logger.Warn("Error occured during block transfer.");
      success = false;
    }
    // The counter rises for a failed block as well, so done is its one-based number in the
    // warning. Testing written beside the page count is needed: at block 256 the low byte of done
    // is 0, which equals the 0 that a failed attempt leaves in pages.
    const int done = ++partCounter;
    // The brush counts pages in one byte.
    if (!written || pages != static_cast<std::uint8_t>(done)) {
      logger.Warn(LogContext().Add("failedPart", done).Add("totalParts", total), "Failed programming page.");
      failed = true;
      break;
    }
    logger.Debug(LogContext().Add("partCounter", done).Add("totalParts", total), "Page programmed.");
  }
  if (success && !failed) {
    logger.Debug("Programming succeed.");
    bootloader.OTA_Reboot();
    return Err::OK;
  }
  logger.Warn("Programming failed.");
  bootloader.OTA_Reboot();
  return Err::IsNotOk;
}

}  // namespace Ondavi
