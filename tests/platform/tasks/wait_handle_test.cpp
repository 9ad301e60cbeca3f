/*
 * Checks both modes of WaitHandle, along with timeouts, stop requests and copies that share one
 * event. Waiting threads are parked on a manual clock, and WaitersExactly confirms that they are
 * there before the test sets, stops or advances. The waiters are jthreads that pass their stop
 * token to Wait, so an assertion that leaves a test early still lets their destructors end the
 * wait and join.
 */
#include "platform/tasks/wait_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "manual_clock_fixture.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;

using WaitHandleTest = ManualClockTest;

TEST_F(WaitHandleTest, SetBeforeWaitIsNotLost) {
  struct Case {
    WaitHandle::Mode mode;
    WaitStatus second_wait;  // after the first wait took the signal
  };
  // An auto-reset handle gives its signal to the first wait, so the second times out. A
  // manual-reset one stays set until Reset.
  for (auto c : {Case{WaitHandle::Mode::AutoReset, WaitStatus::TimedOut},
                 Case{WaitHandle::Mode::ManualReset, WaitStatus::Signalled}}) {
    WaitHandle h(c.mode);
    EXPECT_FALSE(h.IsSet());
    h.Set();
    // With a zero timeout Wait only polls, so no other thread is needed.
    EXPECT_EQ(h.Wait(0ms), WaitStatus::Signalled);
    EXPECT_EQ(h.Wait(0ms), c.second_wait);
    h.Reset();
    EXPECT_EQ(h.Wait(0ms), WaitStatus::TimedOut);
  }
  WaitHandle initially(WaitHandle::Mode::AutoReset, true);
  EXPECT_EQ(initially.Wait(0ms), WaitStatus::Signalled);
  EXPECT_FALSE(initially.IsSet());
}

TEST_F(WaitHandleTest, WaitTimesOutOnTheManualClock) {
  WaitHandle h;
  std::atomic<int> status{-1};
  std::jthread waiter([&](std::stop_token st) { status = static_cast<int>(h.Wait(2s, st)); });
  ASSERT_TRUE(WaitersExactly(1));
  // One millisecond short of the 2 s, the thread must still be waiting.
  clock_->Advance(1999ms);
  EXPECT_EQ(clock_->Waiters(), 1);
  clock_->Advance(1ms);
  EXPECT_TRUE(Eventually([&] { return status == static_cast<int>(WaitStatus::TimedOut); }));
}

TEST_F(WaitHandleTest, AutoResetReleasesOneWaiterPerSet) {
  // Declared before the threads, so it is destroyed after they have been joined; the same holds
  // for the counter.
  WaitHandle h;
  std::atomic<int> signalled{0};
  std::vector<std::jthread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&](std::stop_token st) {
      if (h.Wait(24h, st) == WaitStatus::Signalled) ++signalled;
    });
  }
  ASSERT_TRUE(WaitersExactly(3));
  for (int n = 1; n <= 3; ++n) {
    h.Set();
    // Each Set is seen to release its waiter before the next one follows, which ties one signal to
    // one wake-up: after the first, 3 - 1 = 2 threads are left on the clock.
    ASSERT_TRUE(Eventually([&] { return signalled == n; }));
    EXPECT_EQ(clock_->Waiters(), 3 - n);
  }
  EXPECT_FALSE(h.IsSet());
}

TEST_F(WaitHandleTest, ManualResetReleasesEveryWaiter) {
  WaitHandle h(WaitHandle::Mode::ManualReset);
  std::atomic<int> signalled{0};
  std::vector<std::jthread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&](std::stop_token st) {
      if (h.Wait(24h, st) == WaitStatus::Signalled) ++signalled;
    });
  }
  ASSERT_TRUE(WaitersExactly(3));
  h.Set();
  EXPECT_TRUE(Eventually([&] { return signalled == 3; }));
  // Releasing three waiters did not use up the signal.
  EXPECT_TRUE(h.IsSet());
}

TEST_F(WaitHandleTest, StopAbortsAndLateSetIsSafe) {
  std::atomic<int> status{-1};
  std::optional<WaitHandle> owner(std::in_place);
  WaitHandle kept = *owner;  // copies share one event
  // The waiter holds a copy of its own, so its wait does not depend on `owner`.
  std::jthread waiter([&, h = *owner](std::stop_token st) { status = static_cast<int>(h.Wait(24h, st)); });
  ASSERT_TRUE(WaitersExactly(1));
  waiter.request_stop();
  EXPECT_TRUE(Eventually([&] { return status == static_cast<int>(WaitStatus::Aborted); }));
  // Joined before `owner` is dropped, so that the Set below meets an event on which nobody waits
  // any more and which `kept` alone keeps alive.
  waiter.join();
  owner.reset();
  kept.Set();  // the waiter and the first handle are gone
  EXPECT_TRUE(kept.IsSet());
}

}  // namespace
}  // namespace platform
