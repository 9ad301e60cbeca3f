// The connection screen driven on the real device layer: virtual brushes in range or not,
// location, permission and Bluetooth switched as a user would, taps on the connect button,
// and what the screen then shows: the alerts and their texts, the battery sprite, the brush's
// name, and what it asks of the menu and the account.

#include "connection_fixture.h"

namespace screenstest {
namespace {

using app::gseam::AppType;

// The brush is in range before the app starts, so the device layer connects it with no tap. The
// test then watches a further minute, so that a late alert or a second naming request would show.
TEST_F(ConnectionTest, BrushInRangeAtStartIsNamedOnceWithoutAnAlert) {
  world->AddBrush(DeviceModel::Pulsar, Looping({Segment(5)}), "OVP0001");
  StartApp();
  bool alertSeen = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        // The flag keeps its value once true, so an alert that opens and closes again before Ready
        // is still noticed at the end.
        alertSeen = alertSeen || AlertShown();
        return State() == ConnectionState::Ready && NameLabel()->GetText() == "OV-1";
      },
      30));
  // The result is dropped on purpose: turning true early is the failure, and without an alert this
  // runs the full 60 s.
  RunUntil([&] { return (alertSeen = alertSeen || AlertShown()); }, 60);
  EXPECT_FALSE(alertSeen);
  EXPECT_EQ(State(), ConnectionState::Ready);
  EXPECT_TRUE(NameLabel()->gameObject()->ActiveInHierarchy());
  EXPECT_TRUE(buttons()->dButton[0]->gameObject()->ActiveInHierarchy());
  EXPECT_FALSE(buttons()->cButton[0]->gameObject()->ActiveInHierarchy());
  EXPECT_EQ(BatterySprite(), "OV_Battery_High");
  EXPECT_EQ(accounts->Count("UpdateAccountInfo"), 1);
  ASSERT_EQ(accounts->Count("AddNewOndavi"), 1);
  for (const auto& r : accounts->requests) {
    if (r.name == "AddNewOndavi") {
      EXPECT_EQ(r.args, (std::vector<std::string>{"OVP0001", "OV-1"}));
    }
  }
  EXPECT_EQ(accounts->lastDevice, "OVP0001");
  EXPECT_FALSE(accounts->lastFirmware.empty());
  // Reaching Ready leaves the attempt counter at 4 rather than 0. Automatic rescans need a counter
  // of 0, so a brush lost after this is not searched for until the user taps.
  EXPECT_EQ(ui->OndaviConnectAttemptCount[0], 4);
  EXPECT_EQ(accounts->screenEvents, std::vector<std::string>{"Main Menu"});
}

TEST(BrushButtonNames, PlayerOfAButton) {
  // There is no fixture here and so no virtual world; the test makes its own engine before it
  // creates any game objects.
  platform::engine::Engine engine;
  // The player is what follows the underscore, and the whole rest must be a valid index.
  // "ConnectButton_0" gives 0 and "DisConnButton_1" gives 1, while 2 and -1 are out of range, and
  // an empty rest, a letter or a trailing space gives no player.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"ConnectButton_0", 0}, {"DisConnButton_1", 1}, {"ConnectButton_", std::nullopt},
      {"ConnectButton_x", std::nullopt}, {"ConnectButton_2", std::nullopt}, {"ConnectButton_-1", std::nullopt},
      {"Short", std::nullopt}, {"ConnectButton_1 ", std::nullopt}};
  for (const auto& [name, player] : cases) {
    platform::engine::GameObject* g = platform::engine::GameObject::Create(name);
    EXPECT_EQ(app::OVUI_MenuButtons::PlayerOfButton(g), player) << name;
  }
  EXPECT_EQ(app::OVUI_MenuButtons::PlayerOfButton(nullptr), std::nullopt);
}

// One account record and what must come of it: a brush whose serial is listed takes the stored
// name and posts nothing, an unlisted one gets a generated name and is posted once.
struct NamingCase {
  const char* name;
  std::vector<app::gseam::ondaviData> named;
  std::string shown;
  int posts;  // AddNewOndavi (and UpdateAccountInfo) requests
};

