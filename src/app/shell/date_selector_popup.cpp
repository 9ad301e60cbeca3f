/*
 * Lets the user pick one day from a month grid and keeps it as the popup's answer.
 * BuildDateSelectorPopup creates and wires the widgets; ShowDateSelector then starts from
 * startDate, which must be set beforehand. The month buttons and the year list lead to
 * ChangeMonth, which redraws the grid, while a tapped cell comes back as a message to SelectDay,
 * which updates the date, the answer and the highlight together. displayYear and displayMonth name
 * the month shown, and selectedCellIndex is a 0-based day within it, or -1 for none.
 */
#include "app/shell/date_selector_popup.h"

#include <algorithm>

#include "app/shell/app_start_hook.h"
#include "app/shell/colors.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "device/core/ov_debug.h"
#include "platform/ui/event_system.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::DateTime;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Vector2;
using UiColor = platform::ui::Color;

namespace {

bool GrownUp() { return AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP; }

// The shell and the UI platform have separate colour types, so the brand colours are converted
// channel by channel before they reach a widget.
UiColor Ui(Color c) { return {c.r, c.g, c.b, c.a}; }

std::string Shared(const std::string& key) { return OVCommonLocalizationDataFile::GetLocalization(key); }

// The month is clamped to 1..12 before it becomes an index, so the table access stays within its
// twelve names: month 3 reads entry 2.
std::string MonthText(int month) {
  return Shared(DateSelectorPopup::MonthKeyPrefix +
                DateSelectorPopup::monthTranslationKey[static_cast<size_t>(std::clamp(month, 1, 12) - 1)]);
}

// Calls its action after the other click handlers of its object (the year drop-down opening
// its list).
class ClickFollower : public platform::engine::Behaviour, public platform::ui::IPointerClickHandler {
 public:
  std::function<void()> action;
  void OnPointerClick(platform::ui::PointerEventData&) override {
    if (action) action();
  }
};

}  // namespace

void DateSelectorPopup::Awake() {
  GenericPopupController::Awake();
  // The grid knows its owner only as an object and a message name, so its answer arrives here. A
  // value that is not an int is dropped.
  RegisterMessage(SelectDayMessage, [this](const Value& v) {
    if (const int* day = v.TryAs<int>()) SelectDay(*day);
  });
}

// Rebuilding the date from year, month and day leaves out any time of day, so the answer depends
// on the day alone.
Value DateSelectorPopup::DateAnswer(const DateTime& date) {
  return Value(DateTime(date.Year(), date.Month(), date.Day()).ToDate());
}

// The counterpart of DateAnswer; an answer of another kind gives no date. The change to local time
// comes before the time is cut off, because midnight two hours ahead of UTC is still 22:00 of the
// previous day in UTC.
std::optional<DateTime> DateSelectorPopup::AnswerDate(const Value& answer) {
  const platform::engine::Date* instant = answer.TryAs<platform::engine::Date>();
  if (!instant) return std::nullopt;
  return DateTime::FromDate(*instant).ToLocalTime().Date();
}

