/*
 * Runs a frame-driven object engine around one Registry, which owns the game objects, components,
 * tasks, scenes, hooks and services. One engine exists at a time, published through g_current, and
 * the Time and SceneManager facades reach it there. Tick drives a frame in a fixed order: time and
 * input, handed-over work, due async loads, Start/Update/LateUpdate, coroutine steps, deferred
 * destroys, a deferred scene load, then Compact. Destruction has two steps: objects are first
 * marked dead, and their memory is freed later by Compact, so code still on the stack keeps a
 * valid object. User callbacks may change the lists being walked, so loops use snapshots, indexes
 * or moved-out lists.
 */
#include "platform/engine/engine.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>

#include "platform/engine/application.h"
#include "platform/engine/engine_internal.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace platform::engine {

namespace {
// Claimed by compare-exchange in the Engine constructor and cleared as the last step of the
// destructor, so teardown hooks can still reach the engine. Release stores pair with the acquire
// loads in Current().
std::atomic<Engine*> g_current{nullptr};

// Adds the real time since the last call (or the engine's start) to the session-time entry.
void AddSessionTime(detail::Registry& r) {
  double now = Clock::Default().SecondsSinceStartup();
  // Clamped so that a clock reading below the mark adds nothing. The mark moves on with each call,
  // so no stretch of time is counted twice when a pause is followed by a quit.
  double added = std::max(0.0, now - r.session_mark);
  r.session_mark = now;
  long long total = 0;
  std::string stored = PlayerPrefs::GetString(Application::SessionTimePrefKey, "");
  try {
    total = stored.empty() ? 0 : std::stoll(stored);
  } catch (const std::exception&) {
    total = 0;  // an unreadable entry starts again
  }
  if (total < 0) total = 0;
  // The entry is kept in whole milliseconds: 1.2345 s adds 1234, and the remaining fraction is
  // dropped because the mark has already moved past it.
  total += static_cast<long long>(added * 1000.0);
  PlayerPrefs::SetString(Application::SessionTimePrefKey, std::to_string(total));
}
}  // namespace

namespace detail {

void LogHookFailure(const char* what, const Component* c, const char* error) {
  spdlog::error("{} of a component on '{}' failed: {}", what, c ? c->Name() : std::string(), error);
}

Registry* Registry::Current() {
  Engine* e = g_current.load(std::memory_order_acquire);
  return e ? e->r_.get() : nullptr;
}

// The main thread is not fixed at construction: Tick sets it to the thread it runs on, so this
// check follows whichever thread ticked last.
void Registry::CheckMain(const char* what) const {
  if (std::this_thread::get_id() != main_thread)
    throw EngineError(std::string(what) + " can only be called from the main thread.");
}

// Awake runs once per component, even a disabled one, while OnEnable also needs the component
// enabled, active in the hierarchy and not about to be destroyed. Both flags are set before their
// hook runs, so a hook that leads back here does not trigger itself again.
void Registry::Activate(Component* c) {
  ObjectRef<Component> ref(c);
  if (!c->awoken_) {
    c->awoken_ = true;
    Guard("Awake", c, [&] { CallAwake(c); });
    // Awake may have destroyed the component; the reference then reads as empty and c must not be
    // touched.
    if (!ref) return;
  }
  GameObject* g = c->gameObject();
  if (c->enabled_ && !c->enable_notified_ && g->ActiveInHierarchy() && !c->DestroyPending()) {
    c->enable_notified_ = true;
    Guard("OnEnable", c, [&] { CallOnEnable(c); });
  }
}

// Sends OnDisable only if OnEnable was sent before, which keeps the two paired. Tasks are stopped
// in either case, since a component can have started some without being enabled.
void Registry::Deactivate(Component* c) {
  if (c->enable_notified_) {
    c->enable_notified_ = false;
    Guard("OnDisable", c, [&] { CallOnDisable(c); });
  }
  StopAllOf(c);
}

// Recomputes the cached active state from the object's own flag and its parent, then passes a
// change down the tree. An unchanged result ends the walk: a child that is itself switched off
// stays inactive when its parent is activated, so nothing below it needs a hook.
void Registry::RefreshHierarchy(GameObject* g) {
  bool now = g->ActiveSelf() && (!g->Parent() || g->Parent()->ActiveInHierarchy());
  if (now == g->active_in_hierarchy_) return;
  // Stored before the hooks run, because Activate tests it through ActiveInHierarchy and the
  // children derive their own state from it.
  g->active_in_hierarchy_ = now;
  ObjectRef<GameObject> self(g);
  // Hooks may change the lists while they run: walk snapshots and re-check.
  std::vector<ObjectRef<Component>> comps;
  for (auto& c : g->components_) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.Get();
    if (!c || !self || c->gameObject() != g) continue;
    if (g->active_in_hierarchy_ != now) return;  // a hook flipped it back; that call did the rest
    if (now)
      Activate(c);
    else
      Deactivate(c);
  }
  // Taken only after the component hooks, so children added by them are included. A child that has
  // been moved to another parent by the time its turn comes is skipped.
  std::vector<ObjectRef<GameObject>> kids(g->children_.begin(), g->children_.end());
  for (auto& k : kids)
    if (GameObject* child = k.Get(); child && child->parent_ == g) RefreshHierarchy(child);
}

