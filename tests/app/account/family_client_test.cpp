// The family backend client over the local family backend: how answers are read from the
// status, the shared time-out, the rejected-token alert and log-out, the account requests with
// their own answer rules and bodies, the offline copy of the account, escaping, and the
// date, duration and colour conversions.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "platform/ui/controls.h"

namespace accounttest {
namespace {

using platform::ui::DateTime;
using platform::ui::TimeSpan;
using Profiles = std::vector<OndaviAPIHandler::ProfileInfo>;
using Names = std::vector<std::string>;
using Fail = OndaviAPIHandler::responseFailJSON;

// Fixture for a signed-in parent: the backend holds the family, and the phone's account carries
// the token and user id that this backend gave out. Tests change the server's behaviour by
// scripting an answer for one method and path, and they move time on by calling Frame.
class FamilyClientTest : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    UseEdition(AppType::ONDAVIAPP);
    SetOnline(true);
    StartBackend();
    BuildGlobalUI();
    MakeAccount();
    sim::FamilyAccount family;
    family.email = "parent@example.org";
    family.password = "secret-pw";
    family.firstName = "Pat";
    family.brushes = {{"OVA100", "Blue one", "0000FF"}};
    family.profiles = {{"Anna", {"Offline-OVA100"}, 7}, {"Ben", {}, 5}};
    // The backend makes up the token, and the record found by that token gives the user id. Both
    // are copied into the account below; with made-up values the requests would not belong to this
    // family.
    token = backend->AddAccount(family);
    userId = backend->AccountByToken(token)->userId;
    account->SetToken(token);
    account->SetUser_id(userId);
    account->SetPlayerEmail("parent@example.org");
    // The account's own look-up of the phone is done and forgotten before a test begins.
    ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
    // Clearing has to come after the wait. A look-up that reached the server later would be
    // counted by tests that expect no requests at all, or be returned by Last() in place of the
    // request under test.
    backend->Server().ClearRequests();
    Frame(0);  // the requests below are sent after a frame of no length
  }
  // Returns null when the alert has no button of that name, so a caller asserts the result before
  // clicking it.
  platform::ui::Button* ExitButton() {
    for (auto* b : Alert()->gameObject()->GetComponentsInChildren<platform::ui::Button>(true))
      if (b->gameObject()->Name() == "ExitButton") return b;
    return nullptr;
  }
  sim::ScriptedHttpServer& Server() { return backend->Server(); }

  std::string token;
  std::string userId;
};

// A 404 becomes a failure record even when its body is HTML, with an empty reason. A 200 whose
// body is not a JSON object counts as -1, the same as a server error or a dropped connection,
// while a redirect gives -2.
TEST_F(FamilyClientTest, TheStatusDecidesTheAnswer) {
  struct Case {
    const char* name;
    sim::Answer answer;
    std::string want;  // "profiles", "fail:<reason>", "-1", "-2"
  };
  const std::vector<Case> cases = {
      {"200", sim::Answer::Json(200, {{"profiles", {{{"name", "Zoe"}, {"profile_ids", {"a"}}}}}}), "profiles"},
      {"404", sim::FamilyBackend::Fail(404, "Profile list not found"), "fail:Profile list not found"},
      {"503", sim::Answer::Unavailable(), "-1"},
      {"500", sim::Answer::ServerError(), "-1"},
      {"302", sim::Answer::RedirectWithoutLocation(), "-2"},
      {"HTML 404", sim::Answer::Html(404), "fail:"},
      {"HTML 200", sim::Answer::Html(200), "-1"},
      {"JSON array 200", sim::Answer::Text(200, "[1,2]", "application/json"), "-1"},
      {"dropped", sim::Answer::Drop(), "-1"},
  };
  for (const auto& c : cases) {
    // Each round removes its script by this id at the end, so the answer of one case cannot be
    // served to the next.
    const int id = Server().Script("GET", "/api/v1/account/profiles", c.answer, 1);
    Receiver* r = MakeReceiver("Got");
    client->RetrieveProfiles(userId, r->gameObject(), "Got");
    const Value* v = Answer(r);
    ASSERT_NE(v, nullptr) << c.name;
    // Whichever type the value holds is turned into one comparable string: a failure record with
    // the reason "Profile list not found" becomes "fail:Profile list not found". A value of some
    // other type leaves "?", which matches no case.
    std::string got = "?";
    if (auto* p = v->TryAs<Profiles>()) got = p->size() == 1 && (*p)[0].name == "Zoe" ? "profiles" : "bad profiles";
    if (auto* f = v->TryAs<Fail>()) got = "fail:" + f->reason;
    if (auto* i = v->TryAs<int>()) got = std::to_string(*i);
    EXPECT_EQ(got, c.want) << c.name;
    Server().Unscript(id);
  }
  EXPECT_FALSE(AlertShown());
  // Every request carried the two headers, the token bare.
  for (const auto& rq : Server().Requests("GET", "/api/v1/account/profiles")) {
    EXPECT_EQ(rq.Header("Auth"), token);
    EXPECT_EQ(rq.Header("Content-Type"), "application/json");
    EXPECT_EQ(rq.Query("user_id"), userId);
  }
}

