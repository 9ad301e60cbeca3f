/*
 * Takes a brush from scan to ready: find or reuse an address, connect, read the device
 * information, enable sensor and then API notifications, start the pre-ready task. PostTo brings
 * callbacks to the main thread, and StateMachine passes each event to one handler, which picks the
 * next step from the device's ConnectionState and UpdateStatus. A brush found in its bootloader
 * leaves this road for the firmware update. Rescans, connects, gameplay reconnects and BLE errors
 * have separate retry counts, each with its own limit.
 */
#include "device/link/ov_connection_manager.h"

#include <stdexcept>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_connection_tasks.h"
#include "device/link/ov_connector.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_device_model_manager.h"
#include "device/link/ov_firmware_seam.h"
#include "device/link/ov_service.h"
#include "device/link/ov_service_device_info.h"
#include "device/link/ov_service_sensors.h"
#include "platform/ble/ble_central.h"
#include "platform/engine/application.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.OVConnectionManager"};

using Weak = std::weak_ptr<OVConnectionManager>;

bool IsBootloaderTag(const std::string& data) {
  for (const auto& tag : OVConnectionManager::ManufacturerDataBootloader)
    if (data == tag) return true;
  return false;
}

// The statuses of an update that expects the brush in its bootloader.
bool AwaitsBootloader(FirmwareUpdateStatus update) {
  // Available is left out: an update that is only on offer has not sent the brush to its
  // bootloader, so finding the application running does not end it.
  return update == FirmwareUpdateStatus::Rebooting || update == FirmwareUpdateStatus::Failed ||
         update == FirmwareUpdateStatus::Updating || update == FirmwareUpdateStatus::Ready;
}

// The bootloader service object of a brush's (earlier) link, if it has one.
void CloseBootloaderLink(const std::shared_ptr<OVDevice>& device) {
  if (auto bootloader = device->Services.GetAs<IOVBootloaderService>(OVDevice::ServiceBootloaderKey))
    bootloader->Close();
}

// What the brush's current link offers: a brush in its application has the sensor service, a
// brush in its bootloader only Device Information and the bootloader service.
enum class LinkOffers { Unknown, Application, Bootloader };

LinkOffers WhatTheLinkOffers(const std::string& address) {
  auto ble = OVCore::BluetoothManager;
  if (!ble || !ble->Connector) return LinkOffers::Unknown;
  const std::vector<std::string> services = ble->Connector->DiscoveredServices(address);
  bool sensors = false, bootloader = false;
  for (const auto& uuid : services) {
    sensors = sensors || platform::ble::SameId(uuid, OVServiceSensors::SensorsServiceUUID);
    bootloader = bootloader || platform::ble::SameId(uuid, OVConnectionManager::BootloaderServiceUUID);
  }
  // Sensors are tested first, so a link that lists both services counts as Application. An empty
  // list, or one with neither service, gives Unknown and leaves the choice to the update status.
  if (sensors) return LinkOffers::Application;
  if (bootloader) return LinkOffers::Bootloader;
  return LinkOffers::Unknown;
}

}  // namespace

// ---- creation ----

void OVConnectionManager::InstallDeviceManagerHook() {
  OVDeviceManager::Hooks().CreateConnectionManager = [](OVDeviceManager& manager) {
    return std::static_pointer_cast<IOVConnectionManager>(Create(manager));
  };
}

std::shared_ptr<OVConnectionManager> OVConnectionManager::Create(OVDeviceManager& deviceManager) {
  // Two steps, because weak_from_this gives an empty reference until a shared_ptr owns the object.
  // Called from the constructor, Install would register callbacks that never reach the manager.
  auto manager = std::make_shared<OVConnectionManager>(deviceManager);
  manager->Install();
  return manager;
}

OVConnectionManager::OVConnectionManager(OVDeviceManager& deviceManager)
    : deviceManager(&deviceManager), modelManager_(std::make_unique<OVDeviceModelManager>(this)) {}

void OVConnectionManager::Install() {
  Weak weak = weak_from_this();
  if (auto ble = OVCore::BluetoothManager) {
    // The write handler stays empty, so failed writes are not repeated here. The other two carry
    // no address; what to repeat is taken from the retry record instead.
    ble->SetErrorCallbacks(
        [weak] { PostTo(weak, [](OVConnectionManager& m) { m.OnCharacteristicReadFailed(); }); }, nullptr,
        [weak] { PostTo(weak, [](OVConnectionManager& m) { m.OnNotificationsEnablingFailed(); }); });
  } else {
    logger.Warn("No BLE interface, read and subscribe errors will not be repeated.");
  }
  // The hook holds the flag and not the manager, because InterfaceState may be called on any
  // thread and must not depend on the manager's lifetime.
  std::shared_ptr<std::atomic<bool>> connecting = connecting_;
  OVBluetoothManager::ConnectionManagerConnecting = [connecting]() -> std::optional<bool> {
    return connecting->load();
  };
  std::shared_ptr<RetryRecord> record = retry_;
  // Services note here which brush and service they are working on, possibly from another thread,
  // hence the record's own lock. Each call overwrites the one before, so an error is put down to
  // the latest operation.
  OVService::RetryMechanism = [record](const std::string& address, const std::string& service) {
    std::lock_guard g(record->m);
    record->lastDevice = address;
    record->lastService = service;
  };
}

void OVConnectionManager::BluetoothManagerReplaced() {
  logger.Debug("Hooking into the new bluetooth manager.");
  // The error handlers live in the Bluetooth manager instance, so a new one starts without them.
  // The two static hooks are simply set again to the same shared records.
  Install();
}

