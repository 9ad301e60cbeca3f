#pragma once
// The Linux stand-in for the phone: answers from configured values, models the Bluetooth
// switch that the helper plugin drives, and records every call in order.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/android/android_bridge.h"

namespace platform::android {

struct LinuxBridgeOptions {
  int sdk_int = 33;
  // Settings.Secure "android_id"; when empty, derived from the machine id.
  std::optional<std::string> android_id;
  std::vector<std::string> machine_id_paths = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  // Further static int fields ("class/field") and secure settings.
  std::map<std::string, int> static_int_fields;
  std::map<std::string, std::string> secure_settings;
  bool helper_plugin_installed = true;
  bool bluetooth_enabled = true;
  int max_mtu = 517;
  std::string message;
};

class LinuxAndroidBridge final : public AndroidBridge {
 public:
  explicit LinuxAndroidBridge(LinuxBridgeOptions options = {});

  std::optional<int> GetStaticIntField(const std::string& class_name, const std::string& field_name) override;
  std::optional<std::string> GetSecureSetting(const std::string& name) override;
  bool HasHelperPlugin() override;
  void Start(const std::string& receiver_object) override;
  bool HasPluginInstance() override;
  void ForgetOndavies() override;
  void EnableBluetooth() override;
  void RestartBluetooth() override;
  void RefreshServices(const std::string& address) override;
  std::string IsBluetoothEnabled() override;
  int RequestMTUSize(const std::string& address, int mtu) override;
  std::string GetMessage() override;

  // The simulated phone's Bluetooth switch (the user turning it off, say).
  void SetBluetoothEnabled(bool on);
  // The android_id this bridge answers.
  std::string AndroidId() const { return android_id_; }

  std::vector<BridgeCall> Calls() const { return log_.Calls(); }
  int CallCount(const std::string& name) const { return log_.Count(name); }
  void ClearCalls() { log_.Clear(); }

  // 16 lower-case hex digits from a machine id; the id itself cannot be recovered.
  static std::string DeriveAndroidId(const std::string& machine_id);

 private:
  LinuxBridgeOptions options_;
  std::string android_id_;
  mutable std::mutex mutex_;
  bool started_ = false;
  bool bluetooth_on_;
  CallLog log_;
};

}  // namespace platform::android
