/*
 * Turns game records and score sets into JSON and back, with one field list per record type
 * driving both directions. A VisitFields overload hands key and field to a visitor: Writer stores
 * Out(value) under the key, while Reader looks the key up and passes what it finds to In. Out and
 * In recurse into lists and nested records, so a score set reaches its scores_data by the same
 * path. ToJson, FromJson and the score-set functions are thin entries to this machinery. No
 * parsing state is kept between calls, but constructing an edition record asks the shell for the
 * app version.
 */
#include "app/games/game_data_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "device/core/ov_log.h"

namespace app {

namespace {

using M = OVAPI_GameDataModel;
using OJson = nlohmann::ordered_json;

const Ondavi::Logger logger{"App.GameRecords"};

// ---- the key lists, in order, base first ----

#define OV_FIELDS_OF(T)                              \
  template <class V, class R>                        \
  requires std::is_same_v<std::remove_const_t<R>, T> \
  void VisitFields(V& v, R& r)

// The constraint accepts this exact type and no type derived from it, while R may be const, so one
// list serves Writer with a const record and Reader with a mutable one. A field left out of its
// list is neither written nor read, and the order of the calls is the order of the keys in the
// output.
OV_FIELDS_OF(M::GameDataStruct) {
  v("Name", r.Name);
  v("displayName", r.displayName);
  v("_id", r._id);
  v("Region", r.Region);
  v("PlayerEmail", r.PlayerEmail);
  v("GamesPlayed", r.GamesPlayed);
  v("OndaviID", r.OndaviID);
  v("AppBuildNumber", r.AppBuildNumber);
}

// The base part of a derived record.
template <class V, class R>
void VisitBase(V& v, R& r) {
  using Base = std::conditional_t<std::is_const_v<R>, const M::GameDataStruct, M::GameDataStruct>;
  // Without the cast R would still be the derived record, its own VisitFields would be chosen
  // again, and the calls would never end.
  VisitFields(v, static_cast<Base&>(r));
}

// Holds the keys that two record types share. VelloraLantern adds no fields, yet the exact type
// match keeps it out of the overload for Vellora, so each type has its own overload and both
// forward here.
template <class V, class R>
void VisitVelloraKeys(V& v, R& r) {
  VisitBase(v, r);
  v("BlackList", r.BlackList);
  v("BrushingModel", r.BrushingModel);
  v("brushMonth", r.brushMonth);
  v("checkBrushedTwice", r.checkBrushedTwice);
  v("firstBrushToday", r.firstBrushToday);
  v("FriendsList", r.FriendsList);
  v("goodBrushDay", r.goodBrushDay);
  v("HighScore", r.HighScore);
  v("Image", r.Image);
  v("InviteCode", r.InviteCode);
  v("lastBrushDay", r.lastBrushDay);
  v("lastBrushedTwiceDay", r.lastBrushedTwiceDay);
  v("lastGoodBrushDay", r.lastGoodBrushDay);
  v("level", r.level);
  v("reward", r.reward);
  v("TotalDownTime", r.TotalDownTime);
  v("totalEnemiesKilled", r.totalEnemiesKilled);
  v("TotalGameTime", r.TotalGameTime);
  v("TotalLeftTime", r.TotalLeftTime);
  v("TotalRightTime", r.TotalRightTime);
  v("TotalUpTime", r.TotalUpTime);
  v("twiceBrushedDays", r.twiceBrushedDays);
  v("userID", r.userID);
  v("ValidDownTime", r.ValidDownTime);
  v("ValidLeftTime", r.ValidLeftTime);
  v("ValidRightTime", r.ValidRightTime);
  v("ValidUpTime", r.ValidUpTime);
  v("WeeklyHighScore", r.WeeklyHighScore);
}

OV_FIELDS_OF(M::Vellora) { VisitVelloraKeys(v, r); }
OV_FIELDS_OF(M::VelloraLantern) { VisitVelloraKeys(v, r); }

// The valid times are ints here and floats in Vellora, so 12.5 is read as 12. An entry true in
// reward, a list of ints, is read as 0 and the key is logged. A missing checkBrushedTwice leaves
// the default, which is true in this record.
OV_FIELDS_OF(M::VelloraHarbor) {
  VisitBase(v, r);
  v("BlackList", r.BlackList);
  v("CharacterNum", r.CharacterNum);
  v("HelmetNum", r.HelmetNum);
  v("VehicleNum", r.VehicleNum);
  v("Distance", r.Distance);
  v("WeeklyDistance", r.WeeklyDistance);
  v("Star", r.Star);
  v("ValidUpTime", r.ValidUpTime);
  v("ValidDownTime", r.ValidDownTime);
  v("ValidLeftTime", r.ValidLeftTime);
  v("ValidRightTime", r.ValidRightTime);
  v("brushArray", r.brushArray);
  v("twiceBrushedDays", r.twiceBrushedDays);
  v("InviteCode", r.InviteCode);
  v("lastBrushDay", r.lastBrushDay);
  v("firstBrushToday", r.firstBrushToday);
  v("FriendsList", r.FriendsList);
  v("checkBrushedTwice", r.checkBrushedTwice);
  v("reward", r.reward);
  v("numLeftBrush", r.numLeftBrush);
  v("numRightBrush", r.numRightBrush);
  v("numTopBrush", r.numTopBrush);
  v("numBottomBrush", r.numBottomBrush);
  v("numAllBrush", r.numAllBrush);
  v("QuitNum", r.QuitNum);
  v("QuitTime", r.QuitTime);
}

// brushMonth is a plain list in this record, so after reading into a new record a missing key
// cannot be told from an empty list.
OV_FIELDS_OF(M::VelloraMosaic) {
  VisitBase(v, r);
  v("BlackList", r.BlackList);
  v("brushMonth", r.brushMonth);
  v("characterUnlock", r.characterUnlock);
  v("checkBrushedTwice", r.checkBrushedTwice);
  v("Country", r.Country);
  v("firstBrushToday", r.firstBrushToday);
  v("goodBrushDay", r.goodBrushDay);
  v("Image", r.Image);
  v("imageFinished", r.imageFinished);
  v("imageSaved", r.imageSaved);
  v("lastBrushDay", r.lastBrushDay);
  v("lastGoodBrushDay", r.lastGoodBrushDay);
  v("level", r.level);
  v("reward", r.reward);
  v("savedImageColours", r.savedImageColours);
  v("savedImagename", r.savedImagename);
  v("TotalDownTime", r.TotalDownTime);
  v("TotalGameTime", r.TotalGameTime);
  v("TotalLeftTime", r.TotalLeftTime);
  v("TotalRightTime", r.TotalRightTime);
  v("TotalUpTime", r.TotalUpTime);
  v("twiceBrushedDays", r.twiceBrushedDays);
  v("userID", r.userID);
}

// Keys are matched by exact spelling: this record has goodBrushDays and Level where Vellora has
// goodBrushDay and level, and CharacterUnlocks is one text, not a list.
OV_FIELDS_OF(M::VelloraCarousel) {
  VisitBase(v, r);
  v("BlackList", r.BlackList);
  v("CharacterOptions", r.CharacterOptions);
  v("CharacterUnlocks", r.CharacterUnlocks);
  v("WinLoss", r.WinLoss);
  v("Score", r.Score);
  v("ValidLeftTime", r.ValidLeftTime);
  v("ValidRightTime", r.ValidRightTime);
  v("ValidUpTime", r.ValidUpTime);
  v("ValidDownTime", r.ValidDownTime);
  v("numLeftBrush", r.numLeftBrush);
  v("numRightBrush", r.numRightBrush);
  v("numTopBrush", r.numTopBrush);
  v("numBottomBrush", r.numBottomBrush);
  v("numAllBrush", r.numAllBrush);
  v("twiceBrushedDays", r.twiceBrushedDays);
  v("InviteCode", r.InviteCode);
  v("lastGoodBrushDay", r.lastGoodBrushDay);
  v("lastBrushDay", r.lastBrushDay);
  v("firstBrushToday", r.firstBrushToday);
  v("FriendsList", r.FriendsList);
  v("goodBrushDays", r.goodBrushDays);
  v("checkBrushedTwice", r.checkBrushedTwice);
  v("brushArray", r.brushArray);
  v("reward", r.reward);
  v("QuitNum", r.QuitNum);
  v("QuitTime", r.QuitTime);
  v("WeeklyScore", r.WeeklyScore);
  v("lastInterval", r.lastInterval);
  v("intervalPlayCount", r.intervalPlayCount);
  v("Level", r.Level);
  v("HighScore", r.HighScore);
  v("Coins", r.Coins);
  v("tutorialViewed", r.tutorialViewed);
  v("backgroundIndex", r.backgroundIndex);
  v("EditedProfile", r.EditedProfile);
  v("MultiplayerGames", r.MultiplayerGames);
}

OV_FIELDS_OF(M::OndaviApp) {
  VisitBase(v, r);
  v("avatarIndex", r.avatarIndex);
  v("highScores", r.highScores);
  v("userID", r.userID);
  v("tutorialViewed", r.tutorialViewed);
  v("TotalLeftTime", r.TotalLeftTime);
  v("TotalRightTime", r.TotalRightTime);
  v("TotalUpTime", r.TotalUpTime);
  v("TotalDownTime", r.TotalDownTime);
  v("MiniGame_PlayCount", r.MiniGame_PlayCount);
  v("BH_CarLoadout", r.BH_CarLoadout);
  v("BH_CoinsCollected", r.BH_CoinsCollected);
  v("BH_CarsUnlocked", r.BH_CarsUnlocked);
  v("BH_WheelsUnlocked", r.BH_WheelsUnlocked);
  v("BH_StickersUnlocked", r.BH_StickersUnlocked);
  v("BH_ColorsUnlocked", r.BH_ColorsUnlocked);
  v("BH_LevelsUnlocked", r.BH_LevelsUnlocked);
}

// Full does not derive from GameDataStruct, so it names the base keys itself instead of going
// through VisitBase. AppBuildNumber is not among them and is ignored when a general set carries
// it.
OV_FIELDS_OF(M::Full) {
  v("_id", r._id);
  v("avatarIndex", r.avatarIndex);
  v("backgroundIndex", r.backgroundIndex);
  v("BlackList", r.BlackList);
  v("brushArray", r.brushArray);
  v("BrushingModel", r.BrushingModel);
  v("brushMonth", r.brushMonth);
  v("CharacterNum", r.CharacterNum);
  v("CharacterOptions", r.CharacterOptions);
  // This key and the next two differ by case or a final letter and also in kind: characterUnlock
  // holds bools, CharacterUnlock ints and CharacterUnlocks a single text.
  v("characterUnlock", r.characterUnlock);
  v("CharacterUnlock", r.CharacterUnlock);
  v("CharacterUnlocks", r.CharacterUnlocks);
  v("checkBrushedTwice", r.checkBrushedTwice);
  v("Coins", r.Coins);
  v("Country", r.Country);
  v("displayName", r.displayName);
  v("Distance", r.Distance);
  v("EditedProfile", r.EditedProfile);
  v("firstBrushToday", r.firstBrushToday);
  v("FriendsList", r.FriendsList);
  v("GameId", r.GameId);
  v("GamesPlayed", r.GamesPlayed);
  v("goodBrushDay", r.goodBrushDay);
  v("goodBrushDays", r.goodBrushDays);
  v("HelmetNum", r.HelmetNum);
  v("HighScore", r.HighScore);
  v("highScores", r.highScores);
  v("Image", r.Image);
  v("imageFinished", r.imageFinished);
  v("imageSaved", r.imageSaved);
  v("intervalPlayCount", r.intervalPlayCount);
  v("InviteCode", r.InviteCode);
  v("lastBrushDay", r.lastBrushDay);
  v("lastBrushedTwiceDay", r.lastBrushedTwiceDay);
  v("lastGoodBrushDay", r.lastGoodBrushDay);
  v("lastInterval", r.lastInterval);
  v("level", r.level);
  v("Level", r.Level);
  v("MultiplayerGames", r.MultiplayerGames);
  v("Name", r.Name);
  v("numAllBrush", r.numAllBrush);
  v("numBottomBrush", r.numBottomBrush);
  v("numLeftBrush", r.numLeftBrush);
  v("numRightBrush", r.numRightBrush);
  v("numTopBrush", r.numTopBrush);
  v("parent_id", r.parent_id);
  v("OndaviID", r.OndaviID);
  v("PlayerEmail", r.PlayerEmail);
  v("profileID", r.profileID);
  v("profile_name", r.profile_name);
  v("QuitNum", r.QuitNum);
  v("QuitTime", r.QuitTime);
  v("Region", r.Region);
  v("reward", r.reward);
  v("savedImageColours", r.savedImageColours);
  v("savedImagename", r.savedImagename);
  v("Score", r.Score);
  v("Star", r.Star);
  v("TotalDownTime", r.TotalDownTime);
  v("totalEnemiesKilled", r.totalEnemiesKilled);
  v("TotalGameTime", r.TotalGameTime);
  v("TotalLeftTime", r.TotalLeftTime);
  v("TotalRightTime", r.TotalRightTime);
  v("TotalUpTime", r.TotalUpTime);
  v("trainedConstrains", r.trainedConstrains);
  v("TutorialViewed", r.TutorialViewed);
  v("tutorialViewed", r.tutorialViewed);
  v("twiceBrushedDays", r.twiceBrushedDays);
  v("userID", r.userID);
  v("ValidDownTime", r.ValidDownTime);
  v("ValidLeftTime", r.ValidLeftTime);
  v("ValidRightTime", r.ValidRightTime);
  v("ValidUpTime", r.ValidUpTime);
  v("VehicleNum", r.VehicleNum);
  v("WeeklyDistance", r.WeeklyDistance);
  v("WeeklyHighScore", r.WeeklyHighScore);
  v("WeeklyScore", r.WeeklyScore);
  v("WinLoss", r.WinLoss);
  v("BH_CarLoadout", r.BH_CarLoadout);
  v("BH_CoinsCollected", r.BH_CoinsCollected);
  v("BH_CarsUnlocked", r.BH_CarsUnlocked);
  v("BH_WheelsUnlocked", r.BH_WheelsUnlocked);
  v("BH_StickersUnlocked", r.BH_StickersUnlocked);
  v("BH_ColorsUnlocked", r.BH_ColorsUnlocked);
  v("BH_LevelsUnlocked", r.BH_LevelsUnlocked);
}

#undef OV_FIELDS_OF

// Recognises any ScoreSetOf instance, so one field list covers the score sets of all editions; the
// exact type match used for the plain records would need a list for each.
template <class T>
struct IsScoreSet : std::false_type {};
template <class R>
struct IsScoreSet<M::ScoreSetOf<R>> : std::true_type {};

// The const is removed before the test because R is a const type when writing. Visiting
// scores_data leads Out or In back into VisitFields, this time with the list of the nested record
// type.
template <class V, class R>
requires IsScoreSet<std::remove_const_t<R>>::value void VisitFields(V& v, R& r) {
  v("display_name", r.display_name);
  v("age", r.age);
  v("target_duration", r.target_duration);
  v("scores_data", r.scores_data);
}

// ---- writing ----

OJson Out(const std::string& s) { return s; }
OJson Out(int i) { return i; }
// Without this overload a bool would be promoted to int and go out as 0 or 1 instead of false or
// true.
OJson Out(bool b) { return b; }
// The shortest decimal text that reads back as the same float, so 1.1 is sent as 1.1 and not
// as the double nearest to the float; a value that is no number is sent as 0.
OJson Out(float f) {
  // JSON has no notation for NaN or infinity, and to_chars would give a word such as "inf" for
  // them, so they are caught before the conversion.
  if (!std::isfinite(f)) return 0.0;
  char buffer[32];
  // Without a precision to_chars picks the shortest text, at most about 15 characters for a float.
  // That leaves room in the buffer for the terminator, which to_chars does not write and strtod
  // needs.
  const auto end = std::to_chars(buffer, buffer + sizeof(buffer), f).ptr;
  *end = '\0';
  // The result is the double nearest to the short text. For 0.1f the text is "0.1" and the output
  // 0.1, where a plain widening would give 0.10000000149011612.
  return std::strtod(buffer, nullptr);
}
// These declarations have to stand before Writer: for a std::vector of ints or texts,
// argument-dependent lookup searches only std, so its call to Out finds just the overloads already
// declared at that point.
template <class T>
OJson Out(const std::vector<T>& list);
template <class T>
OJson Out(const std::optional<std::vector<T>>& list);
template <class R>
requires std::is_class_v<R> OJson Out(const R& record);

struct Writer {
  OJson& json;
  template <class T>
  void operator()(const char* key, const T& value) {
    // An ordered_json appends a new key at its end, which is how the visiting order becomes the
    // key order of the text.
    json[key] = Out(value);
  }
};

template <class T>
OJson Out(const std::vector<T>& list) {
  // A default-made json value is null, so starting from array() is what makes an empty list come
  // out as [].
  OJson out = OJson::array();
  // An element of a vector<bool> may be a proxy object; the cast turns it into a real bool, so
  // that Out(bool) is chosen.
  for (const auto& item : list) out.push_back(Out(static_cast<T>(item)));
  return out;
}
template <class T>
OJson Out(const std::optional<std::vector<T>>& list) {
  // Absence is not preserved: a record without brushMonth that is written and read back has an
  // empty list, which counts as present.
  return list ? Out(*list) : OJson::array();
}
template <class R>
requires std::is_class_v<R> OJson Out(const R& record) {
  OJson out = OJson::object();
  Writer writer{out};
  VisitFields(writer, record);
  return out;
}

// ---- reading ----

template <class J>
bool In(const J& j, std::string& out) {
  // The kind is tested before out is touched, here and in the number and bool readers, so a
  // rejected value leaves the field with what it had.
  if (!j.is_string()) return false;
  out = j.template get<std::string>();
  return true;
}
template <class J>
bool In(const J& j, int& out) {
  // A double holds both ends of the int range exactly, so the limits can serve the integer and the
  // floating branches alike.
  constexpr double kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  // This test comes first because is_number_integer is also true for unsigned values. Read as
  // int64, 18446744073709551615 would turn into -1; here it becomes 2147483647.
  if (j.is_number_unsigned()) {
    const auto v = j.template get<std::uint64_t>();
    out = v > static_cast<std::uint64_t>(kMax) ? static_cast<int>(kMax) : static_cast<int>(v);
    return true;
  }
  if (j.is_number_integer()) {
    const auto v = j.template get<std::int64_t>();
    out = static_cast<int>(
        std::clamp<std::int64_t>(v, static_cast<std::int64_t>(kMin), static_cast<std::int64_t>(kMax)));
    return true;
  }
  if (j.is_number_float()) {
    const double v = j.template get<double>();
    if (!std::isfinite(v)) return false;
    // The fraction is cut toward zero, so 7.9 gives 7 and -7.9 gives -7. Clamping comes before the
    // cast because converting a double outside the int range is undefined.
    out = static_cast<int>(std::clamp(std::trunc(v), kMin, kMax));
    return true;
  }
  return false;
}
template <class J>
bool In(const J& j, float& out) {
  if (!j.is_number()) return false;
  constexpr double kMax = std::numeric_limits<float>::max();
  // Integers are accepted too. The clamp keeps the narrowing defined: 1e39 becomes the largest
  // float.
  out = static_cast<float>(std::clamp(j.template get<double>(), -kMax, kMax));
  return true;
}
template <class J>
bool In(const J& j, bool& out) {
  // Numbers are not taken as flags: a 0 or 1 is refused and Reader reports the key.
  if (!j.is_boolean()) return false;
  out = j.template get<bool>();
  return true;
}
// Declared ahead of Reader for the same lookup reason as the Out overloads.
template <class J, class T>
bool In(const J& j, std::vector<T>& out);
template <class J, class T>
bool In(const J& j, std::optional<std::vector<T>>& out);
template <class J, class R>
requires std::is_class_v<R>
bool In(const J& j, R& record);

template <class J>
struct Reader {
  const J& json;
  std::vector<std::string>& badKeys;
  template <class T>
  void operator()(const char* key, T& value) {
    const auto it = json.find(key);
    // A missing key and a null are both normal and are not reported; the field is left alone.
    if (it == json.end() || it->is_null()) return;
    // For a list, a false result can also mean that single entries were bad; the list has then
    // still been filled, and the key is reported all the same.
    if (!In(*it, value)) badKeys.push_back(key);
  }
};

template <class J, class T>
bool In(const J& j, std::vector<T>& out) {
  if (!j.is_array()) return false;
  bool ok = true;
  // Clearing waits until the kind is known, so a value that is no list leaves the old list in
  // place.
  out.clear();
  for (const auto& item : j) {
    // The entry is read into a local because an element of a vector<bool> cannot bind to the bool&
    // that In takes.
    T value{};
    // A null entry takes the default without counting as bad. For ints, [3, "x", null, 5] gives 3,
    // 0, 0, 5 and returns false because of "x" alone.
    if (!item.is_null() && !In(item, value)) {
      value = T{};
      ok = false;
    }
    out.push_back(value);
  }
  return ok;
}
template <class J, class T>
bool In(const J& j, std::optional<std::vector<T>>& out) {
  std::vector<T> list;
  const bool ok = In(j, list);
  // The optional is set whenever the value is an array, even an empty one or one with bad entries.
  // Any other kind leaves it unset in a new record, and the profile code then takes no game
  // progress from it.
  if (j.is_array()) out = std::move(list);
  return ok;
}
template <class J, class R>
requires std::is_class_v<R>
bool In(const J& j, R& record) {
  if (!j.is_object()) return false;
  std::vector<std::string> badKeys;
  Reader<J> reader{j, badKeys};
  VisitFields(reader, record);
  // Bad keys are gathered first so that one warning names them together. A nested record gathers
  // and logs its own.
  if (!badKeys.empty()) {
    std::string keys;
    for (const auto& k : badKeys) keys += (keys.empty() ? "" : ", ") + k;
    logger.Warn(Ondavi::LogContext().Add("keys", keys),
                "Game record values of an unexpected kind were read as their defaults.");
  }
  // Bad keys do not fail the record; only a value that is no object does. The record is filled in
  // place, so keys that are not sent keep whatever the caller's record held before.
  return true;
}

template <class J, class Set>
std::optional<std::vector<Set>> ReadSets(const std::string& body) {
  // The third argument turns exceptions off: malformed text gives a discarded value, which is
  // tested next.
  J json = J::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<Set> sets;
  for (const auto& item : json) {
    Set set;
    // A skipped entry leaves no gap, so later sets move up one position. The text [] gives an
    // empty list, not nullopt.
    if (!In(item, set)) {
      logger.Warn("A score set that is not a record was skipped.");
      continue;
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace

// Runs for each edition record, also one made just to be read into; an AppBuildNumber in the JSON
// then replaces the value.
OVAPI_GameDataModel::GameDataStruct::GameDataStruct() : AppBuildNumber(GamesShell().appVersion()) {}

OVAPI_GameDataModel::Full::Full() {
  // Local midnight is converted to universal time, so the text depends on the time zone: two hours
  // east of UTC it names 30 September, 22:00. A general set that lacks a date key keeps this text.
  const std::string date = gseam::ConvertDateToISO8601(
      platform::ui::DateTime(2014, 10, 1, 0, 0, 0, 0, platform::ui::DateTimeKind::Local).ToUniversalTime());
  lastBrushDay = lastBrushedTwiceDay = lastGoodBrushDay = lastInterval = firstBrushToday = date;
}

// In is a template over the JSON type, so both FromJson forms share one implementation. Its result
// is dropped here: a value that is no object leaves the record unchanged and logs nothing.
#define OV_GAME_RECORD_JSON(T)                                                       \
  nlohmann::ordered_json ToJson(const T& record) { return Out(record); }             \
  void FromJson(const nlohmann::ordered_json& json, T& record) { In(json, record); } \
  void FromJson(const nlohmann::json& json, T& record) { In(json, record); }
// The types listed here must match the header's list; one declared there and left out here would
// fail at link time.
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

std::string ScoreSetsBody(const std::vector<OVAPI_GameDataModel::gameScoreSetJSON_Vellora>& sets) {
  // Two sets A and B give "[ A , B ]", and no sets give the brackets with two spaces between them,
  // which is still a valid empty JSON list.
  std::string body = "[ ";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    if (i > 0) body += " , ";
    // With its default settings dump throws when a text is not valid UTF-8.
    body += Out(sets[i]).dump();
  }
  return body + " ]";
}

std::optional<std::vector<OVAPI_GameDataModel::gameScoreSetJSON_Vellora>> ReadScoreSets_Vellora(
    const std::string& body) {
  return ReadSets<OJson, M::gameScoreSetJSON_Vellora>(body);
}

std::optional<std::vector<OVAPI_GameDataModel::AllProfiles>> ReadScoreSets_General(const std::string& body) {
  return ReadSets<OJson, M::AllProfiles>(body);
}

}  // namespace app
