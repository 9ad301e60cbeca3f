#include "app/shell/android_functions.h"

#include "device/core/ov_debug.h"
#include "device/link/ov_ble_android_utils.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/application.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace app {

namespace {

using Intent = platform::android::AndroidBridge::ActivityIntent;

// Starts one page; a refusal is written to the console.
bool Start(const Intent& intent) {
  auto bridge = platform::android::AndroidBridge::Current();
  std::string error;
  if (bridge && bridge->StartActivity(intent, &error)) return true;
  Ondavi::OVDebug::LogError(error.empty() ? "No Android bridge to open " + intent.action : error);
  return false;
}

bool OpenSimplePage(const char* action, bool (*fallback)()) {
  Intent intent;
  intent.action = action;
  if (Start(intent)) return true;
  return fallback ? fallback() : false;
}

}  // namespace

bool AndroidFunctions::OpenLocationSettings() { return OpenSimplePage(kLocationSettings, &OpenSettings); }

bool AndroidFunctions::OpenBluetoothSettings() { return OpenSimplePage(kBluetoothSettings, &OpenSettings); }

bool AndroidFunctions::OpenSettings() { return OpenSimplePage(kSettings, &OpenAppSettings); }

bool AndroidFunctions::OpenAppSettings() {
  Intent intent;
  intent.action = kApplicationDetailsSettings;
  intent.data = "package:" + platform::engine::Application::Identifier();
  intent.category = kCategoryDefault;
  intent.flags = kFlagActivityNewTask;
  return Start(intent);
}

bool AndroidFunctions::IsBluetoothEnabled() {
  OVCoreAndroidUtils = Ondavi::OVAndroidUtils::Initialise();
  if (!OVCoreAndroidUtils) return false;
  // The utilities' query waits for the main thread to ask the plugin, so on the main thread
  // itself the plugin is asked directly, as that query would.
  if (platform::MainThreadDispatcher::IsMainThread()) {
    auto plugin = platform::android::AndroidBridge::Current();
    return plugin && plugin->HasPluginInstance() && plugin->IsBluetoothEnabled() == "true";
  }
  return OVCoreAndroidUtils->IsBluetoothEnabled();
}

}  // namespace app
