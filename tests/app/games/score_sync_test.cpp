// Score sync of the profile store: the laser game's record of a profile (golden JSON), the
// answer of the scores post taken into the active profile, records read back as profiles,
// and the rebuild of the slots from the score cache. Over the account stand-in with scripted
// answers, in a zone one hour ahead of universal time.

#include <cmath>
#include <limits>

#include "app/games/game_data.h"
#include "app/games/game_data_model.h"
#include "app/games/level_collaborators.h"
#include "platform/engine/player_prefs.h"
#include "platform/http/http_client.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "profiles_fixture.h"
#include "sim/backend/family_backend.h"
#include "support/test_support.h"

namespace gamestest {
namespace {

using app::BrusherProfile;
using M = app::OVAPI_GameDataModel;
using Ondavi::coredetail::ConsoleKind;
using platform::engine::PlayerPrefs;
using platform::engine::Value;
using platform::engine::ValueList;

class ScoreSyncTest : public ProfilesTest {
 protected:
  // The fixed zone makes date texts predictable: local midnight of 5 March 2024 is 23:00 on 4
  // March in universal time. The version, region and e-mail set here reappear in the golden record
  // as AppBuildNumber, Region and PlayerEmail, so changing them means changing that text too.
  void SetUp() override {
    ProfilesTest::SetUp();
    platform::ui::TimeZone::SetLocal(platform::ui::TimeZone::FromRules("UTC+1", 60));
    shell->version = "2.4.1";
    shell->region = "DE";
    accounts->email = "parent@example.org";
    accounts->userId = "user-7";
    store = NewStore();
    store->LOAD();
  }

  // Anna ("Annie"), never stored on the backend.
  static BrusherProfile Fixture() {
    // Fields left out matter as much as those set. parseID stays empty, which shows as an empty
    // "_id" and lets a test see whether an answer brought an id. The good-brush date stays at its
    // default. 1.1f is not exact in binary, so it also checks that floats are written in short
    // form.
    BrusherProfile p;
    p.Alive = true;
    p.Name = "Anna";
    p.m_displayName = "Annie";
    p.Age = 7;
    p.Image = 1;
    p.DeviceIDs = {"OV1", "OV2"};
    p.Games = 3;
    p.Score = 500;
    p.WeeklyScore = 400;
    p.TotalLeftTime = 12.5f;
    p.TotalRightTime = 10;
    p.TotalUpTime = 1.1f;
    p.TotalDownTime = 9;
    p.ValidLeftTime = 6;
    p.ValidRightTime = 5;
    p.ValidUpTime = 0.5f;
    p.ValidDownTime = 4;
    p.TotalGameTime = 120;
    p.goodBrushDay = 2;
    p.twiceBrushedDays = 1;
    p.totalEnemiesKilled = 225;
    p.lastBrushDay = Local(2024, 3, 5);
    p.checkBrushedTwice = false;
    p.level = 2;
    p.brushMonth[28] = 1;
    p.brushMonth[29] = 1;
    p.reward[0] = true;
    p.reward[8] = true;
    p.FriendCode = "F1";
    return p;
  }

  void PutActive(const BrusherProfile& p) {
    // This copies into the existing slot instead of swapping the slot object, so a reference taken
    // from GetActiveProfile afterwards refers to slot 0 itself.
    store->PROFILE[0] = p;
    store->SetActiveProfileIndex(0);
  }

