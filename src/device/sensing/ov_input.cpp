/*
 * Gives the game one place to connect the players' brushes, read their state, send commands and
 * gather statistics per frame. Brushes sit in slots guarded by slotsMutex_, player n in slot n -
 * 1; Initialise empties them, ScanAndConnect fills them and a finished Bluetooth shutdown empties
 * them again. Update notes addresses and serial numbers, so that a reconnect can find the same
 * brush and players keep their own. Focus drives the life cycle: OnDefocused shuts Bluetooth down,
 * and OnFocused waits for that on a worker before Initialise runs again on the main thread.
 * Session and firmware calls go on to OVInputSession.
 */
#include "device/sensing/ov_input.h"

#include <nlohmann/json.hpp>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_service_api.h"
#include "device/sensing/ov_input_session.h"
#include "device/sensing/ov_numeric.h"
#include "device/sensing/ov_pressure_calibrator.h"
#include "device/sensing/ov_statistics.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVInput"};
  return logger;
}

void WarnPlayerOutOfRange(int player) {
  const int minPlayer = OVInput::MinPlayer;
  const int maxPlayer = OVInput::MaxPlayerCount;
  Log().Warn(OV_CTX(player, minPlayer, maxPlayer), "Player out of range.");
}

BLEInterfaceState InterfaceState() {
  auto manager = OVCore::BluetoothManager;
  return manager ? manager->InterfaceState() : BLEInterfaceState::None;
}

// A missing brush reads as None, so callers can compare states without a null test of their own.
ConnectionState StateOf(const std::shared_ptr<OVDevice>& device) {
  return device ? device->ConnectionState.load() : ConnectionState::None;
}

bool IsReady(const std::shared_ptr<OVDevice>& device) { return StateOf(device) == ConnectionState::Ready; }

bool IsReadyOrBootloader(const std::shared_ptr<OVDevice>& device) {
  ConnectionState state = StateOf(device);
  return state == ConnectionState::Ready || state == ConnectionState::Bootloader;
}

// The side as a column of the statistics: a value outside None to Right counts as None.
BrushingDirection KnownSide(BrushingDirection side) {
  int v = static_cast<int>(side);
  return v >= 0 && v <= 4 ? side : BrushingDirection::None;
}

}  // namespace

// ---- life ----

OVInput::~OVInput() {
  // A worker may still be polling for the Bluetooth shutdown. It is told to stop here as well as
  // in OnDestroy, under the lock that guards the handle.
  std::lock_guard g(taskMutex_);
  if (waitForDeinitialiseTask.IsValid() && !waitForDeinitialiseTask.HasEnded())
    waitForDeinitialiseTask.Abort();
}

// The first component to wake registers itself as OVCore::Input, and a later one has itself
// destroyed. The name is copied before that because the log line after it still needs it.
void OVInput::Awake() {
  Log().Debug("OVInput awake.");
  OVInput* current = OVCore::Input.Get();
  if (!current) {
    OVCore::Input = OVComponentRef<OVInput>(this, this);
    return;
  }
  if (current == this) return;
  platform::engine::GameObject* host = gameObject();
  std::string name = host ? host->Name() : std::string();
  // Only this component goes when its object also carries the live one (the core's object).
  if (host && current->gameObject() != host) {
    platform::engine::Destroy(host);
  } else {
    platform::engine::Destroy(this);
  }
  Log().Error("Duplicate {0} has been deleted!", name);
}

// Destruction can be pending while Start or Update is still called on a duplicate. Either mark
// counts, the component's own or that of its object.
bool OVInput::Discarded() const {
  return DestroyPending() || (gameObject() && gameObject()->DestroyPending());
}

void OVInput::Start() {
  if (Discarded()) return;  // a duplicate on its way out
  Log().Debug("OVInput started.");
  isStarted = true;
  Initialise();
}

void OVInput::OnDestroy() {
  std::lock_guard g(taskMutex_);
  if (waitForDeinitialiseTask.IsValid() && !waitForDeinitialiseTask.HasEnded())
    waitForDeinitialiseTask.Abort();
}

// Before Start has run this does nothing, and while the interface is still initialising it empties
// the slots but adds no second request. Setting devicesExist_ is what lets SetSlot store brushes
// and Update go past its early return. The serial numbers in ondaviID are kept, which lets Update
// recognise swapped brushes after a reconnect during a game.
void OVInput::Initialise() {
  if (!isStarted) {
    Log().Debug("OVInput not started yet.");
    return;
  }
  Log().Debug("OVInput initialising.");
  shared_->appInFocus = true;
  ovInputFocused = true;
  {
    std::lock_guard g(slotsMutex_);
    devices = {};
    ondaviAddress = {};
    devicesExist_ = true;
  }
  auto manager = OVCore::BluetoothManager;
  if (!manager) {
    Log().Warn("BluetoothManager is null.");
    return;
  }
  if (manager->InterfaceState() == BLEInterfaceState::Initialising) {
    Log().Debug("BluetoothManager already initialising.");
    return;
  }
  platform::engine::ObjectRef<OVInput> self(this);
  // The callback may come after this component is gone, so it holds an ObjectRef and looks the
  // component up again.
  manager->Initialise([self] {
    if (OVInput* input = self.Get()) input->ScanAndConnect(1, "");
  });
}

