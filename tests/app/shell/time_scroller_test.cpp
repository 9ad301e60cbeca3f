// The duration drum: its start-up, the snap-angle search, clamping, dragging, inertia and
// snapping on the manual clock (frames of 1/16 s), the value it answers, and a drawn screen
// that is dragged by injected touches.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/ui_time_scroller.h"
#include "platform/render/renderer.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::UITimeScroller;
using platform::engine::GameObject;
using platform::ui::InputInjector;
using platform::ui::TextLabel;
using platform::ui::Transform;

constexpr double kFrame = 0.0625;

class TimeScrollerTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    InputInjector::Clear();
    chronos = std::make_shared<app::FakeChronos>();
    app::GameSeams seams;
    seams.chronos = chronos;
    app::InstallGameSeams(seams);
    canvas = platform::ui::CreateCanvas("Canvas")->gameObject();
    platform::ui::CreatePanel("Background", canvas, {0.06f, 0.16f, 0.32f, 1});
  }
  void TearDown() override {
    InputInjector::Clear();
    ShellEnv::TearDown();
  }
  // The standard drum (5 labels over 180 degrees) from 01:00 in steps of 30 s, started.
  UITimeScroller* Drum(int start = 60, int step = 30, int sides = 5, int range = 180) {
    UITimeScroller* d = app::CreateTimeScroller(canvas, {600, 500}, start, step, sides, range);
    Frame(kFrame);
    return d;
  }
  std::string LabelText(UITimeScroller* d, int i) {
    return d->scrollObjects[i]->GetComponentInChildren<TextLabel>(true)->GetText();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame(kFrame);
  }
  // Frames until the drum rests (at most 10 s).
  void Settle(UITimeScroller* d) {
    for (int i = 0; i < 160 && !(d->reachedDesiredLerp && std::abs(d->lastTouchDeltaPrevPos) <= 0.01f); ++i)
      Frame(kFrame);
  }

  std::shared_ptr<app::FakeChronos> chronos;
  GameObject* canvas = nullptr;
};

TEST_F(TimeScrollerTest, StartUpPlacesTheLabelsAndOpensOnTheTargetTime) {
  chronos->play = 120;
  UITimeScroller* d = Drum();
  ASSERT_TRUE(d->isInitialised);
  EXPECT_FLOAT_EQ(d->angleSteps, 45);
  EXPECT_EQ(d->totalSidesWhenFull, 10);
  ASSERT_EQ(d->scrollObjects.size(), 5u);
  EXPECT_FLOAT_EQ(d->hypotenuse, -250);  // five rows of 100: half a row per label
  const char* texts[] = {"01:00", "01:30", "02:00", "02:30", "03:00"};
  for (int i = 0; i < 5; ++i) {
    Transform* t = Transform::Of(d->scrollObjects[i].Get());
    EXPECT_EQ(t->LocalRotation(), platform::ui::Quaternion::Euler(-45.0f * i, 0, 0)) << i;
    const float rad = 45.0f * i * 3.14159265f / 180;
    EXPECT_NEAR(t->LocalPosition().y, std::sin(rad) * -250, 1e-3) << i;
    EXPECT_NEAR(t->LocalPosition().z, std::cos(rad) * -250, 1e-3) << i;
    EXPECT_EQ(LabelText(d, i), texts[i]);
    EXPECT_EQ(d->scrollObjects[i]->GetComponentInChildren<TextLabel>(true)->color,
              platform::ui::Color::white());
  }
  // 120 s from 60 in steps of 30: two steps, 90 degrees; 02:00 faces the viewer.
  EXPECT_FLOAT_EQ(d->DrumAngle(), 90);
  const float labelY = Transform::Of(d->scrollObjects[2].Get())->Position().y;
  EXPECT_NEAR(labelY, Transform::Of(d->gameObject())->Position().y, 1e-2);
  EXPECT_EQ(d->RetrieveValue(), 120);
  EXPECT_EQ(d->currentSide, 2);

  // Several angles: the labels more than a quarter turn from the front are hidden.
  struct Case {
    float angle;
    bool active[5];
  } cases[] = {
      {10, {true, true, true, false, false}}, {22.5f, {true, true, true, false, false}},
      {100, {false, true, true, true, true}}, {170, {false, false, true, true, true}},
      {45, {true, true, true, true, false}},  // 02:30 faces away by exactly a quarter turn
  };
  for (const Case& c : cases) {
    d->SetDrumAngle(c.angle);
    d->DeactivateTextOnTheBack();
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(d->scrollObjects[i]->ActiveSelf(), c.active[i]) << c.angle << " " << i;
  }
}

