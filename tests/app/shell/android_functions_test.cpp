// The Android settings pages: each opener's intent and its fallback road when the phone has
// no such page.

#include "app/shell/android_functions.h"

#include <gtest/gtest.h>

#include "platform/android/fake_android_bridge.h"
#include "platform/engine/application.h"

namespace {

using app::AndroidFunctions;
using platform::android::AndroidBridge;
using platform::android::FakeAndroidBridge;

// Checks which settings page opens on a fake phone and what is tried when that page is missing.
// The fake is told which activities are absent, and it records the calls it gets and the
// activities that started. The current bridge and the application identifier are static, so
// TearDown sets both again for the tests that follow.
class AndroidFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::engine::Application::SetIdentifier("com.ondavi.test");
    AndroidBridge::SetCurrent(bridge);
  }
  void TearDown() override {
    AndroidBridge::SetCurrent(nullptr);
    platform::engine::Application::SetIdentifier("com.ondavi.app");
  }
  std::shared_ptr<FakeAndroidBridge> bridge = std::make_shared<FakeAndroidBridge>();
};

// One row of the table: missing holds the actions the phone lacks, started the actions expected to
// start, and answer the opener's result.
struct Road {
  const char* name;
  bool (*open)();
  std::vector<std::string> missing;
  std::vector<std::string> started;
  bool answer;
};

// Location and Bluetooth fall back to the general settings, and those to this app's details page.
// With location and settings both missing, details alone is recorded and the opener still answers
// true; details has no further fallback, so without it the answer is false.
TEST_F(AndroidFunctionsTest, EachPageOrItsFallback) {
  const std::string location = AndroidFunctions::kLocationSettings;
  const std::string settings = AndroidFunctions::kSettings;
  const std::string details = AndroidFunctions::kApplicationDetailsSettings;
  const std::string bluetooth = AndroidFunctions::kBluetoothSettings;
  const std::vector<Road> roads = {
      {"location", &AndroidFunctions::OpenLocationSettings, {}, {location}, true},
      {"location missing", &AndroidFunctions::OpenLocationSettings, {location}, {settings}, true},
      {"location and settings missing", &AndroidFunctions::OpenLocationSettings, {location, settings}, {details}, true},
      {"bluetooth missing", &AndroidFunctions::OpenBluetoothSettings, {bluetooth}, {settings}, true},
      {"settings", &AndroidFunctions::OpenSettings, {}, {settings}, true},
      {"settings missing", &AndroidFunctions::OpenSettings, {settings}, {details}, true},
      {"app page missing", &AndroidFunctions::OpenAppSettings, {details}, {}, false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // A fresh bridge per row, so missing pages and recorded starts don't carry over.
    bridge = std::make_shared<FakeAndroidBridge>();
    AndroidBridge::SetCurrent(bridge);
    for (const auto& action : road.missing) bridge->SetActivityMissing(action);
    EXPECT_EQ(road.open(), road.answer);
    EXPECT_EQ(bridge->StartedActivities(), road.started);
  }
}

TEST_F(AndroidFunctionsTest, AppDetailsPageNamesThisAppAsANewTask) {
  ASSERT_TRUE(AndroidFunctions::OpenAppSettings());
  ASSERT_EQ(bridge->CallCount(AndroidBridge::kStartActivity), 1);
  // The package after the colon is the identifier from SetUp; 268435456 is 0x10000000, Android's
  // new-task flag, in decimal.
  EXPECT_EQ(bridge->Calls().back().args,
            (std::vector<std::string>{"android.settings.APPLICATION_DETAILS_SETTINGS", "package:com.ondavi.test",
                                      "android.intent.category.DEFAULT", "268435456", "started"}));
}

TEST_F(AndroidFunctionsTest, WithoutAnAndroidRuntimeNothingOpens) {
  AndroidBridge::SetCurrent(nullptr);  // the desktop's bridge refuses every page
  EXPECT_FALSE(AndroidFunctions::OpenLocationSettings());
}

}  // namespace