OVConnectionManager::~OVConnectionManager() {
  for (auto& [address, tasks] : brushes_) {
    if (tasks.readTask.IsValid()) tasks.readTask.Abort();
    if (tasks.preReadyTask.IsValid()) tasks.preReadyTask.Abort();
    if (tasks.reconnectTask.IsValid()) tasks.reconnectTask.Abort();
  }
  // With the hook empty, InterfaceState falls back to the stored state.
  OVBluetoothManager::ConnectionManagerConnecting = nullptr;
  OVService::RetryMechanism = nullptr;
  if (auto ble = OVCore::BluetoothManager) ble->SetErrorCallbacks(nullptr, nullptr, nullptr);
  std::unique_ptr<platform::Timer> timer;
  {
    std::lock_guard g(scanCache_->m);
    timer = std::move(scanCache_->timer);
  }
  // Stopped and joined outside the lock: its handler takes the lock.
  timer.reset();
}

void OVConnectionManager::PostTo(const Weak& weak, Step step) {
  // On the main thread the step runs at once, inside the call that reported the event, so a caller
  // must have stored its state before it triggers one. From other threads it is queued, and the
  // manager is looked up only when the step runs; if it is gone by then, the step is dropped.
  if (platform::MainThreadDispatcher::IsMainThread()) {
    if (auto self = weak.lock()) step(*self);
    return;
  }
  bool queued = platform::MainThreadDispatcher::Enqueue([weak, step = std::move(step)] {
    if (auto self = weak.lock()) step(*self);
  });
  if (!queued) logger.Warn("No main-thread dispatcher, connection event dropped.");
}

// ---- shared helpers ----

bool OVConnectionManager::WantMultiplayer() {
  // An empty hook counts as no, so without a game attached the manager behaves as for a single
  // player.
  const auto& hook = OVDeviceManager::Hooks().WantMultiplayer;
  return hook && hook();
}

bool OVConnectionManager::InGameplay() {
  const auto& hook = OVDeviceManager::Hooks().InGameplay;
  return hook && hook();
}

OVConnectionManager::DevicePtr OVConnectionManager::FindDevice(const std::string& address) const {
  return deviceManager->GetDevice(address);
}

std::shared_ptr<OVService> OVConnectionManager::FindService(const DevicePtr& device,
                                                            const std::string& serviceName) {
  // A null device gives a null service, so a caller that receives a service knows the device
  // exists too.
  if (!device) return nullptr;
  if (auto service = device->Services.Get(serviceName)) return service;
  // A service recorded under its own class name that is filed under another key.
  for (const auto& [key, service] : device->Services.Snapshot())
    if (service && service->ClassName() == serviceName) return service;
  return nullptr;
}

void OVConnectionManager::SetMotorStateCallbacks(DeviceAction onMotorTurnedOn,
                                                 DeviceAction onMotorTurnedOff) {
  modelManager_->RegisterMotorStateCallbacks(std::move(onMotorTurnedOn), std::move(onMotorTurnedOff));
}

bool OVConnectionManager::HasCachedScanResults() const {
  std::lock_guard g(scanCache_->m);
  return !scanCache_->lastScanResults.empty();
}

std::string OVConnectionManager::LastDevice() const {
  std::lock_guard g(retry_->m);
  return retry_->lastDevice;
}

std::string OVConnectionManager::LastService() const {
  std::lock_guard g(retry_->m);
  return retry_->lastService;
}

int OVConnectionManager::ErrorRetries(const std::string& address) const {
  // Looked up with find so that asking about an unknown address adds no record for it.
  auto it = brushes_.find(address);
  return it == brushes_.end() ? 0 : it->second.errorRetries;
}

platform::TaskHandle OVConnectionManager::PreReadyTaskOf(const std::string& address) const {
  auto it = brushes_.find(address);
  return it == brushes_.end() ? platform::TaskHandle() : it->second.preReadyTask;
}

platform::TaskHandle OVConnectionManager::ReadDeviceInfoTaskOf(const std::string& address) const {
  auto it = brushes_.find(address);
  return it == brushes_.end() ? platform::TaskHandle() : it->second.readTask;
}

void OVConnectionManager::SetRetryMechanism(const std::string& address, const std::string& service) {
  std::lock_guard g(retry_->m);
  retry_->lastDevice = address;
  retry_->lastService = service;
}

// ---- attempts ----

std::optional<std::string> OVConnectionManager::GetOndavi(const DevicePtr& device) {
  if (!device) return std::nullopt;
  if (OVCore::AppState() < Ondavi::AppState::Started) return std::nullopt;

  // Raised before the scan or connect begins and lowered wherever the attempt ends. Until then
  // InterfaceState reports Conecting or Scanning, and the radio counts as busy.
  SetConnecting(true);
  timeToConnectTimer.emplace();
  timeToConnectTimer->Start();

  if (WantMultiplayer()) {
    std::vector<DiscoveredPeripheral> cached = TakeCachedScanResults();
    // The scan that filled the cache gave its first entry to the first player's brush, so the
    // second player gets entry 1 without another scan. A list with fewer than two entries leads to
    // the normal road below.
    if (cached.size() >= 2) {
      logger.Debug("Using cached scan results.");
      device->Address = cached[1].Address;
      // Registered before connecting, because the connection callbacks carry only an address and
      // find the brush through the device manager.
      deviceManager->RegisterDevice(device);
      ConnectToDevice(device);
      return device->Address;
    }
  }

  if (device->Address.empty()) {
    // A brush without an address cannot be found through the device manager, so this field is the
    // only way the scan result reaches it.
    scanningDevice = device;
    autoRescanCount = 0;
    connectionRetryCount = 0;
    device->ConnectionState = ConnectionState::Scanning;
    ScanForOndavies();
    // No address exists yet; it is filled in by HandleScanningFinished. A null device or an app
    // that has not started gives the same empty answer.
    return std::nullopt;
  }

  logger.Debug("Reconnecting to a known device.");
  ConnectToDevice(device);
  return device->Address;
}

