#pragma once
// The one source of time for the whole program. Every sleep, wait and time-out goes
// through a Clock so that tests can run hours of brushing in microseconds with a
// ManualClock, which moves only when the test calls Advance().

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace platform {

enum class WaitStatus { Signalled, TimedOut, Aborted };

class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  using UtcTimePoint = std::chrono::time_point<std::chrono::system_clock, Duration>;

  virtual ~Clock() = default;

  // Monotonic time.
  virtual TimePoint Now() const = 0;
  // Wall-clock time in UTC.
  virtual UtcTimePoint UtcNow() const = 0;

  // Seconds since this clock was created, unscaled.
  float RealtimeSinceStartup() const;
  double SecondsSinceStartup() const;
  // Local wall-clock time: UTC plus the process's local offset (TZ decides it).
  UtcTimePoint LocalNow() const;
  // Offset of local time from UTC at the given instant, in seconds: the installed local
  // offset source when there is one (the phone's time zone set by the UI layer), else the
  // process's zone (TZ).
  static std::int64_t LocalOffsetSeconds(UtcTimePoint at);
  // The process's zone only.
  static std::int64_t ProcessLocalOffsetSeconds(UtcTimePoint at);
  // Installs the local offset source (an empty function goes back to the process's zone).
  static void SetLocalOffsetSource(std::function<std::int64_t(UtcTimePoint)> source);

  // Blocks until pred() holds (Signalled), the deadline passes (TimedOut) or a stop is
  // requested (Aborted). `lock` guards what pred reads and is held whenever pred runs;
  // whoever changes that state notifies `cv` after changing it under the same mutex.
  // pred is checked first, so a condition already true never waits. Inside a worker task
  // the task's stop token ends the wait too (Aborted), whatever token the caller passes.
  virtual WaitStatus WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                               TimePoint deadline, std::stop_token stop,
                               const std::function<bool()>& pred) = 0;

  WaitStatus WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration timeout,
                     std::stop_token stop, const std::function<bool()>& pred);

  // Sleeps for d; returns Aborted early when a stop is requested, TimedOut otherwise.
  WaitStatus SleepFor(Duration d, std::stop_token stop = {});

  // The process-wide clock. SystemClock unless a test installs another one. A clock once
  // installed stays alive until the process ends, so a reference from Default() never dangles.
  static Clock& Default();
  static std::shared_ptr<Clock> DefaultShared();
  static void SetDefault(std::shared_ptr<Clock> clock);

 protected:
  Clock() = default;
  TimePoint start_{};
};

class SystemClock final : public Clock {
 public:
  SystemClock();
  TimePoint Now() const override;
  UtcTimePoint UtcNow() const override;
  WaitStatus WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                       TimePoint deadline, std::stop_token stop, const std::function<bool()>& pred) override;
};

// Time moves only through Advance()/SetUtc(). Advance wakes every waiter whose deadline
// has passed, earliest deadline first. Never call Advance while holding a mutex that a
// waiter of this clock waits with.
class ManualClock final : public Clock {
 public:
  // Starts at an arbitrary monotonic origin and at the given UTC instant
  // (default 2026-01-01 00:00:00 UTC).
  explicit ManualClock(UtcTimePoint utc_start = UtcTimePoint(std::chrono::seconds(1767225600)));
  ~ManualClock() override;

  TimePoint Now() const override;
  UtcTimePoint UtcNow() const override;
  WaitStatus WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                       TimePoint deadline, std::stop_token stop, const std::function<bool()>& pred) override;

  void Advance(Duration d);
  template <class Rep, class Period>
  void Advance(std::chrono::duration<Rep, Period> d) {
    Advance(std::chrono::duration_cast<Duration>(d));
  }
  void AdvanceSeconds(double s) {
    Advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)));
  }
  // Sets the wall clock without moving monotonic time.
  void SetUtc(UtcTimePoint utc);

  // Number of threads blocked in WaitUntil/SleepFor right now.
  int Waiters() const;
  // Earliest deadline among current waiters, if any.
  bool NextDeadline(TimePoint* out) const;
  // Number of current waiters that are about to go on rather than waiting: their condition
  // holds already (a notification that their thread has not been scheduled for yet), their
  // deadline has passed or their stop was requested, or their mutex is taken (somebody works on what they wait for).
  // Evaluates the waiters' conditions under their mutexes on the calling thread; never call
  // it while holding a mutex that a waiter of this clock waits with.
  int ReadyWaiters() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Helpers to convert.
inline Clock::Duration Seconds(double s) {
  return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(s));
}
inline Clock::Duration Millis(std::int64_t ms) { return std::chrono::milliseconds(ms); }

}  // namespace platform
