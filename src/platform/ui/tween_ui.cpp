/*
 * Builds tweens for component properties by pairing a getter lambda with a setter lambda and
 * passing both to the local Make helper. Make hands them to Tweens::To, then binds the tween to
 * the component that the lambdas point at. From there the tween engine drives everything: it reads
 * the property once at the start and writes interpolated values through the setter.
 */
#include "platform/ui/tween_ui.h"

#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/transform.h"

namespace platform::ui {

namespace {
// The tween reads and writes through the component only while it lives (the tween is
// killed first when it is destroyed), so the raw pointers in the lambdas are safe.
template <class C, class Get, class Set, class T>
Tween Make(C* target, Get get, Set set, T end, float duration) {
  // A null component yields an inactive handle, so a caller can still chain SetEase or SetLoops on
  // the result without effect.
  if (!target) return Tween();
  // The pointer and the lambdas are captured by value because the tween outlives this call.
  return Tweens::To([target, get] { return get(target); }, [target, set](T v) { set(target, v); }, end,
                    duration)
      .SetTarget(target);
}
}  // namespace

Tween UiTweens::Scale(Transform* target, Vector3 end, float duration) {
  return Make(
      target, [](Transform* t) { return t->LocalScale(); },
      [](Transform* t, Vector3 v) { t->SetLocalScale(v); }, end, duration);
}

Tween UiTweens::Scale(Transform* target, float end, float duration) {
  return Scale(target, Vector3{end, end, end}, duration);
}

Tween UiTweens::LocalMove(Transform* target, Vector3 end, float duration) {
  return Make(
      target, [](Transform* t) { return t->LocalPosition(); },
      [](Transform* t, Vector3 v) { t->SetLocalPosition(v); }, end, duration);
}

Tween UiTweens::Move(Transform* target, Vector3 end, float duration) {
  return Make(
      target, [](Transform* t) { return t->Position(); }, [](Transform* t, Vector3 v) { t->SetPosition(v); },
      end, duration);
}

// Each axis is interpolated as a plain number, with no search for the shorter way round: from 350
// to 10 the halfway value is 180, not 0.
Tween UiTweens::LocalRotate(Transform* target, Vector3 end_degrees, float duration) {
  return Make(
      target, [](Transform* t) { return t->LocalEulerAngles(); },
      [](Transform* t, Vector3 v) { t->SetLocalEulerAngles(v); }, end_degrees, duration);
}

Tween UiTweens::AnchorPos(RectTransform* target, Vector2 end, float duration) {
  return Make(
      target, [](RectTransform* t) { return t->anchoredPosition; },
      [](RectTransform* t, Vector2 v) { t->anchoredPosition = v; }, end, duration);
}

Tween UiTweens::SizeDelta(RectTransform* target, Vector2 end, float duration) {
  return Make(
      target, [](RectTransform* t) { return t->sizeDelta; },
      [](RectTransform* t, Vector2 v) { t->sizeDelta = v; }, end, duration);
}

Tween UiTweens::Color(Graphic* target, platform::ui::Color end, float duration) {
  return Make(
      target, [](Graphic* g) { return g->color; }, [](Graphic* g, platform::ui::Color c) { g->color = c; },
      end, duration);
}

// Writes the alpha alone, so red, green and blue can change meanwhile. UiTweens::Color assigns the
// whole colour, so running both on one graphic makes them overwrite each other's alpha.
Tween UiTweens::Fade(Graphic* target, float alpha, float duration) {
  return Make(
      target, [](Graphic* g) { return g->color.a; }, [](Graphic* g, float a) { g->color.a = a; }, alpha,
      duration);
}

Tween UiTweens::Fade(CanvasGroup* target, float alpha, float duration) {
  return Make(
      target, [](CanvasGroup* g) { return g->alpha; }, [](CanvasGroup* g, float a) { g->alpha = a; }, alpha,
      duration);
}

}  // namespace platform::ui
