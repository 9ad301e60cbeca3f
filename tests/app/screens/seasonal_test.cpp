// The seasonal toggle and greeting of the connection screen: built only inside the window on
// the clock's local date and in the laser game's editions, the greeting once per
// installation, a tap flipping the mode with its 0.3 s knob animation, and the layouts.

#include "connection_fixture.h"
#include "platform/ui/input.h"

namespace screenstest {
namespace {

using app::gseam::AppType;
using platform::engine::PlayerPrefs;
using platform::ui::RectTransform;
using platform::ui::Vector2;

// The helpers look their widgets up through ui at each call, so they stay valid after
// RestartScreen swaps the screen. A pointer kept in a local variable from before the restart does
// not.
class SeasonalTest : public ConnectionTest {
 protected:
  void TearDown() override {
    // The injector is static and outlives the fixture, so a touch still queued here could reach
    // the next test.
    platform::ui::InputInjector::Clear();
    ConnectionTest::TearDown();
  }

  // The screen made again, as the menu scene does when it loads once more.
  void RestartScreen() {
    // Preferences are left alone, so the seen greeting and the chosen mode carry over. The old
    // screen gets a few frames to go away before a new one is built, and the same menu object is
    // handed over, so its redraw count runs on.
    platform::engine::Destroy(ui->gameObject());
    Run(0.05);
    ui = nullptr;
    app::ConnectionScreenScene scene;
    scene.menuLogic = menu->gameObject();
    ui = app::CreateConnectionScreen(scene);
    Run(0.05);
  }
  app::GenericPopupController* Greeting() { return ui->christmasAlert.Get(); }
  // The null check covers a greeting that was never built, the active check one that was built and
  // then closed.
  bool GreetingShown() { return Greeting() && Greeting()->gameObject()->ActiveInHierarchy(); }
  RectTransform* Knob() { return ui->christmasToggleButton.Get(); }
  platform::ui::TextLabel* Label() { return ui->christmasToggleLabel.Get(); }
  // A finger on the toggle.
  void Tap() {
    platform::ui::InputInjector::Tap(RectTransform::Of(ui->christmasMode.Get())->WorldRect().center());
    // Steps frames until the touch has been played, ten at most, so a tap can use up to about 0.17
    // s of the clock. Time limits after a tap start from there.
    for (int i = 0; i < 10 && !platform::ui::InputInjector::Idle(); ++i) Run(1.0 / 60);
  }
  // A missing key counts as off, the state of a new installation.
  static bool ModeOn() { return PlayerPrefs::HasKey("ChristmasModeActive") && PlayerPrefs::GetInt("ChristmasModeActive") == 1; }
  // The knob and the label rest this far either side of the centre, in the middle of each half: a
  // toggle 200 wide would give -50 and 50.
  float Quarter() { return ui->christmasToggleRect->Size().x / 4; }
};

// One flag serves three expectations: the toggle exists, the greeting shows and its seen key is
// written.
struct DateCase {
  int year, month, day;
  AppType edition;
  bool toggle;
};

class SeasonalWindowTest : public SeasonalTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(SeasonalWindowTest, ToggleOnlyInsideTheWindowAndInTheGameEditions) {
  const DateCase& c = GetParam();
  // The date has to be set before the start, because the screen decides while it is built whether
  // the toggle belongs there.
  SetDate(c.year, c.month, c.day);
  StartApp(c.edition);
  EXPECT_EQ(ui->christmasMode.Get() != nullptr, c.toggle);
  EXPECT_EQ(GreetingShown(), c.toggle);
  // Outside the window the key must stay unwritten, or a start in October would use up the
  // greeting before the season began.
  EXPECT_EQ(PlayerPrefs::HasKey("SeenChristmasPopup"), c.toggle);
}

// The first four dates sit on both sides of each edge: 31 October is out and 1 November in, 7
// January is in and 8 January out, so the window runs across the new year. The last two fall
// inside it and are refused for their edition alone.
INSTANTIATE_TEST_SUITE_P(Dates, SeasonalWindowTest,
                         ::testing::Values(DateCase{2026, 10, 31, AppType::VELLORA, false},
                                           DateCase{2026, 11, 1, AppType::VELLORA, true},
                                           DateCase{2027, 1, 7, AppType::HARBOR, true},
                                           DateCase{2027, 1, 8, AppType::VELLORA, false},
                                           DateCase{2026, 12, 1, AppType::MOSAIC, false},
                                           DateCase{2026, 12, 1, AppType::ONDAVIAPP, false}));

TEST_F(SeasonalTest, GreetingOnTheFirstStartOnly) {
  SetDate(2026, 12, 1);
  StartApp();
  ASSERT_TRUE(GreetingShown());
  EXPECT_TRUE(ui->popupActive);
  EXPECT_EQ(Greeting()->Header()->GetText(), "_ChristmasPopup_SeasonGreeting");
  // The expected texts are localization keys, so the check covers how the three parts are joined
  // and not their wording.
  EXPECT_EQ(Greeting()->Body()->GetText(),
            "_ChristmasPopup_SataGift _ChristmasPopup_ContentText\n _ChristmasPopup_HaveFun");
  platform::engine::GameObject* exit = Greeting()->panelRect->gameObject()->FindChild("Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->GetComponentInChildren<platform::ui::TextLabel>(true)->GetText(), "_GenericText_OK");
  EXPECT_EQ(RectTransform::Of(Greeting()->panelRect->gameObject()->FindChild("InnerText"))->anchoredPosition,
            (Vector2{0, -240}));
  EXPECT_EQ(Greeting()->confirmButton.Get(), nullptr);
  EXPECT_EQ(PlayerPrefs::GetInt("SeenChristmasPopup"), 1);

  // While it shows, the frame step keeps the screen covered; closing it uncovers it.
  ui->popupActive = false;
  Run(0.05);
  EXPECT_TRUE(ui->popupActive);
  Greeting()->Exit();
  EXPECT_FALSE(GreetingShown());
  EXPECT_FALSE(ui->popupActive);

  // The second start finds SeenChristmasPopup set to 1, so the toggle is built again but the
  // greeting is not shown.
  RestartScreen();
  EXPECT_NE(ui->christmasMode.Get(), nullptr);
  EXPECT_FALSE(GreetingShown());
  EXPECT_FALSE(ui->popupActive);
}

TEST_F(SeasonalTest, TapFlipsTheModeAndRedrawsTheMenuWhenTheKnobArrives) {
  SetDate(2026, 12, 24);
  // Marking the greeting as seen keeps it from opening, so no popup stands between the tap and the
  // toggle.
  PlayerPrefs::SetInt("SeenChristmasPopup", 1);
  StartApp();
  ASSERT_NE(ui->christmasMode.Get(), nullptr);
  const float d = Quarter();
  // With a width of zero, left and right would be the same point and the position checks below
  // would prove nothing.
  ASSERT_GT(d, 0);
  // Built off: knob on the left, "OFF" on the right in white, the track grey, one redraw.
  EXPECT_EQ(Knob()->anchoredPosition, (Vector2{-d, 0}));
  EXPECT_EQ(Label()->GetText(), "_GENERICTEXT_OFF");
  EXPECT_EQ(RectTransform::Of(Label()->gameObject())->anchoredPosition, (Vector2{d, 0}));
  EXPECT_EQ(Label()->fontSize, 50);
  EXPECT_EQ(ui->christmasToggleBG->color, app::GamesShell().ondaviLightGrey());
  EXPECT_EQ(menu->refreshes, 1);

  Tap();
  // The preference is written at the tap, while the redraw waits for the end of the animation: the
  // count is still 1 below and becomes 2 only when the knob arrives.
  EXPECT_TRUE(ModeOn());
  Run(0.15);
  EXPECT_EQ(menu->refreshes, 1);
  EXPECT_GT(Knob()->anchoredPosition.x, -d);
  EXPECT_LT(Knob()->anchoredPosition.x, d);
  EXPECT_LT(Label()->color.a, 0.1f);  // faded out by half time
  ASSERT_TRUE(RunUntil([&] { return menu->refreshes == 2; }, 0.25));
  EXPECT_EQ(Knob()->anchoredPosition, (Vector2{d, 0}));
  EXPECT_EQ(Label()->GetText(), "_GENERICTEXT_ON");
  EXPECT_EQ(Label()->color, platform::ui::Color::white());
  EXPECT_EQ(RectTransform::Of(Label()->gameObject())->anchoredPosition, (Vector2{-d, 0}));
  EXPECT_EQ(ui->christmasToggleBG->color, app::GamesShell().signalBlue());
  EXPECT_EQ(ui->christmasButtonImage->color, app::GamesShell().signalBlue());

  // The mode survives a new screen: built on, at once.
  RestartScreen();
  EXPECT_EQ(Knob()->anchoredPosition, (Vector2{d, 0}));
  EXPECT_EQ(Label()->GetText(), "_GENERICTEXT_ON");
}

TEST_F(SeasonalTest, TwoQuickTapsEndAsTheLaterAnimation) {
  SetDate(2026, 11, 20);
  PlayerPrefs::SetInt("SeenChristmasPopup", 1);
  StartApp();
  const float d = Quarter();
  // Counting from here leaves out the redraw made while the screen was built.
  const int before = menu->refreshes;
  Tap();
  Run(0.1);
  Tap();
  // The saved mode follows the taps and not the animations: the first tap stored on, the second
  // off, although the first knob movement may still be under way.
  EXPECT_FALSE(ModeOn());
  // The first animation (on) ends first, the second (off) decides.
  ASSERT_TRUE(RunUntil([&] { return menu->refreshes == before + 2; }, 0.5));
  // An overtaken animation still finishes and redraws, hence two redraws for two taps. The final
  // look must match the stored mode, which is off.
  EXPECT_EQ(Knob()->anchoredPosition, (Vector2{-d, 0}));
  EXPECT_EQ(Label()->GetText(), "_GENERICTEXT_OFF");
  EXPECT_EQ(ui->christmasToggleBG->color, app::GamesShell().ondaviLightGrey());
}

TEST_F(SeasonalTest, LandscapeSinglePlayerLayout) {
  SetDate(2026, 12, 1);
  // The seen key is not set beforehand here, because the greeting's panel is measured too.
  StartApp(AppType::CAROUSEL);
  RectTransform* toggle = ui->christmasToggleRect.Get();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->anchorMin, (Vector2{0.5f, 1}));
  EXPECT_EQ(toggle->anchorMax, (Vector2{0.5f, 1}));
  // Anchored to the middle of the top edge, so this means 400 left of the centre and 165 below the
  // top.
  EXPECT_EQ(toggle->anchoredPosition, (Vector2{-400, -165}));
  RectTransform* panel = Greeting()->panelRect.Get();
  // The scale applies on top of the height: 1020 at 0.65 takes up 663 units of the parent.
  EXPECT_EQ(panel->LocalScale().x, 0.65f);
  EXPECT_EQ(panel->sizeDelta.y, 1020);
  EXPECT_EQ(panel->anchoredPosition, (Vector2{0, -80}));
}

TEST_F(SeasonalTest, PortraitLayout) {
  SetDate(2026, 12, 1);
  StartApp(AppType::LANTERN);
  RectTransform* toggle = ui->christmasToggleRect.Get();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->anchoredPosition, (Vector2{0, 140}));
  // As a child of the button group the toggle moves with it, and its 140 is measured within that
  // group and not from the screen.
  EXPECT_EQ(toggle->gameObject()->Parent(), ui->ovButtons->gameObject());
}

}  // namespace
}  // namespace screenstest
