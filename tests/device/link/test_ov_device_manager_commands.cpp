// The device commands of OVDeviceManager against a virtual brush with its command responder
// and the real API service: motor mode, offline settings, effects, blocks and thresholds.

#include <gtest/gtest.h>

#include "device/link/ov_device_manager_commands.h"
#include "device/protocol/ov_service_api.h"
#include "ov_device_test_env.h"
#include "sim/brush/api_responder.h"

namespace devicetest {
namespace {

using namespace std::chrono_literals;
using Ondavi::DeviceFeatures;
using Ondavi::DeviceModel;
using Ondavi::MotorMode;
using Ondavi::OVColor;
using Ondavi::OVServiceAPI;
using sim::ApiFault;
using D = Ondavi::OVSettings::Defaults;

// Runs the real manager and API service over a simulated link. Brush builds the linked device, the
// responder records what reaches the brush, and the test thread has to keep driving the link while
// worker tasks wait for replies.
class DeviceCommands : public DeviceTestEnv {
 protected:
  void SetUp() override {
    DeviceTestEnv::SetUp();
    manager = MakeManager();
    baseline = platform::TaskDistributor::Running();
    // These defaults are static and shared by the whole test program. Fixed values make the
    // expected results independent of the configured ones, and TearDown puts the old ones back.
    saved = {D::MotorPowerPowerMode, D::MotorPowerSensitiveMode};
    savedForce = {D::PressureThresholdForceSensitive, D::PressureThresholdForcePower};
    D::MotorPowerPowerMode = 100;
    D::MotorPowerSensitiveMode = 93;
    D::PressureThresholdForceSensitive = 3.0f;
    D::PressureThresholdForcePower = 1.5f;
  }
  void TearDown() override {
    D::MotorPowerPowerMode = saved.first;
    D::MotorPowerSensitiveMode = saved.second;
    D::PressureThresholdForceSensitive = savedForce.first;
    D::PressureThresholdForcePower = savedForce.second;
    // The hooks are static too and may hold lambdas that refer to locals of a finished test, so
    // they are emptied after every test.
    Ondavi::OVDeviceCommands::EndPressureRecording = nullptr;
    Ondavi::OVDeviceCommands::RestartPressureRecording = nullptr;
    // The manager is let go before the base fixture tears down the environment it works with.
    manager.reset();
    Ondavi::OVCore::DeviceManager.reset();
    DeviceTestEnv::TearDown();
  }

  // A linked brush of `model` with its responder, Device Information and API service.
  DevicePtr Brush(DeviceModel model, DeviceFeatures features) {
    // The counter gives each brush linked in a test its own address. It fills one digit, which is
    // enough for nine brushes.
    std::string address = "C0:FF:EE:00:20:0" + std::to_string(++linked);
    brush = AddBrush(model, address);
    responder = sim::ApiResponder::Attach(brush, clock);
    if (!central->IsInitialised()) InitialiseCentral();
    bool up = false;
    central->Connect(
        address, [&](const std::string&) { up = true; }, [](const std::string&, const std::string&) {},
        [](const std::string&, const std::string&, const std::string&) {}, [](const std::string&) {});
    // Connecting is asynchronous. RunUntil moves the simulated link on until the callback has set
    // the flag, and without it no reply would arrive.
    EXPECT_TRUE(RunUntil([&] { return up; }));
    auto info = std::make_shared<Ondavi::OVServiceDeviceInfo>(address);
    std::atomic<bool> read{false};
    // The read runs as a task because the test thread has to stay free to drive the link that
    // carries the answers.
    platform::TaskDistributor::Dispatch("ReadDeviceInfoTask", 0, [&](std::stop_token) {
      info->ReadDeviceInfo([&](const std::string&, std::shared_ptr<Ondavi::DeviceInfo>) { read = true; });
    });
    EXPECT_TRUE(RunUntil([&] { return read.load(); }));
    auto device = std::make_shared<OVDevice>();
    device->Address = address;
    device->DeviceFeatures = features;
    device->Services.Set(OVDevice::ServiceDeviceInfoKey, info);
    api = std::make_shared<OVServiceAPI>(address, device);
    device->Services.Set(OVDevice::ServiceAPIKey, api);
    // The callback takes a plain pointer, so it does not keep the API service alive. The shared
    // pointers in the fixture and in the device do that.
    OVServiceAPI* raw = api.get();
    api->EnableNotifications({}, [raw](const std::string& a, const Ondavi::OVCharacteristicNotification& n) {
      raw->OnCharacteristicNotification(a, n);
    });
    EXPECT_TRUE(RunUntil([&] { return api->notificationsEnabled.load(); }));
    // Drops what the setup itself sent, so the tests see the manager's commands alone.
    responder->ClearRecords();
    return device;
  }

