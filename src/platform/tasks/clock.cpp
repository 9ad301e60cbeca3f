#include "platform/tasks/clock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/tasks/task_distributor.h"

namespace platform {

namespace {

// The process clock. Kept on the heap and never destroyed, so worker threads that still run
// during static destruction can use it. Clocks replaced by SetDefault() stay alive too: code
// that took a Clock& from Default() (a Stopwatch, a wait in progress) never sees it vanish.
struct DefaultSlot {
  std::mutex m;
  std::shared_ptr<Clock> current;
  std::vector<std::shared_ptr<Clock>> retired;
};

DefaultSlot& Slot() {
  static DefaultSlot* slot = new DefaultSlot;
  return *slot;
}

Clock::TimePoint SaturatingAdd(Clock::TimePoint t, Clock::Duration d) {
  if (d > Clock::Duration::zero() && t > Clock::TimePoint::max() - d) return Clock::TimePoint::max();
  if (d < Clock::Duration::zero() && t < Clock::TimePoint::min() - d) return Clock::TimePoint::min();
  return t + d;
}

struct RequestStop {
  std::stop_source* source;
  void operator()() const noexcept { source->request_stop(); }
};

// The stop that ends a wait: the caller's token, the running task's token, or either of them.
// Inside a worker task every wait honours the task's Abort() even when the caller passed its
// own token (or none).
class EffectiveStop {
 public:
  explicit EffectiveStop(std::stop_token given) {
    std::stop_token task = TaskDistributor::CurrentStopToken();
    if (!task.stop_possible() || task == given) {
      token_ = std::move(given);
    } else if (!given.stop_possible()) {
      token_ = std::move(task);
    } else {
      source_.emplace();
      token_ = source_->get_token();
      from_given_.emplace(given, RequestStop{&*source_});
      from_task_.emplace(task, RequestStop{&*source_});
    }
  }
  const std::stop_token& token() const { return token_; }

 private:
  std::optional<std::stop_source> source_;
  std::stop_token token_;
  std::optional<std::stop_callback<RequestStop>> from_given_;
  std::optional<std::stop_callback<RequestStop>> from_task_;
};

}  // namespace

float Clock::RealtimeSinceStartup() const { return static_cast<float>(SecondsSinceStartup()); }

double Clock::SecondsSinceStartup() const { return std::chrono::duration<double>(Now() - start_).count(); }

namespace {
std::mutex g_offset_mutex;
std::shared_ptr<const std::function<std::int64_t(Clock::UtcTimePoint)>> g_offset_source;
}  // namespace

void Clock::SetLocalOffsetSource(std::function<std::int64_t(UtcTimePoint)> source) {
  std::lock_guard lock(g_offset_mutex);
  g_offset_source =
      source ? std::make_shared<const std::function<std::int64_t(UtcTimePoint)>>(std::move(source)) : nullptr;
}

std::int64_t Clock::LocalOffsetSeconds(UtcTimePoint at) {
  std::shared_ptr<const std::function<std::int64_t(UtcTimePoint)>> source;
  {
    std::lock_guard lock(g_offset_mutex);
    source = g_offset_source;
  }
  return source ? (*source)(at) : ProcessLocalOffsetSeconds(at);
}

std::int64_t Clock::ProcessLocalOffsetSeconds(UtcTimePoint at) {
  std::time_t t = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

Clock::UtcTimePoint Clock::LocalNow() const {
  auto now = UtcNow();
  return now + std::chrono::seconds(LocalOffsetSeconds(now));
}

WaitStatus Clock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                          Duration timeout, std::stop_token stop, const std::function<bool()>& pred) {
  return WaitUntil(lock, cv, SaturatingAdd(Now(), timeout), std::move(stop), pred);
}

WaitStatus Clock::SleepFor(Duration d, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  auto status = WaitUntil(lock, cv, SaturatingAdd(Now(), d), std::move(stop), [] { return false; });
  return status == WaitStatus::Aborted ? WaitStatus::Aborted : WaitStatus::TimedOut;
}

Clock& Clock::Default() { return *DefaultShared(); }

std::shared_ptr<Clock> Clock::DefaultShared() {
  auto& slot = Slot();
  std::lock_guard g(slot.m);
  if (!slot.current) slot.current = std::make_shared<SystemClock>();
  return slot.current;
}

void Clock::SetDefault(std::shared_ptr<Clock> clock) {
  auto& slot = Slot();
  std::lock_guard g(slot.m);
  if (slot.current && slot.current != clock) slot.retired.push_back(std::move(slot.current));
  slot.current = std::move(clock);
}

// ---- SystemClock ----

SystemClock::SystemClock() { start_ = Now(); }

Clock::TimePoint SystemClock::Now() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::UtcTimePoint SystemClock::UtcNow() const {
  return std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now());
}

