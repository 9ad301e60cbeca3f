#pragma once
// The game-data records of the family backend: one record per profile and edition, and the
// score sets the scores endpoint takes and answers (one per profile of the account).
//
// Every record is plain data whose field names are the JSON keys; ToJson writes them in
// declaration order, base fields first. An absent text is written "", an absent list []. Dates
// travel as texts "yyyy-MM-ddTHH:mm:ssK" of universal time (so they end in "Z"), written by
// gseam::ConvertDateToISO8601.
//
// FromJson reads leniently: a key that is missing or null keeps the record's default, a key of
// the wrong kind keeps it too and is logged; list entries of the wrong kind read as 0, false
// or "" so that positions (the calendar's days) stay where they were. Numbers out of an int's
// range are clamped. The only list whose absence matters is `brushMonth`: a record without it
// carries no game progress, so it is kept as an optional in the laser game's records.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/value.h"

namespace app {

class OVAPI_GameDataModel {
 public:
  using Texts = std::vector<std::string>;
  using Ints = std::vector<int>;
  using Bools = std::vector<bool>;
  using Floats = std::vector<float>;

  // Base of the edition records.
  struct GameDataStruct {
    GameDataStruct();  // AppBuildNumber: the app version at construction
    std::string Name;
    std::string displayName;
    std::string _id;  // empty for a profile not yet stored on the backend
    std::string Region;
    std::string PlayerEmail;
    int GamesPlayed = 0;
    Texts OndaviID;
    std::string AppBuildNumber;
  };

  // The laser game.
  struct Vellora : GameDataStruct {
    Texts BlackList;
    std::string BrushingModel;  // sent empty
    std::optional<Ints> brushMonth;
    bool checkBrushedTwice = false;
    std::string firstBrushToday;
    Texts FriendsList;
    int goodBrushDay = 0;
    int HighScore = 0;
    int Image = 0;
    std::string InviteCode;
    std::string lastBrushDay;
    std::string lastBrushedTwiceDay;
    std::string lastGoodBrushDay;
    int level = 0;
    Bools reward;
    float TotalDownTime = 0;
    float totalEnemiesKilled = 0;  // an integer value
    float TotalGameTime = 0;
    float TotalLeftTime = 0;
    float TotalRightTime = 0;
    float TotalUpTime = 0;
    int twiceBrushedDays = 0;
    std::string userID;  // sent empty
    float ValidDownTime = 0;
    float ValidLeftTime = 0;
    float ValidRightTime = 0;
    float ValidUpTime = 0;
    int WeeklyHighScore = 0;
  };

  // The same keys, types and order as Vellora.
  struct VelloraLantern : Vellora {};

  struct VelloraHarbor : GameDataStruct {
    Texts BlackList;
    int CharacterNum = 0, HelmetNum = 0, VehicleNum = 0, Distance = 0, WeeklyDistance = 0, Star = 0;
    int ValidUpTime = 0, ValidDownTime = 0, ValidLeftTime = 0, ValidRightTime = 0;
    Ints brushArray;
    int twiceBrushedDays = 0;
    std::string InviteCode;
    std::string lastBrushDay;
    std::string firstBrushToday;
    Texts FriendsList;
    bool checkBrushedTwice = true;
    Ints reward;
    int numLeftBrush = 0, numRightBrush = 0, numTopBrush = 0, numBottomBrush = 0, numAllBrush = 0;
    int QuitNum = 0, QuitTime = 0;
  };

  struct VelloraMosaic : GameDataStruct {
    Texts BlackList;
    Ints brushMonth;
    Bools characterUnlock;
    bool checkBrushedTwice = false;
    std::string Country;
    std::string firstBrushToday;
    int goodBrushDay = 0;
    int Image = 0;
    Bools imageFinished;
    Bools imageSaved;
    std::string lastBrushDay;
    std::string lastGoodBrushDay;
    int level = 0;
    Bools reward;
    Floats savedImageColours;
    Texts savedImagename;
    float TotalDownTime = 0, TotalGameTime = 0, TotalLeftTime = 0, TotalRightTime = 0, TotalUpTime = 0;
    int twiceBrushedDays = 0;
    std::string userID;
  };

