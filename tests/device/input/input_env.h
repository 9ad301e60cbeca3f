#pragma once
// Shared set-up of the OVInput tests: the whole device layer as the app installs it, on a
// manual clock, an engine driven frame by frame from the test thread, the virtual BLE central
// as the phone's radio, in-memory preferences and a temporary data folder.
//
// Two ways to run it:
//  - with the real connection state machine (road tests against virtual brushes);
//  - with FakeConnectionManager, which only records what the device manager asks of it, so a
//    test can put a brush object into any connection state by hand.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_log_collector.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_debug_overlay.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_device_layer.h"
#include "device/sensing/ov_input.h"
#include "platform/android/android_bridge.h"
#include "platform/android/fake_android_bridge.h"
#include "platform/ble/virtual_ble_central.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/brush_factory.h"
#include "support/log_recorder.h"
#include "support/test_support.h"

namespace inputtest {

// Every event; INPUT_LOGS set prints them too (a trace of the whole layer while debugging a test).
class LogRecorder : public testing_support::LogRecorder {
 public:
  LogRecorder() : testing_support::LogRecorder({}, "INPUT_LOGS") {}
  // Messages of one logger, in order.
  std::vector<std::string> Messages(const std::string& logger = "Ondavi.OVInput") const {
    return testing_support::LogRecorder::Messages(logger);
  }
};

// Stands in for the connection state machine: the brush object stays in the state the test
// gives it.
class FakeConnectionManager : public Ondavi::IOVConnectionManager {
 public:
  std::optional<std::string> GetOndavi(const std::shared_ptr<Ondavi::OVDevice>& device) override {
    ++requests;
    device->ConnectionState = stateOnRequest.load();
    return std::nullopt;
  }
  void Disconnect(const std::shared_ptr<Ondavi::OVDevice>&) override { ++disconnects; }
  void Deinitialise() override { ++deinitialisations; }
  void SetMotorStateCallbacks(DeviceAction, DeviceAction) override {}

  std::atomic<Ondavi::ConnectionState> stateOnRequest{Ondavi::ConnectionState::Scanning};
  std::atomic<int> requests{0};
  std::atomic<int> disconnects{0};
  std::atomic<int> deinitialisations{0};
};

// OVInput with its slots open to the tests.
class TestInput : public Ondavi::OVInput {
 public:
  using OVInput::inGameplay;
  using OVInput::pressureFeedbackEnabled;
  using OVInput::Slot;
  std::array<std::string, MaxPlayerCount> CachedSerials() {
    std::lock_guard g(slotsMutex_);
    return ondaviID;
  }
  std::array<std::string, MaxPlayerCount> Addresses() {
    std::lock_guard g(slotsMutex_);
    return ondaviAddress;
  }
  void PutInSlot(int index, std::shared_ptr<Ondavi::OVDevice> device) { SetSlot(index, std::move(device)); }
};

class InputEnv : public ::testing::Test {
 protected:
  // Fake connection manager (default) or the real state machine.
  explicit InputEnv(bool realConnections = false) : realConnections_(realConnections) {}

  void SetUp() override {
    platform::Clock::SetDefault(clock);
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::engine::Application::SetPersistentDataPath(dir.str());
    Ondavi::OVLocalStore::SetDataPath(dir.str());
    Ondavi::OVLogCollector::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVSettings::LoggingEnabled = false;
    bridge->SetSdkInt(33);
    platform::android::AndroidBridge::SetCurrent(bridge);
    central = std::make_shared<platform::ble::VirtualBleCentral>(clock);
    platform::ble::BleCentral::SetCurrent(central);
    engine = std::make_unique<platform::engine::Engine>();

    Ondavi::InstallDeviceLayer();
    auto& hooks = Ondavi::OVCore::ManagerHooks();
    // The backend client exists, but makes no network requests here.
    hooks.UpdateBackend = nullptr;
    hooks.AttachInput = [](platform::engine::GameObject& host) {
      TestInput* in = host.AddComponent<TestInput>();
      return Ondavi::OVComponentRef<Ondavi::OVInput>(in, in);
    };
    if (!realConnections_) {
      Ondavi::OVDeviceManager::Hooks().CreateConnectionManager = [this](Ondavi::OVDeviceManager&) {
        return std::static_pointer_cast<Ondavi::IOVConnectionManager>(connections);
      };
    }
  }

  void TearDown() override {
    engine.reset();
    Ondavi::OVCore::ResetForTesting();
    platform::TaskDistributor::Shutdown();
    central->Deliver();
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    platform::ble::BleCentral::SetCurrent(nullptr);
    platform::android::AndroidBridge::SetCurrent(nullptr);
    Ondavi::OVBluetoothManager::ConnectionManagerConnecting = nullptr;
    Ondavi::OVDeviceManager::Hooks() = {};
    Ondavi::OVCore::SetManagerHooks({});
    Ondavi::OVInput::GameplayDisabledByOverlay = nullptr;
    Ondavi::OVDebugOverlay::OverlayEnabled = false;
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVLogCollector::ResetForTesting();
    Ondavi::OVSettings::LoggingEnabled = true;
    Ondavi::OVSettings::AndroidAPI = -1;
    platform::engine::Application::SetPersistentDataPath("");
    platform::Clock::SetDefault(nullptr);
  }

  // OVCore::Initialise and the frames until OVInput has started and the BLE interface is up.
  void StartLayer() {
    Ondavi::OVCore::Initialise();
    input = dynamic_cast<TestInput*>(Ondavi::OVCore::Input.Get());
    ASSERT_NE(input, nullptr);
    Frame();
    ASSERT_TRUE(RunUntil([] {
      return Ondavi::OVCore::BluetoothManager &&
             Ondavi::OVCore::BluetoothManager->StoredState() == Ondavi::BLEInterfaceState::Initialised;
    }));
  }

  // One engine frame of `dt` seconds, the manual clock moved along and the radio delivered.
  void Frame(double dt = 0.02) {
    central->Advance(platform::Seconds(dt));
    engine->Tick(dt);
  }
  void Frames(int n, double dt = 0.02) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  // Runs the radio and worker tasks until pred holds, with an engine frame at every step.
  // When the radio has nothing pending, frames keep passing (work handed to OVCore's update
  // loop only runs in a frame).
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

  Ondavi::BLEInterfaceState Ble() const {
    auto manager = Ondavi::OVCore::BluetoothManager;
    return manager ? manager->StoredState() : Ondavi::BLEInterfaceState::None;
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  testing_support::TempDir dir;
  std::shared_ptr<platform::android::FakeAndroidBridge> bridge =
      std::make_shared<platform::android::FakeAndroidBridge>();
  std::shared_ptr<platform::ble::VirtualBleCentral> central;
  std::unique_ptr<platform::engine::Engine> engine;
  std::shared_ptr<FakeConnectionManager> connections = std::make_shared<FakeConnectionManager>();
  TestInput* input = nullptr;
  LogRecorder logs;

 private:
  bool realConnections_;
};

}  // namespace inputtest
