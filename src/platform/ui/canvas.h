#pragma once
// Canvases: the roots of UI trees, their scaling to the screen, their touch receivers and
// groups that fade or block whole subtrees.
//
// A root canvas in screen space covers the screen (Screen::Width x Height pixels, from
// platform/engine/application.h, settable with Screen::SetSize). Its size in canvas units is
// the screen size divided by the scale factor, which a CanvasScaler on the same object sets
// from a reference resolution. Canvases draw in `sortingOrder` order (higher on top; equal
// orders in hierarchy order); touches are tried in the reverse order.

#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/clone.h"
#include "platform/ui/math.h"

namespace platform::ui {

class Graphic;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  int sortingOrder = 0;
  // A nested canvas draws in its own sorting order only with overrideSorting; else it is
  // part of its parent canvas.
  bool overrideSorting = false;
  // The scale factor without a CanvasScaler.
  float scaleFactor = 1.0f;

  // No other active canvas above this one.
  bool IsRootCanvas() const;
  Canvas* RootCanvas();
  // Draws (and takes touches) in its own place: a root canvas, or a nested one with
  // overrideSorting.
  bool IsSortingRoot() const;
  // The order actually used: its own sortingOrder as a sorting root, else its sorting
  // root's.
  int EffectiveSortingOrder() const;
  // The scale factor in use (the CanvasScaler's when there is one).
  float ScaleFactor() const;
  // Screen pixels over the scale factor, for a screen-space root canvas.
  Vector2 CanvasSize() const;
  RectTransform* GetRectTransform() const;

  // Active, enabled sorting-root canvases in drawing order (bottom first).
  static std::vector<Canvas*> SortedCanvases();
  // The graphics this canvas draws (active, enabled, under it and not under another
  // sorting-root canvas), in drawing order (bottom first). Nested canvases without
  // overrideSorting are included in hierarchy order.
  std::vector<Graphic*> GraphicsInDrawOrder() const;
  // The sorting-root canvas an object draws in (nullptr outside any canvas).
  static Canvas* SortingCanvasOf(const engine::GameObject* object);

  // Every canvas brings the UI layer's per-frame step (ui_system.h) into the engine.
  Canvas();
};

// Sets the scale factor of the canvas on its object.
class CanvasScaler : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
  enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  Vector2 referenceResolution{1080, 1920};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  // 0 matches the width, 1 the height, in between a logarithmic blend.
  float matchWidthOrHeight = 0;
  // With ConstantPixelSize.
  float scaleFactor = 1;

  // The factor for the current screen size.
  float ComputeScaleFactor() const;
  float ComputeScaleFactor(Vector2 screen) const;
};

// The touch receiver of a canvas: while it is enabled (and active), the canvas's graphics
// take and block touches; while it is off they neither take nor block them.
class GraphicRaycaster : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  // Back-facing (mirrored) graphics are skipped when set.
  bool ignoreReversedGraphics = false;
  Canvas* GetCanvas() const;
};

// Fades and gates a subtree. Groups multiply down the hierarchy until a group with
// ignoreParentGroups; a disabled group counts for nothing.
class CanvasGroup : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  // The product of the alphas of the groups on the object and its ancestors.
  static float EffectiveAlpha(const engine::GameObject* object);
  // Every group on the way up lets touches through / allows interaction.
  static bool AllowsRaycasts(const engine::GameObject* object);
  static bool AllowsInteraction(const engine::GameObject* object);
};

}  // namespace platform::ui
