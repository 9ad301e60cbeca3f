#pragma once
// The phone's BLE central role as the device layer sees it: exactly the operations the app
// calls on the BLE plugin. Every callback arrives later, on the main thread, through
// MainThreadDispatcher::Enqueue, never inside the call that caused it. Errors that are not
// tied to one callback (Bluetooth off, a failed read, write or descriptor change) arrive as a
// text through the error callback given to Initialise.
//
// Calls may be made from any thread; the device layer makes most of them on the main thread
// and some (writes, reads) from worker tasks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ble {

using Bytes = std::vector<std::uint8_t>;

// Error texts that the plugin reports and the device layer reacts to.
inline constexpr const char* kBluetoothOffMessage = "Bluetooth LE Not Enabled";
inline constexpr const char* kCharacteristicReadError = "Failed to read characteristic";
inline constexpr const char* kCharacteristicWriteError = "Failed to write characteristic";
inline constexpr const char* kNotificationDescriptorError = "Failed to get notification descriptor";
inline constexpr const char* kDescriptorWriteError = "Descriptor Write Failed";
// Reported for calls made before Initialise succeeded; the device layer only logs it.
inline constexpr const char* kNotInitialisedMessage = "Bluetooth LE Not Initialised";

// Manufacturer-specific data, the advertising data type the scan asks for.
inline constexpr int kManufacturerSpecificData = 0xFF;

enum class ScanMode : int { Opportunistic = -1, LowPower = 0, Balanced = 1, LowLatency = 2 };

using ActionCallback = std::function<void()>;
using ErrorCallback = std::function<void(const std::string& error)>;
using AddressCallback = std::function<void(const std::string& address)>;
using DiscoveredCallback = std::function<void(const std::string& address, const std::string& name)>;
// Manufacturer data: 16-bit company id, low byte first, then the maker's payload.
using AdvertisementCallback =
    std::function<void(const std::string& address, const std::string& name, int rssi, const Bytes& data)>;
using ServiceCallback = std::function<void(const std::string& address, const std::string& service)>;
using CharacteristicCallback = std::function<void(const std::string& address, const std::string& service,
                                                  const std::string& characteristic)>;
using ReadCallback = std::function<void(const std::string& characteristic, const Bytes& data)>;
using WriteCallback = std::function<void(const std::string& characteristic)>;
using SubscribedCallback = std::function<void(const std::string& address, const std::string& characteristic)>;
using NotificationCallback =
    std::function<void(const std::string& address, const std::string& characteristic, const Bytes& data)>;
using UnsubscribedCallback = std::function<void(const std::string& characteristic)>;
using MtuCallback = std::function<void(const std::string& address, int mtu)>;

class BleCentral {
 public:
  virtual ~BleCentral() = default;

  // Starts the radio in the given roles. on_initialised once ready; every later error,
  // including Bluetooth being off, goes to on_error as a text.
  virtual void Initialise(bool as_central, bool as_peripheral, ActionCallback on_initialised,
                          ErrorCallback on_error) = 0;
  // Stops scanning, drops every link and stops the radio; on_deinitialised once stopped.
  virtual void Deinitialise(ActionCallback on_deinitialised) = 0;
  // Cleans up after the plugin reported Bluetooth off.
  virtual void FinishDeinitialise() = 0;
  // Applies to later scans.
  virtual void SetScanMode(ScanMode mode) = 0;

  // Scans until StopScan. on_discovered once per address and scan; on_advertisement for every
  // advertisement with the content of its record of type `record_type` (empty bytes when the
  // advertisement has none). An empty service list means no filter.
  virtual void ScanForPeripherals(const std::vector<std::string>& service_uuids, DiscoveredCallback on_discovered,
                                  AdvertisementCallback on_advertisement, bool rssi_only = false,
                                  bool clear_peripheral_list = false,
                                  int record_type = kManufacturerSpecificData) = 0;
  virtual void StopScan() = 0;

  // on_connected once the link is up; then one on_service per service and one
  // on_characteristic per characteristic; on_disconnected when the link drops.
  virtual void Connect(const std::string& address, AddressCallback on_connected, ServiceCallback on_service,
                       CharacteristicCallback on_characteristic, AddressCallback on_disconnected) = 0;
  virtual void DisconnectPeripheral(const std::string& address, AddressCallback on_done) = 0;
  virtual void DisconnectAll() = 0;

  virtual void ReadCharacteristic(const std::string& address, const std::string& service,
                                  const std::string& characteristic, ReadCallback on_read) = 0;
  // Writes the first `length` bytes of data.
  virtual void WriteCharacteristic(const std::string& address, const std::string& service,
                                   const std::string& characteristic, const Bytes& data, int length,
                                   bool with_response, WriteCallback on_written) = 0;
  virtual void SubscribeWithDeviceAddress(const std::string& address, const std::string& service,
                                          const std::string& characteristic, SubscribedCallback on_subscribed,
                                          NotificationCallback on_notification) = 0;
  virtual void Unsubscribe(const std::string& address, const std::string& service,
                           const std::string& characteristic, UnsubscribedCallback on_unsubscribed) = 0;
  // on_mtu with the MTU in force afterwards, which may differ from the size asked.
  virtual void RequestMtu(const std::string& address, int size, MtuCallback on_mtu) = 0;

  // The process-wide central the device layer talks to; empty until someone sets one.
  static std::shared_ptr<BleCentral> Current();
  static void SetCurrent(std::shared_ptr<BleCentral> central);
};

// Two upper-case hexadecimal digits per byte, no separators.
std::string ToHex(const Bytes& bytes);
// Parses hexadecimal text; spaces, colons and dashes between byte pairs are skipped.
// False (and `out` untouched) on an odd digit count or a non-hex character.
bool FromHex(const std::string& text, Bytes* out);
// Case-insensitive comparison of UUID or address texts.
bool SameId(const std::string& a, const std::string& b);
std::string ToLower(std::string s);

}  // namespace platform::ble
