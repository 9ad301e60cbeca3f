// The connection screen when the app leaves and comes back, on the real device layer: short
// and long leaves with a Ready brush, the trip to the location settings, the BLE stack hanging
// in its start after a return (the device layer made again once per run), and the focus
// changes that are dropped or cut short.

#include <mutex>

#include "connection_fixture.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/console.h"
#include "platform/engine/engine.h"

namespace screenstest {
namespace {

using Ondavi::BLEInterfaceState;

class ReturnTest : public ConnectionTest {
 protected:
  void TearDown() override {
    if (consoleId_) platform::engine::ConsoleMessages::Unsubscribe(consoleId_);
    Ondavi::OVDebug::ResetForTesting();
    ConnectionTest::TearDown();
  }

  platform::engine::Engine& engine() { return *world->world.engine; }
  BLEInterfaceState Ble() {
    auto manager = Ondavi::OVCore::BluetoothManager;
    return manager ? manager->InterfaceState() : BLEInterfaceState::None;
  }
  bool CheckRunning() { return ui->returnSettingsCheck.IsRunning(); }
  // Player 1's state; None while the device layer is being made again.
  ConnectionState P1() {
    Ondavi::OVInput* in = Ondavi::OVCore::Input.Get();
    return in ? in->GetConnectionState(1) : ConnectionState::None;
  }

  // A brush in range, the app started, the brush Ready by itself.
  void StartWithReadyBrush() {
    brush = world->AddBrush(DeviceModel::Gen2017, Looping({Segment(5)}), "SN-RETURN");
    StartApp();
    ASSERT_TRUE(RunUntil([&] { return P1() == ConnectionState::Ready; }, 30));
  }

  // Every alert the screen shows from now on is counted.
  void CountAlerts() {
    world->world.onFrame = [this] {
      if (ui && AlertShown()) {
        if (alertFrames++ == 0) firstAlert = app::OVConnectUI::PopupTypeName(ui->lastPopup) + " " + AlertText();
      }
    };
  }

  // Console lines of the screen (written outside production builds).
  void RecordConsole() {
    Ondavi::OVDebug::forceDebug = true;
    consoleId_ = platform::engine::ConsoleMessages::Subscribe([this](const platform::engine::ConsoleMessage& m) {
      std::lock_guard g(consoleMutex_);
      console_.push_back(m.text);
    });
  }
  int ConsoleCount(const std::string& prefix) {
    std::lock_guard g(consoleMutex_);
    int n = 0;
    for (const auto& line : console_) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  int alertFrames = 0;
  std::string firstAlert;

 private:
  int consoleId_ = 0;
  std::mutex consoleMutex_;
  std::vector<std::string> console_;
};

TEST_F(ReturnTest, ShortLeaveAllowsRescansAtOnce) {
  StartWithReadyBrush();
  CountAlerts();
  engine().LeaveApp();
  EXPECT_FALSE(ui->allowAutoRescan);
  EXPECT_EQ(ui->OndaviConnectAttemptCount[0], 1);
  EXPECT_TRUE(ui->previousState_bluetoothOn);
  Run(0.5);
  engine().ReturnToApp();
  // Nothing changed and the interface is up: no check, rescans allowed on the spot.
  EXPECT_TRUE(ui->allowAutoRescan);
  EXPECT_EQ(ui->OndaviConnectAttemptCount[0], 0);
  EXPECT_FALSE(CheckRunning());
  Run(2);
  EXPECT_EQ(P1(), ConnectionState::Ready);  // the layer's own defocus was cancelled
  EXPECT_EQ(alertFrames, 0) << firstAlert;
}

TEST_F(ReturnTest, LongLeaveReconnectsWithoutATapOrARestart) {
  StartWithReadyBrush();
  CountAlerts();
  platform::engine::ObjectRef<Ondavi::OVCore> core(Ondavi::OVCore::Instance());
  engine().LeaveApp();
  Run(5);
  ASSERT_EQ(Ble(), BLEInterfaceState::Deinitialised);  // the layer shut the radio down
  ASSERT_NE(P1(), ConnectionState::Ready);
  engine().ReturnToApp();
  EXPECT_TRUE(CheckRunning());
  EXPECT_FALSE(ui->allowAutoRescan);
  Run(0.9);
  EXPECT_FALSE(ui->allowAutoRescan);
  ASSERT_TRUE(RunUntil([&] { return !CheckRunning(); }, 0.3));
  EXPECT_TRUE(ui->allowAutoRescan);
  EXPECT_EQ(app::OVConnectUI::OVCoreForceResetCount, 0);
  EXPECT_EQ(core.Get(), Ondavi::OVCore::Instance());
  ASSERT_TRUE(RunUntil([&] { return P1() == ConnectionState::Ready; }, 20));
  EXPECT_EQ(alertFrames, 0) << firstAlert;
}

TEST_F(ReturnTest, BackFromTheLocationSettingsScansAndConnects) {
  world->android->SetLocationEnabled(false);
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 10));
  EXPECT_EQ(ui->lastPopup, PopupType::LOCATION);
  EXPECT_EQ(AlertText(), "_OndaviConnectionError_Location");

