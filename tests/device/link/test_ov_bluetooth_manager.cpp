/*
 * Runs the Bluetooth manager against a simulated central and helper plugin, and checks its state
 * machine from initialisation to shutdown and restart. The manager keeps a stored state, while
 * InterfaceState() lays scanning and connecting over it, so the tests choose deliberately which of
 * the two they compare. Most operations finish only when queued callbacks are delivered, hence the
 * Deliver or RunUntil between a call and its result. The remaining tests cover the routing of
 * plugin error texts, MTU requests and lost focus.
 */
#include "device/link/ov_bluetooth_manager.h"

#include <gtest/gtest.h>

#include "device/link/ov_connector.h"
#include "device/link/ov_scanner.h"
#include "ov_ble_test_env.h"
#include "platform/tasks/task_distributor.h"

namespace {

using Ondavi::BLEInterfaceState;
using Ondavi::OVBluetoothManager;

class OVBluetoothManagerTest : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    BleTestEnv::SetUp();
    // 29 is below the level from which the helper plugin is skipped. A test that wants another
    // level must set it before Make(), since the plugin is started, or skipped, when the manager
    // is made.
    Ondavi::OVSettings::AndroidAPI = 29;
  }
  void TearDown() override {
    // This callback is static and some tests let it capture their local variables, so it must not
    // outlive the test. The manager is released next, while the environment it works with still
    // exists.
    OVBluetoothManager::ConnectionManagerConnecting = nullptr;
    manager.reset();
    BleTestEnv::TearDown();
  }
  void Make() {
    manager = std::make_shared<OVBluetoothManager>();
    central->Deliver();  // the helper plugin starts on the main thread
  }
  void InitialiseAndWait() {
    bool done = false;
    // Initialise returns before the interface is up; the callback arrives with the delivery.
    // ASSERT_TRUE only leaves this helper, so the calling test goes on after a failure.
    manager->Initialise([&] { done = true; });
    central->Deliver();
    ASSERT_TRUE(done);
  }

  std::shared_ptr<OVBluetoothManager> manager;
};

