/*
 * Drives a device from a scan or a known address through its connection states in virtual time,
 * while the test decides how the API steps on the way answer. A factory installed in SetUp gives
 * each new API service a fake built from the brush registered under that address. Brushes
 * therefore have to be added with Brush before they connect. All fakes share one script, but each
 * keeps its own list of calls. Run moves the virtual world and the app time together, and TearDown
 * restores the static hooks, settings and defaults.
 */
#pragma once
// Set-up of the connection state machine tests: the device-manager environment with the real
// OVConnectionManager, the BLE interface initialised over the virtual central, and a fake
// API service that answers the pre-ready steps and records them in order.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_settings.h"
#include "device/link/ov_connection_manager.h"
#include "device/link/ov_connection_tasks.h"
#include "device/link/ov_device_model_manager.h"
#include "device/link/ov_service_sensors.h"
#include "ov_device_test_env.h"

namespace connectiontest {

using devicetest::DevicePtr;
using Ondavi::ConnectionState;
using Ondavi::DeviceModel;
using Ondavi::OVConnectionManager;

// How every API service made in a test answers.
struct ApiScript {
  // The script's values are atomic because a test can change them while a fake reads them on a
  // task's thread.
  std::atomic<Ondavi::MotorMode> motorMode{Ondavi::MotorMode::None};
  std::atomic<bool> fixesMotorMode{false};
  // Makes GetCalibrationData return no value at all, rather than data marked invalid.
  std::atomic<bool> calibrationFails{false};
  std::atomic<bool> offlineData{true};
  // SetDefaultParams waits (on the platform clock) while this is set, or until its task is stopped.
  std::atomic<bool> holdDefaultParams{false};
  // Counts the calls that found the hold set on entry, so a test can wait until one is really held
  // before it goes on.
  std::atomic<int> heldCalls{0};
};

// One object serves as the service and as the three API interfaces, although the factory hands it
// out as an OVService. It refers to the fixture's script, which must outlive it.
class FakePreReadyApi : public Ondavi::OVService,
                        public Ondavi::IOVPreReadyApi,
                        public Ondavi::IOVApiNotificationSink,
                        public Ondavi::IOVServiceAPI {
 public:
  FakePreReadyApi(std::string address, const sim::VirtualBrush* brush, ApiScript& script)
      : OVService(std::move(address)), script_(script) {
    // An address without a registered brush gives null here, and the fake is then left without
    // UUIDs. The pointer is used only during construction and is not kept.
    if (brush) {
      SetServiceUUID(brush->ApiService());
      SetReadUUID(brush->ApiCharacteristic());
    }
  }
  void ReadCharacteristic() override {}

  void SetFastConnectionInterval() override { Record("SetFastConnectionInterval"); }
  Ondavi::MotorMode GetMotorMode() override {
    Record("GetMotorMode");
    return script_.motorMode.load();
  }
  bool FixDefaultMotorMode() override {
    Record("FixDefaultMotorMode");
    return script_.fixesMotorMode.load();
  }
  Ondavi::OfflineVibrationNotifications GetOfflineVibrationNotifications() override {
    Record("GetOfflineVibrationNotifications");
    return Ondavi::OfflineVibrationNotifications::EnableOverPressure;
  }
  int GetOfflineTargetDuration() override {
    Record("GetOfflineTargetDuration");
    return 150;
  }
  std::optional<Ondavi::CalibrationData> GetCalibrationData(bool isAdults) override {
    // The adult variant is recorded under its own name, so the call list shows which one was asked
    // for.
    Record(isAdults ? "GetCalibrationData(adult)" : "GetCalibrationData");
    if (script_.calibrationFails.load()) return std::nullopt;
    Ondavi::CalibrationData data;
    data.UnloadedCurrent = 40;
    data.LoadedCurrent = 60;
    data.IsValid = true;
    return data;
  }
  void SetDefaultParams() override {
    Record("SetDefaultParams");
    if (script_.holdDefaultParams.load()) ++script_.heldCalls;
    // Sleep follows the platform clock, so a held call polls only as virtual time advances. The
    // check for a stop request lets a cancelled task leave the loop while the hold is still set.
    while (script_.holdDefaultParams.load() && !platform::TaskDistributor::StopRequested())
      platform::TaskDistributor::Sleep(platform::Millis(20));
  }
  bool IsOfflineDataAvailable(int start, int length) override {
    // The arguments become part of the entry, so a call with 0 and 1 is listed as
    // "IsOfflineDataAvailable(0,1)".
    Record("IsOfflineDataAvailable(" + std::to_string(start) + "," + std::to_string(length) + ")");
    return script_.offlineData.load();
  }
  void RestoreDefaultConnectionInterval() override { Record("RestoreDefaultConnectionInterval"); }

  void OnCharacteristicNotification(const std::string&,
                                    const Ondavi::OVCharacteristicNotification&) override {
    // Notifications and aborts are counted apart from the call list, so they don't disturb its
    // order.
    ++notifications;
  }
  void AbortOfflineDataRead() override { ++aborts; }

  void ReadOfflineData(OfflineDataReadAction, bool, bool) override {}
  float OfflineDataDownloadProgress() const override { return 0.0f; }
  void StartBootloader() override {}
  int DefaultMotorPower() const override { return 0; }

  // Returns a copy made under the lock, so a test can compare it while a task is still adding
  // steps.
  std::vector<std::string> Calls() const {
    std::lock_guard g(m_);
    return calls_;
  }

  std::atomic<int> notifications{0};
  std::atomic<int> aborts{0};

 private:
  void Record(const std::string& step) {
    std::lock_guard g(m_);
    calls_.push_back(step);
  }
  ApiScript& script_;
  mutable std::mutex m_;
  std::vector<std::string> calls_;
};

// Counts the registrations with the firmware store.
class CountingFirmwareManager : public devicetest::FakeFirmwareManager {
 public:
  bool RegisterDevice(const DevicePtr& device) override {
    // Counts every call, including repeated ones for the same device, before passing it on.
    ++registrations;
    return FakeFirmwareManager::RegisterDevice(device);
  }
  std::atomic<int> registrations{0};
};

// The variable tunables the model handlers overwrite, put back after each test.
struct DefaultsSnapshot {
  using D = Ondavi::OVSettings::Defaults;
  // The values are copied when the fixture is constructed, which GoogleTest does anew for each
  // test and before SetUp. A handler can therefore not have changed them yet in this test.
  DefaultsSnapshot()
      : motorMode(D::MotorMode),
        sensitive(D::MotorPowerSensitiveMode),
        power(D::MotorPowerPowerMode),
        massage(D::MotorPowerMassageMode),
        forceSensitive(D::PressureThresholdForceSensitive),
        forcePower(D::PressureThresholdForcePower),
        clusterSensitive(D::ClusteringThresholdSensitiveMode),
        clusterPower(D::ClusteringThresholdPowerMode),
        overActivity(D::OverActivityThreshold) {}
  void Restore() const {
    D::MotorMode = motorMode;
    D::MotorPowerSensitiveMode = sensitive;
    D::MotorPowerPowerMode = power;
    D::MotorPowerMassageMode = massage;
    D::PressureThresholdForceSensitive = forceSensitive;
    D::PressureThresholdForcePower = forcePower;
    D::ClusteringThresholdSensitiveMode = clusterSensitive;
    D::ClusteringThresholdPowerMode = clusterPower;
    D::OverActivityThreshold = overActivity;
  }
  Ondavi::MotorMode motorMode;
  int sensitive, power, massage;
  float forceSensitive, forcePower, clusterSensitive, clusterPower;
  int overActivity;
};

class ConnectionEnv : public devicetest::DeviceTestEnv {
 protected:
  void SetUp() override {
    DeviceTestEnv::SetUp();
    // Replaces the environment's firmware manager before MakeManager is called.
    firmware = countingFirmware;
    // The hook has to be installed before MakeManager, and the cast at the end of SetUp checks
    // that the real connection manager was the result.
    OVConnectionManager::InstallDeviceManagerHook();
    Ondavi::OVDeviceModelManager::CreateApiService = [this](const std::string& address) {
      std::shared_ptr<sim::VirtualBrush> brush;
      {
        // The lock covers only the lookup and is taken again for the list. The shared pointer
        // keeps the brush alive while the fake is built.
        std::lock_guard g(apisMutex);
        auto it = brushesByAddress.find(address);
        if (it != brushesByAddress.end()) brush = it->second;
      }
      auto api = std::make_shared<FakePreReadyApi>(address, brush.get(), script);
      std::lock_guard g(apisMutex);
      apis.push_back(api);
      return std::static_pointer_cast<Ondavi::OVService>(api);
    };
    saved = {Ondavi::OVSettings::ScanningTimeout, Ondavi::OVSettings::AutoRescanMax};

    Ondavi::OVCore::BluetoothManager = std::make_shared<Ondavi::OVBluetoothManager>();
    bool up = false;
    Ondavi::OVCore::BluetoothManager->Initialise([&] { up = true; });
    // Start-up reports through a callback, so the virtual world must run until it arrives. Only
    // then is the manager made.
    ASSERT_TRUE(Run([&] { return up; }));
    manager = MakeManager();
    cm = std::dynamic_pointer_cast<OVConnectionManager>(manager->ConnectionManager);
    ASSERT_TRUE(cm);
  }
  void TearDown() override {
    // cm is null when SetUp stopped early. Otherwise it is shut down before the objects it works
    // with are released.
    if (cm) cm->Deinitialise();
    manager.reset();
    cm.reset();
    Ondavi::OVCore::DeviceManager.reset();
    Ondavi::OVCore::BluetoothManager.reset();
    // The factory captures this fixture and would be left with a dangling pointer if it stayed
    // installed.
    Ondavi::OVDeviceModelManager::CreateApiService = nullptr;
    OVConnectionManager::UpdateCalibrationData = nullptr;
    Ondavi::OVSettings::ScanningTimeout = saved.first;
    Ondavi::OVSettings::AutoRescanMax = saved.second;
    defaults.Restore();
    central->ClearFaults();
    DeviceTestEnv::TearDown();
  }

