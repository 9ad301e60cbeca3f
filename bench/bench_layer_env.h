#pragma once
// The whole device layer as the app installs it, for the connect and frame roads: a manual
// clock as the default clock, an engine driven frame by frame from the benchmark thread, the
// virtual central (behind the request recorder) as the phone's radio, in-memory preferences
// and a temporary data folder. The backend client exists but makes no network requests.

#include <functional>
#include <memory>

#include "bench_road_env.h"
#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log_collector.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_debug_overlay.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_device_layer.h"
#include "device/sensing/ov_input.h"
#include "platform/android/android_bridge.h"
#include "platform/android/fake_android_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/brush_factory.h"

namespace benchroad {

class LayerEnv {
 public:
  explicit LayerEnv(LinkSetting setting) {
    Clock::SetDefault(clock);
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::engine::Application::SetPersistentDataPath(dir.str());
    Ondavi::OVLocalStore::SetDataPath(dir.str());
    Ondavi::OVLogCollector::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVSettings::LoggingEnabled = false;
    bridge->SetSdkInt(33);
    platform::android::AndroidBridge::SetCurrent(bridge);
    central = std::make_shared<VirtualBleCentral>(clock, OptionsFor(setting));
    recorder = std::make_shared<RecordingCentral>(central);
    BleCentral::SetCurrent(recorder);
    engine = std::make_unique<platform::engine::Engine>();
    Ondavi::InstallDeviceLayer();
    Ondavi::OVCore::ManagerHooks().UpdateBackend = nullptr;
  }
  ~LayerEnv() {
    engine.reset();
    Ondavi::OVCore::ResetForTesting();
    platform::TaskDistributor::Shutdown();
    central->Deliver();
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    BleCentral::SetCurrent(nullptr);
    platform::android::AndroidBridge::SetCurrent(nullptr);
    Ondavi::OVBluetoothManager::ConnectionManagerConnecting = nullptr;
    Ondavi::OVDeviceManager::Hooks() = {};
    Ondavi::OVCore::SetManagerHooks({});
    Ondavi::OVInput::GameplayDisabledByOverlay = nullptr;
    Ondavi::OVDebugOverlay::OverlayEnabled = false;
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVLogCollector::ResetForTesting();
    Ondavi::OVSettings::LoggingEnabled = true;
    platform::engine::Application::SetPersistentDataPath("");
    Clock::SetDefault(nullptr);
  }
  LayerEnv(const LayerEnv&) = delete;
  LayerEnv& operator=(const LayerEnv&) = delete;

  std::shared_ptr<sim::VirtualBrush> AddBrush(Ondavi::DeviceModel model) {
    auto brush = sim::MakeBrush(model, "", clock);
    central->AddPeripheral(brush);
    return brush;
  }

  // OVCore::Initialise and its first frame: from here OVInput brings up the radio and looks
  // for player 1's brush by itself.
  Ondavi::OVInput* Start() {
    Ondavi::OVCore::Initialise();
    input = Ondavi::OVCore::Input.Get();
    if (input) Frame(0.0);
    return input;
  }

  // One engine frame of `dt` seconds: the manual clock moved along, the radio delivered, the
  // frame ticked.
  void Frame(double dt) {
    central->Advance(platform::Seconds(dt));
    engine->Tick(dt);
  }

  // Runs the radio and the worker tasks until pred holds, with an engine frame at every step
  // of virtual time (work handed to the next frame runs at once); when the radio has nothing
  // pending, 20 ms frames keep passing.
  bool RunUntil(const std::function<bool()>& pred, double seconds = 60) {
    const auto deadline = clock->Now() + platform::Seconds(seconds);
    auto last = clock->Now();
    auto ticking = [&] {
      auto now = clock->Now();
      engine->Tick(std::chrono::duration<double>(now - last).count());
      last = now;
      return pred();
    };
    while (clock->Now() < deadline) {
      if (central->RunUntil(ticking, deadline - clock->Now())) return true;
      clock->Advance(std::chrono::milliseconds(20));
      if (ticking()) return true;
    }
    return pred();
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  TempDir dir;
  std::shared_ptr<platform::android::FakeAndroidBridge> bridge =
      std::make_shared<platform::android::FakeAndroidBridge>();
  std::shared_ptr<VirtualBleCentral> central;
  std::shared_ptr<RecordingCentral> recorder;
  std::unique_ptr<platform::engine::Engine> engine;
  Ondavi::OVInput* input = nullptr;
};

}  // namespace benchroad
