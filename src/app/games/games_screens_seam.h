#pragma once
// What the games use of the device screens, behind one interface of their own: the
// reminders scheduled at the end of every game.
//
// The screens room installs its real services at start-up:
//
//   app::SetGamesScreens(std::make_shared<MyScreensBridge>());
//
// Until then (and in tests) GamesScreens() is a GamesScreensStandIn that writes the calls
// down.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <set>

#include "app/shell/app_start_hook.h"
#include "platform/engine/object.h"

namespace app {

class GamesScreensSeam {
 public:
  virtual ~GamesScreensSeam() = default;
  // LocalNotificationController.SetPostGameNotifications: the active profile's name and the
  // valid brushing seconds of the sides up, down, left and right.
  virtual void SetPostGameNotifications(const std::string& player,
                                        const std::array<float, 4>& brushTimes) = 0;

  // ParentMenuControl.profileNamesList: the display names of the living profiles in slot
  // order, replaced whenever the profile screen redraws its buttons. Kept here until the
  // parent area takes it.
  virtual void SetProfileNamesList(std::vector<std::string> names) { profileNames_ = std::move(names); }
  virtual std::vector<std::string> profileNamesList() { return profileNames_; }

  // OVUI_MenuButtons.SkipToPrepare of the connection screen's button set: true while the
  // level carousel has no playable level selected. The default keeps the flag here.
  virtual void SetSkipToPrepare(bool value) { skipToPrepare_ = value; }
  virtual bool SkipToPrepare() { return skipToPrepare_; }

  // The sibling-app operations (StoreManager) the after-game recommendation uses. The
  // defaults stand in: the running edition is the installed app (plus those added to
  // installedApps); launching an installed app and opening a store page behind the parental
  // age request are written down in `launches` as "launch NAME" and "store NAME".
  virtual void CheckAppStatus(const std::vector<AppStartHook::AppType>& apps) { checkedApps = apps; }
  virtual bool AppInstalled(AppStartHook::AppType app);
  virtual void LaunchApp(AppStartHook::AppType app) {
    launches.push_back((AppInstalled(app) ? "launch " : "store ") + AppStartHook::AppTypeName(app));
  }
  std::set<AppStartHook::AppType> installedApps;
  std::vector<AppStartHook::AppType> checkedApps;
  std::vector<std::string> launches;

  // The feedback popup of the game menu, made from its template under `parent` (null when no
  // template exists). The default makes a plain panel "FeedbackPopup" with a close button.
  virtual platform::engine::GameObject* CreateFeedbackPopup(platform::engine::GameObject* parent);

  // The cross-promotion of the game menu (AdvertManager), placed on top of the menu's canvas
  // `parent`. The default adds nothing.
  virtual void AddAdvertManager(platform::engine::GameObject* /*parent*/) {}

 private:
  std::vector<std::string> profileNames_;
  bool skipToPrepare_ = false;
};

// The installed screen services (the stand-in until the screens room installs its own).
GamesScreensSeam& GamesScreens();
// Installs the screen services; nullptr goes back to a fresh stand-in.
void SetGamesScreens(std::shared_ptr<GamesScreensSeam> screens);

class GamesScreensStandIn : public GamesScreensSeam {
 public:
  struct PostGameCall {
    std::string player;
    std::array<float, 4> brushTimes{};
  };
  std::vector<PostGameCall> postGameCalls;

  void SetPostGameNotifications(const std::string& player, const std::array<float, 4>& brushTimes) override {
    postGameCalls.push_back({player, brushTimes});
  }
};

}  // namespace app
