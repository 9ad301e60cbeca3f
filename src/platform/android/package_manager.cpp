/*
 * Keeps one process-wide package manager behind a mutex and gives two versions of its query and
 * start calls: one that refuses everything and one driven by a set of package ids. Both write
 * their calls to the log in the base class. The list of started packages is not stored but
 * filtered out of that log, so clearing the log empties it too. A start looks up the package
 * itself and does not rely on an earlier query.
 */
#include "platform/android/package_manager.h"

namespace platform::android {

namespace {
struct Slot {
  std::mutex m;
  std::shared_ptr<PackageManager> current;
};
// The static is built on first call, and the language makes that safe between threads, so the slot
// exists before anyone can lock it.
Slot& TheSlot() {
  static Slot slot;
  return slot;
}
}  // namespace

std::shared_ptr<PackageManager> PackageManager::Current() {
  auto& slot = TheSlot();
  std::lock_guard g(slot.m);
  // Built on demand, so after SetCurrent(nullptr) the next caller gets a new manager with an empty
  // log.
  if (!slot.current) slot.current = std::make_shared<LinuxPackageManager>();
  return slot.current;
}

void PackageManager::SetCurrent(std::shared_ptr<PackageManager> manager) {
  auto& slot = TheSlot();
  std::lock_guard g(slot.m);
  slot.current = std::move(manager);
}

std::vector<std::string> PackageManager::Started() const {
  std::vector<std::string> out;
  // The second argument is the outcome written by the StartActivity overrides; their word
  // "started" must stay the same as the one compared here.
  for (const auto& call : log_.Calls())
    if (call.name == kStartActivity && call.args.size() == 2 && call.args[1] == "started")
      out.push_back(call.args[0]);
  return out;
}

LaunchIntentAnswer LinuxPackageManager::GetLaunchIntentForPackage(const std::string& package_id) {
  log_.Record(kGetLaunchIntentForPackage, {package_id});
  return {};
}

bool LinuxPackageManager::StartActivity(const Intent& intent, std::string* error) {
  // Nothing is installed here, so there is nothing an intent could start.
  log_.Record(kStartActivity, {intent.package, "refused"});
  if (error) *error = "No activity found to handle the intent for " + intent.package;
  return false;
}

void FakePackageManager::Install(const std::string& package_id) {
  std::lock_guard g(mutex_);
  installed_.insert(package_id);
}

void FakePackageManager::Uninstall(const std::string& package_id) {
  std::lock_guard g(mutex_);
  installed_.erase(package_id);
}

bool FakePackageManager::IsInstalled(const std::string& package_id) const {
  std::lock_guard g(mutex_);
  return installed_.count(package_id) > 0;
}

void FakePackageManager::SetQueryFails(bool fails) {
  std::lock_guard g(mutex_);
  query_fails_ = fails;
}

void FakePackageManager::SetStartFails(bool fails) {
  std::lock_guard g(mutex_);
  start_fails_ = fails;
}

LaunchIntentAnswer FakePackageManager::GetLaunchIntentForPackage(const std::string& package_id) {
  log_.Record(kGetLaunchIntentForPackage, {package_id});
  std::lock_guard g(mutex_);
  LaunchIntentAnswer answer;
  // A scripted failure wins over the installed set. A package that is merely absent leaves the
  // default answer: no intent, and failed still false.
  if (query_fails_) {
    answer.failed = true;
    answer.error = "The package manager could not be reached";
  } else if (installed_.count(package_id)) {
    Intent intent;
    intent.package = package_id;
    answer.intent = intent;
  }
  return answer;
}

bool FakePackageManager::StartActivity(const Intent& intent, std::string* error) {
  bool fails;
  bool installed;
  {
    // Both values are read under one lock, so they describe the same moment; the log is written
    // after the lock is gone.
    std::lock_guard g(mutex_);
    fails = start_fails_;
    installed = installed_.count(intent.package) > 0;
  }
  bool ok = !fails && installed;
  log_.Record(kStartActivity, {intent.package, ok ? "started" : "refused"});
  if (!ok && error) *error = "No activity found to handle the intent for " + intent.package;
  return ok;
}

}  // namespace platform::android
