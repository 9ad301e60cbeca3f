// The live calibration of the threshold force (OVPressure) and its waiter.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device/sensing/ov_pressure.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/task_distributor.h"
#include "sensing_fakes.h"
#include "support/test_support.h"

using namespace Ondavi;
using sensing_test::FakeDevice;
using sensing_test::LogCapture;
using testing_support::Eventually;

namespace {

// A Pulsar in Sensitive mode with the calibration record of the worked example.
FakeDevice Pulsar() {
  FakeDevice d;
  d.calibration.UnloadedCurrent = 60;
  d.calibration.LoadedCurrent = 100;
  d.calibration.LoadedVoltage = 150;
  d.calibration.CalibrationForce = 5.0f;
  d.calibration.IsValid = true;
  d.calibration.Version = "00000000";
  return d;
}

// A brush and its detector, owned together like an OVDevice owns its peripherals.
struct Brush {
  FakeDevice device = Pulsar();
  OVPressure detector{device};
};

std::shared_ptr<OVPressure> DetectorOf(const std::shared_ptr<Brush>& brush) {
  return std::shared_ptr<OVPressure>(brush, &brush->detector);
}

}  // namespace

TEST(OVPressureLiveCalibration, TenSecondsCollect200ReadingsAndFit80) {
  FakeDevice dev = Pulsar();
  OVPressure p(dev);
  LogCapture log;
  p.StartThresholdForceCalibration(10);
  const auto* started = log.Find("Pressure threshold force calibration started.");
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->context, R"({"time":10})");
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(p.CalibrationInProgress()) << i;
    // The first and last tenth would dominate the fit if they were used.
    dev.currentFiltered = (i < 20 || i >= 180) ? 1000.0f : 50.0f;
    p.UpdatePressure();
  }
  EXPECT_FALSE(p.CalibrationInProgress());
  EXPECT_EQ(p.calibrationReadings.size(), 200u);

  std::vector<nlohmann::json> measures;
  for (const auto& e : log.events)
    if (e.message == "Measure calculated.") measures.push_back(nlohmann::json::parse(e.context));
  ASSERT_EQ(measures.size(), 99u);
  EXPECT_FLOAT_EQ(measures.front()["f"].get<float>(), 0.1f);
  EXPECT_FLOAT_EQ(measures.back()["f"].get<float>(), 9.9f);
  // At f = 0.1 the limit is 38 at voltage 160: 80 readings of 50 lie 12 above it, weighing double.
  EXPECT_FLOAT_EQ(measures.front()["measure"].get<float>(), 80.0f * 2.0f * 144.0f);
  EXPECT_TRUE(p.CalibrationSucceeded());
  EXPECT_EQ(log.Count("Best threshold force found."), 1);
}

TEST(OVPressureLiveCalibration, SearchEdges) {
  FakeDevice dev = Pulsar();
  OVPressure p(dev);
  // Currents far above every limit: the largest force tried, 9.9, fits best.
  p.calibrationReadings.assign(50, CalibrationReading(160, 5000.0f));
  EXPECT_FLOAT_EQ(p.FindBestThresholdForce(), 98 * 0.1f + 0.1f);
  // A record with force 0 gives limits of 0 for every force: all measures tie and 0.1 wins.
  dev.calibration.CalibrationForce = 0.0f;
  EXPECT_FLOAT_EQ(p.FindBestThresholdForce(), 0.1f);
  dev.calibration.CalibrationForce = 5.0f;
  // The worked example's readings on their own.
  p.calibrationReadings.clear();
  for (int i = 0; i < 10; ++i) p.calibrationReadings.emplace_back(160, 40.0f + 2.0f * static_cast<float>(i));
  EXPECT_FLOAT_EQ(p.FindBestThresholdForce(), 3.3f);
  // The search leaves the limit in use alone.
  EXPECT_EQ(p.PressureLimit, 0);
}

TEST(OVPressureLiveCalibration, ClassStaysGoodAtHighCurrentWhileCollecting) {
  FakeDevice dev = Pulsar();
  OVPressure p(dev);
  dev.currentFiltered = 500.0f;
  for (int i = 0; i < 15; ++i) p.UpdatePressure();
  ASSERT_EQ(p.BrushingPressure, BrushingPressure::High);
  p.StartThresholdForceCalibration(2);
  for (int i = 0; i < 39; ++i) {
    p.UpdatePressure();
    EXPECT_EQ(p.BrushingPressure, BrushingPressure::Good);
  }
  // Packets the detector ignores neither count nor end the calibration.
  dev.electric = false;
  p.UpdatePressure();
  dev.electric = true;
  EXPECT_TRUE(p.CalibrationInProgress());
  p.UpdatePressure();
  EXPECT_FALSE(p.CalibrationInProgress());
}

class CalibrationWaiterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock_);
  }
  void TearDown() override {
    EXPECT_TRUE(Eventually([] { return platform::TaskDistributor::Running() == 0; }));
    platform::Clock::SetDefault(nullptr);
  }
  // Lets the waiter look once more.
  void Poll() {
    ASSERT_TRUE(Eventually([&] { return clock_->Waiters() >= 1 || platform::TaskDistributor::Running() == 0; }));
    clock_->Advance(OVPressure::CalibrationPollInterval);
  }
  // Moves the clock on, one poll interval at a time, until the waiter has ended.
  void PollUntilEnded() {
    ASSERT_TRUE(Eventually([&] {
      if (platform::TaskDistributor::Running() == 0) return true;
      clock_->Advance(OVPressure::CalibrationPollInterval);
      return false;
    }));
  }

  std::shared_ptr<platform::ManualClock> clock_;
  std::atomic<ConnectionState> state_{ConnectionState::Ready};
  std::function<ConnectionState()> State() {
    return [this] { return state_.load(); };
  }
};

TEST_F(CalibrationWaiterTest, FoundForceIsHandedOverOnTheWorker) {
  auto brush = std::make_shared<Brush>();
  brush->device.sampleRate = 1;
  std::mutex m;
  std::vector<float> results;
  std::thread::id callbackThread;
  ASSERT_TRUE(OVPressure::RunThresholdForceCalibration(DetectorOf(brush), 10, std::chrono::seconds(5), State(), [&](float force) {
    std::lock_guard g(m);
    results.push_back(force);
    callbackThread = std::this_thread::get_id();
  }));
  // A second start while the first runs is refused.
  EXPECT_FALSE(OVPressure::RunThresholdForceCalibration(DetectorOf(brush), 10, std::chrono::seconds(5), State(), nullptr));
  for (int i = 0; i < 10; ++i) {
    Poll();
    brush->device.currentFiltered = 40.0f + 2.0f * static_cast<float>(i);
    brush->detector.UpdatePressure();
  }
  PollUntilEnded();
  std::lock_guard g(m);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FLOAT_EQ(results[0], 3.3f);
  EXPECT_FLOAT_EQ(brush->detector.PressureThresholdForce.load(), 3.3f);
  EXPECT_NE(callbackThread, std::this_thread::get_id());
}

TEST_F(CalibrationWaiterTest, CalibrationWithoutResultCallsNothing) {
  int calls = 0;
  auto count = [&](float) { ++calls; };
  {
    // The brush leaves Ready: its next packet ends the calibration.
    auto brush = std::make_shared<Brush>();
    brush->detector.PressureThresholdForce = 2.0f;
    ASSERT_TRUE(OVPressure::RunThresholdForceCalibration(DetectorOf(brush), 10, std::chrono::seconds(5), State(), count));
    brush->detector.UpdatePressure();
    brush->device.state = ConnectionState::Connected;
    state_ = ConnectionState::Connected;
    brush->detector.UpdatePressure();
    EXPECT_FALSE(brush->detector.CalibrationInProgress());
    PollUntilEnded();
    EXPECT_EQ(brush->detector.PressureThresholdForce.load(), 2.0f);
    EXPECT_FALSE(brush->detector.CalibrationSucceeded());
  }
  {
    // The detector is switched off meanwhile while the brush stays Ready: the calibration
    // collects nothing and stays until its waiter gives up, 10 s + 5 s after the start; it
    // then ends without a result and a new one can start at once.
    state_ = ConnectionState::Ready;
    auto brush = std::make_shared<Brush>();
    brush->detector.PressureThresholdForce = 2.5f;
    ASSERT_TRUE(OVPressure::RunThresholdForceCalibration(DetectorOf(brush), 10, std::chrono::seconds(5), State(), count));
    brush->device.battery = BatteryLevel::Low;
    brush->detector.UpdatePressure();
    EXPECT_FALSE(brush->detector.IsEnabled());
    EXPECT_TRUE(brush->detector.CalibrationInProgress());
    for (int i = 0; i < 149; ++i) Poll();
    EXPECT_TRUE(brush->detector.CalibrationInProgress());
    PollUntilEnded();
    EXPECT_FALSE(brush->detector.CalibrationInProgress());
    EXPECT_FLOAT_EQ(brush->detector.PressureThresholdForce.load(), 2.5f);
    brush->device.battery = BatteryLevel::Good;
    brush->detector.Enable();
    ASSERT_TRUE(OVPressure::RunThresholdForceCalibration(DetectorOf(brush), 10, std::chrono::seconds(5), State(), count));
    state_ = ConnectionState::Disconnected;
    PollUntilEnded();
    state_ = ConnectionState::Ready;
  }
  {
    // The brush stops sending and disconnects: the waiter sees it below Ready and ends the
    // calibration, so packets of a later link cannot complete it.
    auto brush = std::make_shared<Brush>();
    brush->detector.PressureThresholdForce = 2.0f;
    ASSERT_TRUE(OVPressure::RunThresholdForceCalibration(DetectorOf(brush), 10, std::chrono::seconds(5), State(), count));
    Poll();
    state_ = ConnectionState::Disconnected;
    PollUntilEnded();
    EXPECT_FALSE(brush->detector.CalibrationInProgress());
    state_ = ConnectionState::Ready;
    for (int i = 0; i < 10; ++i) brush->detector.UpdatePressure();
    EXPECT_FLOAT_EQ(brush->detector.PressureThresholdForce.load(), 2.0f);
  }
  EXPECT_EQ(platform::TaskDistributor::Running(), 0);
  EXPECT_EQ(calls, 0);
}
