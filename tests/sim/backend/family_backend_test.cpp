/*
 * Sends account, profile, score and host-level requests to a simulated family server, then checks
 * both the replies and the state the server holds. The fixture creates account u1 and keeps its
 * token, which the helpers put into the Auth header of calls below the REST root. Requests to the
 * bare host, such as password reset or heartbeat, go through the client directly and carry no
 * token. Within a test the steps build on each other: renames, deletions, revoked tokens and
 * posted scores change what later requests must return. Scripts and added routes can replace the
 * built-in answers.
 */
#include "sim/backend/family_backend.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

namespace {

using nlohmann::json;
using sim::FamilyAccount;
using sim::FamilyBackend;

class FamilyBackendTest : public ::testing::Test {
 protected:
  // The account is added before the server starts, and AddAccount already hands out a valid token,
  // so tests can make account calls without logging in. The data includes plain variants on
  // purpose-built edges: a brush with an empty colour, and a profile with no ids and age 0.
  void SetUp() override {
    FamilyAccount a;
    a.userId = "u1";
    a.email = "parent@x.de";
    a.password = "secret1";
    a.firstName = "Pat";
    a.targetDuration = 150;
    a.agreedToTermsOn = "2024-05-06T07:08:09";
    a.brushes = {{"OVA1", "Blue", "0000FF"}, {"ova2", "Red", ""}};
    a.profiles = {{"Anna", {"offline-OVA1"}, 6}, {"Ben", {}, 0}};
    token_ = server_.AddAccount(a);
    ASSERT_TRUE(server_.Start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_.Port());
    client_->set_url_encode(false);  // paths and queries go out as written
  }

  // The token goes into the header bare, with no scheme word. An empty token still sends the
  // header, with an empty value.
  httplib::Result Get(const std::string& apiPath, const std::string& token) {
    return client_->Get((FamilyBackend::kRestRoot + apiPath).c_str(), {{"Auth", token}});
  }
  httplib::Result Post(const std::string& apiPath, const std::string& token, const std::string& body) {
    return client_->Post((FamilyBackend::kRestRoot + apiPath).c_str(), {{"Auth", token}}, body,
                         "application/json");
  }
  httplib::Result Delete(const std::string& apiPath, const std::string& token) {
    return client_->Delete((FamilyBackend::kRestRoot + apiPath).c_str(), {{"Auth", token}});
  }
  static std::vector<std::string> Names(const std::string& profileList) {
    std::vector<std::string> out;
    // The parsed document needs a name of its own: looping over a member of a temporary would
    // leave the loop reading freed memory. Because it is const, operator[] can't insert a missing
    // key, so the reply must contain "profiles".
    const json list = json::parse(profileList);
    for (const auto& p : list["profiles"]) out.push_back(p["name"]);
    return out;
  }

  FamilyBackend server_;
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(FamilyBackendTest, AccountRoad) {
  EXPECT_EQ(server_.ApiRoot(), "http://127.0.0.1:" + std::to_string(server_.Port()) + "/api/v1");

  auto login =
      Post("/account/login?game_name=MiniGames", "", R"({"username":"Parent@X.de","password":"secret1"})");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200);
  EXPECT_EQ(json::parse(login->body)["token"], token_);

  auto info = Get("/account/info?user_id=u1&game_name=MiniGames", token_);
  ASSERT_TRUE(info);
  ASSERT_EQ(info->status, 200);
  // The record's keys in the backend's order, the target time under its own spelling.
  EXPECT_EQ(info->body.substr(0, 10), R"({"token":")");
  // Key order can be checked in the raw text only, because nlohmann's default json sorts keys when
  // it parses.
  auto record = json::parse(info->body);
  EXPECT_EQ(record["user_id"], "u1");
  // Replies spell this key targed_duration, while the updates below send target_duration. A client
  // has to use both spellings.
  EXPECT_EQ(record["targed_duration"], 150);
  EXPECT_EQ(record["agreed_to_terms_on"], "2024-05-06T07:08:09");
  ASSERT_EQ(record["named_ondavis"].size(), 2u);
  EXPECT_EQ(record["named_ondavis"][0],
            json({{"ondavi_id", "OVA1"}, {"name", "Blue"}, {"colour", "0000FF"}}));

  auto profiles = Get("/account/profiles?user_id=u1", token_);
  ASSERT_TRUE(profiles);
  EXPECT_EQ(
      json::parse(profiles->body),
      json::parse(
          R"({"profiles":[{"name":"Anna","profile_ids":["offline-OVA1"]},{"name":"Ben","profile_ids":[]}]})"));

