// The whole road for every model: OVCore::Initialise, OVInput connects player 1's virtual
// brush by itself, and the side and speed class that the brush's script plays come back from
// GetDirection and GetSpeed after the clustering, the speed filter and the vote.

#include <nlohmann/json.hpp>

#include "device/link/ov_debug_overlay.h"
#include "device/sensing/ov_pressure_calibrator.h"
#include "device/protocol/ov_api_interface.h"
#include "input_env.h"
#include "sim/brush/api_responder.h"

using namespace Ondavi;
using inputtest::InputEnv;

namespace {

// One pair serves both as input to the brush's script and as the expected result, so the two
// cannot drift apart.
struct Expect {
  BrushingDirection side;
  BrushingSpeed speed;
};

// Each pair played for 5 s, over and over.
const std::vector<Expect> kScript = {
    {BrushingDirection::Up, BrushingSpeed::Good},    {BrushingDirection::Left, BrushingSpeed::Slow},
    {BrushingDirection::Right, BrushingSpeed::Fast}, {BrushingDirection::Down, BrushingSpeed::Good},
    {BrushingDirection::None, BrushingSpeed::None},
};
// RoadTest looks at a pair a second time one second after it first appears, so a segment must stay
// well longer than that plus the lag of the filters.
constexpr double kSegmentSeconds = 5.0;

// What the input must report for one model. The features field is the integer value of
// DeviceFeatures and is compared whole, so an extra flag fails the test just as a missing one
// does.
struct ModelCase {
  DeviceModel model;
  bool electric;
  bool adults;
  bool platform3;
  int features;
};

// Puts one scripted virtual brush of the model under test within reach of the central and then
// starts the layer; the test itself makes no connect call.
class RoadTest : public InputEnv, public ::testing::WithParamInterface<ModelCase> {
 protected:
  RoadTest() : InputEnv(/*realConnections=*/true) {}

  void SetUp() override {
    InputEnv::SetUp();
    sim::BrushingScript script;
    for (const auto& e : kScript) script.Add(e.side, e.speed, kSegmentSeconds);
    // The time until Ready is not fixed in relation to the script, so the script repeats and the
    // test waits for each pair to come round.
    script.loop = true;
    // The brush and the responder share the test's manual clock, so segments and answers advance
    // with the simulated time that RunUntil spends.
    brush = sim::MakeBrush(GetParam().model, script, "", clock);
    brush->SetSerialNumber("SN-ROAD-1");
    api = sim::ApiResponder::Attach(brush, clock);
    // Added before StartLayer, so the brush is already there when the layer begins to look for
    // one.
    central->AddPeripheral(brush);
    StartLayer();
  }

