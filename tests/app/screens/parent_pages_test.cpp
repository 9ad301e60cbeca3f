// The older parent pages on small pages of our own: their gates, ParentArea's flight-mode
// button, languages, profile deletion on the local family backend and log-out, ParentControl's
// links behind its gate, ParentMenu's log-out and ParentsArea's gate and partner links.

#include <gmock/gmock.h>

#include "app/account/account_addresses.h"
#include "app/account/account_seams.h"
#include "app/account/start_login.h"
#include "app/account/user_account.h"
#include "app/games/game_data.h"
#include "app/screens/parent_menu_control.h"
#include "app/screens/parent_pages.h"
#include "app/shell/game_language.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/localization.h"
#include "app/shell/morvent_date.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/input.h"
#include "settings_fixture.h"
#include "support/test_support.h"

namespace screenstest {
namespace {

using platform::engine::PlayerPrefs;
using platform::ui::InputInjector;
using platform::ui::RectTransform;
using testing::ElementsAre;
using testing::IsEmpty;

// Counts back from the current date, so a boundary case stays on the boundary in whatever year the
// tests run: in 2030, ThisYearMinus(18) gives "2012" and ThisYearMinus(17) gives "2013".
std::string ThisYearMinus(int years) {
  app::MorventDate now;
  now.SetDateTimeNow();
  return std::to_string(now.Year - years);
}

// Answers "DeleteProfileResult" after the page has: the deletions still open and whether
// the area shows, as "N open" or "N closed".
class AnswerSpy : public platform::engine::Behaviour {
 public:
  // Has to be set before the first answer arrives, because the handler reads through it without a
  // check. Awake only registers the handler, so setting it right after AddComponent is early
  // enough.
  app::ParentArea* page = nullptr;
  std::vector<std::string> seen;

 protected:
  void Awake() override {
    RegisterMessage("DeleteProfileResult", [this](const platform::engine::Value&) {
      seen.push_back(std::to_string(page->activeDeleteCounter) +
                     (page->parentAreaObj->ActiveSelf() ? " open" : " closed"));
    });
  }
};

// Gives each test an empty canvas and a store of default profiles; the test then builds the one
// page it needs. Tests that talk to an account call LogIn first, which is also what creates the
// backend.
class ParentPagesTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    UseEdition(AppType::VELLORA);
    canvas = platform::ui::CreateCanvas("Canvas");
    app::StartLogin::RegisterPageTemplates();
    store = GameObject::Create("GAMESYS")->AddComponent<app::GAMEDATA>();
    // Fills every slot with a default profile, so the tests can write to a slot by its index
    // without growing the list first.
    store->PROFILE.assign(app::GAMEDATA::kSlots, app::BrusherProfile());
  }
  void TearDown() override {
    InputInjector::Clear();
    if (family) family->Stop();  // lets held requests go before the world stops
    // The addresses and the account are held statically and would outlast the test. Without the
    // two resets the next test would start with this one's links and log-in.
    app::AccountAddresses::ResetForTesting();
    app::UserAccount::ResetForTesting();
    SettingsTest::TearDown();
  }
  void Profile(int slot, const std::string& name) {
    store->PROFILE[slot].SetBasicData(true, name, name, 1, 0, 0);
  }
  void TapOn(const platform::engine::Component* target) {
    // The tap goes to a point on the screen, not to the target itself, so whatever lies on top
    // there receives it. The check that the gate covers the page depends on this.
    InputInjector::Tap(RectTransform::Of(target->gameObject())->WorldRect().center());
    // Runs frames until the tap has been worked off, but 20 at most, about a third of a second of
    // simulated time, so a tap that is never taken cannot hang the test.
    for (int i = 0; i < 20 && !InputInjector::Idle(); ++i) Run(1.0 / 60);
  }
  void TapOn(GameObject* g) { TapOn(g->GetComponent<platform::ui::Selectable>()); }
  // TypeText names no target, so the tap has to select the field first. Nothing is cleared here: a
  // field that keeps its old text must be emptied by the caller.
  void Type(platform::ui::InputField* field, const std::string& text) {
    TapOn(field);
    InputInjector::TypeText(text);
    Run(1.0 / 30);
  }
  static platform::ui::Button* Confirm(const platform::engine::ObjectRef<GameObject>& gate) {
    return gate->FindChild("AgeGate/Confirm")->GetComponent<platform::ui::Button>();
  }
  // ParentArea opened and its gate passed, as a user does it.
  app::ParentArea* OpenParentArea() {
    // The page gets a moment to start before SwitchParentMenu opens it with the gate on top. On
    // return the gate is passed and the area shows, so taps reach its buttons.
    app::ParentArea* page = app::BuildParentAreaPage(canvas->gameObject());
    Run(0.05);
    page->SwitchParentMenu();
    Type(page->yearCheckField.Get(), "1980");
    TapOn(Confirm(page->ageGate));
    return page;
  }
  // A real account on the local family backend, reached through the games' account seam.
  app::UserAccount* LogIn(std::vector<sim::FamilyProfile> profiles) {
    // The order matters: the backend must run before its root address is handed on, and the
    // account must be added there before its token and user id can be read back. The account is
    // not marked as logged in; a test that needs this calls SetUserLoggedin itself. EXPECT_TRUE is
    // used because ASSERT_TRUE does not compile in a function that returns a value.
    family = std::make_unique<sim::FamilyBackend>();
    EXPECT_TRUE(family->Start());
    app::AccountAddresses::SetFamilyApiRoot(family->ApiRoot());
    app::InstallAccountIntoGames();
    auto* account = GameObject::Create("Localization")->AddComponent<app::UserAccount>();
    sim::FamilyAccount record;
    record.email = "parent@example.com";
    record.profiles = std::move(profiles);
    const std::string token = family->AddAccount(record);
    account->SetToken(token);
    account->SetUser_id(family->AccountByToken(token)->userId);
    account->SetPlayerEmail(record.email);
    return account;
  }
  // Frames until `pred` holds; the backend answers in real time.
  bool Until(const std::function<bool()>& pred) {
    // Each try runs one engine frame before it asks `pred`, so an answer that has come in gets its
    // chance to be handled first. Simulated time moves on by 1/60 s for each try, however long the
    // real wait is.
    return testing_support::Eventually([&] {
      Run(1.0 / 60);
      return pred();
    });
  }

