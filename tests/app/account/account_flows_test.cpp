// The account's own flows over the local family backend: its start (the phone's id, the device
// look-up), the refresh of the stored lists and of the account record, the answer handlers
// with their fallback and the status that always returns to idle, the heartbeat, and the
// take-over of a log-in reply.

#include <string>
#include <vector>

#include "account_fixture.h"
#include "device/core/ov_core.h"

namespace accounttest {
namespace {

using platform::ui::DateTime;
using Profiles = std::vector<OndaviAPIHandler::ProfileInfo>;

// Each test runs the account object against a family backend that answers over loopback in real
// time, while the manual clock stands still. SetUp registers one family, whose token and user id
// the tests store in the preferences or put into a log-in reply. The preferences have to be filled
// before MakeAccount, because the account reads them as it starts. A test then runs frames until
// the requests have ended and compares the account's fields with what the backend recorded.
class AccountFlowsTest : public AccountEnv {
 protected:
  // The base set-up comes first because it resets the application's defaults and points the family
  // root at a refusing port; run later, it would undo the edition and the backend's address chosen
  // here.
  void SetUp() override {
    AccountEnv::SetUp();
    UseEdition(AppType::ONDAVIAPP);
    SetOnline(true);
    StartBackend();
    sim::FamilyAccount family;
    family.email = "flow@example.org";
    family.brushes = {{"OVA1", "One", ""}, {"OVA2", "Two", "FF0000"}};
    // Mia's ids cover the linking rule: two carry the offline prefix in different letter case and
    // must give "ova0001" and "ova0002", while "plain-id" has no prefix and must give no link.
    family.profiles = {{"Mia", {"offline-OVA0001", "Offline-ova0002", "plain-id"}, 6}, {"Leo", {}, 4}};
    // The same value as the android_id set in the base fixture, so the look-up at the account's
    // start finds this phone registered.
    family.deviceId = "phone-1";
    token = backend->AddAccount(family);
    userId = backend->AccountByToken(token)->userId;
  }
  // A saved log-in as the log-in page leaves it.
  void SaveLogin() {
    // Call this before MakeAccount. The token is the one the backend issued for the family, so
    // requests made with it are accepted.
    PlayerPrefs::SetString("playerEmail", "flow@example.org");
    PlayerPrefs::SetString("token", token);
    PlayerPrefs::SetString("user_id", userId);
  }
  // Frames until the refresh is idle and every request has ended.
  bool Settled() {
    // The status alone is not enough: it is also -1 while only the look-up or the heartbeat is
    // under way, so the client must have no open request either.
    return Until([&] { return account->accountDataRetrievalStatus == -1 && http->InFlight() == 0; });
  }
  // Counts everything recorded since the backend started, so a test for one more request has to
  // take the count beforehand.
  std::size_t Count(const char* method, const char* path) { return backend->Server().Requests(method, path).size(); }

