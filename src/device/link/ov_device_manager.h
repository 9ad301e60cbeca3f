#pragma once
// OVDeviceManager: the registry of known brushes and the entry point for everything that
// concerns one brush as a whole: handing out OVDevice objects, starting connections through
// the connection state machine, filing a device under its address, the brush-kind questions,
// offline sessions written as files for upload, and the device side of a firmware update.
// The brush commands (motor mode, offline settings, effects, effect blocks, pressure
// threshold, speed limits) are operations of the same class, defined in
// ov_device_manager_commands.cpp.
//
// One instance, created with std::make_shared by OVCore (see InstallCoreHooks) after the
// backend client and the BLE interface. Its collaborators come through hooks filled before
// OVCore::Initialise: OVDeviceManager::Hooks() (connection manager, pressure calibrator, the
// game state of OVInput) and FirmwareHooks() (firmware store, bootloader service).
//
// Threads: the registry, `recentlyConnected` and `timers` are each guarded by a mutex; no
// lock is held while a collaborator or a callback is called.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_seams.h"
#include "device/link/ov_firmware_seam.h"
#include "platform/tasks/clock.h"

namespace platform {
class Timer;
}

namespace Ondavi {

class OfflineBrushingSession;
class OVPressureCalibrator;
struct OVColor;
class OVDeviceManager;

struct OVDeviceManagerHooks {
  // Creates the connection state machine with its OVDeviceModelManager for this manager.
  std::function<std::shared_ptr<IOVConnectionManager>(OVDeviceManager& manager)> CreateConnectionManager;
  std::function<std::shared_ptr<OVPressureCalibrator>()> CreatePressureCalibrator;
  // OVInput.InGameplay and OVInput.WantMultiplayer; false while empty.
  std::function<bool()> InGameplay;
  std::function<bool()> WantMultiplayer;
};

class OVDeviceManager : public std::enable_shared_from_this<OVDeviceManager> {
 public:
  using OfflineDataAction = std::function<void(const std::vector<OfflineBrushingSession>& sessions, bool error)>;

  static inline const std::string tmpAddressKey = "tmpAddress";
  // The offline-session folder and file-name base of the API service.
  static inline const std::string OfflineSessionsDir = "OfflineSessions";
  static inline const std::string OfflineSessionFilenameBase = "offlineSession";

  // Brush kinds by the beginning of the model number, tested in this order.
  static inline const std::vector<std::string> ModelsElectric = {"OndaviElectric", "OndaviAdult", "rev1.1", "OVAV3",
                                                                 "OVJV3"};
  static inline const std::vector<std::string> ModelsAdults = {"OndaviAdult", "rev1.1", "OVAV3"};
  static inline const std::vector<std::string> ModelsPlatform3 = {"OVAV3", "OVJV3"};

  // The end of an update: the wait for the link to fall polls every
  // UpdateFinishedPollInterval and gives up after UpdateFinishedLinkTimeout (after a success
  // the brush is then still in its bootloader and is offered the update again).
  static inline platform::Clock::Duration UpdateFinishedPollInterval = std::chrono::milliseconds(500);
  static inline platform::Clock::Duration UpdateFinishedLinkTimeout = std::chrono::seconds(30);

  static OVDeviceManagerHooks& Hooks();
  // Makes OVCore create the manager (after the backend client and the BLE interface) and
  // call Update every frame.
  static void InstallCoreHooks();

  OVDeviceManager();
  ~OVDeviceManager();
  OVDeviceManager(const OVDeviceManager&) = delete;
  OVDeviceManager& operator=(const OVDeviceManager&) = delete;

  // Per-frame step: starts the firmware fetch while the firmware store asks for one.
  void Update();