class Naming : public ConnectionTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(Naming, BrushIsNamedFromTheAccount) {
  // The record must be in place before the app starts, since the name is settled soon after the
  // brush becomes Ready.
  accounts->accountInfo = GetParam().named;
  world->AddBrush(DeviceModel::Pulsar, Looping({Segment(5)}), "OVP0042");
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 30));
  // The extra time lets a repeated request happen, so that the counts below prove exactly one post
  // or none.
  Run(10);
  EXPECT_EQ(NameLabel()->GetText(), GetParam().shown);
  EXPECT_FALSE(NameLabel()->richText);
  EXPECT_EQ(accounts->Count("AddNewOndavi"), GetParam().posts);
  EXPECT_EQ(accounts->Count("UpdateAccountInfo"), GetParam().posts);
}

// The brush in each case has serial OVP0042. Three unrelated entries give 3 + 1, so "OV-4" and one
// post. "ovp0042" matches because case is ignored, and with two matching entries the later one
// supplies the name.
INSTANTIATE_TEST_SUITE_P(
    Accounts, Naming,
    ::testing::Values(NamingCase{"ThreeNamedBrushesGiveTheFourth",
                                 {{"A1", "Anna", ""}, {"B2", "Ben", ""}, {"C3", "Cara", ""}},
                                 "OV-4",
                                 1},
                      NamingCase{"MatchInOtherCasePostsNothing", {{"ovp0042", "Milo", ""}}, "Milo", 0},
                      NamingCase{"LastMatchWins", {{"OVP0042", "First", ""}, {"Ovp0042", "Second", ""}}, "Second", 0},
                      // A name from the backend is text, not markup.
                      NamingCase{"MarkupShownAsWritten", {{"OVP0042", "<b>Zed</b>", ""}}, "<b>Zed</b>", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The account comes up in two steps after the brush is Ready: first the account itself, which is
// told the last device, then its record, without which no name can be chosen or posted.
TEST_F(ConnectionTest, BrushIsNamedOnceTheAccountRecordArrives) {
  accounts->accountInfo.reset();
  accounts->present = false;
  world->AddBrush(DeviceModel::Pulsar, Looping({Segment(5)}), "OVP0007");
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 30));
  Run(3);
  EXPECT_TRUE(accounts->lastDevice.empty());
  EXPECT_TRUE(accounts->requests.empty());
  accounts->present = true;
  Run(3);
  EXPECT_EQ(accounts->lastDevice, "OVP0007");
  EXPECT_TRUE(accounts->requests.empty());  // the record itself is still missing
  accounts->accountInfo = std::vector<app::gseam::ondaviData>{{"X9", "Xena", ""}};
  // The brush stays connected throughout, so the name has to come from a repeated check and not
  // from the moment of connecting. The one entry, X9, is another brush, hence 1 + 1 and "OV-2".
  ASSERT_TRUE(RunUntil([&] { return NameLabel()->GetText() == "OV-2"; }, 2));
  Run(5);
  EXPECT_EQ(accounts->Count("AddNewOndavi"), 1);
}

TEST_F(ConnectionTest, NoBrushNearRescansQuietlyThenFailedTapsCountUp) {
  // The recorder is made before the app starts so that the very first scan is counted too.
  testing_support::LogRecorder scanner("Ondavi.OVScanner");
  StartApp();
  bool alertSeen = false;
  RunUntil([&] { return (alertSeen = alertSeen || AlertShown()); }, 60);
  EXPECT_FALSE(alertSeen);
  EXPECT_GE(scanner.Count("Starting scanning."), 4);
  // Scans the screen starts by itself do not count as attempts; only the taps below raise the
  // counter.
  EXPECT_EQ(ui->OndaviConnectAttemptCount[0], 0);

  const std::string one = "_OndaviConnectionError_NotFound_1_A _OndaviConnectionError_NotFound_1_B";
  const std::string two = "_OndaviConnectionError_NotFound_2_IOS";
  const std::string three = "_OndaviConnectionError_NotFound_3";
  const std::string missing = "_IFHAVEOV\n\n_FINDMOREOV";
  // The alert expected after each tap. The first two texts appear once only: from the fifth tap
  // on, the third text stands in their place, and every fourth tap asks about a missing device.
  const std::vector<std::string> expected = {one, two, three, missing, three, three, three, missing};
  for (std::size_t tap = 0; tap < expected.size(); ++tap) {
    SCOPED_TRACE("tap " + std::to_string(tap + 1));
    // The first tap lands on a running scan: that scan's rescan counts as the tap's.
    TapConnect();
    ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 30));
    EXPECT_EQ(ui->OndaviConnectAttemptCount[0], static_cast<int>(tap + 1));
    EXPECT_EQ(AlertText(), expected[tap]);
    // The index starts at 0, so a remainder of 3 means taps 4 and 8.
    EXPECT_EQ(ui->lastPopup, tap % 4 == 3 ? PopupType::MISSINGDEVICE : PopupType::NOCONNECTION);
    // No automatic rescan while the counter is above 0.
    const int scans = scanner.Count("Starting scanning.");
    Run(10);
    EXPECT_EQ(scanner.Count("Starting scanning."), scans);
    if (tap % 4 == 3) {
      alert()->Cancel();  // "no": the product page opens
      EXPECT_FALSE(ui->popupActive);
    }
  }
  // The missing-device alert was cancelled after taps 4 and 8, and each cancel plays this sound
  // once.
  EXPECT_EQ(shell->Calls("PlayUIButtonSound(false)").size(), 2u);
}