TEST_F(TimeScrollerTest, LabelsShowMinutesAndSecondsWithTwoDigits) {
  UITimeScroller* d = Drum(59, 541, 2, 180);  // 00:59 and 10:00
  EXPECT_EQ(LabelText(d, 0), "00:59");
  EXPECT_EQ(LabelText(d, 1), "10:00");
  EXPECT_EQ(d->FormatSeconds(150), "02:30");
  EXPECT_EQ(d->FormatSeconds(0), "00:00");
  EXPECT_EQ(d->FormatSeconds(3599), "59:59");
}

TEST_F(TimeScrollerTest, TheGrownUpAppOnSceneTwoColoursTheLabelsByTheTheme) {
  UseEdition(AppType::GROWNUPAPP);
  const platform::ui::Color own{1, 0, 0, 1};
  auto firstLabelColour = [&] {
    UITimeScroller* d = app::CreateTimeScroller(canvas, {600, 500}, 60, 30);
    d->textColor = own;
    Frame(kFrame);
    return d->scrollObjects[0]->GetComponentInChildren<TextLabel>(true)->color;
  };
  EXPECT_EQ(firstLabelColour(), own);  // not on scene 2: its own colour
  engine->RegisterScene(2, "Menu", [] {});
  engine->LoadScene(2);
  canvas = platform::ui::CreateCanvas("Canvas")->gameObject();
  const app::Color c = app::GlobalUIController::ThemeColours::textColour();
  EXPECT_EQ(firstLabelColour(), platform::ui::Color(c.r, c.g, c.b, c.a));
  EXPECT_NE(firstLabelColour(), own);
}

TEST_F(TimeScrollerTest, SnapAngleSearchFindsTheNearestLabelWithTiesGoingUp) {
  UITimeScroller* d = Drum();
  struct Case {
    float angle;
    float snap;
    int side;
  } cases[] = {{0, 0, 0},     {10, 0, 0},    {22.5f, 45, 1}, {30, 45, 1},   {67.5f, 90, 2}, {100, 90, 2},
               {135, 135, 3}, {170, 180, 4}, {180, 180, 4},  {359, 360, 8},  // a full turn's steps
               {-10, 0, 0}};
  for (const Case& c : cases) {
    d->currentSide = 4;
    EXPECT_FLOAT_EQ(d->FindIdealAngleToLerpToAndSetCurrentSide(c.angle), c.snap) << c.angle;
    EXPECT_EQ(d->currentSide, c.side) << c.angle;
  }
  // Two or fewer labels per full turn: no step to search with (never a division by zero).
  for (int n : {2, 1, 0, -3}) {
    d->totalSidesWhenFull = n;
    d->currentSide = 3;
    EXPECT_FLOAT_EQ(d->FindIdealAngleToLerpToAndSetCurrentSide(77), 77) << n;
    EXPECT_EQ(d->currentSide, 3);
  }
}

TEST_F(TimeScrollerTest, ClampKeepsTheDrumBetweenItsEnds) {
  UITimeScroller* d = Drum();
  struct Case {
    float in, out;
  } cases[] = {{0, 0}, {90, 90}, {180, 180}, {181, 180}, {270, 180}, {271, 0}, {359.5f, 0}, {-20, 0}};
  for (const Case& c : cases) {
    d->SetDrumAngle(c.in);
    d->ClampRotation();
    EXPECT_FLOAT_EQ(d->DrumAngle(), c.out) << c.in;
  }
}

