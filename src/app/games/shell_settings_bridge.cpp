// The settings menu's lines of the shell bridge: they reach the live global UI layer and the
// sound service; without a layer the stand-in answers (and writes the call down).

#include "app/games/shell_bridge.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "platform/ui/sprite.h"

namespace app {

namespace {

// The channels are copied one by one without scaling, because the shell's colour and the UI's are
// separate types.
platform::ui::Color Ui(Color c) { return {c.r, c.g, c.b, c.a}; }

// Null when there is no layer and also when the layer has no alert, so callers must test the
// result.
GenericPopupController* SharedAlert() {
  return GlobalUIController::instance ? GlobalUIController::instance->genericAlert.Get() : nullptr;
}

}  // namespace

gseam::UITheme ShellServicesForGames::appTheme() { return GlobalUIController::appTheme(); }

void ShellServicesForGames::SetAppTheme(gseam::UITheme t) {
  GamesShellStandIn::SetAppTheme(t);
  GlobalUIController::SetAppTheme(t);
}

platform::ui::Color ShellServicesForGames::themeTextColour() {
  return Ui(GlobalUIController::ThemeColours::textColour());
}

// Asked of the start hook and not of the layer, so no test for a live layer is needed.
bool ShellServicesForGames::internetConnection() { return AppStartHook::internetConnection(); }

void ShellServicesForGames::ShowInternetConnectionError() {
  if (!GlobalUIController::instance) return GamesShellStandIn::ShowInternetConnectionError();
  GlobalUIController::ShowInternetConnectionError();
}

void ShellServicesForGames::ShowErrorMessage(GameObject* responseObject, const std::string& responseFunction,
                                             const std::string& errorText, const std::string& errorHeader) {
  if (!GlobalUIController::instance)
    return GamesShellStandIn::ShowErrorMessage(responseObject, responseFunction, errorText, errorHeader);
  GlobalUIController::ShowErrorMessage(responseObject, responseFunction, errorText, errorHeader);
}

void ShellServicesForGames::ShowConfirmationMessage(GameObject* responseObject, const std::string& responseFunction,
                                                    const std::string& errorText, const std::string& errorHeader,
                                                    const std::string& confirmLabel,
                                                    const std::string& cancelLabel) {
  if (!GlobalUIController::instance)
    return GamesShellStandIn::ShowConfirmationMessage(responseObject, responseFunction, errorText, errorHeader,
                                                      confirmLabel, cancelLabel);
  GlobalUIController::ShowConfirmationMessage(responseObject, responseFunction, errorText, errorHeader,
                                              confirmLabel, cancelLabel);
}

void ShellServicesForGames::ForceHideAlertPopup() {
  if (!GlobalUIController::instance) return GamesShellStandIn::ForceHideAlertPopup();
  GlobalUIController::ForceHideAlertPopup();
}

bool ShellServicesForGames::AlertShown() {
  if (!GlobalUIController::instance) return GamesShellStandIn::AlertShown();
  GenericPopupController* alert = SharedAlert();
  // A live layer without an alert counts as not shown. Otherwise the alert's parents matter too:
  // an alert that is switched on under a switched-off parent gives false.
  return alert && alert->gameObject()->ActiveInHierarchy();
}

void ShellServicesForGames::SetAlertAllowSelfExit(bool allow) {
  GamesShellStandIn::SetAlertAllowSelfExit(allow);
  if (GenericPopupController* alert = SharedAlert()) alert->AllowExit(allow);
}

// The shell's listeners hear of the switch from the shell, the games' subscribers from here.
void ShellServicesForGames::SwitchUITheme() {
  GlobalUIController::SwitchUITheme();
  // Reads the result back from the controller instead of working out the other theme here, and
  // does so before the event is raised, so that a subscriber that reads the inherited field finds
  // the new theme.
  theme = GlobalUIController::appTheme();
  RaiseUiThemeChanged();
}

// The three colours below, like the text colour, come from the controller's static theme colours
// with no test for a layer, unlike the fonts.
platform::ui::Color ShellServicesForGames::themeMainColour() {
  return Ui(GlobalUIController::ThemeColours::mainColour());
}
platform::ui::Color ShellServicesForGames::themeAccentColour() {
  return Ui(GlobalUIController::ThemeColours::accentColour());
}
platform::ui::Color ShellServicesForGames::themeInactiveColour() {
  return Ui(GlobalUIController::ThemeColours::inactiveItemColour());
}

std::string ShellServicesForGames::mainFont() {
  if (!GlobalUIController::instance) return GamesShellStandIn::mainFont();
  return GlobalUIController::mainFont();
}

std::string ShellServicesForGames::fontMaterial_Bold() {
  if (!GlobalUIController::instance) return GamesShellStandIn::fontMaterial_Bold();
  return GlobalUIController::fontMaterial_Bold();
}

void ShellServicesForGames::ShowDebugMenu() {
  if (!GlobalUIController::instance) return GamesShellStandIn::ShowDebugMenu();
  GlobalUIController::ShowDebugMenu();
}

// The layer's first-run panel and motor modes; the stand-in still
// writes each call down.
bool ShellServicesForGames::FirstRunPanelActive() {
  if (GameObject* panel = GlobalUIController::FirstRunPanel.Get()) return panel->ActiveInHierarchy();
  return GamesShellStandIn::FirstRunPanelActive();
}

void ShellServicesForGames::ShowPulsar_FirstRun() {
  GamesShellStandIn::ShowPulsar_FirstRun();
  if (GlobalUIController::instance) GlobalUIController::ShowPulsar_FirstRun();
}

void ShellServicesForGames::SetPulsarMode(int motorMode) {
  GamesShellStandIn::SetPulsarMode(motorMode);
  // The number is cast as it stands, so the caller must pass one that is a MotorMode value.
  GlobalUIController::Settings::PulsarOptions::SetMode(static_cast<Ondavi::MotorMode>(motorMode));
}

void ShellServicesForGames::PlayUIButtonSound(bool positive) {
  GamesShellStandIn::PlayUIButtonSound(positive);
  GlobalSoundManager::PlayButtonSound(positive);
}

void ShellServicesForGames::SetTargetDuration(int targetSeconds) {
  GlobalUIController::Settings::SetTargetDuration(targetSeconds);
}

void ShellServicesForGames::ChangeLanguage(int newLanguage) {
  // Checked before the cast, so that only a real language reaches the controller: -1 and
  // kLanguageCount are both ignored without a message, while 0 and kLanguageCount - 1 are the
  // first and last accepted.
  if (newLanguage < 0 || newLanguage >= kLanguageCount) return;
  GlobalUIController::ChangeLanguage(static_cast<ELanguage>(newLanguage));
}

int ShellServicesForGames::currentLanguage() {
  LocalizationLanguage* language = OVCommonLocalizationDataFile::mainLanguage();
  return language ? static_cast<int>(language->Language()) : GamesShellStandIn::currentLanguage();
}

void ShellServicesForGames::SetIconPopup(const std::string& header, const std::string& content,
                                         const std::string& iconSprite, bool showButton) {
  if (!GlobalUIController::instance) return GamesShellStandIn::SetIconPopup(header, content, iconSprite, showButton);
  GlobalUIController::instance->SetIconPopup(header, content, platform::ui::Sprites::Get(iconSprite), showButton);
}

}  // namespace app