  // A set answering for the fixture's display name, with a calendar unless asked otherwise.
  static M::gameScoreSetJSON_Vellora Set(const std::string& id, int level, bool withCalendar = true) {
    // The values differ from Fixture on purpose: age 8 against 7, 9 games against 3, score 800
    // against 500, serial OV9 against OV1 and OV2. A check can therefore tell whether a field came
    // from the answer or was already in the slot. Without a calendar, brushMonth stays absent,
    // which is not the same as an empty list.
    M::gameScoreSetJSON_Vellora set;
    set.display_name = "Annie";
    set.age = 8;
    set.target_duration = 150;
    set.scores_data.Name = "Anna";
    set.scores_data.displayName = "Annie";
    set.scores_data._id = id;
    set.scores_data.GamesPlayed = 9;
    set.scores_data.OndaviID = {"OV9"};
    set.scores_data.level = level;
    set.scores_data.HighScore = 800;
    set.scores_data.reward = std::vector<bool>(9, true);
    set.scores_data.lastBrushDay = "2024-03-04T23:00:00Z";
    if (withCalendar) set.scores_data.brushMonth = std::vector<int>(30, 1);
    return set;
  }

  // The raw saved text, so a test can detect a save by comparing it before and after, or search it
  // for a name or id.
  std::string Stored() { return PlayerPrefs::GetString(app::GAMEDATA::GameDataKey); }

  app::GAMEDATA* store = nullptr;
};

TEST_F(ScoreSyncTest, RecordOfAProfileIsTheGoldenJson) {
  // Several fields change name on the way out: Games becomes GamesPlayed, DeviceIDs OndaviID,
  // Score HighScore, WeeklyScore WeeklyHighScore and FriendCode InviteCode. The whole enemy count
  // turns into a float, so 225 is written as 225.0.
  const M::Vellora record = store->buildGameData(Fixture());
  const std::string expected =
      R"({"Name":"Anna","displayName":"Annie","_id":"","Region":"DE","PlayerEmail":"parent@example.org",)"
      R"("GamesPlayed":3,"OndaviID":["OV1","OV2"],"AppBuildNumber":"2.4.1","BlackList":[""],)"
      R"("BrushingModel":"","brushMonth":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1],)"
      R"("checkBrushedTwice":false,"firstBrushToday":"2014-10-10T13:30:00Z","FriendsList":[],)"
      R"("goodBrushDay":2,"HighScore":500,"Image":1,"InviteCode":"F1","lastBrushDay":"2024-03-04T23:00:00Z",)"
      R"("lastBrushedTwiceDay":"2014-10-10T13:30:00Z","lastGoodBrushDay":"2014-10-10T13:30:00Z","level":2,)"
      R"("reward":[true,false,false,false,false,false,false,false,true],"TotalDownTime":9.0,)"
      R"("totalEnemiesKilled":225.0,"TotalGameTime":120.0,"TotalLeftTime":12.5,"TotalRightTime":10.0,)"
      R"("TotalUpTime":1.1,"twiceBrushedDays":1,"userID":"","ValidDownTime":4.0,"ValidLeftTime":6.0,)"
      R"("ValidRightTime":5.0,"ValidUpTime":0.5,"WeeklyHighScore":400})";
  // Comparing the dumped text, not parsed JSON, also pins the key order and the number form: level
  // stays 2 while a whole float such as TotalRightTime is 10.0.
  EXPECT_EQ(app::ToJson(record).dump(), expected);

  // The post wraps it with age 0 and target time 0.
  EXPECT_EQ(app::ScoreSetsBody({M::PostSet(record)}),
            R"([ {"display_name":"Annie","age":0,"target_duration":0,"scores_data":)" + expected + "} ]");
  // The separator between two sets is part of the exact body text, spaces included, so a plain
  // JSON dump of an array would not pass here.
  EXPECT_EQ(app::ScoreSetsBody({M::PostSet(record), M::PostSet(record)}).find("} , {") != std::string::npos,
            true);
}

TEST_F(ScoreSyncTest, OtherRecordsKeepTheirKeyOrderAndDefaults) {
  // ToJson gives an ordered object, so walking it yields the keys in the order they were written.
  // A plain nlohmann::json would sort them and hide a change of order.
  const auto full = app::ToJson(M::Full());
  std::vector<std::string> keys;
  for (auto it = full.begin(); it != full.end(); ++it) keys.push_back(it.key());
  ASSERT_GE(keys.size(), 5u);
  EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 4)),
            (std::vector<std::string>{"_id", "avatarIndex", "backgroundIndex", "BlackList"}));
  EXPECT_EQ(keys.back(), "BH_LevelsUnlocked");
  EXPECT_EQ(keys.size(), 85u);
  // 1 October 2014, local midnight, as universal time.
  EXPECT_EQ(full["lastBrushDay"], "2014-09-30T23:00:00Z");
  EXPECT_EQ(full["lastInterval"], "2014-09-30T23:00:00Z");
  EXPECT_EQ(full["brushMonth"], nlohmann::ordered_json::array());  // an absent list

  // A derived record writes the keys of its base before its own. The app version is filled in even
  // for a record that was built from defaults and not from a profile.
  const auto harbor = app::ToJson(M::VelloraHarbor());
  EXPECT_EQ(harbor.begin().key(), "Name");  // base first
  EXPECT_EQ(harbor["checkBrushedTwice"], true);
  EXPECT_EQ(harbor["AppBuildNumber"], "2.4.1");
  // Equal text means that this type adds no key of its own and changes no default of the base
  // record.
  EXPECT_EQ(app::ToJson(M::VelloraLantern()).dump(), app::ToJson(M::Vellora()).dump());
}