// ---- slots ----

std::shared_ptr<OVDevice> OVInput::GetOndavi(int player) const {
  // Takes a player number and logs a warning when it is out of range. Slot takes the zero-based
  // index and stays silent.
  if (!PlayerInRange(player)) {
    WarnPlayerOutOfRange(player);
    return nullptr;
  }
  return Slot(player - 1);
}

std::shared_ptr<OVDevice> OVInput::Slot(int index) const {
  std::lock_guard g(slotsMutex_);
  if (index < 0 || index >= MaxPlayerCount) return nullptr;
  return devices[static_cast<std::size_t>(index)];
}

void OVInput::SetSlot(int index, std::shared_ptr<OVDevice> device) {
  std::lock_guard g(slotsMutex_);
  // Until Initialise has set devicesExist_, a brush handed in here is not stored.
  if (index < 0 || index >= MaxPlayerCount || !devicesExist_) return;
  devices[static_cast<std::size_t>(index)] = std::move(device);
}

bool OVInput::DevicesExist() const {
  std::lock_guard g(slotsMutex_);
  return devicesExist_;
}

void OVInput::ClearCachedOndaviIDs() {
  Log().Debug("Clearing cached IDs.");
  std::lock_guard g(slotsMutex_);
  ondaviID = {};
}

void OVInput::CacheSerialNumber(int player) {
  if (!PlayerInRange(player)) {
    WarnPlayerOutOfRange(player);
    return;
  }
  // GetSerial goes through Slot, which takes slotsMutex_ itself, so it has to run before the lock
  // below; a plain mutex must not be locked twice by one thread.
  std::string SerialNumber = GetSerial(player);
  {
    std::lock_guard g(slotsMutex_);
    ondaviID[static_cast<std::size_t>(player - 1)] = SerialNumber;
  }
  Log().Trace(OV_CTX(player, SerialNumber), "Caching serial number.");
}

// Acts once the player's brush is Ready. It notes the serial number if none is cached, then uses
// up the autoconnectOtherPlayer flag to start the other player's connection, so Update can call it
// each frame and still make one attempt. Update raises the flag again when neither brush is past
// Connecting.
void OVInput::TryAutoconnectOtherPlayer(int player) {
  if (!PlayerInRange(player)) {
    WarnPlayerOutOfRange(player);
    return;
  }
  if (!IsReady(Slot(player - 1))) return;
  bool cached;
  {
    std::lock_guard g(slotsMutex_);
    cached = !ondaviID[static_cast<std::size_t>(player - 1)].empty();
  }
  if (!cached) CacheSerialNumber(player);
  if (autoconnectOtherPlayer) {
    autoconnectOtherPlayer = false;
    // With two players, player 1 gives 2 + 1 - 1 = 2 and player 2 gives 2 + 1 - 2 = 1.
    int otherPlayer = MaxPlayerCount + 1 - player;
    Log().Debug(OV_CTX(otherPlayer), "Auto-connecting other player.");
    ConnectOndavi(otherPlayer, false);
  }
}

// ---- connections ----

void OVInput::ScanAndConnect(int player, const std::string& address) {
  // One search at a time: a running scan, or a brush still connecting in either of the two slots,
  // ends the call before the slot is touched.
  if (!PlayerInRange(player)) {
    WarnPlayerOutOfRange(player);
    return;
  }
  if (InterfaceState() == BLEInterfaceState::Scanning) {
    Log().Warn("Already scanning, can scan only once at a time.");
    return;
  }
  if (StateOf(Slot(0)) == ConnectionState::Connecting || StateOf(Slot(1)) == ConnectionState::Connecting) {
    Log().Warn("Already connecting, wait until device is ready.");
    return;
  }
  Log().Debug(OV_CTX(player), "Requesting ondavi from manager.");
  auto manager = OVCore::DeviceManager;
  std::shared_ptr<OVDevice> device = manager ? manager->GetOndavi(address) : nullptr;
  // Stored even when null, so a request that yields no brush empties the slot.
  SetSlot(player - 1, device);
  // A brush taken into a slot starts muted while pressure feedback is switched off.
  if (!pressureFeedbackEnabled && device) device->Peripherals.PressureSensor.Mute();
}

