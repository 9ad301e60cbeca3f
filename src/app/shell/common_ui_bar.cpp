// OVCommonUIBar in a file of its own, so that screens using the bar link it without the
// message widget beside it in the header.

#include "app/shell/screen_messenger.h"

namespace app {

void OVCommonUIBar::Setup() {
  if (initialised) {
    SetBarValue(0);
    return;
  }
  barTransform = platform::ui::RectTransform::Of(gameObject());
  if (auto* rt = innerBar ? platform::ui::RectTransform::Of(innerBar) : nullptr) {
    maxHeight = rt->Size().x;
    rt->SetSizeWithCurrentAnchors(platform::ui::RectTransform::Axis::Horizontal, 0);
  }
  initialised = true;
}

void OVCommonUIBar::SetBarValue(float decVal) {
  if (auto* rt = innerBar ? platform::ui::RectTransform::Of(innerBar) : nullptr)
    rt->SetSizeWithCurrentAnchors(platform::ui::RectTransform::Axis::Horizontal, maxHeight * decVal);
}

void OVCommonUIBar::SetBarColor(platform::ui::Color barColor) {
  if (innerBar) innerBar->color = barColor;
}

}  // namespace app
