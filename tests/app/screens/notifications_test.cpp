/*
 * Checks the reminders that a finished game puts in the phone's notification schedule. Booting a
 * controller for one frame makes it the shared instance and registers the channel; a game is then
 * reported through the static SetPostGameNotifications. That call goes to the instance, drops what
 * earlier games scheduled or displayed, and adds reminders at 23, 72 and 144 hours, the last one
 * repeating. The later two texts depend on drawn option numbers, which a test can script. Results
 * are read back from LocalNotifications, and the fixture's clock is moved forward to make
 * reminders fire.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <deque>

#include "app/screens/local_notification_controller.h"
#include "screens_fixture.h"
#include "support/log_recorder.h"

namespace screenstest {
namespace {

using app::LocalNotificationController;
using platform::ui::DateTime;
using platform::ui::LocalNotifications;
using platform::ui::TimeSpan;

class NotificationsTest : public ScreensTest {
 protected:
  // The boot object with its controller, started.
  LocalNotificationController* Boot() {
    GameObject* boot = GameObject::Create("Boot");
    auto* c = boot->AddComponent<LocalNotificationController>();
    Frame();
    return c;
  }
  // Option numbers drawn from a script, with the bounds each draw asked for.
  void Script(LocalNotificationController* c, std::deque<int> draws) {
    // Replaces the random draw with a fixed list, used from the front. The list must hold at least
    // as many numbers as the test will cause to be drawn, since each draw takes one away. The
    // callback keeps a pointer to the fixture, so the controller must not draw after the fixture
    // is gone.
    script_ = std::move(draws);
    c->SetOptionDraw([this](int min, int max) {
      bounds.emplace_back(min, max);
      int n = script_.front();
      script_.pop_front();
      return n;
    });
  }
  static std::array<float, 4> Times() { return {30, 25, 40, 20}; }
  // Each scripted draw adds its bounds here, and they add up until a test clears them. The upper
  // bound is exclusive, so {1, 7} means 1 to 6.
  std::vector<std::pair<int, int>> bounds;

 private:
  std::deque<int> script_;
};

TEST_F(NotificationsTest, TwoGamesAnHourApartLeaveTheSecondGamesThreeReminders) {
  auto* c = Boot();
  LocalNotificationController::SetPostGameNotifications("Mia", Times());
  ASSERT_EQ(LocalNotifications::Scheduled().size(), 3u);
  clock->Advance(std::chrono::hours(1));
  const DateTime second = DateTime::Now();  // local: 03:00 on the phone two hours east
  EXPECT_EQ(second.Hour(), 3);
  LocalNotificationController::SetPostGameNotifications("Leo", {10, 20, 30, 40});
  EXPECT_EQ(c->playerName, "Leo");
  EXPECT_EQ(c->playerBrushTimes, (std::array<float, 4>{10, 20, 30, 40}));
  // The names follow the side numbers that GetWeakest and GetStrongest return, 0 left to 3 up, and
  // not the order of playerBrushTimes, which is up, down, left, right.
  EXPECT_EQ(c->sideNames,
            (std::array<std::string, 4>{"_BrushingSide_OuterLeft", "_BrushingSide_OuterRight",
                                        "_BrushingSide_InnerBottom", "_BrushingSide_InnerTop"}));

  const auto pending = LocalNotifications::Scheduled();
  ASSERT_EQ(pending.size(), 3u);
  const double hours[3] = {23, 72, 144};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& n = pending[i];
    EXPECT_GT(n.id, 3);  // the first game's three are gone
    EXPECT_EQ(n.channel, "mainChannel");
    EXPECT_EQ(n.notification.title, "_Notifications_Alert_Title");
    EXPECT_EQ(n.notification.smallIcon, "notification_icon_0");
    EXPECT_EQ(n.notification.largeIcon, "");
    EXPECT_EQ(n.notification.fireTime, second.AddHours(hours[i]));
    EXPECT_EQ(n.notification.repeatInterval.has_value(), i == 2);
  }
  EXPECT_EQ(*pending[2].notification.repeatInterval, TimeSpan::FromHours(72));
  EXPECT_EQ(pending[0].notification.text, "_Notifications_ReturnMessage_WashHands");

  // Without another game the last one keeps coming back every 72 hours.
  clock->Advance(std::chrono::hours(144 + 72));
  const auto shown = LocalNotifications::Displayed();
  // Within 216 hours the reminders at 23, 72 and 144 fire once each, and the last again at 144 +
  // 72 = 216, which makes four. The two that do not repeat leave the schedule, so one entry
  // remains, next due at 216 + 72 = 288.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[2].firedAt, second.AddHours(144));
  EXPECT_EQ(shown[3].firedAt, second.AddHours(216));
  ASSERT_EQ(LocalNotifications::Scheduled().size(), 1u);
  EXPECT_EQ(LocalNotifications::Scheduled()[0].nextFireTime, second.AddHours(288));

  // The next game clears what is on display too.
  LocalNotificationController::SetPostGameNotifications("Leo", Times());
  EXPECT_TRUE(LocalNotifications::Displayed().empty());
  EXPECT_EQ(LocalNotifications::Scheduled().size(), 3u);
}

TEST_F(NotificationsTest, EachOptionNumberPicksItsPrefixAndKeyAndTheDrawsAreIndependent) {
  auto* c = Boot();
  struct Case {
    int third, sixth;
    const char* thirdPrefix;
    const char* sixthPrefix;
  };
  // The third-day numbers go up while the sixth-day numbers go down, so the two differ in every
  // case. A draw shared between the messages, or taken in the wrong order, would show.
  const Case cases[] = {{1, 6, " 😷 ", " 💯 "}, {2, 5, " 👅 ", " 😃 "},     {3, 4, " 👍 ", " 📊 "},
                        {4, 3, " 🚀 ", " 💊 "}, {5, 2, " 🍕 🍔 🍟 ", " 📈 "}, {6, 1, " 👆 ", " 😷 "}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.third);
    bounds.clear();
    Script(c, {k.third, k.sixth});
    LocalNotificationController::SetPostGameNotifications("Mia", Times());
    const auto pending = LocalNotifications::Scheduled();
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(pending[0].notification.text, "_Notifications_ReturnMessage_WashHands");
    EXPECT_EQ(pending[1].notification.text, std::string(k.thirdPrefix) +
                                                "_Notifications_ThirdDayMessage_Short_Option_" +
                                                std::to_string(k.third));
    EXPECT_EQ(
        pending[2].notification.text,
        std::string(k.sixthPrefix) + "_Notifications_SixthDayMessage_Option_" + std::to_string(k.sixth));
    // Two draws per game, each of 1 to 6.
    EXPECT_EQ(bounds, (std::vector<std::pair<int, int>>{{1, 7}, {1, 7}}));
  }
}

TEST_F(NotificationsTest, UnscriptedDrawsCoverAllSixOptionsOverManyGames) {
  auto* c = Boot();
  // A fixed seed makes the run repeatable. With even draws, the chance that one of the six options
  // fails to turn up in 200 games is about 1 in 10 to the 15th, so a smaller set points to a wrong
  // range.
  c->rnd->Seed(7);
  std::set<std::string> thirds, sixths;
  for (int i = 0; i < 200; ++i) {
    LocalNotificationController::SetPostGameNotifications("Mia", Times());
    const auto pending = LocalNotifications::Scheduled();
    // Each game replaces the previous three reminders, so index 1 is the third-day text and index
    // 2 the sixth-day text every time.
    thirds.insert(pending[1].notification.text);
    sixths.insert(pending[2].notification.text);
  }
  EXPECT_EQ(thirds.size(), 6u);
  EXPECT_EQ(sixths.size(), 6u);
}

TEST_F(NotificationsTest, AmazonDevicesGetTheKeysWithoutEmoji) {
  shell->kindle = true;
  auto* c = Boot();
  // Used in order: 5 and 2 by the game, 3 by the third-day builder, 4 by the first-time builder,
  // and the last 2 by ScheduleFirstTimeMessages.
  Script(c, {5, 2, 3, 4, 2});
  LocalNotificationController::SetPostGameNotifications("Mia", Times());
  const auto pending = LocalNotifications::Scheduled();
  EXPECT_EQ(pending[1].notification.text, "_Notifications_ThirdDayMessage_Short_Option_5");
  EXPECT_EQ(pending[2].notification.text, "_Notifications_SixthDayMessage_Option_2");
  // The unused builders follow the same rule.
  EXPECT_EQ(c->buildThirdDayMessage(), "_Notifications_ThirdDayMessage_Option_3");
  EXPECT_EQ(c->buildFirstTimeMessage(), "_Notifications_FirstTimeMessage_Option_4");
  c->ScheduleFirstTimeMessages();
  EXPECT_EQ(LocalNotifications::Scheduled().back().notification.text,
            "_Notifications_FirstTimeMessage_Short_Option_2");
}

TEST_F(NotificationsTest, TheBuildersNothingCallsAsGiven) {
  auto* c = Boot();
  Script(c, {3, 7, 5, 2});
  EXPECT_EQ(c->buildFirstTimeMessage(), " 😜 _Notifications_FirstTimeMessage_Option_3");
  EXPECT_EQ(c->buildFirstTimeMessage(), " 🙊 _Notifications_FirstTimeMessage_Option_7");
  EXPECT_EQ(c->buildThirdDayMessage(), " 🍕 🍔 🍟 _Notifications_ThirdDayMessage_Option_5");
  // The two next-day builders give the same text and take no number from the script; the four
  // bounds checked at the end belong to the other calls.
  EXPECT_EQ(c->buildNextDayMessage(), c->buildShortNextDayMessage());
  const DateTime now = DateTime::Now();
  c->ScheduleFirstTimeMessages();
  const auto pending = LocalNotifications::Scheduled();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].notification.text, " 🙉 _Notifications_FirstTimeMessage_Short_Option_2");
  EXPECT_EQ(pending[0].notification.fireTime, now.AddHours(23));
  EXPECT_FALSE(pending[0].notification.repeatInterval);
  EXPECT_EQ(bounds, (std::vector<std::pair<int, int>>{{1, 8}, {1, 8}, {1, 7}, {1, 6}}));
}

TEST_F(NotificationsTest, TheFirstControllerRegistersTheChannelOnce) {
  auto* first = Boot();
  EXPECT_EQ(LocalNotificationController::instance, first);
  const auto channel = LocalNotifications::Channel("mainChannel");
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->name, "Main Channel");
  EXPECT_EQ(channel->description, "General Ondavi Notifications");
  EXPECT_EQ(channel->importance, platform::ui::NotificationImportance::High);
  EXPECT_FALSE(channel->canBypassDnd);
  EXPECT_FALSE(channel->canShowBadge);
  EXPECT_FALSE(channel->enableLights);
  EXPECT_FALSE(channel->enableVibration);
  EXPECT_TRUE(channel->vibrationPattern.empty());
  EXPECT_EQ(channel->lockScreenVisibility, 0);
  EXPECT_EQ(LocalNotifications::Channels().size(), 1u);

  // A second controller leaves the first registered and registers nothing.
  LocalNotifications::Reset();
  // The reset has emptied the channel list, so a channel appearing after this would have to come
  // from the second controller.
  auto* second = GameObject::Create("Other")->AddComponent<LocalNotificationController>();
  Frame();
  EXPECT_EQ(LocalNotificationController::instance, first);
  EXPECT_TRUE(LocalNotifications::Channels().empty());

  // Once the first goes, instance is clear; games then schedule nothing.
  DestroyImmediate(first->gameObject());
  // The second controller is still alive here, but it does not take over as instance.
  EXPECT_EQ(LocalNotificationController::instance, nullptr);
  (void)second;
}

TEST_F(NotificationsTest, WithoutAControllerAGameSchedulesNothingAndWarns) {
  testing_support::LogRecorder log("App.LocalNotificationController");
  ASSERT_EQ(LocalNotificationController::instance, nullptr);
  LocalNotificationController::SetPostGameNotifications("Mia", Times());
  EXPECT_TRUE(LocalNotifications::History().empty());
  EXPECT_EQ(log.Count(Ondavi::LogLevel::Warn,
                      "No notification controller is registered; no reminders were scheduled."),
            1);
}

TEST_F(NotificationsTest, EachScheduledReminderIsLogged) {
  testing_support::LogRecorder log("App.LocalNotificationController");
  // The recorder has to exist first, because the channel message is logged while the controller
  // boots.
  auto* c = Boot();
  EXPECT_EQ(log.Count("Registered the notification channel mainChannel."), 1);
  Script(c, {1, 1});
  LocalNotificationController::SetPostGameNotifications("Mia", Times());
  auto events = log.Events();
  // One channel message and three reminders. The first is then removed so that index i matches
  // reminder i.
  ASSERT_EQ(events.size(), 4u);
  events.erase(events.begin());
  EXPECT_THAT(events[0].message, testing::HasSubstr("in 23 h: _Notifications_ReturnMessage_WashHands"));
  EXPECT_THAT(events[2].message, testing::HasSubstr("in 144 h:"));
}

TEST_F(NotificationsTest, WeakestAndStrongestSides) {
  LocalNotificationController c;  // not on an object: the builders only read its times
  struct Case {
    std::array<float, 4> upDownLeftRight;
    int weakest, strongest;
  };
  // Sides: 0 left, 1 right, 2 down, 3 up; ties go to the first in that order.
  const Case cases[] = {
      {{10, 20, 30, 40}, 3, 1},                        // up least, right most
      {{40, 30, 20, 10}, 1, 3}, {{5, 5, 5, 5}, 0, 0},  // all equal: left both ways
      {{1, 2, 1, 9}, 0, 1},                            // left and up tie for least: left
      {{9, 9, 1, 1}, 0, 2},                            // down and up tie for most: down
      {{0, 3, 3, 0}, 1, 0},  // right and up tie for least: right; left and down most: left
  };
  for (const Case& k : cases) {
    // The input order is up, down, left, right, while the result numbers run left, right, down,
    // up. For {1, 2, 1, 9} that means left 1, right 9, down 2, up 1: left and up share the least,
    // so left (0) is weakest, and right (1) is strongest.
    c.playerBrushTimes = k.upDownLeftRight;
    EXPECT_EQ(c.GetWeakest(), k.weakest) << k.upDownLeftRight[0] << " " << k.upDownLeftRight[1];
    EXPECT_EQ(c.GetStrongest(), k.strongest) << k.upDownLeftRight[0] << " " << k.upDownLeftRight[1];
  }
}

}  // namespace
}  // namespace screenstest