// No frame runs between the two calls and the size check, so both answers must have come
// synchronously. A caller has to be ready for its receiver to run before the request method
// returns.
TEST_F(FamilyClientTest, OfflineAnswersInsideTheCallWithoutSending) {
  SetOnline(false);
  Receiver* r = MakeReceiver("Got");
  client->RetrieveProfiles(userId, r->gameObject(), "Got");
  client->ResetPassword(userId, r->gameObject(), "Got");
  ASSERT_EQ(r->got.size(), 2u);
  EXPECT_EQ(r->got[0].As<int>(0), -1);
  EXPECT_EQ(r->got[1].As<int>(0), -1);
  // Gives a request that was queued by mistake its chance to go out before the server's count is
  // read.
  Frame(0);
  EXPECT_EQ(Server().RequestCount(), 0u);
}

// While online, even a request that has already ended is answered from a frame and not from inside
// the call. This is the opposite of the offline case, where the receiver runs before the call
// returns.
TEST_F(FamilyClientTest, AnAnswerInBeforeTheCallReturnsArrivesInTheNextFrame) {
  // Plain http to another host is refused by the HTTP layer at once: the request has its end
  // before the call returns, as a fast server's answer may.
  app::AccountAddresses::SetFamilyApiRoot("http://backend.example.org/api/v1");
  Receiver* r = MakeReceiver("Got");
  client->RetrieveProfiles(userId, r->gameObject(), "Got");
  EXPECT_TRUE(r->got.empty());
  // A frame of no length is enough: delivery needs a frame to run, not time to pass.
  Frame(0);
  ASSERT_EQ(r->got.size(), 1u);
  EXPECT_EQ(r->got[0].As<int>(0), -1);
}

// The limit is exclusive. Thirty frames of 0.5 s add up to exactly 15.0, which is still allowed,
// and the next one makes 15.5 and ends the request with -1. Since 0.5 has an exact binary form,
// the sum carries no rounding error that could move the boundary.
TEST_F(FamilyClientTest, AHangingRequestTimesOutAfterMoreThanFifteenSeconds) {
  Server().Script("GET", "/api/v1/account/profiles", sim::Answer::Hang());
  Receiver* r = MakeReceiver("Got");
  client->RetrieveProfiles(userId, r->gameObject(), "Got");
  // Makes sure the request has reached the server and hangs there, so the -1 below comes from the
  // time-out and not from a request that failed early.
  ASSERT_TRUE(Server().WaitForHeld(1, std::chrono::seconds(5)));
  for (int i = 0; i < 30; ++i) Frame(0.5);  // 15 s exactly
  EXPECT_TRUE(r->got.empty());
  Frame(0.5);
  ASSERT_EQ(r->got.size(), 1u);
  EXPECT_EQ(r->got[0].As<int>(0), -1);
  EXPECT_TRUE(Logged("SERVER REQUEST TIMEOUT"));
  // The server now lets the late answer go. The extra frames give it time to come in, and the
  // count must stay at one because the request was already answered by the time-out.
  Server().ReleaseHung();
  for (int i = 0; i < 5; ++i) Frame(0.5);
  EXPECT_EQ(r->got.size(), 1u);  // one answer only
}

// The two frames add up to 0.2 s, far below the 15 s limit, so it is the lost connection that ends
// the request. maxRequestWait() drops to 0 while the phone is offline.
TEST_F(FamilyClientTest, ARequestInFlightWhenThePhoneGoesOfflineEndsAtItsNextPoll) {
  Server().Script("GET", "/api/v1/account/profiles", sim::Answer::Hang());
  Receiver* r = MakeReceiver("Got");
  client->RetrieveProfiles(userId, r->gameObject(), "Got");
  Frame(0.1);
  EXPECT_TRUE(r->got.empty());
  SetOnline(false);
  Frame(0.1);
  ASSERT_EQ(r->got.size(), 1u);
  EXPECT_EQ(r->got[0].As<int>(0), -1);
}

