#include "app/account/start_login.h"

#include "app/account/user_account.h"
#include "app/shell/app_start_hook.h"
#include "platform/engine/player_prefs.h"

namespace app {

using platform::engine::PlayerPrefs;

bool StartLogin::UserLoggedIn() {
  bool saved = PlayerPrefs::HasKey(AppStartHook::savedEmailKey());
  if (AppStartHook::currentApp() == AppStartHook::AppType::CAROUSEL && PlayerPrefs::HasKey("PlayerEmail"))
    saved = true;
  // Kept in the account object too; without one there is nothing to keep it in.
  if (UserAccount::instance) UserAccount::instance->userLogedin = saved;
  return saved;
}

}  // namespace app
