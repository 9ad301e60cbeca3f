/*
 * Checks the pressure detector, its calibration record and its coefficients against worked
 * numbers. A FakeDevice supplies currents, battery, mode and direction; the detector reads it anew
 * on UpdatePressure, so a test steers it by changing the fake between calls. An update works out
 * the limit, puts a reading into a ring and sets the class by how many stored readings lie past
 * the limit: above it for non-adult devices, below it for adult ones. The record and coefficient
 * tests at the end cover bytes and JSON, mostly without a device.
 */
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_pressure.h"
#include "device/sensing/ov_pressure_coefficients.h"
#include "sensing_fakes.h"

using namespace Ondavi;
using sensing_test::FakeDevice;
using sensing_test::LogCapture;

namespace {

CalibrationData Record(int unloadedCurrent, int loadedCurrent, int loadedVoltage, float force, bool valid = true) {
  CalibrationData c;
  c.UnloadedCurrent = unloadedCurrent;
  c.LoadedCurrent = loadedCurrent;
  c.LoadedVoltage = loadedVoltage;
  c.CalibrationForce = force;
  c.IsValid = valid;
  c.Version = "00000000";
  return c;
}

// A Pulsar in Sensitive mode with the worked-example record: limit 53.
FakeDevice Pulsar() {
  FakeDevice d;
  d.calibration = Record(60, 100, 150, 5.0f);
  return d;
}

// An Orbit in Power mode with the adult worked-example record, brushing Down: limit 83.
FakeDevice Orbit() {
  FakeDevice d;
  d.adults = true;
  d.mode = MotorMode::Power;
  d.direction = BrushingDirection::Down;
  // The loaded current lies below the unloaded one, 80 against 120: pressing lowers the current,
  // which is why the adult detector counts readings under the limit.
  d.calibration = Record(120, 80, 150, 3.0f);
  d.currentRaw = 80;
  return d;
}

}  // namespace

// The same record gives 53 in Sensitive and 73 in Power. In Massage one step of loaded current
// matters: 90 gives 59, while 91 gives 50. The call both returns the limit and stores it.
TEST(OVPressure, NonAdultWorkedExamples) {
  struct Case {
    MotorMode mode;
    int loadedCurrent;
    int limit;
  };
  const Case cases[] = {{MotorMode::Sensitive, 100, 53}, {MotorMode::Power, 100, 73},
                        {MotorMode::Massage, 90, 59},    {MotorMode::Massage, 91, 50}};
  for (const auto& tc : cases) {
    FakeDevice dev = Pulsar();
    dev.mode = tc.mode;
    dev.calibration.LoadedCurrent = tc.loadedCurrent;
    OVPressure p(dev);
    EXPECT_EQ(p.RecalculatePressureThreshold(3.2f, 160.0f, true), tc.limit) << tc.loadedCurrent;
    EXPECT_EQ(p.PressureLimit, tc.limit);
  }
  FakeDevice dev = Pulsar();
  OVPressure p(dev);
  p.RecalculatePressureThreshold(3.2f, 160.0f, true);
  EXPECT_EQ(p.forceScaledThresholdCurrent, 68);
  EXPECT_EQ(p.voltageScaledThresholdCurrent, 71);
  EXPECT_FLOAT_EQ(p.kForce, 6.4f);
  EXPECT_FLOAT_EQ(p.nVoltageForceScaled, 18.8f);
  // Without setThreshold the limit stays.
  dev.mode = MotorMode::Power;
  EXPECT_EQ(p.RecalculatePressureThreshold(3.2f, 160.0f, false), 73);
  EXPECT_EQ(p.PressureLimit, 53);
}

TEST(OVPressure, AdultWorkedExamples) {
  struct Case {
    BrushingDirection side;
    int limit;
  };
  for (const Case& tc : {Case{BrushingDirection::Down, 83}, Case{BrushingDirection::Up, 82},
                         Case{BrushingDirection::None, 0}, Case{static_cast<BrushingDirection>(9), 0}}) {
    FakeDevice dev = Orbit();
    dev.direction = tc.side;
    OVPressure p(dev);
    // Starts at 5 so that the 0 for None, or for a side outside the enum, is seen to be stored and
    // not just returned.
    p.PressureLimit = 5;
    EXPECT_EQ(p.RecalculatePressureThresholdAdults(3.2f, 160.0f, true), tc.limit);
    EXPECT_EQ(p.PressureLimit, tc.limit);
  }
}

