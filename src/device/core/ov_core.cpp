/*
 * Brings the device layer up on one engine object and drives it each frame. Initialise adds an
 * OVCore component to a host; Awake claims the single instance, settles the Android-dependent
 * settings and lets the hooks create the managers; Start records the main thread; Update runs
 * Pump. Shared state sits in CoreState and in static slots, so it outlasts a single component.
 * RunOnMainThread runs work at once, queues it with the dispatcher or parks it in the one-entry
 * slot that Pump empties. The hooks must be filled before Awake, because a manager whose hook is
 * empty then is not created.
 */
#include "device/core/ov_core.h"

#include <exception>

#include "device/core/ov_engine_bridge.h"
#include "device/core/ov_log_collector.h"
#include "device/core/ov_settings.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/engine.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVCore"};
  return logger;
}

// Process-wide state of the facade; never destroyed (worker threads may still hand work
// over while the process ends).
struct CoreState {
  std::mutex m;  // guards instance, accountID, appState, appStatePrevious and the hooks
  OVCore* instance = nullptr;
  std::string accountID;
  AppState appState = AppState::None;
  AppState appStatePrevious = AppState::None;
  OVCoreManagerHooks hooks;

  // False until Start has run; until then IsOnMainThread answers false on every thread, the main
  // one included.
  std::atomic<bool> mainThreadKnown{false};
  std::atomic<std::thread::id> mainThread{};

  // The update-loop slot: action, argument and flag change together under slotMutex.
  std::mutex slotMutex;
  std::function<void(const std::any&)> runInUpdateLoop;
  std::any runInUpdateLoopObject;
  bool shouldRunInUpdateLoop = false;
};

CoreState& C() {
  static CoreState* state = new CoreState;
  return *state;
}

// Hands out a copy so that hooks are called without the mutex held. A hook may itself ask for
// AppState() or AccountID(), which lock the same non-recursive mutex.
OVCoreManagerHooks Hooks() {
  std::lock_guard g(C().m);
  return C().hooks;
}

// Strips only line ends at the tail: "1.2\r\n" becomes "1.2", while blanks and inner line breaks
// stay.
std::string TrimTrailingNewlines(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  return text;
}

}  // namespace

// ---- statics ----

OVCore* OVCore::Instance() {
  std::lock_guard g(C().m);
  return C().instance;
}

// The reference is used without the lock, so fill it before other threads or a running core read
// the hooks.
OVCoreManagerHooks& OVCore::ManagerHooks() { return C().hooks; }

// Replaces the whole set: a hook left empty in the argument is empty afterwards, even if it was
// filled before.
void OVCore::SetManagerHooks(OVCoreManagerHooks hooks) {
  std::lock_guard g(C().m);
  C().hooks = std::move(hooks);
}

AppState OVCore::AppState() {
  std::lock_guard g(C().m);
  return C().appState;
}

AppState OVCore::AppStatePrevious() {
  std::lock_guard g(C().m);
  return C().appStatePrevious;
}

void OVCore::ChangeAppState(Ondavi::AppState state) {
  {
    std::lock_guard g(C().m);
    // Setting the same state twice makes previous and current equal: Started, Focused, Focused
    // ends with Focused in both.
    C().appStatePrevious = C().appState;
    C().appState = state;
  }
  Log().Debug(LogContext().Add("AppState", state), "App state changed.");
}

std::string OVCore::AccountID() {
  std::lock_guard g(C().m);
  return C().accountID;
}

void OVCore::SetAccountID(const std::string& value) {
  std::string old;
  {
    std::lock_guard g(C().m);
    old = C().accountID;
    C().accountID = value;
  }
  const std::string& accountID = value;
  Log().Debug(OV_CTX(accountID), "Setting AccountID.");
  if (value != old) {
    const std::string& oldID = old;
    Log().Debug(OV_CTX(oldID, accountID), "AccountID changed.");
    // Restarts log collection only for a changed id. The new id is already stored and the lock
    // released, so code run by the restart can read AccountID().
    OVLogCollector::Disable();
    OVLogCollector::Enable();
  }
}

std::string OVCore::Version() {
  auto text = coredetail::EngineLoadTextResource("version");
  if (!text) {
    Log().Warn("Version resource not available, error during build process.");
    return "Unknown";
  }
  return TrimTrailingNewlines(std::move(*text));
}

// The two secrets are read on each access and never pass through a log call.
std::string OVCore::ACCESS_KEY() {
  auto text = coredetail::EngineLoadTextResource("access_key");
  if (!text) {
    Log().Warn("Access key not available, can't connect to backend.");
    return "";
  }
  return TrimTrailingNewlines(std::move(*text));
}

std::string OVCore::ACCESS_SECRET() {
  auto text = coredetail::EngineLoadTextResource("access_secret");
  if (!text) {
    Log().Warn("Access secret not available, can't connect to backend.");
    return "";
  }
  return TrimTrailingNewlines(std::move(*text));
}

bool OVCore::IsOnMainThread() {
  auto& c = C();
  return c.mainThreadKnown.load() && c.mainThread.load() == std::this_thread::get_id();
}