WaitStatus SystemClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                                  TimePoint deadline, std::stop_token stop,
                                  const std::function<bool()>& pred) {
  if (pred()) return WaitStatus::Signalled;
  EffectiveStop effective(std::move(stop));
  const std::stop_token& st = effective.token();
  if (st.stop_requested()) return WaitStatus::Aborted;
  TaskDistributor::BlockedScope blocked;
  bool ok = cv.wait_until(lock, st, deadline, pred);
  if (ok) return WaitStatus::Signalled;
  if (st.stop_requested()) return WaitStatus::Aborted;
  return WaitStatus::TimedOut;
}

// ---- ManualClock ----
//
// Each waiter registers its mutex and condition variable. Advance() notifies each waiter
// whose deadline passed while holding that waiter's mutex, so a waiter between its checks and
// its wait can never miss the wake-up. Waiters take their own mutex first and the clock's
// second (to register and to read the time); to avoid the inverse order Advance only
// try-locks a waiter's mutex while holding the clock's, and retries the ones that were busy.

struct ManualClock::Impl {
  mutable std::mutex m;
  Duration mono{0};
  UtcTimePoint utc{};
  struct Waiter {
    std::mutex* mutex;
    std::condition_variable_any* cv;
    TimePoint deadline;
    std::uint64_t* kicks;  // guarded by *mutex; bumped by Advance
    const std::function<bool()>* pred;
    const std::stop_token* stop;  // a stop request wakes the waiter: it is about to go on
    int pins = 0;  // ReadyWaiters is looking at it: it stays registered until unpinned
  };
  std::condition_variable unpinned;  // with m
  std::map<std::uint64_t, Waiter> waiters;
  std::uint64_t next_id = 1;
};

ManualClock::ManualClock(UtcTimePoint utc_start) : impl_(std::make_unique<Impl>()) {
  impl_->utc = utc_start;
  impl_->mono = std::chrono::hours(1);
  start_ = Now();
}

ManualClock::~ManualClock() = default;

Clock::TimePoint ManualClock::Now() const {
  std::lock_guard g(impl_->m);
  return TimePoint(impl_->mono);
}

Clock::UtcTimePoint ManualClock::UtcNow() const {
  std::lock_guard g(impl_->m);
  return impl_->utc;
}

void ManualClock::SetUtc(UtcTimePoint utc) {
  std::lock_guard g(impl_->m);
  impl_->utc = utc;
}

int ManualClock::Waiters() const {
  std::lock_guard g(impl_->m);
  return static_cast<int>(impl_->waiters.size());
}

bool ManualClock::NextDeadline(TimePoint* out) const {
  std::lock_guard g(impl_->m);
  if (impl_->waiters.empty()) return false;
  TimePoint best = TimePoint::max();
  for (auto& [id, w] : impl_->waiters) best = std::min(best, w.deadline);
  *out = best;
  return true;
}