void OVConnectionManager::ScanForOndavies() {
  // Also the entry for automatic rescans, so it must not touch autoRescanCount: GetOndavi resets
  // that number and AutoRescan counts it up.
  auto ble = OVCore::BluetoothManager;
  Weak weak = weak_from_this();
  if (!ble || !ble->Scanner) {
    // Nothing can scan: the attempt ends through the empty result.
    logger.Warn("No BLE interface, can't scan.");
    OnMain([](OVConnectionManager& m) { m.OnScanningTimeout({}); });
    return;
  }
  ble->Scanner->ScanForDevicesWithTimeout(
      OVSettings::ScanningTimeout, [weak](const std::vector<DiscoveredPeripheral>& devices) {
        PostTo(weak, [devices](OVConnectionManager& m) { m.OnScanningTimeout(devices); });
      });
}

void OVConnectionManager::ConnectToDevice(const DevicePtr& device) {
  if (!device) return;
  // Stored before the connector is asked, because HandleDisconnected takes the state as proof that
  // the link failed while being set up and then retries.
  device->ConnectionState = ConnectionState::Connecting;
  auto ble = OVCore::BluetoothManager;
  if (!ble || !ble->Connector) {
    const std::string& Address = device->Address;
    logger.Warn(OV_CTX(Address), "No BLE interface, can't connect.");
    device->ConnectionState = ConnectionState::ConnectionError;
    SetConnecting(false);
    return;
  }
  Weak weak = weak_from_this();
  ble->Connector->ConnectWithTimeout(
      device->Address,
      [weak](const std::string& address) {
        PostTo(weak, [address](OVConnectionManager& m) { m.OnDeviceConnected(address); });
      },
      [weak](const std::string& address) {
        PostTo(weak, [address](OVConnectionManager& m) { m.OnDeviceDisconnected(address); });
      },
      // The connect timer's thread: handed to the main thread.
      [weak](const std::string& address) {
        PostTo(weak, [address](OVConnectionManager& m) { m.OnConnectionTimeout(address); });
      },
      ConnectTimeoutSeconds, ConnectCharacteristic);
}

void OVConnectionManager::Disconnect(const DevicePtr& device) {
  if (!device || device->Address.empty()) {
    logger.Debug("Nothing to disconnect.");
    return;
  }
  const std::string& Address = device->Address;
  std::string SerialNumber = device->DeviceInfo().SerialNumber;
  logger.Debug(OV_CTX(Address, SerialNumber), "Disconnecting.");
  // Only a request: ConnectionState changes later, when the disconnect event reaches
  // HandleDisconnected.
  if (auto ble = OVCore::BluetoothManager; ble && ble->Connector) ble->Connector->Disconnect(device->Address);
}

void OVConnectionManager::Deinitialise() {
  SetConnecting(false);
  timeToConnectTimer.reset();
  // Only the pre-ready task: a bootloader reconnect still waiting keeps waiting (app time
  // stands still while no frames run) and reconnects once the app runs again.
  for (auto& [address, tasks] : brushes_) {
    if (tasks.preReadyTask.IsValid()) tasks.preReadyTask.Abort();
    tasks.preReadyTask = {};
  }
}

// ---- event sources ----

void OVConnectionManager::OnDeviceDisconnected(const std::string& address) {
  // The device is looked up when the step runs, not when it is queued. A brush removed in between
  // comes out null and StateMachine ignores the event.
  OnMain([address](OVConnectionManager& m) {
    m.StateMachine(m.FindDevice(address), ConnectionManagerState::DeviceDisconnected);
  });
}

void OVConnectionManager::OnScanningTimeout(const std::vector<DiscoveredPeripheral>& peripheralList) {
  OnMain([peripheralList](OVConnectionManager& m) {
    // Uses scanningDevice where the other events use an address, since the brush being searched
    // for may not have one.
    m.StateMachine(m.scanningDevice, ConnectionManagerState::ScanningFinished, peripheralList);
  });
}

void OVConnectionManager::OnDeviceConnected(const std::string& address) {
  OnMain([address](OVConnectionManager& m) {
    m.StateMachine(m.FindDevice(address), ConnectionManagerState::DeviceConnected);
  });
}

void OVConnectionManager::OnDeviceInfoRead(const std::string& address,
                                           std::shared_ptr<DeviceInfo> deviceInfo) {
  OnMain([address, deviceInfo](OVConnectionManager& m) {
    m.StateMachine(m.FindDevice(address), ConnectionManagerState::DeviceInfoRead, deviceInfo);
  });
}

void OVConnectionManager::OnConnectionTimeout(const std::string& address) {
  OnMain([address](OVConnectionManager& m) {
    m.StateMachine(m.FindDevice(address), ConnectionManagerState::ConnectionTimeout);
  });
}

void OVConnectionManager::OnNotificationsEnabled(const std::string& address,
                                                 const std::string& characteristicUUID) {
  OnMain([address, characteristicUUID](OVConnectionManager& m) {
    m.StateMachine(m.FindDevice(address), ConnectionManagerState::NotificationsEnabled, characteristicUUID);
  });
}