TEST_F(ScoreSyncTest, RecordsReadLeniently) {
  M::Vellora r;
  // Each bad value must spoil only its own field. In the calendar "x" becomes 0 and keeps its
  // place, so the entries after it do not shift to other days. The count 1e20 is beyond int and is
  // held at the largest int.
  app::FromJson(nlohmann::json::parse(R"({"Name":"Ben","level":"three","GamesPlayed":1e20,
      "totalEnemiesKilled":224.9,"brushMonth":[1,"x",0],"reward":null,"HighScore":-4,"Unknown":1})"),
                r);
  EXPECT_EQ(r.Name, "Ben");
  EXPECT_EQ(r.level, 0);  // not a number: the default
  EXPECT_EQ(r.GamesPlayed, std::numeric_limits<int>::max());
  // The fraction survives reading. It is cut only when the record is converted to a profile.
  EXPECT_FLOAT_EQ(r.totalEnemiesKilled, 224.9f);
  ASSERT_TRUE(r.brushMonth);
  EXPECT_EQ(*r.brushMonth, (std::vector<int>{1, 0, 0}));
  EXPECT_TRUE(r.reward.empty());
  EXPECT_EQ(r.HighScore, -4);  // checked when it becomes a profile

  // A null calendar has to stay absent and not turn into an empty list, because absence is what
  // makes the store take only part of a set.
  M::Vellora none;
  app::FromJson(nlohmann::json::parse(R"({"brushMonth":null})"), none);
  EXPECT_FALSE(none.brushMonth);

  EXPECT_FALSE(app::ReadScoreSets_Vellora("not json"));
  EXPECT_FALSE(app::ReadScoreSets_Vellora(R"({"display_name":"a"})"));
  // The element 1 is not an object and is skipped, while the set after it is still read. Text that
  // is not JSON, or whose top level is not an array, gives no result at all, as the two checks
  // above show.
  const auto sets =
      app::ReadScoreSets_Vellora(R"([1, {"display_name":"Cy","age":6,"scores_data":{"_id":"x"}}])");
  ASSERT_TRUE(sets);
  ASSERT_EQ(sets->size(), 1u);
  EXPECT_EQ((*sets)[0].display_name, "Cy");
  EXPECT_EQ((*sets)[0].age, 6);
  EXPECT_EQ((*sets)[0].scores_data._id, "x");
  EXPECT_FALSE((*sets)[0].scores_data.brushMonth);

  // What is written reads back the same.
  M::Vellora back;
  const M::Vellora sent = store->buildGameData(Fixture());
  app::FromJson(app::ToJson(sent), back);
  EXPECT_EQ(app::ToJson(back).dump(), app::ToJson(sent).dump());
}

