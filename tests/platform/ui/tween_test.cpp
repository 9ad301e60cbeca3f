/*
 * Checks the tweening layer from its maths helpers and ease curves up to single tweens, sequences
 * and delayed calls. A tween test passes getter and setter lambdas over local variables to
 * Tweens::To, steps engine time with Frame, then compares the variables, the callback counters and
 * the state of the returned handle. The lambdas hold references to those locals, so a tween must
 * not be stepped after its test body has returned. The frame steps of one test add up, and the
 * expected values follow from that running total.
 */
#include "platform/ui/tween.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "anim_fixture.h"
#include "platform/engine/engine.h"
#include "platform/ui/curves.h"

namespace ui_anim_test {
namespace {

using platform::engine::Engine;
using platform::engine::GameObject;
using platform::ui::Ease;
using platform::ui::LoopType;
using platform::ui::Mathf;
using platform::ui::Tween;
using platform::ui::Tweens;
using ::testing::ElementsAre;

using TweenTest = EngineFixture;

TEST(MathfTest, HelpersOfTheEngineMathsClass) {
  struct Case {
    float got, want;
  };
  // Inputs outside the usual range are the interesting rows. PingPong(-0.5, 1) first wraps to 1.5
  // on a period of 2 and then folds back to 0.5. SmoothStep at 0.25 gives 0.0625 * (3 - 0.5) =
  // 0.15625 of the range of 10. DeltaAngle takes the short way across 360, so 350 to 10 is 20.
  const Case cases[] = {
      {Mathf::PingPong(0.25f, 1), 0.25f},  {Mathf::PingPong(1.5f, 1), 0.5f},
      {Mathf::PingPong(2.0f, 1), 0.0f},    {Mathf::PingPong(-0.5f, 1), 0.5f},
      {Mathf::Repeat(3.5f, 2), 1.5f},      {Mathf::Repeat(-0.5f, 2), 1.5f},
      {Mathf::Lerp(2, 4, 1.5f), 4},        {Mathf::LerpUnclamped(2, 4, 1.5f), 5},
      {Mathf::SmoothStep(0, 10, 0.5f), 5}, {Mathf::SmoothStep(0, 10, 0.25f), 1.5625f},
      {Mathf::MoveTowards(1, 5, 3), 4},    {Mathf::MoveTowards(1, 5, 7), 5},
      {Mathf::MoveTowards(5, 1, 1), 4},    {Mathf::Clamp01(-2), 0},
      {Mathf::InverseLerp(2, 4, 3), 0.5f}, {Mathf::DeltaAngle(350, 10), 20},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NEAR(cases[i].got, cases[i].want, 1e-5f) << "case " << i;
  EXPECT_TRUE(Mathf::Approximately(0.1f + 0.2f, 0.3f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
  // Halves round to the even neighbour, so 2.5 goes down to 2 while 3.5 goes up to 4.
  EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
  EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
}

TEST(EaseTest, EveryCurveRunsFromZeroToOne) {
  // The bound relies on InOutElastic being the last enumerator and on the values running on from 0
  // without gaps. A curve added after it would not be covered.
  for (int e = 0; e <= static_cast<int>(Ease::InOutElastic); ++e) {
    auto ease = static_cast<Ease>(e);
    EXPECT_NEAR(platform::ui::Evaluate(ease, 0), 0, 1e-5f) << e;
    EXPECT_NEAR(platform::ui::Evaluate(ease, 1), 1, 1e-5f) << e;
  }
  EXPECT_NEAR(platform::ui::Evaluate(Ease::InQuad, 0.5f), 0.25f, 1e-6f);
  EXPECT_NEAR(platform::ui::Evaluate(Ease::OutQuad, 0.5f), 0.75f, 1e-6f);
  EXPECT_NEAR(platform::ui::Evaluate(Ease::InOutSine, 0.5f), 0.5f, 1e-6f);
  EXPECT_GT(platform::ui::Evaluate(Ease::OutBack, 0.7f), 1.0f);  // overshoots
  // The first arc of the bounce touches the end value at 1 / 2.75, since 7.5625 / 2.75² = 1.
  EXPECT_NEAR(platform::ui::Evaluate(Ease::OutBounce, 1 / 2.75f), 1.0f, 1e-5f);
}

TEST_F(TweenTest, MovesOverEngineTimeAfterItsDelayAndCompletesOnce) {
  float v = 2;
  int completed = 0;
  std::vector<float> seen;
  Tween t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 12.0f, 1.0f)
                .SetEase(Ease::Linear)
                .SetDelay(0.5f)
                .OnUpdate([&] { seen.push_back(v); })
                .OnComplete([&] { ++completed; });
  Frame(0.25);
  EXPECT_FLOAT_EQ(v, 2);  // still waiting
  v = 4;                  // the start value is read when the delay is over
  Frame(0.5);             // 0.25 s past the delay
  EXPECT_FLOAT_EQ(v, 4 + 8 * 0.25f);
  Frame(0.5);
  EXPECT_FLOAT_EQ(v, 4 + 8 * 0.75f);
  EXPECT_TRUE(t.IsPlaying());
  // Elapsed time past the delay is now 1.25 s of a 1 s tween, and the value stops at 12 instead of
  // running on to 14.
  Frame(0.5);
  EXPECT_FLOAT_EQ(v, 12);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_TRUE(t.IsComplete());
  Frame(0.5);
  EXPECT_EQ(completed, 1);
  // One update for each of the three frames that moved the value: neither the waiting frame nor
  // the one after completion adds any.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, YoyoLoopsPlayEverySecondLoopBackwards) {
  float v = 0;
  int steps = 0;
  int completed = 0;
  Tweens::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f)
      .SetEase(Ease::Linear)
      .SetLoops(2, LoopType::Yoyo)
      .OnStepComplete([&] { ++steps; })
      .OnComplete([&] { ++completed; });
  Frame(0.5);
  EXPECT_FLOAT_EQ(v, 5);
  Frame(0.75);  // 0.25 s into the way back
  EXPECT_FLOAT_EQ(v, 7.5f);
  EXPECT_EQ(steps, 1);
  // The total is 2.25 s, beyond both loops, so the value is held at the end of the backward loop.
  Frame(1.0);
  EXPECT_FLOAT_EQ(v, 0);  // an even count of yoyo loops ends at the start
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(completed, 1);

  // For ever, restarting: back to the start at every loop, never completes.
  int n = 0;
  Tween forever = Tweens::To([&] { return n; }, [&](int x) { n = x; }, 4, 1.0f)
                      .SetEase(Ease::Linear)
                      .SetLoops(-1, LoopType::Restart)
                      .OnComplete([&] { ++completed; });
  Frame(0.6);
  EXPECT_EQ(n, 2);  // 2.4 rounds to 2
  Frame(1.0);
  EXPECT_EQ(n, 2);  // loop 2, 0.6 in
  // Ten more seconds on top of 1.6 make 11.6 s, hence 11 completed loops with the twelfth under
  // way.
  Frames(20, 0.5);
  EXPECT_TRUE(forever.IsActive());
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(forever.CompletedLoops(), 11);
}

TEST_F(TweenTest, KillByIdByHandleAndWithCompletion) {
  float a = 0, b = 0, c = 0;
  int completed = 0, killed = 0;
  // The inner lambdas capture the reference parameter v by reference, which binds them to the
  // caller's variable, so they stay usable after make has returned.
  auto make = [&](float& v, const char* id) {
    return Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 1.0f)
        .SetEase(Ease::Linear)
        .SetId(id)
        .OnComplete([&] { ++completed; })
        .OnKill([&] { ++killed; });
  };
  make(a, "fade");
  make(b, "fade");
  Tween third = make(c, "move");
  Frame(0.5);
  EXPECT_TRUE(Tweens::IsTweening("fade"));
  // Kill returns how many tweens it ended, so a repeated call with the same id finds none and
  // gives 0.
  EXPECT_EQ(Tweens::Kill("fade"), 2);
  EXPECT_FALSE(Tweens::IsTweening("fade"));
  EXPECT_EQ(Tweens::Kill("fade"), 0);
  Frame(0.25);
  EXPECT_FLOAT_EQ(a, 0.5f);  // a killed tween leaves the value where it was
  EXPECT_FLOAT_EQ(c, 0.75f);
  EXPECT_EQ(killed, 2);
  EXPECT_EQ(completed, 0);

  // Killing with completion first brings the value from 0.75 to its end, and both OnComplete and
  // OnKill run. The plain kill above ran OnKill alone.
  third.Kill(/*complete=*/true);
  EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(killed, 3);
  third.SetEase(Ease::OutBounce).Play();  // nothing on a killed handle
  EXPECT_FALSE(third.IsActive());
  EXPECT_FALSE(Tween().IsActive());
}

TEST_F(TweenTest, DiesSilentlyWithItsTargetAndIsFoundByTarget) {
  GameObject* panel = GameObject::Create("panel");
  GameObject* other = GameObject::Create("other");
  float v = 0, w = 0;
  int completed = 0, killed = 0;
  Tween t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f)
                .SetTarget(panel)
                .OnComplete([&] { ++completed; })
                .OnKill([&] { ++killed; });
  Tweens::To([&] { return w; }, [&](float x) { w = x; }, 1.0f, 1.0f).SetTarget(other);
  Frame(0.25);
  EXPECT_TRUE(Tweens::IsTweening(panel));
  platform::engine::Destroy(panel);
  Frame(0.25);  // destroyed at the end of this frame
  // Read after the frame that ends with the destruction, because the tween may still move the
  // value during that frame.
  float at_death = v;
  Frame(0.25);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FLOAT_EQ(v, at_death);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(killed, 1);

