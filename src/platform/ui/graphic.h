#pragma once
// Graphics of a canvas: the base class of everything drawn in the UI, and the image.
//
// The colour a graphic shows is color * tint (the tint is set by the control that owns the
// graphic, such as a button's state colour) with the alpha of its canvas groups multiplied
// in: FinalColor(). A graphic takes touches when raycastTarget is set, it is enabled and
// active, its canvas's GraphicRaycaster is enabled and every canvas group above lets
// touches through.

#include <string>
#include <string_view>

#include "platform/engine/object.h"
#include "platform/ui/clone.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/sprite_sequence.h"

namespace platform::ui {

class Canvas;
class RectTransform;

class Graphic : public engine::Behaviour, public Cloneable {
 public:
  Color color = Color::white();
  bool raycastTarget = true;
  // The state colour of an owning control (white: none).
  Color tint = Color::white();
  std::string material;  // material name, for the renderer

  RectTransform* GetRectTransform() const;
  // The sorting-root canvas this graphic draws in (nullptr outside a canvas).
  Canvas* GetCanvas() const;
  // color * tint, alpha times the canvas groups' alpha.
  Color FinalColor() const;
  // The world (screen-pixel) point lies inside this graphic's rect.
  virtual bool HitTest(Vector2 screen) const;
  // Would take a touch at all (target, enabled, active, groups), without the point test.
  bool IsRaycastable() const;

 protected:
  // Copies the settings every graphic has (for CloneInto).
  void CopyGraphic(const Graphic& from);
};

// An image; also a SpriteTarget, so sprite sequences and animators can drive it.
class Image : public Graphic, public SpriteTarget {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
  // fillOrigin values: horizontal Left 0 / Right 1; vertical Bottom 0 / Top 1; radial 360
  // Bottom 0, Right 1, Top 2, Left 3.
  enum Origin { OriginLeft = 0, OriginRight = 1, OriginBottom = 0, OriginTop = 1 };
  enum Origin360 { Origin360Bottom = 0, Origin360Right = 1, Origin360Top = 2, Origin360Left = 3 };

  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  bool fillClockwise = true;
  int fillOrigin = 0;
  bool preserveAspect = false;

  // nullptr: no sprite (a plain rectangle in the colour).
  const SpritePtr& GetSprite() const { return sprite_; }
  void SetSprite(SpritePtr sprite) { sprite_ = std::move(sprite); }
  // By name from the sprite registry; a missing name gives a placeholder (logged once).
  void SetSprite(std::string_view name) { sprite_ = Sprites::Get(name); }
  std::string SpriteName() const { return sprite_ ? sprite_->name : std::string(); }
  void SetSpriteName(const std::string& name) override { SetSprite(std::string_view(name)); }
  void SetSpriteVisible(bool visible) override { SetEnabled(visible); }

  float FillAmount() const { return fill_amount_; }
  void SetFillAmount(float amount);  // clamped to 0..1

  // Sets the rect's size to the sprite's pixel size.
  void SetNativeSize();
  // The part of the rect (local space) the picture covers: with preserveAspect the
  // largest box of the sprite's aspect centred in the rect, else the whole rect.
  Rect DrawRect() const;
  // For horizontal and vertical fills, the filled part of DrawRect (from fillOrigin).
  // Radial fills return DrawRect; FilledAngle gives their extent.
  Rect FilledRect() const;
  // Degrees covered by a radial fill (fillAmount times 90, 180 or 360).
  float FilledAngle() const;

 private:
  SpritePtr sprite_;
  float fill_amount_ = 1;
};

}  // namespace platform::ui
