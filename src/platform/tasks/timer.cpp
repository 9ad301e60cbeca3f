/*
 * Runs a timer's handler on a thread of its own that sleeps on a condition variable until the due
 * time, and adds up elapsed time for a stopwatch. The timer's control methods change a shared
 * State under its mutex; those that alter the plan also bump the generation and notify, so that
 * Run drops its old wait and plans again. The thread keeps its own reference to State and can
 * therefore outlive the Timer object. The stopwatch shares none of this and takes no lock.
 */
#include "platform/tasks/timer.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>
#include <thread>

namespace platform {

namespace {
// A periodic timer that fell this many periods behind (a stalled process) starts a fresh
// schedule instead of firing every missed period.
constexpr std::int64_t kMaxCatchUp = 100;
}  // namespace

struct Timer::State {
  std::mutex m;
  std::condition_variable_any cv;
  Handler handler;
  std::int64_t interval_ms = 1000;
  bool auto_reset = false;
  bool enabled = false;
  std::uint64_t generation = 0;  // bumped by every Start/Stop/SetInterval: the thread re-plans
  std::shared_ptr<Clock> clock;  // the clock of the latest Start()
  Clock::TimePoint due{};
  std::jthread thread;
};

namespace {

Clock::Duration IntervalOf(std::int64_t ms) { return std::chrono::milliseconds(ms); }

}  // namespace

void Timer::Run(std::stop_token stop, const std::shared_ptr<State>& s) {
  std::unique_lock lock(s->m);
  while (!stop.stop_requested()) {
    if (!s->enabled) {
      // Wakes when the timer is enabled or a stop is requested; the loop condition then tells the
      // two apart.
      s->cv.wait(lock, stop, [&] { return s->enabled; });
      continue;
    }
    // These copies are taken under the lock because the wait releases it, and a Start() may then
    // replace all three fields. The clock copy also keeps the clock alive while it is waited on.
    const std::uint64_t generation = s->generation;
    const Clock::TimePoint due = s->due;
    std::shared_ptr<Clock> clock = s->clock;
    WaitStatus status = clock->WaitUntil(lock, s->cv, due, stop, [&] { return s->generation != generation; });
    if (status != WaitStatus::TimedOut) continue;  // re-planned, or the timer is going away
    if (s->auto_reset) {
      Clock::Duration interval = IntervalOf(s->interval_ms);
      // Counted from the planned time, not from now, so that late wake-ups do not add up: due at
      // 1000 ms with a 1000 ms interval and woken at 1030 ms, the next is 2000 ms.
      s->due = due + interval;
      Clock::TimePoint now = clock->Now();
      // With a 10 ms interval the limit is 1000 ms: a next due time 1001 ms in the past moves to
      // now + 10 ms, one exactly 1000 ms in the past is kept and caught up.
      if (now - s->due > interval * kMaxCatchUp) s->due = now + interval;
    } else {
      // Disarmed before the handler runs, so that a Start() made inside the handler is not undone
      // afterwards.
      s->enabled = false;
    }
    // The handler runs from a copy and without the lock, because it may call Start(), Stop() or
    // SetHandler(), which take the same non-recursive mutex.
    Handler handler = s->handler;
    lock.unlock();
    if (handler) {
      // An exception leaving a thread function would end the process.
      try {
        handler();
      } catch (const std::exception& e) {
        spdlog::error("Timer handler failed: {}", e.what());
      } catch (...) {
        spdlog::error("Timer handler failed with an unknown exception.");
      }
    }
    handler = nullptr;  // release its captures before taking the lock again
    lock.lock();
  }
}

Timer::Timer(Handler handler, std::int64_t interval_ms, bool auto_reset) : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  state_->interval_ms = interval_ms > 0 ? interval_ms : 1;
  state_->auto_reset = auto_reset;
}

Timer::~Timer() {
  std::jthread thread;
  {
    std::lock_guard g(state_->m);
    state_->enabled = false;
    ++state_->generation;
    // Moved out under the lock but joined after it is released: Run needs the mutex to leave its
    // wait.
    thread = std::move(state_->thread);
  }
  state_->cv.notify_all();
  if (!thread.joinable()) return;
  // Clearing enabled is not enough, since a disabled timer's thread just waits to be enabled
  // again.
  thread.request_stop();
  if (thread.get_id() == std::this_thread::get_id()) {
    // Destroyed by its own handler: the thread holds the state and ends after the handler.
    thread.detach();
  } else {
    thread.join();
  }
}

void Timer::SetHandler(Handler handler) {
  std::lock_guard g(state_->m);
  state_->handler = std::move(handler);
}

void Timer::SetInterval(std::int64_t ms) {
  {
    std::lock_guard g(state_->m);
    state_->interval_ms = ms > 0 ? ms : 1;
    // While disabled only the value is stored, for the next Start() to use. Past this line the
    // clock is set, because Start() stores it before enabling.
    if (!state_->enabled) return;
    // Like a restart: the new interval counts from now.
    state_->due = state_->clock->Now() + IntervalOf(state_->interval_ms);
    ++state_->generation;
  }
  state_->cv.notify_all();
}

std::int64_t Timer::Interval() const {
  std::lock_guard g(state_->m);
  return state_->interval_ms;
}

void Timer::SetAutoReset(bool auto_reset) {
  std::lock_guard g(state_->m);
  // No new plan is needed: Run reads the flag after its wait, so the change already applies to the
  // pending expiry.
  state_->auto_reset = auto_reset;
}

void Timer::Start() {
  auto clock = Clock::DefaultShared();
  {
    std::lock_guard g(state_->m);
    state_->clock = clock;
    state_->due = clock->Now() + IntervalOf(state_->interval_ms);
    state_->enabled = true;
    ++state_->generation;
    // The thread is created by the first Start() and reused by later ones, which only move the due
    // time.
    if (!state_->thread.joinable()) {
      state_->thread = std::jthread([s = state_](std::stop_token stop) { Run(stop, s); });
    }
  }
  state_->cv.notify_all();
}

void Timer::Stop() {
  {
    std::lock_guard g(state_->m);
    state_->enabled = false;
    ++state_->generation;
  }
  state_->cv.notify_all();
}

bool Timer::Enabled() const {
  std::lock_guard g(state_->m);
  return state_->enabled;
}

// ---- Stopwatch ----

Stopwatch::Stopwatch(Clock& clock) : clock_(&clock) {}

void Stopwatch::Start() {
  // A second Start() keeps the earlier start time, so the running span is not lost.
  if (running_) return;
  running_ = true;
  started_ = clock_->Now();
}

void Stopwatch::Stop() {
  if (!running_) return;
  accumulated_ += clock_->Now() - started_;
  running_ = false;
}

void Stopwatch::Reset() {
  running_ = false;
  accumulated_ = Clock::Duration::zero();
}

void Stopwatch::Restart() {
  accumulated_ = Clock::Duration::zero();
  running_ = true;
  started_ = clock_->Now();
}

bool Stopwatch::IsRunning() const { return running_; }

Clock::Duration Stopwatch::Elapsed() const {
  // After 200 ms stored by Stop() and 50 ms into a new span this gives 250 ms, without changing
  // any state.
  return running_ ? accumulated_ + (clock_->Now() - started_) : accumulated_;
}

double Stopwatch::ElapsedSeconds() const { return std::chrono::duration<double>(Elapsed()).count(); }

std::int64_t Stopwatch::ElapsedMilliseconds() const {
  // The cast truncates: 1.9 ms gives 1.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed()).count();
}

}  // namespace platform
