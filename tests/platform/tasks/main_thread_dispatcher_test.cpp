/*
 * Exercises a process-wide queue that carries actions to the main thread: Enqueue stores an action
 * from whichever thread calls it, and Drain runs the stored ones on its caller's thread and
 * returns how many it took. As that state is static, the fixture rebuilds it around each test and
 * registers the test's own thread as the main one.
 */
#include "platform/tasks/main_thread_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace platform {
namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThreadDispatcher::Destroy();
    MainThreadDispatcher::Create();
    MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
  }
  void TearDown() override { MainThreadDispatcher::Destroy(); }
};

TEST_F(DispatcherTest, WorkerActionRunsOnMainThreadAtNextDrain) {
  std::thread::id ran_on;
  bool worker_is_main = true;
  std::thread worker([&] {
    worker_is_main = MainThreadDispatcher::IsMainThread();
    EXPECT_TRUE(MainThreadDispatcher::Enqueue([&] { ran_on = std::this_thread::get_id(); }));
  });
  // The join orders the worker's plain write to worker_is_main before the read below, so it needs
  // no atomic.
  worker.join();
  EXPECT_FALSE(worker_is_main);
  EXPECT_EQ(ran_on, std::thread::id());  // nothing runs before the drain
  EXPECT_EQ(MainThreadDispatcher::Pending(), 1);
  EXPECT_EQ(MainThreadDispatcher::Drain(), 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(MainThreadDispatcher::IsMainThread());
  EXPECT_EQ(MainThreadDispatcher::Drain(), 0);
}

TEST_F(DispatcherTest, ActionQueuedWhileDrainingWaitsForNextDrain) {
  std::vector<int> order;
  MainThreadDispatcher::Enqueue([&] {
    order.push_back(1);
    MainThreadDispatcher::Enqueue([&] { order.push_back(3); });
  });
  MainThreadDispatcher::Enqueue([&] { order.push_back(2); });
  // The nested action arrives during this drain, so the count is 2 and not 3; an action that
  // queues itself again cannot keep one Drain busy for ever.
  EXPECT_EQ(MainThreadDispatcher::Drain(), 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(MainThreadDispatcher::Drain(), 1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(DispatcherTest, ThrowingActionIsLoggedAndTheRestStillRuns) {
  int ran = 0;
  MainThreadDispatcher::Enqueue([] { throw std::runtime_error("boom"); });
  // An int is no std::exception, so catching that type alone would let this one escape Drain.
  MainThreadDispatcher::Enqueue([] { throw 42; });
  MainThreadDispatcher::Enqueue([&] { ++ran; });
  // Actions that throw count as drained too: three taken, one completed.
  EXPECT_EQ(MainThreadDispatcher::Drain(), 3);
  EXPECT_EQ(ran, 1);
}

TEST_F(DispatcherTest, WithoutDispatcherNothingIsQueued) {
  int ran = 0;
  MainThreadDispatcher::Enqueue([&] { ++ran; });
  MainThreadDispatcher::Destroy();  // drops the queued action
  EXPECT_FALSE(MainThreadDispatcher::Exists());
  EXPECT_FALSE(MainThreadDispatcher::Enqueue([&] { ++ran; }));
  // A new dispatcher starts empty, and it refuses a null action although it exists.
  MainThreadDispatcher::Create();
  EXPECT_FALSE(MainThreadDispatcher::Enqueue(nullptr));
  EXPECT_EQ(MainThreadDispatcher::Drain(), 0);
  EXPECT_EQ(ran, 0);
}

TEST_F(DispatcherTest, ManyProducersLoseNothing) {
  constexpr int kThreads = 6, kEach = 500;
  std::atomic<int> ran{0};
  std::vector<std::jthread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) MainThreadDispatcher::Enqueue([&] { ++ran; });
    });
  }
  // Producers may still be queuing, so one Drain can return 0 or a part; the sum must reach 6 *
  // 500 = 3000 for the loop to end.
  int drained = 0;
  while (drained < kThreads * kEach) drained += MainThreadDispatcher::Drain();
  EXPECT_EQ(ran, kThreads * kEach);
}

}  // namespace
}  // namespace platform