TEST_F(TimeScrollerTest, DragTurnsWithTheFingerClampedAt100PixelsAndStopsAtTheEnds) {
  UITimeScroller* d = Drum();  // at 90
  InputInjector::TouchDown(0, {540, 800});
  Frame(kFrame);
  ASSERT_TRUE(d->holdingScroller);
  InputInjector::TouchMove(0, {540, 820});  // 20 px: 1/16 s x 12 x 20 = 15 degrees
  Frame(kFrame);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 105);
  EXPECT_FLOAT_EQ(d->touchDeltaPrevPos, 20);
  InputInjector::TouchMove(0, {540, 970});  // 150 px turns like 100: 75 degrees, then the end
  Frame(kFrame);
  EXPECT_FLOAT_EQ(d->touchDeltaPrevPos, 100);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 180);
  InputInjector::Hold(0);  // standing still: no turn, the last speed is kept
  Frame(kFrame);
  EXPECT_FLOAT_EQ(d->touchDeltaPrevPos, 0);
  EXPECT_FLOAT_EQ(d->lastTouchDeltaPrevPos, 100);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 180);
  // Down below 0: it stops at 0.
  InputInjector::TouchMove(0, {540, 870});
  Frame(kFrame);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 105);
  InputInjector::TouchMove(0, {540, 770});
  Frame(kFrame);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 30);
  InputInjector::TouchMove(0, {540, 720});
  Frame(kFrame);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 0);
  // Released while moving down: the inertia pushes against the end, then it snaps to 0.
  InputInjector::TouchUp(0);
  Frame(kFrame);
  EXPECT_FALSE(d->holdingScroller);
  Settle(d);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 0);
  EXPECT_EQ(d->RetrieveValue(), 60);
}

TEST_F(TimeScrollerTest, InertiaDecaysByFivePerSecondThenTheDrumSnaps) {
  UITimeScroller* d = Drum();
  d->SetDrumAngle(0);
  d->lastTouchDeltaPrevPos = 4;
  float speed = 4, angle = 0;
  int frames = 0;
  while (std::abs(speed) > 0.1f) {
    Frame(kFrame);
    angle += 0.0625f * 12 * speed;
    speed = speed * (1 - 0.0625f * 5);
    ++frames;
    if (std::abs(speed) > 0.1f) {
      EXPECT_NEAR(d->lastTouchDeltaPrevPos, speed, 1e-4) << frames;
      EXPECT_NEAR(d->DrumAngle(), angle, 1e-3) << frames;
      EXPECT_TRUE(d->reachedDesiredLerp);
    }
  }
  // Within 0.1: the speed ends and snapping starts towards the nearest label.
  EXPECT_FLOAT_EQ(d->lastTouchDeltaPrevPos, 0);
  EXPECT_FALSE(d->reachedDesiredLerp);
  EXPECT_FLOAT_EQ(d->angleToLerpTo, angle < 22.5f ? 0.0f : 45.0f);
}

TEST_F(TimeScrollerTest, AReleaseWithoutMovementSnapsAtOnceBy08OfTheRestPerSecond) {
  UITimeScroller* d = Drum();
  d->SetDrumAngle(22.5f);
  d->ScrollerGrasped();
  Frame(kFrame);  // no finger on the screen: nothing moves
  d->ScrollAbandoned();
  EXPECT_FALSE(d->reachedDesiredLerp);
  EXPECT_FLOAT_EQ(d->angleToLerpTo, 45);  // halfway settles on the upper label
  float z = 22.5f;
  int frames = 0;
  while (!d->reachedDesiredLerp && frames < 400) {
    Frame(kFrame);
    z = z + (45 - z) * (0.0625f * 0.8f);
    ++frames;
    ASSERT_NEAR(d->DrumAngle(), z, 1e-3) << frames;
  }
  EXPECT_TRUE(d->reachedDesiredLerp);
  EXPECT_LE(std::abs(d->DrumAngle() - 45), 0.2f);
  EXPECT_GT(std::abs(d->DrumAngle() - 45), 0.0f);  // it rests where the last step left it
  EXPECT_EQ(d->RetrieveValue(), 90);
}

