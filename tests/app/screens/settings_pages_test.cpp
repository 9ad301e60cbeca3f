/*
 * Exercises the general and account pages of the settings menu: row layout, flight mode, sound,
 * feedback, legal links, themes, support mail, password reset and logout. Taps go through
 * Button_General_ChooseOption, whose index is one below the row number, so option 0 is row 1.
 * Actions that need consent raise an alert on the shell object, and AnswerAlert or CloseAlert then
 * continues the flow, so an alert has to be raised before it is answered. Results are read from
 * the opened links, the recorded account requests and the shell's journal.
 */
#include <gmock/gmock.h>

#include <set>

#include "app/account/account_addresses.h"
#include "app/screens/screen_texts.h"
#include "app/screens/store_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::SettingsMenu;
using testing::ElementsAre;
using testing::IsEmpty;

// ---- general page ----

struct RowsCase {
  AppType edition;
  // A production build has no row 7, the debug row, so its button array is one shorter.
  bool production;
  std::vector<int> shown;  // rows shown, besides 1 to 5
};

TEST_F(SettingsTest, GeneralRowsFollowTheEditionAndTheBuild) {
  const RowsCase cases[] = {
      {AppType::VELLORA, true, {}},
      {AppType::GROWNUPAPP, false, {6, 7}},
      {AppType::LANTERN, false, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.edition));
    Open(c.edition, {"Mia"}, c.production);
    menu->OpenSubPage(SettingsMenu::General);
    Run(0.3);
    const float h = menu->optionButtonTemplateSize.y;
    // With a height of 0 all rows would share one position and the checks below would prove
    // nothing.
    ASSERT_GT(h, 0);
    // Entry 0 is a hidden placeholder that makes the index equal the row number: 7 entries mean
    // rows 1 to 6, and 8 add the debug row.
    ASSERT_EQ(menu->generalPageButton.size(), c.production ? 7u : 8u);
    EXPECT_FALSE(menu->generalPageButton[0]->gameObject()->ActiveSelf());
    for (std::size_t r = 1; r < menu->generalPageButton.size(); ++r) {
      SCOPED_TRACE(r);
      auto* row = menu->generalPageButton[r]->gameObject();
      const bool shown = r <= 5 || std::find(c.shown.begin(), c.shown.end(), static_cast<int>(r)) != c.shown.end();
      EXPECT_EQ(row->ActiveSelf(), shown);
      // A row's place depends on its number alone. Hidden rows keep theirs, so for a height of 100
      // row 7 is at -600 even where row 6 is not shown.
      EXPECT_EQ(platform::ui::RectTransform::Of(row)->anchoredPosition, (platform::ui::Vector2{0, -h * (r - 1)}));
      if (shown) {
        EXPECT_EQ(menu->generalButtonHeaders[r]->GetText(), menu->settingsGeneralHeaders[r]);
      }
    }
    if (!c.production) {
      EXPECT_EQ(menu->generalPageButton[7]->gameObject()->Name(), SettingsMenu::DebugRowName);
      EXPECT_EQ(menu->generalButtonHeaders[7]->GetText(), "DEBUG MENU");
    }
    EXPECT_EQ(menu->generalButtonHeaders[1]->GetText(), "_SettingsPage_General_ButtonLabel_FlightMode");
    // The expected content height is five rows in each case, including those that show row 6 or 7.
    EXPECT_EQ(menu->generalScrollArea->Content()->Size().y, 5 * h);
    platform::engine::DestroyImmediate(canvas->gameObject());
    platform::engine::DestroyImmediate(host->gameObject());
    platform::engine::DestroyImmediate(appSys->gameObject());
  }
}