  // ---- registry ----
  // A registered address reconnects that object without a scan; an empty or unknown address
  // makes a new object under "tmpAddress" and the connection manager scans for its brush.
  // Null when the BLE interface is not Initialised or the app is Defocused or lower.
  std::shared_ptr<OVDevice> GetOndavi(const std::string& address);
  std::shared_ptr<OVDevice> GetDevice(const std::string& address) const;
  // Files the device under "tmpAddress" under device->Address (nothing without one).
  void RegisterDevice(const std::shared_ptr<OVDevice>& device);
  void ChangeDeviceState(const std::shared_ptr<OVDevice>& device, Ondavi::ConnectionState state);
  void UpdateRecentlyConencted(const std::shared_ptr<OVDevice>& device);
  void Disconnect(const std::shared_ptr<OVDevice>& device);
  void FocusLost();

  // Snapshots, for diagnostics and tests.
  std::map<std::string, std::shared_ptr<OVDevice>> Devices() const;
  std::vector<std::string> RecentlyConnected() const;

  // ---- brush kinds (static: they depend on the model number only) ----
  static bool IsElectric(const OVDevice* device);
  static bool IsAdults(const OVDevice* device);
  static bool IsPlatform3(const OVDevice* device);
  static bool IsElectric(const std::shared_ptr<OVDevice>& device) { return IsElectric(device.get()); }
  static bool IsAdults(const std::shared_ptr<OVDevice>& device) { return IsAdults(device.get()); }
  static bool IsPlatform3(const std::shared_ptr<OVDevice>& device) { return IsPlatform3(device.get()); }
  static bool ModelBeginsWithAny(const std::string& modelNumber, const std::vector<std::string>& prefixes);

  // ---- offline sessions ----
  void GetOfflineData(const std::shared_ptr<OVDevice>& device, OfflineDataAction action, bool fast, bool forceAll);
  float OfflineDataRetrievalProgress(const std::shared_ptr<OVDevice>& device) const;
  // Writes one file per session into "OfflineSessions" and asks for an upload. A file that
  // cannot be written is logged and the others are still written; true when all were.
  bool OnOfflineDataRead(const std::shared_ptr<OVDevice>& device,
                         const std::vector<OfflineBrushingSession>& brushingSessions);
  // The content of one offline-session file.
  static std::string OfflineSessionJson(const OVDevice& device, const OfflineBrushingSession& session);
  // A local time in the round-trip form "2026-01-01T10:20:30.1234567+01:00".
  static std::string RoundTripLocalText(platform::Clock::UtcTimePoint utc);

  // ---- firmware update ----
  bool RebootToBootloader(const std::shared_ptr<OVDevice>& device);
  bool UpdateOndaviFirmware(const std::shared_ptr<OVDevice>& device, bool autoReconnect);
  float FirmwareUpdateProgress(const std::shared_ptr<OVDevice>& device) const;
  // Runs on the update's worker task: the report of the brush's current attempt on its
  // current link.
  void OnUpdateFinished(const std::string& address, bool success, bool autoReconnect);
  // True from UpdateOndaviFirmware until that attempt's worker has reported (the status may
  // read Failed before, when the link dropped during the flashing).
  bool IsFirmwareUpdateRunning(const std::shared_ptr<OVDevice>& device) const;