  app::GAMEDATA* store = nullptr;
  // Null unless the test called LogIn, hence the check in TearDown.
  std::unique_ptr<sim::FamilyBackend> family;
};

TEST_F(ParentPagesTest, ParentAreaGateCoversThePageAndShakesOnAWrongYear) {
  app::ParentArea* page = app::BuildParentAreaPage(canvas->gameObject());
  Run(0.05);
  page->SwitchParentMenu();
  EXPECT_TRUE(page->parentAreaObj->ActiveSelf());
  EXPECT_TRUE(page->ageGate->ActiveSelf());
  EXPECT_EQ(page->ageGateHeader->GetText(), "_ParentsMenu_Header");
  EXPECT_EQ(page->main_delete->GetText(), "_ParentsMenu_DeleteButton");
  EXPECT_EQ(page->language_Header->GetText(), "_LANGUAGE");
  // A tap on the page's log-out button reaches the gate, not the button.
  TapOn(page->parentAreaObj->FindChild("LogoutButton"));
  // The button lies under the gate, so the count stays 0 although the tap was aimed at the
  // button's centre.
  EXPECT_EQ(accounts->logOutCalls, 0);
  EXPECT_TRUE(page->parentAreaObj->ActiveSelf());

  Type(page->yearCheckField.Get(), "2x0y2z0");  // four digits kept: "2020", a child
  EXPECT_EQ(page->yearCheckField->GetText(), "2020");
  TapOn(Confirm(page->ageGate));
  EXPECT_THAT(shell->Calls("Shake"), ElementsAre("Shake(AgeGate, 1 0, 0.5, 10, 25)"));
  // The two waits bracket the delayed close: the gate still shows after 0.5 s and is gone after
  // another 0.15 s. A wrong year takes the area away together with the gate, while a passing year
  // removes the gate alone.
  Run(0.5);
  EXPECT_TRUE(page->ageGate->ActiveSelf());
  Run(0.15);
  EXPECT_FALSE(page->ageGate->ActiveSelf());
  EXPECT_FALSE(page->parentAreaObj->ActiveSelf());

  // A passing year hides the gate and leaves the area open.
  page->SwitchParentMenu();
  // Eighteen years back is the latest year that passes; the gate asks for the year only, so the
  // birthday plays no part.
  Type(page->yearCheckField.Get(), ThisYearMinus(18));
  TapOn(Confirm(page->ageGate));
  EXPECT_FALSE(page->ageGate->ActiveSelf());
  EXPECT_TRUE(page->parentAreaObj->ActiveSelf());
}

