#pragma once
// The few brushing-input calls of the shell (start-up, the player switch and the game-time
// hand-over), on OVCore::Input. Tests replace them with a scripted brush pair.

#include <functional>

#include "device/core/ov_types.h"

namespace app {

struct BrushInput {
  std::function<Ondavi::ConnectionState(int player)> GetConnectionState;
  std::function<void(int player)> ToggleOndavi;
  // OVCore::Input.inGameplay (false while no OVInput exists).
  std::function<bool()> InGameplay;
  std::function<void(int seconds)> SetTargetSessionDuration;
};

// The calls in use: OVCore::Input's unless replaced.
BrushInput& ShellBrushInput();
// Back to OVCore::Input.
void ResetShellBrushInput();

}  // namespace app
