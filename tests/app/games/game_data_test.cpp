// The profile store and its "GameData" text: the first run, round trips in several cultures,
// older short records, the weekly score on read, deleting and sorting, stored text that does
// not read, escaping of names and serials, and a restart on the SQLite preferences file.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>

#include "platform/engine/player_prefs.h"
#include "profiles_fixture.h"
#include "support/test_support.h"

namespace gamestest {
namespace {

using app::BrusherProfile;
using app::GAMEDATA;
using platform::engine::PlayerPrefs;
using platform::ui::CultureInfo;

// Drives a profile store through its stored text: profiles are put into PROFILE, saved, and the
// text is inspected or damaged and loaded again. The text is six records joined by '^', with 31
// fields joined by '&' in each record the store writes, and '%' between the serials in one field.
// LOAD must come before a save, unless a test fills PROFILE itself, because a store with nothing
// loaded refuses to write. The store, the preferences and the current culture are shared state, so
// the order of steps within a test matters.
const std::string kDate = "10/10/2014 14:30:00";
// The record of an empty slot in the invariant culture.
const std::string kEmptyRecord = "FALSE&30000000000000&&&0&0&0&0&0&0&0&0&0&0&0&0&0&" + kDate + "&" + kDate +
                                 "&" + kDate + "&" + kDate + "&True&1&" + std::string(30, '0') +
                                 "&000000000&0&0&0&&&0";

std::string Join(const std::vector<std::string>& parts, const std::string& sep) {
  return platform::text::Join(parts, sep);
}

// What a first run leaves in the preferences: '^' stands between records, so there are five of
// them and none at the end.
std::string SixEmpty() { return Join(std::vector<std::string>(6, kEmptyRecord), "^"); }

// A record cut to its first n fields, or with field i replaced.
std::string Cut(const std::string& record, std::size_t n) {
  // Splits at the raw '&', which is sound because an '&' inside a value is stored escaped. A count
  // above the number of fields would add empty fields at the end.
  auto f = platform::text::Split(record, '&');
  f.resize(n);
  return Join(f, "&");
}
std::string WithField(const std::string& record, std::size_t i, const std::string& value) {
  auto f = platform::text::Split(record, '&');
  // The index must lie within the record, and the value goes in as it is, without escaping, so
  // that a test can plant text the store would not write itself.
  f[i] = value;
  return Join(f, "&");
}

// Gives each test a fresh store that is registered as the shared instance but has loaded nothing
// yet. The tests that restart or destroy the store must keep the pointer below up to date.
class GameDataTest : public ProfilesTest {
 public:
  void SetUp() override {
    ProfilesTest::SetUp();
    store = NewStore();
    ASSERT_EQ(GAMEDATA::instance, store);
  }

  // A living profile with every field away from its default; brushed this Monday.
  static BrusherProfile Full(const std::string& name) {
    // The values differ from those of an empty slot, so a field that is skipped or swapped in
    // writing or reading shows up in ExpectSame. ValidDownTime stays 0, to cover a zero among the
    // times.
    BrusherProfile p;
    p.Alive = true;
    p.CreateTime.SetDateFromString("20251224183005");
    p.DeviceIDs = {"OVA123", "OV456"};
    p.Name = name;
    p.m_displayName = name + " D";
    p.Age = 7;
    p.Image = 1;
    p.Games = 3;
    p.Score = 1234;
    p.WeeklyScore = 456;
    p.TotalLeftTime = 12.5f;
    p.ValidLeftTime = 3.25f;
    p.TotalRightTime = 1234.567f;
    p.ValidRightTime = 0.1f;
    p.TotalUpTime = 40;
    p.ValidUpTime = 30;
    p.TotalDownTime = 0.5f;
    p.ValidDownTime = 0;
    p.TotalGameTime = 415.25f;
    p.goodBrushDay = 2;
    p.twiceBrushedDays = 1;
    p.totalEnemiesKilled = 321;
    // A weekly score survives a read only if this day lies in the current week, so the 456 above
    // depends on this date and on the day the test runs at.
    p.lastBrushDay = Local(2026, 1, 5, 8, 15, 30);
    p.lastGoodBrushDay = Local(2026, 1, 4, 19, 0, 0);
    p.lastBrushedTwiceDay = Local(2025, 12, 31, 20, 5, 9);
    p.firstBrushToday = Local(2026, 1, 5, 7, 59, 59);
    p.checkBrushedTwice = false;
    p.level = 3;
    // Sets days 27 and 29 but not 28, which gives a text ending in 101 and would reveal a reversed
    // or shifted calendar.
    p.brushMonth[27] = p.brushMonth[29] = 1;
    p.reward[0] = p.reward[4] = true;
    p.parseID = "5f2b9c";
    // Comes after the times are set, as it works out the brushing totals from them. The totals
    // have no field in the record, so a reader has to work them out again to match.
    p.CalculateBrushTime();
    return p;
  }

