// The scenes' self-running decorations, on seeded random draws: snow, the star shine, clouds
// and balloons, blinking eyes and the crossing objects, plus a few constants of the others.

#include "app/games/decorations.h"

#include <cmath>

#include "games_fixture.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/world2d.h"

namespace gamestest {
namespace {

namespace ui = platform::ui;
using ui::Transform;
using ui::Vector3;

// Gives the decorations what they look up in a real scene: a main camera for the view's borders,
// named sorting layers and a fixed random seed. The sorting layers outlive the scene's objects, so
// they are restored after each test.
class DecorationsTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    // The fixed seed makes the draws repeat from run to run, so the loops below see the same
    // phases and journeys.
    ui::Random::InitState(1234);
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<ui::Camera>();
    Transform::Of(camera)->SetPosition(Vector3(0, 0, -10));
    // OVERGROUND has to be known before the snow starts, since the flakes are put on that layer.
    ui::SortingLayers::SetLayers({"BACKGROUND", "Default", "OVERGROUND"});
  }
  void TearDown() override {
    GamesTest::TearDown();
    ui::SortingLayers::ResetToDefaults();
  }
  // An object with a sprite renderer, not yet started.
  GameObject* SpriteObject(const std::string& name) {
    GameObject* g = GameObject::Create(name);
    g->AddComponent<ui::SpriteRenderer>();
    return g;
  }
};

TEST_F(DecorationsTest, SnowStartsWithABurstAndRefillsOneFlakeAFrameUpToTheLimit) {
  auto* snow = GameObject::Create("Snow")->AddComponent<app::SnowAnimScript>();
  Frame(0.01);
  // A hard stop, because the lines below index into the pool.
  ASSERT_EQ(snow->Flakes().size(), 100u);
  // 50 x 0.75 = 37.5 goes to 38; the first frame's refill comes on top.
  EXPECT_EQ(snow->ActiveCount(), 38 + 1);
  EXPECT_EQ(snow->Flakes()[0]->GetComponent<ui::SpriteRenderer>()->SortingLayerName(), "OVERGROUND");
  EXPECT_EQ(snow->Flakes()[0]->GetComponent<ui::SpriteRenderer>()->sortingOrder, 100);
  // The view is 5 units half-high: MinY -5.5, MaxY 5.5, TopY 7.5.
  EXPECT_FLOAT_EQ(snow->MinY, -5.5f);
  EXPECT_FLOAT_EQ(snow->TopY, 7.5f);
  int before = snow->ActiveCount();
  for (int i = 0; i < 400; ++i) {
    Frame(0.05);
    const int now = snow->ActiveCount();
    // 50 is the limit on active flakes, half the pool of 100. The loop covers 400 x 0.05 = 20
    // seconds, in which flakes come and go.
    EXPECT_LE(now, 50);
    // Only the rise is bounded: flakes can leave in the same frame, which makes the difference
    // negative, but no more than one is added.
    EXPECT_LE(now - before, 1) << "frame " << i;
    before = now;
  }
  // Flakes off are parked away from the view.
  for (GameObject* f : snow->Flakes())
    if (!f->ActiveSelf()) {
      EXPECT_EQ(Transform::Of(f)->Position().x, 100);
    }
}

TEST_F(DecorationsTest, SnowLimitsTheActiveFlakesToThePool) {
  GameObject* g = GameObject::Create("Snow");
  auto* snow = g->AddComponent<app::SnowAnimScript>();
  // Both limits are set before the first frame, because the start-up code reads them when it
  // builds the pool and sends out the burst.
  snow->MaxFlake = 10;
  snow->MaxActiveFlake = 40;
  Frame(0.01);
  // A limit of 40 cannot be met from 10 flakes, so it is cut to 10 and the burst is taken from
  // that: 10 x 0.75 = 7.5.
  EXPECT_EQ(snow->MaxActiveFlake, 10);
  EXPECT_EQ(snow->ActiveCount(), 9);  // 7.5 rounds to 8, and one refill
}

