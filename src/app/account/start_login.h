#pragma once
// StartLogin: the start-up log-in gate of every edition.

#include "platform/engine/object.h"

namespace app {

class StartLogin : public platform::engine::Behaviour {
 public:
  // True when the edition's log-in e-mail is saved (AppStartHook::savedEmailKey; in CAROUSEL
  // the older key "PlayerEmail" counts too). Also sets UserAccount::userLogedin.
  static bool UserLoggedIn();
};

}  // namespace app
