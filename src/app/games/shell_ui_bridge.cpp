// The shell's global UI services as the games reach them: the animation host and the small
// UI animations, the screen messages, the loading tips, the loading layer, the text alert,
// the edition icons and the age gate.

#include "app/games/shell_bridge.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/screen_messenger.h"
#include "app/shell/seam_games.h"
#include "app/shell/tip_system.h"
#include "app/shell/ui_animator.h"

namespace app {

namespace {

// The messenger of the label's screen: on the root object, so switching the label (or a
// panel around it) off does not end a running timer.
ScreenMessengerScript* MessengerFor(platform::ui::TextLabel& label) {
  platform::engine::GameObject* root = label.gameObject()->Root();
  // Labels under the same root share one messenger; it is added only when the root has none.
  if (auto* messenger = root->GetComponent<ScreenMessengerScript>()) return messenger;
  return root->AddComponent<ScreenMessengerScript>();
}

// Looks for the tip system in three steps: the host itself, another component on the host's
// object, and, only with `add`, a new one on that object. A null host, or a failed search without
// `add`, gives nullptr.
TipSystem* TipSystemOf(platform::engine::Behaviour* host, bool add) {
  if (!host) return nullptr;
  if (auto* tips = dynamic_cast<TipSystem*>(host)) return tips;
  if (auto* tips = host->GetComponent<TipSystem>()) return tips;
  return add ? host->gameObject()->AddComponent<TipSystem>() : nullptr;
}

}  // namespace

void ShellServicesForGames::DisplayMessage(platform::ui::TextLabel* displayText, const std::string& message,
                                           float time, bool textOverride) {
  // The messenger hangs on the root of the label's object, so a label without an object has
  // nowhere to put one and the call does nothing.
  if (!displayText || !displayText->gameObject()) return;
  // The messenger reads the flag through the shell's own view of the games' text flag.
  GameObject& text = *displayText->gameObject();
  // Must come before DisplayMessage, which needs the flag to exist. The FindANIM check keeps
  // repeated messages on one label from piling up controllers.
  if (!Games().fontController->FindANIM(text)) Games().fontController->AddFontController(text);
  MessengerFor(*displayText)->DisplayMessage(displayText, message, time, textOverride);
}

void ShellServicesForGames::HideMessage(platform::ui::TextLabel* displayText) {
  if (!displayText || !displayText->gameObject()) return;
  MessengerFor(*displayText)->HideMessage(displayText);
}

void ShellServicesForGames::TipSystemSetup(Behaviour* host, bool showTip) {
  if (TipSystem* tips = TipSystemOf(host, /*add=*/true)) tips->Setup(showTip);
}

void ShellServicesForGames::TipTapped(Behaviour* host) {
  // A tap must not create a tip system: with add=false a host that was never set up stays
  // untouched, and an inactive tip system ignores the tap.
  TipSystem* tips = TipSystemOf(host, /*add=*/false);
  if (tips && tips->Active) tips->TouchScreenAction();
}

void ShellServicesForGames::Shake(platform::ui::RectTransform* targetObjectRect, platform::ui::Vector2 sDir,
                                  float duration, float speed, float maxVariance) {
  UIAnimator::Shake(targetObjectRect, sDir, duration, speed, maxVariance);
}

platform::engine::Behaviour* ShellServicesForGames::AddButtonAnim(GameObject& target) {
  return target.AddComponent<UIButtonAnim>();
}

void ShellServicesForGames::MenuAnimationPlay(GameObject* host, int /*level*/) {
  if (!host) return;
  // The host is switched on before Play, and it is left on even when it carries no MenuAnimation.
  if (!host->ActiveSelf()) host->SetActive(true);
  if (auto* menu = host->GetComponent<MenuAnimation>()) menu->Play();
}

void ShellServicesForGames::MenuAnimationStop(GameObject* host) {
  // A null host and a host without a MenuAnimation take the same path, the rate popup.
  if (auto* menu = host ? host->GetComponent<MenuAnimation>() : nullptr)
    menu->Stop();
  else
    GlobalUIController::ShowRateAppPopup();
}

void ShellServicesForGames::ShowLoadingLayer(bool blockTouch) {
  // Both sides are told, so the base class's record of the loading layer stays in step with the
  // real layer; SetAllowLoadingLayer does the same with its flag.
  GamesShellStandIn::ShowLoadingLayer(blockTouch);
  GlobalUIController::ShowLoadingLayer(blockTouch);
}

void ShellServicesForGames::HideLoadingLayer() {
  GamesShellStandIn::HideLoadingLayer();
  GlobalUIController::HideLoadingLayer();
}

void ShellServicesForGames::ShowTextAlert(const std::string& text) {
  // Until a GlobalUIController exists the base class answers instead; GetAppSprite and the age
  // calls fall back in the same way.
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
  // Games receive the sprite's name, not the sprite; a missing picture becomes an empty string.
  return sprite ? sprite->name : std::string();
}

int ShellServicesForGames::AddAgeCallback(std::function<void()> callback) {
  GlobalUIController* layer = GlobalUIController::instance;
  if (!layer) return GamesShellStandIn::AddAgeCallback(std::move(callback));
  const int id = nextAgeId_++;
  auto token = std::make_shared<int>(id);
  // The map only observes the token, while the lambda below owns it. Once this method returns, the
  // token lives exactly as long as the gate keeps the callback, so no explicit unregistering is
  // needed.
  ageTokens_[id] = token;
  // The token lives in the gate's list with the callback: cleared lists end it.
  layer->myAgeMultiDelegate.push_back([token, callback = std::move(callback)] {
    if (callback) callback();
  });
  return id;
}

bool ShellServicesForGames::HasAgeCallback(int id) {
  auto it = ageTokens_.find(id);
  // Ids handed out by the base class, when no controller existed, are not in the map, so the base
  // class is asked about them.
  if (it == ageTokens_.end()) return GamesShellStandIn::HasAgeCallback(id);
  // An expired token means the gate has dropped its callback; the entry is erased here, on the
  // first query that notices.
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

void ShellServicesForGames::ShowRecommendation(const std::vector<float>& brushTimes,
                                               const platform::engine::Value& currentGame,
                                               const std::string& profileID, int age) {
  GamesShellStandIn::ShowRecommendation(brushTimes, currentGame, profileID, age);
  // -1 stands for "an edition, not a mini game". An int value replaces it with the mini game's id,
  // an AppType leaves it at -1, and any other type ends the call after the base class has been
  // told.
  int miniGameID = -1;
  if (const int* id = currentGame.TryAs<int>())
    miniGameID = *id;
  else if (!currentGame.TryAs<gseam::AppType>())
    return;  // neither an edition nor a mini game
  IRecommendationSystemSeam* window = GlobalUIController::recommendation();
  if (!window) return;
  // The profile is set first so that the reset already runs for the new target.
  window->SetTargetProfile(profileID);
  window->ResetRecommendationWindow(brushTimes, age, miniGameID);
}

bool ShellServicesForGames::RecommendationActive() {
  IRecommendationSystemSeam* window = GlobalUIController::recommendation();
  return window ? window->IsOpen() : GamesShellStandIn::RecommendationActive();
}

}  // namespace app
