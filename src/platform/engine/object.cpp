/*
 * Implements the scene tree and its messages on top of the engine's registry. Calls that change
 * state mostly check the main thread first, update the object's own fields and lists, then hand
 * the consequences (activation, coroutine start and stop) to the registry found through the owning
 * engine. Parent and child links are plain pointers; ownership of objects stays in the registry's
 * list, whose order also gives root objects their sibling order. Message handlers are user code
 * that can change the tree, so sending works from weak references collected beforehand.
 */
#include "platform/engine/object.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/engine/engine_internal.h"

namespace platform::engine {

namespace {
// Shared by all engines in the process and atomic, so ids stay unique across engines and threads.
// Counting starts at 1, so 0 is not handed out.
std::atomic<std::int64_t> g_next_id{1};

detail::Registry& Reg(const GameObject* g) { return detail::Registry::Of(g->Owner()); }

// Splits "a/b/c" into its first name and the rest.
std::pair<std::string_view, std::string_view> SplitPath(std::string_view path) {
  // "a/b/c" gives "a" and "b/c"; without a slash the rest is empty, which FindChild takes as the
  // last step of the path.
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return {path, {}};
  return {path.substr(0, slash), path.substr(slash + 1)};
}
}  // namespace

Object::Object() : life_(std::make_shared<detail::Life>()), id_(g_next_id.fetch_add(1)) {}
// The flag lives in a shared block that outlasts the object, so an ObjectRef can still read it
// after the memory is gone.
Object::~Object() { life_->alive.store(false, std::memory_order_release); }

// ---- Component ------------------------------------------------------------------------

Component::~Component() = default;

const std::string& Component::Name() const {
  // The result is a reference, so the fallback must be static. It is used while the component is
  // unattached, for instance in its constructor, because Attach sets the object only afterwards.
  static const std::string empty;
  return game_object_ ? game_object_->Name() : empty;
}

const std::string& Component::Tag() const {
  static const std::string untagged = "Untagged";
  return game_object_ ? game_object_->Tag() : untagged;
}

bool Component::CompareTag(std::string_view tag) const { return Tag() == tag; }

bool Component::IsActiveAndEnabled() const {
  return enabled_ && game_object_ && game_object_->ActiveInHierarchy() && Alive();
}

bool Component::SendMessage(std::string_view method, const Value& value) const {
  return game_object_ ? game_object_->SendMessage(method, value) : false;
}

void Component::RegisterMessage(std::string method, MessageHandler handler) {
  for (auto& [name, h] : messages_) {
    // Replacing in place keeps one entry per name, which SendMessage relies on when it looks up
    // the handler.
    if (name == method) {
      h = std::move(handler);
      return;
    }
  }
  messages_.emplace_back(std::move(method), std::move(handler));
}

void Component::UnregisterMessage(std::string_view method) {
  std::erase_if(messages_, [&](const auto& m) { return m.first == method; });
}

bool Component::Answers(std::string_view method) const {
  // An entry holding an empty function counts as no answer.
  return std::any_of(messages_.begin(), messages_.end(),
                     [&](const auto& m) { return m.first == method && m.second; });
}

// ---- Behaviour ------------------------------------------------------------------------

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  GameObject* g = gameObject();
  if (!g || !Alive()) return;
  auto& r = Reg(g);
  r.CheckMain("Behaviour.enabled");
  // Before Awake, or under an inactive object, only the flag changes; no hook may run yet.
  if (!g->ActiveInHierarchy() || !detail::Registry::Awoken(this)) return;
  if (enabled) {
    r.Activate(this);
  } else if (detail::Registry::EnableNotified(this)) {
    // OnDisable runs only to close an earlier OnEnable. The flag is cleared before the hook, so
    // code called from OnDisable already sees the pair as closed. Coroutines are not stopped here.
    detail::Registry::EnableNotified(this) = false;
    r.Guard("OnDisable", this, [&] { detail::Registry::CallOnDisable(this); });
  }
}

