/*
 * Keeps the registry of known brushes and coordinates connecting, the download of stored sessions
 * and firmware updates, using helper managers made by hooks. GetOndavi files a new brush under
 * tmpAddressKey; RegisterDevice later moves it to its own address, once it has taken over what an
 * earlier brush leaves to it. A firmware update starts from UpdateStatus Ready and runs as a
 * numbered attempt tied to one link, and FinishUpdateAttempt drops reports whose attempt or link
 * has been superseded. Separate mutexes guard the registry, the recent list, the timers and the
 * attempts.
 */
#include "device/link/ov_device_manager.h"

#include <stdexcept>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/link/ov_bluetooth_manager.h"
#include "platform/engine/application.h"
#include "platform/tasks/task_distributor.h"
#include "platform/tasks/timer.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.OVDeviceManager"};

std::mutex& HooksMutex() {
  static std::mutex m;
  return m;
}

// Calls `fn(manager)` while the manager lives: through a weak reference when the manager is
// owned by a shared pointer, else directly.
template <class F>
std::function<void()> WhileAlive(OVDeviceManager* manager, F fn) {
  std::weak_ptr<OVDeviceManager> weak = manager->weak_from_this();
  // Recorded now because an expired reference alone could not tell, later on, a destroyed manager
  // from one that never had a shared owner.
  bool shared = !weak.expired();
  return [weak, shared, manager, fn] {
    if (!shared) {
      fn(*manager);
      return;
    }
    // The locked pointer also keeps the manager alive until fn returns.
    if (auto self = weak.lock()) fn(*self);
  };
}
}  // namespace

OVDeviceManagerHooks& OVDeviceManager::Hooks() {
  static OVDeviceManagerHooks hooks;
  return hooks;
}

void OVDeviceManager::InstallCoreHooks() {
  auto& hooks = OVCore::ManagerHooks();
  // Shared ownership is what makes weak_from_this usable, so deferred work can notice that the
  // manager is gone.
  hooks.CreateDeviceManager = [] { return std::make_shared<OVDeviceManager>(); };
  hooks.UpdateDeviceManager = [](OVDeviceManager& manager) { manager.Update(); };
  hooks.BluetoothManagerReplaced = [](OVDeviceManager& manager) {
    if (manager.ConnectionManager) manager.ConnectionManager->BluetoothManagerReplaced();
  };
}

OVDeviceManager::OVDeviceManager() {
  {
    // The manager works on its own copy of the hooks; changes made to Hooks() after this point do
    // not reach it.
    std::lock_guard g(HooksMutex());
    hooks_ = Hooks();
  }
  firmwareHooks_ = FirmwareHooksSnapshot();

  // The order binds: the connection manager hooks the BLE interface, the firmware store
  // loads its lists and asks for a fetch.
  if (hooks_.CreateConnectionManager) ConnectionManager = hooks_.CreateConnectionManager(*this);
  if (firmwareHooks_.CreateFirmwareManager) FirmwareManager = firmwareHooks_.CreateFirmwareManager();
  if (hooks_.CreatePressureCalibrator) PressureCalibrator = hooks_.CreatePressureCalibrator();
  if (ConnectionManager) {
    // These callbacks hold a plain pointer, as weak_from_this yields nothing inside a constructor.
    // They must not be called once the manager is destroyed.
    ConnectionManager->SetMotorStateCallbacks(
        [this](const std::shared_ptr<OVDevice>& device) { OnMotorTurnedOn(device); },
        [this](const std::shared_ptr<OVDevice>& device) { OnMotorTurnedOff(device); });
  }
  // Files left from an earlier run are uploaded too.
  OVBackend::RegisterFolderForUpload(OfflineSessionsDir, OVBackend::Endpoint::OFFLINE_SESSIONS);
}