TEST_F(SettingsTest, ConfirmedFlightModeSendsTheTravelCommandAndStaysShownAfterTheLinkDrops) {
  auto brush = StartBrush(DeviceModel::Gen2017);
  // The brush is Ready before the menu opens, so the icon can be checked without waiting for a
  // state change.
  WaitReady();
  Open(AppType::VELLORA, {"Mia"});
  menu->OpenSubPage(SettingsMenu::General);
  Run(0.3);
  EXPECT_EQ(IconSprite(menu->generalAirplaneModeIcon), "Settings_Flight_Ready");

  menu->Button_General_ChooseOption(0);
  ASSERT_TRUE(shell->alertShown);
  EXPECT_TRUE(shell->alertQuestion);
  EXPECT_EQ(shell->alertText, "_AIRPLANEMODE1\n\n_AIRPLANEMODE2");
  EXPECT_FALSE(shell->alertAllowSelfExit);
  // Answering 1 confirms. The question is replaced at once by a plain notice, which is why
  // alertShown is true again below.
  shell->AnswerAlert(1);
  EXPECT_TRUE(menu->airplaneModeOn);
  EXPECT_EQ(IconSprite(menu->generalAirplaneModeIcon), "Settings_Flight_On");
  ASSERT_TRUE(shell->alertShown);
  EXPECT_FALSE(shell->alertQuestion);
  EXPECT_EQ(shell->alertText, "_AIRPLANEMODE4\n\n_AIRPLANEMODE3");
  EXPECT_FALSE(shell->alertAllowSelfExit);
  auto api = world->ApiFor(brush);
  // The command reaches the brush over the simulated link, so it is awaited for up to 10 seconds
  // instead of being expected at once.
  EXPECT_TRUE(RunUntil([&] { return api->TravelModeRequested(); }, 10));

  world->RemoveBrush(brush);
  // Removing the brush does not end the Ready state immediately; the icon is only worth checking
  // once the menu could have seen the drop.
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Ready; }, 20));
  Run(0.5);
  // With no brush the icon would normally be Settings_Flight_None, so this shows that the
  // confirmed mode outranks the connection state.
  EXPECT_EQ(IconSprite(menu->generalAirplaneModeIcon), "Settings_Flight_On");
  shell->CloseAlert();
  // Both alerts switched self exit off; closing the last one has to switch it on again, or the
  // user would remain locked in.
  EXPECT_TRUE(shell->alertAllowSelfExit);
  EXPECT_THAT(shell->Calls("ForceHideAlertPopup"), ElementsAre("ForceHideAlertPopup()"));
}

TEST_F(SettingsTest, FlightModeNeedsAReadyBrushThatTakesIt) {
  // No brush: the tap asks nothing.
  Open(AppType::ONDAVIAPP);
  menu->OpenSubPage(SettingsMenu::General);
  Run(0.3);
  EXPECT_EQ(IconSprite(menu->generalAirplaneModeIcon), "Settings_Flight_None");
  appSys->log.clear();
  menu->Button_General_ChooseOption(0);
  EXPECT_FALSE(shell->alertShown);
  // The tap is logged even when no alert follows.
  EXPECT_THAT(appSys->log, ElementsAre("LogButtonEvent([Trigger Flight Mode|Settings|General])"));

  // A Ready brush without the feature: confirming sends nothing and counts as a cancel.
  auto brush = StartBrush(DeviceModel::Gen2015);
  WaitReady();
  // The menu is already open when the brush becomes Ready, so it needs a moment to change the icon
  // from None to Ready.
  Run(0.1);
  EXPECT_EQ(IconSprite(menu->generalAirplaneModeIcon), "Settings_Flight_Ready");
  menu->Button_General_ChooseOption(0);
  ASSERT_TRUE(shell->alertShown);
  // Cleared after the question is raised, so the journal compared below holds only what the answer
  // caused.
  shell->journal.clear();
  shell->AnswerAlert(1);
  EXPECT_FALSE(menu->airplaneModeOn);
  EXPECT_FALSE(shell->alertShown);
  EXPECT_THAT(shell->journal, ElementsAre("PlayUIButtonSound(false)", "ForceHideAlertPopup()"));
  Run(1);
  auto api = world->ApiFor(brush);  // the oldest brushes have no command service at all
  EXPECT_TRUE(!api || !api->TravelModeRequested());
  EXPECT_EQ(IconSprite(menu->generalAirplaneModeIcon), "Settings_Flight_Ready");
}

