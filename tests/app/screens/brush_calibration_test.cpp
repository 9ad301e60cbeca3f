// The pressure calibration page on a virtual Pulsar's sensor stream, opened from the settings
// menu by its index.

#include <gmock/gmock.h>

#include <cmath>

#include "app/screens/etb_calibration_menu.h"
#include "app/screens/ov_connect_ui.h"
#include "platform/engine/player_prefs.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::ETB_CalibrationMenu;
using app::SettingsMenu;
using Ondavi::MotorMode;
using platform::engine::PlayerPrefs;
using platform::engine::Screen;

// Opens the calibration page through the settings menu and watches three places where a
// calibration leaves traces: the stored preference, the result kept on the connection screen and
// the screen's sleep timeout. The last two are global state, so SetUp gives them a known start and
// TearDown puts them back.
class BrushCalibrationTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Screen::SetSleepTimeout(Screen::kSystemSetting);
    // The connection screen's object, present but not started: its kept result is all the
    // page reads.
    GameObject* g = GameObject::Create("ConnectionScreen");
    // Deactivated before the component is added, since adding it to an active object could start
    // it.
    g->SetActive(false);
    connect = g->AddComponent<app::OVConnectUI>();
    app::OVConnectUI::instance = connect;
  }
  void TearDown() override {
    // The comparison leaves alone an instance that something else has put there in the meantime.
    if (app::OVConnectUI::instance == connect) app::OVConnectUI::instance = nullptr;
    Screen::ResetToDefaults();
    SettingsTest::TearDown();
  }

  // Dereferences without a check, so the device layer must have been initialised first, for
  // example by StartBrush.
  Ondavi::OVInput& In() { return *Ondavi::OVCore::Input.Get(); }
  // The brush answers a mode command later, so this waits until the new mode reads back. A failed
  // ASSERT_TRUE leaves only this helper, and OpenPage would carry on.
  void SetMode(MotorMode mode) {
    In().SetMotorMode(mode, 1);
    ASSERT_TRUE(RunUntil([&] { return In().GetMotorMode(1) == mode; }, 5));
  }
  // The calibration page of the menu, opened by its index with a ready Pulsar in `mode`.
  ETB_CalibrationMenu* OpenPage(AppType edition, MotorMode mode = MotorMode::Sensitive) {
    brush = StartBrush(DeviceModel::Pulsar);
    Open(edition, {"Mia"});
    WaitReady();
    // Settled before the page opens, so a test knows which preference key the result has to go to.
    SetMode(mode);
    menu->OpenSubPage(SettingsMenu::Calibration);
    Run(0.5);
    auto* page = menu->subPage_BrushingCalibration->GetComponent<ETB_CalibrationMenu>();
    return page;
  }
  // Asks for the whole hierarchy, so a view that is switched on below a closed page counts as not
  // shown.
  static bool Shown(const platform::engine::ObjectRef<GameObject>& g) { return g && g->ActiveInHierarchy(); }
  // The key is the prefix followed by the mode's integer value, so each mode has its own stored
  // threshold.
  static std::string Key(MotorMode m) { return ETB_CalibrationMenu::PrefKeyPrefix + std::to_string(static_cast<int>(m)); }

  app::OVConnectUI* connect = nullptr;
  std::shared_ptr<sim::VirtualBrush> brush;
};