  // The other tween has run 0.75 s of its 1 s, so it is still there to be counted.
  EXPECT_EQ(Tweens::KillTarget(other), 1);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, UnscaledTweensIgnoreTheTimeScale) {
  float scaled = 0, unscaled = 0;
  Tweens::To([&] { return scaled; }, [&](float x) { scaled = x; }, 1.0f, 1.0f).SetEase(Ease::Linear);
  // SetUpdate(true) puts this tween on unscaled time, so it advances while a time scale of 0 holds
  // the first one at its start.
  Tweens::To([&] { return unscaled; }, [&](float x) { unscaled = x; }, 1.0f, 1.0f)
      .SetEase(Ease::Linear)
      .SetUpdate(true);
  engine->SetTimeScale(0);
  Frame(0.5);
  EXPECT_FLOAT_EQ(scaled, 0);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
}

// Neither this type nor Rgba defines arithmetic operators, yet both can be tweened, and every
// member is expected to be interpolated on its own.
struct Vec3 {
  float x = 0, y = 0, z = 0;
};
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

TEST_F(TweenTest, VectorsColoursAndPausing) {
  Vec3 pos{0, 10, 5};
  Rgba colour{1, 1, 1, 1};
  Tween move =
      Tweens::To([&] { return pos; }, [&](Vec3 p) { pos = p; }, Vec3{10, 0, 5}, 1.0f).SetEase(Ease::Linear);
  Tweens::To([&] { return colour; }, [&](const Rgba& c) { colour = c; }, Rgba{0, 0.5f, 1, 0}, 1.0f)
      .SetEase(Ease::Linear);
  Frame(0.5);
  EXPECT_FLOAT_EQ(pos.x, 5);
  EXPECT_FLOAT_EQ(pos.y, 5);
  EXPECT_FLOAT_EQ(pos.z, 5);
  EXPECT_FLOAT_EQ(colour.g, 0.75f);
  EXPECT_FLOAT_EQ(colour.a, 0.5f);
  // Paused time does not count: the 0.25 s frame is skipped, and after Play the tween goes on from
  // 0.5 s to 0.75 s, giving 7.5.
  move.Pause();
  Frame(0.25);
  EXPECT_FLOAT_EQ(pos.x, 5);
  move.Play();
  Frame(0.25);
  EXPECT_FLOAT_EQ(pos.x, 7.5f);
}

TEST_F(TweenTest, SequencePlaysMembersInTurnWithCallbacks) {
  float a = 0, b = 0;
  std::vector<std::string> j;
  auto seq = Tweens::NewSequence();
  // Timeline: a runs from 0 to 1 s, the callback sits at 1 s, the interval lasts until 1.5 s and b
  // runs from there to 2.5 s.
  seq.Append(Tweens::To([&] { return a; }, [&](float x) { a = x; }, 1.0f, 1.0f).SetEase(Ease::Linear))
      .AppendCallback([&] { j.push_back("half"); })
      .AppendInterval(0.5f)
      .Append(Tweens::To([&] { return b; }, [&](float x) { b = x; }, 2.0f, 1.0f).SetEase(Ease::Linear))
      .OnComplete([&] { j.push_back("done"); });
  EXPECT_EQ(Tweens::ActiveCount(), 1);  // the members are moved by the sequence only
  Frame(0.5);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0);
  // This frame jumps from 0.5 s to 1.25 s, so the callback at 1 s must fire although no frame
  // lands on it.
  Frame(0.75);
  EXPECT_FLOAT_EQ(a, 1);
  EXPECT_THAT(j, ElementsAre("half"));
  Frame(0.75);  // 2.0 s: 0.5 s into the second tween
  EXPECT_FLOAT_EQ(b, 1);
  Frame(1.0);
  EXPECT_FLOAT_EQ(b, 2);
  EXPECT_THAT(j, ElementsAre("half", "done"));
  EXPECT_FALSE(seq.IsActive());
}

