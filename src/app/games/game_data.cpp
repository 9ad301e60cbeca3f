/*
 * Turns six profile slots into one text in the player preferences and back. Loading splits the
 * text by record separator, then by field separator, then by serial separator, and checks each
 * record through a RecordReader before a profile is built from it; saving runs the same steps
 * backwards, normally after moving alive profiles to the front. The writer's list order, the Field
 * indexes and the escaped characters form one format, so a change to one must be made in the
 * others. PROFILE is the shared state, and the active index names a position in it, not a
 * particular child.
 */
#include "app/games/game_data.h"

#include <cmath>
#include <limits>
#include <utility>

#include "device/core/ov_debug.h"
#include "device/core/ov_log.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"
#include "platform/ui/culture.h"

namespace app {

namespace {

using platform::engine::PlayerPrefs;
using platform::ui::CultureInfo;
using platform::ui::DateTime;
using platform::ui::DateTimeKind;

const Ondavi::Logger logger{"App.GAMEDATA"};

// Field indexes of a record.
enum Field {
  kAlive = 0,
  kCreateTime = 1,
  kDeviceIDs = 2,
  kName = 3,
  kImage = 4,
  kGames = 5,
  kScore = 6,
  kTotalLeft = 7,
  kGoodBrushDay = 15,
  kTwiceBrushedDays = 16,
  kLastBrushDay = 17,
  kCheckBrushedTwice = 21,
  kLevel = 22,
  kBrushMonth = 23,
  kReward = 24,
  kEnemies = 25,
  kGameTime = 26,
  kWeeklyScore = 27,
  kParseID = 28,
  kDisplayName = 29,
  kAge = 30,
};

// Reads the fields of one record in the culture that is current when the reading starts;
// the first field that does not read is remembered.
class RecordReader {
 public:
  // Keeps references only, so the field list and the culture must outlive the reader.
  RecordReader(const std::vector<std::string>& fields, const CultureInfo& culture)
      : fields_(fields), culture_(culture) {}

  // There is no bounds check here: the caller relies on the minimum field count for indexes up to
  // 25 and must ask Has first for later ones.
  const std::string& Text(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  bool Has(int i) const { return static_cast<int>(fields_.size()) > i; }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // A failed read records the fault and returns 0, so the caller can read on and test ok() once at
  // the end. A number outside the int range counts as a fault rather than being cut.
  int Int(int i) {
    const auto v = culture_.ParseInt(Text(i));
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
      Fail(i, "is not an integer");
      return 0;
    }
    return static_cast<int>(*v);
  }

  // Only the culture's general number form is taken: a group separator (which that form
  // never writes) would silently change the value ("1,5" as 15), so it is refused.
  float Float(int i) {
    const std::string text = platform::text::Trim(Text(i));
    const std::string& group = culture_.NumberFormat().groupSeparator;
    // A space inside the number is refused even when it is not the culture's group separator;
    // blanks at the ends were trimmed before. Where the comma is the decimal sign and not the
    // group separator, "1,5" passes this test and goes on to the parser.
    const bool grouped =
        (!group.empty() && text.find(group) != std::string::npos) || text.find(' ') != std::string::npos;
    const auto v = grouped ? std::nullopt : culture_.ParseFloat(text);
    if (!v) {
      Fail(i, "is not a number in the current culture");
      return 0;
    }
    return *v;
  }

  DateTime Date(int i) {
    const auto v = platform::ui::ParseDateTime(Text(i), culture_);
    if (!v) {
      Fail(i, "is not a date-time in the current culture");
      // Only a filler value: the fault just recorded makes the converter reject the whole record.
      return BrusherProfile::DefaultRewardDate();
    }
    return v->WithKind(DateTimeKind::Local);
  }

  // Takes any letter case, unlike the alive field, which is compared exactly with "TRUE".
  bool TrueFalse(int i) {
    const std::string text = platform::text::Trim(Text(i));
    if (platform::text::EqualsIgnoreCaseAscii(text, "true")) return true;
    if (platform::text::EqualsIgnoreCaseAscii(text, "false")) return false;
    Fail(i, "is neither True nor False");
    return false;
  }

  void Fail(int i, const std::string& why) {
    // Later faults are dropped, so the logged reason names the first bad field in reading order.
    if (error_.empty()) error_ = "field " + std::to_string(i) + " " + why;
  }

