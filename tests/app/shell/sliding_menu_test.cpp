// The sliding menu's page slides, the slide switch and the swipe detector, stepped on the
// manual clock with frames of 1/16 s (exact in float and double, so timed steps land on frames).

#include "app/shell/sliding_menu.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/colors.h"
#include "app/shell/game_language.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::SlideToggleControl;
using app::SlidingMenu;
using app::TouchInput;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::Button;
using platform::ui::Canvas;
using platform::ui::GraphicRaycaster;
using platform::ui::InputInjector;
using platform::ui::RectTransform;
using platform::ui::Vector2;

constexpr double kFrame = 0.0625;

class SlidingMenuTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    InputInjector::Clear();
  }
  void TearDown() override {
    InputInjector::Clear();
    ShellEnv::TearDown();
  }
  // A full-screen canvas (1080 x 1920 units) > "Menu" (900 high) > two pages, each a
  // full-page button that counts its taps.
  void Build(AppType edition) {
    app::AppStartHook::ResetForTesting();
    UseEdition(edition);
    canvas = platform::ui::CreateCanvas("Canvas");
    GameObject* menuObject = platform::ui::CreateUIObject("Menu", canvas->gameObject());
    RectTransform::Of(menuObject)->sizeDelta = {1000, 900};
    menu = menuObject->AddComponent<SlidingMenu>();
    for (int i = 0; i < 2; ++i) {
      Button* b = platform::ui::CreateButton(i == 0 ? "MainPage" : "SubPage", menuObject, "", {10, 10});
      b->onClick.AddListener([this, i] { ++taps[i]; });
      pages[i] = b->gameObject();
    }
    pages[1]->SetActive(false);
  }
  RectTransform* PageRect(int i) { return RectTransform::Of(pages[i]); }
  GraphicRaycaster* Raycaster() { return canvas->GetComponent<GraphicRaycaster>(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame(kFrame);
  }
  // A tap at the screen's centre, then the two frames that carry it.
  void TapCentre() {
    InputInjector::Tap({540, 960});
    Frames(2);
  }

  Canvas* canvas = nullptr;
  SlidingMenu* menu = nullptr;
  GameObject* pages[2] = {nullptr, nullptr};
  int taps[2] = {0, 0};
};

TEST_F(SlidingMenuTest, InitialiseFindsTheCanvasAndFixesThePageSizeOnce) {
  struct Case {
    AppType edition;
    bool menuUnderHolder;  // the menu sits below a plain holder (no canvas on its parent)
    Vector2 override;
    bool found;
    Vector2 pageSize;
  } cases[] = {
      {AppType::ONDAVIAPP, false, {0, 0}, true, {1080, 900}},
      {AppType::ONDAVIAPP, false, {700, 500}, true, {1080, 900}},  // no override in this edition
      {AppType::ONDAVIAPP, true, {0, 0}, false, {0, 900}},         // only the direct parent counts
      {AppType::GROWNUPAPP, false, {0, 0}, true, {1000, 900}},
      {AppType::GROWNUPAPP, false, {700, 500}, true, {700, 500}},
      {AppType::VELLORA, true, {0, 0}, true, {1000, 900}},  // the nearest canvas above
  };
  for (const Case& c : cases) {
    Build(c.edition);
    if (c.menuUnderHolder) {
      GameObject* holder = platform::ui::CreateUIObject("Holder", canvas->gameObject());
      RectTransform::Of(holder)->Stretch();
      menu->gameObject()->SetParent(holder);
    }
    Raycaster()->SetEnabled(false);
    menu->SetRectOverrideSize(c.override);
    menu->Initialise();
    EXPECT_TRUE(menu->setupComplete);
    EXPECT_EQ(menu->parentCanvas.Get() == canvas, c.found) << static_cast<int>(c.edition);
    EXPECT_EQ(Raycaster()->Enabled(), c.found);
    EXPECT_EQ(menu->pageSize, c.pageSize) << static_cast<int>(c.edition);
    // Later calls change nothing, a later override included.
    menu->SetRectOverrideSize({10, 10});
    menu->Initialise();
    EXPECT_EQ(menu->pageSize, c.pageSize);
    platform::engine::DestroyImmediate(canvas->gameObject());
  }
}