CoroutineHandle Behaviour::StartCoroutine(Coroutine routine) {
  GameObject* g = gameObject();
  if (!g) {
    spdlog::error("Coroutine couldn't be started because the behaviour is not attached to an object.");
    return {};
  }
  return Reg(g).Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(CoroutineHandle handle) {
  GameObject* g = gameObject();
  if (!g || !handle.Valid()) return;
  auto& r = Reg(g);
  r.CheckMain("StopCoroutine");
  detail::CoTask* t = r.FindTask(handle.Id());
  // A behaviour can stop only its own coroutines; a handle from another one is ignored.
  if (t && t->owner == this) r.Stop(t);
}

void Behaviour::StopAllCoroutines() {
  GameObject* g = gameObject();
  if (!g) return;
  auto& r = Reg(g);
  r.CheckMain("StopAllCoroutines");
  r.StopAllOf(this);
}

// ---- GameObject -----------------------------------------------------------------------

GameObject::GameObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
  return Engine::Require().CreateObject(std::move(name), parent);
}

GameObject* GameObject::Find(std::string_view name) { return Engine::Require().Find(name); }
GameObject* GameObject::FindWithTag(std::string_view tag) { return Engine::Require().FindWithTag(tag); }
std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  return Engine::Require().FindGameObjectsWithTag(tag);
}

void GameObject::SetActive(bool active) {
  auto& r = Reg(this);
  r.CheckMain("GameObject.SetActive");
  if (active_self_ == active) return;
  active_self_ = active;
  // The own switch is only half of the state: an object switched on under an inactive parent stays
  // inactive, so the effective state is worked out again for the hierarchy.
  if (Alive()) r.RefreshHierarchy(this);
}

bool GameObject::SetParent(GameObject* parent) {
  auto& r = Reg(this);
  r.CheckMain("Transform.SetParent");
  if (parent == parent_) return true;
  if (parent) {
    if (&parent->Owner() != engine_ || !parent->Alive()) return false;
    // The walk starts at the new parent itself, so making an object its own parent is refused too.
    // With a > b > c, a.SetParent(c) visits c, b, a and stops there. A cycle would make Root()
    // loop forever.
    for (GameObject* p = parent; p; p = p->parent_) {
      if (p == this) {
        spdlog::warn("Refused to make '{}' a child of its own descendant '{}'.", name_, parent->name_);
        return false;
      }
    }
  }
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  // A re-parented object becomes the last sibling, whatever its position was before.
  if (parent) parent->children_.push_back(this);
  r.RefreshHierarchy(this);
  return true;
}

GameObject* GameObject::Root() {
  GameObject* g = this;
  while (g->parent_) g = g->parent_;
  return g;
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int GameObject::GetSiblingIndex() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
  }
  int index = 0;
  for (auto& g : Reg(this).owned) {
    if (g.get() == this) return index;
    // Only live root objects count; children and destroyed objects share this list but take no
    // position.
    if (g->Alive() && !g->parent_) ++index;
  }
  return index;
}

