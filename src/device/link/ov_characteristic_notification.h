#pragma once
// One notification as it travels from the BLE plugin to a service's notification callback.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ondavi {

struct OVCharacteristicNotification {
  OVCharacteristicNotification() = default;
  OVCharacteristicNotification(std::string characteristicUUID, std::vector<std::uint8_t> data)
      : CharacteristicUUID(std::move(characteristicUUID)), Data(std::move(data)) {}

  // The characteristic that notified, as the plugin reports it.
  std::string CharacteristicUUID;
  // The value exactly as received.
  std::vector<std::uint8_t> Data;
};

}  // namespace Ondavi