TEST_F(SettingsTest, SoundRowFlipsTheSettingAndItsIcon) {
  Open(AppType::VELLORA, {"Mia"});
  menu->OpenSubPage(SettingsMenu::General);
  Run(0.3);
  EXPECT_EQ(IconSprite(menu->generalSoundIcon), "Settings_Sound_On");
  // Option 1 is the sound row. Setting and icon must change within the tap itself, as no Run
  // follows.
  menu->Button_General_ChooseOption(1);
  EXPECT_FALSE(shell->soundOn);
  EXPECT_EQ(IconSprite(menu->generalSoundIcon), "Settings_Sound_Off");
}

TEST_F(SettingsTest, FeedbackLeadsToTheStoreOrToAMail) {
  Open(AppType::VELLORA, {"Mia"});
  const std::string product = platform::engine::Application::ProductName();
  menu->Button_General_ChooseOption(2);
  // The flag is stored when the question is shown, whatever the answer turns out to be.
  EXPECT_EQ(platform::engine::PlayerPrefs::GetInt(SettingsMenu::FeedbackShownKey), 1);
  EXPECT_EQ(shell->alertText, "_FEEDBACK1 " + product + "?");
  // The last two arguments tell the questions apart: the first ends in _FEEDBACK5, the store
  // question in _FEEDBACK6.
  EXPECT_THAT(shell->Calls("ShowConfirmationMessage").back(), testing::EndsWith(", _FEEDBACK4, _FEEDBACK5)"));
  menu->Feedback_Continue(std::string("1"));  // not an int: ignored
  // The count is still 1, so the string answer raised no follow-up question, unlike the integer 1
  // below.
  EXPECT_THAT(shell->Calls("ShowConfirmationMessage").size(), 1u);

  // Happy: the store question, then the edition's store page.
  shell->AnswerAlert(1);
  EXPECT_EQ(shell->alertFunction, "Feedback_Complete_GoToStore");
  EXPECT_EQ(shell->alertText, "_FEEDBACK2");
  EXPECT_THAT(shell->Calls("ShowConfirmationMessage").back(), testing::EndsWith(", _FEEDBACK4, _FEEDBACK6)"));
  shell->AnswerAlert(1);
  ASSERT_EQ(Urls().size(), 1u);
  EXPECT_EQ(Urls()[0], app::StoreManager::appStoreLinks()[AppType::VELLORA][app::StoreManager::StoreType::ANDROID]);

  // Not happy: the mail question; its cancel does nothing, its confirm writes the mail.
  menu->Button_General_ChooseOption(2);
  shell->AnswerAlert(0);
  EXPECT_EQ(shell->alertFunction, "Feedback_Complete_GoToEmail");
  EXPECT_EQ(shell->alertText, "_FEEDBACK3");
  shell->AnswerAlert(0);
  EXPECT_EQ(Urls().size(), 1u);
  // Called directly with 1, since the alert was already used up by the cancel above.
  menu->Feedback_Complete_GoToEmail(1);
  ASSERT_EQ(Urls().size(), 2u);
  EXPECT_EQ(Urls()[1], "mailto:" + app::AccountAddresses::FeedbackEmail() + "?subject=" +
                           SettingsMenu::MyEscapeURL(product + " Feedback") + "&body=");
}

