// The brush manuals: the paged manual driven by its arrows and by scripted touches, the
// animated manual driven by taps until its end takes the log-in on, and the artwork scaling.

#include <string>
#include <vector>

#include "app/account/start_login.h"
#include "app/screens/advert_manager.h"
#include "app/screens/device_manual.h"
#include "app/screens/screens_services.h"
#include "app/shell/app_start_hook.h"
#include "platform/ui/animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"

namespace screenstest {
namespace {

using app::ManualController;
using platform::ui::InputInjector;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using Mode = ManualController::tMode;

// Injected touches and registered templates are reached through static calls and would outlive a
// test. SetUp therefore clears the injector, and TearDown clears both before the base fixture goes
// down.
class ManualTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    InputInjector::Clear();
    app::RegisterManualTemplates();
    canvas = platform::ui::CreateCanvas("Canvas")->gameObject();
  }
  void TearDown() override {
    InputInjector::Clear();
    platform::ui::Templates::Clear();
    ScreensTest::TearDown();
  }

  // Builds a new manual on the shared canvas and takes it past the brush choice. The choice panel
  // has to show after ShowManual and one frame, and go as soon as SelectMode returns.
  ManualController* Open(Mode mode) {
    ManualController* m = app::CreateManualController(canvas);
    m->ShowManual();
    Frame();
    EXPECT_TRUE(m->modeSelect->ActiveSelf());
    m->SelectMode(static_cast<int>(mode));
    EXPECT_FALSE(m->modeSelect->ActiveSelf());
    return m;
  }
  // Plays queued gestures at 60 frames a second until the injector is idle. The limit of 30
  // frames, half a second, keeps a gesture that never finishes from hanging the test. One more
  // frame gives the controller a turn after the last event.
  void RunInput() {
    for (int i = 0; i < 30 && !InputInjector::Idle(); ++i) Frame(1.0 / 60);
    Frame(1.0 / 60);
  }

  GameObject* canvas = nullptr;
};

