/*
 * Runs Timer and Stopwatch on a manual clock, which makes deadlines exact without sleeping through
 * them. The timer tests share a rhythm: StartAt notes the time and starts, ArmedFor confirms that
 * the timer waits for the expected deadline, the test advances the clock, and FiredTimes waits for
 * the handler's count. ArmedFor has to come before the advance, or the clock could move while the
 * timer is not yet waiting on it.
 */
#include "platform/tasks/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "manual_clock_fixture.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing_support::Eventually;

class TimerTest : public ManualClockTest {
 protected:
  // The timer is armed for `t` and waiting on the clock.
  bool ArmedFor(Clock::Duration from_start) const { return NextDeadlineIs(start_ + from_start); }
  void StartAt(Timer& timer) {
    // Taken before Start; the clock moves just when the test says so, hence the first deadline is
    // exactly `start_` plus the interval.
    start_ = clock_->Now();
    timer.Start();
  }
  // Waits for at least n firings, then insists on exactly n, so a surplus one already counted
  // fails. One that comes later goes unnoticed here, which is why tests advance the clock again
  // and recheck.
  bool FiredTimes(int n) const {
    return Eventually([&] { return fired_ >= n; }) && fired_ == n;
  }

  Clock::TimePoint start_{};
  std::atomic<int> fired_{0};
};

TEST_F(TimerTest, OneShotFiresOnce) {
  // The interval is in milliseconds, and the last argument chooses between one shot and periodic.
  Timer timer([&] { ++fired_; }, 1000, false);
  EXPECT_FALSE(timer.Enabled());
  StartAt(timer);
  EXPECT_TRUE(timer.Enabled());
  ASSERT_TRUE(ArmedFor(1s));
  clock_->Advance(999ms);
  EXPECT_EQ(fired_, 0);
  clock_->Advance(1ms);
  ASSERT_TRUE(FiredTimes(1));
  EXPECT_FALSE(timer.Enabled());
  ASSERT_TRUE(WaitersExactly(0));  // idle, not waiting on the clock
  clock_->Advance(10s);
  EXPECT_EQ(fired_, 1);
  // A fresh Start fires once more.
  StartAt(timer);
  ASSERT_TRUE(ArmedFor(1s));
  clock_->Advance(1s);
  EXPECT_TRUE(FiredTimes(2));
}

TEST_F(TimerTest, PeriodicFiresEveryIntervalAndCatchesUp) {
  Timer timer([&] { ++fired_; }, 500, true);
  StartAt(timer);
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(ArmedFor(n * 500ms));
    clock_->Advance(500ms);
    ASSERT_TRUE(FiredTimes(n));
  }
  // Three intervals at once: three firings, and the schedule keeps its phase.
  ASSERT_TRUE(ArmedFor(2000ms));
  // Goes from 1500 to 3100 ms and passes the deadlines 2000, 2500 and 3000, so 3 + 3 = 6 firings.
  // The next deadline is 3500, not 3100 + 500 = 3600.
  clock_->Advance(1600ms);
  ASSERT_TRUE(FiredTimes(6));
  EXPECT_TRUE(ArmedFor(3500ms));
  EXPECT_TRUE(timer.Enabled());
  timer.Stop();
  EXPECT_TRUE(WaitersExactly(0));
  clock_->Advance(5s);
  EXPECT_EQ(fired_, 6);
}

TEST_F(TimerTest, StartAgainRestartsTheCountdown) {
  Timer timer([&] { ++fired_; }, 1000, false);
  StartAt(timer);
  ASSERT_TRUE(ArmedFor(1s));
  clock_->Advance(600ms);
  // Restarts at 600 ms, which moves the deadline from 1000 to 1600. At 1200 the old one has passed
  // without a firing, and the last 400 ms reach the new one.
  StartAt(timer);
  ASSERT_TRUE(ArmedFor(1s));
  clock_->Advance(600ms);
  EXPECT_EQ(fired_, 0);
  clock_->Advance(400ms);
  EXPECT_TRUE(FiredTimes(1));
}