// Without an attached input component or a check hook the answer is false, so work handed over in
// a low app state is dropped.
bool OVCore::InputFieldAcceptsInput() {
  OVInput* input = Input.Get();
  if (!input) return false;
  auto hooks = Hooks();
  return hooks.InputFieldCheck && hooks.InputFieldCheck(*input);
}

// ---- hand-over to the main thread ----

void OVCore::RunInUpdateLoop(std::any obj, std::function<void(const std::any&)> action) {
  auto& c = C();
  std::lock_guard g(c.slotMutex);
  c.runInUpdateLoop = std::move(action);
  c.runInUpdateLoopObject = std::move(obj);
  c.shouldRunInUpdateLoop = true;
}

void OVCore::RunOnMainThread(std::function<void()> action) {
  if (!action) return;
  // The comparison relies on the declaration order of the AppState values; a value inserted below
  // Defocused also blocks hand-overs. The state is checked at hand-over, not again when queued
  // work runs.
  if (AppState() <= Ondavi::AppState::Defocused && !InputFieldAcceptsInput()) return;
  // The inner lambda copies the action because it outlives this call. The slot holds one entry, so
  // a second fallback before the next frame replaces the first.
  auto hold = [&] { RunInUpdateLoop({}, [action](const std::any&) { action(); }); };
  try {
    if (IsOnMainThread()) {
      action();
      return;
    }
    if (platform::MainThreadDispatcher::Exists() && platform::MainThreadDispatcher::Enqueue(action)) return;
    hold();
  } catch (const platform::engine::EngineError&) {
    // An EngineError thrown by the action itself also ends here, so an action that failed halfway
    // is run again from its beginning in the next frame.
    hold();
  }
}

// ---- start-up ----

void OVCore::Initialise(platform::engine::GameObject* parent) {
  OVLogCollector::Initialise();
  OVLogCollector::Enable();
  Log().Info("Initialising OVCore.");
  // The check comes before a host is made, so a repeated call leaves no empty object behind.
  if (Instance()) {
    Log().Warn("You should initialise OVCore only once.");
    return;
  }
  platform::engine::GameObject* host =
      parent ? parent : platform::engine::GameObject::Create("OVCoreContainer");
  host->AddComponent<OVCore>();
  platform::engine::DontDestroyOnLoad(host);
}

OVCore::~OVCore() {
  std::lock_guard g(C().m);
  // Clears the pointer only if it is this object's own, so the end of a duplicate does not
  // unregister the live core.
  if (C().instance == this) C().instance = nullptr;
}

void OVCore::Awake() {
  Log().Debug("OVCore awake.");
  bool duplicate = false;
  {
    std::lock_guard g(C().m);
    if (!C().instance) {
      C().instance = this;
    } else if (C().instance != this) {
      duplicate = true;
    }
  }
  if (duplicate) {
    // The name is read before Destroy because the log line below still needs it.
    std::string name = gameObject()->Name();
    platform::engine::Destroy(gameObject());
    Log().Warn("Duplicate {0} has been deleted.", name);
  }

  // Android API level. Without an Android runtime the level stays -1 and the values for
  // levels below 24 apply.
  try {
    auto bridge = platform::android::AndroidBridge::Current();
    std::optional<int> level;
    if (bridge)
      level = bridge->GetStaticIntField(platform::android::AndroidBridge::kBuildVersionClass,
                                        platform::android::AndroidBridge::kSdkIntField);
    if (level) OVSettings::AndroidAPI = *level;
  } catch (const std::exception& e) {
    Log().Warn(e, "Android API level not available.");
  }
  // Settled before the managers are created, so a creating hook already sees the final values.
  if (OVSettings::AndroidAPI >= OVSettings::NougatApiLevel) {
    OVSettings::ScanningTimeout = OVSettings::ScanningTimeoutNougat;
    OVSettings::AutoRescanMax = OVSettings::AutoRescanMaxNougat;
  }

  // The order binds: the device manager's connection manager hooks the BLE interface.
  // A core made again after the earlier one was destroyed finds the backend client and the
  // device manager still there and makes only a new BLE interface (the earlier core's went
  // with it), which the device manager is then told about.
  auto hooks = Hooks();
  if (!Backend && hooks.CreateBackend) Backend = hooks.CreateBackend();
  bool newInterface = false;
  if (!BluetoothManager && hooks.CreateBluetoothManager) {
    BluetoothManager = hooks.CreateBluetoothManager();
    // A hook may return null; then there is no new interface and the device manager is not told to
    // move.
    newInterface = BluetoothManager != nullptr;
  }
  // On a first start the device manager is created here after the interface, and no move is
  // needed. On a restart it exists already, so the second branch moves it, provided a new
  // interface was made above.
  if (!DeviceManager && hooks.CreateDeviceManager) {
    DeviceManager = hooks.CreateDeviceManager();
  } else if (DeviceManager && newInterface && hooks.BluetoothManagerReplaced) {
    Log().Debug("Device manager kept, moving it onto the new bluetooth manager.");
    hooks.BluetoothManagerReplaced(*DeviceManager.Get());
  }
  // Input, overlay and battery test are weak handles that turn empty when their component is
  // destroyed, so a new core attaches them afresh.
  if (!Input && hooks.AttachInput) Input = hooks.AttachInput(*gameObject());
  if (hooks.DebugOverlayEnabled && hooks.DebugOverlayEnabled() && !DebugOverlay && hooks.AttachDebugOverlay)
    DebugOverlay = hooks.AttachDebugOverlay(*gameObject());
  if (!BatteryTest && OVSettings::RunBatteryTest && hooks.AttachBatteryTest)
    BatteryTest = hooks.AttachBatteryTest(*gameObject());
}