  std::shared_ptr<sim::VirtualBrush> Brush(DeviceModel model, const std::string& address = "",
                                           int rssi = -60) {
    auto brush = AddBrush(model, address);
    brush->SetRssi(rssi);
    std::lock_guard g(apisMutex);
    // Keyed by the brush's own address, because the argument may be empty. Registering under the
    // argument would leave the factory unable to find such a brush.
    brushesByAddress[brush->Address()] = brush;
    return brush;
  }
  // Runs the virtual world; every step is a frame that moves the app clock.
  bool Run(const std::function<bool()>& pred, double seconds = 60) {
    return RunUntil(
        [&] {
          // The app time is updated before each check, so the condition and the code under test
          // see the time of the current frame.
          Ondavi::OVCore::TimeSinceStart = clock->RealtimeSinceStartup();
          return pred();
        },
        seconds);
  }
  // Player 1 through the device manager: a scan, or a reconnect of a known address.
  DevicePtr Connect(const std::string& address = "") { return manager->GetOndavi(address); }
  bool RunToState(const DevicePtr& device, ConnectionState state, double seconds = 60) {
    // Compares the current state only, so a state that is entered and left between two checks is
    // missed.
    return Run([&] { return device->ConnectionState.load() == state; }, seconds);
  }
  std::shared_ptr<FakePreReadyApi> LastApi() {
    std::lock_guard g(apisMutex);
    // Null until the first service has been made. After a reconnect it is the newest fake, whose
    // call list starts empty.
    return apis.empty() ? nullptr : apis.back();
  }

  std::shared_ptr<CountingFirmwareManager> countingFirmware = std::make_shared<CountingFirmwareManager>();
  // Declared before the list of fakes and the managers, so it is destroyed after them and their
  // references to it stay valid.
  ApiScript script;
  // Guards both the list of fakes and the brush map, since the factory may be called from another
  // thread than the test's.
  std::mutex apisMutex;
  std::vector<std::shared_ptr<FakePreReadyApi>> apis;
  std::map<std::string, std::shared_ptr<sim::VirtualBrush>> brushesByAddress;
  std::shared_ptr<Ondavi::OVDeviceManager> manager;
  std::shared_ptr<OVConnectionManager> cm;
  std::pair<int, int> saved;
  DefaultsSnapshot defaults;
};

}  // namespace connectiontest
