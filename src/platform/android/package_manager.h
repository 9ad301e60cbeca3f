#pragma once
// The phone's package manager, as far as the app asks it: the launch intent of another app
// (by its package id) and starting that intent from the current activity. On Linux no other
// app is installed (LinuxPackageManager); tests hold an installed set and script failures
// (FakePackageManager). Both record every call. Main thread only in the app; the calls are
// guarded so that a test may read the record from anywhere.

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/android/android_bridge.h"

namespace platform::android {

// What starts another app: the main action of its launcher activity.
struct Intent {
  static constexpr const char* kActionMain = "android.intent.action.MAIN";
  static constexpr const char* kCategoryLauncher = "android.intent.category.LAUNCHER";
  std::string action = kActionMain;
  std::string category = kCategoryLauncher;
  std::string package;
  bool operator==(const Intent&) const = default;
};

// The answer of a launch-intent query. `failed` with `error`: the query itself went wrong
// (the system refused or the bridge broke); otherwise `intent` is empty when the package is
// not installed or has no launcher activity.
struct LaunchIntentAnswer {
  std::optional<Intent> intent;
  bool failed = false;
  std::string error;
};

class PackageManager {
 public:
  // Names under which the calls appear in the record.
  static constexpr const char* kGetLaunchIntentForPackage = "getLaunchIntentForPackage";
  static constexpr const char* kStartActivity = "startActivity";

  virtual ~PackageManager() = default;

  virtual LaunchIntentAnswer GetLaunchIntentForPackage(const std::string& package_id) = 0;
  // Starts the intent from the current activity; false (with `error`) when it could not.
  virtual bool StartActivity(const Intent& intent, std::string* error = nullptr) = 0;

  std::vector<BridgeCall> Calls() const { return log_.Calls(); }
  int CallCount(const std::string& name) const { return log_.Count(name); }
  void ClearCalls() { log_.Clear(); }
  // The packages whose intents were started (not refused), in order.
  std::vector<std::string> Started() const;

  // The process-wide package manager: a LinuxPackageManager unless one was set.
  static std::shared_ptr<PackageManager> Current();
  // Installs one; null goes back to the default.
  static void SetCurrent(std::shared_ptr<PackageManager> manager);

 protected:
  CallLog log_;
};

// The desktop: no other app is installed, so every query answers no intent.
class LinuxPackageManager final : public PackageManager {
 public:
  LaunchIntentAnswer GetLaunchIntentForPackage(const std::string& package_id) override;
  bool StartActivity(const Intent& intent, std::string* error = nullptr) override;
};

// A phone with a chosen set of installed apps; queries and starts can be made to fail.
class FakePackageManager final : public PackageManager {
 public:
  void Install(const std::string& package_id);
  void Uninstall(const std::string& package_id);
  bool IsInstalled(const std::string& package_id) const;
  // Every launch-intent query fails while set (a broken bridge, a refusing system).
  void SetQueryFails(bool fails);
  // Every start fails while set (the activity was refused).
  void SetStartFails(bool fails);

  LaunchIntentAnswer GetLaunchIntentForPackage(const std::string& package_id) override;
  bool StartActivity(const Intent& intent, std::string* error = nullptr) override;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> installed_;
  bool query_fails_ = false;
  bool start_fails_ = false;
};

}  // namespace platform::android
