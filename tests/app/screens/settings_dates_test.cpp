/*
 * Drives the dates of the settings menu and of the brush-head reminder page, along with the e-mail
 * check and the target time. A picker, or the host app, hands its answer to a ReturnSelected
 * method. For the reminder the answer is only held until ManualReminderResult(1) writes it to the
 * account, while a report date takes effect at once. The menu shows and picks the day the head was
 * changed and stores a date sixty days later, whereas the page works with the reminder date
 * itself.
 */
#include <gmock/gmock.h>

#include "app/games/shell_bridge.h"
#include "app/screens/screens_services.h"
#include "app/screens/toothbrush_reminder_page.h"
#include "app/shell/date_selector_popup.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_games.h"
#include "platform/engine/player_prefs.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::DateSelectorPopup;
using app::SettingsMenu;
using app::ToothbrushReminderPage;
using platform::ui::DateTime;
using testing::ElementsAre;
using testing::IsEmpty;

// Builds the answer with the popup's own encoder, so the tests do not depend on how a date is
// packed into a Value.
platform::engine::Value Picked(int y, int m, int d) { return DateSelectorPopup::DateAnswer(DateTime(y, m, d)); }

TEST_F(SettingsTest, TheManualReminderDateIsTheChangeDayPlusSixtyDays) {
  accounts->reminderDate = DateTime(2024, 3, 31);
  Open(AppType::ONDAVIAPP);
  auto* page = menu->subPage_Toothbrush->GetComponent<ToothbrushReminderPage>();
  ASSERT_NE(page, nullptr);
  menu->OpenSubPage(SettingsMenu::Reminder);
  Run(0.3);
  menu->Button_Reminder_ShowSetManualPopup();
  EXPECT_TRUE(menu->reminder_manualSetPopup->gameObject()->ActiveInHierarchy());
  // The label shows the stored date less sixty days: 31 March 2024 goes back 31 days to 29
  // February, a leap day, and 29 more to 31 January.
  EXPECT_EQ(menu->reminder_manualReminderDateRich->GetText(), "31/01/2024");
  menu->Button_Reminder_ChooseDate();
  EXPECT_TRUE(menu->datePopup->gameObject()->ActiveSelf());
  EXPECT_EQ(menu->datePopup->startDate, DateTime(2024, 1, 31));
  EXPECT_THAT(appSys->Named("LogButtonEvent"), testing::Contains("LogButtonEvent([Edit Date|Settings|Toothbrush Reminder])"));

  // Answers that are not dates change nothing.
  for (const platform::engine::Value& v : {platform::engine::Value(-1), platform::engine::Value(0),
                                           platform::engine::Value("15/02/2024")})
    menu->ReturnSelectedReminderDate(v);
  EXPECT_EQ(menu->reminder_manualReminderDateRich->GetText(), "31/01/2024");
  // The held value is the reminder date, not the change day on the label, so the two always differ
  // by sixty days.
  EXPECT_EQ(menu->tempReminderDate, DateTime(2024, 3, 31));

  menu->ReturnSelectedReminderDate(Picked(2024, 2, 15));
  EXPECT_EQ(menu->reminder_manualReminderDateRich->GetText(), "15/02/2024");
  EXPECT_EQ(*accounts->reminderDate, DateTime(2024, 3, 31));  // not yet stored
  // Answer 0 stores nothing but does not drop the pick, which is why answer 1 below can still
  // store it without the popup being opened again.
  menu->ManualReminderResult(0);
  EXPECT_EQ(*accounts->reminderDate, DateTime(2024, 3, 31));
  page->tempReminderDate = DateTime(2000, 1, 1);
  menu->ManualReminderResult(1);
  // 15 February plus sixty days: 14 to the 29th, 31 through March, then 15 into April.
  EXPECT_EQ(*accounts->reminderDate, DateTime(2024, 4, 15));
  EXPECT_EQ(page->tempReminderDate, DateTime(2024, 4, 15));  // the page was redrawn
}

TEST_F(SettingsTest, AnAbandonedPickIsNeverStoredByALaterPopup) {
  accounts->reminderDate = DateTime(2024, 3, 31);
  Open(AppType::ONDAVIAPP);
  menu->OpenSubPage(SettingsMenu::Reminder);
  Run(0.3);
  menu->Button_Reminder_ShowSetManualPopup();
  menu->Button_Reminder_ChooseDate();
  menu->ReturnSelectedReminderDate(Picked(2024, 2, 15));
  menu->ManualReminderResult(0);  // the pick abandoned
  menu->Button_Reminder_ShowSetManualPopup();
  // Opening the popup again loads the stored date over the abandoned pick, so confirming at once
  // writes back the same 31 March.
  EXPECT_EQ(menu->reminder_manualReminderDateRich->GetText(), "31/01/2024");
  menu->ManualReminderResult(1);
  EXPECT_EQ(*accounts->reminderDate, DateTime(2024, 3, 31));
}

