#pragma once
// OVDebugOverlay: the developer overlay on the OVCore object. It draws nothing and has no
// per-frame work; it carries the switch with which a developer stops the game from seeing the
// motor run (OVInput.IsMotorRunning reads it through GameplayBlocked()).
//
// OVCore attaches it during its creation step when OverlayEnabled is on, once
// InstallCoreHooks() has been called before OVCore::Initialise.

#include <atomic>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace Ondavi {

class OVDebugOverlay : public platform::engine::Behaviour {
 public:
  // Attach the overlay to the OVCore object.
  static inline std::atomic<bool> OverlayEnabled{false};

  // Makes OVCore attach the overlay when OverlayEnabled is on.
  static void InstallCoreHooks();
  // True while OverlayEnabled is on and the attached overlay's EnableGameplay is off: the
  // motor is then reported as stopped.
  static bool GameplayBlocked();

  // The overlay's state as text lines, for a host that shows them.
  std::vector<std::string> Lines() const;

  // Off: OVInput.IsMotorRunning reports the motor as stopped.
  std::atomic<bool> EnableGameplay{true};
};

}  // namespace Ondavi
