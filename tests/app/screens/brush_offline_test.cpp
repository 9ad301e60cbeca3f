// The offline-data page: its rows and fold-out lists on the account stand-in, and the
// reassignment and renaming on the local family backend.

#include <gmock/gmock.h>

#include "app/account/account_addresses.h"
#include "app/account/account_seams.h"
#include "app/account/ondavi_api_handler.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/games/games_screens_seam.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "app/screens/brush_pages.h"
#include "app/screens/offline_ov_data_manager.h"
#include "app/shell/global_ui_controller.h"
#include "platform/engine/player_prefs.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::OfflineOVDataManager;
using app::OfflineOVLinkButton;
using app::SettingsMenu;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class OfflinePageTest : public SettingsTest {
 protected:
  OfflineOVDataManager* OpenPage(std::vector<std::string> profiles) {
    Open(AppType::ONDAVIAPP);
    // Replaced between opening the menu and opening the page, because the page takes its profiles
    // from the menu's list.
    menu->profileNames = std::move(profiles);
    menu->OpenSubPage(SettingsMenu::OfflineData);
    Run(0.5);
    return menu->offlineDataMenu.Get();
  }
  static bool Shown(OfflineOVLinkButton* row) { return row && row->gameObject()->ActiveSelf(); }
  static std::string Name(OfflineOVLinkButton* row) { return row->ovNameInput->GetText(); }
  // Types into a row's name field and ends the edit, as the keyboard does.
  void Rename(OfflineOVLinkButton* row, const std::string& text) {
    row->ovNameInput->ActivateInputField();
    row->ovNameInput->SetText(text);
    // Ending the edit is what makes the row handle the name. Setting the text alone would be
    // typing that is still going on.
    row->ovNameInput->DeactivateInputField();
    Run(0.05);
  }
};

TEST_F(OfflinePageTest, RowsShowTheFirstFourBrushesWithTheirNamesAndTheSecondRowOnlyForMoreThanTwo) {
  accounts->linked = {{"ova1", "Mia"}, {"ovb2", "Ben"}};
  // The id is written in upper case here and in lower case in the linked list, and the name is
  // still found. FF0000FF becomes opaque red on the border.
  accounts->accountInfo = std::vector<app::gseam::ondaviData>{{"OVA1", "Rocket", "FF0000FF"}};
  OfflineOVDataManager* page = OpenPage({"Mia", "Ben", "Zoe"});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->subHeader->GetText(), "_SettingsPage_OfflineData_Intro");
  EXPECT_EQ(page->instructionText->GetText(), "_SettingsPage_OfflineData_Instruction_1");
  EXPECT_TRUE(Shown(page->offlineButton[0].Get()));
  EXPECT_TRUE(Shown(page->offlineButton[1].Get()));
  EXPECT_FALSE(Shown(page->offlineButton[2].Get()));
  // Two brushes fit into the first container row, so the second one stays hidden.
  EXPECT_FALSE(page->containerRow[1]->gameObject()->ActiveSelf());
  EXPECT_EQ(Name(page->offlineButton[0].Get()), "Rocket");
  EXPECT_EQ(page->offlineButton[0]->border->color, platform::ui::Color(1, 0, 0, 1));
  // The number counts from zero, so the second brush shows 1.
  EXPECT_EQ(Name(page->offlineButton[1].Get()), "1");  // no named entry: the row number
  // The brush's own profile leads, followed by the others in page order without a repeat: Ben,
  // then Mia and Zoe.
  EXPECT_THAT(page->offlineButton[1]->validProfiles, ElementsAre("Ben", "Mia", "Zoe"));

  // Five brushes for four places: "d" takes the last one and "e" is left out.
  accounts->linked = {{"a", "Mia"}, {"b", "Mia"}, {"c", "Mia"}, {"d", "Mia"}, {"e", "Mia"}};
  page->Setup({"Mia"});
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Shown(page->offlineButton[i].Get())) << i;
  EXPECT_EQ(page->offlineButton[3]->ovID, "d");
  EXPECT_TRUE(page->containerRow[1]->gameObject()->ActiveSelf());
  // With three brushes the second container row appears with only its first place filled.
  accounts->linked = {{"a", "Mia"}, {"b", "Mia"}, {"c", "Mia"}};
  page->Setup({"Mia"});
  EXPECT_TRUE(page->containerRow[1]->gameObject()->ActiveSelf());
  EXPECT_TRUE(Shown(page->offlineButton[2].Get()));
  EXPECT_FALSE(Shown(page->offlineButton[3].Get()));
}