void OVConnectionManager::OnCharacteristicNotification(const std::string& address,
                                                       const OVCharacteristicNotification& notification) {
  if (platform::MainThreadDispatcher::IsMainThread()) {
    // The common case, many times a second: no copies beyond the one the packet needs.
    StateMachine(FindDevice(address), ConnectionManagerState::CharacteristicNotification, notification);
    return;
  }
  OnMain([address, notification](OVConnectionManager& m) {
    m.StateMachine(m.FindDevice(address), ConnectionManagerState::CharacteristicNotification, notification);
  });
}

// ---- the machine ----

void OVConnectionManager::StateMachine(const DevicePtr& target, ConnectionManagerState state,
                                       std::any extraData) {
  // Our own reference: the caller's may be a field that the event clears (scanningDevice).
  const DevicePtr device = target;
  if (!device) {
    // Notifications for an unknown device are dropped without a log line, as they can arrive many
    // times a second and would flood it.
    if (state == ConnectionManagerState::ScanningFinished) {
      logger.Warn("Scanning timeout invoked when not scanning, timer error.");
    } else if (state != ConnectionManagerState::CharacteristicNotification) {
      logger.Debug(LogContext().Add("state", state), "Event for an unknown device ignored.");
    }
    return;
  }
  // Null when the brush has no API service; both handlers that receive it check for that.
  std::shared_ptr<OVService> api = device->Services.Get(OVDevice::ServiceAPIKey);
  switch (state) {
    case ConnectionManagerState::DeviceDisconnected:
      HandleDisconnected(device);
      break;
    case ConnectionManagerState::ScanningFinished:
      HandleScanningFinished(device, extraData);
      break;
    case ConnectionManagerState::DeviceConnected:
      HandleConnected(device);
      break;
    case ConnectionManagerState::DeviceInfoRead:
      HandleDeviceInfoRead(device, extraData);
      break;
    case ConnectionManagerState::ConnectionTimeout:
      HandleConnectionTimeout(device);
      break;
    case ConnectionManagerState::NotificationsEnabled:
      HandleNotificationsEnabled(device, api, extraData);
      break;
    case ConnectionManagerState::CharacteristicNotification:
      HandleCharacteristicNotification(device, api, extraData);
      break;
    // Values such as DeviceReady and SensorsNotification are sent to the model manager by the
    // handlers and have no work here.
    default:
      break;
  }
}

void OVConnectionManager::HandleDisconnected(const DevicePtr& device) {
  const std::string& Address = device->Address;
  BrushTasks& tasks = TasksOf(Address);
  ConnectionState state = device->ConnectionState.load();
  // A flashing on the lost link ends now, and nothing of it reaches a later link.
  CloseBootloaderLink(device);

  if (state == ConnectionState::Connecting || state == ConnectionState::Connected) {
    logger.Warn("Disconnected during connecting, probably encountered a bug.");
    // A pre-ready task of the lost link would only run into time-outs.
    if (tasks.preReadyTask.IsValid()) tasks.preReadyTask.Abort();
    BLEInterfaceState interfaceState =
        OVCore::BluetoothManager ? OVCore::BluetoothManager->InterfaceState() : BLEInterfaceState::None;
    // Scanning and Conecting count as up too: the connecting flag is usually still raised at this
    // point, so InterfaceState may well report Conecting instead of Initialised.
    bool interfaceUp = interfaceState == BLEInterfaceState::Initialised ||
                       interfaceState == BLEInterfaceState::Scanning ||
                       interfaceState == BLEInterfaceState::Conecting;
    if (interfaceUp && OVSettings::WantConnectionRetry &&
        connectionRetryCount < OVSettings::ConnectionRetryMax) {
      ++connectionRetryCount;
      logger.Debug(OV_CTX(connectionRetryCount, OVSettings::ConnectionRetryMax),
                   "Connection retry enabled, retrying.");
      ConnectToDevice(device);
    } else {
      device->ConnectionState = ConnectionState::ConnectionError;
      SetConnecting(false);
    }
    return;
  }
  if (state == ConnectionState::Disconnected) {
    logger.Debug("Already disconnected.");
    return;
  }

  logger.Info(OV_CTX(Address), "Device disconnected.");
  // CountErrorRetry sets both the mark and the state before it disconnects. This branch uses up
  // the mark and returns, so ConnectionError is not overwritten with Disconnected and no reconnect
  // follows.
  if (tasks.abandoned && state == ConnectionState::ConnectionError) {
    // The link this manager dropped after too many BLE errors: the error stays.
    tasks.abandoned = false;
    return;
  }
  // Puts back the sleep timeout that HandleDeviceInfoRead saved when the brush entered the
  // bootloader state.
  if (state == ConnectionState::Bootloader)
    platform::engine::Screen::SetSleepTimeout(deviceManager->ScreenTimeout.load());
  if (auto sink =
          std::dynamic_pointer_cast<IOVApiNotificationSink>(device->Services.Get(OVDevice::ServiceAPIKey))) {
    try {
      sink->AbortOfflineDataRead();
    } catch (const std::exception&) {
      // Nothing to stop.
    }
  }
  if (tasks.preReadyTask.IsValid()) tasks.preReadyTask.Abort();
  device->ConnectionState = ConnectionState::Disconnected;
  FirmwareUpdateStatus update = device->UpdateStatus.load();
  // The same disconnect means two things. In the middle of an upload it is a failure; while
  // Rebooting it is expected, because the brush drops the link to restart, so the manager goes
  // looking for its bootloader.
  if (update == FirmwareUpdateStatus::Updating) {
    device->UpdateStatus = FirmwareUpdateStatus::Failed;
  } else if (update == FirmwareUpdateStatus::Rebooting) {
    StartBootloaderReconnect(device);
  }
  // A brush in ConnectionError had no link up: this is the late end of a failed connect,
  // which must not restart the count of game reconnects (else they would never stop).
  if (state != ConnectionState::ConnectionError) gameplayReconnectionCount = 0;
  ReconnectDuringGameplay(device);
}