TEST_F(DecorationsTest, ShineRunsOneCycleThenSwitchesItsObjectOffAndRunsAgainWhenEnabled) {
  GameObject* star = ui::CreateImage("Star", ui::CreateCanvas("Canvas")->gameObject())->gameObject();
  star->GetComponent<ui::Image>()->color = ui::Color(1, 1, 1, 0);
  star->AddComponent<app::ShineAnmi>();
  for (int cycle = 0; cycle < 2; ++cycle) {
    int frames = 0;
    float largest = 0;
    // The cap of 200 frames ends the loop if the shine never switches its object off.
    while (star->ActiveSelf() && frames < 200) {
      Frame(0.02);
      ++frames;
      largest = std::max(largest, Transform::Of(star)->LocalScale().x);
    }
    ASSERT_FALSE(star->ActiveSelf());
    // Up by 0.02 a frame past 1.3 (about 16 frames), then down past 0.7 (about 31 frames).
    EXPECT_GE(frames, 46) << "cycle " << cycle;
    EXPECT_LE(frames, 49) << "cycle " << cycle;
    EXPECT_GT(largest, 1.3f);
    // The turn comes at the first step past 1.3, so the overshoot stays below one step of 0.02,
    // which leaves the peak under 1.33.
    EXPECT_LT(largest, 1.33f);
    // The scale is put back to 1 on switching off. Without that the second cycle would start near
    // 0.7 and take more frames.
    EXPECT_FLOAT_EQ(Transform::Of(star)->LocalScale().x, 1);
    Frames(5, 0.02);  // off: nothing moves
    EXPECT_FLOAT_EQ(Transform::Of(star)->LocalScale().x, 1);
    // Switching the object on has to restart the cycle from its beginning, which the same frame
    // bounds check on the second pass.
    star->SetActive(true);
  }
}

TEST_F(DecorationsTest, CloudsAndBalloonsComeOutOnePairPerDelay) {
  // Each case gives the list sizes and the running totals expected after each release, so a
  // shorter list simply stops growing.
  struct Case {
    int clouds, balloons;
    // Objects on after each release (clouds, balloons).
    std::vector<std::pair<int, int>> steps;
  };
  const std::vector<Case> cases = {
      {3, 1, {{1, 1}, {2, 1}, {3, 1}, {3, 1}}},        // the later clouds alone
      {2, 4, {{1, 1}, {2, 2}, {2, 3}, {2, 3}}},        // one balloon more than clouds at most
  };
  for (const Case& c : cases) {
    auto* manager = GameObject::Create("Clouds")->AddComponent<app::CloudManagerScript>();
    // The delay and both lists are filled in before the manager's first frame, since that frame
    // already releases the first pair.
    manager->ReleaseDelay = 1;
    std::vector<GameObject*> clouds, balloons;
    for (int i = 0; i < c.clouds; ++i) manager->Clouds.push_back(GameObject::Create("Cloud"));
    for (int i = 0; i < c.balloons; ++i) manager->Balloons.push_back(GameObject::Create("Balloon"));
    auto on = [](const std::vector<GameObject*>& list) {
      int n = 0;
      for (GameObject* g : list) n += g->ActiveSelf() ? 1 : 0;
      return n;
    };
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      // The first frame of 0.1 is far shorter than the delay, so the first pair must come out at
      // once. Each later frame of 1.0 spans exactly one delay.
      Frame(i == 0 ? 0.1 : 1.0);
      EXPECT_EQ(on(manager->Clouds), c.steps[i].first) << c.clouds << "/" << c.balloons << " step " << i;
      EXPECT_EQ(on(manager->Balloons), c.steps[i].second) << c.clouds << "/" << c.balloons << " step " << i;
    }
    // The manager disables itself once it has nothing more to release, also in the second case,
    // where the fourth balloon stays off.
    EXPECT_FALSE(manager->Enabled());
    Destroy(manager->gameObject());
  }
}

// The phases alternate the same way with either setting. The priority only decides whether the eye
// is drawn in the on phase or in the off phase.
TEST_F(DecorationsTest, EyeShowsInTheLongPhasesOrWithoutPriorityInTheShortOnes) {
  for (bool priority : {true, false}) {
    GameObject* g = SpriteObject("Eye");
    auto* eye = g->AddComponent<app::EyeControlScript>();
    eye->OpenEyePriority = priority;
    auto* sprite = g->GetComponent<ui::SpriteRenderer>();
    int switches = 0;
    // Starts as the opposite of the current phase, so a phase that is already running after the
    // first frame is checked as a fresh one too.
    bool was = !eye->onPhase;
    for (int i = 0; i < 2000; ++i) {
      Frame(0.05);
      if (eye->onPhase != was) {
        ++switches;
        was = eye->onPhase;
        // A fresh phase: its length tells the long and short ones apart.
        if (eye->onPhase) {
          // An on phase lasts at least 1 second. One frame of 0.05 is allowed for, since the phase
          // may already have used it up.
          EXPECT_GE(eye->phaseTime, 1.0f - 0.05f);
        } else {
          EXPECT_LE(eye->phaseTime, 2.5f);
        }
      }
      EXPECT_EQ(sprite->Enabled(), priority ? eye->onPhase : !eye->onPhase);
    }
    EXPECT_GT(switches, 10);
    Destroy(g);
  }
}