TEST_F(SettingsTest, TheGrownUpAppAsksItsHostForTheChangeDate) {
  accounts->reminderDate = DateTime(2024, 3, 31);
  Open(AppType::GROWNUPAPP);
  menu->Button_Reminder_ShowSetManualPopup();
  // Drops what opening the menu and the popup logged, since the next check wants exactly one
  // entry.
  host->log.clear();
  menu->Button_Reminder_ChooseDate();
  // The request names the method that is to receive the answer, so renaming that method breaks the
  // reply without a compile error.
  EXPECT_THAT(host->log, ElementsAre("TriggerDateSelect([|ReturnSelectedReminderDate||false|true])"));
  EXPECT_FALSE(menu->datePopup->gameObject()->ActiveSelf());
  // The host answers the menu by name.
  menu->gameObject()->SendMessage("ReturnSelectedReminderDate", Picked(2024, 2, 1));
  menu->gameObject()->SendMessage("ManualReminderResult", 1);
  EXPECT_EQ(*accounts->reminderDate, DateTime(2024, 4, 1));
}

TEST_F(SettingsTest, TheReportRangeKeepsItsStartBeforeItsEnd) {
  struct Case {
    int field;
    DateTime picked, start, end;
  };
  // Field 0 is the start and 1 the end, each case beginning from 1 to 10 May. A pick on the wrong
  // side of the other date moves that other date instead: 12 May chosen as the start becomes the
  // end, and 20 April chosen as the end becomes the start. The field that was opened then keeps
  // its old value.
  const Case cases[] = {{0, DateTime(2026, 5, 12), DateTime(2026, 5, 1), DateTime(2026, 5, 12)},
                        {1, DateTime(2026, 5, 3), DateTime(2026, 5, 1), DateTime(2026, 5, 3)},
                        {1, DateTime(2026, 4, 20), DateTime(2026, 4, 20), DateTime(2026, 5, 10)}};
  Open(AppType::ONDAVIAPP);
  menu->ShowSubPage_Report();
  EXPECT_EQ(menu->report_DateRange[1], DateTime::Today());
  EXPECT_EQ(menu->report_DateRange[0], DateTime::Today().AddDays(-1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked.ToString());
    menu->report_DateRange = {DateTime(2026, 5, 1), DateTime(2026, 5, 10)};
    menu->Button_Report_ChooseDate(c.field);
    // The empty answer must not use up the chosen field either, as the real answer that follows
    // still has to land there.
    menu->ReturnSelectedReportDate(-1);  // no day picked: nothing
    menu->ReturnSelectedReportDate(DateSelectorPopup::DateAnswer(c.picked));
    EXPECT_EQ(menu->report_DateRange[0], c.start);
    EXPECT_EQ(menu->report_DateRange[1], c.end);
    EXPECT_EQ(menu->report_StartDateValueRich->GetText(), SettingsMenu::DateText(c.start));
    EXPECT_EQ(menu->report_EndDateValueRich->GetText(), SettingsMenu::DateText(c.end));
  }
}

TEST_F(SettingsTest, TheReportPickerOpensOnARealDateBeforeThePageWasShown) {
  Open(AppType::ONDAVIAPP);
  EXPECT_EQ(menu->report_DateRange[0], DateTime::Today().AddDays(-1));
  EXPECT_EQ(menu->report_DateRange[1], DateTime::Today());
  // The report page has not been shown yet, so the range must already hold real dates for the
  // picker to open on yesterday.
  menu->Button_Report_ChooseDate(0);
  EXPECT_TRUE(menu->datePopup->gameObject()->ActiveSelf());
  EXPECT_EQ(menu->datePopup->startDate, DateTime::Today().AddDays(-1));
  EXPECT_EQ(menu->datePopup->displayYear, DateTime::Today().Year());
  // Later it opens where it last opened, as the page's picker does.
  menu->datePopup->startDate = DateTime(2026, 5, 1);
  // Opening for the end date does not jump to the range's end, which is today: a start date the
  // popup already has is kept.
  menu->Button_Report_ChooseDate(1);
  EXPECT_EQ(menu->datePopup->startDate, DateTime(2026, 5, 1));
}

TEST(SettingsEmailTest, ValidateEmailWantsSomethingAfterTheFirstAt) {
  // Only the text after the first at sign counts, so "@b" passes with nothing in front while "a@"
  // fails.
  const std::pair<std::string, bool> cases[] = {{"", false}, {"a", false}, {"a@", false}, {"@b", true}, {"a@b", true}};
  for (const auto& [text, valid] : cases) EXPECT_EQ(SettingsMenu::ValidateEmail(text), valid) << text;
}

