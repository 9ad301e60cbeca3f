#pragma once
// Tweens of the UI and 2-D scene pieces' usual properties. Each tween takes the component as
// its target, so it ends by itself when that component (or its object) is destroyed and
// Tweens::KillTarget(component) finds it. The start value is read when the tween starts.
//
//   UiTweens::Scale(rect, 1.2f, 0.25f).SetLoops(2, LoopType::Yoyo);
//   UiTweens::AnchorPos(panel, {0, -300}, 0.5f).SetEase(Ease::OutBack);

#include "platform/ui/math.h"
#include "platform/ui/tween.h"

namespace platform::ui {

class Graphic;
class RectTransform;
class Transform;
class CanvasGroup;

class UiTweens {
 public:
  static Tween Scale(Transform* target, Vector3 end, float duration);
  static Tween Scale(Transform* target, float end, float duration);  // all three axes
  static Tween LocalMove(Transform* target, Vector3 end, float duration);
  static Tween Move(Transform* target, Vector3 end, float duration);  // world position
  // Euler angles in degrees, interpolated from the current local angles to these as written.
  static Tween LocalRotate(Transform* target, Vector3 end_degrees, float duration);
  static Tween AnchorPos(RectTransform* target, Vector2 end, float duration);
  static Tween SizeDelta(RectTransform* target, Vector2 end, float duration);
  static Tween Color(Graphic* target, platform::ui::Color end, float duration);
  static Tween Fade(Graphic* target, float alpha, float duration);
  static Tween Fade(CanvasGroup* target, float alpha, float duration);
};

}  // namespace platform::ui
