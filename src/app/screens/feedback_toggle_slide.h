#pragma once
// The feedback switch of the brush pages (motor modes and calibration): over 0.3 s the knob
// slides from a third of the track on one side to the other while the state label fades out
// in the first half. Each page runs its own frame loop and calls Place with the time so far.

#include <algorithm>

#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

struct FeedbackToggleSlide {
  static constexpr float kLength = 0.3f;
  float startX = 0;

  FeedbackToggleSlide(float trackWidth, bool turnOn) : startX((turnOn ? -0.3f : 0.3f) * trackWidth) {}

  // The knob and the label at `t` seconds into the slide (0 is the start).
  void Place(platform::ui::RectTransform* knob, platform::ui::TextLabel* label, float t) const {
    const float p = t / kLength;
    if (knob) knob->anchoredPosition.x = startX + (-2 * startX) * p;
    if (label) label->color = {1, 1, 1, std::clamp(1 - 2 * p, 0.0f, 1.0f)};
  }
};

}  // namespace app
