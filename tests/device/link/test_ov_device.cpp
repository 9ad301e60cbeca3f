/*
 * Checks the device object without a linked brush: decoding of raw sensor packets, the state of a
 * new device, the sending of sector LED changes and the sorting of models into kinds. Packets go
 * straight into the peripherals and are read back on the same thread. LED changes leave through a
 * replaceable sink on worker tasks, so that fixture guards its record with a mutex and waits for
 * the tasks before it compares.
 */
#include "device/link/ov_device.h"

#include <gtest/gtest.h>

#include "device/link/ov_device_manager.h"
#include "device/link/ov_leds.h"
#include "device/link/ov_motor.h"
#include "ov_device_test_env.h"

namespace {

using Ondavi::OVDeviceManager;
using Ondavi::OVMotor;

std::vector<std::uint8_t> MotorPacket(std::uint8_t status, std::uint8_t current, std::uint8_t power) {
  std::vector<std::uint8_t> p(20, 0);
  p[8] = status;
  p[9] = current;
  p[10] = power;
  return p;
}

// The two status bytes differ in bit 0x10 alone, 0x1C against 0x0C, so that bit decides whether
// the motor runs. The current filter starts at 0 and moves a fifth of the way to the new reading:
// 0 + 0.2 * 50 = 10, then 10 + 0.2 * (50 - 10) = 18.
TEST(OVMotorTest, RunningBitCurrentAndPowerComeFromBytesEightToTen) {
  OVMotor motor;
  motor.UpdateMotorValues(MotorPacket(0x1C, 50, 80));
  EXPECT_TRUE(motor.IsRunning());
  EXPECT_FALSE(motor.WasRunning());
  EXPECT_EQ(motor.CurrentRaw(), 50);
  EXPECT_FLOAT_EQ(motor.CurrentFiltered(), 10.0f);  // not seeded with the first value
  EXPECT_EQ(motor.PowerLevel(), 80);

  motor.UpdateMotorValues(MotorPacket(0x0C, 50, 80));  // battery bits only
  EXPECT_FALSE(motor.IsRunning());
  EXPECT_TRUE(motor.WasRunning());
  EXPECT_FLOAT_EQ(motor.CurrentFiltered(), 18.0f);

  // Ten bytes end at index 9, one short of the power byte. Taken in part, they would set the
  // current to 255 and the running bit, so the old values show that the packet is dropped whole.
  motor.UpdateMotorValues(std::vector<std::uint8_t>(10, 0xFF));  // too short: ignored
  EXPECT_EQ(motor.CurrentRaw(), 50);
  EXPECT_FALSE(motor.IsRunning());
}

TEST(OVDeviceTest, ANewDeviceHasItsInitialStateAndTheEmptyIdentity) {
  auto d = std::make_shared<Ondavi::OVDevice>();
  EXPECT_EQ(d->ConnectionState.load(), Ondavi::ConnectionState::None);
  EXPECT_EQ(d->OfflineVibrationNotifications.load(), Ondavi::OfflineVibrationNotifications::TimedOnly);
  EXPECT_EQ(d->UpdateStatus.load(), Ondavi::FirmwareUpdateStatus::None);
  EXPECT_EQ(d->Peripherals.Battery.Level(), Ondavi::BatteryLevel::High);
  EXPECT_FALSE(d->Peripherals.Motor);
  EXPECT_TRUE(d->SessionStats);
  EXPECT_FALSE(d->CalibrationData.has_value());
  EXPECT_EQ(d->GetCalibrationData(), nullptr);
  // With no Device Information service set, the device answers with the shared empty identity,
  // whose model number matches no kind.
  EXPECT_EQ(d->DeviceInfo(), Ondavi::OVServiceDeviceInfo::EmptyInfo);
  EXPECT_FALSE(OVDeviceManager::IsElectric(d));
  EXPECT_FALSE(OVDeviceManager::IsAdults(d));
  EXPECT_FALSE(OVDeviceManager::IsPlatform3(d));
  EXPECT_EQ(d->GetSampleRate(), Ondavi::OVDevice::SamplerateDefault);
  EXPECT_EQ(d->GetDefaultMotorPower(), 0);
  d->Services.Set(Ondavi::OVDevice::ServiceAPIKey, std::make_shared<devicetest::FakeApi>("x"));
  EXPECT_EQ(d->GetDefaultMotorPower(), 77);
}

TEST(OVDeviceTest, PacketsOfAnyLengthPassThePeripheralsWithoutHarm) {
  auto d = std::make_shared<Ondavi::OVDevice>();
  d->Peripherals.ProcessIncomingPacket({});
  d->Peripherals.ProcessIncomingPacket(std::vector<std::uint8_t>(5, 0x40));
  EXPECT_EQ(d->Peripherals.Battery.VoltageRaw(), 0);
  std::vector<std::uint8_t> packet(20, 0);
  packet[0] = 64;  // 1 g on x
  packet[6] = 140;
  d->Peripherals.ProcessIncomingPacket(packet);
  EXPECT_FLOAT_EQ(d->Peripherals.Accelerometer.RawX, 1.0f);
  EXPECT_EQ(d->Peripherals.Battery.VoltageRaw(), 140);
  // The battery filter takes its first reading as it stands, where the motor current filter climbs
  // from 0.
  EXPECT_FLOAT_EQ(d->Peripherals.Battery.VoltageFiltered(), 140.0f);
}

class OVLedsTest : public devicetest::DeviceTestEnv {
 protected:
  void SetUp() override {
    DeviceTestEnv::SetUp();
    Ondavi::OVLeds::SetSinkForTesting([this](const devicetest::DevicePtr& d, bool l, bool b, bool t, bool r, float duty) {
      std::lock_guard g(m);
      sends.push_back({l, b, t, r});
      EXPECT_EQ(d, device);
      EXPECT_FLOAT_EQ(duty, 1.0f);
    });
  }
  // Waits first for the expected number of sends, then for the running tasks to reach zero, so
  // that a surplus send is in the copy too and an exact size check catches it.
  std::vector<std::array<bool, 4>> Sends(std::size_t expected) {
    testing_support::Eventually([&] {
      std::lock_guard g(m);
      return sends.size() >= expected;
    });
    testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; });
    std::lock_guard g(m);
    return sends;
  }
  devicetest::DevicePtr device = std::make_shared<Ondavi::OVDevice>();
  std::mutex m;
  std::vector<std::array<bool, 4>> sends;  // left, bottom, top, right
};

