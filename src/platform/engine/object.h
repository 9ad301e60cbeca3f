#pragma once
// Scene objects and their components. The engine owns every object (user code holds raw
// pointers, valid until the object's destruction takes effect, or ObjectRef<T>, which reads
// as empty from then on). Every call here belongs to the main thread; a call from another
// thread throws EngineError.
//
// Lifecycle of a component (hooks run on the main thread, in this order):
//   Awake      inside AddComponent (for an object inactive in the hierarchy: at its first
//              activation)
//   OnEnable   after Awake and at every later activation (object active in the hierarchy
//              and component enabled)
//   Start      once, in the frame loop, right before the first Update
//   Update / LateUpdate   every frame while enabled and active in the hierarchy
//   OnDisable  at every deactivation, and before OnDestroy when it was enabled
//   OnDestroy  when the destruction takes effect (end of the frame for Destroy())
//   OnApplicationFocus / OnApplicationPause / OnApplicationQuit   to every awake, not yet
//              destroyed component whose object is active in the hierarchy, in creation order

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/value.h"

namespace platform::engine {

class Engine;
class GameObject;
class Component;
namespace detail {
struct Registry;
struct Life {
  std::atomic<bool> alive{true};
};
}  // namespace detail

class Object {
 public:
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Unique per process, never reused.
  std::int64_t InstanceId() const { return id_; }
  // False once the destruction has taken effect (only readable through an ObjectRef then).
  bool Alive() const { return life_->alive.load(std::memory_order_acquire); }
  // Destroy() was called; the destruction takes effect at the end of the frame.
  bool DestroyPending() const { return destroy_pending_; }

 protected:
  Object();

 private:
  friend struct detail::Registry;
  friend class Engine;
  template <class T>
  friend class ObjectRef;
  std::shared_ptr<detail::Life> life_;
  std::int64_t id_;
  bool destroy_pending_ = false;
};

// A weak handle: Get() is nullptr once the object's destruction has taken effect.
template <class T>
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  ObjectRef(T* p) : ptr_(p), life_(p ? p->life_ : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ObjectRef(const ObjectRef<U>& o) : ptr_(o.Get()), life_(ptr_ ? o.life_ : nullptr) {}

  T* Get() const { return life_ && life_->alive.load(std::memory_order_acquire) ? ptr_ : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Reset() {
    ptr_ = nullptr;
    life_.reset();
  }
  bool operator==(const ObjectRef& o) const { return Get() == o.Get(); }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }

 private:
  template <class U>
  friend class ObjectRef;
  T* ptr_ = nullptr;
  std::shared_ptr<detail::Life> life_;
};

using MessageHandler = std::function<void(const Value&)>;

class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return game_object_; }
  // The object's name and tag.
  const std::string& Name() const;
  const std::string& Tag() const;
  bool CompareTag(std::string_view tag) const;
  // Enabled and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Sends to this component's object (see GameObject::SendMessage).
  bool SendMessage(std::string_view method, const Value& value = {}) const;

  // The messages this component answers. A later registration of the same name replaces
  // the earlier one.
  void RegisterMessage(std::string method, MessageHandler handler);
  void UnregisterMessage(std::string_view method);
  bool Answers(std::string_view method) const;

 protected:
  Component() = default;
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*has_focus*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}

  bool enabled_ = true;

 private:
  friend struct detail::Registry;
  friend class Engine;
  friend class GameObject;
  GameObject* game_object_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enable_notified_ = false;  // OnEnable ran and OnDisable has not yet
  std::vector<std::pair<std::string, MessageHandler>> messages_;
};

// A component with an enabled switch and main-thread tasks.
class Behaviour : public Component {
 public:
  bool Enabled() const { return enabled_; }
  // Runs OnEnable / OnDisable when the change matters in the hierarchy.
  void SetEnabled(bool enabled);

  // Starts `routine` in this behaviour; its first step runs before this returns. On an
  // object inactive in the hierarchy nothing starts (logged) and the handle is empty.
  CoroutineHandle StartCoroutine(Coroutine routine);
  void StopCoroutine(CoroutineHandle handle);
  void StopAllCoroutines();
};

class GameObject final : public Object {
 public:
  // Creates an object in the current engine's active scene (EngineError without an engine).
  static GameObject* Create(std::string name = "New Game Object", GameObject* parent = nullptr);
  // First active object with this name; "a/b" walks from a root object named "a".
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  ~GameObject() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  GameObject* Parent() const { return parent_; }
  // Re-parents (nullptr: a root object). Refused (false) when it would make a cycle.
  bool SetParent(GameObject* parent);
  GameObject* Root();
  int ChildCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  const std::vector<GameObject*>& Children() const { return children_; }
  // Position among the parent's children (among the root objects for a root object).
  int GetSiblingIndex() const;
  // Moves this object to `index` among its siblings (clamped; later siblings shift).
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  // A direct child by name, also inactive ones; "a/b" walks further down.
  GameObject* FindChild(std::string_view path) const;

  Engine& Owner() const { return *engine_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (GameObject* child : children_)
      if (T* t = child->GetComponentInChildren<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(include_inactive, out);
    return out;
  }
  // This object first, then its ancestors (only active objects, like the phone engine).
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
      if (g->active_in_hierarchy_)
        if (T* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  std::vector<Component*> Components() const;

  // Calls `method` on every component of this object that answers it, synchronously, in
  // component order. Nothing happens (false) when the object is inactive in the hierarchy
  // or nothing answers. True when at least one component answered.
  bool SendMessage(std::string_view method, const Value& value = {});
  // This object, then each ancestor.
  bool SendMessageUpwards(std::string_view method, const Value& value = {});
  // This object, then every descendant.
  bool BroadcastMessage(std::string_view method, const Value& value = {});

 private:
  friend struct detail::Registry;
  friend class Engine;
  GameObject(Engine& engine, std::string name);
  void Attach(std::unique_ptr<Component> c);
  template <class T>
  void CollectInChildren(bool include_inactive, std::vector<T*>& out) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (GameObject* child : children_) child->CollectInChildren<T>(include_inactive, out);
  }

  Engine* engine_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool keep_on_load_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return game_object_ ? game_object_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool include_inactive) const {
  return game_object_ ? game_object_->GetComponentInChildren<T>(include_inactive) : nullptr;
}
template <class T>
T* Component::GetComponentInParent() const {
  return game_object_ ? game_object_->GetComponentInParent<T>() : nullptr;
}

// Destroys an object (with its children and components) or one component at the end of
// the current frame (of the next frame when called outside the frame loop).
void Destroy(Object* object);
// Destroys at once. Not for an object whose hooks are running right now.
void DestroyImmediate(Object* object);
// Keeps the object's root (a component: its object's root) across single-mode scene loads.
void DontDestroyOnLoad(Object* object);
// SendMessage through a weak handle: nothing happens when the object is gone.
bool SendMessage(const ObjectRef<GameObject>& target, std::string_view method, const Value& value = {});
bool SendMessageUpwards(const ObjectRef<GameObject>& target, std::string_view method,
                        const Value& value = {});

}  // namespace platform::engine