void GameObject::SetSiblingIndex(int index) {
  auto& r = Reg(this);
  r.CheckMain("Transform.SetSiblingIndex");
  if (index < 0) index = 0;
  if (parent_) {
    auto& list = parent_->children_;
    std::erase(list, this);
    // The index applies to the list without this object: moving a to 2 in [a, b, c, d] leaves [b,
    // c, d] and gives [b, c, a, d]. Too large an index means the end.
    size_t at = std::min(static_cast<size_t>(index), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
    return;
  }
  // Root objects keep their order in the engine's list of owned objects.
  auto& owned = r.owned;
  auto self = std::find_if(owned.begin(), owned.end(), [this](auto& g) { return g.get() == this; });
  if (self == owned.end()) return;
  // Ownership is taken out first, since erasing the slot would otherwise delete this object. The
  // slot must also be gone before the walk below, which dereferences every entry.
  std::unique_ptr<GameObject> keep = std::move(*self);
  owned.erase(self);
  auto at = owned.end();
  int seen = 0;
  for (auto it = owned.begin(); it != owned.end(); ++it) {
    if (!(*it)->Alive() || (*it)->parent_) continue;
    // Inserts before the live root now at that position, or at the end if there are too few.
    // Moving R0 to 1 in [R0, child, R1, R2] skips child, passes R1 and lands before R2.
    if (seen++ == index) {
      at = it;
      break;
    }
  }
  owned.insert(at, std::move(keep));
}

GameObject* GameObject::FindChild(std::string_view path) const {
  auto [first, rest] = SplitPath(path);
  for (GameObject* c : children_) {
    if (c->name_ != first) continue;
    if (rest.empty()) return c;
    // Siblings may share a name, so a failed deeper search goes on with the next match.
    if (GameObject* found = c->FindChild(rest)) return found;
  }
  return nullptr;
}

std::vector<Component*> GameObject::Components() const {
  std::vector<Component*> out;
  out.reserve(components_.size());
  for (auto& c : components_) out.push_back(c.get());
  return out;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  auto& r = Reg(this);
  r.CheckMain("AddComponent");
  Component* raw = c.get();
  raw->game_object_ = this;
  // The component is linked and listed before activation, so its Awake can already use its object
  // and find itself there.
  components_.push_back(std::move(c));
  r.components.emplace_back(raw);
  // A component added to an object awaiting destruction is marked as pending as well.
  if (DestroyPending()) detail::Registry::PendingFlag(raw) = true;
  if (active_in_hierarchy_) r.Activate(raw);
}

bool GameObject::SendMessage(std::string_view method, const Value& value) {
  auto& r = Reg(this);
  r.CheckMain("SendMessage");
  if (!Alive() || !active_in_hierarchy_) return false;
  // A receiver may add or remove components while it runs: walk a snapshot.
  std::vector<ObjectRef<Component>> receivers;
  for (auto& c : components_)
    if (c->Answers(method)) receivers.emplace_back(c.get());
  bool answered = false;
  for (auto& ref : receivers) {
    Component* c = ref.Get();
    // An earlier handler may have destroyed this receiver or deactivated the object; the remaining
    // ones are then skipped.
    if (!c || !active_in_hierarchy_) continue;
    // Runs a copy, because the handler may unregister or replace itself, which would destroy the
    // function during its own call.
    MessageHandler handler;
    for (auto& [name, h] : detail::Registry::Messages(c))
      if (name == method) handler = h;
    if (!handler) continue;
    // Set before the call, so a handler that throws still counts as an answer.
    answered = true;
    r.Guard("SendMessage", c, [&] { handler(value); });
    if (!Alive()) break;
  }
  return answered;
}

bool GameObject::SendMessageUpwards(std::string_view method, const Value& value) {
  bool answered = false;
  ObjectRef<GameObject> g(this);
  while (GameObject* cur = g.Get()) {
    // The parent is noted before sending, so a handler that re-parents or destroys the current
    // object does not divert the walk.
    ObjectRef<GameObject> parent(cur->parent_);
    answered |= cur->SendMessage(method, value);
    g = parent;
  }
  return answered;
}

bool GameObject::BroadcastMessage(std::string_view method, const Value& value) {
  if (!active_in_hierarchy_) return false;
  std::vector<ObjectRef<GameObject>> targets;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    targets.emplace_back(g);
    // Pushed in reverse so that they pop in sibling order: with children x (holding x1) and y, the
    // order is this object, x, x1, y.
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(*it);
  }
  bool answered = false;
  // Inactive descendants are in the list too, but their SendMessage declines.
  for (auto& t : targets)
    if (GameObject* g = t.Get()) answered |= g->SendMessage(method, value);
  return answered;
}

// ---- Free functions -------------------------------------------------------------------

void Destroy(Object* object) {
  // Null is ignored before the engine is looked up, so it does not throw even when no engine
  // exists.
  if (object) Engine::Require().Destroy(object);
}
void DestroyImmediate(Object* object) {
  if (object) Engine::Require().DestroyImmediate(object);
}
void DontDestroyOnLoad(Object* object) {
  if (object) Engine::Require().DontDestroyOnLoad(object);
}
bool SendMessage(const ObjectRef<GameObject>& target, std::string_view method, const Value& value) {
  GameObject* g = target.Get();
  return g ? g->SendMessage(method, value) : false;
}
bool SendMessageUpwards(const ObjectRef<GameObject>& target, std::string_view method, const Value& value) {
  GameObject* g = target.Get();
  return g ? g->SendMessageUpwards(method, value) : false;
}

}  // namespace platform::engine
