// The family client's game data requests and the score cache over the local family backend:
// the post body written out by hand, the answers per edition with the target time and the
// name filling, the fetch's query, the cache's fetch and sync by edition, its failures, the
// duplicate rule, and the road from three posted records to the profile screen's sets.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "app/account/regist_manager.h"
#include "app/account/server_data_loader.h"
#include "app/account/start_login.h"
#include "app/games/games_account_seam.h"

namespace accounttest {
namespace {

using app::ServerDataLoader;
using M = app::OVAPI_GameDataModel;
using EState = ServerDataLoader::EState;
using VelloraSets = std::vector<M::gameScoreSetJSON_Vellora>;
using GeneralSets = std::vector<M::AllProfiles>;
using ojson = nlohmann::ordered_json;

// Drives the family client and the ServerDataLoader cache against a local HTTP server and checks
// the request that arrived, the value handed back and the state left behind. SetUp gives one
// account its token and creates the cache. Post and Fetch then call the client directly, while
// GetScore and SyncAll go through the cache, which moves from Loading to Success or Failed. Where
// no answer is scripted, the family backend answers by itself. The edition in force at the call
// decides the game id and the class of the sets. Target time and loading flag are static, so loops
// that check them set them again for each case.
constexpr const char* kScores = "/api/v1/data/scores";

// A laser-game record with a few fields set; everything else at its default.
M::Vellora Record(const std::string& name) {
  // PostedSet spells out these same values as text, so the two must change together; a field set
  // here alone breaks the body comparisons.
  M::Vellora r;
  r.Name = name;
  r.displayName = name;
  r.Region = "DE";
  r.GamesPlayed = 3;
  r.OndaviID = {"OVA100"};
  r.AppBuildNumber = "1.2.3";
  r.brushMonth = std::vector<int>{1, 0};
  r.Image = 1;
  r.level = 2;
  r.reward = {true, false};
  // One and a half is exact in binary, so its text is 1.5 whether it is written as a float or a
  // double; a value like 0.1 could gain digits.
  r.TotalGameTime = 1.5f;
  return r;
}

// The score set the post sends for Record(name), written out key by key.
std::string PostedSet(const std::string& name) {
  // The comparison is on text, so key order and number form count: a plain 0 is an integer field,
  // 0.0 a floating one. The name is pasted in without escaping, so it must hold no quote or
  // backslash.
  return R"({"display_name":")" + name + R"(","age":0,"target_duration":0,"scores_data":{"Name":")" + name +
         R"(","displayName":")" + name +
         R"(","_id":"","Region":"DE","PlayerEmail":"","GamesPlayed":3,"OndaviID":["OVA100"],)"
         R"("AppBuildNumber":"1.2.3","BlackList":[],"BrushingModel":"","brushMonth":[1,0],)"
         R"("checkBrushedTwice":false,"firstBrushToday":"","FriendsList":[],"goodBrushDay":0,"HighScore":0,)"
         R"("Image":1,"InviteCode":"","lastBrushDay":"","lastBrushedTwiceDay":"","lastGoodBrushDay":"",)"
         R"("level":2,"reward":[true,false],"TotalDownTime":0.0,"totalEnemiesKilled":0.0,)"
         R"("TotalGameTime":1.5,"TotalLeftTime":0.0,"TotalRightTime":0.0,"TotalUpTime":0.0,)"
         R"("twiceBrushedDays":0,"userID":"","ValidDownTime":0.0,"ValidLeftTime":0.0,"ValidRightTime":0.0,)"
         R"("ValidUpTime":0.0,"WeeklyHighScore":0}})";
}

