#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "app/account/account_addresses.h"
#include "app/account/account_seams.h"
#include "app/account/ondavi_api_handler.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/games/games_screens_seam.h"
#include "app/games/shell_bridge.h"
#include "app/screens/screens_services.h"
#include "app/shell/date_selector_popup.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "app/shell/ui_time_scroller.h"
#include "platform/engine/player_prefs.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::SettingsMenu;
using platform::engine::Value;
using platform::ui::DateTime;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;

// The object of another edition's scene that a language change tells to redraw.
class UpdateUIRecorder : public platform::engine::Behaviour {
 public:
  int updates = 0;

 protected:
  void Awake() override {
    // Messages are found by name, so the handler has to be registered in Awake, before a language
    // change can send one. The message's value is ignored; only the number of calls matters.
    RegisterMessage("UpdateUI", [this](const Value&) { ++updates; });
  }
};

class SettingsListsTest : public SettingsTest {
 protected:
  // Removes the three objects that Open creates, at once and not at the end of the frame, so a
  // test can call Open again in the same world without the previous edition's menu and hosts still
  // answering. The menu, canvas and host pointers dangle until that next Open.
  void Close() {
    platform::engine::DestroyImmediate(canvas->gameObject());
    platform::engine::DestroyImmediate(host->gameObject());
    platform::engine::DestroyImmediate(appSys->gameObject());
  }
  platform::ui::Button* LanguageRow(int i) { return menu->language_LanguageButton[i].Get(); }
  // Finds the label by its child name, so a row without a "ButtonLabel" child would crash here,
  // not fail an expectation.
  std::string Label(platform::ui::Button* b) {
    return b->gameObject()->FindChild("ButtonLabel")->GetComponent<platform::ui::TextLabel>()->GetText();
  }
};

// ---- language ----

TEST_F(SettingsListsTest, EachEditionListsItsLanguagesWithTheCurrentOneHighlighted) {
  struct Case {
    AppType edition;
    std::vector<std::string> names;  // English names of the rows, in order
  };
  const Case cases[] = {
      {AppType::VELLORA,
       {"English", "German", "French", "Russian", "Dutch", "Japanese", "Korean", "Italian", "Ukrainian", "Croatian",
        "Hungarian"}},
      {AppType::LANTERN, {"English", "German", "French", "Japanese", "Korean", "Italian"}},
      {AppType::CAROUSEL, {"English", "German", "French", "Russian", "Japanese", "Korean", "Italian"}},
      {AppType::GROWNUPAPP, {"English", "German", "French", "Russian", "Italian", "Croatian", "Hungarian"}},
  };
  // German stands at index 1 in each of the lists above, which is why LanguageRow(1) further down
  // is the current language in every case. It is set before Open, so the page already finds it
  // when it marks the chosen row.
  shell->language = 1;  // German
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.edition));
    Open(c.edition, {"Mia"});
    menu->OpenSubPage(SettingsMenu::Language);
    Run(0.3);
    ASSERT_EQ(menu->language_LanguageButton.size(), c.names.size());
    // The distance between rows is the height of the category button template, while the height of
    // the scroll content is checked below against the option button template.
    const float spacing = menu->categoryButtonTemplateRect->Size().y;
    const bool grownUp = c.edition == AppType::GROWNUPAPP;
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      SCOPED_TRACE(i);
      platform::ui::Button* row = LanguageRow(static_cast<int>(i));
      EXPECT_EQ(row->gameObject()->Name(), "LanguageButton_" + std::to_string(i));
      EXPECT_EQ(row->gameObject()->Parent(), menu->languageScrollArea->Content()->gameObject());
      // Rows hang downwards from the top of the content: row 0 at y = 0, row 3 at y = -3 *
      // spacing.
      EXPECT_EQ(platform::ui::RectTransform::Of(row->gameObject())->anchoredPosition,
                (platform::ui::Vector2{0, -spacing * static_cast<float>(i)}));
      EXPECT_EQ(Label(row), "_ParentMenu_Button_" + c.names[i]);
      const bool chosen = c.names[i] == "German";
      const platform::ui::Color image = menu->language_ButtonImage[i]->color;
      // A row that is not chosen is fully transparent in the grown-up edition but opaque white in
      // the others, so the alpha differs as well as the highlight colour.
      if (grownUp)
        EXPECT_EQ(image, chosen ? shell->accentColour : platform::ui::Color(1, 1, 1, 0));
      else
        EXPECT_EQ(image, chosen ? shell->signalBlue() : platform::ui::Color(1, 1, 1, 1));
    }
    EXPECT_EQ(menu->languageScrollArea->Content()->Size().y,
              menu->optionButtonTemplateSize.y * static_cast<float>(c.names.size()));
    EXPECT_EQ(menu->subPage_Language->Name(), "SubPage_LanguageSelect");
    // The current language again: only the refusal sound.
    shell->journal.clear();
    // Opening the page has already sent messages to the host; without clearing them the emptiness
    // check after the click would fail.
    host->log.clear();
    LanguageRow(1)->Click();
    EXPECT_THAT(shell->journal, ElementsAre("PlayUIButtonSound(false)"));
    EXPECT_THAT(host->log, IsEmpty());
    Close();
  }
}

