/*
 * Answers, from the object tree, which canvas an object draws in, how large a canvas unit is on
 * the screen, and which alpha and input gates hold for an object. The answers are worked out anew
 * on each call by walking the tree, so a moved object or a changed setting needs no refresh.
 * SortedCanvases() followed by GraphicsInDrawOrder() on each result gives the full drawing order.
 * The state kept here is the set of missing names already logged, guarded by a mutex.
 */
#include "platform/ui/canvas.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <string>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/ui/graphic.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

using engine::GameObject;

namespace detail {

namespace {
bool HasCanvasAbove(const GameObject* g) {
  for (const GameObject* p = g->Parent(); p; p = p->Parent())
    if (p->GetComponent<Canvas>()) return true;
  return false;
}

Vector2 ScreenSize() {
  return {static_cast<float>(engine::Screen::Width()), static_cast<float>(engine::Screen::Height())};
}
}  // namespace

// Gives a value just for a screen-space canvas with no canvas above it; anything else gets
// nullopt. A 1080 x 1920 screen at scale 2 gives size 540 x 960, centre (540, 960, 0) and scale 2.
std::optional<CanvasDrive> DriveOf(const GameObject* object) {
  if (!object) return std::nullopt;
  Canvas* c = object->GetComponent<Canvas>();
  if (!c || c->renderMode == RenderMode::WorldSpace || HasCanvasAbove(object)) return std::nullopt;
  float scale = c->ScaleFactor();
  Vector2 screen = ScreenSize();
  return CanvasDrive{screen / scale, Vector3{screen.x / 2, screen.y / 2, 0}, scale};
}

namespace {
std::mutex g_missing_mutex;
std::set<std::string>& Missing() {
  // Allocated once and not deleted, so a call made during static destruction still finds a live
  // set.
  static auto* s = new std::set<std::string>;
  return *s;
}
}  // namespace

void LogMissingOnce(std::string_view kind, std::string_view name) {
  // The newline keeps the two parts apart: "ab" + "c" and "a" + "bc" would otherwise share one
  // key.
  std::string key = std::string(kind) + '\n' + std::string(name);
  {
    // The lock covers the set alone and is released before the log call.
    std::lock_guard g(g_missing_mutex);
    if (!Missing().insert(key).second) return;
  }
  spdlog::warn("{} '{}' not found.", kind, name);
}

void ResetMissingLog() {
  std::lock_guard g(g_missing_mutex);
  Missing().clear();
}

bool Usable(const GameObject* object) {
  return object && object->Alive() && !object->DestroyPending() && object->ActiveInHierarchy();
}

bool Usable(const engine::Component* component) {
  if (!component || !component->Alive() || component->DestroyPending()) return false;
  if (!Usable(component->gameObject())) return false;
  if (auto* b = dynamic_cast<const engine::Behaviour*>(component)) return b->Enabled();
  return true;
}

}  // namespace detail

// ---- Canvas ---------------------------------------------------------------------------

Canvas::Canvas() { UISystem::EnsureIfPossible(); }

bool Canvas::IsRootCanvas() const { return !detail::HasCanvasAbove(gameObject()); }

Canvas* Canvas::RootCanvas() {
  Canvas* root = this;
  for (GameObject* p = gameObject()->Parent(); p; p = p->Parent())
    if (auto* c = p->GetComponent<Canvas>()) root = c;
  return root;
}

bool Canvas::IsSortingRoot() const { return IsRootCanvas() || overrideSorting; }

int Canvas::EffectiveSortingOrder() const {
  if (IsSortingRoot()) return sortingOrder;
  // The search starts at the parent because this canvas is not a sorting root itself. A nested
  // canvas with order 5 under a root with order 2 therefore counts as 2.
  Canvas* s = SortingCanvasOf(gameObject()->Parent());
  return s ? s->sortingOrder : sortingOrder;
}

float Canvas::ScaleFactor() const {
  float f = scaleFactor;
  if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->Enabled())
    f = scaler->ComputeScaleFactor();
  // The floor keeps the divisions by this factor finite when a setting is zero or negative; a NaN
  // also fails the test and becomes 1e-4.
  return f > 1e-4f ? f : 1e-4f;
}

Vector2 Canvas::CanvasSize() const { return detail::ScreenSize() / ScaleFactor(); }

