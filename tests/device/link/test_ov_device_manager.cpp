/*
 * Exercises the device manager against fake connection, firmware, API and bootloader objects: how
 * devices are filed and found again, how a session passes from one device object to the next, how
 * offline sessions become files, and how a firmware update runs and ends. A device is first filed
 * under "tmpAddress" and moves to its real address when it is registered, while a separate list of
 * recently connected addresses decides whose session a new device continues. Work crosses threads,
 * so the tests drain the main-thread queue and step a simulated clock before they look at results.
 */
#include "device/link/ov_device_manager.h"

#include <gtest/gtest.h>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "ov_device_test_env.h"

namespace {

using Ondavi::ConnectionState;
using Ondavi::FirmwareUpdateStatus;
using Ondavi::OfflineBrushingSession;
using Ondavi::OVDevice;
using Ondavi::OVDeviceManager;
using devicetest::DevicePtr;

class OVDeviceManagerTest : public devicetest::DeviceTestEnv {
 protected:
  void SetUp() override {
    DeviceTestEnv::SetUp();
    manager = MakeManager();
  }
  // Files a device created by GetOndavi under `address`.
  DevicePtr Filed(const std::string& address) {
    // Needs an initialised interface and a focused app, otherwise GetOndavi returns null. The
    // helper throws then because an ASSERT cannot be used in a function that returns a value.
    auto d = manager->GetOndavi("");
    if (!d) throw std::logic_error("GetOndavi refused");
    d->Address = address;
    manager->RegisterDevice(d);
    return d;
  }
  std::shared_ptr<OVDeviceManager> manager;
};

TEST_F(OVDeviceManagerTest, ConstructionWiresCollaboratorsAndRegistersTheOfflineFolder) {
  EXPECT_EQ(createdWith, manager.get());
  EXPECT_EQ(manager->ConnectionManager, connection);
  EXPECT_EQ(manager->FirmwareManager, firmware);
  // The manager hooks itself into the connection's motor events while it is being constructed, so
  // both callbacks are set before a device is linked.
  EXPECT_TRUE(connection->motorOn && connection->motorOff);
  auto folders = Ondavi::OVBackend::RegisteredFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].first, "OfflineSessions");
  EXPECT_EQ(folders[0].second, Ondavi::OVBackend::Endpoint::OFFLINE_SESSIONS);

  manager->Update();
  manager->Update();
  EXPECT_EQ(firmware->fetches.load(), 1);  // only while the store asks for a fetch
}

TEST_F(OVDeviceManagerTest, GetOndaviIsRefusedWhileTheInterfaceIsBusyOrTheAppDefocused) {
  EXPECT_EQ(manager->GetOndavi(""), nullptr);  // no interface
  InterfaceInitialised();
  Ondavi::OVCore::BluetoothManager->SetInterfaceState(Ondavi::BLEInterfaceState::Initialising);
  EXPECT_EQ(manager->GetOndavi(""), nullptr);
  // The interface is restored before the app loses focus, so the third refusal can come from the
  // app state alone.
  Ondavi::OVCore::BluetoothManager->SetInterfaceState(Ondavi::BLEInterfaceState::Initialised);
  Ondavi::OVCore::ChangeAppState(Ondavi::AppState::Defocused);
  EXPECT_EQ(manager->GetOndavi(""), nullptr);
  EXPECT_EQ(logs.Count("Can't obtain ondavi."), 3);
  EXPECT_NE(logs.Context("Can't obtain ondavi.").find("Defocused"), std::string::npos);
  // A refusal comes before the connection is asked and before a device object is filed, so it
  // leaves nothing to undo.
  EXPECT_EQ(connection->Gets(), 0u);
  EXPECT_TRUE(manager->Devices().empty());
}

