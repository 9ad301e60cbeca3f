/*
 * Defines int-backed states and flag sets, with bit arithmetic for the flag sets and readable text
 * for all of them. An enumeration opts in to the bit operators by specialising EnableFlags; for
 * the others, the operators drop out of overload resolution and the expression does not compile.
 * EnumName has one overload per enumeration: plain ones go through a switch, flag sets hand a
 * table of numbers and names to detail::FlagsName. The names are written out by hand, so a new
 * enumerator must also be added to its overload, or it prints as a number.
 */
#pragma once
// Enumerations shared across the device layer and the app.

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <type_traits>

namespace Ondavi {

// Bitwise operators for flag enumerations.
template <class E>
struct EnableFlags : std::false_type {};

template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr E operator|(E a, E b) {
  using U = std::underlying_type_t<E>;
  // Scoped enumerations do not convert to integers by themselves, hence the casts. The result may
  // match no enumerator, as 1 | 4 gives 5; that is well defined because the underlying type is
  // fixed.
  return static_cast<E>(static_cast<U>(a) | static_cast<U>(b));
}
// Yields an E, which does not convert to bool, so conditions use HasFlag or AnyFlag on top of it.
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
// Sets every other bit of the integer too, including those without an enumerator: ~OfflineMode is
// -2. Use it as a mask to clear flags, as in 3 & ~1, which leaves 2.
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
  // All requested bits must be there: value 5 with flags 3 leaves 1, so the answer is false. A
  // zero `flags` is true for every value, so test for None with == instead.
  return (value & flags) == flags;
}
// One shared bit is enough: value 5 with flags 3 is true here, though false in HasFlag. A zero
// `flags` gives false.
template <class E, class = std::enable_if_t<EnableFlags<E>::value>>
constexpr bool AnyFlag(E value, E flags) {
  using U = std::underlying_type_t<E>;
  return static_cast<U>(value & flags) != 0;
}

enum class AppState : int { None = 0, Paused = 1, Defocused = 2, Started = 3, Focused = 4, Resumed = 5 };

// Zero is Unknown, so a value-initialised model reads as Unknown. PulsarTwo (6) does not directly
// follow Pulsar (4), so a numeric range does not select a family.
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

// Every value but None is a single bit, so sums stay unambiguous. A further feature needs an
// unused power of two and a row in the table of its EnumName.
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
// Has to stand before the first use of a bit operator on this enumeration, since a specialisation
// after the template was instantiated is ill-formed.
template <>
struct EnableFlags<DeviceFeatures> : std::true_type {};

// Plain values, not bits. Bootloader (8) lies above Ready (7), so a comparison such as >=
// Connected takes it in as well.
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

// Bits that can combine, unlike BatteryLevel: Low with Charging is 10. The numbers of the two
// types do not correspond, as Full is 4 here while High is 4 there.
enum class BatteryStatus : int { None = 0, Empty = 1, Low = 2, Full = 4, Charging = 8 };
template <>
struct EnableFlags<BatteryStatus> : std::true_type {};

// The numbers do not rank the modes by strength: UltraSensitive (4) comes after Power (3).
enum class MotorMode : int { None = 0, Massage = 1, Sensitive = 2, Power = 3, UltraSensitive = 4 };

// TimedOnly is the state with no bit set. Or-ing it in changes nothing, and HasFlag with it is
// true for every value, so it has to be compared with ==.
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

// Not a flag set: 3 means Left, not Up together with Down.
enum class BrushingDirection : int { None = 0, Up = 1, Down = 2, Left = 3, Right = 4 };
enum class BrushingSpeed : int { None = 0, Slow = 1, Good = 2, Fast = 3 };
enum class BrushingPressure : int { None = 0, Low = 1, Good = 2, High = 3 };


