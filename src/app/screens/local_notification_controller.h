#pragma once
// LocalNotificationController: the app's reminders to come back and brush. A component on the
// persistent boot object (the boot object adds it at start-up); it owns the app's one
// notification channel and, after every game, replaces all pending reminders with three:
// one 23 hours later, one 72 hours later, and one 144 hours later that then repeats every
// 72 hours until the next game.
//
// The notifications themselves belong to the platform's local-notification facility
// (platform::ui::LocalNotifications): they outlive the app. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/object.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/notifications.h"

namespace app {

class LocalNotificationController : public platform::engine::Behaviour {
 public:
  // The app's one channel.
  static inline const std::string ChannelId = "mainChannel";
  static inline const std::string ChannelName = "Main Channel";
  static inline const std::string ChannelDescription = "General Ondavi Notifications";
  static inline const std::string SmallIcon = "notification_icon_0";
  static inline const std::string TitleKey = "_Notifications_Alert_Title";
  // Delays of the post-game schedule, in hours.
  static constexpr double NextDayHours = 23;
  static constexpr double ThirdDayHours = 72;
  static constexpr double SixthDayHours = 144;
  static constexpr double SixthDayRepeatHours = 72;

  // The one controller: the first that started; cleared when it goes.
  static inline LocalNotificationController* instance = nullptr;

  // The profile name handed in by the last game ("" at first).
  std::string playerName;
  // Localised side names: outer left, outer right, inner bottom, inner top.
  std::array<std::string, 4> sideNames;
  // The side seconds handed in by the last game: up, down, left, right.
  std::array<float, 4> playerBrushTimes{0, 0, 0, 0};
  // Draws the option numbers of the message texts; seeded from the clock.
  std::unique_ptr<platform::ui::RandomSource> rnd = std::make_unique<platform::ui::RandomSource>();

  // After a game: keeps the player and times, refreshes the side names, cancels every
  // notification of the app and schedules the three reminders. Without a registered
  // controller nothing is scheduled (a warning is logged).
  static void SetPostGameNotifications(const std::string& player, const std::array<float, 4>& brushTimes);

  // Cancels every scheduled and every displayed notification of the app.
  void ResetNotifications();
  void ScheduleNextDayMessages();
  void ScheduleThirdDayMessages();
  void ScheduleSixDayMessages();
  // One reminder 23 h ahead with one of five first-time texts (not used by the schedule).
  void ScheduleFirstTimeMessages();

  std::string buildShortNextDayMessage();
  std::string buildShortThirdDayMessage();
  std::string buildSixthDayMessage();
  // The long variants (not used by the schedule).
  std::string buildNextDayMessage();
  std::string buildThirdDayMessage();
  std::string buildFirstTimeMessage();

  // The side with the smallest / largest time: 0 left, 1 right, 2 down, 3 up; ties go to the
  // first in that order.
  int GetWeakest() const;
  int GetStrongest() const;

  // Does nothing (the phone clears the badge itself).
  void ResetAppBadgeIcon() {}

  // The channel as the controller registers it.
  static platform::ui::NotificationChannel MainChannel();

  // The emoji put before a text (empty on Amazon devices, whose launchers show no emoji).
  static std::string ThirdDayPrefix(int n);
  static std::string SixthDayPrefix(int n);
  static std::string FirstTimeShortPrefix(int n);
  static std::string FirstTimePrefix(int n);

  // Test support: option numbers come from `draw(min, maxExclusive)` instead of `rnd`
  // while set.
  void SetOptionDraw(std::function<int(int, int)> draw) { draw_ = std::move(draw); }

  ~LocalNotificationController() override;

 protected:
  void Start() override;

 private:
  // A whole number from min up to but not including max.
  int Draw(int min, int maxExclusive);
  // Schedules one notification `hours` from now on the main channel.
  void Post(const std::string& text, double hours, double repeatHours = 0);
  static std::string Text(const std::string& key);

  std::function<int(int, int)> draw_;
};

}  // namespace app
