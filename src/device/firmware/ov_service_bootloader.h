#pragma once
// OVServiceBootloader: the GATT service of a brush that runs its bootloader. It lends its one
// characteristic to the three bootloader protocols as a request/answer channel (write one
// request and wait for its confirmation; take the next notification as the answer), picks
// the flashing sequence by the brush's software revision, and counts the rows written so
// that the screens can show progress.
//
//   software revision            protocol          row (block)   sequence
//   "2.5"                        serial            131 bytes     LoadFirmware2_5
//   "8.6.17" "8.4.25"
//   "9.7.13" "9.7.14"            opcode            144 bytes     LoadFirmwareElectric
//   "1.0" "1.1" "1.0.0"          request-numbered  4112 bytes    LoadFirmwarePlatform3
//
// UUIDs: platform-3 brushes (model number "OVAV3..." / "OVJV3...") use the vendor service
// "2407" and characteristic "0001" (FullUUID); the others the same service with the
// characteristic "00060001-f8ce-11e4-abf4-0002a5d5c51b". The characteristic carries both the
// writes and the notifications.
//
// Threads: the sequences and StartBootloader block on the BLE plugin's callbacks, which come
// on the main thread; they run on worker tasks (StartBootloader hands itself to one when it
// is called on the main thread). UploadProgress may be read from any thread.
//
// One object serves one link. Close() (the link is gone) and the stop token of a flashing
// (a newer attempt has started) end every wait of the service at once, and a closed service
// sends nothing more: a flashing that outlives its link ends promptly as failed, and none of
// its requests reaches the brush's next link. One flashing runs at a time per object.
//
// Create it with std::make_shared (the plugin callbacks hold weak references).

#include <atomic>
#include <chrono>
#include <stop_token>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/firmware/ov_bootloader_channel.h"
#include "device/firmware/ov_firmware_file.h"
#include "device/firmware/ov_firmware_manager.h"
#include "device/link/ov_firmware_seam.h"
#include "device/link/ov_service.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

class BootloaderInterface;
class BootloaderInterface2018;
class BootloaderInterfaceNordic;

class OVServiceBootloader : public OVService, public IOVBootloaderService, public IOVBootloaderFlasher {
 public:
  enum class BootloaderErr : int { OK = 0, IsNotOk = 1 };

  static inline const std::string BootloaderServiceUUID = "54022407-0200-afb1-e511-542660cd3e69";
  static inline const std::string BootloaderReadUUID = "00060001-f8ce-11e4-abf4-0002a5d5c51b";

  // The largest MTU ever asked for.
  static constexpr int MaxMtu = 517;
  // The smallest MTU of a link; used when the link reports an MTU that cannot be right.
  static constexpr int MinMtu = 23;
  // Connection interval and supervision time-out asked for before the rows.
  static constexpr std::uint16_t FlashConnectionInterval = 12;
  static constexpr std::uint16_t FlashSupervisionTimeout = 100;
  // Attempts per row (block) of each sequence.
  static constexpr int SerialRowAttempts = 5;
  static constexpr int OpcodeRowAttempts = 3;
  static constexpr int NordicBlockAttempts = 5;

  // Bounds of the two waits the link gives no time-out of its own: the MTU report and the
  // write-busy flag after the connection-parameter request. Reaching one fails the flashing.
  static inline platform::Clock::Duration MtuTimeout = std::chrono::milliseconds(3000);
  static inline platform::Clock::Duration IdleWriteTimeout = std::chrono::milliseconds(5000);

  // Looks the brush up through OVCore::DeviceManager to tell a platform-3 brush (its model
  // number must be known); an unknown brush gets the UUIDs of the other brushes.
  explicit OVServiceBootloader(std::string address);
  // With the platform given (a brush that no device manager knows).
  OVServiceBootloader(std::string address, bool platform3);

  // Makes the device layer create this service for a brush in its bootloader
  // (FirmwareHooks().CreateBootloaderService). Call once before OVCore::Initialise.
  static void InstallCoreHooks();