ConnectionState OVInput::GetConnectionState(int player) const { return StateOf(GetOndavi(player)); }

void OVInput::ConnectOndavi(int player, bool reconnect) {
  if (!PlayerInRange(player)) {
    WarnPlayerOutOfRange(player);
    return;
  }
  // Interface and connection states are compared by their order, so a new enum value in the wrong
  // place changes which calls pass. States below Scanning may connect; Scanning and those above it
  // only log.
  if (InterfaceState() < BLEInterfaceState::Initialised) {
    Log().Warn("BLE interface not initialised.");
    return;
  }
  ConnectionState state = GetConnectionState(player);
  if (state < ConnectionState::Scanning) {
    Log().Debug(OV_CTX(player), "Connecting ondavi.");
    std::string address;
    if (reconnect) {
      std::lock_guard g(slotsMutex_);
      address = ondaviAddress[static_cast<std::size_t>(player - 1)];
    }
    ScanAndConnect(player, address);
  } else if (state == ConnectionState::Scanning) {
    Log().Debug("Already scanning.");
  } else {
    Log().Debug("Already connected.");
  }
}

void OVInput::DisconnectOndavi(int player) {
  std::shared_ptr<OVDevice> device = GetOndavi(player);
  if (!device) return;
  if (device->ConnectionState.load() < ConnectionState::Ready) {
    Log().Debug(OV_CTX(player), "Already disconnected.");
    return;
  }
  Log().Debug(OV_CTX(player), "Disconnecting ondavi.");
  if (auto manager = OVCore::DeviceManager) manager->Disconnect(device);
}

void OVInput::ToggleOndavi(int player) {
  std::shared_ptr<OVDevice> device = GetOndavi(player);
  if (!device) return;
  if (device->ConnectionState.load() < ConnectionState::Connected) {
    Log().Debug(OV_CTX(player), "Toggling connection on.");
    ConnectOndavi(player, false);
  } else {
    Log().Debug(OV_CTX(player), "Toggling connection off.");
    DisconnectOndavi(player);
  }
}

void OVInput::DisconnectAll() {
  Log().Debug("Disconnecting all devices.");
  if (auto manager = OVCore::BluetoothManager) manager->DisconnectAll();
}

void OVInput::SetWantMultiplayer(bool value) {
  if (value == wantMultiplayer.load()) return;
  wantMultiplayer = value;
  if (!value) {
    Log().Info("Switching to single-player mode.");
    DisconnectOndavi(2);
    return;
  }
  Log().Info("Switching to multi-player mode.");
  // The flag is raised and the old serial numbers are dropped first, then player 1 is connected if
  // needed. Once player 1 is Ready, now or later, the TryAutoconnectOtherPlayer call in Update
  // goes on to player 2.
  autoconnectOtherPlayer = true;
  ClearCachedOndaviIDs();
  if (GetConnectionState(1) <= ConnectionState::Connecting) ConnectOndavi(1, false);
}

bool OVInput::IsBluetoothOn() const { return InterfaceState() > BLEInterfaceState::Restarting; }

// ---- getters ----

std::string OVInput::GetAddress(int player) const {
  auto device = GetOndavi(player);
  return device ? device->Address : std::string();
}

BrushingDirection OVInput::GetDirection(int player) const {
  auto device = GetOndavi(player);
  // A brush that dropped out of Ready keeps its last side; the games must not count it.
  return IsReady(device) ? device->BrushingDirection : BrushingDirection::None;
}

BrushingSpeed OVInput::GetSpeed(int player) const {
  auto device = GetOndavi(player);
  return device ? device->BrushingSpeed : BrushingSpeed::None;
}

// A disabled or muted sensor gives None here, whatever class the brush itself holds.
// UpdateSessionStats asks the brush directly and does not go through these two tests.
BrushingPressure OVInput::GetPressure(int player) const {
  auto device = GetOndavi(player);
  if (!device) return BrushingPressure::None;
  const OVPressure& detector = device->Peripherals.PressureSensor;
  if (!detector.IsEnabled() || detector.IsMuted()) return BrushingPressure::None;
  return device->BrushingPressure();
}

int OVInput::GetPressureRaw(int player) const {
  auto device = GetOndavi(player);
  if (!IsReady(device) || !OVDeviceManager::IsElectric(device)) return 0;
  return device->GetMotorCurrentRaw();
}

int OVInput::GetSpeedRaw(int player) const {
  auto device = GetOndavi(player);
  if (!IsReady(device) || !OVDeviceManager::IsElectric(device)) return 0;
  // Thousandths of the smoothed dynamics, cut toward zero: 0.25 gives 250 and 0.1999 gives 199.
  return sensing::TruncToInt(device->BrushingPrediction.dynamicsFiltered * 1000.0f);
}

