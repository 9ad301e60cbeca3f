// The date picker and its month grid with today fixed by the clock (Friday 15 March 2024):
// the grid's columns and row lines, the usable days and month buttons for both rules, the
// years offered, the grown-up app's kept day, the answers, the tap sound, and the picker
// driven by touches and drawn headless in both app editions.

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/shell/calendar_display.h"
#include "app/shell/colors.h"
#include "app/shell/date_selector_popup.h"
#include "app/shell/game_language.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "sound_env.h"

namespace shelltest {
namespace {

using app::CalendarDisplay;
using app::CorporateColors;
using app::DateSelectorPopup;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::DateTime;
using platform::ui::RectTransform;
using platform::ui::Vector2;

platform::ui::Color Ui(app::Color c) { return {c.r, c.g, c.b, c.a}; }

// Keeps every answer of the picker.
class DateReceiver : public platform::engine::Behaviour {
 public:
  std::vector<Value> got;

 protected:
  void Awake() override {
    RegisterMessage("ReturnSelectedReminderDate", [this](const Value& v) { got.push_back(v); });
  }
};

class DatePickerTest : public SoundEnv {
 protected:
  void SetUp() override {
    SoundEnv::SetUp();
    // Friday 15 March 2024, 10:00 (the tests run with TZ=UTC).
    clock->SetUtc(platform::Clock::UtcTimePoint(std::chrono::seconds(1710496800)));
    CorporateColors::InitialiseColours();
    platform::engine::Screen::SetSize(1080, 1920);
  }
  void TearDown() override {
    platform::ui::InputInjector::Clear();
    platform::engine::Screen::ResetToDefaults();
    SoundEnv::TearDown();
  }
  // The settings menu's road: the popup shown, its start date set, the picker opened and the
  // custom answer armed.
  void Open(AppType app, DateTime start, bool allowFuture = false, bool allowPast = true) {
    UseEdition(app);
    app::AppStartHook::m_currentAppIndex = -1;  // the edition is read again
    if (!GSM::Exists()) StartService();
    if (!popup || builtFor != app) {
      builtFor = app;
      canvas = platform::ui::CreateCanvas("Settings", {1080, 1920});
      popup = app::BuildDateSelectorPopup(canvas->gameObject());
      receiver = GameObject::Create("SettingsMenu")->AddComponent<DateReceiver>();
    }
    popup->gameObject()->SetActive(true);
    popup->startDate = start;
    popup->ShowDateSelector(allowFuture, allowPast);
    popup->SetPopupDualActionCustom(-1, receiver->gameObject(), "ReturnSelectedReminderDate");
  }
  CalendarDisplay* Grid() { return popup->calendar.Get(); }
  CalendarDisplay::GridItem& Cell(int k) { return Grid()->dateGrid[static_cast<size_t>(k)]; }
  CalendarDisplay::GridItem& Day(int day) { return Cell(day - 1 + Grid()->dayOfWeekOffset); }
  bool Usable(int day) { return Day(day).cellButton->Interactable(); }
  platform::ui::Color LabelColour(int day) { return Day(day).dayLabel->color; }
  bool PreviousUsable() { return popup->previousMonthButton->Interactable(); }
  bool NextUsable() { return popup->nextMonthButton->Interactable(); }
  // A tap on a day's cell as a finger would do it.
  void TapDay(int day) { Day(day).cellButton->Click(); }
  std::optional<DateTime> LastAnswer() {
    if (receiver->got.empty()) return std::nullopt;
    return DateSelectorPopup::AnswerDate(receiver->got.back());
  }
  static Vector2 Centre(platform::engine::Component* c) { return RectTransform::Of(c)->WorldRect().center(); }
  void Touch(Vector2 at) {
    platform::ui::InputInjector::Tap(at);
    Frame();
    Frame();
  }