TEST_F(ConnectionTest, LocationSwitchedOffWhileScanning) {
  StartApp();
  // Location must go off during a scan; switched off earlier, it would exercise the check at start
  // instead.
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Scanning; }, 10));
  world->android->SetLocationEnabled(false);
  ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 5));
  EXPECT_EQ(AlertText(), "_OndaviConnectionError_Location");
  EXPECT_EQ(ui->lastPopup, PopupType::LOCATION);
  EXPECT_FALSE(ui->allowAutoRescan);
  // The interrupted scan counts as a failed attempt although nobody tapped.
  EXPECT_EQ(ui->OndaviConnectAttemptCount[0], 1);
}

TEST_F(ConnectionTest, NoPermissionAsksForItAndScansNothingOnATap) {
  testing_support::LogRecorder scanner("Ondavi.OVScanner");
  // The permission is taken away before the app starts, so the alert comes up without a tap.
  world->android->SetPermissionGranted(platform::android::AndroidBridge::kFineLocationPermission, false);
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 10));
  EXPECT_EQ(AlertText(), "_OndaviConnectionError_NotFound_2_Android");
  EXPECT_EQ(ui->lastPopup, PopupType::LOCATIONPERMISSION);
  EXPECT_FALSE(ui->allowAutoRescan);
  alert()->Exit();
  // Wait for the running search to end. Otherwise its own log lines could change the scan count
  // compared below.
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::NotFound; }, 30));
  const int scans = scanner.Count("Starting scanning.");
  TapConnect();
  // No frame has run since the tap, so the tap itself must raise the alert, before any scan could
  // begin.
  EXPECT_EQ(AlertText(), "_OndaviConnectionError_NotFound_2_Android");
  Run(5);
  EXPECT_EQ(scanner.Count("Starting scanning."), scans);
}

TEST_F(ConnectionTest, BluetoothOffShowsItsAlert) {
  StartApp();
  // StartApp returns only once the Bluetooth interface is past its initialising state, so this is
  // a loss during use and not a failed start.
  world->world.central->SetBluetoothEnabled(false);
  ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 30));
  EXPECT_EQ(AlertText(), "_OndaviConnectionError_Bluetooth");
  EXPECT_EQ(ui->lastPopup, PopupType::BLUETOOTH);
  EXPECT_FALSE(ui->allowAutoRescan);
}

