// A family account's road over the local family backend: the account is read with its brushes
// and profiles, a profile is edited and another deleted, the password is reset, and once the
// backend rejects the token the alert logs the user out.

#include <string>
#include <vector>

#include "account_fixture.h"
#include "platform/ui/controls.h"

namespace accounttest {
namespace {

using Profiles = std::vector<OndaviAPIHandler::ProfileInfo>;

class AccountRoadTest : public AccountEnv {};

TEST_F(AccountRoadTest, ReadEditDeleteResetThenARejectedTokenLogsOut) {
  UseEdition(AppType::ONDAVIAPP);
  SetOnline(true);
  engine->RegisterScene(0, "Boot", [] {});
  StartBackend();
  BuildGlobalUI();
  app::AppStartHook::allowReset = true;

  sim::FamilyAccount family;
  family.email = "road@example.org";
  family.brushes = {{"OVA1", "Kitchen", "00FF00"}, {"OVN2", "Bathroom", ""}};
  family.profiles = {{"Mia", {"Offline-OVA1"}, 6}, {"Noah", {}, 4}};
  const std::string token = backend->AddAccount(family);
  const std::string userId = backend->AccountByToken(token)->userId;

  MakeAccount();
  account->SetPlayerEmail("road@example.org");
  account->SetToken(token);
  account->SetUser_id(userId);
  Receiver* r = MakeReceiver("Got");

  // The account with its two brushes.
  client->RetrieveAccountInfo(account->user_id(), r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 1), nullptr);
  account->accountInfo = r->got[0].As<OndaviAPIHandler::AccountInfo>();
  ASSERT_EQ(account->accountInfo.named_ondavis.size(), 2u);
  EXPECT_EQ(account->accountInfo.named_ondavis[1].colour, app::CorporateColors::ondaviPurple);
  for (const auto& o : account->accountInfo.named_ondavis) account->LogOndaviID(o.ondavi_id);
  EXPECT_EQ(PlayerPrefs::GetString("ConnectedOVID"), "OVA1|&|OVN2");

  // Its profiles; Noah is renamed Nora and Mia deleted.
  client->RetrieveProfiles(account->user_id(), r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 2), nullptr);
  account->profileInfo = r->got[1].As<Profiles>();
  ASSERT_EQ(account->profileInfo.size(), 2u);
  account->SetActiveProfile("Mia");
  client->EditProfile(account->user_id(), "Nora", {"Noah"}, 5, r->gameObject(), "Got", false);
  ASSERT_NE(Answer(r, 3), nullptr);
  EXPECT_EQ(r->got[2].As<Profiles>(), (Profiles{{"Mia", {"Offline-OVA1"}}, {"Nora", {}}}));
  client->DeleteProfile(account->user_id(), "Mia", r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 4), nullptr);
  EXPECT_EQ(r->got[3].As<Profiles>(), (Profiles{{"Nora", {}}}));
  EXPECT_EQ(account->activeProfile(), "");

  // The password reset for the saved address.
  client->ResetPassword(account->user_id(), r->gameObject(), "Got");
  ASSERT_NE(Answer(r, 5), nullptr);
  EXPECT_EQ(r->got[4].As<int>(-9), 0);
  EXPECT_EQ(backend->PasswordResets(), (std::vector<std::string>{"road@example.org"}));

  // The backend no longer takes the token: the alert, and its dismissal logs out.
  backend->RevokeToken(userId);
  client->RetrieveProfiles(account->user_id(), r->gameObject(), "Got");
  ASSERT_TRUE(Until([&] { return AlertShown(); }));
  EXPECT_EQ(r->got.size(), 5u);
  platform::ui::Button* exit = nullptr;
  for (auto* b : Alert()->gameObject()->GetComponentsInChildren<platform::ui::Button>(true))
    if (b->gameObject()->Name() == "ExitButton") exit = b;
  ASSERT_NE(exit, nullptr);
  exit->Click();
  EXPECT_FALSE(PlayerPrefs::HasKey("token"));
  EXPECT_FALSE(PlayerPrefs::HasKey("user_id"));
  EXPECT_FALSE(PlayerPrefs::HasKey("playerEmail"));
  EXPECT_FALSE(PlayerPrefs::HasKey("ConnectedOVID"));
  EXPECT_EQ(UserAccount::instance, nullptr);
  Frame(0);
  EXPECT_EQ(engine->ActiveScene().name, "Boot");
}

}  // namespace
}  // namespace accounttest
