#pragma once
// The GATT identifiers of the brush family, as the brush's firmware declares them. The app
// decodes against its own copies; tests compare the two.

#include <string>

namespace sim {

// "5402{id}-0200-AFB1-E511-542660CD3E69" with the four-digit id, all lower case.
std::string FullUuid(const std::string& short_id);

namespace uuids {
inline constexpr const char* kDeviceInfoService = "0000180a-0000-1000-8000-00805f9b34fb";
inline constexpr const char* kModelNumber = "00002a24-0000-1000-8000-00805f9b34fb";
inline constexpr const char* kSerialNumber = "00002a25-0000-1000-8000-00805f9b34fb";
inline constexpr const char* kFirmwareRevision = "00002a26-0000-1000-8000-00805f9b34fb";
inline constexpr const char* kSoftwareRevision = "00002a28-0000-1000-8000-00805f9b34fb";

inline constexpr const char* kSensorService = "54022202-0200-afb1-e511-542660cd3e69";  // FullUuid("2202")
inline constexpr const char* kSensorData = "5402e628-0200-afb1-e511-542660cd3e69";     // FullUuid("E628")

// API service of the earlier API brushes (Gen2017, Pulsar, Orbit and the "rev1.1" OrbitPro).
inline constexpr const char* kApiService = "00002806-0000-1000-8000-00805f9b34fb";
inline constexpr const char* kApiCharacteristic = "00000000-0000-1000-8000-00805f9b34fb";
// API service of platform-3 brushes (model numbers beginning "OVAV3" or "OVJV3").
inline constexpr const char* kApiServiceP3 = "54022806-0200-afb1-e511-542660cd3e69";         // FullUuid("2806")
inline constexpr const char* kApiCharacteristicP3 = "5402e629-0200-afb1-e511-542660cd3e69";  // FullUuid("e629")

// Bootloader service, the same on every brush; its one characteristic differs.
inline constexpr const char* kBootloaderService = "54022407-0200-afb1-e511-542660cd3e69";  // FullUuid("2407")
inline constexpr const char* kBootloaderCharacteristic = "00060001-f8ce-11e4-abf4-0002a5d5c51b";
inline constexpr const char* kBootloaderCharacteristicP3 = "54020001-0200-afb1-e511-542660cd3e69";  // FullUuid("0001")
}  // namespace uuids

}  // namespace sim