TEST_F(TimerTest, NewIntervalWhileEnabledCountsFromNow) {
  Timer timer([&] { ++fired_; }, 1000, false);
  StartAt(timer);
  ASSERT_TRUE(ArmedFor(1s));
  clock_->Advance(500ms);
  // Set at 500 ms, so the deadline becomes 500 + 2000 = 2500 ms after the unchanged `start_`.
  timer.SetInterval(2000);
  EXPECT_EQ(timer.Interval(), 2000);
  ASSERT_TRUE(ArmedFor(2500ms));
  clock_->Advance(2000ms);
  EXPECT_TRUE(FiredTimes(1));
}

TEST_F(TimerTest, StopFromHandlerEndsThePeriod) {
  // The handler needs the timer, which does not exist yet when the lambda is written. The pointer
  // is filled in before the start, so the handler never finds it null.
  Timer* self = nullptr;
  Timer timer(
      [&] {
        // Stop runs inside the handler and so must not wait for that handler to finish. It comes
        // before the count, so a test that sees the firing also sees the timer stopped.
        self->Stop();
        ++fired_;
      },
      100, true);
  self = &timer;
  StartAt(timer);
  ASSERT_TRUE(ArmedFor(100ms));
  clock_->Advance(100ms);
  ASSERT_TRUE(FiredTimes(1));
  ASSERT_TRUE(WaitersExactly(0));
  EXPECT_FALSE(timer.Enabled());
  clock_->Advance(1s);
  EXPECT_EQ(fired_, 1);
}

TEST_F(TimerTest, DestroyedFromItsOwnHandler) {
  auto timer = std::make_unique<Timer>();
  std::atomic<bool> destroyed{false};
  timer->SetHandler([&] {
    // The lambda still uses its capture after this line, so the callable has to outlive the timer
    // that held it.
    timer.reset();  // must not deadlock joining its own thread
    destroyed = true;
  });
  StartAt(*timer);
  // No interval was set: a default-constructed timer runs for 1 s.
  ASSERT_TRUE(ArmedFor(1s));
  clock_->Advance(1s);
  EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
}

TEST_F(TimerTest, ThrowingHandlerKeepsThePeriod) {
  Timer timer(
      [&] {
        ++fired_;
        // Thrown after counting, so the firing is seen; the next deadline at 200 ms shows that the
        // exception neither ended the period nor shifted it.
        throw std::runtime_error("boom");
      },
      100, true);
  StartAt(timer);
  ASSERT_TRUE(ArmedFor(100ms));
  clock_->Advance(100ms);
  ASSERT_TRUE(FiredTimes(1));
  ASSERT_TRUE(ArmedFor(200ms));
  clock_->Advance(100ms);
  EXPECT_TRUE(FiredTimes(2));
}

TEST_F(ManualClockTest, StopwatchMeasuresOnTheClock) {
  Stopwatch watch(*clock_);
  EXPECT_FALSE(watch.IsRunning());
  watch.Start();
  clock_->Advance(1500ms);
  EXPECT_EQ(watch.ElapsedMilliseconds(), 1500);
  watch.Stop();
  clock_->Advance(1s);
  // The second that passed while stopped does not count. Starting again adds to the total, 1500 +
  // 250 = 1750 ms, whereas Restart drops it and keeps running, and Reset drops it and stops.
  EXPECT_DOUBLE_EQ(watch.ElapsedSeconds(), 1.5);
  watch.Start();
  clock_->Advance(250ms);
  EXPECT_EQ(watch.Elapsed(), 1750ms);
  watch.Restart();
  clock_->Advance(10ms);
  EXPECT_EQ(watch.ElapsedMilliseconds(), 10);
  watch.Reset();
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.Elapsed(), 0ms);
  Stopwatch on_default;  // the platform clock, the manual one here
  on_default.Start();
  clock_->Advance(3s);
  EXPECT_EQ(on_default.ElapsedMilliseconds(), 3000);
}

}  // namespace
}  // namespace platform