  // Compares creation times by their text and the nine times as floats with a small tolerance,
  // since they pass through decimal text. The two brushing totals and the dates must match
  // exactly.
  static void ExpectSame(const BrusherProfile& a, const BrusherProfile& b) {
    EXPECT_EQ(a.Alive, b.Alive);
    EXPECT_EQ(a.CreateTime.GetInString(), b.CreateTime.GetInString());
    EXPECT_EQ(a.DeviceIDs, b.DeviceIDs);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.m_displayName, b.m_displayName);
    EXPECT_EQ(a.Age, b.Age);
    EXPECT_EQ(a.Image, b.Image);
    EXPECT_EQ(a.Games, b.Games);
    EXPECT_EQ(a.Score, b.Score);
    EXPECT_EQ(a.WeeklyScore, b.WeeklyScore);
    const float as[] = {a.TotalLeftTime, a.ValidLeftTime, a.TotalRightTime, a.ValidRightTime, a.TotalUpTime,
                        a.ValidUpTime,   a.TotalDownTime, a.ValidDownTime,  a.TotalGameTime};
    const float bs[] = {b.TotalLeftTime, b.ValidLeftTime, b.TotalRightTime, b.ValidRightTime, b.TotalUpTime,
                        b.ValidUpTime,   b.TotalDownTime, b.ValidDownTime,  b.TotalGameTime};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(as[i], bs[i]) << "time " << i;
    EXPECT_EQ(a.TotalBrushTime, b.TotalBrushTime);
    EXPECT_EQ(a.ValidBrushTime, b.ValidBrushTime);
    EXPECT_EQ(a.goodBrushDay, b.goodBrushDay);
    EXPECT_EQ(a.twiceBrushedDays, b.twiceBrushedDays);
    EXPECT_EQ(a.totalEnemiesKilled, b.totalEnemiesKilled);
    EXPECT_EQ(a.lastBrushDay, b.lastBrushDay);
    EXPECT_EQ(a.lastGoodBrushDay, b.lastGoodBrushDay);
    EXPECT_EQ(a.lastBrushedTwiceDay, b.lastBrushedTwiceDay);
    EXPECT_EQ(a.firstBrushToday, b.firstBrushToday);
    EXPECT_EQ(a.checkBrushedTwice, b.checkBrushedTwice);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.brushMonth, b.brushMonth);
    EXPECT_EQ(a.reward, b.reward);
    EXPECT_EQ(a.parseID, b.parseID);
  }

  std::string Stored() { return PlayerPrefs::GetString(GAMEDATA::GameDataKey); }
  // An empty slot shows as an empty name, so the list gives both the order of the profiles and the
  // gaps between them.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const BrusherProfile& p : store->PROFILE) out.push_back(p.Name);
    return out;
  }
  // The record of a living profile of that name in the current culture.
  std::string Rec(const std::string& name) { return store->ProfileToStringDataConverter(Full(name)); }

  // Not owned through this pointer: DestroyStore ends the store, after which the pointer must be
  // replaced or set to null.
  GAMEDATA* store = nullptr;
};

TEST_F(GameDataTest, FirstRunWritesSixEmptyProfilesAndReadsThemBackUnchanged) {
  ASSERT_FALSE(PlayerPrefs::HasKey("GameData"));
  std::vector<BrusherProfile>& slots = store->LOAD();
  ASSERT_EQ(slots.size(), 6u);
  for (const BrusherProfile& p : slots) EXPECT_FALSE(p.Alive);
  EXPECT_EQ(Stored(), SixEmpty());
  EXPECT_EQ(store->GameDataFull, SixEmpty());
  EXPECT_EQ(store->GameDataArray, std::vector<std::string>(6, kEmptyRecord));

  store->LOAD();
  for (const BrusherProfile& p : store->PROFILE) {
    EXPECT_FALSE(p.Alive);
    EXPECT_EQ(p.DeviceIDs, std::vector<std::string>{""});  // an empty serial field reads as one empty serial
    BrusherProfile empty;
    // No serials and one empty serial are written as the same empty field, so the reader returns
    // the second form. The expected profile is adjusted to it, and saving again still gives the
    // same text.
    empty.DeviceIDs = {""};
    ExpectSame(p, empty);
  }
  store->SAVE();
  EXPECT_EQ(Stored(), SixEmpty());
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(PlayerPrefs::HasKey(GAMEDATA::BackupKey));
}