TEST_F(DecorationsTest, CrossingsRunLevelAndStrictlyChained) {
  struct Case {
    bool strict;
    bool straight;
  };
  // Each crossing is checked against the rules its flags promise: a straight one keeps its height,
  // and a strict one starts where the last one ended.
  for (Case c : {Case{false, true}, Case{true, true}, Case{true, false}}) {
    GameObject* g = SpriteObject("Bird");
    auto* mov = g->AddComponent<app::LeftRightMovScript>();
    mov->StrictPattern = c.strict;
    mov->StrightMove = c.straight;
    // With OffScreen false the journeys run between the two border objects, so the ends lie at x =
    // -4 or x = 4.
    mov->OffScreen = false;
    mov->BottomLeftBorder = Transform::Of(GameObject::Create("BL"));
    mov->TopRightBorder = Transform::Of(GameObject::Create("TR"));
    mov->BottomLeftBorder->SetPosition(Vector3(-4, -2, 0));
    mov->TopRightBorder->SetPosition(Vector3(4, 3, 0));
    mov->MinJourneyTime = 2;
    mov->MaxJourneyTime = 3;
    mov->MinSwitchDelay = 0.5f;
    mov->MaxSwitchDelay = 1;
    Frame(0.01);
    EXPECT_FALSE(g->GetComponent<ui::SpriteRenderer>()->Enabled());  // hidden until the first move
    int crossings = 0;
    // Holds nothing useful until a crossing has been seen, which is why the chain check waits for
    // crossings > 0.
    Vector3 lastEnd;
    bool moving = false;
    // With at most 3 seconds of travel and 1 of delay, five crossings take about 20 seconds. The
    // 2000 frames allow 100.
    for (int i = 0; i < 2000 && crossings < 5; ++i) {
      Frame(0.05);
      const bool now = mov->Stage() == app::LeftRightMovScript::STAGE::Move;
      // The start and end points are compared only on the frame where a move begins, so each
      // crossing counts once.
      if (now && !moving) {
        EXPECT_TRUE(g->GetComponent<ui::SpriteRenderer>()->Enabled());
        const Vector3 s = mov->StartPoint(), e = mov->EndPoint();
        EXPECT_FLOAT_EQ(std::fabs(e.x), 4);
        if (c.straight) {
          EXPECT_FLOAT_EQ(s.y, e.y);
        }
        if (c.strict && crossings > 0) {
          EXPECT_FLOAT_EQ(s.x, lastEnd.x);
          EXPECT_FLOAT_EQ(s.y, lastEnd.y);
        }
        // The first strict crossing is left out because it has no earlier end to start from.
        if (!c.strict || crossings > 0) {
          EXPECT_FLOAT_EQ(s.x, -e.x);  // side to side
        }
        // Faces the way it goes.
        EXPECT_EQ(Transform::Of(g)->LocalScale().x > 0, e.x > s.x);
        lastEnd = e;
        ++crossings;
      }
      if (now && c.straight) {
        EXPECT_FLOAT_EQ(Transform::Of(g)->Position().y, mov->StartPoint().y);
      }
      moving = now;
    }
    EXPECT_EQ(crossings, 5);
    Destroy(g);
  }
}

