/*
 * Steps Animator and SpriteSequence through frames of chosen length and checks states, events and
 * shown sprites. StarPage builds a controller of parameters, states and transitions; the fixture
 * registers it and attaches an Animator next to a Page, whose registered messages receive the
 * animation events by name. A test changes parameters or calls Play, then runs frames that move
 * the clock and tick the engine, and reads the result. The sprite test needs the engine fixture
 * alone.
 */
#include "platform/ui/animator.h"

#include <gmock/gmock.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "anim_fixture.h"
#include "platform/engine/engine.h"
#include "platform/ui/sprite_sequence.h"

namespace ui_anim_test {
namespace {

using platform::engine::Behaviour;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::Animator;
using platform::ui::AnimatorConditionMode;
using platform::ui::AnimatorController;
using platform::ui::SpriteSequence;
using ::testing::ElementsAre;

// Collects the warnings of the default logger while it lives.
class WarningLog {
 public:
  // The ring buffer keeps the last 256 lines, which bounds what Count can find.
  WarningLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    spdlog::default_logger()->sinks().push_back(sink_);
  }
  ~WarningLog() {
    auto& sinks = spdlog::default_logger()->sinks();
    // Takes out this object's sink alone, so the logger's other sinks keep working after the test.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  int Count(const std::string& part) const {
    int n = 0;
    // The comparison adds 0 or 1, so a line counts once however often it contains the text.
    for (auto& line : sink_->last_formatted()) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// The score page's star animation, as a scene builder would describe it.
AnimatorController StarPage() {
  // Idle is added first and is the state in which an animator starts. From there the page goes
  // through Intro and Stars to LevelUp, and End can be reached from anywhere.
  AnimatorController c("StarPage");
  c.AddInt("PopCounter").AddBool("LeveledUp").AddTrigger("End").AddTrigger("Intro");
  c.AddState("Idle", 1.0f, true);
  c.AddState("Intro", 1.0f)
      .AddEvent("Intro", 0.5f, "ActivateScoreEffectAnimation")
      .AddEvent("Intro", 1.0f, "PlayStarPS", 3);
  c.AddState("Stars", 0.5f, true).AddEvent("Stars", 0.25f, "PopStar");
  c.AddState("LevelUp", 2.0f);
  c.AddState("End", 0.5f);
  // Has no exit time, so the trigger is enough at any point of Idle.
  c.AddTransition("Idle", "Intro").When("Intro");
  // Both conditions must hold: Intro has played through, and PopCounter is above 0.
  c.AddTransition("Intro", "Stars").ExitTime(1.0f).When("PopCounter", AnimatorConditionMode::Greater, 0);
  c.AddTransition("Stars", "LevelUp").ExitTime(0.5f).When("LeveledUp");
  // An empty source name stands for any state.
  c.AddTransition("", "End").When("End");
  return c;
}

class Page : public Behaviour {
 public:
  std::vector<std::string> calls;

 protected:
  // The names must match those given to AddEvent in StarPage, because events find their receiver
  // by this text.
  void Awake() override {
    RegisterMessage("ActivateScoreEffectAnimation", [this](const Value&) { calls.push_back("score"); });
    RegisterMessage("PlayStarPS",
                    [this](const Value& v) { calls.push_back("stars " + std::to_string(v.As<int>())); });
    RegisterMessage("PopStar", [this](const Value&) { calls.push_back("pop"); });
  }
};

class AnimatorTest : public EngineFixture {
 protected:
  void SetUp() override {
    // The base comes first because it creates the engine in which the objects below live. The
    // controller is registered before SetController looks it up by name.
    EngineFixture::SetUp();
    AnimatorController::Register(StarPage());
    page_object = GameObject::Create("ScorePage");
    page = page_object->AddComponent<Page>();
    anim = page_object->AddComponent<Animator>();
    // A fatal failure here makes the framework skip the test body, so tests can rely on the
    // controller being set.
    ASSERT_TRUE(anim->SetController("StarPage"));
  }
  void TearDown() override {
    // The engine goes first, so the registry is emptied when no animator is left to use it.
    EngineFixture::TearDown();
    AnimatorController::ClearRegistry();
  }
  // These three are plain pointers that the fixture does not delete; they must not be used once
  // the object is destroyed.
  GameObject* page_object = nullptr;
  Page* page = nullptr;
  Animator* anim = nullptr;
};

TEST_F(AnimatorTest, TransitionsOnParametersExitTimesAndAnyState) {
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  // Five frames of 0.3 s are 1.5 s, or 1.5 lengths of a state that lasts 1 s.
  Frames(5, 0.3);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  EXPECT_NEAR(anim->NormalizedTime(), 1.5f, 1e-5f);  // looping: grows past 1

  anim->SetTrigger("Intro");
  Frame(0.1);
  EXPECT_EQ(anim->CurrentStateName(), "Intro");
  EXPECT_FALSE(anim->IsTriggerSet("Intro"));  // consumed by the transition

  // Adds 1.2 s to a state of 1 s, so the exit time is met while PopCounter is still 0, which is
  // not greater than 0.
  Frames(6, 0.2);  // past the exit time, but no star counted yet: stays
  EXPECT_EQ(anim->CurrentStateName(), "Intro");
  EXPECT_GT(anim->NormalizedTime(), 1.0f);
  anim->SetInteger("PopCounter", 2);
  EXPECT_EQ(anim->GetInteger("PopCounter"), 2);
  Frame(0.1);
  EXPECT_EQ(anim->CurrentStateName(), "Stars");

  anim->SetBool("LeveledUp", true);  // taken when the loop passes its half
  // Stars lasts 0.5 s: this frame brings it to 0.1 / 0.5 = 0.2, short of the exit time 0.5, and
  // the next to 0.3 / 0.5 = 0.6, past it.
  Frame(0.1);
  EXPECT_EQ(anim->CurrentStateName(), "Stars");
  Frame(0.2);
  EXPECT_EQ(anim->CurrentStateName(), "LevelUp");

  anim->SetTrigger("End");
  Frame(0.1);
  EXPECT_EQ(anim->CurrentStateName(), "End");
  anim->SetTrigger("End");  // an any-state transition does not go to itself
  Frame(0.1);
  EXPECT_EQ(anim->CurrentStateName(), "End");
  EXPECT_NEAR(anim->NormalizedTime(), 0.2f,
              1e-5f);  // the new state starts at 0 after the frame it was taken in
  // No transition was taken, so nothing consumed the trigger and it stays set.
  EXPECT_TRUE(anim->IsTriggerSet("End"));
}

TEST_F(AnimatorTest, EventsCallNamedMethodsOfTheObjectAtTheirKeyframes) {
  anim->Play("Intro");
  // The frames reach 0.4, 0.6 and 1.0 s, so the first event falls inside the second frame and the
  // other on the very end of the state.
  Frame(0.4);
  EXPECT_TRUE(page->calls.empty());
  Frame(0.2);
  EXPECT_THAT(page->calls, ElementsAre("score"));
  Frame(0.4);  // exactly at the end
  EXPECT_THAT(page->calls, ElementsAre("score", "stars 3"));
  Frames(5, 0.5);  // a state that does not loop fires once
  EXPECT_EQ(page->calls.size(), 2u);

  page->calls.clear();
  anim->Play("Stars");  // loops: every loop fires, also several in one long frame
  Frame(0.3);
  // 1.3 s in total over a loop of 0.5 s is 2.6 loops, and the event's point has been passed in
  // three of them.
  Frame(1.0);
  EXPECT_THAT(page->calls, ElementsAre("pop", "pop", "pop"));
}

TEST_F(AnimatorTest, SpeedPlayAtATimeAndTheDefaultsComeBackAfterDeactivation) {
  anim->SetSpeed(2);
  anim->Play("LevelUp", 0.25f);
  EXPECT_NEAR(anim->NormalizedTime(), 0.25f, 1e-6f);
  // At double speed 0.5 s counts as 1 s, half of the 2 s state, so 0.25 grows to 0.75.
  Frame(0.5);
  EXPECT_NEAR(anim->NormalizedTime(), 0.75f, 1e-6f);
  auto info = anim->GetCurrentAnimatorStateInfo();
  EXPECT_TRUE(info.IsName("LevelUp"));
  EXPECT_FLOAT_EQ(info.length, 2.0f);

  anim->SetEnabled(false);  // a disabled animator holds
  Frame(0.5);
  EXPECT_NEAR(anim->NormalizedTime(), 0.75f, 1e-6f);
  // Set so that the reset shows: turning the object off and on returns to the first state and puts
  // parameters back to their defaults.
  anim->SetInteger("PopCounter", 4);
  page_object->SetActive(false);
  page_object->SetActive(true);
  anim->SetEnabled(true);
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  EXPECT_EQ(anim->GetInteger("PopCounter"), 0);

  // With this flag, switching the component off and on leaves the current state alone.
  anim->SetKeepStateOnDisable(true);
  anim->Play("Stars");
  anim->SetEnabled(false);
  anim->SetEnabled(true);
  EXPECT_EQ(anim->CurrentStateName(), "Stars");
}

TEST_F(AnimatorTest, MissesAreLoggedOnceAndIgnored) {
  WarningLog log;
  anim->Play("Nope");
  // The repeated call must not add a second warning; the log is counted below.
  anim->Play("Nope");
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  anim->SetInteger("Missing", 1);
  anim->SetInteger("Missing", 2);
  anim->SetBool("PopCounter", true);  // wrong type
  EXPECT_EQ(anim->GetInteger("PopCounter"), 0);
  // A failed lookup leaves the present controller and its state in place.
  EXPECT_FALSE(anim->SetController("NoSuchController"));
  EXPECT_EQ(anim->CurrentStateName(), "Idle");
  EXPECT_EQ(log.Count("'Nope' does not exist"), 1);
  EXPECT_EQ(log.Count("'Missing' does not exist"), 1);
  EXPECT_EQ(log.Count("of another type"), 1);
  EXPECT_EQ(log.Count("NoSuchController"), 1);

  page->UnregisterMessage("PopStar");
  anim->Play("Stars");
  // 1.5 s are three loops of Stars, so the event misses its receiver several times but is reported
  // once.
  Frames(3, 0.5);
  EXPECT_EQ(log.Count("'PopStar' has no receiver"), 1);

  // Has no controller: calls on it are ignored with a single warning between them, and its state
  // name is empty.
  Animator* bare = GameObject::Create("bare")->AddComponent<Animator>();
  bare->SetTrigger("x");
  bare->Play("x");
  Frame(0.1);
  EXPECT_EQ(bare->CurrentStateName(), "");
  EXPECT_EQ(log.Count("not playing an animation controller"), 1);
}

TEST_F(AnimatorTest, AnEventThatDestroysItsObjectEndsTheStepQuietly) {
  // The handler destroys the animator's own object in the middle of its step, so the step must not
  // touch the animator afterwards. The second frame shows that the engine carries on without it.
  page_object->GetComponent<Page>()->RegisterMessage(
      "PopStar", [&](const Value&) { platform::engine::DestroyImmediate(page_object); });
  anim->Play("Stars");
  Frame(0.3);
  EXPECT_EQ(engine->ObjectCount(), 0);
  Frame(0.3);
}

TEST_F(AnimatorTest, SampleFunctionsPoseTheObject) {
  AnimatorController c("Ring");
  std::vector<float> poses;
  c.AddState("Turn", 1.0f, true).SetSample("Turn", [&](GameObject&, float t) { poses.push_back(t); });
  AnimatorController::Register(std::move(c));
  anim->SetController("Ring");
  Frame(0.5);
  Frame(0.75);
  // A pose at 0 comes before that of the first frame. The sample time of a looping state wraps, so
  // 0.5 + 0.75 = 1.25 arrives as 0.25, whereas NormalizedTime keeps growing.
  EXPECT_THAT(poses, ElementsAre(0.0f, 0.5f, 0.25f));
}

TEST_F(EngineFixture, SpriteSequenceCyclesFramesAtItsRate) {
  std::vector<std::string> shown;
  std::vector<bool> visible;
  int finished = 0;
  auto* seq = GameObject::Create("player")->AddComponent<SpriteSequence>();
  seq->SetSetter([&](const std::string& s) { shown.push_back(s); });
  seq->SetVisibilitySetter([&](bool v) { visible.push_back(v); });
  // At 20 sprites per second each one lasts 0.05 s. Play shows the first itself, and the four
  // frames add b, c, a and b.
  seq->Play({"a", "b", "c"}, 20, true);
  EXPECT_THAT(shown, ElementsAre("a"));
  Frames(4, 0.05);
  EXPECT_THAT(shown, ElementsAre("a", "b", "c", "a", "b"));

  shown.clear();
  seq->SetHideOnEnd(true);
  seq->OnFinished([&] { ++finished; });
  seq->Play({"x", "y"}, 10, false);
  // At 10 per second 0.25 s covers 2.5 sprite times: the first leads to "y", the second ends the
  // sequence.
  Frame(0.25);  // two frame times in one long frame: stops on its last frame
  EXPECT_THAT(shown, ElementsAre("x", "y"));
  EXPECT_FALSE(seq->IsPlaying());
  EXPECT_EQ(finished, 1);
  // Both Play calls made the sprite visible, and the end of the second hid it.
  EXPECT_THAT(visible, ElementsAre(true, true, false));
  Frame(0.5);
  // Hiding does not clear the sprite, and more time after the end does not change it.
  EXPECT_EQ(seq->CurrentSprite(), "y");
}

}  // namespace
}  // namespace ui_anim_test
