#pragma once
// Object templates ("prefabs"): factories registered by resource path, such as
// "UI_Resources/RateAppPopup", that build an object tree. Instantiate builds a fresh copy
// under a parent. A path that is not registered is logged once and gives nullptr (no
// template, no object); a builder that throws is logged and gives nullptr.
//
//   Templates::Register("UI_Resources/RateAppPopup", [](GameObject* parent) {
//     Image* panel = CreatePanel("RateAppPopup", parent);
//     ...
//     return panel->gameObject();
//   });
//   GameObject* popup = Instantiate("UI_Resources/RateAppPopup", canvas->gameObject());
//
// The copy's root is named as the builder named it, with "(Clone)" appended, as the phone
// engine names copies.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/clone.h"
#include "platform/ui/math.h"

namespace platform::ui {

// Builds the tree under `parent` (nullptr: a root object) and returns its root.
using TemplateBuilder = std::function<engine::GameObject*(engine::GameObject* parent)>;

class Template {
 public:
  Template() = default;
  Template(std::string path, TemplateBuilder build) : path_(std::move(path)), build_(std::move(build)) {}
  bool Valid() const { return static_cast<bool>(build_); }
  explicit operator bool() const { return Valid(); }
  const std::string& Path() const { return path_; }
  engine::GameObject* Build(engine::GameObject* parent) const;

 private:
  std::string path_;
  TemplateBuilder build_;
};

class Templates {
 public:
  static void Register(std::string path, TemplateBuilder build);
  static void Unregister(std::string_view path);
  static bool Exists(std::string_view path);
  // The template, or an empty one (logged once) for an unknown path.
  static Template Load(std::string_view path);
  static std::vector<std::string> Paths();
  static void Clear();  // tests
};

// A copy under `parent`, keeping the template's local placement.
engine::GameObject* Instantiate(const Template& t, engine::GameObject* parent = nullptr);
// A copy under `parent` at a world position and rotation.
engine::GameObject* Instantiate(const Template& t, Vector3 position, Quaternion rotation,
                                engine::GameObject* parent = nullptr);
// A copy of a live object tree (see clone.h) under `parent`, keeping the original's local
// placement; nullptr (logged) for a missing or destroyed original. The copy's root is
// named "<name>(Clone)".
engine::GameObject* Instantiate(engine::GameObject* original, engine::GameObject* parent = nullptr);
engine::GameObject* Instantiate(engine::GameObject* original, Vector3 position, Quaternion rotation,
                                engine::GameObject* parent = nullptr);
engine::GameObject* Instantiate(std::string_view path, engine::GameObject* parent = nullptr);
engine::GameObject* Instantiate(std::string_view path, Vector3 position, Quaternion rotation,
                                engine::GameObject* parent = nullptr);

}  // namespace platform::ui