// Sending the second request sets the shared timer back to zero. From then on two polls add 0.5 s
// each, so it gains 1 s per frame: 12 after twelve frames, although the first request is 16 s old.
// It reaches 15 three frames later and passes the limit in the frame after that.
TEST_F(FamilyClientTest, TheSharedTimerRestartsTheOthersTimeOut) {
  Server().Script("GET", "/api/v1/account/profiles", sim::Answer::Hang());
  Receiver* first = MakeReceiver("Got");
  Receiver* second = MakeReceiver("Got");
  client->RetrieveProfiles(userId, first->gameObject(), "Got");
  for (int i = 0; i < 20; ++i) Frame(0.5);  // 10 s
  client->RetrieveProfiles(userId, second->gameObject(), "Got");
  for (int i = 0; i < 12; ++i) Frame(0.5);  // 16 s after the first: it still waits
  EXPECT_TRUE(first->got.empty());
  // Each poll of either request adds its frame time to the one timer: both end in one frame.
  int frames = 0;
  // The bound of 40 frames keeps the loop from running forever if the time-out never comes; the
  // assertions below then fail instead.
  while (first->got.empty() && frames < 40) {
    Frame(0.5);
    ++frames;
  }
  ASSERT_EQ(first->got.size(), 1u);
  ASSERT_EQ(second->got.size(), 1u);
  EXPECT_EQ(first->got[0].As<int>(0), -1);
  EXPECT_EQ(second->got[0].As<int>(0), -1);
}

// The receiver is looked at when the answer is delivered, not when the request is sent. An answer
// for an inactive object is dropped rather than kept, so switching the object on again brings
// nothing.
TEST_F(FamilyClientTest, AnInactiveOrMissingReceiverGetsNothing) {
  Server().Script("GET", "/api/v1/account/profiles", sim::Answer::Hang(), 1);
  Receiver* r = MakeReceiver("Got");
  client->RetrieveProfiles(userId, r->gameObject(), "Got");
  ASSERT_TRUE(Server().WaitForHeld(1, std::chrono::seconds(5)));
  r->gameObject()->SetActive(false);
  Server().ReleaseHung();  // 503 once let go
  // The answer must have come in completely while the receiver is still off. If the object were
  // switched on earlier, the answer could reach it and the test would prove nothing.
  ASSERT_TRUE(Until([&] { return Server().HeldNow() == 0 && http->InFlight() == 0; }));
  Frame(0);
  r->gameObject()->SetActive(true);
  EXPECT_TRUE(r->got.empty());

  Receiver* gone = MakeReceiver("Got");
  client->RetrieveProfiles(userId, gone->gameObject(), "Got");
  platform::engine::DestroyImmediate(gone->gameObject());
  ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
  Frame(0);  // the answer is dropped without harm
}

// A 401 is not passed to the caller at all, neither as a failure record nor as -1. A screen that
// waits for its answer gets none, and the alert takes over from there.
TEST_F(FamilyClientTest, ARejectedTokenShowsTheAlertWithholdsTheAnswerAndLogsOut) {
  // Prepared before the click because the log-out asks for a restart of the app, which shows at
  // the end as forceReset.
  app::AppStartHook::allowReset = true;
  engine->RegisterScene(0, "Boot", [] {});
  Server().Script("GET", "/api/v1/account/profiles", sim::FamilyBackend::Fail(401, "UnAuthorised"), 1);
  Receiver* r = MakeReceiver("Got");
  client->RetrieveProfiles(userId, r->gameObject(), "Got");
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  Frame(0);
  EXPECT_TRUE(r->got.empty());
  EXPECT_EQ(Alert()->Body()->GetText(), "_ServerResponse_Error_AuthenticationFailed");
  // The token is still stored while the alert is open: the log-out hangs on the button, not on the
  // 401 itself.
  EXPECT_TRUE(PlayerPrefs::HasKey("token"));
  ASSERT_NE(ExitButton(), nullptr);
  ExitButton()->Click();
  EXPECT_FALSE(PlayerPrefs::HasKey("token"));
  EXPECT_FALSE(PlayerPrefs::HasKey("playerEmail"));
  // The account has no instance any more, so nothing after the click may go through the fixture's
  // account pointer.
  EXPECT_FALSE(app::Account().HasInstance());
  EXPECT_TRUE(app::AppStartHook::forceReset);
}