  // Does nothing: the connection manager's retry of a failed read has nothing to repeat.
  void ReadCharacteristic() override;

  // ---- the link ----
  // The link this object served is gone (IOVBootloaderService): waits end, nothing is sent.
  void Close() override;
  bool LinkClosed() const override { return linkStop_.stop_requested(); }

  // ---- progress ----
  // partCounter / totalParts; 0 while totalParts is 0.
  float UploadProgress() const override;
  void SetUploadProgress(float) {}
  int PartCounter() const { return partCounter.load(); }
  int TotalParts() const { return totalParts.load(); }
  int GetChunkSize() const { return ChunkSize.load(); }

  // ---- the channel ----
  // Clears the last answer, writes `data` and waits up to ReadWriteTimeout for the write's
  // confirmation. False (Warn "Timeout on characteristic write.") without one.
  bool BootloaderWriteCharacteristic(const Bytes& data);
  // The notification received since the last write began, waiting up to ReadWriteTimeout
  // for one; none when none came. `len` is not used: the answer is the whole notification.
  std::optional<Bytes> BootloaderReadCharacteristic(int len);
  void OnCharacteristicNotification(const std::string& address,
                                    const OVCharacteristicNotification& notification);
  // Asks for min(size, 517) and returns the MTU the link reports. A report outside
  // 23..asked gives 23; no report within MtuTimeout gives 0.
  int UpdateMtu(int size);

  // ---- flashing ----
  // IOVBootloaderFlasher: LoadFirmwareFor(...) == OK.
  bool LoadFirmware(const std::string& modelNum, const std::string& sw, const OVFirmwareFile& firmware,
                    std::stop_token stop) override;
  // Runs the sequence that the exact software-revision text selects; IsNotOk, without a
  // message, for a revision outside the table. A stop request, or Close(), ends it as IsNotOk.
  BootloaderErr LoadFirmwareFor(const std::string& modelNum, const std::string& sw,
                                const OVFirmwareFile& firmware, std::stop_token stop = {});
  BootloaderErr LoadFirmware2_5(const OVFirmwareFile& firmware);
  BootloaderErr LoadFirmwareElectric(const OVFirmwareFile& firmware);
  BootloaderErr LoadFirmwarePlatform3(const std::string& modelNum, const OVFirmwareFile& firmware);

  // Writes the platform-3 request to restart into the bootloader and waits for its
  // confirmation (Warn "Timeout on characteristic write." without one). Called on the main
  // thread it hands the request to a worker task and returns at once.
  void StartBootloader() override;

 private:
  // The common steps before a sequence's own: size check, rows, notifications on.
  std::optional<std::vector<Bytes>> PrepareRows(const OVFirmwareFile& firmware, int rowSize);
  bool EnableBootloaderNotifications();
  bool WaitForIdleWrite();
  void DisableBootloaderNotifications();
  void Wire(BootloaderInterface& protocol);
  void Wire(BootloaderInterface2018& protocol);
  void Wire(BootloaderInterfaceNordic& protocol);
  void SendStartBootloader();
  // The flashing (or restart request) on this object was told to stop or the link closed.
  bool Stopped() const { return waitStop_.stop_requested(); }

  std::atomic<int> partCounter{0};
  std::atomic<int> totalParts{0};
  std::atomic<int> ChunkSize{0};

  // Requested by Close().
  std::stop_source linkStop_;
  // One flashing at a time; its holder sets waitStop_, which every wait of the channel and
  // the sequences honours (the link's stop, and the flashing's own while one runs).
  std::mutex flashMutex_;
  std::stop_token waitStop_ = linkStop_.get_token();

  // The last notification received; cleared before each write.
  mutable std::mutex responseMutex_;
  std::condition_variable_any responseCv_;
  std::optional<Bytes> response;
};

std::string EnumName(OVServiceBootloader::BootloaderErr v);

}  // namespace Ondavi
