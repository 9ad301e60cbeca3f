#pragma once
// What the shell and the log-in gate use of the device screens, settings and parent area,
// behind small interfaces. The screens room installs its real components before the boot
// scene loads; empty slots are served by the shell's stand-ins:
//
//   app::ScreenSeams seams;
//   seams.localNotifications = std::make_shared<MyNotificationsSeam>();
//   app::InstallScreenSeams(std::move(seams));
//
// Reached through app::Screens() (never nullptr members); main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/value.h"

namespace app {

// The local-notification service: a component that schedules and cancels the app's local
// notifications by itself.
class ILocalNotificationSeam {
 public:
  virtual ~ILocalNotificationSeam() = default;
  virtual bool HasController(platform::engine::GameObject& host) = 0;
  // Adds a LocalNotificationController to `host`.
  virtual platform::engine::Component* AddController(platform::engine::GameObject& host) = 0;
};

// The rating prompt on "UI_Resources/RateAppPopup" and "UI_Resources/RateAppPopupAdults":
// once created it runs by itself.
class IRateAppPopupSeam {
 public:
  virtual ~IRateAppPopupSeam() = default;
  // Creates the popup from the resource path below `parent`; nullptr when missing.
  virtual platform::engine::GameObject* Create(const std::string& resourcePath,
                                               platform::engine::GameObject* parent) = 0;
};

// The motor-mode panel of electric brushes.
class IModeSelectSeam {
 public:
  enum class DisplayMode { FIRSTRUN = 0, SETTINGSMENU = 1 };
  virtual ~IModeSelectSeam() = default;
  // Adds an ETB_ModeSelect to `host`; the calls below take the returned component.
  virtual platform::engine::Component* Attach(platform::engine::GameObject& host) = 0;
  virtual void Setup(platform::engine::Component& panel, DisplayMode viewMode) = 0;
  virtual void ShowModeSelect(platform::engine::Component& panel, DisplayMode viewMode) = 0;
};

// The parents' area host (the log-in gate keeps a reference and calls nothing on it) and the
// device manual's animation logic.
class IParentAreaSeam {
 public:
  virtual ~IParentAreaSeam() = default;
  // Places the parents' area template below `parent`; its ParentMenuControl, or nullptr.
  virtual platform::engine::Component* PlaceParentArea(platform::engine::GameObject* parent) = 0;
  // The MD_Logic among the children of a manual template, or nullptr.
  virtual platform::engine::Component* FindManualLogic(platform::engine::GameObject& manual) = 0;
  // MD_Logic.AnimationEnded: ends the manual (its end animation, the log-in gate's last
  // step, "ViewedOndaviManual" = 1, the tutorial end reported, the sleep time-out restored,
  // the manual's parent hidden).
  virtual void AnimationEnded(platform::engine::Component& manualLogic) = 0;
};

// The animated device manual that the log-in gate shows after a new registration.
class IDeviceManualSeam {
 public:
  virtual ~IDeviceManualSeam() = default;
  // The manual's logic (MD_Logic) among the children of a manual template, or nullptr.
  virtual platform::engine::Component* FindManualLogic(platform::engine::GameObject& manual) = 0;
};

// The settings menu's answer to a password reset: hides the loading layer and logs out,
// whatever the answer.
class ISettingsMenuSeam {
 public:
  virtual ~ISettingsMenuSeam() = default;
  virtual void Account_PasswordResetResult(const platform::engine::Value& result) = 0;
};

struct ScreenSeams {
  std::shared_ptr<ILocalNotificationSeam> localNotifications;
  std::shared_ptr<IRateAppPopupSeam> rateAppPopup;
  std::shared_ptr<IModeSelectSeam> modeSelect;
  std::shared_ptr<IParentAreaSeam> parentArea;
  std::shared_ptr<ISettingsMenuSeam> settingsMenu;
  std::shared_ptr<IDeviceManualSeam> deviceManual;
};

void InstallScreenSeams(ScreenSeams seams);
const ScreenSeams& Screens();

}  // namespace app
