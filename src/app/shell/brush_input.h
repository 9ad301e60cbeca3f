#pragma once
// The few brushing-input calls of the shell (start-up, the player switch, the game-time
// hand-over, the layer's brush settings and the debug menu's brush lines), on OVCore::Input. Tests replace them with a scripted brush pair.

#include <functional>
#include <string>

#include "device/core/ov_types.h"

namespace app {

struct BrushInput {
  std::function<Ondavi::ConnectionState(int player)> GetConnectionState;
  std::function<void(int player)> ToggleOndavi;
  // OVCore::Input.inGameplay (false while no OVInput exists).
  std::function<bool()> InGameplay;
  std::function<void(int seconds)> SetTargetSessionDuration;
  std::function<void(int player)> ActivateAirplaneMode;
  std::function<void(Ondavi::MotorMode mode, int player)> SetMotorMode;
  std::function<Ondavi::BrushingDirection(int player)> GetDirection;
  // The brush's serial number ("" without a brush).
  std::function<std::string(int player)> GetSerial;
  // The Version of the pressure calibration stored for a serial number; "" when none is.
  std::function<std::string(const std::string& serial)> CalibrationVersion;
};

// The calls in use: OVCore::Input's unless replaced.
BrushInput& ShellBrushInput();
// Back to OVCore::Input.
void ResetShellBrushInput();

}  // namespace app