void OVConnectionManager::HandleScanningFinished(const DevicePtr& device, const std::any& extraData) {
  if (device->ConnectionState.load() != ConnectionState::Scanning) {
    logger.Warn("Scanning timeout invoked when not scanning, timer error.");
    return;
  }
  // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
  // payload is handled like an empty scan.
  const auto* list = std::any_cast<std::vector<DiscoveredPeripheral>>(&extraData);
  if (!list || list->empty()) {
    logger.Info("No ondavies found.");
    // True means a new scan is already running: the state must stay Scanning and the connecting
    // flag raised, so nothing may be changed after it.
    if (AutoRescan()) return;
    device->ConnectionState = ConnectionState::NotFound;
    SetConnecting(false);
    return;
  }

  const DiscoveredPeripheral& strongest = list->front();
  bool inBootloader = IsBootloaderTag(strongest.Data);
  FirmwareUpdateStatus update = device->UpdateStatus.load();
  // Status and advertisement have to agree. A bootloader tag without an update under way marks the
  // brush Rebooting, so that the later steps treat it as one that needs firmware.
  if (update != FirmwareUpdateStatus::Rebooting && inBootloader) {
    logger.Warn("Strongest ondavi in bootloader mode, action required.");
    device->UpdateStatus = FirmwareUpdateStatus::Rebooting;
  } else if (update == FirmwareUpdateStatus::Rebooting && !inBootloader) {
    logger.Warn("Device with active bootloader not found.");
    // Rebooting was expected but the strongest brush runs its application, so it is passed over
    // rather than connected. Once the rescans are used up, the update status goes back to None and
    // the search ends as NotFound.
    if (AutoRescan()) return;
    device->UpdateStatus = FirmwareUpdateStatus::None;
    device->ConnectionState = ConnectionState::NotFound;
    SetConnecting(false);
    return;
  }

  if (WantMultiplayer() && list->size() >= 2) {
    logger.Debug("Caching scan results.");
    // Stored before this brush connects, so that the second player's GetOndavi can use entry 1
    // while this one takes entry 0.
    CacheScanResults(*list);
  }
  if (device->Address.empty()) {
    device->Address = strongest.Address;
    // Has to come before ConnectToDevice: the connection events look the brush up by address.
    // Clearing scanningDevice afterwards means a stray second scan result finds no device and is
    // only logged.
    deviceManager->RegisterDevice(device);
    scanningDevice.reset();
  }
  ConnectToDevice(device);
}

void OVConnectionManager::HandleConnected(const DevicePtr& device) {
  const std::string& Address = device->Address;
  BrushTasks& tasks = TasksOf(Address);
  ++tasks.connection;
  ++device->LinkCount;
  CloseBootloaderLink(device);  // it served an earlier link
  // A link that came up gets the full number of BLE error retries again, and a leftover abandoned
  // mark must not swallow its next disconnect.
  tasks.errorRetries = 0;
  tasks.abandoned = false;
  // A read task of an earlier connection waits on a service that is being replaced: stop it,
  // and let its report count for nothing.
  if (tasks.readTask.IsValid() && !tasks.readTask.HasEnded()) tasks.readTask.Abort();
  // Raised even when no task was running. A read started for link 1 carries the old number, so its
  // late report can be told from that of link 2.
  ++tasks.readGeneration;
  tasks.readRestartPending = false;

  // New objects for each link, so no callbacks or half-finished reads are carried over from the
  // previous one. They have to be in place before ReadDeviceInfo starts.
  device->Services.Set(OVDevice::ServiceDeviceInfoKey, std::make_shared<OVServiceDeviceInfo>(Address));
  device->Services.Set(OVDevice::ServiceSensorsKey, std::make_shared<OVServiceSensors>(Address));
  logger.Debug(OV_CTX(Address), "Device connected, reading device info.");
  ReadDeviceInfo(device);
}

