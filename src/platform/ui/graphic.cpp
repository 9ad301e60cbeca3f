/*
 * Keeps a process-wide registry of sprites by name and works out the colour, touch and drawing
 * geometry of graphics. Sprite lookups go through one locked table, where unknown names get a
 * shared placeholder instead of failing. An image's geometry is built in stages: the rect is first
 * narrowed to the sprite's aspect, then cut down to the filled part.
 */
#include "platform/ui/graphic.h"

#include <map>
#include <mutex>

#include "platform/ui/canvas.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_internal.h"

namespace platform::ui {

// ---- Sprites --------------------------------------------------------------------------

namespace {
// Both maps are guarded by m. The transparent std::less<> lets them be searched with a string_view
// without building a string.
struct SpriteTable {
  std::mutex m;
  std::map<std::string, SpritePtr, std::less<>> sprites;
  std::map<std::string, SpritePtr, std::less<>> placeholders;
};
// Allocated once and not deleted, so the table can still be used while other static objects are
// destroyed at exit.
SpriteTable& Table() {
  static auto* t = new SpriteTable;
  return *t;
}
}  // namespace

// Registering a name again replaces the table entry, while holders of the old pointer keep the old
// sprite.
SpritePtr Sprites::Register(Sprite sprite) {
  auto& t = Table();
  auto ptr = std::make_shared<const Sprite>(std::move(sprite));
  std::lock_guard g(t.m);
  t.sprites[ptr->name] = ptr;
  return ptr;
}

bool Sprites::Exists(std::string_view name) { return Find(name) != nullptr; }

SpritePtr Sprites::Find(std::string_view name) {
  auto& t = Table();
  std::lock_guard g(t.m);
  auto it = t.sprites.find(name);
  return it == t.sprites.end() ? nullptr : it->second;
}

SpritePtr Sprites::Get(std::string_view name) {
  if (name.empty()) return nullptr;
  // Find takes and releases the mutex itself, so it has to run before the lock below; std::mutex
  // can't be locked twice by one thread. Registered sprites are tried first, so a later Register
  // wins over a cached placeholder.
  if (SpritePtr s = Find(name)) return s;
  detail::LogMissingOnce("Sprite", name);
  auto& t = Table();
  std::lock_guard g(t.m);
  auto it = t.placeholders.find(name);
  if (it != t.placeholders.end()) return it->second;
  Sprite p;
  p.name = std::string(name);
  p.placeholder = true;
  auto ptr = std::make_shared<const Sprite>(std::move(p));
  t.placeholders.emplace(std::string(name), ptr);
  return ptr;
}

std::vector<std::string> Sprites::Names() {
  auto& t = Table();
  std::lock_guard g(t.m);
  std::vector<std::string> out;
  for (auto& [name, s] : t.sprites) out.push_back(name);
  return out;
}

void Sprites::Clear() {
  auto& t = Table();
  std::lock_guard g(t.m);
  t.sprites.clear();
  t.placeholders.clear();
}

// ---- Graphic --------------------------------------------------------------------------

RectTransform* Graphic::GetRectTransform() const { return RectTransform::Of(gameObject()); }

Canvas* Graphic::GetCanvas() const { return Canvas::SortingCanvasOf(gameObject()); }

Color Graphic::FinalColor() const {
  Color c = color * tint;
  c.a *= CanvasGroup::EffectiveAlpha(gameObject());
  return c;
}

bool Graphic::IsRaycastable() const {
  return raycastTarget && detail::Usable(this) && CanvasGroup::AllowsRaycasts(gameObject());
}

bool Graphic::HitTest(Vector2 screen) const {
  RectTransform* rt = GetRectTransform();
  return rt && rt->ContainsWorldPoint(screen);
}

// ---- Image ----------------------------------------------------------------------------

void Image::SetFillAmount(float amount) { fill_amount_ = Mathf::Clamp01(amount); }

void Image::SetNativeSize() {
  RectTransform* rt = GetRectTransform();
  if (!rt || !sprite_) return;
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, sprite_->size.x);
  rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, sprite_->size.y);
}

Rect Image::DrawRect() const {
  RectTransform* rt = GetRectTransform();
  Rect r = rt ? rt->GetRect() : Rect{};
  if (!preserveAspect || !sprite_ || sprite_->size.x <= 0 || sprite_->size.y <= 0 || r.width <= 0 ||
      r.height <= 0)
    return r;
  // A 50x50 sprite in a 200x100 rect has aspect 1; 200/100 is wider, so w becomes 100 and the box
  // starts 50 in from the left.
  float aspect = sprite_->size.x / sprite_->size.y;
  float w = r.width, h = r.height;
  if (w / h > aspect)
    w = h * aspect;
  else
    h = w / aspect;
  Vector2 c = r.center();
  return {c.x - w / 2, c.y - h / 2, w, h};
}

Rect Image::FilledRect() const {
  Rect r = DrawRect();
  if (type != Type::Filled) return r;
  if (fillMethod == FillMethod::Horizontal) {
    float w = r.width * fill_amount_;
    // With x 10, width 200 and amount 0.25, w is 50; a right origin starts the part at 210 - 50 =
    // 160.
    return {fillOrigin == OriginRight ? r.xMax() - w : r.x, r.y, w, r.height};
  }
  if (fillMethod == FillMethod::Vertical) {
    float h = r.height * fill_amount_;
    return {r.x, fillOrigin == OriginTop ? r.yMax() - h : r.y, r.width, h};
  }
  return r;
}

float Image::FilledAngle() const {
  switch (fillMethod) {
    case FillMethod::Radial90:
      return 90 * fill_amount_;
    case FillMethod::Radial180:
      return 180 * fill_amount_;
    case FillMethod::Radial360:
      return 360 * fill_amount_;
    default:
      return 0;
  }
}

}  // namespace platform::ui