TEST(SettingsEscapeTest, MyEscapeURLWritesBlanksAsPercentTwenty) {
  // A blank becomes %20 and a real plus %2B, so the two stay distinct. Escaping works byte by
  // byte: the two UTF-8 bytes C2 A3 give %C2%A3. The newline, & and = are escaped too, as they
  // would otherwise break up a mail link.
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "a%20b"}, {"a+b", "a%2Bb"}, {"\xC2\xA3", "%C2%A3"}, {"", ""}, {"x\ny&z=1", "x%0Ay%26z%3D1"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(SettingsMenu::MyEscapeURL(in), out) << in;
}

TEST_F(SettingsTest, TermsAndPrivacyOpenTheGermanPagesOnlyInGerman) {
  Open(AppType::ONDAVIAPP);
  menu->Button_General_ChooseOption(3);
  menu->Button_General_ChooseOption(4);
  // Language 1 stands for German here; the menu reads it at the tap, so no reopening is needed.
  shell->language = 1;
  menu->Button_General_ChooseOption(3);
  menu->Button_General_ChooseOption(4);
  using A = app::AccountAddresses;
  EXPECT_THAT(Urls(), ElementsAre(A::TermsPage(false), A::PrivacyPage(false), A::TermsPage(true), A::PrivacyPage(true)));
  EXPECT_EQ(appSys->Named("LogButtonEvent").front(), "LogButtonEvent([Show Terms & Conditions|Settings|General])");
}

TEST_F(SettingsTest, TheGrownUpThemeRowCyclesTheThemes) {
  Open(AppType::GROWNUPAPP);
  // Set before the page opens, because the knob takes its first position from the theme in force
  // then.
  shell->theme = app::gseam::UITheme::Light;
  menu->OpenSubPage(SettingsMenu::General);
  Run(0.3);
  // Both helpers read the position anew on each call, so they can be used again after every tap.
  auto knob = [&] { return menu->themeToggleButton->anchoredPosition; };
  auto option = [&](int i) { return platform::ui::RectTransform::Of(menu->themeToggleOptions[i]->gameObject())->anchoredPosition; };
  EXPECT_EQ(knob(), option(0));
  // The middle option belongs to Noir and stays hidden until the account reports a newer brush.
  EXPECT_FALSE(menu->themeToggleOptions[1]->gameObject()->ActiveSelf());
  menu->Button_General_ChooseOption(5);
  EXPECT_EQ(shell->theme, app::gseam::UITheme::Dark);
  EXPECT_EQ(knob(), option(2));  // without a newer brush Dark sits on the last option
  menu->Button_General_ChooseOption(5);
  EXPECT_EQ(shell->theme, app::gseam::UITheme::Light);
  accounts->p3Brush = true;
  // With the newer brush the cycle has three steps, Light to Dark to Noir and back to Light;
  // without it Noir is skipped.
  for (auto expected : {app::gseam::UITheme::Dark, app::gseam::UITheme::Noir, app::gseam::UITheme::Light}) {
    menu->Button_General_ChooseOption(5);
    EXPECT_EQ(shell->theme, expected);
  }
  EXPECT_TRUE(menu->themeToggleOptions[1]->gameObject()->ActiveSelf());
  // Elsewhere the row does nothing.
  menu->currentSubPageIndex = -1;
  // The edition is switched under the open menu, so the method has to check it when called.
  shell->app = AppType::VELLORA;
  menu->Button_ToggleUIThemeMode();
  EXPECT_EQ(shell->theme, app::gseam::UITheme::Light);
}

// ---- account page ----