  platform::ui::Canvas* canvas = nullptr;
  DateSelectorPopup* popup = nullptr;
  DateReceiver* receiver = nullptr;
  AppType builtFor = AppType::ONDAVIAPP;
};

TEST_F(DatePickerTest, MonthsStartInTheirWeekdaysColumnAndNeedTheSixthLineOnlyPastFiveRows) {
  Open(AppType::ONDAVIAPP, DateTime(2024, 3, 10));
  struct Case {
    int year, month, firstColumn, lastCell;
    bool sixthLine;
  } cases[] = {
      {2024, 3, 4, 34, false},  // Friday the 1st; the 31st in column 6 of row 4 (31 + 4 = 35)
      {2020, 8, 5, 35, true},   // a 31-day month beginning on a Saturday (31 + 5 = 36)
      {2024, 9, 6, 35, true},   // beginning on a Sunday, 30 days
      {2021, 2, 0, 27, false},  // 28 days from a Monday: four rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    Grid()->UpdateCalendarMonth(c.year, c.month, false, true);
    EXPECT_EQ(Grid()->dayOfWeekOffset, c.firstColumn);
    for (int k = 0; k < 42; ++k) {
      const bool inMonth = k >= c.firstColumn && k <= c.lastCell;
      EXPECT_EQ(Cell(k).cellObj->ActiveSelf(), inMonth) << "cell " << k;
      if (inMonth) {
        EXPECT_EQ(Cell(k).dayLabel->GetText(), std::to_string(k - c.firstColumn + 1));
        EXPECT_EQ(Cell(k).cellController->cellRef, k - c.firstColumn);
      }
    }
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Grid()->RowLine[static_cast<size_t>(i)]->gameObject()->ActiveSelf());
    EXPECT_EQ(Grid()->RowLine[6]->gameObject()->ActiveSelf(), c.sixthLine);
  }
  // Cells laid out row by row from the top left; the headers above row 0, Monday first.
  Grid()->UpdateCalendarMonth(2024, 3, false, true);
  RectTransform* first = Cell(4).cellRect.Get();
  RectTransform* last = Cell(34).cellRect.Get();
  EXPECT_EQ(first->anchoredPosition, Vector2(480, 0));
  EXPECT_EQ(last->anchoredPosition, Vector2(720, -400));
  EXPECT_EQ(Grid()->dayHeaders[0]->GetText(), "_Calendar_Day_Mon");
  EXPECT_EQ(Grid()->dayHeaders[6]->GetText(), "_Calendar_Day_Sun");
  EXPECT_EQ(Grid()->dayHeaders[3]->fontSize, 35);  // LARGE
  EXPECT_GE(RectTransform::Of(Grid()->dayHeaders[3].Get())->WorldRect().yMin(),
            RectTransform::Of(Grid())->WorldRect().yMax() - 0.01f);
  EXPECT_EQ(popup->monthLabel->GetText(), "_Calendar_Month_Mar 2024");
  EXPECT_EQ(Grid()->RowLine[2]->gameObject()->Name(), "RowLine 2");
  EXPECT_EQ(RectTransform::Of(Grid()->RowLine[2].Get())->anchoredPosition, Vector2(0, -200));
}

TEST_F(DatePickerTest, WithFutureDatesExcludedTodayIsUsableAndTomorrowGrey) {
  Open(AppType::ONDAVIAPP, DateTime(2024, 3, 10), /*allowFuture=*/false, /*allowPast=*/true);
  const auto blue = Ui(CorporateColors::signalBlue), grey = Ui(CorporateColors::ondaviLightGrey);
  EXPECT_TRUE(Usable(1));
  EXPECT_TRUE(Usable(15));
  EXPECT_EQ(LabelColour(14), blue);
  EXPECT_FALSE(Usable(16));
  EXPECT_EQ(LabelColour(16), grey);
  EXPECT_FALSE(Usable(31));
  // The next month is out of reach from the current month, within reach from any earlier one.
  EXPECT_FALSE(NextUsable());
  EXPECT_TRUE(PreviousUsable());
  popup->ChangeMonth(-1);
  EXPECT_EQ(popup->displayMonth, 2);
  EXPECT_TRUE(NextUsable());
  EXPECT_TRUE(Usable(29));
  EXPECT_EQ(popup->monthLabel->GetText(), "_Calendar_Month_Feb 2024");
  // Back over the year's start: December of the year before.
  popup->ChangeMonth(-1);
  popup->ChangeMonth(-1);
  EXPECT_EQ(popup->displayMonth, 12);
  EXPECT_EQ(popup->displayYear, 2023);
  popup->ChangeMonth(1);
  EXPECT_EQ(popup->displayMonth, 1);
  EXPECT_EQ(popup->displayYear, 2024);
}

TEST_F(DatePickerTest, WithPastDatesExcludedTodayIsGreyAndThePreviousMonthOutOfReach) {
  Open(AppType::ONDAVIAPP, DateTime(2024, 3, 20), /*allowFuture=*/true, /*allowPast=*/false);
  EXPECT_FALSE(Usable(15));
  EXPECT_EQ(LabelColour(15), Ui(CorporateColors::ondaviLightGrey));
  EXPECT_TRUE(Usable(16));
  EXPECT_EQ(LabelColour(16), Ui(CorporateColors::signalBlue));
  EXPECT_FALSE(PreviousUsable());
  EXPECT_TRUE(NextUsable());
  popup->ChangeMonth(1);
  EXPECT_TRUE(PreviousUsable());
  EXPECT_TRUE(Usable(1));
}

TEST_F(DatePickerTest, ThePreviousMonthStaysInReachUntilTodayLess101YearsAndTheYearsOfferedAre100) {
  for (AppType app : {AppType::ONDAVIAPP, AppType::GROWNUPAPP}) {
    SCOPED_TRACE(app::AppStartHook::AppTypeName(app));
    Open(app, DateTime(1923, 5, 10));
    EXPECT_EQ(popup->minDate, DateTime(1923, 3, 15));
    ASSERT_EQ(popup->validYears.size(), 100u);
    EXPECT_EQ(popup->validYears.front(), 2024);
    EXPECT_EQ(popup->validYears.back(), 1925);
    EXPECT_TRUE(PreviousUsable());  // May: 1 May 1923 is after the earliest date
    popup->ChangeMonth(-1);
    EXPECT_TRUE(PreviousUsable());  // April
    popup->ChangeMonth(-1);
    EXPECT_FALSE(PreviousUsable());  // March: 1 March 1923 is no later than 15 March 1923
  }
  // The grown-up year list: the shown year chosen, the years as numbers, newest first.
  platform::ui::Dropdown* years = popup->yearSelect.Get();
  ASSERT_NE(years, nullptr);
  ASSERT_EQ(years->options.size(), 100u);
  EXPECT_EQ(years->options.front().text, "2024");
  EXPECT_EQ(years->options.back().text, "1925");
  EXPECT_TRUE(years->Interactable());
  Open(AppType::GROWNUPAPP, DateTime(2024, 3, 20), true, false);
  EXPECT_FALSE(years->Interactable());  // no year to go back to without past dates
}

TEST_F(DatePickerTest, GrownUpAppKeepsTheDayInAShorterMonthAtItsLastDay) {
  struct Case {
    int year;
    int day;
    const char* label;
  } cases[] = {{2020, 29, "_Calendar_Day_Sat, _Calendar_Month_Feb 29"},
               {2023, 28, "_Calendar_Day_Tue, _Calendar_Month_Feb 28"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    Open(AppType::GROWNUPAPP, DateTime(c.year, 1, 31));
    EXPECT_EQ(popup->selectedDateLabel->GetText().substr(0, 14), "_Calendar_Day_");
    popup->ChangeMonth(1);
    EXPECT_EQ(popup->selectedCellIndex, c.day - 1);
    EXPECT_EQ(popup->selectedDate, DateTime(c.year, 2, c.day));
    EXPECT_EQ(popup->selectedDateLabel->GetText(), c.label);
    // The selected day shows the dark-blue sprite; the month change has chosen the answer.
    EXPECT_EQ(Day(c.day).cellIcon->GetSprite(), popup->selectedDaySprite);
    EXPECT_EQ(Day(c.day).cellIcon->color, Ui(CorporateColors::RebrandColours::darkBlue));
    EXPECT_EQ(RectTransform::Of(Day(c.day).cellIcon.Get())->sizeDelta, Vector2(70, 70));
    popup->Confirm();
    EXPECT_EQ(LastAnswer(), DateTime(c.year, 2, c.day));
  }
  // The band of the chosen date in the theme's bright blue; the grid's own text colours.
  EXPECT_EQ(popup->headerAreaBG->color, Ui(app::GlobalUIController::ThemeColours::brightBlue()));
  EXPECT_EQ(Grid()->defaultTextColour, Ui(CorporateColors::RebrandColours::darkBlue));
  EXPECT_EQ(popup->confirmButtonLabel->color, Ui(CorporateColors::RebrandColours::darkBlue));
}

TEST_F(DatePickerTest, AnswersCustomValueUntilADayIsPickedThenThatDateAndZeroOnCancel) {
  Open(AppType::ONDAVIAPP, DateTime(2024, 3, 10));
  EXPECT_EQ(popup->selectedCellIndex, 9);  // the start date is selected...
  popup->Confirm();
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(receiver->got[0].As<int>(0), -1);  // ...but confirming untouched answers the custom value
  EXPECT_FALSE(popup->gameObject()->ActiveSelf());

  Open(AppType::ONDAVIAPP, DateTime(2024, 3, 10));
  TapDay(5);
  EXPECT_EQ(popup->selectedCellIndex, 4);
  EXPECT_EQ(Day(5).dayLabel->color, platform::ui::Color::white());  // highlighted
  EXPECT_EQ(Day(5).cellIcon->color, Ui(CorporateColors::signalBlue));
  EXPECT_EQ(Day(10).dayLabel->color, Grid()->defaultTextColour);  // the start day let go
  // Another month clears the visible selection; the answer stays the day picked last.
  popup->ChangeMonth(-1);
  EXPECT_EQ(popup->selectedCellIndex, -1);
  for (int day = 1; day <= 29; ++day) EXPECT_NE(Day(day).cellIcon->GetSprite(), popup->selectedDaySprite);
  popup->Confirm();
  EXPECT_EQ(LastAnswer(), DateTime(2024, 3, 5));

  Open(AppType::ONDAVIAPP, DateTime(2024, 3, 10));
  TapDay(2);
  popup->Cancel();
  EXPECT_EQ(receiver->got.back().As<int>(-9), 0);
  EXPECT_EQ(LastAnswer(), std::nullopt);
  EXPECT_EQ(receiver->got.size(), 3u);
}

TEST_F(DatePickerTest, ADayTapSoundsExceptInTheGrownUpApp) {
  for (AppType app : {AppType::ONDAVIAPP, AppType::GROWNUPAPP}) {
    SCOPED_TRACE(app::AppStartHook::AppTypeName(app));
    TearDown();
    SetUp();
    popup = nullptr;
    Open(app, DateTime(2024, 3, 10));
    const size_t before = Of("Button").size();
    TapDay(3);
    EXPECT_EQ(Of("Button").size() - before, app == AppType::GROWNUPAPP ? 0u : 1u);
    EXPECT_TRUE(Logged("Day Selected :2"));
    EXPECT_TRUE(Logged("Selected Date : 3/3/2024"));
    // A month button sounds too (the grown-up app's sound service stays silent).
    popup->ChangeMonth(-1);
    EXPECT_EQ(Of("Button").size() - before, app == AppType::GROWNUPAPP ? 0u : 2u);
  }
}

TEST_F(DatePickerTest, DaysOutsideTheMonthAndOtherAnswersAreRefused) {
  Open(AppType::ONDAVIAPP, DateTime(2024, 2, 10));
  popup->SelectDay(29);  // February 2024 has 29 days: index 29 is none of them
  EXPECT_EQ(popup->selectedCellIndex, 9);
  EXPECT_TRUE(Logged("Day 29 is not a day of the month shown."));
  popup->gameObject()->SendMessage("SelectDay", Value("12"));
  popup->SelectYear(100);
  EXPECT_EQ(popup->selectedCellIndex, 9);
  EXPECT_EQ(Grid()->GetDayLabel(-1), nullptr);
  EXPECT_EQ(Grid()->GetCellIcon(45), nullptr);
  EXPECT_EQ(DateSelectorPopup::AnswerDate(Value(-1)), std::nullopt);
  EXPECT_EQ(DateSelectorPopup::AnswerDate(Value(0)), std::nullopt);
}

TEST_F(DatePickerTest, GrownUpCellsTakeTheirShareOfTheGridAndTheLabelGoesBelowAnUncentredIcon) {
  UseEdition(AppType::GROWNUPAPP);
  app::RegisterCalendarCellTemplate();
  platform::ui::Canvas* screen = platform::ui::CreateCanvas("Screen", {1080, 1920});
  GameObject* holder = platform::ui::CreateUIObject("Grid", screen->gameObject());
  RectTransform::Of(holder)->sizeDelta = {700, 540};
  auto* grid = holder->AddComponent<CalendarDisplay>();
  grid->cellTemplate = platform::ui::Templates::Load(app::CalendarCellTemplatePath);
  grid->cellDateCentered = false;
  grid->UpdateCalendarMonth(2024, 3, false, true);  // builds the grid at first use
  ASSERT_TRUE(grid->gridSetupComplete);
  ASSERT_EQ(grid->dateGrid.size(), 42u);
  CalendarDisplay::GridItem& cell = grid->dateGrid[8];  // row 1, column 1
  EXPECT_EQ(cell.cellRect->Size(), Vector2(100, 90));
  EXPECT_EQ(cell.cellRect->anchoredPosition, Vector2(100, -90));
  RectTransform* icon = RectTransform::Of(cell.cellIcon.Get());
  RectTransform* label = RectTransform::Of(cell.dayLabel.Get());
  EXPECT_EQ(icon->sizeDelta, Vector2(45, 45));
  EXPECT_TRUE(cell.cellIcon->preserveAspect);
  EXPECT_EQ(icon->anchoredPosition, Vector2(0, 15));
  EXPECT_EQ(label->sizeDelta, Vector2(45, 60));  // (cell height - icon height, cell width - 40)
  EXPECT_EQ(label->anchoredPosition, Vector2(0, 15 - (45 + 60) / 2.0f));
  EXPECT_EQ(cell.dayLabel->fontSize, 30);
  // Buttons stay off until the owner names the answer.
  EXPECT_FALSE(cell.cellButton->Enabled());
  grid->SetCellReturnFunction(holder, "Nothing");
  EXPECT_TRUE(cell.cellButton->Enabled());
  // Headers 20 units higher than in the other editions.
  EXPECT_EQ(RectTransform::Of(grid->dayHeaders[1].Get())->anchoredPosition, Vector2(-350 + 100, 20));
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// The picker on the settings screen, driven by touches, drawn headless in both app editions.
// The pictures stay in the build folder ("date_picker_shots").
class DatePickerRoadTest : public DatePickerTest, public ::testing::WithParamInterface<AppType> {
 protected:
  void SetUp() override {
    DatePickerTest::SetUp();
    // The shipped text tables, in English.
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
    UseEdition(GetParam());
    GameObject::Create("Boot")->AddComponent<app::GAMELANGUAGE>();
    GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  }
};

TEST_P(DatePickerRoadTest, AFingerPicksADayAndConfirmAnswersIt) {
  const bool grownUp = GetParam() == AppType::GROWNUPAPP;
  Open(GetParam(), DateTime(2024, 3, 10));
  Frame();
  const std::filesystem::path dir = std::filesystem::path(ONDAVI_BINARY_DIR) / "date_picker_shots";
  std::filesystem::create_directories(dir);
  const std::string edition = app::AppStartHook::AppTypeName(GetParam());
  platform::render::Renderer renderer;

  // The 12th, then confirm.
  EXPECT_EQ(popup->monthLabel->GetText(), "Mar 2024");
  EXPECT_EQ(Grid()->dayHeaders[0]->GetText(), "Mon");
  Touch(Centre(Day(12).cellButton.Get()));
  EXPECT_EQ(popup->selectedCellIndex, 11);
  if (grownUp) {
    EXPECT_EQ(popup->selectedDateLabel->GetText(), "Tue, Mar 12");
  }
  renderer.RenderFrame();
  EXPECT_TRUE(renderer.Screenshot((dir / (edition + "_calendar.png")).string()));
  // The picked day's icon is drawn in the edition's blue; a day past today is drawn grey.
  const Vector2 picked = Centre(Day(12).cellIcon.Get());
  auto pixel = renderer.ScreenPixel(picked.x, picked.y + 30);
  EXPECT_GT(pixel.b, pixel.r + 0.2f);
  if (!grownUp) {
    const Vector2 line = RectTransform::Of(Grid()->RowLine[1].Get())->WorldRect().center();
    auto l = renderer.ScreenPixel(line.x + 300, line.y);
    EXPECT_LT(l.r, 0.95f);  // a row line across the grid
  }

  Touch(Centre(popup->confirmButton.Get()));
  ASSERT_EQ(receiver->got.size(), 1u);
  EXPECT_EQ(LastAnswer(), DateTime(2024, 3, 12));
  EXPECT_FALSE(popup->gameObject()->ActiveSelf());
}

TEST_P(DatePickerRoadTest, TheMonthButtonsAndInTheGrownUpAppTheYearListByTouch) {
  Open(GetParam(), DateTime(2024, 3, 10));
  Frame();
  Touch(Centre(popup->previousMonthButton.Get()));
  EXPECT_EQ(popup->displayMonth, 2);
  Touch(Centre(popup->nextMonthButton.Get()));
  EXPECT_EQ(popup->displayMonth, 3);
  Touch(Centre(popup->nextMonthButton.Get()));  // out of reach: April is in the future
  EXPECT_EQ(popup->displayMonth, 3);
  if (GetParam() != AppType::GROWNUPAPP) return;

  // The year list opens over the month label and scrolls to the year shown.
  platform::ui::Dropdown* years = popup->yearSelect.Get();
  popup->SelectYear(5);
  EXPECT_EQ(popup->displayYear, 2019);
  EXPECT_EQ(years->Value(), 5);  // the list keeps showing the year shown
  Touch(Centre(popup->monthLabel.Get()));
  ASSERT_TRUE(years->IsExpanded());
  GameObject* content = years->ListContent();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(RectTransform::Of(content)->anchoredPosition.y, (70 + 10) * 5.0f);
  GameObject* check = content->GetChild(5)->FindChild("Item Checkmark");
  EXPECT_EQ(check->GetComponent<platform::ui::Image>()->color,
            Ui(app::GlobalUIController::ThemeColours::brightBlue()));
  platform::engine::Screen::SetSize(1080, 1920);
  platform::render::Renderer renderer;
  renderer.RenderFrame();
  const std::filesystem::path dir = std::filesystem::path(ONDAVI_BINARY_DIR) / "date_picker_shots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(renderer.Screenshot((dir / "GROWNUPAPP_yearlist.png").string()));
  // Asked before the list exists, the task waits frame by frame until it opens.
  years->Hide();
  Frame();
  popup->OnShowYearSelect();
  Frame();
  Frame();
  years->Show();  // from code: only the waiting task styles the list
  Frame();
  ASSERT_TRUE(years->IsExpanded());
  EXPECT_EQ(years->ListContent()->GetChild(0)->FindChild("Item Checkmark")->GetComponent<platform::ui::Image>()->color,
            Ui(app::GlobalUIController::ThemeColours::brightBlue()));
  ASSERT_TRUE(years->ClickItem(7));
  EXPECT_EQ(popup->displayYear, 2017);
  EXPECT_EQ(popup->monthLabel->GetText(), "Mar 2017");
  EXPECT_FALSE(years->IsExpanded());
}

INSTANTIATE_TEST_SUITE_P(Editions, DatePickerRoadTest, ::testing::Values(AppType::ONDAVIAPP, AppType::GROWNUPAPP),
                         [](const auto& info) { return app::AppStartHook::AppTypeName(info.param); });

}  // namespace
}  // namespace shelltest