  static void RunMotor(const DevicePtr& device, bool running) {
    device->Peripherals.Motor = std::make_shared<Ondavi::OVMotor>();
    // Eleven bytes are the shortest packet the motor accepts, since it reads up to index 10. A
    // shorter one would be ignored and leave the motor off.
    std::vector<std::uint8_t> packet(11, 0);
    packet[8] = running ? Ondavi::OVMotor::MotorRunningBit : 0;
    device->Peripherals.Motor->UpdateMotorValues(packet);
  }

  // Drives the link until the worker tasks started by the test have ended (tasks of earlier
  // tests that are still running count in the baseline).
  void Settle() {
    // A failed ASSERT leaves this helper, not the calling test, which then runs on with tasks
    // still under way.
    ASSERT_TRUE(RunUntil([&] { return platform::TaskDistributor::Running() <= baseline; }));
  }

  // For commands that do their sending on the calling thread: they run as a task while the test
  // thread drives the link. The task refers to fn and done on this stack frame, so the helper has
  // to wait until done is set.
  template <class F>
  void OnWorker(F fn) {
    std::atomic<bool> done{false};
    platform::TaskDistributor::Dispatch("", 0, [&](std::stop_token) {
      fn();
      done = true;
    });
    ASSERT_TRUE(RunUntil([&] { return done.load(); }));
  }

  // Counts recorded commands by their first byte. Empty records are skipped before that byte is
  // read.
  int Count(std::uint8_t opcode) const {
    int n = 0;
    for (const auto& c : responder->Commands()) n += !c.empty() && c[0] == opcode;
    return n;
  }