TEST_F(SettingsTest, TheAccountPageShowsTheLastBrushUnlessItIsThePlaceholder) {
  struct Case {
    std::string device, firmware;
    bool brushLine;
  };
  const std::string B = "<font=\"MainFont\" material=\"MainFont Bold\">";
  const std::string version = B + "_SettingsPage_Account_Header_AppVersion: </font>1.0.0";
  accounts->placeholder = "OVPLACEHOLDER";
  Open(AppType::VELLORA, {"Mia"});
  // The second case is the placeholder in other letter case, so the comparison must ignore case.
  // An empty device also leaves only the version line.
  const Case cases[] = {{"OVE1234", "2.1.0", true}, {"ovPlaceholder", "1.0", false}, {"", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    accounts->lastDevice = c.device;
    accounts->lastFirmware = c.firmware;
    // The page is opened again without going back, and its text must still follow the changed
    // account data.
    menu->OpenSubPage(SettingsMenu::Account);
    const std::string text = menu->account_LastDevice->GetText();
    if (c.brushLine)
      EXPECT_EQ(text, B + "_Settings_Pulsar_ModeSelect_OndaviDetails_LastID: </font>\nOVE1234 (v. 2.1.0)\n" + version);
    else
      EXPECT_EQ(text, version);
  }
  EXPECT_EQ(menu->account_UsernameValue->GetText(), "parent@example.com");
  EXPECT_EQ(menu->account_UsernameHeader->GetText(), "_SettingsPage_Account_Header_Username");
  EXPECT_EQ(menu->account_PasswordResetLabel->GetText(), "_SettingsPage_Account_ButtonLabel_Reset");

  // A name with markup shows as typed: its tag is never read.
  accounts->lastDevice = "OVE<b>1</b>";
  menu->ShowSubPage_Account();
  const std::string text = menu->account_LastDevice->GetText();
  EXPECT_EQ(text.find("<b>"), std::string::npos);
  // A zero-width space (bytes E2 80 8B) goes in after each "<", so the text system sees no tag.
  // The literal is split because "b" is a hex digit and would otherwise be read as part of \x8B.
  EXPECT_NE(text.find("OVE<\xE2\x80\x8B" "b>1<\xE2\x80\x8B/b>"), std::string::npos);
}

TEST_F(SettingsTest, TheSupportMailNamesTheModelAndCarriesTheBodyAsWritten) {
  // The third letter decides: N and A give Orbit Pro, E gives Pulsar. Another letter, here X,
  // falls back to Orbit, and an empty serial gives an empty name.
  const std::pair<std::string, std::string> models[] = {
      {"OVN0001", "Orbit Pro"}, {"OVA0001", "Orbit Pro"}, {"OVE1234", "Pulsar"}, {"OVX9", "Orbit"}, {"", ""}};
  for (const auto& [serial, model] : models) EXPECT_EQ(SettingsMenu::SupportModelName(serial), model) << serial;

  // These values are static and outlast the test, so they are reset at its end.
  platform::engine::SystemInfo::SetDeviceModel("Pixel 7");
  platform::engine::SystemInfo::SetOperatingSystem("Android OS 14 / API-34");
  accounts->lastDevice = "OVE1234";
  Open(AppType::ONDAVIAPP);
  menu->Button_Account_ContactSupport();
  std::string equals;
  // Builds the separator line of 35 equals signs in escaped form, one %3D for each.
  for (int i = 0; i < 35; ++i) equals += "%3D";
  const std::string body = "%0A%20%0A%20%0A%20" + equals + "%0A" +
                           "_EMAIL%3A%20parent%40example.com%0A"
                           "_SettingsPage_Account_ContactSupportEmail_OndaviID%20OVE1234%20%7C%20Pulsar%0A"
                           "_SettingsPage_Account_Header_AppVersion%3A%201.0.0%0A"
                           "_SettingsPage_Account_ContactSupportEmail_DeviceModel%20Pixel%207%0A"
                           "_SettingsPage_Account_ContactSupportEmail_OSVersion%20Android%20OS%2014%20%2F%20API-34";
  ASSERT_EQ(Urls().size(), 1u);
  EXPECT_EQ(Urls()[0], "mailto:" + app::AccountAddresses::SupportEmail() +
                           "?subject=_SettingsPage_Account_ContactSupportEmail_Subject&body=" + body);

  // In German the support page opens instead, the grown-up app's own in that edition.
  shell->language = 1;
  menu->Button_Account_ContactSupport();
  shell->app = AppType::GROWNUPAPP;
  menu->Button_Account_ContactSupport();
  EXPECT_THAT(Urls(), ElementsAre(Urls()[0], app::AccountAddresses::SupportPageGerman(false),
                                  app::AccountAddresses::SupportPageGerman(true)));
  platform::engine::SystemInfo::ResetToDefaults();
}

TEST_F(SettingsTest, APasswordResetOfflineOnlyAsksForANetwork) {
  Open(AppType::VELLORA, {"Mia"});
  shell->internet = false;
  menu->Button_Account_ResetPassword();
  EXPECT_THAT(shell->journal, testing::Contains("ShowInternetConnectionError()"));
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), ElementsAre("PlayUIButtonSound(false)"));
  // The check for a network comes before the request, so the account object must not be asked at
  // all.
  EXPECT_THAT(accounts->requests, IsEmpty());
  EXPECT_THAT(shell->Calls("ShowErrorMessage"), IsEmpty());
}

