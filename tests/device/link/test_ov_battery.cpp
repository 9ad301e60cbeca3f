/*
 * Checks how a raw voltage byte becomes a battery level. A byte is filtered, compared with the
 * thresholds of the brush's set, and counted for a class unless it falls inside a hysteresis band;
 * the level changes only after 16 counts of one class. The first tests look at single packets on
 * fresh batteries, the later ones at sequences, the motor current correction and the status byte.
 */
#include "device/link/ov_battery.h"

#include <gtest/gtest.h>

#include <optional>

#include "device/link/ov_device.h"
#include "ov_device_test_env.h"

namespace {

using Ondavi::BatteryLevel;
using Ondavi::OVBattery;

enum class Set { S2015, S2016, S2017, Electric, Adults, P3 };

void Apply(OVBattery& b, Set set) {
  switch (set) {
    // No setter is called for 2015, because a newly made battery already works with these
    // thresholds.
    case Set::S2015: break;
    case Set::S2016: b.SetLevels2016(); break;
    case Set::S2017: b.SetLevels2017(); break;
    case Set::Electric: b.SetLevelsElectric(); break;
    case Set::Adults: b.SetLevelsAdults(); break;
    case Set::P3: b.SetLevelsP3(); break;
  }
}

// The class one packet counts, nullopt for a packet inside a hysteresis band.
std::optional<BatteryLevel> Classified(Set set, int raw) {
  // A fresh device for every packet keeps the cases independent. The counters start at zero and
  // the first byte seeds the filter, so the filtered value equals raw and at most one counter
  // becomes 1.
  auto device = std::make_shared<Ondavi::OVDevice>();
  OVBattery& b = device->Peripherals.Battery;
  Apply(b, set);
  b.UpdateBatteryLevel(static_cast<std::uint8_t>(raw));
  for (std::size_t i = 0; i < b.levelCounters.size(); ++i)
    if (b.levelCounters[i] == 1) return static_cast<BatteryLevel>(i);
  return std::nullopt;
}

struct ClassCase {
  Set set;
  int raw;
  std::optional<BatteryLevel> expected;
};

TEST(OVBatteryTest, ClassifiesAgainstEachThresholdSetWithItsHysteresis) {
  using L = BatteryLevel;
  // A class starts only beyond its threshold plus the hysteresis. For 2015, 121 + 3 = 124 is still
  // in the band and 125 is Good; 132 + 3 = 135 is still in the band and 136 is High. For adults,
  // 106 + 2 = 108 is in the band and 109 is Low. Below a threshold there is no band: 120 and 105
  // are Critical at once.
  const ClassCase cases[] = {
      // 2015: critical 121, high 132, hysteresis 3; no low class.
      {Set::S2015, 120, L::Critical}, {Set::S2015, 121, std::nullopt}, {Set::S2015, 124, std::nullopt},
      {Set::S2015, 125, L::Good},     {Set::S2015, 131, L::Good},      {Set::S2015, 132, std::nullopt},
      {Set::S2015, 135, std::nullopt}, {Set::S2015, 136, L::High},
      // 2016: critical 132, high 139.
      {Set::S2016, 131, L::Critical}, {Set::S2016, 136, L::Good}, {Set::S2016, 142, std::nullopt},
      {Set::S2016, 143, L::High},
      // 2017: critical 136, high 141.
      {Set::S2017, 135, L::Critical}, {Set::S2017, 136, std::nullopt}, {Set::S2017, 139, std::nullopt},
      {Set::S2017, 140, L::Good},     {Set::S2017, 141, std::nullopt}, {Set::S2017, 144, std::nullopt},
      {Set::S2017, 145, L::High},
      // Electric: critical 145, high 159.
      {Set::Electric, 144, L::Critical}, {Set::Electric, 150, L::Good}, {Set::Electric, 163, L::High},
      // Adult and platform 3: critical 106, low 112, high 117, hysteresis 2.
      {Set::Adults, 105, L::Critical}, {Set::Adults, 106, std::nullopt}, {Set::Adults, 108, std::nullopt},
      {Set::Adults, 109, L::Low},       {Set::Adults, 111, L::Low},      {Set::Adults, 112, std::nullopt},
      {Set::Adults, 114, std::nullopt}, {Set::Adults, 115, L::Good},     {Set::Adults, 116, L::Good},
      {Set::Adults, 119, std::nullopt}, {Set::Adults, 120, L::High},
      {Set::P3, 105, L::Critical},      {Set::P3, 109, L::Low},          {Set::P3, 115, L::Good},
      {Set::P3, 113, std::nullopt},     {Set::P3, 120, L::High},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << static_cast<int>(c.set) << " raw " << c.raw);
    EXPECT_EQ(Classified(c.set, c.raw), c.expected);
  }
}

TEST(OVBatteryTest, SetsWithoutLowThresholdNeverReportLow) {
  // Runs through every value a byte can have. A packet inside a band gives nullopt, which compares
  // unequal to Low and so passes as well.
  for (Set set : {Set::S2015, Set::S2016, Set::S2017, Set::Electric})
    for (int raw = 0; raw < 256; ++raw) EXPECT_NE(Classified(set, raw), BatteryLevel::Low) << raw;
}

class OVBatteryCountingTest : public devicetest::DeviceTestEnv {};

