// The connection state machine on the virtual central: scanning, connecting, identification
// and notifications up to Ready for every model, rescans, connect retries, time-outs, the game
// reconnect, the two-player cache, the bootloader road and BLE errors that never stop.

#include <thread>

#include "ov_connection_test_env.h"

namespace connectiontest {
namespace {

using Ondavi::DeviceFeatures;
using Ondavi::FirmwareUpdateStatus;
using Ondavi::MotorMode;
using Ondavi::OVDevice;
using D = Ondavi::OVSettings::Defaults;

// One row of expectations for a model's connect. The tuning fields are compared with static
// settings rather than with fields of the device, so they show what the connect wrote there.
struct ModelCase {
  DeviceModel model;
  int features;
  // Decides which half of the API checks runs: with true the recorded call list and one firmware
  // registration are expected, with false no registration at all.
  bool api;
  bool motor;
  // OVSettings::Defaults after the connect (the initial values where the model writes none).
  int sensitivePower;
  int powerPower;
  float clusterSensitive;
  int overActivity;
  MotorMode defaultMode;
  bool adult;  // pressure muted by the model
};

// Gtest needs parameter names that are unique and made of letters, digits or underscores. The enum
// name serves for that as long as no two rows share a model.
std::string Name(const ::testing::TestParamInfo<ModelCase>& info) {
  return Ondavi::EnumName(info.param.model);
}

class ReachesReady : public ConnectionEnv, public ::testing::WithParamInterface<ModelCase> {};

// Calls expected from a model with an API but no motor, in this order. The whole vector is
// compared, so a missing, extra or moved call fails the test.
const std::vector<std::string> kClipOnSteps = {"SetFastConnectionInterval", "SetDefaultParams",
                                               "IsOfflineDataAvailable(0,16)",
                                               "RestoreDefaultConnectionInterval"};

// The four clip-on calls with five motor calls placed between the fast interval and the default
// parameters, nine in all. The adult flag changes one entry only, the kind of calibration data
// asked for. The fast interval has to come first and its restore last, so that the calls between
// them run on the fast link.
std::vector<std::string> MotorSteps(bool adult) {
  return {"SetFastConnectionInterval",
          "GetMotorMode",
          "FixDefaultMotorMode",
          "GetOfflineVibrationNotifications",
          "GetOfflineTargetDuration",
          adult ? "GetCalibrationData(adult)" : "GetCalibrationData",
          "SetDefaultParams",
          "IsOfflineDataAvailable(0,16)",
          "RestoreDefaultConnectionInterval"};
}

// Takes one brush of the given model through the whole connect and checks what it left on the
// device, in the static defaults and in the fakes.
TEST_P(ReachesReady, FromScanWithTheModelsFeaturesServicesAndTuning) {
  const ModelCase& c = GetParam();
  auto brush = Brush(c.model);
  DevicePtr device = Connect();
  ASSERT_TRUE(device);
  // Checked before time is run on: Connect() has only started the scan here, so the device has a
  // state but the search is still going.
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::Scanning);
  EXPECT_TRUE(cm->Connecting());
  EXPECT_EQ(Ondavi::OVCore::BluetoothManager->InterfaceState(), Ondavi::BLEInterfaceState::Scanning);

  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  EXPECT_FALSE(cm->Connecting());
  EXPECT_EQ(device->Address, brush->Address());
  EXPECT_EQ(manager->GetDevice(brush->Address()), device);
  EXPECT_EQ(device->DeviceInfo().DeviceModel, c.model);
  // The flags are compared as one number, so a missing flag fails as well as an extra one. 7 has
  // the lowest three bits set, 127 the lowest seven and 511 the lowest nine.
  EXPECT_EQ(static_cast<int>(device->DeviceFeatures.load()), c.features);
  EXPECT_TRUE(device->Services.Contains(OVDevice::ServiceDeviceInfoKey));
  EXPECT_TRUE(device->Services.Contains(OVDevice::ServiceSensorsKey));
  EXPECT_EQ(device->Services.Contains(OVDevice::ServiceAPIKey), c.api);
  EXPECT_EQ(device->Peripherals.Motor != nullptr, c.motor);
  EXPECT_EQ(D::MotorPowerSensitiveMode, c.sensitivePower);
  EXPECT_EQ(D::MotorPowerPowerMode, c.powerPower);
  EXPECT_FLOAT_EQ(D::ClusteringThresholdSensitiveMode, c.clusterSensitive);
  EXPECT_EQ(D::OverActivityThreshold, c.overActivity);
  EXPECT_EQ(D::MotorMode, c.defaultMode);
  // Muting is checked in one direction only: a row with adult set to false makes no claim about
  // the pressure sensor.
  if (c.adult) {
    EXPECT_TRUE(device->Peripherals.PressureSensor.IsMuted());
  }
  // Exactly one message: the step to Ready must be taken once per connect, even though several
  // callbacks and a worker task lead up to it.
  EXPECT_EQ(logs.Count("Device is ready to use."), 1);
  EXPECT_EQ(manager->RecentlyConnected(), std::vector<std::string>{brush->Address()});

