#pragma once
// OVConnectionManager: the connection state machine. Takes one brush (an OVDevice) from the
// unconnected state to Ready: scan and pick, connect with a time-out, read the Device
// Information, enable the sensor notifications and, on brushes with the API service, the API
// notifications, register the brush with the firmware store, run the pre-ready task and mark
// the brush Ready. It also reconnects a brush restarted into its bootloader, reacts to
// disconnections, time-outs and BLE read or subscribe errors, and routes every notification
// of a connected brush to the model handlers or to the API service.
//
// Threads: the machine runs on the main thread only. Events raised elsewhere (the connect
// time-out on its timer thread, a read task that stopped, the pre-ready task's end, the
// bootloader reconnect) are queued on the main-thread dispatcher and handled there, in the
// order they were raised. Task restarts go the same way, coalesced per brush, and a brush
// never runs two read tasks or two pre-ready tasks at once. Only the connecting flag, the
// retry record and the cached scan results are shared with other threads.
//
// One instance, owned by OVDeviceManager; create it with Create() (or through the device
// manager's hook, see InstallDeviceManagerHook).

#include <any>
#include <array>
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
#include "device/link/ov_ble_sync.h"
#include "device/link/ov_characteristic_notification.h"
#include "device/link/ov_device_info.h"
#include "device/link/ov_device_seams.h"
#include "device/link/ov_scanner.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/task_distributor.h"
#include "platform/tasks/timer.h"

