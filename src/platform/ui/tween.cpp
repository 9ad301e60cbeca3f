/*
 * Animates values over time through cores that are shared between the handles callers hold and one
 * runner per engine. After each Update the runner advances the top-level cores, Goto turns the
 * play time into a loop and a time within it, and Render eases that and passes it to the setter. A
 * sequence is a core too, but its Render moves its members by calling their Goto. Joined tweens
 * therefore leave the runner's list, and their delay and loops should be set before they join,
 * because the sequence measures them at that moment.
 */
#include "platform/ui/tween.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/engine.h"

namespace platform::ui {

namespace detail {

// The state behind a tween, a sequence or a sequence callback. Once killed is set nothing clears
// it, so a dead core can't be revived through any handle.
struct TweenCore {
  std::string id;
  // Kept beside the reference to tell a tween that was given no target from one whose target is
  // gone. Only the second is ended by the runner.
  bool has_target = false;
  engine::ObjectRef<engine::Object> target;
  float duration = 0;
  float delay = 0;
  // Counted down by Advance only. Members of a sequence aren't advanced, so RenderItems subtracts
  // delay itself.
  double delay_left = 0;
  int loops = 1;
  LoopType loop_type = LoopType::Restart;
  Ease ease = Ease::OutQuad;
  bool unscaled = false;
  bool auto_kill = true;
  bool paused = false;
  bool started = false;
  bool complete = false;
  bool killed = false;
  bool in_sequence = false;
  double time = 0;  // seconds played since the delay ended, over all loops
  // Also serves as the index of the loop now playing, since loops count from 0.
  int completed_loops = 0;

  std::function<void()> on_start, on_update, on_step_complete, on_complete, on_kill;
  std::function<void()> capture;
  std::function<void(float)> apply;

  // Sequences.
  bool is_sequence = false;
  struct Item {
    double at;
    std::shared_ptr<TweenCore> core;
  };
  std::vector<Item> items;
  double seq_length = 0;
  // Where the latest tween was placed, which Join uses as its start.
  double last_start = 0;

  // One loop.
  double Length() const { return is_sequence ? seq_length : duration; }
  // Delay and every loop (one loop for a tween that loops for ever).
  double Span() const { return delay + Length() * (loops > 0 ? loops : 1); }

  bool Usable() const { return !killed; }

  // Exceptions stop here so that one bad callback can't break the stepping of the other tweens.
  // The tween itself carries on.
  void Call(const std::function<void()>& fn) {
    if (!fn) return;
    try {
      fn();
    } catch (const std::exception& e) {
      spdlog::error("A tween callback failed: {}", e.what());
    } catch (...) {
      spdlog::error("A tween callback failed.");
    }
  }

  void Advance(double dt) {
    if (delay_left > 0) {
      delay_left -= dt;
      if (delay_left > 0) return;
      // Time left over after the delay is played at once: with 0.1 s of delay left and a step of
      // 0.25 s, the tween starts 0.15 s in.
      dt = -delay_left;
      delay_left = 0;
    }
    Goto(time + dt);
  }

  void Render(int loop_index, double local) {
    double len = Length();
    // A zero length would divide by zero, so it counts as being at the end.
    double raw = len > 0 ? local / len : 1.0;
    // Odd loops run backwards: a quarter of the way through loop 1, raw is 0.75. Easing comes
    // after the reversal, so the way back retraces the same curve.
    if (loop_type == LoopType::Yoyo && loop_index % 2 == 1) raw = 1.0 - raw;
    float eased = Evaluate(ease, static_cast<float>(raw));
    if (is_sequence) {
      // The sequence's own ease bends the time its members see, so their order and speed are
      // unchanged only with a linear ease.
      RenderItems(eased * len);
      return;
    }
    if (!apply) return;
    try {
      apply(eased);
    } catch (const std::exception& e) {
      // A setter that fails once would fail every frame: end the tween.
      spdlog::error("A tween's setter failed; the tween ends: {}", e.what());
      Kill();
    } catch (...) {
      spdlog::error("A tween's setter failed; the tween ends.");
      Kill();
    }
  }