  if (c.api) {
    auto api = LastApi();
    ASSERT_TRUE(api);
    // Both lists end with the restored interval, so an equal list also proves that the pre-ready
    // work ran to its end.
    EXPECT_EQ(api->Calls(), c.motor ? MotorSteps(c.adult) : kClipOnSteps);
    EXPECT_EQ(countingFirmware->registrations.load(), 1);
    EXPECT_TRUE(device->AreOfflineSessionsAvailable.load());
  } else {
    EXPECT_EQ(countingFirmware->registrations.load(), 0);
  }
  if (c.motor) {
    // The brush's mode could not be told: the model's default.
    EXPECT_EQ(device->MotorMode.load(), c.defaultMode);
    EXPECT_EQ(device->InitialOfflineTargetDuration.load(), 150);
    EXPECT_TRUE(device->CalibrationData.has_value());
  }

  // The sensor stream reaches the model handler once Ready.
  int before = device->SensorNotificationCounter;
  // More than two new notifications, so at least three within the 5 s. A single one left over from
  // the connect would not be enough to prove a running stream.
  ASSERT_TRUE(Run([&] { return device->SensorNotificationCounter > before + 2; }, 5));
}

// Gen2017 is the only row with an API and no motor, so it alone covers the short call list. The
// two Orbit rows share their flags and steps but differ in tuning: 30 against 35 for the sensitive
// power and 0.016 against 0.005 for the clustering threshold.
INSTANTIATE_TEST_SUITE_P(
    Models, ReachesReady,
    ::testing::Values(
        ModelCase{DeviceModel::Gen2015, 0, false, false, 93, 100, 0.016f, 16, MotorMode::Power, false},
        ModelCase{DeviceModel::Gen2016, 0, false, false, 93, 100, 0.016f, 16, MotorMode::Power, false},
        ModelCase{DeviceModel::Gen2017, 7, true, false, 93, 100, 0.016f, 16, MotorMode::Power, false},
        ModelCase{DeviceModel::Pulsar, 127, true, true, 93, 100, 0.01f, 16, MotorMode::Power, false},
        ModelCase{DeviceModel::PulsarTwo, 127, true, true, 90, 100, 0.01f, 16, MotorMode::Power, false},
        // The virtual Orbit runs firmware 3.3.21: the lower powers.
        ModelCase{DeviceModel::Orbit, 511, true, true, 30, 60, 0.016f, 18, MotorMode::Sensitive, true},
        ModelCase{DeviceModel::OrbitPro, 511, true, true, 35, 60, 0.005f, 18, MotorMode::Sensitive, true}),
    Name);

// ---- scanning ----

struct RescanCase {
  const char* name;
  int scanningTimeout;
  int autoRescanMax;
  // Scans in total, the first one included, so it has to be autoRescanMax + 1: 1 gives 2 and 4
  // gives 5.
  int scans;
};

class NothingFound : public ConnectionEnv, public ::testing::WithParamInterface<RescanCase> {};

// No brush is added, so each scan can end only by its time-out, and the device reaches NotFound
// once the rescans are used up.
TEST_P(NothingFound, RescansThenNotFound) {
  const RescanCase& c = GetParam();
  // The values OVCore chooses for the phone's API level.
  Ondavi::OVSettings::ScanningTimeout = c.scanningTimeout;
  Ondavi::OVSettings::AutoRescanMax = c.autoRescanMax;
  // Taken before Connect(), so the first scan counts in full towards the time searched.
  auto start = clock->Now();
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::NotFound, 120));
  EXPECT_FALSE(cm->Connecting());
  EXPECT_EQ(logs.Count("No ondavies found."), c.scans);
  // The last scan ends the search instead of starting another, hence one message fewer than there
  // are scans.
  EXPECT_EQ(logs.Count("Auto rescan enabled, retrying."), c.scans - 1);
  double searched = std::chrono::duration<double>(clock->Now() - start).count();
  // Each scan must use its full time-out, with less than a second of extra time per scan. For
  // Sdk24 that is 12 s up to 14 s (2 scans of 6 s), for Sdk23 15 s up to 20 s (5 scans of 3 s).
  EXPECT_GE(searched, c.scans * c.scanningTimeout);
  EXPECT_LT(searched, c.scans * (c.scanningTimeout + 1.0));
}