OVDeviceManager::~OVDeviceManager() {
  std::map<std::string, std::shared_ptr<platform::Timer>> old;
  {
    std::lock_guard g(timersMutex);
    // Taking the timers out first means that Stop runs without timersMutex held, so a timer
    // callback that needs this mutex cannot deadlock with it.
    old.swap(timers);
  }
  for (auto& [key, timer] : old)
    if (timer) timer->Stop();
}

void OVDeviceManager::Update() {
  if (FirmwareManager && FirmwareManager->ShouldFetchFirmware()) FirmwareManager->FetchFirmwareUpdates();
}

// ---- registry ----

std::shared_ptr<OVDevice> OVDeviceManager::GetOndavi(const std::string& address) {
  // A missing Bluetooth manager counts as state None and is therefore refused like an interface
  // that is not initialised.
  BLEInterfaceState InterfaceState =
      OVCore::BluetoothManager ? OVCore::BluetoothManager->InterfaceState() : BLEInterfaceState::None;
  if (InterfaceState != BLEInterfaceState::Initialised) {
    logger.Error(OV_CTX(InterfaceState), "Can't obtain ondavi.");
    return nullptr;
  }
  Ondavi::AppState AppState = OVCore::AppState();
  // Relies on the order of the enum: Defocused and the states before it refuse the request.
  if (AppState <= Ondavi::AppState::Defocused) {
    logger.Error(OV_CTX(AppState), "Can't obtain ondavi.");
    return nullptr;
  }

  std::shared_ptr<OVDevice> device;
  std::string key;
  {
    std::lock_guard g(devicesMutex_);
    // An empty address asks for a new brush. An address that is not in the registry is treated the
    // same way, and is not stored in the new device here.
    auto it = address.empty() ? devices.end() : devices.find(address);
    if (it == devices.end()) {
      device = std::make_shared<OVDevice>();
      // Replaces an earlier brush still waiting under the temporary key, so at most one unfiled
      // brush exists at a time.
      devices[tmpAddressKey] = device;
      key = tmpAddressKey;
    } else {
      device = it->second;
      key = address;
    }
  }
  logger.Info(LogContext().Add("address", key), "Getting ondavi.");

  std::optional<std::string> connected;
  // Called with devicesMutex_ released, so the connection manager may come back into the registry
  // from here.
  if (ConnectionManager) connected = ConnectionManager->GetOndavi(device);
  // Looked up again rather than returning device, because the brush may be filed under another key
  // by now. The result is null when nothing is filed under the returned address.
  return GetDevice(connected ? *connected : key);
}

std::shared_ptr<OVDevice> OVDeviceManager::GetDevice(const std::string& address) const {
  std::lock_guard g(devicesMutex_);
  auto it = devices.find(address);
  return it == devices.end() ? nullptr : it->second;
}

// Moves the brush waiting under tmpAddressKey to the address of device. Without a waiting brush
// nothing happens, so a repeated call for a brush already filed is harmless.
void OVDeviceManager::RegisterDevice(const std::shared_ptr<OVDevice>& device) {
  if (!device) return;
  {
    std::lock_guard g(devicesMutex_);
    if (!devices.count(tmpAddressKey)) return;
  }
  if (device->Address.empty() || device->Address == tmpAddressKey) {
    const std::string& Address = device->Address;
    logger.Warn(OV_CTX(Address), "Can't register a device without an address.");
    return;
  }
  // Both steps must come before the move: they find the new brush under tmpAddressKey, and the
  // second also needs the earlier brush still filed under the same address. They lock
  // devicesMutex_ themselves, so it is not held here.
  HandoverStats(device);
  PreservePressureThresholdForce(device);

  std::shared_ptr<OVDevice> replaced;  // released outside the lock
  std::lock_guard g(devicesMutex_);
  auto it = devices.find(tmpAddressKey);
  // Checked a second time because the lock was released in between and the waiting brush may have
  // been moved or dropped.
  if (it == devices.end()) return;
  std::shared_ptr<OVDevice> filed = std::move(it->second);
  devices.erase(it);
  // Creates an empty slot for a new address; for a known one the slot holds the earlier brush,
  // which is moved to replaced.
  auto& slot = devices[device->Address];
  replaced = std::move(slot);
  slot = std::move(filed);
}

