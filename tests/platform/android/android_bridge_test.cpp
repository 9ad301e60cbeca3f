/*
 * Tests the two bridges that answer Android system queries off the device, and the process-wide
 * slot that selects one. The Linux bridge takes its facts from an options struct and machine id
 * files, and models a helper plugin that must be started before it serves MTU requests. The fake
 * plays back scripted answers instead. Both record the plugin calls made on them, so the tests can
 * compare names, arguments and order.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/android/fake_android_bridge.h"
#include "platform/android/linux_android_bridge.h"
#include "support/test_support.h"

namespace {

using platform::android::AndroidBridge;
using platform::android::BridgeCall;
using platform::android::FakeAndroidBridge;
using platform::android::LinuxAndroidBridge;
using platform::android::LinuxBridgeOptions;

LinuxBridgeOptions WithMachineId(const testing_support::TempDir& dir, const std::string& id) {
  // The file name depends on the id, so two ids can share a folder without overwriting each other,
  // while the same id leads to the same file.
  auto path = dir.path() / ("machine-id-" + std::to_string(std::hash<std::string>{}(id)));
  // The unnamed stream closes at the end of the statement, so the text is on disk before a bridge
  // reads it.
  std::ofstream(path) << id << "\n";
  LinuxBridgeOptions o;
  // The first path does not exist, so the bridge has to go on to the second one.
  o.machine_id_paths = {(dir.path() / "missing").string(), path.string()};
  return o;
}

TEST(LinuxAndroidBridge, SystemFacts) {
  LinuxAndroidBridge bridge;
  EXPECT_EQ(bridge.GetStaticIntField("android.os.Build$VERSION", "SDK_INT"), 33);
  EXPECT_EQ(bridge.SdkLevel(), 33);
  // An unknown field gives an empty optional, which callers can tell apart from a real value of 0.
  EXPECT_FALSE(bridge.GetStaticIntField("android.os.Build$VERSION", "NOPE"));
  EXPECT_FALSE(bridge.GetSecureSetting("bluetooth_name"));

  LinuxBridgeOptions o;
  o.sdk_int = 29;
  o.android_id = "configured";
  LinuxAndroidBridge old_phone(o);
  EXPECT_EQ(old_phone.SdkLevel(), 29);
  EXPECT_EQ(old_phone.GetSecureSetting("android_id"), "configured");
}

TEST(LinuxAndroidBridge, AndroidIdIsStableAndHidesTheMachineId) {
  testing_support::TempDir dir;
  const std::string machine = "0123456789abcdef0123456789abcdef";
  // Two separate bridges on the same machine id must agree, as two runs of a program on one
  // machine would.
  LinuxAndroidBridge a(WithMachineId(dir, machine)), b(WithMachineId(dir, machine));
  LinuxAndroidBridge other(WithMachineId(dir, "fedcba9876543210fedcba9876543210"));
  auto id = a.GetSecureSetting("android_id").value_or("");
  EXPECT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(id, b.GetSecureSetting("android_id"));
  EXPECT_NE(id, other.GetSecureSetting("android_id"));
  // The id must not simply be a piece cut out of the machine id.
  EXPECT_EQ(machine.find(id), std::string::npos);
  // Known values: a silent change of the derivation would give every install a new id.
  // (The second input spans two hash blocks.)
  EXPECT_EQ(id, "46db678b390eebb8");
  EXPECT_EQ(LinuxAndroidBridge::DeriveAndroidId(std::string(100, 'x')), "f1c373b69522a766");

  LinuxBridgeOptions none;
  none.machine_id_paths = {(dir.path() / "missing").string()};
  LinuxAndroidBridge no_machine_id(none);
  // With no readable machine id there is still a 16-character id, and asking again gives the same
  // one.
  EXPECT_EQ(no_machine_id.AndroidId().size(), 16u);
  EXPECT_EQ(no_machine_id.GetSecureSetting("android_id"), no_machine_id.GetSecureSetting("android_id"));
}

TEST(LinuxAndroidBridge, HelperPluginModelsTheBluetoothSwitchAndRecordsCalls) {
  LinuxBridgeOptions o;
  o.bluetooth_enabled = false;
  LinuxAndroidBridge bridge(o);
  EXPECT_FALSE(bridge.HasPluginInstance());
  // Refused with -1 because the plugin has not been started, but still recorded: it is the first
  // entry of the expected list.
  EXPECT_EQ(bridge.RequestMTUSize("AA:BB", 517), -1) << "not started";
  bridge.Start("OVAndroidUtils");
  EXPECT_TRUE(bridge.HasPluginInstance());
  EXPECT_EQ(bridge.IsBluetoothEnabled(), "false");
  bridge.EnableBluetooth();
  EXPECT_EQ(bridge.IsBluetoothEnabled(), "true");
  bridge.ForgetOndavies();
  // Requests are capped at 517, so 600 gives 517. 185 lies in range and comes back as it is, while
  // 10 is too small and gives -1.
  EXPECT_EQ(bridge.RequestMTUSize("AA:BB", 600), 517);
  EXPECT_EQ(bridge.RequestMTUSize("AA:BB", 185), 185);
  EXPECT_EQ(bridge.RequestMTUSize("AA:BB", 10), -1);
  // Sets the modelled switch directly and leaves no entry in the call list. The restart then has
  // to turn Bluetooth on again from off.
  bridge.SetBluetoothEnabled(false);
  bridge.RestartBluetooth();
  EXPECT_EQ(bridge.IsBluetoothEnabled(), "true");
  bridge.RefreshServices("AA:BB");
  EXPECT_EQ(bridge.GetMessage(), "");

  const std::vector<BridgeCall> expected = {
      {"requestMTUSize", {"AA:BB", "517"}},
      {"start", {"OVAndroidUtils"}},
      {"isBluetoothEnabled", {}},
      {"enableBluetooth", {}},
      {"isBluetoothEnabled", {}},
      {"forgetOndavies", {}},
      {"requestMTUSize", {"AA:BB", "600"}},
      {"requestMTUSize", {"AA:BB", "185"}},
      {"requestMTUSize", {"AA:BB", "10"}},
      {"restartBluetooth", {}},
      {"isBluetoothEnabled", {}},
      {"refreshServices", {"AA:BB"}},
      {"getMessage", {}},
  };
  // Compares the whole sequence, so an extra, missing or reordered call fails. HasPluginInstance
  // was called too but is not recorded.
  EXPECT_EQ(bridge.Calls(), expected);
  EXPECT_EQ(bridge.CallCount("isBluetoothEnabled"), 3);

  LinuxBridgeOptions absent;
  absent.helper_plugin_installed = false;
  LinuxAndroidBridge without(absent);
  // Starting a plugin that is not installed creates no instance.
  without.Start("OVAndroidUtils");
  EXPECT_FALSE(without.HasHelperPlugin());
  EXPECT_FALSE(without.HasPluginInstance());
}

TEST(FakeAndroidBridge, ScriptedAnswersInSequence) {
  FakeAndroidBridge fake;
  EXPECT_EQ(fake.SdkLevel(), 33);
  fake.SetSdkInt(21);
  fake.SetSecureSetting("android_id", "abc");
  EXPECT_EQ(fake.SdkLevel(), 21);
  EXPECT_EQ(fake.GetSecureSetting("android_id"), "abc");
  // Removing the field makes SdkLevel fall back to 0.
  fake.SetStaticIntField("android.os.Build$VERSION", "SDK_INT", std::nullopt);
  EXPECT_EQ(fake.SdkLevel(), 0);

  // The answers are used up one per call, the first being an empty text that is neither true nor
  // false.
  fake.SetBluetoothEnabledAnswers({"", "false", "true"});
  EXPECT_EQ(fake.IsBluetoothEnabled(), "");
  EXPECT_EQ(fake.IsBluetoothEnabled(), "false");
  EXPECT_EQ(fake.IsBluetoothEnabled(), "true");
  EXPECT_EQ(fake.IsBluetoothEnabled(), "true") << "the last answer repeats";

  // With no scripted answers the requested size is granted unchanged.
  EXPECT_EQ(fake.RequestMTUSize("AA", 247), 247);
  fake.SetMtuAnswers({-1, 185});
  EXPECT_EQ(fake.RequestMTUSize("AA", 517), -1);
  EXPECT_EQ(fake.RequestMTUSize("AA", 517), 185);

  fake.SetStartCreatesInstance(false);
  fake.Start("OVAndroidUtils");
  EXPECT_FALSE(fake.HasPluginInstance());

  std::vector<std::string> seen;
  // The hook sees calls made from now on; the earlier ones are not replayed to it.
  fake.SetOnCall([&](const BridgeCall& c) { seen.push_back(c.name); });
  fake.ForgetOndavies();
  fake.EnableBluetooth();
  EXPECT_EQ(seen, (std::vector<std::string>{"forgetOndavies", "enableBluetooth"}));
  // The one request before the script and the two scripted ones. Setting a hook did not clear the
  // record.
  EXPECT_EQ(fake.CallCount("requestMTUSize"), 3);
  fake.ClearCalls();
  EXPECT_TRUE(fake.Calls().empty());
}

TEST(AndroidBridgeCurrent, DefaultsToTheLinuxBridgeAndCanBeReplaced) {
  auto first = AndroidBridge::Current();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(dynamic_cast<LinuxAndroidBridge*>(first.get()), nullptr);
  // The default bridge is created once and then kept, so callers share its state.
  EXPECT_EQ(AndroidBridge::Current(), first);

  auto fake = std::make_shared<FakeAndroidBridge>();
  AndroidBridge::SetCurrent(fake);
  EXPECT_EQ(AndroidBridge::Current(), fake);
  // Null brings back a Linux bridge, not an empty slot, and keeps the fake from leaking into later
  // tests.
  AndroidBridge::SetCurrent(nullptr);
  EXPECT_NE(dynamic_cast<LinuxAndroidBridge*>(AndroidBridge::Current().get()), nullptr);
}

}  // namespace