TEST_F(SettingsListsTest, ALanguageChangeTellsTheHostsOfTheEdition) {
  // This object is not one of those Close destroys, so it lives through both halves of the test
  // and its count carries over from the first edition to the second.
  GameObject* manager = GameObject::Create("UIManager");
  auto* uiManager = manager->AddComponent<UpdateUIRecorder>();

  Open(AppType::CAROUSEL, {"Mia"});
  menu->OpenSubPage(SettingsMenu::Language);
  Run(0.3);
  host->log.clear();
  LanguageRow(2)->Click();  // French
  EXPECT_EQ(shell->language, 2);
  EXPECT_THAT(shell->Calls("ChangeLanguage"), ElementsAre("ChangeLanguage(2)"));
  // The change redraws the open page, so its header is sent again. In this edition it is a single
  // text key.
  EXPECT_THAT(host->log, ElementsAre("SetHeader(_SettingsPage_General_ButtonLabel_Language)"));
  EXPECT_EQ(uiManager->updates, 1);
  EXPECT_EQ(menu->language_ButtonImage[2]->color, shell->signalBlue());  // the page redrawn
  EXPECT_EQ(menu->language_ButtonImage[0]->color, platform::ui::Color(1, 1, 1, 1));
  Close();

  // The first half left French selected in the shell; starting again from index 0 makes the click
  // on row 1 a real change and not a refused one.
  shell->language = 0;
  Open(AppType::ONDAVIAPP);
  menu->OpenSubPage(SettingsMenu::Language);
  Run(0.3);
  host->log.clear();
  LanguageRow(1)->Click();
  // Here the order matters: the host hears UpdateMenu first and then gets the header, as a list of
  // two keys, the page's parent title and its own.
  EXPECT_THAT(host->log,
              ElementsAre("UpdateMenu()", "SetHeader([_SettingsPage_Header|_SettingsPage_General_ButtonLabel_Language])"));
  EXPECT_EQ(uiManager->updates, 1);  // only the carousel edition's scene has one
}

// ---- the template's layout ----