std::shared_ptr<OVStatistics> OVInput::GetSessionStats(int player) const {
  auto device = GetOndavi(player);
  // Callers get an object in each case. This empty one belongs to no brush, so nothing added to it
  // reaches a session.
  if (!device || !device->SessionStats) return std::make_shared<OVStatistics>();
  return device->SessionStats;
}

std::string OVInput::GetSerial(int player) const {
  auto device = GetOndavi(player);
  return device ? device->DeviceInfo().SerialNumber : std::string();
}

std::optional<DeviceInfo> OVInput::GetDeviceInfo(int player) const {
  auto device = GetOndavi(player);
  if (!IsReadyOrBootloader(device)) return std::nullopt;
  return device->DeviceInfo();
}

BatteryLevel OVInput::GetBatteryLevel(int player) const {
  auto device = GetOndavi(player);
  return device ? device->Peripherals.Battery.Level() : BatteryLevel::None;
}

bool OVInput::IsPlatform3(int player) const { return OVDeviceManager::IsPlatform3(GetOndavi(player)); }

bool OVInput::IsElectric(int player) const { return OVDeviceManager::IsElectric(GetOndavi(player)); }

bool OVInput::IsAdults(int player) const { return OVDeviceManager::IsAdults(GetOndavi(player)); }

// The device manager decides when there is one; without it the brush's own flags do. A null brush
// has no features, so callers that test this need no null check of their own.
bool OVInput::HasFeatures(const std::shared_ptr<OVDevice>& device, DeviceFeatures features) const {
  if (!device) return false;
  if (auto manager = OVCore::DeviceManager) return manager->AreFeaturesAvailable(device, features);
  return AnyFlag(device->DeviceFeatures.load(), features);
}

bool OVInput::AreFeaturesAvailable(DeviceFeatures features, int player) const {
  return HasFeatures(GetOndavi(player), features);
}

MotorMode OVInput::GetMotorMode(int player) const {
  auto device = GetOndavi(player);
  return device ? device->MotorMode.load() : MotorMode::None;
}

bool OVInput::IsMotorRunning(int player) const {
  if (GameplayDisabledByOverlay && GameplayDisabledByOverlay()) return false;
  auto device = GetOndavi(player);
  return IsReady(device) && OVDeviceManager::IsElectric(device) && device->IsMotorRunning();
}

// ---- device commands ----

void OVInput::SetMotorMode(MotorMode mode, int player) {
  auto device = GetOndavi(player);
  auto manager = OVCore::DeviceManager;
  // A request for a brush that is not Ready or lacks the feature is dropped without a log line;
  // SetOfflineNotifications does the same.
  if (!manager || !IsReady(device) || !HasFeatures(device, DeviceFeatures::MotorModes)) return;
  manager->SetMotorMode(device, mode);
}

void OVInput::SetOfflineNotifications(OfflineVibrationNotifications notifications, int player) {
  auto device = GetOndavi(player);
  auto manager = OVCore::DeviceManager;
  if (!manager || !IsReady(device) || !HasFeatures(device, DeviceFeatures::OfflineNotifications)) return;
  manager->SetOfflineNotifications(device, notifications);
}

void OVInput::SetLed(const OVColor& color, int duration, int player, bool blink, int blinksPerSec) {
  auto device = GetOndavi(player);
  auto manager = OVCore::DeviceManager;
  if (!manager || !HasFeatures(device, DeviceFeatures::LedEffects)) return;
  OVColor colour = color;
  // The worker may run after this call has returned, so the lambda owns copies; its shared_ptr
  // keeps the brush alive even if the slot is emptied meanwhile.
  platform::TaskDistributor::Dispatch(
      [manager, device, colour, duration, blink, blinksPerSec](std::stop_token) {
        manager->SetLed(device, colour, duration, blink, blinksPerSec);
      });
}

void OVInput::SetManualSectorLedControl(bool manual, int player) {
  if (auto device = GetOndavi(player)) device->ManualSectorLightsControl = manual;
}

void OVInput::SetSectorLed(BrushingDirection side, int player) {
  auto device = GetOndavi(player);
  // SetManualSectorLedControl(true) has to come first; without it the request is ignored.
  if (!HasFeatures(device, DeviceFeatures::SectorLeds) || !device->ManualSectorLightsControl.load()) return;
  device->Peripherals.Leds.SetSectorLed(side);
}

