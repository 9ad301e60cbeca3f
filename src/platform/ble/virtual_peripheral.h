#pragma once
// The far side of the in-process central: what a simulated peripheral offers the
// VirtualBleCentral. The central calls these from its event processing (never while holding
// its own lock), at the virtual time the radio would carry the request to the peripheral.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble/ble_central.h"
#include "platform/tasks/clock.h"

namespace platform::ble {

// What the peripheral does with a request.
enum class GattStatus {
  Ok,        // answered
  Error,     // answered with an error (the central reports the operation's error text)
  NoAnswer,  // never answered: the request's callback never comes
  DropLink   // the link drops instead of an answer
};

struct GattReply {
  GattStatus status = GattStatus::Ok;
  Bytes value;
};

struct AdvertisementData {
  std::optional<std::string> name;  // none: the advertisement carries no name
  Bytes manufacturer_data;          // company id low byte first, then payload; may be empty
  int rssi = -60;
};

struct CharacteristicInfo {
  std::string uuid;
  bool can_read = false;
  bool can_write = false;
  bool can_notify = false;
};

struct ServiceInfo {
  std::string uuid;
  std::vector<CharacteristicInfo> characteristics;
};

// Handed to the peripheral while a link is up. Calls after the link dropped do nothing.
class PeripheralLink {
 public:
  virtual ~PeripheralLink() = default;
  // Queues a notification; paced by the link (notifications per connection interval) and cut
  // to MTU - 3 bytes. False when the link is down or the central has not subscribed.
  virtual bool Notify(const std::string& service, const std::string& characteristic, Bytes value) = 0;
  virtual bool IsSubscribed(const std::string& service, const std::string& characteristic) const = 0;
  // The peripheral ends the link (the central sees it drop at the next connection event).
  virtual void Drop() = 0;
  virtual bool IsUp() const = 0;
  virtual int Mtu() const = 0;
  // Runs fn on the central's event processing after `delay` of virtual time, while the link
  // is still up. Background work (a sensor stream) does not keep RunUntilIdle busy.
  virtual void ScheduleAfter(Clock::Duration delay, std::function<void()> fn, bool background = true) = 0;
  virtual Clock::TimePoint Now() const = 0;
};

class VirtualPeripheral {
 public:
  virtual ~VirtualPeripheral() = default;
  // Called under the central's lock: must not lock anything the peripheral holds while it
  // calls its link. Every other operation is called without the central's lock.
  virtual std::string Address() const = 0;
  // The advertisement at this moment; none while the peripheral does not advertise.
  virtual std::optional<AdvertisementData> Advertise(Clock::TimePoint now) = 0;
  virtual Clock::Duration AdvertisingInterval() const { return std::chrono::milliseconds(100); }
  // Asked when a connect request reaches the peripheral.
  virtual bool AcceptsConnection() = 0;
  // Largest ATT MTU the peripheral agrees to.
  virtual int MaxMtu() const { return 247; }
  // The GATT table, read at service discovery.
  virtual std::vector<ServiceInfo> Services() = 0;

  virtual GattReply Read(const std::string& service, const std::string& characteristic) = 0;
  virtual GattStatus Write(const std::string& service, const std::string& characteristic, const Bytes& data) = 0;
  // The central's write of the notification descriptor.
  virtual GattStatus Subscribe(const std::string& service, const std::string& characteristic, bool enable) = 0;

  virtual void OnConnected(std::shared_ptr<PeripheralLink> link) = 0;
  virtual void OnDisconnected() = 0;
};

}  // namespace platform::ble