// Only sets flags and runs no hooks. The flags are enough to keep the whole subtree out of Update,
// LateUpdate and Broadcast until the actual destroy.
void Registry::MarkPending(GameObject* g) {
  g->destroy_pending_ = true;
  for (auto& c : g->components_) c->destroy_pending_ = true;
  for (GameObject* child : g->children_) MarkPending(child);
}

void Registry::DestroyNow(Object* o) {
  if (!o->Alive()) return;
  if (auto* g = dynamic_cast<GameObject*>(o))
    DestroyObjectNow(g);
  else if (auto* c = dynamic_cast<Component*>(o))
    DestroyComponentNow(c);
}

// Runs OnDisable, stops the tasks, runs OnDestroy, then marks the component dead. A hook may
// destroy the same component again, so Alive() is checked after each step that can run outside
// code; the inner call has then done the rest.
void Registry::DestroyComponentNow(Component* c) {
  if (!c->Alive()) return;
  c->destroy_pending_ = true;
  if (c->enable_notified_) {
    c->enable_notified_ = false;
    Guard("OnDisable", c, [&] { CallOnDisable(c); });
  }
  StopAllOf(c);
  if (!c->Alive()) return;
  // A component that was never awoken gets no OnDestroy, so the hook can rely on Awake having been
  // called.
  if (c->awoken_) Guard("OnDestroy", c, [&] { CallOnDestroy(c); });
  if (!c->Alive()) return;
  Kill(c);
  GameObject* g = c->gameObject();
  auto& list = g->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
  if (it != list.end()) {
    // Ownership moves to the graveyard instead of being released, since one of the component's own
    // methods may be what asked for the destroy. Compact frees it.
    graveyard.push_back(std::move(*it));
    list.erase(it);
  }
  needs_compact = true;
}

// Works in passes. Each pass gathers the components not handled yet, sends OnDisable to all of
// them and only then OnDestroy, so OnDestroy code finds its siblings already disabled. If an
// OnDestroy adds a child with one component, the second pass handles just that one and the third
// finds nothing and ends the loop.
void Registry::DestroyObjectNow(GameObject* root) {
  if (!root->Alive()) return;
  MarkPending(root);
  // Hooks may add children or components to dying objects: repeat until nothing is new.
  std::vector<ObjectRef<Component>> done;
  for (;;) {
    std::vector<Component*> todo;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      g->destroy_pending_ = true;
      for (auto& c : g->components_) {
        bool seen = std::any_of(done.begin(), done.end(), [&](auto& d) { return d.Get() == c.get(); });
        if (!seen) todo.push_back(c.get());
      }
      for (GameObject* child : g->children_) stack.push_back(child);
    }
    if (todo.empty()) break;
    // Raw pointers are turned into references before any hook runs, because one hook may destroy a
    // component that is still waiting in this list.
    std::vector<ObjectRef<Component>> refs(todo.begin(), todo.end());
    for (auto& ref : refs) {
      Component* c = ref.Get();
      if (!c) continue;
      done.emplace_back(c);
      c->destroy_pending_ = true;
      if (c->enable_notified_) {
        c->enable_notified_ = false;
        Guard("OnDisable", c, [&] { CallOnDisable(c); });
      }
      StopAllOf(c);
    }
    for (auto& ref : refs) {
      Component* c = ref.Get();
      if (c && c->awoken_) Guard("OnDestroy", c, [&] { CallOnDestroy(c); });
    }
  }
  // A hook may have destroyed the root through a nested call, which has then already done the
  // marking and unlinking below.
  if (!root->Alive()) return;
  // Everything below root goes now; memory is freed by Compact().
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    for (auto& c : g->components_) Kill(c.get());
    Kill(g);
    for (GameObject* child : g->children_) stack.push_back(child);
  }
  // Only the link to the surviving parent is cut here. Links inside the dead subtree stay until
  // Compact clears them.
  if (root->parent_) {
    std::erase(root->parent_->children_, root);
    root->parent_ = nullptr;
  }
  needs_compact = true;
}

