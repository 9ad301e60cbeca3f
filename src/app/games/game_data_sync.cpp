// The profile store's score sync with the family backend: profiles become game records for
// the scores post, and the backend's score sets become profiles again.
//
// The backend's answer is authoritative for the profile it matches. It is taken into the
// profile object that the store already holds (never a new object), because the level and
// the menus keep that object while a post is under way.

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/games/game_data.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_log.h"

namespace app {

namespace {

using M = OVAPI_GameDataModel;
using platform::ui::DateTime;
using platform::ui::DateTimeKind;

const Ondavi::Logger logger{"App.GAMEDATA"};

// Counterpart of ReadDate: dates leave in universal time and come back as local time, so the same
// moment survives a trip through the backend.
std::string UniversalDate(const BrusherProfile::Date& date) {
  return gseam::ConvertDateToISO8601(date.ToUniversalTime());
}

// Negative counts from the backend become 0.
int Count(int value) { return std::max(value, 0); }

// NaN, infinity and negative times become 0, so sums built on them later stay finite to begin
// with.
float Seconds(float value) { return std::isfinite(value) && value > 0 ? value : 0.0f; }

// The enemies count travels as a float: truncated toward zero, 0 when it is no number.
int WholeCount(float value) {
  if (!std::isfinite(value) || value <= 0) return 0;
  // The limit is compared as a double because a float cannot hold 2147483647 and would round it up
  // to 2147483648, one past the int range. So 12.9 gives 12 and 3e9 gives 2147483647.
  constexpr double kMax = std::numeric_limits<int>::max();
  return static_cast<int>(std::min(std::trunc(static_cast<double>(value)), kMax));
}

// A date text of a record in the current culture; a text with "Z" or an offset becomes local
// time. One that cannot be read keeps `date` as it is.
void ReadDate(const std::string& text, const char* key, BrusherProfile::Date& date) {
  const std::optional<DateTime> parsed = DateTime::Parse(text);
  if (!parsed) {
    logger.Warn(Ondavi::LogContext().Add("key", key).Add("text", text),
                "A date of a game record cannot be read; the profile keeps its own.");
    return;
  }
  // A universal time is shifted: 22:00Z becomes midnight of the next day two hours east of UTC.
  // Any other kind keeps its clock reading and is merely marked as local, so that a later
  // ToUniversalTime converts it properly.
  date = parsed->Kind() == DateTimeKind::Utc ? parsed->ToLocalTime() : parsed->WithKind(DateTimeKind::Local);
}

// Brings a list of any length to exactly N flags: missing entries are 0, surplus ones are dropped,
// positive values become 1 and negative ones 0. With N = 3, the list 5, -1 gives 1, 0, 0.
template <std::size_t N, class T, class List>
std::array<T, N> Flags(const List& list, const char* key) {
  std::array<T, N> out{};
  // Affects the warning alone; the result is built the same way whether or not the list was
  // already in shape.
  bool normalised = list.size() != N;
  for (std::size_t i = 0; i < list.size() && i < N; ++i) {
    const int value = static_cast<int>(list[i]);
    if (value != 0 && value != 1) normalised = true;
    out[i] = static_cast<T>(value > 0);
  }
  if (normalised)
    logger.Warn(Ondavi::LogContext().Add("key", key).Add("entries", list.size()),
                "A list of a game record was brought to {0} entries of 0 or 1.", N);
  return out;
}

// The game progress of a record (a laser-game record or a general one: the keys of the same
// names), checked as it is taken.
template <class Record>
void ReadProgress(BrusherProfile& p, const Record& r) {
  // Image has two valid values, and anything else falls back to 0.
  p.Image = (r.Image == 0 || r.Image == 1) ? r.Image : 0;
  p.DeviceIDs = r.OndaviID;
  p.Games = Count(r.GamesPlayed);
  p.Score = Count(r.HighScore);
  p.WeeklyScore = Count(r.WeeklyHighScore);
  p.TotalLeftTime = Seconds(r.TotalLeftTime);
  p.TotalRightTime = Seconds(r.TotalRightTime);
  p.TotalUpTime = Seconds(r.TotalUpTime);
  p.TotalDownTime = Seconds(r.TotalDownTime);
  p.ValidLeftTime = Seconds(r.ValidLeftTime);
  p.ValidRightTime = Seconds(r.ValidRightTime);
  p.ValidUpTime = Seconds(r.ValidUpTime);
  p.ValidDownTime = Seconds(r.ValidDownTime);
  p.totalEnemiesKilled = WholeCount(r.totalEnemiesKilled);
  p.TotalGameTime = Seconds(r.TotalGameTime);
  p.twiceBrushedDays = Count(r.twiceBrushedDays);
  p.goodBrushDay = Count(r.goodBrushDay);
  // An unreadable date leaves what p already holds. From LoadSets that is the slot's earlier date;
  // from ConvertOnlineData it is the default of a new profile.
  ReadDate(r.lastBrushDay, "lastBrushDay", p.lastBrushDay);
  ReadDate(r.lastGoodBrushDay, "lastGoodBrushDay", p.lastGoodBrushDay);
  ReadDate(r.lastBrushedTwiceDay, "lastBrushedTwiceDay", p.lastBrushedTwiceDay);
  ReadDate(r.firstBrushToday, "firstBrushToday", p.firstBrushToday);
  p.checkBrushedTwice = r.checkBrushedTwice;
  // Levels start at 1, so the record's default of 0 is raised.
  p.level = std::max(r.level, 1);
  // Both callers come here only when brushMonth is present. An empty list is present too, and it
  // clears the whole calendar with a warning.
  p.brushMonth = Flags<BrusherProfile::kCalendarDays, int>(r.brushMonth.value_or(M::Ints{}), "brushMonth");
  p.reward = Flags<BrusherProfile::kRewardCount, bool>(r.reward, "reward");
  p.FriendsList = r.FriendsList;
  p.Blacklist = r.BlackList;
  p.FriendCode = r.InviteCode;
}

// Fills slots 0.. from cached sets on the existing profile objects.
template <class Set>
void LoadSets(std::vector<BrusherProfile>& slots, const std::vector<Set>& sets) {
  // The list of slots grows if it is too short and is never cut.
  if (slots.size() < static_cast<std::size_t>(GAMEDATA::kSlots)) slots.resize(GAMEDATA::kSlots);
  // Sets beyond kSlots are ignored, and slots beyond the last set keep their profile.
  const std::size_t n = std::min<std::size_t>(sets.size(), GAMEDATA::kSlots);
  for (std::size_t i = 0; i < n; ++i) {
    const Set& set = sets[i];
    BrusherProfile& p = slots[i];
    p.Name = set.scores_data.Name;
    p.m_displayName = set.display_name;
    p.parseID = set.scores_data._id;
    p.Alive = true;
    p.Age = Count(set.age);
    // Without brushMonth the slot gets the new name, id and age but keeps its earlier progress,
    // including Games and DeviceIDs, which ReadProgress would set.
    if (!set.scores_data.brushMonth) continue;
    ReadProgress(p, set.scores_data);
  }
}

// The answer as the console shows it.
std::string Describe(const platform::engine::Value& result) {
  // Sets are tried first. An empty value list also counts as sets and is shown as an empty JSON
  // list.
  if (auto sets = ScoreSetsIn<M::gameScoreSetJSON_Vellora>(result)) return ScoreSetsBody(*sets);
  if (const auto* code = result.TryAs<int>()) return std::to_string(*code);
  if (const auto* fail = result.TryAs<gseam::responseFailJSON>()) return "responseFailJSON " + fail->reason;
  if (result.IsNone()) return "null";
  return "an answer of another kind";
}

}  // namespace

// The names must equal the callback names given to the account calls, such as the one in
// SendScore. The handlers capture this, so the store has to be alive whenever one runs.
void GAMEDATA::RegisterSyncMessages() {
  RegisterMessage("SingleSyncResult", [this](const platform::engine::Value& v) { SingleSyncResult(v); });
  RegisterMessage("SendResult", [this](const platform::engine::Value& v) { SendResult(v); });
}

// Makes the record for a post from one profile. BrushingModel and userID are not set and go out
// empty, and AppBuildNumber comes from the record's constructor.
OVAPI_GameDataModel::Vellora GAMEDATA::buildGameData(const BrusherProfile& p) const {
  M::Vellora r;
  GamesAccountSeam& accounts = GamesAccounts();
  r._id = p.parseID;
  r.Name = p.Name;
  // SingleSyncResult later compares the answer's display_name with this same displayName(), so the
  // two must go on using the same source.
  r.displayName = p.displayName();
  r.Region = GamesShell().currentRegion();
  r.PlayerEmail = accounts.HasAccount() ? accounts.playerEmail() : std::string();
  r.GamesPlayed = p.Games;
  r.OndaviID = p.DeviceIDs;
  r.BlackList = p.Blacklist;
  // Assigning a list sets the optional, which marks the record as one that carries progress.
  r.brushMonth = M::Ints(p.brushMonth.begin(), p.brushMonth.end());
  r.checkBrushedTwice = p.checkBrushedTwice;
  r.firstBrushToday = UniversalDate(p.firstBrushToday);
  r.FriendsList = p.FriendsList;
  r.goodBrushDay = p.goodBrushDay;
  r.HighScore = p.Score;
  r.Image = p.Image;
  r.InviteCode = p.FriendCode;
  r.lastBrushDay = UniversalDate(p.lastBrushDay);
  r.lastBrushedTwiceDay = UniversalDate(p.lastBrushedTwiceDay);
  r.lastGoodBrushDay = UniversalDate(p.lastGoodBrushDay);
  r.level = p.level;
  r.reward = M::Bools(p.reward.begin(), p.reward.end());
  r.TotalDownTime = p.TotalDownTime;
  // A float holds whole numbers exactly up to 16777216; larger counts may be rounded. WholeCount
  // turns the value back into an int.
  r.totalEnemiesKilled = static_cast<float>(p.totalEnemiesKilled);
  r.TotalGameTime = p.TotalGameTime;
  r.TotalLeftTime = p.TotalLeftTime;
  r.TotalRightTime = p.TotalRightTime;
  r.TotalUpTime = p.TotalUpTime;
  r.twiceBrushedDays = p.twiceBrushedDays;
  r.ValidDownTime = p.ValidDownTime;
  r.ValidLeftTime = p.ValidLeftTime;
  r.ValidRightTime = p.ValidRightTime;
  r.ValidUpTime = p.ValidUpTime;
  r.WeeklyHighScore = p.WeeklyScore;
  return r;
}

void GAMEDATA::SendScore() {
  // Counts calls, including those that end below without a post.
  ++sendScoreCalls;
  const BrusherProfile* active = GetActiveProfile();
  if (!active) {
    logger.Error(Ondavi::LogContext().Add("index", ActiveProfileIndex),
                 "No active profile: no score is sent.");
    return;
  }
  GamesAccountSeam& accounts = GamesAccounts();
  if (!accounts.HasAccount()) {
    logger.Warn("No account object yet: the score is not sent.");
    return;
  }
  // The answer comes back to this object as the message SingleSyncResult.
  accounts.PostSingleGameData(accounts.user_id(), buildGameData(*active), gameObject(), "SingleSyncResult");
}

// Takes the answer into the profile that is active when it arrives, not the one that was active at
// the post. A failed answer changes nothing and saves nothing.
void GAMEDATA::SingleSyncResult(const platform::engine::Value& result) {
  const auto sets = ScoreSetsIn<M::gameScoreSetJSON_Vellora>(result);
  if (!sets) {
    Ondavi::OVDebug::LogError("fail\t " + Describe(result));
    return;
  }
  Ondavi::OVDebug::LogError("sucess\t " + Describe(result));
  if (BrusherProfile* active = GetActiveProfile()) {
    for (const auto& set : *sets) {
      // A set for another name is passed over, which also covers a change of profile during the
      // post. A match is assigned over the existing object, so pointers to it stay valid, but
      // fields the record does not carry return to their defaults.
      if (set.display_name != active->displayName()) continue;
      *active = ConvertOnlineData(set.display_name, set.scores_data, set.age);
    }
  }
  // Runs even when no set matched.
  SaveData();
}

// Replaces the whole store with the answer, unlike SingleSyncResult, which touches the active
// profile alone.
void GAMEDATA::SendResult(const platform::engine::Value& result) {
  const auto sets = ScoreSetsIn<M::gameScoreSetJSON_Vellora>(result);
  if (!sets) {
    Ondavi::OVDebug::LogError("fail\t " + Describe(result));
    return;
  }
  if (PROFILE.size() < static_cast<std::size_t>(kSlots)) PROFILE.resize(kSlots);
  // Blanking comes before filling, so slots for which the answer has no set end up empty instead
  // of keeping an old profile.
  for (BrusherProfile& p : PROFILE) p = BrusherProfile();
  const std::size_t n = std::min<std::size_t>(sets->size(), kSlots);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& set = (*sets)[i];
    PROFILE[i] = ConvertOnlineData(set.display_name, set.scores_data, set.age);
  }
  // Sorting comes before saving so that the stored order is the sorted one.
  SortProfile();
  SaveData();
}

