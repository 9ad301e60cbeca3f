// The guided tour's layer as the global UI layer creates it in ONDAVIAPP: hidden when it
// starts, a queue of explanations tapped through, the hole kept or dropped, the pointer below
// the hole and its bounce, the window's default size, the presets, and one step drawn.

#include <filesystem>
#include <memory>

#include "app/shell/boot_scenes.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/tool_tip_system.h"
#include "app/shell/ui_animator.h"
#include "platform/render/renderer.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::GlobalUIController;
using app::ToolTipSystem;
using platform::engine::GameObject;
using platform::ui::Rect;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using Shape = ToolTipSystem::maskShape;
using Config = ToolTipSystem::ToolTipConfig;

// Fixture that builds a fresh layer for each test and reads the tour from the static
// GlobalUIController::tooltipUI. The tests then either call the tour's methods directly or tap its
// window through injected input.
class TourTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    // The layer is built with the same 1080 x 1920, so one layout unit is one pixel. The drawing
    // test at the end depends on this when it turns anchored positions into pixel coordinates.
    platform::engine::Screen::SetSize(1080, 1920);
    UseEdition(AppType::ONDAVIAPP);
    boot = GameObject::Create("RegionLoader");
    layer = app::BuildGlobalUILayer(boot, {1080, 1920});
    layer->InitialiseGlobalUILayer();
    // One frame passes between initialising the layer and the first look at the tour.
    Frame();
    tour = GlobalUIController::tooltipUI.Get();
    // A failure here stops the test body when the framework calls SetUp. In a test that calls
    // SetUp itself, it only leaves this function and the test goes on.
    ASSERT_NE(tour, nullptr);
    screen = GameObject::Create("HomeScreen");
  }
  // Injected input and the screen size are global and outlive the objects, so both are put back
  // before the base class tears down.
  void TearDown() override {
    platform::ui::InputInjector::Clear();
    platform::engine::Screen::ResetToDefaults();
    ShellEnv::TearDown();
  }
  // Makes one explanation with its window at (0, -400). The hole's x and y are its centre, not a
  // corner: {100, 200, 220, 180} puts a 220 x 180 hole at anchored position (100, 200).
  Config Step(const std::string& text, Rect hole, bool pointer = true, Shape shape = Shape::CIRCLE,
              Vector2 window = {700, 300}) {
    return Config(text, {0, -400}, window, pointer, hole, shape, screen, "TourDone");
  }
  // Each call makes a new shared list. That matters because the tour tells lists apart by
  // identity, so equal steps in a new list count as a new tour.
  static ToolTipSystem::ToolTipSet Set(std::initializer_list<Config> steps) {
    return std::make_shared<std::vector<Config>>(steps);
  }
  // Looks at the whole parent chain, so a part that is switched on under a parent that is off
  // counts as not shown. Tests that want a part's own switch ask ActiveSelf instead.
  bool Shown(const platform::engine::Component* c) { return c->gameObject()->ActiveInHierarchy(); }
  bool WindowShown() { return Shown(tour->tutorialWindow.Get()); }
  bool CutoutShown() { return Shown(tour->cutoutMask.Get()); }
  bool PointerShown() { return Shown(tour->pointer.Get()); }
  std::string Text() { return tour->tutorialWindow->Body()->GetText(); }
  RectTransform* Cutout() { return RectTransform::Of(tour->cutoutMask.Get()); }
  RectTransform* Pointer() { return RectTransform::Of(tour->pointer.Get()); }
  // A finger on the window's panel.
  void TapWindow() {
    // The tap goes to the centre of the inner panel, wherever the current step has placed it, so
    // this works for each window size and position.
    platform::ui::InputInjector::Tap(tour->windowTransform->WorldRect().center());
    Frame();
    Frame();
  }

  // All four are set again by each SetUp. A pointer copied from them before a TearDown must not be
  // used after it.
  GameObject* boot = nullptr;
  GameObject* screen = nullptr;
  GlobalUIController* layer = nullptr;
  ToolTipSystem* tour = nullptr;
};

