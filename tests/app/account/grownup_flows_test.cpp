// The account's dealings with the grown-up backend in GROWNUPAPP: its start adds the grown-up
// client, a log-in reply is taken over, the user record becomes the account record, and the
// heartbeat sends the device information only with a push-message token.

#include <string>
#include <vector>

#include "account_fixture.h"
#include "app/account/ov_adult_api_handler.h"
#include "sim/backend/grownup_backend.h"

namespace accounttest {
namespace {

using UserRecord = app::ovadult::UserInfoResponseJSON;

// Runs the account in the grown-up edition with two servers at once: the grown-up backend serves
// the user record and the device information, the family backend still receives the heartbeat. The
// tests add a user, keep its token and id in the fixture, and only then make the account and hand
// it those values. Reply builds a log-in answer from them, so both must be filled before it is
// called.
class GrownUpFlowsTest : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    UseEdition(AppType::GROWNUPAPP);
    SetOnline(true);
    StartBackend();
    ASSERT_TRUE(grownUp.Start());
    // The server's address is known only after Start, so the root is set here, before a test makes
    // the account.
    app::AccountAddresses::SetGrownUpApiRoot(grownUp.ApiRoot());
    app::OV_AdultAPIHandler::SetHttpClient(http);
  }
  void TearDown() override {
    AccountEnv::TearDown();
    app::OV_AdultAPIHandler::ResetForTesting();
  }
  UserRecord Reply() {
    UserRecord r;
    r.id = userId;
    r.email = "adult@example.org";
    r.first_name = "Ada";
    r.family_name = "Lovel";
    r.confirmed = true;
    r.DOB = "1990-04-05";
    r.token = token;
    return r;
  }

  sim::GrownUpBackend grownUp;
  std::string token;
  std::string userId;
};

TEST_F(GrownUpFlowsTest, ALogInReplyBecomesTheAccount) {
  sim::GrownUpUser user;
  user.email = "adult@example.org";
  token = grownUp.AddUser(user);
  userId = grownUp.UserByEmail("adult@example.org")->id;
  MakeAccount();
  ASSERT_NE(UserAccount::apiConnect_OVA, nullptr);
  ASSERT_NE(UserAccount::apiConnect, nullptr);
  // SetUserAccountLoginData takes its data from this field and has no parameter, so the reply must
  // be stored first.
  account->tempUserResponseData = Value::Record(Reply());
  account->SetUserAccountLoginData();
  EXPECT_EQ(account->token(), token);
  EXPECT_EQ(account->user_id(), userId);
  EXPECT_EQ(account->playerEmail(), "adult@example.org");
  EXPECT_EQ(account->accountInfo.first_name, "Ada");
  EXPECT_EQ(account->accountInfo.last_name, "Lovel");
  EXPECT_TRUE(account->accountInfo.confirmed);
  EXPECT_EQ(account->user_dob, app::OV_AdultAPIHandler::ConvertDateFromString("1990-04-05"));
  EXPECT_FALSE(PlayerPrefs::HasKey("AccountInfoBackup"));

  // The refresh asks the grown-up backend and takes its user record.
  account->RefreshAccountInfo();
  // The status -1 marks a finished refresh; waiting for open requests as well keeps the later
  // count from being read too early.
  ASSERT_TRUE(Until([&] { return account->accountDataRetrievalStatus == -1 && http->InFlight() == 0; }));
  EXPECT_FALSE(account->waitingForAccountInfo);
  EXPECT_EQ(account->accountInfo.email, "adult@example.org");
  EXPECT_EQ(account->accountInfo.user_id, userId);
  // The family backend must not have been asked for the account, although its client exists too.
  EXPECT_EQ(backend->Server().Requests("GET", "/api/v1/account/info").size(), 0u);
}

TEST_F(GrownUpFlowsTest, TheHeartbeatSendsTheDeviceInfoOnlyWithAPushToken) {
  sim::GrownUpUser user;
  user.email = "adult@example.org";
  token = grownUp.AddUser(user);
  userId = grownUp.UserByEmail("adult@example.org")->id;
  MakeAccount();
  account->SetPlayerEmail("adult@example.org");
  account->SetToken(token);
  account->SetUser_id(userId);
  account->SendVersionRequest();
  // Waiting until nothing is in flight, plus one more frame, gives a wrongly sent device request
  // time to arrive, so the empty list means something.
  ASSERT_TRUE(Until([&] { return backend->Heartbeats().size() == 1 && http->InFlight() == 0; }));
  Frame(0);
  EXPECT_TRUE(grownUp.Devices().empty());

  account->fcmDeviceToken = "push-1";
  account->SendVersionRequest();
  ASSERT_TRUE(Until([&] { return grownUp.Devices().size() == 1; }));
  EXPECT_EQ(grownUp.Devices()[0].info["firebase_token"], "push-1");
  EXPECT_EQ(grownUp.Devices()[0].info["device_model"], platform::engine::SystemInfo::DeviceModel());
}

TEST_F(GrownUpFlowsTest, AnAnswerThatIsNoUserRecordStillEndsTheRefresh) {
  MakeAccount();
  // These two values are how a refresh under way looks; the bad answer must still end it, or the
  // account would wait for good.
  account->accountDataRetrievalStatus = 0;
  account->waitingForAccountInfo = true;
  account->OVA_UserInfoResponse(Value(-1));
  EXPECT_EQ(account->accountDataRetrievalStatus, -1);
  EXPECT_FALSE(account->waitingForAccountInfo);
  // A value of another type converts to an empty record and not to an error, so a caller can tell
  // by the empty user_id.
  EXPECT_TRUE(account->ConvertFromOVAUserData(Value(3)).user_id.empty());
}

}  // namespace
}  // namespace accounttest