TEST_F(OVBluetoothManagerTest, ErrorTextsReachTheirHandlers) {
  Make();
  int read = 0, write = 0, notification = 0;
  manager->SetErrorCallbacks([&] { ++read; }, [&] { ++write; }, [&] { ++notification; });
  // The read and write texts match anywhere and in any capitalisation, and a text containing both
  // goes to the read handler alone. The descriptor write text also matches anywhere, but only with
  // this capitalisation.
  struct Case {
    std::string text;
    int read, write, notification;
  } cases[] = {
      {"Failed to read characteristic", 1, 0, 0},
      {"GATT 133: FAILED TO READ CHARACTERISTIC 2a24", 1, 0, 0},
      {"Failed to write characteristic", 0, 1, 0},
      {"failed to write Characteristic e629", 0, 1, 0},
      {"Failed to read characteristic; Failed to write characteristic", 1, 0, 0},
      {"Failed to get notification descriptor", 0, 0, 1},
      {"Failed to get notification descriptor 2902", 0, 0, 0},  // must be the whole text
      {"Descriptor Write Failed", 0, 0, 1},
      {"GATT: Descriptor Write Failed (133)", 0, 0, 1},
      {"descriptor write failed", 0, 0, 0},  // capitalisation counts here
      {"Scan failed", 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The handlers captured these counters by reference, so resetting them here makes each case
    // count from zero.
    read = write = notification = 0;
    manager->ErrorHandler(c.text);
    EXPECT_EQ(read, c.read) << c.text;
    EXPECT_EQ(write, c.write) << c.text;
    EXPECT_EQ(notification, c.notification) << c.text;
  }
  EXPECT_EQ(manager->StoredState(), BLEInterfaceState::None);
  // Every text is logged, whether or not a handler took it. The context belongs to the latest
  // entry, which is the last case of the table.
  EXPECT_EQ(logs.Count("BLE plugin error."), static_cast<int>(std::size(cases)));
  EXPECT_EQ(logs.Context("BLE plugin error."), R"({"error":"Scan failed"})");

  // No handlers: only logged, nothing else changes.
  OVBluetoothManager bare;
  logs.Clear();
  bare.ErrorHandler("Failed to read characteristic");
  bare.ErrorHandler("Descriptor Write Failed");
  EXPECT_EQ(logs.Count("BLE plugin error."), 2);
  EXPECT_EQ(logs.Context("BLE plugin error."), R"({"error":"Descriptor Write Failed"})");
  EXPECT_EQ(bare.StoredState(), BLEInterfaceState::None);
  // The last table case left the counters at zero, so this shows that the errors of the second
  // manager did not reach the handlers of the first.
  EXPECT_EQ(read + write + notification, 0);
}

TEST_F(OVBluetoothManagerTest, BluetoothOffAtThreeInitialisationsAsksToEnableTwice) {
  Make();
  central->SetBluetoothEnabled(false);
  int callbacks = 0;
  // Each round tries to initialise with Bluetooth off and ends in Off without running the
  // callback. The first two rounds ask the user to enable it; the third no longer does, so the
  // count stops at 2.
  for (int i = 0; i < 3; ++i) {
    manager->Initialise([&] { ++callbacks; });
    central->Deliver();
    EXPECT_EQ(manager->StoredState(), BLEInterfaceState::Off);
  }
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(bridge->CallCount("enableBluetooth"), 2);
  EXPECT_EQ(manager->EnableBluetoothAsked.load(), 2);
  EXPECT_EQ(logs.Count("Asking to enable bluetooth."), 2);
  EXPECT_EQ(bridge->CallCount("forgetOndavies"), 0);

  // Off is left through a new Initialise once Bluetooth is back.
  central->SetBluetoothEnabled(true);
  InitialiseAndWait();
  EXPECT_EQ(manager->StoredState(), BLEInterfaceState::Initialised);
}

// Without a BLE central the interface does not stay Initialising: the error is reported and
// the interface counts as stopped, so Deinitialise answers as for a stopped interface and a
// later Initialise, with a central again, starts it.
TEST_F(OVBluetoothManagerTest, NoCentralEndsInAStateFromWhichItStartsAgain) {
  Make();
  // Without a current central the attempt must still end in a state that Initialise accepts. If it
  // stayed in Initialising, the later call would be refused as already initialising.
  platform::ble::BleCentral::SetCurrent(nullptr);
  int callbacks = 0;
  manager->Initialise([&] { ++callbacks; });
  platform::MainThreadDispatcher::Drain();
  EXPECT_EQ(logs.Count("No BLE central, BLE interface not initialised."), 1);
  EXPECT_EQ(manager->StoredState(), BLEInterfaceState::Deinitialised);
  bool ran = false;
  manager->Deinitialise([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(logs.Count("BLE interface not initialised."), 1);
  platform::ble::BleCentral::SetCurrent(central);
  InitialiseAndWait();
  EXPECT_EQ(manager->StoredState(), BLEInterfaceState::Initialised);
  EXPECT_EQ(logs.Count("BLE interface already initialising."), 0);
}

TEST_F(OVBluetoothManagerTest, InitialiseAndDeinitialiseRefuseOutOfTurn) {
  Make();
  EXPECT_EQ(bridge->CallCount("start"), 1);
  // ran is handed to calls that must be refused, from different states, and is checked once after
  // the shutdown. Any refused call that still ran its callback would show there.
  bool ran = false;
  manager->Deinitialise([&] { ran = true; });
  EXPECT_EQ(logs.Count("BLE interface not initialised."), 1);

  int first = 0;
  manager->Initialise([&] { ++first; });
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Initialising);
  // Nothing has been delivered yet, so the first Initialise is still pending. The second is
  // refused without disturbing it, and the first callback runs exactly once.
  manager->Initialise([&] { ran = true; });
  EXPECT_EQ(logs.Count("BLE interface already initialising."), 1);
  central->Deliver();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Initialised);
  EXPECT_EQ(central->CurrentScanMode(), platform::ble::ScanMode::LowLatency);
  EXPECT_EQ(bridge->CallCount("forgetOndavies"), 1);
  manager->Initialise([&] { ran = true; });
  EXPECT_EQ(logs.Count("BLE interface already initialised."), 1);

  bool down = false;
  manager->Deinitialise([&] { down = true; });
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Deinitialising);
  central->Deliver();
  EXPECT_TRUE(down);
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Deinitialised);
  EXPECT_FALSE(central->IsInitialised());
  EXPECT_FALSE(ran);

  // With no dispatcher the attempt is given up before the state changes, so the interface stays
  // Deinitialised and does not hang in Initialising. The dispatcher is created again at the end
  // because TearDown and later tests expect one.
  platform::MainThreadDispatcher::Destroy();
  manager->Initialise([&] { ran = true; });
  EXPECT_EQ(logs.Count("Main-thread dispatcher missing, BLE interface initialisation aborted."), 1);
  EXPECT_EQ(manager->StoredState(), BLEInterfaceState::Deinitialised);
  platform::MainThreadDispatcher::Create();
}