// A force that is zero, negative, infinite or NaN makes both calculations return 0. The non-adult
// one also leaves the stored limit alone, unlike the adult one with an unknown side, which stores
// its 0.
TEST(OVPressure, UnusableCalibrationForceGivesNoLimit) {
  for (float force : {0.0f, -3.0f, INFINITY, NAN}) {
    FakeDevice dev = Pulsar();
    dev.calibration.CalibrationForce = force;
    OVPressure p(dev);
    p.PressureLimit = 42;
    EXPECT_EQ(p.RecalculatePressureThreshold(3.2f, 160.0f, true), 0) << force;
    EXPECT_EQ(p.PressureLimit, 42);  // unchanged

    FakeDevice adult = Orbit();
    adult.calibration.CalibrationForce = force;
    OVPressure a(adult);
    EXPECT_EQ(a.RecalculatePressureThresholdAdults(3.2f, 160.0f, true), 0) << force;
  }
}

// High needs ten readings above the limit among the last twenty. Nine 60s against 53 give Good,
// the tenth gives High. Ten 53s then push out ten of the twenty 60s, still High; the eleventh
// leaves nine and the class falls back to Good.
TEST(OVPressure, NonAdultRingCountsStrictlyAboveLimit) {
  FakeDevice dev = Pulsar();
  OVPressure p(dev);
  p.PressureThresholdForce = 3.2f;
  dev.currentFiltered = 60.0f;  // above 53
  for (int i = 1; i <= 9; ++i) {
    p.UpdatePressure();
    EXPECT_EQ(p.BrushingPressure, BrushingPressure::Good) << i;
  }
  p.UpdatePressure();
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::High);
  EXPECT_EQ(p.PressureLimit, 53);
  for (int i = 0; i < 10; ++i) p.UpdatePressure();  // ring of 20 full of 60s
  EXPECT_EQ(p.PressureReadings().size(), 20u);
  dev.currentFiltered = 53.0f;  // equal never counts
  for (int i = 0; i < 10; ++i) p.UpdatePressure();
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::High);  // ten 60s remain
  p.UpdatePressure();
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::Good);  // nine remain

  dev.running = false;
  dev.currentFiltered = 200.0f;
  p.UpdatePressure();
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::None);
}

TEST(OVPressure, AdultRingCountsBelowLimitFromPreviousFilterValues) {
  FakeDevice dev = Orbit();
  OVPressure p(dev);
  Ondavi::PressureCoefficients c;
  c.PastSamplesThreshold = 3;
  c.PastSamplesCount = 5;
  p.SetPressureCoefficients(c);
  // Enable does nothing while the detector is on, so Disable has to come first for the ring to be
  // rebuilt with the new size of 5.
  p.Disable();
  p.Enable();
  EXPECT_EQ(p.PressureReadings().capacity(), 5u);
  // The filter stays at 80 while the raw current is 80; 80 lies below the limit 83.
  p.UpdatePressure();
  p.UpdatePressure();
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::Good);
  p.UpdatePressure();
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::High);
  EXPECT_EQ(p.PressureLimit, 83);

  // The ring holds the filter value before this packet's step.
  dev.currentRaw = 180;
  p.UpdatePressure();
  EXPECT_EQ(p.PressureReadings().back(), 80.0f);
  EXPECT_FLOAT_EQ(p.filteredCurrent, 90.0f);

  // Side None: limit 0, nothing counts.
  dev.direction = BrushingDirection::None;
  dev.currentRaw = 80;
  for (int i = 0; i < 5; ++i) p.UpdatePressure();
  EXPECT_EQ(p.PressureLimit, 0);
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::Good);
}

