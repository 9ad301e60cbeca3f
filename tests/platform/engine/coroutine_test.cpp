/*
 * Checks how coroutines started on a Behaviour move forward as the engine ticks: what already runs
 * inside StartCoroutine, in which frame a wait ends, and what ends a task early. A test starts
 * coroutines, steps clock and engine together through Frame, then compares a log or counter
 * written by the coroutine bodies. Those bodies write through raw pointers, so the component or
 * local variable behind them has to outlive the task. A RunningCoroutines count of 0 shows that
 * finished, stopped and failed tasks are gone from the engine.
 */
#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace engine_test {
namespace {

using ::testing::ElementsAre;

struct Host : Behaviour {
  std::vector<std::string> log;
};

class Coroutines : public EngineTest {
 protected:
  // The base SetUp creates the engine, so it has to run before the object and its component are
  // made.
  void SetUp() override {
    EngineTest::SetUp();
    go = GameObject::Create("host");
    host = go->AddComponent<Host>();
  }
  GameObject* go = nullptr;
  Host* host = nullptr;
};

Coroutine Steps(std::vector<std::string>* log) {
  log->push_back("first");
  co_await NextFrame();
  log->push_back("frame " + std::to_string(Time::FrameCount()));
  co_await WaitForSeconds(1.0);
  log->push_back("seconds at " + std::to_string(Time::FrameCount()));
  co_await EndOfFrame();
  log->push_back("end of frame " + std::to_string(Time::FrameCount()));
}

TEST_F(Coroutines, FirstStepIsSynchronousThenFramesSecondsEndOfFrame) {
  auto h = host->StartCoroutine(Steps(&host->log));
  EXPECT_THAT(host->log, ElementsAre("first"));
  EXPECT_TRUE(h.IsRunning());
  Frame(0.5);  // frame 1: NextFrame done, the 1 s wait begins at game time 0.5
  Frame(0.5);  // 1.0
  EXPECT_THAT(host->log, ElementsAre("first", "frame 1"));
  Frame(0.5);  // 1.5: the wait is over; the end-of-frame wait ends in the same frame
  EXPECT_THAT(host->log, ElementsAre("first", "frame 1", "seconds at 3", "end of frame 3"));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(Coroutines, ScaledAndRealtimeWaits) {
  // The host comes in as a parameter, not a capture: a coroutine keeps its own copies of
  // parameters, while captures stay in the lambda object.
  auto scaled = [](Host* h) -> Coroutine {
    co_await WaitForSeconds(1.0);
    h->log.push_back("scaled");
  };
  auto real = [](Host* h) -> Coroutine {
    co_await WaitForSecondsRealtime(1.0);
    h->log.push_back("real");
  };
  engine->SetTimeScale(0.0f);  // game paused: only real time moves
  host->StartCoroutine(scaled(host));
  host->StartCoroutine(real(host));
  Frame(0.6);
  EXPECT_TRUE(host->log.empty());
  Frame(0.6);
  EXPECT_THAT(host->log, ElementsAre("real"));
  engine->SetTimeScale(1.0f);
  // Game time stood still during the first two frames, so this single frame supplies the whole
  // scaled second.
  Frame(1.0);
  EXPECT_THAT(host->log, ElementsAre("real", "scaled"));
}

TEST_F(Coroutines, WaitUntilAndWhileCheckFromNextFrame) {
  bool flag = true;
  auto until = [](Host* h, bool* f) -> Coroutine {
    co_await WaitUntil([f] { return *f; });  // already true: still waits one frame
    h->log.push_back("until " + std::to_string(Time::FrameCount()));
  };
  auto whilst = [](Host* h, bool* f) -> Coroutine {
    co_await WaitWhile([f] { return *f; });
    h->log.push_back("while " + std::to_string(Time::FrameCount()));
  };
  host->StartCoroutine(until(host, &flag));
  host->StartCoroutine(whilst(host, &flag));
  EXPECT_TRUE(host->log.empty());
  Frame();
  Frame();
  // Frames 1 and 2 saw the flag true and kept the WaitWhile going; the check in frame 3 is the
  // first to see false.
  flag = false;
  Frame();
  EXPECT_THAT(host->log, ElementsAre("until 1", "while 3"));
}

Coroutine Child(std::vector<std::string>* log) {
  log->push_back("child in");
  co_await NextFrame();
  log->push_back("child out");
}

// Awaiting the child runs it at once up to its own first wait, so both "in" entries exist before
// any frame. The child's end resumes the parent within the same frame.
Coroutine Parent(std::vector<std::string>* log) {
  log->push_back("parent in");
  co_await Child(log);
  log->push_back("parent out");
}

TEST_F(Coroutines, NestedCoroutineResumesItsParent) {
  host->StartCoroutine(Parent(&host->log));
  EXPECT_THAT(host->log, ElementsAre("parent in", "child in"));
  Frame();
  EXPECT_THAT(host->log, ElementsAre("parent in", "child in", "child out", "parent out"));
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(Coroutines, AwaitingAHandleWaitsForThatTask) {
  auto worker = [](Host* h) -> Coroutine {
    co_await WaitForSeconds(0.25);
    h->log.push_back("worker done");
  };
  auto waiter = [](Host* h, CoroutineHandle other) -> Coroutine {
    co_await other;
    h->log.push_back("waiter done");
  };
  auto w = host->StartCoroutine(worker(host));
  host->StartCoroutine(waiter(host, w));
  // The worker's 0.25 s are over in this frame. The second frame leaves room for the waiter, so
  // the test fixes the order of the two but not the waiter's frame.
  Frame(0.5);
  Frame(0.5);
  EXPECT_THAT(host->log, ElementsAre("worker done", "waiter done"));
}

// Counts before it waits, so the start itself gives 1 and k frames give k + 1. It has no end of
// its own and must be stopped from outside.
Coroutine Forever(int* ticks) {
  for (;;) {
    ++*ticks;
    co_await NextFrame();
  }
}

TEST_F(Coroutines, StopEndsTasksSilently) {
  int a = 0, b = 0;
  auto ha = host->StartCoroutine(Forever(&a));
  host->StartCoroutine(Forever(&b));
  Frame();
  // By now both counters are 2: one from the start, one from the frame. Only b goes on to 3.
  host->StopCoroutine(ha);
  Frame();
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  host->StopAllCoroutines();
  Frame();
  EXPECT_EQ(b, 3);
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(Coroutines, TaskEndsWhenObjectDeactivatedOrDestroyed) {
  int n = 0;
  host->StartCoroutine(Forever(&n));
  go->SetActive(false);
  Frame();
  go->SetActive(true);
  Frame();
  EXPECT_EQ(n, 1);  // deactivation ended it for good
  EXPECT_EQ(engine->RunningCoroutines(), 0);

  // The object is active again, so this start is accepted and its first step takes n from 1 to 2.
  host->StartCoroutine(Forever(&n));
  Destroy(go);
  Frame();
  Frame();
  EXPECT_EQ(engine->RunningCoroutines(), 0);
  EXPECT_EQ(n, 2);  // a pending destruction already holds its steps
}

TEST_F(Coroutines, CannotStartOnInactiveObject) {
  int n = 0;
  go->SetActive(false);
  // Calling Forever only builds the task. With the start refused, not even the first step runs and
  // n stays 0.
  auto h = host->StartCoroutine(Forever(&n));
  EXPECT_FALSE(h.Valid());
  EXPECT_EQ(n, 0);
}

TEST_F(Coroutines, CoroutineStoppingItselfAndThrowing) {
  struct Self : Behaviour {
    int after = 0;
    Coroutine Run() {
      StopAllCoroutines();  // ends at the next suspension
      co_await NextFrame();
      ++after;
    }
    Coroutine Throw() {
      co_await NextFrame();
      throw std::runtime_error("step failed");
    }
  };
  auto* s = go->AddComponent<Self>();
  s->StartCoroutine(s->Run());
  // Run has already called StopAllCoroutines inside its own start, before this task existed, so
  // this one lives on to throw in the next frame.
  s->StartCoroutine(s->Throw());
  EXPECT_NO_THROW(Frame());
  Frame();
  EXPECT_EQ(s->after, 0);
  EXPECT_EQ(engine->RunningCoroutines(), 0);
}

TEST_F(Coroutines, EndOfFrameAwaitedInsideUpdateEndsThatFrame) {
  struct Lateish : Behaviour {
    std::vector<std::string> log;
    bool started = false;
    Coroutine Co() {
      log.push_back("before");
      co_await EndOfFrame();
      log.push_back("eof " + std::to_string(Time::FrameCount()));
      // This wait begins during the end of frame 1 and lasts until the end of frame 2; it does not
      // finish in the pass that resumed it.
      co_await EndOfFrame();
      log.push_back("eof " + std::to_string(Time::FrameCount()));
    }
    void Update() override {
      // The coroutine runs to its first wait inside this call, which puts "before" ahead of
      // "update 1" in the log.
      if (!started) StartCoroutine(Co());
      started = true;
      log.push_back("update " + std::to_string(Time::FrameCount()));
    }
  };
  auto* l = go->AddComponent<Lateish>();
  Frame();
  Frame();
  EXPECT_THAT(l->log, ElementsAre("before", "update 1", "eof 1", "update 2", "eof 2"));
}

}  // namespace
}  // namespace engine_test
