#pragma once
// OVAndroidUtils: the bridge to the maker's Android helper plugin (platform::android's
// AndroidBridge on Linux). The BLE interface uses it only below Android API level 30, to
// forget bonded brushes, to ask the user to switch Bluetooth on and to restart Bluetooth.
// Every operation but Initialise and GetMessage first looks up the plugin object and does
// nothing when it is absent.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace platform::android {
class AndroidBridge;
}

namespace Ondavi {

class OVAndroidUtils {
 public:
  // Name of the engine object that receives the plugin's messages.
  static constexpr const char* ObjectName = "OVAndroidUtils";
  // Pause between two checks of a pending plugin answer (ms).
  static constexpr int AnswerPollMs = 200;

  // The one instance, created by the first Initialise.
  static inline std::atomic<OVAndroidUtils*> androidUtils{nullptr};

  // Creates the instance once, keeps an engine object "OVAndroidUtils" across scene loads
  // and starts the plugin (static "start" with "OVAndroidUtils"); later calls return the
  // same instance without starting again. Main thread.
  static OVAndroidUtils* Initialise();

  void ForgetOndavies();
  void EnableBluetooth();
  void RestartBluetooth();
  void RefreshServices(const std::string& address);
  // Blocks the calling worker until the main thread has asked the plugin; true when it
  // answered "true". False as well when the calling task is told to stop.
  bool IsBluetoothEnabled();
  // Blocks like IsBluetoothEnabled; the MTU obtained, -1 on failure (or a stop).
  int RequestMTUChange(const std::string& address, int mtu);
  static std::string GetMessage();

  // Test support: forgets the instance.
  static void ResetForTesting();

 private:
  OVAndroidUtils() = default;
  std::shared_ptr<platform::android::AndroidBridge> PluginObject() const;

  // The entry-class handle: the bridge whose helper plugin was started.
  mutable std::mutex m_;
  std::shared_ptr<platform::android::AndroidBridge> pluginClass;
};

}  // namespace Ondavi