// An unfit record, battery or mode switches the detector off, while a clip-on leaves it on and
// just yields None. The good battery case shows that the same currents reach High when no gate
// closes.
TEST(OVPressure, GatesInOrder) {
  struct Case {
    const char* name;
    void (*setup)(FakeDevice&);
    bool enabled;
    BrushingPressure expected;
  };
  const Case cases[] = {
      {"pulsar invalid record", [](FakeDevice& d) { d.calibration = Record(0, 0, 0, 5.0f, false); }, false,
       BrushingPressure::None},
      {"battery low", [](FakeDevice& d) { d.battery = BatteryLevel::Low; }, false, BrushingPressure::None},
      {"battery critical", [](FakeDevice& d) { d.battery = BatteryLevel::Critical; }, false, BrushingPressure::None},
      {"battery none", [](FakeDevice& d) { d.battery = BatteryLevel::None; }, false, BrushingPressure::None},
      {"battery good", [](FakeDevice& d) { d.battery = BatteryLevel::Good; }, true, BrushingPressure::High},
      {"orbit sensitive",
       [](FakeDevice& d) {
         d = Orbit();
         d.mode = MotorMode::Sensitive;
       },
       false, BrushingPressure::None},
      {"orbitpro invalid",
       [](FakeDevice& d) {
         d = Orbit();
         d.platform3 = true;
         d.calibration.IsValid = false;
       },
       false, BrushingPressure::None},
      {"clip-on", [](FakeDevice& d) { d.electric = false; }, true, BrushingPressure::None},
  };
  for (const auto& tc : cases) {
    FakeDevice dev = Pulsar();
    dev.currentFiltered = 100.0f;
    dev.currentRaw = 0;
    tc.setup(dev);
    OVPressure p(dev);
    LogCapture log;
    // Twelve updates exceed the ten readings High needs, so None comes from a gate and not from a
    // short ring. The message still appears once, since a detector already off does not log again.
    for (int i = 0; i < 12; ++i) p.UpdatePressure();
    EXPECT_EQ(p.IsEnabled(), tc.enabled) << tc.name;
    EXPECT_EQ(p.BrushingPressure, tc.expected) << tc.name;
    EXPECT_EQ(log.Count("Disabling pressure sensor."), tc.enabled ? 0 : 1) << tc.name;
  }
}

// A non-adult platform-three device with an invalid record is not switched off but falls back to
// the force estimate, with a limit of 180. The current is held at 0, so High can come from the
// force alone.
TEST(OVPressure, PlatformThreeWithoutCalibrationUsesForceEstimate) {
  FakeDevice dev = Pulsar();
  dev.platform3 = true;
  dev.calibration = CalibrationData(std::vector<std::uint8_t>{0, 0, 0, 0}, false, "00000000");
  dev.currentFiltered = 0.0f;
  OVPressure p(dev);
  std::vector<std::uint8_t> packet(12, 0);
  // The last of the twelve bytes is read as the force estimate. It passes through a filter, hence
  // the many rounds below.
  packet[11] = 250;
  for (int i = 0; i < 40; ++i) {
    p.UpdatePressureValues(packet);
    p.UpdatePressure();
  }
  EXPECT_EQ(p.ForceEstimate, 250);
  EXPECT_GT(p.ForceEstimateFiltered, 180.0f);
  EXPECT_EQ(p.PressureLimit, 180);
  EXPECT_TRUE(p.IsEnabled());
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::High);
}

TEST(OVPressure, NothingWithoutRecordOrWhileNotReady) {
  FakeDevice dev = Pulsar();
  dev.hasCalibration = false;
  // A critical battery alone would switch the detector off. It stays on here, so the missing
  // record has to end the update before the battery is checked.
  dev.battery = BatteryLevel::Critical;
  dev.currentFiltered = 100.0f;
  OVPressure p(dev);
  for (int i = 0; i < 12; ++i) p.UpdatePressure();
  EXPECT_TRUE(p.IsEnabled());
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::None);

  FakeDevice connected = Pulsar();
  connected.state = ConnectionState::Connected;
  connected.currentFiltered = 100.0f;
  OVPressure q(connected);
  for (int i = 0; i < 12; ++i) q.UpdatePressure();
  EXPECT_EQ(q.BrushingPressure, BrushingPressure::None);
  EXPECT_TRUE(q.PressureReadings().empty());
}