  // ---- device commands (defined in ov_device_manager_commands.cpp) ----
  bool AreFeaturesAvailable(const std::shared_ptr<OVDevice>& device, Ondavi::DeviceFeatures features);
  void SetMotorMode(const std::shared_ptr<OVDevice>& device, Ondavi::MotorMode mode);
  void SetOfflineTargetDuration(const std::shared_ptr<OVDevice>& device, int duration);
  void SetOfflineNotifications(const std::shared_ptr<OVDevice>& device,
                               Ondavi::OfflineVibrationNotifications notifications);
  void SetLed(const std::shared_ptr<OVDevice>& device, const OVColor& color, int duration, bool blink,
              int blinksPerSec);
  void SetLedsEffect(const std::shared_ptr<OVDevice>& device, int pulseLength, int pulseCount, float pulseDuty,
                     const OVColor& colorOn, const OVColor& colorOff);
  void SetVibrationEffect(const std::shared_ptr<OVDevice>& device, int pulseLength, int pulseCount,
                          float pulseDuty, float powerOn, float powerOff);
  void SetSectorLedsIntensity(const std::shared_ptr<OVDevice>& device, bool left, bool bottom, bool top,
                              bool right, float duty);
  void ActivateOverPressureEffect(const std::shared_ptr<OVDevice>& device);
  void ActivateOverActivityEffect(const std::shared_ptr<OVDevice>& device, int period);
  bool AreMotorEffectsUnblocked(const std::shared_ptr<OVDevice>& device);
  void BlockMotorEffects(const std::shared_ptr<OVDevice>& device, int duration);
  void UnblockMotorEffects(const std::shared_ptr<OVDevice>& device);
  void BlockPressureSensingEffects(const std::shared_ptr<OVDevice>& device, int duration,
                                   const std::string& timerSuffix);
  void UnblockPressureSensingEffects(const std::shared_ptr<OVDevice>& device, const std::string& timerSuffix);
  void OnMotorTurnedOn(const std::shared_ptr<OVDevice>& device);
  void OnMotorTurnedOff(const std::shared_ptr<OVDevice>& device);
  void SetOnlinePressureForce(const std::shared_ptr<OVDevice>& device, float force, Ondavi::MotorMode mode);
  void SetSpeedLimits(const std::shared_ptr<OVDevice>& device, Ondavi::MotorMode mode, int limitGood);

  // ---- public fields ----
  // The screen sleep time-out saved around an offline read and a bootloader stay.
  std::atomic<int> ScreenTimeout{0};
  std::shared_ptr<IOVConnectionManager> ConnectionManager;
  std::shared_ptr<IOVFirmwareManager> FirmwareManager;
  std::shared_ptr<OVPressureCalibrator> PressureCalibrator;

 private:
  void HandoverStats(const std::shared_ptr<OVDevice>& device);
  void PreservePressureThresholdForce(const std::shared_ptr<OVDevice>& device);
  // Saves the sessions of a finished read and reports to `action`; true when all were saved.
  bool OnOfflineDataReadDone(const std::shared_ptr<OVDevice>& device, const std::vector<OfflineBrushingSession>& sessions,
                             bool error, const OfflineDataAction& action);
  // The report of attempt `attempt` (0: whichever is current). Counts only for the current
  // attempt, and acts only while the brush is on the link the attempt ran on.
  void FinishUpdateAttempt(const std::string& address, bool success, bool autoReconnect, std::uint64_t attempt);
  // The attempt is still the brush's latest and the brush has not connected again since.
  bool IsCurrentAttempt(const std::shared_ptr<OVDevice>& device, std::uint64_t attempt, std::uint64_t link) const;
  bool InGameplay() const { return hooks_.InGameplay && hooks_.InGameplay(); }
  bool WantMultiplayer() const { return hooks_.WantMultiplayer && hooks_.WantMultiplayer(); }

  OVDeviceManagerHooks hooks_;
  OVFirmwareHooks firmwareHooks_;

  mutable std::mutex devicesMutex_;
  std::map<std::string, std::shared_ptr<OVDevice>> devices;  // guarded by devicesMutex_

  mutable std::mutex recentMutex_;
  std::vector<std::string> recentlyConnected;  // guarded by recentMutex_

  // The latest firmware-update attempt of each brush, by address.
  struct UpdateAttempt {
    std::uint64_t id = 0;
    std::uint64_t link = 0;  // OVDevice::LinkCount when it started
    platform::TaskHandle task;
    bool reported = false;
  };
  mutable std::mutex attemptsMutex_;
  std::map<std::string, UpdateAttempt> attempts_;  // guarded by attemptsMutex_
  std::uint64_t lastAttempt_ = 0;                  // guarded by attemptsMutex_

 protected:
  // The effect blocks of the device commands, keyed by address (or address plus suffix).
  // Every use takes timersMutex; stop and destroy a timer outside the lock.
  std::mutex timersMutex;
  std::map<std::string, std::shared_ptr<platform::Timer>> timers;
};

}  // namespace Ondavi