TEST_F(ManualTest, PagesOfBothBrushesAndTheirLastPageCloses) {
  struct Case {
    Mode mode;
    int pages;
    std::string prefix;
  } cases[] = {{Mode::GEN, 6, "_OndaviManual_GEN"}, {Mode::PULSAR, 5, "_OndaviManual_PULSAR"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    // Closing the manual on the first pass leaves ViewedOndaviManual set. Unless the preferences
    // are wiped, the second pass would fail its check that the key is absent while pages are still
    // being turned.
    PlayerPrefs::DeleteAll();
    ManualController* m = Open(c.mode);
    ASSERT_EQ(static_cast<int>(m->manualText.size()), c.pages);
    m->MoveStep(false);  // nothing below the first page
    EXPECT_EQ(m->CurrentPage(), 0);
    for (int p = 0; p < c.pages; ++p) {
      EXPECT_EQ(m->CurrentPage(), p);
      EXPECT_EQ(m->stepHeaderRich->GetText(), c.prefix + "_Step" + std::to_string(p + 1) + "_Header");
      EXPECT_EQ(m->stepProgressRich->GetText(), "_OndaviManual_Step " + std::to_string(p + 1) +
                                                    " _OndaviManual_Of " + std::to_string(c.pages));
      EXPECT_EQ(m->stepImage->SpriteName(),
                "Manual_" + ManualController::ModeName(c.mode) + "_Step" + std::to_string(p + 1));
      const Vector2 box = RectTransform::Of(m->textboxObj.Get())->sizeDelta;
      EXPECT_EQ(box.y, p == 1 ? 650.0f : 450.0f) << "page " << p;
      EXPECT_EQ(m->m_leftArrow->Interactable(), p > 0);
      EXPECT_FALSE(PlayerPrefs::HasKey("ViewedOndaviManual"));
      // On the last pass, p = 5 for GEN and p = 4 for PULSAR, there is no page left to turn to, so
      // this call closes the manual and records it as viewed.
      m->MoveStep(true);
    }
    EXPECT_FALSE(m->gameObject()->ActiveSelf());
    EXPECT_EQ(PlayerPrefs::GetInt("ViewedOndaviManual"), 1);
  }
}

TEST_F(ManualTest, PageTextsJoinTheirKeys) {
  ManualController* m = Open(Mode::GEN);
  EXPECT_EQ(m->manualText[1],
            "1) _OndaviManual_GEN_Step2_Text_1\n\n2) _OndaviManual_GEN_Step2_Text_2\n\n3) "
            "_OndaviManual_GEN_Step2_Text_3\n\n_OndaviManual_GEN_Step2_Text_4");
  EXPECT_EQ(m->manualText[5], "_OndaviManual_GEN_Step6_Text_1\n\n_OndaviManual_GEN_Step6_Text_2");
  // Choosing the other brush on a manual that is already open refills manualText and the visible
  // slide.
  m->SelectMode(1);
  EXPECT_EQ(m->manualText[1],
            "1) _OndaviManual_PULSAR_Step2_Text_1\n\n2) _OndaviManual_PULSAR_Step2_Text_2\n\n3) "
            "_OndaviManual_PULSAR_Step2_Text_3");
  EXPECT_EQ(m->manualText[4],
            "_OndaviManual_PULSAR_Step5_Text_1\n\n_OndaviManual_PULSAR_Step5_Text_2\n\n_OndaviManual_PULSAR_"
            "Step5_Text_3");
  EXPECT_EQ(m->slideTextRich->GetText(), "_OndaviManual_PULSAR_Step1_Text");
}

TEST_F(ManualTest, SlowDragNeverPagesAndAFlickPagesOnceUntilTheFingersLift) {
  ManualController* m = Open(Mode::GEN);
  // 600 pixels to the left, 50 a frame.
  InputInjector::Drag({900, 900}, {300, 900}, 12);
  RunInput();
  // At 60 frames a second, 50 pixels a frame is 3000 pixels a second, which does not page although
  // the finger covers 600 pixels. The flick below pages with steps of 300, so what counts is
  // speed, not distance.
  EXPECT_EQ(m->CurrentPage(), 0);

  // A flick of 300 pixels in one frame, the finger staying down and moving fast again.
  InputInjector::TouchDown(0, {900, 900});
  InputInjector::TouchMove(0, {600, 900});
  // These further moves are as fast as the first, 300 pixels each, and would take the manual to
  // page 3 if each one counted. One touch may page only once, so the page must be 1 while the
  // finger is still down.
  InputInjector::TouchMove(0, {300, 900});
  InputInjector::TouchMove(0, {0, 900});
  for (int i = 0; i < 5; ++i) Frame(1.0 / 60);
  EXPECT_EQ(m->CurrentPage(), 1);
  InputInjector::TouchUp(0);
  RunInput();
  // Lifted: the next flick (to the right) goes back.
  InputInjector::Swipe({200, 900}, {800, 900}, 1);
  RunInput();
  EXPECT_EQ(m->CurrentPage(), 0);
  // To the right on the first page: nothing.
  InputInjector::Swipe({200, 900}, {800, 900}, 1);
  RunInput();
  EXPECT_EQ(m->CurrentPage(), 0);
  EXPECT_TRUE(m->gameObject()->ActiveSelf());

  // To the left on the last page closes the manual.
  m->SetCurrentPage(5);
  InputInjector::Swipe({800, 900}, {200, 900}, 1);
  RunInput();
  EXPECT_FALSE(m->gameObject()->ActiveSelf());
  EXPECT_EQ(PlayerPrefs::GetInt("ViewedOndaviManual"), 1);
}

TEST_F(ManualTest, OpeningAgainWaitsAtTheChoiceWithoutPaging) {
  ManualController* m = Open(Mode::PULSAR);
  for (int p = 0; p < 5; ++p) m->MoveStep(true);
  ASSERT_FALSE(m->gameObject()->ActiveSelf());
  m->ShowManual();
  Frame();
  EXPECT_TRUE(m->gameObject()->ActiveSelf());
  EXPECT_TRUE(m->modeSelect->ActiveSelf());
  EXPECT_EQ(m->optionLabel_GenRich->GetText(), "_OndaviManual_ModeSelect_DeviceLabel_GEN");
  InputInjector::Swipe({800, 900}, {200, 900}, 1);
  // The brush choice is showing, so the flick must be ignored. Had it been taken as a page turn
  // from the last page, it would have closed the manual again.
  RunInput();
  EXPECT_TRUE(m->gameObject()->ActiveSelf());
}

TEST_F(ManualTest, LandscapeEditionPlacesPictureBesideText) {
  shell->app = app::gseam::AppType::CAROUSEL;
  ManualController* m = app::CreateManualController(canvas);
  m->ShowManual();
  EXPECT_EQ(m->imageRect->anchoredPosition.x, -490.0f);
  EXPECT_EQ(m->textboxRect->anchoredPosition.x, 490.0f);
  // 1920 - (820 + 120 + 820 + 80) - 60 = 20: the picture shrinks to a square of that side,
  // and the large box falls back to the normal one.
  EXPECT_FLOAT_EQ(m->maxContentHeight, 20.0f);
  EXPECT_EQ(m->imageRect->sizeDelta.x, 20.0f);
  EXPECT_EQ(m->largeTextWindow.y, 450.0f);
  EXPECT_EQ(RectTransform::Of(m->optionButton_Gen.Get())->sizeDelta.x, 500.0f);
}

TEST_F(ManualTest, TheFirstUseTipOpensThePagedManual) {
  app::RegisterAdvertTemplates();
  app::AdvertManager* adverts = app::CreateAdvertManager(canvas);
  GameObject* tip = adverts->OndaviTipPanel.Get();
  tip->SetActive(true);
  ASSERT_TRUE(tip->FindChild("TipBox/TipOpenManual")->GetComponent<platform::ui::Button>()->Click());
  EXPECT_FALSE(tip->ActiveSelf());
  auto* manual = canvas->GetComponentInChildren<ManualController>(true);
  ASSERT_NE(manual, nullptr);
  EXPECT_TRUE(manual->gameObject()->ActiveSelf());
  EXPECT_TRUE(manual->modeSelect->ActiveSelf());
  EXPECT_EQ(manual->gameObject()->GetSiblingIndex(), canvas->ChildCount() - 1);
}

// ---------------------------------------------------------------- animated manual

// Answers the family app's "StartGamesMenu", which the log-in gate's last step sends upwards.
class MenuHost : public Behaviour {
 public:
  int starts = 0;

 protected:
  void Awake() override {
    RegisterMessage("StartGamesMenu", [this](const Value&) { ++starts; });
  }
};

class AnimatedManualTest : public ManualTest {
 protected:
  void SetUp() override {
    ManualTest::SetUp();
    app::AppStartHook::ResetForTesting();
    Application::SetProductName(app::AppStartHook::ProductNameFor(app::AppStartHook::AppType::ONDAVIAPP));
    shell->app = app::gseam::AppType::ONDAVIAPP;
    // The manual keeps the screen awake while it runs, and the end of the tap-through test expects
    // this value back.
    shell->screenTimeout = 30;
    GameObject* hostObject = GameObject::Create("AppManager");
    host = hostObject->AddComponent<MenuHost>();
    // The canvas must be a child of the host object: the last log-in step sends its message
    // upwards, and MenuHost sits above.
    app::StartLogin::UICanvas = ObjectRef<GameObject>(GameObject::Create("UICanvas", hostObject));
    manual = platform::ui::Instantiate("UI_Resources/OndaviManual");
    logic = dynamic_cast<app::MD_Logic*>(app::DeviceManualSeam().FindManualLogic(*manual));
  }
  void TearDown() override {
    app::StartLogin::ResetForTesting();
    app::AppStartHook::ResetForTesting();
    Application::ResetToDefaults();
    ManualTest::TearDown();
  }
  // Advances in frames of 0.05 seconds. The small margin absorbs rounding in the running sum, so
  // Run(0.2) gives exactly 4 frames and not a fifth.
  void Run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.05) Frame(0.05);
  }
  // Taps the centre of an active object, given by its path below the manual. The frames run here,
  // at most 10, also count towards the manual's own timing. A failed assertion leaves only this
  // helper, and the calling test goes on.
  void TapOn(const std::string& path) {
    GameObject* target = manual->FindChild(path);
    ASSERT_TRUE(target && target->ActiveInHierarchy()) << path;
    InputInjector::Tap(RectTransform::Of(target)->WorldRect().center());
    for (int i = 0; i < 10 && !InputInjector::Idle(); ++i) Frame(0.05);
  }
  // The animator's own counter: 0 after a replay, 1 once a brush is chosen, then one more for each
  // tap that counts.
  int Step() { return logic->anim->GetInteger("OrderCounter"); }
  std::string State() { return logic->anim->CurrentStateName(); }

  MenuHost* host = nullptr;
  GameObject* manual = nullptr;
  app::MD_Logic* logic = nullptr;
};

