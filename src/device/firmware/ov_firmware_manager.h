#pragma once
// OVFirmwareManager: the firmware store of the device layer.
//
// It remembers every brush that has connected in the list file "SeenDevices", keeps the list
// "AvailableFirmware" of the images held in the folder "Firmware", imports the images shipped
// with the build (text resource "firmware", images under "firmware/"), tells whether a brush
// has a newer image than the firmware it runs, fetches newer images from the device-data
// backend ("FirmwareFetchTask") and runs a firmware update on a worker task.
//
// List files, one entry a line, values split at "," and trimmed:
//   SeenDevices        serial,model number,software revision,firmware revision
//   AvailableFirmware  hardware prefix,software revision,firmware revision
// Image files are binary store files named "<hardware prefix>~<software>~<firmware>".
//
// Threads: the constructor, RegisterDevice, CheckFirmwareBeforeUpdate, ProcessNewFirmwareFile,
// RemoveAllLocalFirmware, FetchFirmwareUpdates and Deinitialise run on the main thread.
// FindLatestLocalFirmware and GetLocalFirmware may run on any thread (the fetch task and the
// update worker read the list while the main thread replaces it; the list text is guarded).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/core/ov_types.h"
#include "device/core/ov_version.h"
#include "device/firmware/ov_firmware_file.h"
#include "device/link/ov_device_info.h"
#include "device/link/ov_firmware_seam.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

class OVLocalStore;
class OVDevice;

// The part of the brush's bootloader service that an update needs: writing one parsed image
// with the protocol that the software revision selects. Called on the update worker.
// OVServiceBootloader implements it; an update finds it in OVDevice::Services under
// "OVServiceBootloader".
class IOVBootloaderFlasher {
 public:
  virtual ~IOVBootloaderFlasher() = default;
  // True when the whole image was written and confirmed. A stop request ends the flashing
  // promptly (false unless every row was already confirmed).
  virtual bool LoadFirmware(const std::string& modelNum, const std::string& sw, const OVFirmwareFile& firmware,
                            std::stop_token stop) = 0;
};

class OVFirmwareManager : public IOVFirmwareManager {
 public:
  static constexpr std::string_view localFirmwareDirectory = "Firmware";
  static constexpr std::string_view SeenDevicesFilename = "SeenDevices";
  static constexpr std::string_view AvailableFirmwareFilename = "AvailableFirmware";
  static constexpr std::string_view localFirmwareFilenameBase = "fw";
  // Text resource naming the shipped images, and the resource folder holding them.
  static constexpr std::string_view InAppFirmwareResource = "firmware";

  using DownloadCallback =
      std::function<void(const std::string& filename, const std::vector<std::uint8_t>& bytes)>;
  using UpdateFinished = std::function<void(const std::string& address, bool success, bool autoReconnect)>;

  // What the fetch task asks of the rest of the device layer. Made on the main thread when a
  // fetch starts; by default from OVCore::Backend and OVCore::BluetoothManager.
  struct FetchEnvironment {
    std::function<bool()> IsLoggedIn;
    std::function<BLEInterfaceState()> InterfaceState;
    // Queues one latest-firmware download; the callback runs on the main thread on success.
    std::function<void(const std::string& hw, const std::string& sw, const std::string& fw, DownloadCallback)>
        TryFirmwareDownload;
  };

  struct Options {
    // Clock of every wait; null means platform::Clock::DefaultShared().
    std::shared_ptr<platform::Clock> clock;
    // Poll of the fetch task while it waits for the log-in and an idle radio.
    platform::Clock::Duration fetchPollInterval = std::chrono::milliseconds(100);
    // Wait for the answer to one firmware request.
    platform::Clock::Duration downloadTimeout = std::chrono::milliseconds(30000);
    // Empty: the environment of the running device layer.
    std::function<FetchEnvironment()> fetchEnvironment;
  };

  // Software revision -> highest firmware revision seen with it, in the order first seen.
  using RevisionMap = std::vector<std::pair<Version, Version>>;
  // Model-number text -> its revisions, in the order first seen.
  using DistinctHWMap = std::vector<std::pair<std::string, RevisionMap>>;

  // Opens both list files (created empty when absent), loads the seen brushes, imports the
  // shipped images and arms the fetch. Reports no failure.
  OVFirmwareManager();
  explicit OVFirmwareManager(Options options);
  ~OVFirmwareManager();
  OVFirmwareManager(const OVFirmwareManager&) = delete;
  OVFirmwareManager& operator=(const OVFirmwareManager&) = delete;

  // Makes the device manager create this store (FirmwareHooks().CreateFirmwareManager).
  // Call once before OVCore::Initialise.
  static void InstallCoreHooks();

  // ---- the device manager's calls (IOVFirmwareManager), main thread ----
  bool ShouldFetchFirmware() const override;
  void FetchFirmwareUpdates() override;
  void Deinitialise() override;
  // On the brush's DeviceInfo; false for no brush.
  bool RegisterDevice(const std::shared_ptr<OVDevice>& device) override;
  bool CheckFirmwareBeforeUpdate(const std::shared_ptr<OVDevice>& device) override;
  // Takes the flasher from the brush's services ("OVServiceBootloader"); without one the
  // update fails.
  platform::TaskHandle StartFirmwareUpdate(const std::shared_ptr<OVDevice>& device,
                                           UpdateFinishedAction onUpdateFinished, bool autoReconnect) override;

