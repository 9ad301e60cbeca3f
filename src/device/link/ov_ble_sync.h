#pragma once
// Small thread-safe building blocks of the BLE link layer.
//
// OVBleHandler<Sig>: a callback slot that one thread sets and another calls. Assigning and
// calling are guarded; a call runs a copy of the callback outside the lock, so a handler may
// replace itself.
//
//   bluetoothManager->OnCharacteristicReadError = [] { ... };
//   if (bluetoothManager->OnCharacteristicReadError) bluetoothManager->OnCharacteristicReadError();
//
// OVBleFlag: a boolean that worker threads can wait on through the platform clock instead of
// polling it. Assigning false (or true) wakes every waiter.
//
//   isWriting = true;                   // accept a write
//   if (isWriting) ...                  // read
//   isWriting.WaitUntilClear(timeout)   // true once clear, false on time-out or stop

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <utility>

#include "platform/tasks/clock.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

template <class Sig>
class OVBleHandler;

template <class R, class... A>
class OVBleHandler<R(A...)> {
 public:
  using Function = std::function<R(A...)>;
  OVBleHandler() = default;
  OVBleHandler(Function f) : f_(std::move(f)) {}  // NOLINT: implicit like std::function
  OVBleHandler(const OVBleHandler& o) : f_(o.Get()) {}
  OVBleHandler& operator=(const OVBleHandler& o) {
    if (this != &o) Set(o.Get());
    return *this;
  }
  OVBleHandler& operator=(Function f) {
    Set(std::move(f));
    return *this;
  }
  OVBleHandler& operator=(std::nullptr_t) {
    Set(nullptr);
    return *this;
  }

  void Set(Function f) {
    std::lock_guard g(m_);
    f_ = std::move(f);
  }
  Function Get() const {
    std::lock_guard g(m_);
    return f_;
  }
  explicit operator bool() const {
    std::lock_guard g(m_);
    return static_cast<bool>(f_);
  }
  // Calls a copy of the callback; a default R when none is set.
  R operator()(A... args) const {
    Function f = Get();
    if (!f) return R();
    return f(std::forward<A>(args)...);
  }

 private:
  mutable std::mutex m_;
  Function f_;
};

class OVBleFlag {
 public:
  explicit OVBleFlag(bool value = false) : value_(value) {}
  OVBleFlag(const OVBleFlag&) = delete;
  OVBleFlag& operator=(const OVBleFlag&) = delete;

  OVBleFlag& operator=(bool value) {
    Set(value);
    return *this;
  }
  operator bool() const { return Get(); }  // NOLINT: reads like the plain flag it replaces

  bool Get() const {
    std::lock_guard g(m_);
    return value_;
  }
  void Set(bool value) {
    {
      std::lock_guard g(m_);
      value_ = value;
    }
    cv_.notify_all();
  }
  // Sets the flag when it is clear; false when it was already set.
  bool TrySet() {
    std::lock_guard g(m_);
    if (value_) return false;
    value_ = true;
    return true;
  }

  // Waits on the platform clock until the flag holds `value`. True when it does; false on
  // time-out or when a stop is requested (the current task's stop token counts too).
  bool WaitFor(bool value, platform::Clock::Duration timeout, std::stop_token stop = {}) const {
    if (!stop.stop_possible()) stop = platform::TaskDistributor::CurrentStopToken();
    std::unique_lock lock(m_);
    auto status = platform::Clock::Default().WaitFor(lock, cv_, timeout, stop, [&] { return value_ == value; });
    return status == platform::WaitStatus::Signalled;
  }
  bool WaitUntilClear(platform::Clock::Duration timeout, std::stop_token stop = {}) const {
    return WaitFor(false, timeout, std::move(stop));
  }

 private:
  mutable std::mutex m_;
  mutable std::condition_variable_any cv_;
  bool value_;
};

}  // namespace Ondavi