TEST_F(OVDeviceManagerTest, KnownAddressesReconnectTheSameObjectUnknownOnesReplaceTheUnfiledOne) {
  InterfaceInitialised();
  auto first = manager->GetOndavi("");  // scan
  ASSERT_TRUE(first);
  EXPECT_EQ(manager->GetDevice("tmpAddress"), first);
  // The second try takes over the "tmpAddress" entry of the first, which is why the count stays at
  // one instead of growing with repeated scans.
  auto second = manager->GetOndavi("");  // the scan found nothing; a new try
  EXPECT_NE(second, first);
  EXPECT_EQ(manager->Devices().size(), 1u);

  second->Address = "AA";
  // Registration moves the entry: the device is found under "AA" and the temporary key is free for
  // the next scan.
  manager->RegisterDevice(second);
  EXPECT_EQ(manager->GetDevice("AA"), second);
  EXPECT_EQ(manager->GetDevice("tmpAddress"), nullptr);

  connection->onGet = [](const DevicePtr& d) { return std::optional<std::string>(d->Address); };
  EXPECT_EQ(manager->GetOndavi("AA"), second);  // reconnection, no new object
  EXPECT_EQ(connection->gets.back(), second);
  EXPECT_NE(logs.Context("Getting ondavi.").find("\"address\":\"AA\""), std::string::npos);

  connection->onGet = nullptr;
  // An unknown address is not used as a key yet. The object waits under "tmpAddress" until
  // RegisterDevice is called with its Address filled in, so a lookup of "BB" finds nothing.
  auto third = manager->GetOndavi("BB");  // unknown: a new object under "tmpAddress"
  EXPECT_NE(third, second);
  EXPECT_EQ(manager->GetDevice("tmpAddress"), third);
  EXPECT_EQ(manager->GetDevice("BB"), nullptr);
  EXPECT_NE(logs.Context("Getting ondavi.").find("tmpAddress"), std::string::npos);

  manager->RegisterDevice(std::make_shared<OVDevice>());  // no address: refused, nothing filed
  EXPECT_EQ(manager->GetDevice("tmpAddress"), third);
}

TEST_F(OVDeviceManagerTest, ARescannedBrushKeepsItsPressureThresholdAndHandsOverOnlyDuringAGame) {
  InterfaceInitialised();
  auto old = Filed("AA");
  old->Peripherals.PressureSensor.PressureThresholdForce = 2.5f;
  // Ready puts "AA" on the list of recently connected addresses, which the hand-over further down
  // relies on.
  manager->ChangeDeviceState(old, ConnectionState::Ready);

  // The second object replaces the first under "AA". The pressure threshold is carried over, but
  // outside a game the new object keeps its own statistics.
  auto rescanned = Filed("AA");  // outside a game
  EXPECT_EQ(manager->GetDevice("AA"), rescanned);
  EXPECT_FLOAT_EQ(rescanned->Peripherals.PressureSensor.PressureThresholdForce.load(), 2.5f);
  EXPECT_NE(rescanned->SessionStats, old->SessionStats);

  inGameplay = true;
  // The list holds addresses, not objects: its entry "AA" is looked up among the filed devices and
  // yields the rescanned object, not the old one, so CC shares the statistics of the rescanned
  // brush.
  auto next = Filed("CC");  // a new brush during a game continues the last one's session
  EXPECT_EQ(next->SessionStats, rescanned->SessionStats);
  EXPECT_EQ(logs.Count("Preserving sensors data and stats."), 1);

  // This puts an address on the list that has no filed device behind it. The next hand-over finds
  // no source, logs that and still files the new device.
  manager->UpdateRecentlyConencted(std::make_shared<OVDevice>());  // "" is not registered
  auto orphan = Filed("DD");
  EXPECT_EQ(logs.Count("Device not available anymore."), 1);
  EXPECT_EQ(manager->GetDevice("DD"), orphan);  // filed all the same
}

TEST_F(OVDeviceManagerTest, TwoPlayerHandOverTakesTheSecondLastBrushForANewAddress) {
  InterfaceInitialised();
  inGameplay = true;
  wantMultiplayer = true;
  auto a = Filed("A");
  auto b = Filed("B");
  // The order matters: the list becomes A, B. With two players, C differs from the last entry B,
  // so the entry before it, A, supplies the session, whereas a new object for B itself continues
  // with the session of B.
  manager->ChangeDeviceState(a, ConnectionState::Ready);
  manager->ChangeDeviceState(b, ConnectionState::Ready);
  auto c = Filed("C");  // not the last address: takes A's session
  EXPECT_EQ(c->SessionStats, a->SessionStats);
  auto b2 = Filed("B");  // the last address: takes its own earlier session
  EXPECT_EQ(b2->SessionStats, b->SessionStats);
}