 private:
  const std::vector<std::string>& fields_;
  const CultureInfo& culture_;
  std::string error_;
};

// One entry per character, 1 / true exactly for "1"; short texts padded, long ones cut.
template <std::size_t N, class T>
std::array<T, N> ReadFlags(const std::string& text, bool& normalised) {
  // Starts all zero, which is what pads a short text: "1101" read into 9 entries gives 1, 1, 0, 1
  // and five zeros, with normalised set. The loop still visits characters past N so that bad ones
  // there are noticed, but stores none of them.
  std::array<T, N> out{};
  normalised = text.size() != N;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '0' && text[i] != '1') normalised = true;
    if (i < N) out[i] = static_cast<T>(text[i] == '1');
  }
  return out;
}

// The reader compares with exactly "TRUE", so this spelling must not change, though the other
// boolean field is written "True" or "False".
std::string AliveText(bool alive) { return alive ? "TRUE" : "FALSE"; }

}  // namespace

GAMEDATA* GAMEDATA::instance = nullptr;

// A disabled duplicate must not clear the pointer when it is destroyed, because the first store is
// still registered there.
GAMEDATA::~GAMEDATA() {
  if (instance == this) instance = nullptr;
}

// The first store to wake becomes the instance; a later one is switched off but still gets its
// fields set.
void GAMEDATA::Awake() {
  if (instance && instance != this)
    SetEnabled(false);
  else
    instance = this;
  // EscapeField and UnescapeField use these three characters as literals. A different separator
  // here would no longer be escaped inside names and serials, and such a name would split its
  // record.
  DataKey1 = "&";
  DataKey2 = "^";
  DataKey3 = "%";
  ActiveProfileIndex = 0;
  NewRewardUnlocked = false;
  NewLevelUnlocked = false;
  NewHighScore = false;
  NewUnlocks = {};
  RegisterSyncMessages();
}

// ---- Escaping ----------------------------------------------------------------------------

std::string GAMEDATA::EscapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // The escape character is doubled so that a name really holding "\a" is written "\\a" and
      // does not come back as "&".
      case kEscape:
        out += "\\\\";
        break;
      case '&':
        out += "\\a";
        break;
      case '^':
        out += "\\c";
        break;
      case '%':
        out += "\\p";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reads left to right and consumes an escape pair as a whole, so "\\a" gives a backslash and an
// "a", not "&". A lone backslash at the end has no partner and is kept.
std::string GAMEDATA::UnescapeField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != kEscape || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    switch (text[i + 1]) {
      case kEscape:
        out += kEscape;
        break;
      case 'a':
        out += '&';
        break;
      case 'c':
        out += '^';
        break;
      case 'p':
        out += '%';
        break;
      default:  // a backslash of an older record stays as it was
        out += c;
        // Skips the extra step below, so the character after the backslash is handled as ordinary
        // text in the next round: "\x" stays "\x".
        continue;
    }
    ++i;
  }
  return out;
}

// ---- Records -----------------------------------------------------------------------------

std::string GAMEDATA::BrushMonthToString(const BrusherProfile::Calendar& brushMonth) {
  std::string out;
  out.reserve(brushMonth.size());
  // Any value other than 0 is written as '1', so only whether a day is set survives storing, not
  // its number.
  for (int day : brushMonth) out += day == 0 ? '0' : '1';
  return out;
}

std::string GAMEDATA::RewardsToString(const BrusherProfile::Rewards& rewards) {
  std::string out;
  out.reserve(rewards.size());
  for (bool held : rewards) out += held ? '1' : '0';
  return out;
}

// Takes one culture for the whole record, since numbers and dates must later be read under the
// same one. Only free texts are escaped.
std::string GAMEDATA::ProfileToStringDataConverter(const BrusherProfile& p) const {
  const CultureInfo& culture = CultureInfo::CurrentCulture();
  auto i = [&](int v) { return culture.FormatInt(v); };
  // A time that is no finite number would make the whole record unreadable: it is written 0.
  auto f = [&](float v) { return std::isfinite(v) ? culture.FormatFloat(v, 7) : std::string("0"); };
  auto d = [&](const DateTime& v) { return v.ToString("G", culture); };
  std::vector<std::string> serials;
  serials.reserve(p.DeviceIDs.size());
  // Each serial is escaped before joining; escaping the joined text would also turn the separators
  // between serials into "\p".
  for (const std::string& id : p.DeviceIDs) serials.push_back(EscapeField(id));

  // The position in this list is the field's index when read. A new field belongs at the end, with
  // its own Field entry, or stored records would be read shifted.
  const std::vector<std::string> fields{
      AliveText(p.Alive),
      p.CreateTime.GetInString(),
      platform::text::Join(serials, DataKey3),
      EscapeField(p.Name),
      i(p.Image),
      i(p.Games),
      i(p.Score),
      f(p.TotalLeftTime),
      f(p.ValidLeftTime),
      f(p.TotalRightTime),
      f(p.ValidRightTime),
      f(p.TotalUpTime),
      f(p.ValidUpTime),
      f(p.TotalDownTime),
      f(p.ValidDownTime),
      i(p.goodBrushDay),
      i(p.twiceBrushedDays),
      d(p.lastBrushDay),
      d(p.lastGoodBrushDay),
      d(p.lastBrushedTwiceDay),
      d(p.firstBrushToday),
      p.checkBrushedTwice ? "True" : "False",
      i(p.level),
      BrushMonthToString(p.brushMonth),
      RewardsToString(p.reward),
      i(p.totalEnemiesKilled),
      f(p.TotalGameTime),
      i(p.WeeklyScore),
      EscapeField(p.parseID),
      EscapeField(p.displayName()),
      i(p.Age),
  };
  return platform::text::Join(fields, DataKey1);
}

