/*
 * Tests local notifications against a hand-driven clock, so days of waiting pass in one call. Each
 * test schedules notifications relative to the current local time, advances the clock, then
 * compares the scheduled and displayed lists. Clock, time zone and notification store are reached
 * through static calls, so the fixture sets them up before each test and clears them afterwards.
 */
#include "platform/ui/notifications.h"

#include <gmock/gmock.h>

#include <chrono>
#include <memory>

#include "platform/tasks/clock.h"
#include "platform/ui/date_time.h"

namespace ui_anim_test {
namespace {

using namespace platform::ui;
using std::chrono::hours;

class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();  // 2026-01-01 00:00 UTC
    platform::Clock::SetDefault(clock);
    // The offset is in minutes, so midnight UTC reads as 02:00 in the expectations.
    TimeZone::SetLocal(TimeZone::FromRules("Test/PlusTwo", 120));
    LocalNotifications::Reset();
    NotificationChannel main;
    main.id = "mainChannel";
    main.name = "Main Channel";
    main.description = "General Notifications";
    main.importance = NotificationImportance::High;
    main.canShowBadge = false;
    main.enableVibration = false;
    // A fatal failure here makes GoogleTest skip the test body, which could not schedule anything
    // without this channel.
    ASSERT_TRUE(LocalNotifications::RegisterChannel(main));
  }
  void TearDown() override {
    LocalNotifications::Reset();
    TimeZone::SetLocal(nullptr);
    platform::Clock::SetDefault(nullptr);
  }
  // The fire time is fixed when this is called, so call it after any clock advance it should count
  // from. Negative hours give a time already past.
  static LocalNotification In(double hours_ahead, const char* text, std::optional<TimeSpan> repeat = {}) {
    LocalNotification n;
    n.title = "Time to brush";
    n.text = text;
    n.smallIcon = "notification_icon_0";
    n.fireTime = DateTime::Now().AddHours(hours_ahead);
    n.repeatInterval = repeat;
    return n;
  }
  // The same object is installed as the default clock, so advancing it moves the time the
  // notifications see.
  std::shared_ptr<platform::ManualClock> clock;
};

TEST_F(NotificationsTest, ScheduledFiredRepeatedAndCancelled) {
  EXPECT_EQ(DateTime::Now(), DateTime(2026, 1, 1, 2, 0, 0));  // local time of the phone
  int a = LocalNotifications::Schedule(In(23, "next day"), "mainChannel");
  int b = LocalNotifications::Schedule(In(72, "third day"), "mainChannel");
  int c = LocalNotifications::Schedule(In(144, "sixth day", TimeSpan::FromHours(72)), "mainChannel");
  EXPECT_THAT((std::vector<int>{a, b, c}), ::testing::ElementsAre(1, 2, 3));
  ASSERT_EQ(LocalNotifications::Scheduled().size(), 3u);
  // 02:00 plus 23 hours is 01:00 on the next day.
  EXPECT_EQ(LocalNotifications::Scheduled()[0].nextFireTime, DateTime(2026, 1, 2, 1, 0, 0));
  EXPECT_TRUE(LocalNotifications::Displayed().empty());

  // Stops one second short of the fire time, so the next advance lands exactly on it and shows
  // that the due moment itself counts.
  clock->Advance(hours(23) - std::chrono::seconds(1));
  EXPECT_TRUE(LocalNotifications::Displayed().empty());
  clock->Advance(std::chrono::seconds(1));
  auto shown = LocalNotifications::Displayed();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, a);
  EXPECT_EQ(shown[0].notification.text, "next day");
  EXPECT_EQ(shown[0].channel, "mainChannel");
  // A notification without a repeat leaves the schedule once it has fired.
  EXPECT_EQ(LocalNotifications::Scheduled().size(), 2u);

  // Clears what is shown and leaves the two pending entries alone; they still fire below.
  LocalNotifications::CancelAllDisplayed();
  EXPECT_TRUE(LocalNotifications::Displayed().empty());

  // The second notification is due at 72 h and the third at 144 h and 216 h. Its next repeat, at
  // 288 h, is one hour away.
  clock->Advance(hours(287 - 23));  // 287 h: third day, sixth day and one repeat
  shown = LocalNotifications::Displayed();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].id, b);
  EXPECT_EQ(shown[1].id, c);
  EXPECT_EQ(shown[2].id, c);
  EXPECT_EQ(shown[2].firedAt, DateTime(2026, 1, 10, 2, 0, 0));  // 216 h after the start
  auto left = LocalNotifications::Scheduled();
  ASSERT_EQ(left.size(), 1u);  // the repeating one stays
  EXPECT_EQ(left[0].nextFireTime, DateTime(2026, 1, 13, 2, 0, 0));

  LocalNotifications::CancelAllScheduled();
  EXPECT_TRUE(LocalNotifications::Scheduled().empty());
  clock->Advance(hours(500));
  // What is already displayed survives cancelling the schedule, and the 500 hours add nothing to
  // it.
  EXPECT_EQ(LocalNotifications::Displayed().size(), 3u);
  EXPECT_EQ(LocalNotifications::History().size(), 3u);
}