void DateSelectorPopup::ShowDateSelector(bool allowFuture, bool allowPast) {
  // 1. The day the picker opens on is the answer until a day is picked.
  selectedCellIndex = -1;
  nowDate = DateTime::Today();
  allowFutureDates = allowFuture;
  allowPastDates = allowPast;
  // ChangeMonth compares the month shown with selectedDate to mark the day again, so this has to
  // be set before step 7.
  selectedDate = startDate;
  customReturnValue = DateAnswer(startDate);

  // 2. The years offered, newest first, and the earliest month to go back to.
  validYears.clear();
  // With maxYearDifference 3 and today 15 May 2024 the list is 2024, 2023, 2022, and minDate
  // becomes 15 May 2020, four years back.
  for (int i = 0; i < maxYearDifference; ++i) validYears.push_back(nowDate.Year() - i);
  minDate = nowDate.AddYears(-(maxYearDifference + 1));

  // 3. The month of the start date.
  OVDebug::Log(startDate.ToString());
  displayMonth = startDate.Month();
  displayYear = startDate.Year();

  // 4. The grid answers this popup.
  CalendarDisplay* grid = calendar.Get();
  // This builds the grid if it does not exist yet and names the receiver, both of which
  // ChangeMonth relies on when it fills the cells and repeats the selected day.
  if (grid) grid->SetCellReturnFunction(gameObject(), SelectDayMessage);

  // 5. The edition's colours.
  const UiColor white = UiColor::white();
  if (GrownUp()) {
    const UiColor darkBlue = Ui(CorporateColors::RebrandColours::darkBlue);
    const UiColor brightBlue = Ui(GlobalUIController::ThemeColours::brightBlue());
    if (TextLabel* label = confirmButtonLabel.Get()) label->color = darkBlue;
    if (grid) {
      grid->SetTextColours(darkBlue, white);
      grid->defaultDaySprite = nullptr;
    }
    // The coloured band is found as the parent of the date label, so the label has to stay a
    // direct child of the image it sits on.
    if (TextLabel* label = selectedDateLabel.Get())
      if (GameObject* parent = label->gameObject()->Parent()) {
        headerAreaBG = parent->GetComponent<Image>();
        if (Image* band = headerAreaBG.Get()) band->color = brightBlue;
      }
    if (platform::ui::Dropdown* years = yearSelect.Get()) {
      if (GameObject* arrow = years->gameObject()->FindChild("Arrow")) {
        yearSelectDropdownArrow = arrow->GetComponent<Image>();
        if (Image* a = yearSelectDropdownArrow.Get()) a->color = darkBlue;
      }
      if (TextLabel* caption = years->CaptionText()) caption->color = darkBlue;
      // Needs validYears and displayYear from steps 2 and 3. The list can be opened only when past
      // dates are allowed, since it offers no year after the current one.
      RebuildYearOptions();
      years->SetInteractable(allowPast);
    }
  } else if (grid) {
    grid->SetTextColours(Ui(CorporateColors::signalBlue), white);
  }

  // 6. Labels.
  if (TextLabel* label = confirmButtonLabel.Get()) label->SetText(Shared("_GenericText_Confirm"));
  if (TextLabel* label = cancelButtonLabel.Get()) label->SetText(Shared("_GenericText_Cancel"));
  SetHeader(LocalizationDataFile::GetLocalization("_DateSelect_Header"));

  // 7. The month shown, its day selected.
  ChangeMonth(0);
  // Returns at once if ChangeMonth has already had this day selected through the grid. Without a
  // grid this call is what makes the selection.
  SelectDay(startDate.Day() - 1);
}

// Direction is -1, 0 or 1: the wrap below carries into the neighbouring year just once. Zero
// redraws the month without a sound, which is how ShowDateSelector and SelectYear use it.
void DateSelectorPopup::ChangeMonth(int direction) {
  // 1. The month, wrapping at the year's ends.
  displayMonth += direction;
  if (direction != 0) GlobalSoundManager::PlayButtonSound(true);
  if (displayMonth < 1) {
    displayMonth = 12;
    --displayYear;
  } else if (displayMonth > 12) {
    displayMonth = 1;
    ++displayYear;
  }

  // 2. The month buttons.
  const DateTime first(displayYear, displayMonth, 1);
  // Both months are reduced to their first day, so the comparisons below look at year and month
  // and not at today's day number.
  const DateTime current(nowDate.Year(), nowDate.Month(), 1);
  // With minDate 15 May 2020, June 2020 can still step back, but 1 May 2020 is not later than
  // minDate, so the way back ends there. When past dates are barred, stepping back works only from
  // a month after the current one.
  if (platform::ui::Button* b = previousMonthButton.Get())
    b->SetInteractable(first > minDate && (allowPastDates || first > current));
  // From a past month the way forward is open up to the current month; beyond that it needs future
  // dates to be allowed.
  if (platform::ui::Button* b = nextMonthButton.Get()) b->SetInteractable(first < current || allowFutureDates);

  // 3. The grid and the month label.
  if (CalendarDisplay* grid = calendar.Get())
    grid->UpdateCalendarMonth(displayYear, displayMonth, allowFutureDates, allowPastDates);
  if (TextLabel* label = monthLabel.Get()) label->SetText(MonthText(displayMonth) + " " + std::to_string(displayYear));

  // 4. The selected day, held within the month; nothing is selected now.
  const int days = DateTime::DaysInMonth(displayYear, displayMonth);
  // Going from the 31st (index 30) to a month of 30 days holds the index at 29.
  int kept = selectedCellIndex;
  if (kept >= days) kept = days - 1;
  // Without this, SelectDay would return early for an unchanged index, and for a changed one it
  // would reset a cell of the month that has just been redrawn.
  selectedCellIndex = -1;

  // 5. The grown-up app keeps a day selected in every month.
  if (GrownUp()) {
    // The arrow is placed from the width of the month label's text, so this has to follow the
    // SetText in step 3.
    PlaceYearArrow();
    if (CalendarDisplay* grid = calendar.Get())
      for (CalendarDisplay::GridItem& item : grid->dateGrid)
        if (Image* icon = item.cellIcon.Get()) RectTransform::Of(icon)->sizeDelta = {70, 70};
    if (platform::ui::Dropdown* years = yearSelect.Get()) {
      // A list still open would show the old options and check mark, so it is closed before they
      // are rebuilt for the year now shown.
      years->Hide();
      if (years->Interactable()) {
        if (TextLabel* caption = years->CaptionText())
          caption->color = Ui(CorporateColors::RebrandColours::darkBlue);
        RebuildYearOptions();
      }
    }
    // Selecting here moves selectedDate and the answer into the new month. In the other editions
    // both stay on the earlier pick while the user browses, until a day is tapped.
    if (kept >= 0) {
      const DateTime date(displayYear, displayMonth, kept + 1);
      // A day that the rules bar falls back to today's day number. With today 10 March 2024 and no
      // future dates, index 19 in March 2024 means the 20th, so kept becomes 9, the 10th.
      if ((date < nowDate && !allowPastDates) || (date >= nowDate && !allowFutureDates)) kept = nowDate.Day() - 1;
      SelectDay(kept);
    }
  }

  // 6. The month of the selected date shows it selected again.
  if (displayYear == selectedDate.Year() && displayMonth == selectedDate.Month())
    if (CalendarDisplay* grid = calendar.Get()) grid->CalendarButtonAction(selectedDate.Day() - 1, false);
}