INSTANTIATE_TEST_SUITE_P(BySdk, NothingFound,
                         ::testing::Values(RescanCase{"Sdk24", 6, 1, 2}, RescanCase{"Sdk23", 3, 4, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers two calls that come at the wrong time: a connect while the app is paused, and a scan
// time-out while no scan runs. Neither may start or end anything.
TEST_F(ConnectionEnv, RefusedBelowStartedAndScanResultWhenNotScanningIsIgnored) {
  Ondavi::OVCore::ChangeAppState(Ondavi::AppState::Paused);
  auto device = std::make_shared<OVDevice>();
  // An empty result alone does not mean a refusal, since GetOndavi also returns it for a scan it
  // has just started. The state left at None is what shows that nothing began.
  EXPECT_EQ(cm->GetOndavi(device), std::nullopt);
  EXPECT_FALSE(cm->Connecting());
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::None);

  Ondavi::OVCore::ChangeAppState(Ondavi::AppState::Started);
  // No scan was started in this test, so the handler must notice that itself and only log the
  // call. The log is read after Deliver(), so work the handler queued has been served as well.
  cm->OnScanningTimeout({});
  central->Deliver();
  EXPECT_EQ(logs.Count("Scanning timeout invoked when not scanning, timer error."), 1);
}

// ---- connecting ----

TEST_F(ConnectionEnv, DisconnectWhileConnectingRetriesThenConnectionError) {
  // One first attempt and two retries make three links, so the drop is logged three times and the
  // retry twice. After the third drop the device ends in ConnectionError.
  auto brush = Brush(DeviceModel::Gen2015);
  // Every first read of a link drops it, so the brush never gets past Connecting.
  central->InjectFault(
      {platform::ble::GattOperation::Read, platform::ble::FaultAction::DropLink, 0, -1, "", ""});
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::ConnectionError));
  EXPECT_EQ(logs.Count("Connection retry enabled, retrying."), 2);
  EXPECT_EQ(logs.Count("Disconnected during connecting, probably encountered a bug."), 3);
  // The count is kept after giving up. It goes back to 0 only on a connect that reaches Ready, as
  // the next test shows.
  EXPECT_EQ(cm->ConnectionRetryCount(), 2);
  EXPECT_FALSE(cm->Connecting());
  EXPECT_EQ(brush->Connections(), 3);
}

// Drops the first link in the middle of reading the device info. The task that was reading must
// end instead of going on beside the task of the second link, because both would work on the same
// device.
TEST_F(ConnectionEnv, ReconnectedLinkStopsTheEarlierReadTask) {
  auto brush = Brush(DeviceModel::Gen2015);
  // The drop comes at the second read, so the read task has already begun its work when it loses
  // the link.
  brush->DropLinkAt(platform::ble::GattOperation::Read, 2);
  DevicePtr device = Connect();
  platform::TaskHandle first;
  // The handle has to be caught while the first link is up: the retry starts a new task for the
  // same address, and after that the lookup would no longer give the earlier one.
  ASSERT_TRUE(Run([&] {
    first = cm->ReadDeviceInfoTaskOf(brush->Address());
    return first.IsValid();
  }));
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  EXPECT_EQ(logs.Count("Connection retry enabled, retrying."), 1);
  // Polled, because the task ends on its own thread and may still be unwinding when the device is
  // already Ready.
  EXPECT_TRUE(testing_support::Eventually([&] { return first.HasEnded(); }));
  // One message for two links: the task of the dropped link never got to the end of its reads.
  EXPECT_EQ(logs.Count("Device info read."), 1);
  EXPECT_EQ(cm->ConnectionRetryCount(), 0);  // reset at Ready
}