// Frees what the destroy methods left behind. Tick walks components by index, so running this in
// the middle of a frame would shift entries under that loop.
void Registry::Compact() {
  if (!needs_compact) return;
  needs_compact = false;
  std::erase_if(components, [](const ObjectRef<Component>& c) { return !c; });
  std::erase_if(pending_destroy, [](const ObjectRef<Object>& o) { return !o; });
  // A finished task can still be executing, for example when it stopped itself, so it is kept
  // until it is no longer running.
  std::erase_if(tasks, [](const std::unique_ptr<CoTask>& t) { return t->finished && !t->running; });
  // Roots are freed with their subtrees; a dead object's children are all dead as well.
  std::vector<std::unique_ptr<GameObject>> dead;
  // The partition must be stable: owned stays in creation order, which decides the match Find
  // returns and the teardown order in the destructor.
  auto keep = std::stable_partition(owned.begin(), owned.end(), [](auto& g) { return g->Alive(); });
  std::move(keep, owned.end(), std::back_inserter(dead));
  // The dead objects leave owned before they are freed, so the list holds only live objects while
  // destructors run.
  owned.erase(keep, owned.end());
  // Detach dead children from dead parents so no destructor follows a freed pointer.
  for (auto& g : dead) {
    g->children_.clear();
    g->parent_ = nullptr;
  }
  dead.clear();
  graveyard.clear();
}

std::optional<int> Registry::IndexOf(std::string_view name) const {
  for (auto& [index, def] : scenes)
    if (def.name == name) return index;
  return std::nullopt;
}

// Single mode destroys the live roots not marked as kept, makes this the active scene and restarts
// the level time. Other modes only build on top, leaving the active scene and level time as they
// were. The scene-loaded handlers run even when the builder threw.
void Registry::DoLoad(int index, LoadSceneMode mode) {
  auto it = scenes.find(index);
  if (it == scenes.end()) return;
  if (mode == LoadSceneMode::Single) {
    // Roots are enough, since destroying one takes its subtree along. References are needed
    // because a hook of one root may destroy another.
    std::vector<ObjectRef<GameObject>> roots;
    for (auto& g : owned)
      if (g->Alive() && !g->parent_ && !g->keep_on_load_) roots.emplace_back(g.get());
    for (auto& ref : roots)
      if (GameObject* g = ref.Get()) DestroyObjectNow(g);
    active = Scene{it->second.name, index};
    level_load_time = game_time;
  }
  Scene loaded{it->second.name, index};
  // Called through a copy, since the builder may register a scene under the same index and so
  // replace the stored function while it runs.
  auto build = it->second.build;
  if (build) {
    // Counts user code currently on the stack. Both catch branches fall through to the decrement,
    // so a throwing builder leaves the count balanced.
    ++busy;
    try {
      build();
    } catch (const std::exception& e) {
      spdlog::error("Building scene '{}' failed: {}", loaded.name, e.what());
    } catch (...) {
      spdlog::error("Building scene '{}' failed.", loaded.name);
    }
    --busy;
  }
  // Handlers may add or remove handlers, so a copy is walked. One removed during this loop is
  // still called for this load, and one added is first called for the next.
  auto callbacks = scene_loaded;
  for (auto& [id, fn] : callbacks) {
    ++busy;
    try {
      if (fn) fn(loaded, mode);
    } catch (const std::exception& e) {
      spdlog::error("A scene-loaded handler failed: {}", e.what());
    } catch (...) {
      spdlog::error("A scene-loaded handler failed.");
    }
    --busy;
  }
}

void Registry::RunHooks(FrameStage stage) {
  if (hooks.empty()) return;
  // Collects ids first, so a hook added during this stage first runs the next time the stage comes
  // round, while one removed before its turn is skipped.
  std::vector<int> ids;
  for (auto& h : hooks)
    if (h.stage == stage) ids.push_back(h.id);
  for (int id : ids) {
    // A hook may add or remove hooks: look each one up again right before its call.
    auto it = std::find_if(hooks.begin(), hooks.end(), [id](const FrameHook& h) { return h.id == id; });
    if (it == hooks.end() || !it->fn) continue;
    auto fn = it->fn;  // the hook may remove itself while it runs
    ++busy;
    try {
      fn();
    } catch (const std::exception& e) {
      spdlog::error("A frame hook failed: {}", e.what());
    } catch (...) {
      spdlog::error("A frame hook failed.");
    }
    --busy;
  }
}

