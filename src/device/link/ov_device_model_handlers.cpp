// The handlers of OVDeviceModelManager's model table: what each model gets at connection,
// at ready, and how its sensor packets are taken apart. The connect and sensor handlers build
// on each other (the electric ones on the 2017 ones, the adult ones on the electric ones).

#include <cmath>

#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_characteristic_notification.h"
#include "device/link/ov_connection_manager.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_device_model_manager.h"
#include "device/link/ov_service.h"
#include "device/sensing/ov_speed.h"
#include "device/sensing/ov_statistics.h"

namespace Ondavi {

namespace {

const Logger logger{"Ondavi.OVDeviceModelManager"};

using Defaults = OVSettings::Defaults;

constexpr std::size_t kSideByte = 4;
constexpr std::size_t kBatteryByte = 6;
constexpr std::size_t kBatteryCopyByte = 7;
constexpr std::size_t kStatusByte = 8;

constexpr DeviceFeatures kFeatures2017 =
    DeviceFeatures::OfflineMode | DeviceFeatures::AirplaneMode | DeviceFeatures::DeploymentMode;
constexpr DeviceFeatures kFeaturesElectric = DeviceFeatures::LedEffects | DeviceFeatures::VibrationEffects |
                                             DeviceFeatures::MotorModes |
                                             DeviceFeatures::OfflineNotifications;
constexpr DeviceFeatures kFeaturesAdults = DeviceFeatures::SectorLeds | DeviceFeatures::MassageMode;

// Only adds flags, never clears any. If another thread changes them between the load and the
// exchange, the failed exchange puts the new value into current and the loop tries again, so the
// other thread's bits are not lost.
void AddFeatures(OVDevice& device, DeviceFeatures features) {
  DeviceFeatures current = device.DeviceFeatures.load();
  while (!device.DeviceFeatures.compare_exchange_weak(current, current | features)) {
  }
}

// Gives the packet itself, not a copy, so a byte changed by one handler is seen by the next. The
// cast throws std::bad_any_cast on other content; StateMachine has checked type and length before
// a sensor handler runs.
std::vector<std::uint8_t>& Packet(std::any& extraData) {
  return std::any_cast<OVCharacteristicNotification&>(extraData).Data;
}

}  // namespace

// ---- connect handlers ----

void OVDeviceModelManager::OnConnected(const DevicePtr& device, std::any& extraData) {
  // The pointer form of any_cast gives null instead of throwing when something else, or nothing,
  // was passed. Then, or when the shared pointer is empty, the serial number comes from the
  // device.
  const auto* held = std::any_cast<std::shared_ptr<Ondavi::DeviceInfo>>(&extraData);
  std::string serial = held && *held ? (*held)->SerialNumber : device->DeviceInfo().SerialNumber;
  const auto& hooks = RecorderHooks();
  if (device->DataCollector && hooks.SetOndaviID) hooks.SetOndaviID(*device->DataCollector, serial);
  // State of the earlier connection is dropped: the packet count for the battery log starts again,
  // the direction ring is emptied, and a short packet may be logged once more. Each connect
  // handler ends up here, directly or through the handler it builds on.
  device->SensorNotificationCounter = 0;
  brushingClusters.ResetRing(device->Address);
  shortPacketLogged_.erase(device->Address);
}

// Doubled firmware sends its packets through the halving in OnSensorsNotification2016, so the
// recorder is given the matching sample rate here.
void OVDeviceModelManager::OnConnected2016(const DevicePtr& device, std::any& extraData) {
  if (IsGen2016Doubled(device->DeviceInfo())) {
    const auto& hooks = RecorderHooks();
    if (device->DataCollector && hooks.SetSampleRate)
      hooks.SetSampleRate(*device->DataCollector, Gen2016DoubledSampleRate);
  }
  device->Peripherals.Battery.SetLevels2016();
  OnConnected(device, extraData);
}

// A missing API service is no reason to fail: the device is warned about and goes through the
// remaining steps as usual.
void OVDeviceModelManager::OnConnected2017(const DevicePtr& device, std::any& extraData) {
  std::shared_ptr<OVService> api = CreateApiService ? CreateApiService(device->Address) : nullptr;
  if (api) {
    device->Services.Set(OVDevice::ServiceAPIKey, api);
  } else {
    const std::string& Address = device->Address;
    logger.Warn(OV_CTX(Address), "API service not available, the device goes without it.");
  }
  AddFeatures(*device, kFeatures2017);
  device->Peripherals.Battery.SetLevels2017();
  OnConnected(device, extraData);
}

// The 2017 handler runs in the middle because it sets the 2017 battery levels, which
// SetLevelsElectric must replace afterwards. The Defaults are static, so they are shared by the
// whole program: the values of the model connected last are in force.
void OVDeviceModelManager::OnConnectedElectric(const DevicePtr& device, std::any& extraData) {
  // The object stays once made: tasks of the earlier connection may still read it.
  if (device->Peripherals.Motor)
    device->Peripherals.Motor->Reset();
  else
    device->Peripherals.Motor = std::make_shared<OVMotor>();
  AddFeatures(*device, kFeaturesElectric);
  OnConnected2017(device, extraData);
  Defaults::MotorPowerSensitiveMode = Defaults::MotorPowerSensitiveModeElectric;
  Defaults::MotorPowerPowerMode = Defaults::MotorPowerPowerModeElectric;
  Defaults::PressureThresholdForceSensitive = Defaults::PressureThresholdForceSensitiveElectric;
  Defaults::PressureThresholdForcePower = Defaults::PressureThresholdForcePowerElectric;
  Defaults::ClusteringThresholdSensitiveMode = Defaults::ClusteringThresholdSensitiveModeElectric;
  Defaults::ClusteringThresholdPowerMode = Defaults::ClusteringThresholdPowerModeElectric;
  Defaults::OverActivityThreshold = Defaults::OverActivityThresholdElectric;
  device->Peripherals.Battery.SetLevelsElectric();
}

// Runs the electric handler first and then replaces its thresholds, motor powers and battery
// levels. Calling it later would put the electric values back.
void OVDeviceModelManager::OnConnectedAdults(const DevicePtr& device, std::any& extraData) {
  AddFeatures(*device, kFeaturesAdults);
  OnConnectedElectric(device, extraData);
  Defaults::MotorMode = MotorMode::Sensitive;
  // A device without a known firmware revision is compared as Version::Zero().
  Version firmware = device->DeviceInfo().FirmwareRevision.value_or(Version::Zero());
  if (firmware >= OrbitLowPowerFrom) {
    Defaults::MotorPowerSensitiveMode = 30;
    Defaults::MotorPowerPowerMode = 60;
    Defaults::MotorPowerMassageMode = 41;
  } else {
    Defaults::MotorPowerSensitiveMode = Defaults::MotorPowerSensitiveModeAdults;
    Defaults::MotorPowerPowerMode = Defaults::MotorPowerPowerModeAdults;
  }
  Defaults::PressureThresholdForceSensitive = Defaults::PressureThresholdForceSensitiveAdults;
  Defaults::PressureThresholdForcePower = Defaults::PressureThresholdForcePowerAdults;
  Defaults::ClusteringThresholdSensitiveMode = Defaults::ClusteringThresholdSensitiveModeAdults;
  Defaults::ClusteringThresholdPowerMode = Defaults::ClusteringThresholdPowerModeAdults;
  Defaults::OverActivityThreshold = Defaults::OverActivityThresholdAdults;
  device->Peripherals.PressureSensor.Mute();
  device->Peripherals.Battery.SetLevelsAdults();
}

// Takes over the adult setup and replaces part of it. All three motor powers are set again, so the
// firmware choice made in OnConnectedAdults has no effect here, while the two pressure force
// thresholds of the adults stay.
void OVDeviceModelManager::OnConnectedP3(const DevicePtr& device, std::any& extraData) {
  OnConnectedAdults(device, extraData);
  Defaults::MotorPowerSensitiveMode = Defaults::MotorPowerSensitiveModeAdultsP3;
  Defaults::MotorPowerPowerMode = Defaults::MotorPowerPowerModeAdultsP3;
  Defaults::MotorPowerMassageMode = Defaults::MotorPowerMassageModeAdultsP3;
  Defaults::ClusteringThresholdSensitiveMode = Defaults::ClusteringThresholdSensitiveModeAdultsP3;
  Defaults::ClusteringThresholdPowerMode = Defaults::ClusteringThresholdPowerModeAdultsP3;
  Defaults::OverActivityThreshold = 18;
  device->Peripherals.Battery.SetLevelsP3();
}

// Only the two motor powers and the battery levels differ from the electric setup; the thresholds
// set there stay in force.
void OVDeviceModelManager::OnConnectedTwo(const DevicePtr& device, std::any& extraData) {
  OnConnectedElectric(device, extraData);
  Defaults::MotorPowerSensitiveMode = Defaults::MotorPowerSensitiveModeTwo;
  Defaults::MotorPowerPowerMode = Defaults::MotorPowerPowerModeTwo;
  device->Peripherals.Battery.SetLevelsP3();
}

// ---- ready handlers ----

void OVDeviceModelManager::OnReadyAdults(const DevicePtr&, std::any&) {}

// The notification setting goes through the device manager, which is reached over the connection
// manager; a model manager made without one skips the step.
void OVDeviceModelManager::OnReadyTwo(const DevicePtr& device, std::any&) {
  if (!connectionManager) return;
  connectionManager->DeviceManager().SetOfflineNotifications(device,
                                                             OfflineVibrationNotifications::TimedOnly);
}

// ---- sensor handlers ----

void OVDeviceModelManager::OnSensorsNotification(const DevicePtr& device, std::any& extraData) {
  std::vector<std::uint8_t>& packet = Packet(extraData);
  // Must come first: the steps below read the sensor values from Peripherals, not from the packet.
  // Direction and speed are set before the collectors run, so the pressure reading carries the
  // direction of this same packet.
  device->Peripherals.ProcessIncomingPacket(packet);
  // -1 stands for no side from the brush: another platform, or a packet that ends before that
  // byte.
  int side = OVDeviceManager::IsPlatform3(device) && packet.size() > kSideByte ? packet[kSideByte] : -1;
  SetBrushingDirection(device, side);
  SetBrushingSpeed(device);
  UpdateDataCollector(device);
  // Only the models whose connect handler made a motor object get pressure readings.
  if (device->Peripherals.Motor) UpdatePressureCollector(device);
  UpdateInitialBatteryLevelReading(device);
}

// Halves the packet rate of doubled firmware. The flag flips with each packet, and a packet goes
// on only if the flag was set before the flip: starting from false, the first is dropped, the
// second handled, the third dropped. Other firmware passes each packet on unchanged.
void OVDeviceModelManager::OnSensorsNotification2016(const DevicePtr& device, std::any& extraData) {
  if (IsGen2016Doubled(device->DeviceInfo())) {
    std::vector<std::uint8_t>& packet = Packet(extraData);
    packet[kBatteryByte] = packet[kBatteryCopyByte];
    bool keep = device->ShouldDropData2016;
    device->ShouldDropData2016 = !device->ShouldDropData2016;
    if (!keep) return;
  }
  OnSensorsNotification(device, extraData);
}

// The battery value is copied to the place where the shared handler's packet processing gets it,
// so this must happen before that call. Index 7 exists because StateMachine demands at least 8
// bytes for this model.
void OVDeviceModelManager::OnSensorsNotification2017(const DevicePtr& device, std::any& extraData) {
  std::vector<std::uint8_t>& packet = Packet(extraData);
  packet[kBatteryByte] = packet[kBatteryCopyByte];
  OnSensorsNotification(device, extraData);
}

// Motor and battery status are updated before the shared steps, as the pressure recording in there
// reads the motor current and the battery. The on/off callbacks come last, when the device already
// holds the values of the whole packet.
void OVDeviceModelManager::OnSensorsNotificationElectric(const DevicePtr& device, std::any& extraData) {
  std::vector<std::uint8_t>& packet = Packet(extraData);
  if (device->Peripherals.Motor) device->Peripherals.Motor->UpdateMotorValues(packet);
  device->Peripherals.Battery.UpdateBatteryStatus(packet[kStatusByte]);
  OnSensorsNotification2017(device, extraData);
  UpdateMotorState(device);
}

// The pressure sensor is updated first, since the pressure recording further down the chain reads
// its filtered force; the other way round it would record the force of the packet before.
void OVDeviceModelManager::OnSensorsNotificationTwo(const DevicePtr& device, std::any& extraData) {
  device->Peripherals.PressureSensor.UpdatePressureValues(Packet(extraData));
  OnSensorsNotificationElectric(device, extraData);
}

// The LEDs follow after the full chain: adult, Two, electric, 2017, shared.
void OVDeviceModelManager::OnSensorsNotificationAdults(const DevicePtr& device, std::any& extraData) {
  OnSensorsNotificationTwo(device, extraData);
  UpdateSectorLeds(device);
}

// ---- steps ----

void OVDeviceModelManager::SetBrushingDirection(const DevicePtr& device, int side) {
  device->BrushingDirection =
      brushingClusters.SetBrushingDirection(device->Address, device->BrushingPrediction.GetCluster(), side);
}

void OVDeviceModelManager::SetBrushingSpeed(const DevicePtr& device) {
  // The speed class of the last packet goes in as the final argument, next to the limits and the
  // new dynamics, and is then replaced by the result.
  device->BrushingSpeed = OVSpeed::SetBrushingSpeed(
      device->ConnectionState.load(), device->Peripherals.SpeedSensor.GetDynamics(), device->SpeedLimitNone.load(),
      device->SpeedLimitSlow.load(), device->SpeedLimitGood.load(), device->BrushingSpeed);
}

void OVDeviceModelManager::UpdateDataCollector(const DevicePtr& device) {
  const auto& hooks = RecorderHooks();
  if (!device->DataCollector || !hooks.AddReading) return;
  const OVAccelerometer& acc = device->Peripherals.Accelerometer;
  hooks.AddReading(*device->DataCollector, acc.RawX, acc.RawY, acc.RawZ, "N/A");
}

// Force and dynamics are cut to whole numbers towards zero, not rounded. Dynamics is multiplied by
// 1000 first to keep three decimals: 0.0256 becomes 25.
void OVDeviceModelManager::UpdatePressureCollector(const DevicePtr& device) {
  const auto& hooks = RecorderHooks();
  if (!device->PressureCollector || !hooks.AddPressureReading) return;
  const OVPeripherals& p = device->Peripherals;
  int force = static_cast<int>(std::trunc(p.PressureSensor.ForceEstimateFiltered));
  int dynamics = static_cast<int>(std::trunc(p.SpeedSensor.GetDynamics() * 1000.0f));
  hooks.AddPressureReading(*device->PressureCollector, device->BrushingPressure(),
                           p.Motor ? p.Motor->CurrentRaw() : 0, p.Battery.VoltageRaw(), p.Battery.Level(),
                           device->BrushingDirection, force, dynamics);
}

// Logs the battery once per connection, after InitialBatteryPackets packets have been counted.
// With a limit of 3, packets 1 to 3 raise the counter to 3, packet 4 logs and sets it to 4, and
// from then on neither branch applies.
void OVDeviceModelManager::UpdateInitialBatteryLevelReading(const DevicePtr& device) {
  if (device->SensorNotificationCounter < InitialBatteryPackets) {
    ++device->SensorNotificationCounter;
  } else if (device->SensorNotificationCounter == InitialBatteryPackets) {
    device->SensorNotificationCounter = InitialBatteryPackets + 1;
    std::string SerialNumber = device->DeviceInfo().SerialNumber;
    BatteryLevel Level = device->Peripherals.Battery.Level();
    int VoltageRaw = device->Peripherals.Battery.VoltageRaw();
    logger.Debug(OV_CTX(SerialNumber, Level, VoltageRaw), "Initial battery level read.");
  }
}

// Reacts to changes only: a motor that keeps running or stays off calls nothing. The actions come
// from RegisterMotorStateCallbacks and may be empty.
void OVDeviceModelManager::UpdateMotorState(const DevicePtr& device) {
  const auto& motor = device->Peripherals.Motor;
  if (!motor) return;
  if (!motor->WasRunning() && motor->IsRunning()) {
    logger.Debug("Motor turned on.");
    if (onMotorTurnedOn) onMotorTurnedOn(device);
  } else if (motor->WasRunning() && !motor->IsRunning()) {
    logger.Debug("Motor turned off.");
    if (onMotorTurnedOff) onMotorTurnedOff(device);
  }
}

// Lights the sector of each side that has been brushed long enough. It leaves the LEDs alone
// outside a session and while they are controlled by hand.
void OVDeviceModelManager::UpdateSectorLeds(const DevicePtr& device) {
  if (!device->BrushingSessionActive.load() || device->ManualSectorLightsControl.load()) return;
  const auto& hooks = RecorderHooks();
  if (!device->DataCollector || !hooks.GetTargetDuration || !device->SessionStats) return;
  // A quarter of the target less 2, in whole numbers: a target of 120 gives 28, one of 90 gives 22
  // - 2 = 20. A side is lit from exactly that time on.
  int threshold = hooks.GetTargetDuration(*device->DataCollector) / 4 - 2;
  std::shared_ptr<DirectionStats> stats = device->SessionStats->GetDirectionStats();
  if (!stats) return;
  auto lit = [&](BrushingDirection side) { return stats->GetTime(side) >= static_cast<float>(threshold); };
  device->Peripherals.Leds.SetSectorLeds(lit(BrushingDirection::Up), lit(BrushingDirection::Down),
                                         lit(BrushingDirection::Left), lit(BrushingDirection::Right));
}

}  // namespace Ondavi