// Of seven brushes five stay: the empty serial and "abc" are dropped, while the lower-case "ova2"
// is kept. A brush without a readable colour gets one by its place in the unfiltered list, counted
// from 0. So "ova2" takes the colour of place 3 although it is second in the result, and "OVB6"
// that of place 5 because "zz" is no colour.
TEST_F(FamilyClientTest, TheAccountRecordKeepsOnlyBrushSerialsWithTheirColours) {
  backend->EditAccount(userId, [](sim::FamilyAccount& a) {
    a.brushes = {{"OVA1", "One", ""}, {"", "Empty", ""}, {"abc", "Abc", ""}, {"ova2", "Two", ""},
                 {"OVB5", "Red", "FF0000"}, {"OVB6", "Bad", "zz"}, {"OVB7", "Late", ""}};
    // The fraction of a second is cut off when the date is read. The bare year does not match the
    // date form and turns into DateTime::MinValue(), without making the rest of the record fail.
    a.agreedToTermsOn = "2024-05-06T07:08:09.123Z";
    a.registrationStart = "2024";
  });
  Receiver* r = MakeReceiver("AccountInfoResponse");
  client->RetrieveAccountInfo(userId, r->gameObject(), "AccountInfoResponse");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  const auto* info = v->TryAs<OndaviAPIHandler::AccountInfo>();
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->named_ondavis.size(), 5u);
  EXPECT_EQ(info->named_ondavis[0].ondavi_id, "OVA1");
  EXPECT_EQ(info->named_ondavis[0].colour, app::CorporateColors::ondaviLightBlue);
  EXPECT_EQ(info->named_ondavis[1].ondavi_id, "ova2");
  EXPECT_EQ(info->named_ondavis[1].colour, app::CorporateColors::ondaviDarkGreen);
  EXPECT_EQ(info->named_ondavis[2].colour, (app::Color{1, 0, 0, 1}));
  EXPECT_EQ(info->named_ondavis[3].colour, app::CorporateColors::ondaviGreen);  // position 5
  EXPECT_EQ(info->named_ondavis[4].colour, app::CorporateColors::ondaviLightGrey);
  EXPECT_EQ(info->agreed_to_terms_on, DateTime(2024, 5, 6, 7, 8, 9));
  EXPECT_EQ(info->registration_start, DateTime::MinValue());
  EXPECT_EQ(info->email, "parent@example.org");
  EXPECT_EQ(info->targed_duration, 120);
  const auto rq = Server().Last("GET", "/api/v1/account/info");
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->Query("game_name"), "MiniGames");
  // The own user's reply is kept for offline use; no console line carries the token.
  EXPECT_NE(PlayerPrefs::GetString("AccountInfoBackup").find("\"user_id\":\"" + userId + "\""), std::string::npos);
  for (const auto& line : Console()) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

// The stored copy stands in for a failed request and arrives as a normal AccountInfo, so the
// receiver cannot tell from the type that it is old data. It is used when its user_id is the one
// asked for.
TEST_F(FamilyClientTest, AFailedAccountRequestAnswersTheBackupOnlyForTheOwnUser) {
  OndaviAPIHandler::AccountInfoJSON backup;
  backup.user_id = userId;
  backup.email = "backup@example.org";
  backup.token = token;
  backup.named_ondavis = {{"OVA9", "Kept", "00FF00"}};
  // Written straight into the preferences in the client's own JSON form, so no successful request
  // has to come first. The copy includes the token, which is why the console is searched for it
  // after the restore.
  PlayerPrefs::SetString("AccountInfoBackup", app::ToJsonText(backup));
  Server().Script("GET", "/api/v1/account/info", sim::Answer::ServerError());

  Receiver* r = MakeReceiver("Got");
  client->RetrieveAccountInfo(userId, r->gameObject(), "Got");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  const auto* info = v->TryAs<OndaviAPIHandler::AccountInfo>();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->email, "backup@example.org");
  ASSERT_EQ(info->named_ondavis.size(), 1u);
  EXPECT_EQ(info->named_ondavis[0].colour, (app::Color{0, 1, 0, 1}));
  EXPECT_TRUE(Logged("RESTORING ACCOUNT INFO FROM BACKUP"));
  for (const auto& line : Console()) EXPECT_EQ(line.find(token), std::string::npos) << line;

  // The same server error for another user id gives the plain -1; the saved record must not be
  // handed out under a different id.
  client->RetrieveAccountInfo("someone-else", r->gameObject(), "Got");
  v = Answer(r, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->As<int>(0), -1);
}

// The body is compared as text, so the order of the fields and the lack of spaces count too.
// Colours go out as eight hex digits with alpha last: 0.5 * 255 is 127.5, rounded up to 128, which
// is 80, so {0, 0.5, 1, 0.5} becomes 0080FF80.
TEST_F(FamilyClientTest, TheUpdateSendsTheNamedBrushesAndTheTargetTime) {
  account->accountInfo.named_ondavis = {{"OVA1", "Red", {1, 0, 0, 1}}, {"OVA2", "Half", {0, 0.5f, 1, 0.5f}}};
  // target_duration in the body is taken from this play time.
  app::Chronos::SetPlayTime(150);
  Receiver* r = MakeReceiver("Got");
  client->UpdateAccountInfo(userId, r->gameObject(), "Got");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->Is<OndaviAPIHandler::AccountInfo>());
  const auto rq = Server().Last("POST", "/api/v1/account/info");
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->body,
            R"({"has_agreed_to_terms":false,"has_agreed_to_marketing":false,"target_duration":150,)"
            R"("named_ondavis":[{"ondavi_id":"OVA1","name":"Red","colour":"FF0000FF"},)"
            R"({"ondavi_id":"OVA2","name":"Half","colour":"0080FF80"}]})");
  // The family started with one brush, OVA100. Two afterwards means that the list sent replaced
  // the stored one instead of being added to it.
  EXPECT_EQ(backend->Account(userId)->brushes.size(), 2u);
  EXPECT_EQ(backend->Account(userId)->targetDuration, 150);
}

