#pragma once
// Tweens: a value moved from where it is to an end value over engine time, through a
// getter and a setter, with an easing curve.
//
//   float alpha = 1;
//   Tweens::To([&] { return alpha; }, [&](float a) { alpha = a; }, 0.0f, 0.5f)
//       .SetEase(Ease::OutQuad).SetLoops(-1, LoopType::Yoyo).SetId("blink").SetTarget(button);
//   ...
//   Tweens::Kill("blink");
//
// Rules:
// - Tweens step once per frame inside the engine frame (after the components' Update), by the
//   frame's delta time, or by the unscaled delta time after SetUpdate(true). A tween made
//   during a frame takes its first step in the next frame.
// - The start value is read from the getter when the tween starts, that is after its delay.
// - Loops: 1 by default; -1 repeats for ever. Restart jumps back to the start value at every
//   loop, Yoyo plays every second loop backwards (so an even count ends at the start value).
// - A tween with a target ends silently (OnKill, never OnComplete) once that object has
//   been destroyed; Tweens::KillTarget ends those of one target.
// - A finished tween is killed: its handle then reads as not active, and every call on it
//   does nothing. A default-made handle is always inactive.
// - Callbacks run on the main thread inside the frame; they may make or kill tweens,
//   including their own.
// Each engine has its own tweens; without an engine To() logs and gives an inactive handle.

#include <cmath>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/curves.h"

namespace platform::ui {

enum class LoopType { Restart = 0, Yoyo = 1 };

// Interpolation of the tweened types: numbers (ints rounded to the nearest, halves to even),
// colours (members r, g, b, a), vectors (members x, y, z or x, y), or any type with + - and
// * float. Other members of a colour or vector are taken from the start value.
template <class T>
T LerpValue(const T& a, const T& b, float t) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(std::nearbyint(static_cast<double>(a) + (static_cast<double>(b) - a) * t));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(a + (b - a) * t);
  } else if constexpr (requires(T v) {
                         v.r = v.r;
                         v.g = v.g;
                         v.b = v.b;
                         v.a = v.a;
                       }) {
    T out = a;
    out.r = LerpValue(a.r, b.r, t);
    out.g = LerpValue(a.g, b.g, t);
    out.b = LerpValue(a.b, b.b, t);
    out.a = LerpValue(a.a, b.a, t);
    return out;
  } else if constexpr (requires(T v) {
                         v.x = v.x;
                         v.y = v.y;
                         v.z = v.z;
                       }) {
    T out = a;
    out.x = LerpValue(a.x, b.x, t);
    out.y = LerpValue(a.y, b.y, t);
    out.z = LerpValue(a.z, b.z, t);
    return out;
  } else if constexpr (requires(T v) {
                         v.x = v.x;
                         v.y = v.y;
                       }) {
    T out = a;
    out.x = LerpValue(a.x, b.x, t);
    out.y = LerpValue(a.y, b.y, t);
    return out;
  } else {
    return a + (b - a) * t;
  }
}

namespace detail {
struct TweenCore;
}

// A handle to one tween or sequence. Copies name the same tween.
class Tween {
 public:
  Tween() = default;

  // Not yet finished or killed.
  bool IsActive() const;
  // Active and not paused.
  bool IsPlaying() const;
  // Ran to its end (stays true on a killed handle that completed).
  bool IsComplete() const;
  const std::string& Id() const;
  // Seconds played in the current loop, and the length of one loop.
  float Elapsed() const;
  float Duration() const;
  int CompletedLoops() const;

  // Setters, each returning this handle for chaining. They do nothing on an inactive tween.
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: for ever; 0 counts as 1
  Tween& SetId(std::string id);
  Tween& SetId(int id);
  // Ties the tween to an object (a GameObject or a component): it is killed when that object
  // is destroyed, and Tweens::KillTarget finds it.
  Tween& SetTarget(const engine::Object* target);
  // True: steps by unscaled time, whatever the time scale.
  Tween& SetUpdate(bool unscaled_time);
  // False keeps a finished tween alive (paused at its end) until it is killed or restarted.
  Tween& SetAutoKill(bool auto_kill);
  Tween& OnStart(std::function<void()> fn);
  Tween& OnUpdate(std::function<void()> fn);
  Tween& OnStepComplete(std::function<void()> fn);  // after each loop
  Tween& OnComplete(std::function<void()> fn);
  Tween& OnKill(std::function<void()> fn);

  void Pause();
  void Play();
  // Jumps to the end (infinite loops: the end of the current loop), calls OnComplete and,
  // with auto-kill, kills the tween.
  void Complete();
  // Back to the start value and time 0 (the delay is not waited again).
  void Restart();
  // complete = true: Complete() first.
  void Kill(bool complete = false);

  bool operator==(const Tween& o) const { return core_ == o.core_; }

 private:
  friend class Tweens;
  friend class Sequence;
  explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::TweenCore> core_;
};

// Tweens played one after the other (Append) or side by side (Join, Insert), with pauses and
// callbacks in between; as a whole it loops, eases and is killed like one tween. A tween
// added to a sequence is stepped only by the sequence.
class Sequence : public Tween {
 public:
  Sequence() = default;
  // After everything added so far.
  Sequence& Append(Tween tween);
  // At the same time as the last tween appended (or inserted).
  Sequence& Join(Tween tween);
  // At `at` seconds from the start of the sequence.
  Sequence& Insert(float at, Tween tween);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float at, std::function<void()> fn);

 private:
  friend class Tweens;
  explicit Sequence(std::shared_ptr<detail::TweenCore> core) : Tween(std::move(core)) {}
};

class Tweens {
 public:
  // Moves the getter's value to `end` over `duration` seconds through `set`.
  template <class Get, class Set>
  static Tween To(Get&& get, Set&& set, std::type_identity_t<std::decay_t<std::invoke_result_t<Get&>>> end,
                  float duration) {
    using T = std::decay_t<std::invoke_result_t<Get&>>;
    auto state = std::make_shared<Values<T>>();
    state->get = std::forward<Get>(get);
    state->set = std::forward<Set>(set);
    state->end = std::move(end);
    return Make(
        duration, [state] { state->start = state->get(); },
        [state](float eased) { state->set(LerpValue(state->start, state->end, eased)); });
  }
  // Calls fn after `delay` seconds of engine time.
  static Tween DelayedCall(float delay, std::function<void()> fn);
  // An empty sequence, started like a tween (it runs once something is added).
  static Sequence NewSequence();

  // Kill every tween with this id / on this target / at all; the number killed.
  static int Kill(std::string_view id, bool complete = false);
  static int Kill(int id, bool complete = false);
  static int KillTarget(const engine::Object* target, bool complete = false);
  static int KillAll(bool complete = false);
  static bool IsTweening(std::string_view id);
  static bool IsTweening(const engine::Object* target);
  // Active tweens and sequences stepped by the engine (not counting sequence members).
  static int ActiveCount();

 private:
  template <class T>
  struct Values {
    std::function<T()> get;
    std::function<void(T)> set;
    T start{};
    T end{};
  };
  static Tween Make(float duration, std::function<void()> capture, std::function<void(float)> apply);
};

}  // namespace platform::ui
