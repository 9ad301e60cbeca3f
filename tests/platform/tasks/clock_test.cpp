#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "manual_clock_fixture.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;

TEST_F(ManualClockTest, WakesSleepersInDeadlineOrder) {
  std::mutex m;
  std::vector<int> woke;
  std::vector<std::jthread> sleepers;
  for (int seconds : {3, 1, 2}) {
    // The jthread's stop token releases a sleeper should the test fail half-way.
    sleepers.emplace_back([&, seconds](std::stop_token st) {
      if (clock_->SleepFor(std::chrono::seconds(seconds), st) != WaitStatus::TimedOut) return;
      std::lock_guard g(m);
      woke.push_back(seconds);
    });
  }
  auto woken = [&] {
    std::lock_guard g(m);
    return woke;
  };
  ASSERT_TRUE(WaitersExactly(3));
  clock_->Advance(999ms);
  EXPECT_EQ(clock_->Waiters(), 3);
  for (int step = 1; step <= 3; ++step) {
    clock_->Advance(1ms);
    ASSERT_TRUE(Eventually([&] { return woken().size() == static_cast<size_t>(step); }));
    EXPECT_EQ(woken().back(), step);
    EXPECT_EQ(clock_->Waiters(), 3 - step);
    if (step < 3) clock_->Advance(999ms);
  }
}

TEST_F(ManualClockTest, OneAdvancePastSeveralDeadlinesWakesThemAll) {
  std::atomic<int> woke{0};
  std::vector<std::jthread> sleepers;
  for (int i = 1; i <= 5; ++i) {
    sleepers.emplace_back([&, i](std::stop_token st) {
      if (clock_->SleepFor(std::chrono::seconds(i), st) == WaitStatus::TimedOut) ++woke;
    });
  }
  ASSERT_TRUE(WaitersExactly(5));
  clock_->Advance(4s);
  ASSERT_TRUE(Eventually([&] { return woke == 4; }));
  EXPECT_TRUE(WaitersExactly(1));
  clock_->Advance(1s);
  EXPECT_TRUE(Eventually([&] { return woke == 5; }));
}

// Many threads sleep in tiny steps on one shared mutex while another thread hammers that
// mutex; a lost wake-up would leave a sleeper stuck and the driver spinning.
TEST_F(ManualClockTest, NoLostWakeUpsUnderContention) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::mutex shared;
  std::condition_variable_any cv;
  std::atomic<int> finished{0};
  std::atomic<bool> done{false};
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t](std::stop_token st) {
      for (int r = 0; r < kRounds && !st.stop_requested(); ++r) {
        if (t % 2 == 0) {
          std::unique_lock lock(shared);
          EXPECT_NE(clock_->WaitFor(lock, cv, 1ms, st, [] { return false; }), WaitStatus::Signalled);
        } else {
          EXPECT_NE(clock_->SleepFor(1ms, st), WaitStatus::Signalled);
        }
      }
      ++finished;
    });
  }
  std::jthread hammer([&](std::stop_token st) {
    while (!st.stop_requested()) {
      std::lock_guard g(shared);
      cv.notify_all();  // spurious wake-ups for the waiters, too
    }
  });
  std::jthread driver([&] {  // declared last: stops first
    while (!done) {
      clock_->Advance(1ms);
      std::this_thread::yield();
    }
  });
  // A lost wake-up hangs for good; the bound only has to outlast a machine that is starved
  // of processors (ten spinning threads here, and other test programs beside them).
  EXPECT_TRUE(Eventually([&] { return finished == kThreads; }, std::chrono::seconds(90)));
  done = true;
  driver.join();
  for (auto& t : threads) t.request_stop();
}

TEST_F(ManualClockTest, StopAbortsWaitAtOnce) {
  std::atomic<int> status{-1};
  std::jthread sleeper([&](std::stop_token st) { status = static_cast<int>(clock_->SleepFor(24h, st)); });
  ASSERT_TRUE(WaitersExactly(1));
  std::stop_source stop = sleeper.get_stop_source();
  stop.request_stop();
  EXPECT_TRUE(Eventually([&] { return status == static_cast<int>(WaitStatus::Aborted); }));
  EXPECT_TRUE(WaitersExactly(0));
  // Already stopped: no wait at all.
  EXPECT_EQ(clock_->SleepFor(24h, stop.get_token()), WaitStatus::Aborted);
}