// Lets a brush that connects during a game continue the recordings and statistics of an earlier
// one. With A then B in the recent list, single player picks B. In multiplayer B itself continues
// B, while a third brush C continues A, the second-latest entry. In multiplayer with only B
// listed, C continues nothing.
void OVDeviceManager::HandoverStats(const std::shared_ptr<OVDevice>& device) {
  if (!InGameplay()) return;
  std::vector<std::string> recent = RecentlyConnected();
  std::string chosen;
  if (!WantMultiplayer()) {
    if (recent.empty()) return;
    chosen = recent.back();
  } else if (!recent.empty() && device->Address == recent.back()) {
    chosen = recent.back();
  } else if (recent.size() >= 2) {
    chosen = recent[recent.size() - 2];
  } else {
    return;
  }

  std::shared_ptr<OVDevice> previous = GetDevice(chosen);
  if (!previous) {
    const std::string& Address = device->Address;
    std::out_of_range failure("The given key '" + chosen + "' was not present in the dictionary.");
    logger.Warn(failure, OV_CTX(Address), "Device not available anymore.");
    return;
  }
  std::shared_ptr<OVDevice> unfiled = GetDevice(tmpAddressKey);
  if (!unfiled) return;
  logger.Debug(LogContext()
                   .Add("newAddress", device->Address)
                   .Add("Address", previous->Address)
                   .Add("SerialNumber", previous->DeviceInfo().SerialNumber),
               "Preserving sensors data and stats.");
  // The pointers are shared, not copied: both device objects refer to the same recorders and
  // statistics afterwards, and those made for the new brush are let go.
  unfiled->DataCollector = previous->DataCollector;
  unfiled->PressureCollector = previous->PressureCollector;
  unfiled->SessionStats = previous->SessionStats;
}

// Carries the threshold over when a known address gets a new device object, which would otherwise
// start with its own initial value.
void OVDeviceManager::PreservePressureThresholdForce(const std::shared_ptr<OVDevice>& device) {
  std::shared_ptr<OVDevice> unfiled = GetDevice(tmpAddressKey);
  std::shared_ptr<OVDevice> earlier = GetDevice(device->Address);
  // An address seen for the first time has no earlier object, and a device that is already the
  // filed one has nothing to copy.
  if (!unfiled || !earlier || unfiled == earlier) return;
  float force = earlier->Peripherals.PressureSensor.PressureThresholdForce.load();
  logger.Debug(OV_CTX(force), "Preserving pressure threshold force.");
  unfiled->Peripherals.PressureSensor.PressureThresholdForce.store(force);
}

void OVDeviceManager::ChangeDeviceState(const std::shared_ptr<OVDevice>& device, Ondavi::ConnectionState state) {
  if (!device) return;
  // Reaching Connected itself does not enter the recent list, only a state after it does. The list
  // is updated before the new state becomes visible.
  if (state > Ondavi::ConnectionState::Connected) UpdateRecentlyConencted(device);
  device->ConnectionState = state;
}

void OVDeviceManager::UpdateRecentlyConencted(const std::shared_ptr<OVDevice>& device) {
  if (!device) return;
  std::lock_guard g(recentMutex_);
  // Removing the address first keeps each one in the list once, with the latest at the end: A, B
  // and then A again gives B, A. HandoverStats depends on this order.
  std::erase(recentlyConnected, device->Address);
  recentlyConnected.push_back(device->Address);
}

void OVDeviceManager::Disconnect(const std::shared_ptr<OVDevice>& device) {
  if (ConnectionManager) ConnectionManager->Disconnect(device);
}