void OVConnectionManager::HandleDeviceInfoRead(const DevicePtr& device, const std::any& extraData) {
  const auto* held = std::any_cast<std::shared_ptr<DeviceInfo>>(&extraData);
  std::shared_ptr<DeviceInfo> deviceInfo = held ? *held : nullptr;
  // A null result stands for a read that brought nothing. It is started again under the current
  // generation, and the state stays as it was.
  if (!deviceInfo) {
    logger.Debug("DeviceInfo is null, restarting read task.");
    RestartReadDeviceInfo(device, TasksOf(device->Address).readGeneration);
    return;
  }

  const std::string& Address = device->Address;
  const std::string& SerialNumber = deviceInfo->SerialNumber;
  const std::string& ModelNumber = deviceInfo->ModelNumber;
  std::string SoftwareRevision = deviceInfo->SoftwareRevisionText();
  std::string FirmwareRevision = deviceInfo->FirmwareRevisionText();
  logger.Debug(OV_CTX(Address, SerialNumber, ModelNumber, SoftwareRevision, FirmwareRevision),
               "Device info read.");

  // The road follows what the brush reports: a brush in its bootloader offers the bootloader
  // service and no sensor service. Only a link that says neither goes by the status alone.
  const FirmwareUpdateStatus update = device->UpdateStatus.load();
  // The status is only the starting value, which the services found on the link can overrule.
  // Rebooting with a sensor service takes the application road; None with only a bootloader
  // service takes the bootloader road.
  bool bootloaderRoad = update == FirmwareUpdateStatus::Rebooting;
  switch (WhatTheLinkOffers(Address)) {
    case LinkOffers::Bootloader:
      if (update != FirmwareUpdateStatus::Rebooting)
        logger.Warn(OV_CTX(Address), "Connected ondavi in bootloader mode, action required.");
      bootloaderRoad = true;
      break;
    case LinkOffers::Application:
      bootloaderRoad = false;
      break;
    case LinkOffers::Unknown:
      break;
  }
  if (!bootloaderRoad && AwaitsBootloader(update)) {
    // Back in its application (a flashing that left a good image, a restart that never
    // happened): the update is over; the API notifications offer it again if still newer.
    logger.Info(OV_CTX(Address), "Device not in bootloader mode, firmware update ended.");
    device->UpdateStatus = FirmwareUpdateStatus::None;
  }

  if (!bootloaderRoad) {
    // SetDeviceReadyToUse refuses a brush that is not Connected, so this must be stored before the
    // notification chain starts.
    device->ConnectionState = ConnectionState::Connected;
    // The model manager hears of the brush before sensor packets can arrive, because
    // HandleCharacteristicNotification passes those packets on to it.
    modelManager_->StateMachine(device, ConnectionManagerState::DeviceInfoRead, deviceInfo);
    logger.Debug("Enabling sensor notifications.");
    auto sensors = device->Services.Get(OVDevice::ServiceSensorsKey);
    if (!sensors) {
      logger.Warn(OV_CTX(Address), "Device not available anymore.");
      return;
    }
    Weak weak = weak_from_this();
    // Only the sensors are enabled here. The API service follows when HandleNotificationsEnabled
    // sees the sensor characteristic confirmed, so the two requests run one after the other.
    sensors->EnableNotifications(
        [weak](const std::string& address, const std::string& characteristic) {
          PostTo(weak, [address, characteristic](OVConnectionManager& m) {
            m.OnNotificationsEnabled(address, characteristic);
          });
        },
        [weak](const std::string& address, const OVCharacteristicNotification& notification) {
          if (platform::MainThreadDispatcher::IsMainThread()) {
            if (auto self = weak.lock()) self->OnCharacteristicNotification(address, notification);
            return;
          }
          PostTo(weak, [address, notification](OVConnectionManager& m) {
            m.OnCharacteristicNotification(address, notification);
          });
        });
    return;
  }

  // The bootloader road: the brush came back in its bootloader.
  deviceManager->ScreenTimeout = platform::engine::Screen::SleepTimeout();
  deviceManager->ChangeDeviceState(device, ConnectionState::Bootloader);
  OVFirmwareHooks hooks = FirmwareHooksSnapshot();
  std::shared_ptr<OVService> bootloader;
  // An empty hook, a null result or an object that is not an OVService all leave the pointer null,
  // and the brush then stays in Bootloader without a new service.
  if (hooks.CreateBootloaderService)
    bootloader = std::dynamic_pointer_cast<OVService>(hooks.CreateBootloaderService(Address));
  if (bootloader) {
    // The earlier service is closed before it is replaced, since after Set it can no longer be
    // reached through the device.
    CloseBootloaderLink(device);
    device->Services.Set(OVDevice::ServiceBootloaderKey, bootloader);
  } else {
    logger.Warn(OV_CTX(Address), "Bootloader service not available.");
  }
  // Without a firmware manager the answer is false. The connecting flag is lowered in both cases,
  // because the attempt is over once the brush sits in its bootloader; only Ready depends on newer
  // firmware.
  bool newer = deviceManager->FirmwareManager && deviceManager->FirmwareManager->RegisterDevice(device);
  if (!newer) {
    SetConnecting(false);
    return;
  }
  logger.Debug("Newer firmware ready for upload.");
  device->UpdateStatus = FirmwareUpdateStatus::Ready;
  SetConnecting(false);
}

void OVConnectionManager::HandleConnectionTimeout(const DevicePtr& device) {
  const std::string& Address = device->Address;
  logger.Debug(OV_CTX(Address), "Connection timeout fired.");
  ConnectionState state = device->ConnectionState.load();
  // A brush in one of these states has finished connecting, so a late timer must not turn it into
  // an error. Connected is not exempt: its notifications or pre-ready task may still be hanging.
  if (state == ConnectionState::Ready || state == ConnectionState::Bootloader) return;
  logger.Warn("Connection timed out.");
  BrushTasks& tasks = TasksOf(Address);
  if (tasks.preReadyTask.IsValid()) tasks.preReadyTask.Abort();
  device->ConnectionState = ConnectionState::ConnectionError;
  // Lowered before the reconnect below, which requires InterfaceState to be Initialised; a raised
  // flag would be reported as Conecting and block it.
  SetConnecting(false);
  ReconnectDuringGameplay(device);
}

