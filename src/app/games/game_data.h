#pragma once
// The local store of brusher profiles, a script on the game system's object (so it lives
// across scene loads), reached through its static instance. It keeps six profile slots,
// writes them as one text to the preference "GameData" and reads them back, knows the active
// slot, and carries a few flags from a finished game to the game menu.
//
// "GameData" is six records joined by "^", each 31 fields joined by "&" (see
// ProfileToStringDataConverter); numbers and dates are written in the phone's current
// culture, so a record is only sure to read back under the culture that wrote it. Names,
// display names, backend ids and serials that hold "&", "^", "%" or the escape character
// "\" are written escaped ("\a", "\c", "\p", "\\") and restored when read; a record without
// them keeps the plain layout byte for byte.
//
// The reader never fails: each record is read alone, one that cannot be read (or one of the
// six that is missing) becomes an empty profile with a logged error, and the whole stored
// text is first kept under a backup key ("GameDataBackup", then "GameDataBackup1" ... for
// further different texts) so that the next save erases no child's data.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/games/brusher_profile.h"
#include "app/games/game_data_model.h"
#include "platform/engine/object.h"

namespace app {

class GAMEDATA : public platform::engine::Behaviour {
 public:
  static constexpr int kSlots = 6;
  static constexpr int kFields = 31;
  // Records of older versions end after field 25 at the earliest.
  static constexpr int kMinimumFields = 26;
  static inline const std::string GameDataKey = "GameData";
  static inline const std::string BackupKey = "GameDataBackup";
  static constexpr int kBackupKeys = 10;
  static constexpr char kEscape = '\\';

  ~GAMEDATA() override;

  // The live store; nullptr when none exists.
  static GAMEDATA* instance;

  // The six profile slots; empty until the first LOAD.
  std::vector<BrusherProfile> PROFILE;
  int ActiveProfileIndex = 0;
  // The record texts and the whole text last read or written.
  std::vector<std::string> GameDataArray;
  std::string GameDataFull;
  std::string DataKey1 = "&";  // field separator
  std::string DataKey2 = "^";  // record separator
  std::string DataKey3 = "%";  // serial separator inside field 2
  bool NewRewardUnlocked = false;
  bool NewLevelUnlocked = false;
  bool NewHighScore = false;
  bool NewGame = true;
  std::array<bool, BrusherProfile::kRewardCount> NewUnlocks{};
  // The game menu's older leaderboard, never filled by this system.
  bool LeaderboardAlive = false;
  std::vector<std::vector<std::string>> LeaderboardData;
  std::array<std::string, kSlots> bubbleCounts{"bubbleCount1", "bubbleCount2", "bubbleCount3",
                                               "bubbleCount4", "bubbleCount5", "bubbleCount6"};
  int ifOpenBubbleCount = 0;
  bool ifAfterLevel = false;

  // The level chosen on the menu's level selector (a 0-based carousel page, -1 while it
  // moves) and the number of levels offered.
  int CurrentSelectedLevel() const { return currentSelectedLevel_; }
  void SetCurrentSelectedLevel(int value) { currentSelectedLevel_ = value; }
  int MaxLevel() const { return maxLevel_; }
  void SetMaxLevel(int value) { maxLevel_ = value; }

  // Reads "GameData" when it exists, else creates and writes six empty profiles.
  std::vector<BrusherProfile>& LOAD();
  void LoadData();
  void SetData();
  // Sorts the alive profiles to the front and writes all six.
  void SAVE();
  void SAVE(std::vector<BrusherProfile> profiles);
  // Puts the profile into slot `index` (the active slot when negative), then as SAVE().
  void SAVE(const BrusherProfile& profile, int index);
  // Writes the six slots as they stand (no sorting).
  void SaveData();
  // Moves alive profiles to the front in their order; the active index is not adjusted.
  void SortProfile();
  // Slot `index` becomes an empty profile; nothing is written.
  void DeleteByIndex(int index);
  // The same for slot `index` (the active slot when negative), then sorted and written.
  void DELETE(int index);

