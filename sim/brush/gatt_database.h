#pragma once
// A peripheral's GATT table: services, their characteristics, and per characteristic a value
// with optional handlers that other code plugs in (the command protocol, memory, bootloaders).
// Not synchronised by itself; its owner (VirtualBrush) guards it.

#include <functional>
#include <string>
#include <vector>

#include "platform/ble/virtual_peripheral.h"

namespace sim {

using platform::ble::Bytes;
using platform::ble::GattReply;
using platform::ble::GattStatus;

// Handlers run on the central's event processing, at the virtual time the request reaches the
// brush, without any brush lock held: they may notify, schedule or change the brush.
using ReadHandler = std::function<GattReply()>;
using WriteHandler = std::function<GattStatus(const Bytes& data)>;
using SubscribeHandler = std::function<GattStatus(bool enable)>;

struct GattCharacteristic {
  std::string uuid;
  bool readable = false;
  bool writable = false;
  bool notifiable = false;
  Bytes value;                    // read when there is no read handler; a plain write stores here
  ReadHandler on_read;            // empty: answer `value`
  WriteHandler on_write;          // empty: store into `value` and confirm
  SubscribeHandler on_subscribe;  // empty: accept
};

struct GattService {
  std::string uuid;
  std::vector<GattCharacteristic> characteristics;
};

class GattDatabase {
 public:
  // Adds a service, or returns the one with that UUID.
  GattService& AddService(const std::string& uuid);
  // Adds (or replaces, by UUID) a characteristic of a service, adding the service if needed.
  GattCharacteristic& AddCharacteristic(const std::string& service_uuid, GattCharacteristic characteristic);
  bool RemoveService(const std::string& uuid);
  void Clear() { services_.clear(); }
  // Case-insensitive look-ups; null when absent.
  GattService* FindService(const std::string& uuid);
  GattCharacteristic* Find(const std::string& service_uuid, const std::string& characteristic_uuid);
  const std::vector<GattService>& Services() const { return services_; }
  // The table as service discovery reports it.
  std::vector<platform::ble::ServiceInfo> Describe() const;

 private:
  std::vector<GattService> services_;
};

}  // namespace sim
