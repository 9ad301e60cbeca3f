// The account as the games see it through their seam: the games' stand-in until an account
// object exists, then the account's values, its named brushes and the family client.

#include <string>
#include <vector>

#include "account_fixture.h"

namespace accounttest {
namespace {

class GamesBridgeTest : public AccountEnv {
 protected:
  void SetUp() override {
    AccountEnv::SetUp();
    UseEdition(AppType::ONDAVIAPP);
    SetOnline(true);
    app::InstallAccountIntoGames();
  }
};

TEST_F(GamesBridgeTest, WithoutAnAccountObjectTheGamesKeepTheirStandIn) {
  app::GamesAccountSeam& games = app::GamesAccounts();
  EXPECT_TRUE(games.HasAccount());  // the stand-in's default
  games.SetToken("t");
  EXPECT_EQ(games.token(), "t");
  EXPECT_FALSE(PlayerPrefs::HasKey("token"));
  EXPECT_EQ(games.apiRoot(), app::AccountAddresses::FamilyApiRoot());
  EXPECT_EQ(games.currentGameID(), "MiniGames");
}

TEST_F(GamesBridgeTest, TheAccountsValuesAndNamedBrushes) {
  MakeAccount();
  app::GamesAccountSeam& games = app::GamesAccounts();
  games.SetUser_id("u-9");
  games.SetPlayerEmail("kid@example.org");
  games.SetGoodCoverageCount(3);
  // One call marks both that the family has such a brush and that the last brush used was one.
  games.SetHasP3Brush();
  games.SetLastOndaviDevice("OVN1");
  EXPECT_EQ(account->user_id(), "u-9");
  EXPECT_EQ(PlayerPrefs::GetString("playerEmail"), "kid@example.org");
  EXPECT_EQ(PlayerPrefs::GetInt("goodCoverageCount"), 3);
  EXPECT_TRUE(games.hasP3Brush());
  EXPECT_TRUE(games.isLastBrushP3());
  EXPECT_TRUE(games.HasAccountInfo());

  // New brushes get OV-n and the colour of their place; the seventh is light grey.
  for (int i = 1; i <= 7; ++i) games.AddOndaviDefaultName("OVA" + std::to_string(i));
  // An empty id is ignored, so the list stays at seven entries.
  games.AddOndaviDefaultName("");
  const auto named = games.named_ondavis();
  ASSERT_EQ(named.size(), 7u);
  // Names count from 1 while the list counts from 0, so index 2 holds OV-3.
  EXPECT_EQ(named[2].name, "OV-3");
  EXPECT_EQ(account->accountInfo.named_ondavis[2].colour, app::CorporateColors::ondaviOrange);
  EXPECT_EQ(named[6].name, "OV-7");
  EXPECT_EQ(account->accountInfo.named_ondavis[6].colour, app::CorporateColors::ondaviLightGrey);
  // The games get the colour as hex text, while the account's own record keeps the colour value.
  EXPECT_EQ(named[0].colour, app::ColourToHex8(app::CorporateColors::ondaviLightBlue));
  EXPECT_TRUE(account->accountInfoChanged);
  EXPECT_EQ(account->ondaviID.size(), 8u);  // OVN1 and the seven
}

TEST_F(GamesBridgeTest, LogOutEmptiesTheAccountInMemoryAndInThePreferences) {
  MakeAccount();
  app::GamesAccountSeam& games = app::GamesAccounts();
  games.SetUser_id("u-9");
  games.SetPlayerEmail("kid@example.org");
  games.SetToken("tok");
  games.SetAccountLevel("gold");
  games.LogOutAccount();
  EXPECT_EQ(games.user_id(), "");
  EXPECT_EQ(games.playerEmail(), "");
  EXPECT_EQ(games.token(), "");
  EXPECT_EQ(games.accountLevel(), "");
  EXPECT_FALSE(games.userLoggedin());
  EXPECT_FALSE(PlayerPrefs::HasKey("playerEmail"));
  // The default "x" tells an emptied key from a missing one: user_id and token stay stored as
  // empty strings, while the playerEmail key is removed.
  EXPECT_EQ(PlayerPrefs::GetString("user_id", "x"), "");
  EXPECT_EQ(PlayerPrefs::GetString("token", "x"), "");
}

TEST_F(GamesBridgeTest, RequestsGoThroughTheFamilyClient) {
  StartBackend();
  MakeAccount();
  sim::FamilyAccount family;
  family.profiles = {{"Anna", {}, 5}};
  const std::string token = backend->AddAccount(family);
  account->SetToken(token);
  account->SetUser_id(backend->AccountByToken(token)->userId);
  // Waits until nothing is in flight, so that earlier traffic cannot mix with the edit and its
  // answer.
  ASSERT_TRUE(Until([&] { return http->InFlight() == 0; }));
  Frame(0);
  Receiver* r = MakeReceiver("Got");
  app::GamesAccounts().EditProfile(account->user_id(), "Bo", {"Anna"}, 6, r->gameObject(), "Got", false);
  ASSERT_NE(Answer(r), nullptr);
  // The answer is a list of profiles, and the renamed one is found in it under its new name.
  EXPECT_EQ(r->got[0].As<std::vector<OndaviAPIHandler::ProfileInfo>>().at(0).name, "Bo");

  // The changed named brushes are posted once.
  account->AddOndaviDefaultName("OVA5");
  // The first call sends the brushes and clears the changed flag without waiting for the answer,
  // so the second call finds nothing to send. The count of one request below depends on this.
  app::GamesAccounts().UpdateAccountInfo();
  app::GamesAccounts().UpdateAccountInfo();
  EXPECT_FALSE(account->accountInfoChanged);
  ASSERT_TRUE(Until([&] { return backend->Account(account->user_id())->brushes.size() == 1; }));
  Frame(0);
  EXPECT_EQ(backend->Server().Requests("POST", "/api/v1/account/info").size(), 1u);
  EXPECT_EQ(backend->Account(account->user_id())->brushes[0].colour,
            app::ColourToHex8(app::CorporateColors::ondaviLightBlue));
}

TEST_F(GamesBridgeTest, TheAfterGameLogReachesTheFamilyBackend) {
  StartBackend();
  MakeAccount();
  const std::string token = backend->AddAccount({});
  account->SetToken(token);
  account->SetUser_id(backend->AccountByToken(token)->userId);
  Frame(0);
  Receiver* r = MakeReceiver("LogResult");
  const std::string text =
      R"({"recommendations":[{"recommended_game_id":"laser","profile_id":"Anna","played_game_id":"quiz",)"
      R"("played_game_difficulty":"EASY","played_game_performance":"good"}]})";
  app::GamesAccounts().LogRecommendationEvent(account->user_id(), Value(text), r->gameObject(), "LogResult");
  ASSERT_NE(Answer(r), nullptr);
  EXPECT_EQ(r->got[0].As<int>(0), 1);
  ASSERT_EQ(backend->RecommendationLogs().size(), 1u);
  // The body equals the game's text exactly, so the record is checked but passed on without being
  // rewritten.
  EXPECT_EQ(backend->Server().Requests("POST", "/api/v1/recommendations/given")[0].body, text);
  // A text that is no log record is not sent.
  app::GamesAccounts().LogRecommendationEvent(account->user_id(), Value("[1]"), r->gameObject(), "LogResult");
  Frame(0);
  // The receiver is not called for the refused text either, so a caller must not wait for an
  // answer in that case.
  EXPECT_EQ(r->got.size(), 1u);
  EXPECT_EQ(backend->Server().Requests("POST", "/api/v1/recommendations/given").size(), 1u);
}

TEST_F(GamesBridgeTest, RunNamesOfBrushes) {
  MakeAccount();
  // A brush gets the next free number when its name is first asked for, and asking again returns
  // the same name.
  EXPECT_EQ(account->GetOndaviName("OVA1"), "OV-1");
  EXPECT_EQ(account->GetOndaviName("OVA2"), "OV-2");
  EXPECT_EQ(account->GetOndaviName("OVA1"), "OV-1");
  account->UpdateOndaviName("OVA2", "Mine");
  // A rename with an empty id is dropped; otherwise the count below would be 3.
  account->UpdateOndaviName("", "Nobody");
  EXPECT_EQ(account->GetOndaviName("OVA2"), "Mine");
  EXPECT_EQ(account->ondaviNames.size(), 2u);
  // The known ids are stored as one text, joined by |&| in the order in which they were first
  // seen.
  EXPECT_EQ(PlayerPrefs::GetString("ConnectedOVID"), "OVA1|&|OVA2");
  EXPECT_FALSE(PlayerPrefs::HasKey("OV-1"));
}

}  // namespace
}  // namespace accounttest