  void RenderItems(double s) {
    for (auto& item : items) {
      TweenCore& c = *item.core;
      if (c.killed || (c.has_target && !c.target)) continue;
      // Time into the member's own play: placed at 2 with a delay of 0.5, it is 0.5 in when the
      // sequence is at 3.
      double t = s - item.at - c.delay;
      // Members of zero length aren't sent back to 0, because Goto treats every time in them as
      // the end and would fire on_complete. Clearing the flag is enough to let them fire on the
      // next pass.
      if (t < 0) {
        // Before this member: show its start again when it has one, and let it fire anew.
        if (c.started && c.Length() > 0) c.Goto(0);
        c.complete = false;
        continue;
      }
      // Capped at the play time the sequence reserved for this member, which is one loop for an
      // endless tween.
      c.Goto(std::min(t, c.Span() - c.delay));
    }
  }

  // Moves to an absolute play time, forwards or back. Callbacks can kill the tween at several
  // points, so killed is tested again after them.
  void Goto(double t) {
    if (!started) {
      // Set before the getter and on_start run, so both happen once in the tween's life. Waiting
      // until now lets the getter read the value as it is after the delay, not as it was at
      // creation.
      started = true;
      if (capture) {
        try {
          capture();
        } catch (const std::exception& e) {
          spdlog::error("A tween's getter failed; the tween ends: {}", e.what());
          Kill();
          return;
        } catch (...) {
          spdlog::error("A tween's getter failed; the tween ends.");
          Kill();
          return;
        }
      }
      Call(on_start);
      if (killed) return;
    }
    // Going back reopens the tween, so on_complete can fire again when the end is reached once
    // more.
    if (t < time) complete = false;
    double len = Length();
    bool done = false;
    int loop = 0;
    double local = 0;
    if (len <= 0) {
      done = true;
      loop = std::max(loops, 1);
      t = 0;
    } else if (loops > 0 && t >= len * loops) {
      // Here loop is one past the last index: length 2, 3 loops and t = 7 give loop 3 and t = 6,
      // and Render gets index 2 at its full length.
      done = true;
      loop = loops;
      t = len * loops;
    } else {
      // Example: length 2 and t = 5 give loop 2 with 1 second played in it.
      loop = static_cast<int>(std::floor(t / len));
      local = t - loop * len;
    }
    int previous = completed_loops;
    // A frame can jump over the end, say from 1.9 to 2.1 in a 2 second sequence. Without this,
    // members near the end would miss their last value and callback before the new loop rewinds
    // them.
    if (is_sequence && loop > previous && len > 0) RenderItems(len);  // finish the members of the loop left
    // Stored before rendering, so a setter or callback that asks the handle sees the new position.
    completed_loops = loop;
    time = t;
    if (done)
      Render(loop - 1, len);
    else
      Render(loop, local);
    if (killed) return;
    Call(on_update);
    // One call for each loop boundary passed: going from 1 completed loop to 3 gives two calls.
    // Moving backwards gives none.
    for (int i = previous; i < loop && !killed; ++i) Call(on_step_complete);
    if (done && !complete && !killed) {
      // Set before the callback, so a call to Complete from inside it returns at once.
      complete = true;
      Call(on_complete);
      // Members of a sequence stay alive because the sequence may rewind them. A finished tween
      // with auto_kill off stays listed but idle until it is restarted or killed.
      if (auto_kill && !in_sequence) Kill();
    }
  }

  void Complete() {
    if (killed || complete) return;
    // An endless tween has no end to go to, so it gets one at the close of the current loop: with
    // 3 loops completed, loops becomes 4.
    if (loops < 0) loops = completed_loops + 1;
    delay_left = 0;
    Goto(Length() * loops);
  }