int ManualClock::ReadyWaiters() const {
  struct Look {
    std::uint64_t id;
    std::mutex* mutex;
    const std::function<bool()>* pred;
    bool due;
  };
  std::vector<Look> looks;
  // A waiter woken by a stop request still looks blocked until its thread runs; counting it
  // keeps a driver from moving time on before the stopped task has left.
  {
    std::lock_guard g(impl_->m);
    TimePoint now(impl_->mono);
    for (auto& [id, w] : impl_->waiters) {
      ++w.pins;
      looks.push_back({id, w.mutex, w.pred, w.deadline <= now || w.stop->stop_requested()});
    }
  }
  int ready = 0;
  for (auto& look : looks) {
    bool go = look.due;
    if (!go && look.mutex->try_lock()) {
      try {
        go = (*look.pred)();
      } catch (...) {
        go = true;  // it throws on its own thread too, and leaves
      }
      look.mutex->unlock();
    } else {
      go = true;
    }
    if (go) ++ready;
  }
  {
    std::lock_guard g(impl_->m);
    for (auto& look : looks) --impl_->waiters.at(look.id).pins;
  }
  impl_->unpinned.notify_all();
  return ready;
}

WaitStatus ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                                  TimePoint deadline, std::stop_token stop,
                                  const std::function<bool()>& pred) {
  if (pred()) return WaitStatus::Signalled;
  EffectiveStop effective(std::move(stop));
  const std::stop_token& st = effective.token();
  if (st.stop_requested()) return WaitStatus::Aborted;
  if (Now() >= deadline) return WaitStatus::TimedOut;
  std::uint64_t kicks = 0;
  std::uint64_t id;
  {
    std::lock_guard g(impl_->m);
    id = impl_->next_id++;
    impl_->waiters.emplace(id, Impl::Waiter{lock.mutex(), &cv, deadline, &kicks, &pred, &st});
  }
  // Unregisters on every way out, a throwing pred included: Advance and ReadyWaiters must
  // never touch the stack of a waiter that has left. ReadyWaiters only try-locks the mutex
  // held here, so waiting for its pin to go cannot deadlock.
  struct Unregister {
    Impl* impl;
    std::uint64_t id;
    ~Unregister() {
      std::unique_lock g(impl->m);
      impl->unpinned.wait(g, [&] { return impl->waiters.at(id).pins == 0; });
      impl->waiters.erase(id);
    }
  } unregister{impl_.get(), id};
  TaskDistributor::BlockedScope blocked;
  for (;;) {
    if (pred()) return WaitStatus::Signalled;
    if (st.stop_requested()) return WaitStatus::Aborted;
    if (Now() >= deadline) return WaitStatus::TimedOut;
    // Wakes on the state owner's notification, on Advance and on a stop request.
    std::uint64_t seen = kicks;
    cv.wait(lock, st, [&] { return kicks != seen || pred(); });
  }
}

void ManualClock::Advance(Duration d) {
  if (d < Duration::zero()) d = Duration::zero();  // monotonic time never goes back
  // Waiters whose deadline passed, earliest deadline first.
  std::vector<std::pair<TimePoint, std::uint64_t>> due;
  {
    std::lock_guard g(impl_->m);
    impl_->mono += d;
    impl_->utc += d;
    TimePoint now(impl_->mono);
    for (auto& [id, w] : impl_->waiters) {
      if (w.deadline <= now) due.emplace_back(w.deadline, id);
    }
  }
  std::sort(due.begin(), due.end());
  int rounds = 0;
  while (!due.empty()) {
    std::vector<std::pair<TimePoint, std::uint64_t>> busy;
    {
      std::lock_guard g(impl_->m);
      for (auto& entry : due) {
        auto it = impl_->waiters.find(entry.second);
        if (it == impl_->waiters.end()) continue;  // already gone
        if (it->second.mutex->try_lock()) {
          ++*it->second.kicks;
          it->second.cv->notify_all();
          it->second.mutex->unlock();
        } else {
          busy.push_back(entry);
        }
      }
    }
    due.swap(busy);
    if (due.empty()) break;
    // The owner of a busy mutex is running; give it the processor, and stop spinning hot when
    // it holds the mutex for longer.
    if (++rounds < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}

}  // namespace platform