// Ties go to the even second: 4.5 gives 4 but 5.5 gives 6. 9.97 rounds up to 10, and a slightly
// negative rest such as -0.2 shows as 00:00 without a minus sign.
TEST(CalibrationTimerText, WholeSecondsWithHalvesToEven) {
  const std::pair<float, const char*> cases[] = {
      {10.0f, "00:10"}, {9.97f, "00:10"}, {4.4f, "00:04"}, {4.5f, "00:04"}, {5.5f, "00:06"}, {0.0f, "00:00"}, {-0.2f, "00:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(ETB_CalibrationMenu::TimerText(seconds), text) << seconds;
}

TEST_F(BrushCalibrationTest, TheResultIsStoredUnderTheModeNotedAtTheStartOnlyOnceTheMainThreadTakesIt) {
  ETB_CalibrationMenu* page = OpenPage(AppType::ONDAVIAPP);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->startCalibrationButton->Interactable());
  EXPECT_FALSE(page->gaugeArrow->gameObject()->ActiveSelf());
  ASSERT_FALSE(PlayerPrefs::HasKey(Key(MotorMode::Sensitive)));

  page->startCalibrationButton->Click();
  EXPECT_TRUE(Shown(page->calibratePage));
  EXPECT_FALSE(page->startView->gameObject()->ActiveSelf());
  // The click itself leaves the timer empty. Its text comes with the following frames, where 10 -
  // 0.03 = 9.97 still rounds to 00:10.
  EXPECT_EQ(page->calibrateTimer->GetText(), "");
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kNeverSleep);
  Run(2.0 / 60);
  EXPECT_EQ(page->calibrateTimer->GetText(), "00:10");
  Run(5.6);
  // About 5.63 s have passed by now, which leaves 4.37 and rounds to 4.
  EXPECT_EQ(page->calibrateTimer->GetText(), "00:04");
  // The elapsed share is 0.56 and the remaining share 0.44, so this holds for a gauge that fills
  // up and not for one that drains.
  EXPECT_GT(page->calibrateGuageFill->FillAmount(), 0.5f);
  // The mode changes during the measurement; the key keeps the one noted at the start.
  In().SetMotorMode(MotorMode::Power, 1);

  // Storing, the end of the calibration view and the kept result happen together.
  bool stored = false;
  // Steps one frame at a time, for at most 1200 frames or 20 s. Comparing all three signs in each
  // frame catches a result that is stored a frame before or after the view ends.
  for (int frame = 0; frame < 60 * 20 && !stored; ++frame) {
    Run(1.0 / 60);
    stored = PlayerPrefs::HasKey(Key(MotorMode::Sensitive));
    EXPECT_EQ(stored, !page->calibrationInProgress) << frame;
    EXPECT_EQ(stored, connect->calibrationFound) << frame;
    if (!stored) {
      EXPECT_FALSE(page->gaugeArrow->gameObject()->ActiveSelf()) << frame;
    }
  }
  ASSERT_TRUE(stored);
  const float force = PlayerPrefs::GetFloat(Key(MotorMode::Sensitive));
  EXPECT_GT(force, 0.0f);
  EXPECT_FALSE(PlayerPrefs::HasKey(Key(MotorMode::Power)));
  EXPECT_FLOAT_EQ(connect->calibrationThreshold, force);
  EXPECT_FALSE(Shown(page->calibratePage));
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kSystemSetting);
  Run(2.0 / 60);
  // The family app's start view shows the kept result.
  EXPECT_TRUE(page->gaugeArrow->gameObject()->ActiveSelf());
  EXPECT_EQ(page->calibrateButtonText->GetText(), "_Settings_Pulsar_Calibration_Button_Restart");
}

TEST_F(BrushCalibrationTest, AResultAfterThePageWasClosedIsDropped) {
  ETB_CalibrationMenu* page = OpenPage(AppType::VELLORA);
  page->startCalibrationButton->Click();
  // Leaves in the middle of the ten-second measurement. The 20 s after closing go well past its
  // end, so a late result would have shown up by the checks below.
  Run(3);
  menu->BackButton();
  Run(20);
  EXPECT_FALSE(page->gameObject()->ActiveSelf());
  EXPECT_FALSE(PlayerPrefs::HasKey(Key(MotorMode::Sensitive)));
  EXPECT_FALSE(connect->calibrationFound);
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kSystemSetting);  // the phone's own setting back
  // Opened again: the start view.
  menu->OpenSubPage(SettingsMenu::Calibration);
  Run(0.5);
  EXPECT_TRUE(page->startView->gameObject()->ActiveSelf());
  EXPECT_FALSE(Shown(page->calibratePage));
}

TEST_F(BrushCalibrationTest, SwitchingTheMotorOnStartsOneCalibration) {
  sim::BrushingScript script;
  sim::BrushingSegment off;
  // The motor has to be seen off first, because the page starts a calibration on the change from
  // off to on. Four seconds leave time to connect and open the page.
  off.motor_on = false;
  off.duration = std::chrono::seconds(4);
  sim::BrushingSegment on;
  on.duration = std::chrono::seconds(60);
  script.Add(off).Add(on);
  // The scripted brush is added directly instead of through StartBrush, so the device layer is
  // initialised by hand after it.
  brush = world->AddBrush(DeviceModel::Pulsar, script);
  Ondavi::OVCore::AppID = "TEST";
  Ondavi::OVCore::Initialise();
  Open(AppType::VELLORA, {"Mia"});
  WaitReady();
  menu->OpenSubPage(SettingsMenu::Calibration);
  Run(0.5);
  auto* page = menu->subPage_BrushingCalibration->GetComponent<ETB_CalibrationMenu>();
  // Guards the script's timing: if connecting had used up the off segment, the page would have no
  // change to react to.
  ASSERT_FALSE(In().IsMotorRunning(1));
  ASSERT_TRUE(RunUntil([&] { return In().IsMotorRunning(1); }, 10));
  Run(2.0 / 60);
  EXPECT_TRUE(page->calibrationInProgress);
  EXPECT_TRUE(Shown(page->calibratePage));
  // The motor keeps running: the one calibration runs to its result.
  bool ended = RunUntil([&] { return !page->calibrationInProgress; }, 20);
  ASSERT_TRUE(ended);
  // No mode was set in this test, so the key comes from the mode the brush reports.
  EXPECT_TRUE(PlayerPrefs::HasKey(Key(In().GetMotorMode(1))));
  Run(2);
  EXPECT_FALSE(page->calibrationInProgress);  // still running motor: no second one
}