// Reads all fields first and builds the profile only when none has failed, so the caller never
// gets a half-read one.
std::optional<BrusherProfile> GAMEDATA::StringToProfileDataConverter(const std::string& text,
                                                                     std::string* error) const {
  auto fail = [&](std::string why) -> std::optional<BrusherProfile> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const std::vector<std::string> fields = platform::text::Split(text, DataKey1);
  if (static_cast<int>(fields.size()) < kMinimumFields)
    return fail("it has " + std::to_string(fields.size()) + " fields, at least " +
                std::to_string(kMinimumFields) + " are needed");

  RecordReader r(fields, CultureInfo::CurrentCulture());
  // Any other text, even "true", reads as not alive and is no fault.
  const bool alive = r.Text(kAlive) == "TRUE";
  gseam::MorventDate createTime;
  if (r.Text(kCreateTime).size() < 14 || !createTime.SetDateFromString(r.Text(kCreateTime)))
    return fail("field 1 is not a creation time of 14 digits");
  std::vector<std::string> serials = platform::text::Split(r.Text(kDeviceIDs), DataKey3);
  // Unescaped only after the split; done earlier, a "%" inside a serial would be taken for a
  // separator.
  for (std::string& s : serials) s = UnescapeField(s);
  const std::string name = UnescapeField(r.Text(kName));
  const int image = r.Int(kImage);
  const int games = r.Int(kGames);
  const int score = r.Int(kScore);
  float sides[8];
  for (int k = 0; k < 8; ++k) sides[k] = r.Float(kTotalLeft + k);
  const int goodBrushDay = r.Int(kGoodBrushDay);
  const int twiceBrushedDays = r.Int(kTwiceBrushedDays);
  DateTime dates[4];
  for (int k = 0; k < 4; ++k) dates[k] = r.Date(kLastBrushDay + k);
  const bool checkBrushedTwice = r.TrueFalse(kCheckBrushedTwice);
  const int level = r.Int(kLevel);
  bool calendarNormalised = false, rewardsNormalised = false;
  const auto brushMonth =
      ReadFlags<BrusherProfile::kCalendarDays, int>(r.Text(kBrushMonth), calendarNormalised);
  const auto rewards = ReadFlags<BrusherProfile::kRewardCount, bool>(r.Text(kReward), rewardsNormalised);
  const int enemies = r.Int(kEnemies);
  // From here on a missing field gets a default, but one that is present and unreadable still
  // fails the record.
  const float gameTime = r.Has(kGameTime) ? r.Float(kGameTime) : 0.0f;
  int weeklyScore = r.Has(kWeeklyScore) ? r.Int(kWeeklyScore) : 0;
  const std::string parseID = r.Has(kParseID) ? UnescapeField(r.Text(kParseID)) : std::string();
  const std::string displayName = r.Has(kDisplayName) ? UnescapeField(r.Text(kDisplayName)) : std::string();
  const int age = r.Has(kAge) ? r.Int(kAge) : 0;
  // Must come before the values are used, since failed reads have left fillers such as 0 in them.
  if (!r.ok()) return fail(r.error());

  if (calendarNormalised || rewardsNormalised)
    logger.Warn(
        Ondavi::LogContext().Add("calendar", calendarNormalised).Add("rewards", rewardsNormalised),
        "A stored brushing calendar or reward list had the wrong length or characters; read as 30 and 9 "
        "entries.");

  // A weekly score of an earlier week no longer counts.
  if (dates[0].Date() < BrusherProfile::StartOfWeek()) weeklyScore = 0;

  BrusherProfile p;
  p.SYNC(alive, createTime, std::move(serials), name, displayName, image, games, score, weeklyScore, sides[0],
         sides[1], sides[2], sides[3], sides[4], sides[5], sides[6], sides[7], goodBrushDay, twiceBrushedDays,
         dates[0], dates[1], dates[2], dates[3], checkBrushedTwice, level, rewards, brushMonth, enemies,
         gameTime, parseID);
  // Without the field the profile keeps the age it has by itself, not the 0 read above.
  if (r.Has(kAge)) p.Age = age;
  return p;
}