// The reply is compared as a string and not parsed: the same JSON without the space after the
// colon counts as a failure. A dropped connection gives a none value here, unlike the -1 of the
// profile requests, so receivers of these two calls must handle both.
TEST_F(FamilyClientTest, SuccessTextsAreMatchedExactly) {
  struct Case {
    const char* name;
    sim::Answer answer;
    int want;  // 99: nothing (a none value)
  };
  const std::vector<Case> cases = {
      {"exact", sim::Answer::Text(200, R"({"response": "success"})", "application/json"), 0},
      {"other spacing", sim::Answer::Text(200, R"({"response":"success"})", "application/json"), -1},
      {"failure text", sim::Answer::Text(200, R"({"response": "failed"})", "application/json"), -1},
      {"dropped", sim::Answer::Drop(), 99},
  };
  for (const auto& c : cases) {
    const int a = Server().Script("POST", "/api/v1/account/info", c.answer, 1);
    const int b = Server().Script("POST", "/passwordreset", c.answer, 1);
    Receiver* r = MakeReceiver("Got");
    client->UpdateTargetDuration(userId, r->gameObject(), "Got");
    client->ResetPassword(userId, r->gameObject(), "Got");
    ASSERT_NE(Answer(r, 2), nullptr) << c.name;
    // Both requests expect the same result, so the order of their answers does not matter. The -5
    // appears when a value is neither none nor an integer, and it matches none of the cases.
    for (const Value& v : r->got) EXPECT_EQ(v.IsNone() ? 99 : v.As<int>(-5), c.want) << c.name;
    Server().Unscript(a);
    Server().Unscript(b);
  }
  const auto target = Server().Last("POST", "/api/v1/account/info");
  EXPECT_EQ(target->body, R"({"target_duration":120})");
  const auto reset = Server().Last("POST", "/passwordreset");
  EXPECT_EQ(reset->body, R"({"login_email":"parent@example.org"})");
  // The reset names its account by e-mail address in the body and goes out without the token.
  EXPECT_FALSE(reset->HasHeader("Auth"));
  EXPECT_EQ(reset->Header("Content-Type"), "application/json");
}

// Forty frames of 0.5 s make 20 s, well past the 15 s at which the profile request gives up, and
// still nothing has arrived. The receiver waits for as long as the server holds the request.
TEST_F(FamilyClientTest, ThePasswordResetWaitsWithoutATimeOut) {
  Server().Script("POST", "/passwordreset", sim::Answer::Hang(), 1);
  Receiver* r = MakeReceiver("Got");
  // Blanks and the line break around the address are trimmed before it is sent, as the body at the
  // end shows.
  account->m_emailAddress = "  parent@example.org \n";
  client->ResetPassword(userId, r->gameObject(), "Got");
  ASSERT_TRUE(Server().WaitForHeld(1, std::chrono::seconds(5)));
  for (int i = 0; i < 40; ++i) Frame(0.5);
  EXPECT_TRUE(r->got.empty());
  Server().ReleaseHung();
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->As<int>(0), -1);  // "Released" is not the success text
  EXPECT_EQ(Server().Last("POST", "/passwordreset")->body, R"({"login_email":"parent@example.org"})");
}

// RetrieveProfiles answers records in all three editions, while RetrieveProfileNames and
// EditProfile switch between records and bare names. A receiver written for one edition can
// therefore get a type it does not expect in another.
TEST_F(FamilyClientTest, ProfileAnswersTakeTheEditionsShape) {
  struct Case {
    AppType edition;
    bool namesRecords;  // RetrieveProfileNames answers records
    bool editRecords;   // EditProfile answers records
  };
  const std::vector<Case> cases = {{AppType::ONDAVIAPP, true, true},
                                   {AppType::GROWNUPAPP, true, false},
                                   {AppType::MOSAIC, false, false}};
  for (const auto& c : cases) {
    // The edition of the previous round is cleared before the next one is set.
    app::AppStartHook::ResetForTesting();
    UseEdition(c.edition);
    Receiver* r = MakeReceiver("Got");
    // One request at a time: two in flight may be answered in either order.
    client->RetrieveProfileNames(userId, r->gameObject(), "Got");
    ASSERT_NE(Answer(r, 1), nullptr);
    client->RetrieveProfiles(userId, r->gameObject(), "Got");
    ASSERT_NE(Answer(r, 2), nullptr);
    // The edit sends an empty id list, yet Anna is still expected with "Offline-OVA100", here and
    // in the following rounds, which share the account. An empty list leaves the stored ids alone.
    client->EditProfile(userId, "Anna", {}, 8, r->gameObject(), "Got", false);
    ASSERT_NE(Answer(r, 3), nullptr);
    const std::string edition = app::AppStartHook::AppTypeName(c.edition);
    const Profiles want{{"Anna", {"Offline-OVA100"}}, {"Ben", {}}};
    if (c.namesRecords)
      EXPECT_EQ(r->got[0].As<Profiles>(), want) << edition;
    else
      EXPECT_EQ(r->got[0].As<Names>(), (Names{"Anna", "Ben"})) << edition;
    EXPECT_EQ(r->got[1].As<Profiles>(), want) << edition;
    if (c.editRecords)
      EXPECT_EQ(r->got[2].As<Profiles>(), want) << edition;
    else
      EXPECT_EQ(r->got[2].As<Names>(), (Names{"Anna", "Ben"})) << edition;
  }
}