TEST_F(ParentPagesTest, FlightModeButtonIsUsableOnlyWithAReadyBrushThatHasTheFeature) {
  // No brush: grey and not usable.
  app::ParentArea* page = OpenParentArea();
  EXPECT_FALSE(page->airPlaneMode_Button->Interactable());
  // SwitchParentMenu is a toggle: OpenParentArea opened the area, this call closes it and the next
  // one opens it again. The area is reopened so that the button is judged with the brush ready.
  page->SwitchParentMenu();  // closed

  // A Gen2017 that is ready has flight mode.
  auto brush = StartBrush(DeviceModel::Gen2017);
  WaitReady();
  // Settles first that the virtual brush offers the feature, so that a failure further down points
  // to the page and not to the brush.
  ASSERT_TRUE(Ondavi::OVCore::Input->AreFeaturesAvailable(Ondavi::DeviceFeatures::AirplaneMode, 1));
  page->SwitchParentMenu();
  // The gate is still up at this point: opening the area already sets the button's state, before
  // any year is entered.
  EXPECT_TRUE(page->airPlaneMode_Button->Interactable());
  const auto colour = dynamic_cast<platform::ui::Image*>(page->airPlaneMode_Button->TargetGraphic())->color;
  // Channels are compared as fractions of 255, for example 0x7E = 126, about 0.494. One colour
  // step is about 0.0039, so a tolerance of 0.001 lets rounding pass but not a neighbouring
  // colour.
  EXPECT_NEAR(colour.r, 0x00 / 255.0f, 1e-3);
  EXPECT_NEAR(colour.g, 0x3E / 255.0f, 1e-3);
  EXPECT_NEAR(colour.b, 0x7E / 255.0f, 1e-3);
  Type(page->yearCheckField.Get(), "1980");
  TapOn(Confirm(page->ageGate));

  // The question, then the notice; the button is spent.
  TapOn(page->airPlaneMode_Button.Get());
  EXPECT_TRUE(page->popupObj->ActiveSelf());
  EXPECT_EQ(page->popupText->GetText(), "_AIRPLANEMODE1 _AIRPLANEMODE2 _AIRPLANEMODE3");
  TapOn(page->popupObj->FindChild("Confirm"));
  EXPECT_FALSE(page->popupObj->ActiveSelf());
  EXPECT_TRUE(page->popupObj2->ActiveSelf());
  EXPECT_EQ(page->popupText2->GetText(), "_AIRPLANEMODE4");
  EXPECT_FALSE(page->airPlaneMode_Button->Interactable());
  TapOn(page->popupObj2->FindChild("OK"));
  EXPECT_FALSE(page->popupObj2->ActiveSelf());
  (void)brush;
}

TEST_F(ParentPagesTest, AReadyBrushWithoutFlightModeLeavesTheButtonUnusable) {
  auto brush = StartBrush(DeviceModel::Gen2015);
  // The brush has to be fully ready here. Otherwise the button would be unusable for lack of a
  // connection, and the test would say nothing about the missing feature.
  WaitReady();
  ASSERT_FALSE(Ondavi::OVCore::Input->AreFeaturesAvailable(Ondavi::DeviceFeatures::AirplaneMode, 1));
  app::ParentArea* page = OpenParentArea();
  EXPECT_FALSE(page->airPlaneMode_Button->Interactable());
  (void)brush;
}