TEST_F(SettingsListsTest, TheBackButtonShowsOnSubPagesOnlyAndAboveTheirLists) {
  Open(AppType::ONDAVIAPP);  // opened by the host's ShowMainPage
  EXPECT_FALSE(menu->backButton->ActiveSelf());
  for (int page : {SettingsMenu::General, SettingsMenu::Language}) {
    SCOPED_TRACE(page);
    menu->OpenSubPage(page);
    Run(0.3);
    ASSERT_TRUE(menu->backButton->ActiveInHierarchy());
    // World y grows upwards, so the button is clear of the list when its lower edge is at or above
    // the row's upper edge, yMin + height. A row from 300 to 400 needs a back button whose bottom
    // is at 400 or more.
    const float backBottom = platform::ui::RectTransform::Of(menu->backButton.Get())->WorldRect().yMin();
    platform::ui::Button* first = page == SettingsMenu::General ? menu->generalPageButton[1].Get() : LanguageRow(0);
    const auto rowRect = platform::ui::RectTransform::Of(first->gameObject())->WorldRect();
    EXPECT_GE(backBottom, rowRect.yMin() + rowRect.height) << "the back button overlaps the first row";
    // A tap on it goes back to the main page.
    platform::ui::InputInjector::Tap(platform::ui::RectTransform::Of(menu->backButton.Get())->WorldRect().center());
    // The injected tap is only handled in the following frames, so the page index can't be checked
    // before they have run.
    Run(0.3);
    EXPECT_EQ(menu->currentSubPageIndex, -1);
    EXPECT_FALSE(menu->backButton->ActiveSelf());
  }
}

// ---- brushing time ----

TEST_F(SettingsListsTest, TheBrushingTimePageTakesTheEditionsColours) {
  struct Case {
    AppType edition;
    app::gseam::UITheme theme;
    bool covers;
    platform::ui::Color icon;
  };
  const platform::ui::Color darkBlue = platform::ui::Color::FromBytes(0x04, 0x27, 0x51);
  // The shell has a colour type of its own; the channels are copied one by one below to compare it
  // with the colour of a UI image.
  const app::Color b = app::GlobalUIController::ThemeColours::brightBlue();
  const platform::ui::Color bright(b.r, b.g, b.b, b.a);
  const Case cases[] = {
      {AppType::VELLORA, app::gseam::UITheme::Light, false, darkBlue},
      {AppType::GROWNUPAPP, app::gseam::UITheme::Light, true, darkBlue},
      {AppType::GROWNUPAPP, app::gseam::UITheme::Dark, true, bright},
  };
  for (const auto& c : cases) {
    // Edition and theme are folded into one number, so that a failure tells the two grown-up cases
    // apart.
    SCOPED_TRACE(static_cast<int>(c.edition) * 10 + static_cast<int>(c.theme));
    // The theme must be in place before Open, because the menu builds its parts there.
    shell->theme = c.theme;
    Open(c.edition, {"Mia"});
    // The checks below dereference these parts, so the test stops here if the build left one out.
    ASSERT_TRUE(menu->timer_IconImage && menu->timer_ScrollerBG && menu->timer_ScrollerLineU);
    EXPECT_EQ(static_cast<bool>(menu->timer_ScrollCover_Top), c.covers);
    EXPECT_EQ(static_cast<bool>(menu->timer_CoverGradient_Bottom), c.covers);
    if (c.covers) {
      EXPECT_EQ(menu->timer_ScrollerBG->color.a, 0);
      const auto* bg = platform::ui::RectTransform::Of(menu->timer_ScrollerBG->gameObject());
      const auto* top = platform::ui::RectTransform::Of(menu->timer_ScrollCover_Top->gameObject());
      // The top cover is half as high as the background and its centre lies a quarter of the
      // height further up. With a background 200 high at y = 0, the cover is 100 high at y = 50
      // and, with centred pivots, fills the upper half from 0 to 100.
      EXPECT_EQ(top->Size().y, bg->Size().y * 0.5f);
      EXPECT_EQ(top->anchoredPosition.y, bg->anchoredPosition.y + bg->Size().y * 0.25f);
      // The cover lies over the drum's area; as a raycast target it would take the touches meant
      // for the drum.
      EXPECT_FALSE(menu->timer_ScrollCover_Top->raycastTarget);
    }
    menu->OpenSubPage(SettingsMenu::BrushingTime);
    Run(0.3);
    EXPECT_EQ(menu->timer_IconImage->color, c.icon);
    // In the grown-up edition the covers exist but are switched off once the page is open, so
    // existence and activity are checked separately.
    if (c.covers) {
      EXPECT_FALSE(menu->timer_ScrollCover_Top->gameObject()->ActiveSelf());
      EXPECT_FALSE(menu->timer_ScrollCover_Bottom->gameObject()->ActiveSelf());
      EXPECT_EQ(menu->timer_ScrollerLineD->color, c.icon);
      // The argument true includes inactive labels, so those the drum is not showing at the moment
      // are checked too.
      for (auto* label : menu->UITimeScrollerScript->gameObject()->GetComponentsInChildren<platform::ui::TextLabel>(true))
        EXPECT_EQ(label->color, shell->textColour);
    }
    Close();
  }
}

