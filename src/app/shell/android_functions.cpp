#include "app/shell/android_functions.h"

#include "device/core/ov_debug.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/application.h"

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

}  // namespace app