// Numbers and dates are written in the current culture, while the creation time and the 0/1 texts
// look the same in each of the three. The culture at reading must be the one at writing: 12,5 is
// 12.5 in German text, but the invariant culture takes the comma as a group separator.
TEST_F(GameDataTest, AFullProfileRoundTripsInTheCultureThatWroteIt) {
  struct Case {
    std::string culture, left, date, dayTime;
  };
  const Case cases[] = {
      {"", "12.5", "01/05/2026 08:15:30", "12/31/2025 20:05:09"},
      {"en-US", "12.5", "1/5/2026 8:15:30 AM", "12/31/2025 8:05:09 PM"},
      {"de-DE", "12,5", "05.01.2026 08:15:30", "31.12.2025 20:05:09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.culture);
    ASSERT_TRUE(CultureInfo::SetCurrentCulture(c.culture));
    const BrusherProfile original = Full("Mia");
    // Stands in for a LOAD: a new store has no slots, and without six of them the save would be
    // refused.
    store->PROFILE.assign(6, BrusherProfile());
    store->PROFILE[0] = original;
    store->SAVE();
    const std::string text = Stored();
    const auto fields = Records(text)[0];
    ASSERT_EQ(fields.size(), 31u);
    EXPECT_EQ(fields[0], "TRUE");
    EXPECT_EQ(fields[1], "20251224183005");
    EXPECT_EQ(fields[2], "OVA123%OV456");
    EXPECT_EQ(fields[7], c.left);
    EXPECT_EQ(fields[17], c.date);
    EXPECT_EQ(fields[19], c.dayTime);
    // This truth value is written as True or False, unlike the first field of the record, which is
    // in capitals.
    EXPECT_EQ(fields[21], "False");
    EXPECT_EQ(fields[23], std::string(27, '0') + "101");
    EXPECT_EQ(fields[24], "100010000");
    EXPECT_EQ(fields[28], "5f2b9c");
    EXPECT_EQ(fields[29], "Mia D");
    EXPECT_EQ(fields[30], "7");

    store->LOAD();
    EXPECT_TRUE(errors.empty());
    ExpectSame(store->PROFILE[0], original);
    store->SAVE();
    EXPECT_EQ(Stored(), text);  // read and written again: the same text
  }
}

// Infinity and NaN have no plain decimal form that the reader could take back, so the writer puts
// 0 in fields 26 and 12.
TEST_F(GameDataTest, ATimeThatIsNoNumberIsWrittenAsZero) {
  BrusherProfile p = Full("Mia");
  p.TotalGameTime = std::numeric_limits<float>::infinity();
  p.ValidUpTime = std::numeric_limits<float>::quiet_NaN();
  const auto fields = platform::text::Split(store->ProfileToStringDataConverter(p), '&');
  EXPECT_EQ(fields[26], "0");
  EXPECT_EQ(fields[12], "0");
}

// Position in the text equals index in the array: index 29 is the last of 30 characters, and
// rewards 0 and 4 give 1 at the first and fifth of nine.
TEST_F(GameDataTest, CalendarAndRewardFieldsAreOneCharacterPerEntry) {
  BrusherProfile::Calendar month{};
  month[29] = 1;
  EXPECT_EQ(GAMEDATA::BrushMonthToString(month), std::string(29, '0') + "1");
  BrusherProfile::Rewards rewards{};
  rewards[0] = rewards[4] = true;
  EXPECT_EQ(GAMEDATA::RewardsToString(rewards), "100010000");
}

TEST_F(GameDataTest, OlderRecordsReadWithDefaultsAndAreWrittenBackWhole) {
  struct Case {
    std::size_t fields;
    float gameTime;
    int weekly;
    std::string parseID, displayName, stored29;
    int age;
  };
  // A record of n fields ends at index n - 1, so one of 26 lacks the game time at index 26, and
  // the reader estimates it as 3 games of 120 s, or 360. The weekly score comes with 27 + 1
  // fields, the parse id with 29, the display name with 30 and the age with 31. Until then the
  // display name falls back to the name.
  const Case cases[] = {
      {26, 360, 0, "", "Kid", "Kid", 0},  // 120 s per game
      {27, 400, 0, "", "Kid", "Kid", 0},
      {28, 400, 50, "", "Kid", "Kid", 0},
      {29, 400, 50, "id1", "Kid", "Kid", 0},
      {30, 400, 50, "id1", "Kiddo", "Kiddo", 0},
      {31, 400, 50, "id1", "Kiddo", "Kiddo", 7},
      {33, 400, 50, "id1", "Kiddo", "Kiddo", 7},  // fields beyond 30 are ignored
  };
  BrusherProfile kid = Full("Kid");
  kid.m_displayName = "Kiddo";
  kid.TotalGameTime = 400;
  kid.WeeklyScore = 50;
  kid.parseID = "id1";
  // Two extra fields bring the record to 33, so that Cut can make the longest case as well as the
  // short ones.
  const std::string full = store->ProfileToStringDataConverter(kid) + "&x&y";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    PlayerPrefs::SetString("GameData", Join({Cut(full, c.fields), kEmptyRecord, kEmptyRecord, kEmptyRecord,
                                             kEmptyRecord, kEmptyRecord},
                                            "^"));
    store->LOAD();
    const BrusherProfile& p = store->PROFILE[0];
    EXPECT_EQ(p.Name, "Kid");
    EXPECT_EQ(p.Games, 3);
    EXPECT_FLOAT_EQ(p.TotalGameTime, c.gameTime);
    EXPECT_EQ(p.WeeklyScore, c.weekly);
    EXPECT_EQ(p.parseID, c.parseID);
    EXPECT_EQ(p.displayName(), c.displayName);
    EXPECT_EQ(p.Age, c.age);
    store->SAVE();
    const auto fields = Records(Stored())[0];
    ASSERT_EQ(fields.size(), 31u);
    // The fallback name becomes a stored value on the first save: a record that came without a
    // display name goes back with Kid in field 29.
    EXPECT_EQ(fields[29], c.stored29);
  }
  EXPECT_TRUE(errors.empty());

  kid.Games = 0;  // no games: no estimate either
  PlayerPrefs::SetString("GameData", Join({Cut(store->ProfileToStringDataConverter(kid), 26), kEmptyRecord,
                                           kEmptyRecord, kEmptyRecord, kEmptyRecord, kEmptyRecord},
                                          "^"));
  store->LOAD();
  EXPECT_FLOAT_EQ(store->PROFILE[0].TotalGameTime, 0);
}