void OVCore::Start() {
  Log().Trace("OVCore started.");
  // The id is stored before the flag, so a thread that sees the flag set also reads a valid id.
  C().mainThread.store(std::this_thread::get_id());
  C().mainThreadKnown.store(true);
  ChangeAppState(Ondavi::AppState::Started);
}

// ---- per frame ----

void OVCore::Update() {
  try {
    Pump();
  } catch (const std::exception& e) {
    // The failed step ends this frame's pump; the next frame starts again from the top.
    Log().Error(e, "Update loop step failed.");
  }
}

// The steps run in a fixed order: time, log collector, backend, device manager, slot. An exception
// from an earlier step skips the later ones; a parked action then stays in the slot for the next
// frame.
void OVCore::Pump() {
  TimeSinceStart.store(platform::engine::Time::RealtimeSinceStartup());
  OVLogCollector::Update();
  auto hooks = Hooks();
  // The local shared_ptr keeps the client alive for the whole step, even if the slot is reset
  // meanwhile.
  if (auto backend = Backend.Get(); backend && hooks.UpdateBackend) hooks.UpdateBackend(*backend);
  if (auto manager = DeviceManager.Get(); manager && hooks.UpdateDeviceManager) hooks.UpdateDeviceManager(*manager);

  std::function<void(const std::any&)> action;
  std::any obj;
  {
    auto& c = C();
    std::lock_guard g(c.slotMutex);
    if (c.shouldRunInUpdateLoop) {
      action = std::move(c.runInUpdateLoop);
      obj = std::move(c.runInUpdateLoopObject);
      // A moved-from std::function has an unspecified value, so it is emptied explicitly.
      c.runInUpdateLoop = nullptr;
      c.runInUpdateLoopObject.reset();
      c.shouldRunInUpdateLoop = false;
    }
  }
  // Runs outside slotMutex so the action can call RunInUpdateLoop itself; that new entry waits for
  // the next frame. The slot is already empty, so an action that throws here is not repeated.
  if (action) action(obj);
}

// ---- focus, pause, destruction ----

void OVCore::OnApplicationFocus(bool has_focus) {
  if (has_focus) {
    ChangeAppState(Ondavi::AppState::Focused);
    OVLogCollector::Enable();
  } else {
    ChangeAppState(Ondavi::AppState::Defocused);
    // While a text field accepts input, losing focus leaves the collector running; it also keeps
    // running when no input component is attached.
    if (Input && !InputFieldAcceptsInput()) OVLogCollector::Disable();
  }
}

void OVCore::OnApplicationPause(bool paused) {
  if (paused) {
    ChangeAppState(Ondavi::AppState::Paused);
    if (Input && InputFieldAcceptsInput()) OVLogCollector::Disable();
  } else {
    ChangeAppState(Ondavi::AppState::Resumed);
  }
}

void OVCore::OnDestroy() {
  Log().Debug("OVCore object destroyed.");
  bool was_instance;
  {
    std::lock_guard g(C().m);
    was_instance = C().instance == this;
    // Cleared here already, so a later Initialise can make a new core without waiting for the
    // destructor.
    if (was_instance) C().instance = nullptr;
  }
  // A duplicate's end leaves the live object's references alone.
  if (was_instance && BluetoothManager) {
    Log().Debug("Clearing bluetooth manager reference.");
    // Drops only this reference; a worker that took a copy keeps the interface alive until it lets
    // go.
    BluetoothManager.reset();
  }
}

void OVCore::ResetForTesting() {
  auto& c = C();
  {
    std::lock_guard g(c.m);
    c.instance = nullptr;
    c.accountID.clear();
    c.appState = Ondavi::AppState::None;
    c.appStatePrevious = Ondavi::AppState::None;
  }
  {
    std::lock_guard g(c.slotMutex);
    c.runInUpdateLoop = nullptr;
    c.runInUpdateLoopObject.reset();
    c.shouldRunInUpdateLoop = false;
  }
  // Until the next Start, RunOnMainThread treats every caller as a foreign thread and queues or
  // parks the work.
  c.mainThreadKnown.store(false);
  AppID.clear();
  TimeSinceStart.store(0.0f);
  Backend.reset();
  BluetoothManager.reset();
  DeviceManager.reset();
  Input.Reset();
  DebugOverlay.Reset();
  BatteryTest.Reset();
  // The model tunables that the last connected motor brush wrote.
  OVSettings::Defaults::ResetForTesting();
}

}  // namespace Ondavi