// ActivateDeploymentMode below takes the same steps: brush Ready, feature present, service found,
// then the call on a worker, so that this thread does not wait for it.
void OVInput::ActivateAirplaneMode(int player) {
  auto device = GetOndavi(player);
  if (!IsReady(device) || !HasFeatures(device, DeviceFeatures::AirplaneMode)) return;
  auto api = device->Services.GetAs<OVServiceAPI>(OVDevice::ServiceAPIKey);
  if (!api) return;
  platform::TaskDistributor::Dispatch([api](std::stop_token) { api->ActivateAirplaneMode(); });
}

void OVInput::ActivateDeploymentMode(int player) {
  auto device = GetOndavi(player);
  if (!IsReady(device) || !HasFeatures(device, DeviceFeatures::DeploymentMode)) return;
  auto api = device->Services.GetAs<OVServiceAPI>(OVDevice::ServiceAPIKey);
  if (!api) return;
  platform::TaskDistributor::Dispatch([api](std::stop_token) { api->ActivateDeploymentMode(); });
}

// ---- per frame ----

void OVInput::Update() {
  if (Discarded()) return;
  // Both helpers are created again when they are gone, because the focus handling and the device
  // commands hand work to them.
  if (!platform::MainThreadDispatcher::Exists()) {
    Log().Trace("Respawning main thread dispatcher.");
    platform::MainThreadDispatcher::Create();
  }
  if (!platform::TaskDistributor::Exists()) {
    Log().Trace("Respawning task distributor.");
    platform::TaskDistributor::Create();
  }
  if (!DevicesExist()) return;

  // The address of each player's brush, for a later reconnect to the same brush.
  for (int i = 0; i < MaxPlayerCount; ++i) {
    auto device = Slot(i);
    // An empty address or tmpAddressKey would overwrite the one a reconnect needs, so the last
    // usable address stays.
    if (!IsReady(device) || device->Address.empty() || device->Address == OVDeviceManager::tmpAddressKey)
      continue;
    std::lock_guard g(slotsMutex_);
    ondaviAddress[static_cast<std::size_t>(i)] = device->Address;
  }

  if (wantMultiplayer) {
    // Neither brush is past Connecting, so the automatic connection is armed again. Cached serial
    // numbers are dropped only outside gameplay; during a game they remain the record of which
    // player had which brush.
    if (GetConnectionState(1) <= ConnectionState::Connecting &&
        GetConnectionState(2) <= ConnectionState::Connecting) {
      autoconnectOtherPlayer = true;
      bool anyCached;
      {
        std::lock_guard g(slotsMutex_);
        anyCached = !ondaviID[0].empty() || !ondaviID[1].empty();
      }
      if (!inGameplay && anyCached) ClearCachedOndaviIDs();
    }
    TryAutoconnectOtherPlayer(1);
    TryAutoconnectOtherPlayer(2);
    // player2connected makes this a single check per reconnect; OnFocused lowers it again.
    if (inGameplay && IsReady(Slot(0)) && IsReady(Slot(1)) && !player2connected) {
      player2connected = true;
      std::string SerialNew1 = GetSerial(1);
      std::string SerialNew2 = GetSerial(2);
      std::string SerialOld1, SerialOld2;
      {
        std::lock_guard g(slotsMutex_);
        SerialOld1 = ondaviID[0];
        SerialOld2 = ondaviID[1];
      }
      Log().Trace(OV_CTX(SerialNew1, SerialNew2, SerialOld1, SerialOld2),
                  "Devices reconnected in multiplayer mode.");
      // Example: the cache holds A for player 1 and B for player 2, and the brushes come back as B
      // and A. Old 1 equals new 2, so the slots are exchanged and each player has the earlier
      // brush again. One match is enough, which also covers a pair in which the other brush is a
      // new one.
      if (SerialOld1 == SerialNew2 || SerialOld2 == SerialNew1) {
        Log().Debug("Swapping devices.");
        {
          // Only the slots change places under this lock; the serial cache is refreshed after its
          // release, since CacheSerialNumber takes the lock itself. ondaviAddress follows in the
          // address loop of the next Update.
          std::lock_guard g(slotsMutex_);
          std::swap(devices[0], devices[1]);
        }
        CacheSerialNumber(1);
        CacheSerialNumber(2);
      }
    }
  }

  if (inGameplay) UpdateSessionStats();
  UpdateFeedback();

  if (platform::engine::Input::GetKeyUp(platform::engine::KeyCode::Escape)) ESCAPE = true;
}

