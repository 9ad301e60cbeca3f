#pragma once
// OVDeviceModelManager: everything that depends on the brush model. A table maps (model,
// connection event) to a handler:
//  - connect handlers (DeviceInfoRead): API service, feature flags, motor object, battery
//    levels and, on motor brushes, the model's tuning written into OVSettings::Defaults;
//  - ready handlers (DeviceReady);
//  - sensor handlers (SensorsNotification): take each sensor packet apart (in place) and feed
//    the peripherals, the direction vote, the speed class and the recorders.
//
// All handlers run on the main thread. A sensor packet shorter than its model's layout is
// dropped (logged once per connection).

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "device/core/ov_types.h"
#include "device/link/ov_ble_sync.h"
#include "device/link/ov_device_info.h"
#include "device/sensing/ov_direction_vote.h"

namespace Ondavi {

class OVDevice;
class OVService;
class OVCollector;
class OVPressureCollector;
class OVConnectionManager;

// What the model handlers do with the brush's recorders (OVCollector, OVPressureCollector).
// Filled by the code that defines the recorders; while a hook is empty its step is skipped.
struct OVModelRecorderHooks {
  // OVCollector.SetOndaviID.
  std::function<void(OVCollector& collector, const std::string& serialNumber)> SetOndaviID;
  // Sets the collector's sample rate (packets a second).
  std::function<void(OVCollector& collector, int sampleRate)> SetSampleRate;
  // OVCollector.AddReading: accelerations in g and a label.
  std::function<void(OVCollector& collector, float x, float y, float z, const std::string& label)> AddReading;
  // OVCollector.GetTargetDuration, seconds.
  std::function<int(const OVCollector& collector)> GetTargetDuration;
  // Sets newPressure, then OVPressureCollector.AddReading(current, voltage, battery level,
  // direction, force, dynamics).
  std::function<void(OVPressureCollector& collector, BrushingPressure newPressure, int motorCurrentRaw,
                     int batteryVoltageRaw, BatteryLevel batteryLevel, BrushingDirection direction, int force,
                     int dynamics)>
      AddPressureReading;
};

class OVDeviceModelManager {
 public:
  using DevicePtr = std::shared_ptr<OVDevice>;
  // (brush, extra data): DeviceInfo for connect, nothing for ready, the
  // OVCharacteristicNotification (changed in place) for sensor packets.
  using Handler = std::function<void(const DevicePtr& device, std::any& extraData)>;
  using MotorStateAction = std::function<void(const DevicePtr& device)>;
  using ApiServiceFactory = std::function<std::shared_ptr<OVService>(const std::string& address)>;

  class StateKey {
   public:
    StateKey(Ondavi::DeviceInfo info, ConnectionManagerState state) : info(std::move(info)), state(state) {}

    // Model, software revision, firmware revision and state count.
    struct EqualityComparer {
      bool operator()(const StateKey& a, const StateKey& b) const;
      std::size_t operator()(const StateKey& key) const;
    };

    Ondavi::DeviceInfo info;
    ConnectionManagerState state;
  };

  // The firmware revision up to which a Gen2016 sends every sample twice (the app keeps
  // every second packet and records at 25 a second).
  static constexpr Version Gen2016DoubledUpTo{1, 1};
  static constexpr int Gen2016DoubledSampleRate = 25;
  // From this firmware revision an Orbit runs the lower motor powers with massage.
  static constexpr Version OrbitLowPowerFrom{3, 3, 21};
  // Sensor packets after a connect until the first battery reading is logged.
  static constexpr int InitialBatteryPackets = 10;

  // How the API service (OVServiceAPI) of a brush is made; filled by the code that defines
  // it. While empty, the connect handlers add no API service and log it.
  static inline OVBleHandler<std::shared_ptr<OVService>(const std::string& address)> CreateApiService;
  static OVModelRecorderHooks& RecorderHooks();