void OVConnectionManager::HandleNotificationsEnabled(const DevicePtr& device,
                                                     const std::shared_ptr<OVService>& api,
                                                     const std::any& extraData) {
  const auto* uuid = std::any_cast<std::string>(&extraData);
  std::string characteristic = uuid ? *uuid : std::string();
  const std::string& Address = device->Address;
  logger.Debug(OV_CTX(Address, characteristic), "Notifications enabled.");

  // The sensor confirmation comes first and starts the API service. A brush without one has
  // nothing left to wait for and becomes ready at once.
  if (platform::ble::SameId(characteristic, OVServiceSensors::SensorsReadUUID)) {
    if (!api) {
      SetDeviceReadyToUse(device);
      return;
    }
    logger.Debug("Enabling API service notifications.");
    Weak weak = weak_from_this();
    api->EnableNotifications(
        [weak](const std::string& address, const std::string& characteristic) {
          PostTo(weak, [address, characteristic](OVConnectionManager& m) {
            m.OnNotificationsEnabled(address, characteristic);
          });
        },
        [weak](const std::string& address, const OVCharacteristicNotification& notification) {
          PostTo(weak, [address, notification](OVConnectionManager& m) {
            m.OnCharacteristicNotification(address, notification);
          });
        });
    return;
  }
  // Second link of the chain: the API characteristic is confirmed. The empty check keeps a missing
  // payload from being compared with the service's id.
  if (api && !characteristic.empty() && platform::ble::SameId(characteristic, api->ReadUUID())) {
    bool newer = deviceManager->FirmwareManager && deviceManager->FirmwareManager->RegisterDevice(device);
    if (newer) {
      logger.Debug("Newer firmware ready for upload.");
      // Set to Available, not Ready, since the brush still runs its application. With two players
      // the status stays as it was, so no update is offered, and the pre-ready task starts either
      // way.
      if (!WantMultiplayer()) device->UpdateStatus = FirmwareUpdateStatus::Available;
    }
    ExecutePreReadyTask(device);
  }
}

void OVConnectionManager::HandleCharacteristicNotification(const DevicePtr& device,
                                                           const std::shared_ptr<OVService>& api,
                                                           std::any& extraData) {
  const auto* notification = std::any_cast<OVCharacteristicNotification>(&extraData);
  if (!notification) return;
  if (platform::ble::SameId(notification->CharacteristicUUID, OVServiceSensors::SensorsReadUUID)) {
    // Moved to avoid copying the packet. `notification` points into extraData and must not be used
    // after this line.
    modelManager_->StateMachine(device, ConnectionManagerState::SensorsNotification, std::move(extraData));
    return;
  }
  if (api && platform::ble::SameId(notification->CharacteristicUUID, api->ReadUUID())) {
    if (auto sink = std::dynamic_pointer_cast<IOVApiNotificationSink>(api))
      sink->OnCharacteristicNotification(device->Address, *notification);
  }
}

bool OVConnectionManager::AutoRescan() {
  // Returns true only if another scan was started. With AutoRescanMax at 2, one search makes up to
  // three scans: the first and two more. An app at Defocused or below does not rescan.
  if (OVCore::AppState() <= Ondavi::AppState::Defocused) return false;
  if (!OVSettings::WantAutoRescan) return false;
  if (autoRescanCount >= OVSettings::AutoRescanMax) return false;
  // Counted before the scan starts, so a result that comes back at once already sees the new
  // number and the rescans cannot go on without end.
  ++autoRescanCount;
  logger.Debug(OV_CTX(autoRescanCount, OVSettings::AutoRescanMax), "Auto rescan enabled, retrying.");
  ScanForOndavies();
  return true;
}

void OVConnectionManager::ReconnectDuringGameplay(const DevicePtr& device) {
  // Exactly Initialised is required, so a running scan or another brush's connect prevents the
  // reconnect, as does an interface that is off or restarting.
  if (!OVCore::BluetoothManager ||
      OVCore::BluetoothManager->InterfaceState() != BLEInterfaceState::Initialised)
    return;
  if (!OVSettings::AutoReconnectDuringGameplay || !InGameplay()) return;
  // The count is reset when an established link is lost, not when a reconnect fails. With a
  // maximum of 3, a brush that stays away is tried three times for each real loss.
  if (gameplayReconnectionCount >= OVSettings::ReconnectDuringGameplayMax) return;
  ++gameplayReconnectionCount;
  logger.Debug(OV_CTX(gameplayReconnectionCount, OVSettings::ReconnectDuringGameplayMax),
               "Reconnecting to device disconnected during gameplay.");
  ConnectToDevice(device);
}

void OVConnectionManager::SetDeviceReadyToUse(const DevicePtr& device) {
  if (!device) return;
  const std::string& Address = device->Address;
  // The local hides the enum of the same name, so the enum has to be written with its namespace in
  // the rest of this function.
  Ondavi::ConnectionState ConnectionState = device->ConnectionState.load();
  if (ConnectionState != Ondavi::ConnectionState::Connected) {
    // The link this step belonged to is gone (or the brush is ready already).
    logger.Debug(OV_CTX(Address, ConnectionState), "Device not connected anymore, not marking it ready.");
    return;
  }
  std::int64_t connectedIn_ms = 0;
  if (timeToConnectTimer) {
    timeToConnectTimer->Stop();
    connectedIn_ms = timeToConnectTimer->ElapsedMilliseconds();
  }
  // Both the calibrator and the update function are optional; without either, the brush becomes
  // ready with the calibration it has.
  if (deviceManager->PressureCalibrator && UpdateCalibrationData)
    UpdateCalibrationData(*deviceManager->PressureCalibrator, device);
  deviceManager->SetSpeedLimits(device, device->MotorMode.load(), -1);
  deviceManager->SetOnlinePressureForce(
      device, device->Peripherals.PressureSensor.PressureThresholdForce.load(), MotorMode::None);
  // Calibration, speed limits and the pressure force are applied first and the model manager is
  // told next, so whoever reacts to the change to Ready meets a brush that is already set up.
  modelManager_->StateMachine(device, ConnectionManagerState::DeviceReady);
  std::string SerialNumber = device->DeviceInfo().SerialNumber;
  logger.Info(OV_CTX(Address, SerialNumber, connectedIn_ms), "Device is ready to use.");
  deviceManager->ChangeDeviceState(device, Ondavi::ConnectionState::Ready);
  SetConnecting(false);
  // A later loss during connecting starts with the full number of retries again.
  connectionRetryCount = 0;
}

