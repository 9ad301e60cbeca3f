#pragma once
// The frame loop, scenes and time. One Engine exists at a time (the main program's, or a
// fresh one per test); destroying it destroys every object it owns and removes the
// main-thread dispatcher. The thread that creates the engine is its main thread until a
// Tick() runs on another one.
//
// One frame, Tick(dt):
//   1. record the main thread, advance the time facts, take this frame's key events
//   2. drain the MainThreadDispatcher (work queued while it drains runs next frame)
//   3. complete background scene loads started in an earlier frame
//   4. Start (when due) and Update of every enabled component active in the hierarchy,
//      in creation order; then LateUpdate
//   5. coroutine steps whose wait is over; 6. end-of-frame steps
//   7. deferred destroys; then a scene load requested during this frame
// Components added during a frame get their first Start/Update in the next frame.
//
// Frame hooks let services of other folders (touch input, tweens, animators, audio) step
// inside the frame without a scene object of their own: BeforeUpdate hooks run between
// steps 3 and 4, AfterUpdate hooks between Update and LateUpdate, AfterLateUpdate hooks
// right after LateUpdate, each stage in the order the hooks were added. Such a service is
// usually an engine service (Service<T>()): one object per engine, made on first request
// and destroyed with the engine after its scene objects.
//
// Focus, pause and quit are delivered at once when set on the main thread (queued to the
// next frame when set from another thread). Quit also saves the preferences and ends Run().
// A phone sends them in a fixed order, which LeaveApp and ReturnToApp play: leaving the app
// (home button, a system settings page) is the focus loss, then the pause; coming back is
// the resume, then the focus gain.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/object.h"

namespace platform::engine {

// The engine's own error category: misuse of its interface (a call from a thread other
// than the main thread, no engine, a second engine).
class EngineError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct Scene {
  std::string name;
  int buildIndex = -1;
  bool IsValid() const { return buildIndex >= 0; }
  bool operator==(const Scene&) const = default;
};

enum class LoadSceneMode { Single = 0, Additive = 1 };

// A background scene load; IsDone() turns true at a later frame.
class AsyncOperation {
 public:
  bool IsDone() const { return done_; }
  float Progress() const { return done_ ? 1.0f : 0.0f; }
  // Called on the main thread when the load completes (at once when already done).
  void OnCompleted(std::function<void(AsyncOperation&)> fn);

 private:
  friend struct detail::Registry;
  friend class Engine;
  bool done_ = false;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
};

enum class FrameStage { BeforeUpdate = 0, AfterUpdate = 1, AfterLateUpdate = 2 };

class Engine {
 public:
  // Throws EngineError when another engine exists.
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The live engine, or nullptr.
  static Engine* Current();
  // The live engine; throws EngineError when there is none.
  static Engine& Require();

  // Runs one frame with this many unscaled seconds since the last one.
  void Tick(double unscaled_dt);
  // Runs one frame, the time since the last frame measured on the platform clock.
  void Tick();
  // Frame loop for the main program: `hz` frames per second (<= 0: the application's target
  // frame rate, else 60), sleeping the rest of each frame on the platform clock. Returns
  // after Quit() or when `stop` returns true (checked before each frame).
  void Run(double hz, const std::function<bool()>& stop = {});
  // Inside Tick().
  bool InFrame() const;
  bool IsMainThread() const;

  // Time facts. GameTime is the scaled seconds since the engine started (the phone
  // engine's "time"); RealtimeSinceStartup is read from the platform clock.
  float DeltaTime() const;
  float UnscaledDeltaTime() const;
  double GameTime() const;
  // Scaled seconds since the active scene was loaded (a single-mode load; from the engine's
  // start before the first one).
  double TimeSinceLevelLoad() const;
  double UnscaledTime() const;
  float TimeScale() const;
  void SetTimeScale(float scale);  // negative values are taken as 0
  std::int64_t FrameCount() const;
  float RealtimeSinceStartup() const;

  // Application events.
  void SetFocus(bool has_focus);
  void SetPause(bool paused);
  // The app goes to the background: SetFocus(false), then SetPause(true).
  void LeaveApp();
  // The app comes back: SetPause(false), then SetFocus(true).
  void ReturnToApp();
  void Quit();
  bool IsFocused() const;
  bool IsPaused() const;
  bool QuitRequested() const;

