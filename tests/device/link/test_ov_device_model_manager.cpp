// The model table: what each model gets at connection and how its sensor packets are taken
// apart, fed directly with packet bytes.

#include <atomic>
#include <mutex>

#include "ov_connection_test_env.h"

namespace connectiontest {
namespace {

using Ondavi::BrushingDirection;
using Ondavi::ConnectionManagerState;
using Ondavi::MotorMode;
using Ondavi::OVCharacteristicNotification;
using Ondavi::OVDeviceModelManager;
using Ondavi::OVServiceSensors;
using Bytes = std::vector<std::uint8_t>;
using D = Ondavi::OVSettings::Defaults;

// Stands in for the recorders; handed to the device as an opaque OVCollector.
struct FakeRecorder {
  std::atomic<int> readings{0};
  std::atomic<int> pressureReadings{0};
  std::atomic<int> sampleRate{Ondavi::OVDevice::SamplerateDefault};
  std::string id;
};

// The cast holds only because SetUp made each collector pointer from a FakeRecorder by the reverse
// cast; a real collector passed here would be read as the wrong type.
FakeRecorder& Of(Ondavi::OVCollector& c) { return reinterpret_cast<FakeRecorder&>(c); }
FakeRecorder& Of(Ondavi::OVPressureCollector& c) { return reinterpret_cast<FakeRecorder&>(c); }

// Runs the model table without a radio: static hooks hand the device fake recorders, Connected
// injects the state that applies a model's settings, and Feed injects packets. The checks then
// read the recorders, the device and the static defaults.
class ModelEnv : public devicetest::DeviceTestEnv {
 protected:
  void SetUp() override {
    DeviceTestEnv::SetUp();
    auto& deviceHooks = Ondavi::OVDevice::RecorderHooks();
    deviceHooks.CreateDataCollector = [this](Ondavi::OVDevice&, int) {
      // Shares ownership with the fixture's recorder while carrying the cast pointer. Every device
      // of a test gets this same recorder, so readings add up across devices.
      return std::shared_ptr<Ondavi::OVCollector>(recorder,
                                                  reinterpret_cast<Ondavi::OVCollector*>(recorder.get()));
    };
    deviceHooks.CreatePressureCollector = [this](Ondavi::OVDevice&) {
      return std::shared_ptr<Ondavi::OVPressureCollector>(
          pressure, reinterpret_cast<Ondavi::OVPressureCollector*>(pressure.get()));
    };
    auto& hooks = OVDeviceModelManager::RecorderHooks();
    hooks.SetOndaviID = [](Ondavi::OVCollector& c, const std::string& id) { Of(c).id = id; };
    hooks.SetSampleRate = [](Ondavi::OVCollector& c, int rate) { Of(c).sampleRate = rate; };
    hooks.AddReading = [](Ondavi::OVCollector& c, float, float, float, const std::string&) {
      ++Of(c).readings;
    };
    // The sector LED test depends on this target: 120 s over four sides is 30 s each, and a sector
    // lights 2 s before that, at 28 s.
    hooks.GetTargetDuration = [](const Ondavi::OVCollector&) { return 120; };
    hooks.AddPressureReading = [](Ondavi::OVPressureCollector& c, Ondavi::BrushingPressure, int, int,
                                  Ondavi::BatteryLevel, BrushingDirection, int,
                                  int) { ++Of(c).pressureReadings; };
    OVDeviceModelManager::CreateApiService = [this](const std::string& address) {
      return std::static_pointer_cast<Ondavi::OVService>(
          std::make_shared<FakePreReadyApi>(address, nullptr, script));
    };
    models = std::make_unique<OVDeviceModelManager>(nullptr);
    models->RegisterMotorStateCallbacks([this](const DevicePtr&) { ++motorOn; },
                                        [this](const DevicePtr&) { ++motorOff; });
  }
  // The hooks are static and some capture this fixture, so they must be cleared before it is
  // destroyed, or a later call would reach a dead object. Connecting also overwrites the static
  // defaults, hence the restore.
  void TearDown() override {
    Ondavi::OVDevice::RecorderHooks() = {};
    OVDeviceModelManager::RecorderHooks() = {};
    OVDeviceModelManager::CreateApiService = nullptr;
    defaults.Restore();
    DeviceTestEnv::TearDown();
  }

