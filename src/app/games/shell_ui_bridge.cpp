// The shell's global UI services as the games reach them: the animation host and the small
// UI animations.

#include "app/games/shell_bridge.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/ui_animator.h"

namespace app {

void ShellServicesForGames::Shake(platform::ui::RectTransform* targetObjectRect, platform::ui::Vector2 sDir,
                                  float duration, float speed, float maxVariance) {
  UIAnimator::Shake(targetObjectRect, sDir, duration, speed, maxVariance);
}

platform::engine::Behaviour* ShellServicesForGames::AddButtonAnim(GameObject& target) {
  return target.AddComponent<UIButtonAnim>();
}

void ShellServicesForGames::MenuAnimationPlay(GameObject* host, int /*level*/) {
  if (!host) return;
  if (!host->ActiveSelf()) host->SetActive(true);
  if (auto* menu = host->GetComponent<MenuAnimation>()) menu->Play();
}

void ShellServicesForGames::MenuAnimationStop(GameObject* host) {
  if (auto* menu = host ? host->GetComponent<MenuAnimation>() : nullptr)
    menu->Stop();
  else
    GlobalUIController::ShowRateAppPopup();
}

}  // namespace app
