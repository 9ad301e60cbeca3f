#pragma once
// One-shot and periodic timers whose handler runs on the timer's own thread, driven by the
// platform clock (a ManualClock fires them when the test advances time).

#include <functional>
#include <memory>

#include "platform/tasks/clock.h"

namespace platform {

class Timer {
 public:
  using Handler = std::function<void()>;
  explicit Timer(Handler handler = {}, std::int64_t interval_ms = 1000, bool auto_reset = false);
  ~Timer();  // stops the timer; never called from inside its own handler
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetHandler(Handler handler);
  void SetInterval(std::int64_t ms);
  std::int64_t Interval() const;
  // auto_reset true: fires every interval until stopped; false: fires once per Start().
  void SetAutoReset(bool auto_reset);
  // (Re)starts the countdown from now.
  void Start();
  // Stops; a handler already running finishes. Safe to call from the handler.
  void Stop();
  bool Enabled() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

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