// ---- profile deletion ----

TEST_F(SettingsListsTest, TheDeletionPageOffersOneRowPerProfile) {
  Open(AppType::VELLORA, {"Mia", "Noah", "Ivy"});
  menu->OpenSubPage(SettingsMenu::DeleteProfile);
  Run(0.3);
  EXPECT_EQ(menu->subPage_DeleteProfile->Name(), "SubPage_DeleteProfile");
  // Six rows are built however many profiles there are; those beyond the profile list stay
  // inactive, so with three names rows 3 to 5 are hidden.
  ASSERT_EQ(menu->deleteProfile_DeleteButton.size(), 6u);
  const char* names[] = {"Mia", "Noah", "Ivy"};
  for (int j = 0; j < 6; ++j) {
    SCOPED_TRACE(j);
    platform::ui::Button* row = menu->deleteProfile_DeleteButton[j].Get();
    EXPECT_EQ(row->gameObject()->Name(), "DeleteButton_" + std::to_string(j));
    EXPECT_EQ(row->gameObject()->ActiveSelf(), j < 3);
    if (j < 3) {
      EXPECT_EQ(Label(row), names[j]);
    }
    EXPECT_EQ(row->gameObject()->FindChild("Icon")->GetComponent<platform::ui::Image>()->SpriteName(),
              menu->icon_Delete);
  }
  // The scroll height counts just the three visible rows, so the hidden ones leave no empty space
  // at the end.
  EXPECT_EQ(menu->deleteScrollArea->Content()->Size().y, 3 * menu->optionButtonTemplateSize.y);
  // -1 means that no row has been picked for deletion yet.
  EXPECT_EQ(menu->deleteTargetIndex, -1);
  Close();

  // The family app has no profiles to delete.
  Open(AppType::ONDAVIAPP);
  EXPECT_THAT(menu->deleteProfile_DeleteButton, IsEmpty());
}

