/*
 * Hooks the overlay into OVCore's creation step and derives from two atomic switches whether the
 * motor is hidden from the game.
 */
#include "device/link/ov_debug_overlay.h"

#include "device/core/ov_core.h"

namespace Ondavi {

void OVDebugOverlay::InstallCoreHooks() {
  auto& hooks = OVCore::ManagerHooks();
  hooks.DebugOverlayEnabled = [] { return OverlayEnabled.load(); };
  hooks.AttachDebugOverlay = [](platform::engine::GameObject& host) {
    auto* overlay = host.AddComponent<OVDebugOverlay>();
    return OVComponentRef<OVDebugOverlay>(overlay, overlay);
  };
}

// Without an attached overlay the result is false even while OverlayEnabled is on, so switching it
// on alone blocks nothing.
bool OVDebugOverlay::GameplayBlocked() {
  if (!OverlayEnabled.load()) return false;
  OVDebugOverlay* overlay = OVCore::DebugOverlay.Get();
  return overlay != nullptr && !overlay->EnableGameplay.load();
}

std::vector<std::string> OVDebugOverlay::Lines() const {
  return {std::string("OverlayEnabled: ") + (OverlayEnabled.load() ? "True" : "False"),
          std::string("EnableGameplay: ") + (EnableGameplay.load() ? "True" : "False")};
}

}  // namespace Ondavi