  // The user dismisses the alert: the location settings open and the app leaves.
  alert()->Exit();
  EXPECT_EQ(world->android->StartedActivities(),
            std::vector<std::string>{"android.settings.LOCATION_SOURCE_SETTINGS"});
  EXPECT_FALSE(AlertShown());
  EXPECT_TRUE(ui->connectCheck_locationOn);
  engine().LeaveApp();
  EXPECT_FALSE(ui->previousState_locationOn);
  Run(2);
  world->android->SetLocationEnabled(true);
  brush = world->AddBrush(DeviceModel::Gen2017, Looping({Segment(5)}), "SN-RETURN");
  Run(1);
  engine().ReturnToApp();
  EXPECT_TRUE(ui->locChanged);
  ASSERT_TRUE(RunUntil([&] { return !CheckRunning(); }, 1.5));
  EXPECT_EQ(app::OVConnectUI::OVCoreForceResetCount, 0);
  EXPECT_EQ(ui->OndaviConnectAttemptCount[0], 0);
  EXPECT_TRUE(ui->allowAutoRescan);
  EXPECT_FALSE(ui->connectCheck_locationOn);
  ASSERT_TRUE(RunUntil([&] { return P1() == ConnectionState::Ready; }, 20));
  // The engine keeps its frames going while the app is away, so the scan still running after
  // the leave raised the location alert once more; the first scan with location on takes it
  // down.
  EXPECT_FALSE(AlertShown());
}

TEST_F(ReturnTest, PermissionAndBluetoothAlertsOpenTheirPages) {
  StartApp();
  struct Case {
    PopupType kind;
    const char* receiver;
    bool app::OVConnectUI::*check;
    const char* page;
  };
  const Case cases[] = {
      {PopupType::LOCATIONPERMISSION, "PermissionPopupDismissed", &app::OVConnectUI::connectCheck_locationPermissionGranted,
       "android.settings.APPLICATION_DETAILS_SETTINGS"},
      {PopupType::BLUETOOTH, "BluetoothPopupDismissed", &app::OVConnectUI::connectCheck_bluetoothOn,
       "android.settings.SETTINGS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    world->android->ClearCalls();
    ui->HideConnectionAlert();
    ui->popupShown = false;
    ui->ShowPopup(c.kind, 0);
    ASSERT_TRUE(AlertShown());
    alert()->Exit();
    EXPECT_TRUE(ui->*(c.check));
    EXPECT_FALSE(AlertShown());
    EXPECT_EQ(world->android->StartedActivities(), std::vector<std::string>{c.page});
    ui->*(c.check) = false;
  }
}

TEST_F(ReturnTest, StuckStartAfterAReturnRestartsTheDeviceLayerOncePerRun) {
  StartWithReadyBrush();
  accounts->gameId = "GAME-7";
  accounts->userId = "user-7";
  accounts->hideFeedback = true;
  platform::engine::ObjectRef<Ondavi::OVCore> oldCore(Ondavi::OVCore::Instance());
  auto oldInterface = Ondavi::OVCore::BluetoothManager;
  Ondavi::OVCore::AppID = "TEST";

  engine().LeaveApp();
  Run(5);
  world->world.central->WithholdInitialise();
  engine().ReturnToApp();
  ASSERT_TRUE(RunUntil([&] { return !oldCore.Get(); }, 1.5));
  ASSERT_TRUE(RunUntil([&] { return !CheckRunning(); }, 3));
  EXPECT_EQ(app::OVConnectUI::OVCoreForceResetCount, 1);
  ASSERT_NE(Ondavi::OVCore::Instance(), nullptr);
  EXPECT_EQ(Ondavi::OVCore::Instance()->gameObject()->Name(), "OVCoreContainer");
  EXPECT_NE(Ondavi::OVCore::BluetoothManager, oldInterface);
  EXPECT_EQ(Ondavi::OVCore::AppID, "GAME-7");
  EXPECT_EQ(Ondavi::OVCore::AccountID(), "user-7");
  EXPECT_FALSE(input().PressureFeedbackEnabled());
  EXPECT_TRUE(ui->waitForOVCoreReset);
  EXPECT_TRUE(ui->allowAutoRescan);
  ASSERT_TRUE(RunUntil([&] { return P1() == ConnectionState::Ready; }, 20)) << Ondavi::EnumName(P1());

  // A second hang in the same run only lets the rescans go ahead again.
  platform::engine::ObjectRef<Ondavi::OVCore> newCore(Ondavi::OVCore::Instance());
  engine().LeaveApp();
  Run(5);
  world->world.central->WithholdInitialise();
  engine().ReturnToApp();
  ASSERT_TRUE(RunUntil([&] { return !CheckRunning(); }, 1.5));
  EXPECT_EQ(app::OVConnectUI::OVCoreForceResetCount, 1);
  EXPECT_EQ(newCore.Get(), Ondavi::OVCore::Instance());
  EXPECT_EQ(Ble(), BLEInterfaceState::Initialising);
  EXPECT_TRUE(ui->allowAutoRescan);
}

TEST_F(ReturnTest, LeavingAgainDuringTheWaitKeepsRescansForbidden) {
  StartWithReadyBrush();
  engine().LeaveApp();
  Run(5);
  engine().ReturnToApp();
  Run(0.5);
  engine().LeaveApp();
  ASSERT_TRUE(RunUntil([&] { return !CheckRunning(); }, 1));
  EXPECT_FALSE(ui->allowAutoRescan);
  EXPECT_FALSE(ui->appInFocus);
  EXPECT_EQ(app::OVConnectUI::OVCoreForceResetCount, 0);
}

TEST_F(ReturnTest, FocusBackWithinAQuarterSecondOfThePauseIsDropped) {
  StartWithReadyBrush();
  engine().LeaveApp();
  Run(0.1);
  engine().ReturnToApp();
  EXPECT_TRUE(ui->currentAppFocusState);
  EXPECT_FALSE(ui->appInFocus);
  EXPECT_FALSE(ui->allowAutoRescan);  // until a tap
  EXPECT_FALSE(CheckRunning());
  // The brush itself stays (the layer's own defocus is cancelled), so nothing is lost.
  Run(2);
  EXPECT_EQ(P1(), ConnectionState::Ready);
}

TEST_F(ReturnTest, AllowToggleOpensATenthOfASecondAfterAFocusChange) {
  StartWithReadyBrush();
  EXPECT_TRUE(ui->allowOVToggle());
  engine().LeaveApp();
  EXPECT_FALSE(ui->allowOVToggle());
  Run(0.15);
  EXPECT_TRUE(ui->allowOVToggle());
}

TEST_F(ReturnTest, InterfaceStuckAtStartRunsTheCheckOnce) {
  RecordConsole();
  brush = world->AddBrush(DeviceModel::Gen2017, Looping({Segment(5)}), "SN-RETURN");
  world->world.central->WithholdInitialise();
  Ondavi::OVCore::AppID = "TEST";
  Ondavi::OVCore::Initialise();
  ASSERT_TRUE(RunUntil([&] { return Ble() == BLEInterfaceState::Initialising; }, 5));
  platform::engine::GameObject* host = platform::engine::GameObject::Create("MenuHost");
  menu = host->AddComponent<MenuCounter>();
  app::ConnectionScreenScene scene;
  scene.menuLogic = host;
  ui = app::CreateConnectionScreen(scene);
  Run(0.1);
  EXPECT_TRUE(app::OVConnectUI::btInitFailFallbackReset);
  EXPECT_TRUE(CheckRunning());
  ASSERT_TRUE(RunUntil([&] { return P1() == ConnectionState::Ready; }, 30)) << Ondavi::EnumName(P1());
  EXPECT_EQ(ConsoleCount("[C] BLE Interface State: "), 1);
  EXPECT_EQ(ConsoleCount("[C] BLE Manager On: False"), 1);
  EXPECT_EQ(app::OVConnectUI::OVCoreForceResetCount, 1);
  EXPECT_TRUE(app::OVConnectUI::btInitFailFallbackReset);
}

}  // namespace
}  // namespace screenstest