// The answer's type decides the outcome: a list of names means the profile is gone, while a
// number, a failure record or an empty value leaves the parent area open.
TEST_F(SettingsListsTest, OnlyAProfileListAnswerClosesTheParentArea) {
  struct Case {
    const char* what;
    Value answer;
    bool deleted;
  };
  const Case cases[] = {
      {"no connection", Value(-1), false},
      {"a failure record", Value::Record(app::OndaviAPIHandler::responseFailJSON{"Profile not found"}), false},
      {"no answer", Value(), false},
      {"the remaining names", Value::Record(std::vector<std::string>{"Noah", "Ivy"}), true},
  };
  // The deletion takes the name from this list by row index, not from the row's label, so it has
  // to match the profiles passed to Open.
  app::GamesScreens().SetProfileNamesList({"Mia", "Noah", "Ivy"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(AppType::VELLORA, {"Mia", "Noah", "Ivy"});
    menu->OpenSubPage(SettingsMenu::DeleteProfile);
    Run(0.3);
    // Each case counts its requests from zero; otherwise requests[0] would still be the one from
    // the case before.
    accounts->requests.clear();
    // The answer is scripted before the click and arrives some frames after the request, which
    // lets the loading layer be seen both shown and hidden.
    accounts->Script("DeleteProfile", c.answer);
    host->log.clear();
    shell->journal.clear();

    menu->deleteProfile_DeleteButton[1]->Click();
    EXPECT_TRUE(shell->alertShown);
    EXPECT_EQ(shell->alertFunction, "Button_DeleteProfile_PopupConfirm");
    EXPECT_EQ(shell->alertText, "_SettingsPage_DeleteProfile_ConfirmCheck");
    // 1 is the confirming answer of the alert and 0 the cancelling one. Nothing may be sent before
    // it, so the count of one also covers the click itself.
    shell->AnswerAlert(1);
    ASSERT_EQ(accounts->Count("DeleteProfile"), 1);
    EXPECT_THAT(accounts->requests[0].args, ElementsAre("user-1", "Noah"));
    EXPECT_EQ(accounts->requests[0].method, "DeleteProfileResult");
    EXPECT_THAT(shell->journal, Contains("ShowLoadingLayer(true)"));
    Run(0.1);  // the answer
    EXPECT_THAT(shell->journal, Contains("HideLoadingLayer()"));
    // Success closes the parent area and fetches the scores again; after a failure neither
    // happens, but the loading layer is hidden in both cases.
    EXPECT_EQ(host->Named("SwitchParentMenu").size(), c.deleted ? 1u : 0u);
    EXPECT_EQ(accounts->Count("GetScores"), c.deleted ? 1 : 0);
    EXPECT_EQ(menu->currentSubPageIndex, SettingsMenu::DeleteProfile);
    Close();
  }
}

TEST_F(SettingsListsTest, ACancelOrASlotBeyondTheParentAreasNamesSendsNothing) {
  // The menu is opened with three names, so row 2 is visible and can be clicked, but index 2 lies
  // beyond the two names known here.
  app::GamesScreens().SetProfileNamesList({"Mia", "Noah"});  // the parent area knows two
  Open(AppType::VELLORA, {"Mia", "Noah", "Ivy"});
  menu->OpenSubPage(SettingsMenu::DeleteProfile);
  Run(0.3);
  shell->journal.clear();
  menu->deleteProfile_DeleteButton[0]->Click();
  shell->AnswerAlert(0);
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), ElementsAre("PlayUIButtonSound(false)"));
  // Even a confirmed deletion stops at the missing name, before the loading layer is shown;
  // otherwise the layer would wait for an answer that can't come.
  menu->deleteProfile_DeleteButton[2]->Click();
  shell->AnswerAlert(1);
  Run(0.1);
  EXPECT_EQ(accounts->Count("DeleteProfile"), 0);
  EXPECT_THAT(shell->Calls("ShowLoadingLayer"), IsEmpty());
  EXPECT_THAT(host->Named("SwitchParentMenu"), IsEmpty());
}

// ---- the grown-up app's host and its date picker ----