void OVDeviceManager::FocusLost() {
  logger.Debug("Clearing device connection states.");
  // Devices() returns a copy of the map, so the registry is not locked during the loop. Clearing
  // the states also ends the link wait in FinishUpdateAttempt.
  for (auto& [address, device] : Devices()) device->ConnectionState = Ondavi::ConnectionState::None;
  if (FirmwareManager) FirmwareManager->Deinitialise();
  if (ConnectionManager) ConnectionManager->Deinitialise();
}

std::map<std::string, std::shared_ptr<OVDevice>> OVDeviceManager::Devices() const {
  std::lock_guard g(devicesMutex_);
  return devices;
}

std::vector<std::string> OVDeviceManager::RecentlyConnected() const {
  std::lock_guard g(recentMutex_);
  return recentlyConnected;
}

// ---- brush kinds ----

bool OVDeviceManager::ModelBeginsWithAny(const std::string& modelNumber, const std::vector<std::string>& prefixes) {
  if (modelNumber.empty()) return false;
  for (const auto& prefix : prefixes)
    if (modelNumber.starts_with(prefix)) return true;
  return false;
}

// The model number is read from the device info service at each call, so the answer is false until
// that service is there and can change afterwards.
bool OVDeviceManager::IsElectric(const OVDevice* device) {
  return device && ModelBeginsWithAny(device->DeviceInfo().ModelNumber, ModelsElectric);
}

bool OVDeviceManager::IsAdults(const OVDevice* device) {
  return device && ModelBeginsWithAny(device->DeviceInfo().ModelNumber, ModelsAdults);
}

bool OVDeviceManager::IsPlatform3(const OVDevice* device) {
  return device && ModelBeginsWithAny(device->DeviceInfo().ModelNumber, ModelsPlatform3);
}

// ---- offline sessions ----

void OVDeviceManager::GetOfflineData(const std::shared_ptr<OVDevice>& device, OfflineDataAction action, bool fast,
                                     bool forceAll) {
  std::shared_ptr<IOVServiceAPI> api =
      device ? device->Services.GetAs<IOVServiceAPI>(OVDevice::ServiceAPIKey) : nullptr;
  if (!api) {
    std::string address = device ? device->Address : std::string();
    logger.Debug(OV_CTX(address), "Offline data not available, can't find device or API service.");
    return;
  }
  // Remembered before the request below changes it; OnOfflineDataReadDone puts this value back.
  ScreenTimeout = platform::engine::Screen::SleepTimeout();
  OVCore::RunOnMainThread([] { platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep); });
  logger.Debug(OV_CTX(fast), "Reading offline data.");

  std::weak_ptr<OVDeviceManager> weak = weak_from_this();
  bool shared = !weak.expired();
  api->ReadOfflineData(
      [weak, shared, this, device, action](const std::vector<OfflineBrushingSession>& sessions, bool error) {
        // The returned flag tells the reader whether the sessions were saved, which is a different
        // matter from whether the read succeeded.
        if (!shared) return OnOfflineDataReadDone(device, sessions, error, action);
        if (auto self = weak.lock()) return self->OnOfflineDataReadDone(device, sessions, error, action);
        // Nobody left to save them.
        if (action) action(sessions, error);
        return false;
      },
      fast, forceAll);
}

// Completes a read: restores the screen time-out, stores the sessions and then informs the caller.
// A failed save shows only in the return value, since action receives the error flag of the read
// alone.
bool OVDeviceManager::OnOfflineDataReadDone(const std::shared_ptr<OVDevice>& device,
                                            const std::vector<OfflineBrushingSession>& sessions, bool error,
                                            const OfflineDataAction& action) {
  int timeout = ScreenTimeout.load();
  OVCore::RunOnMainThread([timeout] { platform::engine::Screen::SetSleepTimeout(timeout); });
  bool saved = false;
  if (error) {
    logger.Debug("Offline data read failed.");
  } else if (OnOfflineDataRead(device, sessions)) {
    // Only once every session is safely on disk: a session that could not be written
    // keeps the brush reporting stored sessions, and the download keeps its memory.
    device->AreOfflineSessionsAvailable = false;
    saved = true;
  }
  // Called last, so the action already sees the updated AreOfflineSessionsAvailable.
  if (action) action(sessions, error);
  return saved;
}