namespace Ondavi {

class OVDevice;
class OVDeviceManager;
class OVDeviceModelManager;
class OVPressureCalibrator;
class OVService;

class OVConnectionManager : public IOVConnectionManager,
                            public std::enable_shared_from_this<OVConnectionManager> {
 public:
  using DevicePtr = std::shared_ptr<OVDevice>;
  using DiscoveredPeripheral = OVScanner::DiscoveredPeripheral;

  // Manufacturer-data payloads (after the company id) of a brush that runs its bootloader.
  static inline const std::array<std::string, 3> ManufacturerDataBootloader = {"426F6F74", "62334541",
                                                                               "62334553"};
  // The bootloader GATT service (the same UUID on every platform); a brush whose link offers
  // it without the sensor service runs its bootloader.
  static inline const std::string BootloaderServiceUUID = "54022407-0200-afb1-e511-542660cd3e69";
  // The connection counts as made once this characteristic (Model Number String) is found.
  static inline const std::string ConnectCharacteristic = "00002a24-0000-1000-8000-00805f9b34fb";
  static inline int ConnectTimeoutSeconds = 8;
  // How long the scan results of a two-player scan are kept for the second player.
  static inline int CachedScanResultsMs = 10000;
  // The bootloader reconnect waits this long of app time, looking every poll interval.
  static inline platform::Clock::Duration BootloaderReconnectDelay = std::chrono::seconds(3);
  static inline platform::Clock::Duration BootloaderReconnectPoll = std::chrono::milliseconds(100);
  // BLE read and subscribe errors repeated per connection before the brush is given up.
  static inline int ErrorRetryMax = 10;
  // How long a new task waits, at most per round, for the brush's earlier task to end.
  static inline platform::Clock::Duration TaskHandoverWait = std::chrono::seconds(1);
  // The memory the offline-data check looks at.
  static constexpr int OfflineCheckStart = 0;
  static constexpr int OfflineCheckLength = 16;

  // OVPressureCalibrator.UpdateCalibrationData(device): filled by the code that defines the
  // calibrator; while empty the step is skipped.
  static inline OVBleHandler<void(OVPressureCalibrator& calibrator, const DevicePtr& device)>
      UpdateCalibrationData;

  // Makes OVDeviceManager create its connection manager with Create().
  static void InstallDeviceManagerHook();
  // Constructs and hooks the instance into OVBluetoothManager (read and subscribe error
  // handlers, the write handler cleared), the services' retry record and the interface's
  // connecting flag. OVCore::BluetoothManager should exist already.
  static std::shared_ptr<OVConnectionManager> Create(OVDeviceManager& deviceManager);

  explicit OVConnectionManager(OVDeviceManager& deviceManager);
  ~OVConnectionManager() override;
  OVConnectionManager(const OVConnectionManager&) = delete;
  OVConnectionManager& operator=(const OVConnectionManager&) = delete;

  // ---- IOVConnectionManager ----
  // Starts an attempt; the address it connects to, nullopt when it scans or does nothing
  // (app state below Started). Main thread.
  std::optional<std::string> GetOndavi(const DevicePtr& device) override;
  void Disconnect(const DevicePtr& device) override;
  // Connecting off, stopwatch dropped, every pre-ready task and bootloader reconnect aborted.
  void Deinitialise() override;
  void SetMotorStateCallbacks(DeviceAction onMotorTurnedOn, DeviceAction onMotorTurnedOff) override;
  // Hooks the read and subscribe error handlers onto the interface OVCore holds now.
  void BluetoothManagerReplaced() override;

  // True from GetOndavi until the attempt has ended. Any thread.
  bool Connecting() const { return connecting_->load(); }
  void SetConnecting(bool value) { connecting_->store(value); }

  void ScanForOndavies();
  void ConnectToDevice(const DevicePtr& device);

  // The machine (main thread). Extra data: the scan list (vector of DiscoveredPeripheral),
  // a shared_ptr<DeviceInfo> (null: the read stopped early), the characteristic UUID text,
  // or an OVCharacteristicNotification.
  void StateMachine(const DevicePtr& device, ConnectionManagerState state, std::any extraData = {});
  bool AutoRescan();
  void ReconnectDuringGameplay(const DevicePtr& device);
  void SetDeviceReadyToUse(const DevicePtr& device);

  // ---- connection tasks (ov_connection_tasks.cpp) ----
  // Starts "ReadDeviceInfoTask" for the brush (after its earlier read task, if any, ended).
  void ReadDeviceInfo(const DevicePtr& device);
  // Starts "PreReadyTask" for the brush (after its earlier pre-ready task, if any, ended).
  void ExecutePreReadyTask(const DevicePtr& device);
  // Any thread: aborts the brush's pre-ready task and starts it anew at the next frame, as
  // long as the brush stays Connected on the same connection.
  void RestartPreReadyTask(const DevicePtr& device);
  // Inside a worker task: the task has been told to stop.
  static bool ThreadKillCheck();

  // The services record (address, service class name) before each read and notification
  // change. Any thread.
  void SetRetryMechanism(const std::string& address, const std::string& service);

  // ---- BLE error handlers (main thread) ----
  void OnCharacteristicReadFailed();
  void OnNotificationsEnablingFailed();

  // ---- event sources; each looks the brush up and runs the machine on the main thread ----
  void OnDeviceDisconnected(const std::string& address);
  void OnScanningTimeout(const std::vector<DiscoveredPeripheral>& peripheralList);
  void OnDeviceConnected(const std::string& address);
  void OnDeviceInfoRead(const std::string& address, std::shared_ptr<DeviceInfo> deviceInfo);
  void OnConnectionTimeout(const std::string& address);
  void OnNotificationsEnabled(const std::string& address, const std::string& characteristicUUID);
  void OnCharacteristicNotification(const std::string& address,
                                    const OVCharacteristicNotification& notification);

  OVDeviceModelManager& ModelManager() { return *modelManager_; }
  OVDeviceManager& DeviceManager() const { return *deviceManager; }

  // ---- observation ----
  int AutoRescanCount() const { return autoRescanCount; }
  int ConnectionRetryCount() const { return connectionRetryCount; }
  int GameplayReconnectionCount() const { return gameplayReconnectionCount; }
  bool HasCachedScanResults() const;
  std::string LastDevice() const;
  std::string LastService() const;
  // BLE errors repeated on the brush's current connection.
  int ErrorRetries(const std::string& address) const;
  // The brush's stored tasks (invalid handles when none).
  platform::TaskHandle PreReadyTaskOf(const std::string& address) const;
  platform::TaskHandle ReadDeviceInfoTaskOf(const std::string& address) const;

 private:
  // Per brush, main thread only.
  struct BrushTasks {
    std::uint64_t connection = 0;  // DeviceConnected events so far
    platform::TaskHandle readTask;
    std::uint64_t readGeneration = 0;
    bool readRestartPending = false;
    platform::TaskHandle preReadyTask;
    bool preReadyRestartPending = false;
    platform::TaskHandle reconnectTask;
    int errorRetries = 0;
    bool abandoned = false;  // given up after too many BLE errors
  };
  struct RetryRecord {
    mutable std::mutex m;
    std::string lastDevice;
    std::string lastService;
  };
  struct ScanCache {
    mutable std::mutex m;
    std::vector<DiscoveredPeripheral> lastScanResults;
    std::unique_ptr<platform::Timer> timer;
  };

  using Step = std::function<void(OVConnectionManager&)>;

  void Install();
  // Runs `step` on the main thread while the manager lives: at once when called there, else
  // queued on the always-queued dispatcher. Only the main thread locks the reference.
  static void PostTo(const std::weak_ptr<OVConnectionManager>& weak, Step step);
  void OnMain(Step step) { PostTo(weak_from_this(), std::move(step)); }
  DevicePtr FindDevice(const std::string& address) const;
  BrushTasks& TasksOf(const std::string& address) { return brushes_[address]; }
  static std::shared_ptr<OVService> FindService(const DevicePtr& device, const std::string& serviceName);
  // The end of a read task: dropped unless it belongs to the brush's latest read.
  void DeviceInfoReadFor(const std::string& address, std::shared_ptr<DeviceInfo> info,
                         std::uint64_t generation);
  // A read restart at the next frame, at most one pending per brush.
  void RestartReadDeviceInfo(const DevicePtr& device, std::uint64_t generation);
  void RunReadRestart(const std::string& address, std::uint64_t generation);
  // Main-thread half of RestartPreReadyTask: checks, aborts the stored task and queues the
  // restart for the next frame (at most one pending per brush).
  void RequestPreReadyRestart(const DevicePtr& device, std::uint64_t connection);
  void StartPreReadyTask(const DevicePtr& device, std::uint64_t connection);
  void RunPreReadyRestart(const DevicePtr& device, std::uint64_t connection);
  void StartBootloaderReconnect(const DevicePtr& device);
  // The pre-ready task's last step: dropped unless the task belongs to the current link.
  void SetDeviceReadyFromTask(const DevicePtr& device, std::uint64_t connection);
  // Counts one BLE error of the brush's connection; false (and the brush given up) past the cap.
  bool CountErrorRetry(const DevicePtr& device);
  void CacheScanResults(const std::vector<DiscoveredPeripheral>& list);
  std::vector<DiscoveredPeripheral> TakeCachedScanResults();

  void HandleDisconnected(const DevicePtr& device);
  void HandleScanningFinished(const DevicePtr& device, const std::any& extraData);
  void HandleConnected(const DevicePtr& device);
  void HandleDeviceInfoRead(const DevicePtr& device, const std::any& extraData);
  void HandleConnectionTimeout(const DevicePtr& device);
  void HandleNotificationsEnabled(const DevicePtr& device, const std::shared_ptr<OVService>& api,
                                  const std::any& extraData);
  void HandleCharacteristicNotification(const DevicePtr& device, const std::shared_ptr<OVService>& api,
                                        std::any& extraData);

  static bool WantMultiplayer();
  static bool InGameplay();

  OVDeviceManager* deviceManager;
  std::unique_ptr<OVDeviceModelManager> modelManager_;
  std::shared_ptr<std::atomic<bool>> connecting_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<RetryRecord> retry_ = std::make_shared<RetryRecord>();
  std::shared_ptr<ScanCache> scanCache_ = std::make_shared<ScanCache>();

  // Main thread only.
  DevicePtr scanningDevice;
  int autoRescanCount = 0;
  int connectionRetryCount = 0;
  int gameplayReconnectionCount = 0;
  std::optional<platform::Stopwatch> timeToConnectTimer;
  std::map<std::string, BrushTasks> brushes_;
};

}  // namespace Ondavi
