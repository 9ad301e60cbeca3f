// BatteryDischargeTest, the developer battery recorder.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "device/core/ov_local_store.h"
#include "device/link/ov_battery_discharge_test.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/tasks/clock.h"
#include "sensing_fakes.h"
#include "support/test_support.h"

using namespace Ondavi;
using sensing_test::FakeDevice;
using sensing_test::LogCapture;
namespace engine = platform::engine;

namespace {

// Runs one BatteryDischargeTest component in a real engine against a fake brush, a temporary data
// folder and a manual clock. The recorder reaches the brush through hooks, so a test steers it by
// changing address_ and the brush's state between frames.
class BatteryTestFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock_);
    // Clock, data path and hooks are in place before the component is added, so its first frame
    // already sees the fakes.
    OVLocalStore::SetDataPath(data_.str());
    engine_ = std::make_unique<engine::Engine>();
    brush_ = std::make_shared<FakeDevice>();
    brush_->electric = false;
    auto& hooks = BatteryDischargeTest::DeviceHooks();
    hooks.PlayerAddress = [this] { return address_; };
    hooks.GetDevice = [this](const std::string& address) -> std::shared_ptr<OVSensingDevice> {
      return address == "AA:01" ? brush_ : nullptr;
    };
    hooks.EndRecordings = [this](OVSensingDevice&) { ++recordingsEnded_; };
    BatteryDischargeTest::TestInterval = 1;
    host_ = engine::GameObject::Create("OVCoreContainer");
    test_ = host_->AddComponent<BatteryDischargeTest>();
  }
  void TearDown() override {
    // The engine goes first, while the hooks still refer to live fixture members. The lambdas
    // capture this and outlast the fixture, so leaving them set would hand the next test a
    // dangling pointer.
    engine_.reset();
    BatteryDischargeTest::DeviceHooks() = {};
    engine::Screen::ResetToDefaults();
    platform::Clock::SetDefault(nullptr);
  }

  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) engine_->Tick(dt);
  }
  std::filesystem::path File(const std::string& name) const { return data_.path() / "BatteryTest" / name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testing_support::TempDir data_;
  std::shared_ptr<platform::ManualClock> clock_;
  std::unique_ptr<engine::Engine> engine_;
  std::shared_ptr<FakeDevice> brush_;
  std::string address_;
  int recordingsEnded_ = 0;
  engine::GameObject* host_ = nullptr;
  BatteryDischargeTest* test_ = nullptr;
};

}  // namespace

TEST_F(BatteryTestFixture, ClipOnBrushGetsARowPerSecondAndAFinalRow) {
  LogCapture log;
  Frames(3, 0.25);  // no brush for player 1
  address_ = "AA:01";
  brush_->state = ConnectionState::Connecting;
  Frames(3, 0.25);  // a brush that is not Ready is not taken
  EXPECT_FALSE(test_->HasDevice());
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "BatteryTest"));

  brush_->state = ConnectionState::Ready;
  Frames(1, 0.25);
  ASSERT_TRUE(test_->HasDevice());
  EXPECT_EQ(log.Count("Obtained device for battery test."), 1);
  EXPECT_EQ(Read("BatteryTest.tmp"), "Runtime,BatteryRaw,BatteryLevel\n");
  EXPECT_EQ(engine::Screen::SleepTimeout(), engine::Screen::kSystemSetting);

  Frames(1, 0.25);  // the test starts with a row at runtime 0
  EXPECT_TRUE(test_->testRunning);
  EXPECT_EQ(engine::Screen::SleepTimeout(), engine::Screen::kNeverSleep);
  EXPECT_EQ(log.Count("Battery test started."), 1);
  brush_->voltageRaw = 158;
  brush_->battery = BatteryLevel::Good;
  // Quarter seconds are exact in binary, so four of them make exactly 1.0 and the row falls on
  // this frame.
  Frames(4, 0.25);  // 1.0 s
  // The row due at 2.0 s cannot be read in the bootloader. It is delayed, not dropped: the first
  // Ready frame writes it with its own time, 2.25 s.
  brush_->state = ConnectionState::Bootloader;  // nothing read, the time goes on
  Frames(4, 0.25);
  brush_->state = ConnectionState::Ready;
  Frames(1, 0.25);  // 2.25 s
  brush_->state = ConnectionState::Disconnected;
  Frames(1, 0.25);  // 2.5 s: the finishing row
  EXPECT_FALSE(test_->HasDevice());
  EXPECT_TRUE(test_->finalRead);
  // The finished recording is found under .dat and the .tmp name is gone, so .dat stands for a
  // completed run.
  EXPECT_EQ(Read("BatteryTest.dat"), "Runtime,BatteryRaw,BatteryLevel\n0,160,High\n1,158,Good\n2.25,158,Good\n"
                                     "2.5,158,Good\n");
  EXPECT_FALSE(std::filesystem::exists(File("BatteryTest.tmp")));
  // Four rows were logged but counter stands at 3: the finishing row is not counted.
  EXPECT_EQ(test_->counter, 3);
  EXPECT_EQ(recordingsEnded_, 1);
  EXPECT_EQ(engine::Screen::SleepTimeout(), engine::Screen::kSystemSetting);
  EXPECT_EQ(log.Count("Battery level read."), 4);
  const auto* finished = log.Find("Battery test finished.");
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->context, R"({"runtime":2.5,"batteryValue":158})");
}