float OVDeviceManager::OfflineDataRetrievalProgress(const std::shared_ptr<OVDevice>& device) const {
  auto api = device ? device->Services.GetAs<IOVServiceAPI>(OVDevice::ServiceAPIKey) : nullptr;
  return api ? api->OfflineDataDownloadProgress() : 0.0f;
}

// ---- firmware update ----

bool OVDeviceManager::RebootToBootloader(const std::shared_ptr<OVDevice>& device) {
  // The order of the tests matters: the firmware check runs only with a device and a firmware
  // manager present.
  if (!device || !FirmwareManager || !FirmwareManager->CheckFirmwareBeforeUpdate(device)) {
    logger.Warn("Can't start bootloader, no newer firmware available locally.");
    return false;
  }

  // Decide the road before anything changes: a brush that can receive no reboot request
  // keeps its status.
  std::shared_ptr<IOVBootloaderService> bootloader;
  std::shared_ptr<IOVServiceAPI> api;
  // Platform 3 brushes get their request through a bootloader service made for the address, the
  // others through the API service they already have.
  if (IsPlatform3(device)) {
    if (firmwareHooks_.CreateBootloaderService) bootloader = firmwareHooks_.CreateBootloaderService(device->Address);
  } else {
    api = device->Services.GetAs<IOVServiceAPI>(OVDevice::ServiceAPIKey);
  }
  if (!bootloader && !api) {
    const std::string& Address = device->Address;
    logger.Warn(OV_CTX(Address), "Can't start bootloader, no service to send the request.");
    return false;
  }

  const std::string& Address = device->Address;
  logger.Debug(OV_CTX(Address), "Rebooting to bootloader.");
  // Set before the request goes out, so a reaction of the brush finds the status already at
  // Rebooting.
  device->UpdateStatus = FirmwareUpdateStatus::Rebooting;
  if (bootloader) {
    // The write waits for a confirmation that arrives on the main thread: never wait here.
    platform::TaskDistributor::Dispatch([bootloader](std::stop_token) { bootloader->StartBootloader(); });
  } else {
    api->StartBootloader();
  }
  // True means that the request was handed over, not that the brush has restarted.
  return true;
}

bool OVDeviceManager::UpdateOndaviFirmware(const std::shared_ptr<OVDevice>& device, bool autoReconnect) {
  // Rebooting is not enough: the status must have reached Ready, and it leaves Ready below, so a
  // second call during an update is refused.
  if (!device || device->UpdateStatus.load() != FirmwareUpdateStatus::Ready) {
    logger.Warn("Can't start firmware update, device not in bootloader mode.");
    return false;
  }
  if (!FirmwareManager) {
    logger.Warn("Can't start firmware update, no firmware store.");
    return false;
  }
  const std::string Address = device->Address;
  // A new attempt: an earlier worker still running on this brush is told to stop, and its
  // report no longer counts.
  platform::TaskHandle previous;
  std::uint64_t attempt = 0;
  {
    std::lock_guard g(attemptsMutex_);
    UpdateAttempt& a = attempts_[Address];
    previous = a.task;
    // The counter is shared by all brushes, so an id identifies one attempt across the whole
    // registry.
    attempt = ++lastAttempt_;
    // The link count is stored with the id, so a later reconnect of the same brush can be
    // recognised when the report comes.
    a = UpdateAttempt{attempt, device->LinkCount.load(), {}, false};
  }
  // Aborted only after the new record is in place, so whatever the old worker reports now carries
  // an outdated id. The mutex is free because that report needs it.
  if (previous.IsValid() && !previous.HasEnded()) previous.Abort();

  platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep);
  logger.Debug(OV_CTX(Address, autoReconnect), "Starting firmware update.");
  // Set before the worker starts; afterwards it could overwrite the result of an update that ends
  // at once.
  device->UpdateStatus = FirmwareUpdateStatus::Updating;

  std::weak_ptr<OVDeviceManager> weak = weak_from_this();
  bool shared = !weak.expired();
  platform::TaskHandle task = FirmwareManager->StartFirmwareUpdate(
      device,
      [weak, shared, this, attempt](const std::string& address, bool success, bool reconnect) {
        if (!shared) {
          FinishUpdateAttempt(address, success, reconnect, attempt);
        } else if (auto self = weak.lock()) {
          self->FinishUpdateAttempt(address, success, reconnect, attempt);
        }
      },
      autoReconnect);
  {
    std::lock_guard g(attemptsMutex_);
    auto it = attempts_.find(Address);
    // The worker was started without the lock, so a newer attempt may own the record by now. Its
    // task handle must not be replaced by this one.
    if (it != attempts_.end() && it->second.id == attempt) it->second.task = task;
  }
  return true;
}