  // The profile at the active index; nullptr when the slots are missing or the index lies
  // outside them.
  BrusherProfile* GetActiveProfile();
  void SetActiveProfileIndex(int index) { ActiveProfileIndex = index; }
  // The sum of Games over the alive profiles.
  int GetTotalGamesForAllProfiles() const;

  void ResetNewUnlocks() { NewUnlocks = {}; }
  // Copies as far as both reach.
  void SetNewUnlocksValue(const std::vector<bool>& values);
  std::array<bool, BrusherProfile::kRewardCount> GetNewUnlocksValue() const { return NewUnlocks; }
  // A copy of the active profile's rewards (all false without one).
  BrusherProfile::Rewards GetRewardsValue();

  // The record text of a profile in the current culture.
  std::string ProfileToStringDataConverter(const BrusherProfile& profile) const;
  // A new profile from a record text; nullopt (with `error` set) when it cannot be read.
  std::optional<BrusherProfile> StringToProfileDataConverter(const std::string& text,
                                                             std::string* error = nullptr) const;
  static std::string BrushMonthToString(const BrusherProfile::Calendar& brushMonth);
  static std::string RewardsToString(const BrusherProfile::Rewards& rewards);

  // ifOpenBubbleCount from the active slot's "bubbleCountN" (0 when absent).
  void SetBubbleCount();

  void SetLeaderboardData(std::vector<std::vector<std::string>> data);
  bool IsLeaderboardAlive() const { return LeaderboardAlive; }
  const std::vector<std::vector<std::string>>& GetLeaderboardData() const { return LeaderboardData; }
  void ResetLeaderboardAlive() { LeaderboardAlive = false; }

  // ---- score sync with the family backend (game_data_sync.cpp) ----
  // The laser game's record of a profile; dates in universal time.
  OVAPI_GameDataModel::Vellora buildGameData(const BrusherProfile& profileIn) const;
  // Posts the active profile's record for the account's user; the answer comes back to
  // "SingleSyncResult" on this store's object.
  void SendScore();
  // The answer of that post: a set whose display_name is the active profile's display name
  // replaces the active profile, in place (whoever holds the profile sees the new values; the
  // last matching set wins); then the six slots are written, matched or not. An int code or a
  // failure record changes and writes nothing.
  void SingleSyncResult(const platform::engine::Value& result);
  // Rebuilds all six slots from an answer, sorted and written (no request names it).
  void SendResult(const platform::engine::Value& result);
  // A new alive profile from a record. Values are checked as they are taken: the calendar is
  // 30 days and the rewards 9 entries (padded or cut, each 0 or 1), the level at least 1, an
  // avatar other than 0 and 1 is 0, no count or time is negative, the enemies count is
  // truncated (0 when it is no number, clamped to an int), and a date text that cannot be read
  // keeps the profile's default (logged).
  BrusherProfile ConvertOnlineData(const std::string& displayName,
                                   const OVAPI_GameDataModel::Vellora& onlineData, int playerAge) const;
  // Posts the records of the alive, named profiles in slot order through the score cache;
  // with none the cache downloads the account's sets instead.
  void SyncAllProfiles();
  // Fill slots 0.. from the score cache's laser-game sets (then dropped from the cache) or its
  // general sets (kept), on the slots' existing objects; at most six sets are read.
  void LoadVelloraScore();
  void LoadScore();
  // Calls of the four operations above so far.
  int sendScoreCalls = 0;
  int syncAllProfilesCalls = 0;
  int loadVelloraScoreCalls = 0;
  int loadScoreCalls = 0;

  // Text escaping of names and serials (see above).
  static std::string EscapeField(const std::string& text);
  static std::string UnescapeField(const std::string& text);

 protected:
  void Awake() override;

 private:
  // Answers "SingleSyncResult" and "SendResult" by name.
  void RegisterSyncMessages();
  // Keeps the whole stored text under a free backup key (not twice the same text).
  void KeepBackup(const std::string& text);

  int currentSelectedLevel_ = 0;
  int maxLevel_ = 0;
};

}  // namespace app