TEST(OVPressure, SwitchesLogOnlyOnChange) {
  FakeDevice dev = Orbit();
  OVPressure p(dev);
  LogCapture log;
  p.Enable();  // enabled from creation
  p.Mute();
  p.Mute();
  p.Unmute();
  p.Unmute();
  p.Disable();
  p.Disable();
  // A stray value set while off, to show that Enable starts the filter afresh at 80.
  p.filteredCurrent = 10.0f;
  p.Enable();
  EXPECT_EQ(log.Count("Enabling pressure sensor."), 1);
  EXPECT_EQ(log.Count("Muting pressure sensor."), 1);
  EXPECT_EQ(log.Count("Unmuting pressure sensor."), 1);
  EXPECT_EQ(log.Count("Disabling pressure sensor."), 1);
  EXPECT_EQ(p.filteredCurrent, 80.0f);
  EXPECT_EQ(p.PressureReadings().capacity(), 30u);
  const auto* e = log.Find("Disabling pressure sensor.");
  EXPECT_EQ(e->context, R"({"CalibrationDataValid":true,"BatteryLevel":"High","MotorMode":"Power"})");
}

// At a sample rate of 1, an argument of 10 asks for ten readings, here 40, 42 and so on to 58. The
// class is held at Good meanwhile, and the tenth update itself ends the run and replaces the
// threshold force of 1.0 with 3.3.
TEST(OVPressure, LiveCalibrationWorkedExample) {
  FakeDevice dev = Pulsar();
  dev.sampleRate = 1;
  OVPressure p(dev);
  p.PressureThresholdForce = 1.0f;
  LogCapture log;
  p.StartThresholdForceCalibration(10);
  p.StartThresholdForceCalibration(10);
  EXPECT_EQ(log.Count("Calibration already in progress."), 1);
  EXPECT_EQ(p.BrushingPressure, BrushingPressure::Good);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(p.CalibrationInProgress());
    dev.currentFiltered = 40.0f + 2.0f * static_cast<float>(i);
    p.UpdatePressure();
    if (i < 9) {
      EXPECT_EQ(p.BrushingPressure, BrushingPressure::Good);
    }
  }
  EXPECT_FALSE(p.CalibrationInProgress());
  EXPECT_FLOAT_EQ(p.PressureThresholdForce.load(), 3.3f);
  EXPECT_EQ(log.Count("Measure calculated."), 99);
  EXPECT_EQ(log.Count("Best threshold force found."), 1);
}

// Leaving the ready state ends the run and keeps the old force of 2.0. A length of 0 or a sample
// rate of 0 would yield no readings, so both starts are refused.
TEST(OVPressure, LiveCalibrationEndsWithoutResultOrIsRefused) {
  FakeDevice dev = Pulsar();
  OVPressure p(dev);
  p.PressureThresholdForce = 2.0f;
  p.StartThresholdForceCalibration(10);
  p.UpdatePressure();
  dev.state = ConnectionState::Connected;
  p.UpdatePressure();
  EXPECT_FALSE(p.CalibrationInProgress());
  EXPECT_EQ(p.PressureThresholdForce.load(), 2.0f);

  LogCapture log;
  p.StartThresholdForceCalibration(0);
  dev.sampleRate = 0;
  p.StartThresholdForceCalibration(10);
  EXPECT_FALSE(p.CalibrationInProgress());
  EXPECT_EQ(log.Count("Calibration not started, nothing to collect."), 2);

  // Two readings or fewer leave nothing to fit: 0.1.
  p.calibrationReadings = {CalibrationReading(160, 50.0f), CalibrationReading(160, 60.0f)};
  EXPECT_FLOAT_EQ(p.FindBestThresholdForce(), 0.1f);
}

