/*
 * Checks that InstallScreenServices puts the real notification controller behind both seams: the
 * shell's adds it to an object, and the games' schedules through it.
 */
#include <gtest/gtest.h>

#include "app/screens/local_notification_controller.h"
#include "app/screens/screens_services.h"
#include "platform/ui/notifications.h"
#include "screens_fixture.h"

namespace screenstest {
namespace {

TEST_F(ScreensTest, TheShellAndTheGamesReachTheRealController) {
  app::InstallScreenServices();
  GameObject* boot = GameObject::Create("Boot");
  auto& seam = *app::Screens().localNotifications;
  EXPECT_FALSE(seam.HasController(*boot));
  ASSERT_NE(dynamic_cast<app::LocalNotificationController*>(seam.AddController(*boot)), nullptr);
  EXPECT_TRUE(seam.HasController(*boot));
  Frame();
  app::GamesScreens().SetPostGameNotifications("Mia", {30, 30, 30, 30});
  EXPECT_EQ(platform::ui::LocalNotifications::Scheduled().size(), 3u);
  // Both seams are global, so they are emptied before another test runs.
  app::SetGamesScreens(nullptr);
  app::InstallScreenSeams({});
}

}  // namespace
}  // namespace screenstest