void DateSelectorPopup::SelectDay(int dayIndex) {
  // Ends repeated answers early: ChangeMonth can select a day itself and then have the grid report
  // the same day again in step 6.
  if (dayIndex == selectedCellIndex) return;
  const int days = DateTime::DaysInMonth(displayYear, displayMonth);
  // The check runs before any state changes, so a refused index leaves the date, the answer and
  // the highlight as they were.
  if (dayIndex < 0 || dayIndex >= days) {
    OVDebug::LogWarning("Day " + std::to_string(dayIndex) + " is not a day of the month shown.");
    return;
  }
  const bool grownUp = GrownUp();
  CalendarDisplay* grid = calendar.Get();
  // The old cell is reset while selectedCellIndex still names it. After ChangeMonth the index is
  // -1 and there is nothing to reset.
  if (selectedCellIndex != -1 && grid) {
    if (grownUp)
      grid->ResetCalendarDaySprite(selectedCellIndex, UiColor::clear());
    else
      grid->ResetCalendarDaySprite(selectedCellIndex);
  }
  // From here the index, selectedDate and customReturnValue change together. Index 14 in March
  // 2024 gives 15 March 2024.
  selectedCellIndex = dayIndex;
  selectedDate = DateTime(displayYear, displayMonth, dayIndex + 1);
  OVDebug::Log("Selected Date : " + std::to_string(selectedDate.Day()) + "/" + std::to_string(selectedDate.Month()) +
               "/" + std::to_string(selectedDate.Year()));
  customReturnValue = DateAnswer(selectedDate);

  if (grownUp)
    if (TextLabel* label = selectedDateLabel.Get()) {
      // The weekday's column also indexes the translation keys: a Thursday is column 3, which
      // gives the key "_Calendar_Day_Thu".
      const int column = CalendarDisplay::dayOfWeekIndex(selectedDate.DayOfWeek());
      label->SetText(Shared(CalendarDisplay::DayKeyPrefix +
                            CalendarDisplay::dayTranslationKey[static_cast<size_t>(column)]) +
                     ", " + MonthText(selectedDate.Month()) + " " + std::to_string(selectedDate.Day()));
    }
  if (grid)
    grid->UpdateCalendarDaySprite(dayIndex, selectedDaySprite,
                                  Ui(grownUp ? CorporateColors::RebrandColours::darkBlue : CorporateColors::signalBlue));
}

