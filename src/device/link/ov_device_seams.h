#pragma once
// What the device object and the device manager need from the connection state machine and
// from the brush's API service. OVConnectionManager and OVServiceAPI implement these.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ondavi {

class OVDevice;
class OfflineBrushingSession;
class OVService;

// The connection state machine as the device manager drives it.
class IOVConnectionManager {
 public:
  using DeviceAction = std::function<void(const std::shared_ptr<OVDevice>& device)>;

  virtual ~IOVConnectionManager() = default;

  // Connects the device: the address when a connection has started (a known address
  // reconnects without a scan; in two-player mode the cached second brush, which it has
  // filed with OVDeviceManager::RegisterDevice already); nullopt when it started a scan or
  // refused.
  virtual std::optional<std::string> GetOndavi(const std::shared_ptr<OVDevice>& device) = 0;
  // Closes the link of the device's address ("Nothing to disconnect." without one).
  virtual void Disconnect(const std::shared_ptr<OVDevice>& device) = 0;
  // Clears the connecting flag, drops the connect stopwatch, aborts the pre-ready task.
  virtual void Deinitialise() = 0;
  // The motor-state callbacks of its OVDeviceModelManager (motor turning on and off).
  virtual void SetMotorStateCallbacks(DeviceAction onMotorTurnedOn, DeviceAction onMotorTurnedOff) = 0;
  // A new core made a new BLE interface (OVCore::BluetoothManager) while this one lived on:
  // whatever it hooked onto the old interface it hooks onto the new one.
  virtual void BluetoothManagerReplaced() {}
};

// The brush's API service (OVServiceAPI, kept in OVDevice::Services under "OVServiceAPI") as
// the device manager and the sensing objects use it.
class IOVServiceAPI {
 public:
  // (sessions, error), called on the read task "OfflineDataReadTask"; answers true when every
  // session was saved. The brush memory is cleared only after a true answer (the answer to
  // an empty list or to an error is not used).
  using OfflineDataReadAction =
      std::function<bool(const std::vector<OfflineBrushingSession>& sessions, bool error)>;

  virtual ~IOVServiceAPI() = default;

  // Starts the offline read task; while an earlier read still runs it only warns and
  // onRead is not called.
  virtual void ReadOfflineData(OfflineDataReadAction onRead, bool fast, bool forceAll) = 0;
  // 0 to 1.
  virtual float OfflineDataDownloadProgress() const = 0;
  // Sends the start-bootloader command on a worker task.
  virtual void StartBootloader() = 0;
  // The cached value of the device parameter DefaultMotorPower (0 while unknown).
  virtual int DefaultMotorPower() const = 0;
};

}  // namespace Ondavi