// Calls f on the components that exist now, are awoken, not pending destroy and active in the
// hierarchy. The enabled flag is not tested, so disabled components get focus, pause and quit
// messages too.
template <class F>
void Registry::Broadcast(const char* what, F&& f) {
  std::vector<ObjectRef<Component>> snapshot = components;
  for (auto& ref : snapshot) {
    Component* c = ref.Get();
    if (!c || !c->awoken_ || c->destroy_pending_ || !c->gameObject()->ActiveInHierarchy()) continue;
    Guard(what, c, [&] { f(c); });
  }
}

}  // namespace detail

// ---- AsyncOperation -------------------------------------------------------------------

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  // After completion the handler runs at once, inside this call, and its exceptions reach the
  // caller. Handlers stored earlier are called by Tick, which catches and logs theirs.
  if (done_)
    fn(*this);
  else
    completed_.push_back(std::move(fn));
}

// ---- Engine ---------------------------------------------------------------------------

Engine::Engine() : r_(std::make_unique<detail::Registry>()) {
  r_->self = this;
  r_->main_thread = std::this_thread::get_id();
  // The slot is claimed before anything global is touched. If another engine holds it, the
  // constructor throws, this destructor never runs, and the other engine's dispatcher and pointer
  // stay as they are.
  Engine* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this))
    throw EngineError("Another engine exists; destroy it before creating a new one.");
  MainThreadDispatcher::Create();
  MainThreadDispatcher::SetMainThread(r_->main_thread.load());
  r_->session_mark = Clock::Default().SecondsSinceStartup();
  Input::ResetToDefaults();
}

Engine::~Engine() {
  auto& r = *r_;
  // Tear down as the phone engine does when the app ends: every object in creation order.
  std::vector<ObjectRef<GameObject>> roots;
  for (auto& g : r.owned)
    if (g->Alive() && !g->Parent()) roots.emplace_back(g.get());
  for (auto& ref : roots)
    if (GameObject* g = ref.Get()) r.DestroyObjectNow(g);
  // Destroying objects stops the tasks of their components; this also ends what is left before the
  // task list is cleared.
  for (auto& t : r.tasks) r.Stop(t.get());
  r.busy = 0;
  r.needs_compact = true;
  r.Compact();
  r.tasks.clear();
  r.owned.clear();
  r.hooks.clear();
  while (!r.services.empty()) {
    // A service's destructor may still look other services up: drop the newest first.
    auto last = std::move(r.services.back().second);
    // The entry is removed before the service is released, so a lookup made from the service's
    // destructor does not find the service being destroyed.
    r.services.pop_back();
    last.reset();
  }
  // Cleared a second time because a service may add a hook while it is being torn down.
  r.hooks.clear();
  PlayerPrefs::Save();
  MainThreadDispatcher::Destroy();
  g_current.store(nullptr, std::memory_order_release);
}

Engine* Engine::Current() { return g_current.load(std::memory_order_acquire); }

Engine& Engine::Require() {
  Engine* e = Current();
  if (!e) throw EngineError("No engine exists.");
  return *e;
}

// The first tick has no earlier time to measure from and uses a step of 0. The other overload
// records last_tick, so calls with an explicit step also move the reference point.
void Engine::Tick() {
  auto now = Clock::Default().Now();
  double dt = r_->last_tick ? std::chrono::duration<double>(now - *r_->last_tick).count() : 0.0;
  Tick(dt);
}