TEST_F(SlidingMenuTest, ForwardSlideBlocksTouchesMovesLinearlyAndHidesTheLeavingPage) {
  Build(AppType::GROWNUPAPP);
  menu->Initialise();
  TapCentre();
  ASSERT_EQ(taps[0], 1);

  menu->SlideAnimate(pages[0], pages[1], 1, 0.25f);
  EXPECT_TRUE(menu->isAnimating);
  EXPECT_FALSE(Raycaster()->Enabled());
  EXPECT_TRUE(pages[1]->ActiveSelf());
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(0, 0));
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(1080, 0));
  for (int i : {0, 1}) {
    EXPECT_EQ(PageRect(i)->sizeDelta, Vector2(1000, 900));
    EXPECT_EQ(PageRect(i)->anchorMin, Vector2(0.5f, 0.5f));
    EXPECT_EQ(PageRect(i)->pivot, Vector2(0.5f, 0.5f));
  }
  // A quarter of the way after each frame; a tap during the slide reaches nothing.
  InputInjector::Tap({540, 960});
  Frame(kFrame);
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(-270, 0));
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(810, 0));
  Frame(kFrame);
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(-540, 0));
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(540, 0));
  InputInjector::Tap({540, 960});
  Frame(kFrame);
  EXPECT_TRUE(menu->isAnimating);
  Frame(kFrame);  // the timer reaches the duration: the end state
  EXPECT_FALSE(menu->isAnimating);
  EXPECT_EQ(taps[0] + taps[1], 1);
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(-1080, 0));
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(0, 0));
  EXPECT_FALSE(pages[0]->ActiveSelf());
  EXPECT_TRUE(Raycaster()->Enabled());
  // The next tap reaches the page now shown.
  TapCentre();
  EXPECT_EQ(taps[1], 1);

  // Back: the sub page leaves to the right, the main page comes in from the left.
  menu->SlideAnimate(pages[1], pages[0], 0, 0.25f);
  EXPECT_TRUE(pages[0]->ActiveSelf());
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(-1080, 0));
  Frame(kFrame);
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(270, 0));
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(-810, 0));
  Frames(3);
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(1080, 0));
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(0, 0));
  EXPECT_FALSE(pages[1]->ActiveSelf());
  TapCentre();
  EXPECT_EQ(taps[0], 2);
}

TEST_F(SlidingMenuTest, ZeroDurationPlacesBothPagesAtOnceAndTheWidthIsReadAtTheStart) {
  Build(AppType::VELLORA);
  menu->Initialise();
  menu->SlideAnimate(pages[0], pages[1], 1, 0);
  EXPECT_FALSE(menu->isAnimating);
  EXPECT_TRUE(Raycaster()->Enabled());
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(-1080, 0));
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(0, 0));
  EXPECT_FALSE(pages[0]->ActiveSelf());

  // A screen that changes size during a slide keeps the distance found at its start.
  menu->SlideAnimate(pages[1], pages[0], 7, 0.125f);  // any value but 1 slides back
  platform::engine::Screen::SetSize(540, 960);
  Frames(2);
  EXPECT_EQ(PageRect(0)->anchoredPosition, Vector2(0, 0));
  EXPECT_EQ(PageRect(1)->anchoredPosition, Vector2(1080, 0));
}

TEST_F(SlidingMenuTest, OverlappingSlidesEachSwitchTouchesOnAtTheirEnd) {
  Build(AppType::GROWNUPAPP);
  menu->Initialise();
  menu->SlideAnimate(pages[0], pages[1], 1, 0.125f);
  Frame(kFrame);
  menu->SlideAnimate(pages[1], pages[0], 0, 0.25f);
  Frame(kFrame);  // the first slide ends: touches are on while the second still runs
  EXPECT_TRUE(Raycaster()->Enabled());
  Frames(3);
  EXPECT_FALSE(menu->isAnimating);
  EXPECT_TRUE(Raycaster()->Enabled());
}

TEST_F(SlidingMenuTest, SwitchingTheMenuOffMidSlideGivesTheCanvasItsTouchesBack) {
  Build(AppType::GROWNUPAPP);
  GameObject* other = platform::ui::CreateButton("Other", canvas->gameObject(), "", {100, 100})->gameObject();
  RectTransform::Of(other)->anchoredPosition = {0, 700};
  int otherTaps = 0;
  other->GetComponent<Button>()->onClick.AddListener([&] { ++otherTaps; });
  menu->Initialise();
  menu->SlideAnimate(pages[0], pages[1], 1, 0.25f);
  Frame(kFrame);
  menu->gameObject()->SetActive(false);
  EXPECT_FALSE(menu->isAnimating);
  EXPECT_TRUE(Raycaster()->Enabled());
  InputInjector::Tap({540, 960 + 700});
  Frames(2);
  EXPECT_EQ(otherTaps, 1);
}

// ---- the slide switch ----

class Owner : public platform::engine::Behaviour {
 public:
  std::vector<bool> answers;

 protected:
  void Awake() override {
    RegisterMessage("OnSwitch",
                    [this](const Value& v) { answers.push_back(v.TryAs<bool>() && *v.TryAs<bool>()); });
  }
};

