/*
 * Holds the 2-D scene logic: sorting layers, camera conversions, sprite bounds and draw order, and
 * the playback state of particle systems. The layer names form one process-wide list behind a
 * mutex, and their order in it is their rank. Renderers store a layer by name and look up the rank
 * when sorted, so replacing the list also reorders existing renderers. The camera conversions use
 * only the camera's position and view size, taking the view to run along +z without rotation.
 */
#include "platform/ui/world2d.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

// ---- SortingLayers --------------------------------------------------------------------

namespace {
// Guards LayerList. It is not recursive, so a function holding it must not call another
// SortingLayers method.
std::mutex g_layer_mutex;
std::vector<std::string>& LayerList() {
  // Never freed, so the list still exists for code that runs while statics are destroyed.
  static auto* l = new std::vector<std::string>{"Default"};
  return *l;
}
}  // namespace

void SortingLayers::SetLayers(std::vector<std::string> names) {
  // "Default" must be in the list because Rank falls back to it. {"Back", "Front"} becomes
  // {"Default", "Back", "Front"}; a list that already names it keeps its own order.
  if (std::find(names.begin(), names.end(), "Default") == names.end()) names.insert(names.begin(), "Default");
  std::lock_guard g(g_layer_mutex);
  LayerList() = std::move(names);
}

std::vector<std::string> SortingLayers::Layers() {
  std::lock_guard g(g_layer_mutex);
  return LayerList();
}

int SortingLayers::Rank(std::string_view name) {
  std::lock_guard g(g_layer_mutex);
  auto& l = LayerList();
  auto it = std::find(l.begin(), l.end(), name);
  // A renderer may still name a layer that a later SetLayers dropped; it then sorts with
  // "Default".
  if (it == l.end()) it = std::find(l.begin(), l.end(), "Default");
  return static_cast<int>(it - l.begin());
}

bool SortingLayers::Exists(std::string_view name) {
  std::lock_guard g(g_layer_mutex);
  auto& l = LayerList();
  return std::find(l.begin(), l.end(), name) != l.end();
}

void SortingLayers::ResetToDefaults() { SetLayers({"Default"}); }

namespace {
std::string CheckedLayer(std::string_view name) {
  if (SortingLayers::Exists(name)) return std::string(name);
  detail::LogMissingOnce("Sorting layer", name);
  return "Default";
}
}  // namespace

// ---- Camera ---------------------------------------------------------------------------

Camera::Camera() { UISystem::EnsureIfPossible(); }

Camera* Camera::Main() {
  engine::Engine* e = engine::Engine::Current();
  if (!e) return nullptr;
  // With several tagged cameras, the first usable one in search order wins.
  for (Camera* c : e->FindObjectsOfType<Camera>())
    if (c->gameObject()->CompareTag("MainCamera") && detail::Usable(c)) return c;
  return nullptr;
}

float Camera::Aspect() {
  float h = static_cast<float>(engine::Screen::Height());
  return h > 0 ? static_cast<float>(engine::Screen::Width()) / h : 1;
}

Vector3 Camera::Position() const { return Transform::Of(gameObject())->Position(); }

// For a perspective camera this is the height of the view cone's cross-section: 60 degrees at
// distance 10 gives about 11.55. An orthographic view ignores the distance.
float Camera::ViewHeightAtDistance(float distance) const {
  if (orthographic) return 2 * orthographicSize;
  return 2 * distance * std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
}