// Advances one frame by the given step. A negative or NaN step counts as 0, as the negated
// comparison holds for NaN too. A call from inside a frame is logged and dropped, because the
// phases and index loops below are not re-entrant.
void Engine::Tick(double unscaled_dt) {
  auto& r = *r_;
  if (r.InFrame()) {
    spdlog::error("Engine.Tick called from inside a frame; ignored.");
    return;
  }
  r.main_thread = std::this_thread::get_id();
  MainThreadDispatcher::SetMainThread(r.main_thread.load());
  r.last_tick = Clock::Default().Now();

  // 1. Time and input.
  if (!(unscaled_dt > 0)) unscaled_dt = 0;
  ++r.frame;
  r.unscaled_delta = static_cast<float>(unscaled_dt);
  // With a step of 0.02 s and a time scale of 0.5, delta is 0.01 while unscaled_delta stays 0.02.
  r.delta = static_cast<float>(unscaled_dt * r.time_scale);
  r.unscaled_time += unscaled_dt;
  r.game_time += unscaled_dt * r.time_scale;
  Input::BeginFrame();
  r.phase = detail::kStartOfFrame;

  // 2. Work handed over from other threads.
  MainThreadDispatcher::Drain();

  // 3. Background scene loads from earlier frames.
  if (!r.async_loads.empty()) {
    // Due loads are moved out before the first one runs, since a builder or handler may request
    // more and grow async_loads.
    std::vector<detail::Registry::PendingLoad> due;
    std::erase_if(r.async_loads, [&](auto& p) {
      // A load requested in frame 7, or between frames 7 and 8, carries 7 and is due in frame 8.
      // One requested by work drained in this frame carries the current number and waits.
      if (p.requested_frame >= r.frame) return false;
      due.push_back(p);
      return true;
    });
    for (auto& p : due) {
      r.DoLoad(p.index, p.mode);
      // Set before the handlers run, so they see a finished operation and a handler they add
      // through OnCompleted is called immediately.
      p.op->done_ = true;
      auto callbacks = std::move(p.op->completed_);
      for (auto& fn : callbacks) {
        try {
          fn(*p.op);
        } catch (const std::exception& e) {
          spdlog::error("A scene-load completion handler failed: {}", e.what());
        } catch (...) {
          spdlog::error("A scene-load completion handler failed.");
        }
      }
    }
  }

  // 4. Start and Update, then LateUpdate, of the components present at this point; the
  // frame hooks around them.
  r.phase = detail::kUpdate;
  r.RunHooks(FrameStage::BeforeUpdate);
  auto eligible = [](Component* c) {
    return c && c->awoken_ && c->enabled_ && !c->DestroyPending() && c->gameObject()->ActiveInHierarchy();
  };
  // Fixing the count leaves components appended during this frame for the next one. Indexes are
  // used because such an append may reallocate the vector.
  const size_t count = r.components.size();
  for (size_t i = 0; i < count && i < r.components.size(); ++i) {
    Component* c = r.components[i].Get();
    if (!eligible(c)) continue;
    if (!c->started_) {
      // Set before the call, so Start is not attempted again in a later frame.
      c->started_ = true;
      r.Guard("Start", c, [&] { detail::Registry::CallStart(c); });
      // Start may have disabled, deactivated or destroyed the component, in which case Update must
      // not follow.
      if (!eligible(r.components[i].Get())) continue;
    }
    r.Guard("Update", c, [&] { detail::Registry::CallUpdate(c); });
  }
  r.RunHooks(FrameStage::AfterUpdate);
  for (size_t i = 0; i < count && i < r.components.size(); ++i) {
    Component* c = r.components[i].Get();
    // A component that became eligible only after its turn in the loop above has not had Start
    // yet, so it waits for the next frame.
    if (eligible(c) && c->started_) r.Guard("LateUpdate", c, [&] { detail::Registry::CallLateUpdate(c); });
  }
  r.RunHooks(FrameStage::AfterLateUpdate);

  // 5, 6. Coroutine steps.
  r.phase = detail::kCoroutines;
  r.RunCoroutinePhase();
  r.phase = detail::kEndOfFrame;
  r.RunEndOfFramePhase();

  // 7. Deferred destroys, then a scene load asked for during the frame.
  r.phase = detail::kCleanUp;
  // Moved out because OnDisable and OnDestroy hooks may call Destroy. Those new entries land in
  // the fresh list and are handled in the next frame's clean-up.
  auto pending = std::move(r.pending_destroy);
  r.pending_destroy.clear();
  for (auto& ref : pending)
    if (Object* o = ref.Get()) r.DestroyNow(o);
  // The limit of 8 stops scenes that keep loading each other from holding the frame forever. A
  // request still open after that waits for the next frame's clean-up.
  for (int loads = 0; r.deferred_load && loads < 8; ++loads) {  // a builder may ask for another load
    auto load = *r.deferred_load;
    // Cleared before the load, so that a request made by the builder is kept rather than wiped.
    r.deferred_load.reset();
    r.DoLoad(load.index, load.mode);
  }
  r.phase = detail::kOutside;
  r.needs_compact = true;
  r.Compact();
}

// Ticks until Quit is requested or stop returns true; both are checked before each tick, so a
// running frame is always completed. A rate of 0 or less takes the application's target, or 60 if
// that is not positive.
void Engine::Run(double hz, const std::function<bool()>& stop) {
  if (hz <= 0) {
    int target = Application::TargetFrameRate();
    hz = target > 0 ? target : 60;
  }
  const auto period = Seconds(1.0 / hz);
  while (!r_->quit && !(stop && stop())) {
    auto started = Clock::Default().Now();
    Tick();
    auto spent = Clock::Default().Now() - started;
    // Sleeps only the rest of the period: at 50 Hz a 5 ms tick sleeps 15 ms. A 30 ms tick does not
    // sleep, and the lost 10 ms are not made up by later ticks.
    if (spent < period && !r_->quit) Clock::Default().SleepFor(period - spent);
  }
}