// The bytes are unloaded current, loaded current, unloaded voltage and loaded voltage; the force
// is not among them but follows from the adult flag, 3 or 5. A current rising from 10 to 20 suits
// a non-adult brush and is invalid for an adult one.
TEST(CalibrationData, FromBrushBytes) {
  const CalibrationData plain(std::vector<std::uint8_t>{10, 20, 150, 140}, false, "00000000");
  EXPECT_TRUE(plain.IsValid);
  EXPECT_EQ(plain.CalibrationForce, 5.0f);
  EXPECT_EQ(plain.UnloadedCurrent, 10);
  EXPECT_EQ(plain.LoadedCurrent, 20);
  EXPECT_EQ(plain.UnloadedVoltage, 150);
  EXPECT_EQ(plain.LoadedVoltage, 140);
  EXPECT_EQ(plain.Version, "00000000");

  const CalibrationData adult(std::vector<std::uint8_t>{10, 20, 150, 140}, true, "00000000");
  EXPECT_FALSE(adult.IsValid);
  EXPECT_EQ(adult.CalibrationForce, 3.0f);

  const CalibrationData answer(std::vector<std::uint8_t>{0x15, 10, 20, 150, 140}, false, "00000000");
  EXPECT_EQ(answer.ToJson(), plain.ToJson());

  // The leading 0x15 is skipped and the extra 9 at the end ignored; 255 has to stay 255 and not
  // turn negative.
  const CalibrationData high(std::vector<std::uint8_t>{0x15, 200, 250, 255, 254, 9}, false, "1");
  EXPECT_TRUE(high.IsValid);
  EXPECT_EQ(high.UnloadedVoltage, 255);

  // Too few bytes must not half-fill a record: with 0x15, 1, 2 the loaded current stays 0.
  for (const auto& bytes : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x15, 1, 2},
                            std::vector<std::uint8_t>{0, 0, 0, 0}}) {
    const CalibrationData c(bytes, false, "00000000");
    EXPECT_FALSE(c.IsValid);
    EXPECT_EQ(c.LoadedCurrent, 0);
  }
}

TEST(CalibrationData, JsonForm) {
  CalibrationData c = Record(60, 100, 150, 5.0f);
  c.UnloadedVoltage = 170;
  c.CalibrationTip = "Press harder";
  EXPECT_EQ(c.ToJson().dump(),
            R"({"UnloadedCurrent":60,"LoadedCurrent":100,"UnloadedVoltage":170,"LoadedVoltage":150,)"
            R"("CalibrationForce":5.0,"CalibrationProgress":0,"CalibrationTip":"Press harder","IsValid":true,)"
            R"("Version":"00000000"})");
  auto back = CalibrationData::FromJson(c.ToJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJson(), c.ToJson());

  LogCapture log;
  // Records that cannot be read give no result: an array, a string in place of a number, and 1e20,
  // which is too large for an int.
  EXPECT_FALSE(CalibrationData::FromJson(nlohmann::ordered_json::array()));
  EXPECT_FALSE(CalibrationData::FromJson(nlohmann::ordered_json::parse(R"({"LoadedCurrent":"x"})")));
  EXPECT_FALSE(CalibrationData::FromJson(nlohmann::ordered_json::parse(R"({"LoadedCurrent":1e20})")));
  // A bad force does not refuse the record but clears IsValid, whatever the text claims; 1e300
  // does not fit a float.
  auto zeroForce = CalibrationData::FromJson(nlohmann::ordered_json::parse(R"({"IsValid":true,"CalibrationForce":0})"));
  ASSERT_TRUE(zeroForce);
  EXPECT_FALSE(zeroForce->IsValid);
  auto hugeForce = CalibrationData::FromJson(nlohmann::ordered_json::parse(R"({"IsValid":true,"CalibrationForce":1e300})"));
  ASSERT_TRUE(hugeForce);
  EXPECT_FALSE(hugeForce->IsValid);
  EXPECT_GE(log.Count("Calibration data record could not be read."), 3);
}

