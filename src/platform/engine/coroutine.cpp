/*
 * Runs coroutines as tasks that the registry owns and steps on the main thread. Start runs a
 * routine up to its first wait; an awaiter stores that wait in the task, and the two phase
 * functions resume the task once it is met. Nested coroutines share one task, whose leaf is the
 * frame to resume next and whose root owns the chain. Stop ends a task, at once or after its
 * current step.
 */
#include "platform/engine/coroutine.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "platform/engine/engine_internal.h"

namespace platform::engine {

// ---- Coroutine frames -----------------------------------------------------------------

std::coroutine_handle<> Coroutine::FinalAwaiter::await_suspend(Handle h) noexcept {
  // A finished child makes its parent the leaf and jumps straight into it. For a root, or a failed
  // or stopping task, the no-op handle returns control to Resume, which ends the task where
  // needed.
  auto& p = h.promise();
  if (p.parent && p.task && !p.task->failed && !p.task->stop_requested) {
    p.task->leaf = p.parent;
    return p.parent;
  }
  return std::noop_coroutine();
}

void Coroutine::promise_type::unhandled_exception() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    spdlog::error("A coroutine failed and was ended: {}", e.what());
  } catch (...) {
    spdlog::error("A coroutine failed and was ended.");
  }
  // Fails the whole task: an exception in a nested coroutine is not rethrown in the one awaiting
  // it.
  if (task) task->failed = true;
}

std::coroutine_handle<> Coroutine::await_suspend(Handle awaiting) noexcept {
  auto& child = h_.promise();
  // The child joins the awaiting task, so its waits are recorded there, and returning its handle
  // starts it at once.
  child.task = awaiting.promise().task;
  child.parent = awaiting;
  if (child.task) child.task->leaf = h_;
  return h_;
}

void detail::WaitAwaiter::await_suspend(Coroutine::Handle h) noexcept {
  CoTask* t = h.promise().task;
  if (!t) return;  // not started by an engine: stays suspended until its owner destroys it
  Registry& r = *t->registry;
  t->leaf = h;
  t->wait = std::move(request);
  // Frame and phase are noted so that the phase functions can tell a wait just begun from an older
  // one.
  t->wait_frame = r.frame;
  t->wait_phase = r.phase;
  // A wait of 2.5 seconds begun at game time 10 is due at 12.5; realtime waits use the clock
  // instead.
  if (t->wait.kind == WaitKind::Seconds) t->deadline_game = r.game_time + t->wait.seconds;
  if (t->wait.kind == WaitKind::Realtime)
    t->deadline_real = Clock::Default().Now() + Seconds(t->wait.seconds);
}

bool CoroutineHandle::IsRunning() const {
  detail::Registry* r = detail::Registry::Current();
  if (!r || !id_) return false;
  detail::CoTask* t = r->FindTask(id_);
  // True while suspended as well. An id no longer in the list counts as ended.
  return t && !t->finished;
}

CoroutineHandle::Awaiter CoroutineHandle::operator co_await() const {
  // The condition captures the id, not the handle, which may be a temporary.
  std::uint64_t id = id_;
  return Awaiter{{{detail::WaitKind::Until, 0, [id] { return !CoroutineHandle(id).IsRunning(); }}}};
}

// ---- Scheduling -----------------------------------------------------------------------

