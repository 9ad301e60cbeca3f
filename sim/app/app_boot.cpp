#include "sim/app/app_boot.h"

#include "app/account/account_addresses.h"
#include "app/account/account_seams.h"
#include "app/account/ondavi_api_handler.h"
#include "app/account/ov_adult_api_handler.h"
#include "app/account/server_data_loader.h"
#include "app/account/start_login.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/games/shell_bridge.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/screens_services.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/brush_input.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/region_loader.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "platform/engine/application.h"

namespace sim {

void InstallApp(AppWorld& world, const AppBoot& boot) {
  // The app starts afresh: its edition is taken from the product name set here, not from
  // whatever an earlier start in this process computed and kept.
  app::AppStartHook::ResetForTesting();
  platform::engine::Application::SetProductName(app::AppStartHook::ProductNameFor(boot.edition));
  platform::engine::Screen::SetSize(boot.width, boot.height);
  // The shell and the games first, then the screens and the account, which fill slots of
  // the seams the first two installed.
  app::InstallGamesIntoShell();
  app::InstallShellIntoGames();
  app::InstallScreenServices();
  // The shell gets the real account and log-in gate. The games keep their account stand-in:
  // the scripted roads of the games and screens follow its answers.
  app::InstallAccountIntoShell();
  if (boot.gamesUseAccount) app::InstallAccountIntoGames();
  if (world.family) app::AccountAddresses::SetFamilyApiRoot(world.family->ApiRoot());
  if (world.grownUp) app::AccountAddresses::SetGrownUpApiRoot(world.grownUp->ApiRoot());
  app::LoginGateStandIn::startsDeviceLayer = boot.startsDeviceLayer;
  if (world.world.engine) app::RegisterAppScenes(*world.world.engine);
}

std::string FirstScreenScene(app::AppStartHook::AppType edition) {
  return app::IsGameSystemEdition(edition) ? "Login Scene" : "Start Scene";
}

void ResetApp() {
  app::LoginGateStandIn::startsDeviceLayer = false;
  app::OVConnectUI::instance = nullptr;
  app::Chronos::Reset();
  app::UserAccount::ResetForTesting();
  app::StartLogin::ResetForTesting();
  app::OndaviAPIHandler::ResetForTesting();
  app::ServerDataLoader::ResetForTesting();
  app::OV_AdultAPIHandler::ResetForTesting();
  app::AccountAddresses::ResetForTesting();
  app::AppStartHook::ResetForTesting();
  app::GlobalUIController::ResetForTesting();
  app::GlobalSoundManager::ResetForTesting();
  app::OVCommonLocalizationDataFile::ResetForTesting();
  app::LocalizationDataFile::ResetForTesting();
  app::RegionLoader::ResetForTesting();
  app::InstallAccountSeam(nullptr);
  app::InstallGameSeams({});
  app::InstallScreenSeams({});
  app::ResetShellBrushInput();
  app::SetGamesShell(nullptr);
  app::SetGamesAccounts(nullptr);
  app::SetGamesScreens(nullptr);
  platform::engine::Application::ResetToDefaults();
  platform::engine::Screen::ResetToDefaults();
}

}  // namespace sim
