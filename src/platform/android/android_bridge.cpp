/*
 * Keeps one process-wide bridge in a mutex-guarded slot, filled on first request, and implements
 * the call log that the bridges write to. Callers get a shared pointer, so a bridge that is
 * replaced lives on while someone still holds it. The log hands out copies, which stay unchanged
 * while other threads record.
 */
#include "platform/android/android_bridge.h"

#include <algorithm>

#include "platform/android/linux_android_bridge.h"

namespace platform::android {

namespace {
struct Slot {
  std::mutex m;
  std::shared_ptr<AndroidBridge> current;
};
Slot& TheSlot() {
  static Slot slot;
  return slot;
}
}  // namespace

std::shared_ptr<AndroidBridge> AndroidBridge::Current() {
  auto& slot = TheSlot();
  std::lock_guard g(slot.m);
  // Built under the lock, so two threads asking first get the same bridge.
  if (!slot.current) slot.current = std::make_shared<LinuxAndroidBridge>();
  return slot.current;
}

void AndroidBridge::SetCurrent(std::shared_ptr<AndroidBridge> bridge) {
  auto& slot = TheSlot();
  std::lock_guard g(slot.m);
  slot.current = std::move(bridge);
}

void CallLog::Record(std::string name, std::vector<std::string> args) {
  std::lock_guard g(mutex_);
  calls_.push_back(BridgeCall{std::move(name), std::move(args)});
}

std::vector<BridgeCall> CallLog::Calls() const {
  std::lock_guard g(mutex_);
  return calls_;
}

int CallLog::Count(const std::string& name) const {
  std::lock_guard g(mutex_);
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const BridgeCall& c) { return c.name == name; }));
}

void CallLog::Clear() {
  std::lock_guard g(mutex_);
  calls_.clear();
}

}  // namespace platform::android