TEST_F(DecorationsTest, SmallAnimationsKeepTheirConstants) {
  // The star turns 90 degrees a second.
  GameObject* star = GameObject::Create("Star");
  star->AddComponent<app::StarRotateAnimator>();
  Frames(5, 0.1);
  // Five frames of 0.1 at 90 degrees a second make 45. The tolerance covers rounding in the
  // rotation.
  EXPECT_NEAR(Transform::Of(star)->LocalEulerAngles().z, 45, 1e-3);

  // The billboard runs from red to green.
  GameObject* board = SpriteObject("Board");
  ui::Image* image = ui::CreateImage("Bar", ui::CreateCanvas("Canvas")->gameObject());
  auto* billboard = board->AddComponent<app::ObjBillboardScript>();
  billboard->ObjImage = image;
  Frame();
  EXPECT_EQ(image->color, ui::Color::red());
  billboard->UpdateColor(0.5f);
  // Halfway, red has dropped to 0.5 and green has risen to 0.5.
  EXPECT_EQ(image->color, ui::Color(0.5f, 0.5f, 0, 1));

  // The boost bar: its first width is the full width.
  auto* bar = board->AddComponent<app::BoostBarController>();
  bar->innerBar = image;
  // The width must be set before Setup, which records it as the full width and then empties the
  // bar. A value of 0.25 gives 0.25 x 200 = 50.
  ui::RectTransform::Of(image)->sizeDelta = {200, 20};
  bar->Setup();
  EXPECT_EQ(ui::RectTransform::Of(image)->sizeDelta.x, 0);
  bar->SetBarValue(0.25f);
  EXPECT_EQ(ui::RectTransform::Of(image)->sizeDelta.x, 50);
  EXPECT_EQ(ui::RectTransform::Of(image)->sizeDelta.y, 20);
  // The bar is 50 wide when Setup runs again, yet it must keep the 200 recorded first, or the full
  // value below would only give 50.
  bar->Setup();
  bar->SetBarValue(1);
  EXPECT_EQ(ui::RectTransform::Of(image)->sizeDelta.x, 200);

  // The shadow follows the bird on the ground.
  GameObject* bird = GameObject::Create("Robin");
  Transform::Of(bird)->SetPosition(Vector3(2, 3, 1));
  auto* shadow = GameObject::Create("Shadow")->AddComponent<app::RobinShadowScript>();
  shadow->RobinTrans = Transform::Of(bird);
  Frame();
  // The shadow takes x and z from the bird and drops the height of 3 to 0.
  EXPECT_EQ(Transform::Of(shadow)->LocalPosition(), Vector3(2, 0, 1));

  // The colour changer goes to yellow and back to the palette.
  GameObject* lamp = SpriteObject("Lamp");
  auto* change = lamp->AddComponent<app::ChangeColourScript>();
  change->Colour = {ui::Color::blue()};
  // Equal speed bounds and a palette of one colour take chance out of the sequence.
  change->SpeedMin = change->SpeedMax = 1;
  std::vector<std::string> reached;
  for (int i = 0; i < 50; ++i) {
    Frame(0.1);
    const ui::Color now = lamp->GetComponent<ui::SpriteRenderer>()->color;
    const std::string name = now == app::ChangeColourScript::kYellow ? "yellow" : now == ui::Color::blue() ? "blue" : "";
    // Only exact matches are logged, so the blends in between have no name, and a colour held for
    // several frames is entered once.
    if (!name.empty() && (reached.empty() || reached.back() != name)) reached.push_back(name);
  }
  // Blue at start, a second to yellow, a second back, and so on.
  EXPECT_EQ(reached, (std::vector<std::string>{"blue", "yellow", "blue", "yellow", "blue"}));
}

TEST_F(DecorationsTest, ScaleAndAlphaGrowsWhileFadingInAndOut) {
  GameObject* g = SpriteObject("Glow");
  Transform::Of(g)->SetLocalScale(Vector3(4, 4, 1));
  g->AddComponent<app::ScaleAndAlphaScript>();
  auto* sprite = g->GetComponent<ui::SpriteRenderer>();
  Frame(0.01);
  EXPECT_EQ(sprite->color.a, 0);
  // The object's own scale of 4 becomes the upper bound, and the first frame puts it at 1 and
  // fully transparent.
  EXPECT_FLOAT_EQ(Transform::Of(g)->LocalScale().x, 1);
  float largest = 0, brightest = 0;
  for (int i = 0; i < 400; ++i) {
    Frame(0.05);
    largest = std::max(largest, Transform::Of(g)->LocalScale().x);
    brightest = std::max(brightest, sprite->color.a);
    EXPECT_GE(Transform::Of(g)->LocalScale().x, 1 - 1e-4);
  }
  EXPECT_GT(largest, 3.5f);
  // Over 20 seconds the scale has to come near 4 but never pass it.
  EXPECT_LE(largest, 4.0f);
  EXPECT_GT(brightest, 0.9f);
}

}  // namespace
}  // namespace gamestest