  // The full update replaces the named brushes; the target-time update answers the exact text.
  auto update = Post("/account/info?user_id=u1", token_,
                     R"({"has_agreed_to_terms":false,"has_agreed_to_marketing":false,"target_duration":120,)"
                     R"("named_ondavis":[{"ondavi_id":"OVA1","name":"Desk","colour":"FF0000FF"}]})");
  // One brush was sent where two were stored, so OVA1 takes its new name and colour at index 0.
  // The eight-digit colour comes back as written.
  ASSERT_TRUE(update);
  auto updated = json::parse(update->body);
  EXPECT_EQ(updated["named_ondavis"][0]["colour"], "FF0000FF");
  EXPECT_EQ(updated["targed_duration"], 120);
  // The update said has_agreed_to_terms false, yet the earlier date of agreement stays.
  EXPECT_EQ(updated["agreed_to_terms_on"], "2024-05-06T07:08:09");
  // A body with just the target time gets a short confirmation instead of the record. It is
  // compared as raw text, so the space after the colon counts.
  auto target = Post("/account/info?user_id=u1", token_, R"({"target_duration":180})");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->body, R"({"response": "success"})");
  EXPECT_EQ(server_.Account("u1")->targetDuration, 180);

  // Renaming through previous names, then moving a brush id to another profile.
  auto renamed = Post("/account/profiles/Mia?user_id=u1", token_,
                      R"({"previous_names":["Anna"],"profile_ids":[],"age":7})");
  ASSERT_TRUE(renamed);
  // The renamed profile keeps its place: Mia stands where Anna was, ahead of Ben, and no third
  // entry appears.
  EXPECT_EQ(Names(renamed->body), (std::vector<std::string>{"Mia", "Ben"}));
  auto moved = Post("/account/profiles/Ben?user_id=u1", token_,
                    R"({"previous_names":[],"profile_ids":["offline-OVA1"],"age":0})");
  ASSERT_TRUE(moved);
  // Once Ben holds offline-OVA1, Mia at index 0 must have no ids, so the id is not listed under
  // two profiles.
  auto list = json::parse(moved->body)["profiles"];
  EXPECT_TRUE(list[0]["profile_ids"].empty());
  EXPECT_EQ(list[1]["profile_ids"], json({"offline-OVA1"}));
  // Profile replies leave the age out, so it is read from the server's own state.
  EXPECT_EQ(server_.Account("u1")->profiles[0].age, 7);

  auto deleted = Delete("/account/profiles/Mia?user_id=u1", token_);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(Names(deleted->body), (std::vector<std::string>{"Ben"}));
  // Deleting the same name again finds nothing and answers 404, so deletion is not silently
  // repeatable.
  EXPECT_EQ(Delete("/account/profiles/Mia?user_id=u1", token_)->status, 404);

  // No brush is selected until one is posted, and that state is a 404, not an empty object. The
  // path has no user_id, so the account comes from the token alone.
  ASSERT_EQ(Get("/account/current_ondavi_id", token_)->status, 404);
  auto brush = Post("/account/current_ondavi_id", token_, R"({"ondavi_id":"OVA1","ondavi_name":"Desk"})");
  ASSERT_TRUE(brush);
  EXPECT_EQ(json::parse(Get("/account/current_ondavi_id", token_)->body),
            json({{"ondavi_id", "OVA1"}, {"ondavi_name", "Desk"}}));

  // The reset goes to the bare host without a token.
  auto reset = client_->Post("/passwordreset", R"({"login_email":"parent@x.de"})", "application/json");
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->body, R"({"response": "success"})");
  auto unknown = client_->Post("/passwordreset", R"({"login_email":"nobody@x.de"})", "application/json");
  EXPECT_NE(unknown->body, R"({"response": "success"})");
  // The request for the unknown address is recorded as well, in order of arrival, although its
  // reply differs.
  EXPECT_EQ(server_.PasswordResets(), (std::vector<std::string>{"parent@x.de", "nobody@x.de"}));

  // A rejected token: revoked, missing, or sent with a scheme word.
  server_.RevokeToken("u1");
  for (const std::string& t : {token_, std::string(), "Bearer " + token_}) {
    auto refused = Get("/account/info?user_id=u1&game_name=MiniGames", t);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(json::parse(refused->body), json({{"reason", "Unauthorised"}}));
  }
  // After a revocation, login has to issue a different token, and the request below proves that
  // the new one works.
  auto again =
      Post("/account/login?game_name=MiniGames", "", R"({"username":"parent@x.de","password":"secret1"})");
  std::string fresh = json::parse(again->body)["token"];
  EXPECT_NE(fresh, token_);
  EXPECT_EQ(Get("/account/profiles?user_id=u1", fresh)->status, 200);
  // Another user's id with this token is refused without logging out.
  auto other = Get("/account/profiles?user_id=u2", fresh);
  EXPECT_EQ(other->status, 403);
  // "Unauthorised" is the reason given with the 401 replies above. A 403 must not contain it, so
  // that the two cases can be told apart by their text.
  EXPECT_EQ(json::parse(other->body)["reason"].get<std::string>().find("Unauthorised"), std::string::npos);
}

