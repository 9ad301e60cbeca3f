/*
 * Keeps a process-wide table of builder functions by path and runs them to make object trees. Load
 * copies an entry into a Template, and each Instantiate overload here ends in Template::Build,
 * which turns a builder's failure into a logged nullptr. The table is guarded by g_mutex; builders
 * run outside it.
 */
#include "platform/ui/templates.h"

#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

#include "platform/ui/transform.h"
#include "platform/ui/ui_internal.h"

namespace platform::ui {

using engine::GameObject;

namespace {
std::mutex g_mutex;
std::map<std::string, TemplateBuilder, std::less<>>& Table() {
  // Allocated once and never freed, so the table stays usable while other statics are destroyed at
  // exit.
  static auto* t = new std::map<std::string, TemplateBuilder, std::less<>>;
  return *t;
}
}  // namespace

GameObject* Template::Build(GameObject* parent) const {
  if (!build_) return nullptr;
  try {
    GameObject* g = build_(parent);
    if (!g) {
      spdlog::error("Template '{}' built nothing.", path_);
      return nullptr;
    }
    // A builder may ignore its argument; this puts the root under the requested parent anyway.
    if (g->Parent() != parent) g->SetParent(parent);
    g->SetName(g->Name() + "(Clone)");
    return g;
  } catch (const std::exception& e) {
    spdlog::error("Building template '{}' failed: {}", path_, e.what());
  } catch (...) {
    spdlog::error("Building template '{}' failed.", path_);
  }
  return nullptr;
}

void Templates::Register(std::string path, TemplateBuilder build) {
  std::lock_guard g(g_mutex);
  Table()[std::move(path)] = std::move(build);
}

void Templates::Unregister(std::string_view path) {
  std::lock_guard g(g_mutex);
  auto it = Table().find(path);
  if (it != Table().end()) Table().erase(it);
}

bool Templates::Exists(std::string_view path) {
  std::lock_guard g(g_mutex);
  return Table().find(path) != Table().end();
}

Template Templates::Load(std::string_view path) {
  {
    std::lock_guard g(g_mutex);
    auto it = Table().find(path);
    // The copy lets the builder run after the lock is released, so it may itself call Instantiate
    // or Register without deadlocking on the non-recursive mutex. It also keeps working after
    // Unregister.
    if (it != Table().end()) return Template(it->first, it->second);
  }
  detail::LogMissingOnce("Template", path);
  return {};
}

std::vector<std::string> Templates::Paths() {
  std::lock_guard g(g_mutex);
  std::vector<std::string> out;
  for (auto& [p, b] : Table()) out.push_back(p);
  return out;
}

void Templates::Clear() {
  std::lock_guard g(g_mutex);
  Table().clear();
}

GameObject* Instantiate(const Template& t, GameObject* parent) { return t.Build(parent); }

GameObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation, GameObject* parent) {
  GameObject* g = t.Build(parent);
  if (!g) return nullptr;
  // Placement comes after Build, when the parent is already set, and replaces whatever position
  // and rotation the builder gave the root.
  Transform* tr = Transform::Of(g);
  tr->SetPosition(position);
  tr->SetRotation(rotation);
  return g;
}

GameObject* Instantiate(std::string_view path, GameObject* parent) {
  return Instantiate(Templates::Load(path), parent);
}

GameObject* Instantiate(std::string_view path, Vector3 position, Quaternion rotation, GameObject* parent) {
  return Instantiate(Templates::Load(path), position, rotation, parent);
}

}  // namespace platform::ui