// The last argument decides where the list of strings goes: false puts it into previous_names,
// true into profile_ids, and the other field is sent empty. A negative age goes out as 0.
TEST_F(FamilyClientTest, ProfileEditBodies) {
  Receiver* r = MakeReceiver("Got");
  client->EditProfile(userId, "Anna", {"Old"}, 0, r->gameObject(), "Got", false);
  client->EditProfile(userId, "Anna", {"offline-OVA7"}, -1, r->gameObject(), "Got", true);
  client->EditProfile(userId, "Cleo", {}, 9, r->gameObject(), "Got", false);
  ASSERT_NE(Answer(r, 3), nullptr);
  const auto edits = Server().Requests("POST", "/api/v1/account/profiles/*");
  ASSERT_EQ(edits.size(), 3u);
  // Sent one after the other in one frame: their order on the wire is free.
  std::vector<std::string> bodies;
  // The path is put in front of the body so that one sort fixes the order. The two entries for
  // Anna then differ first inside previous_names, where the quote of "Old" sorts before the
  // closing bracket.
  for (const auto& e : edits) bodies.push_back(e.path + " " + e.body);
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (Names{R"(/api/v1/account/profiles/Anna {"previous_names":["Old"],"profile_ids":[],"age":0})",
                           R"(/api/v1/account/profiles/Anna {"previous_names":[],"profile_ids":["offline-OVA7"],"age":0})",
                           R"(/api/v1/account/profiles/Cleo {"previous_names":[],"profile_ids":[],"age":9})"}));
}

// Notes which profile is active at the very moment the answer arrives. Looking after the wait
// would show the final state alone and could not tell whether the profile was cleared before or
// after the receiver ran.
class DeleteWatcher : public platform::engine::Behaviour {
 public:
  std::vector<std::string> activeAtAnswer;
  std::vector<Value> got;

 protected:
  void Awake() override {
    // Both lists grow by one per message, so the same index in each belongs to the same answer.
    RegisterMessage("DeleteProfileResult", [this](const Value& v) {
      got.push_back(v);
      activeAtAnswer.push_back(UserAccount::instance->activeProfile());
    });
  }
};

// A receiver that redraws on the answer must not still find the deleted profile active. Deleting
// Ben leaves Anna active; deleting Anna clears the name first and then answers.
TEST_F(FamilyClientTest, DeletingTheActiveProfileClearsItBeforeTheAnswer) {
  account->SetActiveProfile("Anna");
  auto* w = GameObject::Create("Settings")->AddComponent<DeleteWatcher>();
  client->DeleteProfile(userId, "Ben", w->gameObject(), "DeleteProfileResult");
  ASSERT_TRUE(Until([&] { return w->got.size() == 1; }));
  EXPECT_EQ(w->activeAtAnswer[0], "Anna");
  client->DeleteProfile(userId, "Anna", w->gameObject(), "DeleteProfileResult");
  ASSERT_TRUE(Until([&] { return w->got.size() == 2; }));
  EXPECT_EQ(w->activeAtAnswer[1], "");
  // The default "x" tells an entry stored as empty from one that is missing: the key stays and its
  // value is cleared.
  EXPECT_EQ(PlayerPrefs::GetString("CurrentActiveProfile", "x"), "");
  EXPECT_TRUE(w->got[1].As<Profiles>().empty());
  EXPECT_TRUE(backend->Account(userId)->profiles.empty());

  // An unknown profile: the backend's 404 as a failure record; the active profile stays.
  account->SetActiveProfile("Zed");
  // The name matches the active profile, but the deletion fails. Clearing depends on the backend's
  // success and not on the name alone.
  client->DeleteProfile(userId, "Zed", w->gameObject(), "DeleteProfileResult");
  ASSERT_TRUE(Until([&] { return w->got.size() == 3; }));
  ASSERT_TRUE(w->got[2].Is<Fail>());
  EXPECT_EQ(w->got[2].As<Fail>().reason, "Profile not found");
  EXPECT_EQ(account->activeProfile(), "Zed");
}