TEST_F(TourTest, TheLayerStartsWithEveryPartHidden) {
  EXPECT_EQ(tour->gameObject()->Parent(), boot);
  EXPECT_FALSE(Shown(tour->blackoutMask.Get()));
  EXPECT_FALSE(CutoutShown());
  EXPECT_FALSE(WindowShown());
  EXPECT_FALSE(PointerShown());
  EXPECT_FALSE(tour->tooltipCamera->gameObject()->ActiveSelf());
  ASSERT_TRUE(tour->windowTransform);
  // windowTransform is the panel inside the window, not the window's own object. Sizes and
  // positions below are read from this panel.
  EXPECT_EQ(tour->windowTransform->gameObject()->Name(), "Panel");
  EXPECT_EQ(tour->cutoutTransform.Get(), Cutout());
  EXPECT_FALSE(tour->toolTipActive);
  // Nothing starts a tour: frames later it is still hidden.
  Frame();
  EXPECT_FALSE(WindowShown());
}

// Follows the queue from three entries to two to one. A tap on the last one closes the window and
// pointer.
TEST_F(TourTest, ThreeExplanationsAreTappedThroughThenTheWindowAndPointerClose) {
  auto steps = Set({Step("Connect your brush.", {0, 600, 240, 240}),
                    Step("Your profiles.", {-300, 100, 200, 200}, true, Shape::SQUARE),
                    Step("Start brushing!", {0, -200, 300, 120})});
  tour->ShowTooltip(steps);
  Frame();
  // Shared pointers compare by address, so this proves that the tour keeps the caller's list
  // itself and not a copy.
  EXPECT_EQ(tour->toolTipQueue, steps);
  EXPECT_EQ(tour->callbackFunction, "TourDone");
  EXPECT_EQ(tour->callbackObj.Get(), screen);
  EXPECT_TRUE(tour->toolTipActive);
  EXPECT_TRUE(WindowShown());
  EXPECT_TRUE(Shown(tour->blackoutMask.Get()));
  EXPECT_TRUE(CutoutShown());
  EXPECT_TRUE(PointerShown());
  EXPECT_FALSE(Shown(tour->tickIcon.Get()));
  EXPECT_EQ(Text(), "Connect your brush.");
  // The sprite and its drawing type change together: circle with Simple, square with Sliced. The
  // second step checks that both have switched.
  EXPECT_EQ(tour->cutoutMask->GetSprite(), tour->circleMask);
  EXPECT_EQ(tour->cutoutMask->type, platform::ui::Image::Type::Simple);

  TapWindow();
  EXPECT_EQ(Text(), "Your profiles.");
  EXPECT_TRUE(WindowShown());
  EXPECT_EQ(tour->toolTipQueue->size(), 2u);
  EXPECT_EQ(tour->cutoutMask->GetSprite(), tour->squareMask);
  EXPECT_EQ(tour->cutoutMask->type, platform::ui::Image::Type::Sliced);
  EXPECT_EQ(Cutout()->anchoredPosition, Vector2(-300, 100));

  TapWindow();
  EXPECT_EQ(Text(), "Start brushing!");
  // Holding a reference keeps the list alive after the tour closes, so the very same list can be
  // handed back below.
  const ToolTipSystem::ToolTipSet last = tour->toolTipQueue;
  ASSERT_EQ(last->size(), 1u);

  TapWindow();
  EXPECT_FALSE(WindowShown());
  EXPECT_FALSE(PointerShown());
  EXPECT_FALSE(tour->tooltipCamera->gameObject()->ActiveSelf());  // nothing of the layer shows
  EXPECT_FALSE(tour->toolTipActive);
  // Blackout and cut-out keep their state behind the camera that is off.
  EXPECT_TRUE(tour->blackoutMask->gameObject()->ActiveSelf());
  // The last explanation's list is still the queue: showing it again does nothing.
  tour->ShowTooltip(last);
  // The tour is inactive by now, so the refusal comes from the list being the same one and not
  // from a tour still running.
  EXPECT_FALSE(WindowShown());
  // The same screen's tour as a new list shows again.
  tour->ShowTooltip(Set({Step("Again.", {0, 0, 100, 100})}));
  EXPECT_TRUE(WindowShown());
  EXPECT_EQ(Text(), "Again.");
}

