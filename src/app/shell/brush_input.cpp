/*
 * Forwards the shell's brush calls to the device layer through one shared table of replaceable
 * functions. The functions look up the input object or device manager at the moment of the call,
 * so the table can be built before the device layer starts. While there is no input object,
 * queries give a neutral answer and commands do nothing.
 */
#include "app/shell/brush_input.h"

#include "device/core/ov_core.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_input.h"
#include "device/sensing/ov_pressure_calibrator.h"

namespace app {

namespace {
BrushInput Real() {
  BrushInput b;
  b.GetConnectionState = [](int player) {
    auto* input = Ondavi::OVCore::Input.Get();
    return input ? input->GetConnectionState(player) : Ondavi::ConnectionState::None;
  };
  b.ToggleOndavi = [](int player) {
    if (auto* input = Ondavi::OVCore::Input.Get()) input->ToggleOndavi(player);
  };
  b.InGameplay = [] {
    auto* input = Ondavi::OVCore::Input.Get();
    return input && input->InGameplay();
  };
  b.SetTargetSessionDuration = [](int seconds) {
    if (auto* input = Ondavi::OVCore::Input.Get()) input->SetTargetSessionDuration(seconds);
  };
  b.ActivateAirplaneMode = [](int player) {
    if (auto* input = Ondavi::OVCore::Input.Get()) input->ActivateAirplaneMode(player);
  };
  b.SetMotorMode = [](Ondavi::MotorMode mode, int player) {
    if (auto* input = Ondavi::OVCore::Input.Get()) input->SetMotorMode(mode, player);
  };
  b.GetDirection = [](int player) {
    auto* input = Ondavi::OVCore::Input.Get();
    return input ? input->GetDirection(player) : Ondavi::BrushingDirection::None;
  };
  b.GetSerial = [](int player) {
    auto* input = Ondavi::OVCore::Input.Get();
    return input ? input->GetSerial(player) : std::string();
  };
  // Needs a manager, its calibrator and data stored for this serial; if one is absent the answer
  // is an empty string.
  b.CalibrationVersion = [](const std::string& serial) {
    auto manager = Ondavi::OVCore::DeviceManager;
    if (!manager || !manager->PressureCalibrator) return std::string();
    auto data = manager->PressureCalibrator->GetCalibrationData(serial);
    return data ? data->Version : std::string();
  };
  return b;
}
}  // namespace

// Built on the first call and handed out by reference, so replacing a member changes it for later
// callers too.
BrushInput& ShellBrushInput() {
  static BrushInput input = Real();
  return input;
}

// Assigns into the same object, so references taken earlier stay valid.
void ResetShellBrushInput() { ShellBrushInput() = Real(); }

}  // namespace app
