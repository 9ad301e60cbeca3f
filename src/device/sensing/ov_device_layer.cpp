/*
 * Connects the parts of the device layer through callbacks, so that the managers can ask about
 * input, calibration and recording without calling those classes directly. The hooks that need the
 * input component look it up through OVCore::Input at each call, because it need not exist yet
 * when they are installed. Without one they answer false, an empty address or BatteryLevel::None.
 */
#include "device/sensing/ov_device_layer.h"

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/firmware/ov_firmware_manager.h"
#include "device/firmware/ov_service_bootloader.h"
#include "device/link/ov_battery_discharge_test.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_connection_manager.h"
#include "device/link/ov_debug_overlay.h"
#include "device/link/ov_device_manager.h"
#include "device/protocol/ov_service_api.h"
#include "device/sensing/ov_collector.h"
#include "device/sensing/ov_input.h"
#include "device/sensing/ov_pressure_calibrator.h"

namespace Ondavi {

void InstallDeviceLayer() {
  // OVCore creates the managers in the order backend, BLE interface, device manager.
  OVBackend::InstallCoreHooks();
  OVBluetoothManager::InstallCoreHooks();
  OVDeviceManager::InstallCoreHooks();

  // What the device manager builds when it is created.
  OVConnectionManager::InstallDeviceManagerHook();
  OVServiceAPI::InstallModelManagerHook();
  OVFirmwareManager::InstallCoreHooks();
  OVServiceBootloader::InstallCoreHooks();
  OVPressureCalibrator::InstallDeviceManagerHook();
  OVConnectionManager::UpdateCalibrationData = [](OVPressureCalibrator& calibrator,
                                                  const std::shared_ptr<OVDevice>& device) {
    calibrator.UpdateCalibrationData(device);
  };
  OVDeviceManager::Hooks().InGameplay = [] {
    OVInput* input = OVCore::Input.Get();
    return input && input->InGameplay();
  };
  OVDeviceManager::Hooks().WantMultiplayer = [] {
    OVInput* input = OVCore::Input.Get();
    return input && input->WantMultiplayer();
  };

  // Every brush object records its sessions.
  InstallRecorderHooks();

  auto& hooks = OVCore::ManagerHooks();
  hooks.AttachInput = [](platform::engine::GameObject& host) {
    OVInput* input = host.AddComponent<OVInput>();
    return OVComponentRef<OVInput>(input, input);
  };
  hooks.InputFieldCheck = [](OVInput& input) { return input.InputFieldCheck(); };

  // Developer diagnostics, attached only when their switches are on.
  OVDebugOverlay::InstallCoreHooks();
  // OVInput::IsMotorRunning asks this first, so a blocking overlay makes the motors read as
  // stopped and also holds back the feedback effects that OVInput requests.
  OVInput::GameplayDisabledByOverlay = [] { return OVDebugOverlay::GameplayBlocked(); };
  BatteryDischargeTest::InstallCoreHooks();
  auto& battery = BatteryDischargeTest::DeviceHooks();
  // The battery recording follows player 1 only. The address is empty both without an input
  // component and without a brush in that player's slot.
  battery.PlayerAddress = [] {
    OVInput* input = OVCore::Input.Get();
    return input ? input->GetAddress(1) : std::string();
  };
  battery.PlayerBatteryLevel = [] {
    OVInput* input = OVCore::Input.Get();
    return input ? input->GetBatteryLevel(1) : BatteryLevel::None;
  };
}

}  // namespace Ondavi