TEST_F(OfflinePageTest, TheListOpensByItsLengthUpToFiveRowsAndAOneEntryListStaysShut) {
  accounts->linked = {{"ova1", "P0"}, {"ovb2", "P0"}};
  OfflineOVDataManager* page = OpenPage({"P1", "P2", "P3", "P4", "P5", "P6"});
  OfflineOVLinkButton* row = page->offlineButton[0].Get();
  // Taken while folded, as the base for the height checks below.
  const float closed = row->thisRect->Size().y;
  row->mainButton->Click();
  EXPECT_EQ(page->instructionText->GetText(), "_SettingsPage_OfflineData_Instruction_2");
  // Lets the unfolding finish before the height is measured.
  Run(0.4);
  // The seven names are P0, the brush's own profile, and P1 to P6. The height stops at five rows,
  // yet the sixth entry can still be selected.
  EXPECT_FLOAT_EQ(row->thisRect->Size().y, closed + 5 * row->rowHeight);  // seven names, five rows
  EXPECT_FALSE(row->mainButton->Interactable());
  EXPECT_TRUE(row->profileSelectButton[5]->Interactable());
  // The container grows with the open list and keeps at least 100 units more than the row; the
  // 0.01 allows for rounding.
  EXPECT_GE(page->containerRow[0]->Size().y, row->thisRect->Size().y + 100 - 0.01f);
  // Another row's button folds this one at once.
  page->offlineButton[1]->mainButton->Click();
  EXPECT_FLOAT_EQ(row->thisRect->Size().y, closed);
  EXPECT_TRUE(row->mainButton->Interactable());

  // With no profiles given, P0 is the only entry left. There is nothing to choose, so the tap
  // leaves the row folded and its button on.
  page->Setup({});
  OfflineOVLinkButton* lone = page->offlineButton[0].Get();
  lone->mainButton->Click();
  Run(0.4);
  EXPECT_FLOAT_EQ(lone->thisRect->Size().y, closed);
  EXPECT_TRUE(lone->mainButton->Interactable());
}

TEST_F(OfflinePageTest, DefaultNamesEmptyOrUnchangedNamesAreRestoredWithoutARequest) {
  accounts->linked = {{"ova1", "Mia"}};
  accounts->accountInfo = std::vector<app::gseam::ondaviData>{{"ova1", "Rocket", ""}};
  OfflineOVDataManager* page = OpenPage({"Mia"});
  OfflineOVLinkButton* row = page->offlineButton[0].Get();
  // The default-name pattern is matched in either case. In all four cases the old name returns and
  // the request count stays at zero.
  for (const std::string typed : {"OV-1", "ov-2", "", "Rocket"}) {
    SCOPED_TRACE(typed);
    Rename(row, typed);
    EXPECT_EQ(Name(row), "Rocket");
    EXPECT_EQ(accounts->Count("PostAccountInfo"), 0);
  }
  // Typing is formatted: letters, digits and a few symbols, first letter upper case.
  Rename(row, "sUPER bru$h");
  EXPECT_EQ(Name(row), "Superbru$h");
  // Exactly one request in the whole test, so the four restored names before it sent none.
  ASSERT_EQ(accounts->Count("PostAccountInfo"), 1);
  EXPECT_EQ(accounts->named_ondavis()[0].name, "Superbru$h");
}

// ---- on the local family backend ----