TEST_F(SettingsListsTest, TheGrownUpHostAnswersTheDateRequestWithItsPicker) {
  // Open is not used, because the host scene brings its own canvas, menu and message host. The
  // edition and the AppSys object it would have prepared are therefore set up by hand.
  UseEdition(AppType::GROWNUPAPP);
  // The reminder lies two months after the date the user enters: 31 March gives a picker start of
  // 31 January, and choosing 15 January below stores 15 March. In 2024 both spans are also exactly
  // 60 days.
  accounts->reminderDate = DateTime(2024, 3, 31);
  GameObject* a = GameObject::Create("AppSys");
  appSys = a->AddComponent<MessageRecorder>();
  std::vector<std::string> lines;
  // The callback holds a reference to lines, so lines is declared before the scene and must
  // outlive its use.
  app::SettingsHostScene scene = app::CreateSettingsHostScene([&lines](const std::string& l) { lines.push_back(l); });
  Run(0.05);
  scene.settingsButton->Click();
  Run(0.05);
  menu = scene.menu;
  menu->Button_Reminder_ShowSetManualPopup();
  menu->Button_Reminder_ChooseDate();
  EXPECT_THAT(lines, Contains("host: TriggerDateSelect ReturnSelectedReminderDate"));
  auto* picker = scene.canvas->GetComponentInChildren<app::DateSelectorPopup>(false);
  ASSERT_NE(picker, nullptr);
  // The menu owns a date popup as well; the one that opens must be the host's.
  EXPECT_NE(picker, menu->datePopup.Get());
  EXPECT_EQ(picker->startDate, DateTime(2024, 1, 31));
  EXPECT_FALSE(picker->allowFutureDates);
  EXPECT_TRUE(picker->allowPastDates);
  // Days are counted from 0, so index 14 is the 15th.
  picker->SelectDay(14);  // the 15th of January
  picker->confirmButton->Click();
  EXPECT_EQ(menu->reminder_manualReminderDateRich->GetText(), "15/01/2024");
  // Confirming the picker only fills in the text; the reminder date is checked after this
  // confirming result.
  menu->ManualReminderResult(1);
  EXPECT_EQ(*accounts->reminderDate, DateTime(2024, 3, 15));

  // A request of another shape opens nothing.
  picker->gameObject()->SetActive(false);
  // The same callback name sent as a bare string, which is not the form the menu uses for its
  // request, must leave the picker closed.
  platform::engine::SendMessage(scene.canvas, "TriggerDateSelect", Value("ReturnSelectedReminderDate"));
  EXPECT_FALSE(picker->gameObject()->ActiveSelf());
}

// ---- the roads to the local family backend ----

