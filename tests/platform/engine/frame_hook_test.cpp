/*
 * Checks callbacks hooked into fixed stages of a frame, and services, of which an engine holds one
 * per type. Hooks and components write to the fixture's journal, so its order shows when each ran.
 * The journal outlives the engine, which lets entries made during teardown be read afterwards.
 */
#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace engine_test {
namespace {

using ::testing::ElementsAre;

using FrameHooks = EngineTest;

class Stepper : public Behaviour {
 public:
  explicit Stepper(std::vector<std::string>* j) : j_(j) {}

 protected:
  void Update() override { j_->push_back("Update"); }
  void LateUpdate() override { j_->push_back("LateUpdate"); }

 private:
  std::vector<std::string>* j_;
};

// The hooks are added out of stage order on purpose: the stage decides when a hook runs, and the
// order of adding counts only within a stage, as with after1 and after2.
TEST_F(FrameHooks, RunAroundUpdateAndLateUpdateInOrder) {
  GameObject::Create("a")->AddComponent<Stepper>(&j);
  engine->AddFrameHook(FrameStage::AfterLateUpdate, [&] { j.push_back("afterLate"); });
  engine->AddFrameHook(FrameStage::AfterUpdate, [&] { j.push_back("after1"); });
  engine->AddFrameHook(FrameStage::BeforeUpdate, [&] { j.push_back("before"); });
  engine->AddFrameHook(FrameStage::AfterUpdate, [&] { j.push_back("after2"); });
  Frame();
  EXPECT_THAT(j, ElementsAre("before", "Update", "after1", "after2", "LateUpdate", "afterLate"));
}

TEST_F(FrameHooks, RemovedAddedAndFailingHooks) {
  int second = 0;
  int added = 0;
  int first = 0;
  // The lambda captures both ids by reference because they are assigned only when AddFrameHook
  // returns, after the lambda is built.
  first = engine->AddFrameHook(FrameStage::AfterUpdate, [&] {
    j.push_back("first");
    engine->RemoveFrameHook(first);  // removes itself while running
    // The second hook has not had its turn yet in this frame, so removing it here means it does
    // not run at all.
    engine->RemoveFrameHook(second);
    engine->AddFrameHook(FrameStage::AfterUpdate, [&] { ++added; });
  });
  second = engine->AddFrameHook(FrameStage::AfterUpdate, [&] { j.push_back("second"); });
  engine->AddFrameHook(FrameStage::AfterUpdate, [] { throw std::runtime_error("boom"); });
  Frame();
  EXPECT_THAT(j, ElementsAre("first"));
  EXPECT_EQ(added, 0);  // added during the frame: first runs in the next one
  Frame();
  EXPECT_THAT(j, ElementsAre("first"));
  // The first hook ran once and so added one counter hook; had it stayed registered, its second
  // run would have added another.
  EXPECT_EQ(added, 1);
}

struct Counter {
  int value = 0;
};
// The pointer is null until the test sets it, so a service that was created but not set up goes
// away without writing.
struct Teardown {
  std::vector<std::string>* journal = nullptr;
  ~Teardown() {
    if (journal) journal->push_back("service gone");
  }
};

class Reporter : public Behaviour {
 public:
  explicit Reporter(std::vector<std::string>* j) : j_(j) {}

 protected:
  void OnDestroy() override {
    // Services still exist while the engine's objects are destroyed.
    if (Engine::Current()->FindService<Teardown>()) j_->push_back("object gone, service there");
  }

 private:
  std::vector<std::string>* j_;
};

TEST_F(FrameHooks, ServicesLiveOncePerEngineAndGoAfterTheObjects) {
  EXPECT_EQ(engine->FindService<Counter>(), nullptr);
  engine->Service<Counter>().value = 5;
  EXPECT_EQ(engine->Service<Counter>().value, 5);
  engine->Service<Teardown>().journal = &j;
  GameObject::Create("a")->AddComponent<Reporter>(&j);
  engine.reset();
  EXPECT_THAT(j, ElementsAre("object gone, service there", "service gone"));
  // The old engine has to be gone first, since a second live one is refused with an EngineError.
  engine = std::make_unique<Engine>();
  EXPECT_EQ(engine->FindService<Counter>(), nullptr);  // a fresh engine has fresh services
}

}  // namespace
}  // namespace engine_test