class GameDataTest : public AccountEnv {
 protected:
  // The edition is chosen and the backend is running before MakeAccount, because the account's
  // start picks its clients by edition and may send requests at once.
  void SetUp() override {
    AccountEnv::SetUp();
    UseEdition(AppType::VELLORA);
    SetOnline(true);
    StartBackend();
    BuildGlobalUI();
    MakeAccount();
    sim::FamilyAccount family;
    family.email = "parent@example.org";
    family.password = "secret-pw";
    // The 7 is Anna's age. ThreeRecordsGoUpAndComeBack finds it again in the answer to a post
    // whose own sets say age 0, so it must come from this profile.
    family.profiles = {{"Anna", {}, 7}};
    token = backend->AddAccount(family);
    userId = backend->AccountByToken(token)->userId;
    account->SetToken(token);
    account->SetUser_id(userId);
    // Requests sent by the account's own start are allowed to finish and are then cleared, so
    // later counts and Last() see just what the test itself sent.
    ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
    backend->Server().ClearRequests();
    // This first loader becomes ServerDataLoader::m_instance, which is why a second one made later
    // in a test destroys itself.
    cache = GameObject::Create("ServerDataLoader")->AddComponent<ServerDataLoader>();
    Frame(0);
  }
  // Another edition for the rest of the test (the account and its client stay).
  void SwitchEdition(AppType app) {
    // The hook is reset before the next edition is chosen. Nothing else is rebuilt, so a changed
    // request or answer class shows that the client and the cache ask for the edition at the time
    // of the call.
    app::AppStartHook::ResetForTesting();
    UseEdition(app);
  }
  sim::ScriptedHttpServer& Server() { return backend->Server(); }
  void ScriptScores(const char* method, int status, const std::string& body) {
    // The final 1 makes the answer good for one request; the request after it goes to the
    // backend's own handling again.
    Server().Script(method, kScores, sim::Answer::Text(status, body, "application/json"), 1);
  }
  // Posts `records` and waits for the answer.
  Value Post(const std::vector<M::Vellora>& records) {
    // The client answers by sending the message "Got" to the receiver's object. If nothing arrives
    // in time, the text "no answer" is returned, which is neither None, nor -1, nor a list of
    // sets, so a lost answer cannot pass for an expected one.
    Receiver* r = MakeReceiver("Got");
    client->PostAllGameData(userId, records, r->gameObject(), "Got");
    const Value* v = Answer(r);
    return v ? *v : Value("no answer");
  }
  Value Fetch(const std::string& profile = "") {
    Receiver* r = MakeReceiver("Got");
    client->RetrieveGameData(userId, r->gameObject(), "Got", profile);
    const Value* v = Answer(r);
    return v ? *v : Value("no answer");
  }
  // All six arrays get a value, so that finding one empty afterwards proves it was cleared and not
  // merely left unset.
  void FillCache() {
    cache->scores_general = GeneralSets(1);
    cache->scores_vellora = VelloraSets(1);
    cache->scores_harbor.emplace();
    cache->scores_carousel.emplace();
    cache->scores_mosaic.emplace();
    cache->scores_lantern.emplace();
  }
  // An array counts as filled as soon as the optional holds a value, even a list with no sets in
  // it.
  bool CacheEmpty() {
    return !cache->scores_general && !cache->scores_vellora && !cache->scores_harbor &&
           !cache->scores_carousel && !cache->scores_mosaic && !cache->scores_lantern;
  }
  // None also counts as settled, so this is useful only once GetScore or SyncAll has put the state
  // to Loading; before that a wait on it ends at once.
  bool Settled() { return cache->state != EState::Loading; }

  std::string token;
  std::string userId;
  ServerDataLoader* cache = nullptr;
};

TEST_F(GameDataTest, ThePostBodyJoinsOneSetPerRecord) {
  // A harbour record is carried into the laser game's record by its keys of the same name.
  M::VelloraHarbor harbour;
  // The fields shared with Record get the same values, so the expected text can start from
  // PostedSet and needs changes only where the two records differ.
  harbour.Name = "Cleo";
  harbour.displayName = "Cleo";
  harbour.Region = "DE";
  harbour.GamesPlayed = 3;
  harbour.OndaviID = {"OVA100"};
  harbour.AppBuildNumber = "1.2.3";
  harbour.twiceBrushedDays = 4;
  harbour.reward = {1, 0};
  std::string carried = PostedSet("Cleo");
  // Replaces the first place where the text a occurs. If a is not there, find gives npos and
  // replace throws, so a change to PostedSet that these edits no longer fit fails loudly.
  const auto from = [&](const std::string& a, const std::string& b) {
    carried.replace(carried.find(a), a.size(), b);
  };
  // The harbour record leaves this list unset, so the carried record has an empty one and not
  // Record's 1 and 0.
  from(R"("brushMonth":[1,0])", R"("brushMonth":[])");
  from(R"("Image":1)", R"("Image":0)");
  from(R"("level":2)", R"("level":0)");
  from(R"("checkBrushedTwice":false)", R"("checkBrushedTwice":true)");  // the harbour's default
  from(R"("reward":[true,false])", R"("reward":[false,false])");  // ints where flags go: the places kept
  from(R"("TotalGameTime":1.5)", R"("TotalGameTime":0.0)");
  from(R"("twiceBrushedDays":0)", R"("twiceBrushedDays":4)");

  struct Case {
    std::vector<OndaviAPIHandler::GameRecord> records;
    std::string body;
  };
  // Sets are joined by " , " between "[ " and " ]". With no records the two ends meet, which gives
  // the two spaces in "[  ]".
  const std::vector<Case> cases = {
      {{}, "[  ]"},
      {{Record("Anna")}, "[ " + PostedSet("Anna") + " ]"},
      {{Record("Anna"), Record("Ben"), harbour},
       "[ " + PostedSet("Anna") + " , " + PostedSet("Ben") + " , " + carried + " ]"},
  };
  for (const Case& c : cases) {
    // The body is checked twice: as built by the static function, and below as the server received
    // it, so a change made on the way would show too.
    EXPECT_EQ(OndaviAPIHandler::GameDataBody(c.records), c.body);
    Server().ClearRequests();
    Receiver* r = MakeReceiver("Got");
    client->PostAllGameData(userId, c.records, r->gameObject(), "Got");
    ASSERT_NE(Answer(r), nullptr);
    auto sent = Server().Last("POST", kScores);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->body, c.body);
    EXPECT_EQ(sent->rawQuery, "user_id=" + userId + "&game_id=Vellora");
    EXPECT_EQ(sent->Header("Auth"), token);
    EXPECT_EQ(sent->Header("Content-Type"), "application/json");
  }
  // The single post is the post of one.
  Server().ClearRequests();
  Receiver* r = MakeReceiver("Got");
  client->PostSingleGameData(userId, Record("Anna"), r->gameObject(), "Got");
  ASSERT_NE(Answer(r), nullptr);
  EXPECT_EQ(Server().Last("POST", kScores)->body, "[ " + PostedSet("Anna") + " ]");
}

