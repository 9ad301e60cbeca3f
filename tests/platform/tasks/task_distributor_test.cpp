/*
 * Drives background tasks from dispatch to shutdown: names, results, aborts, exceptions, joins and
 * the busy count. Timed waits run on a manual clock, so a test first uses WaitersExactly to see
 * the expected threads parked on that clock, and then aborts them, advances the time or shuts
 * down; acting sooner would race with threads that have not begun to wait. Eventually covers
 * effects that appear on another thread in real time. Many task bodies capture locals of the test
 * by reference, so those tasks have to end before the test returns.
 */
#include "platform/tasks/task_distributor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "manual_clock_fixture.h"
#include "platform/tasks/wait_handle.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;

using TaskDistributorTest = ManualClockTest;

TEST_F(TaskDistributorTest, NamedTaskRunsAndEnds) {
  std::string name_inside;
  // Starts as true so that the false expected below can come from nowhere but the task body.
  bool stop_inside = true;
  auto task = TaskDistributor::Dispatch("UploadTask", 10, [&](std::stop_token) {
    name_inside = TaskDistributor::CurrentTaskName();
    stop_inside = TaskDistributor::StopRequested();
  });
  EXPECT_TRUE(TaskDistributor::Exists());
  EXPECT_EQ(task.Name(), "UploadTask");
  EXPECT_EQ(task.Priority(), 10);
  ASSERT_TRUE(Eventually([&] { return task.HasEnded(); }));
  // The task has already ended, so a join with no time to wait still succeeds.
  EXPECT_TRUE(task.Join(0ms));
  EXPECT_EQ(name_inside, "UploadTask");
  EXPECT_FALSE(stop_inside);
  EXPECT_FALSE(task.StopRequested());

  auto unnamed = TaskDistributor::Dispatch([](std::stop_token) {});
  EXPECT_EQ(unnamed.Name(), "");
  EXPECT_TRUE(Eventually([&] { return unnamed.HasEnded(); }));
  EXPECT_EQ(TaskDistributor::Running(), 0);
  // Outside a task.
  EXPECT_FALSE(TaskDistributor::StopRequested());
  EXPECT_EQ(TaskDistributor::CurrentTaskName(), "");
  EXPECT_FALSE(TaskDistributor::CurrentStopToken().stop_possible());
}

// Every platform wait inside a task returns Aborted as soon as the task is aborted, even
// on a manual clock that never moves and with a token of the caller's own.
TEST_F(TaskDistributorTest, AbortWakesEveryKindOfWaitAtOnce) {
  // Is never asked to stop: a wait that is given this token must still end when the surrounding
  // task is aborted.
  std::stop_source unrelated;
  WaitHandle never_set;
  // The 24 h are never advanced and the handle is never set, which leaves the abort as the one way
  // out of these waits.
  const std::function<WaitStatus()> waits[] = {
      [] { return TaskDistributor::Sleep(24h); },
      [] { return Clock::Default().SleepFor(24h); },
      [&] { return Clock::Default().SleepFor(24h, unrelated.get_token()); },
      [&] { return never_set.Wait(24h); },
      [&] { return never_set.Wait(24h, unrelated.get_token()); },
  };
  for (size_t i = 0; i < std::size(waits); ++i) {
    SCOPED_TRACE(i);
    std::atomic<int> status{-1};
    std::atomic<bool> saw_stop{false};
    auto task = TaskDistributor::Dispatch("Sleeper", 0, [&](std::stop_token) {
      status = static_cast<int>(waits[i]());
      saw_stop = TaskDistributor::StopRequested();
    });
    // Without this the abort could arrive before the wait begins, and waking a parked thread would
    // go untested.
    ASSERT_TRUE(WaitersExactly(1));
    task.Abort();
    ASSERT_TRUE(Eventually([&] { return task.HasEnded(); }));
    EXPECT_EQ(status, static_cast<int>(WaitStatus::Aborted));
    EXPECT_TRUE(saw_stop);
    EXPECT_TRUE(task.StopRequested());
  }
}

TEST_F(TaskDistributorTest, ValueTaskWaitTimesOutOnThePlatformClock) {
  WaitHandle release;
  auto task = TaskDistributor::Dispatch<int>("Sum", 0, [&](std::stop_token) {
    // 24 h is far beyond the 3 s the clock moves, so it takes the Set below to let the task return
    // 42.
    release.Wait(24h);
    return 42;
  });
  std::atomic<bool> returned{false};
  // Preset to a value, so the nullopt checked later must have been written by the timed-out Wait.
  std::optional<int> result = 0;
  std::thread waiter([&] {
    result = task.Wait(3s);
    returned = true;
  });
  ASSERT_TRUE(WaitersExactly(2));  // the task and the waiter
  // Stops 1 ms short of the 3 s limit; the next millisecond reaches it exactly and releases the
  // waiter. The join then makes the plain `result` readable from this thread.
  clock_->Advance(2999ms);
  EXPECT_FALSE(returned);
  clock_->Advance(1ms);
  waiter.join();
  EXPECT_EQ(result, std::nullopt);
  EXPECT_FALSE(task.HasEnded());

  // The timeout gave up on waiting, not on the task: it is still running and can deliver its value
  // to a second Wait.
  release.Set();
  EXPECT_EQ(task.Wait(1s), 42);  // ends without the clock moving
}