TEST_F(TweenTest, DelayedCallAndCallbacksThatMakeOrKillTweens) {
  int calls = 0;
  float v = 0;
  // Declared before the delayed call so that its callback can capture it by reference. The handle
  // is assigned afterwards, which works because the callback runs in a later frame.
  Tween victim;
  Tweens::DelayedCall(0.5f, [&] {
    ++calls;
    victim.Kill();
    // A zero delay still waits for the next frame: calls is 1 after the frame that makes this call
    // and 2 after the following one.
    Tweens::DelayedCall(0, [&] { ++calls; });
  });
  victim = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 5.0f);
  Frame(0.4);
  EXPECT_EQ(calls, 0);
  Frame(0.2);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(victim.IsActive());
  Frame(0.1);
  EXPECT_EQ(calls, 2);
}

// Uses plain TEST instead of the fixture, so no engine is created here. To then returns an
// inactive handle, and Kill reports 0.
TEST(TweenWithoutEngine, GivesAnInactiveHandle) {
  float v = 0;
  Tween t = Tweens::To([&] { return v; }, [&](float x) { v = x; }, 1.0f, 1.0f);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(Tweens::Kill("x"), 0);
}

}  // namespace
}  // namespace ui_anim_test

namespace ui_anim_test {
namespace {

// The setter's exception must not escape from Frame. The tween that threw is killed, with its
// OnKill run, and the other one still moves in the same frame.
TEST_F(TweenTest, AFailingSetterEndsOnlyItsOwnTween) {
  float good = 0;
  int killed = 0;
  Tween bad = Tweens::To([] { return 0.0f; }, [](float) { throw std::runtime_error("gone"); }, 1.0f, 1.0f)
                  .OnKill([&] { ++killed; });
  Tweens::To([&] { return good; }, [&](float x) { good = x; }, 1.0f, 1.0f).SetEase(Ease::Linear);
  Frame(0.5);
  EXPECT_FALSE(bad.IsActive());
  EXPECT_EQ(killed, 1);
  EXPECT_FLOAT_EQ(good, 0.5f);
}

}  // namespace
}  // namespace ui_anim_test