TEST_F(GameDataTest, TheGrownUpAppSendsNoSetsAndAnswersNull) {
  SwitchEdition(AppType::GROWNUPAPP);
  // Two records go in, so the empty list in the body shows that the edition drops them, not that
  // there was nothing to send.
  const Value v = Post({Record("Anna"), Record("Ben")});
  // None differs from the -1 of a failed request: the post went through and simply has no sets to
  // hand over.
  EXPECT_TRUE(v.IsNone());
  EXPECT_EQ(Server().Last("POST", kScores)->body, "[  ]");
  EXPECT_EQ(Server().Last("POST", kScores)->Query("game_id"), "GrownUpApp");
}

TEST_F(GameDataTest, ThePostsAnswerSetsTheTargetTimeAndFillsNames) {
  struct Case {
    const char* name;
    std::string body;
    int sets;      // -1: the int -1 is answered
    int playTime;  // after the answer; Relativify(180) ran before
    // In these rows the multiplier is the play time over 120: 180 gives 1.5 and 150 gives 1.25.
    float multiplier;
  };
  // A target of 0 or a missing one leaves the time as it was. One entry that is not an object
  // spoils the whole list, and such a body answers -1 even though the status is 200.
  const std::vector<Case> cases = {
      {"empty", "[]", 0, 180, 1.5f},
      {"150", R"([{"display_name":"Anna","target_duration":150,"scores_data":{}}])", 1, 150, 1.25f},
      {"0", R"([{"display_name":"Anna","target_duration":0,"scores_data":{}}])", 1, 180, 1.5f},
      {"missing", R"([{"display_name":"Anna","scores_data":{}}])", 1, 180, 1.5f},
      {"only the first counts",
       R"([{"display_name":"A","target_duration":0},{"display_name":"B","target_duration":200}])", 2, 180,
       1.5f},
      {"an object", R"({"display_name":"Anna"})", -1, 180, 1.5f},
      {"not all sets", R"([{"display_name":"Anna"}, 3])", -1, 180, 1.5f},
      {"html", "<html></html>", -1, 180, 1.5f},
  };
  for (const Case& c : cases) {
    // Set again on each pass, because the row with 150 changes the target time and the next row
    // would otherwise start from 150.
    app::Chronos::Relativify(180);
    ScriptScores("POST", 200, c.body);
    const Value v = Post({Record("Anna")});
    if (c.sets < 0) {
      EXPECT_EQ(v.As<int>(0), -1) << c.name;
    } else {
      const auto* sets = v.TryAs<VelloraSets>();
      ASSERT_NE(sets, nullptr) << c.name;
      EXPECT_EQ(static_cast<int>(sets->size()), c.sets) << c.name;
    }
    EXPECT_EQ(app::Chronos::playTime(), c.playTime) << c.name;
    EXPECT_FLOAT_EQ(app::Chronos::relativityMultiplier(), c.multiplier) << c.name;
  }
  // The last pass called Relativify(180) and its bad body changed nothing, so 180 is also what the
  // preferences hold.
  EXPECT_EQ(PlayerPrefs::GetInt(app::Chronos::kPrefKey), 180);

  // Names: empty ones take the display name, set ones stay.
  ScriptScores("POST", 200,
               R"([{"display_name":"Anna","scores_data":{"Name":"","displayName":""}},)"
               R"({"display_name":"Ben","scores_data":{"Name":"Benjamin"}}])");
  const Value v = Post({Record("Anna")});
  const auto* sets = v.TryAs<VelloraSets>();
  ASSERT_TRUE(sets && sets->size() == 2);
  EXPECT_EQ((*sets)[0].scores_data.Name, "Anna");
  EXPECT_EQ((*sets)[0].scores_data.displayName, "Anna");
  // Name and displayName are filled separately: Ben's set brings its own Name and keeps it, while
  // its absent displayName takes "Ben".
  EXPECT_EQ((*sets)[1].scores_data.Name, "Benjamin");
  EXPECT_EQ((*sets)[1].scores_data.displayName, "Ben");

  // The other statuses as for every request of the client.
  ScriptScores("POST", 503, "down");
  // An empty list of records still makes a request, otherwise the scripted 503 could not be met. A
  // server error comes back as the plain int -1.
  EXPECT_EQ(Post({}).As<int>(0), -1);
  Server().Script("POST", kScores, sim::FamilyBackend::Fail(404, "No game"), 1);
  const Value fail = Post({});
  // A 404 that carries a failure record is passed on as that record, so the caller can read the
  // reason; this is the difference from the 503 above.
  ASSERT_TRUE(fail.Is<OndaviAPIHandler::responseFailJSON>());
  EXPECT_EQ(fail.As<OndaviAPIHandler::responseFailJSON>().reason, "No game");
}