TEST_F(OVBluetoothManagerTest, FromApiLevelThirtyTheHelperPluginIsSkipped) {
  // Has to come before Make(), which would otherwise start the plugin for level 29.
  Ondavi::OVSettings::AndroidAPI = 30;
  Make();
  EXPECT_EQ(logs.Count("Skipping AndroidUtils plugin initialisation."), 1);
  // The interface comes up without the plugin too. Only the step that forgets paired brushes is
  // left out, since it goes through the plugin.
  InitialiseAndWait();
  EXPECT_EQ(logs.Count("AndroidUtils plugin not initialised."), 1);
  EXPECT_EQ(bridge->CallCount("start"), 0);
  EXPECT_EQ(bridge->CallCount("forgetOndavies"), 0);
}

TEST_F(OVBluetoothManagerTest, ReportedStateOverlaysScanningOverConnecting) {
  Make();
  InitialiseAndWait();
  manager->Connector->SetConnecting(true);
  // Without a connection manager the stored state is reported.
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Initialised);

  bool managerConnecting = false;
  // The variable is captured by reference, so changing it later changes the reported state without
  // setting the callback again. Either source is enough for Conecting: the connector's own flag or
  // the answer of this callback.
  OVBluetoothManager::ConnectionManagerConnecting = [&]() -> std::optional<bool> { return managerConnecting; };
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Conecting);
  manager->Connector->SetConnecting(false);
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Initialised);
  managerConnecting = true;
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Conecting);
  EXPECT_TRUE(manager->IsRadioBusy());

  // Scanning wins over connecting: it is reported while managerConnecting is true and stays when
  // that turns false.
  manager->Scanner->ScanForDevicesWithTimeout(3, {});
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Scanning);
  managerConnecting = false;
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Scanning);
  // Initialise while scanning is not refused.
  manager->Initialise();
  EXPECT_EQ(logs.Count("BLE interface already initialised."), 0);
  central->Deliver();
  // Once the scanner is stopped no overlay is left, and the stored state shows through again.
  manager->Scanner->Deinitialise();
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Initialised);
}

TEST_F(OVBluetoothManagerTest, DeinitialiseDuringScanAndConnectReportsNeither) {
  OVBluetoothManager::ConnectionManagerConnecting = []() -> std::optional<bool> { return false; };
  Make();
  InitialiseAndWait();
  // The brush refuses connections, so the attempt stays pending and would end in its timeout
  // callback if the shutdown did not cancel it.
  AddBrush(Ondavi::DeviceModel::Gen2015)->SetConnectable(false);
  bool scanned = false, timedOut = false;
  manager->Scanner->ScanForDevicesWithTimeout(3, [&](const auto&) { scanned = true; });
  manager->Connector->ConnectWithTimeout(
      sim::DefaultAddress(Ondavi::DeviceModel::Gen2015), {}, {}, [&](const std::string&) { timedOut = true; }, 8,
      "00002a24-0000-1000-8000-00805f9b34fb");
  central->Deliver();
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Scanning);
  manager->Deinitialise();
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Deinitialising);
  // The condition never becomes true, so the full 12 pass. That is longer than both the scan's 3
  // and the connection's 8, so a timer left running would have set one of the flags.
  RunUntil([] { return false; }, 12);
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Deinitialised);
  EXPECT_FALSE(scanned);
  EXPECT_FALSE(timedOut);
}

TEST_F(OVBluetoothManagerTest, FocusLostStopsScanAndConnectAndKeepsTheStoredState) {
  // With a callback present the connector's flag takes part in the reported state. If FocusLost
  // left it set, the final check would see Conecting instead of Initialised.
  OVBluetoothManager::ConnectionManagerConnecting = []() -> std::optional<bool> { return false; };
  Make();
  InitialiseAndWait();
  manager->Scanner->ScanForDevicesWithTimeout(3, {});
  manager->Connector->SetConnecting(true);
  manager->FocusLost();
  EXPECT_FALSE(manager->Scanner->ScanForDevices());
  EXPECT_FALSE(manager->Scanner->HasTickTimer());
  EXPECT_FALSE(manager->Connector->Connecting());
  EXPECT_EQ(manager->InterfaceState(), BLEInterfaceState::Initialised);
}