TEST_F(ScoreSyncTest, SendScorePostsTheActiveProfileForTheUser) {
  PutActive(Fixture());
  store->SendScore();
  ASSERT_EQ(accounts->requests.size(), 1u);
  const auto& request = accounts->requests[0];
  EXPECT_EQ(request.name, "PostSingleGameData");
  EXPECT_EQ(request.args, std::vector<std::string>{"user-7"});
  // The answer comes back as a message to the store's game object, addressed by method name.
  // Renaming SingleSyncResult would not be caught by the compiler, so the string is pinned here.
  EXPECT_EQ(request.receiver.Get(), store->gameObject());
  EXPECT_EQ(request.method, "SingleSyncResult");
  ASSERT_TRUE(request.payload.Is<M::Vellora>());
  EXPECT_EQ(request.payload.As<M::Vellora>().displayName, "Annie");

  // Without an account object nothing is posted.
  accounts->present = false;
  store->SendScore();
  EXPECT_EQ(accounts->requests.size(), 1u);
}

TEST_F(ScoreSyncTest, AnswersOfTheScorePost) {
  // One row per kind of answer. saved tells whether the stored text must change, and consolePrefix
  // is compared only with the start of the console line, so the rest of the line is free.
  struct Case {
    std::string name;
    Value answer;
    bool saved;
    std::string parseID;  // of the active profile afterwards
    int level;
    std::string consolePrefix;
  };
  const auto fixtureLevel = Fixture().level;
  // Sets are matched by display name. A set for another name leaves the profile alone but still
  // leads to a save. When two match, both are applied in order and the last one stays, hence id-2
  // and level 5. That row also sends a list of single records where the others send one record
  // holding a vector, so both shapes must be understood.
  const std::vector<Case> cases = {
      {"one match", Value::Record(std::vector{Set("id-1", 3)}), true, "id-1", 3, "sucess\t "},
      {"no match", Value::Record(std::vector{[] {
         auto s = Set("id-x", 6);
         s.display_name = "Ben";
         return s;
       }()}),
       true, "", fixtureLevel, "sucess\t "},
      {"two matches", Value(ValueList{Value::Record(Set("id-1", 3)), Value::Record(Set("id-2", 5))}), true,
       "id-2", 5, "sucess\t "},
      {"no calendar", Value::Record(std::vector{Set("id-3", 7, false)}), true, "id-3", 1, "sucess\t "},
      {"no connection", Value(-1), false, "", fixtureLevel, "fail\t -1"},
      {"unexpected status", Value(-2), false, "", fixtureLevel, "fail\t -2"},
      {"failure record", Value::Record(app::gseam::responseFailJSON{"Bad request"}), false, "", fixtureLevel,
       "fail\t "},
      {"nothing", Value(), false, "", fixtureLevel, "fail\t null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case because exactly one error line is expected afterwards. Successful
    // answers are logged on the error channel as well.
    console.clear();
    PutActive(Fixture());
    store->SaveData();
    const std::string before = Stored();
    // The stored text holds 3 games at this point. In the case with no match the profile is not
    // replaced, so this change to 4 is what makes the new text differ if a save happens.
    store->PROFILE[0].Games = 4;  // not yet written: a save shows
    accounts->Script("PostSingleGameData", c.answer);
    store->SendScore();
    Frame();
    const BrusherProfile& p = store->PROFILE[0];
    EXPECT_EQ(Stored() != before, c.saved);
    EXPECT_EQ(p.parseID, c.parseID);
    EXPECT_EQ(p.level, c.level);
    const auto lines = ConsoleLines(ConsoleKind::Error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.consolePrefix, 0), 0u) << lines[0];
  }
  // The set without a calendar: identity, games and serials from the set, defaults otherwise.
  PutActive(Fixture());
  accounts->Script("PostSingleGameData", Value::Record(std::vector{Set("id-3", 7, false)}));
  store->SendScore();
  Frame();
  const BrusherProfile& bare = store->PROFILE[0];
  EXPECT_TRUE(bare.Alive);
  EXPECT_EQ(bare.Name, "Anna");
  EXPECT_EQ(bare.displayName(), "Annie");
  EXPECT_EQ(bare.Age, 8);
  EXPECT_EQ(bare.Games, 9);
  EXPECT_EQ(bare.DeviceIDs, std::vector<std::string>{"OV9"});
  // The set did carry a high score of 800 and nine rewards, and the slot held 500 points before.
  // With no calendar neither source is kept, and the score and rewards fall back to their
  // defaults.
  EXPECT_EQ(bare.Score, 0);
  EXPECT_EQ(bare.reward, BrusherProfile::Rewards{});
  EXPECT_EQ(bare.CreateTime.Year, 3000);
  EXPECT_EQ(bare.TotalBrushTime, 0);
}

