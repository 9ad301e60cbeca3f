#include "app/account/start_login.h"

#include "app/shell/app_start_hook.h"
#include "platform/engine/player_prefs.h"

namespace app {

using platform::engine::PlayerPrefs;

bool StartLogin::UserLoggedIn() {
  bool saved = PlayerPrefs::HasKey(AppStartHook::savedEmailKey());
  if (AppStartHook::currentApp() == AppStartHook::AppType::CAROUSEL && PlayerPrefs::HasKey("PlayerEmail"))
    saved = true;
  return saved;
}

}  // namespace app