float OVDeviceManager::FirmwareUpdateProgress(const std::shared_ptr<OVDevice>& device) const {
  auto bootloader = device ? device->Services.GetAs<IOVBootloaderService>(OVDevice::ServiceBootloaderKey) : nullptr;
  return bootloader ? bootloader->UploadProgress() : 0.0f;
}

// An attempt counts as running until its report is in. The wait for the link to drop comes after
// the report and is no longer included.
bool OVDeviceManager::IsFirmwareUpdateRunning(const std::shared_ptr<OVDevice>& device) const {
  if (!device) return false;
  std::lock_guard g(attemptsMutex_);
  auto it = attempts_.find(device->Address);
  return it != attempts_.end() && !it->second.reported;
}

// Guards deferred steps against acting on a later state of the brush. If attempt 4 began on link
// 2, the answer turns false as soon as attempt 5 is recorded or the brush connects a third time.
bool OVDeviceManager::IsCurrentAttempt(const std::shared_ptr<OVDevice>& device, std::uint64_t attempt,
                                       std::uint64_t link) const {
  std::lock_guard g(attemptsMutex_);
  auto it = attempts_.find(device->Address);
  // Zero stands for no recorded attempt, so a report made without one still matches itself.
  const std::uint64_t current = it == attempts_.end() ? 0 : it->second.id;
  return current == attempt && device->LinkCount.load() == link;
}

// Passing 0 binds the report to whichever attempt is recorded for the address at that moment.
void OVDeviceManager::OnUpdateFinished(const std::string& address, bool success, bool autoReconnect) {
  FinishUpdateAttempt(address, success, autoReconnect, 0);
}

