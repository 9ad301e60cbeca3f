// The settings part of the global UI layer.

#include "app/shell/app_start_hook.h"
#include "app/shell/brush_input.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"

namespace app {

void GlobalUIController::Settings::SetTargetDuration(int targetSeconds) {
  if (auto& set = ShellBrushInput().SetTargetSessionDuration) set(targetSeconds);
  Games().chronos->Relativify(targetSeconds);
  if (!AppStartHook::internetConnection()) return;
  if (accountUpdate) return accountUpdate(targetSeconds);
  // Without a room's own road, the account seam sends it to the edition's backend.
  GameObject* layer = instance ? instance->gameObject() : nullptr;
  if (AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP)
    Account().UpdateBrushingTimer(layer, "AccountUpdateResult", targetSeconds);
  else
    Account().UpdateTargetDuration(Account().user_id(), layer, "AccountUpdateResult");
}

}  // namespace app
