#pragma once
// OVService: the base of every GATT service of a brush the app talks to, bound to the
// brush's address. Reads, writes with response (one write outstanding per service object:
// the busy flag isWriting) and switches notifications, always through the BLE plugin on the
// main thread. Reads and notification changes are queued on the main-thread dispatcher
// (they run whatever the app state); writes go through OVCore::RunOnMainThread.
//
// Before each read and each notification change the service records (address, class name)
// through RetryMechanism, which the connection state machine fills, so that it can repeat the
// step when the plugin reports an error.
//
// Create services with std::make_shared: plugin callbacks hold weak references, and a
// service that is gone receives nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "device/link/ov_ble_sync.h"
#include "device/link/ov_characteristic_notification.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

class OVService : public std::enable_shared_from_this<OVService> {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using ReadAction = std::function<void(const std::string& characteristicUUID, const Bytes& data)>;
  using WriteAction = std::function<void(const std::string& characteristicUUID)>;
  using NotificationsChangedAction =
      std::function<void(const std::string& deviceAddress, const std::string& characteristicUUID)>;
  using NotificationAction =
      std::function<void(const std::string& deviceAddress, const OVCharacteristicNotification& notification)>;

  // What subclasses wait for a write acknowledgement, a confirmation or an answer (ms).
  static inline int ReadWriteTimeout = 3000;
  // Pause of callers that poll the busy flag (ms); WaitWhileWriting waits on the flag instead.
  static constexpr int WritePollMs = 50;

  // (address, service class name): filled by the connection state machine
  // (OVConnectionManager.SetRetryMechanism).
  static inline OVBleHandler<void(const std::string& address, const std::string& serviceClassName)>
      RetryMechanism;

  explicit OVService(std::string address);
  virtual ~OVService();
  OVService(const OVService&) = delete;
  OVService& operator=(const OVService&) = delete;

  // "5402{id}-0200-AFB1-E511-542660CD3E69", lower-cased as a whole.
  static std::string FullUUID(std::string_view id);

  // The class name of a service type without namespace ("OVServiceSensors"): the key of the
  // brush's services and of the retry record.
  template <class T>
  static std::string ClassNameOf() {
    return CleanTypeName(typeid(T).name());
  }
  std::string ClassName() const { return CleanTypeName(typeid(*this).name()); }

  std::string ServiceUUID() const;
  void SetServiceUUID(std::string uuid);
  std::string ReadUUID() const;
  void SetReadUUID(std::string uuid);

  // Repeats the read the service was doing (the connection state machine calls it after a
  // failed read).
  virtual void ReadCharacteristic() = 0;

  // True once the link this service object served is gone. A write handed to the main thread
  // before that is dropped there instead of reaching the plugin, so that nothing of an old
  // link goes out on a later one. Services that outlive their link say so; the others never.
  virtual bool LinkClosed() const { return false; }

  // Queues the plugin read; onRead gets the plugin's answer unchanged (main thread).
  void ReadCharacteristic(const std::string& characteristicUUID, ReadAction onRead);
  // True when accepted. Refused (false) without dispatcher, characteristic ("") or bytes
  // (nullopt), and while another write of this service is outstanding.
  bool WriteCharacteristic(const std::string& characteristicUUID, const std::optional<Bytes>& data,
                           WriteAction onWrite = {});
  // Clears the busy flag.
  void CancelWrite();
  // Waits on the busy flag (platform clock) until it is clear: true then; false when
  // `timeout` passed or a stop was requested (the current task's stop token counts too).
  bool WaitWhileWriting(platform::Clock::Duration timeout = platform::Millis(ReadWriteTimeout),
                        std::stop_token stop = {}) const;

  void EnableNotifications(NotificationsChangedAction notificationsEnabledAction, NotificationAction notificationAction);
  void DisableNotifications(NotificationsChangedAction notificationsDisabledAction);

  // Set by subclasses that send data; "" otherwise.
  std::string writeUUID;
  // The brush's address; never changed.
  const std::string deviceAddress;
  // The plugin confirmed a subscription (and no unsubscription since).
  std::atomic<bool> notificationsEnabled{false};
  // The busy flag: an accepted write is outstanding.
  OVBleFlag isWriting;

 protected:
  void RecordRetry();

 private:
  static std::string CleanTypeName(const char* mangled);

  mutable std::mutex m_;
  std::string serviceUUID_;
  std::string readUUID_;
};

}  // namespace Ondavi