  // Sets the connection state by hand and then reports the device info as read, the step at which
  // the manager picks the model and firmware entry. Settings and recorder values can be checked as
  // soon as this returns.
  DevicePtr Connected(const std::string& modelNumber, const std::string& firmware = "1.0.0") {
    DevicePtr device = DeviceWithInfo(modelNumber, "SN" + std::to_string(brushes), firmware);
    device->ConnectionState = ConnectionState::Connected;
    models->StateMachine(device, ConnectionManagerState::DeviceInfoRead,
                         std::make_shared<Ondavi::DeviceInfo>(device->DeviceInfo()));
    return device;
  }
  // Takes the same route as a real sensor notification, including the characteristic UUID. The
  // packet is handled before the call returns, so tests check counts directly after it.
  void Feed(const DevicePtr& device, Bytes packet) {
    models->StateMachine(device, ConnectionManagerState::SensorsNotification,
                         OVCharacteristicNotification(OVServiceSensors::SensorsReadUUID, std::move(packet)));
  }

  std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
  std::shared_ptr<FakeRecorder> pressure = std::make_shared<FakeRecorder>();
  ApiScript script;
  std::unique_ptr<OVDeviceModelManager> models;
  std::atomic<int> motorOn{0}, motorOff{0};
  DefaultsSnapshot defaults;
};

// ---- Gen2016 firmware 1.1 and older: every other packet, battery in byte 7 ----

struct Gen2016Case {
  const char* firmware;
  bool doubled;
};

class Gen2016Packets : public ModelEnv, public ::testing::WithParamInterface<Gen2016Case> {};

// The version boundary lies just after 1.1: 1.0.9 and 1.1 are thinned, while 1.1.0 already counts
// as newer and keeps all six packets.
TEST_P(Gen2016Packets, KeepsEverySecondPacketUpToFirmware11) {
  const Gen2016Case& c = GetParam();
  DevicePtr device = Connected("OV2016", c.firmware);
  EXPECT_EQ(recorder->sampleRate.load(), c.doubled ? 25 : 20);
  EXPECT_EQ(recorder->id, device->DeviceInfo().SerialNumber);
  // Each packet carries its number in its battery bytes: the kept ones are the 2nd, 4th and
  // 6th (the first packet is dropped), so the last voltage is that of packet 6, not 5.
  for (std::uint8_t i = 1; i <= 6; ++i) {
    // Bytes 6 and 7 get different ranges so that the final voltage also shows which byte was read:
    // 146 is byte 7 of packet 6, 106 is byte 6 of the same packet.
    Feed(device, {0, 0, 64, 0, 0, 0, static_cast<std::uint8_t>(100 + i), static_cast<std::uint8_t>(140 + i)});
    if (c.doubled && i == 1) {
      EXPECT_EQ(recorder->readings.load(), 0);
    }
  }
  EXPECT_EQ(recorder->readings.load(), c.doubled ? 3 : 6);
  EXPECT_EQ(device->Peripherals.Battery.VoltageRaw(), c.doubled ? 146 : 106);
}

INSTANTIATE_TEST_SUITE_P(Firmware, Gen2016Packets,
                         ::testing::Values(Gen2016Case{"1.1", true}, Gen2016Case{"1.0.9", true},
                                           Gen2016Case{"1.1.0", false}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so 1.0.9 becomes 1_0_9.
                           std::string n = info.param.firmware;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

// ---- tuning written at connect ----

struct TuningCase {
  const char* name;
  const char* modelNumber;
  const char* firmware;
  int sensitive, power, massage;
};

class AdultTuning : public ModelEnv, public ::testing::WithParamInterface<TuningCase> {};

TEST_P(AdultTuning, MotorPowersByModelAndFirmware) {
  const TuningCase& c = GetParam();
  // Differs from the 41 that three of the rows expect, so those rows prove that connecting wrote
  // the massage power.
  D::MotorPowerMassageMode = 71;
  DevicePtr device = Connected(c.modelNumber, c.firmware);
  EXPECT_EQ(D::MotorPowerSensitiveMode, c.sensitive);
  EXPECT_EQ(D::MotorPowerPowerMode, c.power);
  EXPECT_EQ(D::MotorPowerMassageMode, c.massage);
  EXPECT_EQ(D::MotorMode, MotorMode::Sensitive);
  EXPECT_TRUE(device->Peripherals.PressureSensor.IsMuted());
  EXPECT_EQ(device->Peripherals.Battery.batteryLevelCritical, 106);
  EXPECT_EQ(device->Peripherals.Battery.batteryHysteresis, 2);
}

// For OndaviAdult the powers change between 3.3.20 and 3.3.21, so both sides of that step are
// covered. For OVAV3100 two distant versions must give the same values.
INSTANTIATE_TEST_SUITE_P(Models, AdultTuning,
                         ::testing::Values(TuningCase{"Orbit3320", "OndaviAdult", "3.3.20", 60, 80, 71},
                                           TuningCase{"Orbit3321", "OndaviAdult", "3.3.21", 30, 60, 41},
                                           TuningCase{"OrbitProOld", "OVAV3100", "1.0.5", 35, 60, 41},
                                           TuningCase{"OrbitProNew", "OVAV3100", "9.9.9", 35, 60, 41}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tuning columns of the four motor models, field by field; a dash in the table (motor
// mode and massage power of the electric models) leaves the field as it was.
TEST_F(ModelEnv, MotorModelsWriteTheirTuningColumn) {
  struct Case {
    const char* modelNumber;
    const char* firmware;
    MotorMode mode;
    int sensitive, power, massage;
    float forceSensitive, forcePower, clusteringSensitive, clusteringPower;
    int overActivity;
  };
  const Case cases[] = {
      {"OndaviElectric", "3.2.10", MotorMode::Power, 93, 100, 71, 3.0f, 1.5f, 0.01f, 0.016f, 16},
      {"OVJV3100", "1.0.5", MotorMode::Power, 90, 100, 71, 3.0f, 1.5f, 0.01f, 0.016f, 16},
      {"OndaviAdult", "3.3.20", MotorMode::Sensitive, 60, 80, 71, 8.0f, 2.5f, 0.016f, 0.034f, 18},
      {"OVAV3100", "1.0.5", MotorMode::Sensitive, 35, 60, 41, 8.0f, 2.5f, 0.005f, 0.005f, 18},
  };
  // The defaults are static and survive from one model to the next. Resetting them on each pass
  // keeps a value written for the previous model from satisfying the checks of this one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelNumber);
    // Power is the start value that the electric rows must keep and the adult rows must replace
    // with Sensitive.
    D::MotorMode = MotorMode::Power;
    D::MotorPowerMassageMode = 71;
    // No row expects -1, so a threshold that connecting fails to write shows up as a mismatch.
    D::PressureThresholdForceSensitive = D::PressureThresholdForcePower = -1.0f;
    D::ClusteringThresholdSensitiveMode = D::ClusteringThresholdPowerMode = -1.0f;
    D::OverActivityThreshold = -1;
    Connected(c.modelNumber, c.firmware);
    EXPECT_EQ(D::MotorMode, c.mode);
    EXPECT_EQ(D::MotorPowerSensitiveMode, c.sensitive);
    EXPECT_EQ(D::MotorPowerPowerMode, c.power);
    EXPECT_EQ(D::MotorPowerMassageMode, c.massage);
    EXPECT_FLOAT_EQ(D::PressureThresholdForceSensitive, c.forceSensitive);
    EXPECT_FLOAT_EQ(D::PressureThresholdForcePower, c.forcePower);
    EXPECT_FLOAT_EQ(D::ClusteringThresholdSensitiveMode, c.clusteringSensitive);
    EXPECT_FLOAT_EQ(D::ClusteringThresholdPowerMode, c.clusteringPower);
    EXPECT_EQ(D::OverActivityThreshold, c.overActivity);
  }
}

// The motor defaults belong to the process, not to a device. The 30 and Sensitive expected below
// come from the adult brush connected first; the clip-on adds its own features and battery levels
// without touching them.
TEST_F(ModelEnv, BrushWithoutMotorLeavesTheLastMotorTuning) {
  Connected("OndaviAdult", "3.3.21");
  DevicePtr clipOn = Connected("OV2017");
  EXPECT_EQ(D::MotorMode, MotorMode::Sensitive);
  EXPECT_EQ(D::MotorPowerSensitiveMode, 30);
  EXPECT_EQ(clipOn->DeviceFeatures.load(), Ondavi::DeviceFeatures::OfflineMode |
                                               Ondavi::DeviceFeatures::AirplaneMode |
                                               Ondavi::DeviceFeatures::DeploymentMode);
  EXPECT_FALSE(clipOn->Peripherals.Motor);
  EXPECT_EQ(clipOn->Peripherals.Battery.batteryLevelHigh, 141);
}

// ---- direction vote ----

TEST_F(ModelEnv, Platform3VoteTakesByteFourAndCountsABadSideAsNone) {
  // Three packets with 3 in byte 4 settle the vote on Left. Three more with 9, which is no valid
  // side, must move it to None instead of leaving Left in place.
  DevicePtr device = Connected("OVAV3100");
  // Accelerations that the app's own clustering would call another side.
  for (int i = 0; i < 3; ++i) Feed(device, {0x40, 0, 0, 0, 3, 50, 120, 120, 0, 0, 0, 0});
  EXPECT_EQ(device->BrushingDirection, BrushingDirection::Left);
  for (int i = 0; i < 3; ++i) Feed(device, {0x40, 0, 0, 0, 9, 50, 120, 120, 0, 0, 0, 0});
  EXPECT_EQ(device->BrushingDirection, BrushingDirection::None);
  // A bad side spoils only the vote: the three packets carrying 9 are still recorded, giving 3 + 3
  // readings.
  EXPECT_EQ(recorder->readings.load(), 6);
}

// ---- packet lengths ----

struct LengthCase {
  const char* modelNumber;
  const char* firmware;
  // The smallest length that still contains the last byte the model's parser needs. Where the
  // battery is in byte 6 that is 7, and for OV2016 with firmware 1.1, which reads byte 7, it is 8.
  std::size_t required;
};

class ShortPackets : public ModelEnv, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ShortPackets, AreDroppedAndLoggedOnce) {
  const LengthCase& c = GetParam();
  DevicePtr device = Connected(c.modelNumber, c.firmware);
  EXPECT_EQ(OVDeviceModelManager::RequiredPacketLength(device->DeviceInfo()), c.required);
  // One byte short, far too short and empty: all three are dropped before the notification counter
  // moves, and together they log a single line.
  Feed(device, Bytes(c.required - 1, 0x20));
  Feed(device, Bytes(2, 0x20));
  Feed(device, {});
  EXPECT_EQ(recorder->readings.load(), 0);
  EXPECT_EQ(device->SensorNotificationCounter, 0);
  EXPECT_EQ(logs.Count("Sensor packet too short, dropped."), 1);
  // Gen2016 up to 1.1 keeps every second packet; every other model both.
  Feed(device, Bytes(c.required, 0x20));
  Feed(device, Bytes(c.required, 0x20));
  const bool everySecond = std::string(c.modelNumber) == "OV2016" && std::string(c.firmware) == "1.1";
  EXPECT_EQ(recorder->readings.load(), everySecond ? 1 : 2);
}

// Named by index because OV2016 appears twice and GoogleTest requires unique names within a suite.
INSTANTIATE_TEST_SUITE_P(Models, ShortPackets,
                         ::testing::Values(LengthCase{"OV2015", "1.0.0", 7}, LengthCase{"OV2016", "1.2", 7},
                                           LengthCase{"OV2016", "1.1", 8}, LengthCase{"OV2017", "2.1.0", 8},
                                           LengthCase{"OndaviElectric", "3.2.10", 11},
                                           LengthCase{"OVJV3100", "1.0.5", 12},
                                           LengthCase{"OndaviAdult", "3.3.21", 12},
                                           LengthCase{"OVAV3100", "1.0.5", 12}),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- recorders, battery line, motor ----

TEST_F(ModelEnv, ClipOnFeedsTheSensorRecorderOnlyAndLogsTheBatteryOnce) {
  // Seven bytes are enough here, with the voltage 130 in byte 6. Fifteen packets must still
  // produce only one battery line.
  DevicePtr device = Connected("OV2015");
  for (int i = 0; i < 15; ++i) Feed(device, {0, 0, 64, 0, 0, 0, 130});
  EXPECT_EQ(recorder->readings.load(), 15);
  EXPECT_EQ(pressure->pressureReadings.load(), 0);
  EXPECT_EQ(logs.Count("Initial battery level read."), 1);
  EXPECT_NE(logs.Context("Initial battery level read.").find("\"VoltageRaw\":130"), std::string::npos);

  DevicePtr motor = Connected("OndaviElectric");
  // A motor model has its voltage one byte later, in byte 7, and feeds the pressure recorder as
  // well.
  Feed(motor, {0, 0, 64, 0, 0, 0, 0, 160, 0x14, 40, 90});
  EXPECT_EQ(pressure->pressureReadings.load(), 1);
  EXPECT_EQ(motor->Peripherals.Battery.VoltageRaw(), 160);
  EXPECT_EQ(motor->Peripherals.Battery.Status(), Ondavi::BatteryStatus::Full);
}

TEST_F(ModelEnv, MotorCallbacksFireOncePerChange) {
  DevicePtr device = Connected("OndaviElectric");
  // Bit 0x10 is the motor state, and only a change from the previous packet calls back. The motor
  // starts off, so the first 0x00 is silent; then on, two repeats, off, one repeat and on again
  // give two on calls and one off call.
  for (std::uint8_t status : {0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10})
    Feed(device, {0, 0, 64, 0, 0, 0, 0, 160, status, 40, 90});
  EXPECT_EQ(motorOn.load(), 2);
  EXPECT_EQ(motorOff.load(), 1);
  EXPECT_EQ(logs.Count("Motor turned on."), 2);
}

// ---- sector LEDs ----

TEST_F(ModelEnv, SectorLightsWhenTheSideReachesItsShareOfTheTarget) {
  // The sink may run on another thread than the test, so the list is reached only under this lock
  // until the count has settled.
  std::mutex m;
  std::vector<std::array<bool, 4>> sent;  // left, bottom, top, right
  Ondavi::OVLeds::SetSinkForTesting(
      [&](const DevicePtr&, bool left, bool bottom, bool top, bool right, float) {
        std::lock_guard g(m);
        sent.push_back({left, bottom, top, right});
      });
  auto count = [&] {
    std::lock_guard g(m);
    return sent.size();
  };
  DevicePtr device = Connected("OndaviAdult", "3.3.21");
  const Bytes packet = {0, 0, 64, 0, 0, 50, 120, 120, 0, 0, 0, 0};
  device->BrushingSessionActive = true;
  // The fourth argument is the time on the top side. 27.9 s is just below the 28 s limit, so the
  // sector must stay dark.
  device->SessionStats->UpdateBrushingDirectionTimes(0, 0, 0, 27.9f, 0);
  Feed(device, packet);
  EXPECT_FALSE(device->Peripherals.Leds.SectorTop);

  device->SessionStats->UpdateBrushingDirectionTimes(0, 0, 0, 0.1f, 0);  // 28 s: 120 / 4 - 2
  // Two packets past the limit must send one LED command, since the sector is already marked as
  // lit by the second.
  Feed(device, packet);
  Feed(device, packet);
  ASSERT_TRUE(testing_support::Eventually([&] { return count() == 1; }));
  EXPECT_EQ(sent[0], (std::array<bool, 4>{false, false, true, false}));

  // With manual control on, 30 s on the left side is past the limit, yet the packet neither marks
  // the sector nor sends a command.
  device->ManualSectorLightsControl = true;
  device->SessionStats->UpdateBrushingDirectionTimes(0, 30, 0, 0, 0);
  Feed(device, packet);
  EXPECT_FALSE(device->Peripherals.Leds.SectorLeft);
  EXPECT_EQ(count(), 1u);
}

TEST_F(ModelEnv, UnknownModelHasNoHandlers) {
  // Each missing handler logs once: the connection of the unknown model, its packet, and
  // DeviceReady, which has no handler even for the known OV2015. The 12-byte packet meets the
  // longest length required above, so its size is not what stops it.
  DevicePtr device = Connected("Toothpick");
  EXPECT_EQ(logs.Count("Callback key not found."), 1);
  Feed(device, Bytes(12, 0));
  models->StateMachine(Connected("OV2015"), ConnectionManagerState::DeviceReady);
  EXPECT_EQ(logs.Count("Callback key not found."), 3);
  EXPECT_EQ(recorder->readings.load(), 0);
}

}  // namespace
}  // namespace connectiontest