class OfflineFamilyTest : public OfflinePageTest {
 protected:
  // Set in the constructor because it runs before SetUp, so the base SetUp already sees the flag.
  OfflineFamilyTest() { withBackends = true; }
  void SetUp() override {
    OfflinePageTest::SetUp();
    UseEdition(AppType::ONDAVIAPP);
    sim::FamilyAccount family;
    family.email = "offline@example.org";
    family.brushes = {{"OVA1", "Rocket", "FF0000"}, {"ovb2", "Comet", ""}};
    // Profiles refer to brushes by ids with an "offline-" prefix. OVC3 is linked to Ben but has no
    // entry among the named brushes, which is the case where a row shows its number.
    family.profiles = {{"Mia", {"offline-OVA1", "offline-OVB2"}, 6}, {"Ben", {"offline-OVC3"}, 8}, {"Zoe", {}, 4}};
    const std::string token = world->family->AddAccount(family);
    userId = world->family->AccountByToken(token)->userId;
    // The signed-in session and the server address are in place before the UserAccount component
    // is created, so it finds an account to load when it starts.
    platform::engine::PlayerPrefs::SetString(app::AppStartHook::savedEmailKey(), family.email);
    platform::engine::PlayerPrefs::SetString("token", token);
    platform::engine::PlayerPrefs::SetString("user_id", userId);
    world->android->SetSecureSetting("android_id", "phone-8");
    platform::engine::Application::SetInternetReachability(platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    app::AccountAddresses::SetFamilyApiRoot(world->family->ApiRoot());
    app::InstallAccountIntoShell();
    app::InstallAccountIntoGames();
    GameObject::Create("Localization")->AddComponent<app::UserAccount>();
    // Three links in all: two from Mia, one from Ben and none from Zoe. Waiting for them keeps a
    // test from opening the page on an account that is still loading.
    ASSERT_TRUE(RunUntil([&] { return app::GamesAccounts().linkedOndavisCount() == 3; }, 10));
  }
  void TearDown() override {
    // The base goes first, so the account singletons still exist while it tears down its part. The
    // callbacks, seams and singletons reset after it are global and would reach into the next
    // test.
    OfflinePageTest::TearDown();
    app::GlobalUIController::Settings::accountUpdate = nullptr;
    app::InstallScreenSeams({});
    app::InstallGameSeams({});
    app::SetGamesScreens(nullptr);
    app::Chronos::Reset();
    app::UserAccount::ResetForTesting();
    app::OndaviAPIHandler::ResetForTesting();
    app::AccountAddresses::ResetForTesting();
    app::InstallAccountSeam(nullptr);
  }
  // Counts over the server's whole request log, including what sign-in sent. A test about one
  // action compares with an earlier count or expects an exact total.
  int Posts(const std::string& path) {
    int n = 0;
    for (auto& r : world->family->Server().Requests())
      if (r.method == "POST" && r.path == path) ++n;
    return n;
  }
  std::string userId;
};

TEST_F(OfflineFamilyTest, ThreeLinkedBrushesInTheirOrderAndAnotherProfileTakesABrushsOfflineId) {
  OfflineOVDataManager* page = OpenPage({"Mia", "Ben", "Zoe"});
  ASSERT_NE(page, nullptr);
  // The prefix is gone and the id is in lower case: "offline-OVA1" on the account is "ova1" on the
  // page.
  EXPECT_EQ(page->offlineButton[0]->ovID, "ova1");
  EXPECT_EQ(page->offlineButton[1]->ovID, "ovb2");
  EXPECT_EQ(page->offlineButton[2]->ovID, "ovc3");
  EXPECT_EQ(Name(page->offlineButton[0].Get()), "Rocket");
  EXPECT_EQ(Name(page->offlineButton[1].Get()), "Comet");
  EXPECT_EQ(Name(page->offlineButton[2].Get()), "2");
  EXPECT_TRUE(page->containerRow[1]->gameObject()->ActiveSelf());

  OfflineOVLinkButton* row = page->offlineButton[1].Get();
  EXPECT_THAT(row->validProfiles, ElementsAre("Mia", "Ben", "Zoe"));
  // Taken before the taps, so the later comparison shows whether the first selection posted
  // anything for the old or the new profile.
  const int before = Posts("/api/v1/account/profiles/Mia") + Posts("/api/v1/account/profiles/Zoe");
  row->mainButton->Click();
  Run(0.4);
  row->profileSelectButton[0]->Click();  // the current profile: nothing sent
  Run(0.4);
  EXPECT_EQ(Posts("/api/v1/account/profiles/Mia") + Posts("/api/v1/account/profiles/Zoe"), before);
  // Choosing the current profile still folds the list, which brings the first instruction back.
  EXPECT_EQ(page->instructionText->GetText(), "_SettingsPage_OfflineData_Instruction_1");

  row->mainButton->Click();
  Run(0.4);
  // Entry 2 is Zoe, in the order checked above.
  row->profileSelectButton[2]->Click();
  // The answer fills the page again: the brush now under Zoe, after Ben's in the list.
  ASSERT_TRUE(RunUntil([&] { return page->offlineButton[2]->ovID == "ovb2"; }, 10));
  EXPECT_EQ(page->offlineButton[2]->validProfiles.front(), "Zoe");
  // Brushes are listed profile by profile. With ovb2 gone from Mia, Ben's ovc3 moves up from place
  // 2 to place 1.
  EXPECT_EQ(page->offlineButton[1]->ovID, "ovc3");
  // Checks the backend's own record, where the id keeps its upper-case spelling although the page
  // shows it in lower case.
  const auto stored = world->family->Account(userId);
  ASSERT_TRUE(stored);
  bool found = false;
  for (const auto& p : stored->profiles)
    if (p.name == "Zoe")
      for (const auto& id : p.profileIds) found = found || id == "offline-OVB2";
  EXPECT_TRUE(found);
}

TEST_F(OfflineFamilyTest, ARenameReachesTheBackendAndABrushWithoutANamedEntryShowsItsNumberAgain) {
  OfflineOVDataManager* page = OpenPage({"Mia", "Ben", "Zoe"});
  ASSERT_NE(page, nullptr);
  Rename(page->offlineButton[0].Get(), "Nova");
  ASSERT_TRUE(RunUntil([&] { return Posts("/api/v1/account/info") == 1; }, 10));
  // The count rises when the request arrives. The extra second lets the answer come back and the
  // page settle, so the name below is not just the typed text.
  Run(1);
  EXPECT_EQ(Name(page->offlineButton[0].Get()), "Nova");
  const auto stored = world->family->Account(userId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->brushes[0].name, "Nova");

  // This rename is posted too, but ovc3 still has no named entry afterwards, so the row goes back
  // to its number.
  Rename(page->offlineButton[2].Get(), "Pluto");
  ASSERT_TRUE(RunUntil([&] { return Posts("/api/v1/account/info") == 2; }, 10));
  Run(1);
  EXPECT_EQ(Name(page->offlineButton[2].Get()), "2");
}

TEST_F(OfflineFamilyTest, ARenameOverAStandInAccountRecordIsKeptLocallyAndNotPosted) {
  OfflineOVDataManager* page = OpenPage({"Mia", "Ben", "Zoe"});
  ASSERT_NE(page, nullptr);
  // Set after the page has loaded, so the rows hold real data and only the handling of the rename
  // changes.
  app::UserAccount::instance->accountInfoIsFallback = true;  // the last refresh failed
  Rename(page->offlineButton[1].Get(), "Nova");
  // Leaves time for a request that should not come; a check right after the edit could miss it.
  Run(2);
  EXPECT_EQ(Posts("/api/v1/account/info"), 0);
  EXPECT_EQ(Name(page->offlineButton[1].Get()), "Nova");
  // Page and backend now differ: the row shows Nova while the stored name stays Comet.
  EXPECT_EQ(world->family->Account(userId)->brushes[1].name, "Comet");
}

}  // namespace
}  // namespace screenstest