TEST_F(ManualClockTest, SignalledWaitAndEndlessTimeout) {
  std::mutex m;
  std::condition_variable_any cv;
  bool ready = false;
  std::atomic<int> status{-1};
  std::jthread waiter([&](std::stop_token st) {
    std::unique_lock lock(m);
    // Duration::max() must not overflow into an instant time-out.
    status = static_cast<int>(clock_->WaitFor(lock, cv, Clock::Duration::max(), st, [&] { return ready; }));
  });
  ASSERT_TRUE(WaitersExactly(1));
  clock_->Advance(24h * 365);
  EXPECT_EQ(clock_->Waiters(), 1);
  {
    std::lock_guard g(m);
    ready = true;
  }
  cv.notify_all();
  EXPECT_TRUE(Eventually([&] { return status == static_cast<int>(WaitStatus::Signalled); }));
}

TEST_F(ManualClockTest, ReadyWaitersAreThoseWhoseConditionHoldsAlready) {
  std::mutex m;
  std::condition_variable_any cv;
  bool ready = false;
  std::atomic<int> status{-1};
  std::jthread waiter([&](std::stop_token st) {
    std::unique_lock lock(m);
    status = static_cast<int>(clock_->WaitFor(lock, cv, 1h, st, [&] { return ready; }));
  });
  ASSERT_TRUE(WaitersExactly(1));
  // Registered, but it may still hold its mutex on the way into the wait, which counts as about
  // to go on: it settles as blocked once it waits.
  EXPECT_TRUE(Eventually([&] { return clock_->ReadyWaiters() == 0; }));
  {
    std::lock_guard g(m);
    ready = true;  // not notified: the waiter has not seen it
  }
  // About to go on, or (after a spurious wake-up) gone.
  int ready_waiters = clock_->ReadyWaiters();
  EXPECT_TRUE(ready_waiters == 1 || status == static_cast<int>(WaitStatus::Signalled)) << ready_waiters;
  cv.notify_all();
  EXPECT_TRUE(Eventually([&] { return status == static_cast<int>(WaitStatus::Signalled); }));
  EXPECT_TRUE(WaitersExactly(0));
  EXPECT_EQ(clock_->ReadyWaiters(), 0);
}

TEST_F(ManualClockTest, ThrowingPredicateLeavesNoWaiterBehind) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  int calls = 0;
  EXPECT_THROW(clock_->WaitFor(lock, cv, 1s, {},
                               [&] {
                                 if (++calls > 1) throw std::runtime_error("boom");
                                 return false;
                               }),
               std::runtime_error);
  EXPECT_EQ(clock_->Waiters(), 0);
  clock_->Advance(2s);  // must not touch the gone waiter
}

TEST_F(ManualClockTest, TimeMovesOnlyOnAdvance) {
  auto t0 = clock_->Now();
  auto u0 = clock_->UtcNow();
  clock_->Advance(1500ms);
  clock_->Advance(-5s);  // ignored: monotonic time never goes back
  EXPECT_EQ(clock_->Now() - t0, 1500ms);
  EXPECT_EQ(clock_->UtcNow() - u0, 1500ms);
  EXPECT_DOUBLE_EQ(clock_->SecondsSinceStartup(), 1.5);
  clock_->SetUtc(u0);
  EXPECT_EQ(clock_->UtcNow(), u0);
  EXPECT_EQ(clock_->Now() - t0, 1500ms);
}

TEST(SystemClockTest, WaitOutcomes) {
  SystemClock clock;
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  EXPECT_EQ(clock.WaitFor(lock, cv, 0ms, {}, [] { return true; }), WaitStatus::Signalled);
  EXPECT_EQ(clock.WaitFor(lock, cv, 1ms, {}, [] { return false; }), WaitStatus::TimedOut);
  lock.unlock();

  std::atomic<bool> started{false};
  std::atomic<int> status{-1};
  std::jthread sleeper([&](std::stop_token st) {
    started = true;
    status = static_cast<int>(clock.SleepFor(24h, st));
  });
  ASSERT_TRUE(Eventually([&] { return started.load(); }));
  sleeper.request_stop();
  EXPECT_TRUE(Eventually([&] { return status == static_cast<int>(WaitStatus::Aborted); }));
}

}  // namespace
}  // namespace platform