// A slash or question mark in a name must not lead the request to another endpoint. In "../info?x"
// escaping the slash is enough to keep it one segment, so its dots stay as they are; the name ".."
// would be a parent step by itself, so its dots are escaped as well.
TEST_F(FamilyClientTest, ProfileNamesStayInsideTheirPathSegment) {
  int infoRequestsBefore = static_cast<int>(Server().Requests("*", "/api/v1/account/info").size());
  Receiver* r = MakeReceiver("Got");
  for (const std::string name : {"../info?x", "..", "Anna/../../info", "Zoë & Co"})
    client->DeleteProfile(userId, name, r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 4), nullptr);
  const auto deletes = Server().Requests("DELETE", "*");
  ASSERT_EQ(deletes.size(), 4u);
  std::vector<std::string> paths;
  for (const auto& d : deletes) {
    // The raw path is compared because a decoded one would show the slashes again and hide whether
    // they were escaped. The ë is two bytes in UTF-8 and so becomes %C3%AB.
    paths.push_back(d.rawPath);
    EXPECT_EQ(d.Query("user_id"), userId);
    // Had the question mark in the first name gone through, "x" would show up here as a second
    // parameter.
    EXPECT_EQ(d.query.size(), 1u) << d.target;
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Names{"/api/v1/account/profiles/%2E%2E", "/api/v1/account/profiles/..%2Finfo%3Fx",
                          "/api/v1/account/profiles/Anna%2F..%2F..%2Finfo",
                          "/api/v1/account/profiles/Zo%C3%AB%20%26%20Co"}));
  for (const Value& v : r->got) EXPECT_EQ(v.As<Fail>().reason, "Profile not found");
  // No request slipped through to the info endpoint, and the family still has both its profiles.
  EXPECT_EQ(static_cast<int>(Server().Requests("*", "/api/v1/account/info").size()), infoRequestsBefore);
  EXPECT_EQ(backend->Account(userId)->profiles.size(), 2u);

  // Query values are escaped too.
  client->RetrieveProfiles("u&game_name=x", r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 5), nullptr);
  const auto rq = Server().Last("GET", "/api/v1/account/profiles");
  EXPECT_EQ(rq->Query("user_id"), "u&game_name=x");
  EXPECT_FALSE(rq->HasQuery("game_name"));
}

// The brush stored by the first call is read back by the second, and both answer it as a record.
TEST_F(FamilyClientTest, TheCurrentBrushAnswersItsRecordOrMinusOne) {
  Receiver* r = MakeReceiver("Got");
  client->AddNewOndavi({"OVA100", "Blue one"}, r->gameObject(), "Got");
  const Value* v = Answer(r);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->As<OndaviAPIHandler::UserOndavi>().ondavi_name, "Blue one");
  EXPECT_EQ(Server().Last("POST", "/api/v1/account/current_ondavi_id")->body,
            R"({"ondavi_id":"OVA100","ondavi_name":"Blue one"})");
  client->RetrieveLastOndavi(r->gameObject(), "Got");
  v = Answer(r, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->As<OndaviAPIHandler::UserOndavi>().ondavi_id, "OVA100");

  // For the profile requests a 404 arrives as a failure record with a reason. Here the same status
  // is reduced to -1 and the reason is lost.
  Server().Script("POST", "/api/v1/account/current_ondavi_id", sim::FamilyBackend::Fail(404, "nope"), 1);
  client->AddNewOndavi({"OVA100", "Blue one"}, r->gameObject(), "Got");
  v = Answer(r, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->As<int>(0), -1);
}

TEST_F(FamilyClientTest, EditionsHaveTheirAppIds) {
  const std::vector<std::pair<AppType, std::string>> cases = {
      {AppType::VELLORA, "Vellora"},         {AppType::LANTERN, "VelloraLantern"},
      {AppType::HARBOR, "VelloraHarbor"},    {AppType::MOSAIC, "VelloraMosaic"},
      {AppType::CAROUSEL, "VelloraCarousel"}, {AppType::ONDAVIAPP, "MiniGames"},
      {AppType::GROWNUPAPP, "GrownUpApp"}};
  for (const auto& [edition, id] : cases) {
    app::AppStartHook::ResetForTesting();
    UseEdition(edition);
    EXPECT_EQ(OndaviAPIHandler::currentGameID(), id);
  }
  // The allowed wait follows the connection at the moment of asking: 15 s online, 0 offline.
  SetOnline(true);
  EXPECT_EQ(OndaviAPIHandler::maxRequestWait(), 15.0f);
  SetOnline(false);
  EXPECT_EQ(OndaviAPIHandler::maxRequestWait(), 0.0f);
}

