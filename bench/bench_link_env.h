#pragma once
// The link-level set-up of the flashing and download roads: a manual clock as the default
// clock, the main-thread dispatcher driven by the virtual central on the benchmark thread,
// the central (behind a request recorder) installed as the BLE plugin, and one virtual brush.

#include <atomic>
#include <memory>
#include <string>

#include "bench_road_env.h"
#include "device/core/ov_core.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_ble_android_utils.h"
#include "device/link/ov_bluetooth_manager.h"
#include "platform/android/android_bridge.h"
#include "platform/android/fake_android_bridge.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/brush_factory.h"

namespace benchroad {

inline constexpr const char* kAddress = "C0:FF:EE:00:10:01";

class LinkEnv {
 public:
  explicit LinkEnv(LinkSetting setting) : setting_(setting) {
    Clock::SetDefault(clock);
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVCore::ChangeAppState(Ondavi::AppState::Started);  // hand-overs are not dropped
    Ondavi::OVAndroidUtils::ResetForTesting();
    Ondavi::OVSettings::LoggingEnabled = false;
    bridge->SetHelperPlugin(true);
    platform::android::AndroidBridge::SetCurrent(bridge);
    central = std::make_shared<VirtualBleCentral>(clock, OptionsFor(setting));
    recorder = std::make_shared<RecordingCentral>(central);
    BleCentral::SetCurrent(recorder);
    Ondavi::OVCore::BluetoothManager = std::make_shared<Ondavi::OVBluetoothManager>();
    bool done = false;
    central->Initialise(
        true, false, [&] { done = true; }, [](const std::string&) {});
    central->Deliver();
    ok = done;
  }
  ~LinkEnv() {
    Eventually([] { return platform::TaskDistributor::Running() == 0; });
    if (central->IsConnected(kAddress)) {
      central->DisconnectPeripheral(kAddress, {});
      central->RunUntilIdle();
    }
    Ondavi::OVCore::BluetoothManager.reset();
    central->Deliver();
    BleCentral::SetCurrent(nullptr);
    platform::android::AndroidBridge::SetCurrent(nullptr);
    Ondavi::OVAndroidUtils::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVSettings::LoggingEnabled = true;
    platform::MainThreadDispatcher::Drain();
    Clock::SetDefault(nullptr);
  }
  LinkEnv(const LinkEnv&) = delete;
  LinkEnv& operator=(const LinkEnv&) = delete;

  std::shared_ptr<sim::VirtualBrush> AddBrush(Ondavi::DeviceModel model) {
    auto brush = sim::MakeBrush(model, kAddress, clock);
    brush->SetMaxMtu(setting_.mtu);
    central->AddPeripheral(brush);
    return brush;
  }
  bool Connect() {
    bool linked = false;
    central->Connect(
        kAddress, [&](const std::string&) { linked = true; }, [](const std::string&, const std::string&) {},
        [](const std::string&, const std::string&, const std::string&) {}, [](const std::string&) {});
    return RunUntil([&] { return linked; });
  }
  bool RunUntil(const std::function<bool()>& pred, double seconds = 60) {
    return central->RunUntil(pred, platform::Seconds(seconds));
  }
  // Runs fn on a worker task, as the layer runs its blocking operations, and drives the link
  // until it has returned. The virtual time it took goes to *virtualNs.
  bool OnWorker(const std::function<void()>& fn, double* virtualNs, double limitSeconds = 1800) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    const auto start = clock->Now();
    platform::TaskDistributor::Dispatch("BenchTask", 0, [fn, done](std::stop_token) {
      fn();
      *done = true;
    });
    bool ok = RunUntil([&] { return done->load(); }, limitSeconds);
    *virtualNs = benchutil::Nanos(clock->Now() - start);
    ok = Eventually([&] { return done->load(); }) && ok;
    return ok;
  }

  LinkSetting Setting() const { return setting_; }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::shared_ptr<platform::android::FakeAndroidBridge> bridge =
      std::make_shared<platform::android::FakeAndroidBridge>();
  std::shared_ptr<VirtualBleCentral> central;
  std::shared_ptr<RecordingCentral> recorder;
  bool ok = false;

 private:
  LinkSetting setting_;
};

// The link settings of the transfer roads: (15 ms, MTU 23), (30 ms, 23), (15 ms, 247).
inline void LinkSettings(benchmark::internal::Benchmark* b) {
  b->Args({15, 23})->Args({30, 23})->Args({15, 247});
}

}  // namespace benchroad