  void Kill() {
    if (killed) return;
    // Set first, so on_kill runs once even if it kills the tween again. The runner drops the core
    // from its list at the end of a step.
    killed = true;
    Call(on_kill);
  }
};

}  // namespace detail

namespace {

using detail::TweenCore;

// The tweens of one engine, stepped after the components' Update.
class TweenRunner {
 public:
  TweenRunner() {
    // Used at once without a check, so an engine must be current when the runner is made. The hook
    // keeps this object's address, which is why copying is deleted.
    engine_ = engine::Engine::Current();
    hook_ = engine_->AddFrameHook(engine::FrameStage::AfterUpdate, [this] { Step(); });
  }
  // Sets the flag directly instead of calling Kill, so on_kill doesn't run during engine shutdown.
  ~TweenRunner() {
    for (auto& c : list_) c->killed = true;  // handles kept past the engine read as inactive
  }
  TweenRunner(const TweenRunner&) = delete;
  TweenRunner& operator=(const TweenRunner&) = delete;

  void Add(std::shared_ptr<TweenCore> core) { list_.push_back(std::move(core)); }

  // Works on a copy of the list, because callbacks may add tweens while it runs. Members of a
  // sequence are passed over: only the sequence as a whole can match.
  template <class Pred>
  int KillWhere(Pred pred, bool complete) {
    int n = 0;
    auto snapshot = list_;
    for (auto& c : snapshot) {
      if (c->killed || c->in_sequence || !pred(*c)) continue;
      if (complete) c->Complete();
      // Does nothing if completing already killed the tween through auto_kill, but the tween still
      // counts in the result.
      c->Kill();
      ++n;
    }
    return n;
  }

  template <class Pred>
  bool Any(Pred pred) const {
    return std::any_of(list_.begin(), list_.end(),
                       [&](auto& c) { return !c->killed && !c->in_sequence && pred(*c); });
  }

  int ActiveCount() const {
    return static_cast<int>(
        std::count_if(list_.begin(), list_.end(), [](auto& c) { return !c->killed && !c->in_sequence; }));
  }

 private:
  void Step() {
    // The copy keeps every core alive during the pass and lets callbacks add tweens, which first
    // move in the next step.
    auto snapshot = list_;
    for (auto& c : snapshot) {
      if (c->killed || c->in_sequence) continue;
      if (c->has_target && !c->target) {
        // The target is gone, so the tween ends without on_complete, though on_kill still runs.
        c->Kill();
        continue;
      }
      if (c->paused || c->complete) continue;
      c->Advance(c->unscaled ? engine_->UnscaledDeltaTime() : engine_->DeltaTime());
    }
    // Removal waits until the pass is over. This is also where tweens that joined a sequence leave
    // the list.
    std::erase_if(list_, [](auto& c) { return c->killed || c->in_sequence; });
  }