TEST_F(AnimatedManualTest, TapsThroughToTheEndWhichTakesTheLogInOn) {
  ASSERT_NE(logic, nullptr);
  Frame();
  EXPECT_EQ(Screen::SleepTimeout(), Screen::kNeverSleep);
  EXPECT_EQ(logic->chooseBrushText->GetText(), "_OndaviManual_ModeSelect_Header");
  EXPECT_EQ(logic->endButtonText->GetText(), "_OndaviManual_EndButton");
  EXPECT_FALSE(shell->Calls("HideLoadingLayer").empty());

  Run(2.2);
  ASSERT_EQ(State(), "ChooseBrush");
  TapOn("MascotManual/ChoosePage/SonicButton");
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(logic->anim->GetBool("IsSonic"));
  EXPECT_EQ(logic->BrushImageFront->SpriteName(), "Manual_SonicBrush_Front");
  Run(0.2);
  EXPECT_EQ(logic->framedHeader->GetText(), "_OndaviManual_Title_Charge");

  // Two taps half a second apart advance once.
  Run(1.0);
  TapOn("MascotManual/TapArea");
  Run(0.4);
  TapOn("MascotManual/TapArea");
  EXPECT_EQ(Step(), 2);
  Run(0.2);
  EXPECT_EQ(State(), "SonicMode");
  EXPECT_EQ(logic->framedHeader->GetText(), "_OndaviManual_PULSAR_Step4_Header");
  // A full second lets the pause after a counted tap run out. The second tap above, 0.4 seconds
  // and a few frames after the first, came too early and was dropped.
  Run(1.0);
  // A tap on a picture goes through to the tap area.
  TapOn("MascotManual/Artwork/Mascot");
  EXPECT_EQ(Step(), 3);
  Run(1.2);
  EXPECT_EQ(State(), "Finish");
  // Reaching the end page is not enough: the log-in must not go on, nor the viewed flag be
  // written, before the end button is tapped.
  EXPECT_EQ(host->starts, 0);
  EXPECT_FALSE(PlayerPrefs::HasKey("ViewedOndaviManual"));

  TapOn("MascotManual/EndPage/EndButton");
  Run(1.5);
  EXPECT_EQ(host->starts, 1);
  EXPECT_EQ(PlayerPrefs::GetInt("ViewedOndaviManual"), 1);
  EXPECT_EQ(Screen::SleepTimeout(), 30);
  EXPECT_FALSE(manual->ActiveSelf());
}