class SlideToggleTest : public SlidingMenuTest {
 protected:
  void SetUp() override {
    SlidingMenuTest::SetUp();
    app::CorporateColors::InitialiseColours();
    Resources::SetRoot(res.path());
    testing_support::WriteFile(res.path() / "OVCommonLocalizationDataFile.csv",
                               "key,en,de\n_GenericText_On,On,Ein\n_GenericText_Off,Off,Aus\n");
    PlayerPrefs::SetInt("LanguageSetting", 2);  // German
    GameObject::Create("Boot")->AddComponent<app::GAMELANGUAGE>();
    GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
    canvas = platform::ui::CreateCanvas("Canvas");
    platform::ui::Image* face = platform::ui::CreateImage("Switch", canvas->gameObject(), {200, 80});
    Button* button = face->gameObject()->AddComponent<Button>();
    platform::ui::CreateImage("BG", button->gameObject(), {200, 80});
    platform::ui::CreateImage("ToggleButton", button->gameObject(), {60, 60});
    label = platform::ui::CreateText("Label", button->gameObject(), "", {100, 60});
    toggle = button->gameObject()->AddComponent<SlideToggleControl>();
    button->onClick.AddListener([this] { toggle->ButtonAction_SwitchToggle(); });
    owner = GameObject::Create("Owner")->AddComponent<Owner>();
  }
  RectTransform* Knob() { return toggle->ToggleObjectButton.Get(); }
  using Resources = platform::engine::Resources;
  testing_support::TempDir res;
  SlideToggleControl* toggle = nullptr;
  platform::ui::TextLabel* label = nullptr;
  Owner* owner = nullptr;
};

platform::ui::Color Ui(app::Color c) { return {c.r, c.g, c.b, c.a}; }

TEST_F(SlideToggleTest, EmptyLabelsTakeTheUpperCasedSharedTexts) {
  toggle->SetupToggle();
  EXPECT_EQ(toggle->onText, "EIN");
  EXPECT_EQ(toggle->offText, "AUS");
  EXPECT_EQ(toggle->ToggleObjectLabel.Get(), label);
  ASSERT_NE(Knob(), nullptr);
  EXPECT_EQ(Knob()->gameObject()->Name(), "ToggleButton");
  ASSERT_NE(toggle->ToggleObjectBG.Get(), nullptr);
  EXPECT_EQ(toggle->ToggleObjectBG->gameObject()->Name(), "BG");
  toggle->SetupToggle("Yes", "");
  EXPECT_EQ(toggle->onText, "Yes");
  EXPECT_EQ(toggle->offText, "AUS");
}

TEST_F(SlideToggleTest, ATapMidAnimationAnswersTwiceWithTheSameState) {
  toggle->SetupToggle("I", "O");
  toggle->SetupToggleAction(owner->gameObject(), "OnSwitch");
  InputInjector::Tap({540, 960});
  Frame(kFrame);  // down
  Frame(kFrame);  // up: the tap starts the animation, knob at its start (-0.3 w)
  ASSERT_NE(Knob(), nullptr);
  EXPECT_NEAR(Knob()->anchoredPosition.x, -60, 1e-3);
  EXPECT_FALSE(toggle->toggleVal);
  Frame(kFrame);
  EXPECT_NEAR(Knob()->anchoredPosition.x, -60 + 120 * (0.0625f / 0.3f), 1e-3);
  EXPECT_NEAR(label->color.a, 1 - 2 * 0.0625f / 0.3f, 1e-4);
  Frames(2);
  EXPECT_FLOAT_EQ(label->color.a, 0);  // faded after 0.15 s
  // A second tap while it runs turns towards the same state again.
  InputInjector::Tap({540, 960});
  Frames(3);
  EXPECT_EQ(owner->answers, std::vector<bool>{true});  // the first animation ended
  EXPECT_TRUE(toggle->toggleVal);
  Frames(6);
  EXPECT_EQ(owner->answers, (std::vector<bool>{true, true}));
  EXPECT_TRUE(toggle->toggleVal);
  EXPECT_NEAR(Knob()->anchoredPosition.x, 60, 1e-3);
  EXPECT_EQ(label->GetText(), "I");
  EXPECT_EQ(label->color, platform::ui::Color::white());
  EXPECT_EQ(RectTransform::Of(label)->anchoredPosition, Vector2(-50, 0));
  EXPECT_EQ(toggle->ToggleObjectBG->color, Ui(app::CorporateColors::signalBlue));
}