// A timer can fire just as the connect succeeds, so its callback may arrive when the brush is
// Ready. The state has to be looked at again then, or a working link would be given up.
TEST_F(ConnectionEnv, TimeoutAfterReadyChangesNothing) {
  auto brush = Brush(DeviceModel::Gen2015);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  // As the connect timer does: from a thread of its own.
  std::thread([&] { cm->OnConnectionTimeout(brush->Address()); }).join();
  central->Deliver();
  // The two messages mark two stages: the first is written whenever the callback comes in, the
  // second only when the time-out is acted on.
  EXPECT_EQ(logs.Count("Connection timeout fired."), 1);
  EXPECT_EQ(logs.Count("Connection timed out."), 0);
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::Ready);
}

TEST_F(ConnectionEnv, NotificationsAreRoutedByCharacteristic) {
  auto brush = Brush(DeviceModel::Gen2017);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  ASSERT_TRUE(brush->NotifyApi({0x01, 0x02}));
  // The wait ends at a count of one, which the later checks use as their base: a notification from
  // an unknown characteristic would raise it to two.
  ASSERT_TRUE(Run([&] { return LastApi()->notifications.load() == 1; }, 1));

  // Other characteristics change nothing.
  device->ConnectionState = ConnectionState::Connected;
  // The state was put back to Connected by hand, because from Ready a wrong step forward could not
  // be seen. If this characteristic were taken for a known one, the state could move on or the
  // firmware be registered again.
  cm->OnNotificationsEnabled(brush->Address(), "0000ffff-0000-1000-8000-00805f9b34fb");
  cm->OnCharacteristicNotification(brush->Address(), {"0000ffff-0000-1000-8000-00805f9b34fb", {1, 2, 3}});
  central->Deliver();
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::Connected);
  // Still the one registration of the real connect.
  EXPECT_EQ(countingFirmware->registrations.load(), 1);
  EXPECT_EQ(LastApi()->notifications.load(), 1);
}

// ---- disconnections after Ready ----

TEST_F(ConnectionEnv, GameReconnectStopsAfterFiveTimeouts) {
  auto brush = Brush(DeviceModel::Gen2015);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  // Set after Ready and before the link goes, since it decides whether a lost link is followed by
  // a reconnect. The brush is then removed for good, so each reconnect runs into its time-out.
  inGameplay = true;
  central->RemovePeripheral(brush->Address());  // out of range for good
  // The limit of 120 s is only an upper bound for the five attempts; the run ends as soon as the
  // fifth time-out is logged.
  ASSERT_TRUE(Run([&] { return logs.Count("Connection timed out.") == 5; }, 120));
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::ConnectionError);
  EXPECT_EQ(logs.Count("Reconnecting to device disconnected during gameplay."), 5);
  // Reconnects, time-outs and the counter all stand at five: each lost link or time-out up to the
  // fifth starts one attempt, and the fifth time-out starts none.
  EXPECT_EQ(cm->GameplayReconnectionCount(), 5);
  // Nothing more happens, also when the failed connects report their link down late.
  Run([] { return false; }, 60);
  // The predicate above is never true, so the full 60 s pass. A late link-down report that counted
  // as a new disconnect would show here as a sixth reconnect.
  EXPECT_EQ(logs.Count("Reconnecting to device disconnected during gameplay."), 5);
  EXPECT_FALSE(cm->Connecting());
  // Compared by the order of the enum: the state must lie before Scanning, so no new search or
  // link is under way.
  EXPECT_LT(device->ConnectionState.load(), ConnectionState::Scanning);
}