TEST_F(TaskDistributorTest, ExceptionsAreCaughtAndTheTaskEnds) {
  auto plain =
      TaskDistributor::Dispatch("Thrower", 0, [](std::stop_token) { throw std::runtime_error("boom"); });
  // An int is not a std::exception, so a handler for that base class alone would miss it.
  auto odd = TaskDistributor::Dispatch("OddThrower", 0, [](std::stop_token) { throw 7; });
  auto value = TaskDistributor::Dispatch<std::string>(
      "ValueThrower", 0, [](std::stop_token) -> std::string { throw std::logic_error("no value"); });
  EXPECT_TRUE(plain.Join(1s));
  EXPECT_TRUE(odd.Join(1s));
  // A task that threw has no value, so Wait gives nullopt just as it does on a timeout; HasEnded
  // tells the two cases apart.
  EXPECT_EQ(value.Wait(1s), std::nullopt);
  EXPECT_TRUE(value.HasEnded());
}

TEST_F(TaskDistributorTest, ShutdownStopsEveryTask) {
  std::atomic<int> aborted{0};
  for (int i = 0; i < 4; ++i) {
    // The returned handle is dropped at once, yet the task goes on: a handle does not own the run.
    TaskDistributor::Dispatch("Worker" + std::to_string(i), i, [&](std::stop_token st) {
      WaitHandle never;
      if (never.Wait(24h, st) == WaitStatus::Aborted) ++aborted;
    });
  }
  ASSERT_TRUE(WaitersExactly(4));
  EXPECT_EQ(TaskDistributor::Running(), 4);
  TaskDistributor::Shutdown(1s);
  // Read without Eventually: by the time Shutdown returns, the task bodies must have run to their
  // end. The clock stood still, so they ended by abort and not by timeout.
  EXPECT_EQ(aborted, 4);
  EXPECT_EQ(TaskDistributor::Running(), 0);
  EXPECT_FALSE(TaskDistributor::Exists());

  // Shutdown is not final; a later Dispatch works again.
  auto again = TaskDistributor::Dispatch("AfterShutdown", 0, [](std::stop_token) {});
  EXPECT_TRUE(again.Join(1s));
  EXPECT_TRUE(TaskDistributor::Exists());
}

TEST_F(TaskDistributorTest, JoinFromInsideTheTaskDoesNotWait) {
  std::atomic<int> joined{-1};
  // Empty until the test thread assigns it. The task waits on `handed_over` first, so it cannot
  // read the handle while it is being written.
  TaskHandle self;
  WaitHandle handed_over;
  auto task = TaskDistributor::Dispatch("SelfJoin", 0, [&](std::stop_token) {
    handed_over.Wait(24h);
    // A task that waited here for its own end would never reach it, so Join has to return false
    // despite the 24 h allowed.
    joined = self.Join(24h) ? 1 : 0;
  });
  self = task;
  handed_over.Set();
  EXPECT_TRUE(task.Join(1s));
  EXPECT_EQ(joined, 0);
}

TEST_F(TaskDistributorTest, OnlyTasksThatAreNotWaitingAreBusy) {
  // Steers both spin loops of the task: true lets it leave the first one, false the second.
  // Spinning with yield is no platform wait, so it counts as busy.
  std::atomic<bool> go{false};
  auto task = TaskDistributor::Dispatch("Sleeper", 0, [&](std::stop_token) {
    while (!go) std::this_thread::yield();
    TaskDistributor::Sleep(1h);
    while (go) std::this_thread::yield();
  });
  EXPECT_EQ(TaskDistributor::Busy(), 1);  // from its start on, before its thread runs
  go = true;
  ASSERT_TRUE(WaitersExactly(1));
  EXPECT_TRUE(Eventually([] { return TaskDistributor::Busy() == 0; }));
  // Ends the 1 h sleep; the task moves on to its second loop and must be counted as busy again as
  // soon as no waiter is left.
  clock_->Advance(1h);
  EXPECT_TRUE(WaitersExactly(0));
  EXPECT_EQ(TaskDistributor::Busy(), 1);
  go = false;
  ASSERT_TRUE(Eventually([&] { return task.HasEnded(); }));
  EXPECT_EQ(TaskDistributor::Busy(), 0);
  // This thread is not a task, so the scope must leave the count at 0 and not take it below.
  TaskDistributor::BlockedScope outside_any_task;
  EXPECT_EQ(TaskDistributor::Busy(), 0);

  // Asleep in the kernel on a mutex that somebody else holds: not about to act.
  std::mutex m;
  // Locked before the dispatch, so the task is sure to block on the mutex.
  std::unique_lock held(m);
  auto blocked = TaskDistributor::Dispatch("Blocked", 0, [&](std::stop_token) { std::lock_guard g(m); });
  EXPECT_TRUE(Eventually([] { return TaskDistributor::Busy() == 0; }));
  held.unlock();
  EXPECT_TRUE(Eventually([&] { return blocked.HasEnded(); }));
}

TEST(TaskHandleTest, EmptyHandleIsHarmless) {
  // With no task behind it a handle reports itself as ended, so code that joins or polls it does
  // not hang.
  TaskHandle none;
  EXPECT_FALSE(none.IsValid());
  none.Abort();
  EXPECT_TRUE(none.HasEnded());
  EXPECT_TRUE(none.Join(0ms));
  EXPECT_EQ(none.Name(), "");
  ValueTaskHandle<int> no_value;
  EXPECT_EQ(no_value.Wait(0ms), std::nullopt);
}

}  // namespace
}  // namespace platform
