// The grown-up account requests over the local grown-up backend: what each sends, what each
// answers, the target brushing time taken from the user record before delivery, and what the
// console is never told.

#include <string>
#include <vector>

#include "adult_fixture.h"

namespace adulttest {
namespace {

using sim::Answer;
using sim::GrownUpBackend;

// Each test sends requests through the client to a local grown-up backend and waits until the
// receiver holds the expected number of answers. Answers pile up in order, so a test reads them by
// index or clears the list between cases. It then compares three sides: the answer, the request as
// the backend recorded it, and state such as the target time or the console.
class AdultAccountTest : public AdultClientTest {
 protected:
  // A known user, logged in on this phone.
  std::string LoggedInUser(std::vector<sim::GrownUpProfile> profiles = {}) {
    // No id is given here; the backend's own is read back below, since later requests must name it
    // as target_user_id.
    sim::GrownUpUser u;
    u.email = "ada@x.de";
    u.password = "pw-secret-1";
    u.firstName = "Ada";
    u.profiles = std::move(profiles);
    token = backend.AddUser(u);
    userId = backend.UserByEmail("ada@x.de")->id;
    SaveLogin("ada@x.de", token, userId);
    return userId;
  }
  // Gives nullptr when the i-th answer is of another type, such as a refusal or a number; at()
  // throws when there is no such answer yet.
  const Handler::UserInfoResponseJSON* UserRecord(std::size_t i) {
    return receiver->got.at(i).TryAs<Handler::UserInfoResponseJSON>();
  }
  std::string token, userId;
};

// The first profile's duration becomes the target time: 150 from the pair 150 and 180. With no
// profile, or with 90, which is too short, the result is 130.
TEST_F(AdultAccountTest, LogInSetsTheTargetTimeFromTheFirstProfileBeforeDelivery) {
  struct Case {
    const char* name;
    std::vector<sim::GrownUpProfile> profiles;
    int expected;
  };
  const std::vector<Case> cases = {
      {"two profiles", {{"A", 150}, {"B", 180}}, 150},
      {"none", {}, 130},
      {"below the minimum", {{"A", 90}}, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the time back to 130, since the case before may have left another value, such as 150.
    app::Chronos::Relativify(130);
    // Both lists are emptied together so that index 0 in each belongs to this case.
    receiver->got.clear();
    receiver->targetAtAnswer.clear();
    sim::GrownUpUser u;
    u.id = "u-login";
    u.email = "lin@x.de";
    u.password = "pw";
    u.profiles = c.profiles;
    backend.AddUser(u);
    client->LoginUser(receiver->gameObject(), "Answer", {"lin@x.de", "pw"});
    AnswersUntil(1);
    const auto* record = UserRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, "u-login");
    EXPECT_FALSE(record->token.empty());
    EXPECT_EQ(record->profiles.size(), c.profiles.size());
    // Compares the time noted when the answer arrived. Reading it after the wait would also pass
    // if the client set it too late.
    EXPECT_EQ(receiver->targetAtAnswer[0], c.expected) << "set before the page hears of it";
  }
  // The body as the backend received it, keys in field order; no authorisation yet.
  auto rq = backend.Server().Last("POST", ApiPath("/user/login/json"));
  ASSERT_TRUE(rq);
  // The whole text is compared, so a changed key order or an extra field fails.
  EXPECT_EQ(rq->body, R"({"email":"lin@x.de","password":"pw"})");
  EXPECT_FALSE(rq->HasHeader("Authorization"));
}

TEST_F(AdultAccountTest, RegistrationAnswersTheNewUserAndLeavesTheTargetTime) {
  app::Chronos::Relativify(140);
  client->RegisterNewUser(receiver->gameObject(), "Answer", {"new@x.de", "pw-2", "Neu", "Er", "de", "DE"});
  AnswersUntil(1);
  ASSERT_NE(UserRecord(0), nullptr);
  EXPECT_EQ(UserRecord(0)->email, "new@x.de");
  EXPECT_EQ(UserRecord(0)->language, "de");
  // A log-in may change this time as its answer is delivered; registration must leave the 140 set
  // above.
  EXPECT_EQ(app::Chronos::playTime(), 140);
  auto rq = backend.Server().Last("POST", ApiPath("/user/register"));
  EXPECT_EQ(
      rq->body,
      R"({"email":"new@x.de","password":"pw-2","first_name":"Neu","family_name":"Er","language":"de","country":"DE"})");
  // The three log-in refusals reach the page as records.
  for (auto [email, password, detail] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"", "", "username and password incorrect"},
           {"nobody@x.de", "x", "no user with that email"},
           {"new@x.de", "wrong", "password incorrect"}}) {
    receiver->got.clear();
    client->LoginUser(receiver->gameObject(), "Answer", {email, password});
    AnswersUntil(1);
    EXPECT_EQ(Describe(receiver->got[0]), "refused:" + detail);
  }
}