// ---- Loading and saving ------------------------------------------------------------------

std::vector<BrusherProfile>& GAMEDATA::LOAD() {
  if (PlayerPrefs::HasKey(GameDataKey))
    LoadData();
  else
    SetData();
  return PROFILE;
}

void GAMEDATA::LoadData() {
  GameDataFull = PlayerPrefs::GetString(GameDataKey);
  GameDataArray = platform::text::Split(GameDataFull, DataKey2);

  // The slots are gathered apart from PROFILE, so each fault is known and the stored text backed
  // up before the loaded profiles change.
  std::vector<BrusherProfile> slots;
  slots.reserve(kSlots);
  std::vector<std::string> faults;
  for (int i = 0; i < kSlots; ++i) {
    if (i >= static_cast<int>(GameDataArray.size())) {
      faults.push_back("record " + std::to_string(i) + " is missing");
      slots.emplace_back();
      continue;
    }
    std::string why;
    if (auto p = StringToProfileDataConverter(GameDataArray[static_cast<std::size_t>(i)], &why)) {
      slots.push_back(std::move(*p));
    } else {
      faults.push_back("record " + std::to_string(i) + ": " + why);
      slots.emplace_back();
    }
  }
  // Surplus records count as a fault too, because the next save writes six and would drop them;
  // the backup keeps them.
  if (GameDataArray.size() > static_cast<std::size_t>(kSlots))
    faults.push_back("the text holds " + std::to_string(GameDataArray.size()) + " records, six are read");

  if (!faults.empty()) {
    if (!GameDataFull.empty()) KeepBackup(GameDataFull);
    logger.Error(
        Ondavi::LogContext().Add("faults", platform::text::Join(faults, "; ")),
        "The stored profiles could not all be read ({0}); unreadable ones are empty, the stored text is "
        "kept under the backup key.",
        faults.size());
  }

  // Slots are replaced in place, so references to a slot stay valid (they see the new profile).
  if (PROFILE.size() == slots.size()) {
    for (std::size_t i = 0; i < slots.size(); ++i) PROFILE[i] = std::move(slots[i]);
  } else {
    PROFILE = std::move(slots);
  }
}

void GAMEDATA::KeepBackup(const std::string& text) {
  std::string key;
  // Ends at the first free key, or at "GameDataBackup9" when all ten hold other texts, which is
  // then overwritten. Loading the same damaged text again returns early and uses up no further
  // key.
  for (int n = 0; n < kBackupKeys; ++n) {
    key = n == 0 ? BackupKey : BackupKey + std::to_string(n);
    if (!PlayerPrefs::HasKey(key)) break;
    if (PlayerPrefs::GetString(key) == text) return;  // already kept
  }
  // Every key taken: the last one holds the newest text.
  PlayerPrefs::SetString(key, text);
  if (!PlayerPrefs::Save()) logger.Error("The backup of the stored profiles could not be made durable.");
}

void GAMEDATA::SetData() {
  PROFILE.assign(kSlots, BrusherProfile());
  SaveData();
}

void GAMEDATA::SAVE() {
  // Sorting can move a profile to another slot, so an index or slot reference taken before the
  // save may afterwards show a different profile.
  SortProfile();
  SaveData();
}

void GAMEDATA::SAVE(std::vector<BrusherProfile> profiles) {
  // A list shorter than six is padded when written; an empty one leaves the stored text untouched.
  PROFILE = std::move(profiles);
  SAVE();
}

void GAMEDATA::SAVE(const BrusherProfile& profile, int index) {
  if (index < 0) index = ActiveProfileIndex;
  if (index < 0 || index >= static_cast<int>(PROFILE.size())) {
    logger.Error(Ondavi::LogContext().Add("index", index), "No profile slot {0}: the profile is not saved.",
                 index);
    return;
  }
  // The profile may not stay in this slot: with slots 0 and 1 alive, an alive profile saved to
  // slot 4 ends in slot 2 after the sort.
  PROFILE[static_cast<std::size_t>(index)] = profile;
  SAVE();
}

