/*
 * Takes requests for one brush from the calling thread to the BLE plugin on the main thread and
 * brings the plugin's answers back to the caller's callbacks. A request copies the address and
 * UUIDs it needs into a lambda, and the central is looked up when that lambda runs, so a request
 * can still be dropped there with a warning. The callbacks lock a reference to the service before
 * they touch it. The two UUID strings are shared between threads under m_, while isWriting is
 * claimed at the request and notificationsEnabled follows the plugin's confirmation.
 */
#include "device/link/ov_service.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/link/ov_ble_ref.h"
#include "platform/ble/ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVService"};
  return logger;
}

using ServiceRef = OVBleRef<OVService>;

}  // namespace

OVService::OVService(std::string address) : deviceAddress(std::move(address)) {}

OVService::~OVService() = default;

// The id completes the first group of the UUID, so it is expected to have four digits; the length
// is not checked. FullUUID("00AB") gives "540200ab-0200-afb1-e511-542660cd3e69".
std::string OVService::FullUUID(std::string_view id) {
  std::string text = "5402" + std::string(id) + "-0200-AFB1-E511-542660CD3E69";
  // std::tolower is undefined for negative values, hence the step through unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Turns "N6Ondavi16OVServiceSensorsE" into "Ondavi::OVServiceSensors" and then cuts after the last
// "::", leaving "OVServiceSensors".
std::string OVService::CleanTypeName(const char* mangled) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : mangled;
  // __cxa_demangle allocates its result with malloc and leaves it to the caller. On failure it
  // returns null, which free ignores, and the mangled text serves as the name.
  std::free(demangled);
  auto pos = name.rfind("::");
  if (pos != std::string::npos) name = name.substr(pos + 2);
  return name;
}

// Returns a copy made under the lock, so a concurrent SetServiceUUID cannot change the text the
// caller is using.
std::string OVService::ServiceUUID() const {
  std::lock_guard g(m_);
  return serviceUUID_;
}

void OVService::SetServiceUUID(std::string uuid) {
  std::lock_guard g(m_);
  serviceUUID_ = std::move(uuid);
}

std::string OVService::ReadUUID() const {
  std::lock_guard g(m_);
  return readUUID_;
}

void OVService::SetReadUUID(std::string uuid) {
  std::lock_guard g(m_);
  readUUID_ = std::move(uuid);
}

// ClassName looks at the dynamic type, so the record names the subclass and not OVService.
void OVService::RecordRetry() { RetryMechanism(deviceAddress, ClassName()); }

// Reports nothing back when the read is dropped: without a dispatcher or a central onRead is not
// called, so a caller that waits for the answer needs its own limit.
void OVService::ReadCharacteristic(const std::string& characteristicUUID, ReadAction onRead) {
  RecordRetry();
  auto self = ServiceRef::Of<OVService>(this);
  std::string service = ServiceUUID();
  std::string address = deviceAddress;
  bool queued = platform::MainThreadDispatcher::Enqueue([self, service, address, characteristicUUID, onRead] {
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      Log().Warn(OV_CTX(address, characteristicUUID), "No BLE central, read dropped.");
      return;
    }
    central->ReadCharacteristic(address, service, characteristicUUID,
                                [self, onRead](const std::string& characteristic, const Bytes& data) {
                                  // An answer that arrives after the service is gone ends here.
                                  if (!self.Lock()) return;
                                  if (onRead) onRead(characteristic, data);
                                });
  });
  if (!queued) Log().Warn(OV_CTX(address, characteristicUUID), "No main-thread dispatcher, read dropped.");
}

bool OVService::WriteCharacteristic(const std::string& characteristicUUID, const std::optional<Bytes>& data,
                                    WriteAction onWrite) {
  // These checks come before the busy flag is claimed, so a refused request leaves the flag as it
  // was. An empty byte vector passes, since only nullopt counts as no data.
  bool characteristicNull = characteristicUUID.empty();
  bool dataNull = !data.has_value();
  bool dispatcherNull = !platform::MainThreadDispatcher::Exists();
  if (characteristicNull || dataNull || dispatcherNull) {
    Log().Warn(OV_CTX(characteristicNull, dataNull, dispatcherNull), "Aborting write.");
    return false;
  }
  // Tests and claims the flag in one step, so of two threads writing at once one is refused. The
  // acknowledgement or CancelWrite clears it; a write dropped on the main thread leaves it set
  // until CancelWrite.
  if (!isWriting.TrySet()) {
    Log().Warn("Aborting write, already writing.");
    return false;
  }
  int Length = static_cast<int>(data->size());
  Log().Trace(OV_CTX(deviceAddress, Length, characteristicUUID), "Writing characteristic.");
  auto self = ServiceRef::Of<OVService>(this);
  std::string service = ServiceUUID();
  std::string address = deviceAddress;
  // The caller's optional may be gone by the time the lambda runs, so the bytes travel as a copy.
  Bytes bytes = *data;
  OVCore::RunOnMainThread([self, service, address, characteristicUUID, bytes, onWrite] {
    // Checked when the write runs, not when it was accepted, because the link may close in
    // between.
    if (auto s = self.Lock(); !s || s->LinkClosed()) {
      Log().Debug(OV_CTX(address, characteristicUUID), "Link of the service closed, write dropped.");
      return;
    }
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      Log().Warn(OV_CTX(address, characteristicUUID), "No BLE central, write dropped.");
      return;
    }
    central->WriteCharacteristic(address, service, characteristicUUID, bytes, static_cast<int>(bytes.size()), true,
                                 [self, onWrite](const std::string& characteristic) {
                                   auto s = self.Lock();
                                   if (!s) return;
                                   // Cleared before onWrite, so that the callback can start the
                                   // next write itself instead of being refused as already
                                   // writing.
                                   s->isWriting = false;
                                   if (onWrite) onWrite(characteristic);
                                 });
  });
  return true;
}