  std::shared_ptr<Ondavi::OVDeviceManager> manager;
  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> responder;
  std::shared_ptr<OVServiceAPI> api;
  std::pair<int, int> saved;
  std::pair<float, float> savedForce;
  int linked = 0;
  int baseline = 0;
};

// 127 sets the lowest seven feature flags and 511 the lowest nine, so a brush with the first value
// lacks two features of the second.
constexpr auto kMotorBrush = static_cast<DeviceFeatures>(127);
constexpr auto kAllFeatures = static_cast<DeviceFeatures>(511);

TEST_F(DeviceCommands, FeaturesNeedOneOfTheFlags) {
  auto device = std::make_shared<OVDevice>();
  device->DeviceFeatures = DeviceFeatures::OfflineMode | DeviceFeatures::LedEffects;
  // One shared flag is enough: the device has LedEffects but not SectorLeds, and the combined
  // request still succeeds. A null device has no features.
  EXPECT_TRUE(manager->AreFeaturesAvailable(device, DeviceFeatures::LedEffects | DeviceFeatures::SectorLeds));
  EXPECT_FALSE(manager->AreFeaturesAvailable(device, DeviceFeatures::SectorLeds));
  EXPECT_FALSE(manager->AreFeaturesAvailable(nullptr, DeviceFeatures::LedEffects));
}

TEST_F(DeviceCommands, MotorModeRequestsThatChangeNothingSendNothing) {
  auto device = Brush(DeviceModel::Pulsar, kMotorBrush);
  device->MotorMode = MotorMode::Power;
  struct Case {
    MotorMode mode;
    const char* message;
  } cases[] = {{MotorMode::Power, "Device motor is in desired mode already."},
               {MotorMode::Massage, "Massage mode not available on this device."},
               {MotorMode::None, "Can't set motor mode to 'None'"}};
  for (const auto& c : cases) {
    manager->SetMotorMode(device, c.mode);
    EXPECT_EQ(logs.Count(c.message), 1) << c.message;
  }
  // Waiting for the workers before looking makes the empty list meaningful, since a command still
  // on its way would otherwise be missed.
  Settle();
  EXPECT_TRUE(responder->Commands().empty());
  EXPECT_EQ(device->MotorMode.load(), MotorMode::Power);
}

TEST_F(DeviceCommands, MotorModeChangeIsTakenOverOnceTheBrushConfirmedIt) {
  auto device = Brush(DeviceModel::Pulsar, kMotorBrush);
  device->MotorMode = MotorMode::Power;
  manager->SetMotorMode(device, MotorMode::Sensitive);
  Settle();
  EXPECT_EQ(device->MotorMode.load(), MotorMode::Sensitive);
  EXPECT_EQ(responder->Parameter(49), 2);
  EXPECT_EQ(responder->SaveCount(), 1);
  // The threshold follows the new mode and takes the Sensitive default of 3.0 that SetUp fixed.
  EXPECT_FLOAT_EQ(device->Peripherals.PressureSensor.PressureThresholdForce.load(), 3.0f);
  EXPECT_NE(device->SpeedLimitGood.load(), 0);
  // The change also leaves a block on motor effects, so feedback is held back right after it.
  EXPECT_FALSE(manager->AreMotorEffectsUnblocked(device));
  // The link is switched to the short interval 12 for the exchange and returned to 40 afterwards,
  // so the order of the two requests matters.
  auto intervals = responder->ConnectionIntervals();
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_EQ(intervals[0].maximum, 12);
  EXPECT_EQ(intervals[1].maximum, 40);
}

// An adult brush detects pressure in Power mode only: the change into Power enables its
// detector, a change into another mode leaves it as it was.
TEST_F(DeviceCommands, AnAdultBrushInPowerModeEnablesItsPressureDetector) {
  auto device = Brush(DeviceModel::Orbit, kAllFeatures);
  device->MotorMode = MotorMode::Sensitive;
  device->Peripherals.PressureSensor.Disable();
  manager->SetMotorMode(device, MotorMode::Power);
  Settle();
  EXPECT_EQ(device->MotorMode.load(), MotorMode::Power);
  EXPECT_TRUE(device->Peripherals.PressureSensor.IsEnabled());
  // Disabled by hand once more, so that a detector wrongly enabled by the second change would
  // show.
  device->Peripherals.PressureSensor.Disable();
  manager->SetMotorMode(device, MotorMode::Sensitive);
  Settle();
  EXPECT_EQ(device->MotorMode.load(), MotorMode::Sensitive);
  EXPECT_FALSE(device->Peripherals.PressureSensor.IsEnabled());
}

TEST_F(DeviceCommands, BrushThatNeverConfirmsKeepsTheMotorMode) {
  auto device = Brush(DeviceModel::Pulsar, kMotorBrush);
  device->MotorMode = MotorMode::Power;
  // Set to a value other than the Sensitive default, so that taking over 3.0 without a
  // confirmation would be noticed.
  device->Peripherals.PressureSensor.PressureThresholdForce = 1.5f;
  responder->InjectFault({ApiFault::NoConfirmation, -1, 0, -1});
  manager->SetMotorMode(device, MotorMode::Sensitive);
  Settle();
  // Mode, threshold and speed limit change together after the confirmation. Without one they keep
  // their old values, so the device object still describes what the brush does.
  EXPECT_EQ(device->MotorMode.load(), MotorMode::Power);
  EXPECT_FLOAT_EQ(device->Peripherals.PressureSensor.PressureThresholdForce.load(), 1.5f);
  EXPECT_EQ(device->SpeedLimitGood.load(), 0);
  // The default interval was asked for all the same.
  EXPECT_EQ(Count(0xA0), 2);
  // The failed command must give the API service free again, or later commands would find it busy.
  EXPECT_FALSE(api->isBusy());
}

TEST_F(DeviceCommands, MotorModeChangeDuringAGameRestartsThePressureRecording) {
  auto device = Brush(DeviceModel::Pulsar, kMotorBrush);
  device->MotorMode = MotorMode::Power;
  device->BrushingSessionActive = true;
  std::atomic<int> ended{0}, restarted{0};
  Ondavi::OVDeviceCommands::EndPressureRecording = [&](OVDevice&) { ++ended; };
  Ondavi::OVDeviceCommands::RestartPressureRecording = [&](OVDevice&) {
    // Checked inside the hook: the old recording has to end before the new one starts. The
    // counters are atomic because the hooks may run on a worker task.
    EXPECT_EQ(ended.load(), 1);
    ++restarted;
  };
  manager->SetMotorMode(device, MotorMode::Sensitive);
  Settle();
  EXPECT_EQ(restarted.load(), 1);
  EXPECT_EQ(logs.Count("Pressure session restarted."), 1);
}

TEST_F(DeviceCommands, OfflineSettingsAreWrittenOnlyWhenTheyChange) {
  auto device = Brush(DeviceModel::PulsarTwo, kMotorBrush);
  device->OfflineVibrationNotifications = Ondavi::OfflineVibrationNotifications::TimedOnly;
  // The wanted value equals the stored one, so this request ends with a log message. The next two
  // differ and reach the brush as parameters 39 and 23.
  manager->SetOfflineNotifications(device, Ondavi::OfflineVibrationNotifications::TimedOnly);
  EXPECT_EQ(logs.Count("Offline notifications are in desired mode already."), 1);
  manager->SetOfflineNotifications(device, Ondavi::OfflineVibrationNotifications::EnableOverPressure);
  manager->SetOfflineTargetDuration(device, 150);
  Settle();
  EXPECT_EQ(device->OfflineVibrationNotifications.load(),
            Ondavi::OfflineVibrationNotifications::EnableOverPressure);
  EXPECT_EQ(responder->Parameter(39), 2);
  EXPECT_EQ(responder->Parameter(23), 150);
  // A brush without the API service gets nothing, even on the very address of a linked brush.
  const std::size_t writes = responder->ParameterWrites().size();
  auto clipOn = std::make_shared<OVDevice>();
  clipOn->Address = device->Address;
  manager->SetOfflineTargetDuration(clipOn, 90);
  Settle();
  // The message is logged before the API service is looked up, so it counts two requests although
  // one was sent. The unchanged number of writes is what proves that nothing went out.
  EXPECT_EQ(logs.Count("Setting offline target duration."), 2);
  EXPECT_EQ(responder->ParameterWrites().size(), writes);
  EXPECT_EQ(responder->Parameter(23), 150);
}

TEST_F(DeviceCommands, LedPatternsFromPlainRequests) {
  auto device = Brush(DeviceModel::Orbit, kAllFeatures);
  OnWorker([&] {
    // A blinking request turns duration and rate into a pattern: 1000 ms / 4 gives a period of 250
    // ms, and 2000 / 250 gives 8 repeats with black in between.
    manager->SetLed(device, {1.0f, 0.5f, 0.0f, 1.0f}, 2000, true, 4);
    manager->SetLed(device, {1.0f, 0.5f, 0.0f, 1.0f}, 0, false, 1);
  });
  auto led = responder->LedEffects();
  ASSERT_EQ(led.size(), 2u);
  EXPECT_EQ(led[0].period, 250);
  EXPECT_EQ(led[0].count, 8);
  EXPECT_EQ(led[0].duty, 30);
  EXPECT_EQ(led[0].off, (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(led[1].period, 0);
  EXPECT_EQ(led[1].count, 1);
  EXPECT_EQ(led[1].duty, 100);
  // A steady light uses its own colour for the off phase too, so no gap is visible. Channels are
  // cut, not rounded: 0.5 * 255 = 127.5 becomes 0x7F.
  EXPECT_EQ(led[1].off, (std::array<std::uint8_t, 3>{0xFF, 0x7F, 0x00}));
}

TEST_F(DeviceCommands, EffectsNeedTheirFeatureAndARunningMotor) {
  auto device = Brush(DeviceModel::Orbit, DeviceFeatures::VibrationEffects);
  OnWorker([&] {
    // The two LED calls fail for want of their feature. Vibration is in the feature set, but no
    // motor is running, so it is dropped as well.
    manager->SetLed(device, {1.0f, 1.0f, 1.0f, 1.0f}, 100, false, 1);
    manager->SetSectorLedsIntensity(device, true, true, true, true, 1.0f);
    manager->SetVibrationEffect(device, 200, 2, 0.5f, 1.0f, 0.05f);  // motor off
  });
  EXPECT_TRUE(responder->Commands().empty());
  device->DeviceFeatures = kAllFeatures;
  RunMotor(device, true);
  OnWorker([&] {
    manager->SetSectorLedsIntensity(device, true, false, true, false, 0.5f);
    manager->SetVibrationEffect(device, 200, 2, 0.5f, 1.0f, 0.05f);
  });
  auto sector = responder->SectorDuties();
  ASSERT_EQ(sector.size(), 1u);
  // 0.5 * 255 = 127.5 is cut to 127 for the sides switched on, and the others get 0.
  EXPECT_EQ(sector[0].left, 127);
  EXPECT_EQ(sector[0].bottom, 0);
  EXPECT_EQ(sector[0].top, 127);
  EXPECT_EQ(sector[0].right, 0);
  EXPECT_EQ(responder->MotorEffects().size(), 1u);
}

// Two requests within 2.5 s give one effect; once the block has run out a third gives another.
TEST_F(DeviceCommands, FeedbackEffectsAreRateLimited) {
  auto device = Brush(DeviceModel::Orbit, kAllFeatures);  // adult: the LED instead of vibrating
  manager->ActivateOverPressureEffect(device);
  manager->ActivateOverPressureEffect(device);
  Settle();
  ASSERT_EQ(responder->LedEffects().size(), 1u);
  auto led = responder->LedEffects()[0];
  EXPECT_EQ(led.period, 2300);
  EXPECT_EQ(led.count, 1);
  EXPECT_EQ(led.on, (std::array<std::uint8_t, 3>{0xFF, 0x19, 0x00}));
  EXPECT_EQ(led.off, (std::array<std::uint8_t, 3>{0, 0, 0}));
  // The second request is turned away before the message is logged, so the log counts effects that
  // were started, not requests.
  EXPECT_EQ(logs.Count("Activating over-pressure effect."), 1);

  // 2600 ms is past the 2500 ms block. The block is lifted on a timer thread, so the test waits
  // for it before the next request.
  central->Advance(2600ms);
  ASSERT_TRUE(testing_support::Eventually([&] { return manager->AreMotorEffectsUnblocked(device); }));
  // Over-pressure and over-activity share one block, so this call would have been dropped before
  // the wait. On an adult brush it also ends up as an LED effect.
  manager->ActivateOverActivityEffect(device, 300);
  Settle();
  EXPECT_EQ(responder->LedEffects().size(), 2u);
}

TEST_F(DeviceCommands, FeedbackVibrationOfABrushThatIsNotAdult) {
  auto device = Brush(DeviceModel::Pulsar, kMotorBrush);
  device->MotorMode = MotorMode::Power;
  // Vibration needs a running motor, so the packet comes before the request. The period sent is
  // the 300 passed in below.
  RunMotor(device, true);
  manager->ActivateOverActivityEffect(device, 300);
  Settle();
  auto motor = responder->MotorEffects();
  ASSERT_EQ(motor.size(), 1u);
  EXPECT_EQ(motor[0].period, 300);
  EXPECT_EQ(motor[0].count, 2);
  EXPECT_EQ(motor[0].duty, 50);
  EXPECT_EQ(motor[0].powerOn, 100);
  EXPECT_EQ(motor[0].powerOff, 5);
}

TEST_F(DeviceCommands, ReplacedBlockIsNotEndedByTheEarlierTimer) {
  auto device = std::make_shared<OVDevice>();
  device->Address = "AA:00:00:00:00:01";
  // The first block would end at 2500 ms. Its replacement starts at 2000 ms and ends at 4500 ms,
  // so at 2600 ms effects must still be blocked and at 4600 ms they are free.
  manager->BlockMotorEffects(device, 2500);
  central->Advance(2000ms);
  manager->BlockMotorEffects(device, 2500);
  central->Advance(600ms);  // the first block's time is over
  // A check that something does not happen needs real time: the 50 ms give the earlier timer
  // thread its chance to lift the block wrongly.
  EXPECT_FALSE(testing_support::Eventually([&] { return manager->AreMotorEffectsUnblocked(device); }, 50ms));
  central->Advance(2000ms);
  EXPECT_TRUE(testing_support::Eventually([&] { return manager->AreMotorEffectsUnblocked(device); }));
}

TEST_F(DeviceCommands, MotorTurningOnMutesPressureUntilTheBlockEnds) {
  auto device = std::make_shared<OVDevice>();
  device->Address = "AA:00:00:00:00:02";
  auto& sensor = device->Peripherals.PressureSensor;
  // Turning on mutes the pressure sensor and blocks motor effects for the same span, so readings
  // taken while the motor starts up do not count.
  manager->OnMotorTurnedOn(device);
  EXPECT_TRUE(sensor.IsMuted());
  EXPECT_FALSE(manager->AreMotorEffectsUnblocked(device));
  central->Advance(2600ms);
  // The motor block and the pressure block end on two timer threads, in either order.
  EXPECT_TRUE(testing_support::Eventually([&] { return !sensor.IsMuted(); }));
  EXPECT_TRUE(testing_support::Eventually([&] { return manager->AreMotorEffectsUnblocked(device); }));

  // Off within the block: unmuted at once.
  manager->OnMotorTurnedOn(device);
  manager->OnMotorTurnedOff(device);
  EXPECT_FALSE(sensor.IsMuted());
  EXPECT_TRUE(manager->AreMotorEffectsUnblocked(device));

  // Muted otherwise: no block, and turning off does not unmute.
  sensor.Mute();
  manager->OnMotorTurnedOn(device);
  manager->OnMotorTurnedOff(device);
  EXPECT_TRUE(sensor.IsMuted());
}

TEST_F(DeviceCommands, OnlinePressureThresholdForce) {
  auto adult = DeviceWithInfo("OndaviAdult");
  auto electric = DeviceWithInfo("OndaviElectric");
  // A positive force is taken as given. Zero or less selects a default by the mode passed in, or
  // by the device's own mode when that is None: Massage shares the Sensitive value, an adult brush
  // in Power mode uses its sensor's coefficient, and UltraSensitive has no default.
  struct Case {
    DevicePtr device;
    MotorMode deviceMode;
    float force;
    MotorMode mode;
    float expected;
  } cases[] = {
      {electric, MotorMode::Power, 2.2f, MotorMode::None, 2.2f},
      {electric, MotorMode::Power, -1.0f, MotorMode::Sensitive, 3.0f},
      {electric, MotorMode::Massage, 0.0f, MotorMode::None, 3.0f},
      {electric, MotorMode::Sensitive, -1.0f, MotorMode::Power, 1.5f},
      {adult, MotorMode::Sensitive, -1.0f, MotorMode::Power,
       adult->Peripherals.PressureSensor.PressureCoefficients().ThresholdForce},
      {electric, MotorMode::UltraSensitive, 0.0f, MotorMode::None, 9.0f},  // unchanged
  };
  for (const auto& c : cases) {
    c.device->MotorMode = c.deviceMode;
    // 9.0 appears in no default, so a threshold left alone can be told from one that was set.
    c.device->Peripherals.PressureSensor.PressureThresholdForce = 9.0f;
    manager->SetOnlinePressureForce(c.device, c.force, c.mode);
    EXPECT_FLOAT_EQ(c.device->Peripherals.PressureSensor.PressureThresholdForce.load(), c.expected);
  }
  // Logged for all six cases, including the one that leaves the threshold as it was.
  EXPECT_EQ(logs.Count("Online pressure threshold force set."), 6);
}

}  // namespace
}  // namespace devicetest
