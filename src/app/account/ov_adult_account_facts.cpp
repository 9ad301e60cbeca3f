#include "app/account/ov_adult_account_facts.h"

#include "platform/engine/player_prefs.h"

namespace app::adultfacts {

using platform::engine::PlayerPrefs;

std::string Token() { return PlayerPrefs::GetString("token"); }
std::string UserId() { return PlayerPrefs::GetString("user_id"); }
std::string LastUserRecordId() { return ""; }
std::string PolicyId() { return PlayerPrefs::GetString("PolicyID"); }

}  // namespace app::adultfacts