TEST_F(AdultAccountTest, ResetSendsTheAddressEncodedInTheQueryAndOneZeroByte) {
  sim::GrownUpUser u;
  // The plus sign matters: left bare in a query it can be read as a space, so it has to travel as
  // %2B, and the @ as %40.
  u.email = "a+b@x.de";
  backend.AddUser(u);
  client->ResetPassword(receiver->gameObject(), "Answer", "a+b@x.de");
  AnswersUntil(1);
  auto rq = backend.Server().Last("POST", ApiPath("/user/reset_password"));
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->rawQuery, "email=a%2Bb%40x.de");
  // Built with an explicit length because a string made from the literal "\0" would be empty, and
  // the body must hold exactly one zero byte.
  EXPECT_EQ(rq->body, std::string(1, '\0'));
  EXPECT_EQ(rq->Header("Content-Type"), "application/json");
  const auto* answer = receiver->got[0].TryAs<Handler::PasswordResetResponse>();
  ASSERT_NE(answer, nullptr);
  // The address comes back in its plain form, so the backend decoded the query to the same text.
  EXPECT_EQ(answer->email, "a+b@x.de");
  EXPECT_TRUE(answer->sent_reset_email);
}

// Answers are not cleared here, so the n-th request waits for n answers and reads index n - 1.
TEST_F(AdultAccountTest, UserInfoAndUpdatesGoToTheUsersRecord) {
  LoggedInUser({{"Me", 150}});
  client->GetUserInfo(receiver->gameObject(), "Answer");
  AnswersUntil(1);
  ASSERT_NE(UserRecord(0), nullptr);
  EXPECT_EQ(UserRecord(0)->first_name, "Ada");
  EXPECT_EQ(app::Chronos::playTime(), 150);
  auto info = backend.Server().Last("GET", ApiPath("/user/"));
  EXPECT_EQ(info->rawQuery, "target_user_id=" + userId);
  EXPECT_EQ(info->Header("Authorization"), "Bearer " + token);

  client->UpdateBrushingTimer(receiver->gameObject(), "Answer", {180});
  AnswersUntil(2);
  // The timer, name and full updates all post to the same path, so Last is read after each answer,
  // before the next update replaces it.
  auto timer = backend.Server().Last("POST", ApiPath("/user/"));
  EXPECT_EQ(timer->body, R"({"target_duration":180})");
  EXPECT_EQ(timer->rawQuery, "target_user_id=" + userId);
  EXPECT_EQ(UserRecord(1)->profiles.at(0).target_duration, 180);
  EXPECT_EQ(app::Chronos::playTime(), 180) << "the answered record sets the time";

  client->UpdateAccountName(receiver->gameObject(), "Answer", {"Augusta", "King"});
  AnswersUntil(3);
  EXPECT_EQ(backend.Server().Last("POST", ApiPath("/user/"))->body,
            R"({"first_name":"Augusta","family_name":"King"})");
  EXPECT_EQ(backend.User(userId)->familyName, "King");

  // The full update sends only what is filled in.
  Handler::UserUpdate full;
  // Only two fields are set; the others must be missing from the body, because sending them empty
  // could wipe stored values such as the email checked below.
  full.target_duration = 150;
  full.language = "de";
  client->UpdateUserInfo(receiver->gameObject(), "Answer", full);
  AnswersUntil(4);
  EXPECT_EQ(backend.Server().Last("POST", ApiPath("/user/"))->body,
            R"({"target_duration":150,"language":"de"})");
  EXPECT_EQ(backend.User(userId)->language, "de");
  EXPECT_EQ(backend.User(userId)->email, "ada@x.de");
}