// Touches the flag alone: the plugin is not told, and a late acknowledgement still runs its
// onWrite.
void OVService::CancelWrite() { isWriting = false; }

bool OVService::WaitWhileWriting(platform::Clock::Duration timeout, std::stop_token stop) const {
  return isWriting.WaitUntilClear(timeout, std::move(stop));
}

void OVService::EnableNotifications(NotificationsChangedAction notificationsEnabledAction,
                                    NotificationAction notificationAction) {
  // One snapshot of the UUID serves the whole request; a later SetReadUUID does not affect a
  // subscription already queued.
  std::string ReadUUID = this->ReadUUID();
  // On this early return notificationsEnabledAction is not called. The flag turns true on the
  // plugin's confirmation, so a repeated call before that queues another subscription.
  if (notificationsEnabled.load()) {
    Log().Trace(OV_CTX(deviceAddress, ReadUUID), "Notifications already enabled.");
    return;
  }
  // Comes after the check above, so a call with nothing to do leaves the retry record alone.
  RecordRetry();
  auto self = ServiceRef::Of<OVService>(this);
  std::string service = ServiceUUID();
  std::string deviceAddress = this->deviceAddress;
  bool queued = platform::MainThreadDispatcher::Enqueue([self, service, deviceAddress, ReadUUID,
                                                         notificationsEnabledAction, notificationAction] {
    Log().Trace(OV_CTX(deviceAddress, ReadUUID), "Enabling notifications.");
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      Log().Warn(OV_CTX(deviceAddress, ReadUUID), "No BLE central, notifications not enabled.");
      return;
    }
    central->SubscribeWithDeviceAddress(
        deviceAddress, service, ReadUUID,
        [self, notificationsEnabledAction](const std::string& deviceAddress, const std::string& characteristicUUID) {
          auto s = self.Lock();
          if (!s) return;
          Log().Trace(OV_CTX(deviceAddress, characteristicUUID), "Notifications enabled.");
          // Set before the callback, which therefore already sees the notifications as enabled.
          s->notificationsEnabled = true;
          if (notificationsEnabledAction) notificationsEnabledAction(deviceAddress, characteristicUUID);
        },
        [self, notificationAction](const std::string& address, const std::string& characteristicUUID,
                                   const Bytes& data) {
          if (!notificationAction || !self.Lock()) return;
          notificationAction(address, OVCharacteristicNotification(characteristicUUID, data));
        });
  });
  if (!queued) Log().Warn(OV_CTX(deviceAddress, ReadUUID), "No main-thread dispatcher, notifications not enabled.");
}

// Mirrors EnableNotifications. The flag stays true until the plugin confirms, so after a dropped
// request a further call tries again.
void OVService::DisableNotifications(NotificationsChangedAction notificationsDisabledAction) {
  std::string ReadUUID = this->ReadUUID();
  if (!notificationsEnabled.load()) {
    Log().Debug(OV_CTX(deviceAddress, ReadUUID), "Notifications already disabled.");
    return;
  }
  RecordRetry();
  auto self = ServiceRef::Of<OVService>(this);
  std::string service = ServiceUUID();
  std::string deviceAddress = this->deviceAddress;
  bool queued = platform::MainThreadDispatcher::Enqueue([self, service, deviceAddress, ReadUUID,
                                                         notificationsDisabledAction] {
    Log().Debug(OV_CTX(deviceAddress, ReadUUID), "Disabling notifications.");
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      Log().Warn(OV_CTX(deviceAddress, ReadUUID), "No BLE central, notifications not disabled.");
      return;
    }
    // The plugin's confirmation carries just the characteristic, so the address for the callback
    // is captured.
    central->Unsubscribe(deviceAddress, service, ReadUUID,
                         [self, deviceAddress, notificationsDisabledAction](const std::string& characteristicUUID) {
                           auto s = self.Lock();
                           if (!s) return;
                           Log().Trace(OV_CTX(deviceAddress, characteristicUUID), "Notifications disabled.");
                           // Cleared first, so that the callback may call EnableNotifications
                           // again without meeting the "already enabled" return.
                           s->notificationsEnabled = false;
                           if (notificationsDisabledAction) notificationsDisabledAction(deviceAddress, characteristicUUID);
                         });
  });
  if (!queued) Log().Warn(OV_CTX(deviceAddress, ReadUUID), "No main-thread dispatcher, notifications not disabled.");
}

}  // namespace Ondavi
