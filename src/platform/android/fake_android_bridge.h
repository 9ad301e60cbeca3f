#pragma once
// A scriptable bridge for tests: every answer can be set, successive answers can be
// queued, and every call is recorded (and can be observed as it happens).

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/android/android_bridge.h"

namespace platform::android {

class FakeAndroidBridge final : public AndroidBridge {
 public:
  FakeAndroidBridge();

  // ---- script ----
  void SetStaticIntField(const std::string& class_name, const std::string& field_name,
                         std::optional<int> value);
  void SetSdkInt(int sdk) { SetStaticIntField(kBuildVersionClass, kSdkIntField, sdk); }
  void SetSecureSetting(const std::string& name, std::optional<std::string> value);
  void SetHelperPlugin(bool installed);
  // Whether "start" makes the plugin instance appear (default true).
  void SetStartCreatesInstance(bool creates);
  void SetPluginInstance(bool present);
  // Answers of isBluetoothEnabled, one per call; the last one repeats. Default "true".
  void SetBluetoothEnabledAnswers(std::vector<std::string> answers);
  // Answers of requestMTUSize, one per call; the last repeats. Empty: the size asked.
  void SetMtuAnswers(std::vector<int> answers);
  void SetMessage(std::string message);
  // Location services (default on) and the permissions held (default: every one asked of).
  void SetLocationEnabled(bool on);
  void SetPermissionGranted(const std::string& permission, bool granted);
  // Pages that no activity handles on this phone (by intent action); every other page opens.
  void SetActivityMissing(const std::string& action, bool missing = true);
  // The actions of the pages that were opened, in order.
  std::vector<std::string> StartedActivities() const;
  // Runs on the calling thread for every call, after it was recorded.
  void SetOnCall(std::function<void(const BridgeCall&)> on_call);

  // ---- AndroidBridge ----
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
  bool IsLocationServiceEnabled() override;
  bool HasUserAuthorizedPermission(const std::string& permission) override;
  // Recorded as "startActivity" with the action, data, category, flags and "started" or
  // "refused".
  bool StartActivity(const ActivityIntent& intent, std::string* error = nullptr) override;

  // ---- record ----
  std::vector<BridgeCall> Calls() const { return log_.Calls(); }
  int CallCount(const std::string& name) const { return log_.Count(name); }
  void ClearCalls() { log_.Clear(); }

 private:
  void Note(std::string name, std::vector<std::string> args = {});
  template <class T>
  static T Next(std::deque<T>& answers, T fallback);

  mutable std::mutex mutex_;
  std::map<std::string, int> int_fields_;
  std::map<std::string, std::string> secure_;
  bool plugin_installed_ = true;
  bool start_creates_instance_ = true;
  bool instance_ = false;
  std::deque<std::string> bt_answers_{"true"};
  std::deque<int> mtu_answers_;
  std::string message_;
  bool location_on_ = true;
  std::map<std::string, bool> permissions_;
  std::set<std::string> missing_activities_;
  std::function<void(const BridgeCall&)> on_call_;
  CallLog log_;
};

}  // namespace platform::android
