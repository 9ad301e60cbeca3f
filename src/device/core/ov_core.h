#pragma once
// OVCore: the entry object and static facade of the device layer.
//
// The app starts the layer once with OVCore::Initialise(parent). One OVCore object, kept
// across scene loads, owns the device layer's singletons, records the app's lifecycle state,
// pumps the log collector, the backend client and the device manager every frame, and hands
// work from other threads to the main thread (RunOnMainThread, RunInUpdateLoop).
//
// The managers are created through OVCore::ManagerHooks(), which the code that defines them
// fills before Initialise:
//
//   auto& hooks = Ondavi::OVCore::ManagerHooks();
//   hooks.CreateBackend = [] { return std::make_shared<Ondavi::OVBackend>(); };
//   hooks.UpdateBackend = [](Ondavi::OVBackend& b) { b.Update(); };
//
// A hook left empty creates nothing (its reference stays empty) and its per-frame step is
// skipped.

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/core/ov_log.h"
#include "device/core/ov_types.h"
#include "platform/engine/object.h"

namespace Ondavi {

class OVBackend;
class OVBluetoothManager;
class OVDeviceManager;
class OVInput;
class OVDebugOverlay;
class BatteryDischargeTest;

// A weak handle to a component whose class is declared elsewhere: empty once the component
// is destroyed. The attaching code, which knows the class, fills both pointers:
//   OVComponentRef<OVInput>(input, input)
template <class T>
class OVComponentRef {
 public:
  OVComponentRef() = default;
  OVComponentRef(std::nullptr_t) {}
  OVComponentRef(T* typed, platform::engine::Component* base) : typed_(typed), ref_(base) {}
  T* Get() const { return ref_ ? typed_ : nullptr; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    typed_ = nullptr;
    ref_.Reset();
  }

 private:
  T* typed_ = nullptr;
  platform::engine::ObjectRef<platform::engine::Component> ref_;
};

// How OVCore creates, attaches and steps the managers that later parts of the layer define.
struct OVCoreManagerHooks {
  using GameObject = platform::engine::GameObject;
  std::function<std::shared_ptr<OVBackend>()> CreateBackend;
  std::function<void(OVBackend&)> UpdateBackend;
  std::function<std::shared_ptr<OVBluetoothManager>()> CreateBluetoothManager;
  std::function<std::shared_ptr<OVDeviceManager>()> CreateDeviceManager;
  std::function<void(OVDeviceManager&)> UpdateDeviceManager;
  // A re-created core made a new BLE interface while the device manager of the earlier core
  // lives on: the device manager moves its hooks onto the new interface.
  std::function<void(OVDeviceManager&)> BluetoothManagerReplaced;
  // Attaches OVInput to the OVCore object.
  std::function<OVComponentRef<OVInput>(GameObject&)> AttachInput;
  // OVInput.InputFieldCheck: a registered text field accepts input.
  std::function<bool(OVInput&)> InputFieldCheck;
  // OVDebugOverlay.OverlayEnabled.
  std::function<bool()> DebugOverlayEnabled;
  std::function<OVComponentRef<OVDebugOverlay>(GameObject&)> AttachDebugOverlay;
  std::function<OVComponentRef<BatteryDischargeTest>(GameObject&)> AttachBatteryTest;
};


// A shared reference that one thread may replace while others take copies of it: the
// managers are made and dropped on the main thread and read by worker tasks (a calibration
// download, the connection tasks). Reads hand out a copy that keeps the object alive.
template <class T>
class OVSharedSlot {
 public:
  OVSharedSlot() = default;
  // A copy holds what the other held at that moment (`auto manager = OVCore::DeviceManager;`
  // takes one reference for the rest of the block).
  OVSharedSlot(const OVSharedSlot& other) : p_(other.Get()) {}
  OVSharedSlot& operator=(const OVSharedSlot& other) { return *this = other.Get(); }

  std::shared_ptr<T> Get() const {
    std::lock_guard g(m_);
    return p_;
  }
  operator std::shared_ptr<T>() const { return Get(); }
  // The copy lives to the end of the whole expression, so the call it makes is safe.
  std::shared_ptr<T> operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  OVSharedSlot& operator=(std::shared_ptr<T> p) {
    Swap(p);
    return *this;  // the old object, if this was its last holder, ends outside the lock
  }
  void reset() {
    std::shared_ptr<T> none;
    Swap(none);
  }
  friend bool operator==(const OVSharedSlot& s, std::nullptr_t) { return !s; }
  friend bool operator==(const OVSharedSlot& s, const std::shared_ptr<T>& p) { return s.Get() == p; }

 private:
  void Swap(std::shared_ptr<T>& p) {
    std::lock_guard g(m_);
    p_.swap(p);
  }
  mutable std::mutex m_;
  std::shared_ptr<T> p_;
};

class OVCore : public platform::engine::Behaviour {
 public:
  // ---- static facade ----
  static void Initialise(platform::engine::GameObject* parent = nullptr);
  // Runs the action on the main thread now (on the main thread), later (queued), or drops it
  // (app state Defocused or lower and no text field accepting input).
  static void RunOnMainThread(std::function<void()> action);
  // Holds one action and its argument for the next frame; a later hand-over replaces a
  // pending one.
  static void RunInUpdateLoop(std::any obj, std::function<void(const std::any&)> action);
  static bool IsOnMainThread();

  static std::string AccountID();
  static void SetAccountID(const std::string& value);
  // Build version from the text resource "version"; "Unknown" when missing.
  static std::string Version();
  // The device-data backend's access key and secret from the text resources "access_key"
  // and "access_secret"; "" when missing. Never logged.
  static std::string ACCESS_KEY();
  static std::string ACCESS_SECRET();
  static Ondavi::AppState AppState();
  static Ondavi::AppState AppStatePrevious();

  // The edition's backend app id; written by the app before Initialise.
  static inline std::string AppID;
  // Seconds since start-up on the engine's real-time clock, copied at the start of every
  // frame; the clock of the device layer's waits.
  static inline std::atomic<float> TimeSinceStart{0.0f};

  static inline OVSharedSlot<OVBackend> Backend;
  static inline OVSharedSlot<OVBluetoothManager> BluetoothManager;
  static inline OVSharedSlot<OVDeviceManager> DeviceManager;
  static inline OVComponentRef<OVInput> Input;
  static inline OVComponentRef<OVDebugOverlay> DebugOverlay;
  static inline OVComponentRef<BatteryDischargeTest> BatteryTest;

  // The live OVCore object, or nullptr.
  static OVCore* Instance();

  static OVCoreManagerHooks& ManagerHooks();
  static void SetManagerHooks(OVCoreManagerHooks hooks);

  // The one place that changes the app state.
  static void ChangeAppState(Ondavi::AppState state);

  // Test support: clears every static (instance, managers, state, slot, hooks kept).
  static void ResetForTesting();

  OVCore() = default;
  ~OVCore() override;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool has_focus) override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  static bool InputFieldAcceptsInput();
  void Pump();
};

// An engine script without behaviour of its own: hosts main-thread tasks on fresh objects.
class EmptyBehaviour : public platform::engine::Behaviour {};

}  // namespace Ondavi