TEST_F(ConnectionEnv, OutsideAGameADisconnectedBrushStaysDisconnected) {
  auto brush = Brush(DeviceModel::Gen2017);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  // Pretends that an update is running, so the lost link has to do more than change the state: the
  // update ends as Failed and the API object is told to abort once.
  device->UpdateStatus = FirmwareUpdateStatus::Updating;
  central->RemovePeripheral(brush->Address());
  ASSERT_TRUE(RunToState(device, ConnectionState::Disconnected));
  // Lets 20 s pass so that a reconnect which starts with a delay would be noticed too.
  Run([] { return false; }, 20);
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::Disconnected);
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Failed);
  EXPECT_EQ(LastApi()->aborts.load(), 1);
  EXPECT_EQ(logs.Count("Reconnecting to device disconnected during gameplay."), 0);
}

// ---- two players ----

TEST_F(ConnectionEnv, SecondPlayerTakesTheCachedSecondBrushWithinTenSeconds) {
  // Must be set before the first connect, because the scan result is kept for the second player
  // during that connect.
  wantMultiplayer = true;
  // Signal strengths are negative, and the one nearer to zero is stronger: -40 beats -70, so the
  // first player gets the brush ending in A1.
  auto strong = Brush(DeviceModel::Gen2015, "C0:FF:EE:00:00:A1", -40);
  auto weak = Brush(DeviceModel::Gen2015, "C0:FF:EE:00:00:A2", -70);
  DevicePtr first = Connect();
  ASSERT_TRUE(RunToState(first, ConnectionState::Ready));
  EXPECT_EQ(first->Address, strong->Address());
  EXPECT_EQ(logs.Count("Caching scan results."), 1);
  ASSERT_TRUE(cm->HasCachedScanResults());

  // The address is already there when Connect() returns, before time is run on. With a fresh scan
  // it would not be known yet.
  DevicePtr second = Connect();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Address, weak->Address());
  EXPECT_EQ(logs.Count("Using cached scan results."), 1);
  // Taking the cached brush empties the cache, so the same result cannot be handed out twice.
  EXPECT_FALSE(cm->HasCachedScanResults());
  ASSERT_TRUE(RunToState(second, ConnectionState::Ready));
  EXPECT_EQ(logs.Count("No ondavies found."), 0);
  // No firmware update is offered in two-player mode.
  EXPECT_EQ(first->UpdateStatus.load(), FirmwareUpdateStatus::None);
}

TEST_F(ConnectionEnv, CachedScanResultsAreClearedAfterTenSeconds) {
  wantMultiplayer = true;
  // The returned brushes are not needed here: the test looks only at the cache and not at which of
  // the two is taken.
  Brush(DeviceModel::Gen2015, "C0:FF:EE:00:00:A1", -40);
  Brush(DeviceModel::Gen2015, "C0:FF:EE:00:00:A2", -70);
  DevicePtr first = Connect();
  ASSERT_TRUE(RunToState(first, ConnectionState::Ready));
  ASSERT_TRUE(cm->HasCachedScanResults());
  // One second more than the ten the results are kept, so the wait succeeds only if they are
  // dropped on time.
  ASSERT_TRUE(Run([&] { return !cm->HasCachedScanResults(); }, 11));
  EXPECT_EQ(logs.Count("Clearing cached scan results."), 1);
  DevicePtr second = Connect();
  // With the cache gone the second player starts a normal scan, whereas a cached brush would have
  // been connected without one.
  EXPECT_EQ(second->ConnectionState.load(), ConnectionState::Scanning);
}

// ---- firmware road ----

TEST_F(ConnectionEnv, BrushFoundInItsBootloaderEntersBootloader) {
  // A newer image is what turns the update status to Ready in the bootloader. Without one the
  // status is left as it was, as in the reboot test below.
  firmware->newerImage = true;
  auto brush = Brush(DeviceModel::OrbitPro);
  // Called before the connect, so the scan meets the brush already in its bootloader and no link
  // is dropped by the switch.
  brush->EnterBootloader();
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Bootloader));
  EXPECT_EQ(logs.Count("Strongest ondavi in bootloader mode, action required."), 1);
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Ready);
  EXPECT_FALSE(cm->Connecting());
  // Compares pointers: the device must hold the very bootloader object of the test environment.
  // The cast only gives both sides the same type.
  EXPECT_EQ(device->Services.Get(OVDevice::ServiceBootloaderKey),
            std::static_pointer_cast<Ondavi::OVService>(bootloader));
  EXPECT_EQ(bootloaderAddress, brush->Address());
  // No model handler, no notifications.
  EXPECT_FALSE(device->Services.Contains(OVDevice::ServiceAPIKey));
  EXPECT_EQ(device->DeviceFeatures.load(), DeviceFeatures::None);
  EXPECT_EQ(logs.Count("Enabling sensor notifications."), 0);
  // A brush met in its bootloader counts as recently connected as well, although it never reaches
  // Ready.
  EXPECT_EQ(manager->RecentlyConnected(), std::vector<std::string>{brush->Address()});
}

