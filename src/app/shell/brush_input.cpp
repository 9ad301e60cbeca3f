#include "app/shell/brush_input.h"

#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"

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
  return b;
}
}  // namespace

BrushInput& ShellBrushInput() {
  static BrushInput input = Real();
  return input;
}

void ResetShellBrushInput() { ShellBrushInput() = Real(); }

}  // namespace app