TEST_F(ParentPagesTest, LanguageEntriesZeroOneAndFourOnly) {
  auto* games = GameObject::Create("Languages")->AddComponent<app::GAMELANGUAGE>();
  app::GAMELANGUAGE::instance = games;
  app::ParentArea* page = OpenParentArea();
  struct Case {
    int entry;
    int index;  // the stored language index afterwards
  } cases[] = {{1, 2}, {2, 2}, {3, 2}, {4, 5}, {0, 1}, {7, 1}};
  // The cases share one stored index, so their order counts. An accepted entry is stored plus one:
  // entry 4 gives 5 and entry 0 gives 1. A refused entry leaves what the case before it stored, so
  // 2 and 3 keep the 2 from entry 1, and 7 keeps the 1 from entry 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    page->SwitchLanguage(c.entry);
    EXPECT_EQ(games->LanguageIndex(), c.index);
  }
  // The component goes away with this test's world, so the static pointer must not keep pointing
  // to it.
  app::GAMELANGUAGE::instance = nullptr;
}

TEST_F(ParentPagesTest, DeletingThreeProfilesClosesTheAreaAfterTheThirdAnswer) {
  LogIn({{"Anna", {}, 5}, {"Bo", {}, 6}, {"Cleo", {}, 7}});
  // Slot 1 is left empty on purpose: rows follow the slot number and not the order of the names,
  // so Cleo is expected in row 3 and row 1 stays hidden.
  Profile(0, "Anna");
  Profile(2, "Bo");
  Profile(3, "Cleo");
  // Bo's deletion fails.
  family->Server().Script("DELETE", "/api/v1/account/profiles/Bo", sim::Answer::ServerError());
  app::ParentArea* page = OpenParentArea();
  // Beside the page's own answer: what each answer left behind.
  auto* spy = page->gameObject()->AddComponent<AnswerSpy>();
  spy->page = page;
  TapOn(page->parentAreaObj->FindChild("DeleteButton"));
  ASSERT_TRUE(page->deleteObj->ActiveSelf());
  const std::vector<bool> shown = {true, false, true, true, false, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(page->profileObj[i]->ActiveSelf(), shown[i]) << i;
  EXPECT_EQ(page->profileName[3]->GetText(), "Cleo");
  for (int i : {0, 2, 3}) TapOn(page->delete_Toggle[i].Get());
  TapOn(page->deleteObj->FindChild("DeleteSelected"));
  ASSERT_TRUE(page->deleteConfirm->ActiveSelf());
  EXPECT_EQ(page->delete_Confirm_Text->GetText(), "_ParentsMenu_ConfirmDelete");
  TapOn(page->deleteConfirm->FindChild("Yes"));

  // The slots are emptied at once, the toggles off; three deletions are under way.
  EXPECT_EQ(page->activeDeleteCounter, 3);
  // All three slots are already empty before an answer is awaited, Bo's included, although the
  // backend is going to refuse his deletion.
  for (int i : {0, 2, 3}) {
    EXPECT_FALSE(store->PROFILE[i].Alive) << i;
    EXPECT_FALSE(page->delete_Toggle[i]->IsOn()) << i;
  }
  // The cast to a reference throws if another kind of account bridge is installed; LogIn has
  // installed this one.
  auto& bridge = dynamic_cast<app::GamesAccountStandIn&>(app::GamesAccounts());
  auto scoreReloads = [&] {
    int n = 0;
    for (const auto& r : bridge.requests) n += r.name == "GetScore" || r.name == "GetScores";
    return n;
  };
  // Waits for the spy and not for the counter, because the counter reaches zero before the spy has
  // noted the last answer.
  ASSERT_TRUE(Until([&] { return spy->seen.size() >= 3; }));
  // The failed deletion counts down like the others. If it did not, the counter would stop at 1
  // and the area would stay open.
  EXPECT_THAT(spy->seen, ElementsAre("2 open", "1 open", "0 closed"));
  EXPECT_FALSE(page->parentAreaObj->ActiveSelf());
  EXPECT_FALSE(page->deleteObj->ActiveSelf());
  EXPECT_FALSE(page->deleteConfirm->ActiveSelf());
  // One score reload for the whole batch, not one for each deleted profile.
  EXPECT_EQ(scoreReloads(), 1);
  EXPECT_EQ(family->Server().Requests("DELETE", "/api/v1/account/profiles/*").size(), 3u);
  // Anna and Cleo went; Bo's failed deletion left him on the backend.
  const auto left = family->Account(app::GamesAccounts().user_id())->profiles;
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, "Bo");
}

