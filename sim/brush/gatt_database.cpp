/*
 * Keeps services and characteristics in nested vectors and searches them one by one with SameId.
 * Adding looks for the UUID first, so it never makes a second entry for the same one. The
 * references and pointers handed out point into these vectors, so use them before the table
 * changes again: a later addition or removal can leave them dangling.
 */
#include "sim/brush/gatt_database.h"

#include <algorithm>

namespace sim {

using platform::ble::SameId;

GattService& GattDatabase::AddService(const std::string& uuid) {
  if (auto* s = FindService(uuid)) return *s;
  services_.push_back(GattService{uuid, {}});
  return services_.back();
}

GattCharacteristic& GattDatabase::AddCharacteristic(const std::string& service_uuid,
                                                    GattCharacteristic characteristic) {
  auto& service = AddService(service_uuid);
  for (auto& c : service.characteristics) {
    if (SameId(c.uuid, characteristic.uuid)) {
      // Replaces the whole entry, value and handlers included, but keeps its place in the
      // discovery order.
      c = std::move(characteristic);
      return c;
    }
  }
  service.characteristics.push_back(std::move(characteristic));
  return service.characteristics.back();
}

bool GattDatabase::RemoveService(const std::string& uuid) {
  auto it = std::remove_if(services_.begin(), services_.end(), [&](const GattService& s) { return SameId(s.uuid, uuid); });
  bool removed = it != services_.end();
  services_.erase(it, services_.end());
  return removed;
}

GattService* GattDatabase::FindService(const std::string& uuid) {
  for (auto& s : services_)
    if (SameId(s.uuid, uuid)) return &s;
  return nullptr;
}

GattCharacteristic* GattDatabase::Find(const std::string& service_uuid, const std::string& characteristic_uuid) {
  auto* s = FindService(service_uuid);
  if (!s) return nullptr;
  for (auto& c : s->characteristics)
    if (SameId(c.uuid, characteristic_uuid)) return &c;
  return nullptr;
}

std::vector<platform::ble::ServiceInfo> GattDatabase::Describe() const {
  std::vector<platform::ble::ServiceInfo> out;
  for (auto& s : services_) {
    platform::ble::ServiceInfo info{s.uuid, {}};
    // Only the UUID and the three properties go out; values and handlers stay in the table.
    for (auto& c : s.characteristics) info.characteristics.push_back({c.uuid, c.readable, c.writable, c.notifiable});
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace sim
