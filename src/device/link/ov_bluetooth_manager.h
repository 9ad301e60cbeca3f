#pragma once
// OVBluetoothManager: the one owner of the phone's BLE central role. Starts and stops the BLE
// plugin (platform::ble::BleCentral::Current()), keeps the interface state the whole app
// reads, routes the plugin's error texts to the handlers the connection state machine sets,
// asks for MTU changes, disconnects all peripherals, and owns the scanner and the connector.
//
// OVCore creates the one instance when InstallCoreHooks() was called before
// OVCore::Initialise. Plugin answers that arrive after the instance is gone are dropped.
//
// Reported state (InterfaceState()): Scanning while the scanner scans; otherwise Conecting
// while the connector or the connection manager is connecting; otherwise the stored state.
// The connection manager's flag is read through ConnectionManagerConnecting; while that hook
// is empty or answers "no connection manager" (nullopt), the stored state is reported.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/core/ov_types.h"
#include "device/link/ov_ble_sync.h"

namespace Ondavi {

class OVScanner;
class OVConnector;
class OVAndroidUtils;

class OVBluetoothManager {
 public:
  using Action = std::function<void()>;
  using MtuAction = std::function<void(const std::string& deviceAddress, int mtu)>;

  static inline int MaxEnableBluetoothTries = 2;
  static inline const std::string CharacteristicReadError = "Failed to read characteristic";
  static inline const std::string CharacteristicWriteError = "Failed to write characteristic";
  static inline const std::string BluetoothOffMessage = "Bluetooth LE Not Enabled";
  static inline const std::string NotificationDescriptorError = "Failed to get notification descriptor";
  static inline const std::string DescriptorWriteError = "Descriptor Write Failed";

  // The connection manager's connecting flag: nullopt while there is no device manager or
  // connection manager. Filled by the connection manager.
  static inline OVBleHandler<std::optional<bool>()> ConnectionManagerConnecting;

  // Makes OVCore create the interface (after the backend client, before the device
  // manager) and lets the backend client see whether the radio scans or connects.
  static void InstallCoreHooks();

  OVBluetoothManager();
  ~OVBluetoothManager();
  OVBluetoothManager(const OVBluetoothManager&) = delete;
  OVBluetoothManager& operator=(const OVBluetoothManager&) = delete;

  // Reported state (any thread); the setter writes the stored state.
  BLEInterfaceState InterfaceState() const;
  void SetInterfaceState(BLEInterfaceState state);
  BLEInterfaceState StoredState() const { return stored_.load(); }
  // Reported state is Scanning or Conecting.
  bool IsRadioBusy() const;

  // Starts the plugin as central; callback once the plugin reports itself initialised.
  // Refused (callback not run) while Initialised or Initialising, or without a dispatcher.
  void Initialise(Action callback = {});
  // Stops scanning and connecting and stops the plugin; callback once stopped. Refused
  // (callback not run) unless Restarting or Initialised and above.
  void Deinitialise(Action callback = {});
  // Asks the plugin for an MTU; callback with the address and MTU the plugin reports.
  void RequestMTUChange(const std::string& address, int size, MtuAction callback);
  // Scan off and tick timer stopped, Connecting cleared and its timer stopped.
  void FocusLost();
  void DisconnectAll();
  // Restarts Bluetooth through the helper plugin and initialises again.
  void RestartBluetooth();
  void SetErrorCallbacks(Action read, Action write, Action notification);
  // The plugin's error callback (main thread).
  void ErrorHandler(const std::string& error);

  // Created by the constructor, never replaced.
  const std::shared_ptr<OVScanner> Scanner;
  const std::shared_ptr<OVConnector> Connector;
  // Absent from Android API level 30 on and until the main thread has started the bridge.
  std::atomic<OVAndroidUtils*> AndroidUtils{nullptr};
  // Times the user was asked to switch Bluetooth on in this run; never reset.
  std::atomic<int> EnableBluetoothAsked{0};

  OVBleHandler<void()> OnCharacteristicReadError;
  OVBleHandler<void()> OnCharacteristicWriteError;
  OVBleHandler<void()> OnNotificationEnablingError;

 private:
  struct Token;
  void OnInitialised(const Action& callback);
  void OnDeinitialised(const Action& callback);

  std::atomic<BLEInterfaceState> stored_{BLEInterfaceState::None};
  std::mutex stateMutex_;  // one Initialise or Deinitialise decision at a time
  std::shared_ptr<Token> token_;
};

}  // namespace Ondavi