bool Engine::InFrame() const { return r_->InFrame(); }
bool Engine::IsMainThread() const { return std::this_thread::get_id() == r_->main_thread; }

float Engine::DeltaTime() const { return r_->delta; }
float Engine::UnscaledDeltaTime() const { return r_->unscaled_delta; }
double Engine::GameTime() const { return r_->game_time; }
double Engine::TimeSinceLevelLoad() const { return r_->game_time - r_->level_load_time; }
double Engine::UnscaledTime() const { return r_->unscaled_time; }
float Engine::TimeScale() const { return r_->time_scale; }
// Negative and NaN scales become 0, which freezes game time while unscaled time goes on.
void Engine::SetTimeScale(float scale) { r_->time_scale = scale > 0 ? scale : 0.0f; }
std::int64_t Engine::FrameCount() const { return r_->frame; }
float Engine::RealtimeSinceStartup() const { return Clock::Default().RealtimeSinceStartup(); }

// Called from another thread, it queues itself for the main thread and returns before anything has
// changed. The queued call looks the engine up again, as this one may be gone by then. Repeating
// the same value sends the message again.
void Engine::SetFocus(bool has_focus) {
  if (!IsMainThread()) {
    MainThreadDispatcher::Enqueue([has_focus] {
      if (Engine* e = Engine::Current()) e->SetFocus(has_focus);
    });
    return;
  }
  r_->focused = has_focus;
  r_->Broadcast("OnApplicationFocus",
                [has_focus](Component* c) { detail::Registry::CallFocus(c, has_focus); });
  r_->CompactIfIdle();
}

void Engine::SetPause(bool paused) {
  if (!IsMainThread()) {
    MainThreadDispatcher::Enqueue([paused] {
      if (Engine* e = Engine::Current()) e->SetPause(paused);
    });
    return;
  }
  r_->paused = paused;
  r_->Broadcast("OnApplicationPause", [paused](Component* c) { detail::Registry::CallPause(c, paused); });
  // Saved after the broadcast, so preferences written by the pause handlers are part of the same
  // save.
  if (paused) {
    AddSessionTime(*r_);
    PlayerPrefs::Save();
  }
  r_->CompactIfIdle();
}

// Focus is lost before the pause, and ReturnToApp undoes the two in reverse order.
void Engine::LeaveApp() {
  SetFocus(false);
  SetPause(true);
}

void Engine::ReturnToApp() {
  SetPause(false);
  SetFocus(true);
}

void Engine::Quit() {
  if (!IsMainThread()) {
    MainThreadDispatcher::Enqueue([] {
      if (Engine* e = Engine::Current()) e->Quit();
    });
    return;
  }
  // Only the first request has an effect. The flag is set before the broadcast, so a quit handler
  // that calls Quit again returns here.
  if (r_->quit) return;
  r_->quit = true;
  r_->Broadcast("OnApplicationQuit", [](Component* c) { detail::Registry::CallQuit(c); });
  AddSessionTime(*r_);
  PlayerPrefs::Save();
  r_->CompactIfIdle();
}

bool Engine::IsFocused() const { return r_->focused; }
bool Engine::IsPaused() const { return r_->paused; }
bool Engine::QuitRequested() const { return r_->quit; }

// Registering an index again replaces the earlier scene.
void Engine::RegisterScene(int build_index, std::string name, std::function<void()> build) {
  r_->scenes[build_index] = detail::Registry::SceneDef{std::move(name), std::move(build)};
}

int Engine::SceneCountInBuildSettings() const { return static_cast<int>(r_->scenes.size()); }

// True means the load was accepted, not that the scene was built: inside a frame it is still to
// come, and builder failures are only logged.
bool Engine::LoadScene(int build_index, LoadSceneMode mode) {
  auto& r = *r_;
  r.CheckMain("SceneManager.LoadScene");
  if (!r.scenes.count(build_index)) {
    spdlog::error("Scene with build index {} couldn't be loaded because it has not been added to the build.",
                  build_index);
    return false;
  }
  if (r.InFrame()) {
    // Loading now would destroy objects whose code is running: finish the frame first.
    r.deferred_load = detail::Registry::PendingLoad{build_index, mode, nullptr, r.frame};
    return true;
  }
  r.DoLoad(build_index, mode);
  r.needs_compact = true;
  r.CompactIfIdle();
  return true;
}