  struct VelloraCarousel : GameDataStruct {
    Texts BlackList;
    Ints CharacterOptions;
    std::string CharacterUnlocks;
    Ints WinLoss;
    int Score = 0;
    float ValidLeftTime = 0, ValidRightTime = 0, ValidUpTime = 0, ValidDownTime = 0;
    int numLeftBrush = 0, numRightBrush = 0, numTopBrush = 0, numBottomBrush = 0, numAllBrush = 0;
    int twiceBrushedDays = 0;
    std::string InviteCode;
    std::string lastGoodBrushDay;
    std::string lastBrushDay;
    std::string firstBrushToday;
    Texts FriendsList;
    int goodBrushDays = 0;
    bool checkBrushedTwice = false;
    Ints brushArray;
    Ints reward;
    int QuitNum = 0, QuitTime = 0, WeeklyScore = 0;
    std::string lastInterval;
    int intervalPlayCount = 0, Level = 0, HighScore = 0, Coins = 0;
    Ints tutorialViewed;
    int backgroundIndex = 0;
    bool EditedProfile = false;
    int MultiplayerGames = 0;
  };

  // The family app.
  struct OndaviApp : GameDataStruct {
    int avatarIndex = 0;
    Ints highScores;
    std::string userID;
    Ints tutorialViewed;
    float TotalLeftTime = 0, TotalRightTime = 0, TotalUpTime = 0, TotalDownTime = 0;
    Ints MiniGame_PlayCount;
    Texts BH_CarLoadout;
    Ints BH_CoinsCollected, BH_CarsUnlocked, BH_WheelsUnlocked, BH_StickersUnlocked, BH_ColorsUnlocked,
        BH_LevelsUnlocked;
  };

  // The keys of all editions together (the general score sets); not derived from the base.
  struct Full {
    Full();  // the five dates: 1 October 2014, local midnight
    std::string _id;
    int avatarIndex = 0, backgroundIndex = 0;
    Texts BlackList;
    Ints brushArray;
    std::string BrushingModel;
    std::optional<Ints> brushMonth;
    int CharacterNum = 0;
    Ints CharacterOptions;
    Bools characterUnlock;
    Ints CharacterUnlock;
    std::string CharacterUnlocks;
    bool checkBrushedTwice = false;
    int Coins = 0;
    std::string Country;
    std::string displayName;
    int Distance = 0;
    bool EditedProfile = false;
    std::string firstBrushToday;
    Texts FriendsList;
    std::string GameId;
    int GamesPlayed = 0, goodBrushDay = 0, goodBrushDays = 0, HelmetNum = 0, HighScore = 0;
    Ints highScores;
    int Image = 0;
    Bools imageFinished;
    Bools imageSaved;
    int intervalPlayCount = 0;
    std::string InviteCode;
    std::string lastBrushDay, lastBrushedTwiceDay, lastGoodBrushDay, lastInterval;
    int level = 0, Level = 0, MultiplayerGames = 0;
    std::string Name;
    int numAllBrush = 0, numBottomBrush = 0, numLeftBrush = 0, numRightBrush = 0, numTopBrush = 0;
    std::string parent_id;
    Texts OndaviID;
    std::string PlayerEmail;
    std::string profileID;
    std::string profile_name;
    int QuitNum = 0, QuitTime = 0;
    std::string Region;
    Bools reward;
    Floats savedImageColours;
    Texts savedImagename;
    int Score = 0, Star = 0;
    float TotalDownTime = 0, totalEnemiesKilled = 0, TotalGameTime = 0, TotalLeftTime = 0, TotalRightTime = 0,
          TotalUpTime = 0;
    int trainedConstrains = 0;
    bool TutorialViewed = false;
    Ints tutorialViewed;
    int twiceBrushedDays = 0;
    std::string userID;
    float ValidDownTime = 0, ValidLeftTime = 0, ValidRightTime = 0, ValidUpTime = 0;
    int VehicleNum = 0, WeeklyDistance = 0, WeeklyHighScore = 0, WeeklyScore = 0;
    Ints WinLoss;
    Texts BH_CarLoadout;
    Ints BH_CoinsCollected, BH_CarsUnlocked, BH_WheelsUnlocked, BH_StickersUnlocked, BH_ColorsUnlocked,
        BH_LevelsUnlocked;
  };