TEST(PressureCoefficients, JsonFormAndModifiers) {
  const Ondavi::PressureCoefficients c;
  // The numbers must come out short: a float put straight into the JSON would widen to double and
  // print as 3.200000047683716.
  EXPECT_EQ(c.ToJson().dump(),
            R"({"ThresholdForce":3.2,"FilterAlpha":0.9,"VoltageSlope":0.55,"PastSamplesCount":30,)"
            R"("PastSamplesThreshold":10,"TimeoutSeconds":2.5,)"
            R"("DirectionModifiers":{"None":0.0,"Up":1.0,"Down":0.97,"Left":0.98,"Right":0.93}})");
  EXPECT_FALSE(c.ToJson(false).contains("DirectionModifiers"));

  Ondavi::PressureCoefficients m;
  // The text replaces the whole table and keeps its own order: null becomes 0, a number in quotes
  // is read, the unknown name Side is accepted, and Left loses its default of 0.98.
  m.SetDirectionModifiers(R"({"Up":0.5,"Side":null,"Down":"0.25"})");
  ASSERT_EQ(m.DirectionModifiers.size(), 3u);
  EXPECT_EQ(m.DirectionModifiers[1].first, "Side");
  EXPECT_EQ(m.GetDirectionModifier("Side"), 0.0f);
  EXPECT_EQ(m.GetDirectionModifier("Down"), 0.25f);
  EXPECT_FALSE(m.GetDirectionModifier("Left"));
  EXPECT_THROW(m.SetDirectionModifiers("[1,2]"), std::invalid_argument);
  EXPECT_THROW(m.SetDirectionModifiers("not json"), std::invalid_argument);
  EXPECT_THROW(m.SetDirectionModifiers(R"({"Up":[1]})"), std::invalid_argument);
  EXPECT_EQ(m.DirectionModifiers.size(), 3u);  // unchanged by the refusals

  // Absent keys keep their defaults, but a DirectionModifiers that is present replaces the table,
  // leaving one entry and not five.
  auto back = Ondavi::PressureCoefficients::FromJson(nlohmann::ordered_json::parse(
      R"({"ThresholdForce":4,"PastSamplesCount":12,"DirectionModifiers":{"Up":2}})"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ThresholdForce, 4.0f);
  EXPECT_EQ(back->PastSamplesCount, 12);
  EXPECT_EQ(back->FilterAlpha, 0.9f);
  EXPECT_EQ(back->DirectionModifiers.size(), 1u);
}

// A value out of range turns the whole record into the defaults and logs once; 1e40 counts as one
// because it overflows a float.
TEST(PressureCoefficients, BadRecordsFallBackToDefaults) {
  const char* bad[] = {
      R"({"PastSamplesCount":0})",     R"({"PastSamplesCount":1001})", R"({"PastSamplesCount":-4})",
      R"({"PastSamplesThreshold":0})", R"({"FilterAlpha":1})",         R"({"FilterAlpha":-0.1})",
      R"({"ThresholdForce":1e40})",    R"({"DirectionModifiers":{"Up":1e40}})",
  };
  for (const char* text : bad) {
    LogCapture log;
    auto c = Ondavi::PressureCoefficients::FromJson(nlohmann::ordered_json::parse(text));
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(c->ToJson(), Ondavi::PressureCoefficients{}.ToJson()) << text;
    EXPECT_EQ(log.Count("Pressure coefficients out of range, using defaults."), 1) << text;
  }
  // The edges still allowed: a count of 1 or 1000, and an alpha of 0. An alpha of 1 is refused
  // above; with it the filter would stay at its old value.
  const char* fine[] = {R"({"PastSamplesCount":1,"PastSamplesThreshold":1,"FilterAlpha":0})",
                        R"({"PastSamplesCount":1000,"FilterAlpha":0.99})"};
  for (const char* text : fine) {
    auto c = Ondavi::PressureCoefficients::FromJson(nlohmann::ordered_json::parse(text));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->IsUsable()) << text;
    EXPECT_NE(c->ToJson(), Ondavi::PressureCoefficients{}.ToJson()) << text;
  }
  // A wrong type, unlike a number out of range, gives no result at all.
  EXPECT_FALSE(Ondavi::PressureCoefficients::FromJson(nlohmann::ordered_json::parse(R"({"PastSamplesCount":"x"})")));
  EXPECT_FALSE(Ondavi::PressureCoefficients::FromJson(nlohmann::ordered_json::parse(R"({"DirectionModifiers":3})")));

  // The detector refuses them too.
  FakeDevice dev = Orbit();
  OVPressure p(dev);
  Ondavi::PressureCoefficients broken;
  broken.PastSamplesCount = 0;
  p.SetPressureCoefficients(broken);
  EXPECT_EQ(p.PressureCoefficients().PastSamplesCount, 30);
}