void DateSelectorPopup::SelectYear(int selectionIndex) {
  // The index is a position in validYears, not a year: with 2024, 2023, 2022 in the list, index 1
  // shows 2023. An index outside the list changes nothing.
  if (selectionIndex < 0 || selectionIndex >= static_cast<int>(validYears.size())) return;
  displayYear = validYears[static_cast<size_t>(selectionIndex)];
  ChangeMonth(0);
}

void DateSelectorPopup::OnShowYearSelect() {
  // The coroutine is started only while the popup is active in the hierarchy and has a year list
  // to wait for.
  if (!yearSelect || !gameObject()->ActiveInHierarchy()) return;
  StartCoroutine(ScrollYearList());
}

platform::engine::Coroutine DateSelectorPopup::ScrollYearList() {
  // The wait can span several frames, so the drop-down is held by reference and fetched again on
  // each pass; if it is gone, the coroutine ends.
  Ref<platform::ui::Dropdown> years = yearSelect;
  GameObject* list = nullptr;
  for (;;) {
    platform::ui::Dropdown* dropdown = years.Get();
    if (!dropdown) co_return;
    // The list object may not exist yet when the click arrives, so the search is repeated once a
    // frame until it is found.
    list = dropdown->gameObject()->FindChild("Dropdown List");
    if (list) break;
    co_await platform::engine::NextFrame();
  }
  // Styling comes first because it changes the label's height, which is measured just below.
  StyleYearList(list);
  GameObject* content = list->FindChild("Viewport/Content");
  if (!content) co_return;
  float itemTextHeight = 0;
  if (content->ChildCount() > 0)
    if (GameObject* label = content->GetChild(0)->FindChild("Item Label"))
      itemTextHeight = RectTransform::Of(label)->Size().y;
  auto at = std::find(validYears.begin(), validYears.end(), displayYear);
  // A year that is not offered, which the month buttons can reach, scrolls to the top of the list.
  const int index = at == validYears.end() ? 0 : static_cast<int>(at - validYears.begin());
  // The 10 makes up for the 5 units that StyleYearList leaves above and below the label, giving
  // the full item height. A label 70 high and index 2 move the content to (70 + 10) * 2 = 160.
  RectTransform::Of(content)->anchoredPosition = {0, (itemTextHeight + 10) * static_cast<float>(index)};
}

void DateSelectorPopup::StyleYearList(GameObject* list) {
  // The items' texts in dark blue, 5 units in from each edge of their item; their check marks
  // in the theme's bright blue.
  GameObject* content = list ? list->FindChild("Viewport/Content") : nullptr;
  if (!content) return;
  const UiColor darkBlue = Ui(CorporateColors::RebrandColours::darkBlue);
  const UiColor brightBlue = Ui(GlobalUIController::ThemeColours::brightBlue());
  for (GameObject* item : content->Children()) {
    if (GameObject* check = item->FindChild("Item Checkmark"))
      if (Image* image = check->GetComponent<Image>()) image->color = brightBlue;
    if (GameObject* label = item->FindChild("Item Label")) {
      if (TextLabel* text = label->GetComponent<TextLabel>()) text->color = darkBlue;
      RectTransform* rt = RectTransform::Of(label);
      // Only the vertical offsets change. The upper one is negative because offsets are measured
      // from the anchors, and a negative maximum pulls the edge inwards.
      rt->SetOffsetMin({rt->OffsetMin().x, 5});
      rt->SetOffsetMax({rt->OffsetMax().x, -5});
    }
  }
}

void DateSelectorPopup::RebuildYearOptions() {
  platform::ui::Dropdown* years = yearSelect.Get();
  if (!years) return;
  std::vector<std::string> texts;
  texts.reserve(validYears.size());
  // The options keep the order of validYears, because SelectYear uses the chosen option's index to
  // look up the year there.
  for (int year : validYears) texts.push_back(std::to_string(year));
  years->ClearOptions();
  years->AddOptions(texts);
  // The caption and the list's check mark stay on the year shown.
  auto at = std::find(validYears.begin(), validYears.end(), displayYear);
  // Setting the value with notification would call SelectYear, which calls ChangeMonth, which
  // rebuilds these options again. A year outside the list leaves the value as AddOptions left it.
  if (at != validYears.end()) years->SetValueWithoutNotify(static_cast<int>(at - validYears.begin()));
}