TEST_F(OVDeviceManagerTest, RecentlyConnectedKeepsReadyAndBootloaderBrushesOnceInOrder) {
  auto a = std::make_shared<OVDevice>();
  auto b = std::make_shared<OVDevice>();
  auto c = std::make_shared<OVDevice>();
  a->Address = "A";
  b->Address = "B";
  c->Address = "C";
  // The list grows from A to A, B. C is left out because Connected does not count, and the second
  // entry of A moves it to the end instead of adding it twice, which leaves B, A. None of the
  // three is registered, so the list does not depend on filing.
  manager->ChangeDeviceState(a, ConnectionState::Ready);
  manager->ChangeDeviceState(b, ConnectionState::Ready);
  manager->ChangeDeviceState(c, ConnectionState::Connected);
  manager->ChangeDeviceState(a, ConnectionState::Bootloader);
  EXPECT_EQ(manager->RecentlyConnected(), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(a->ConnectionState.load(), ConnectionState::Bootloader);
  EXPECT_EQ(c->ConnectionState.load(), ConnectionState::Connected);
}

TEST_F(OVDeviceManagerTest, FocusLossClearsEveryStateAndStopsTheCollaborators) {
  InterfaceInitialised();
  auto filed = Filed("AA");
  // Stays under "tmpAddress", so the test covers a device with a real address as well as one still
  // being scanned for.
  auto unfiled = manager->GetOndavi("");
  filed->ConnectionState = ConnectionState::Ready;
  unfiled->ConnectionState = ConnectionState::Scanning;
  manager->FocusLost();
  EXPECT_EQ(filed->ConnectionState.load(), ConnectionState::None);
  EXPECT_EQ(unfiled->ConnectionState.load(), ConnectionState::None);
  EXPECT_EQ(firmware->deinits.load(), 1);
  EXPECT_EQ(connection->deinits.load(), 1);
  // Update still fetches after the focus loss when the firmware store asks for it, so FocusLost
  // does not shut the manager down for good.
  firmware->shouldFetch = true;
  manager->Update();
  EXPECT_EQ(firmware->fetches.load(), 1);
}

// ---- offline sessions ----

class OfflineSessionsTest : public OVDeviceManagerTest {
 protected:
  void SetUp() override {
    OVDeviceManagerTest::SetUp();
    Ondavi::OVCore::SetAccountID("j\xC3\xBCrgen\xF0\x9F\x98\x80@example.com");
    device = DeviceWithInfo("OVAV3", "SN\"1\\2", "2.5.1");
    api = std::make_shared<devicetest::FakeApi>(device->Address);
    device->Services.Set(OVDevice::ServiceAPIKey, api);
    device->AreOfflineSessionsAvailable = true;
  }
  void TearDown() override {
    // The fake keeps the read's callback, which holds the device that holds the fake.
    if (api) api->read = nullptr;
    if (device) device->Services.Clear();
    OVDeviceManagerTest::TearDown();
  }
  static OfflineBrushingSession ClockSession() {
    OfflineBrushingSession s;
    s.timeIsSinceBoot = false;
    // Seconds counted from 2017-01-01 UTC: 283996800 is 3287 days, which leads to 2026-01-01, and
    // 3723 adds 1 h, 2 min and 3 s.
    s.startTime = 283996800 + 3723;  // 2026-01-01 01:02:03 UTC
    // The arguments run none, left, right, up, down, while the file lists up, down, left, right,
    // none. The values all differ, so a mix-up shows in the text.
    s.Stats.UpdateBrushingDirectionTimes(7.25f, 0.1f, 1e-5f, 12.5f, 30.0f);
    s.Stats.UpdateBrushingPressureTimes(Ondavi::BrushingDirection::Up, 1.5f, 2.0f, 0.25f);
    return s;
  }
  static OfflineBrushingSession BootSession() {
    OfflineBrushingSession s;
    s.timeIsSinceBoot = true;
    // 432 s is 7 min 12 s, written as "00:07:12". Such a session has no calendar time, so the file
    // carries TimeSinceBoot in place of Timestamp.
    s.startTime = 432;
    s.Stats.UpdateBrushingDirectionTimes(1, 2, 3, 4, 1234567.8f);
    return s;
  }
  std::vector<std::string> Contents() {
    std::vector<std::string> out;
    for (auto& p : FilesIn("OfflineSessions")) {
      EXPECT_EQ(p.extension(), ".dat");
      out.push_back(ReadFile(p));
    }
    return out;
  }
  DevicePtr device;
  std::shared_ptr<devicetest::FakeApi> api;
};

const char* kZeroSide = "{\"none\":0,\"low\":0,\"moderate\":0,\"high\":0}";

TEST_F(OfflineSessionsTest, EachSessionBecomesAByteExactFileAndTheFlagClears) {
  std::vector<OfflineBrushingSession> got;
  bool gotError = true;
  // The two flags at the end are fast reading and forced reading of all sessions, in this order.
  // This test raises the first, the failed read further down raises the second.
  manager->GetOfflineData(
      device, [&](const std::vector<OfflineBrushingSession>& s, bool e) { got = s, gotError = e; }, true, false);
  ASSERT_EQ(api->reads.load(), 1);
  EXPECT_TRUE(api->lastFast);
  // The sleep setting is changed by work queued for the main thread, so it is checked after a
  // drain, here and again after the read has ended.
  platform::MainThreadDispatcher::Drain();
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), platform::engine::Screen::kNeverSleep);

  EXPECT_TRUE(api->Complete({ClockSession(), BootSession()}, false));
  EXPECT_FALSE(gotError);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_FALSE(device->AreOfflineSessionsAvailable.load());
  platform::MainThreadDispatcher::Drain();
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), platform::engine::Screen::kSystemSetting);

  auto files = FilesIn("OfflineSessions");
  ASSERT_EQ(files.size(), 2u);
  // Named after the local write time in the round-trip form, as far as file names allow.
  const std::string base = "offlineSession_" + Ondavi::OVLocalStore::GetSafeFilename(
                                                   OVDeviceManager::RoundTripLocalText(clock->UtcNow()));
  // Both sessions are written at the same simulated instant and would share a name, so the later
  // one gets "(1)". In the listing "(" sorts before ".", which puts the second session at index 0
  // and the first at index 1.
  EXPECT_EQ(files[0].filename(), base + "(1).dat");
  EXPECT_EQ(files[1].filename(), base + ".dat");
  // The fraction has seven digits, in steps of 100 ns: 370001 microseconds become .3700010. The
  // expected offset +00:00 needs a test environment whose local time is UTC.
  EXPECT_EQ(OVDeviceManager::RoundTripLocalText(platform::Clock::UtcTimePoint(std::chrono::seconds(1767225600)) +
                                                std::chrono::microseconds(370001)),
            "2026-01-01T00:00:00.3700010+00:00");
  const std::string head = "{\"OndaviID\":\"SN\\\"1\\\\2\",";
  const std::string email = "\"EmailID\":\"j\\u00fcrgen\\ud83d\\ude00@example.com\",";
  const std::string tail = "\"ModelNumber\":\"OVAV3\",\"FirmwareVersion\":\"2.5.1\"}";
  // Compared as a whole, so the order of the fields and the number format are fixed too: 30 has no
  // decimal point, 1e-5 becomes 1E-05 and the validity flag is the text "True", not a JSON
  // boolean.
  EXPECT_EQ(ReadFile(files[1]),
            head + "\"TimestampValid\":\"True\",\"Timestamp\":\"2026-01-01T01:02:03.0000000+00:00\"," + email +
                "\"UpTime\":12.5,\"DownTime\":30,\"LeftTime\":0.1,\"RightTime\":1E-05,\"NoneTime\":7.25,"
                "\"PressureTimes\":{\"up\":{\"none\":0,\"low\":1.5,\"moderate\":2,\"high\":0.25},\"down\":" +
                kZeroSide + ",\"left\":" + kZeroSide + ",\"right\":" + kZeroSide + "}," + tail);
  // 1234567.8 appears as 1234568 because seconds are written with seven significant digits.
  EXPECT_EQ(ReadFile(files[0]),
            head + "\"TimestampValid\":\"False\",\"TimeSinceBoot\":\"00:07:12\"," + email +
                "\"UpTime\":4,\"DownTime\":1234568,\"LeftTime\":2,\"RightTime\":3,\"NoneTime\":1,"
                "\"PressureTimes\":{\"up\":" +
                kZeroSide + ",\"down\":" + kZeroSide + ",\"left\":" + kZeroSide + ",\"right\":" + kZeroSide +
                "}," + tail);
}