// ---- two-player scan cache ----

void OVConnectionManager::CacheScanResults(const std::vector<DiscoveredPeripheral>& list) {
  std::shared_ptr<ScanCache> cache = scanCache_;
  std::unique_ptr<platform::Timer> old;
  {
    std::lock_guard g(cache->m);
    cache->lastScanResults = list;
    old = std::move(cache->timer);
  }
  old.reset();  // stopped outside the lock: its handler takes it
  // Weak, because the cache owns the timer: a strong reference in its handler would form a cycle
  // and keep both alive.
  std::weak_ptr<ScanCache> weakCache = cache;
  auto timer = std::make_unique<platform::Timer>(
      [weakCache] {
        auto c = weakCache.lock();
        if (!c) return;
        logger.Debug("Clearing cached scan results.");
        std::lock_guard g(c->m);
        c->lastScanResults.clear();
      },
      CachedScanResultsMs, false);
  timer->Start();
  // Taken a second time because the old timer had to be stopped without the lock. The new list is
  // already stored, so it can be used before the timer is in place.
  std::lock_guard g(cache->m);
  cache->timer = std::move(timer);
}

std::vector<OVConnectionManager::DiscoveredPeripheral> OVConnectionManager::TakeCachedScanResults() {
  std::lock_guard g(scanCache_->m);
  std::vector<DiscoveredPeripheral> out;
  // The swap empties the cache in the same locked step, so one scan serves a single second player
  // and an old list is not used twice.
  out.swap(scanCache_->lastScanResults);
  return out;
}

// ---- BLE errors ----

bool OVConnectionManager::CountErrorRetry(const DevicePtr& device) {
  BrushTasks& tasks = TasksOf(device->Address);
  // Read and subscribe errors share this count. With ErrorRetryMax at 3, errors one to three
  // return true and the caller repeats its operation; the fourth gives the brush up.
  if (tasks.errorRetries < ErrorRetryMax) {
    ++tasks.errorRetries;
    return true;
  }
  const std::string& Address = device->Address;
  int errorRetries = tasks.errorRetries;
  logger.Warn(OV_CTX(Address, errorRetries), "Too many BLE errors, giving up on the device.");
  // The mark and ConnectionError are both set before Disconnect, since the resulting event may be
  // handled at once and HandleDisconnected needs the two together to keep the error.
  tasks.abandoned = true;
  if (tasks.readTask.IsValid()) tasks.readTask.Abort();
  if (tasks.preReadyTask.IsValid()) tasks.preReadyTask.Abort();
  device->ConnectionState = ConnectionState::ConnectionError;
  SetConnecting(false);
  Disconnect(device);
  return false;
}

void OVConnectionManager::OnCharacteristicReadFailed() {
  std::string lastDevice = LastDevice();
  std::string lastService = LastService();
  DevicePtr device = FindDevice(lastDevice);
  std::shared_ptr<OVService> service = FindService(device, lastService);
  if (!service) {
    // Built for the log entry only and never thrown: a brush or service that has gone just ends
    // the retry.
    std::out_of_range failure("No service '" + lastService + "' on device '" + lastDevice + "'.");
    logger.Warn(failure, OV_CTX(lastDevice), "Device not available anymore.");
    return;
  }
  // Errors still on their way after the brush was given up are ignored; otherwise they would use
  // the retry count again and disconnect a second time.
  if (device->ConnectionState.load() == ConnectionState::ConnectionError && TasksOf(lastDevice).abandoned)
    return;
  if (!CountErrorRetry(device)) return;
  const std::string& Address = device->Address;
  int errorRetries = TasksOf(lastDevice).errorRetries;
  logger.Debug(OV_CTX(Address, lastService, errorRetries), "Characteristic read failed, retrying.");
  service->ReadCharacteristic();
}

void OVConnectionManager::OnNotificationsEnablingFailed() {
  std::string lastDevice = LastDevice();
  std::string lastService = LastService();
  DevicePtr device = FindDevice(lastDevice);
  std::shared_ptr<OVService> service = FindService(device, lastService);
  if (!service) return;
  if (device->ConnectionState.load() == ConnectionState::ConnectionError && TasksOf(lastDevice).abandoned)
    return;
  if (!CountErrorRetry(device)) return;
  const std::string& Address = device->Address;
  logger.Warn(OV_CTX(Address, lastService), "Notification enabling failed, retrying.");
  Weak weak = weak_from_this();
  // Passes the same pair of callbacks as the first attempt, so a confirmation goes to
  // HandleNotificationsEnabled and the chain continues from there, whether the sensor or the API
  // service had failed.
  service->EnableNotifications(
      [weak](const std::string& address, const std::string& characteristic) {
        PostTo(weak, [address, characteristic](OVConnectionManager& m) {
          m.OnNotificationsEnabled(address, characteristic);
        });
      },
      [weak](const std::string& address, const OVCharacteristicNotification& notification) {
        PostTo(weak, [address, notification](OVConnectionManager& m) {
          m.OnCharacteristicNotification(address, notification);
        });
      });
}

}  // namespace Ondavi
