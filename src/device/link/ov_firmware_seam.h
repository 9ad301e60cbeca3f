#pragma once
// The firmware store and the bootloader service as the device manager uses them.
//
// The firmware folder puts its OVFirmwareManager and OVServiceBootloader behind these two
// interfaces and fills FirmwareHooks() before OVCore::Initialise:
//
//   auto& hooks = Ondavi::FirmwareHooks();
//   hooks.CreateFirmwareManager = [] { return std::make_shared<Ondavi::OVFirmwareManager>(); };
//   hooks.CreateBootloaderService = [](const std::string& address) {
//     return std::make_shared<Ondavi::OVServiceBootloader>(address);
//   };
//
// While a hook is empty the device manager has no firmware store (nothing is fetched, no
// update is offered or started) and cannot restart a platform-3 brush into its bootloader.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/tasks/task_distributor.h"

namespace Ondavi {

class OVDevice;

class IOVFirmwareManager {
 public:
  // (address, success, autoReconnect), called on the update's worker task.
  using UpdateFinishedAction = std::function<void(const std::string& address, bool success, bool autoReconnect)>;

  virtual ~IOVFirmwareManager() = default;

  // True after construction and again after a fetch pass was stopped before its end.
  virtual bool ShouldFetchFirmware() const = 0;
  // Clears ShouldFetchFirmware and starts the fetch task "FirmwareFetchTask" when a brush
  // model has been seen. Returns at once.
  virtual void FetchFirmwareUpdates() = 0;
  // Aborts a running fetch task (which then asks for a fetch again).
  virtual void Deinitialise() = 0;
  // Records the brush as seen; true when a newer stored image exists (or test firmware is on).
  virtual bool RegisterDevice(const std::shared_ptr<OVDevice>& device) = 0;
  // True when a newer stored image exists (or test firmware is on). Changes nothing.
  virtual bool CheckFirmwareBeforeUpdate(const std::shared_ptr<OVDevice>& device) = 0;
  // Writes the newest stored image through the brush's OVServiceBootloader on a worker task
  // and calls onUpdateFinished there at its end. Returns at once, with the task (aborting it
  // ends the flashing promptly; it still reports).
  virtual platform::TaskHandle StartFirmwareUpdate(const std::shared_ptr<OVDevice>& device,
                                                   UpdateFinishedAction onUpdateFinished, bool autoReconnect) = 0;
};

// OVServiceBootloader implements this besides being an OVService; the device manager finds it
// in OVDevice::Services under "OVServiceBootloader".
class IOVBootloaderService {
 public:
  virtual ~IOVBootloaderService() = default;
  // Writes the platform-3 restart-into-bootloader request and waits for its confirmation
  // (blocks: never call it on the main thread).
  virtual void StartBootloader() = 0;
  // Parts written of the current image divided by its total parts; 0 while no total is known.
  virtual float UploadProgress() const = 0;
  // The link this service served is gone: its waits end at once and it sends nothing more.
  virtual void Close() = 0;
};

struct OVFirmwareHooks {
  std::function<std::shared_ptr<IOVFirmwareManager>()> CreateFirmwareManager;
  // A bootloader service for one brush address (the brush's model number must be known).
  std::function<std::shared_ptr<IOVBootloaderService>(const std::string& address)> CreateBootloaderService;
};

// Filled once before the device manager is created; read under FirmwareHooksMutex().
OVFirmwareHooks& FirmwareHooks();
std::mutex& FirmwareHooksMutex();
// A copy taken under the lock.
OVFirmwareHooks FirmwareHooksSnapshot();

}  // namespace Ondavi