TEST_F(OfflineSessionsTest, TargetDurationIsWrittenUnlessZeroAndAMissingAccountIsNull) {
  Ondavi::OVCore::SetAccountID("");
  device->InitialOfflineTargetDuration = 120;
  // The text is built without the API service or a file, so the null and target duration rules can
  // be checked directly. TargetDuration comes last and is left out at zero, as the bare device
  // shows.
  std::string json = OVDeviceManager::OfflineSessionJson(*device, BootSession());
  EXPECT_NE(json.find("\"EmailID\":null,"), std::string::npos);
  EXPECT_TRUE(json.ends_with(",\"FirmwareVersion\":\"2.5.1\",\"TargetDuration\":120}")) << json;
  auto bare = std::make_shared<OVDevice>();  // no Device Information: missing texts are null
  json = OVDeviceManager::OfflineSessionJson(*bare, BootSession());
  EXPECT_TRUE(json.starts_with("{\"OndaviID\":null,")) << json;
  EXPECT_TRUE(json.ends_with("\"ModelNumber\":null,\"FirmwareVersion\":null}")) << json;
}

TEST_F(OfflineSessionsTest, AFileThatCannotBeWrittenIsLoggedTheOthersAreWrittenAndTheFlagStays) {
  std::atomic<int> failures{0};
  // The first two writes to a path with "(1)" fail with EIO and later ones pass. Together the two
  // failures cost one session: two of the three files exist and one message is logged.
  Ondavi::OVLocalStore::SetFaultHook([&](Ondavi::OVLocalStore::FileOperation op, const std::string& path) {
    if (op == Ondavi::OVLocalStore::FileOperation::Write && path.find("(1)") != std::string::npos &&
        failures < 2) {
      ++failures;
      return EIO;
    }
    return 0;
  });
  manager->GetOfflineData(device, {}, false, false);
  EXPECT_FALSE(api->Complete({ClockSession(), ClockSession(), BootSession()}, false));
  EXPECT_EQ(Contents().size(), 2u);
  EXPECT_EQ(logs.Count("Offline session file could not be written."), 1);
  // The flag clears when the sessions are stored. It stays up here, so the brush still counts as
  // having sessions to fetch.
  EXPECT_TRUE(device->AreOfflineSessionsAvailable.load());
}

