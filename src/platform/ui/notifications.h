#pragma once
// Stand-in for the phone's local notifications. Notifications go to a channel registered by
// id; each has a title, a text, small and large icon names, a fire time in the phone's local
// time and an optional repeat interval. A scheduled notification counts as displayed once its
// fire time has passed on the platform clock (a ManualClock moves it); a repeating one is
// displayed again at every interval and stays scheduled. Like the phone's, the schedule
// belongs to the platform, not to the app: it outlives engines and scenes until cancelled or
// Reset(). Everything is recorded for tests. Safe to call from any thread.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/date_time.h"

namespace platform::ui {

enum class NotificationImportance { None = 0, Min = 1, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  NotificationImportance importance = NotificationImportance::Default;
  bool canBypassDnd = false;
  bool canShowBadge = true;
  bool enableLights = false;
  bool enableVibration = true;
  std::vector<long> vibrationPattern;
  int lockScreenVisibility = 0;  // 0 private, 1 public, -1 secret
};

struct LocalNotification {
  std::string title;
  std::string text;
  std::string smallIcon;
  std::string largeIcon;
  DateTime fireTime;  // local time (a UTC date-time is taken as that instant)
  std::optional<TimeSpan> repeatInterval;
};

struct ScheduledNotification {
  int id = 0;
  std::string channel;
  LocalNotification notification;
  DateTime nextFireTime;  // local
};

struct DisplayedNotification {
  int id = 0;
  std::string channel;
  LocalNotification notification;
  DateTime firedAt;  // local: the fire time it was shown for
};

class LocalNotifications {
 public:
  // Registers (or replaces) the channel with this id. An empty id is refused (logged).
  static bool RegisterChannel(const NotificationChannel& channel);
  static std::optional<NotificationChannel> Channel(const std::string& id);
  static std::vector<NotificationChannel> Channels();

  // Schedules on a registered channel; the id of the notification, or -1 (logged) for an
  // unknown channel. A fire time already past is displayed at the next look. A repeat interval
  // below one minute is taken as one minute, as the phone does.
  static int Schedule(const LocalNotification& notification, const std::string& channel_id);
  static void Cancel(int id);
  // Every notification still to come.
  static void CancelAllScheduled();
  // Every notification on display.
  static void CancelAllDisplayed();

  // Brings the schedule up to the clock, then lists.
  static std::vector<ScheduledNotification> Scheduled();
  static std::vector<DisplayedNotification> Displayed();
  // Every notification ever scheduled since the last Reset, in order (cancelled ones too).
  static std::vector<ScheduledNotification> History();
  // Forgets channels, schedule, display and history; ids start again at 1.
  static void Reset();
};

}  // namespace platform::ui