TEST_F(ConnectionTest, ReadyBrushOutOfRangeIsNotRescanned) {
  auto brush = world->AddBrush(DeviceModel::Pulsar, Looping({Segment(5)}));
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 30));
  // A second at Ready lets the screen take note of the connection before the brush disappears.
  Run(1);
  world->RemoveBrush(brush);
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Ready; }, 30));
  bool scanned = false;
  // Stops at the first scan or alert; a correct run uses up the whole 30 s.
  RunUntil([&] { return (scanned = scanned || State() == ConnectionState::Scanning || AlertShown()); }, 30);
  EXPECT_FALSE(scanned);
  EXPECT_TRUE(buttons()->cButton[0]->gameObject()->ActiveInHierarchy());
}

// The alert is held back after its first showing, even though the battery stays low, and a tap by
// the user arms it again.
TEST_F(ConnectionTest, LowBatteryAlertOnceUntilAManualTap) {
  // Orbit: Low lies between 108 and 112.
  auto brush = world->AddBrush(DeviceModel::Orbit, Looping({Segment(5, false, 110)}));
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 40));
  EXPECT_EQ(AlertText(), "_BATTERYALERT");
  EXPECT_EQ(BatterySprite(), "OV_Battery_Low");
  EXPECT_EQ(State(), ConnectionState::Ready);
  alert()->Exit();
  EXPECT_FALSE(ui->popupActive);
  bool again = false;
  RunUntil([&] { return (again = AlertShown()); }, 20);
  EXPECT_FALSE(again);
  // A disconnect tap, then a connect tap: the next low battery is reported again.
  buttons()->ButtonAction_ToggleConnection(buttons()->dButton[0]->gameObject());
  // TapConnect picks its button by the current state, so tapping while still Ready would press
  // disconnect a second time.
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Ready; }, 20));
  TapConnect();
  ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 40));
  EXPECT_EQ(AlertText(), "_BATTERYALERT");
}

// The byte 100 lies below the Low band of 108 to 112 and reads as Critical. The screen reacts to
// Low alone, so Critical gets neither the low sprite nor the alert.
TEST_F(ConnectionTest, CriticalBatteryShowsTheHighSpriteWithoutAlert) {
  world->AddBrush(DeviceModel::Orbit, Looping({Segment(5, false, 100)}));
  StartApp();
  // Wait for the level itself, not just for Ready, since otherwise the High sprite could merely
  // mean that no battery reading had arrived.
  ASSERT_TRUE(RunUntil([&] { return input().GetBatteryLevel(1) == Ondavi::BatteryLevel::Critical; }, 40));
  Run(2);
  EXPECT_EQ(BatterySprite(), "OV_Battery_High");
  EXPECT_FALSE(AlertShown());
}

TEST_F(ConnectionTest, MotorSwitchedOnStartsAGameOnce) {
  // Running at Ready; off 3 s after 8 s, then on for good.
  sim::BrushingScript script;
  script.segments = {Segment(8, true), Segment(3, false), Segment(600, true)};
  world->AddBrush(DeviceModel::Pulsar, script);
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return input().IsMotorRunning(1); }, 30));
  Run(0.5);
  // A motor already running when the brush connects is no start signal; the screen needs to see it
  // go from off to on.
  EXPECT_EQ(menu->launches, 0);
  ASSERT_TRUE(RunUntil([&] { return menu->launches > 0; }, 20));
  // The motor keeps running here, so a launch tied to the running state instead of the switch
  // would be repeated.
  Run(10);
  EXPECT_EQ(menu->launches, 1);
  EXPECT_EQ(shell->Calls("SetOVCoreDuration()").size(), 1u);
}