TEST_F(OfflineSessionsTest, AFailedReadWritesNothingAndReportsTheError) {
  bool gotError = false;
  manager->GetOfflineData(device, [&](const std::vector<OfflineBrushingSession>&, bool e) { gotError = e; }, false,
                          true);
  EXPECT_TRUE(api->lastForceAll);
  // The callback is told about the error and Complete returns false, as it does when a file cannot
  // be written.
  EXPECT_FALSE(api->Complete({}, true));
  EXPECT_TRUE(gotError);
  EXPECT_EQ(logs.Count("Offline data read failed."), 1);
  EXPECT_TRUE(FilesIn("OfflineSessions").empty());
  EXPECT_TRUE(device->AreOfflineSessionsAvailable.load());
  EXPECT_FLOAT_EQ(manager->OfflineDataRetrievalProgress(device), 0.25f);
}

TEST_F(OfflineSessionsTest, ABrushWithoutApiServiceIsOnlyLogged) {
  bool called = false;
  auto bare = std::make_shared<OVDevice>();
  manager->GetOfflineData(bare, [&](const std::vector<OfflineBrushingSession>&, bool) { called = true; }, false,
                          false);
  manager->GetOfflineData(nullptr, {}, false, false);
  // The caller's callback does not run when the read cannot start, so a caller must not wait for
  // it.
  EXPECT_FALSE(called);
  EXPECT_EQ(logs.Count("Offline data not available, can't find device or API service."), 2);
  EXPECT_FLOAT_EQ(manager->OfflineDataRetrievalProgress(bare), 0.0f);
}