TEST_F(OVBluetoothManagerTest, MtuCallbackCarriesWhatThePluginReportedAndDisconnectAllDropsLinks) {
  Make();
  InitialiseAndWait();
  auto brush = AddBrush(Ondavi::DeviceModel::OrbitPro);
  central->Connect(brush->Address(), {}, {}, {}, {});
  ASSERT_TRUE(RunUntil([&] { return central->IsConnected(brush->Address()); }));
  // The simulated brush grants less than the 517 asked for. The callback must carry the granted
  // 185, while the log entry holds both numbers.
  central->SetMtuAnswer(185);
  std::string address;
  int mtu = 0;
  manager->RequestMTUChange(brush->Address(), 517, [&](const std::string& a, int m) {
    address = a;
    mtu = m;
  });
  // mtu starts at 0, so any other value shows that the callback has run.
  ASSERT_TRUE(RunUntil([&] { return mtu != 0; }));
  EXPECT_EQ(address, brush->Address());
  EXPECT_EQ(mtu, 185);
  EXPECT_EQ(logs.Context("MTU size changed."),
            R"({"deviceAddress":")" + brush->Address() + R"(","size":517,"mtu":185})");

  manager->DisconnectAll();
  ASSERT_TRUE(RunUntil([&] { return !central->IsConnected(brush->Address()); }));
  EXPECT_EQ(logs.Count("Disconnecting all."), 1);
}

TEST_F(OVBluetoothManagerTest, RestartGoesThroughTheHelperPluginAndInitialisesAgain) {
  Make();
  InitialiseAndWait();
  // The plugin is asked for the Bluetooth state twice: the first answer says that it is still off,
  // the second that it is back. Only then does the manager initialise again.
  bridge->SetBluetoothEnabledAnswers({"false", "true"});
  manager->RestartBluetooth();
  EXPECT_EQ(manager->StoredState(), BLEInterfaceState::Restarting);
  double began = Elapsed();
  // The first of the two log entries comes from InitialiseAndWait above, so the second marks the
  // end of the restart.
  ASSERT_TRUE(RunUntil([&] { return logs.Count("Initialised BLE interface.") == 2; }, 30));
  EXPECT_GE(Elapsed() - began, 3.0);
  EXPECT_EQ(manager->StoredState(), BLEInterfaceState::Initialised);
  EXPECT_EQ(bridge->CallCount("restartBluetooth"), 1);
  EXPECT_EQ(bridge->CallCount("isBluetoothEnabled"), 2);
  EXPECT_EQ(logs.Count("Deinitialised BLE interface."), 1);
}

TEST_F(OVBluetoothManagerTest, HelperPluginMtuRequestEndsOnFailureToo) {
  Make();
  Ondavi::OVAndroidUtils* utils = manager->AndroidUtils.load();
  ASSERT_NE(utils, nullptr);
  // -2 stands for no answer yet and differs from -1, the plugin's failure answer, so the test can
  // tell a failed request from one that never ended. It is atomic because the task writes it from
  // another thread.
  std::atomic<int> result{-2};
  auto ask = [&] {
    result = -2;
    // The request returns its result only once the plugin has answered, so it runs as a task and
    // leaves this thread free to drive the simulation in RunUntil.
    return platform::TaskDistributor::Dispatch("", 0, [&](std::stop_token) {
      result = utils->RequestMTUChange("AA:BB", 517);
    });
  };
  bridge->SetMtuAnswers({-1});
  auto failed = ask();
  ASSERT_TRUE(RunUntil([&] { return result.load() != -2; }));
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(logs.Count("MTU change failed."), 1);
  // The task uses the test's local variables by reference, so it is joined before the next request
  // resets result.
  failed.Join(platform::Seconds(1));

  bridge->SetMtuAnswers({185});
  auto granted = ask();
  ASSERT_TRUE(RunUntil([&] { return result.load() != -2; }));
  EXPECT_EQ(result.load(), 185);
  EXPECT_EQ(logs.Count("MTU change succeed."), 1);
  granted.Join(platform::Seconds(1));
}

}  // namespace