TEST_F(GameDataTest, EveryEditionPostsAndReadsItsOwnSetClass) {
  // The same body serves all the editions, so the class found in the answer depends on the edition
  // alone.
  const std::string body = R"([{"display_name":"Anna","target_duration":150,"scores_data":{"Name":"Anna"}}])";
  struct Case {
    AppType app;
    const char* gameId;
    bool (*holdsSets)(const Value&);
  };
  // The family app must stay last, because the checks after the loop read the last POST. Its game
  // id is "MiniGames", which does not follow the pattern of the others.
  const std::vector<Case> cases = {
      {AppType::LANTERN, "VelloraLantern",
       [](const Value& v) { return v.Is<std::vector<M::gameScoreSetJSON_VelloraLantern>>(); }},
      {AppType::HARBOR, "VelloraHarbor",
       [](const Value& v) { return v.Is<std::vector<M::gameScoreSetJSON_VelloraHarbor>>(); }},
      {AppType::MOSAIC, "VelloraMosaic",
       [](const Value& v) { return v.Is<std::vector<M::gameScoreSetJSON_VelloraMosaic>>(); }},
      {AppType::CAROUSEL, "VelloraCarousel",
       [](const Value& v) { return v.Is<std::vector<M::gameScoreSetJSON_VelloraCarousel>>(); }},
      {AppType::ONDAVIAPP, "MiniGames",
       [](const Value& v) { return v.Is<std::vector<M::gameScoreSetJSON_OndaviApp>>(); }},
  };
  for (const Case& c : cases) {
    SwitchEdition(c.app);
    ScriptScores("POST", 200, body);
    const Value v = Post({Record("Anna")});
    EXPECT_TRUE(c.holdsSets(v)) << c.gameId;
    EXPECT_EQ(Server().Last("POST", kScores)->Query("game_id"), c.gameId);
  }
  // The family app's record in its set.
  EXPECT_NE(Server().Last("POST", kScores)->body.find(R"("scores_data":{"Name":"Anna","displayName":"Anna")"),
            std::string::npos);
  // The laser-game record has no avatarIndex, so this key at its default of 0 shows that the
  // record was turned into the family app's own class before sending.
  EXPECT_NE(Server().Last("POST", kScores)->body.find(R"("avatarIndex":0)"), std::string::npos);
}

TEST_F(GameDataTest, TheFetchQueryNamesTheProfileOnlyWhenGiven) {
  Fetch();
  EXPECT_EQ(Server().Last("GET", kScores)->rawQuery, "user_id=" + userId + "&game_id=Vellora");
  Fetch("Anna");
  // The raw query is compared as text, so the place of profile_name between the two other keys is
  // part of the expectation.
  EXPECT_EQ(Server().Last("GET", kScores)->rawQuery,
            "user_id=" + userId + "&profile_name=Anna&game_id=Vellora");
  EXPECT_EQ(Server().Last("GET", kScores)->Header("Auth"), token);
}

TEST_F(GameDataTest, TheFetchAnswersSetsOnlyInTheFamilyAppAndTheLaserGame) {
  // The empty Name is there to show that RetrieveGameData leaves names as they came, unlike the
  // answer to a post, which fills them from display_name.
  const std::string body = R"([{"display_name":"Anna","target_duration":150,"scores_data":{"Name":""}}])";
  struct Case {
    AppType app;
    const char* want;  // "ondavi", "vellora", "null"
    int playTime;
  };
  // The body asks for 150, yet only the family app's fetch takes it over; the laser game gets its
  // sets but keeps 180, and the other editions answer null.
  const std::vector<Case> cases = {
      {AppType::ONDAVIAPP, "ondavi", 150}, {AppType::VELLORA, "vellora", 180},
      {AppType::LANTERN, "null", 180},     {AppType::HARBOR, "null", 180},
      {AppType::MOSAIC, "null", 180},      {AppType::CAROUSEL, "null", 180},
      {AppType::GROWNUPAPP, "null", 180},
  };
  for (const Case& c : cases) {
    SwitchEdition(c.app);
    app::Chronos::Relativify(180);
    ScriptScores("GET", 200, body);
    const Value v = Fetch();
    // The mark stays "?" when the value is neither null nor one of the two lists, so a -1 fails
    // the comparison; "bad" means the right class with a wrong count or a filled name.
    std::string got = "?";
    if (v.IsNone()) got = "null";
    if (const auto* s = v.TryAs<std::vector<M::gameScoreSetJSON_OndaviApp>>())
      got = s->size() == 1 && s->front().scores_data.Name.empty() ? "ondavi" : "bad";
    if (const auto* s = v.TryAs<VelloraSets>())
      got = s->size() == 1 && s->front().scores_data.Name.empty() ? "vellora" : "bad";
    EXPECT_EQ(got, c.want) << static_cast<int>(c.app);
    EXPECT_EQ(app::Chronos::playTime(), c.playTime) << static_cast<int>(c.app);
  }
  // A body that is no list of sets answers -1; offline nothing is sent.
  SwitchEdition(AppType::VELLORA);
  ScriptScores("GET", 200, "{}");
  EXPECT_EQ(Fetch().As<int>(0), -1);
  SetOnline(false);
  Server().ClearRequests();
  EXPECT_EQ(Fetch().As<int>(0), -1);
  EXPECT_EQ(Post({Record("Anna")}).As<int>(0), -1);
  // One more frame gives a request that had merely been queued the chance to go out before the
  // count is read.
  Frame(0);
  EXPECT_EQ(Server().RequestCount(), 0u);
}