RectTransform* Canvas::GetRectTransform() const { return RectTransform::Of(gameObject()); }

Canvas* Canvas::SortingCanvasOf(const GameObject* object) {
  for (const GameObject* g = object; g; g = g->Parent())
    if (auto* c = g->GetComponent<Canvas>(); c && c->IsSortingRoot()) return c;
  return nullptr;
}

std::vector<Canvas*> Canvas::SortedCanvases() {
  std::vector<Canvas*> out;
  engine::Engine* e = engine::Engine::Current();
  if (!e) return out;
  for (Canvas* c : e->FindObjectsOfType<Canvas>())
    if (c->IsSortingRoot() && detail::Usable(c)) out.push_back(c);
  // The sort must be stable, so that canvases of equal order keep the order in which the engine
  // listed them.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    return a->EffectiveSortingOrder() < b->EffectiveSortingOrder();
  });
  return out;
}

namespace {
void CollectGraphics(const GameObject* g, bool is_top, std::vector<Graphic*>& out) {
  if (!g->ActiveInHierarchy()) return;
  if (!is_top) {
    // Another sorting root draws its own subtree, so the walk ends there. The starting canvas is
    // exempt through `is_top`, or it would collect nothing.
    if (auto* c = g->GetComponent<Canvas>(); c && c->IsSortingRoot()) return;
  }
  for (Graphic* gr : g->GetComponents<Graphic>())
    if (detail::Usable(gr)) out.push_back(gr);
  // Children come after the object's own graphics and so draw over them. A disabled graphic does
  // not hide its children; an inactive object does.
  for (GameObject* child : g->Children()) CollectGraphics(child, false, out);
}
}  // namespace

std::vector<Graphic*> Canvas::GraphicsInDrawOrder() const {
  std::vector<Graphic*> out;
  CollectGraphics(gameObject(), true, out);
  return out;
}

// ---- CanvasScaler ---------------------------------------------------------------------

float CanvasScaler::ComputeScaleFactor() const { return ComputeScaleFactor(detail::ScreenSize()); }

float CanvasScaler::ComputeScaleFactor(Vector2 screen) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  // Guards the divisions and the logarithms below, which need ratios above zero.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  float w = screen.x / referenceResolution.x, h = screen.y / referenceResolution.y;
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
      return std::min(w, h);
    case ScreenMatchMode::Shrink:
      return std::max(w, h);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
      float m = Mathf::Clamp01(matchWidthOrHeight);
      // Blending the logarithms makes doubling and halving cancel out: w = 2 and h = 0.5 at m =
      // 0.5 give 1, where a plain average would give 1.25.
      return std::pow(2.0f, Mathf::LerpUnclamped(std::log2(w), std::log2(h), m));
    }
  }
}

// ---- GraphicRaycaster, CanvasGroup ----------------------------------------------------

Canvas* GraphicRaycaster::GetCanvas() const { return GetComponent<Canvas>(); }

namespace {
// Calls `f` for each enabled group from the object upward; `f` returns false to end the walk at
// once.
template <class F>
void WalkGroups(const GameObject* object, F&& f) {
  for (const GameObject* g = object; g; g = g->Parent()) {
    bool stop = false;
    for (CanvasGroup* group : g->GetComponents<CanvasGroup>()) {
      if (!group->Enabled()) continue;
      if (!f(group)) return;
      // Sets a flag instead of returning, so the other groups on the same object still count.
      if (group->ignoreParentGroups) stop = true;
    }
    if (stop) return;
  }
}
}  // namespace

float CanvasGroup::EffectiveAlpha(const GameObject* object) {
  float a = 1;
  WalkGroups(object, [&](CanvasGroup* g) {
    a *= g->alpha;
    return true;
  });
  return a;
}

bool CanvasGroup::AllowsRaycasts(const GameObject* object) {
  bool ok = true;
  // The assignment's value is also the result, so the first blocking group ends the walk; with no
  // groups the answer stays true.
  WalkGroups(object, [&](CanvasGroup* g) { return ok = g->blocksRaycasts; });
  return ok;
}

bool CanvasGroup::AllowsInteraction(const GameObject* object) {
  bool ok = true;
  WalkGroups(object, [&](CanvasGroup* g) { return ok = g->interactable; });
  return ok;
}

}  // namespace platform::ui
