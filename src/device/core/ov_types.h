#pragma once
// Enumerations shared across the device layer and the app.

#include <cstdint>
#include <type_traits>

namespace Ondavi {

// Bitwise operators for flag enumerations.
template <class E>
struct EnableFlags : std::false_type {};

template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr E operator|(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr E operator&(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) & static_cast<U>(b));
}
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr E operator^(E a, E b) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(static_cast<U>(a) ^ static_cast<U>(b));
}
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr E operator~(E a) {
  using U = std::underlying_type_t<E>;
  return static_cast<E>(~static_cast<U>(a));
}
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr E& operator|=(E& a, E b) {
  return a = a | b;
}
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr E& operator&=(E& a, E b) {
  return a = a & b;
}
// True when every bit of `flags` is set in `value`.
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr bool HasFlag(E value, E flags) {
  return (value & flags) == flags;
}
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr bool AnyFlag(E value, E flags) {
  using U = std::underlying_type_t<E>;
  return static_cast<U>(value & flags) != 0;
}

enum class AppState : int { None = 0, Paused = 1, Defocused = 2, Started = 3, Focused = 4, Resumed = 5 };

enum class DeviceModel : int {
  Unknown = 0,
  Gen2015 = 1,
  Gen2016 = 2,
  Gen2017 = 3,
  Pulsar = 4,
  Orbit = 5,
  PulsarTwo = 6,
  OrbitPro = 7
};

enum class DeviceFeatures : int {
  None = 0,
  OfflineMode = 1,
  AirplaneMode = 2,
  DeploymentMode = 4,
  LedEffects = 8,
  VibrationEffects = 16,
  MotorModes = 32,
  OfflineNotifications = 64,
  SectorLeds = 128,
  MassageMode = 256
};
template <>
struct EnableFlags<DeviceFeatures> : std::true_type {};

enum class ConnectionState : int {
  None = 0,
  NotFound = 1,
  ConnectionError = 2,
  Disconnected = 3,
  Scanning = 4,
  Connecting = 5,
  Connected = 6,
  Ready = 7,
  Bootloader = 8
};

enum class ConnectionManagerState : int {
  None = 0,
  DeviceDisconnected = 1,
  ScanningFinished = 2,
  DeviceConnected = 3,
  DeviceInfoRead = 4,
  DeviceReady = 5,
  ConnectionTimeout = 6,
  NotificationsEnabled = 7,
  CharacteristicNotification = 8,
  SensorsNotification = 9,
  APINotification = 10,
  OfflineDataRead = 11
};

enum class BLEInterfaceState : int {
  None = 0,
  Off = 1,
  Restarting = 2,
  On = 3,
  Deinitialised = 4,
  Deinitialising = 5,
  Initialising = 6,
  Initialised = 7,
  Scanning = 8,
  Conecting = 9
};

enum class BatteryLevel : int { None = 0, Critical = 1, Low = 2, Good = 3, High = 4 };

enum class BatteryStatus : int { None = 0, Empty = 1, Low = 2, Full = 4, Charging = 8 };
template <>
struct EnableFlags<BatteryStatus> : std::true_type {};

enum class MotorMode : int { None = 0, Massage = 1, Sensitive = 2, Power = 3, UltraSensitive = 4 };

enum class OfflineVibrationNotifications : int {
  TimedOnly = 0,
  DisableTimed = 1,
  EnableOverPressure = 2,
  EnableOverActivity = 4,
  EnableFrequencyModulation = 8,
  EnableLedNotification = 16,
  DisableVibrationNotification = 32
};
template <>
struct EnableFlags<OfflineVibrationNotifications> : std::true_type {};

enum class FirmwareUpdateStatus : int {
  None = 0,
  Failed = 1,
  Available = 2,
  Rebooting = 3,
  Ready = 4,
  Updating = 5,
  Success = 6
};

enum class BrushingDirection : int { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };
enum class BrushingSpeed : int { None = 0, Slow = 1, Good = 2, Fast = 3 };
enum class BrushingPressure : int { None = 0, Low = 1, Good = 2, High = 3 };

}  // namespace Ondavi