// ---- firmware update ----

TEST_F(OVDeviceManagerTest, RebootNeedsANewerStoredImageAndASendingService) {
  auto device = std::make_shared<OVDevice>();
  device->Address = "AA";
  EXPECT_FALSE(manager->RebootToBootloader(device));
  EXPECT_EQ(logs.Count("Can't start bootloader, no newer firmware available locally."), 1);
  firmware->newerImage = true;
  // The stored image is checked first, then a way to send the request. Status stays None on both
  // refusals and changes to Rebooting once a request goes out.
  EXPECT_FALSE(manager->RebootToBootloader(device));  // neither platform 3 nor an API service
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::None);

  auto api = std::make_shared<devicetest::FakeApi>("AA");
  device->Services.Set(OVDevice::ServiceAPIKey, api);
  EXPECT_TRUE(manager->RebootToBootloader(device));
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Rebooting);
  EXPECT_EQ(api->bootloaderStarts.load(), 1);
}

TEST_F(OVDeviceManagerTest, APlatform3RebootRunsOnAWorkerTaskSoTheCallerNeverWaits) {
  firmware->newerImage = true;
  auto device = DeviceWithInfo("OVAV3-1");
  EXPECT_TRUE(manager->RebootToBootloader(device));  // returns while the write still waits
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Rebooting);
  EXPECT_EQ(bootloaderAddress, device->Address);
  EXPECT_FALSE(device->Services.Contains(OVDevice::ServiceBootloaderKey));
  // The fake holds its bootloader start until Release, so one start and no finish prove that the
  // call above returned before the write was done.
  ASSERT_TRUE(testing_support::Eventually([&] { return bootloader->starts.load() == 1; }));
  EXPECT_EQ(bootloader->finished.load(), 0);
  bootloader->Release();
  // The task uses objects of this fixture, so the test waits for its end before they are torn
  // down.
  EXPECT_TRUE(testing_support::Eventually([&] { return bootloader->finished.load() == 1; }));
}

TEST_F(OVDeviceManagerTest, TheUpdateStartsOnlyAtReadyAndReportsItsProgress) {
  InterfaceInitialised();
  auto device = Filed("AA");
  device->UpdateStatus = FirmwareUpdateStatus::Available;
  EXPECT_FALSE(manager->UpdateOndaviFirmware(device, true));
  EXPECT_EQ(logs.Count("Can't start firmware update, device not in bootloader mode."), 1);
  EXPECT_EQ(firmware->starts.load(), 0);

  device->UpdateStatus = FirmwareUpdateStatus::Ready;
  EXPECT_TRUE(manager->UpdateOndaviFirmware(device, true));
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Updating);
  EXPECT_EQ(firmware->starts.load(), 1);
  EXPECT_TRUE(firmware->reconnect);
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), platform::engine::Screen::kNeverSleep);

  // Progress comes from the bootloader service: 0 while the device has none, 0.5 from the fake.
  EXPECT_FLOAT_EQ(manager->FirmwareUpdateProgress(device), 0.0f);
  device->Services.Set(OVDevice::ServiceBootloaderKey, bootloader);
  EXPECT_FLOAT_EQ(manager->FirmwareUpdateProgress(device), 0.5f);
}