bool Engine::LoadScene(std::string_view name, LoadSceneMode mode) {
  auto index = r_->IndexOf(name);
  if (!index) {
    spdlog::error("Scene '{}' couldn't be loaded because it has not been added to the build.", name);
    return false;
  }
  return LoadScene(*index, mode);
}

// Returns null for an unknown scene. Otherwise the load happens in a later Tick, even when called
// outside a frame, and the operation reports its completion.
std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(int build_index, LoadSceneMode mode) {
  auto& r = *r_;
  r.CheckMain("SceneManager.LoadSceneAsync");
  if (!r.scenes.count(build_index)) {
    spdlog::error("Scene with build index {} couldn't be loaded because it has not been added to the build.",
                  build_index);
    return nullptr;
  }
  auto op = std::make_shared<AsyncOperation>();
  r.async_loads.push_back({build_index, mode, op, r.frame});
  return op;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  auto index = r_->IndexOf(name);
  if (!index) {
    spdlog::error("Scene '{}' couldn't be loaded because it has not been added to the build.", name);
    return nullptr;
  }
  return LoadSceneAsync(*index, mode);
}

Scene Engine::ActiveScene() const { return r_->active; }

// The id is what RemoveSceneLoaded expects. Frame hooks count their ids separately, so the same
// number can name one of each.
int Engine::AddSceneLoaded(SceneLoaded fn) {
  int id = r_->next_callback_id++;
  r_->scene_loaded.emplace_back(id, std::move(fn));
  return id;
}

void Engine::RemoveSceneLoaded(int id) {
  std::erase_if(r_->scene_loaded, [id](auto& p) { return p.first == id; });
}

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
  auto& r = *r_;
  r.CheckMain("GameObject constructor");
  r.owned.emplace_back(detail::Registry::NewObject(*this, std::move(name)));
  // Taken before SetParent, because hooks run by it may create further objects and change what
  // back() refers to. The engine keeps ownership; callers get a plain pointer.
  GameObject* g = r.owned.back().get();
  if (parent) g->SetParent(parent);
  return g;
}

GameObject* Engine::Find(std::string_view name) const {
  r_->CheckMain("GameObject.Find");
  auto slash = name.find('/');
  if (slash != std::string_view::npos) {
    // "a/b": a root named "a" (a leading '/' means the same), then its descendants.
    std::string_view rest = name;
    // "/UI/Panel/Ok" gives first "UI" and tail "Panel/Ok". "/UI" has no further slash, so the tail
    // is empty and the root itself is the match.
    if (rest.front() == '/') rest.remove_prefix(1);
    slash = rest.find('/');
    std::string_view first = rest.substr(0, slash);
    std::string_view tail = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    for (auto& g : r_->owned) {
      if (!g->Alive() || g->Parent() || g->Name() != first) continue;
      GameObject* found = tail.empty() ? g.get() : g->FindChild(tail);
      // An inactive match does not end the search, as another root of the same name may hold an
      // active one.
      if (found && found->ActiveInHierarchy()) return found;
    }
    return nullptr;
  }
  // A name without a slash matches at any depth, and the oldest active object wins.
  for (auto& g : r_->owned)
    if (g->Alive() && g->ActiveInHierarchy() && g->Name() == name) return g.get();
  return nullptr;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
  r_->CheckMain("GameObject.FindWithTag");
  for (auto& g : r_->owned)
    if (g->Alive() && g->ActiveInHierarchy() && g->Tag() == tag) return g.get();
  return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  r_->CheckMain("GameObject.FindGameObjectsWithTag");
  std::vector<GameObject*> out;
  for (auto& g : r_->owned)
    if (g->Alive() && g->ActiveInHierarchy() && g->Tag() == tag) out.push_back(g.get());
  return out;
}

std::vector<GameObject*> Engine::RootObjects() const {
  std::vector<GameObject*> out;
  for (auto& g : r_->owned)
    if (g->Alive() && !g->Parent()) out.push_back(g.get());
  return out;
}

// Objects waiting for a deferred destroy still count until the frame's clean-up marks them dead.
int Engine::ObjectCount() const {
  return static_cast<int>(
      std::count_if(r_->owned.begin(), r_->owned.end(), [](auto& g) { return g->Alive(); }));
}

// Flags the object now and destroys it in the clean-up of the current frame, or of the next Tick
// when called between frames. The pending flag makes repeated calls harmless.
void Engine::Destroy(Object* object) {
  auto& r = *r_;
  r.CheckMain("Destroy");
  if (!object || !object->Alive() || object->DestroyPending()) return;
  if (auto* g = dynamic_cast<GameObject*>(object))
    r.MarkPending(g);
  else
    detail::Registry::PendingFlag(object) = true;
  r.pending_destroy.emplace_back(object);
}