  // `connectionManager` (the owner) may be null: the ready handler of PulsarTwo then has no
  // device manager to send through.
  explicit OVDeviceModelManager(OVConnectionManager* connectionManager);
  OVDeviceModelManager(const OVDeviceModelManager&) = delete;
  OVDeviceModelManager& operator=(const OVDeviceModelManager&) = delete;

  // Runs the handler of (the brush's model, state) with the extra data; Debug "Callback key
  // not found." without one.
  void StateMachine(const DevicePtr& device, ConnectionManagerState state, std::any extraData = {});

  static StateKey CreateKeyFromModel(Ondavi::DeviceModel model, ConnectionManagerState state);
  void RegisterSMCallback(const StateKey& key, Handler handler);
  void RegisterMotorStateCallbacks(MotorStateAction motorOn, MotorStateAction motorOff);

  // Bytes a sensor packet of the brush needs (its model and firmware): 7, 8, 11 or 12; 0 for
  // an unknown model.
  static std::size_t RequiredPacketLength(const Ondavi::DeviceInfo& info);
  // Firmware revision at most 1.1 (a missing revision counts as 0.0.0).
  static bool IsGen2016Doubled(const Ondavi::DeviceInfo& info);

  // ---- connect handlers ----
  void OnConnected(const DevicePtr& device, std::any& extraData);
  void OnConnected2016(const DevicePtr& device, std::any& extraData);
  void OnConnected2017(const DevicePtr& device, std::any& extraData);
  void OnConnectedElectric(const DevicePtr& device, std::any& extraData);
  void OnConnectedAdults(const DevicePtr& device, std::any& extraData);
  void OnConnectedP3(const DevicePtr& device, std::any& extraData);
  void OnConnectedTwo(const DevicePtr& device, std::any& extraData);
  // ---- ready handlers ----
  void OnReadyAdults(const DevicePtr& device, std::any& extraData);
  void OnReadyTwo(const DevicePtr& device, std::any& extraData);
  // ---- sensor handlers ----
  void OnSensorsNotification(const DevicePtr& device, std::any& extraData);
  void OnSensorsNotification2016(const DevicePtr& device, std::any& extraData);
  void OnSensorsNotification2017(const DevicePtr& device, std::any& extraData);
  void OnSensorsNotificationElectric(const DevicePtr& device, std::any& extraData);
  void OnSensorsNotificationTwo(const DevicePtr& device, std::any& extraData);
  void OnSensorsNotificationAdults(const DevicePtr& device, std::any& extraData);

  // ---- steps of the base sensor handler ----
  // side: byte 4 on platform-3 brushes, -1 otherwise (the clustering decides).
  void SetBrushingDirection(const DevicePtr& device, int side);
  void SetBrushingSpeed(const DevicePtr& device);
  void UpdateDataCollector(const DevicePtr& device);
  void UpdatePressureCollector(const DevicePtr& device);
  void UpdateInitialBatteryLevelReading(const DevicePtr& device);
  void UpdateMotorState(const DevicePtr& device);
  void UpdateSectorLeds(const DevicePtr& device);

  // The last five side decisions per brush.
  const OVDirectionVote& BrushingClusters() const { return brushingClusters; }

 private:
  void RegisterCallbacks();
  void Register(DeviceModel model, ConnectionManagerState state,
                void (OVDeviceModelManager::*handler)(const DevicePtr&, std::any&));
  // The packet of a sensor notification; null when the extra data holds none.
  static std::vector<std::uint8_t>* PacketOf(std::any& extraData);

  std::unordered_map<StateKey, Handler, StateKey::EqualityComparer, StateKey::EqualityComparer> callbacks;
  MotorStateAction onMotorTurnedOn;
  MotorStateAction onMotorTurnedOff;
  OVConnectionManager* connectionManager;
  OVDirectionVote brushingClusters;
  // Brushes whose short packet has been logged since their last connect.
  std::set<std::string> shortPacketLogged_;
};

}  // namespace Ondavi