  engine::Engine* engine_;
  int hook_ = 0;
  std::vector<std::shared_ptr<TweenCore>> list_;
};

TweenRunner* Runner() {
  engine::Engine* e = engine::Engine::Current();
  return e ? &e->Service<TweenRunner>() : nullptr;
}

// For kills and queries: with no runner there are no tweens, so callers answer 0 or false.
TweenRunner* ExistingRunner() {
  engine::Engine* e = engine::Engine::Current();
  return e ? e->FindService<TweenRunner>() : nullptr;
}

// Lets Id return a reference that outlives the call when the handle is empty.
const std::string kNoId;

}  // namespace

// ---- Tween ----------------------------------------------------------------------------

bool Tween::IsActive() const { return core_ && !core_->killed; }
bool Tween::IsPlaying() const { return IsActive() && !core_->paused && !core_->complete; }
bool Tween::IsComplete() const { return core_ && core_->complete; }
const std::string& Tween::Id() const { return core_ ? core_->id : kNoId; }
float Tween::Elapsed() const {
  if (!core_) return 0;
  double len = core_->Length();
  // At the end every loop is counted as completed, so the subtraction below would give 0 instead
  // of the full length.
  if (core_->complete) return static_cast<float>(len);
  return static_cast<float>(core_->time - core_->completed_loops * len);
}
float Tween::Duration() const { return core_ ? static_cast<float>(core_->Length()) : 0.0f; }
int Tween::CompletedLoops() const { return core_ ? core_->completed_loops : 0; }

// Like the other setters, ignored on an empty or killed handle, which is still returned so that a
// chain of calls goes on.
Tween& Tween::SetEase(Ease ease) {
  if (IsActive()) core_->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  // Refused once started, because the delay has already been used up by then.
  if (IsActive() && !core_->started) {
    core_->delay = seconds > 0 ? seconds : 0;
    core_->delay_left = core_->delay;
  }
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  if (IsActive()) {
    // Negative counts all become -1, meaning endless, and 0 becomes 1: -5 gives -1, 0 gives 1, 3
    // gives 3.
    core_->loops = loops < 0 ? -1 : std::max(loops, 1);
    core_->loop_type = type;
  }
  return *this;
}
Tween& Tween::SetId(std::string id) {
  if (IsActive()) core_->id = std::move(id);
  return *this;
}
// Stored as text, so the number 7 and the string "7" are the same id.
Tween& Tween::SetId(int id) { return SetId(std::to_string(id)); }
Tween& Tween::SetTarget(const engine::Object* target) {
  if (IsActive()) {
    core_->has_target = target != nullptr;
    core_->target = const_cast<engine::Object*>(target);
  }
  return *this;
}
Tween& Tween::SetUpdate(bool unscaled_time) {
  if (IsActive()) core_->unscaled = unscaled_time;
  return *this;
}
Tween& Tween::SetAutoKill(bool auto_kill) {
  if (IsActive()) core_->auto_kill = auto_kill;
  return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
  if (IsActive()) core_->on_start = std::move(fn);
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
  if (IsActive()) core_->on_update = std::move(fn);
  return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
  if (IsActive()) core_->on_step_complete = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  if (IsActive()) core_->on_complete = std::move(fn);
  return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
  if (IsActive()) core_->on_kill = std::move(fn);
  return *this;
}

void Tween::Pause() {
  if (IsActive()) core_->paused = true;
}
void Tween::Play() {
  if (IsActive()) core_->paused = false;
}
void Tween::Complete() {
  if (IsActive()) core_->Complete();
}
// Skips the delay and shows the start at once. The started flag is kept, so a tween that has run
// before reuses its captured start value and doesn't call on_start again.
void Tween::Restart() {
  if (!IsActive()) return;
  core_->paused = false;
  core_->delay_left = 0;
  core_->completed_loops = 0;
  core_->complete = false;
  core_->time = 0;
  core_->Goto(0);
}
void Tween::Kill(bool complete) {
  if (!IsActive()) return;
  if (complete) core_->Complete();
  // Still needed after Complete, which leaves a tween with auto_kill off alive.
  core_->Kill();
}

// ---- Sequence -------------------------------------------------------------------------

namespace {
// Takes a tween out of the engine's stepping so that only the sequence moves it.
bool Adopt(const std::shared_ptr<TweenCore>& seq, const Tween& tween,
           const std::shared_ptr<TweenCore>& child) {
  // A tween can belong to one sequence only, and a sequence can't contain itself. The warning is
  // limited to live tweens, since a dead one has nothing left to run.
  if (!seq || seq->killed || !child || child->killed || child->in_sequence || child == seq) {
    if (tween.IsActive()) spdlog::warn("A tween could not join the sequence; it runs on its own.");
    return false;
  }
  child->in_sequence = true;
  child->auto_kill = false;
  return true;
}
}  // namespace

Sequence& Sequence::Append(Tween tween) {
  if (!Adopt(core_, tween, tween.core_)) return *this;
  double at = core_->seq_length;
  core_->items.push_back({at, tween.core_});
  core_->last_start = at;
  // Span includes the delay and all loops: a tween of 1 s with a 0.5 s delay, appended at 2, makes
  // the length 3.5.
  core_->seq_length = at + tween.core_->Span();
  return *this;
}

Sequence& Sequence::Join(Tween tween) {
  return Insert(static_cast<float>(core_ ? core_->last_start : 0), tween);
}

Sequence& Sequence::Insert(float at, Tween tween) {
  if (!Adopt(core_, tween, tween.core_)) return *this;
  double when = at > 0 ? at : 0;
  core_->items.push_back({when, tween.core_});
  core_->last_start = when;
  // An insert can lengthen the sequence but not shorten it: at length 3, a span of 1 inserted at 1
  // leaves 3, and a span of 4 gives 5.
  core_->seq_length = std::max(core_->seq_length, when + tween.core_->Span());
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  // Adds empty time without an item, so a following Join still starts with the last tween, not
  // after the gap.
  if (core_ && !core_->killed && seconds > 0) core_->seq_length += seconds;
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  return InsertCallback(static_cast<float>(core_ ? core_->seq_length : 0), std::move(fn));
}

Sequence& Sequence::InsertCallback(float at, std::function<void()> fn) {
  if (!core_ || core_->killed) return *this;
  // A callback is a core of zero length, which completes, and so fires, as soon as the sequence
  // reaches it. The runner doesn't hold it, and last_start is left alone, so Join ignores it.
  auto c = std::make_shared<TweenCore>();
  c->in_sequence = true;
  c->auto_kill = false;
  c->on_complete = std::move(fn);
  double when = at > 0 ? at : 0;
  core_->items.push_back({when, c});
  core_->seq_length = std::max(core_->seq_length, when);
  return *this;
}

// ---- Tweens ---------------------------------------------------------------------------

Tween Tweens::Make(float duration, std::function<void()> capture, std::function<void(float)> apply) {
  TweenRunner* runner = Runner();
  if (!runner) {
    spdlog::error("A tween was asked for without an engine; nothing moves.");
    return Tween();
  }
  auto c = std::make_shared<TweenCore>();
  // Negative, infinite and NaN durations become 0, which finishes on the first step with the end
  // value.
  c->duration = duration > 0 && std::isfinite(duration) ? duration : 0;
  c->capture = std::move(capture);
  c->apply = std::move(apply);
  // Nothing is rendered yet. The first step comes later, which gives the caller time to chain
  // setters.
  runner->Add(c);
  return Tween(c);
}

Tween Tweens::DelayedCall(float delay, std::function<void()> fn) {
  Tween t = Make(0, {}, {});
  // A zero-length tween completes when its delay ends. Even with no delay, the function runs in a
  // runner step and not inside this call.
  t.SetDelay(delay).OnComplete(std::move(fn));
  return t;
}

Sequence Tweens::NewSequence() {
  TweenRunner* runner = Runner();
  if (!runner) {
    spdlog::error("A tween sequence was asked for without an engine; nothing moves.");
    return Sequence();
  }
  auto c = std::make_shared<TweenCore>();
  c->is_sequence = true;
  c->ease = Ease::Linear;
  // Still empty here, so it should be filled before the runner's next step: a length of 0 counts
  // as finished there, and auto_kill would end it.
  runner->Add(c);
  return Sequence(c);
}

int Tweens::Kill(std::string_view id, bool complete) {
  TweenRunner* r = ExistingRunner();
  return r ? r->KillWhere([&](const TweenCore& c) { return c.id == id; }, complete) : 0;
}

int Tweens::Kill(int id, bool complete) { return Kill(std::to_string(id), complete); }

int Tweens::KillTarget(const engine::Object* target, bool complete) {
  TweenRunner* r = ExistingRunner();
  if (!r || !target) return 0;
  return r->KillWhere([&](const TweenCore& c) { return c.has_target && c.target.Get() == target; }, complete);
}

int Tweens::KillAll(bool complete) {
  TweenRunner* r = ExistingRunner();
  return r ? r->KillWhere([](const TweenCore&) { return true; }, complete) : 0;
}

bool Tweens::IsTweening(std::string_view id) {
  TweenRunner* r = ExistingRunner();
  // Paused tweens count, but finished ones kept with auto_kill off don't, whereas ActiveCount
  // includes those.
  return r && r->Any([&](const TweenCore& c) { return c.id == id && !c.complete; });
}

bool Tweens::IsTweening(const engine::Object* target) {
  TweenRunner* r = ExistingRunner();
  return r && target &&
         r->Any([&](const TweenCore& c) { return c.has_target && c.target.Get() == target && !c.complete; });
}

int Tweens::ActiveCount() {
  TweenRunner* r = ExistingRunner();
  return r ? r->ActiveCount() : 0;
}

}  // namespace platform::ui