TEST_F(ParentPagesTest, ParentAreaLogOutLeavesNoLoggedInAccount) {
  app::UserAccount* account = LogIn({{"Anna", {}, 5}});
  // LogIn leaves this flag alone. Without setting it here, the later check that nobody is logged
  // in could pass without the log-out doing anything.
  account->SetUserLoggedin(true);
  Profile(1, "Anna");
  // An arbitrary key, to show that log-out clears the preferences as a whole and not just a list
  // of known ones.
  PlayerPrefs::SetString("SomeSetting", "x");
  app::ParentArea* page = OpenParentArea();
  TapOn(page->parentAreaObj->FindChild("LogoutButton"));
  EXPECT_FALSE(store->PROFILE[1].Alive);
  EXPECT_FALSE(page->parentAreaObj->ActiveSelf());
  EXPECT_FALSE(PlayerPrefs::HasKey("SomeSetting"));
  // Would fail if emptying the profile slots saved them again after the preferences had been
  // cleared.
  EXPECT_FALSE(PlayerPrefs::HasKey(app::GAMEDATA::GameDataKey));
  EXPECT_EQ(account->m_emailAddress, "");
  EXPECT_FALSE(account->userLoggedin());
  EXPECT_EQ(account->user_id(), "");
  EXPECT_EQ(account->token(), "");
  EXPECT_NE(app::ParentArea::loginPage.Get(), nullptr);  // the registration page is open
}

TEST_F(ParentPagesTest, ParentControlOpensItsLinkOnlyForAnAdultsYear) {
  // The flag chooses between two terms pages: the cases below expect the `true` one for language 1
  // and the `false` one for language 0.
  app::AccountAddresses::SetTermsPage(false, "https://example.org/terms");
  app::AccountAddresses::SetTermsPage(true, "https://example.org/agb");
  app::AccountAddresses::SetPrivacyPage(false, "https://example.org/privacy");
  app::ParentControl* page = app::BuildParentControlPage(canvas->gameObject());
  Run(0.05);
  auto* field = page->ageGate->FindChild("AgeGate/YearField")->GetComponent<platform::ui::InputField>();
  struct Case {
    int index;
    std::string typed;
    int language;
    std::vector<std::string> urls;
  } cases[] = {
      {0, "1980", 0, {"https://example.org/terms"}},
      {0, "1980", 1, {"https://example.org/agb"}},
      {1, "1980", 0, {"https://example.org/privacy"}},
      {1, "12a4", 0, {}},  // four characters, no number: 9999
      {0, "123", 0, {}},
      {0, ThisYearMinus(17), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + " " + std::to_string(c.index));
    platform::engine::Application::ClearOpenedUrls();
    shell->language = c.language;
    TapOn(page->gameObject()->FindChild(c.index == 0 ? "TermsButton" : "PrivacyButton"));
    ASSERT_TRUE(page->ageGate->ActiveSelf());
    // The page does not promise an empty field at each opening, so the text of the case before is
    // removed here.
    field->SetText("");
    Type(field, c.typed);
    // Unlike ParentArea's field, this one lets letters through: "12a4" stays as typed and is
    // turned down only when the gate reads it as a year.
    EXPECT_EQ(page->birthYear->GetText(), c.typed);
    TapOn(Confirm(page->ageGate));
    // The gate closes at once, whether the year passed or not; only the opened link tells the two
    // apart.
    EXPECT_FALSE(page->ageGate->ActiveSelf());
    EXPECT_EQ(Urls(), c.urls);
    if (c.typed == "12a4" || c.typed == "123") {
      // Text that gives no four-digit year is stored as 9999, which lies far in the future and so
      // can never pass as an adult's year. The refused year of a 17-year-old is a real number and
      // is left out of this check.
      EXPECT_EQ(page->userYear, 9999);
    }
  }
}