TEST_F(AnimatedManualTest, ReplayAndHeaders) {
  Frame();
  logic->ChooseBrushType(false);
  EXPECT_EQ(logic->BrushImageBack->SpriteName(), "Manual_GenBrush_Back");
  logic->ChangeFramedHeader(1);
  EXPECT_EQ(logic->framedHeader->GetText(), "_OndaviManual_GEN_Step3_Header");
  logic->ChangeFramedHeader(7);
  EXPECT_EQ(logic->framedHeader->GetText(), "_OndaviManual_GEN_Step3_Header");
  logic->ReplayAnimation();
  EXPECT_EQ(Step(), 0);
  Run(0.1);
  EXPECT_EQ(State(), "Intro");
}

// ---------------------------------------------------------------- artwork scaling

TEST_F(ManualTest, ArtworkScaleFollowsTheScreenAndTheZoomFlags) {
  // Each flag permits one direction: shrinking needs allowZoomOut and enlarging needs allowZoomIn,
  // otherwise the factor is 1. At the clamp the change is 0.22, giving 1 + 0.22 = 1.22, or 1 -
  // 0.22 = 0.78 when shrinkOnLandscape turns it round.
  struct Case {
    int width, height;
    bool zoomIn, zoomOut, shrink;
    float f;
  } cases[] = {
      {1080, 1920, true, true, false, 0.91f},   // 840 pixels taller than wide
      {1080, 1920, true, false, false, 1.0f},   // zoom-in only: no shrinking
      {1080, 1920, false, true, false, 0.91f},  // zoom-out only
      {1080, 1920, false, false, false, 1.0f},  // neither
      {1920, 1080, true, true, false, 1.22f},   // landscape: clamped to +1
      {1920, 1080, false, true, false, 1.0f},
      {1920, 1080, true, true, true, 0.78f},  // a landscape canvas flips the sign
      {1080, 1560, true, true, false, 1.0f},  // 480 taller: d = 0
  };
  GameObject* idle = GameObject::Create("Idle");
  idle->SetActive(false);
  auto* scaling = idle->AddComponent<app::MDResolutionHelper>();
  for (const Case& c : cases) {
    scaling->allowZoomIn = c.zoomIn;
    scaling->allowZoomOut = c.zoomOut;
    scaling->shrinkOnLandscape = c.shrink;
    EXPECT_NEAR(scaling->ScaleFactor(c.width, c.height, true), c.f, 1e-4) << c.width << "x" << c.height;
  }

  Screen::SetSize(1080, 1920);
  GameObject* art = platform::ui::CreateUIObject("Art", canvas);
  GameObject* label = platform::ui::CreateUIObject("Label", art);
  auto* helper = art->AddComponent<app::MDResolutionHelper>();
  // The list has to be filled before the frame below, since that is when the helper applies the
  // scale.
  helper->ignoreZoomChildren.emplace_back(platform::ui::Transform::Of(label));
  Frame();
  EXPECT_NEAR(platform::ui::Transform::Of(art)->LocalScale().x, 0.91f, 1e-4);
  // An ignored child gets the inverse scale, 1 / 0.91 or about 1.099, so that parent and child
  // multiply to 1 and the label keeps its size.
  EXPECT_NEAR(platform::ui::Transform::Of(label)->LocalScale().y, 1 / 0.91f, 1e-4);
  helper->SelfDisable();
  EXPECT_FALSE(art->ActiveSelf());
  // The screen size is static state and would otherwise carry over past this test.
  Screen::ResetToDefaults();
}

}  // namespace
}  // namespace screenstest