  // Scenes. A builder creates the scene's objects; it runs on the main thread.
  void RegisterScene(int build_index, std::string name, std::function<void()> build);
  int SceneCountInBuildSettings() const;
  // Loads at once outside the frame loop; from inside a frame, at the end of that frame.
  // False for an unknown scene (logged).
  bool LoadScene(int build_index, LoadSceneMode mode = LoadSceneMode::Single);
  bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Completes at the next frame. nullptr for an unknown scene (logged).
  std::shared_ptr<AsyncOperation> LoadSceneAsync(int build_index, LoadSceneMode mode = LoadSceneMode::Single);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                 LoadSceneMode mode = LoadSceneMode::Single);
  Scene ActiveScene() const;
  using SceneLoaded = std::function<void(const Scene&, LoadSceneMode)>;
  // Returns an id for RemoveSceneLoaded.
  int AddSceneLoaded(SceneLoaded fn);
  void RemoveSceneLoaded(int id);

  // Objects.
  GameObject* CreateObject(std::string name = "New Game Object", GameObject* parent = nullptr);
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  std::vector<GameObject*> RootObjects() const;
  // Live objects, destroyed-pending ones included.
  int ObjectCount() const;
  template <class T>
  T* FindObjectOfType(bool include_inactive = false) const {
    for (GameObject* root : RootObjects())
      if (T* t = root->GetComponentInChildren<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool include_inactive = false) const {
    std::vector<T*> out;
    for (GameObject* root : RootObjects())
      for (T* t : root->GetComponentsInChildren<T>(include_inactive)) out.push_back(t);
    return out;
  }
  void Destroy(Object* object);
  void DestroyImmediate(Object* object);
  void DontDestroyOnLoad(Object* object);

  // Number of live coroutine tasks (for tests and diagnostics).
  int RunningCoroutines() const;

  // Calls fn once per frame at `stage` (main thread). A hook added while hooks run first
  // runs in the next frame; an exception is logged and the hook stays. Returns an id for
  // RemoveFrameHook (never 0).
  int AddFrameHook(FrameStage stage, std::function<void()> fn);
  void RemoveFrameHook(int id);

  // This engine's one T, made with T() on first request. Services are destroyed in the
  // reverse order of their creation when the engine goes, after every scene object (so an
  // OnDestroy may still reach them) and after every frame hook has been dropped.
  template <class T>
  T& Service() {
    if (void* p = FindService(typeid(T))) return *static_cast<T*>(p);
    auto made = std::make_shared<T>();
    T& ref = *made;
    AddService(typeid(T), std::shared_ptr<void>(made, made.get()));
    return ref;
  }
  // The service when it exists, else nullptr.
  template <class T>
  T* FindService() const {
    return static_cast<T*>(FindService(typeid(T)));
  }

 private:
  friend struct detail::Registry;
  friend class GameObject;
  friend class Component;
  friend class Behaviour;
  friend class CoroutineHandle;
  friend class Coroutine;
  friend struct detail::WaitAwaiter;
  void* FindService(std::type_index type) const;
  void AddService(std::type_index type, std::shared_ptr<void> service);
  std::unique_ptr<detail::Registry> r_;
};

// The time facts of the current engine (zeros without one).
class Time {
 public:
  static float DeltaTime();
  static float UnscaledDeltaTime();
  static double GameTime();
  static double TimeSinceLevelLoad();
  static double UnscaledTime();
  static float TimeScale();
  static void SetTimeScale(float scale);
  static std::int64_t FrameCount();
  static float RealtimeSinceStartup();
};

// Scene calls on the current engine.
class SceneManager {
 public:
  static bool LoadScene(int build_index, LoadSceneMode mode = LoadSceneMode::Single);
  static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int build_index,
                                                        LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                        LoadSceneMode mode = LoadSceneMode::Single);
  static Scene GetActiveScene();
  static int AddSceneLoaded(Engine::SceneLoaded fn);
  static void RemoveSceneLoaded(int id);
};

}  // namespace platform::engine
