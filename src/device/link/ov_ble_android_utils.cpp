/*
 * Calls the Android helper plugin for the BLE layer through one process-wide instance, which
 * Initialise creates and connects to the bridge. The plain commands look the plugin up and call it
 * on the caller's own thread. The two queries instead queue a closure to the main thread, which
 * asks the plugin, stores the reply in a shared Answer and wakes the worker waiting in
 * AwaitAnswer. PluginObject copies the handle under m_, so commands and queries call the plugin
 * without holding that lock.
 */
#include "device/link/ov_ble_android_utils.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/object.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVAndroidUtils"};
  return logger;
}

// An answer the main thread hands to a waiting worker.
template <class T>
struct Answer {
  std::mutex m;
  std::condition_variable_any cv;
  T value;
};

// Waits in AnswerPollMs slices until `ready` holds; false when the calling task is stopped.
template <class T, class Pred>
bool AwaitAnswer(Answer<T>& answer, Pred ready) {
  std::stop_token stop = platform::TaskDistributor::CurrentStopToken();
  std::unique_lock lock(answer.m);
  for (;;) {
    // A slice that merely times out is neither an answer nor a stop, so the loop waits again.
    // There is no overall limit: the wait ends only with an answer or with the stop of the calling
    // task.
    auto status = platform::Clock::Default().WaitFor(lock, answer.cv, platform::Millis(OVAndroidUtils::AnswerPollMs),
                                                     stop, [&] { return ready(answer.value); });
    if (status == platform::WaitStatus::Signalled) return true;
    if (status == platform::WaitStatus::Aborted) return false;
  }
}

}  // namespace

OVAndroidUtils* OVAndroidUtils::Initialise() {
  Log().Debug("OVAndroidUtils initialising.");
  OVAndroidUtils* instance = androidUtils.load();
  if (!instance) {
    // Lives as long as the process, like the plugin it stands for.
    auto* created = new OVAndroidUtils();
    // When another thread has stored its instance first, the exchange fails and loads that pointer
    // into `instance`. The spare is then deleted and both callers return the same object.
    if (androidUtils.compare_exchange_strong(instance, created)) {
      instance = created;
    } else {
      delete created;
    }
  }
  try {
    namespace engine = platform::engine;
    engine::GameObject* receiver = engine::GameObject::Find(ObjectName);
    if (!receiver) receiver = engine::GameObject::Create(ObjectName);
    engine::DontDestroyOnLoad(receiver);
  } catch (const std::exception&) {
    Log().Debug("No engine object for the plugin's messages.");
  }
  std::lock_guard g(instance->m_);
  // The handle doubles as the mark that the plugin was started. Without a bridge it stays empty,
  // so a later call tries again; holding the lock across Start keeps two callers from starting it
  // twice.
  if (!instance->pluginClass) {
    auto bridge = platform::android::AndroidBridge::Current();
    if (bridge && bridge->HasHelperPlugin()) {
      instance->pluginClass = bridge;
      bridge->Start(ObjectName);
    }
  }
  return instance;
}

void OVAndroidUtils::ResetForTesting() {
  // The instance stays allocated, and reachable from here: callers may still hold it.
  static auto* retiredMutex = new std::mutex;
  static auto* retired = new std::vector<OVAndroidUtils*>;
  OVAndroidUtils* instance = androidUtils.exchange(nullptr);
  if (instance) {
    {
      std::lock_guard g(instance->m_);
      // A pointer someone still holds now finds no plugin: its commands do nothing and
      // IsBluetoothEnabled returns false.
      instance->pluginClass.reset();
    }
    std::lock_guard g(*retiredMutex);
    retired->push_back(instance);
  }
}

std::shared_ptr<platform::android::AndroidBridge> OVAndroidUtils::PluginObject() const {
  std::shared_ptr<platform::android::AndroidBridge> plugin;
  {
    std::lock_guard g(m_);
    plugin = pluginClass;
  }
  if (!plugin || !plugin->HasPluginInstance()) return nullptr;
  return plugin;
}

void OVAndroidUtils::ForgetOndavies() {
  auto plugin = PluginObject();
  if (!plugin) return;
  Log().Debug("Forgetting paired ondavies.");
  plugin->ForgetOndavies();
}

void OVAndroidUtils::EnableBluetooth() {
  Log().Debug("Asking to enable bluetooth.");
  if (auto plugin = PluginObject()) plugin->EnableBluetooth();
}

void OVAndroidUtils::RestartBluetooth() {
  Log().Debug("Restarting bluetooth.");
  if (auto plugin = PluginObject()) plugin->RestartBluetooth();
}

void OVAndroidUtils::RefreshServices(const std::string& address) {
  if (auto plugin = PluginObject()) plugin->RefreshServices(address);
}

bool OVAndroidUtils::IsBluetoothEnabled() {
  // Without the plugin object nobody would ever answer.
  if (!PluginObject()) return false;
  // Shared by worker and closure, because a stopped worker returns while the closure may still be
  // queued and will write to the answer later.
  auto answer = std::make_shared<Answer<std::string>>();
  auto ask = [this, answer] {
    auto plugin = PluginObject();
    std::string text = plugin ? plugin->IsBluetoothEnabled() : "false";
    // An empty text means "not answered yet" to the waiting predicate, so an empty reply has to
    // become "false" or the worker would wait on.
    if (text.empty()) text = "false";
    {
      std::lock_guard g(answer->m);
      answer->value = text;
    }
    answer->cv.notify_all();
  };
  if (!platform::MainThreadDispatcher::Enqueue(ask)) return false;
  if (!AwaitAnswer(*answer, [](const std::string& v) { return !v.empty(); })) return false;
  std::lock_guard g(answer->m);
  return answer->value == "true";
}

int OVAndroidUtils::RequestMTUChange(const std::string& address, int mtu) {
  if (OVSettings::AndroidAPI < 21) return -1;
  Log().Debug(OV_CTX(address, mtu), "Requesting MTU change.");
  constexpr int kPending = -2;
  auto answer = std::make_shared<Answer<int>>();
  answer->value = kPending;
  auto ask = [this, answer, address, mtu] {
    auto plugin = PluginObject();
    int result = plugin ? plugin->RequestMTUSize(address, mtu) : -1;
    // -2 is the pending mark. A plugin result of -2 stored as it is would look unanswered, so
    // everything below -1 is folded into the failure value -1.
    if (result < -1) result = -1;
    {
      std::lock_guard g(answer->m);
      answer->value = result;
    }
    answer->cv.notify_all();
  };
  int result = -1;
  if (platform::MainThreadDispatcher::Enqueue(ask) && AwaitAnswer(*answer, [](int v) { return v != kPending; })) {
    std::lock_guard g(answer->m);
    result = answer->value;
  }
  if (result == -1) {
    Log().Debug("MTU change failed.");
    return -1;
  }
  int MTU = result;
  Log().Debug(OV_CTX(address, MTU), "MTU change succeed.");
  return result;
}

std::string OVAndroidUtils::GetMessage() {
  // Asks the current bridge rather than pluginClass, so it needs no instance and works before
  // Initialise.
  auto bridge = platform::android::AndroidBridge::Current();
  if (!bridge || !bridge->HasHelperPlugin()) return "";
  return bridge->GetMessage();
}

}  // namespace Ondavi
