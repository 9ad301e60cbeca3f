#pragma once
// Opens Android system pages for the user: the connection screen sends people to the
// location, general or app settings when location, Bluetooth or a permission stands in the
// way of a scan. Each page is an intent started from the current activity through the
// Android bridge; a page that cannot be opened falls back to a more general one (location
// and Bluetooth to the general settings, the general settings to the app's details page).
// Main thread.

#include <string>

namespace Ondavi {
class OVAndroidUtils;
}

namespace app {

class AndroidFunctions {
 public:
  static constexpr const char* kLocationSettings = "android.settings.LOCATION_SOURCE_SETTINGS";
  static constexpr const char* kBluetoothSettings = "android.settings.BLUETOOTH_SETTINGS";
  static constexpr const char* kSettings = "android.settings.SETTINGS";
  static constexpr const char* kApplicationDetailsSettings = "android.settings.APPLICATION_DETAILS_SETTINGS";
  static constexpr const char* kCategoryDefault = "android.intent.category.DEFAULT";
  // Android's flag for starting the page as a new task.
  static constexpr int kFlagActivityNewTask = 0x10000000;

  // Each answers whether a page opened (the fallback's answer when it fell back).
  static bool OpenLocationSettings();
  static bool OpenBluetoothSettings();
  static bool OpenSettings();
  // This app's details page ("package:" + the app's package name); no fallback, a failure is
  // written to the console and answered false.
  static bool OpenAppSettings();

  // The device layer's Android utilities, kept after the first Bluetooth query.
  static inline Ondavi::OVAndroidUtils* OVCoreAndroidUtils = nullptr;
  // Initialises the utilities (once), keeps them and answers whether Bluetooth is on.
  static bool IsBluetoothEnabled();
};

}  // namespace app