// The motor comes on twice. The first time no alert is open and nothing may start; the second time
// the alert raised by the play button is waiting for it.
TEST_F(ConnectionTest, FamilyAppStartsOnTheMotorOnlyWhileTheMotorOffAlertShows) {
  sim::BrushingScript script;
  script.segments = {Segment(8, false), Segment(4, true), Segment(6, false), Segment(600, true)};
  world->AddBrush(DeviceModel::Pulsar, script);
  StartApp(AppType::ONDAVIAPP);
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 30));
  ASSERT_TRUE(RunUntil([&] { return input().IsMotorRunning(1); }, 20));
  // One second stays well inside the 4 s motor segment, so the check below is made while the motor
  // still runs.
  Run(1);
  EXPECT_EQ(menu->launches, 0);
  ASSERT_TRUE(RunUntil([&] { return !input().IsMotorRunning(1); }, 20));
  buttons()->PlayButtonAction();
  EXPECT_EQ(AlertText(), "_OVAlert_ETB_MotorOff");
  ASSERT_TRUE(RunUntil([&] { return menu->launches > 0; }, 20));
  // Nobody closes the alert: the start of the game takes it away.
  EXPECT_FALSE(AlertShown());
  Run(5);
  EXPECT_EQ(menu->launches, 1);
}

TEST_F(ConnectionTest, BackgroundRecordingEndsWithTheMotorAndIsUploaded) {
  sim::BrushingScript script;
  // A session long enough to be kept (30 s at least).
  script.segments = {Segment(45, true), Segment(600, false)};
  world->AddBrush(DeviceModel::Orbit, script);
  StartApp(AppType::GROWNUPAPP);
  ASSERT_TRUE(RunUntil([&] { return input().IsMotorRunning(1); }, 30));
  ui->ToggleBackgroundBrushing(1);
  EXPECT_TRUE(input().InGameplay());
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), platform::engine::Screen::kNeverSleep);
  ASSERT_TRUE(RunUntil([&] { return !input().IsMotorRunning(1); }, 60));
  // The recording is still open when the motor has just stopped, because the screen checks the
  // motor only every 0.5 s; the next wait allows for one such interval.
  ASSERT_TRUE(ui->isBackgroundBrushing);
  ASSERT_TRUE(RunUntil([&] { return !ui->isBackgroundBrushing; }, 0.5));
  EXPECT_FALSE(input().InGameplay());
  // Ending the recording gives back the shell's own timeout, set to 30 in SetUp, in place of never
  // sleeping.
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), 30);
  ASSERT_TRUE(RunUntil([&] { return !world->deviceData->Uploads("sensors").empty(); }, 30));
  std::string fields;
  // Keep the list alive: a range over a member of a temporary would read freed memory.
  const auto uploads = world->deviceData->Uploads("sensors");
  // All form values are joined, so the search does not depend on which field carries the text.
  for (const auto& [key, value] : uploads.front().form) fields += value;
  EXPECT_NE(fields.find("Background Brush"), std::string::npos);
}

TEST_F(ConnectionTest, BackgroundRecordingEndsFifteenSecondsAfterTheBrushIsLost) {
  auto brush = world->AddBrush(DeviceModel::Orbit, Looping({Segment(5, true)}));
  StartApp(AppType::GROWNUPAPP);
  ASSERT_TRUE(RunUntil([&] { return input().IsMotorRunning(1); }, 30));
  ui->ToggleBackgroundBrushing(-1);
  Run(2);
  world->RemoveBrush(brush);
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Ready; }, 30));
  const auto nextCheck = ui->nextBackgroundMotorCheck;  // the last check + 0.5 s
  // The recording outlives the brush while the layer still looks for it, and 15 s at least.
  std::optional<platform::Clock::TimePoint> lost;
  // Notes the first moment at which the layer is no longer scanning or connecting, and goes on
  // until the recording ends.
  ASSERT_TRUE(RunUntil(
      [&] {
        auto s = State();
        if (!lost && s != ConnectionState::Scanning && s != ConnectionState::Connecting &&
            s != ConnectionState::Connected)
          lost = platform::Clock::Default().Now();
        return !ui->isBackgroundBrushing;
      },
      60));
  ASSERT_TRUE(lost);
  const auto end = platform::Clock::Default().Now();
  // The later of two limits applies. With the next check at 100.5 s, the recording ends at 115.5 s
  // if the search gave up at 108 s, but at 120 s if it went on until then.
  const auto due = std::max(*lost, nextCheck + std::chrono::seconds(15));
  EXPECT_GE(end, due);
  // 50 ms is three frames of 1/60 s, the slack for noticing the limit.
  EXPECT_LT(end - due, std::chrono::milliseconds(50));
}