// Each round clears the previous schedule, and five hours is too short for anything to fire in
// between.
TEST_F(NotificationsTest, ReplacingTheScheduleAfterEachGame) {
  for (int game = 0; game < 2; ++game) {
    LocalNotifications::CancelAllScheduled();
    LocalNotifications::CancelAllDisplayed();
    LocalNotifications::Schedule(In(23, "a"), "mainChannel");
    LocalNotifications::Schedule(In(72, "b"), "mainChannel");
    LocalNotifications::Schedule(In(144, "c", TimeSpan::FromHours(72)), "mainChannel");
    clock->Advance(hours(5));
  }
  auto pending = LocalNotifications::Scheduled();
  ASSERT_EQ(pending.size(), 3u);
  // The second round was scheduled at 07:00, after one advance of five hours.
  EXPECT_EQ(pending[0].nextFireTime, DateTime(2026, 1, 1, 2 + 5, 0, 0).AddHours(23));
  // Cancelling does not restart the numbering: the first round used 1 to 3.
  EXPECT_EQ(pending[0].id, 4);
}

TEST_F(NotificationsTest, UnknownChannelsAndPastTimes) {
  EXPECT_EQ(LocalNotifications::Schedule(In(1, "x"), "other"), -1);
  EXPECT_FALSE(LocalNotifications::RegisterChannel(NotificationChannel{}));
  auto ch = LocalNotifications::Channel("mainChannel");
  ASSERT_TRUE(ch);
  EXPECT_EQ(ch->importance, NotificationImportance::High);
  EXPECT_EQ(LocalNotifications::Channels().size(), 1u);

  int id = LocalNotifications::Schedule(In(-1, "late"), "mainChannel");  // already due
  // An overdue notification is displayed without the clock moving.
  EXPECT_EQ(LocalNotifications::Displayed().size(), 1u);
  // Cancelling by id also removes a notification that is already displayed.
  LocalNotifications::Cancel(id);
  EXPECT_TRUE(LocalNotifications::Displayed().empty());

  // A far jump does not show a repeating notification thousands of times.
  LocalNotifications::Schedule(In(1, "tick", TimeSpan::FromSeconds(1)), "mainChannel");  // held to a minute
  clock->Advance(hours(24 * 365));
  auto shown = LocalNotifications::Displayed();
  // A year holds 525,600 minutes, so the catch-up must be capped well below one entry per repeat.
  EXPECT_LE(shown.size(), 1001u);
  ASSERT_EQ(LocalNotifications::Scheduled().size(), 1u);
  // The next fire time must have moved past the present, not stopped somewhere in the skipped
  // backlog.
  EXPECT_GT(LocalNotifications::Scheduled()[0].nextFireTime, DateTime::Now());
}

}  // namespace
}  // namespace ui_anim_test