// The motor state goes into the file name of an electric brush, and a name already taken gets a
// number. Running false gives "off", Sensitive gives 93, and the second round adds (1) instead of
// overwriting the first file.
TEST_F(BatteryTestFixture, ElectricBrushFileNamedByMotorAndEveryTestGetsItsOwnFile) {
  EXPECT_EQ(BatteryDischargeTest::FileName(true, true, MotorMode::Power), "BatteryTest(on - 100)");
  EXPECT_EQ(BatteryDischargeTest::FileName(false, true, MotorMode::Power), "BatteryTest");
  brush_->electric = true;
  brush_->running = false;
  brush_->mode = MotorMode::Sensitive;
  brush_->currentRaw = 77;
  brush_->state = ConnectionState::Ready;
  address_ = "AA:01";
  LogCapture log;
  for (int round = 0; round < 2; ++round) {
    brush_->state = ConnectionState::Ready;
    // Steps of 0.375 s pass the one-second interval on the third frame: 0.375, 0.75, 1.125. The
    // row carries that real runtime, and the lost connection adds the last row at 1.5.
    Frames(2, 0.375);  // found, then started
    Frames(3, 0.375);  // 1.125 s
    brush_->state = ConnectionState::ConnectionError;
    Frames(1, 0.375);
  }
  const std::string expected = "Runtime,BatteryRaw,MotorCurrent,BatteryLevel\n0,160,77,High\n1.125,160,77,High\n"
                               "1.5,160,77,High\n";
  EXPECT_EQ(Read("BatteryTest(off - 93).dat"), expected);
  EXPECT_EQ(Read("BatteryTest(off - 93)(1).dat"), expected);
  EXPECT_EQ(recordingsEnded_, 2);
  EXPECT_EQ(log.Count("Battery test finished."), 2);
  EXPECT_EQ(log.Find("Battery level read.")->context,
            R"({"runtime":0.0,"batteryValue":160,"currentValue":77,"batteryLevel":"High"})");
}

// The input is seconds since the Unix epoch, read as UTC. 1767225600 is midnight at the start of a
// year, so 13 hours and 5 seconds more give 13:00:05. The month comes first and hours run to 23.
TEST(BatteryDischargeTestText, GeneralDateTimeIsTheInvariantForm) {
  EXPECT_EQ(BatteryDischargeTest::GeneralDateTime(1767225600 + 13 * 3600 + 5), "01/01/2026 13:00:05");
  EXPECT_EQ(BatteryDischargeTest::GeneralDateTime(1798761599), "12/31/2026 23:59:59");
}