// A zero hole means "leave the hole as it was". Only a tour that has never had a hole can show the
// second case, so each case gets a newly built layer.
TEST_F(TourTest, AHoleOfSizeZeroKeepsTheLastHoleAndAsTheFirstEverShowsNone) {
  struct Case {
    const char* name;
    bool sizedBefore;
    bool cutout;
  } cases[] = {{"after a sized hole", true, true}, {"as the first ever", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so the loop tears down first. The framework's own
    // TearDown then closes the layer of the last case.
    TearDown();
    SetUp();
    if (c.sizedBefore) {
      tour->ShowTooltip(Set({Step("First.", {100, 200, 220, 180})}));
      tour->DismissTutorial();
    }
    tour->ShowTooltip(Set({Step("Same place.", {0, 0, 0, 0})}));
    EXPECT_EQ(CutoutShown(), c.cutout);
    EXPECT_EQ(PointerShown(), c.cutout);
    // The flag says that the step asked for a pointer, not that one is visible: it is true even in
    // the case where no hole exists and the pointer stays hidden.
    EXPECT_TRUE(tour->isPointerActive);
    if (c.cutout) {
      // These are the first step's values. The zeros of the second step were not written to the
      // cut-out.
      EXPECT_EQ(Cutout()->anchoredPosition, Vector2(100, 200));
      EXPECT_EQ(Cutout()->sizeDelta, Vector2(220, 180));
    }
    EXPECT_TRUE(WindowShown());
  }
}

TEST_F(TourTest, ShapeNoneShowsNoHoleButThePointerBelowItsRectangle) {
  tour->ShowTooltip(Set({Step("Look here.", {50, 300, 400, 200}, true, Shape::NONE)}));
  EXPECT_FALSE(CutoutShown());
  EXPECT_EQ(tour->cutoutMask->GetSprite(), tour->squareMask);
  ASSERT_TRUE(PointerShown());
  // Centre 300 less half the height, 100, gives the rectangle's lower edge at 200. The pointer's
  // centre lies half its own height below that, so its top touches the edge.
  EXPECT_EQ(Pointer()->anchoredPosition, Vector2(50, 300 - 100 - Pointer()->Size().y / 2));
  EXPECT_NEAR(Pointer()->LocalEulerAngles().z, 270, 0.01);
  // Without a pointer an active pointer goes.
  tour->ShowTooltip(Set({Step("No pointer.", {50, 300, 400, 200}, false)}));
  EXPECT_FALSE(PointerShown());
  EXPECT_FALSE(tour->isPointerActive);
}

TEST_F(TourTest, AWindowOfSizeZeroIs500By500WithItsTextFittedInside) {
  tour->ShowTooltip(Set({Step("Small.", {0, 0, 100, 100}, true, Shape::CIRCLE, {0, 0})}));
  EXPECT_EQ(tour->windowTransform->sizeDelta, Vector2(500, 500));
  EXPECT_EQ(tour->windowTransform->anchoredPosition, Vector2(0, -400));
  // The text area is 100 units smaller than the 500 x 500 panel in both directions.
  EXPECT_EQ(RectTransform::Of(tour->tutorialWindow->Body())->Size(), Vector2(400, 400));
  EXPECT_FALSE(tour->tutorialWindow->allowSelfExit);
  tour->ShowTooltip(Set({Step("Wide.", {0, 0, 100, 100}, true, Shape::CIRCLE, {900, 320})}));
  // An explicit size replaces the default left by the step before.
  EXPECT_EQ(tour->windowTransform->sizeDelta, Vector2(900, 320));
}

TEST_F(TourTest, ThePointerBouncesUpOnceASecondAndTheNextStepLeavesTheRunningBounce) {
  tour->ShowTooltip(Set({Step("One.", {0, 400, 200, 200}), Step("Two.", {300, -100, 200, 200})}));
  const Vector2 start = Pointer()->anchoredPosition;
  // 400 - 100 - 55 = 245, where 55 is half the pointer's height.
  EXPECT_EQ(start, Vector2(0, 400 - 100 - 55));
  float highest = start.y;
  // Ten frames of 0.05 s cover the first half second. The highest point is gathered over all of
  // them, so the check doesn't depend on which frame reaches the top, near 270.
  for (int i = 0; i < 10; ++i) {
    Frame(0.05);
    highest = std::max(highest, Pointer()->anchoredPosition.y);
    EXPECT_EQ(Pointer()->anchoredPosition.x, start.x);
  }
  EXPECT_NEAR(highest, start.y + 25, 0.5);  // up 25 units at half a second
  // The next explanation hides and shows the pointer within one tap: the running bounce goes
  // on from where it started, the new one is refused.
  tour->ButtonDismissTutorial();
  EXPECT_EQ(Text(), "Two.");
  // Straight after the tap the pointer is at its new place, y = -255. The next frame's bounce step
  // then moves it back to the old x of 0.
  EXPECT_EQ(Pointer()->anchoredPosition, Vector2(300, -100 - 100 - 55));
  Frame(0.05);
  EXPECT_NEAR(Pointer()->anchoredPosition.x, start.x, 0.01);
  // One entry proves that the second bounce was not added beside the first.
  EXPECT_EQ(app::UIAnimator::instance->bounceObjects.size(), 1u);
  // Closing the tour ends the bounce and puts the pointer back at its start.
  tour->ButtonDismissTutorial();
  Frame();
  EXPECT_TRUE(app::UIAnimator::instance->bounceObjects.empty());
}

// The cases run one after another on the same tour without hiding it, so each preset has to
// overwrite what the one before left. Preset 6, for example, must turn the pointer back from
// preset 1's 180 degrees.
TEST_F(TourTest, PresetsPlaceTheHoleWindowAndPointer) {
  struct Case {
    int id;
    // The anchor is shared by the hole and the pointer, and their positions are offsets from it:
    // (1, 1) with (-190, -170) lies inward from the upper right corner. The window has its own
    // position.
    Vector2 anchor, position, size, window, pointer;
    float pointerY;
    bool square;
  } cases[] = {
      {0, {0.5f, 1}, {0, -165}, {240, 240}, {0, -100}, {250, -162}, 0, false},
      {1, {1, 1}, {-190, -170}, {200, 200}, {0, 0}, {-410, -162}, 180, false},
      {6, {0, 1}, {275, -145}, {495, 120}, {-480, 0}, {-333, -162}, 0, true},
      {7, {0.5f, 0.5f}, {0, 400}, {820, 270}, {-580, -90}, {-520, 420}, 180, true},
      {13, {0.5f, 1}, {0, -592}, {240, 240}, {-480, 0}, {220, -580}, 0, false},
      {17, {0.5f, 0.5f}, {-500, 155}, {320, 320}, {480, 0}, {-240, 155}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    tour->SetupToolTip(c.id);
    EXPECT_TRUE(tour->clickable);
    // These checks read each part's own switch and say nothing about its parents.
    EXPECT_TRUE(tour->blackoutMask->gameObject()->ActiveSelf());
    EXPECT_TRUE(tour->tutorialWindow->gameObject()->ActiveSelf());
    EXPECT_TRUE(tour->cutoutMask->gameObject()->ActiveSelf());
    EXPECT_EQ(Cutout()->anchorMin, c.anchor);
    EXPECT_EQ(Cutout()->anchorMax, c.anchor);
    EXPECT_EQ(Cutout()->anchoredPosition, c.position);
    EXPECT_EQ(Cutout()->sizeDelta, c.size);
    EXPECT_EQ(tour->windowTransform->anchoredPosition, c.window);
    EXPECT_EQ(Pointer()->anchorMin, c.anchor);
    EXPECT_EQ(Pointer()->anchoredPosition, c.pointer);
    EXPECT_NEAR(Pointer()->LocalEulerAngles().y, c.pointerY, 0.01);
    EXPECT_EQ(tour->cutoutMask->GetSprite(), c.square ? tour->squareMask : tour->circleMask);
  }
  EXPECT_EQ(tour->parentsAppsStatsLayout.cutoutAnchorMin, Vector2(1, 0));
  // With the anchor at the lower right corner, this is 190 units to the left and 170 up, the
  // vertical mirror of preset 1.
  EXPECT_EQ(tour->parentsAppsStatsLayout.cutoutPosition, Vector2(-190, 170));
  // Numbers outside the table show nothing.
  tour->HideAll();
  // These are the numbers just outside both ends, as 0 and 17 are accepted. Without the HideAll
  // before the loop, the window of preset 17 would still be on.
  for (int id : {-1, 18}) {
    tour->SetupToolTip(id);
    EXPECT_FALSE(tour->tutorialWindow->gameObject()->ActiveSelf());
  }
}

TEST_F(TourTest, AnEmptyListShowsNothingAndTriggerResetsTheScaleAndCloses) {
  tour->ShowTooltip(Set({}));
  tour->ShowTooltip(nullptr);
  EXPECT_FALSE(WindowShown());
  EXPECT_FALSE(tour->toolTipActive);
  // The queue is dereferenced after the null call, so it must still point to a list, here an empty
  // one.
  EXPECT_TRUE(tour->toolTipQueue->empty());

  tour->ShowTooltip(Set({Step("One.", {0, 0, 100, 100})}));
  // Swapped to landscape so that the reset by TriggerTutorial can be seen.
  tour->ttScaler->referenceResolution = {1920, 1080};
  tour->TriggerTutorial(3, true);
  EXPECT_EQ(tour->ttScaler->referenceResolution, tour->defaultScaleRes);
  EXPECT_TRUE(tour->isGlobalTutorial);
  // The trigger closes the window that was open and doesn't open one for the number it was given.
  EXPECT_FALSE(WindowShown());
  tour->ForceDismiss();
  tour->CustomDelete();  // no other layer registered: it stays
  Frame();
  // The frame before this gives a deferred destruction time to happen, so a reference that still
  // holds means the tour was really kept.
  EXPECT_TRUE(GlobalUIController::tooltipUI);
}

TEST_F(TourTest, OneStepDrawnWithItsHoleInTheBlackout) {
  // A light home screen under the tour.
  platform::ui::Canvas* home = platform::ui::CreateCanvas("Home", {1080, 1920}, 0, 0);
  platform::ui::CreatePanel("Background", home->gameObject(), platform::ui::Color(0.85f, 0.93f, 1, 1));
  platform::ui::CreateButton("ConnectButton", home->gameObject(), "Connect", {220, 220});
  RectTransform::Of(home->gameObject()->FindChild("ConnectButton"))->anchoredPosition = {0, 500};
  tour->ShowTooltip(Set({Step("Tap here to connect your brush.", {0, 500, 260, 260}, true, Shape::CIRCLE,
                              {800, 300})}));
  Frame();
  platform::render::Renderer renderer;
  // The frame has to be drawn first: the screenshot and the pixel reads below look at its result.
  renderer.RenderFrame();
  const std::filesystem::path dir = std::filesystem::path(ONDAVI_BINARY_DIR) / "tour_shots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(renderer.Screenshot((dir / "ONDAVIAPP_tour_step.png").string()));
  auto dark = renderer.ScreenPixel(60, 1800);  // the blackout
  // The hole is 260 wide, so its radius is 130, and a point 100 to the right of the centre is
  // still inside the circle.
  auto hole = renderer.ScreenPixel(540 + 100, 960 + 500);  // inside the hole, off its centre
  auto window = renderer.ScreenPixel(540 + 300, 960 - 400);
  // Blue is the channel to test because the background's blue is 1, so the value read is directly
  // the share of light left.
  EXPECT_LT(dark.b, 0.35f);  // the light screen dimmed to under a third
  // Compares brightness as a sum with a margin of 0.1, so the test doesn't depend on the exact
  // colour of the button under the hole.
  EXPECT_GT(hole.r + hole.g + hole.b, dark.r + dark.g + dark.b + 0.1f);
  EXPECT_GT(window.r, 0.9f);
}

}  // namespace
}  // namespace shelltest
