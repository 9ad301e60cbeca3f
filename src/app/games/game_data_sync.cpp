// The profile store's score sync with the family backend. Until the sync is built these only
// count their calls: no request is sent and no profile changes.

#include "app/games/game_data.h"

namespace app {

void GAMEDATA::SendScore() { ++sendScoreCalls; }
void GAMEDATA::SyncAllProfiles() { ++syncAllProfilesCalls; }
void GAMEDATA::LoadVelloraScore() { ++loadVelloraScoreCalls; }
void GAMEDATA::LoadScore() { ++loadScoreCalls; }

}  // namespace app
