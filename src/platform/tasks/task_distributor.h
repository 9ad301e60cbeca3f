#pragma once
// Worker tasks: named, prioritised, stoppable through a stop token that every platform
// wait and sleep honours. Exceptions never leave a task; they are caught and logged.
//
//   auto task = TaskDistributor::Dispatch("UploadTask", 10, [](std::stop_token st) { ... });
//   task.Abort();                 // cooperative stop request
//   auto value = TaskDistributor::Dispatch<int>("Sum", 0, [](std::stop_token) { return 42; });
//   std::optional<int> v = value.Wait(platform::Millis(3000));

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/tasks/clock.h"

namespace platform {

namespace detail {
struct TaskState;
}

class TaskHandle {
 public:
  TaskHandle() = default;
  // Requests a cooperative stop; the task's waits and sleeps return Aborted.
  void Abort() const;
  bool HasEnded() const;
  bool IsValid() const { return static_cast<bool>(state_); }
  bool StopRequested() const;
  const std::string& Name() const;
  int Priority() const;
  // Blocks until the task has ended or the timeout (platform clock) passes. True when ended.
  // Inside a task the wait ends early (false) when that task is aborted; a task joining
  // itself gets false at once.
  bool Join(Clock::Duration timeout) const;

 protected:
  explicit TaskHandle(std::shared_ptr<detail::TaskState> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::TaskState> state_;
  friend class TaskDistributor;
};

template <class T>
class ValueTaskHandle : public TaskHandle {
 public:
  ValueTaskHandle() = default;
  // Waits for the value up to `timeout`; nullopt when it timed out, was aborted or failed.
  std::optional<T> Wait(Clock::Duration timeout) const {
    if (!Join(timeout) || !value_) return std::nullopt;
    return value_->value;  // empty when the body threw
  }

 private:
  struct Slot {
    std::optional<T> value;
  };
  ValueTaskHandle(std::shared_ptr<detail::TaskState> s, std::shared_ptr<Slot> v)
      : TaskHandle(std::move(s)), value_(std::move(v)) {}
  std::shared_ptr<Slot> value_;
  friend class TaskDistributor;
};

class TaskDistributor {
 public:
  using Body = std::function<void(std::stop_token)>;

  // The distributor exists once created; the app re-creates it when missing.
  static bool Exists();
  static void Create();
  // Requests every running task to stop and waits (bounded, platform clock) for them to end.
  // Tasks that do not end in time are left running detached and reported in the log.
  // Afterwards Exists() is false until Create() or the next Dispatch().
  // At process exit the same happens on its own, with a short real-time bound.
  static void Shutdown(Clock::Duration wait = std::chrono::seconds(5));

  // Starts `body` on a worker thread (creating the distributor when missing). An empty name
  // makes an unnamed task. An exception from `body` ends the task and is logged. During
  // process exit nothing starts: the handle returned has already ended.
  static TaskHandle Dispatch(std::string name, int priority, Body body);
  static TaskHandle Dispatch(Body body) { return Dispatch("", 0, std::move(body)); }

  template <class T>
  static ValueTaskHandle<T> Dispatch(std::string name, int priority, std::function<T(std::stop_token)> body) {
    auto slot = std::make_shared<typename ValueTaskHandle<T>::Slot>();
    TaskHandle h = Dispatch(std::move(name), priority,
                            [slot, body = std::move(body)](std::stop_token st) { slot->value = body(st); });
    return ValueTaskHandle<T>(h.state_, slot);
  }

  // Inside a task: the current task's stop state; false outside any task.
  static bool StopRequested();
  static std::stop_token CurrentStopToken();
  // Name of the task running on this thread ("" outside a task or for unnamed tasks).
  static std::string CurrentTaskName();
  // Sleep on the platform clock honouring the current task's stop token.
  static WaitStatus Sleep(Clock::Duration d);

  // Number of tasks that have not ended.
  static int Running();
  // Number of tasks that may be about to act: not ended, not in a platform wait, and with a
  // thread that has not started yet or that is running or runnable (a task asleep in the
  // kernel, on a mutex say, is not busy). Whoever drives a manual clock can wait for it to be
  // 0 before moving time on.
  static int Busy();

  // While alive, the current task (if any) counts as waiting rather than busy. Every clock
  // wait takes one; code that blocks a task on something else may take one too. Nests.
  class BlockedScope {
   public:
    BlockedScope();
    ~BlockedScope();
    BlockedScope(const BlockedScope&) = delete;
    BlockedScope& operator=(const BlockedScope&) = delete;

   private:
    bool counted_;
  };
};

}  // namespace platform