namespace detail {
// Turns a flag value into text in two passes: an exact match first, then a split into single
// flags. `names` must hold `count` entries in ascending order. With the DeviceFeatures table, 5
// has no entry of its own; the split takes 4, then 1, and gives "OfflineMode, DeploymentMode".
inline std::string FlagsName(int value, const std::pair<int, const char*>* names, std::size_t count) {
  // This pass is the one that can name zero, because the split below skips the zero entry.
  for (std::size_t i = 0; i < count; ++i)
    if (names[i].first == value) return names[i].second;
  std::string out;
  int rest = value;
  // The test comes before the decrement, so the body sees count - 1 down to 0 and an empty table
  // is skipped; an unsigned index could not be tested with >= 0.
  for (std::size_t i = count; i-- > 0;) {
    int bit = names[i].first;
    // Without the zero check, "None" would match every value, since rest & 0 equals 0.
    if (bit != 0 && (rest & bit) == bit) {
      // Prepending undoes the downward walk, so the text lists flags in table order.
      out = out.empty() ? std::string(names[i].second) : std::string(names[i].second) + ", " + out;
      // Taking out the named bits leaves in `rest` only what the table does not know.
      rest &= ~bit;
    }
  }
  // One unknown bit discards the names found so far: 513 reads as "513", not as "OfflineMode", so
  // nothing is silently dropped. The empty case covers zero in a table without a zero entry.
  if (rest != 0 || out.empty()) return std::to_string(value);
  return out;
}
}  // namespace detail

// Names of the values, as logs and texts show them. Flag values that combine several
// flags read as "A, B"; a value with no name reads as its number.

