/*
 * Connects the interfaces that the shell and the games call to the concrete screen classes. Most
 * methods are thin adapters that hold no state and pass the call on to a static member, a
 * component or a template. InstallScreenServices is the entry point: it puts one object into each
 * slot, registers the screens' templates and sets the callback that sends a new target brushing
 * time to the account backend. Data shared between callers, such as the profile names and the skip
 * flag, is kept by the classes behind the adapters or by the base seam.
 */
#include "app/screens/screens_services.h"

#include "app/screens/advert_manager.h"
#include "app/screens/brush_pages.h"
#include "app/screens/device_manual.h"
#include "app/screens/rate_app_popup.h"
#include "app/screens/local_notification_controller.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/shell/global_ui_controller.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/ov_menu_buttons.h"
#include "app/screens/parent_menu_control.h"
#include "app/screens/settings_menu.h"
#include "app/screens/store_manager.h"
#include "platform/ui/templates.h"

namespace app {

using platform::engine::GameObject;

bool LocalNotificationSeam::HasController(platform::engine::GameObject& host) {
  return host.GetComponent<LocalNotificationController>() != nullptr;
}

platform::engine::Component* LocalNotificationSeam::AddController(platform::engine::GameObject& host) {
  return host.AddComponent<LocalNotificationController>();
}

void ScreensForGames::SetPostGameNotifications(const std::string& player,
                                               const std::array<float, 4>& brushTimes) {
  LocalNotificationController::SetPostGameNotifications(player, brushTimes);
}

void ScreensForGames::AddAdvertManager(platform::engine::GameObject* parent) {
  // A missing parent, or a running app for which AdvertManager has no code, ends the call quietly
  // and no manager is made.
  if (parent == nullptr || AdvertManager::CodeOf(GamesShell().currentApp()) == AdvertManager::NoCode) return;
  CreateAdvertManager(parent);
}

platform::engine::GameObject* ScreensForGames::CreateFeedbackPopup(platform::engine::GameObject* parent) {
  // The app:: prefix is needed: inside this class the plain name means this very method, which
  // would call itself without end.
  return app::CreateFeedbackPopup(parent);
}

platform::engine::GameObject* RateAppPopupSeam::Create(const std::string& resourcePath,
                                                       platform::engine::GameObject* parent) {
  return platform::ui::Instantiate(platform::ui::Templates::Load(resourcePath), parent);
}

platform::engine::Component* DeviceManualSeam::FindManualLogic(platform::engine::GameObject& manual) {
  return manual.GetComponentInChildren<MD_Logic>(true);
}

void ScreensForGames::SetSkipToPrepare(bool value) {
  // The base class gets the flag first. The connection screen's buttons are updated only if that
  // screen and its button set exist at this moment.
  GamesScreensSeam::SetSkipToPrepare(value);
  if (OVConnectUI::instance)
    if (OVUI_MenuButtons* buttons = OVConnectUI::instance->ovButtons.Get()) buttons->SkipToPrepare = value;
}

void ScreensForGames::SetProfileNamesList(std::vector<std::string> names) {
  ParentMenuControl::profileNamesList = std::move(names);
}

// Returns a copy, so a caller that changes the result leaves the shared list as it was. To change
// the list itself, go through SetProfileNamesList.
std::vector<std::string> ScreensForGames::profileNamesList() { return ParentMenuControl::profileNamesList; }

void SettingsMenuSeam::Account_PasswordResetResult(const platform::engine::Value&) {
  GamesShell().HideLoadingLayer();
  GamesShell().LogoutAndReset();
}

void InstallScreenServices() {
  // Work starts from a copy of the current slots and replaces five of them. Building a fresh
  // ScreenSeams here instead would empty the slots that other screens have filled.
  ScreenSeams seams = Screens();
  seams.localNotifications = std::make_shared<LocalNotificationSeam>();
  seams.settingsMenu = std::make_shared<SettingsMenuSeam>();
  seams.parentArea = std::make_shared<ParentAreaSeam>();
  seams.rateAppPopup = std::make_shared<RateAppPopupSeam>();
  seams.deviceManual = std::make_shared<DeviceManualSeam>();
  InstallScreenSeams(std::move(seams));
  SetGamesScreens(std::make_shared<ScreensForGames>());
  RegisterSiblingPageTemplates();
  RegisterConnectionScreenTemplates();
  RegisterSettingsMenuTemplates();
  RegisterAdvertTemplates();
  RegisterParentAreaTemplates();
  InstallBrushPages();
  RegisterManualTemplates();
  RegisterRatingTemplates();
  // The target brushing time reaches the account backend of the edition; its answer goes to
  // the global UI layer's "AccountUpdateResult".
  GlobalUIController::Settings::accountUpdate = [](int seconds) {
    // The layer and the edition are looked up when the callback runs, not when it is installed.
    // Without a GlobalUIController the layer is null and the request is still made.
    GameObject* layer = GlobalUIController::instance ? GlobalUIController::instance->gameObject() : nullptr;
    GamesAccountSeam& accounts = GamesAccounts();
    if (GamesShell().currentApp() == gseam::AppType::GROWNUPAPP)
      accounts.UpdateBrushingTimer(layer, "AccountUpdateResult", seconds);
    else
      accounts.UpdateTargetDuration(accounts.user_id(), layer, "AccountUpdateResult");
  };
}

}  // namespace app