TEST_F(BrushCalibrationTest, TheArrowTurnsAboutTheCentreByTheForce) {
  ETB_CalibrationMenu* page = OpenPage(AppType::VELLORA);
  auto* centre = platform::ui::Transform::Of(page->gaugeCentre->gameObject());
  // The offset at rest, taken before any turn. Each case is compared with this same vector, so
  // turns that added up from case to case would fail.
  const platform::ui::Vector3 start = page->gaugeArrow->Position() - centre->Position();
  // Each unit of force turns the arrow by 18 degrees, and it stops at 180: force 15 looks the same
  // as force 10.
  const std::pair<float, float> cases[] = {{0, 0}, {5, 90}, {10, 180}, {15, 180}};
  for (const auto& [force, degrees] : cases) {
    SCOPED_TRACE(force);
    page->restoredThreshold = force;
    page->ShowUpdatedCalibrationLevel(true);
    const platform::ui::Vector3 at = page->gaugeArrow->Position() - centre->Position();
    // Positive angles run counter-clockwise, hence the minus. For force 5 the angle is -90
    // degrees, so an offset (x, y) must end up at (y, -x).
    const float a = static_cast<float>(-degrees * M_PI / 180.0);  // clockwise
    EXPECT_NEAR(at.x, start.x * std::cos(a) - start.y * std::sin(a), 0.01);
    EXPECT_NEAR(at.y, start.x * std::sin(a) + start.y * std::cos(a), 0.01);
    // The arrow itself turns along with its position. At 90 degrees its z angle reads 270, and 270
    // + 90 + 360 = 720 leaves 0.
    EXPECT_NEAR(std::fmod(page->gaugeArrow->LocalEulerAngles().z + degrees + 360.0f, 360.0f), 0.0f, 0.01f);
  }
  EXPECT_EQ(page->gaugeSegment[1]->color, page->midColor);
  page->ShowUpdatedCalibrationLevel(false);
  EXPECT_FALSE(page->gaugeArrow->gameObject()->ActiveSelf());
  EXPECT_EQ(page->resultsGauge->color, page->inactiveBG);
}

TEST_F(BrushCalibrationTest, ARefusalAndALostBrushEndInTheStartViewWithTheTimeoutBack) {
  ETB_CalibrationMenu* page = OpenPage(AppType::VELLORA);
  // A calibration of someone else is running: the device layer refuses.
  ASSERT_TRUE(In().CalibratePressureThreshold(10, 1, [](float) {}));
  page->startCalibrationButton->Click();
  EXPECT_FALSE(Shown(page->calibratePage));
  EXPECT_TRUE(page->startView->gameObject()->ActiveSelf());
  EXPECT_FALSE(page->calibrationInProgress);
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kSystemSetting);
  // Outlasts the other ten-second calibration, so that the next start is not refused as well.
  Run(12);

  page->startCalibrationButton->Click();
  ASSERT_TRUE(page->calibrationInProgress);
  Run(2);
  world->RemoveBrush(brush);
  // Makes 12 s since the start, two more than the countdown. The page still waits here and must
  // have given up by 17.5 s.
  Run(10);
  EXPECT_TRUE(Shown(page->calibratePage));  // the countdown has ended, no result yet
  Run(5.5);
  EXPECT_FALSE(Shown(page->calibratePage));
  EXPECT_TRUE(page->startView->gameObject()->ActiveSelf());
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kSystemSetting);
  EXPECT_FALSE(PlayerPrefs::HasKey(Key(MotorMode::Sensitive)));
  EXPECT_FALSE(page->startCalibrationButton->Interactable());
}

TEST_F(BrushCalibrationTest, WithoutAReadyBrushStartingChangesNothing) {
  Open(AppType::VELLORA, {"Mia"});
  menu->OpenSubPage(SettingsMenu::Calibration);
  Run(0.5);
  auto* page = menu->subPage_BrushingCalibration->GetComponent<ETB_CalibrationMenu>();
  EXPECT_FALSE(page->startCalibrationButton->Interactable());
  // Called directly because the disabled button would not pass a click on. The method has to
  // refuse by itself.
  page->ShowCalibrationPage();
  EXPECT_FALSE(Shown(page->calibratePage));
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kSystemSetting);
}

}  // namespace
}  // namespace screenstest