inline std::string EnumName(AppState v) {
  // There is no default label, so compilers that check switches over enumerations can warn when an
  // enumerator has no case.
  switch (v) {
    case AppState::None: return "None";
    case AppState::Paused: return "Paused";
    case AppState::Defocused: return "Defocused";
    case AppState::Started: return "Started";
    case AppState::Focused: return "Focused";
    case AppState::Resumed: return "Resumed";
  }
  // Reached by integers cast to the type without a matching enumerator; 9 reads as "9".
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(DeviceModel v) {
  switch (v) {
    case DeviceModel::Unknown: return "Unknown";
    case DeviceModel::Gen2015: return "Gen2015";
    case DeviceModel::Gen2016: return "Gen2016";
    case DeviceModel::Gen2017: return "Gen2017";
    case DeviceModel::Pulsar: return "Pulsar";
    case DeviceModel::Orbit: return "Orbit";
    case DeviceModel::PulsarTwo: return "PulsarTwo";
    case DeviceModel::OrbitPro: return "OrbitPro";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(DeviceFeatures v) {
  // The numbers repeat the enumerators' values and must be kept equal to them, in ascending order.
  // 48 splits into 32 and 16 and reads "VibrationEffects, MotorModes".
  static constexpr std::pair<int, const char*> kNames[] = {
{0, "None"}, {1, "OfflineMode"}, {2, "AirplaneMode"}, {4, "DeploymentMode"}, {8, "LedEffects"}, {16, "VibrationEffects"}, {32, "MotorModes"}, {64, "OfflineNotifications"}, {128, "SectorLeds"}, {256, "MassageMode"}};
  return detail::FlagsName(static_cast<int>(v), kNames, std::size(kNames));
}
inline std::string EnumName(ConnectionState v) {
  switch (v) {
    case ConnectionState::None: return "None";
    case ConnectionState::NotFound: return "NotFound";
    case ConnectionState::ConnectionError: return "ConnectionError";
    case ConnectionState::Disconnected: return "Disconnected";
    case ConnectionState::Scanning: return "Scanning";
    case ConnectionState::Connecting: return "Connecting";
    case ConnectionState::Connected: return "Connected";
    case ConnectionState::Ready: return "Ready";
    case ConnectionState::Bootloader: return "Bootloader";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(ConnectionManagerState v) {
  switch (v) {
    case ConnectionManagerState::None: return "None";
    case ConnectionManagerState::DeviceDisconnected: return "DeviceDisconnected";
    case ConnectionManagerState::ScanningFinished: return "ScanningFinished";
    case ConnectionManagerState::DeviceConnected: return "DeviceConnected";
    case ConnectionManagerState::DeviceInfoRead: return "DeviceInfoRead";
    case ConnectionManagerState::DeviceReady: return "DeviceReady";
    case ConnectionManagerState::ConnectionTimeout: return "ConnectionTimeout";
    case ConnectionManagerState::NotificationsEnabled: return "NotificationsEnabled";
    case ConnectionManagerState::CharacteristicNotification: return "CharacteristicNotification";
    case ConnectionManagerState::SensorsNotification: return "SensorsNotification";
    case ConnectionManagerState::APINotification: return "APINotification";
    case ConnectionManagerState::OfflineDataRead: return "OfflineDataRead";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(BLEInterfaceState v) {
  switch (v) {
    case BLEInterfaceState::None: return "None";
    case BLEInterfaceState::Off: return "Off";
    case BLEInterfaceState::Restarting: return "Restarting";
    case BLEInterfaceState::On: return "On";
    case BLEInterfaceState::Deinitialised: return "Deinitialised";
    case BLEInterfaceState::Deinitialising: return "Deinitialising";
    case BLEInterfaceState::Initialising: return "Initialising";
    case BLEInterfaceState::Initialised: return "Initialised";
    case BLEInterfaceState::Scanning: return "Scanning";
    case BLEInterfaceState::Conecting: return "Conecting";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(BatteryLevel v) {
  switch (v) {
    case BatteryLevel::None: return "None";
    case BatteryLevel::Critical: return "Critical";
    case BatteryLevel::Low: return "Low";
    case BatteryLevel::Good: return "Good";
    case BatteryLevel::High: return "High";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(BatteryStatus v) {
  // 10 reads as "Low, Charging", while 16 has no entry and reads as "16".
  static constexpr std::pair<int, const char*> kNames[] = {
{0, "None"}, {1, "Empty"}, {2, "Low"}, {4, "Full"}, {8, "Charging"}};
  return detail::FlagsName(static_cast<int>(v), kNames, std::size(kNames));
}
inline std::string EnumName(MotorMode v) {
  switch (v) {
    case MotorMode::None: return "None";
    case MotorMode::Massage: return "Massage";
    case MotorMode::Sensitive: return "Sensitive";
    case MotorMode::Power: return "Power";
    case MotorMode::UltraSensitive: return "UltraSensitive";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(OfflineVibrationNotifications v) {
  // "TimedOnly" appears only for exactly 0; 6 reads as "EnableOverPressure, EnableOverActivity".
  static constexpr std::pair<int, const char*> kNames[] = {
{0, "TimedOnly"}, {1, "DisableTimed"}, {2, "EnableOverPressure"}, {4, "EnableOverActivity"}, {8, "EnableFrequencyModulation"}, {16, "EnableLedNotification"}, {32, "DisableVibrationNotification"}};
  return detail::FlagsName(static_cast<int>(v), kNames, std::size(kNames));
}
inline std::string EnumName(FirmwareUpdateStatus v) {
  switch (v) {
    case FirmwareUpdateStatus::None: return "None";
    case FirmwareUpdateStatus::Failed: return "Failed";
    case FirmwareUpdateStatus::Available: return "Available";
    case FirmwareUpdateStatus::Rebooting: return "Rebooting";
    case FirmwareUpdateStatus::Ready: return "Ready";
    case FirmwareUpdateStatus::Updating: return "Updating";
    case FirmwareUpdateStatus::Success: return "Success";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(BrushingDirection v) {
  switch (v) {
    case BrushingDirection::None: return "None";
    case BrushingDirection::Up: return "Up";
    case BrushingDirection::Down: return "Down";
    case BrushingDirection::Left: return "Left";
    case BrushingDirection::Right: return "Right";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(BrushingSpeed v) {
  switch (v) {
    case BrushingSpeed::None: return "None";
    case BrushingSpeed::Slow: return "Slow";
    case BrushingSpeed::Good: return "Good";
    case BrushingSpeed::Fast: return "Fast";
  }
  return std::to_string(static_cast<int>(v));
}
inline std::string EnumName(BrushingPressure v) {
  switch (v) {
    case BrushingPressure::None: return "None";
    case BrushingPressure::Low: return "Low";
    case BrushingPressure::Good: return "Good";
    case BrushingPressure::High: return "High";
  }
  return std::to_string(static_cast<int>(v));
}

}  // namespace Ondavi
