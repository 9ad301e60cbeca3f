#pragma once
// The road of the command protocol: a virtual brush of a chosen model with its command
// responder, linked through the virtual central, its Device Information read, and the real
// OVServiceAPI with its notifications on. Operations run on a worker task while the test
// thread acts as the main thread and moves the manual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <type_traits>

#include "device/core/ov_settings.h"
#include "device/link/ov_ble_test_env.h"
#include "device/link/ov_device.h"
#include "device/link/ov_service_device_info.h"
#include "device/protocol/ov_service_api.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/api_responder.h"

namespace apiroad {

using Ondavi::DeviceModel;
using Ondavi::OVDevice;
using Ondavi::OVServiceAPI;

// The motor and pressure defaults the tests expect; the model handlers change them per model.
struct SavedDefaults {
  using D = Ondavi::OVSettings::Defaults;
  SavedDefaults() {
    D::MotorMode = Ondavi::MotorMode::Power;
    D::MotorPowerMassageMode = 71;
    D::MotorPowerSensitiveMode = 93;
    D::MotorPowerPowerMode = 100;
    D::PressureThresholdForceSensitive = 3.0f;
    D::PressureThresholdForcePower = 1.5f;
    D::OfflinePressureThresholdForceAdults = 3.1f;
    D::PressureThresholdLRFactor = 0.9f;
    D::ClusteringThresholdSensitiveMode = 0.016f;
    D::ClusteringThresholdPowerMode = 0.034f;
    D::OverActivityThreshold = 16;
    D::MassageModulationPeriod = 0.3f;
    D::MassageModulationAmplitude = 40;
    D::MassageModulationFrequency = 100;
  }
  ~SavedDefaults() {
    D::MotorMode = mode;
    D::MotorPowerMassageMode = massage;
    D::MotorPowerSensitiveMode = sensitive;
    D::MotorPowerPowerMode = power;
    D::PressureThresholdForceSensitive = forceSensitive;
    D::PressureThresholdForcePower = forcePower;
    D::ClusteringThresholdSensitiveMode = clusterSensitive;
    D::ClusteringThresholdPowerMode = clusterPower;
    D::OverActivityThreshold = overActivity;
  }
  Ondavi::MotorMode mode = D::MotorMode;
  int massage = D::MotorPowerMassageMode, sensitive = D::MotorPowerSensitiveMode,
      power = D::MotorPowerPowerMode;
  float forceSensitive = D::PressureThresholdForceSensitive, forcePower = D::PressureThresholdForcePower;
  float clusterSensitive = D::ClusteringThresholdSensitiveMode,
        clusterPower = D::ClusteringThresholdPowerMode;
  int overActivity = D::OverActivityThreshold;
};

class ApiRoad : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    BleTestEnv::SetUp();
    InitialiseCentral();
  }
  void TearDown() override {
    api.reset();
    if (device) device->Services.Clear();
    testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; });
    BleTestEnv::TearDown();
  }

  // Links a brush of `model` (with `modelNumber` when given) and makes its API service.
  void Connect(DeviceModel model, const std::string& modelNumber = "",
               const std::string& address = "C0:FF:EE:00:10:01") {
    brush = AddBrush(model, address);
    if (!modelNumber.empty()) brush->SetModelNumber(modelNumber);
    responder = sim::ApiResponder::Attach(brush, clock);
    bool linked = false;
    central->Connect(
        address, [&](const std::string&) { linked = true; }, [](const std::string&, const std::string&) {},
        [](const std::string&, const std::string&, const std::string&) {}, [](const std::string&) {});
    ASSERT_TRUE(RunUntil([&] { return linked; }));
    auto info = std::make_shared<Ondavi::OVServiceDeviceInfo>(address);
    std::atomic<bool> read{false};
    platform::TaskDistributor::Dispatch("ReadDeviceInfoTask", 0, [&](std::stop_token) {
      info->ReadDeviceInfo([&](const std::string&, std::shared_ptr<Ondavi::DeviceInfo>) { read = true; });
    });
    ASSERT_TRUE(RunUntil([&] { return read.load(); }));
    device = std::make_shared<OVDevice>();
    device->Address = address;
    device->Services.Set(OVDevice::ServiceDeviceInfoKey, info);
    api = std::make_shared<OVServiceAPI>(address, device);
    device->Services.Set(OVDevice::ServiceAPIKey, api);
    OVServiceAPI* raw = api.get();
    api->EnableNotifications({}, [raw](const std::string& a, const Ondavi::OVCharacteristicNotification& n) {
      raw->OnCharacteristicNotification(a, n);
    });
    ASSERT_TRUE(RunUntil([&] { return api->notificationsEnabled.load(); }));
    responder->ClearRecords();
  }

  // Runs fn on a worker task and drives the link until it has returned.
  template <class F>
  auto OnWorker(F fn, double limitSeconds = 120) {
    using R = decltype(fn());
    std::atomic<bool> done{false};
    if constexpr (std::is_void_v<R>) {
      platform::TaskDistributor::Dispatch("", 0, [&](std::stop_token) {
        fn();
        done = true;
      });
      EXPECT_TRUE(RunUntil([&] { return done.load(); }, limitSeconds));
      testing_support::Eventually([&] { return done.load(); });
    } else {
      std::optional<R> result;
      platform::TaskDistributor::Dispatch("", 0, [&](std::stop_token) {
        result = fn();
        done = true;
      });
      EXPECT_TRUE(RunUntil([&] { return done.load(); }, limitSeconds));
      testing_support::Eventually([&] { return done.load(); });
      if (!result) {
        ADD_FAILURE() << "the operation did not return";
        return R{};
      }
      return *result;
    }
  }

  SavedDefaults defaults;
  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> responder;
  std::shared_ptr<OVDevice> device;
  std::shared_ptr<OVServiceAPI> api;
};

}  // namespace apiroad