TEST_F(ScoreSyncTest, TheAnswerUpdatesTheHeldProfileInPlace) {
  PutActive(Fixture());
  // The reference stays valid only if the answer is written into the existing slot. If the store
  // rebuilt its container instead, held would dangle, and results added later would be lost to the
  // next post.
  BrusherProfile& held = *store->GetActiveProfile();  // as the level and the menu hold it
  accounts->Script("PostSingleGameData", Value::Record(std::vector{Set("id-1", 3)}));
  store->SendScore();  // the menu's post
  Frame();             // answered while the level runs
  EXPECT_EQ(held.parseID, "id-1");
  EXPECT_EQ(held.level, 3);
  EXPECT_EQ(&held, store->GetActiveProfile());

  // The level's results go into the same object and travel with the next post.
  held.level = 4;
  held.Games += 1;
  store->SendScore();
  ASSERT_EQ(accounts->requests.size(), 2u);
  const auto& record = accounts->requests[1].payload.As<M::Vellora>();
  EXPECT_EQ(record.level, 4);
  // The answer set the games to 9, not the fixture's 3, and the level added one, so the second
  // post carries 10.
  EXPECT_EQ(record.GamesPlayed, 10);
  EXPECT_EQ(record._id, "id-1");
  Frame();  // unscripted: -1, nothing changes
  EXPECT_EQ(held.level, 4);
}

TEST_F(ScoreSyncTest, RecordsBecomeCheckedProfiles) {
  // Starts from a valid record and spoils single fields, so each check below points at one rule:
  // negative numbers and NaN become 0, level 0 becomes 1, and picture 7 becomes 0. NaN needs its
  // own care, since a test for less than zero is false for it.
  M::Vellora r = store->buildGameData(Fixture());
  r.totalEnemiesKilled = 224.9f;
  r.reward = {true, true, false, true, true};
  r.level = 0;
  r.Image = 7;
  // One entry too many, and with 2 as the mark: the result must have 30 days, each brought down to
  // 1.
  r.brushMonth = std::vector<int>(31, 2);
  r.HighScore = -3;
  r.TotalLeftTime = -1;
  r.ValidUpTime = std::numeric_limits<float>::quiet_NaN();
  r.lastGoodBrushDay = "garbage";
  const BrusherProfile p = store->ConvertOnlineData("Annie", r, 7);
  EXPECT_EQ(p.totalEnemiesKilled, 224);
  EXPECT_EQ(p.reward, (BrusherProfile::Rewards{true, true, false, true, true, false, false, false, false}));
  EXPECT_EQ(p.level, 1);
  EXPECT_EQ(p.Image, 0);
  BrusherProfile::Calendar allDays;
  allDays.fill(1);
  EXPECT_EQ(p.brushMonth, allDays);
  EXPECT_EQ(p.Score, 0);
  EXPECT_EQ(p.TotalLeftTime, 0);
  EXPECT_EQ(p.ValidUpTime, 0);
  // The March date, read back in the same zone, is local midnight again.
  EXPECT_EQ(p.lastBrushDay, Local(2024, 3, 5));
  EXPECT_EQ(p.lastBrushDay.Kind(), platform::ui::DateTimeKind::Local);
  // The unreadable one keeps the default, logged.
  EXPECT_EQ(p.lastGoodBrushDay, BrusherProfile::DefaultRewardDate());
  EXPECT_FALSE(warnings.empty());

  struct EnemyCase {
    float sent;
    int read;
  };
  // The fraction is cut, not rounded, so 224.9 gives 224. A finite value too large is held at the
  // int maximum, but infinity counts as unreadable and gives 0. The range has to be checked before
  // the cast, because converting an out-of-range float to int is undefined in C++.
  for (const EnemyCase& c : std::vector<EnemyCase>{{225, 225},
                                                   {224.9f, 224},
                                                   {std::numeric_limits<float>::quiet_NaN(), 0},
                                                   {std::numeric_limits<float>::infinity(), 0},
                                                   {-5, 0},
                                                   {1e12f, std::numeric_limits<int>::max()}}) {
    r.totalEnemiesKilled = c.sent;
    EXPECT_EQ(store->ConvertOnlineData("Annie", r, 7).totalEnemiesKilled, c.read) << c.sent;
  }
}