// A week runs from Sunday to Saturday. The score is kept if the last brushing falls in the week
// that holds today, and reads as 0 otherwise, even if the two days are neighbours, as Saturday 3
// and Sunday 4 January are.
TEST_F(GameDataTest, AWeeklyScoreOfAnEarlierWeekReadsAsZero) {
  struct Case {
    int y;
    unsigned m, d;  // today
    platform::ui::DateTime lastBrushed;
    int weekly;
  };
  const Case cases[] = {
      {2026, 1, 7, Local(2026, 1, 3, 21), 0},      // Wednesday; the Saturday before
      {2026, 1, 7, Local(2026, 1, 5, 7), 80},      // Wednesday; Monday of the same week
      {2026, 1, 3, Local(2026, 1, 2, 19), 80},     // a week across New Year (from 28 December)
      {2026, 1, 4, Local(2026, 1, 3, 23, 59), 0},  // Sunday starts a new week
      {2026, 1, 4, Local(2026, 1, 4, 0, 0), 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastBrushed.ToString());
    SetToday(c.y, c.m, c.d);
    BrusherProfile p = Full("Ada");
    p.WeeklyScore = 80;
    p.lastBrushDay = c.lastBrushed;
    PlayerPrefs::SetString("GameData", Join({store->ProfileToStringDataConverter(p), kEmptyRecord,
                                             kEmptyRecord, kEmptyRecord, kEmptyRecord, kEmptyRecord},
                                            "^"));
    store->LOAD();
    EXPECT_EQ(store->PROFILE[0].WeeklyScore, c.weekly);
  }
}

TEST_F(GameDataTest, TheWeekStartsOnTheLocalSunday) {
  // 20:00 UTC on Saturday 3 January is 06:00 on Sunday 4 January ten hours east.
  platform::ui::TimeZone::SetLocal(platform::ui::TimeZone::FromRules("East", 600));
  // By UTC it is still Saturday, in the week from 28 December, and Ada's score would be kept. By
  // local time the new week has begun, so hers is dropped and Ben's stays.
  SetToday(2026, 1, 3, 20);
  BrusherProfile p = Full("Ada");
  p.WeeklyScore = 80;
  p.lastBrushDay = Local(2026, 1, 3, 22);  // local Saturday evening: last week
  BrusherProfile q = Full("Ben");
  q.WeeklyScore = 90;
  q.lastBrushDay = Local(2026, 1, 4, 5);  // local Sunday morning: this week
  PlayerPrefs::SetString("GameData",
                         Join({store->ProfileToStringDataConverter(p), store->ProfileToStringDataConverter(q),
                               kEmptyRecord, kEmptyRecord, kEmptyRecord, kEmptyRecord},
                              "^"));
  store->LOAD();
  EXPECT_EQ(store->PROFILE[0].WeeklyScore, 0);
  EXPECT_EQ(store->PROFILE[1].WeeklyScore, 90);
}

// Deleting and closing the gap are two steps. DeleteByIndex empties the slot in memory and leaves
// the later profiles where they are, so indexes stay valid until SAVE moves them up.
TEST_F(GameDataTest, DeletingASlotAndSavingMovesTheLaterProfilesUp) {
  store->LOAD();
  for (int i = 0; i < 3; ++i)
    store->PROFILE[static_cast<std::size_t>(i)] = Full(std::string(1, char('A' + i)));
  store->ActiveProfileIndex = 2;
  store->DeleteByIndex(1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "", "C", "", "", ""}));
  EXPECT_EQ(Records(Stored())[0][3], "");  // deleting writes nothing
  store->SAVE();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "", "", "", ""}));
  // The active index is a slot number and does not follow a profile: C has moved from slot 2 to
  // slot 1, and the index still says 2.
  EXPECT_EQ(store->ActiveProfileIndex, 2);
  const auto records = Records(Stored());
  EXPECT_EQ(records[0][3], "A");
  EXPECT_EQ(records[1][3], "C");
  EXPECT_EQ(Join({records[2][0], records[5][0]}, ","), "FALSE,FALSE");
}