TEST_F(OVBatteryCountingTest, TheSixteenthClassificationInARowIsAdoptedAndLoggedOnce) {
  auto device = std::make_shared<Ondavi::OVDevice>();
  OVBattery& b = device->Peripherals.Battery;
  b.SetLevels2017();
  EXPECT_EQ(b.Level(), BatteryLevel::High);
  b.UpdateBatteryLevel(140);
  EXPECT_FLOAT_EQ(b.VoltageFiltered(), 140.0f);  // the first byte seeds the filter
  // Together with the seeding packet this makes 15 classifications, one short of the change. 140
  // is Good in the 2017 set because it lies above 136 + 3 and below 141.
  for (int i = 1; i < 15; ++i) b.UpdateBatteryLevel(140);
  EXPECT_EQ(b.Level(), BatteryLevel::High);
  b.UpdateBatteryLevel(140);
  EXPECT_EQ(b.Level(), BatteryLevel::Good);
  // More packets of the adopted class must not log the change again.
  for (int i = 0; i < 5; ++i) b.UpdateBatteryLevel(140);
  EXPECT_EQ(logs.Count("Battery level changed."), 1);
  EXPECT_NE(logs.Context("Battery level changed.").find("\"newLevel\":\"Good\""), std::string::npos);
}

TEST_F(OVBatteryCountingTest, AnotherClassRestartsTheCountAHysteresisBandDoesNot) {
  auto device = std::make_shared<Ondavi::OVDevice>();
  OVBattery& b = device->Peripherals.Battery;
  // The counters are driven directly here, so the thresholds play no part and Low can be counted
  // on a set without a low class. After ten Low and one Good the count starts over: fifteen
  // further Low return false and the sixteenth returns true.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(b.UpdateLevelCounters(BatteryLevel::Low));
  EXPECT_FALSE(b.UpdateLevelCounters(BatteryLevel::Good));  // interrupts
  for (int i = 0; i < 15; ++i) EXPECT_FALSE(b.UpdateLevelCounters(BatteryLevel::Low));
  EXPECT_EQ(b.Level(), BatteryLevel::High);
  EXPECT_TRUE(b.UpdateLevelCounters(BatteryLevel::Low));
  EXPECT_EQ(b.Level(), BatteryLevel::Low);
  EXPECT_TRUE(b.UpdateLevelCounters(BatteryLevel::Low));  // settled

  // Packets in a band neither count nor interrupt (2017 set: 136 to 139 is a band).
  auto other = std::make_shared<Ondavi::OVDevice>();
  OVBattery& c = other->Peripherals.Battery;
  c.SetLevels2017();
  const int critical = static_cast<int>(BatteryLevel::Critical);
  for (int i = 0; i < 5; ++i) c.UpdateBatteryLevel(120);
  EXPECT_EQ(c.levelCounters[critical], 5);
  // The filter moves a fifth of the way to each new byte: 120 + 0.2 * (207 - 120) = 137.4. One
  // large byte thus lifts the voltage into the band without passing through Good.
  c.UpdateBatteryLevel(207);  // filtered 137.4
  for (int i = 0; i < 20; ++i) c.UpdateBatteryLevel(137);
  EXPECT_GT(c.batteryVoltage, 136.0f);
  EXPECT_LT(c.batteryVoltage, 139.0f);
  EXPECT_EQ(c.levelCounters[critical], 5);
  // The first zero already pulls the voltage from about 137 to about 110, below 136, so each of
  // these counts as Critical. Five from before the band plus these ten make 15, and the level is
  // still High.
  for (int i = 0; i < 10; ++i) c.UpdateBatteryLevel(0);
  EXPECT_EQ(c.Level(), BatteryLevel::High);
  c.UpdateBatteryLevel(0);  // the 16th critical classification
  EXPECT_EQ(c.Level(), BatteryLevel::Critical);
}

TEST_F(OVBatteryCountingTest, ElectricNonAdultBrushesAddTheMotorCurrentCorrection) {
  auto pulsar = DeviceWithInfo("OndaviElectric");
  auto adult = DeviceWithInfo("OndaviAdult");
  std::vector<std::uint8_t> packet(20, 0);
  // The motor current goes through the same kind of filter, starting from zero: 0.2 * 200 = 40.
  packet[9] = 200;  // motor current: filtered 40 after one packet
  for (const auto& d : {pulsar, adult}) {
    d->Peripherals.Motor = std::make_shared<Ondavi::OVMotor>();
    // The motor must get its packet before the battery does, because the correction uses the
    // filtered current present at the time of the battery update. A current of 40 raises 150 to
    // 153 on the electric brush, while the adult brush stays at 150.
    d->Peripherals.Motor->UpdateMotorValues(packet);
    ASSERT_FLOAT_EQ(d->Peripherals.Motor->CurrentFiltered(), 40.0f);
    d->Peripherals.Battery.UpdateBatteryLevel(150);
  }
  EXPECT_NEAR(pulsar->Peripherals.Battery.batteryVoltage, 153.0f, 1e-4);
  EXPECT_FLOAT_EQ(adult->Peripherals.Battery.batteryVoltage, 150.0f);
}

TEST(OVBatteryStatusTest, TheLowNibbleOfTheStatusByteIsTheStatus) {
  auto device = std::make_shared<Ondavi::OVDevice>();
  // 0x1C keeps 0xC, the Full and Charging bits together; 0xF1 keeps 1, Empty. The high nibble
  // differs in both bytes to show that it is ignored.
  device->Peripherals.Battery.UpdateBatteryStatus(0x1C);
  EXPECT_EQ(device->Peripherals.Battery.Status(), Ondavi::BatteryStatus::Full | Ondavi::BatteryStatus::Charging);
  device->Peripherals.Battery.UpdateBatteryStatus(0xF1);
  EXPECT_EQ(device->Peripherals.Battery.Status(), Ondavi::BatteryStatus::Empty);
}

}  // namespace
