// The shell's global UI services as the games reach them: the animation host and the small
// UI animations, the loading layer, the text alert, the edition icons and the age gate.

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

void ShellServicesForGames::ShowLoadingLayer(bool blockTouch) {
  GamesShellStandIn::ShowLoadingLayer(blockTouch);
  GlobalUIController::ShowLoadingLayer(blockTouch);
}

void ShellServicesForGames::HideLoadingLayer() {
  GamesShellStandIn::HideLoadingLayer();
  GlobalUIController::HideLoadingLayer();
}

void ShellServicesForGames::ShowTextAlert(const std::string& text) {
  if (!GlobalUIController::instance) return GamesShellStandIn::ShowTextAlert(text);
  GlobalUIController::ShowTextAlert(text);
}

void ShellServicesForGames::SetAllowLoadingLayer(bool allow) {
  GamesShellStandIn::SetAllowLoadingLayer(allow);
  GlobalUIController::allowLoadingLayer = allow;
}

std::string ShellServicesForGames::GetAppSprite(gseam::AppType app, bool available) {
  if (!GlobalUIController::instance) return GamesShellStandIn::GetAppSprite(app, available);
  platform::ui::SpritePtr sprite = GlobalUIController::GetAppSprite(app, available);
  return sprite ? sprite->name : std::string();
}

int ShellServicesForGames::AddAgeCallback(std::function<void()> callback) {
  GlobalUIController* layer = GlobalUIController::instance;
  if (!layer) return GamesShellStandIn::AddAgeCallback(std::move(callback));
  const int id = nextAgeId_++;
  auto token = std::make_shared<int>(id);
  ageTokens_[id] = token;
  // The token lives in the gate's list with the callback: cleared lists end it.
  layer->myAgeMultiDelegate.push_back([token, callback = std::move(callback)] {
    if (callback) callback();
  });
  return id;
}

bool ShellServicesForGames::HasAgeCallback(int id) {
  auto it = ageTokens_.find(id);
  if (it == ageTokens_.end()) return GamesShellStandIn::HasAgeCallback(id);
  if (it->second.expired()) {
    ageTokens_.erase(it);
    return false;
  }
  return true;
}

void ShellServicesForGames::GenericAgeRequest() {
  if (GlobalUIController* layer = GlobalUIController::instance)
    layer->GenericAgeRequest();
  else
    GamesShellStandIn::GenericAgeRequest();
}

}  // namespace app
