/*
 * Checks the sensor packets that the virtual brush makes from a brushing script, from single bytes
 * up to what the app would read out of them. Fixed packets pin the layout for the models, and the
 * format test pins packet length and rate. Two round trips then feed generated packets through a
 * reference classifier and through the app's own pressure detector and expect the scripted side,
 * speed and pressure back. Both readers smooth their input, so packets must reach them in order,
 * and a result counts after a settling time. The last tests cover the script's timeline and the
 * parser for recorded packets.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_pressure.h"
#include "device/sensing/ov_sensing_device.h"
#include "sim/brush/brushing_script.h"
#include "sim/brush/virtual_brush.h"

namespace sim {
namespace {

using Ondavi::BrushingDirection;
using Ondavi::BrushingPressure;
using Ondavi::BrushingSpeed;
using Ondavi::DeviceModel;
using platform::ble::Bytes;

// One segment for every fixture: left side, good speed, high pressure, motor on, battery
// 0x80, battery status Full|Charging (0x0C).
BrushingScript FixtureScript() {
  BrushingSegment s;
  s.side = BrushingDirection::Left;
  s.speed = BrushingSpeed::Good;
  s.pressure = BrushingPressure::High;
  s.motor_on = true;
  s.battery = 0x80;
  s.battery_status = 0x0C;
  // Far longer than the fixtures need: their packets fall within the first 50 ms.
  s.duration = std::chrono::seconds(10);
  BrushingScript script;
  script.Add(s);
  return script;
}

struct PacketFixture {
  const char* name;
  DeviceModel model;
  const char* firmware;
  // Index of the packet in the stream. The wave on z changes sign from sample to sample: for
  // Gen2015 0x2B (+43) at 0 and 0xD5 (-43) at 1. Gen2016 with firmware "1.1" sends a sample twice,
  // so packet 1 still has 0x2B and packet 2 is the first with 0xD5.
  std::uint64_t n;
  Bytes expected;  // written out from the packet table, not from the generator
};

// Bytes: 0-2 acceleration (Left: y = +1 g = 0x40, wave on z), 3 unused, 4 own side (platform
// 3: Left = 3), 5 dynamics x 100 (adult: 8 for good), 6 battery, 7 battery, 8 status | motor
// bit 0x10, 9 motor current (High on the factory calibration 30, 80, 160, 150 at power 100:
// 30 + 50 / 5 x 4 + 0.328 x (128 - 150) = 62.8, 0x3F; adult 20), 10 power 80, 11 force (High 12).
const PacketFixture kFixtures[] = {
    {"Gen2015", DeviceModel::Gen2015, "1.0.0", 0, {0x00, 0x40, 0x2B, 0x00, 0x00, 0x00, 0x80}},
    {"Gen2015Odd", DeviceModel::Gen2015, "1.0.0", 1, {0x00, 0x40, 0xD5, 0x00, 0x00, 0x00, 0x80}},
    {"Gen2016", DeviceModel::Gen2016, "1.1.0", 0, {0x00, 0x40, 0x2B, 0x00, 0x00, 0x00, 0x80}},
    {"Gen2016Old", DeviceModel::Gen2016, "1.1", 1, {0x00, 0x40, 0x2B, 0x00, 0x00, 0x00, 0x80, 0x80}},
    {"Gen2016OldThird", DeviceModel::Gen2016, "1.1", 2, {0x00, 0x40, 0xD5, 0x00, 0x00, 0x00, 0x80, 0x80}},
    {"Gen2017", DeviceModel::Gen2017, "2.1.0", 0, {0x00, 0x40, 0x2B, 0x00, 0x00, 0x00, 0x80, 0x80}},
    {"Pulsar", DeviceModel::Pulsar, "3.2.10", 0, {0x00, 0x40, 0x0A, 0x00, 0x00, 0x00, 0x80, 0x80, 0x1C, 0x3F, 0x50}},
    {"PulsarTwo", DeviceModel::PulsarTwo, "1.0.5", 0,
     {0x00, 0x40, 0x0A, 0x00, 0x03, 0x00, 0x80, 0x80, 0x1C, 0x3F, 0x50, 0x0C}},
    {"Orbit", DeviceModel::Orbit, "3.3.21", 0, {0x00, 0x40, 0x0A, 0x00, 0x00, 0x08, 0x80, 0x80, 0x1C, 0x14, 0x50, 0x0C}},
    {"OrbitPro", DeviceModel::OrbitPro, "1.0.5", 1,
     {0x00, 0x40, 0xF6, 0x00, 0x03, 0x08, 0x80, 0x80, 0x1C, 0x14, 0x50, 0x0C}},
};

class PacketFixtureTest : public ::testing::TestWithParam<PacketFixture> {};

TEST_P(PacketFixtureTest, GeneratorMatchesHandWrittenBytes) {
  const auto& f = GetParam();
  auto brush = VirtualBrush::Create(f.model, "AA:BB:CC:DD:EE:FF");
  // The revision has to be set before the packet is made, because it takes part in choosing the
  // format: Gen2016 gives 7 bytes with "1.1.0" but 8 with "1.1".
  brush->SetFirmwareRevision(f.firmware);
  brush->SetScript(FixtureScript());
  EXPECT_EQ(brush->PacketAt(f.n), f.expected);

  // And the fields the fixture's bytes carry.
  auto s = DecodeSensorPacket(f.expected);
  EXPECT_EQ(s.y, 64);
  EXPECT_EQ(s.battery, 0x80);
  // Packets of 7 or 8 bytes end before the status byte at index 8, so they have no motor fields to
  // check.
  if (f.expected.size() > 8) {
    EXPECT_TRUE(s.motor_running);
    // The status byte 0x1C holds two things: 0x10 is the motor bit and the remaining 0x0C is the
    // battery status.
    EXPECT_EQ(s.battery_status, 0x0C);
    EXPECT_EQ(s.motor_power, 80);
  }
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits,
// as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Models, PacketFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StreamFormat, RateAndLengthPerModel) {
  struct Case {
    DeviceModel model;
    const char* model_number;
    const char* firmware;
    std::size_t length;
    double rate;
    bool p3;
  } cases[] = {
      {DeviceModel::Gen2015, "OV2015", "1.0", 7, 20, false},      {DeviceModel::Gen2016, "OV2016", "1.1", 8, 50, false},
      {DeviceModel::Gen2016, "OV2016", "1.0.9", 8, 50, false},    {DeviceModel::Gen2016, "OV2016", "1.1.0", 7, 20, false},
      {DeviceModel::Gen2016, "OV2016", "garbage", 8, 50, false},  {DeviceModel::Gen2017, "OV2017", "2.1", 8, 20, false},
      {DeviceModel::Pulsar, "OndaviElectric", "3.2", 11, 20, false}, {DeviceModel::PulsarTwo, "OVJV3100", "1.0", 12, 20, true},
      {DeviceModel::Orbit, "OndaviAdult", "3.3.21", 12, 20, false}, {DeviceModel::OrbitPro, "OVAV3100", "1.0", 12, 20, true},
      {DeviceModel::OrbitPro, "rev1.1", "1.0", 12, 20, false},
  };
  for (auto& c : cases) {
    // Model, model number and firmware decide together. A Gen2016 keeps the old format of 8 bytes
    // at 50 per second for "1.1", "1.0.9" and an unreadable revision, and changes to 7 bytes at 20
    // with "1.1.0". An OrbitPro counts as platform 3 with the number "OVAV3100" but not with
    // "rev1.1".
    auto f = FormatFor(c.model, c.model_number, c.firmware);
    EXPECT_EQ(f.packet_length, c.length) << c.model_number << " " << c.firmware;
    EXPECT_EQ(f.sample_rate, c.rate) << c.model_number << " " << c.firmware;
    EXPECT_EQ(f.platform3, c.p3) << c.model_number;
  }
}

// The app's direction and speed classification, written from its definition, to check that
// the generator's patterns come back as the scripted side and speed.
struct ReferenceClassifier {
  // Filter state per axis, carried from packet to packet: L follows the acceleration quickly, N
  // smooths the size of what L leaves over, and F follows the acceleration slowly and so keeps the
  // steady pull of gravity.
  float L[3]{}, F[3]{}, N[3]{};
  int last = 0;
  float speed = 0;
  // Least dynamics for a direction. Below it the brush counts as not brushing and the result is 0.
  float rmin;
  bool adult;
  bool p3;
  std::vector<int> ring;

  // Has to be called once per packet and in order, as it moves the filters, the last direction,
  // the speed and the ring forward. Speed just reads what it leaves behind.
  int Direction(const Bytes& p) {
    for (int i = 0; i < 3; ++i) {
      // The signed byte is scaled so that 64 is 1 g: 0x40 gives 64 x 256 / 16384 = 1.0, and 0xC0
      // gives -1.0.
      float a = static_cast<float>(static_cast<std::int8_t>(p[i]) * 256) / 16384.0f;
      L[i] = 0.6448f * a + 0.3552f * L[i];
      float lin = a - L[i];
      N[i] = 0.8957f * N[i] + 0.1043f * std::fabs(lin);
      F[i] = 0.9177f * F[i] + 0.0823f * a;
    }
    float dyn = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    int result = 0;
    float e = std::sqrt(F[0] * F[0] + F[1] * F[1]);
    // The lower limit on e also keeps the division by e below away from zero.
    if (dyn >= rmin && static_cast<double>(e) >= 0.001) {
      // Unit vectors for the results 1 to 4. Gravity along +y is nearest to the third one, which
      // is Left, as in the fixtures.
      const float cx[] = {-1, 1, 0, 0}, cy[] = {0, 0, 1, -1};
      float best = 100;
      for (int k = 1; k <= 4; ++k) {
        float angle = static_cast<float>(std::acos(static_cast<double>((F[0] * cx[k - 1] + F[1] * cy[k - 1]) / e)));
        // The last direction gets a bonus of 0.4 rad, so that a brush held between two sides does
        // not flip back and forth. At 0.9 rad from the last side and 0.67 from its neighbour, the
        // last side counts as 0.5 and stays.
        if (k == last) angle = std::max(0.0f, angle - 0.4f);
        if (angle < best) {
          best = angle;
          result = k;
        }
      }
    }
    last = result;
    // Adult models send their dynamics in hundredths in byte 5, so 8 means 0.08. For the others
    // the value worked out from the axes is used.
    float raw = adult ? static_cast<float>(p[5]) / 100.0f : dyn;
    speed = 0.92f * speed + 0.08f * raw;
    // Platform 3 brushes send their own side in byte 4, and this takes the place of the computed
    // one in the vote.
    ring.push_back(p3 ? p[4] : result);
    if (ring.size() > 5) ring.erase(ring.begin());
    // The most frequent of the last five values wins. The comparison is strict, so on a tie the
    // value that comes first in the ring stays: 3, 3, 1, 1, 0 gives 3.
    int best_value = ring.front(), best_count = 0;
    for (int v : ring) {
      int count = static_cast<int>(std::count(ring.begin(), ring.end(), v));
      if (count > best_count) {
        best_count = count;
        best_value = v;
      }
    }
    return best_value;
  }
  int Speed(int none, int slow, int good) const {
    // The limits are in thousandths and the product is cut, not rounded. The first limit belongs
    // to the class above it and the other two to the class below: with 16, 17 and 180, the values
    // 16 and 17 are slow, 18 to 180 are good and 181 is fast.
    int d = static_cast<int>(speed * 1000.0f);
    if (d < none) return 0;
    if (d <= slow) return 1;
    if (d <= good) return 2;
    return 3;
  }
};

struct RoundTripCase {
  const char* name;
  DeviceModel model;
  const char* firmware;
  float rmin;
  int none, slow, good;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ClassifierGivesBackScriptedSideAndSpeed) {
  const auto& c = GetParam();
  auto brush = VirtualBrush::Create(c.model, "AA:BB:CC:DD:EE:FF");
  brush->SetFirmwareRevision(c.firmware);
  auto format = brush->Format();
  bool drops_every_other = format.hold == 2;  // the app keeps packets 2, 4, 6, ...
  for (auto side : {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left, BrushingDirection::Right,
                    BrushingDirection::None}) {
    for (auto speed : {BrushingSpeed::None, BrushingSpeed::Slow, BrushingSpeed::Good, BrushingSpeed::Fast}) {
      // No side and no speed go together, so mixed pairs are skipped. That leaves four sides with
      // three speeds and one case of rest.
      if ((side == BrushingDirection::None) != (speed == BrushingSpeed::None)) continue;
      BrushingScript script;
      // The segment lasts 12 s and the packets cover 10 s, so the script does not run out during
      // the check.
      script.Add(side, speed, 12.0);
      // A fresh classifier for each pair, since filters and ring would otherwise carry the
      // previous side over.
      ReferenceClassifier ref{};
      ref.rmin = c.rmin;
      ref.adult = format.family == SensorFamily::Adult;
      ref.p3 = format.platform3;
      int packets = static_cast<int>(10 * format.sample_rate);
      int wrong_side = 0, wrong_speed = 0;
      for (int n = 0; n < packets; ++n) {
        // Indexes start at 0, so the packets kept have the odd indexes 1, 3, 5.
        if (drops_every_other && n % 2 == 0) continue;
        auto p = GeneratePacket(script, format, static_cast<std::uint64_t>(n));
        int dir = ref.Direction(p);
        // The filters start at zero and need time. At 20 packets per second the first 100 of 200
        // are passed over, after which the start value weighs 0.92^100, about 0.0002, in the
        // speed.
        if (n >= packets / 2) {  // after settling
          wrong_side += dir != static_cast<int>(side);
          wrong_speed += ref.Speed(c.none, c.slow, c.good) != static_cast<int>(speed);
        }
      }
      EXPECT_EQ(wrong_side, 0) << Ondavi::EnumName(side) << " " << Ondavi::EnumName(speed);
      EXPECT_EQ(wrong_speed, 0) << Ondavi::EnumName(side) << " " << Ondavi::EnumName(speed) << " at "
                                << ref.speed * 1000.0f;
    }
  }
}

// Limits and minimum dynamics of each model in the motor mode its tuning installs.
INSTANTIATE_TEST_SUITE_P(Models, RoundTripTest,
                         ::testing::Values(RoundTripCase{"Gen2015", DeviceModel::Gen2015, "1.0", 0.1f, 30, 120, 650},
                                           RoundTripCase{"Gen2016Old", DeviceModel::Gen2016, "1.1", 0.1f, 30, 120, 650},
                                           RoundTripCase{"Gen2017", DeviceModel::Gen2017, "2.1", 0.1f, 30, 120, 650},
                                           RoundTripCase{"PulsarSensitive", DeviceModel::Pulsar, "3.2", 0.01f, 10, 20, 160},
                                           RoundTripCase{"PulsarPower", DeviceModel::Pulsar, "3.2", 0.016f, 16, 20, 160},
                                           RoundTripCase{"PulsarTwo", DeviceModel::PulsarTwo, "1.0", 0.01f, 10, 20, 160},
                                           RoundTripCase{"OrbitSensitive", DeviceModel::Orbit, "3.3.21", 0.016f, 16, 17,
                                                         180},
                                           RoundTripCase{"OrbitPro", DeviceModel::OrbitPro, "1.0", 0.005f, 5, 5, 180}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the app's pressure detector reads of a Ready Pulsar or PulsarTwo with a full battery:
// the packet's battery byte and motor current (filtered as the app's motor filters it), the
// brush's calibration, motor mode and motor power.
struct PressureReader : Ondavi::OVSensingDevice {
  bool platform3 = false;
  Ondavi::MotorMode mode = Ondavi::MotorMode::Power;
  int motorPower = 100;
  Ondavi::CalibrationData calibration;
  int voltageRaw = 0;
  int currentRaw = 0;
  float currentFiltered = 0.0f;
  bool running = false;

  // Call this before UpdatePressure for each packet, because the detector takes its values through
  // the getters below, which return what was read last.
  void Read(const Bytes& packet) {
    auto s = DecodeSensorPacket(packet);
    voltageRaw = s.battery;
    currentRaw = s.motor_current;
    // Starts at zero and moves a fifth of the way to the new current with each packet, so the
    // first values are far too low.
    currentFiltered = 0.2f * static_cast<float>(s.motor_current) + 0.8f * currentFiltered;
    running = s.motor_running;
  }

  bool IsElectric() const override { return true; }
  bool IsAdults() const override { return false; }
  bool IsPlatform3() const override { return platform3; }
  Ondavi::ConnectionState GetConnectionState() const override { return Ondavi::ConnectionState::Ready; }
  Ondavi::MotorMode GetMotorMode() const override { return mode; }
  Ondavi::BrushingDirection GetBrushingDirection() const override { return BrushingDirection::None; }
  const Ondavi::CalibrationData* GetCalibrationData() const override { return &calibration; }
  Ondavi::BatteryLevel GetBatteryLevel() const override { return Ondavi::BatteryLevel::High; }
  int GetBatteryVoltageRaw() const override { return voltageRaw; }
  // The raw value serves as the filtered one too, as the script keeps the battery constant.
  float GetBatteryVoltageFiltered() const override { return static_cast<float>(voltageRaw); }
  int GetMotorCurrentRaw() const override { return currentRaw; }
  float GetMotorCurrentFiltered() const override { return currentFiltered; }
  bool IsMotorRunning() const override { return running; }
  int GetDefaultMotorPower() const override { return motorPower; }
  float GetClusteringDynamics() const override { return 0.0f; }
  int GetSampleRate() const override { return 20; }
};

// The scripted pressure comes back from the app's own detector: Low and Good below its limit,
// High above it, in both motor modes (with each mode's motor power and default threshold
// force), on the factory calibration and on another one.
TEST(PressureRoundTrip, PulsarFamilyPressureComesBackAsScripted) {
  struct Mode {
    Ondavi::MotorMode mode;
    int power;  // the model's motor power in that mode
    float thresholdForce;
  };
  struct Case {
    DeviceModel model;
    Mode power, sensitive;
  } cases[] = {
      {DeviceModel::Pulsar, {Ondavi::MotorMode::Power, 100, 1.5f}, {Ondavi::MotorMode::Sensitive, 93, 3.0f}},
      {DeviceModel::PulsarTwo, {Ondavi::MotorMode::Power, 100, 1.5f}, {Ondavi::MotorMode::Sensitive, 90, 3.0f}},
  };
  // The second calibration shows that the generated current and the detector's limit move together
  // and do not just fit the factory values.
  const std::array<std::uint8_t, 4> calibrations[] = {FactoryCalibration(false), {40, 90, 160, 150}};
  for (const auto& c : cases) {
    for (const Mode& m : {c.power, c.sensitive}) {
      for (const auto& calibration : calibrations) {
        for (auto pressure : {BrushingPressure::Low, BrushingPressure::Good, BrushingPressure::High}) {
          auto brush = VirtualBrush::Create(c.model, "AA:BB:CC:DD:EE:FF");
          // Brush and reader must get the same calibration and motor power. One makes the current
          // from them and the other judges that current by them, so a difference would shift the
          // result.
          brush->SetMotorLoad({calibration, m.power});
          BrushingSegment s;
          s.side = BrushingDirection::Up;
          s.pressure = pressure;
          s.duration = std::chrono::seconds(10);
          BrushingScript script;
          script.Add(s);
          brush->SetScript(script);

          PressureReader reader;
          reader.platform3 = brush->Format().platform3;
          reader.mode = m.mode;
          reader.motorPower = m.power;
          reader.calibration = Ondavi::CalibrationData(calibration, false, "00000000");
          Ondavi::OVPressure detector(reader);
          detector.PressureThresholdForce = m.thresholdForce;
          // After 60 packets the zero start of the current filter weighs 0.8^60, about 0.0000015,
          // so the last result stands for the settled current.
          for (std::uint64_t n = 0; n < 60; ++n) {  // 3 s
            reader.Read(brush->PacketAt(n));
            detector.UpdatePressure();
          }
          // The detector tells High from the rest, so a scripted Low is expected back as Good.
          const auto expected = pressure == BrushingPressure::High ? BrushingPressure::High : BrushingPressure::Good;
          EXPECT_EQ(detector.BrushingPressure, expected)
              << Ondavi::EnumName(c.model) << " " << Ondavi::EnumName(m.mode) << " calibration "
              << int(calibration[0]) << "/" << int(calibration[1]) << " " << Ondavi::EnumName(pressure)
              << ": current " << reader.currentRaw << ", limit " << detector.PressureLimit;
        }
      }
    }
  }
}

TEST(BrushingScript, SegmentsLoopOrRest) {
  auto script = TwoMinuteSession();
  EXPECT_EQ(script.Length(), std::chrono::seconds(120));
  EXPECT_EQ(SegmentAt(script, std::chrono::seconds(45)).side, BrushingDirection::Down);
  EXPECT_EQ(SegmentAt(script, std::chrono::seconds(119)).side, BrushingDirection::Right);
  // The end does not belong to the last segment: 119 s is still Right, while exactly 120 s is rest
  // with the motor off.
  auto rest = SegmentAt(script, std::chrono::seconds(120));
  EXPECT_EQ(rest.side, BrushingDirection::None);
  EXPECT_EQ(rest.speed, BrushingSpeed::None);
  EXPECT_FALSE(rest.motor_on);
  script.loop = true;
  // With loop set the time wraps at the script's length, so 125 s is read as 5 s, in the first
  // segment.
  EXPECT_EQ(SegmentAt(script, std::chrono::seconds(125)).side, BrushingDirection::Up);
}

TEST(Capture, ParsesHexLinesAndReportsTheBadOne) {
  std::vector<Bytes> packets;
  // The comment, the empty line and the carriage return are skipped, and the spaces between bytes
  // and the case of the digits do not matter. The last line has 16 digits and so gives 8 bytes.
  ASSERT_TRUE(ParseCapture("# recorded\n00 40 2B 00 00 00 80\r\n\n00402b0000008001\n", &packets));
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1].size(), 8u);
  int bad = 0;
  EXPECT_FALSE(ParseCapture("0040\n00zz\n", &packets, &bad));
  // Lines are counted from one, so the bad one is 2.
  EXPECT_EQ(bad, 2);
  // A failed parse leaves the list as it was: the good first line "0040" is not added either.
  EXPECT_EQ(packets.size(), 2u);
}

}  // namespace
}  // namespace sim