  // Records the brush as seen (map and file) and tells whether a stored image is newer than
  // its firmware (always true while OVSettings::UseTestFirmware is on). A serial number or
  // model number holding ",", CR or LF is not recorded (Warn).
  bool RegisterDevice(const DeviceInfo& deviceInfo);
  // The same test without recording the brush.
  bool CheckFirmwareBeforeUpdate(const DeviceInfo& deviceInfo) const;
  // The newest listed image for the model-number text and software revision text: the list
  // entries whose prefix begins `hw` and whose software revision equals `sw` as versions.
  // FwVersion 0.0.0 and an empty FileName when there is none. Any thread.
  OVFirmwareFile FindLatestLocalFirmware(const std::string& hw, const std::string& sw) const;
  // Stores an image under `filename` ("<prefix>~<software>~<firmware>") and lists it. The image
  // must parse with the layout its software revision selects; a listed image whose file is
  // still present is left alone. Refusals are logged (Warn). Raises DiskFullException.
  void ProcessNewFirmwareFile(const std::string& filename, const std::vector<std::uint8_t>& data);
  // Deletes every listed image file and resets the list to "cleared".
  void RemoveAllLocalFirmware();
  void SetShouldFetchFirmware(bool value);

  // The newest stored image for the brush, read from its file and parsed; none when there is
  // none, its file is missing or empty, or it does not parse. Any thread.
  std::optional<OVFirmwareFile> GetLocalFirmware(const std::string& hw, const std::string& sw) const;
  static std::optional<OVFirmwareFile> ParseFirmware(const std::string& hw, const std::string& sw,
                                                     std::span<const std::uint8_t> firmware);

  // Runs an update on a new worker task: the newest stored image for the brush is written
  // through `flasher`; then onUpdateFinished(address, success, autoReconnect) on that task.
  // A missing image or flasher counts as a failure. Aborting the returned task ends the
  // flashing promptly; it still reports.
  platform::TaskHandle StartFirmwareUpdate(const std::string& address, const DeviceInfo& deviceInfo,
                                           std::shared_ptr<IOVBootloaderFlasher> flasher,
                                           UpdateFinished onUpdateFinished, bool autoReconnect);

  // ---- lines of the list files ----
  // A line of "SeenDevices": "<serial>,<model number>,<software>,<firmware>", values trimmed.
  struct SeenDevicesLine {
    std::string serial;
    std::string modelNumber;
    std::string software;
    std::string firmware;
    Version softwareVersion;
    Version firmwareVersion;
  };
  // Nothing (logged) for another count of values, a value holding a CR or LF, or revisions
  // that are not versions.
  static std::optional<SeenDevicesLine> ParseSeenDevicesLine(std::string_view line);
  // A line of "AvailableFirmware": "<model-number prefix>,<software>,<firmware>", values trimmed.
  struct AvailableFirmwareLine {
    std::string prefix;
    Version software;
    Version firmware;
  };
  // Nothing for another count of values (logged), a prefix holding a CR or LF, or revisions
  // that are not versions.
  static std::optional<AvailableFirmwareLine> ParseAvailableFirmwareLine(std::string_view line);

  // ---- state, for the device layer and tests ----
  // Every brush seen, first seen first.
  std::vector<DeviceInfo> SeenDevices() const;
  // Fixed after construction.
  const DistinctHWMap& DistinctHW() const { return distinctHW; }
  // The current text of "AvailableFirmware".
  std::string AvailableFirmwareText() const;
  // The running or last fetch task (invalid before the first fetch or after Deinitialise).
  platform::TaskHandle FetchTask() const;
  // Duration of the last flashing (firmwareFlashTimer).
  platform::Clock::Duration LastFlashDuration() const;

 private:
  struct Shared;

  void LoadDevices(const std::string& data);
  void LoadInAppFirmware();
  void SaveSeenDevices();
  bool HasNewerFirmware(const DeviceInfo& deviceInfo) const;
  // The download callback's storing step (main thread).
  void StoreDownloadedFirmware(const std::string& filename, const std::vector<std::uint8_t>& bytes);
  FetchEnvironment MakeFetchEnvironment() const;
  static void RunFetchTask(const std::shared_ptr<Shared>& shared, const FetchEnvironment& env,
                           const DistinctHWMap& hwMap, std::uint64_t generation, std::stop_token stop);
  static platform::WaitStatus GetLatestFirmware(const std::shared_ptr<Shared>& shared,
                                                const FetchEnvironment& env, const std::string& hw,
                                                const std::string& sw, const std::string& fw,
                                                std::stop_token stop);

  // Fields in the store's order.
  std::shared_ptr<OVLocalStore> seenDevicesFile;
  std::shared_ptr<OVLocalStore> availableFirmwareFile;
  std::vector<std::pair<std::string, DeviceInfo>> seenDevices;
  DistinctHWMap distinctHW;
  platform::TaskHandle fetchFirmwareTask;

  // What the fetch task, the update worker and the download callbacks share with the store:
  // the list text, the fetch flag, the timings, and a way back to this object.
  std::shared_ptr<Shared> shared_;
  std::function<FetchEnvironment()> fetchEnvironment_;
  mutable std::mutex seenMutex_;
  mutable std::mutex taskMutex_;
  // Serialises the writers of the image files and the list.
  std::mutex writeMutex_;
};

}  // namespace Ondavi