TEST_F(SettingsTest, TheTargetTimeReachesTheGamesClockAndTheFamilyBackend) {
  app::InstallGamesIntoShell();
  app::InstallScreenServices();
  UseEdition(AppType::ONDAVIAPP);
  // One call both saves the preference and notifies the backend, and the edition picks the
  // request: here one that carries the user id, below one that carries the duration.
  app::GlobalUIController::Settings::SetTargetDuration(150);
  EXPECT_EQ(platform::engine::PlayerPrefs::GetInt("target_duration"), 150);
  ASSERT_EQ(accounts->Count("UpdateTargetDuration"), 1);
  EXPECT_THAT(accounts->requests.back().args, ElementsAre("user-1"));
  UseEdition(AppType::GROWNUPAPP);
  app::GlobalUIController::Settings::SetTargetDuration(180);
  ASSERT_EQ(accounts->Count("UpdateBrushingTimer"), 1);
  EXPECT_THAT(accounts->requests.back().args, ElementsAre("180"));
  // The callback and the seams are static and outlive the fixture, so they are cleared by hand.
  app::GlobalUIController::Settings::accountUpdate = nullptr;
  app::InstallScreenSeams({});
  app::InstallGameSeams({});
  app::SetGamesScreens(nullptr);
}

// ---- the brush-head reminder page ----

class ReminderPageTest : public SettingsTest {
 protected:
  ToothbrushReminderPage* Page(AppType edition = AppType::ONDAVIAPP) {
    UseEdition(edition);
    // English texts are switched on before the page is built, so the tests can compare whole
    // sentences with their numbers filled in.
    shell->english = true;
    auto* c = platform::ui::CreateCanvas("Canvas");
    auto* g = platform::ui::Instantiate(ToothbrushReminderPage::TemplatePath, c->gameObject());
    Run(0.05);
    return g->GetComponent<ToothbrushReminderPage>();
  }
};

TEST_F(ReminderPageTest, TheCountdownFollowsTheReminderDate) {
  struct Case {
    DateTime reminder;
    int days;
    std::string dayText, sessionText;
    float fill;
    bool overdue;
  };
  const DateTime today = DateTime::Today();
  // Days are counted by date, ignoring the time, and held between 0 and 60. Brushings are twice
  // the days, and the gauge fills as 1 - days / 60: 30 days left give 60 brushings and 0.5. Due
  // today and overdue both show 0 days with a full gauge; only the day after turns the numbers
  // red.
  const Case cases[] = {
      {today.AddDays(30).AddHours(9), 30, "30 of 60 days left", "60 of 120 brushings left", 0.5f, false},
      {today.AddDays(90), 60, "60 of 60 days left", "120 of 120 brushings left", 0.0f, false},
      {today.AddHours(20), 0, "00 of 60 days left", "00 of 120 brushings left", 1.0f, false},
      {today.AddDays(-1), 0, "<color=\"red\">00</color> of 60 days left",
       "<color=\"red\">00</color> of 120 brushings left", 1.0f, true},
  };
  ToothbrushReminderPage* page = Page();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dayText);
    accounts->reminderDate = c.reminder;
    // One page serves all the cases, so each showing has to read the account's date afresh.
    page->ShowToothbrushReminderPage();
    EXPECT_EQ(page->days, c.days);
    EXPECT_EQ(page->overdue, c.overdue);
    EXPECT_EQ(page->dayCount->GetText(), c.dayText);
    EXPECT_EQ(page->sessionCount->GetText(), c.sessionText);
    EXPECT_FLOAT_EQ(page->countdownGaugeFill->FillAmount(), c.fill);
    EXPECT_EQ(page->countdownGaugeFill->color,
              c.overdue ? platform::ui::Color::FromBytes(0xF8, 0x75, 0x8A) : platform::ui::Color::FromBytes(0xAA, 0xF6, 0xCD));
    EXPECT_EQ(page->brushHeadMain->SpriteName(), c.overdue ? "Reminder_BrushHeadWorn" : "Reminder_BrushHead");
    // Only the display is capped: a reminder 90 days away shows 60 but keeps its full date here.
    EXPECT_EQ(page->tempReminderDate, c.reminder);
  }
}

TEST_F(ReminderPageTest, ReplacingTheHeadSetsTodayPlusSixtyAndAPickWaitsForItsConfirmation) {
  accounts->reminderDate = DateTime::Today().AddDays(-3);
  ToothbrushReminderPage* page = Page();
  page->ButtonAction_AutoSetNextDate();
  // The sixty days run from today and not from the missed date, which would leave only 57.
  EXPECT_EQ(*accounts->reminderDate, DateTime::Today().AddDays(60));
  EXPECT_EQ(page->days, 60);
  EXPECT_THAT(shell->Calls("SetIconPopup"),
              ElementsAre("SetIconPopup(Reset the reminder date?, We will remind you again in 60 days., "
                          "Reminder_Reset, false)"));
  page->ReturnSelectedReminderDate(-1);
  page->ReturnSelectedReminderDate(Picked(2027, 1, 2));
  EXPECT_EQ(*accounts->reminderDate, DateTime::Today().AddDays(60));
  page->ManualReminderResult(0);
  EXPECT_EQ(*accounts->reminderDate, DateTime::Today().AddDays(60));
  page->ManualReminderResult(1);
  // Unlike the menu, the page stores the picked day as it is, with no sixty days added. The pick
  // also survives the refusal above.
  EXPECT_EQ(*accounts->reminderDate, DateTime(2027, 1, 2));
}

}  // namespace
}  // namespace screenstest