TEST_F(GameDataTest, TheCacheFetchesIntoItsEditionsArray) {
  const std::string body =
      R"([{"display_name":"Anna","age":7,"target_duration":150,"scores_data":{"Name":"","displayName":"","avatarIndex":2}}])";
  struct Case {
    AppType app;
    const char* array;  // the one array that is set afterwards
  };
  // Four editions share the general array, the laser game among them; only the harbour and the
  // carousel editions fill one of their own.
  const std::vector<Case> cases = {
      {AppType::VELLORA, "general"},   {AppType::LANTERN, "general"}, {AppType::MOSAIC, "general"},
      {AppType::ONDAVIAPP, "general"}, {AppType::HARBOR, "harbor"},   {AppType::CAROUSEL, "carousel"},
  };
  for (const Case& c : cases) {
    SwitchEdition(c.app);
    // The body names 150, so 180 afterwards shows that the cache's fetch leaves the target time
    // alone even in the family app, where the client's own RetrieveGameData sets it.
    app::Chronos::Relativify(180);
    // With old values in all the arrays, the checks below also prove that a fetch clears what an
    // earlier one or a sync left behind.
    FillCache();
    ScriptScores("GET", 200, body);
    cache->GetScore();
    // Loading is set inside GetScore itself, before a frame has run, so a caller can wait on the
    // state straight after the call.
    EXPECT_EQ(cache->state, EState::Loading);
    EXPECT_TRUE(app::GlobalUIController::isLoading);
    ASSERT_TRUE(Until([&] { return Settled(); }));
    EXPECT_EQ(cache->state, EState::Success) << c.array;
    EXPECT_FALSE(app::GlobalUIController::isLoading);
    EXPECT_FALSE(cache->scores_vellora);
    EXPECT_EQ(cache->scores_general.has_value(), std::string(c.array) == "general") << c.array;
    EXPECT_EQ(cache->scores_harbor.has_value(), std::string(c.array) == "harbor") << c.array;
    EXPECT_EQ(cache->scores_carousel.has_value(), std::string(c.array) == "carousel") << c.array;
    EXPECT_EQ(app::Chronos::playTime(), 180);  // the fetch never sets the target time
  }
  // The general record keeps its keys; empty names take the display name.
  SwitchEdition(AppType::VELLORA);
  ScriptScores("GET", 200, body);
  cache->GetScore();
  ASSERT_TRUE(Until([&] { return Settled(); }));
  ASSERT_TRUE(cache->scores_general && cache->scores_general->size() == 1);
  const M::AllProfiles& set = cache->scores_general->front();
  // The body's Name is empty, so this text comes from display_name: the cache fills names after a
  // fetch.
  EXPECT_EQ(set.scores_data.Name, "Anna");
  EXPECT_EQ(set.scores_data.displayName, "Anna");
  EXPECT_EQ(set.scores_data.avatarIndex, 2);
  EXPECT_EQ(set.age, 7);
  const auto sent = Server().Last("GET", kScores);
  EXPECT_EQ(sent->rawQuery, "user_id=" + userId + "&game_id=Vellora");
  EXPECT_EQ(sent->Header("Auth"), token);
}

