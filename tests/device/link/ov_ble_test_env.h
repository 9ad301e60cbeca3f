#pragma once
// Shared set-up of the BLE link tests: a manual clock, the main-thread dispatcher driven by
// the virtual central on the test thread, the virtual central installed as the BLE plugin, a
// scriptable Android bridge, and a recorder of every log event.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_ble_android_utils.h"
#include "platform/android/android_bridge.h"
#include "platform/android/fake_android_bridge.h"
#include "platform/ble/virtual_ble_central.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "sim/brush/brush_factory.h"
#include "support/log_recorder.h"
#include "support/test_support.h"

namespace linktest {

using LogRecorder = testing_support::LogRecorder;

class BleTestEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetDefault(clock);
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVCore::ChangeAppState(Ondavi::AppState::Started);  // hand-overs are not dropped
    Ondavi::OVAndroidUtils::ResetForTesting();
    savedApi = Ondavi::OVSettings::AndroidAPI;
    bridge->SetHelperPlugin(true);
    platform::android::AndroidBridge::SetCurrent(bridge);
    central = std::make_shared<platform::ble::VirtualBleCentral>(clock);
    platform::ble::BleCentral::SetCurrent(central);
  }
  void TearDown() override {
    central->Deliver();
    platform::ble::BleCentral::SetCurrent(nullptr);
    platform::android::AndroidBridge::SetCurrent(nullptr);
    Ondavi::OVAndroidUtils::ResetForTesting();
    Ondavi::OVSettings::AndroidAPI = savedApi;
    Ondavi::OVCore::ResetForTesting();
    platform::MainThreadDispatcher::Drain();
    platform::Clock::SetDefault(nullptr);
  }

  // Starts the virtual radio directly (tests of the scanner and the connector).
  void InitialiseCentral() {
    bool done = false;
    central->Initialise(true, false, [&] { done = true; }, [](const std::string&) {});
    central->Deliver();
    ASSERT_TRUE(done);
  }
  std::shared_ptr<sim::VirtualBrush> AddBrush(Ondavi::DeviceModel model, std::string address = "") {
    auto brush = sim::MakeBrush(model, std::move(address), clock);
    central->AddPeripheral(brush);
    return brush;
  }
  // pred turns true `seconds` after the start, not before (within a second after: worker and
  // timer threads may act a little later in virtual time than their deadline).
  void ExpectAt(const std::function<bool()>& pred, double seconds) {
    EXPECT_FALSE(RunUntil(pred, seconds - 0.01 - Elapsed())) << "early, at " << Elapsed();
    ASSERT_TRUE(RunUntil(pred));
    EXPECT_LT(Elapsed(), seconds + 1.0);
  }
  double Elapsed() const { return std::chrono::duration<double>(clock->Now() - start).count(); }
  bool RunUntil(const std::function<bool()>& pred, double seconds = 60) {
    return central->RunUntil(pred, platform::Seconds(seconds));
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::Clock::TimePoint start = clock->Now();
  std::shared_ptr<platform::ble::VirtualBleCentral> central;
  std::shared_ptr<platform::android::FakeAndroidBridge> bridge = std::make_shared<platform::android::FakeAndroidBridge>();
  LogRecorder logs;
  int savedApi = -1;
};

}  // namespace linktest