TEST_F(OVDeviceManagerTest, AFailedUpdateDisconnectsAndReconnectsOnceTheLinkHasFallen) {
  InterfaceInitialised();
  auto device = Filed("AA");
  device->ConnectionState = ConnectionState::Bootloader;
  device->UpdateStatus = FirmwareUpdateStatus::Ready;
  ASSERT_TRUE(manager->UpdateOndaviFirmware(device, true));
  // Filing the device already used the connection, so later checks compare against this count
  // instead of zero.
  std::size_t getsBefore = connection->Gets();

  std::thread worker = firmware->Finish(false);
  // The worker has to be waiting on the clock before the clock is moved, otherwise the step would
  // be over before the wait begins.
  ASSERT_TRUE(testing_support::Eventually([&] { return clock->Waiters() > 0; }));  // waiting for the link
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Failed);
  // The disconnect and the later reconnect are queued for the main thread, so their counters move
  // after a drain.
  platform::MainThreadDispatcher::Drain();
  EXPECT_EQ(connection->Disconnects(), 1u);
  clock->Advance(std::chrono::seconds(2));
  EXPECT_EQ(connection->Gets(), getsBefore);  // still Bootloader: no reconnection yet

  device->ConnectionState = ConnectionState::Disconnected;
  clock->Advance(std::chrono::milliseconds(500));
  worker.join();
  platform::MainThreadDispatcher::Drain();
  ASSERT_EQ(connection->Gets(), getsBefore + 1);
  EXPECT_EQ(connection->gets.back(), device);
}

// A success whose link stays up for 30 s: the brush is still in its bootloader (its final
// restart request was refused), so it is offered the update again, as a brush that comes
// back in its bootloader is; it is neither disconnected nor reconnected.
TEST_F(OVDeviceManagerTest, ABrushStillInItsBootloaderAfterASuccessIsOfferedTheUpdateAgain) {
  InterfaceInitialised();
  auto device = Filed("AA");
  device->ConnectionState = ConnectionState::Bootloader;
  firmware->newerImage = true;
  std::size_t getsBefore = connection->Gets();
  // Runs on its own thread because OnUpdateFinished blocks while it watches the link, and the test
  // thread has to move the clock meanwhile.
  std::thread worker([&] { manager->OnUpdateFinished("AA", true, true); });
  // 61 steps of 500 ms make 30.5 s, just past the 30 s wait. The loop ends sooner once the message
  // has been logged.
  for (int i = 0; i < 61 && !logs.Count("Brush still in its bootloader after the firmware update."); ++i) {
    // Each round waits until the worker sleeps on the clock or has queued main-thread work, so
    // that no step is spent while it is still between two waits.
    testing_support::Eventually([&] {
      return clock->Waiters() > 0 || platform::MainThreadDispatcher::Pending() > 0;
    });
    clock->Advance(std::chrono::milliseconds(500));
    platform::MainThreadDispatcher::Drain();
  }
  worker.join();
  platform::MainThreadDispatcher::Drain();
  EXPECT_EQ(logs.Count("Brush still in its bootloader after the firmware update."), 1);
  EXPECT_EQ(device->UpdateStatus.load(), FirmwareUpdateStatus::Ready);
  EXPECT_EQ(connection->Gets(), getsBefore);
  EXPECT_EQ(connection->Disconnects(), 0u);
}

TEST_F(OVDeviceManagerTest, AnUpdateEndForAnUnknownAddressChangesNothing) {
  auto unfiled = std::make_shared<OVDevice>();
  // Returns on the test thread although nobody moves the clock, so an unknown address ends the
  // call before it waits for a link.
  manager->OnUpdateFinished("nowhere", false, true);
  platform::MainThreadDispatcher::Drain();
  EXPECT_EQ(connection->Disconnects(), 0u);
  EXPECT_EQ(connection->Gets(), 0u);
}

TEST(OVDeviceManagerCoreTest, InstallCoreHooksMakesTheCoreCreateAndStepTheManager) {
  // The hooks are global. They are copied before InstallCoreHooks replaces them and put back at
  // the end, so later tests do not run with the real manager.
  auto saved = Ondavi::OVCore::ManagerHooks();
  OVDeviceManager::InstallCoreHooks();
  auto& hooks = Ondavi::OVCore::ManagerHooks();
  ASSERT_TRUE(hooks.CreateDeviceManager && hooks.UpdateDeviceManager);
  auto m = hooks.CreateDeviceManager();
  EXPECT_TRUE(m);
  hooks.UpdateDeviceManager(*m);
  Ondavi::OVCore::SetManagerHooks(saved);
  // Constructing the manager registered the offline folder with the backend, and this test has no
  // fixture to clear it.
  Ondavi::OVBackend::ResetForTesting();
}

}  // namespace
