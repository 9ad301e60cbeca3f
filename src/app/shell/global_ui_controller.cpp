#include "app/shell/global_ui_controller.h"

#include "app/shell/global_sound_manager.h"
#include "app/shell/seam_games.h"
#include "platform/engine/engine.h"

namespace app {

GlobalUIController::~GlobalUIController() {
  if (instance == this) instance = nullptr;
}

void GlobalUIController::Awake() {
  if (!instance) instance = this;
}

void GlobalUIController::InitialiseGlobalUILayer() {
  if (!instance) instance = this;
  ++setupCount;
  // The after-game recommendation window sits below the layer and is prepared once.
  if (!recommendationWindow) {
    recommendationWindow = Games().recommendation->Create(*gameObject());
    Games().recommendation->Setup();
  }
  // Last: the sound service below the boot object.
  platform::engine::GameObject* root = gameObject()->Root();
  if (auto* sound = root->GetComponentInChildren<GlobalSoundManager>(true)) sound->CustomAwake();
}

void GlobalUIController::ShowLoadingLayer(bool) { isLoading = true; }
void GlobalUIController::HideLoadingLayer() { isLoading = false; }
void GlobalUIController::ForceHideAlertPopup() { ++alertHiddenCount; }

void GlobalUIController::ShowRateAppPopup() { ++rateAppRequests; }

void GlobalUIController::ResetForTesting() {
  currentTheme = UITheme::None;
  uiThemeChanged.clear();
  ThemeColours::brightBlueSource = ThemeColours::lightGreySource = ThemeColours::darkAccentSource =
      ThemeColours::darkBGSource = ThemeColours::noirAccentSource = ThemeColours::noirBGSource =
          ThemeColours::darkFormAccentSource = Color::Clear();
  instance = nullptr;
  isLoading = false;
  setupCount = 0;
  alertHiddenCount = 0;
  rateAppRequests = 0;
}

}  // namespace app
