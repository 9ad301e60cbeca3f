/*
 * Turns a linear fraction into an eased one by choosing a closed formula per curve. The input is
 * held in 0..1 first, so the formulas and the two helpers can rely on that range. Bounce and
 * elastic are written once, in their Out form; In mirrors it as 1 - f(1 - t), and InOut joins both
 * at half size. No state is kept, so calls are independent.
 */
#include "platform/ui/curves.h"

namespace platform::ui {

namespace {

constexpr float kBack = 1.70158f;
// InOutBack halves its curve, so the larger constant keeps its overshoot near 10%, as kBack alone
// gives InBack.
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas of equal curvature meet at height 1. For t = 0.5 the second applies: 7.5625 *
// (0.5 - 0.54545)^2 + 0.75 = 0.765625.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

float OutElastic(float t) {
  // The ends are returned exactly; the formula alone would give about 1.0005 at t = 1.
  if (t <= 0.0f || t >= 1.0f) return t <= 0.0f ? 0.0f : 1.0f;
  constexpr float c = 2.0f * Mathf::PI / 3.0f;
  return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * c) + 1.0f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  t = Mathf::Clamp01(t);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.0f - std::cos(t * Mathf::PI / 2.0f);
    case Ease::OutSine:
      return std::sin(t * Mathf::PI / 2.0f);
    case Ease::InOutSine:
      return -(std::cos(Mathf::PI * t) - 1.0f) / 2.0f;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) / 2.0f;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1.0f - std::pow(1.0f - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) / 2.0f;
    case Ease::InBack:
      return (kBack + 1.0f) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
      float u = t - 1.0f;
      return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack: {
      if (t < 0.5f) return (std::pow(2.0f * t, 2.0f) * ((kBackInOut + 1.0f) * 2.0f * t - kBackInOut)) / 2.0f;
      float u = 2.0f * t - 2.0f;
      return (u * u * ((kBackInOut + 1.0f) * u + kBackInOut) + 2.0f) / 2.0f;
    }
    case Ease::InBounce:
      return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f
                      : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
    case Ease::InElastic:
      return 1.0f - OutElastic(1.0f - t);
    case Ease::OutElastic:
      return OutElastic(t);
    case Ease::InOutElastic:
      return t < 0.5f ? (1.0f - OutElastic(1.0f - 2.0f * t)) / 2.0f
                      : (1.0f + OutElastic(2.0f * t - 1.0f)) / 2.0f;
  }
  // Reached only by a value outside the enumerators, which eases linearly.
  return t;
}

}  // namespace platform::ui