  // Score sets: the base keys, then `scores_data`.
  struct gameScoreSetJSON {
    std::string display_name;  // the profile's display name
    int age = 0;
    int target_duration = 0;  // the account's target brushing time in seconds
  };
  template <class Record>
  struct ScoreSetOf : gameScoreSetJSON {
    using RecordType = Record;
    Record scores_data;
  };
  using gameScoreSetJSON_Vellora = ScoreSetOf<Vellora>;
  using gameScoreSetJSON_VelloraLantern = ScoreSetOf<VelloraLantern>;
  using gameScoreSetJSON_VelloraHarbor = ScoreSetOf<VelloraHarbor>;
  using gameScoreSetJSON_VelloraMosaic = ScoreSetOf<VelloraMosaic>;
  using gameScoreSetJSON_VelloraCarousel = ScoreSetOf<VelloraCarousel>;
  using gameScoreSetJSON_OndaviApp = ScoreSetOf<OndaviApp>;
  using AllProfiles = ScoreSetOf<Full>;

  // The set the scores post sends for a record: its display name, age 0, target time 0.
  template <class Record>
  static ScoreSetOf<Record> PostSet(const Record& record) {
    ScoreSetOf<Record> set;
    set.display_name = record.displayName;
    set.scores_data = record;
    return set;
  }
};

// JSON of every record and score set above (key order as declared, base first), and back.
#define OV_GAME_RECORD_JSON(T)                                  \
  nlohmann::ordered_json ToJson(const T& record);               \
  void FromJson(const nlohmann::ordered_json& json, T& record); \
  void FromJson(const nlohmann::json& json, T& record);
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::Vellora)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::VelloraLantern)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::VelloraHarbor)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::VelloraMosaic)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::VelloraCarousel)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::OndaviApp)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::Full)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::gameScoreSetJSON_Vellora)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::gameScoreSetJSON_VelloraLantern)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::gameScoreSetJSON_VelloraHarbor)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::gameScoreSetJSON_VelloraMosaic)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::gameScoreSetJSON_VelloraCarousel)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::gameScoreSetJSON_OndaviApp)
OV_GAME_RECORD_JSON(OVAPI_GameDataModel::AllProfiles)
#undef OV_GAME_RECORD_JSON

// Score sets carried by a message value: a std::vector<Set> record, or a value list whose
// entries are all Set records; nullopt for anything else (an int code, a failure record).
template <class Set>
std::optional<std::vector<Set>> ScoreSetsIn(const platform::engine::Value& value) {
  if (const auto* sets = value.TryAs<std::vector<Set>>()) return *sets;
  const auto* list = value.TryAs<platform::engine::ValueList>();
  if (!list) return std::nullopt;
  std::vector<Set> sets;
  for (const auto& item : *list) {
    const auto* set = item.TryAs<Set>();
    if (!set) return std::nullopt;
    sets.push_back(*set);
  }
  return sets;
}

// What the family client does to every answered set: an empty scores_data.Name or
// displayName takes the set's display_name.
template <class Set>
void FillEmptyNames(std::vector<Set>& sets) {
  for (auto& set : sets) {
    if (set.scores_data.Name.empty()) set.scores_data.Name = set.display_name;
    if (set.scores_data.displayName.empty()) set.scores_data.displayName = set.display_name;
  }
}

// The body of a scores post: "[ ", the sets' JSON texts joined by " , ", and " ]".
std::string ScoreSetsBody(const std::vector<OVAPI_GameDataModel::gameScoreSetJSON_Vellora>& sets);

// A scores answer read as a list of sets; nullopt when the text is not a JSON list. Entries
// that are not objects are skipped (logged).
std::optional<std::vector<OVAPI_GameDataModel::gameScoreSetJSON_Vellora>> ReadScoreSets_Vellora(
    const std::string& body);
std::optional<std::vector<OVAPI_GameDataModel::AllProfiles>> ReadScoreSets_General(const std::string& body);

}  // namespace app