TEST_F(AdultAccountTest, DeviceInformationAnswersOne) {
  LoggedInUser();
  client->UpdateDeviceInfo(receiver->gameObject(), "Answer",
                           {"Pixel 9", "dev-1", "Android 15", "fcm-secret-9"});
  AnswersUntil(1);
  EXPECT_EQ(Describe(receiver->got[0]), "1");
  auto rq = backend.Server().Last("POST", ApiPath("/user/device"));
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->rawQuery, "target_user_id=" + userId);
  ASSERT_EQ(backend.Devices().size(), 1u);
  EXPECT_EQ(backend.Devices()[0].info["firebase_token"], "fcm-secret-9");
  // The backend did receive this value, so its absence from the console means that it was kept out
  // of the log, not that it was lost.
  EXPECT_FALSE(Logged("fcm-secret-9"));
}

// Both calls answer -1 before they return, but they differ in what they send: the user info
// request is never made, while the log-in still goes out once.
TEST_F(AdultAccountTest, OfflineUserInfoSendsNothingAndTheOthersAnswerDuringTheCall) {
  LoggedInUser();
  // Held, so that it cannot have been answered before the first look.
  backend.Server().Script("POST", ApiPath("/user/login/json"), Answer::Hang());
  Offline();
  client->GetUserInfo(receiver->gameObject(), "Answer");
  // Checked without running a frame, which proves that the answer came during the call itself.
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(Describe(receiver->got[0]), "-1");
  client->LoginUser(receiver->gameObject(), "Answer", {"ada@x.de", "pw-secret-1"});
  ASSERT_EQ(receiver->got.size(), 2u);
  EXPECT_EQ(Describe(receiver->got[1]), "-1");
  Online();
  ASSERT_TRUE(backend.Server().WaitForHeld(1, std::chrono::seconds(5)));
  backend.Server().ReleaseHung();
  Settle();
  // Looked at only after the held log-in is released and everything has settled, so a late request
  // would be counted too.
  EXPECT_TRUE(backend.Server().Requests("GET", ApiPath("/user/")).empty());
  EXPECT_EQ(backend.Server().Requests("POST", ApiPath("/user/login/json")).size(), 1u);
}

// Three requests carry or return secrets; afterwards the collected console lines are searched for
// each of them.
TEST_F(AdultAccountTest, TheConsoleNeverShowsPasswordsOrTokens) {
  LoggedInUser();
  client->LoginUser(receiver->gameObject(), "Answer", {"ada@x.de", "pw-secret-1"});
  client->GetUserInfo(receiver->gameObject(), "Answer");
  client->RegisterNewUser(receiver->gameObject(), "Answer",
                          {"ada@x.de", "pw-secret-2", "A", "B", "en", "DE"});
  AnswersUntil(3);
  // Without this check the searches below would also pass on a console that collected nothing.
  EXPECT_TRUE(Logged("/user/login/json")) << "the console is on";
  // The common beginning of both passwords, so one search covers the log-in and the registration.
  EXPECT_FALSE(Logged("pw-secret"));
  EXPECT_FALSE(Logged(token));
  int records = 0;
  for (const Value& v : receiver->got)
    if (const auto* r = v.TryAs<Handler::UserInfoResponseJSON>()) {
      ++records;
      // The token in an answer may differ from the saved one, so each record's own token is
      // searched for as well.
      EXPECT_FALSE(Logged(r->token));
    }
  EXPECT_EQ(records, 2);
}

}  // namespace
}  // namespace adulttest