// Sent raw, the slash in this name would split the path and the question mark would start the
// query. The fixture turns off the client's own encoding, so the percent signs made here are not
// escaped a second time.
TEST_F(FamilyBackendTest, EscapedProfileNameStaysOneSegment) {
  const std::string name = "../info?x";
  const std::string escaped = sim::PercentEncode(name);
  ASSERT_EQ(Post("/account/profiles/" + escaped + "?user_id=u1", token_,
                 R"({"previous_names":[],"profile_ids":[],"age":0})")
                ->status,
            200);
  // With no previous names the post creates a profile, which is appended after Anna and Ben.
  EXPECT_EQ(server_.Account("u1")->profiles.back().name, name);
  auto deleted = Delete("/account/profiles/" + escaped + "?user_id=u1", token_);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(Names(deleted->body), (std::vector<std::string>{"Anna", "Ben"}));
  // The recorded path is the decoded one, so the name's slash and question mark show again,
  // although routing treated them as part of one segment.
  EXPECT_EQ(server_.Server().Last("DELETE")->path, "/api/v1/account/profiles/../info?x");
  // Unescaped, the same name is no profile path at all and deletes nothing.
  EXPECT_EQ(Delete("/account/profiles/../info?x&user_id=u1", token_)->status, 404);
  EXPECT_EQ(Get("/account/info?user_id=u1&game_name=MiniGames", token_)->status, 200);
}

TEST_F(FamilyBackendTest, SignUpLogInRefusalsAndHostRequests) {
  const std::string signUp =
      R"({"first_name":"Kim","last_name":"Lee","email":"kim@x.de","ondavi_id":["123456789"],)"
      R"("password_input":"pass12","languageIndex":1,"phoneNumber":"00000000000000","device_id":"dev-9",)"
      R"("country":"DE","has_agreed_to_terms":true,"has_agreed_to_marketing":false})";
  // Fixes the server's clock before the registration, so that the date of agreement can be
  // compared exactly.
  server_.SetNow("2026-02-03T04:05:06");
  auto created = client_->Post("/api/v1/account/register?game_name=MiniGames", signUp, "application/json");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200);
  auto record = json::parse(created->body);
  // Registering also logs in: the record already carries a token. Marketing was declined, so its
  // date is an empty string.
  EXPECT_FALSE(record["token"].get<std::string>().empty());
  EXPECT_EQ(record["agreed_to_terms_on"], "2026-02-03T04:05:06");
  EXPECT_EQ(record["agreed_to_marketing_on"], "");

  // The same body a second time is refused because the address is taken.
  auto twice = client_->Post("/api/v1/account/register?game_name=MiniGames", signUp, "application/json");
  EXPECT_EQ(json::parse(twice->body)["reason"], "An account already exists for this username.");

  // Marks u1 as temporary, so that the last case below is refused even though its password is
  // right.
  server_.EditAccount("u1", [](FamilyAccount& a) { a.temporary = true; });
  struct Case {
    const char* body;
    const char* reason;
  } refusals[] = {
      {R"({"username":"who@x.de","password":"pass12"})", "The username incorrect."},
      {R"({"username":"kim@x.de","password":"wrong"})", "The password is incorrect."},
      {R"({"username":"parent@x.de","password":"secret1"})",
       "Temporary account. The user has not registered in the app."},
  };
  // Any 4xx status will do here (401 / 100 is 4), and the reason text tells the cases apart. Kim's
  // case needs the registration above, since a wrong password can be reported just for an existing
  // account.
  for (const auto& c : refusals) {
    auto r = client_->Post("/api/v1/account/login?game_name=MiniGames", c.body, "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status / 100, 4) << c.body;
    EXPECT_EQ(json::parse(r->body)["reason"], c.reason) << c.body;
  }
  EXPECT_EQ(client_->Post("/api/v1/account/login?game_name=MiniGames", "{oops", "application/json")->status,
            400);

  // dev-9 is known from the device_id in Kim's registration. dev-0 was never registered.
  EXPECT_EQ(client_->Post("/device", R"({"device_id":"dev-9"})", "application/json")->body,
            R"({"response": "device exists"})");
  EXPECT_NE(client_->Post("/device", R"({"device_id":"dev-0"})", "application/json")->body,
            R"({"response": "device exists"})");
  ASSERT_TRUE(client_->Post("/heartbeat",
                            R"({"email":"kim@x.de","game":"G","os_version":"A","game_version":"1",)"
                            R"("device_id":"dev-9"})",
                            "application/json"));
  EXPECT_EQ(server_.Heartbeats().at(0)["game"], "G");
  ASSERT_TRUE(client_->Post("/update", R"({"login_email":"kim@x.de","ondavi_id":["OVA1","OVB2"]})",
                            "application/json"));
  auto uploads = server_.SerialUploads();
  ASSERT_EQ(uploads.size(), 1u);
  // The upload names its user by login_email and carries no token. The ids keep the order in which
  // they were sent.
  EXPECT_EQ(uploads[0].loginEmail, "kim@x.de");
  EXPECT_EQ(uploads[0].ondaviIds, (std::vector<std::string>{"OVA1", "OVB2"}));
}