namespace detail {

CoTask* Registry::FindTask(std::uint64_t id) const {
  for (auto& t : tasks)
    if (t->id == id) return t.get();
  return nullptr;
}

CoroutineHandle Registry::Start(Behaviour* owner, Coroutine routine) {
  CheckMain("StartCoroutine");
  if (!routine.Valid() || routine.Done()) return {};
  GameObject* g = owner->gameObject();
  if (!owner->Alive() || owner->DestroyPending() || !g->ActiveInHierarchy()) {
    spdlog::error("Coroutine couldn't be started because the game object '{}' is inactive!", g->Name());
    return {};
  }
  auto task = std::make_unique<CoTask>();
  CoTask* t = task.get();
  t->id = next_task_id++;
  t->registry = this;
  t->owner = owner;
  t->owner_ref = ObjectRef<Behaviour>(owner);
  t->root = routine.Release();
  // Must be set before the first Resume, since awaiters find their task through the promise.
  t->root.promise().task = t;
  t->leaf = t->root;
  tasks.push_back(std::move(task));
  // The first step runs before Start returns, so the handle may already belong to a finished task.
  Resume(t);
  return CoroutineHandle(t->id);
}

void Registry::Resume(CoTask* t) {
  // Saved because a step can start another coroutine and so re-enter Resume.
  CoTask* outer = running_task;
  running_task = t;
  t->running = true;
  t->wait = {};
  ++busy;
  t->leaf.resume();
  --busy;
  t->running = false;
  running_task = outer;
  // Comes after running is cleared; otherwise Stop would only set the request again.
  if (t->root.done() || t->failed || t->stop_requested) Stop(t);
}

void Registry::Stop(CoTask* t) {
  if (t->finished) return;
  // A frame must not be destroyed while it executes.
  if (t->running) {
    t->stop_requested = true;  // ended when the current step returns
    return;
  }
  // Set before the frame is destroyed, so a destructor in it that calls Stop again returns at
  // once. The entry stays in the list, which keeps the indexes of running loops valid.
  t->finished = true;
  t->wait = {};
  auto root = std::exchange(t->root, {});
  if (root) root.destroy();  // also destroys nested coroutines it was awaiting
  needs_compact = true;
}

void Registry::StopAllOf(const Component* owner) {
  for (size_t i = 0; i < tasks.size(); ++i) {
    CoTask* t = tasks[i].get();
    if (t->owner == owner && !t->finished) Stop(t);
  }
}

namespace {
// Evaluates a wait condition; a throwing predicate ends the task.
bool Holds(CoTask* t, bool want) {
  try {
    // A missing predicate counts as false, so an Until wait would not end and a While wait would
    // end at the next check.
    return static_cast<bool>(t->wait.pred && t->wait.pred()) == want;
  } catch (const std::exception& e) {
    spdlog::error("A coroutine's wait condition failed and the coroutine was ended: {}", e.what());
  } catch (...) {
    spdlog::error("A coroutine's wait condition failed and the coroutine was ended.");
  }
  t->failed = true;
  return false;
}
}  // namespace

void Registry::RunCoroutinePhase() {
  // Tasks added during this pass lie beyond count and wait for a later one. Indexes are used
  // because a step may grow the vector.
  const size_t count = tasks.size();
  const auto now = Clock::Default().Now();
  for (size_t i = 0; i < count && i < tasks.size(); ++i) {
    CoTask* t = tasks[i].get();
    if (t->finished || t->running) continue;
    // Checked before owner is dereferenced below, as the raw pointer may outlive its object.
    if (!t->owner_ref) {
      Stop(t);
      continue;
    }
    if (t->wait_frame >= frame) continue;      // every wait lasts into a later frame
    if (t->owner->DestroyPending()) continue;  // ended when the destruction takes effect
    bool ready = false;
    switch (t->wait.kind) {
      case WaitKind::NextFrame:
        ready = true;
        break;
      case WaitKind::Seconds:
        ready = game_time >= t->deadline_game;
        break;
      case WaitKind::Realtime:
        ready = now >= t->deadline_real;
        break;
      case WaitKind::Until:
        ready = Holds(t, true);
        break;
      case WaitKind::While:
        ready = Holds(t, false);
        break;
      case WaitKind::None:
      case WaitKind::EndOfFrame:
        break;
    }
    if (t->failed) {
      Stop(t);
      continue;
    }
    if (ready) Resume(t);
  }
}

void Registry::RunEndOfFramePhase() {
  const size_t count = tasks.size();
  for (size_t i = 0; i < count && i < tasks.size(); ++i) {
    CoTask* t = tasks[i].get();
    if (t->finished || t->running || t->wait.kind != WaitKind::EndOfFrame) continue;
    if (!t->owner_ref) {
      Stop(t);
      continue;
    }
    // A wait begun within this very phase lasts until the next frame's end; one begun earlier in
    // the frame is resumed now.
    if (t->wait_frame == frame && t->wait_phase == kEndOfFrame) continue;
    if (t->owner->DestroyPending()) continue;
    Resume(t);
  }
}

}  // namespace detail

}  // namespace platform::engine