BrusherProfile GAMEDATA::ConvertOnlineData(const std::string& displayName,
                                           const OVAPI_GameDataModel::Vellora& onlineData,
                                           int playerAge) const {
  BrusherProfile p;
  p.Alive = true;
  p.parseID = onlineData._id;
  p.m_displayName = displayName;
  p.Age = Count(playerAge);
  p.Name = onlineData.Name;
  p.Games = Count(onlineData.GamesPlayed);
  p.DeviceIDs = onlineData.OndaviID;
  // A record without progress still yields a living profile with its identity, Games and
  // DeviceIDs; the other fields stay at the defaults of a new profile.
  if (!onlineData.brushMonth) return p;
  ReadProgress(p, onlineData);
  return p;
}

// Blank slots and profiles without a name are left out. SyncAll is called even when that leaves no
// records.
void GAMEDATA::SyncAllProfiles() {
  ++syncAllProfilesCalls;
  std::vector<M::Vellora> records;
  for (const BrusherProfile& p : PROFILE)
    if (p.Alive && !p.Name.empty()) records.push_back(buildGameData(p));
  GamesAccounts().SyncAll(records);
}

void GAMEDATA::LoadVelloraScore() {
  ++loadVelloraScoreCalls;
  GamesAccountSeam& accounts = GamesAccounts();
  const auto sets = accounts.scores_vellora();
  if (!sets) {
    logger.Warn("No laser-game score sets are cached: the profiles stay as they are.");
    return;
  }
  LoadSets(PROFILE, *sets);
  // The cache is emptied once its sets are taken, so a second call without a new answer leaves the
  // profiles alone and does not undo later play.
  accounts.SetScores_vellora(std::nullopt);
}

// Does for the general sets what LoadVelloraScore does for the laser game's, but leaves the cache
// filled, so another call loads the same sets over the slots again.
void GAMEDATA::LoadScore() {
  ++loadScoreCalls;
  const auto sets = GamesAccounts().scores_general();
  if (!sets) {
    logger.Warn("No general score sets are cached: the profiles stay as they are.");
    return;
  }
  LoadSets(PROFILE, *sets);
}

}  // namespace app