// Adds the frame time to one side column per brush. A 0.02 s frame on the side Left adds 0.02 to
// left and 0 to the other four, so the five side times together grow by the frame time. Brushes
// that are not Ready add nothing.
void OVInput::UpdateSessionStats() {
  const float dt = platform::engine::Time::DeltaTime();
  for (int i = 0; i < MaxPlayerCount; ++i) {
    auto device = Slot(i);
    if (!IsReady(device) || !device->SessionStats) continue;
    OVStatistics& stats = *device->SessionStats;
    const BrushingDirection side = KnownSide(device->BrushingDirection);
    stats.UpdateBrushingDirectionTimes(
        side == BrushingDirection::None ? dt : 0.0f, side == BrushingDirection::Left ? dt : 0.0f,
        side == BrushingDirection::Right ? dt : 0.0f, side == BrushingDirection::Up ? dt : 0.0f,
        side == BrushingDirection::Down ? dt : 0.0f);
    const BrushingSpeed speed = device->BrushingSpeed;
    if (speed == BrushingSpeed::Slow || speed == BrushingSpeed::Good || speed == BrushingSpeed::Fast)
      stats.UpdateBrushingSpeedTimes(speed == BrushingSpeed::Slow ? dt : 0.0f,
                                     speed == BrushingSpeed::Good ? dt : 0.0f,
                                     speed == BrushingSpeed::Fast ? dt : 0.0f);
    const BrushingPressure pressure = device->BrushingPressure();
    // The two tests exclude each other, so a frame is booked at most once: High in the last
    // argument and Good in the one before it, under the side chosen above.
    if (pressure == BrushingPressure::High) stats.UpdateBrushingPressureTimes(side, 0.0f, 0.0f, dt);
    if (pressure == BrushingPressure::Good) stats.UpdateBrushingPressureTimes(side, 0.0f, dt, 0.0f);
  }
}

void OVInput::UpdateFeedback() {
  auto manager = OVCore::DeviceManager;
  if (!manager) return;
  for (int player = MinPlayer; player <= MaxPlayerCount; ++player) {
    auto device = Slot(player - 1);
    if (!IsReady(device) || !OVDeviceManager::IsElectric(device) || !IsMotorRunning(player)) continue;
    // While an effect block holds, a request would only start a worker that finds the block;
    // skip it here so a brush pressing hard does not cost a thread per frame. The worker
    // still tests and blocks in one step, so two requests never both play.
    if (!manager->AreMotorEffectsUnblocked(device)) continue;
    // Pressure and speed are tested apart, so one frame can ask for both effects. Muting the
    // sensor holds back the pressure effect but not the one for speed.
    const OVPressure& detector = device->Peripherals.PressureSensor;
    if (!detector.IsMuted() && device->BrushingPressure() == BrushingPressure::High)
      manager->ActivateOverPressureEffect(device);
    if (device->BrushingSpeed == BrushingSpeed::Fast)
      manager->ActivateOverActivityEffect(device, OverActivityPeriod);
  }
}

// ---- text fields ----

void OVInput::RegisterField(std::optional<std::vector<OVInputFieldRef>>& list, const OVInputFieldRef& field) {
  if (!field.field || !field.isFocused) {
    Log().Warn("Input field not registered, no field given.");
    return;
  }
  std::lock_guard g(fieldsMutex_);
  if (!list) list.emplace();
  // Duplicates are found by the field itself, not by its callback, so registering a field again
  // keeps the first isFocused.
  for (const auto& known : *list) {
    if (known.field == field.field) {
      Log().Debug("Input field already registered.");
      return;
    }
  }
  Log().Debug("Registering input field.");
  list->push_back(field);
}

void OVInput::RegisterInputField(const OVTextInputField& field) { RegisterField(ifList, field); }

void OVInput::RegisterInputField(const OVRichTextInputField& field) { RegisterField(ifListTMP, field); }

// Copies both lists under the lock and calls isFocused after releasing it, so a callback that
// registers a field does not wait for a lock its own thread holds. The result also stays in
// inputInFocus, which OnApplicationPause reads later.
bool OVInput::InputFieldCheck() {
  inputInFocus = false;
  std::vector<OVInputFieldRef> fields;
  {
    std::lock_guard g(fieldsMutex_);
    if (ifList) fields.insert(fields.end(), ifList->begin(), ifList->end());
    if (ifListTMP) fields.insert(fields.end(), ifListTMP->begin(), ifListTMP->end());
  }
  for (const auto& f : fields) {
    if (f.field && f.isFocused()) {
      inputInFocus = true;
      break;
    }
  }
  return inputInFocus;
}

// ---- focus, pause, quit ----

void OVInput::OnApplicationFocus(bool focusStatus) { StartCoroutine(FocusChanged(focusStatus)); }

