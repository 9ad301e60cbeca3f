#pragma once
// The local store of brusher profiles, a script on the game system's object (so it lives
// across scene loads), reached through its static instance. This is its shell: the six
// slots, the active profile and the flags the menus read; the profile store issue adds
// reading and writing the "GameData" preference.

#include <array>
#include <vector>

#include "app/games/brusher_profile.h"
#include "platform/engine/object.h"

namespace app {

class GAMEDATA : public platform::engine::Behaviour {
 public:
  static constexpr int kSlots = 6;

  ~GAMEDATA() override;

  // The live store; nullptr when none exists.
  static GAMEDATA* instance;

  // The six profile slots; empty until the first load.
  std::vector<BrusherProfile> PROFILE;
  int ActiveProfileIndex = 0;
  bool NewRewardUnlocked = false;
  bool NewLevelUnlocked = false;
  bool NewHighScore = false;
  bool NewGame = true;
  std::array<bool, BrusherProfile::kRewardCount> NewUnlocks{};

  // The level chosen on the menu's level selector (a 0-based carousel page, -1 while it
  // moves) and the number of levels offered.
  int CurrentSelectedLevel() const { return currentSelectedLevel_; }
  void SetCurrentSelectedLevel(int value) { currentSelectedLevel_ = value; }
  int MaxLevel() const { return maxLevel_; }
  void SetMaxLevel(int value) { maxLevel_ = value; }

  // The profile at the active index; nullptr when the slots are missing or the index lies
  // outside them.
  BrusherProfile* GetActiveProfile();
  // The sum of Games over the alive profiles.
  int GetTotalGamesForAllProfiles() const;

 protected:
  void Awake() override;

 private:
  int currentSelectedLevel_ = 0;
  int maxLevel_ = 0;
};

}  // namespace app
