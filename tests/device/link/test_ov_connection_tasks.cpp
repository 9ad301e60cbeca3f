// The worker tasks of the connection state machine: the pre-ready task with its restarts,
// and the bootloader reconnect that waits for app time.

#include "ov_connection_test_env.h"

namespace connectiontest {
namespace {

using Ondavi::FirmwareUpdateStatus;
using Ondavi::MotorMode;
using D = Ondavi::OVSettings::Defaults;

// The task needs the calibration data to finish. While it cannot be read, the device stays
// Connected and the task is started again and again, so the brush becomes Ready without a new
// link.
TEST_F(ConnectionEnv, MissingCalibrationRestartsThePreReadyTaskUntilItCanBeRead) {
  script.calibrationFails = true;
  Brush(DeviceModel::Pulsar);
  DevicePtr device = Connect();
  // Three restarts, to show that it goes on repeating and does not stop after one more try.
  ASSERT_TRUE(Run([&] { return logs.Count("Restarting pre-ready task.") >= 3; }));
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::Connected);
  EXPECT_TRUE(cm->Connecting());
  EXPECT_EQ(logs.Count("Device is ready to use."), 0);

  // Changed while the restarts are still going on, so the next run of the task succeeds.
  script.calibrationFails = false;
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  EXPECT_TRUE(device->CalibrationData.has_value());
  EXPECT_EQ(logs.Count("Device is ready to use."), 1);
}

// Aborts the task while the link is still up. The device is Connected but not Ready then, so a new
// task has to take over, or the connect would hang.
TEST_F(ConnectionEnv, AbortWhileConnectedRestartsAtTheNextFrame) {
  script.holdDefaultParams = true;
  auto brush = Brush(DeviceModel::Gen2017);
  DevicePtr device = Connect();
  // The count tells that the task is now held inside SetDefaultParams, so the abort hits it in the
  // middle of its work.
  ASSERT_TRUE(Run([&] { return script.heldCalls.load() == 1; }));
  platform::TaskHandle first = cm->PreReadyTaskOf(brush->Address());
  first.Abort();
  ASSERT_TRUE(Run([&] { return script.heldCalls.load() == 2; }));
  EXPECT_EQ(logs.Count("Restarting pre-ready task."), 1);
  EXPECT_TRUE(first.HasEnded());  // the new task started after the old one had ended
  script.holdDefaultParams = false;
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  EXPECT_EQ(logs.Count("Device is ready to use."), 1);

  // A pre-ready task for a brush that is Ready already only says so.
  cm->ExecutePreReadyTask(device);
  ASSERT_TRUE(Run([&] { return logs.Count("Already ready.") == 1; }));
  // Two starts, the first one and the restart. The extra call ends at its state check before it
  // logs a start.
  EXPECT_EQ(logs.Count("Starting pre-ready task."), 2);
}

TEST_F(ConnectionEnv, PreReadyTaskOfALostLinkNeverMarksTheBrushReady) {
  script.holdDefaultParams = true;
  auto brush = Brush(DeviceModel::OrbitPro);
  DevicePtr device = Connect();
  ASSERT_TRUE(Run([&] { return script.heldCalls.load() == 1; }));
  // The link goes while the task is held and released only later, so the task wakes up for a link
  // that no longer exists.
  central->RemovePeripheral(brush->Address());
  // Disconnected while Connected: a retry starts and finds nothing.
  ASSERT_TRUE(
      Run([&] { return logs.Count("Disconnected during connecting, probably encountered a bug.") == 1; }));
  script.holdDefaultParams = false;
  Run([] { return false; }, 5);
  EXPECT_NE(device->ConnectionState.load(), ConnectionState::Ready);
  EXPECT_EQ(logs.Count("Device is ready to use."), 0);
  // Unlike an abort with the link up, a lost link must not restart the task; the connection retry
  // is in charge then.
  EXPECT_EQ(logs.Count("Restarting pre-ready task."), 0);
}

struct MotorModeCase {
  const char* name;
  MotorMode reported;
  // Tells the fake to report that it corrected the brush's mode, in which case the default counts
  // and not the mode that was read.
  bool fixes;
  MotorMode expected;
};

class PreReadyMotorMode : public ConnectionEnv, public ::testing::WithParamInterface<MotorModeCase> {};

TEST_P(PreReadyMotorMode, TakesTheBrushsModeOrTheDefault) {
  const MotorModeCase& c = GetParam();
  // Set to a value that none of the rows reports, so a result of UltraSensitive can only be the
  // default. A Pulsar connect leaves this default as it is.
  D::MotorMode = MotorMode::UltraSensitive;  // left by an earlier connection
  script.motorMode = c.reported;
  script.fixesMotorMode = c.fixes;
  Brush(DeviceModel::Pulsar);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  EXPECT_EQ(device->MotorMode.load(), c.expected);
  EXPECT_EQ(device->OfflineVibrationNotifications.load(),
            Ondavi::OfflineVibrationNotifications::EnableOverPressure);
}

// Reported keeps Massage as read. Unreadable gives None, which falls back to the default. Fixed
// reads Power, but the fix replaces it with the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreReadyMotorMode,
    ::testing::Values(MotorModeCase{"Reported", MotorMode::Massage, false, MotorMode::Massage},
                      MotorModeCase{"Unreadable", MotorMode::None, false, MotorMode::UltraSensitive},
                      MotorModeCase{"Fixed", MotorMode::Power, true, MotorMode::UltraSensitive}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionEnv, BootloaderReconnectWaitsForAppTime) {
  auto brush = Brush(DeviceModel::Gen2017);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  device->UpdateStatus = FirmwareUpdateStatus::Rebooting;
  brush->EnterBootloader();
  ASSERT_TRUE(RunToState(device, ConnectionState::Disconnected));
  // The app is paused: no frames, so the app clock stands still.
  RunUntil([] { return false; }, 10);
  // Ten seconds are well over the 3 s wait, yet nothing happened, because the wait counts app
  // time. RunToState below runs frames again, and the reconnect follows.
  EXPECT_EQ(logs.Count("Reconnecting to a known device."), 0);
  ASSERT_TRUE(RunToState(device, ConnectionState::Bootloader, 10));
  EXPECT_EQ(logs.Count("Reconnecting to a known device."), 1);
}

}  // namespace
}  // namespace connectiontest