TEST_F(ConnectionEnv, RebootingBrushReconnectsAfterThreeSecondsInItsBootloader) {
  auto brush = Brush(DeviceModel::Pulsar);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  // A value of its own, so that it can be recognised later when the manager has saved it and put
  // it back.
  platform::engine::Screen::SetSleepTimeout(45);
  // Has to be set before the link drops. The same disconnect without this status would leave the
  // brush disconnected, as no game is running.
  device->UpdateStatus = FirmwareUpdateStatus::Rebooting;
  brush->EnterBootloader();  // drops the link
  ASSERT_TRUE(RunToState(device, ConnectionState::Disconnected));
  // Read once the disconnect has been seen, so the 3 s are measured from there. The upper bound of
  // 3.5 s leaves room for the steps in which the clock moves.
  auto dropped = clock->Now();
  ASSERT_TRUE(Run([&] { return logs.Count("Reconnecting to a known device.") == 1; }, 10));
  double waited = std::chrono::duration<double>(clock->Now() - dropped).count();
  EXPECT_GE(waited, 3.0);
  EXPECT_LT(waited, 3.5);
  ASSERT_TRUE(RunToState(device, ConnectionState::Bootloader));
  // No newer image stored: the status stays Rebooting.
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Rebooting);
  EXPECT_FALSE(cm->Connecting());
  // One registration from the first connect and one from the link to the bootloader.
  EXPECT_EQ(countingFirmware->registrations.load(), 2);
  // The time-out from before the reboot is kept in the manager while the device is in its
  // bootloader.
  EXPECT_EQ(manager->ScreenTimeout.load(), 45);

  // Leaving the bootloader puts the screen time-out back.
  platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep);
  // The test has just set the screen to never sleep, so the 45 expected at the end has to come
  // from the saved value.
  brush->LeaveBootloader();
  central->RemovePeripheral(brush->Address());
  ASSERT_TRUE(RunToState(device, ConnectionState::Disconnected));
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), 45);
}

// The connection manager's deinitialise (a focus loss) stops its pre-ready task only: a
// bootloader reconnect waiting out its 3 s still reconnects the brush.
TEST_F(ConnectionEnv, DeinitialiseKeepsAWaitingBootloaderReconnect) {
  auto brush = Brush(DeviceModel::Pulsar);
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  device->UpdateStatus = FirmwareUpdateStatus::Rebooting;
  brush->EnterBootloader();  // drops the link
  ASSERT_TRUE(RunToState(device, ConnectionState::Disconnected));
  // Called after the disconnect, while the reconnect is still waiting. The reconnect must not
  // depend on the task that is stopped here.
  cm->Deinitialise();
  ASSERT_TRUE(Run([&] { return logs.Count("Reconnecting to a known device.") == 1; }, 10));
  EXPECT_TRUE(RunToState(device, ConnectionState::Bootloader));
}

// The only brush around runs its normal firmware, so it must not be taken for the one that is
// rebooting. Two scans, the first and one rescan, each report this before the search ends.
TEST_F(ConnectionEnv, RebootingScanWithoutATaggedBrushGivesUp) {
  Ondavi::OVSettings::ScanningTimeout = 6;
  Ondavi::OVSettings::AutoRescanMax = 1;
  Brush(DeviceModel::Gen2017);
  // Made by hand and not by Connect(), because the status must be Rebooting before the scan
  // starts.
  auto device = std::make_shared<OVDevice>();
  device->UpdateStatus = FirmwareUpdateStatus::Rebooting;
  ASSERT_EQ(cm->GetOndavi(device), std::nullopt);
  ASSERT_TRUE(RunToState(device, ConnectionState::NotFound));
  EXPECT_EQ(logs.Count("Device with active bootloader not found."), 2);
  // Giving up also clears the status, so the device does not go on waiting for a reboot.
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::None);
  EXPECT_FALSE(cm->Connecting());
}