TEST_F(ScoreSyncTest, LoadVelloraScoreFillsAtMostSixSlotsAndDropsTheSets) {
  std::vector<M::gameScoreSetJSON_Vellora> sets;
  for (int i = 0; i < 7; ++i) {
    // Seven sets go to six slots, so the last must be left out without growing PROFILE. The second
    // set, at i = 1, has no calendar.
    auto s = Set("id-" + std::to_string(i), i + 1, i != 1);
    s.display_name = "Kid" + std::to_string(i);
    s.scores_data.Name = "Name" + std::to_string(i);
    sets.push_back(s);
  }
  accounts->SetScores_vellora(sets);
  for (auto& p : store->PROFILE) p = BrusherProfile();  // as the profile screen leaves them
  store->LoadVelloraScore();
  ASSERT_EQ(store->PROFILE.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const BrusherProfile& p = store->PROFILE[static_cast<std::size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_TRUE(p.Alive);
    EXPECT_EQ(p.Name, "Name" + std::to_string(i));
    EXPECT_EQ(p.displayName(), "Kid" + std::to_string(i));
    EXPECT_EQ(p.parseID, "id-" + std::to_string(i));
    EXPECT_EQ(p.Age, 8);
    // The set without a calendar gives identity only.
    EXPECT_EQ(p.level, i == 1 ? 1 : i + 1);
    // This differs from the answer to a post, where a set without a calendar still brings its
    // games and serials. Here slot 1 ends with 0 games, no serials and level 1, although its set
    // says 9 games and level 2.
    EXPECT_EQ(p.Games, i == 1 ? 0 : 9);
    EXPECT_EQ(p.DeviceIDs.empty(), i == 1);
  }
  EXPECT_EQ(store->PROFILE[0].lastBrushDay, Local(2024, 3, 5));
  EXPECT_FALSE(accounts->scores_vellora());

  // The general sets are read the same way and kept.
  std::vector<M::AllProfiles> general(1);
  general[0].display_name = "Dee";
  general[0].scores_data.Name = "Dee";
  general[0].scores_data.brushMonth = std::vector<int>(30, 0);
  general[0].scores_data.level = 4;
  // Two keys that differ only in case. The profile must take 4 from the lower-case one, and the 9
  // is there to expose a mix-up.
  general[0].scores_data.Level = 9;
  accounts->Script("GetScores", Value::Record(general));
  // With nothing to post, SyncAll downloads the scores instead, which is how the scripted general
  // sets get into the cache before LoadScore reads them.
  accounts->SyncAll({});
  Frame();
  store->LoadScore();
  EXPECT_EQ(store->PROFILE[0].Name, "Dee");
  EXPECT_EQ(store->PROFILE[0].level, 4);
  EXPECT_EQ(store->PROFILE[0].lastBrushDay, Local(2014, 10, 1));
  ASSERT_TRUE(accounts->scores_general());
  EXPECT_EQ(accounts->scores_general()->size(), 1u);
}

TEST_F(ScoreSyncTest, SyncAllPostsAliveNamedProfilesInSlotOrder) {
  // Slots 1 and 2 each meet only one of the two conditions, so a check of Alive alone or of the
  // name alone would post three records instead of two.
  store->PROFILE[0] = Fixture();
  store->PROFILE[1].Alive = true;    // no name
  store->PROFILE[2].Name = "Ghost";  // not alive
  store->PROFILE[3] = Fixture();
  store->PROFILE[3].Name = "Ben";
  store->SyncAllProfiles();
  ASSERT_EQ(accounts->requests.size(), 1u);
  EXPECT_EQ(accounts->requests[0].name, "PostAllGameData");
  const auto records = accounts->requests[0].payload.As<std::vector<M::Vellora>>();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Name, "Anna");
  EXPECT_EQ(records[1].Name, "Ben");
  Frame();

  for (auto& p : store->PROFILE) p = BrusherProfile();
  store->SyncAllProfiles();  // none: the cache downloads instead
  ASSERT_EQ(accounts->requests.size(), 2u);
  EXPECT_EQ(accounts->requests[1].name, "GetScores");
}

