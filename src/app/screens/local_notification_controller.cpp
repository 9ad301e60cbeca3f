/*
 * Turns the end of a game into a fresh set of pending reminders. The static entry point finds the
 * registered controller, stores the game's data in it, clears the old notifications and runs three
 * schedule methods. Those methods get a text from a build method and hand it with a delay to Post,
 * which stamps the fire time and passes it to the platform. Most texts join an emoji prefix to a
 * localised string, both picked by one drawn option number. Texts are looked up when scheduled, so
 * a pending reminder keeps the language of that moment.
 */
#include "app/screens/local_notification_controller.h"

#include "app/games/games_shell_seam.h"
#include "device/core/ov_log.h"

namespace app {

namespace {

const Ondavi::Logger logger{"App.LocalNotificationController"};

using platform::ui::DateTime;
using platform::ui::LocalNotification;
using platform::ui::LocalNotifications;
using platform::ui::TimeSpan;

// Prefixes by option number, 1-based; "" outside the table.
template <std::size_t N>
std::string Pick(const std::array<const char*, N>& table, int n) {
  // Option numbers start at 1: with six entries, 6 reads index 5, while 0 or 7 gives an empty
  // prefix instead of reading outside the table.
  if (n < 1 || n > static_cast<int>(N)) return "";
  if (GamesShell().isKindle()) return "";
  return table[static_cast<std::size_t>(n - 1)];
}

// A table's length has to match the range drawn for it. Draw(1, 7) yields 1 to 6 for these six
// entries; a wider range would leave the extra texts without a prefix.
constexpr std::array<const char*, 6> kThirdDay = {" 😷 ", " 👅 ", " 👍 ", " 🚀 ", " 🍕 🍔 🍟 ", " 👆 "};
constexpr std::array<const char*, 6> kSixthDay = {" 😷 ", " 📈 ", " 💊 ", " 📊 ", " 😃 ", " 💯 "};
constexpr std::array<const char*, 5> kFirstTimeShort = {" 😃 ", " 🙉 ", " 😄 ", " 🏆 ", " 🙊 "};
constexpr std::array<const char*, 7> kFirstTime = {" 😃 ", " 🙉 ", " 😜 ", " 😄 ", " 🏆 ", " 💯 ", " 🙊 "};

}  // namespace

platform::ui::NotificationChannel LocalNotificationController::MainChannel() {
  platform::ui::NotificationChannel c;
  c.id = ChannelId;
  c.name = ChannelName;
  c.description = ChannelDescription;
  c.importance = platform::ui::NotificationImportance::High;
  c.canBypassDnd = false;
  c.canShowBadge = false;
  c.enableLights = false;
  c.enableVibration = false;
  c.vibrationPattern = {};
  c.lockScreenVisibility = 0;
  return c;
}

void LocalNotificationController::Start() {
  // The check keeps the first controller in charge, so a later one neither takes over the pointer
  // nor registers the channel again.
  if (instance) return;  // another controller is registered already
  instance = this;
  playerBrushTimes = {0, 0, 0, 0};
  if (LocalNotifications::RegisterChannel(MainChannel()))
    logger.Info("Registered the notification channel {0}.", ChannelId);
}

LocalNotificationController::~LocalNotificationController() {
  // A controller that did not get registered must leave the pointer of the registered one alone
  // when it goes.
  if (instance == this) instance = nullptr;
}

void LocalNotificationController::SetPostGameNotifications(const std::string& player,
                                                           const std::array<float, 4>& brushTimes) {
  LocalNotificationController* self = instance;
  if (!self) {
    logger.Warn(Ondavi::LogContext().Add("player", player),
                "No notification controller is registered; no reminders were scheduled.");
    return;
  }
  self->playerName = player;
  self->playerBrushTimes = brushTimes;
  // The names are looked up again on each call, so they follow the language in use after this
  // game.
  self->sideNames = {Text("_BrushingSide_OuterLeft"), Text("_BrushingSide_OuterRight"),
                     Text("_BrushingSide_InnerBottom"), Text("_BrushingSide_InnerTop")};
  // Cancelling has to come before the three schedule calls, because it drops every pending
  // notification and would take the new ones with it.
  self->ResetNotifications();
  self->ScheduleNextDayMessages();
  self->ScheduleThirdDayMessages();
  self->ScheduleSixDayMessages();
}

void LocalNotificationController::ResetNotifications() {
  LocalNotifications::CancelAllScheduled();
  LocalNotifications::CancelAllDisplayed();
}

void LocalNotificationController::ScheduleNextDayMessages() {
  Post(buildShortNextDayMessage(), NextDayHours);
}

void LocalNotificationController::ScheduleThirdDayMessages() {
  Post(buildShortThirdDayMessage(), ThirdDayHours);
}

void LocalNotificationController::ScheduleSixDayMessages() {
  // The third argument makes this one repeat: it is due after 144 hours, then after 216, 288 and
  // so on, until a reset cancels it.
  Post(buildSixthDayMessage(), SixthDayHours, SixthDayRepeatHours);
}

void LocalNotificationController::ScheduleFirstTimeMessages() {
  // The upper bound is exclusive, so this draws 1 to 5. The same number picks prefix and text,
  // which keeps each emoji with its own message: 3 takes the third prefix and the key ending in 3.
  const int n = Draw(1, 6);
  Post(FirstTimeShortPrefix(n) + Text("_Notifications_FirstTimeMessage_Short_Option_" + std::to_string(n)),
       NextDayHours);
}

std::string LocalNotificationController::buildShortNextDayMessage() {
  return Text("_Notifications_ReturnMessage_WashHands");
}

std::string LocalNotificationController::buildNextDayMessage() { return buildShortNextDayMessage(); }

std::string LocalNotificationController::buildShortThirdDayMessage() {
  const int n = Draw(1, 7);
  return ThirdDayPrefix(n) + Text("_Notifications_ThirdDayMessage_Short_Option_" + std::to_string(n));
}

std::string LocalNotificationController::buildThirdDayMessage() {
  const int n = Draw(1, 7);
  return ThirdDayPrefix(n) + Text("_Notifications_ThirdDayMessage_Option_" + std::to_string(n));
}

std::string LocalNotificationController::buildSixthDayMessage() {
  const int n = Draw(1, 7);
  return SixthDayPrefix(n) + Text("_Notifications_SixthDayMessage_Option_" + std::to_string(n));
}

std::string LocalNotificationController::buildFirstTimeMessage() {
  const int n = Draw(1, 8);
  return FirstTimePrefix(n) + Text("_Notifications_FirstTimeMessage_Option_" + std::to_string(n));
}

int LocalNotificationController::GetWeakest() const {
  // Side order 0 left, 1 right, 2 down, 3 up; the times are kept up, down, left, right.
  const float t[4] = {playerBrushTimes[2], playerBrushTimes[3], playerBrushTimes[1], playerBrushTimes[0]};
  // With stored times {30, 20, 25, 40}, t becomes {25, 40, 20, 30} and the result is 2, down. The
  // strict comparison keeps the earlier side on a tie, so four equal times give 0.
  int side = 0;
  for (int i = 1; i < 4; ++i)
    if (t[i] < t[side]) side = i;
  return side;
}

int LocalNotificationController::GetStrongest() const {
  const float t[4] = {playerBrushTimes[2], playerBrushTimes[3], playerBrushTimes[1], playerBrushTimes[0]};
  // The same reordering as in GetWeakest, so both return side numbers that can be compared. Stored
  // times {30, 20, 25, 40} give 1, right.
  int side = 0;
  for (int i = 1; i < 4; ++i)
    if (t[i] > t[side]) side = i;
  return side;
}

std::string LocalNotificationController::ThirdDayPrefix(int n) { return Pick(kThirdDay, n); }
std::string LocalNotificationController::SixthDayPrefix(int n) { return Pick(kSixthDay, n); }
std::string LocalNotificationController::FirstTimeShortPrefix(int n) { return Pick(kFirstTimeShort, n); }
std::string LocalNotificationController::FirstTimePrefix(int n) { return Pick(kFirstTime, n); }

int LocalNotificationController::Draw(int min, int maxExclusive) {
  // An injected draw function takes precedence, and the random source is then not touched.
  // Otherwise the source is created again if it has been released.
  if (draw_) return draw_(min, maxExclusive);
  if (!rnd) rnd = std::make_unique<platform::ui::RandomSource>();
  return rnd->Next(min, maxExclusive);
}

void LocalNotificationController::Post(const std::string& text, double hours, double repeatHours) {
  LocalNotification n;
  n.title = Text(TitleKey);
  n.text = text;
  n.smallIcon = SmallIcon;
  n.fireTime = DateTime::Now().AddHours(hours);
  // Without a positive repeat time the interval stays unset, which leaves the notification a
  // single one.
  if (repeatHours > 0) n.repeatInterval = TimeSpan::FromHours(repeatHours);
  const int id = LocalNotifications::Schedule(n, ChannelId);
  logger.Info(Ondavi::LogContext()
                  .Add("id", id)
                  .Add("fireTime", n.fireTime.ToString("yyyy-MM-ddTHH:mm:ss"))
                  .Add("repeatHours", repeatHours),
              "Scheduled notification {0} in {1} h: {2}", id, hours, text);
}

std::string LocalNotificationController::Text(const std::string& key) {
  return GamesShell().GetCommonLocalization(key, -1);
}

}  // namespace app