TEST_F(GameDataTest, AFailedFetchEndsFailedWithTheLayerHidden) {
  struct Case {
    const char* name;
    sim::Answer answer;
  };
  // The rows cover a failing server, a lost connection, a refused token, and bodies that arrive
  // with status 200 but hold no list of sets. The object with an "array" key is refused although
  // the value under that key is a list.
  const std::vector<Case> cases = {
      {"500", sim::Answer::ServerError()},
      {"dropped", sim::Answer::Drop()},
      {"rejected token", sim::FamilyBackend::Fail(401, "Unauthorised")},
      {"not a list", sim::Answer::Text(200, R"({"array": []})", "application/json")},
      {"not sets", sim::Answer::Text(200, "[1, 2]", "application/json")},
      {"html", sim::Answer::Html(200)},
  };
  for (const Case& c : cases) {
    Server().Script("GET", kScores, c.answer, 1);
    cache->GetScore();
    ASSERT_TRUE(Until([&] { return Settled(); })) << c.name;
    EXPECT_EQ(cache->state, EState::Failed) << c.name;
    EXPECT_FALSE(app::GlobalUIController::isLoading) << c.name;
    EXPECT_TRUE(CacheEmpty()) << c.name;
  }
  // The fetch reads no failure record: no log-out alert, the account stays.
  Frame(0);
  // A sync behaves differently: there a refused token raises the alert and the state stays at
  // Loading, as AWithheldRejectedTokenLeavesTheSyncLoading shows.
  EXPECT_FALSE(AlertShown());
  EXPECT_EQ(account->token(), token);
}

TEST_F(GameDataTest, SyncAllClearsTheCacheThenPostsFetchesOrStops) {
  struct Case {
    const char* name;
    bool online;
    EState before;
    // No value and an empty list mean different things: no value just clears the cache, while an
    // empty list clears it and turns the sync into a fetch.
    std::optional<std::vector<M::Vellora>> records;
    const char* request;  // "POST", "GET" or "" for none
    EState after;
    bool layerAfterCall;
  };
  // The cache is cleared even where nothing is sent, so a call during Loading still drops the old
  // sets but leaves the state alone. Offline, the state becomes Failed and the layer is not
  // touched: a shown one stays shown.
  const std::vector<Case> cases = {
      {"null", true, EState::None, std::nullopt, "", EState::None, false},
      {"while loading", true, EState::Loading, std::vector<M::Vellora>{Record("Anna")}, "", EState::Loading,
       false},
      {"offline", false, EState::None, std::vector<M::Vellora>{Record("Anna")}, "", EState::Failed, false},
      {"offline, layer shown", false, EState::Success, std::vector<M::Vellora>{}, "", EState::Failed, true},
      {"empty", true, EState::Failed, std::vector<M::Vellora>{}, "GET", EState::Loading, true},
      {"records", true, EState::Success, std::vector<M::Vellora>{Record("Anna")}, "POST", EState::Loading,
       true},
  };
  for (const Case& c : cases) {
    SetOnline(c.online);
    app::GlobalUIController::isLoading = std::string(c.name) == "offline, layer shown";
    Server().ClearRequests();
    FillCache();
    cache->state = c.before;
    if (c.records)
      cache->SyncAll(*c.records);
    else
      cache->SyncAll(std::nullopt);
    // The post's first look at its answer is inside the call: a loopback answer that was
    // already there may have settled the sync.
    const bool maySettle = std::string(c.request) == "POST" && cache->state == EState::Success;
    // If the answer already came during the call, the cache is filled and the layer hidden, so the
    // checks for the time just after the call do not apply.
    if (!maySettle) {
      EXPECT_TRUE(CacheEmpty()) << c.name;
      EXPECT_EQ(cache->state, c.after) << c.name;
      EXPECT_EQ(app::GlobalUIController::isLoading, c.layerAfterCall) << c.name;
    }
    // True when the request name is not the empty text, that is, when this row expects something
    // to be sent.
    if (*c.request) {
      ASSERT_TRUE(Until([&] { return Settled(); })) << c.name;
      EXPECT_EQ(cache->state, EState::Success) << c.name;
      EXPECT_FALSE(app::GlobalUIController::isLoading) << c.name;
      EXPECT_EQ(Server().Requests(c.request, kScores).size(), 1u) << c.name;
      // In the laser game the sync keeps its answer as laser-game sets, the fetch as general ones.
      EXPECT_EQ(cache->scores_vellora.has_value(), std::string(c.request) == "POST") << c.name;
      EXPECT_EQ(cache->scores_general.has_value(), std::string(c.request) == "GET") << c.name;
    } else {
      // A few frames pass before counting, so that a request put off to a later frame would be
      // noticed.
      for (int i = 0; i < 3; ++i) Frame(0);
      EXPECT_EQ(Server().RequestCount(), 0u) << c.name;
    }
    // The row that starts in Loading ends there, and one offline row leaves the layer shown, so
    // both are put back by hand.
    cache->state = EState::None;
    app::GlobalUIController::HideLoadingLayer();
  }
}

