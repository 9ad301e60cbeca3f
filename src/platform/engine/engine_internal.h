#pragma once
// Engine internals shared by the engine's own sources; not for use outside this folder.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"

namespace platform::engine::detail {

void LogHookFailure(const char* what, const Component* c, const char* error);

struct CoTask {
  std::uint64_t id = 0;
  Registry* registry = nullptr;
  Behaviour* owner = nullptr;
  ObjectRef<Behaviour> owner_ref;
  Coroutine::Handle root;
  std::coroutine_handle<> leaf;  // the innermost suspended coroutine, resumed next
  WaitRequest wait;
  double deadline_game = 0;
  platform::Clock::TimePoint deadline_real{};
  std::int64_t wait_frame = 0;
  int wait_phase = 0;
  bool running = false;
  bool finished = false;
  bool stop_requested = false;
  bool failed = false;
};

enum Phase { kOutside = 0, kStartOfFrame, kUpdate, kCoroutines, kEndOfFrame, kCleanUp };

struct Registry {
  Engine* self = nullptr;
  // Read by worker threads (log lines ask whether they run on the main thread) while
  // the frame loop may set it again, hence atomic.
  std::atomic<std::thread::id> main_thread;

  std::vector<std::unique_ptr<GameObject>> owned;  // creation order
  std::vector<ObjectRef<Component>> components;    // creation order
  std::vector<std::unique_ptr<Component>> graveyard;
  std::vector<ObjectRef<Object>> pending_destroy;
  std::vector<std::unique_ptr<CoTask>> tasks;
  std::uint64_t next_task_id = 1;
  CoTask* running_task = nullptr;
  int busy = 0;  // hooks or coroutine steps running: memory is not freed meanwhile
  bool needs_compact = false;

  // Time.
  double game_time = 0;
  double level_load_time = 0;  // game_time when the active scene was loaded
  double unscaled_time = 0;
  float delta = 0;
  float unscaled_delta = 0;
  float time_scale = 1;
  std::int64_t frame = 0;
  std::optional<platform::Clock::TimePoint> last_tick;
  Phase phase = kOutside;

  // Frame hooks and engine services.
  struct FrameHook {
    int id;
    FrameStage stage;
    std::function<void()> fn;
  };
  std::vector<FrameHook> hooks;
  int next_hook_id = 1;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> services;  // creation order
  void RunHooks(FrameStage stage);

  // Application state.
  bool focused = true;
  bool paused = false;
  bool quit = false;
  double session_mark = 0;  // real time up to which the session time is recorded

  // Scenes.
  struct SceneDef {
    std::string name;
    std::function<void()> build;
  };
  std::map<int, SceneDef> scenes;
  Scene active;
  struct PendingLoad {
    int index;
    LoadSceneMode mode;
    std::shared_ptr<AsyncOperation> op;
    std::int64_t requested_frame;
  };
  std::vector<PendingLoad> async_loads;
  std::optional<PendingLoad> deferred_load;
  std::vector<std::pair<int, Engine::SceneLoaded>> scene_loaded;
  int next_callback_id = 1;

  static Registry& Of(Engine& e) { return *e.r_; }
  static Registry* Current();

  void CheckMain(const char* what) const;
  bool InFrame() const { return phase != kOutside; }

  // Hook calls, each guarded: an exception is logged, never passed on.
  template <class F>
  void Guard(const char* what, Component* c, F&& f);
  void Activate(Component* c);
  void Deactivate(Component* c);
  void RefreshHierarchy(GameObject* g);
  void MarkPending(GameObject* g);
  void DestroyNow(Object* o);
  void DestroyObjectNow(GameObject* g);
  void DestroyComponentNow(Component* c);
  void Compact();
  void CompactIfIdle() {
    if (busy == 0 && phase == kOutside) Compact();
  }

  // Coroutines.
  CoroutineHandle Start(Behaviour* owner, Coroutine routine);
  void Resume(CoTask* t);
  void Stop(CoTask* t);
  void StopAllOf(const Component* owner);
  void RunCoroutinePhase();
  void RunEndOfFramePhase();
  CoTask* FindTask(std::uint64_t id) const;

  // Scenes.
  std::optional<int> IndexOf(std::string_view name) const;
  void DoLoad(int index, LoadSceneMode mode);

  // Application events.
  template <class F>
  void Broadcast(const char* what, F&& f);

  // Static helpers that reach private members of objects.
  static bool& Awoken(Component* c) { return c->awoken_; }
  static bool& Started(Component* c) { return c->started_; }
  static bool& EnableNotified(Component* c) { return c->enable_notified_; }
  static bool Enabled(const Component* c) { return c->enabled_; }
  static bool& PendingFlag(Object* o) { return o->destroy_pending_; }
  static void Kill(Object* o) { o->life_->alive.store(false, std::memory_order_release); }
  static void CallAwake(Component* c) { c->Awake(); }
  static void CallOnEnable(Component* c) { c->OnEnable(); }
  static void CallStart(Component* c) { c->Start(); }
  static void CallUpdate(Component* c) { c->Update(); }
  static void CallLateUpdate(Component* c) { c->LateUpdate(); }
  static void CallOnDisable(Component* c) { c->OnDisable(); }
  static void CallOnDestroy(Component* c) { c->OnDestroy(); }
  static void CallFocus(Component* c, bool b) { c->OnApplicationFocus(b); }
  static void CallPause(Component* c, bool b) { c->OnApplicationPause(b); }
  static void CallQuit(Component* c) { c->OnApplicationQuit(); }
  static GameObject* NewObject(Engine& e, std::string name) { return new GameObject(e, std::move(name)); }
  static bool& Keep(GameObject* g) { return g->keep_on_load_; }
  static std::vector<GameObject*>& Children(GameObject* g) { return g->children_; }
  static GameObject*& ParentOf(GameObject* g) { return g->parent_; }
  static bool& ActiveInHierarchy(GameObject* g) { return g->active_in_hierarchy_; }
  static std::vector<std::unique_ptr<Component>>& ComponentsOf(GameObject* g) { return g->components_; }
  static std::vector<std::pair<std::string, MessageHandler>>& Messages(Component* c) { return c->messages_; }
};

template <class F>
void Registry::Guard(const char* what, Component* c, F&& f) {
  ++busy;
  try {
    f();
  } catch (const std::exception& e) {
    LogHookFailure(what, c, e.what());
  } catch (...) {
    LogHookFailure(what, c, "unknown exception");
  }
  --busy;
}

}  // namespace platform::engine::detail
