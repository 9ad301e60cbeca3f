// The settings part of the global UI layer.

#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_games.h"
#include "device/core/ov_core.h"
#include "device/sensing/ov_input.h"

namespace app {

void GlobalUIController::Settings::SetTargetDuration(int targetSeconds) {
  if (Ondavi::OVInput* input = Ondavi::OVCore::Input.Get()) input->SetTargetSessionDuration(targetSeconds);
  Games().chronos->Relativify(targetSeconds);
  if (AppStartHook::internetConnection() && accountUpdate) accountUpdate(targetSeconds);
}

}  // namespace app