struct FirstRunCase {
  const char* name;
  bool prefStored;
  int defaultMode;  // MotorMode number
  const char* call;  // the shell call expected, or "" for none
};

class FirstRun : public ConnectionTest, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRun, GrownUpFirstRunCheck) {
  // The key has to be stored before the screen exists, as its presence alone marks the first run
  // as done.
  if (GetParam().prefStored) platform::engine::PlayerPrefs::SetInt(app::OVConnectUI::FirstRunPrefKey, 1);
  accounts->brushMode = GetParam().defaultMode;
  world->AddBrush(DeviceModel::Orbit, Looping({Segment(5, false)}));
  StartApp(AppType::GROWNUPAPP);
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 30));
  Run(3);
  EXPECT_TRUE(platform::engine::PlayerPrefs::HasKey(app::OVConnectUI::FirstRunPrefKey));
  // The names are cut at the bracket so that a call is found whatever its argument; the exact text
  // is compared further down.
  const auto panel = shell->Calls("ShowPulsar_FirstRun(");
  const auto mode = shell->Calls("SetPulsarMode(");
  const std::string expected = GetParam().call;
  EXPECT_EQ(panel.size(), expected == "ShowPulsar_FirstRun()" ? 1u : 0u);
  // rfind from position 0 tests for a prefix; the empty string of the case without a call fails it
  // and so expects zero calls.
  EXPECT_EQ(mode.size(), expected.rfind("SetPulsarMode", 0) == 0 ? 1u : 0u);
  if (!mode.empty()) {
    EXPECT_EQ(mode.front(), expected);
  }
}

// Without the stored key, mode 0 counts as no choice and opens the panel, while 3 is passed
// straight to the shell.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstRun,
    ::testing::Values(FirstRunCase{"NoChoiceOpensThePanel", false, 0, "ShowPulsar_FirstRun()"},
                      FirstRunCase{"ChosenModeIsApplied", false, 3, "SetPulsarMode(3)"},
                      FirstRunCase{"AlreadyRunDoesNothing", true, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, BrushFoundInItsBootloaderIsNoFailedConnection) {
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Scanning; }, 10));
  // This failed attempt raises the counter and so stops automatic rescans; the brush added below
  // is then found by the second tap and not before it.
  TapConnect();
  ASSERT_TRUE(RunUntil([&] { return AlertShown(); }, 30));
  alert()->Exit();
  auto brush = world->AddBrush(DeviceModel::Pulsar, Looping({Segment(5)}));
  brush->EnterBootloader();
  TapConnect();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Bootloader; }, 30));
  Run(3);
  EXPECT_FALSE(AlertShown());
  // The scan has to be closed off as well, not just left without an alert.
  EXPECT_FALSE(ui->isScanning[0]);
}

TEST_F(ConnectionTest, ThemeHandlerIsSubscribedOnceAndIdleWithoutAScreen) {
  world->AddBrush(DeviceModel::Pulsar, Looping({Segment(5)}));
  StartApp();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready && BatterySprite() == "OV_Battery_High"; }, 30));
  platform::engine::Destroy(ui->gameObject());
  // Frames must pass after Destroy before the instance pointer is checked.
  Run(0.1);
  EXPECT_EQ(app::OVConnectUI::instance, nullptr);
  shell->RaiseUiThemeChanged();  // no screen: nothing to draw
  ui = app::CreateConnectionScreen({});
  Run(0.1);
  EXPECT_EQ(app::OVConnectUI::instance, ui);
  // Two screens have been created by now, yet there is one handler: the subscription outlives a
  // screen and is not added again by the next.
  EXPECT_EQ(shell->themeHandlers.size(), 1u);
  buttons()->dButton[0]->TargetGraphic();
  shell->RaiseUiThemeChanged();
  EXPECT_EQ(BatterySprite(), "OV_Battery_High");
}

}  // namespace
}  // namespace screenstest