TEST_F(OVLedsTest, SetSectorLedsSendsOnlyChangesInLeftBottomTopRightOrder) {
  auto& leds = device->Peripherals.Leds;
  leds.SetSectorLeds(false, false, false, false);  // as stored: nothing
  leds.SetSectorLeds(true, false, true, false);    // up and left
  leds.SetSectorLeds(true, false, true, false);    // unchanged: nothing
  auto s = Sends(1);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], (std::array<bool, 4>{true, false, true, false}));
  EXPECT_TRUE(leds.SectorTop);
  EXPECT_TRUE(leds.SectorLeft);
}

TEST_F(OVLedsTest, SetSectorLedAddsASideSendsEveryTimeAndNoneClears) {
  auto& leds = device->Peripherals.Leds;
  // Sides add up until None: right gives {0,0,0,1}, down makes it {0,1,0,1}, the repeat sends that
  // once more and None sends four zeros.
  leds.SetSectorLed(Ondavi::BrushingDirection::Right);
  leds.SetSectorLed(Ondavi::BrushingDirection::Down);
  leds.SetSectorLed(Ondavi::BrushingDirection::Down);  // nothing changed, sent anyway
  leds.SetSectorLed(Ondavi::BrushingDirection::None);
  auto s = Sends(4);
  ASSERT_EQ(s.size(), 4u);
  std::sort(s.begin(), s.end());  // the tasks may finish in any order
  std::vector<std::array<bool, 4>> expected = {
      {false, false, false, false}, {false, false, false, true}, {false, true, false, true}, {false, true, false, true}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(s, expected);
  EXPECT_FALSE(leds.SectorRight || leds.SectorBottom || leds.SectorTop || leds.SectorLeft);
}

class OVDeviceKindsTest : public devicetest::DeviceTestEnv {};

TEST_F(OVDeviceKindsTest, TheModelNumberPrefixDecidesTheKind) {
  struct Case {
    const char* model;
    bool electric, adults, platform3;
  };
  // The last two rows tie the match to the start of the text and to its case.
  const Case cases[] = {
      {"OVAV3-2", true, true, true},    {"OVJV3", true, false, true},     {"rev1.1b", true, true, false},
      {"OndaviAdult", true, true, false}, {"OndaviElectric", true, false, false}, {"Ondavi2017", false, false, false},
      {"xOVAV3", false, false, false},  {"ovav3", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto d = DeviceWithInfo(c.model);
    // Checked before the kinds, since a model number that was not read would let the all-false
    // rows pass.
    ASSERT_EQ(d->DeviceInfo().ModelNumber, c.model);
    EXPECT_EQ(OVDeviceManager::IsElectric(d), c.electric);
    EXPECT_EQ(OVDeviceManager::IsAdults(d), c.adults);
    EXPECT_EQ(OVDeviceManager::IsPlatform3(d), c.platform3);
    EXPECT_EQ(d->IsElectric(), c.electric);
  }
}

}  // namespace
