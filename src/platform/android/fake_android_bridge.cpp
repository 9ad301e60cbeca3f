/*
 * Plays back answers that a test sets beforehand and logs the calls that go through Note, which
 * also runs the test's hook. The setters and the answering methods share the fields under mutex_,
 * while the log has a lock of its own. An answering method that records calls Note before it takes
 * mutex_, because the hook may call back into this bridge. The plugin, location and permission
 * queries answer without being recorded.
 */
#include "platform/android/fake_android_bridge.h"

namespace platform::android {

namespace {
std::string Key(const std::string& class_name, const std::string& field_name) {
  return class_name + "/" + field_name;
}
}  // namespace

// SdkLevel() gives 33 until a test sets another value; any other static field reads as empty.
FakeAndroidBridge::FakeAndroidBridge() { int_fields_[Key(kBuildVersionClass, kSdkIntField)] = 33; }

template <class T>
T FakeAndroidBridge::Next(std::deque<T>& answers, T fallback) {
  // The caller holds mutex_. The last answer stays in the queue: "false", "true" gives "false"
  // once and then "true" on each later call. An empty queue gives the fallback.
  if (answers.empty()) return fallback;
  T value = answers.front();
  if (answers.size() > 1) answers.pop_front();
  return value;
}

void FakeAndroidBridge::Note(std::string name, std::vector<std::string> args) {
  // Kept in a local because both the log and the hook need it.
  BridgeCall call{std::move(name), std::move(args)};
  log_.Record(call.name, call.args);
  std::function<void(const BridgeCall&)> hook;
  {
    // The hook is copied under the lock and run after its release. It can then call the setters,
    // even replace itself; with the non-recursive mutex still held, that would deadlock.
    std::lock_guard g(mutex_);
    hook = on_call_;
  }
  if (hook) hook(call);
}

void FakeAndroidBridge::SetStaticIntField(const std::string& class_name, const std::string& field_name,
                                          std::optional<int> value) {
  std::lock_guard g(mutex_);
  if (value)
    int_fields_[Key(class_name, field_name)] = *value;
  else
    int_fields_.erase(Key(class_name, field_name));
}

void FakeAndroidBridge::SetSecureSetting(const std::string& name, std::optional<std::string> value) {
  std::lock_guard g(mutex_);
  if (value)
    secure_[name] = *value;
  else
    secure_.erase(name);
}

void FakeAndroidBridge::SetHelperPlugin(bool installed) {
  std::lock_guard g(mutex_);
  plugin_installed_ = installed;
}

void FakeAndroidBridge::SetStartCreatesInstance(bool creates) {
  std::lock_guard g(mutex_);
  start_creates_instance_ = creates;
}

void FakeAndroidBridge::SetPluginInstance(bool present) {
  std::lock_guard g(mutex_);
  instance_ = present;
}

void FakeAndroidBridge::SetBluetoothEnabledAnswers(std::vector<std::string> answers) {
  std::lock_guard g(mutex_);
  // Replaces the whole queue, so answers not yet used are dropped.
  bt_answers_.assign(answers.begin(), answers.end());
}

void FakeAndroidBridge::SetMtuAnswers(std::vector<int> answers) {
  std::lock_guard g(mutex_);
  mtu_answers_.assign(answers.begin(), answers.end());
}

void FakeAndroidBridge::SetMessage(std::string message) {
  std::lock_guard g(mutex_);
  message_ = std::move(message);
}

void FakeAndroidBridge::SetOnCall(std::function<void(const BridgeCall&)> on_call) {
  std::lock_guard g(mutex_);
  on_call_ = std::move(on_call);
}

std::optional<int> FakeAndroidBridge::GetStaticIntField(const std::string& class_name,
                                                        const std::string& field_name) {
  // Noted first, so a hook can still set the value that this same call returns.
  Note(kGetStaticIntField, {class_name, field_name});
  std::lock_guard g(mutex_);
  auto it = int_fields_.find(Key(class_name, field_name));
  if (it == int_fields_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FakeAndroidBridge::GetSecureSetting(const std::string& name) {
  Note(kGetSecureSetting, {name});
  std::lock_guard g(mutex_);
  auto it = secure_.find(name);
  if (it == secure_.end()) return std::nullopt;
  return it->second;
}

bool FakeAndroidBridge::HasHelperPlugin() {
  std::lock_guard g(mutex_);
  return plugin_installed_;
}

void FakeAndroidBridge::Start(const std::string& receiver_object) {
  Note(kStart, {receiver_object});
  std::lock_guard g(mutex_);
  // Otherwise instance_ keeps its value, so an instance placed by SetPluginInstance(true) survives
  // a start that creates none.
  if (plugin_installed_ && start_creates_instance_) instance_ = true;
}

bool FakeAndroidBridge::HasPluginInstance() {
  std::lock_guard g(mutex_);
  return instance_;
}

void FakeAndroidBridge::ForgetOndavies() { Note(kForgetOndavies); }
void FakeAndroidBridge::EnableBluetooth() { Note(kEnableBluetooth); }
void FakeAndroidBridge::RestartBluetooth() { Note(kRestartBluetooth); }
void FakeAndroidBridge::RefreshServices(const std::string& address) { Note(kRefreshServices, {address}); }

std::string FakeAndroidBridge::IsBluetoothEnabled() {
  Note(kIsBluetoothEnabled);
  std::lock_guard g(mutex_);
  // The fallback counts only after an empty list was set, since the queue begins with one "true".
  return Next<std::string>(bt_answers_, "true");
}

int FakeAndroidBridge::RequestMTUSize(const std::string& address, int mtu) {
  Note(kRequestMTUSize, {address, std::to_string(mtu)});
  std::lock_guard g(mutex_);
  // With no answers queued, a request for 247 gets 247; with -1 and 185 queued, the first request
  // fails and later ones get 185.
  return Next<int>(mtu_answers_, mtu);
}

std::string FakeAndroidBridge::GetMessage() {
  Note(kGetMessage);
  std::lock_guard g(mutex_);
  return message_;
}

void FakeAndroidBridge::SetLocationEnabled(bool on) {
  std::lock_guard g(mutex_);
  location_on_ = on;
}

void FakeAndroidBridge::SetPermissionGranted(const std::string& permission, bool granted) {
  std::lock_guard g(mutex_);
  // A stored false is not the same as no entry: a permission never set here reads as granted.
  permissions_[permission] = granted;
}

// Not recorded: the screens ask both every frame.
bool FakeAndroidBridge::IsLocationServiceEnabled() {
  bool on;
  {
    std::lock_guard g(mutex_);
    on = location_on_;
  }
  return on;
}

bool FakeAndroidBridge::HasUserAuthorizedPermission(const std::string& permission) {
  bool granted = true;
  {
    std::lock_guard g(mutex_);
    auto it = permissions_.find(permission);
    if (it != permissions_.end()) granted = it->second;
  }
  return granted;
}

void FakeAndroidBridge::SetActivityMissing(const std::string& action, bool missing) {
  std::lock_guard g(mutex_);
  if (missing)
    missing_activities_.insert(action);
  else
    missing_activities_.erase(action);
}

std::vector<std::string> FakeAndroidBridge::StartedActivities() const {
  std::vector<std::string> out;
  // Worked out from the log, so ClearCalls empties this list too. The fifth argument is the
  // outcome that StartActivity records, and refused pages are left out.
  for (const auto& call : log_.Calls())
    if (call.name == kStartActivity && call.args.size() == 5 && call.args[4] == "started")
      out.push_back(call.args[0]);
  return out;
}

bool FakeAndroidBridge::StartActivity(const ActivityIntent& intent, std::string* error) {
  bool missing;
  {
    // Decided before Note because the outcome is part of the record. A hook that calls
    // SetActivityMissing therefore changes later starts, not this one.
    std::lock_guard g(mutex_);
    missing = missing_activities_.count(intent.action) > 0;
  }
  Note(kStartActivity, {intent.action, intent.data, intent.category, std::to_string(intent.flags),
                        missing ? "refused" : "started"});
  // On success the caller's error text is left as it was.
  if (missing && error) *error = "No Activity found to handle Intent { act=" + intent.action + " }";
  return !missing;
}

}  // namespace platform::android
