#include "platform/tasks/clock.h"

#include <ctime>
#include <map>
#include <thread>

namespace platform {

namespace {
std::mutex g_default_mutex;
std::shared_ptr<Clock> g_default;
}  // namespace

float Clock::RealtimeSinceStartup() const { return static_cast<float>(SecondsSinceStartup()); }

double Clock::SecondsSinceStartup() const {
  return std::chrono::duration<double>(Now() - start_).count();
}

std::int64_t Clock::LocalOffsetSeconds(UtcTimePoint at) {
  std::time_t t = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

Clock::UtcTimePoint Clock::LocalNow() const {
  auto now = UtcNow();
  return now + std::chrono::seconds(LocalOffsetSeconds(now));
}

WaitStatus Clock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv, Duration timeout,
                          std::stop_token stop, const std::function<bool()>& pred) {
  return WaitUntil(lock, cv, Now() + timeout, std::move(stop), pred);
}

WaitStatus Clock::SleepFor(Duration d, std::stop_token stop) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  auto status = WaitUntil(lock, cv, Now() + d, std::move(stop), [] { return false; });
  return status == WaitStatus::Aborted ? WaitStatus::Aborted : WaitStatus::TimedOut;
}

Clock& Clock::Default() { return *DefaultShared(); }

std::shared_ptr<Clock> Clock::DefaultShared() {
  std::lock_guard g(g_default_mutex);
  if (!g_default) g_default = std::make_shared<SystemClock>();
  return g_default;
}

void Clock::SetDefault(std::shared_ptr<Clock> clock) {
  std::lock_guard g(g_default_mutex);
  g_default = std::move(clock);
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
                                  TimePoint deadline, std::stop_token stop, const std::function<bool()>& pred) {
  if (pred()) return WaitStatus::Signalled;
  if (stop.stop_requested()) return WaitStatus::Aborted;
  bool ok = cv.wait_until(lock, stop, deadline, pred);
  if (ok) return WaitStatus::Signalled;
  if (stop.stop_requested()) return WaitStatus::Aborted;
  return WaitStatus::TimedOut;
}

// ---- ManualClock ----
//
// Each waiter registers its mutex and condition variable. Advance() notifies each one
// while holding that waiter's mutex, so a waiter between its checks and its wait can never
// miss the wake-up. To avoid a lock-order inversion with waiters that register while
// holding their own mutex, Advance only try-locks and retries.

struct ManualClock::Impl {
  mutable std::mutex m;
  Duration mono{0};
  UtcTimePoint utc{};
  struct Waiter {
    std::mutex* mutex;
    std::condition_variable_any* cv;
    TimePoint deadline;
    std::uint64_t* kicks;  // guarded by *mutex; bumped by Advance
  };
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

WaitStatus ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable_any& cv,
                                  TimePoint deadline, std::stop_token stop, const std::function<bool()>& pred) {
  if (pred()) return WaitStatus::Signalled;
  if (stop.stop_requested()) return WaitStatus::Aborted;
  if (Now() >= deadline) return WaitStatus::TimedOut;
  std::uint64_t id;
  std::uint64_t kicks = 0;
  {
    std::lock_guard g(impl_->m);
    id = impl_->next_id++;
    impl_->waiters.emplace(id, Impl::Waiter{lock.mutex(), &cv, deadline, &kicks});
  }
  WaitStatus result;
  for (;;) {
    if (pred()) {
      result = WaitStatus::Signalled;
      break;
    }
    if (stop.stop_requested()) {
      result = WaitStatus::Aborted;
      break;
    }
    if (Now() >= deadline) {
      result = WaitStatus::TimedOut;
      break;
    }
    // Wakes on the state owner's notification, on Advance and on a stop request.
    std::uint64_t seen = kicks;
    cv.wait(lock, stop, [&] { return kicks != seen || pred(); });
  }
  {
    std::lock_guard g(impl_->m);
    impl_->waiters.erase(id);
  }
  return result;
}

void ManualClock::Advance(Duration d) {
  std::vector<std::uint64_t> pending;
  {
    std::lock_guard g(impl_->m);
    impl_->mono += d;
    impl_->utc += d;
    for (auto& [id, w] : impl_->waiters) pending.push_back(id);
  }
  while (!pending.empty()) {
    std::vector<std::uint64_t> retry;
    {
      std::lock_guard g(impl_->m);
      for (auto id : pending) {
        auto it = impl_->waiters.find(id);
        if (it == impl_->waiters.end()) continue;  // already gone
        if (it->second.mutex->try_lock()) {
          ++*it->second.kicks;
          it->second.cv->notify_all();
          it->second.mutex->unlock();
        } else {
          retry.push_back(id);
        }
      }
    }
    pending.swap(retry);
    if (!pending.empty()) std::this_thread::yield();
  }
}

}  // namespace platform