TEST_F(SettingsTest, APasswordResetLogsOutOnAnyAnswerOrNone) {
  struct Case {
    std::optional<platform::engine::Value> answer;  // nullopt: never answered
    double wait;
  };
  // 0 and -1 stand for two different answers and must end the same way. The wait of 0 is not used
  // when no answer comes.
  const Case cases[] = {{platform::engine::Value(0), 0.2}, {platform::engine::Value(-1), 0.2}, {std::nullopt, 0}};
  Open(AppType::VELLORA, {"Mia"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? MessageRecorder::Text(*c.answer) : "none");
    accounts->Script("ResetPassword", c.answer);
    shell->logoutAndResetCalls = 0;
    menu->Button_Account_ResetPassword();
    EXPECT_EQ(shell->alertText, "_LOGINAPP6");
    EXPECT_EQ(shell->alertFunction, "ResetPassword_PopupConfirm");
    // Closing the notice runs ResetPassword_PopupConfirm, and that is what sends the request; the
    // button alone only shows the alert.
    shell->CloseAlert();
    ASSERT_FALSE(accounts->requests.empty());
    EXPECT_EQ(accounts->requests.back().name, "ResetPassword");
    EXPECT_THAT(accounts->requests.back().args, ElementsAre("user-1"));
    // One loading layer is held while the answer is pending, and it must be released on each path,
    // or the screen would stay covered.
    EXPECT_EQ(shell->loadingLayerRequests, 1);
    if (c.answer) {
      Run(c.wait);
      EXPECT_EQ(shell->logoutAndResetCalls, 1);
    } else {
      // Brackets the timeout: nothing has happened after 19.5 s, and by 20.5 s the logout has run
      // without an answer.
      Run(19.5);
      EXPECT_EQ(shell->logoutAndResetCalls, 0);
      EXPECT_EQ(shell->loadingLayerRequests, 1);
      Run(1.0);
      EXPECT_EQ(shell->logoutAndResetCalls, 1);
    }
    EXPECT_EQ(shell->loadingLayerRequests, 0);
    // A late answer changes nothing more.
    menu->Account_PasswordResetResult(0);
    // The call above arrives after the flow has ended; a second logout would make this 2.
    EXPECT_EQ(shell->logoutAndResetCalls, 1);
  }
}

TEST_F(SettingsTest, TheGrownUpResetGoesToItsOwnBackendWithTheEmail) {
  Open(AppType::GROWNUPAPP);
  menu->Button_Account_ResetPassword();
  EXPECT_EQ(appSys->Named("LogButtonEvent").back(), "LogButtonEvent([Reset Password|Settings|Account])");
  shell->CloseAlert();
  ASSERT_EQ(accounts->requests.size(), 1u);
  EXPECT_EQ(accounts->requests[0].name, "ResetPasswordAdult");
  // This backend is given the email, whereas the other editions' request carries the user id.
  EXPECT_THAT(accounts->requests[0].args, ElementsAre("parent@example.com"));
}

