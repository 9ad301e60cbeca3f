#include "platform/ui/notifications.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace platform::ui {

namespace {

struct State {
  std::mutex mutex;
  std::vector<NotificationChannel> channels;
  std::vector<ScheduledNotification> scheduled;
  std::vector<DisplayedNotification> displayed;
  std::vector<ScheduledNotification> history;
  int next_id = 1;
};

State& S() {
  static State s;
  return s;
}

// Local wall time of the notification's fire time.
DateTime LocalFire(const DateTime& t) {
  return t.Kind() == DateTimeKind::Utc ? t.ToLocalTime() : DateTime(t.Ticks(), DateTimeKind::Local);
}

// Moves every due notification to the display. Caller holds the mutex.
void CatchUp(State& s) {
  // Compare instants, so that a change of the zone's offset does not shift a fire time.
  DateTime now = DateTime::UtcNow();
  for (auto it = s.scheduled.begin(); it != s.scheduled.end();) {
    bool keep = true;
    // A repeating notification shows once per interval passed; a bounded loop, in case the
    // clock jumped far ahead.
    // Repeats count real time (UTC instants), as the phone's alarms do.
    const DateTime first = it->nextFireTime.ToUniversalTime();
    DateTime next = first;
    for (int shown = 0; next <= now; ++shown) {
      s.displayed.push_back({it->id, it->channel, it->notification, next.ToLocalTime()});
      if (!it->notification.repeatInterval) {
        keep = false;
        break;
      }
      auto interval = it->notification.repeatInterval->Ticks();
      if (shown >= 1000) {
        // The clock jumped far ahead: skip to the next time to come.
        next = next.AddTicks(((now - next).Ticks() / interval + 1) * interval);
        break;
      }
      next = next.AddTicks(interval);
    }
    if (keep && next != first) it->nextFireTime = next.ToLocalTime();
    it = keep ? it + 1 : s.scheduled.erase(it);
  }
}

}  // namespace

bool LocalNotifications::RegisterChannel(const NotificationChannel& channel) {
  if (channel.id.empty()) {
    spdlog::warn("A notification channel without an id was refused.");
    return false;
  }
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (auto& c : s.channels)
    if (c.id == channel.id) {
      c = channel;
      return true;
    }
  s.channels.push_back(channel);
  return true;
}

std::optional<NotificationChannel> LocalNotifications::Channel(const std::string& id) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (auto& c : s.channels)
    if (c.id == id) return c;
  return std::nullopt;
}

std::vector<NotificationChannel> LocalNotifications::Channels() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.channels;
}

int LocalNotifications::Schedule(const LocalNotification& notification, const std::string& channel_id) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  bool known = std::any_of(s.channels.begin(), s.channels.end(), [&](auto& c) { return c.id == channel_id; });
  if (!known) {
    spdlog::warn("Notification '{}' was not scheduled: the channel '{}' is not registered.",
                 notification.title, channel_id);
    return -1;
  }
  ScheduledNotification n;
  n.id = s.next_id++;
  n.channel = channel_id;
  n.notification = notification;
  if (n.notification.repeatInterval && n.notification.repeatInterval->Ticks() < TimeSpan::TicksPerMinute)
    n.notification.repeatInterval = TimeSpan(TimeSpan::TicksPerMinute);
  n.nextFireTime = LocalFire(notification.fireTime);
  s.scheduled.push_back(n);
  s.history.push_back(n);
  return n.id;
}

void LocalNotifications::Cancel(int id) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.scheduled, [id](auto& n) { return n.id == id; });
  std::erase_if(s.displayed, [id](auto& n) { return n.id == id; });
}

void LocalNotifications::CancelAllScheduled() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  CatchUp(s);  // what was due is on display already
  s.scheduled.clear();
}

void LocalNotifications::CancelAllDisplayed() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  CatchUp(s);
  s.displayed.clear();
}

std::vector<ScheduledNotification> LocalNotifications::Scheduled() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  CatchUp(s);
  return s.scheduled;
}

std::vector<DisplayedNotification> LocalNotifications::Displayed() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  CatchUp(s);
  return s.displayed;
}

std::vector<ScheduledNotification> LocalNotifications::History() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.history;
}

void LocalNotifications::Reset() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.channels.clear();
  s.scheduled.clear();
  s.displayed.clear();
  s.history.clear();
  s.next_id = 1;
}

}  // namespace platform::ui