TEST_F(TimeScrollerTest, RetrieveValueAnswersTheRestingLabelWhateverValueIncludesZeroSays) {
  chronos->play = 120;
  UITimeScroller* d = Drum();
  for (bool includesZero : {false, true}) {
    d->valueIncludesZero = includesZero;
    d->SetDrumAngle(90);
    EXPECT_EQ(d->RetrieveValue(), 120) << includesZero;
    d->SetDrumAngle(130);  // during a turn: the nearest label
    EXPECT_EQ(d->RetrieveValue(), 150);
  }
  // Opening, reading and storing again keeps the time (no step added per visit).
  for (int visit = 0; visit < 3; ++visit) {
    canvas->SetActive(false);
    canvas->SetActive(true);
    chronos->Relativify(d->RetrieveValue());
  }
  EXPECT_EQ(chronos->play, 120);
}

TEST_F(TimeScrollerTest, EachLaterEnableJumpsToTheCurrentTargetTime) {
  chronos->play = 120;
  UITimeScroller* d = Drum();
  d->SetDrumAngle(30);
  d->reachedDesiredLerp = false;
  chronos->play = 180;
  canvas->SetActive(false);
  canvas->SetActive(true);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 180);
  EXPECT_TRUE(d->reachedDesiredLerp);
  EXPECT_FALSE(d->scrollObjects[0]->ActiveSelf());
  EXPECT_TRUE(d->scrollObjects[4]->ActiveSelf());
  // A target outside the labels opens at the nearer end, never wrapped round the circle.
  chronos->play = 600;
  canvas->SetActive(false);
  canvas->SetActive(true);
  EXPECT_FLOAT_EQ(d->DrumAngle(), 180);
  EXPECT_EQ(d->RetrieveValue(), 180);
}

TEST_F(TimeScrollerTest, BadShapesAreRefusedWithoutAStart) {
  UITimeScroller* d = app::CreateTimeScroller(canvas, {600, 500}, 60, 30, 1, 180);
  Frame(kFrame);
  EXPECT_FALSE(d->isInitialised);
  EXPECT_TRUE(d->scrollObjects.empty());
  EXPECT_TRUE(Logged("needs at least 2 sides"));
  Frame(kFrame);  // and its frames do nothing
}

// The drawn screen: it opens on the target time, a finger drags it up by one label and it
// answers 02:30. Pictures in the build folder ("time_scroller_shots").
TEST_F(TimeScrollerTest, DrawnDrumIsDraggedToTwoThirty) {
  chronos->play = 120;
  UITimeScroller* d = Drum();
  const std::filesystem::path dir = std::filesystem::path(ONDAVI_BINARY_DIR) / "time_scroller_shots";
  std::filesystem::create_directories(dir);
  platform::render::Renderer renderer;
  renderer.RenderFrame();
  EXPECT_TRUE(renderer.Screenshot((dir / "before.png").string()));
  auto textPixels = [&] {
    int lit = 0;  // bright pixels of the middle label's row
    for (int x = 390; x < 690; x += 2)
      for (int y = 935; y < 985; y += 2)
        if (renderer.ScreenPixel(static_cast<float>(x), static_cast<float>(y)).r > 0.8f) ++lit;
    return lit;
  };
  EXPECT_GT(textPixels(), 20);
  EXPECT_EQ(d->RetrieveValue(), 120);

  // Four moves of 10 px up, then the finger lets go: the drum rolls on a little and settles.
  InputInjector::Drag({540, 900}, {540, 940}, 4);
  Frames(6);
  Settle(d);
  renderer.RenderFrame();
  EXPECT_TRUE(renderer.Screenshot((dir / "after.png").string()));
  EXPECT_NEAR(d->DrumAngle(), 135, 0.2f);
  EXPECT_EQ(d->RetrieveValue(), 150);
  EXPECT_GT(textPixels(), 20);
}

}  // namespace
}  // namespace shelltest
