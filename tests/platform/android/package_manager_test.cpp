/*
 * Checks how an app launch is looked up and started through the package manager: the Linux version
 * knows no packages, while the fake works from a set the test installs. A query yields an intent,
 * which is then handed to StartActivity, and both steps are counted.
 */
#include "platform/android/package_manager.h"

#include <gtest/gtest.h>

namespace {

using platform::android::FakePackageManager;
using platform::android::LinuxPackageManager;
using platform::android::PackageManager;

TEST(PackageManager, LinuxHasNothingInstalled) {
  LinuxPackageManager pm;
  auto answer = pm.GetLaunchIntentForPackage("com.ondavi.kids");
  EXPECT_FALSE(answer.intent);
  // A package that is absent is a normal answer without an intent; failed is kept for a query that
  // itself broke.
  EXPECT_FALSE(answer.failed);
  platform::android::Intent intent;
  intent.package = "com.ondavi.kids";
  std::string error;
  EXPECT_FALSE(pm.StartActivity(intent, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(pm.Started().empty());
  EXPECT_EQ(pm.CallCount(PackageManager::kGetLaunchIntentForPackage), 1);
}

TEST(PackageManager, FakeAnswersItsInstalledSetAndRecordsStarts) {
  FakePackageManager pm;
  pm.Install("com.a");
  auto a = pm.GetLaunchIntentForPackage("com.a");
  ASSERT_TRUE(a.intent);
  EXPECT_EQ(a.intent->package, "com.a");
  EXPECT_EQ(a.intent->action, platform::android::Intent::kActionMain);
  EXPECT_FALSE(pm.GetLaunchIntentForPackage("com.b").intent);
  EXPECT_TRUE(pm.StartActivity(*a.intent));
  EXPECT_EQ(pm.Started(), std::vector<std::string>{"com.a"});

  pm.SetQueryFails(true);
  auto failed = pm.GetLaunchIntentForPackage("com.a");
  EXPECT_TRUE(failed.failed);
  EXPECT_FALSE(failed.intent);
  pm.SetQueryFails(false);

  pm.SetStartFails(true);
  EXPECT_FALSE(pm.StartActivity(*a.intent));
  // The intent was obtained while the package was installed, so the refusal below shows that the
  // start looks at the installed set again.
  pm.Uninstall("com.a");
  pm.SetStartFails(false);
  EXPECT_FALSE(pm.StartActivity(*a.intent));
  EXPECT_EQ(pm.Started(), std::vector<std::string>{"com.a"});
  // Counts the two refused starts as well, whereas Started lists just the successful one.
  EXPECT_EQ(pm.CallCount(PackageManager::kStartActivity), 3);
}

TEST(PackageManager, CurrentIsLinuxUntilOneIsSet) {
  // The slot is process-wide, so it is cleared first in case something else was set.
  PackageManager::SetCurrent(nullptr);
  EXPECT_NE(dynamic_cast<LinuxPackageManager*>(PackageManager::Current().get()), nullptr);
  auto fake = std::make_shared<FakePackageManager>();
  PackageManager::SetCurrent(fake);
  EXPECT_EQ(PackageManager::Current(), fake);
  PackageManager::SetCurrent(nullptr);
}

}  // namespace
