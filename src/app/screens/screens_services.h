#pragma once
// Puts the device screens' real classes behind the seams that the shell and the games call:
// the boot object's LocalNotificationController and the reminders after each game. Also
// registers the screens' templates. Call once at start-up, before the boot scene loads.

#include "app/games/games_screens_seam.h"
#include "app/shell/seam_screens.h"

namespace app {

// The shell's slot: adds and finds the real controller on the boot object.
class LocalNotificationSeam : public ILocalNotificationSeam {
 public:
  bool HasController(platform::engine::GameObject& host) override;
  platform::engine::Component* AddController(platform::engine::GameObject& host) override;
};

// The games' slot: the post-game reminders.
class ScreensForGames : public GamesScreensSeam {
 public:
  void SetPostGameNotifications(const std::string& player, const std::array<float, 4>& brushTimes) override;
  // The level carousel's flag goes to the connection screen's button set as well.
  void SetSkipToPrepare(bool value) override;
  // The sibling-game adverts, in the four game editions.
  void AddAdvertManager(platform::engine::GameObject* parent) override;
  // The profile names live in ParentMenuControl.profileNamesList.
  void SetProfileNamesList(std::vector<std::string> names) override;
  std::vector<std::string> profileNamesList() override;
  // The game menu's feedback popup (FeedBack).
  platform::engine::GameObject* CreateFeedbackPopup(platform::engine::GameObject* parent) override;
};

// The shell's slot for the rating popup: the template of the path below the parent.
class RateAppPopupSeam : public IRateAppPopupSeam {
 public:
  platform::engine::GameObject* Create(const std::string& resourcePath, platform::engine::GameObject* parent) override;
};

// The log-in gate's slot for the animated manual: its MD_Logic.
class DeviceManualSeam : public IDeviceManualSeam {
 public:
  platform::engine::Component* FindManualLogic(platform::engine::GameObject& manual) override;
};

// The shell's slot for the settings menu's password-reset answer: the loading layer hidden and
// the user logged out, whatever the answer, as the menu's account page does.
class SettingsMenuSeam : public ISettingsMenuSeam {
 public:
  void Account_PasswordResetResult(const platform::engine::Value& result) override;
};

// Installs them (the parent area too) and registers the templates of the sibling-app page, the
// connection screen, the settings menu, the parent area, the adverts, the manuals and the rating
// and feedback popups. Slots of the shell's screen
// seams that other screens fill are kept as they are.
void InstallScreenServices();

}  // namespace app
