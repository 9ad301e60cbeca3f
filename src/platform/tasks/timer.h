#pragma once
// One-shot and periodic timers whose handler runs on the timer's own thread, driven by the
// platform clock (a ManualClock fires them when the test advances time).

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

#include "platform/tasks/clock.h"

namespace platform {

class Timer {
 public:
  using Handler = std::function<void()>;
  explicit Timer(Handler handler = {}, std::int64_t interval_ms = 1000, bool auto_reset = false);
  // Stops the timer and joins its thread. Destroyed from inside its own handler, it lets the
  // thread end on its own once the handler returns.
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetHandler(Handler handler);
  // Intervals below 1 ms count as 1 ms. Changing it while enabled restarts the countdown.
  void SetInterval(std::int64_t ms);
  std::int64_t Interval() const;
  // auto_reset true: fires every interval until stopped; false: fires once per Start().
  void SetAutoReset(bool auto_reset);
  // (Re)starts the countdown from now on the platform clock. A periodic timer that falls
  // behind fires once per missed interval.
  void Start();
  // Stops; a handler already running finishes. Safe to call from the handler.
  void Stop();
  bool Enabled() const;

 private:
  struct State;
  static void Run(std::stop_token stop, const std::shared_ptr<State>& s);
  std::shared_ptr<State> state_;
};

// Measures time on a clock (the platform clock by default). Not thread-safe.
class Stopwatch {
 public:
  explicit Stopwatch(Clock& clock = Clock::Default());
  void Start();
  void Stop();
  void Reset();
  void Restart();
  bool IsRunning() const;
  Clock::Duration Elapsed() const;
  double ElapsedSeconds() const;
  std::int64_t ElapsedMilliseconds() const;

 private:
  Clock* clock_;
  bool running_ = false;
  Clock::TimePoint started_{};
  Clock::Duration accumulated_{0};
};

}  // namespace platform
