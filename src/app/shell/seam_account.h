#pragma once
// What the shell uses of the account pieces, behind one small interface. The account room
// installs its real UserAccount and RegistManager before the boot scene loads:
//
//   app::InstallAccountSeam(std::make_shared<MyAccountSeam>());   // implements IAccountSeam
//
// Until then the shell's stand-in answers (no account object, no platform-3 brush, the
// published serial list kept in memory). Reached through app::Account(); main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/date_time.h"

namespace app {

class IAccountSeam {
 public:
  virtual ~IAccountSeam() = default;
  // UserAccount.instance exists.
  virtual bool HasInstance() = 0;
  // Destroys the account object (when one exists) and clears UserAccount.instance.
  virtual void DestroyInstance() = 0;
  // UserAccount.hasP3Brush: the account has a platform-3 brush.
  virtual bool hasP3Brush() = 0;
  // RegistManager.placeholderOVID: the serial added when no real one is known.
  virtual std::string placeholderOVID() = 0;
  // RegistManager.ondaviID: the published list of brush serials.
  virtual std::vector<std::string> ondaviID() = 0;
  virtual void SetOndaviID(std::vector<std::string> ids) = 0;
  // Puts the start-up log-in gate on scene 1's canvas; false leaves the shell's stand-in gate.
  virtual bool PlaceLoginGate(platform::engine::GameObject& /*canvas*/) { return false; }

  // ---- the account values of the global UI layer's popups and settings ----
  // Without an account object: nothing viewed, not rated, no dates, empty texts; writes and
  // requests are dropped.
  using DateTime = platform::ui::DateTime;
  // UserAccount.viewedNewsIDs: the four-digit ids ("0004") of the viewed news items.
  virtual std::vector<std::string> viewedNewsIDs() { return {}; }
  // UserAccount.LogViewedNewsItem.
  virtual void LogViewedNewsItem(int /*newsID*/) {}
  virtual bool ratedApp() { return false; }
  // UserAccount.ratedApp set ("ratedApp"), and the rating popup's views of GROWNUPAPP
  // ("rateAppViewCount", "rateAppViewedDate").
  virtual void SetRatedApp(bool /*value*/) {}
  virtual int rateAppViewCount() { return 0; }
  virtual void SetRateAppViewCount(int /*value*/) {}
  virtual void SetRateAppViewDate(const DateTime& /*value*/) {}
  // The run's flag UserAccount.viewedRateAppPopup.
  virtual bool viewedRateAppPopup() { return false; }
  virtual void SetViewedRateAppPopup(bool /*value*/) {}
  virtual DateTime currentReminderDate() { return {}; }
  virtual DateTime lastReminderViewDate() { return {}; }
  virtual void SetLastReminderViewDate(const DateTime& /*value*/) {}
  virtual int overdueReminderViewCount() { return 0; }
  virtual void SetOverdueReminderViewCount(int /*value*/) {}
  // UserAccount.defaultBrushMode, the device layer's MotorMode as its number.
  virtual void SetDefaultBrushMode(int /*motorMode*/) {}
  virtual std::string user_id() { return {}; }
  virtual std::string fcmDeviceToken() { return {}; }
  // The target brushing time to the backends: the family client's UpdateTargetDuration
  // (UserAccount.apiConnect) and the grown-up client's UpdateBrushingTimer
  // (UserAccount.apiConnect_OVA). The answer goes to rFunction on rObj.
  virtual void UpdateTargetDuration(const std::string& /*user*/, platform::engine::GameObject* /*rObj*/,
                                    const std::string& /*rFunction*/) {}
  virtual void UpdateBrushingTimer(platform::engine::GameObject* /*rObj*/, const std::string& /*rFunction*/,
                                   int /*targetSeconds*/) {}
};

// nullptr restores the stand-in.
void InstallAccountSeam(std::shared_ptr<IAccountSeam> seam);
IAccountSeam& Account();

}  // namespace app