TEST_F(ScoreSyncTest, SendResultRebuildsAllSlots) {
  // Filled beforehand to show that slots beyond the received sets are cleared and do not keep an
  // old profile.
  store->PROFILE[5] = Fixture();
  std::vector<M::gameScoreSetJSON_Vellora> sets{Set("id-1", 2)};
  sets[0].display_name = "Zed";
  store->gameObject()->SendMessage("SendResult", Value::Record(sets));
  EXPECT_EQ(store->PROFILE[0].displayName(), "Zed");
  EXPECT_EQ(store->PROFILE[0].parseID, "id-1");
  for (int i = 1; i < 6; ++i) EXPECT_FALSE(store->PROFILE[static_cast<std::size_t>(i)].Alive) << i;
  EXPECT_NE(Stored().find("Zed"), std::string::npos);
  store->SendResult(Value(-1));  // ignored
  EXPECT_EQ(store->PROFILE[0].displayName(), "Zed");
}

// The scores post as the family client will send it (the client itself comes with the
// accounts): the body of score sets to "/data/scores" with the log-in token, the answer read
// back into sets and handed to the receiver.
class WireAccounts : public app::GamesAccountStandIn {
 public:
  void PostSingleGameData(const std::string& user, const GameRecord& gameData, GameObject* rObj,
                          const std::string& rFunction) override {
    const std::string url = root + "/data/scores?user_id=" + platform::http::EncodeQueryComponent(user) +
                            "&game_id=" + platform::http::EncodeQueryComponent(gameId);
    auto request =
        platform::http::Request::PostRaw(url, app::ScoreSetsBody({M::PostSet(gameData)}), "application/json");
    request.WithHeader("Auth", tokenValue);
    platform::engine::ObjectRef<GameObject> receiver(rObj);
    // The response arrives after this method has returned. The receiver is therefore held as an
    // ObjectRef and the method name is captured by copy, since the reference parameter may no
    // longer be valid by then.
    platform::http::HttpClient::Default()->Send(
        std::move(request), [receiver, rFunction](const platform::http::Response& response) {
          Value answer(-1);
          if (response.Succeeded() && response.status_code / 100 == 2)
            if (auto sets = app::ReadScoreSets_Vellora(response.Text())) {
              app::FillEmptyNames(*sets);
              answer = Value::Record(std::move(*sets));
            }
          platform::engine::SendMessage(receiver, rFunction, answer);
        });
  }
};

