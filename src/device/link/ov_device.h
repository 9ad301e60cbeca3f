#pragma once
// OVDevice: one known brush. Its address, identity, connection and firmware state,
// capabilities and settings, its GATT services, and the objects that turn its sensor packets
// into brushing input and recordings. OVDeviceManager::GetOndavi creates it (always through
// std::make_shared) and the manager's registry keeps it for the rest of the app run.
//
// Threads: sensor packets, and with them the peripherals, the direction and the speed, are
// handled on the main thread. The fields that other threads write (connection state, motor
// mode, offline settings, firmware-update status, game flag) are atomics. Address is written
// on the main thread before the brush's tasks start. Services is guarded.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "device/core/ov_types.h"
#include "device/link/ov_device_info.h"
#include "device/link/ov_peripherals.h"
#include "device/link/ov_service.h"
#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_clustering.h"
#include "device/sensing/ov_sensing_device.h"
#include "device/sensing/ov_statistics.h"

namespace Ondavi {

class OVCollector;
class OVPressureCollector;

// The brush's GATT service wrappers under their class names ("OVServiceDeviceInfo",
// "OVServiceSensors", "OVServiceAPI", "OVServiceBootloader"). Every operation is guarded.
class OVServiceMap {
 public:
  using Map = std::map<std::string, std::shared_ptr<OVService>>;

  std::shared_ptr<OVService> Get(const std::string& name) const;
  // The service under `name` as T (a service class or an interface it implements); null when
  // absent or of another kind.
  template <class T>
  std::shared_ptr<T> GetAs(const std::string& name) const {
    return std::dynamic_pointer_cast<T>(Get(name));
  }
  // Adds or replaces.
  void Set(const std::string& name, std::shared_ptr<OVService> service);
  bool Contains(const std::string& name) const;
  bool Remove(const std::string& name);
  void Clear();
  std::size_t Size() const;
  Map Snapshot() const;

 private:
  mutable std::mutex m_;
  Map services_;
};

// How the sensor and pressure recorders are created; filled by the code that defines them.
// While a hook is empty the device has no such recorder (null).
struct OVDeviceRecorderHooks {
  std::function<std::shared_ptr<OVCollector>(OVDevice& device, int sampleRate)> CreateDataCollector;
  std::function<std::shared_ptr<OVPressureCollector>(OVDevice& device)> CreatePressureCollector;
  // OVCollector.GetSamplerate.
  std::function<int(const OVCollector& collector)> SampleRate;
};

class OVDevice : public OVSensingDevice, public std::enable_shared_from_this<OVDevice> {
 public:
  static constexpr int SamplerateDefault = 20;

  // Service keys.
  static inline const std::string ServiceDeviceInfoKey = "OVServiceDeviceInfo";
  static inline const std::string ServiceSensorsKey = "OVServiceSensors";
  static inline const std::string ServiceAPIKey = "OVServiceAPI";
  static inline const std::string ServiceBootloaderKey = "OVServiceBootloader";

  OVDevice();
  ~OVDevice() override;
  OVDevice(const OVDevice&) = delete;
  OVDevice& operator=(const OVDevice&) = delete;

  static OVDeviceRecorderHooks& RecorderHooks();

  // ---- fields, in their order ----
  bool ShouldDropData2016 = false;
  int SensorNotificationCounter = 0;
  std::atomic<bool> BrushingSessionActive{false};
  std::atomic<bool> ManualSectorLightsControl{false};
  OVPeripherals Peripherals;
  OVClustering BrushingPrediction;
  // The recorders and the statistics are shared objects: a brush connected anew during a
  // game takes over the very objects of the brush before it.
  std::shared_ptr<OVCollector> DataCollector;
  std::shared_ptr<OVStatistics> SessionStats;
  std::shared_ptr<OVPressureCollector> PressureCollector;
  std::atomic<Ondavi::ConnectionState> ConnectionState{Ondavi::ConnectionState::None};
  Ondavi::BrushingDirection BrushingDirection = Ondavi::BrushingDirection::None;
  Ondavi::BrushingSpeed BrushingSpeed = Ondavi::BrushingSpeed::None;
  std::atomic<Ondavi::DeviceFeatures> DeviceFeatures{Ondavi::DeviceFeatures::None};
  std::atomic<Ondavi::MotorMode> MotorMode{Ondavi::MotorMode::None};
  std::atomic<Ondavi::OfflineVibrationNotifications> OfflineVibrationNotifications{
      Ondavi::OfflineVibrationNotifications::TimedOnly};
  std::optional<Ondavi::CalibrationData> CalibrationData;
  std::atomic<bool> AreOfflineSessionsAvailable{false};
  std::atomic<int> InitialOfflineTargetDuration{0};
  std::atomic<FirmwareUpdateStatus> UpdateStatus{FirmwareUpdateStatus::None};
  // Set by a motor-mode command on a worker thread, read by each sensor packet on the main thread.
  std::atomic<int> SpeedLimitNone{0};
  std::atomic<int> SpeedLimitSlow{0};
  std::atomic<int> SpeedLimitGood{0};
  OVServiceMap Services;
  std::string Address;
  // Links of this brush object so far: one more at each DeviceConnected. A firmware update
  // remembers the link it runs on, so that its report never acts on a later link.
  std::atomic<std::uint64_t> LinkCount{0};

  // ---- read-only properties ----
  // The record of the brush's OVServiceDeviceInfo; OVServiceDeviceInfo::EmptyInfo without one.
  Ondavi::DeviceInfo DeviceInfo() const;
  Ondavi::BrushingPressure BrushingPressure() const;

  // ---- OVSensingDevice ----
  bool IsElectric() const override;
  bool IsAdults() const override;
  bool IsPlatform3() const override;
  Ondavi::ConnectionState GetConnectionState() const override { return ConnectionState.load(); }
  Ondavi::MotorMode GetMotorMode() const override { return MotorMode.load(); }
  Ondavi::BrushingDirection GetBrushingDirection() const override { return BrushingDirection; }
  const Ondavi::CalibrationData* GetCalibrationData() const override;
  BatteryLevel GetBatteryLevel() const override { return Peripherals.Battery.Level(); }
  int GetBatteryVoltageRaw() const override { return Peripherals.Battery.VoltageRaw(); }
  float GetBatteryVoltageFiltered() const override { return Peripherals.Battery.VoltageFiltered(); }
  int GetMotorCurrentRaw() const override;
  float GetMotorCurrentFiltered() const override;
  bool IsMotorRunning() const override;
  int GetDefaultMotorPower() const override;
  float GetClusteringDynamics() const override { return BrushingPrediction.dynamicsFiltered; }
  int GetSampleRate() const override;
};

}  // namespace Ondavi