// Runs as a coroutine because a loss of focus may have to wait before it takes effect. appInFocus
// changes at once, so the worker started by OnFocused sees the loss without that wait. With a text
// field in focus nothing further happens, neither shutdown nor restart.
platform::engine::Coroutine OVInput::FocusChanged(bool focusStatus) {
  bool appInFocus = shared_->appInFocus.load();
  if (focusStatus == appInFocus) {
    Log().Warn(OV_CTX(appInFocus, focusStatus),
               "Focus notification fired without a change of the focus status.");
    co_return;
  }
  shared_->appInFocus = focusStatus;
  if (InputFieldCheck()) {
    Log().Debug("Input field in focus.");
    co_return;
  }
  Log().Debug("App {0}.", focusStatus ? "focused" : "defocused");
  if (focusStatus) {
    OnFocused();
    co_return;
  }
  if (OVCore::AppStatePrevious() != AppState::Paused) {
    Log().Debug("Delaying defocus.");
    // Real time keeps the wait independent of the engine's time scale. If the app is back at
    // Started or above afterwards, the shutdown is cancelled; an OnFocused that came during the
    // wait has returned at once, because ovInputFocused was still true.
    co_await platform::engine::WaitForSecondsRealtime(DefocusDelayMs / 1000.0);
  }
  if (OVCore::AppState() < AppState::Started) {
    OnDefocused();
  } else {
    Log().Debug("Defocus cancelled.");
  }
}

// Brushes are disconnected and both managers hear of the lost focus before the interface is shut
// down. The slots keep their brushes until the Deinitialise callback; without a BluetoothManager
// they are not emptied here.
void OVInput::OnDefocused() {
  ovInputFocused = false;
  Log().Debug("Defocused.");
  if (auto backend = OVCore::Backend) backend->Deinitialise();
  DisconnectAll();
  if (auto manager = OVCore::DeviceManager) manager->FocusLost();
  auto bluetooth = OVCore::BluetoothManager;
  if (!bluetooth) return;
  bluetooth->FocusLost();
  platform::engine::ObjectRef<OVInput> self(this);
  bluetooth->Deinitialise([self] {
    OVInput* input = self.Get();
    if (!input) return;
    Log().Debug("Clearing ondavi devices.");
    std::lock_guard g(input->slotsMutex_);
    input->devices = {};
  });
}

void OVInput::OnFocused() {
  if (ovInputFocused) return;
  ovInputFocused = true;
  player2connected = false;
  autoconnectOtherPlayer = true;
  if (auto backend = OVCore::Backend) backend->Deinitialise();
  {
    // A waiter left from an earlier focus change is told to stop before a new one starts, so that
    // two of them do not both ask for Initialise.
    std::lock_guard g(taskMutex_);
    if (waitForDeinitialiseTask.IsValid() && !waitForDeinitialiseTask.HasEnded()) {
      Log().Debug("Aborting wait for deinitialise task.");
      waitForDeinitialiseTask.Abort();
    }
    waitForDeinitialiseTask = {};
  }

  // The component may be destroyed while the worker waits. The worker therefore gets the shared
  // flag, which outlives the component, and an ObjectRef that is resolved only on the main thread.
  std::shared_ptr<Shared> shared = shared_;
  platform::engine::ObjectRef<OVInput> self(this);
  platform::TaskHandle task = platform::TaskDistributor::Dispatch(
      WaitForDeinitialiseTaskName, 0, [shared, self](std::stop_token stop) {
        auto deviceManager = OVCore::DeviceManager;
        if (deviceManager) {
          auto& clock = platform::Clock::Default();
          while (InterfaceState() > BLEInterfaceState::Deinitialised) {
            // Losing focus again ends the wait, and with it the upload and the calibration fetch
            // further down.
            if (stop.stop_requested() || !shared->appInFocus.load()) {
              Log().Warn("Failed waiting for Bluetooth deinitialisation, killing task.");
              return;
            }
            if (clock.SleepFor(DeinitialisePollInterval, stop) == platform::WaitStatus::Aborted) {
              Log().Warn("Failed waiting for Bluetooth deinitialisation, killing task.");
              return;
            }
          }
          if (clock.SleepFor(ReinitialiseDelay, stop) == platform::WaitStatus::Aborted) return;
          if (shared->appInFocus.load()) {
            // The slots are replaced on the main thread, where the per-frame step reads them.
            platform::MainThreadDispatcher::Enqueue([self, shared] {
              // Focus can go while this step sits in the queue, so the flag is tested a second
              // time.
              OVInput* input = self.Get();
              if (input && shared->appInFocus.load()) input->Initialise();
            });
          }
        } else {
          Log().Warn("DeviceManager is null.");
        }
        // Reached even when Initialise was not queued, as without a device manager or when focus
        // went during the last delay.
        if (auto backend = OVCore::Backend) backend->TryUploadNow();
        if (deviceManager && deviceManager->PressureCalibrator)
          deviceManager->PressureCalibrator->FetchCalibrationData();
      });
  std::lock_guard g(taskMutex_);
  waitForDeinitialiseTask = task;
}