TEST_F(FamilyBackendTest, LaterPathsJoinThroughTheRouteTable) {
  // The route is added while the server is running, and its path leaves out the REST root, which
  // the Get helper prepends. The handler receives the account that the token belongs to.
  server_.AccountRoute("GET", "/data/scores",
                       [](FamilyAccount& a, const sim::RecordedRequest&, const sim::PathParams&) {
                         return sim::Answer::Json(200, {{"user", a.userId}});
                       });
  EXPECT_EQ(json::parse(Get("/data/scores", token_)->body)["user"], "u1");
  // The handler always answers 200, so this 401 shows that the token is checked before the handler
  // runs.
  EXPECT_EQ(Get("/data/scores", "nope")->status, 401);
  // A script overrides the model for one request.
  server_.Server().Script("GET", "/api/v1/account/info", sim::Answer::ServerError(), 1);
  // The script was given the full path without a query, and it matches although this request has
  // one. Its count of 1 is used up here, so the next request reaches the model again.
  EXPECT_EQ(Get("/account/info?user_id=u1&game_name=MiniGames", token_)->status, 500);
  EXPECT_EQ(Get("/account/info?user_id=u1&game_name=MiniGames", token_)->status, 200);
}

}  // namespace

namespace {

// Posting merges score sets by display name within one game. Sets that a post doesn't mention
// stay, and those it does mention are replaced where they stand.
TEST_F(FamilyBackendTest, ScoreSetsAreKeptPerGameAndDisplayName) {
  server_.EditAccount("u1", [](FamilyAccount& a) { a.targetDuration = 150; });
  const std::string q = "/data/scores?user_id=u1&game_id=Vellora";
  auto posted = Post(q, token_,
                     R"([ {"display_name":"Anna","age":0,"target_duration":0,"scores_data":{"level":1}} , )"
                     R"({"display_name":"Ben","age":0,"target_duration":0,"scores_data":{"level":1}} ])");
  // The spaces around the brackets and the comma are legal JSON and must not upset the parser.
  ASSERT_EQ(posted->status, 200);
  Post(q, token_, R"([{"display_name":"Anna","age":0,"target_duration":0,"scores_data":{"level":4}}])");
  Post("/data/scores?user_id=u1&game_id=VelloraLantern", token_, R"([{"display_name":"Cleo"}])");
  // Anna was posted twice and Ben once, which makes two sets. Cleo went to VelloraLantern, which
  // merely begins with Vellora, so game ids have to be compared whole.
  const json sets = json::parse(Get(q, token_)->body);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]["display_name"], "Anna");
  EXPECT_EQ(sets[0]["scores_data"]["level"], 4);  // replaced in its place
  // The sets were posted with a target_duration of 0. The reply carries the account's 150 instead.
  EXPECT_EQ(sets[0]["target_duration"], 150);
  // Adding profile_name narrows the list to one display name, and the reply is still an array.
  const json ben = json::parse(Get("/data/scores?user_id=u1&profile_name=Ben&game_id=Vellora", token_)->body);
  ASSERT_EQ(ben.size(), 1u);
  EXPECT_EQ(ben[0]["display_name"], "Ben");
  // Refusals: another user, no game, bodies that are no list of sets.
  EXPECT_EQ(Get("/data/scores?user_id=u2&game_id=Vellora", token_)->status, 403);
  EXPECT_EQ(Get("/data/scores?user_id=u1", token_)->status, 400);
  // In turn: an object instead of a list, an entry that is no object, a set without display_name,
  // and scores_data given as an array.
  for (const char* body : {R"({"display_name":"Anna"})", "[1]", R"([{"age":3}])", R"([{"display_name":"A","scores_data":[]}])"})
    EXPECT_EQ(Post(q, token_, body)->status, 400) << body;
  // None of the refused bodies added or removed a set.
  EXPECT_EQ(json::parse(Get(q, token_)->body).size(), 2u);
}

}  // namespace
