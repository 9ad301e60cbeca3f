#pragma once
// The device layer's view of Android: system facts read through the runtime's object
// bridge, the secure settings, and the maker's Bluetooth helper plugin. On Linux a
// stand-in answers (LinuxAndroidBridge); tests script one (FakeAndroidBridge).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::android {

// One call made through a bridge: the Android-side name and its arguments as text.
struct BridgeCall {
  std::string name;
  std::vector<std::string> args;
  bool operator==(const BridgeCall&) const = default;
};

class AndroidBridge {
 public:
  // System facts.
  static constexpr const char* kBuildVersionClass = "android.os.Build$VERSION";
  static constexpr const char* kSdkIntField = "SDK_INT";
  static constexpr const char* kAndroidIdSetting = "android_id";

  // Names of the helper plugin's calls, as the plugin defines them.
  static constexpr const char* kStart = "start";  // static on the entry class
  static constexpr const char* kForgetOndavies = "forgetOndavies";
  static constexpr const char* kEnableBluetooth = "enableBluetooth";
  static constexpr const char* kRestartBluetooth = "restartBluetooth";
  static constexpr const char* kRefreshServices = "refreshServices";
  static constexpr const char* kIsBluetoothEnabled = "isBluetoothEnabled";
  static constexpr const char* kRequestMTUSize = "requestMTUSize";
  static constexpr const char* kGetMessage = "getMessage";  // static on the entry class
  // Name under which bridge queries appear in call logs.
  static constexpr const char* kGetStaticIntField = "getStaticIntField";
  static constexpr const char* kGetSecureSetting = "getSecureSetting";
  // Static field of the entry class that holds the plugin object.
  static constexpr const char* kPluginInstanceField = "instance";

  virtual ~AndroidBridge() = default;

  // The static int field of a class; empty when the class or field does not exist.
  virtual std::optional<int> GetStaticIntField(const std::string& class_name,
                                               const std::string& field_name) = 0;
  // A value of Settings.Secure; empty when not set.
  virtual std::optional<std::string> GetSecureSetting(const std::string& name) = 0;

  // Helper plugin. The entry class may be missing from the build (HasHelperPlugin false).
  virtual bool HasHelperPlugin() = 0;
  // The entry class's static "start", with the name of the engine object that receives
  // the plugin's messages.
  virtual void Start(const std::string& receiver_object) = 0;
  // Whether the entry class's static field "instance" holds the plugin object.
  virtual bool HasPluginInstance() = 0;
  virtual void ForgetOndavies() = 0;
  virtual void EnableBluetooth() = 0;
  virtual void RestartBluetooth() = 0;
  virtual void RefreshServices(const std::string& address) = 0;
  // The plugin's answer text ("true" when on).
  virtual std::string IsBluetoothEnabled() = 0;
  // The MTU obtained, -1 on failure.
  virtual int RequestMTUSize(const std::string& address, int mtu) = 0;
  // Static on the entry class.
  virtual std::string GetMessage() = 0;

  // Location services and runtime permissions (LocationManager and the permission check).
  static constexpr const char* kFineLocationPermission = "android.permission.ACCESS_FINE_LOCATION";
  static constexpr const char* kIsLocationEnabled = "isLocationEnabled";
  static constexpr const char* kCheckSelfPermission = "checkSelfPermission";
  // Whether the phone's location services are switched on.
  virtual bool IsLocationServiceEnabled() { return true; }
  // Whether the app holds the runtime permission of that name.
  virtual bool HasUserAuthorizedPermission(const std::string& permission) {
    (void)permission;
    return true;
  }

  // System pages (settings, location, an app's details) opened by starting an activity from
  // the current activity. The intent of a page: its action and, for an app's details page,
  // the data uri ("package:" + the package name), a category and flags.
  struct ActivityIntent {
    std::string action;
    std::string data;
    std::string category;
    int flags = 0;
    bool operator==(const ActivityIntent&) const = default;
  };
  static constexpr const char* kStartActivity = "startActivity";
  // Starts the page; false, with the reason in `error`, when no activity handles the intent.
  // Without an Android runtime (the default) every page is refused.
  virtual bool StartActivity(const ActivityIntent& intent, std::string* error = nullptr) {
    if (error) *error = "No activity found to handle the intent " + intent.action;
    return false;
  }

  // Build$VERSION.SDK_INT, 0 when it cannot be read.
  int SdkLevel() { return GetStaticIntField(kBuildVersionClass, kSdkIntField).value_or(0); }

  // The process-wide bridge: a LinuxAndroidBridge with default options unless one was set.
  static std::shared_ptr<AndroidBridge> Current();
  // Installs a bridge; null goes back to the default.
  static void SetCurrent(std::shared_ptr<AndroidBridge> bridge);
};

// A thread-safe list of calls, shared by the stand-in bridges.
class CallLog {
 public:
  void Record(std::string name, std::vector<std::string> args = {});
  std::vector<BridgeCall> Calls() const;
  int Count(const std::string& name) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<BridgeCall> calls_;
};

}  // namespace platform::android