void GAMEDATA::SaveData() {
  if (PROFILE.empty()) {
    // Nothing was loaded: writing six empty profiles would erase the stored ones.
    logger.Error("No profiles are loaded: the stored profiles are left as they are.");
    return;
  }
  if (PROFILE.size() > static_cast<std::size_t>(kSlots))
    logger.Warn(Ondavi::LogContext().Add("slots", PROFILE.size()),
                "Only the first six profiles are written.");
  // Growing the list can move its storage, so references to slots taken while it was shorter must
  // not be used afterwards.
  if (PROFILE.size() < static_cast<std::size_t>(kSlots)) PROFILE.resize(kSlots);
  GameDataArray.clear();
  for (int i = 0; i < kSlots; ++i)
    GameDataArray.push_back(ProfileToStringDataConverter(PROFILE[static_cast<std::size_t>(i)]));
  GameDataFull = platform::text::Join(GameDataArray, DataKey2);
  PlayerPrefs::SetString(GameDataKey, GameDataFull);
}

void GAMEDATA::SortProfile() {
  const std::size_t n = std::min<std::size_t>(PROFILE.size(), kSlots);
  // Each empty slot takes the nearest alive profile behind it, which keeps the alive ones in
  // order: empty, empty, C, D becomes C, D, empty, empty. Slots past the sixth are not touched.
  for (std::size_t i = 0; i < n; ++i) {
    if (PROFILE[i].Alive) continue;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (PROFILE[j].Alive) {
        std::swap(PROFILE[i], PROFILE[j]);
        break;
      }
    }
  }
}

void GAMEDATA::DeleteByIndex(int index) {
  if (index < 0 || index >= static_cast<int>(PROFILE.size())) {
    logger.Error(Ondavi::LogContext().Add("index", index), "No profile slot {0} to delete.", index);
    return;
  }
  PROFILE[static_cast<std::size_t>(index)] = BrusherProfile();
}

// With A, B, C alive and A deleted from slot 0, the sort gives B, C, empty, so an active index of
// 0 now means B. A bad index is logged and deletes nothing, but the sort and the write still run.
void GAMEDATA::DELETE(int index) {
  if (index < 0) index = ActiveProfileIndex;
  DeleteByIndex(index);
  SortProfile();
  SaveData();
}

// ---- Active profile and flags ------------------------------------------------------------

BrusherProfile* GAMEDATA::GetActiveProfile() {
  if (ActiveProfileIndex < 0 || ActiveProfileIndex >= static_cast<int>(PROFILE.size()) ||
      ActiveProfileIndex >= kSlots)
    return nullptr;
  // Points into PROFILE: it follows the slot, not the child, and is invalid once the list is
  // reallocated.
  return &PROFILE[static_cast<std::size_t>(ActiveProfileIndex)];
}

int GAMEDATA::GetTotalGamesForAllProfiles() const {
  // Summed in a wider type and then clamped, so two profiles of 2,000,000,000 games give
  // 2,147,483,647 instead of overflowing.
  long long total = 0;
  for (const BrusherProfile& p : PROFILE)
    if (p.Alive) total += p.Games;
  return static_cast<int>(
      std::clamp<long long>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void GAMEDATA::SetNewUnlocksValue(const std::vector<bool>& values) {
  for (std::size_t i = 0; i < values.size() && i < NewUnlocks.size(); ++i) NewUnlocks[i] = values[i];
}

BrusherProfile::Rewards GAMEDATA::GetRewardsValue() {
  const BrusherProfile* p = GetActiveProfile();
  return p ? p->reward : BrusherProfile::Rewards{};
}

void GAMEDATA::SetBubbleCount() {
  // Cleared first, so an active index outside the slots leaves 0 and not the count of the slot
  // before.
  ifOpenBubbleCount = 0;
  if (ActiveProfileIndex >= 0 && ActiveProfileIndex < kSlots)
    ifOpenBubbleCount = PlayerPrefs::GetInt(bubbleCounts[static_cast<std::size_t>(ActiveProfileIndex)], 0);
  Ondavi::OVDebug::Log("Count ==========" + std::to_string(ifOpenBubbleCount));
}

void GAMEDATA::SetLeaderboardData(std::vector<std::vector<std::string>> data) {
  LeaderboardData = std::move(data);
  // Set even when the given data is empty.
  LeaderboardAlive = true;
}

}  // namespace app