  // Failure text with the pair reported at that moment and the time on the manual clock, which
  // helps to place the failure within the looping script.
  std::string Where() const {
    return EnumName(input->GetDirection(1)) + "/" + EnumName(input->GetSpeed(1)) + " at " +
           std::to_string(std::chrono::duration<double>(clock->Now().time_since_epoch()).count());
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> api;
};

// First waits for the automatic connection, then checks identity and model traits, then follows
// the script through one pair after another in playing order.
TEST_P(RoadTest, ScriptedSidesAndSpeedsComeBack) {
  const ModelCase& c = GetParam();
  // Nothing but OVCore::Initialise asked for the brush.
  ASSERT_TRUE(RunUntil([&] { return input->GetConnectionState(1) == ConnectionState::Ready; }, 60))
      << EnumName(input->GetConnectionState(1));
  EXPECT_EQ(input->GetAddress(1), brush->Address());
  EXPECT_EQ(input->GetSerial(1), "SN-ROAD-1");
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(input->GetDeviceInfo(1).has_value());
  EXPECT_EQ(input->GetDeviceInfo(1)->DeviceModel, c.model);
  EXPECT_EQ(input->IsElectric(1), c.electric);
  EXPECT_EQ(input->IsAdults(1), c.adults);
  EXPECT_EQ(input->IsPlatform3(1), c.platform3);
  // Slots count from 0 and players from 1, so slot 0 belongs to player 1.
  EXPECT_EQ(static_cast<int>(input->Slot(0)->DeviceFeatures.load()), c.features);
  // Both flags are expected on each model that has any feature at all: false for the two cases
  // with 0, true for 7, 127 and 511.
  EXPECT_EQ(input->AreFeaturesAvailable(DeviceFeatures::LedEffects | DeviceFeatures::AirplaneMode, 1),
            c.features != 0);

  // Five pairs of 5 s make a loop of 25 s. The wait below allows 30 s, so the pair comes up
  // wherever the script stands when the wait begins, with one segment to spare for the lag of the
  // filters.
  const double loop = kSegmentSeconds * static_cast<double>(kScript.size());
  for (const auto& e : kScript) {
    SCOPED_TRACE(EnumName(e.side) + "/" + EnumName(e.speed));
    ASSERT_TRUE(RunUntil([&] { return input->GetDirection(1) == e.side && input->GetSpeed(1) == e.speed; },
                         loop + kSegmentSeconds))
        << Where();
    // Settled, not passing through: still the same a second later.
    RunUntil([] { return false; }, 1.0);
    EXPECT_EQ(input->GetDirection(1), e.side) << Where();
    EXPECT_EQ(input->GetSpeed(1), e.speed) << Where();
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RoadTest,
                         ::testing::Values(ModelCase{DeviceModel::Gen2015, false, false, false, 0},
                                           ModelCase{DeviceModel::Gen2016, false, false, false, 0},
                                           ModelCase{DeviceModel::Gen2017, false, false, false, 7},
                                           ModelCase{DeviceModel::Pulsar, true, false, false, 127},
                                           ModelCase{DeviceModel::PulsarTwo, true, false, true, 127},
                                           ModelCase{DeviceModel::Orbit, true, true, false, 511},
                                           ModelCase{DeviceModel::OrbitPro, true, true, true, 511}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           // The model name becomes the suffix of the test name. googletest wants
                           // these suffixes unique and made of letters, digits and underscores, so
                           // a second case for the same model would need a different name here.
                           return EnumName(info.param.model);
                         });

// ---- a motor brush: feedback effects and device commands ----

class MotorBrushTest : public InputEnv {
 protected:
  // SetUp is not extended here: the layer starts in Connect, because each test needs a different
  // brush in place before that.
  MotorBrushTest() : InputEnv(/*realConnections=*/true) {}

  // A brush playing one segment for ever, connected and Ready.
  void Connect(sim::BrushingSegment segment, bool feedback = true, DeviceModel model = DeviceModel::Pulsar) {
    sim::BrushingScript script;
    // Overrides any duration the caller has set. With a single segment in a loop, the brush plays
    // the same thing without a change however long the test runs.
    segment.duration = std::chrono::seconds(60);
    script.Add(segment);
    script.loop = true;
    brush = sim::MakeBrush(model, script, "", clock);
    api = sim::ApiResponder::Attach(brush, clock);
    central->AddPeripheral(brush);
    Ondavi::OVCore::Initialise();
    // The concrete test type is needed to reach members such as pressureFeedbackEnabled and Slot.
    // The cast gives null if another input is installed, hence the fatal check.
    input = dynamic_cast<inputtest::TestInput*>(Ondavi::OVCore::Input.Get());
    ASSERT_NE(input, nullptr);
    // Set after Initialise has created the input but before RunUntil drives the connection, so the
    // choice is in place by the time the brush becomes Ready.
    input->pressureFeedbackEnabled = feedback;
    ASSERT_TRUE(RunUntil([&] { return input->GetConnectionState(1) == ConnectionState::Ready; }, 60));
  }
  // Seconds on the manual clock, so differences measure simulated time, not real time.
  double Now() const { return std::chrono::duration<double>(clock->Now().time_since_epoch()).count(); }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> api;
};

TEST_F(MotorBrushTest, OverPressureFeltAtMostEveryTwoAndAHalfSeconds) {
  sim::BrushingSegment pressing;
  pressing.side = BrushingDirection::Up;
  pressing.speed = BrushingSpeed::Good;
  pressing.pressure = BrushingPressure::High;
  Connect(pressing);
  ASSERT_TRUE(RunUntil(
      [&] { return input->IsMotorRunning(1) && input->GetPressure(1) == BrushingPressure::High; }, 10));
  // Cleared only once the motor runs and the pressure reads High, so effects from the start-up are
  // not counted.
  api->ClearRecords();
  const double start = Now();
  RunUntil([] { return false; }, 10.0);
  const auto effects = api->MotorEffects();
  // Requested every frame, played once per block of 2.5 s.
  EXPECT_GE(effects.size(), 3u);
  // Ten seconds hold four blocks of 2.5 s. The bounds of 3 and 5 allow one more or less, depending
  // on where the window cuts into a block.
  EXPECT_LE(effects.size(), 5u);
  // Guards the count above: had the clock advanced by less, few effects would prove nothing about
  // the limit.
  EXPECT_GT(Now() - start, 9.9);
}

TEST_F(MotorBrushTest, MutedDetectorRequestsNoOverPressureEffect) {
  sim::BrushingSegment pressing;
  pressing.side = BrushingDirection::Up;
  pressing.speed = BrushingSpeed::Good;
  pressing.pressure = BrushingPressure::High;
  // The same hard-pressing segment as in the test before, with only the feedback switched off, so
  // the missing effect is due to the muting.
  Connect(pressing, /*feedback=*/false);
  EXPECT_TRUE(input->Slot(0)->Peripherals.PressureSensor.IsMuted());
  // Waits for the motor alone, since a muted sensor never reports High here.
  ASSERT_TRUE(RunUntil([&] { return input->IsMotorRunning(1); }, 10));
  api->ClearRecords();
  RunUntil([] { return false; }, 8.0);
  // The brush still plays High pressure; the muted detector reports None for it.
  EXPECT_EQ(input->GetPressure(1), BrushingPressure::None);
  EXPECT_TRUE(api->MotorEffects().empty());
}

TEST_F(MotorBrushTest, TooFastBrushingGetsTheOverActivityEffect) {
  sim::BrushingSegment fast;
  fast.side = BrushingDirection::Left;
  fast.speed = BrushingSpeed::Fast;
  // Low pressure keeps the over-pressure effect out, so an effect recorded below comes from the
  // speed.
  fast.pressure = BrushingPressure::Low;
  Connect(fast);
  ASSERT_TRUE(
      RunUntil([&] { return input->IsMotorRunning(1) && input->GetSpeed(1) == BrushingSpeed::Fast; }, 10));
  api->ClearRecords();
  RunUntil([] { return false; }, 6.0);
  EXPECT_FALSE(api->MotorEffects().empty());
}

TEST_F(MotorBrushTest, CommandsReachTheBrush) {
  sim::BrushingSegment resting;
  resting.speed = BrushingSpeed::None;
  resting.motor_on = false;
  Connect(resting);
  api->ClearRecords();

  const MotorMode first = input->GetMotorMode(1);
  // Picked to differ from the mode the brush starts with; otherwise the wait below would be true
  // at once and prove nothing.
  const MotorMode target = first == MotorMode::Power ? MotorMode::Sensitive : MotorMode::Power;
  input->SetMotorMode(target, 1);
  ASSERT_TRUE(RunUntil([&] { return input->GetMotorMode(1) == target; }, 10));
  EXPECT_FALSE(api->Commands().empty());

  input->ActivateDeploymentMode(1);
  EXPECT_TRUE(RunUntil([&] { return api->DeploymentModeRequested(); }, 10));
  input->ActivateAirplaneMode(1);
  EXPECT_TRUE(RunUntil([&] { return api->TravelModeRequested(); }, 10));

  // Not Ready: dropped without a word.
  input->Slot(0)->ConnectionState = ConnectionState::Connected;
  // The records are emptied after the state change, so whatever appears from here on was sent
  // while the slot was not Ready.
  api->ClearRecords();
  input->SetMotorMode(first, 1);
  input->SetOfflineNotifications(OfflineVibrationNotifications::EnableOverPressure, 1);
  RunUntil([] { return false; }, 2.0);
  EXPECT_TRUE(api->Commands().empty());
  // The dropped call leaves the reported mode alone too: it is still target, although first was
  // asked for.
  EXPECT_EQ(input->GetMotorMode(1), target);
  // The LED needs the feature only.
  input->SetLed(OVColor{1.0f, 0.0f, 0.0f, 1.0f}, 500, 1, false, 1);
  // The list was empty just before the LED call, so any command now comes from that call.
  EXPECT_TRUE(RunUntil([&] { return !api->Commands().empty(); }, 10));
}

// The online thresholds of a Ready electric brush, and the lookup of stored online calibration
// records: a record counts only with a version other than 0 ("00000000" is what the brush's
// own values carry) and valid values.
TEST_F(MotorBrushTest, OnlineThresholdsAndCalibrationRecords) {
  sim::BrushingSegment resting;
  resting.speed = BrushingSpeed::None;
  resting.motor_on = false;
  Connect(resting);
  auto device = input->Slot(0);
  // A threshold of 0 is not stored as 0 but as 9999, while another value such as 480 is stored as
  // given.
  input->SetOnlineSpeedThreshold(0, 1);
  EXPECT_EQ(device->SpeedLimitGood.load(), 9999);
  input->SetOnlineSpeedThreshold(480, 1);
  EXPECT_EQ(device->SpeedLimitGood.load(), 480);
  input->SetOnlinePressureThresholdForce(4.5f, 1);
  EXPECT_FLOAT_EQ(device->Peripherals.PressureSensor.PressureThresholdForce.load(), 4.5f);
  EXPECT_EQ(logs.Count("Online speed threshold couldn't be set."), 0);

  auto calibrator = Ondavi::OVCore::DeviceManager->PressureCalibrator;
  ASSERT_TRUE(calibrator);
  // Builds the JSON answer for one serial number. An invalid record gets a loaded current of 40,
  // below the unloaded 60, in place of 100, so its values and its IsValid flag agree.
  auto answer = [](const std::string& serial, const std::string& version, bool valid) {
    Ondavi::CalibrationData d;
    d.UnloadedCurrent = 60;
    d.LoadedCurrent = valid ? 100 : 40;
    d.UnloadedVoltage = 160;
    d.LoadedVoltage = 150;
    d.CalibrationForce = 5.0f;
    d.IsValid = valid;
    d.Version = version;
    nlohmann::ordered_json j;
    j["OndaviID"] = serial;
    j["CalibrationData"] = d.ToJson();
    j["PressureCoefficients"] = Ondavi::PressureCoefficients().ToJson(true);
    return j.dump();
  };
  // All three answers are accepted, the unusable ones included. Whether a record counts is decided
  // by the lookup below, so a true result here does not mean that the calibration is available.
  ASSERT_TRUE(calibrator->ProcessNewCalibrationData(answer("SN-ONLINE", "0000000A", true)));
  ASSERT_TRUE(calibrator->ProcessNewCalibrationData(answer("SN-BRUSH", "00000000", true)));
  ASSERT_TRUE(calibrator->ProcessNewCalibrationData(answer("SN-BAD", "0000000B", false)));
  EXPECT_TRUE(input->IsOnlinePressureCalibrationDataAvailable("SN-ONLINE"));
  // Fails on the version alone, as its values are valid; SN-BAD has a usable version and fails on
  // its values, and SN-NONE was never stored.
  EXPECT_FALSE(input->IsOnlinePressureCalibrationDataAvailable("SN-BRUSH"));
  EXPECT_FALSE(input->IsOnlinePressureCalibrationDataAvailable("SN-BAD"));
  EXPECT_FALSE(input->IsOnlinePressureCalibrationDataAvailable("SN-NONE"));
}

// A side byte outside None..Right from a platform-3 brush counts as no side.
TEST_F(MotorBrushTest, SideByteOutOfRangeCountsAsNoSide) {
  sim::BrushingSegment up;
  up.side = BrushingDirection::Up;
  Connect(up, true, DeviceModel::OrbitPro);
  // Up has to be reported first, so that the later None is a real change and not the state before
  // any data arrived.
  ASSERT_TRUE(RunUntil([&] { return input->GetDirection(1) == BrushingDirection::Up; }, 10));

  sim::BrushingScript script;
  script.Add(BrushingDirection::Up, BrushingSpeed::Good, 600);
  std::vector<platform::ble::Bytes> packets;
  for (std::uint64_t n = 0; n < 200; ++n) {
    // Each packet is generated as a proper Up packet in the brush's own format, and only the side
    // byte is then altered, so the result None comes from that byte.
    auto packet = sim::GeneratePacket(script, brush->Format(), n);
    packet[4] = 9;
    packets.push_back(packet);
  }
  // Looped so that the altered packets keep arriving for the whole check, however fast the 200 are
  // used up.
  brush->SetCapture(packets, /*loop=*/true);
  EXPECT_TRUE(RunUntil([&] { return input->GetDirection(1) == BrushingDirection::None; }, 5));
  RunUntil([] { return false; }, 2.0);
  EXPECT_EQ(input->GetDirection(1), BrushingDirection::None);
}

TEST_F(MotorBrushTest, OverlayCanHideTheRunningMotor) {
  // Set before Connect, because Connect runs OVCore::Initialise and the overlay has to exist
  // afterwards.
  OVDebugOverlay::OverlayEnabled = true;
  sim::BrushingSegment fast;
  // Fast brushing is what brings on the over-activity effect in the test above, so the silence at
  // the end is due to the overlay.
  fast.speed = BrushingSpeed::Fast;
  Connect(fast);
  ASSERT_TRUE(RunUntil([&] { return input->IsMotorRunning(1); }, 10));
  ASSERT_NE(OVCore::DebugOverlay.Get(), nullptr);
  OVCore::DebugOverlay->EnableGameplay = false;
  // The brush goes on playing the same segment; only the overlay's switch makes the input report
  // the motor as off.
  EXPECT_FALSE(input->IsMotorRunning(1));
  RunUntil([] { return false; }, 3.0);  // the block after the motor turned on ends
  // The 3 s before this outlast a block of 2.5 s, so an effect still due from the running block is
  // recorded and discarded here, and the next 4 s must stay empty.
  api->ClearRecords();
  RunUntil([] { return false; }, 4.0);
  EXPECT_TRUE(api->MotorEffects().empty());
}

}  // namespace
