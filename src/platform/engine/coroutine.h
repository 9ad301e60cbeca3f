#pragma once
// Main-thread tasks as C++20 coroutines, started on a Behaviour:
//
//   Coroutine Blink(Lamp* lamp) {
//     for (;;) {
//       lamp->Toggle();
//       co_await WaitForSeconds(0.5f);      // engine time, scaled by the time scale
//     }
//   }
//   CoroutineHandle h = behaviour->StartCoroutine(Blink(this));
//
// The first step runs inside StartCoroutine up to the first co_await. Every later step runs
// in the frame loop after the Update() calls (end-of-frame waits after every other step).
// A wait always lasts at least until the next frame, so `for(;;) co_await WaitUntil(...)`
// cannot spin inside one frame. Awaiting another Coroutine runs it as a nested step and
// continues when it has finished. A task ends silently when its Behaviour is destroyed,
// its object is deactivated, or it is stopped; an exception ends it with an error log line.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace platform::engine {

namespace detail {
struct CoTask;
enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, Realtime, Until, While };
struct WaitRequest {
  WaitKind kind = WaitKind::None;
  double seconds = 0;
  std::function<bool()> pred;
};
}  // namespace detail

class Coroutine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    detail::CoTask* task = nullptr;  // the started task this coroutine runs in
    std::coroutine_handle<> parent;  // the coroutine awaiting this one, if nested
    Coroutine get_return_object() noexcept { return Coroutine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };

  Coroutine() = default;
  Coroutine(Coroutine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Coroutine& operator=(Coroutine&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Coroutine(const Coroutine&) = delete;
  Coroutine& operator=(const Coroutine&) = delete;
  ~Coroutine() { Reset(); }

  bool Valid() const { return static_cast<bool>(h_); }
  bool Done() const { return !h_ || h_.done(); }

  // Awaiting a Coroutine from another one runs it nested, in the same task.
  bool await_ready() const noexcept { return Done(); }
  std::coroutine_handle<> await_suspend(Handle awaiting) noexcept;
  void await_resume() const noexcept {}

  // Hands the frame over (the engine takes it when the coroutine is started).
  Handle Release() { return std::exchange(h_, {}); }

 private:
  explicit Coroutine(Handle h) : h_(h) {}
  void Reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// Identifies a started task; stays valid (and reads as not running) after the task ends.
class CoroutineHandle {
 public:
  CoroutineHandle() = default;
  explicit CoroutineHandle(std::uint64_t id) : id_(id) {}
  bool Valid() const { return id_ != 0; }
  std::uint64_t Id() const { return id_; }
  // True while the task exists in the current engine and has not ended.
  bool IsRunning() const;
  bool operator==(const CoroutineHandle&) const = default;

  // co_await on a handle waits until that task has ended.
  struct Awaiter;
  Awaiter operator co_await() const;

 private:
  std::uint64_t id_ = 0;
};

namespace detail {
// Common shape of every wait: suspends the awaiting coroutine with a wait request.
struct WaitAwaiter {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Coroutine::Handle h) noexcept;
  void await_resume() const noexcept {}
};
}  // namespace detail

// Waits `seconds` of engine time (scaled by the time scale). 0 or less waits one frame.
struct WaitForSeconds : detail::WaitAwaiter {
  explicit WaitForSeconds(double seconds) : WaitAwaiter{{detail::WaitKind::Seconds, seconds, {}}} {}
};
// Waits `seconds` of real time on the platform clock, whatever the time scale.
struct WaitForSecondsRealtime : detail::WaitAwaiter {
  explicit WaitForSecondsRealtime(double seconds) : WaitAwaiter{{detail::WaitKind::Realtime, seconds, {}}} {}
};
// Continues in the next frame's coroutine step.
struct NextFrame : detail::WaitAwaiter {
  NextFrame() : WaitAwaiter{{detail::WaitKind::NextFrame, 0, {}}} {}
};
// Continues at the end of the current frame (after every Update and coroutine step); when
// awaited during the end-of-frame step itself, at the end of the next frame.
struct EndOfFrame : detail::WaitAwaiter {
  EndOfFrame() : WaitAwaiter{{detail::WaitKind::EndOfFrame, 0, {}}} {}
};
// Checks pred once per frame from the next frame on; continues when it holds.
struct WaitUntil : detail::WaitAwaiter {
  explicit WaitUntil(std::function<bool()> pred)
      : WaitAwaiter{{detail::WaitKind::Until, 0, std::move(pred)}} {}
};
// Checks pred once per frame from the next frame on; continues when it no longer holds.
struct WaitWhile : detail::WaitAwaiter {
  explicit WaitWhile(std::function<bool()> pred)
      : WaitAwaiter{{detail::WaitKind::While, 0, std::move(pred)}} {}
};

struct CoroutineHandle::Awaiter : detail::WaitAwaiter {};

}  // namespace platform::engine
