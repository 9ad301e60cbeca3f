/*
 * Checks the life of objects and components from creation to destruction, and the engine services
 * around them: application events, time, lookup, messages, values and key input. Recorder
 * components write their hooks to a shared journal, which a test clears after its setup so that
 * only the hooks under test remain. Frame drives the engine by hand; work that is deferred, such
 * as Start, destruction or calls from other threads, shows up only after it. Once an object may be
 * destroyed, tests look at it through an ObjectRef, because a raw pointer cannot tell that its
 * object is gone.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"
#include "platform/engine/application.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "support/test_support.h"

namespace engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Lifecycle = EngineTest;

TEST_F(Lifecycle, AwakeInsideAddComponentStartBeforeFirstUpdate) {
  j.clear();
  GameObject* go = GameObject::Create("host");
  go->AddComponent<Recorder>(&j, "a");
  EXPECT_THAT(j, ElementsAre("a.Awake", "a.OnEnable"));
  Frame();
  Frame();
  EXPECT_THAT(j, ElementsAre("a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.Update"));
}

// Awake and OnEnable run inside AddComponent, even in the middle of an update, but the frame under
// way does not pick up the new component for Start or Update.
TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  j.clear();
  struct Spawner : Behaviour {
    std::vector<std::string>* j;
    explicit Spawner(std::vector<std::string>* jj) : j(jj) {}
    void Update() override {
      // The check keeps this to one Recorder; without it, each frame would add another and the
      // journal would grow.
      if (!GetComponent<Recorder>()) gameObject()->AddComponent<Recorder>(j, "late");
    }
  };
  GameObject::Create("host")->AddComponent<Spawner>(&j);
  Frame();
  EXPECT_THAT(j, ElementsAre("late.Awake", "late.OnEnable"));
  Frame();
  EXPECT_THAT(j, ElementsAre("late.Awake", "late.OnEnable", "late.Start", "late.Update"));
}

TEST_F(Lifecycle, ActivationAndEnabledDriveHooks) {
  j.clear();
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child", parent);
  auto* rec = child->AddComponent<Recorder>(&j, "c");
  j.clear();

  // Deactivating the parent reaches the child through the hierarchy and leaves the child's own
  // flag alone, so reactivating the parent brings the child back by itself.
  parent->SetActive(false);
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
  Frame();  // no Start or Update while inactive
  parent->SetActive(true);
  rec->SetEnabled(false);
  Frame();
  rec->SetEnabled(true);
  Frame();
  // The four enable and disable entries come from the four calls above. Start is missing until the
  // last frame, because the component was inactive in the first and disabled in the second.
  EXPECT_THAT(j,
              ElementsAre("c.OnDisable", "c.OnEnable", "c.OnDisable", "c.OnEnable", "c.Start", "c.Update"));
}

TEST_F(Lifecycle, AwakeWaitsForFirstActivation) {
  j.clear();
  GameObject* go = GameObject::Create("sleeping");
  go->SetActive(false);
  go->AddComponent<Recorder>(&j, "s");
  EXPECT_THAT(j, IsEmpty());
  go->SetActive(true);
  EXPECT_THAT(j, ElementsAre("s.Awake", "s.OnEnable"));
}

TEST_F(Lifecycle, FocusPauseQuitReachLiveActiveComponentsInCreationOrder) {
  j.clear();
  GameObject::Create("one")->AddComponent<Recorder>(&j, "1");
  GameObject* two = GameObject::Create("two");
  two->AddComponent<Recorder>(&j, "2");
  GameObject::Create("three")->AddComponent<Recorder>(&j, "3");
  GameObject* gone = GameObject::Create("gone");
  gone->AddComponent<Recorder>(&j, "x");
  two->SetActive(false);
  // No frame follows, so the destruction is still pending when the events are sent; that alone
  // keeps "x" out of the journal.
  Destroy(gone);
  j.clear();

  engine->SetFocus(false);
  engine->SetPause(true);
  engine->SetPause(false);
  engine->SetFocus(true);
  engine->Quit();
  EXPECT_THAT(j, ElementsAre("1.Blur", "3.Blur", "1.Pause", "3.Pause", "1.Resume", "3.Resume", "1.Focus",
                             "3.Focus", "1.Quit", "3.Quit"));
  EXPECT_TRUE(engine->QuitRequested());
}

// Leaving sends the focus loss before the pause, and returning undoes them in reverse: resume
// first, then focus.
TEST_F(Lifecycle, LeavingAndReturningSendTheirEventsInThePhonesOrder) {
  GameObject::Create("one")->AddComponent<Recorder>(&j, "1");
  j.clear();
  engine->LeaveApp();
  EXPECT_THAT(j, ElementsAre("1.Blur", "1.Pause"));
  EXPECT_FALSE(engine->IsFocused());
  EXPECT_TRUE(engine->IsPaused());
  j.clear();
  engine->ReturnToApp();
  EXPECT_THAT(j, ElementsAre("1.Resume", "1.Focus"));
  EXPECT_TRUE(engine->IsFocused());
  EXPECT_FALSE(engine->IsPaused());
}

TEST_F(Lifecycle, FocusFromAnotherThreadArrivesAtNextTick) {
  j.clear();
  GameObject::Create("one")->AddComponent<Recorder>(&j, "1");
  j.clear();
  // The join makes sure the call has finished, so the empty journal below means the event is
  // queued, not that the thread was slow.
  std::thread([&] { engine->SetFocus(false); }).join();
  EXPECT_THAT(j, IsEmpty());
  Frame();
  // Only the first entry is compared, since the same tick goes on to run Start and Update, which
  // write to the journal too.
  EXPECT_EQ(j.front(), "1.Blur");
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrame) {
  j.clear();
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child", parent);
  child->AddComponent<Recorder>(&j, "c");
  ObjectRef<GameObject> parent_ref(parent);
  ObjectRef<Recorder> rec_ref(child->GetComponent<Recorder>());
  j.clear();

  // Destroying the parent takes the child and its component along, which is why both refs turn
  // false and the object count drops to 0.
  Destroy(parent);
  EXPECT_TRUE(parent_ref);  // still there until the frame ends
  EXPECT_TRUE(rec_ref);
  Frame();
  EXPECT_FALSE(parent_ref);
  EXPECT_FALSE(rec_ref);
  EXPECT_EQ(parent_ref.Get(), nullptr);
  // Pending destruction stops Update at once.
  EXPECT_THAT(j, ElementsAre("c.OnDisable", "c.OnDestroy"));
  EXPECT_EQ(engine->ObjectCount(), 0);
}

TEST_F(Lifecycle, DestroyComponentKeepsObject) {
  j.clear();
  GameObject* go = GameObject::Create("host");
  auto* rec = go->AddComponent<Recorder>(&j, "r");
  ObjectRef<Recorder> ref(rec);
  Destroy(rec);
  Destroy(rec);  // twice is harmless
  Frame();
  EXPECT_FALSE(ref);
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
  EXPECT_TRUE(ObjectRef<GameObject>(go));
}

TEST_F(Lifecycle, DestroyFromInsideUpdateOfItself) {
  struct SelfDestroy : Behaviour {
    int updates = 0;
    void Update() override {
      ++updates;
      Destroy(gameObject());
      Destroy(gameObject());
    }
  };
  auto* s = GameObject::Create("x")->AddComponent<SelfDestroy>();
  // The raw pointer must not be used after the first frame, so the outcome is read through this
  // ref.
  ObjectRef<SelfDestroy> ref(s);
  Frame();
  Frame();
  EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, HookExceptionIsContained) {
  struct Throws : Behaviour {
    void Update() override { throw std::runtime_error("boom"); }
  };
  j.clear();
  GameObject* go = GameObject::Create("x");
  go->AddComponent<Throws>();
  go->AddComponent<Recorder>(&j, "r");
  EXPECT_NO_THROW(Frame());
  // The journal also holds the Recorder's earlier hooks, so the test asks only for Update: one
  // component's exception must not cost the other its turn.
  EXPECT_THAT(j, ::testing::Contains("r.Update"));
}

TEST_F(Lifecycle, EngineTeardownDestroysEverything) {
  j.clear();
  GameObject::Create("x")->AddComponent<Recorder>(&j, "r");
  j.clear();
  // Teardown sends OnDisable and OnDestroy itself, without waiting for the end of a frame.
  engine.reset();
  EXPECT_THAT(j, ElementsAre("r.OnDisable", "r.OnDestroy"));
  EXPECT_EQ(Engine::Current(), nullptr);
  EXPECT_FALSE(platform::MainThreadDispatcher::Exists());
  engine = std::make_unique<Engine>();  // and a new one can follow
}

TEST_F(Lifecycle, SecondEngineAndWrongThreadAreEngineErrors) {
  EXPECT_THROW(Engine second, EngineError);
  std::atomic<int> errors{0};
  std::thread([&] {
    // The error has to be caught inside the thread, as an exception that leaves a thread function
    // ends the process. The counter carries the result out.
    try {
      GameObject::Create("from worker");
    } catch (const EngineError&) {
      ++errors;
    }
  }).join();
  EXPECT_EQ(errors.load(), 1);
}

TEST_F(Lifecycle, WorkerEnqueueRunsAtNextTick) {
  int ran = 0;
  std::thread([&] { platform::MainThreadDispatcher::Enqueue([&] { ++ran; }); }).join();
  EXPECT_EQ(ran, 0);
  Frame();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(platform::MainThreadDispatcher::IsMainThread());
}

TEST_F(Lifecycle, TimeFacts) {
  engine->SetTimeScale(0.5f);
  // Two frames of 0.2 s at scale 0.5 give a scaled delta of 0.1 and a game time of 0.2, while
  // unscaled time reaches 0.4.
  Frame(0.2);
  Frame(0.2);
  EXPECT_EQ(Time::FrameCount(), 2);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.2f);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.1f);
  EXPECT_NEAR(Time::GameTime(), 0.2, 1e-9);
  EXPECT_NEAR(Time::UnscaledTime(), 0.4, 1e-9);
  EXPECT_NEAR(Time::RealtimeSinceStartup(), 0.4, 1e-6);
  // A negative scale becomes 0, so game time can stand still but not run backwards.
  engine->SetTimeScale(-3);
  EXPECT_EQ(Time::TimeScale(), 0.0f);
}

TEST_F(Lifecycle, RunStopsOnQuitAndSleepsOnTheClock) {
  struct QuitAfter : Behaviour {
    void Update() override {
      if (Time::FrameCount() == 3) Application::Quit();
    }
  };
  GameObject::Create("q")->AddComponent<QuitAfter>();
  // The loop thread sets this while the test thread polls it, hence the atomic.
  std::atomic<bool> done{false};
  std::thread loop([&] {
    engine->Run(10);
    done = true;
  });
  // Each frame sleeps 0.1 s on the manual clock; move it along until the loop ends.
  EXPECT_TRUE(testing_support::Eventually([&] {
    // Moving the clock only while someone waits on it keeps time from running ahead of the loop
    // between its sleeps.
    if (clock->Waiters() > 0) clock->AdvanceSeconds(0.1);
    return done.load();
  }));
  loop.join();
  // Quit is called during the third update, and the loop ends without starting a fourth frame.
  EXPECT_EQ(engine->FrameCount(), 3);
}

// ---- Lookup -----------------------------------------------------------------------------

struct Marker : Behaviour {
  int id = 0;
  explicit Marker(int i) : id(i) {}
};

// The tree is Root with children A and Hidden, and B below A. Markers sit on Root (0), B (2) and
// the inactive Hidden (9); A has none, so lookups from A must travel up or down.
TEST_F(Lifecycle, FindAndComponentLookups) {
  GameObject* root = GameObject::Create("Root");
  GameObject* a = GameObject::Create("A", root);
  GameObject* b = GameObject::Create("B", a);
  b->SetTag("Player");
  b->AddComponent<Marker>(2);
  root->AddComponent<Marker>(0);
  GameObject* hidden = GameObject::Create("Hidden", root);
  hidden->AddComponent<Marker>(9);
  hidden->SetActive(false);

  EXPECT_EQ(GameObject::Find("B"), b);
  EXPECT_EQ(GameObject::Find("Root/A/B"), b);
  EXPECT_EQ(GameObject::Find("Hidden"), nullptr);  // only active objects
  EXPECT_EQ(GameObject::FindWithTag("Player"), b);
  EXPECT_EQ(root->FindChild("Hidden"), hidden);  // child lookup sees inactive ones
  EXPECT_EQ(root->FindChild("A/B"), b);
  EXPECT_EQ(root->FindChild("B"), nullptr);  // not a direct child

  EXPECT_EQ(b->GetComponentInParent<Marker>()->id, 2);
  EXPECT_EQ(a->GetComponentInParent<Marker>()->id, 0);
  EXPECT_EQ(a->GetComponentInChildren<Marker>()->id, 2);
  // The search includes Root itself: ids 0 and 2 are found, and passing true adds the inactive 9.
  EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 2u);
  EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 3u);
  EXPECT_EQ(engine->FindObjectsOfType<Marker>().size(), 2u);
}

// Putting a under its own child b, or under itself, would close a loop. The call returns false and
// leaves the tree as it was, while a null parent is valid and detaches the object.
TEST_F(Lifecycle, SetParentRefusesCycles) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b", a);
  EXPECT_FALSE(a->SetParent(b));
  EXPECT_FALSE(a->SetParent(a));
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_TRUE(b->SetParent(nullptr));
  EXPECT_EQ(a->ChildCount(), 0);
}

// ---- Messages ---------------------------------------------------------------------------

struct Answer {
  int code;
  std::string text;
};

// Registers its handler in Awake, so on an active object it can answer as soon as AddComponent
// returns. The handler sorts by what the value holds: a record, an int or nothing.
struct Receiver : Behaviour {
  std::vector<std::string> got;
  void Awake() override {
    RegisterMessage("OnAnswer", [this](const Value& v) {
      // TryAs gives null when the value holds another type, so one handler can take several kinds
      // of message.
      if (auto* a = v.TryAs<Answer>()) got.push_back("answer " + std::to_string(a->code) + " " + a->text);
      if (v.Is<int>()) got.push_back("code " + std::to_string(v.As<int>()));
      if (v.IsNone()) got.push_back("none");
    });
  }
};

TEST_F(Lifecycle, SendMessageReachesOnlyExistingActiveReceivers) {
  GameObject* go = GameObject::Create("AppManager");
  auto* r = go->AddComponent<Receiver>();
  ObjectRef<GameObject> target(go);

  EXPECT_TRUE(SendMessage(target, "OnAnswer", Answer{200, "ok"}));
  EXPECT_TRUE(SendMessage(target, "OnAnswer", -1));
  EXPECT_TRUE(SendMessage(target, "OnAnswer"));
  EXPECT_FALSE(SendMessage(target, "NobodyAnswers", 1));  // no receiver is not an error
  EXPECT_THAT(r->got, ElementsAre("answer 200 ok", "code -1", "none"));

  r->SetEnabled(false);  // a disabled component still answers
  EXPECT_TRUE(SendMessage(target, "OnAnswer", 1));
  go->SetActive(false);
  EXPECT_FALSE(SendMessage(target, "OnAnswer", 2));
  go->SetActive(true);
  // Three entries from the first sends plus the one taken while disabled. The send to the inactive
  // object was dropped, not kept for later, or reactivation would have made it five.
  EXPECT_EQ(r->got.size(), 4u);
  Destroy(go);
  Frame();
  // The ref outlives its object, so a late send simply reports false.
  EXPECT_FALSE(SendMessage(target, "OnAnswer", 3));
}

TEST_F(Lifecycle, SendMessageUpwardsAndReceiverDestroyingItself) {
  GameObject* top = GameObject::Create("top");
  GameObject* mid = GameObject::Create("mid", top);
  GameObject* leaf = GameObject::Create("leaf", mid);
  auto* rt = top->AddComponent<Receiver>();
  struct Killer : Behaviour {
    void Awake() override {
      // Destroys the leaf while the message is still on its way up. The walk must still reach top,
      // so it cannot rely on the leaf once this handler has run.
      RegisterMessage("OnAnswer", [this](const Value&) { DestroyImmediate(gameObject()); });
    }
  };
  leaf->AddComponent<Killer>();
  EXPECT_TRUE(leaf->SendMessageUpwards("OnAnswer", 7));
  EXPECT_THAT(rt->got, ElementsAre("code 7"));
  // There was no frame in between: DestroyImmediate takes the leaf out of its parent at once,
  // unlike Destroy.
  EXPECT_EQ(mid->ChildCount(), 0);
}

// Values need no engine, so this is a plain test without the fixture.
TEST(ValueTest, KindsAndRecords) {
  using namespace platform::engine;
  EXPECT_TRUE(Value().IsNone());
  EXPECT_TRUE(Value(true).Is<bool>());
  EXPECT_TRUE(Value(3).Is<int>());
  EXPECT_FALSE(Value(3).Is<float>());
  // A double literal is stored as a float, while an int stays an int and does not count as a
  // float.
  EXPECT_TRUE(Value(2.5).Is<float>());
  EXPECT_EQ(Value("text").As<std::string>(), "text");
  // Wrapping a plain int as a record gives the same kind as building the value from it directly.
  EXPECT_EQ(Value::Record(5).As<int>(), 5);
  EXPECT_EQ(Value(ValueList{1, "a"}).TryAs<ValueList>()->size(), 2u);
  Date d = std::chrono::system_clock::time_point(std::chrono::seconds(100));
  EXPECT_EQ(Value(d).As<Date>(), d);
  Value rec = Answer{1, "x"};
  EXPECT_TRUE(rec.Is<Answer>());
  EXPECT_FALSE(rec.Is<int>());
  // When the type does not match, As returns the given fallback and does not convert or throw.
  EXPECT_EQ(rec.As<int>(-9), -9);
  EXPECT_EQ(rec.RecordType(), typeid(Answer));
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

TEST_F(Lifecycle, KeyUpBelongsToTheNextFrameOnly) {
  struct BackKey : Behaviour {
    int seen = 0;
    // Adds 1 for a frame in which the key-up is visible, so the total shows in how many updates it
    // was seen.
    void Update() override { seen += Input::GetKeyUp(KeyCode::Escape); }
  };
  auto* k = GameObject::Create("k")->AddComponent<BackKey>();
  // An injected key-up stays hidden until the next tick. The first frame shows it, also after its
  // updates are done, and the second clears it, which leaves the count at 1.
  Input::InjectKeyUp(KeyCode::Escape);
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
  Frame();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  Frame();
  EXPECT_EQ(k->seen, 1);
}

}  // namespace
}  // namespace engine_test