// Settles the status of an attempt, then drops, watches or re-establishes the link. It can block
// its caller for about UpdateFinishedLinkTimeout, while the steps that touch the connection are
// handed to the main thread.
void OVDeviceManager::FinishUpdateAttempt(const std::string& address, bool success, bool autoReconnect,
                                          std::uint64_t attempt) {
  std::shared_ptr<OVDevice> device = GetDevice(address);
  if (!device) return;
  std::uint64_t link = 0;
  {
    // Held across the checks and the status write, so no newer attempt can be recorded between
    // them.
    std::lock_guard g(attemptsMutex_);
    auto it = attempts_.find(address);
    if (attempt == 0) attempt = it == attempts_.end() ? 0 : it->second.id;
    if (it != attempts_.end() && it->second.id != attempt) {
      // A newer attempt has started since: this worker's outcome says nothing about it.
      logger.Debug(OV_CTX(address), "Report of an earlier firmware update attempt ignored.");
      return;
    }
    link = it == attempts_.end() ? device->LinkCount.load() : it->second.link;
    if (device->LinkCount.load() != link) {
      // The brush has connected again since the attempt began; that link has its own state.
      logger.Debug(OV_CTX(address), "Firmware update report of an earlier link ignored.");
      // The attempt is over even though its outcome is ignored; without this
      // IsFirmwareUpdateRunning would stay true.
      if (it != attempts_.end()) it->second.reported = true;
      return;
    }
    // The attempt's own end. A link drop during the flashing has already set Failed; the
    // worker's outcome replaces it (the image may have been complete when the link fell).
    device->UpdateStatus = success ? FirmwareUpdateStatus::Success : FirmwareUpdateStatus::Failed;
    if (it != attempts_.end()) it->second.reported = true;
  }
  // Decides what follows. A failure with the link up requests a disconnect, and a failure without
  // autoReconnect then ends here. A success with the link up is watched even when no reconnect is
  // wanted.
  const bool linkUp = device->ConnectionState.load() > Ondavi::ConnectionState::Connected;
  if (!success && linkUp) {
    OVCore::RunOnMainThread(WhileAlive(this, [device, attempt, link](OVDeviceManager& m) {
      // Checked again on the main thread, since a new attempt or link may have begun while this
      // step was queued.
      if (m.IsCurrentAttempt(device, attempt, link)) m.Disconnect(device);
    }));
  }
  // After a success the brush restarts into its new firmware and drops the link; a brush
  // whose link stays up is still in its bootloader, so the link is watched either way.
  if (!autoReconnect && !(success && linkUp)) return;

  // The wait ends with the link, with focus loss (which clears every state), with a newer
  // attempt or link, with a stop of this task, or after UpdateFinishedLinkTimeout.
  auto& clock = platform::Clock::Default();
  // The deadline is fixed once, so the polling rounds share one time budget.
  const auto deadline = clock.Now() + UpdateFinishedLinkTimeout;
  while (device->ConnectionState.load() > Ondavi::ConnectionState::Connected) {
    if (OVCore::AppState() <= Ondavi::AppState::Defocused) return;
    if (!IsCurrentAttempt(device, attempt, link)) return;
    // On time-out a failed update gives up, while a successful one may be offered again from the
    // main thread.
    if (clock.Now() >= deadline) {
      if (!success) {
        logger.Warn(OV_CTX(address), "Link still up after the firmware update, not reconnecting.");
        return;
      }
      OVCore::RunOnMainThread(WhileAlive(this, [device, attempt, link](OVDeviceManager& m) {
        if (!m.IsCurrentAttempt(device, attempt, link)) return;
        // Only a brush still in its bootloader can be offered the update again; any other state
        // means it has moved on.
        if (device->ConnectionState.load() != Ondavi::ConnectionState::Bootloader) return;
        const std::string& Address = device->Address;
        logger.Warn(OV_CTX(Address), "Brush still in its bootloader after the firmware update.");
        // As for a brush that comes back in its bootloader: offered again when a newer image
        // is stored (its firmware revision is still the one it had).
        if (m.FirmwareManager && m.FirmwareManager->RegisterDevice(device)) {
          logger.Debug("Newer firmware ready for upload.");
          device->UpdateStatus = FirmwareUpdateStatus::Ready;
        }
      }));
      return;
    }
    // An aborted sleep means this task was told to stop, and then no reconnect is queued either.
    if (clock.SleepFor(UpdateFinishedPollInterval) == platform::WaitStatus::Aborted) return;
  }
  // Without autoReconnect the wait served only to notice a brush that stays in its bootloader.
  if (!autoReconnect) return;
  OVCore::RunOnMainThread(WhileAlive(this, [device, address, attempt, link](OVDeviceManager& m) {
    // Someone else (a screen, a game reconnect) is connecting it already: leave that be.
    if (!m.IsCurrentAttempt(device, attempt, link)) return;
    if (device->ConnectionState.load() >= Ondavi::ConnectionState::Scanning) return;
    // The loop also ends when focus loss clears the state; GetOndavi then refuses by itself while
    // the app is defocused.
    m.GetOndavi(address);
  }));
}

}  // namespace Ondavi