// Runs the destroy hooks before returning. It also accepts an object already queued by Destroy;
// the queued entry then has nothing left to do.
void Engine::DestroyImmediate(Object* object) {
  auto& r = *r_;
  r.CheckMain("DestroyImmediate");
  if (!object || !object->Alive()) return;
  r.DestroyNow(object);
  r.CompactIfIdle();
}

void Engine::DontDestroyOnLoad(Object* object) {
  r_->CheckMain("DontDestroyOnLoad");
  if (!object || !object->Alive()) return;
  GameObject* g = dynamic_cast<GameObject*>(object);
  if (!g) {
    if (auto* c = dynamic_cast<Component*>(object)) g = c->gameObject();
  }
  // The flag goes on the root, because DoLoad looks only at roots. Passing a child or component
  // therefore keeps its whole tree.
  if (g) g->Root()->keep_on_load_ = true;
}

int Engine::RunningCoroutines() const {
  return static_cast<int>(
      std::count_if(r_->tasks.begin(), r_->tasks.end(), [](auto& t) { return !t->finished; }));
}

int Engine::AddFrameHook(FrameStage stage, std::function<void()> fn) {
  r_->CheckMain("Engine.AddFrameHook");
  int id = r_->next_hook_id++;
  r_->hooks.push_back({id, stage, std::move(fn)});
  return id;
}

void Engine::RemoveFrameHook(int id) {
  std::erase_if(r_->hooks, [id](const detail::Registry::FrameHook& h) { return h.id == id; });
}

void* Engine::FindService(std::type_index type) const {
  for (auto& [t, p] : r_->services)
    if (t == type) return p.get();
  return nullptr;
}

// The order of adding matters: the destructor releases services from the back, so a later service
// can still use earlier ones while it shuts down.
void Engine::AddService(std::type_index type, std::shared_ptr<void> service) {
  r_->CheckMain("Engine.Service");
  r_->services.emplace_back(type, std::move(service));
}

// ---- Facades --------------------------------------------------------------------------

float Time::DeltaTime() {
  // The time readers work without an engine and then return 0, so callers need no check of their
  // own.
  Engine* e = Engine::Current();
  return e ? e->DeltaTime() : 0.0f;
}
float Time::UnscaledDeltaTime() {
  Engine* e = Engine::Current();
  return e ? e->UnscaledDeltaTime() : 0.0f;
}
double Time::TimeSinceLevelLoad() {
  Engine* e = Engine::Current();
  return e ? e->TimeSinceLevelLoad() : 0.0;
}
double Time::GameTime() {
  Engine* e = Engine::Current();
  return e ? e->GameTime() : 0.0;
}
double Time::UnscaledTime() {
  Engine* e = Engine::Current();
  return e ? e->UnscaledTime() : 0.0;
}
// Falls back to 1 rather than 0, so without an engine time reads as running at normal speed.
float Time::TimeScale() {
  Engine* e = Engine::Current();
  return e ? e->TimeScale() : 1.0f;
}
void Time::SetTimeScale(float scale) {
  if (Engine* e = Engine::Current()) e->SetTimeScale(scale);
}
std::int64_t Time::FrameCount() {
  Engine* e = Engine::Current();
  return e ? e->FrameCount() : 0;
}
float Time::RealtimeSinceStartup() { return Clock::Default().RealtimeSinceStartup(); }

// Loading needs an engine: Require throws an EngineError when none exists, unlike the time readers
// above.
bool SceneManager::LoadScene(int build_index, LoadSceneMode mode) {
  return Engine::Require().LoadScene(build_index, mode);
}
bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  return Engine::Require().LoadScene(name, mode);
}
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int build_index, LoadSceneMode mode) {
  return Engine::Require().LoadSceneAsync(build_index, mode);
}
std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  return Engine::Require().LoadSceneAsync(name, mode);
}
Scene SceneManager::GetActiveScene() {
  Engine* e = Engine::Current();
  return e ? e->ActiveScene() : Scene{};
}
int SceneManager::AddSceneLoaded(Engine::SceneLoaded fn) {
  return Engine::Require().AddSceneLoaded(std::move(fn));
}
// Does nothing without an engine, so an owner that outlives it can still unregister.
void SceneManager::RemoveSceneLoaded(int id) {
  if (Engine* e = Engine::Current()) e->RemoveSceneLoaded(id);
}

}  // namespace platform::engine