TEST_F(SettingsTest, LogOutNeedsAConfirmation) {
  Open(AppType::VELLORA, {"Mia"});
  menu->Button_Account_Logout();
  EXPECT_EQ(shell->alertText, "_ParentsMenu_ConfirmLogout");
  shell->AnswerAlert(0);
  EXPECT_EQ(shell->logoutAndResetCalls, 0);
  menu->Button_Account_Logout();
  shell->AnswerAlert(1);
  EXPECT_EQ(shell->logoutAndResetCalls, 1);
}

TEST_F(SettingsTest, TheGrownUpEditProfilePageClosesWithTheBackAction) {
  Open(AppType::GROWNUPAPP);
  menu->OpenSubPage(SettingsMenu::Account);
  Run(0.3);
  ASSERT_TRUE(menu->account_EditProfileSubPage);
  EXPECT_FALSE(menu->account_EditProfileSubPage->ActiveSelf());
  EXPECT_EQ(menu->account_EditProfileButtonLabel->GetText(), "_SettingsPage_Account_ButtonLabel_EditProfile");
  host->log.clear();
  menu->Button_Account_EditProfile();
  EXPECT_TRUE(menu->account_EditProfileSubPage->ActiveSelf());
  // The first back action closes only the inner page. The menu stays on Account, so the header
  // returns to that page's title and not to the main one.
  menu->BackButton();
  EXPECT_FALSE(menu->account_EditProfileSubPage->ActiveSelf());
  EXPECT_EQ(menu->currentSubPageIndex, SettingsMenu::Account);
  EXPECT_THAT(host->log, ElementsAre("SetHeader(_SettingsPage_Account_ButtonLabel_EditProfile)",
                                     "SetHeader(_SettingsPage_Main_ButtonLabel_Account)"));
}

TEST_F(SettingsTest, EveryKeyTheMenuLooksUpHasAnEnglishText) {
  std::set<std::string> listed;
  for (const auto& [key, text] : app::ScreenTextsEnglish()) listed.insert(key);
  // With a device set, the account page also looks up the keys of its brush line, which it skips
  // for an empty one.
  accounts->lastDevice = "OVE1234";
  for (AppType edition : {AppType::VELLORA, AppType::ONDAVIAPP, AppType::GROWNUPAPP}) {
    SCOPED_TRACE(static_cast<int>(edition));
    // A non-production build is used so that the debug row is part of the walk.
    Open(edition, {"Mia"}, false);
    // Indexes without a page are harmless here, since opening them does nothing, so one range
    // serves all three editions.
    for (int page = 0; page <= 10; ++page) {
      menu->OpenSubPage(page);
      Run(0.3);
      menu->BackButton();
      Run(0.3);
    }
    menu->Button_ShowFeedback();
    shell->AnswerAlert(1);
    // Feedback is walked twice because the first answer picks the branch: 1 leads to the store
    // question, 0 to the mail question, which is then confirmed.
    menu->Button_ShowFeedback();
    shell->AnswerAlert(0);
    shell->AnswerAlert(1);
    menu->Button_Account_ResetPassword();
    menu->Button_Account_Logout();
    menu->Button_Account_EditProfile();
    menu->Button_Account_ContactSupport();
    platform::engine::DestroyImmediate(canvas->gameObject());
    platform::engine::DestroyImmediate(host->gameObject());
    platform::engine::DestroyImmediate(appSys->gameObject());
  }
  // The shell gathers keys across all three editions, so they are compared once, after the loop.
  for (const std::string& key : shell->keys) EXPECT_TRUE(listed.count(key)) << "no English text: " << key;
  // Guards against an empty pass: if few keys had been looked up, the loop above would succeed
  // without showing much.
  EXPECT_GT(shell->keys.size(), 35u);
}

}  // namespace
}  // namespace screenstest