TEST_F(GameDataTest, ASyncAnswerThatIsNoSetListFails) {
  struct Case {
    const char* name;
    Value answer;
  };
  // The last row has a proper list but of the wrong class: in the laser game the sync accepts
  // laser-game sets and fails on general ones.
  const std::vector<Case> cases = {
      {"-1", Value(-1)},
      {"-2", Value(-2)},
      {"null", Value()},
      {"failure record", Value::Record(OndaviAPIHandler::responseFailJSON{"No game"})},
      {"general sets in the laser game", Value::Record(GeneralSets(1))},
  };
  for (const Case& c : cases) {
    // State and layer are put as a running sync leaves them, so the message alone has to end the
    // sync and hide the layer.
    cache->state = EState::Loading;
    app::GlobalUIController::ShowLoadingLayer(true);
    cache->gameObject()->SendMessage("SyncAllResult", c.answer);
    EXPECT_EQ(cache->state, EState::Failed) << c.name;
    EXPECT_FALSE(app::GlobalUIController::isLoading) << c.name;
    EXPECT_FALSE(cache->scores_vellora) << c.name;
  }
  // A bad body on the post reaches the cache as -1.
  ScriptScores("POST", 200, "[3]");
  cache->state = EState::None;
  cache->SyncAll(std::vector<M::Vellora>{Record("Anna")});
  ASSERT_TRUE(Until([&] { return Settled(); }));
  EXPECT_EQ(cache->state, EState::Failed);
  EXPECT_FALSE(app::GlobalUIController::isLoading);
}

TEST_F(GameDataTest, AWithheldRejectedTokenLeavesTheSyncLoading) {
  // The account still holds the old token, so the sync goes out as usual and the refusal comes
  // from the server.
  backend->RevokeToken(userId);
  cache->SyncAll(std::vector<M::Vellora>{Record("Anna")});
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  for (int i = 0; i < 5; ++i) Frame(0.1);
  // The client shows the alert and keeps the answer back, so SyncAllResult does not run and
  // nothing moves the state on, even after half a second of frames.
  EXPECT_EQ(cache->state, EState::Loading);
  EXPECT_TRUE(app::GlobalUIController::isLoading);
  // A further sync waits for the one still loading.
  Server().ClearRequests();
  cache->SyncAll(std::vector<M::Vellora>{Record("Anna")});
  Frame(0);
  EXPECT_EQ(Server().RequestCount(), 0u);
}

TEST_F(GameDataTest, TheFamilyAppsSyncAnswerIsKeptAsGeneralSets) {
  SwitchEdition(AppType::ONDAVIAPP);
  ScriptScores("POST", 200, R"([{"display_name":"Anna","scores_data":{"avatarIndex":4,"highScores":[9]}}])");
  cache->SyncAll(std::vector<M::Vellora>{Record("Anna")});
  ASSERT_TRUE(Until([&] { return Settled(); }));
  EXPECT_EQ(cache->state, EState::Success);
  ASSERT_TRUE(cache->scores_general && cache->scores_general->size() == 1);
  const M::Full& record = cache->scores_general->front().scores_data;
  EXPECT_EQ(record.avatarIndex, 4);
  EXPECT_EQ(record.highScores, std::vector<int>{9});
  // The scripted record has no Name, so it was filled from display_name here as well.
  EXPECT_EQ(record.Name, "Anna");
}

TEST_F(GameDataTest, ASecondCacheDestroysItselfUnlessAResetRuns) {
  GameObject* other = GameObject::Create("Second Loader");
  other->AddComponent<ServerDataLoader>();
  EXPECT_EQ(ServerDataLoader::m_instance, cache);
  // The duplicate is only marked at this point; the frame below carries the destruction out.
  EXPECT_TRUE(other->DestroyPending());
  EXPECT_TRUE(Logged("Duplicate Second Loader has been deleted!"));
  Frame(0);

  // The flag is read while the component is being added, so it is set just around that call. Left
  // on, it would let later loaders replace the instance too.
  app::AppStartHook::forceReset = true;
  auto* third = GameObject::Create("Third Loader")->AddComponent<ServerDataLoader>();
  app::AppStartHook::forceReset = false;
  // From here on the fixture's cache pointer no longer names the current instance.
  EXPECT_EQ(ServerDataLoader::m_instance, third);
  EXPECT_FALSE(third->gameObject()->DestroyPending());
  // The cache stays across scene loads.
  engine->RegisterScene(7, "Other", [] {});
  ASSERT_TRUE(engine->LoadScene(7));
  Frame(0);
  EXPECT_EQ(ServerDataLoader::m_instance, third);
}