platform::TaskHandle OVInput::WaitForDeinitialiseTaskHandle() const {
  std::lock_guard g(taskMutex_);
  return waitForDeinitialiseTask;
}

void OVInput::OnApplicationPause(bool paused) {
  if (paused) {
    Log().Debug("App paused.");
    // FocusChanged leaves the brushes connected while a text field has focus, so pausing is what
    // disconnects them then.
    if (inputInFocus) DisconnectAll();
  } else {
    Log().Debug("App resumed.");
  }
}

void OVInput::OnApplicationQuit() { DisconnectAll(); }

// ---- the session half ----

void OVInput::SetInGameplay(bool value) { OVInputSession::SetInGameplay(*this, value); }
// The methods from here to the end hold no logic of their own: OVInputSession does the work, in
// most cases on the component passed as first argument. A change in behaviour belongs there, a
// change of signature in both.
void OVInput::SetProfileID(const std::string& profileID, int player, bool isName) {
  OVInputSession::SetProfileID(*this, profileID, player, isName);
}
void OVInput::SetCustomSensorsField(const std::string& key, const nlohmann::ordered_json& value, int player) {
  OVInputSession::SetCustomSensorsField(*this, key, value, player);
}
// Without this overload a float would turn into a JSON value and widen to double on the way in;
// this form hands it over unchanged.
void OVInput::SetCustomSensorsField(const std::string& key, float value, int player) {
  OVInputSession::SetCustomSensorsField(*this, key, value, player);
}
void OVInput::SetTargetSessionDuration(int duration) {
  OVInputSession::SetTargetSessionDuration(*this, duration);
}
std::string OVInput::GetSensorsJSON(int player) { return OVInputSession::GetSensorsJSON(*this, player); }
void OVInput::SetPressureFeedback(bool enable) { OVInputSession::SetPressureFeedback(*this, enable); }
bool OVInput::CalibratePressureThreshold(int time, int player, std::function<void(float)> onFinished) {
  return OVInputSession::CalibratePressureThreshold(*this, time, player, std::move(onFinished));
}
void OVInput::SetOnlinePressureThresholdForce(float force, int player) {
  OVInputSession::SetOnlinePressureThresholdForce(*this, force, player);
}
void OVInput::SetOnlineSpeedThreshold(int limit, int player) {
  OVInputSession::SetOnlineSpeedThreshold(*this, limit, player);
}
void OVInput::SetOnlinePressureThreshold(int limit, int player) {
  OVInputSession::SetOnlinePressureThreshold(*this, limit, player);
}
// The calibration queries by serial number involve no player or slot, so this one and the next two
// do not pass the component.
bool OVInput::IsOnlinePressureCalibrationDataAvailable(const std::string& serialNumber) const {
  return OVInputSession::IsOnlinePressureCalibrationDataAvailable(serialNumber);
}
int OVInput::GetOnlinePressureClaibrationProgress(const std::string& serialNumber) const {
  return OVInputSession::GetOnlinePressureClaibrationProgress(serialNumber);
}
std::string OVInput::GetOnlinePressureClaibrationTip(const std::string& serialNumber) const {
  return OVInputSession::GetOnlinePressureClaibrationTip(serialNumber);
}
bool OVInput::IsNewerFirmwareAvailable() { return OVInputSession::IsNewerFirmwareAvailable(*this); }
bool OVInput::RebootToBootloader() { return OVInputSession::RebootToBootloader(*this); }
bool OVInput::UpdateOndaviFirmware(bool autoReconnect) {
  return OVInputSession::UpdateOndaviFirmware(*this, autoReconnect);
}
float OVInput::FirmwareUpdateProgress() { return OVInputSession::FirmwareUpdateProgress(*this); }
FirmwareUpdateStatus OVInput::GetFirmwareUpdateStatus(int player) {
  return OVInputSession::GetFirmwareUpdateStatus(*this, player);
}
bool OVInput::IsOfflineDataAvailable(int player) {
  return OVInputSession::IsOfflineDataAvailable(*this, player);
}
void OVInput::RetrieveOfflineData(
    int player, std::function<void(const std::vector<OfflineBrushingSession>& sessions, bool error)> action,
    bool fast, bool forceAll) {
  OVInputSession::RetrieveOfflineData(*this, player, std::move(action), fast, forceAll);
}
float OVInput::OfflineDataRetrievalProgress(int player) {
  return OVInputSession::OfflineDataRetrievalProgress(*this, player);
}

}  // namespace Ondavi