// The z of the input is the distance from the camera, not a screen value. On a 1000 by 500 screen,
// an orthographic camera at the origin with size 5 sees 20 by 10 units, so pixel (750, 250) maps
// to x = 5, y = 0.
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  float w = static_cast<float>(engine::Screen::Width()), h = static_cast<float>(engine::Screen::Height());
  if (w <= 0 || h <= 0) return Position();
  float view_h = ViewHeightAtDistance(screen.z);
  float view_w = view_h * Aspect();
  Vector3 p = Position();
  return {p.x + (screen.x / w - 0.5f) * view_w, p.y + (screen.y / h - 0.5f) * view_h, p.z + screen.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  float w = static_cast<float>(engine::Screen::Width()), h = static_cast<float>(engine::Screen::Height());
  Vector3 p = Position();
  float d = world.z - p.z;
  float view_h = ViewHeightAtDistance(d);
  float view_w = view_h * Aspect();
  // A point at a perspective camera's own depth has a view height of zero; the screen centre is
  // returned instead of dividing by it.
  if (view_h == 0 || view_w == 0) return {w / 2, h / 2, d};
  return {((world.x - p.x) / view_w + 0.5f) * w, ((world.y - p.y) / view_h + 0.5f) * h, d};
}

// ---- SpriteRenderer -------------------------------------------------------------------

void SpriteRenderer::SetSortingLayerName(std::string_view name) { layer_ = CheckedLayer(name); }

Bounds SpriteRenderer::GetBounds() const {
  Transform* t = Transform::Of(gameObject());
  Vector3 pos = t->Position();
  if (!sprite_) return Bounds(pos, Vector3::zero());
  Vector3 scale = t->LossyScale();
  Vector2 size = sprite_->WorldSize();
  Vector3 world_size{std::fabs(size.x * scale.x), std::fabs(size.y * scale.y), 0};
  // The pivot sits at the position; the centre is offset from it (mirrored with a flip or
  // a negative scale).
  float sx = (flipX ? -1.0f : 1.0f) * (scale.x < 0 ? -1.0f : 1.0f);
  float sy = (flipY ? -1.0f : 1.0f) * (scale.y < 0 ? -1.0f : 1.0f);
  // With pivot.x = 0 and a width of 2 the centre lies 1 to the right of the position, or 1 to the
  // left once flipX is set.
  Vector3 offset{(0.5f - sprite_->pivot.x) * world_size.x * sx, (0.5f - sprite_->pivot.y) * world_size.y * sy,
                 0};
  return Bounds(pos + offset, world_size);
}

std::vector<SpriteRenderer*> SpriteRenderer::InDrawOrder() {
  std::vector<SpriteRenderer*> out;
  engine::Engine* e = engine::Engine::Current();
  if (!e) return out;
  for (SpriteRenderer* r : e->FindObjectsOfType<SpriteRenderer>())
    if (detail::Usable(r)) out.push_back(r);
  // Layer rank decides first, then sortingOrder; the stable sort leaves full ties in the order
  // they were found.
  std::stable_sort(out.begin(), out.end(), [](SpriteRenderer* a, SpriteRenderer* b) {
    int la = SortingLayers::Rank(a->layer_), lb = SortingLayers::Rank(b->layer_);
    if (la != lb) return la < lb;
    return a->sortingOrder < b->sortingOrder;
  });
  return out;
}

// ---- ParticleSystem -------------------------------------------------------------------

void ParticleSystem::SetSortingLayerName(std::string_view name) { layer_ = CheckedLayer(name); }

// Resuming from a pause keeps the elapsed time and does not count as a new start; playing from a
// stop resets the time and counts one.
void ParticleSystem::Play() {
  if (playing_ && !paused_) return;
  if (!paused_) {
    time_ = 0;
    ++starts_;
  }
  playing_ = true;
  paused_ = false;
}

void ParticleSystem::Stop() {
  playing_ = false;
  paused_ = false;
}

void ParticleSystem::Pause() {
  if (playing_) paused_ = true;
}

void ParticleSystem::Start() {
  // The start count matters here: a system already played and stopped by code before Start ran is
  // not set off again.
  if (playOnAwake && !playing_ && starts_ == 0) Play();
}

void ParticleSystem::Update() {
  if (!playing_ || paused_) return;
  time_ += engine::Time::DeltaTime();
  // A looping system never stops here and its time keeps growing past the duration without
  // wrapping.
  if (!loop && time_ >= duration) Stop();
}

}  // namespace platform::ui