TEST_F(GameDataTest, TheByteRequestRunsOneCallbackForTheFinishedRequest) {
  Server().Script("POST", "/api/v1/data/bytes", sim::Answer::Text(201, "kept"), 1);
  Server().Script("GET", "/api/v1/data/bytes", sim::FamilyBackend::Fail(404, "gone"), 1);
  std::vector<std::string> got;
  // Both callbacks write to the local list by reference, so each request has to finish before the
  // test returns.
  auto ok = [&](const platform::http::Response& r) { got.push_back("ok:" + r.Text()); };
  auto failed = [&](const platform::http::Response& r) {
    got.push_back("failed:" + std::to_string(r.status_code));
  };
  M::gameScoreSetJSON_Vellora set;
  set.display_name = "Anna";
  set.age = 7;
  const auto bytes = ServerDataLoader::GetDataFromJson(set);
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end())
                  .starts_with(R"({"display_name":"Anna","age":7,"target_duration":0,)"));
  // With bytes the call is a POST, without them a GET. A 201 counts as success, so the first
  // callback runs and gets the text "kept".
  cache->wwwDataCall(backend->ApiRoot() + "/data/bytes", bytes, {{"Content-Type", "application/json"}}, ok,
                     failed);
  ASSERT_TRUE(Until([&] { return got.size() == 1; }));
  cache->wwwDataCall(backend->ApiRoot() + "/data/bytes", std::nullopt, {}, ok, failed);
  ASSERT_TRUE(Until([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::string>{"ok:kept", "failed:404"}));
  EXPECT_EQ(Server().Last("POST", "/api/v1/data/bytes")->body, std::string(bytes.begin(), bytes.end()));
  cache->wwwDataCall(backend->ApiRoot() + "/data/bytes", std::nullopt, {}, nullptr, nullptr);  // skipped
  ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
  EXPECT_EQ(got.size(), 2u);
}

TEST_F(GameDataTest, TheLogInPagesResultPopupFetchesThroughTheCache) {
  auto games = std::make_shared<app::GamesAccountStandIn>();
  app::SetGamesAccounts(games);
  auto* page = GameObject::Create("UserLogin")->AddComponent<app::RegistManager>();
  // The case is set by hand and the popup's function called directly, so no log-in or tap is
  // needed to reach the fetch.
  page->popupCase = 1;
  page->PopupFunction();
  EXPECT_EQ(cache->state, EState::Loading);
  ASSERT_TRUE(Until([&] { return Settled(); }));
  EXPECT_EQ(cache->state, EState::Success);
  EXPECT_EQ(Server().Requests("GET", kScores).size(), 1u);
  EXPECT_EQ(games->Count("GetScores"), 0);
  app::StartLogin::ResetForTesting();
}

// Over the local backend: three records posted through the games' seam, read back by the
// fetch, and the sync of all profiles kept as laser-game sets for the profile screen.
TEST_F(GameDataTest, ThreeRecordsGoUpAndComeBack) {
  app::InstallAccountIntoGames();
  app::GamesAccountSeam& games = app::GamesAccounts();
  // The posted sets carry a target of 0, so the 150 seen below can only come from the account on
  // the backend.
  backend->EditAccount(userId, [](sim::FamilyAccount& a) { a.targetDuration = 150; });
  Receiver* r = MakeReceiver("SingleSyncResult");
  games.PostAllGameData(userId, {Record("Anna"), Record("Ben"), Record("Cleo")}, r->gameObject(),
                        "SingleSyncResult");
  ASSERT_NE(Answer(r), nullptr);
  const auto* posted = r->got[0].TryAs<VelloraSets>();
  ASSERT_TRUE(posted && posted->size() == 3);
  EXPECT_EQ(app::Chronos::playTime(), 150);
  EXPECT_EQ((*posted)[0].age, 7);  // Anna's profile age

  games.GetScore();
  EXPECT_EQ(games.serverState(), app::gseam::ServerDataState::Loading);
  ASSERT_TRUE(Until([&] { return games.serverState() != app::gseam::ServerDataState::Loading; }));
  EXPECT_EQ(games.serverState(), app::gseam::ServerDataState::Success);
  auto general = games.scores_general();
  ASSERT_TRUE(general && general->size() == 3);
  // Only Anna was set up as a profile. Ben and Cleo are known from the post alone and still come
  // back, in the order in which they were posted.
  EXPECT_EQ((*general)[2].scores_data.Name, "Cleo");
  EXPECT_EQ((*general)[1].scores_data.level, 2);
  EXPECT_EQ((*general)[0].scores_data.brushMonth, (std::vector<int>{1, 0}));
  // In the laser game a fetch fills the general array and a sync the laser-game one, so this stays
  // empty until the sync below.
  EXPECT_FALSE(games.scores_vellora());

  // Ben plays again: the sync replaces his set and keeps all three as laser-game sets.
  M::Vellora ben = Record("Ben");
  ben.level = 5;
  games.SetServerState(app::gseam::ServerDataState::None);
  games.SyncAll({Record("Anna"), ben, Record("Cleo")});
  ASSERT_TRUE(Until([&] { return games.serverState() == app::gseam::ServerDataState::Success; }));
  auto vellora = games.scores_vellora();
  ASSERT_TRUE(vellora && vellora->size() == 3);
  EXPECT_EQ((*vellora)[1].scores_data.level, 5);
  EXPECT_EQ((*vellora)[1].target_duration, 150);
  // The sync cleared the general sets left by the fetch and did not refill them.
  EXPECT_FALSE(games.scores_general());
  // Writing through the seam empties the cache's own array, so the two share one store.
  games.SetScores_vellora(std::nullopt);
  EXPECT_FALSE(cache->scores_vellora);
}

}  // namespace
}  // namespace accounttest