  // Issued by the backend when SetUp adds the family; userId is read back from the account that
  // this token finds.
  std::string token;
  std::string userId;
};

// With no stored email the account stays at -1 throughout, and the look-up is its single request.
TEST_F(AccountFlowsTest, AStartWithoutAnEmailOnlyLooksThePhoneUp) {
  MakeAccount();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(OndaviAPIHandler::instance, client);
  EXPECT_EQ(account->deviceID, "phone-1");
  EXPECT_EQ(account->accountDataRetrievalStatus, -1);
  ASSERT_TRUE(Until([&] { return account->isDeviceRegisted; }));
  // This counts requests on every path, so a heartbeat or an account read sent by mistake would
  // fail here too.
  EXPECT_EQ(backend->Server().RequestCount(), 1u);
  const auto rq = backend->Server().Last("POST", "/device");
  ASSERT_TRUE(rq);
  EXPECT_EQ(rq->body, R"({"device_id":"phone-1"})");
  EXPECT_EQ(rq->Header("Content-Type"), "application/json");
  EXPECT_FALSE(rq->HasHeader("Auth"));
  EXPECT_EQ(account->accountDataRetrievalStatus, -1);
  EXPECT_FALSE(account->waitingForAccountInfo);
}

// The flag turns true for one exact text only. Another well-formed answer turns it false, and a
// lost connection leaves it as it was.
TEST_F(AccountFlowsTest, TheLookUpReadsOnlyTheExactAnswer) {
  struct Case {
    const char* name;
    sim::Answer answer;
    bool before;
    bool after;
  };
  // Each answered case starts from the opposite of its expected flag, so a handler that did
  // nothing would fail. The dropped answer runs from both values, since one run could not tell
  // "kept" from "set".
  const std::vector<Case> cases = {
      {"exists", sim::Answer::Text(200, R"({"response": "device exists"})", "application/json"), false, true},
      {"other spacing", sim::Answer::Text(200, R"({"response":"device exists"})", "application/json"), true, false},
      {"not found", sim::Answer::Text(200, R"({"response": "device not found"})", "application/json"), true, false},
      {"dropped", sim::Answer::Drop(), true, true},
      {"dropped", sim::Answer::Drop(), false, false},
  };
  MakeAccount();
  // The look-up sent at the start must end first, or its answer could overwrite the flag that a
  // case sets below.
  ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
  for (const auto& c : cases) {
    const int id = backend->Server().Script("POST", "/device", c.answer, 1);
    account->isDeviceRegisted = c.before;
    account->DeviceLookUp();
    ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
    // One more frame lets an answer whose request has already ended reach the account before the
    // flag is read.
    Frame(0);
    EXPECT_EQ(account->isDeviceRegisted, c.after) << c.name;
    backend->Server().Unscript(id);
  }
  // Sent offline too.
  SetOnline(false);
  const std::size_t before = Count("POST", "/device");
  account->DeviceLookUp();
  ASSERT_TRUE(Until([&] { return Count("POST", "/device") == before + 1; }));
}

// Follows the status through a whole refresh: 0 while the account is read, 1 while the profiles
// are read, then -1 again.
TEST_F(AccountFlowsTest, ASavedLogInReadsTheAccountAndItsProfiles) {
  SaveLogin();
  // Version and product name are set before MakeAccount because the heartbeat sent at the start
  // carries both.
  app::AppStartHook::appVersion = "3.1.4";
  platform::engine::Application::SetProductName("Ondavi Kids");
  // Holding the profile request keeps the status at 1 long enough to be seen; a quick answer could
  // take it from 0 to -1 between two looks.
  backend->Server().Script("GET", "/api/v1/account/profiles", sim::Answer::Hang(), 1);
  MakeAccount();
  // The status is set before the first answer can come (a loopback answer may already be in).
  EXPECT_GE(account->accountDataRetrievalStatus, 0);
  ASSERT_TRUE(Until([&] { return account->accountDataRetrievalStatus == 1; }));
  EXPECT_FALSE(account->waitingForAccountInfo);
  // The request must have arrived before the release, or there would be nothing to let go and it
  // would hang afterwards.
  ASSERT_TRUE(backend->Server().WaitForHeld(1, std::chrono::seconds(5)));
  backend->Server().ReleaseHung();  // the profile list fails (503): back at idle
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(account->profileInfo.empty());
  account->RefreshAccountInfo();  // again, now with the profiles answered
  ASSERT_TRUE(Settled());
  EXPECT_EQ(account->accountInfo.named_ondavis.size(), 2u);
  EXPECT_EQ(account->ondaviID, (std::vector<std::string>{"OVA1", "OVA2"}));
  ASSERT_EQ(account->profileInfo.size(), 2u);
  // Offline profile ids link their brush serials, in lower case, to the profile.
  EXPECT_EQ(account->linkedOndavis, (std::map<std::string, std::string>{{"ova0001", "Mia"}, {"ova0002", "Mia"}}));
  EXPECT_TRUE(Logged("Add Named Brush: ova0001 | Mia"));
  EXPECT_TRUE(Logged("Profile Info Length = 2"));

  // The heartbeat went first, with the phone's facts.
  ASSERT_TRUE(Until([&] { return backend->Heartbeats().size() == 1; }));
  const auto beat = backend->Heartbeats()[0];
  EXPECT_EQ(beat["email"], "flow@example.org");
  EXPECT_EQ(beat["game"], "Ondavi Kids");
  EXPECT_EQ(beat["game_version"], "3.1.4");
  EXPECT_EQ(beat["device_id"], "phone-1");
  EXPECT_EQ(beat["os_version"], platform::engine::SystemInfo::OperatingSystem());
  // rfind with position 0 matches only at the very start, so this pins the key order: email first,
  // then game.
  EXPECT_EQ(backend->Server().Last("POST", "/heartbeat")->body.rfind(R"({"email":"flow@example.org","game":)", 0),
            0u);
  // One read from the start and one from the explicit refresh.
  EXPECT_EQ(Count("GET", "/api/v1/account/info"), 2u);
}

// When the account cannot be read, a record is built from the stored email, token, user id and
// target duration. It has no brushes, so it must not reach the backend as if it were the real one.
TEST_F(AccountFlowsTest, AFailedRefreshLeavesAFallbackRecordAndNeverSendsIt) {
  SaveLogin();
  PlayerPrefs::SetInt("target_duration", 150);
  backend->Server().Script("GET", "/api/v1/account/info", sim::Answer::ServerError());
  MakeAccount();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(account->accountInfo.email, "flow@example.org");
  EXPECT_EQ(account->accountInfo.targed_duration, 150);
  EXPECT_EQ(account->accountInfo.token, token);
  EXPECT_EQ(account->accountInfo.user_id, userId);
  EXPECT_TRUE(account->accountInfo.named_ondavis.empty());
  EXPECT_TRUE(account->accountInfoIsFallback);
  EXPECT_FALSE(account->waitingForAccountInfo);
  // The profile request follows a successful account answer only, so a failed one ends the refresh
  // here.
  EXPECT_EQ(Count("GET", "/api/v1/account/profiles"), 0u);

  // A new brush on the fallback record is kept back: the backend's names stay.
  account->AddOndaviDefaultName("OVA9");
  account->UpdateAccountInfo();
  Frame(0);
  // The change stays marked as pending although nothing was sent.
  EXPECT_TRUE(account->accountInfoChanged);
  EXPECT_EQ(Count("POST", "/api/v1/account/info"), 0u);
  EXPECT_EQ(backend->Account(userId)->brushes.size(), 2u);
}

TEST_F(AccountFlowsTest, TheStatusReturnsToIdleOnEveryRoad) {
  struct Case {
    const char* name;
    const char* path;
    sim::Answer answer;
  };
  // The first four cases break the account request, at status 0; the last three let it pass and
  // break the profile request, at status 1.
  const std::vector<Case> cases = {
      {"account 503", "/api/v1/account/info", sim::Answer::Unavailable()},
      {"account 404", "/api/v1/account/info", sim::FamilyBackend::Fail(404, "No such account")},
      {"account HTML", "/api/v1/account/info", sim::Answer::Html(200)},
      {"account dropped", "/api/v1/account/info", sim::Answer::Drop()},
      {"profiles 500", "/api/v1/account/profiles", sim::Answer::ServerError()},
      {"profiles 302", "/api/v1/account/profiles", sim::Answer::RedirectWithoutLocation()},
      {"profiles dropped", "/api/v1/account/profiles", sim::Answer::Drop()},
  };
  SaveLogin();
  MakeAccount();
  ASSERT_TRUE(Settled());
  // One account object serves all cases, so a status left hanging by one of them stops the loop at
  // that case's name.
  for (const auto& c : cases) {
    const int id = backend->Server().Script("GET", c.path, c.answer, 1);
    account->RefreshAccountInfo();
    ASSERT_TRUE(Settled()) << c.name;
    EXPECT_FALSE(account->waitingForAccountInfo) << c.name;
    backend->Server().Unscript(id);
  }
  // The network drops between the account answer and the profile request: the profile
  // request answers inside its call, and the status still ends at -1.
  account->accountDataRetrievalStatus = 0;  // the account request was under way
  account->waitingForAccountInfo = true;
  OndaviAPIHandler::AccountInfo arrived;
  arrived.user_id = userId;
  arrived.named_ondavis = {{"OVA7", "Seven", app::Color::White()}};
  SetOnline(false);
  // No frame runs between this call and the checks. The profile request's failure arrives inside
  // it and sets -1, so a handler that wrote 1 after sending the request would overwrite that and
  // stay busy.
  account->AccountInfoResponse(Value::Record(arrived));
  EXPECT_EQ(account->accountDataRetrievalStatus, -1);
  EXPECT_FALSE(account->waitingForAccountInfo);
  // The one delivered brush is kept although the profiles failed.
  EXPECT_EQ(account->accountInfo.named_ondavis.size(), 1u);
}

TEST_F(AccountFlowsTest, AnOfflineStartInAGameEditionRestoresTheBackup) {
  // SetUp has already chosen another edition, so the hook is reset before the new product name is
  // set.
  app::AppStartHook::ResetForTesting();
  UseEdition(AppType::VELLORA);
  SaveLogin();
  OndaviAPIHandler::AccountInfoJSON backup;
  backup.user_id = userId;
  backup.token = token;
  backup.email = "flow@example.org";
  backup.named_ondavis = {{"OVA5", "Kept", ""}};
  PlayerPrefs::SetString("AccountInfoBackup", app::ToJsonText(backup));
  // Split at "|&|" this gives "OVA5", an empty piece and "OVA6"; the empty piece must be dropped.
  PlayerPrefs::SetString("ConnectedOVID", "OVA5|&||&|OVA6");
  PlayerPrefs::SetString("ViewedNewsItems", "0003|&|0004|&|0003");
  // Entries are split at "%#%" and each into id and date at "$*$". "bad" has no date part and is
  // dropped, while "0004" keeps its place with the minimum date because "nonsense" cannot be read:
  // two entries from three.
  PlayerPrefs::SetString("ViewedNewsDates", "0003$*$2025-01-02T00:00:00%#%bad%#%0004$*$nonsense");
  SetOnline(false);
  MakeAccount();
  EXPECT_EQ(account->accountDataRetrievalStatus, -1);
  ASSERT_EQ(account->accountInfo.named_ondavis.size(), 1u);
  EXPECT_EQ(account->accountInfo.named_ondavis[0].ondavi_id, "OVA5");
  EXPECT_TRUE(Logged("RESTORING ACCOUNT INFO FROM BACKUP"));
  // The restored backup contains the token, so each console line is checked for it.
  for (const auto& line : Console()) EXPECT_EQ(line.find(token), std::string::npos) << line;
  // The stored lists: an empty serial is no brush.
  EXPECT_EQ(account->ondaviID, (std::vector<std::string>{"OVA5", "OVA6"}));
  EXPECT_EQ(account->viewedNewsIDs, (std::vector<std::string>{"0003", "0004", "0003"}));
  ASSERT_EQ(account->newsViewDates.size(), 2u);
  EXPECT_EQ(account->newsViewDates[0].second, DateTime(2025, 1, 2));
  EXPECT_EQ(account->newsViewDates[1].second, DateTime::MinValue());
  // No account request; the heartbeat and the look-up are still sent.
  ASSERT_TRUE(Until([&] { return Count("POST", "/heartbeat") == 1 && Count("POST", "/device") == 1; }));
  EXPECT_EQ(Count("GET", "/api/v1/account/info"), 0u);
}

TEST_F(AccountFlowsTest, ALogInReplyIsTakenOver) {
  MakeAccount();
  ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
  account->tempLoginResponseData.token = token;
  account->tempLoginResponseData.user_id = userId;
  account->tempLoginResponseData.email = "flow@example.org";
  account->tempLoginResponseData.named_ondavis = {{"OVA3", "Three", ""}};
  // The typed address differs from the reply's in letter case, which shows which one wins: the
  // typed form goes into the preferences and the heartbeat.
  account->tempEmail = "Typed@Example.org";
  account->SetUserAccountLoginData();
  EXPECT_EQ(PlayerPrefs::GetString("token"), token);
  EXPECT_EQ(PlayerPrefs::GetString("user_id"), userId);
  EXPECT_EQ(PlayerPrefs::GetString("playerEmail"), "Typed@Example.org");
  EXPECT_EQ(account->tempEmail, "");
  EXPECT_EQ(account->accountInfo.named_ondavis.size(), 1u);
  EXPECT_NE(PlayerPrefs::GetString("AccountInfoBackup").find("OVA3"), std::string::npos);
  EXPECT_EQ(Ondavi::OVCore::AccountID(), userId);
  // The account started without an email and so sent no heartbeat then; this one comes from the
  // take-over.
  ASSERT_TRUE(Until([&] { return backend->Heartbeats().size() == 1; }));
  EXPECT_EQ(backend->Heartbeats()[0]["email"], "Typed@Example.org");
}

}  // namespace
}  // namespace accounttest