class ConversionTest : public AccountEnv {};

// Input that cannot be read gives a neutral value instead of an error: MinValue for dates, zero
// for durations, no value for colours. A duration of zero therefore does not tell whether the text
// was a real zero, "null" or unreadable.
TEST_F(ConversionTest, DatesDurationsAndColours) {
  EXPECT_EQ(OndaviAPIHandler::ConvertDateFromString("2021-03-04T05:06:07.123Z"), DateTime(2021, 3, 4, 5, 6, 7));
  EXPECT_EQ(OndaviAPIHandler::ConvertDateFromString("2021-03-04T05:06:07+02:00").Kind(),
            platform::ui::DateTimeKind::Unspecified);
  // One way to fail each: no text, no time part, a month of 13, and a letter in the year.
  for (const std::string bad : {"", "2021-03-04", "2021-13-04T05:06:07", "20x1-03-04T05:06:07"})
    EXPECT_EQ(OndaviAPIHandler::ConvertDateFromString(bad), DateTime::MinValue()) << bad;

  // The text must begin with PT: "5M30S" gives zero although its numbers could be read. Minutes
  // and seconds may each stand alone.
  const std::vector<std::pair<std::string, TimeSpan>> durations = {
      {"PT5M30S", TimeSpan(0, 5, 30)}, {"PT45S", TimeSpan(0, 0, 45)}, {"PT2M", TimeSpan(0, 2, 0)},
      {"null", TimeSpan()},            {"", TimeSpan()},              {"PTxS", TimeSpan()},
      {"5M30S", TimeSpan()}};
  for (const auto& [text, want] : durations) EXPECT_EQ(OndaviAPIHandler::ConvertFromISO8601(text), want) << text;

  // The text form must not follow the date style of the phone's culture. A UTC date gets the Z;
  // one of unspecified kind is written without any zone mark.
  const DateTime utc(2024, 1, 2, 3, 4, 5, 0, platform::ui::DateTimeKind::Utc);
  const DateTime plain(2024, 1, 2, 3, 4, 5);
  for (const char* culture : {"de-DE", "ko-KR", "ja-JP"}) {
    ASSERT_TRUE(platform::ui::CultureInfo::SetCurrentCulture(culture));
    EXPECT_EQ(OndaviAPIHandler::ConvertDateToISO8601(utc), "2024-01-02T03:04:05Z") << culture;
    EXPECT_EQ(OndaviAPIHandler::ConvertDateToISO8601(plain), "2024-01-02T03:04:05") << culture;
  }

  // Three digits are doubled, so F00 reads as FF0000, and without alpha digits the colour is
  // opaque. In the second value the last pair, 80, is the alpha of 128 out of 255.
  EXPECT_EQ(app::ParseHtmlColour("#F00"), (app::Color{1, 0, 0, 1}));
  EXPECT_EQ(app::ParseHtmlColour("#00FF0080")->a, 128 / 255.0f);
  // The "#" is required, and five or seven digits are refused. Brush records carry their colours
  // without the mark, so it has to be put in front before one is parsed.
  for (const char* bad : {"#", "#zz", "FF0000", "#FF00000", "#12345"}) EXPECT_FALSE(app::ParseHtmlColour(bad)) << bad;
  EXPECT_EQ(app::ColourToHex8({1, 0, 0, 1}), "FF0000FF");

  // An id of the wrong type costs that field alone: the second entry stays in the list with an
  // empty id, and the first is untouched. Text that is not JSON at all gives an empty list.
  auto wrapped = OndaviAPIHandler::JsonHelper::getJsonArray<OndaviAPIHandler::UserOndavi>(
      R"([{"ondavi_id":"OVA1","ondavi_name":"A"},{"ondavi_id":7}])");
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0].ondavi_name, "A");
  EXPECT_EQ(wrapped[1].ondavi_id, "");
  EXPECT_TRUE(OndaviAPIHandler::JsonHelper::getJsonArray<std::string>("not json").empty());

  // A failure body that does not read still gives a failure record.
  const Value fail = OndaviAPIHandler::RequestFailCheck("404", "<html>");
  ASSERT_TRUE(fail.Is<OndaviAPIHandler::responseFailJSON>());
  EXPECT_EQ(fail.As<OndaviAPIHandler::responseFailJSON>().reason, "");
  // The fallback of 0 matches neither expected code, so a value that is not an integer fails both
  // checks.
  EXPECT_EQ(OndaviAPIHandler::RequestFailCheck("503", "").As<int>(0), -1);
  EXPECT_EQ(OndaviAPIHandler::RequestFailCheck("302", "").As<int>(0), -2);
}

}  // namespace
}  // namespace accounttest