void DateSelectorPopup::PlaceYearArrow() {
  Image* arrow = yearSelectDropdownArrow.Get();
  TextLabel* label = monthLabel.Get();
  if (!arrow || !label) return;
  RectTransform* art = RectTransform::Of(arrow);
  RectTransform* mrt = RectTransform::Of(label);
  // The label's centre is taken in world space because the arrow has a different parent, so their
  // local positions cannot be compared.
  const platform::ui::Vector3 centre = mrt->TransformPoint(
      platform::ui::Vector3{mrt->GetRect().center().x, mrt->GetRect().center().y, 0});
  const float scale = mrt->LossyScale().x;
  platform::ui::Vector3 position = art->Position();
  // Half the text, half the arrow and a gap of 20 put the arrow just right of the text: a text 300
  // wide and an arrow 40 wide give 150 + 20 + 20 = 190 units from the centre. The scale turns
  // these local units into world units; the arrow's height stays unchanged.
  position.x = centre.x + (label->PreferredWidth() / 2 + art->Size().x / 2 + 20) * scale;
  art->SetPosition(position);
}

// ---- the look ---------------------------------------------------------------------------------

DateSelectorPopup* BuildDateSelectorPopup(GameObject* parent) {
  const bool grownUp = GrownUp();
  // The cast relies on the factory passed here, which adds a DateSelectorPopup to the root as the
  // popup's controller.
  auto* popup = static_cast<DateSelectorPopup*>(
      BuildGenericPopup(parent, [](GameObject* root) { return root->AddComponent<DateSelectorPopup>(); }));
  GameObject* root = popup->gameObject();
  root->SetName("DateSelectorPopup");
  RectTransform* panelRect = popup->panelRect.Get();
  GameObject* panel = panelRect->gameObject();
  panelRect->sizeDelta = {960, 1300};
  const UiColor ink(0.016f, 0.153f, 0.318f, 1);     // the brand's dark blue
  const UiColor signal(0, 0.737f, 0.894f, 1);       // the brand's signal blue
  const UiColor brightBlue(0.0f, 0.69f, 0.94f, 1);  // the grown-up app's accent
  if (TextLabel* header = popup->Header()) {
    header->raycastTarget = false;
    RectTransform::Of(header)->sizeDelta = {860, 90};
  }
  // The body stays empty; it must not take the calendar's touches.
  if (TextLabel* body = popup->Body()) body->raycastTarget = false;
  if (GameObject* exit = panel->FindChild("ExitButton")) exit->SetActive(false);
  if (grownUp)
    if (platform::ui::Button* confirm = popup->confirmButton.Get())
      if (auto* image = confirm->GetComponent<Image>()) image->color = UiColor(0.659f, 0.859f, 0.659f, 1);

  // The month row.
  const float rowY = grownUp ? 320.0f : 400.0f;
  TextLabel* month = platform::ui::CreateText("MonthLabel", panel, "", {560, 90}, 52);
  month->alignment = platform::ui::TextAlignment::Center;
  month->fontStyle = platform::ui::FontStyle::Bold;
  month->color = ink;
  month->raycastTarget = false;
  month->enableWordWrapping = false;
  RectTransform::Of(month)->anchoredPosition = {0, rowY};
  popup->monthLabel = month;
  // The listeners below can outlive this function, so they capture this reference and test it on
  // each call instead of holding a bare pointer.
  platform::engine::ObjectRef<DateSelectorPopup> ref(popup);
  auto monthButton = [&](const char* name, const char* text, float x, int direction) {
    platform::ui::Button* b = platform::ui::CreateButton(name, panel, text, {110, 110});
    if (auto* image = b->GetComponent<Image>()) image->color = grownUp ? ink : signal;
    if (auto* label = b->GetComponentInChildren<TextLabel>(true)) {
      label->fontSize = 56;
      label->alignment = platform::ui::TextAlignment::Center;
      label->color = UiColor::white();
      label->raycastTarget = false;
    }
    RectTransform::Of(b)->anchoredPosition = {x, rowY};
    // The direction is copied into the listener, because the helper's parameters are gone by the
    // time a button is clicked.
    b->onClick.AddListener([ref, direction] {
      if (DateSelectorPopup* p = ref.Get()) p->ChangeMonth(direction);
    });
    return b;
  };
  popup->previousMonthButton = monthButton("PreviousMonthButton", "<", -390, -1);
  popup->nextMonthButton = monthButton("NextMonthButton", ">", 390, 1);

  // The calendar: 7 columns of 120, 6 rows of 100, the day headers above it.
  RegisterCalendarCellTemplate();
  const float gridTop = grownUp ? 200.0f : 280.0f;
  GameObject* gridObject = platform::ui::CreateUIObject("Calendar", panel);
  RectTransform* grt = RectTransform::Of(gridObject);
  grt->sizeDelta = {840, 600};
  // Half of the 600 height is taken off, so with a centred pivot the grid's upper edge lies at
  // gridTop: 280 puts the centre at -20.
  grt->anchoredPosition = {0, gridTop - 300};
  auto* grid = gridObject->AddComponent<CalendarDisplay>();
  // The template is looked up by its path, so it has to be registered first, as is done just
  // above.
  grid->cellTemplate = platform::ui::Templates::Load(CalendarCellTemplatePath);
  grid->showRowLines = !grownUp;
  grid->cellDateCentered = grownUp;
  grid->defaultTextColour = ink;
  popup->calendar = grid;
  platform::ui::Sprite selected;
  selected.name = "calendarSelectedDay";
  selected.size = {84, 84};
  // The sprite is registered under its name once and then shared, so building a second popup finds
  // the existing one.
  popup->selectedDaySprite =
      platform::ui::Sprites::Find(selected.name) ? platform::ui::Sprites::Find(selected.name)
                                                 : platform::ui::Sprites::Register(selected);

  if (grownUp) {
    // The band with the chosen date, and the year drop-down over the month label.
    Image* band = platform::ui::CreateImage("SelectedDateArea", panel, {960, 110});
    band->color = brightBlue;
    band->raycastTarget = false;
    RectTransform::Of(band)->anchoredPosition = {0, 450};
    TextLabel* chosen = platform::ui::CreateText("SelectedDate", band->gameObject(), "", {900, 100}, 44);
    chosen->alignment = platform::ui::TextAlignment::Center;
    chosen->fontStyle = platform::ui::FontStyle::Bold;
    chosen->color = ink;
    chosen->raycastTarget = false;
    popup->selectedDateLabel = chosen;

    // The drop-down has the month label's size and position and a transparent image, so a tap on
    // the month text opens the year list.
    platform::ui::Dropdown* years = platform::ui::CreateDropdown("YearSelect", panel, {}, {560, 90});
    RectTransform::Of(years)->anchoredPosition = {0, rowY};
    if (auto* image = years->GetComponent<Image>()) image->color = UiColor::clear();
    years->itemHeight = 80;
    if (TextLabel* caption = years->CaptionText()) {
      caption->color = ink;
      caption->gameObject()->SetActive(false);  // the month label shows the year
    }
    if (GameObject* arrow = years->gameObject()->FindChild("Arrow")) {
      RectTransform* art = RectTransform::Of(arrow);
      // Both anchors go to the centre, so sizeDelta is the arrow's real size, which PlaceYearArrow
      // reads later when it moves the arrow beside the text.
      art->anchorMin = art->anchorMax = {0.5f, 0.5f};
      art->sizeDelta = {40, 40};
      art->anchoredPosition = {0, 0};
    }
    years->onValueChanged.AddListener([ref](int index) {
      if (DateSelectorPopup* p = ref.Get()) p->SelectYear(index);
    });
    // onValueChanged reports only a changed choice, not the opening of the list, so a separate
    // click handler starts the styling and scrolling.
    auto* follower = years->gameObject()->AddComponent<ClickFollower>();
    follower->action = [ref] {
      if (DateSelectorPopup* p = ref.Get()) p->OnShowYearSelect();
    };
    popup->yearSelect = years;
  }
  // Runs after the widgets above exist, and includes inactive objects, so that the hidden caption
  // gets the font too.
  for (TextLabel* text : root->GetComponentsInChildren<TextLabel>(true))
    if (grownUp) GlobalUIController::UpdateFont(text);
  return popup;
}

void RegisterDateSelectorPopupTemplate() {
  // Makes repeated calls harmless: the first registration under this path stays in use.
  if (platform::ui::Templates::Exists(DateSelectorPopupTemplatePath)) return;
  platform::ui::Templates::Register(DateSelectorPopupTemplatePath, [](GameObject* parent) {
    return BuildDateSelectorPopup(parent)->gameObject();
  });
}

}  // namespace app