TEST_F(ScoreSyncTest, TheEndOfGamePostReachesTheLocalFamilyBackend) {
  sim::FamilyBackend backend;
  ASSERT_TRUE(backend.Start());
  sim::FamilyAccount account;
  account.email = "parent@example.org";
  account.targetDuration = 150;
  const std::string token = backend.AddAccount(account);
  const std::string userId = backend.AccountByToken(token)->userId;
  // The backend stores the record and answers the account's sets with its id.
  backend.AccountRoute("POST", "/data/scores",
                       [](sim::FamilyAccount& acc, const sim::RecordedRequest& rq, const sim::PathParams&) {
                         // Parsing with exceptions turned off yields a discarded value for bad
                         // text. That is not an array, so it takes the 400 path and does not throw
                         // inside the server's handler.
                         auto sets = nlohmann::ordered_json::parse(rq.body, nullptr, false);
                         if (!sets.is_array()) return sim::FamilyBackend::Fail(400, "Bad body");
                         for (auto& set : sets) {
                           // The id and the score of 900 differ from the posted empty id and 500,
                           // so finding them in the held profile proves that the answer was read
                           // and not just the request sent.
                           set["scores_data"]["_id"] = "backend-id-1";
                           set["scores_data"]["HighScore"] = 900;
                           set["age"] = 7;
                           set["target_duration"] = acc.targetDuration;
                         }
                         return sim::Answer::Json(200, sets);
                       });
  auto wire = std::make_shared<WireAccounts>();
  wire->root = backend.ApiRoot();
  wire->tokenValue = token;
  wire->userId = userId;
  wire->email = "parent@example.org";
  wire->gameId = "vellora";
  app::SetGamesAccounts(wire);
  auto client = std::make_shared<platform::http::HttpClient>();
  platform::http::HttpClient::SetDefault(client);

  PutActive(Fixture());
  BrusherProfile& held = *store->GetActiveProfile();
  // Goes through the level's collaborators and not straight to the store, so the link between the
  // two is tested as well.
  app::LevelParts().sendScore();  // the level's end-of-game post
  // Frame(0.0) lets the main thread deliver the answer without moving game time. Waiting also for
  // no request in flight and an empty dispatcher makes sure no late callback runs after the client
  // and accounts are swapped back.
  const bool answered = testing_support::Eventually([&] {
    Frame(0.0);
    return held.parseID == "backend-id-1" && client->InFlight() == 0 &&
           platform::MainThreadDispatcher::Pending() == 0;
  });
  // The globals are put back before the ASSERT, because a failing ASSERT leaves the test at once
  // and would hand this client and account object to the tests that follow.
  platform::http::HttpClient::SetDefault(nullptr);
  app::SetGamesAccounts(accounts);
  ASSERT_TRUE(answered);

  const auto rq = backend.Server().Last("POST", "/api/v1/data/scores");
  ASSERT_TRUE(rq.has_value());
  EXPECT_EQ(rq->Header("Auth"), token);
  EXPECT_EQ(rq->Header("Content-Type"), "application/json");
  EXPECT_EQ(rq->body.rfind(
                R"([ {"display_name":"Annie","age":0,"target_duration":0,"scores_data":{"Name":"Anna")", 0),
            0u);
  // The answer's set replaced the held profile in place, and "GameData" holds it.
  EXPECT_EQ(held.Score, 900);
  EXPECT_EQ(held.Age, 7);
  // The backend returned the date as it was posted, so this covers the full trip: local midnight
  // to 23:00 universal time on the day before, and back to local midnight.
  EXPECT_EQ(held.lastBrushDay, Local(2024, 3, 5));
  EXPECT_NE(Stored().find("backend-id-1"), std::string::npos);
}

}  // namespace
}  // namespace gamestest