TEST_F(ParentPagesTest, ParentMenuLogOutResetsNamedProfilesAndOpensRegistration) {
  app::UserAccount* account = LogIn({});
  Profile(0, "Anna");
  store->PROFILE[4].Name = "Old";  // not alive, but named
  store->PROFILE[4].Games = 3;
  store->PROFILE[2].Games = 7;     // no name: untouched
  PlayerPrefs::SetString("SomeSetting", "x");
  app::ParentMenu* page = app::BuildParentMenuPage(canvas->gameObject());
  Run(0.05);
  TapOn(page->gameObject()->FindChild("LogoutButton"));
  EXPECT_FALSE(PlayerPrefs::HasKey("SomeSetting"));
  EXPECT_FALSE(store->PROFILE[0].Alive);
  EXPECT_EQ(store->PROFILE[0].Name, "");
  // The name decides which slots are reset, not the alive flag: slot 4 is cleared because it is
  // named, while slot 2 keeps its 7 games because it is not.
  EXPECT_EQ(store->PROFILE[4].Games, 0);
  EXPECT_EQ(store->PROFILE[2].Games, 7);
  EXPECT_NE(page->loginPage.Get(), nullptr);
  EXPECT_FALSE(account->userLoggedin());
  EXPECT_EQ(account->m_emailAddress, "");
}

TEST_F(ParentPagesTest, ParentsAreaGateMenuPopupsAndPartnerLinks) {
  app::AccountAddresses::SetPartnerPrivacyPage(true, "https://example.org/fr");
  app::AccountAddresses::SetPartnerPrivacyPage(false, "https://example.org/en-gb");
  app::ParentsArea* page = app::BuildParentsAreaPage(canvas->gameObject());
  Run(0.05);
  ASSERT_NE(page->profileRow[5].panel.Get(), nullptr);
  EXPECT_NE(page->profileRow[5].checkMark.Get(), nullptr);
  EXPECT_NE(page->ageGatePlaceholder.Get(), nullptr);

  // A wrong year hides the whole page at once.
  page->ShowAgeGate();
  EXPECT_EQ(page->ageGatePlaceholder->GetText(), "_ParentsMenu_Year");
  Type(page->yearCheckFieldRich.Get(), "123");
  TapOn(Confirm(page->ageGate));
  EXPECT_FALSE(page->gameObject()->ActiveSelf());
  EXPECT_THAT(shell->Calls("Shake"), IsEmpty());

  // The refusal switched off the page's own object, so it has to be switched on again before the
  // gate can be shown and tapped.
  page->gameObject()->SetActive(true);
  page->ShowAgeGate();
  Type(page->yearCheckFieldRich.Get(), "1980");
  TapOn(Confirm(page->ageGate));
  ASSERT_TRUE(page->parentsMenu->ActiveSelf());
  EXPECT_FALSE(page->ageGate->ActiveSelf());
  EXPECT_EQ(page->parentsMenuHeader->GetText(), "_ParentsMenu_Header");
  EXPECT_EQ(page->updateButton->GetComponentInChildren<platform::ui::TextLabel>()->GetText(),
            "_ParentsMenu_BootloaderButton");
  // Closing is refused while the menu shows.
  page->CloseParentsMenu();
  // With the menu open, CloseParentsMenu must leave the page's object active.
  EXPECT_TRUE(page->gameObject()->ActiveSelf());

  // The log-out question answers nobody.
  TapOn(page->logoutButton.Get());
  ASSERT_TRUE(page->parentsMenuPopup->gameObject()->ActiveSelf());
  EXPECT_EQ(page->parentsMenuPopup->Body()->GetText(), "_ParentsMenu_ConfirmLogout");
  page->parentsMenuPopup->Confirm();
  Run(0.05);
  EXPECT_TRUE(page->parentsMenu->ActiveSelf());

  struct Link {
    app::ELanguage language;
    std::vector<std::string> urls;
  } links[] = {{app::ELanguage::de, {"https://example.org/fr"}},
               {app::ELanguage::fr, {"https://example.org/fr"}},
               {app::ELanguage::en, {"https://example.org/en-gb"}},
               {app::ELanguage::ru, {}}};
  for (const Link& l : links) {
    SCOPED_TRACE(static_cast<int>(l.language));
    // Emptied for each language, so that the empty list expected for `ru` means that nothing was
    // opened, and not that an earlier link was missed.
    platform::engine::Application::ClearOpenedUrls();
    shell->language = static_cast<int>(l.language);
    TapOn(page->privacyButton.Get());
    EXPECT_EQ(Urls(), l.urls);
  }
}

}  // namespace
}  // namespace screenstest
