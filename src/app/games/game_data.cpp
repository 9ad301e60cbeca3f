#include "app/games/game_data.h"

namespace app {

GAMEDATA* GAMEDATA::instance = nullptr;

GAMEDATA::~GAMEDATA() {
  if (instance == this) instance = nullptr;
}

void GAMEDATA::Awake() { instance = this; }

BrusherProfile* GAMEDATA::GetActiveProfile() {
  if (ActiveProfileIndex < 0 || ActiveProfileIndex >= static_cast<int>(PROFILE.size())) return nullptr;
  return &PROFILE[static_cast<std::size_t>(ActiveProfileIndex)];
}

int GAMEDATA::GetTotalGamesForAllProfiles() const {
  int total = 0;
  for (const BrusherProfile& p : PROFILE)
    if (p.Alive) total += p.Games;
  return total;
}

}  // namespace app