// ---- BLE errors ----

struct ErrorCase {
  const char* name;
  platform::ble::GattOperation operation;
  // Message of the retry path under test. Reads and subscriptions have separate ones, so a count
  // proves that the error took the right path.
  const char* retryLog;
};

class EndlessErrors : public ConnectionEnv, public ::testing::WithParamInterface<ErrorCase> {};

// An error leaves the link up, unlike a drop, so the connection retries do not limit it. A
// separate cap per address has to end the repeats, or the same operation would fail forever.
TEST_P(EndlessErrors, EndInConnectionErrorAfterTheCap) {
  const ErrorCase& c = GetParam();
  auto brush = Brush(DeviceModel::Gen2015);
  central->InjectFault({c.operation, platform::ble::FaultAction::Error, 0, -1, "", ""});
  DevicePtr device = Connect();
  ASSERT_TRUE(Run([&] { return logs.Count("Too many BLE errors, giving up on the device.") == 1; }));
  // Equal to the cap and not below it: each allowed repeat is made, and the next error gives up.
  EXPECT_EQ(logs.Count(c.retryLog), OVConnectionManager::ErrorRetryMax);
  EXPECT_EQ(cm->ErrorRetries(brush->Address()), OVConnectionManager::ErrorRetryMax);
  EXPECT_FALSE(cm->Connecting());
  // Giving up has to close the link as well, since the errors themselves never do.
  ASSERT_TRUE(Run([&] { return !central->IsConnected(brush->Address()); }));
  Run([] { return false; }, 10);
  EXPECT_EQ(device->ConnectionState.load(), ConnectionState::ConnectionError);
  // Ten seconds later the count is the same, so no repeat was left waiting.
  EXPECT_EQ(logs.Count(c.retryLog), OVConnectionManager::ErrorRetryMax);
  // No worker task may outlive the failed connect. The tasks end on their own threads, hence the
  // polling.
  EXPECT_TRUE(testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndlessErrors,
                         ::testing::Values(ErrorCase{"Read", platform::ble::GattOperation::Read,
                                                     "Characteristic read failed, retrying."},
                                           ErrorCase{"Subscribe", platform::ble::GattOperation::Subscribe,
                                                     "Notification enabling failed, retrying."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionEnv, AFewReadErrorsAreRepeatedAndTheBrushBecomesReady) {
  auto brush = Brush(DeviceModel::Gen2016);
  // Three errors and then normal reads again, which stays within the cap. The -1 in the test above
  // sets no such limit.
  central->InjectFault({platform::ble::GattOperation::Read, platform::ble::FaultAction::Error, 1, 3, "", ""});
  DevicePtr device = Connect();
  ASSERT_TRUE(RunToState(device, ConnectionState::Ready));
  EXPECT_EQ(logs.Count("Characteristic read failed, retrying."), 3);
  // The sensor service comes after the device info, so its name shows that the retry target moved
  // on once the failed reads had succeeded.
  EXPECT_EQ(cm->LastService(), "OVServiceSensors");
  // Read from the brush itself: repeating a read must not lose or mix up a value.
  EXPECT_EQ(device->DeviceInfo().SerialNumber, brush->DeviceInfoText(sim::DeviceInfoField::SerialNumber));
}

TEST_F(ConnectionEnv, ReadErrorForAGoneDeviceIsLogged) {
  // The failure callback carries no address, so the manager uses the one remembered here. No
  // device with this address exists, and the lookup has to end in a message and not in a retry.
  cm->SetRetryMechanism("00:00:00:00:00:00", "OVServiceDeviceInfo");
  cm->OnCharacteristicReadFailed();
  EXPECT_EQ(logs.Count("Device not available anymore."), 1);
}

}  // namespace
}  // namespace connectiontest
