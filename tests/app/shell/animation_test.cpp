// The animation host and the small UI animations, stepped on the manual clock.

#include <string>
#include <vector>

#include "app/shell/ui_animator.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::UIAnimator;
using platform::engine::GameObject;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::Vector2;

// Checks the UI animations and animation components by moving a manual clock and reading the scene
// after each step. UIAnimator's static calls work through UIAnimator::instance, which SetUp
// obtains by letting the host live for one frame; the tests then place their targets under a
// shared canvas. Shake, Pop and ScaleToSize take their first step inside the call, so values read
// before the next Frame already belong to the animation.
class AnimationTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    host = GameObject::Create("Host");
    host->AddComponent<UIAnimator>();
    Frame();  // the host takes its place on its first frame
    ASSERT_NE(UIAnimator::instance, nullptr);
    canvas = platform::ui::CreateCanvas("Canvas")->gameObject();
  }
  RectTransform* Target(const std::string& name, Vector2 pos = {10, 20}) {
    Image* image = platform::ui::CreateImage(name, canvas, {200, 100});
    RectTransform* rt = RectTransform::Of(image);
    rt->anchoredPosition = pos;
    return rt;
  }
  GameObject* host = nullptr;
  GameObject* canvas = nullptr;
};

TEST_F(AnimationTest, NothingHappensWithoutAHost) {
  RectTransform* t = Target("T");
  // DestroyImmediate clears the static instance at once, so the three calls below find no host and
  // must neither change the target nor start a coroutine.
  platform::engine::DestroyImmediate(host);
  EXPECT_EQ(UIAnimator::instance, nullptr);
  UIAnimator::Shake(t, {1, 0}, 0.5f, 10, 25);
  UIAnimator::Pop(t, 0.5f, 0.5f, 1.5f);
  UIAnimator::ScaleToSize(t, {1, 1}, 0);
  EXPECT_EQ(t->anchoredPosition, Vector2(10, 20));
  EXPECT_EQ(t->sizeDelta, Vector2(200, 100));
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(AnimationTest, ShakeSwingsAroundItsOriginAndPutsItBack) {
  RectTransform* t = Target("T");
  UIAnimator::Shake(t, {1, 0}, 0.5f, 10, 25);
  float lo = 1e9f, hi = -1e9f;
  // x is sampled before each Frame, so the first sample is the step taken inside Shake. With
  // origin 10 and strength 25 it stays within -15 to 35; y keeps 20 because the direction has no
  // vertical part.
  for (int i = 0; i < 5; ++i) {
    lo = std::min(lo, t->anchoredPosition.x);
    hi = std::max(hi, t->anchoredPosition.x);
    EXPECT_FLOAT_EQ(t->anchoredPosition.y, 20);
    EXPECT_GE(t->anchoredPosition.x, 10 - 25 - 1e-3f);
    EXPECT_LE(t->anchoredPosition.x, 10 + 25 + 1e-3f);
    Frame(0.05);
  }
  EXPECT_LT(lo, hi);  // it moved
  // Five frames above and six here make 0.55 s, just past the 0.5 s duration, so the shake must
  // have ended and restored the exact origin.
  for (int i = 0; i < 6; ++i) Frame(0.05);
  EXPECT_EQ(t->anchoredPosition, Vector2(10, 20));
  EXPECT_EQ(engine->RunningCoroutines(), 0);
  EXPECT_TRUE(UIAnimator::instance->shakeObjects.empty());
}

TEST_F(AnimationTest, ShakeOfAnInactiveTargetMovesOnceThenRestores) {
  RectTransform* t = Target("T");
  t->gameObject()->Parent()->SetActive(true);
  t->gameObject()->SetActive(false);
  // The phase follows the clock since start: at 0.1 s and speed 10 the swing is at its far end.
  UIAnimator::Shake(t, {1, 0}, 0.5f, 10, 25);
  EXPECT_NEAR(t->anchoredPosition.x, 35, 1e-3f);
  // One frame is short of the 0.5 s duration: the shake ends early because its target is inactive,
  // yet still restores the origin.
  Frame();
  EXPECT_EQ(t->anchoredPosition, Vector2(10, 20));
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(AnimationTest, ADestroyedTargetEndsItsAnimations) {
  RectTransform* t = Target("T");
  UIAnimator::Shake(t, {1, 0}, 5, 10, 25);
  UIAnimator::Pop(t, 5, 0.5f, 1.5f);
  UIAnimator::Bounce(t, {0, 1}, 1, 10, 25);
  UIAnimator::ScaleToSize(t, {10, 10}, 5);
  EXPECT_EQ(engine->RunningCoroutines(), 4);
  // The 5 s runs can't expire in two frames, so the count falls to zero because the target is
  // gone. The pop and bounce lists must drop it too, or they would keep an entry for a dead
  // object.
  platform::engine::Destroy(t->gameObject());
  Frame();
  Frame();
  EXPECT_EQ(engine->RunningCoroutines(), 0);
  EXPECT_TRUE(UIAnimator::instance->popObjects.empty());
  EXPECT_TRUE(UIAnimator::instance->bounceObjects.empty());
}

TEST_F(AnimationTest, PopScalesThroughItsSegmentsWithoutTouchesAndRefusesASecondPop) {
  RectTransform* t = Target("T");
  Image* image = t->GetComponent<Image>();
  ASSERT_TRUE(image->raycastTarget);
  // Progress is elapsed time over 0.8 s. The scale rises from 0.5 to 1 until 0.375, on to 1.5
  // until 0.6875, then falls back to 1 at the end.
  UIAnimator::Pop(t, 0.8f, 0.5f, 1.5f);
  EXPECT_FLOAT_EQ(t->LocalScale().x, 0.5f);  // t = 0: min
  EXPECT_FALSE(image->raycastTarget);
  UIAnimator::Pop(t, 0.8f, 0.1f, 3);  // ignored: it is popping
  EXPECT_EQ(UIAnimator::instance->popObjects.size(), 1u);
  EXPECT_EQ(engine->RunningCoroutines(), 1);
  Frame(0.3);  // t = 0.375: back at 1
  EXPECT_NEAR(t->LocalScale().x, 1.0f, 1e-4f);
  Frame(0.25);  // t = 0.6875: max
  EXPECT_NEAR(t->LocalScale().y, 1.5f, 1e-4f);
  // Elapsed time is now 0.675 s, so progress is 0.84375, midway between 0.6875 and 1, and the
  // scale is midway between 1.5 and 1.
  Frame(0.125);  // halfway down
  EXPECT_NEAR(t->LocalScale().z, 1.25f, 1e-3f);
  EXPECT_FALSE(image->raycastTarget);
  Frame(0.2);
  EXPECT_FLOAT_EQ(t->LocalScale().x, 1);
  EXPECT_TRUE(image->raycastTarget);
  EXPECT_TRUE(UIAnimator::instance->popObjects.empty());

  // A new pop runs now; an image that took no touches before takes none afterwards.
  image->raycastTarget = false;
  UIAnimator::Pop(t, 0.2f, 0.5f, 1.5f);
  EXPECT_EQ(UIAnimator::instance->popObjects.size(), 1u);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_TRUE(UIAnimator::instance->popObjects.empty());
  EXPECT_FALSE(image->raycastTarget);
  EXPECT_FLOAT_EQ(t->LocalScale().x, 1);
}

TEST_F(AnimationTest, BounceRunsWhileActiveAndAHiddenBouncerGoesBackToItsStart) {
  RectTransform* t = Target("Pointer", {0, 100});
  UIAnimator::Bounce(t, {0, 1}, 1, 10, 25);
  UIAnimator::Bounce(t, {0, 1}, 1, 10, 99);  // ignored: it is bouncing
  EXPECT_EQ(UIAnimator::instance->bounceObjects.size(), 1u);
  // The arc timer runs at 2 x 25 units per second (5 after the first step of 0.1 s).
  Frame(0.4);
  // A frame shows the timer as it stood before that frame's own step. The 0.4 s frame took it from
  // 5 to 25; this one shows 25 and adds 25 more, and the next shows 50. The top is 100 + 25 and
  // not 199, so the second Bounce left no trace.
  Frame(0.5);  // arc timer 25: the top
  EXPECT_NEAR(t->anchoredPosition.y, 125, 1e-3f);
  Frame(0.1);  // arc timer 50: back down
  EXPECT_NEAR(t->anchoredPosition.y, 100, 1e-3f);
  Frame(0.1);
  EXPECT_GT(t->anchoredPosition.y, 100);
  EXPECT_FLOAT_EQ(t->anchoredPosition.x, 0);

  // Hiding ends the bounce for good: the next frame restores the start position and drops the
  // entry, so showing the target again needs a new Bounce call to move it.
  t->gameObject()->SetActive(false);
  Frame();
  EXPECT_EQ(t->anchoredPosition, Vector2(0, 100));
  EXPECT_TRUE(UIAnimator::instance->bounceObjects.empty());
  t->gameObject()->SetActive(true);
  Frame(0.3);
  EXPECT_EQ(t->anchoredPosition, Vector2(0, 100));  // not restarted by showing it
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(AnimationTest, ScaleToSizeAndDelayShow) {
  RectTransform* t = Target("T");
  UIAnimator::ScaleToSize(t, {50, 60}, 0);
  EXPECT_EQ(t->sizeDelta, Vector2(50, 60));  // duration 0: set on the first step

  // The size runs evenly from its present value, so halfway from 50 to 150 is 100. The last short
  // frame takes the run past its 1 s end.
  UIAnimator::ScaleToSize(t, {150, 160}, 1);
  Frame(0.5);
  EXPECT_NEAR(t->sizeDelta.x, 100, 1e-3f);
  Frame(0.5);
  Frame(0.1);
  EXPECT_EQ(t->sizeDelta, Vector2(150, 160));

  // The last argument is the active state to apply after the delay: at 0.3 s the target is still
  // on, at 0.6 s it is off.
  UIAnimator::DelayShow(t, 0.5f, false);
  Frame(0.3);
  EXPECT_TRUE(t->gameObject()->ActiveSelf());
  Frame(0.3);
  EXPECT_FALSE(t->gameObject()->ActiveSelf());
}

platform::ui::SpritePtr Sprite(const std::string& name) {
  platform::ui::Sprite s;
  s.name = name;
  return platform::ui::Sprites::Register(s);
}

TEST_F(AnimationTest, SpriteFramesLoopOneTwoOneTwoWithoutShowingSpriteZero) {
  Image* image = platform::ui::CreateImage("Frames", canvas);
  image->SetSprite(Sprite("before"));
  auto* anim = image->gameObject()->AddComponent<app::UIAnimateScript>();
  EXPECT_FALSE(anim->Enabled());
  anim->Setup(0.05f, true, false, {Sprite("s0"), Sprite("s1"), Sprite("s2")});
  EXPECT_TRUE(anim->Enabled());
  EXPECT_EQ(image->SpriteName(), "before");
  std::vector<std::string> shown;
  for (int i = 0; i < 6; ++i) {
    Frame();
    // Records changes only, so six frames can give four entries. Had the first frame left the old
    // sprite in place, the list would begin with "before".
    if (shown.empty() || shown.back() != image->SpriteName()) shown.push_back(image->SpriteName());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"s1", "s2", "s1", "s2"}));

  // A one-shot run that explodes hides the image and switches itself off.
  anim->Setup(0.05f, false, true, {Sprite("s0"), Sprite("s1")});
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_FALSE(anim->Enabled());
  EXPECT_FALSE(image->Enabled());
  EXPECT_EQ(image->SpriteName(), "s1");
}

TEST_F(AnimationTest, ButtonBreathesAndHoldsItsScaleWhenNotPlaying) {
  GameObject* button = platform::ui::CreateImage("Button", canvas)->gameObject();
  // The scale found at the component's first frame becomes its rest scale; the later 3 is
  // overwritten with 2 even while PLAY is false.
  platform::ui::Transform::Of(button)->SetLocalScale({2, 2, 2});
  auto* anim = button->AddComponent<app::UIButtonAnim>();
  anim->PLAY = false;
  Frame(0.02);
  platform::ui::Transform::Of(button)->SetLocalScale({3, 3, 3});
  Frame(0.02);
  EXPECT_FLOAT_EQ(platform::ui::Transform::Of(button)->LocalScale().x, 2);

  anim->PLAY = true;
  // 33 frames of 0.02 s make 0.66 s. The swing is 1 percent either way, to 2.02 and then 1.98, and
  // the tolerance of 0.002 is a tenth of it.
  for (int i = 0; i < 33; ++i) Frame(0.02);  // one half swing of 0.66 s
  EXPECT_NEAR(platform::ui::Transform::Of(button)->LocalScale().x, 2 * 1.01f, 2e-3f);
  for (int i = 0; i < 33; ++i) Frame(0.02);
  EXPECT_NEAR(platform::ui::Transform::Of(button)->LocalScale().y, 2 * 0.99f, 2e-3f);
}

TEST_F(AnimationTest, LoadingRingReversesExactlyAtZeroAndOne) {
  Image* ring = platform::ui::CreateImage("Ring", canvas);
  ring->type = Image::Type::Filled;
  auto* anim = ring->gameObject()->AddComponent<app::LoadingRingAnimation>();
  anim->loadingRingIcon = ring;
  ring->SetFillAmount(0.5f);
  ring->fillClockwise = true;
  // Step is called directly, so no frame time is added. From 0.5 the fill goes to 0.75, then to
  // 1.25 held at 1, and after the turn down to 0.25 and 0. These fractions are exact in binary, so
  // both limits are met without rounding.
  anim->Step(0.25f);
  EXPECT_TRUE(ring->fillClockwise);
  anim->Step(0.5f);  // held at 1: turns
  EXPECT_FLOAT_EQ(ring->FillAmount(), 1);
  EXPECT_FALSE(ring->fillClockwise);
  anim->Step(0.75f);
  EXPECT_FLOAT_EQ(ring->FillAmount(), 0.25f);
  EXPECT_FALSE(ring->fillClockwise);
  anim->Step(0.25f);  // exactly 0: turns
  EXPECT_TRUE(ring->fillClockwise);

  // The task of TriggerAnimation runs while the ring is active and ends when it is not.
  anim->TriggerAnimation();
  EXPECT_EQ(engine->RunningCoroutines(), 1);
  Frame();
  EXPECT_GT(ring->FillAmount(), 0);
  // Stopping hides the ring; the coroutine ends on the following frame, not inside this call.
  anim->StopAnimation();
  EXPECT_FALSE(ring->gameObject()->ActiveSelf());
  Frame();
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(AnimationTest, MenuAnimationPlaysIntroThenLoopAndContinueOffersTheRatePrompt) {
  GameObject* root = platform::ui::CreateUIObject("LevelUp", canvas);
  auto* menu = root->AddComponent<app::MenuAnimation>();
  GameObject* panel = platform::ui::CreateUIObject("Panel", root);
  panel->SetActive(false);
  menu->AnimPanel = panel;
  menu->AnimImage = platform::ui::CreateImage("Image", panel);
  menu->LevelNumLabel = platform::ui::CreateText("Level", panel, "old");
  menu->LevelArrowLabel = platform::ui::CreateText("Arrow", panel);
  menu->AnimSprite = {Sprite("i0"), Sprite("i1")};
  menu->AnimLoopSprite = {Sprite("l0"), Sprite("l1")};
  menu->Play();
  // No active profile (the store may answer nothing): the level stays empty.
  EXPECT_EQ(menu->LevelNumLabel->GetText(), "");
  EXPECT_EQ(menu->LevelArrowLabel->GetText(), "_LevelUp_Level");
  EXPECT_TRUE(panel->ActiveSelf());
  EXPECT_EQ(menu->AnimImage->SpriteName(), "i0");
  EXPECT_EQ(root->GetComponents<platform::audio::AudioSource>().size(), 1u);
  Frame(0.09);
  EXPECT_EQ(menu->AnimImage->SpriteName(), "i1");
  Frame(0.09);  // past the last intro sprite: the loop starts, nothing shown this frame
  EXPECT_TRUE(menu->LoopOn);
  EXPECT_FLOAT_EQ(menu->AnimDelayTime, 0.08f);
  EXPECT_EQ(menu->AnimImage->SpriteName(), "i1");
  // The loop goes on from its first sprite without showing it, so l1 comes first and l0 appears
  // after the wrap.
  Frame(0.08);
  EXPECT_EQ(menu->AnimImage->SpriteName(), "l1");
  Frame(0.08);
  EXPECT_EQ(menu->AnimImage->SpriteName(), "l0");

  menu->Play();  // starts over, with one more audio source
  EXPECT_TRUE(menu->AnimOn);
  EXPECT_EQ(root->GetComponents<platform::audio::AudioSource>().size(), 2u);

  menu->ButtonContinueAction();
  EXPECT_FALSE(panel->ActiveSelf());
  EXPECT_FALSE(root->ActiveSelf());
  EXPECT_FALSE(menu->AnimOn || menu->LoopOn);
  EXPECT_EQ(app::GlobalUIController::rateAppRequests, 1);
}

TEST_F(AnimationTest, CacheAutoDisableSwitchesItsListOff) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  auto* cache = GameObject::Create("Cache")->AddComponent<app::CacheAutoDisable>();
  // The list is filled after AddComponent and before the first frame, by the end of which the
  // component has switched its objects off.
  cache->objectsToDisable = {a, b};
  Frame();
  EXPECT_FALSE(a->ActiveSelf());
  EXPECT_FALSE(b->ActiveSelf());
}

}  // namespace
}  // namespace shelltest
