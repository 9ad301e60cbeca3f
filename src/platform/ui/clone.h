#pragma once
// Copies of live objects: Instantiate(original, parent) in templates.h copies an object tree
// with every component that implements Cloneable (all components of the UI layer do); a
// component that does not is left out of the copy (logged once per type). References
// between components inside the copied tree (a button's target graphic, a field's text
// component, a scroll view's content, ...) are pointed at their copies; references to
// objects outside it stay as they are. Event listeners added in code are not copied:
// whoever makes the copy adds its own.

#include <unordered_map>

#include "platform/engine/object.h"

namespace platform::ui {

class CloneMap {
 public:
  void Add(const engine::Object* original, engine::Object* copy) { map_[original] = copy; }
  // The copy of `original` when it is inside the copied tree, else `original` itself.
  template <class T>
  T* Map(T* original) const {
    if (!original) return nullptr;
    auto it = map_.find(original);
    if (it == map_.end()) return original;
    return dynamic_cast<T*>(it->second);
  }
  template <class T>
  engine::ObjectRef<T> Map(const engine::ObjectRef<T>& original) const {
    return engine::ObjectRef<T>(Map(original.Get()));
  }

 private:
  std::unordered_map<const engine::Object*, engine::Object*> map_;
};

class Cloneable {
 public:
  virtual ~Cloneable() = default;
  // Adds a copy of this component, with its settings, to `target`; returns it.
  virtual engine::Component* CloneInto(engine::GameObject* target) const = 0;
  // After the whole tree is copied: points references at the copies.
  virtual void RemapReferences(const CloneMap& /*map*/) {}
};

}  // namespace platform::ui
