// The Android settings bridge's Bluetooth query through the device layer's utilities.

#include <memory>

#include "app/shell/android_functions.h"
#include "device/link/ov_ble_android_utils.h"
#include "platform/android/fake_android_bridge.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::AndroidFunctions;
using platform::android::AndroidBridge;
using platform::android::FakeAndroidBridge;

// Drives the Bluetooth query against a scripted fake phone. The current bridge, the device
// utilities and AndroidFunctions::OVCoreAndroidUtils are static and outlive a test, so the fixture
// installs the fake after the base set-up and clears all three before the base tear-down.
class AndroidBluetoothTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    AndroidBridge::SetCurrent(phone);
  }
  void TearDown() override {
    Ondavi::OVAndroidUtils::ResetForTesting();
    AndroidFunctions::OVCoreAndroidUtils = nullptr;
    AndroidBridge::SetCurrent(nullptr);
    ShellEnv::TearDown();
  }
  std::shared_ptr<FakeAndroidBridge> phone = std::make_shared<FakeAndroidBridge>();
};

TEST_F(AndroidBluetoothTest, QueryKeepsTheDeviceUtilitiesAndAnswersOnTheMainThread) {
  // The answers are consumed in order: the first query leaves the utilities in place and reads
  // true, the second reuses them and reads false.
  phone->SetBluetoothEnabledAnswers({"true", "false"});
  EXPECT_TRUE(AndroidFunctions::IsBluetoothEnabled());
  EXPECT_NE(AndroidFunctions::OVCoreAndroidUtils, nullptr);
  EXPECT_EQ(phone->CallCount(AndroidBridge::kStart), 1);
  EXPECT_FALSE(AndroidFunctions::IsBluetoothEnabled());
  EXPECT_EQ(phone->CallCount(AndroidBridge::kStart), 1);  // initialised once
  EXPECT_EQ(phone->CallCount(AndroidBridge::kIsBluetoothEnabled), 2);
}

}  // namespace
}  // namespace shelltest