TEST_F(GameDataTest, SavingOneProfileAndDeletingByActiveSlot) {
  store->LOAD();
  store->PROFILE[0] = Full("A");
  store->PROFILE[1] = Full("B");
  store->ActiveProfileIndex = 1;
  BrusherProfile edited = Full("Bea");
  // An index of -1 stands for the active slot, here 1, both in this save and in DELETE below.
  store->SAVE(edited, -1);  // the active slot
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Bea", "", "", "", ""}));
  // Slots run from 0 to 5, so 6 is the first index out of range. It is reported as an error and
  // the six profiles stay as they were.
  store->SAVE(Full("Z"), 6);  // no such slot: refused, nothing changes
  EXPECT_EQ(errors.size(), 1u);
  // Slot 4 is valid but leaves a gap at 2 and 3, which the save closes, so E ends up in slot 2.
  store->SAVE(Full("E"), 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Bea", "E", "", "", ""}));
  store->ActiveProfileIndex = 0;
  // Unlike DeleteByIndex, this also saves: the profiles have moved up and the stored text already
  // starts with Bea.
  store->DELETE(-1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Bea", "E", "", "", "", ""}));
  EXPECT_EQ(Records(Stored())[0][3], "Bea");
  // The array replaces the profiles as a whole. Its empty first entry is dropped, Q moves to slot
  // 0, and five empty profiles bring the count back to six.
  store->SAVE(std::vector<BrusherProfile>{BrusherProfile(), Full("Q")});  // a short array is filled up
  EXPECT_EQ(Names(), (std::vector<std::string>{"Q", "", "", "", "", ""}));
  EXPECT_EQ(Records(Stored()).size(), 6u);
}

// One bad field empties its whole record but not its neighbours. A wrong number of records is an
// error too, although the readable ones are kept. In both cases the text as found goes to the
// backup key before a later save can replace it.
TEST_F(GameDataTest, UnreadableRecordsBecomeEmptyAndTheOriginalIsKept) {
  struct Case {
    std::string what;
    std::function<std::string(GameDataTest&)> text;
    std::vector<std::string> names;
  };
  // Builds the records A to F with one of them swapped for the given text, so the other five show
  // that a fault stays within its record.
  auto six = [](GameDataTest& t, int broken, const std::string& record) {
    std::vector<std::string> r;
    for (int i = 0; i < 6; ++i) r.push_back(i == broken ? record : t.Rec(std::string(1, char('A' + i))));
    return Join(r, "^");
  };
  // Loading leaves the gap at slot 1, since profiles move up on a save and not on a read.
  const std::vector<std::string> withoutB{"A", "", "C", "D", "E", "F"};
  // The cases break the number of records, the number of fields, or the form of one field. Twenty
  // fields are too few, while 26 are still read as an older record. The creation time needs 14
  // characters, not 10. In the invariant culture 1,5 could pass as 15 with a group separator, so
  // it is refused rather than misread.
  const Case cases[] = {
      {"five records",
       [](GameDataTest& t) {
         return Join({t.Rec("A"), t.Rec("B"), t.Rec("C"), t.Rec("D"), t.Rec("E")}, "^");
       },
       {"A", "B", "C", "D", "E", ""}},
      {"seven records",
       [](GameDataTest& t) {
         return Join({t.Rec("A"), t.Rec("B"), t.Rec("C"), t.Rec("D"), t.Rec("E"), t.Rec("F"), t.Rec("G")},
                     "^");
       },
       {"A", "B", "C", "D", "E", "F"}},
      {"twenty fields", [&](GameDataTest& t) { return six(t, 1, Cut(t.Rec("B"), 20)); }, withoutB},
      {"ten-character creation time",
       [&](GameDataTest& t) { return six(t, 1, WithField(t.Rec("B"), 1, "2026010712")); }, withoutB},
      {"grouped number in the invariant culture",
       [&](GameDataTest& t) { return six(t, 1, WithField(t.Rec("B"), 7, "1,5")); }, withoutB},
      {"integer field", [&](GameDataTest& t) { return six(t, 1, WithField(t.Rec("B"), 5, "3x")); }, withoutB},
      {"date field",
       [&](GameDataTest& t) { return six(t, 1, WithField(t.Rec("B"), 18, "31/31/2014 99:00:00")); },
       withoutB},
      {"truth value", [&](GameDataTest& t) { return six(t, 1, WithField(t.Rec("B"), 21, "yes")); }, withoutB},
      {"weekly score field", [&](GameDataTest& t) { return six(t, 1, WithField(t.Rec("B"), 27, "")); },
       withoutB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the backup of the case before. With it in place, the next text would go to a numbered
    // key and the check of BackupKey would fail.
    PlayerPrefs::DeleteAll();
    errors.clear();
    const std::string original = c.text(*this);
    PlayerPrefs::SetString("GameData", original);
    store->LOAD();
    EXPECT_EQ(Names(), c.names);
    // One load reports one error, whatever the kind of fault.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(PlayerPrefs::GetString(GAMEDATA::BackupKey), original);
    EXPECT_EQ(Stored(), original);  // the reader never rewrites the text

    store->SAVE();
    // The save has replaced the damaged text under the main key, so the backup is now the one
    // place that still holds it.
    EXPECT_EQ(PlayerPrefs::GetString(GAMEDATA::BackupKey), original);
    errors.clear();
    store->LOAD();  // what was saved reads cleanly
    EXPECT_TRUE(errors.empty());
  }
  EXPECT_FALSE(PlayerPrefs::HasKey(GAMEDATA::BackupKey + "1"));
}

// The first text goes to the plain key and a different one to the same key with a number added. A
// text that is already kept is not stored again, so repeated loads of one damaged text do not pile
// up copies.
TEST_F(GameDataTest, EachDifferentUnreadableTextGetsABackupOfItsOwn) {
  const std::string first = Join({Rec("A"), "broken"}, "^");
  const std::string second = Join({Rec("B"), "broken"}, "^");
  PlayerPrefs::SetString("GameData", first);
  store->LOAD();
  store->LOAD();  // the same text is kept once
  PlayerPrefs::SetString("GameData", second);
  store->LOAD();
  EXPECT_EQ(PlayerPrefs::GetString("GameDataBackup"), first);
  EXPECT_EQ(PlayerPrefs::GetString("GameDataBackup1"), second);
  EXPECT_FALSE(PlayerPrefs::HasKey("GameDataBackup2"));
}

TEST_F(GameDataTest, CalendarAndRewardTextsAreNormalised) {
  // A short calendar is filled up with zeros at the end, so 0101 sets days 1 and 3. In 1x1 the x
  // counts as not set and the two ones give rewards 0 and 2.
  const std::string text = Join({WithField(WithField(Rec("A"), 23, "0101"), 24, "1x1"), Rec("B"), Rec("C"),
                                 kEmptyRecord, kEmptyRecord, Rec("F")},
                                "^");
  PlayerPrefs::SetString("GameData", text);
  store->LOAD();
  EXPECT_TRUE(errors.empty());
  // These repairs lose no profile, so they are reported as warnings and no backup is made.
  EXPECT_FALSE(warnings.empty());
  EXPECT_FALSE(PlayerPrefs::HasKey(GAMEDATA::BackupKey));
  BrusherProfile::Calendar month{};
  month[1] = month[3] = 1;
  EXPECT_EQ(store->PROFILE[0].brushMonth, month);
  BrusherProfile::Rewards rewards{};
  rewards[0] = rewards[2] = true;
  EXPECT_EQ(store->PROFILE[0].reward, rewards);

  // The opposite cases: a calendar of 40 characters is cut to 30, and a reward of 2 is not a 1, so
  // it counts as not set.
  PlayerPrefs::SetString(
      "GameData", Join({WithField(WithField(Rec("A"), 23, std::string(40, '1')), 24, "2"), kEmptyRecord,
                        kEmptyRecord, kEmptyRecord, kEmptyRecord, kEmptyRecord},
                       "^"));
  store->LOAD();
  EXPECT_EQ(store->PROFILE[0].brushMonth, [] {
    BrusherProfile::Calendar all;
    all.fill(1);
    return all;
  }());
  EXPECT_EQ(store->PROFILE[0].reward, BrusherProfile::Rewards{});
  store->SAVE();
  const auto fields = Records(Stored())[0];
  EXPECT_EQ(fields[23], std::string(30, '1'));
  EXPECT_EQ(fields[24], std::string(9, '0'));
}

// A separator inside a value is written as a backslash and a letter: \p for %, \a for &, \c for ^,
// and a doubled backslash for the backslash itself. The raw text can then be split first and each
// field unescaped afterwards.
TEST_F(GameDataTest, SeparatorsInNamesAndSerialsRoundTrip) {
  store->LOAD();
  BrusherProfile a = Full("A&B");
  a.DeviceIDs = {"OV%1", "OV2"};
  a.m_displayName = "x^y&z";
  a.parseID = "p%q";
  BrusherProfile c = Full("C^D");
  // An empty display name is written as the name, so field 29 below holds the escaped form of C^D.
  c.m_displayName = "";
  BrusherProfile e = Full("E\\F");
  store->PROFILE[0] = a;
  store->PROFILE[1] = c;
  store->PROFILE[2] = e;
  store->SAVE();
  const auto records = Records(Stored());
  ASSERT_EQ(records.size(), 6u);
  // The records are split without regard to escapes, so a count of 31 shows that no separator from
  // a name or serial got through.
  for (const auto& r : records) EXPECT_EQ(r.size(), 31u);
  EXPECT_EQ(records[0][2], "OV\\p1%OV2");
  EXPECT_EQ(records[0][3], "A\\aB");
  EXPECT_EQ(records[1][29], "C\\cD");
  EXPECT_EQ(records[2][3], "E\\\\F");

  store->LOAD();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(store->PROFILE[0].Name, "A&B");
  EXPECT_EQ(store->PROFILE[0].DeviceIDs, (std::vector<std::string>{"OV%1", "OV2"}));
  EXPECT_EQ(store->PROFILE[0].m_displayName, "x^y&z");
  EXPECT_EQ(store->PROFILE[0].parseID, "p%q");
  EXPECT_EQ(store->PROFILE[1].Name, "C^D");
  EXPECT_EQ(store->PROFILE[1].displayName(), "C^D");
  EXPECT_EQ(store->PROFILE[2].Name, "E\\F");

  // A backslash of an older record that starts no escape stays as it was.
  EXPECT_EQ(GAMEDATA::UnescapeField("a\\qb\\"), "a\\qb\\");
}

// Damaged stored texts (bytes changed, cut, separators added or removed): the reader gives six
// profiles, and what the store writes then reads back without a fault and is written the same.
TEST_F(GameDataTest, DamagedTextsNeverBreakTheStore) {
  for (const std::string culture : {"", "de-DE"}) {
    ASSERT_TRUE(CultureInfo::SetCurrentCulture(culture));
    // This profile holds escapes and an empty second serial, so that edits can also hit the middle
    // of an escape or the edge of a serial list.
    BrusherProfile odd = Full("A&\\B");
    odd.DeviceIDs = {"OV%1", ""};
    const std::string good = Join({Rec("Mia"), store->ProfileToStringDataConverter(odd), Rec("Ben"),
                                   kEmptyRecord, kEmptyRecord, kEmptyRecord},
                                  "^");
    // A fixed seed makes a failing round repeatable. The draws form one sequence, so a draw added
    // or removed changes the texts of the rounds after it.
    std::mt19937 random(7);
    // Separators, the backslash and parts of numbers, dates and truth values make damage that is
    // nearly valid. The last byte, 0xff, does not occur in UTF-8 text.
    const std::string alphabet = "&^%\\0123456789.,:/ -TRUEFALSEtrue\xff";
    for (int round = 0; round < 400; ++round) {
      std::string text = good;
      const int edits = 1 + static_cast<int>(random() % 4);
      // A text that has been erased completely ends the edits, because the remainder by a size of
      // 0 below would be undefined.
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
          case 0:
            text[at] = alphabet[random() % alphabet.size()];
            break;
          case 1:
            // Removes 1 to 12 characters; erase stops at the end of the text if fewer are left.
            text.erase(at, 1 + random() % 12);
            break;
          default:
            text.insert(at, 1, alphabet[random() % alphabet.size()]);
        }
      }
      PlayerPrefs::DeleteAll();
      PlayerPrefs::SetString("GameData", text);
      store->LOAD();
      ASSERT_EQ(store->PROFILE.size(), 6u) << text;
      store->SaveData();
      const std::string written = Stored();
      const auto records = Records(written);
      ASSERT_EQ(records.size(), 6u) << text;
      for (const auto& r : records) ASSERT_EQ(r.size(), 31u) << text;
      PlayerPrefs::DeleteKey(GAMEDATA::BackupKey);
      errors.clear();
      store->LOAD();
      // Whatever the reader made of the damage, the text written from it must have no fault left,
      // and the second writing must equal the first.
      ASSERT_TRUE(errors.empty()) << text;
      store->SaveData();
      ASSERT_EQ(Stored(), written) << text;
    }
  }
}

TEST_F(GameDataTest, StoreCreationAndActiveProfile) {
  // The first store stays the shared instance, and a later one switches itself off instead of
  // taking its place.
  GAMEDATA* second = NewStore();
  EXPECT_EQ(GAMEDATA::instance, store);
  EXPECT_FALSE(second->Enabled());
  EXPECT_TRUE(store->Enabled());

  EXPECT_EQ(store->GetActiveProfile(), nullptr);  // nothing loaded yet
  EXPECT_EQ(store->GetRewardsValue(), BrusherProfile::Rewards{});
  store->LOAD();
  store->PROFILE[0] = Full("A");
  store->PROFILE[3].Games = 50;  // not alive: not counted
  BrusherProfile b = Full("B");
  b.Games = 4;
  store->PROFILE[1] = b;
  // Counts living profiles only: 3 games of A and 4 of B make 7, without the 50 in the empty slot.
  EXPECT_EQ(store->GetTotalGamesForAllProfiles(), 7);
  store->SetActiveProfileIndex(1);
  ASSERT_NE(store->GetActiveProfile(), nullptr);
  EXPECT_EQ(store->GetActiveProfile()->Name, "B");
  EXPECT_EQ(store->GetRewardsValue(), b.reward);
  // An index outside the six slots is accepted here and gives no active profile, so callers have
  // to expect null.
  store->SetActiveProfileIndex(6);
  EXPECT_EQ(store->GetActiveProfile(), nullptr);

  store->SetNewUnlocksValue({true, false, true});
  EXPECT_EQ(store->GetNewUnlocksValue()[2], true);
  // There are nine unlock flags. A longer list is cut, so 12 true values leave 9, and the shorter
  // list above is accepted as well.
  store->SetNewUnlocksValue(std::vector<bool>(12, true));
  auto unlocks = store->GetNewUnlocksValue();
  EXPECT_EQ(std::count(unlocks.begin(), unlocks.end(), true), 9);
  store->ResetNewUnlocks();
  EXPECT_EQ(store->GetNewUnlocksValue(), (std::array<bool, 9>{}));

  PlayerPrefs::SetInt("bubbleCount3", 17);
  // The keys count from 1 and the slots from 0: slot 2 reads bubbleCount3. Slot 0 has no stored
  // value and gets 0, which also replaces the 17 read before.
  store->SetActiveProfileIndex(2);
  store->SetBubbleCount();
  EXPECT_EQ(store->ifOpenBubbleCount, 17);
  store->SetActiveProfileIndex(0);
  store->SetBubbleCount();
  EXPECT_EQ(store->ifOpenBubbleCount, 0);

  store->SetLeaderboardData({{"a", "1"}});
  EXPECT_TRUE(store->IsLeaderboardAlive());
  store->ResetLeaderboardAlive();
  EXPECT_FALSE(store->IsLeaderboardAlive());

  DestroyStore(store);
  // The second store does not move up when the registered one goes, so the instance is null until
  // another store is created.
  EXPECT_EQ(GAMEDATA::instance, nullptr);
  store = nullptr;
}

// With no profiles in memory a save would put nothing, or six empty records, over the stored ones.
// Both ways of saving are therefore refused with an error until a load has taken place.
TEST_F(GameDataTest, SavingBeforeAnyLoadLeavesTheStoredProfilesAlone) {
  const std::string text =
      Join({Rec("A"), Rec("B"), kEmptyRecord, kEmptyRecord, kEmptyRecord, kEmptyRecord}, "^");
  PlayerPrefs::SetString("GameData", text);
  store->SaveData();
  store->SAVE();
  EXPECT_EQ(Stored(), text);
  EXPECT_FALSE(errors.empty());
}

TEST_F(GameDataTest, SqlitePreferencesAcrossARestartOfTheStore) {
  testing_support::TempDir dir;
  const std::string path = (dir.path() / "prefs.sqlite").string();
  PlayerPrefs::SetStore(platform::engine::MakeSqlitePrefs(path));
  store->LOAD();
  // Writes the preferences out to the file, which the restart below depends on, as it opens the
  // same path anew.
  ASSERT_TRUE(PlayerPrefs::Save());

  // Restart: a new preferences store on the same file and a new profile store.
  DestroyStore(store);
  PlayerPrefs::SetStore(platform::engine::MakeSqlitePrefs(path));
  EXPECT_EQ(Stored(), SixEmpty());
  store = NewStore();
  store->LOAD();
  store->PROFILE[0] = Full("A");
  store->PROFILE[1] = Full("B");
  store->SAVE();
  // The split runs over the whole text, so index 7 falls into the first record. The '^' between
  // records lies inside the later pieces and comes back unchanged.
  const std::string broken = WithField(Stored(), 7, "1,5");  // record 0 cannot be read any more
  PlayerPrefs::SetString("GameData", broken);
  ASSERT_TRUE(PlayerPrefs::Save());

  DestroyStore(store);
  PlayerPrefs::SetStore(platform::engine::MakeSqlitePrefs(path));
  store = NewStore();
  store->LOAD();
  // Record 0 reads as an empty slot while B stays in slot 1, since nothing has been saved since
  // the damage.
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "B", "", "", "", ""}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("record 0: field 7 is not a number"), std::string::npos) << errors[0];

  // Restart without a save: the reader made the backup durable itself.
  DestroyStore(store);
  PlayerPrefs::SetStore(platform::engine::MakeSqlitePrefs(path));
  EXPECT_EQ(PlayerPrefs::GetString(GAMEDATA::BackupKey), broken);
  store = NewStore();
  store->LOAD();
  // The main key still holds the damaged text, so this load meets it a second time and finds it
  // already backed up. The save then moves B up to slot 0 and leaves a text that reads without
  // errors.
  store->SAVE();  // as the profile screen does when it shows the profiles
  ASSERT_TRUE(PlayerPrefs::Save());

  DestroyStore(store);
  PlayerPrefs::SetStore(platform::engine::MakeSqlitePrefs(path));
  EXPECT_EQ(PlayerPrefs::GetString(GAMEDATA::BackupKey), broken);
  EXPECT_FALSE(PlayerPrefs::HasKey(GAMEDATA::BackupKey + "1"));
  errors.clear();
  store = NewStore();
  store->LOAD();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(store->PROFILE[0].Name, "B");
  // Lets go of the SQLite store while the temporary directory still exists, so the preferences do
  // not go on using a file in it after this test.
  PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
}

}  // namespace
}  // namespace gamestest