TEST_F(SlideToggleTest, InstantToggleSetsAtOnceWithoutFadingAndStillAnswers) {
  toggle->SetupToggle("I", "O");
  toggle->SetupToggleAction(owner->gameObject(), "OnSwitch");
  label->color = {1, 1, 1, 0.5f};
  toggle->Toggle(true, true);
  EXPECT_TRUE(toggle->toggleVal);
  EXPECT_EQ(owner->answers, std::vector<bool>{true});
  EXPECT_EQ(label->color, platform::ui::Color::white());
  EXPECT_EQ(label->GetText(), "I");
  EXPECT_NEAR(Knob()->anchoredPosition.x, 60, 1e-3);

  toggle->Toggle(false, true);
  EXPECT_FALSE(toggle->toggleVal);
  EXPECT_EQ(owner->answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(label->GetText(), "O");
  EXPECT_NEAR(Knob()->anchoredPosition.x, -60, 1e-3);
  EXPECT_EQ(RectTransform::Of(label)->anchoredPosition, Vector2(50, 0));
  EXPECT_EQ(toggle->ToggleObjectBG->color, Ui(app::CorporateColors::ondaviLightGrey));

  // Without an owner or a method name the switch still turns, silently.
  toggle->SetupToggleAction(owner->gameObject(), "");
  toggle->Toggle(true, true);
  toggle->SetupToggleAction(nullptr, "OnSwitch");
  toggle->Toggle(false, true);
  EXPECT_EQ(owner->answers.size(), 2u);
  EXPECT_FALSE(toggle->toggleVal);
}

// ---- the swipe detector ----

class TouchInputTest : public SlidingMenuTest {
 protected:
  void SetUp() override {
    SlidingMenuTest::SetUp();
    input = GameObject::Create("Swipe")->AddComponent<TouchInput>();
    input->m_swipeThreshold = 100;
  }
  TouchInput* input = nullptr;
};

TEST_F(TouchInputTest, TravelCountsOnlyWithinAQuarterSecondAndReadinessReturnsWhenFingersLeave) {
  // 150 pixels in three moves: the second one reaches the threshold; it stays swiped while
  // the finger is down.
  InputInjector::Drag({100, 500}, {250, 500}, 3);
  Frames(2);
  EXPECT_TRUE(input->m_isSwipeReady);
  Frame(kFrame);
  EXPECT_FALSE(input->m_isSwipeReady);
  Frames(2);  // the last move, the finger going up
  EXPECT_FALSE(input->m_isSwipeReady);
  Frame(kFrame);  // no finger: ready again
  EXPECT_TRUE(input->m_isSwipeReady);
  EXPECT_FLOAT_EQ(input->m_swipeDelta, 0);

  // The same travel after the finger has rested past 0.25 s does not count.
  InputInjector::TouchDown(0, {100, 500});
  for (int i = 0; i < 5; ++i) InputInjector::Hold(0);
  InputInjector::TouchMove(0, {250, 500});
  InputInjector::TouchUp(0);
  Frames(7);  // down, five rests, the move
  EXPECT_TRUE(input->m_isSwipeReady);
  EXPECT_FLOAT_EQ(input->m_swipeDelta, 0);  // moved only once the timer had run out
  Frames(2);

  // Reaching the threshold in the last frame within the time still counts.
  InputInjector::TouchDown(0, {100, 500});
  for (int i = 0; i < 3; ++i) InputInjector::Hold(0);
  InputInjector::TouchMove(0, {200, 500});
  Frames(5);  // the move comes in the frame that starts at 0.25 s
  EXPECT_FALSE(input->m_isSwipeReady);
  InputInjector::TouchUp(0);
  Frames(2);
  EXPECT_TRUE(input->m_isSwipeReady);
}

TEST_F(TouchInputTest, TouchStartAndMovementInCanvasUnits) {
  platform::engine::Screen::SetSize(540, 960);
  app::RegionLoader::screenCanvasSize = {1080, 1920};
  EXPECT_FALSE(input->IsTouchOn());
  EXPECT_FALSE(input->ValidTouchEnd());
  InputInjector::TouchDown(0, {100, 200});
  InputInjector::TouchMove(0, {110, 230});
  InputInjector::TouchUp(0);
  Frame(kFrame);
  input->UpdateTouchStart();
  EXPECT_TRUE(input->ValidTouch);
  EXPECT_EQ(input->InputStartPosition, platform::ui::Vector3(100, 200, 0));
  EXPECT_TRUE(input->IsTouchOn());
  EXPECT_EQ(input->TouchDeltaUpdate(), Vector2(0, 0));  // a touch that just began has not moved
  Frame(kFrame);
  input->UpdateTouchStart();  // not a new touch: the start stays
  EXPECT_EQ(input->InputStartPosition, platform::ui::Vector3(100, 200, 0));
  EXPECT_EQ(input->TouchDeltaUpdate(), Vector2(20, 60));
  EXPECT_EQ(input->TouchDeltaUpdate(), Vector2(0, 0));
  EXPECT_EQ(input->InputLastPosition, platform::ui::Vector3(110, 230, 0));
  EXPECT_TRUE(input->ValidTouchEnd());
  EXPECT_FALSE(input->ValidTouchEnd());
  EXPECT_EQ(input->GetDeltaPosition({54, -96}), platform::ui::Vector3(108, -192, 0));
}

}  // namespace
}  // namespace shelltest