class SettingsFamilyRoadTest : public SettingsListsTest {
 protected:
  // SetUp reads this flag when it builds the world's options, so it has to be set in the
  // constructor; later the world would already exist without backends.
  SettingsFamilyRoadTest() { withBackends = true; }
  void SetUp() override {
    SettingsListsTest::SetUp();
    UseEdition(AppType::VELLORA);
    sim::FamilyAccount family;
    family.email = "road@example.org";
    family.targetDuration = 90;
    // The first name holds a slash and a question mark, which would split a path or start a query
    // if they went into the URL unescaped.
    family.profiles = {{"a/b?c", {}, 6}, {"Mia", {}, 5}};
    const std::string token = world->family->AddAccount(family);
    userId = world->family->AccountByToken(token)->userId;
    // Leaves a signed-in user in the preferences. These, the device id, the network state and the
    // API root must all be in place before the UserAccount component is created, since its sign-in
    // starts from them.
    platform::engine::PlayerPrefs::SetString(app::AppStartHook::savedEmailKey(), family.email);
    platform::engine::PlayerPrefs::SetString("token", token);
    platform::engine::PlayerPrefs::SetString("user_id", userId);
    world->android->SetSecureSetting("android_id", "phone-7");
    platform::engine::Application::SetInternetReachability(platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    app::AccountAddresses::SetFamilyApiRoot(world->family->ApiRoot());
    app::InstallAccountIntoShell();
    app::InstallAccountIntoGames();
    GameObject::Create("Localization")->AddComponent<app::UserAccount>();
    // The sign-in takes some frames, so the tests begin only once the account carries the
    // backend's user id.
    ASSERT_TRUE(RunUntil([&] { return app::UserAccount::instance && app::UserAccount::instance->user_id() == userId; },
                         10));
  }
  // The world shuts down first, while the services its objects may call are still installed. Then
  // the process-wide hooks and singletons are cleared, or the next test would start with this
  // account.
  void TearDown() override {
    SettingsListsTest::TearDown();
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
  // Compares with the decoded path, so the caller passes the name with its plain characters; the
  // escaped form is in rawPath.
  std::vector<sim::RecordedRequest> Requests(const std::string& method, const std::string& path) {
    std::vector<sim::RecordedRequest> out;
    for (auto& r : world->family->Server().Requests())
      if (r.method == method && r.path == path) out.push_back(r);
    return out;
  }
  std::string userId;
};

TEST_F(SettingsFamilyRoadTest, ADeletedProfileNameReachesTheBackendAsOnePathSegment) {
  app::GamesScreens().SetProfileNamesList({"a/b?c", "Mia"});
  Open(AppType::VELLORA, {"a/b?c", "Mia"});
  menu->OpenSubPage(SettingsMenu::DeleteProfile);
  Run(0.3);
  menu->deleteProfile_DeleteButton[0]->Click();
  shell->AnswerAlert(1);
  ASSERT_TRUE(RunUntil([&] { return !host->Named("SwitchParentMenu").empty(); }, 10));
  const auto deletes = Requests("DELETE", "/api/v1/account/profiles/a/b?c");
  ASSERT_EQ(deletes.size(), 1u);
  // The decoded path alone would look the same with or without escaping. Only the raw path proves
  // that the name travelled as one segment: "/" as %2F and "?" as %3F.
  EXPECT_EQ(deletes[0].rawPath, "/api/v1/account/profiles/a%2Fb%3Fc");
  EXPECT_THAT(deletes[0].query, Contains(std::pair<std::string, std::string>("user_id", userId)));
  const auto stored = world->family->Account(userId);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->profiles.size(), 1u);
  EXPECT_EQ(stored->profiles[0].name, "Mia");
  EXPECT_THAT(shell->journal, Contains("HideLoadingLayer()"));
}

// The shell's settings part behind the games' shell seam, as in the app.
class TargetTimeShell : public TextShell {
 public:
  void SetTargetDuration(int targetSeconds) override {
    TextShell::SetTargetDuration(targetSeconds);
    app::GlobalUIController::Settings::SetTargetDuration(targetSeconds);
  }
};

TEST_F(SettingsFamilyRoadTest, TheTargetTimeLeavingItsPageReachesTheGamesClockAndTheBackend) {
  auto timeShell = std::make_shared<TargetTimeShell>();
  timeShell->internet = true;
  // The fixture's pointer and the installed shell must be the same object, or Open and the checks
  // would work on one shell while the menu calls another.
  shell = timeShell;
  app::SetGamesShell(timeShell);
  app::InstallGamesIntoShell();
  app::InstallScreenServices();
  Open(AppType::VELLORA, {"Mia"});
  menu->OpenSubPage(SettingsMenu::General);
  Run(0.3);
  menu->BackButton();
  Run(0.3);
  // Leaving a page other than the brushing time page must not send a target time.
  EXPECT_THAT(shell->targetDurations, IsEmpty());

  menu->OpenSubPage(SettingsMenu::BrushingTime);
  Run(0.3);
  app::UITimeScroller* drum = menu->UITimeScrollerScript.Get();
  ASSERT_EQ(drum->RetrieveValue(), 120);
  drum->SetDrumAngle(drum->DrumAngle() - drum->angleSteps);  // one label on
  const int chosen = drum->RetrieveValue();
  // If the turn had left the value at 120, the checks below could pass without any change having
  // been sent.
  ASSERT_NE(chosen, 120);
  menu->BackButton();
  EXPECT_THAT(shell->targetDurations, ElementsAre(chosen));
  EXPECT_EQ(platform::engine::PlayerPrefs::GetInt("target_duration"), chosen);
  // The preference is written at once, but the backend gets the value through a request, so the
  // test has to run frames until the account shows it.
  ASSERT_TRUE(RunUntil([&] { return world->family->Account(userId)->targetDuration == chosen; }, 10));
  const auto posts = Requests("POST", "/api/v1/account/info");
  // One change must cause exactly one post; a second would mean that the value is sent along two
  // ways.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(posts[0].body).value("target_duration", 0), chosen);
}

}  // namespace
}  // namespace screenstest
