#pragma once
// DateSelectorPopup: the date picker, the shared popup extended with a month calendar, the
// previous and next month buttons, the month label and, in the grown-up app, a year
// drop-down and a label with the chosen date. The user picks a day; confirming answers the
// owner with that date through the shared popup's custom answer.
//
//   popup->gameObject()->SetActive(true);
//   popup->startDate = platform::ui::DateTime(2024, 3, 15);
//   popup->ShowDateSelector(/*allowFuture=*/false, /*allowPast=*/true);
//   popup->SetPopupDualActionCustom(-1, settings->gameObject(), "ReturnSelectedReminderDate");
//   // "ReturnSelectedReminderDate" gets a date once a day was picked after this set-up (read
//   // it with DateSelectorPopup::AnswerDate), the int -1 when confirmed untouched, 0 on cancel.
//
// The answer's date is the Value's date kind: the instant of local midnight of the chosen
// day. Main thread only.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/calendar_display.h"
#include "app/shell/generic_popup_controller.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/date_time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace app {

class DateSelectorPopup : public GenericPopupController {
 public:
  using DateTime = platform::ui::DateTime;

  static inline const std::array<std::string, 12> monthTranslationKey = {
      "Jan", "Feb", "Mar", "Apr", "May", "June", "July", "Aug", "Sept", "Oct", "Nov", "Dec"};
  static inline const std::string MonthKeyPrefix = "_Calendar_Month_";
  static inline const std::string SelectDayMessage = "SelectDay";

  // ---- scene fields ----
  Ref<CalendarDisplay> calendar;
  Ref<platform::ui::TextLabel> monthLabel, selectedDateLabel;
  Ref<platform::ui::Button> previousMonthButton, nextMonthButton;
  Ref<platform::ui::Dropdown> yearSelect;
  platform::ui::SpritePtr selectedDaySprite;

  // ---- state ----
  DateTime nowDate;    // today at opening
  DateTime startDate;  // the day the picker opens on; the caller sets it before opening
  int displayMonth = 1;  // 1..12
  int displayYear = 2015;
  bool allowFutureDates = false;
  bool allowPastDates = true;
  DateTime minDate = DateTime(2015, 11, 1);
  DateTime selectedDate;
  int selectedCellIndex = -1;  // 0-based day of the month selected, -1 for none
  std::vector<int> validYears;
  Ref<platform::ui::Image> headerAreaBG, yearSelectDropdownArrow;
  int maxYearDifference = 100;

  // Opens the picker on startDate: the years offered, the colours of the edition, the labels,
  // the month of startDate with its day selected.
  void ShowDateSelector(bool allowFuture, bool allowPast);
  // -1 the previous month, +1 the next one, 0 shows the month again.
  void ChangeMonth(int direction);
  // Selects a day (0-based) of the month shown; the grid calls it by "SelectDay".
  void SelectDay(int dayIndex);
  // The year drop-down's choice.
  void SelectYear(int selectionIndex);
  // The year drop-down opened: scrolls its list to the year shown, once the list exists.
  void OnShowYearSelect();

  // The date an answer carries (local, at midnight), or nothing for the other answers (-1
  // when confirmed untouched, 0 on cancel).
  static std::optional<DateTime> AnswerDate(const platform::engine::Value& answer);
  static platform::engine::Value DateAnswer(const DateTime& date);

 protected:
  void Awake() override;

 private:
  platform::engine::Coroutine ScrollYearList();
  void StyleYearList(platform::engine::GameObject* list);
  void RebuildYearOptions();
  void PlaceYearArrow();
};

// The date picker's look under `parent` (inactive until a caller shows it), on the shared
// popup's look: the month row, the calendar and, in the grown-up app, the band with the chosen
// date and the year drop-down over the month label. Also the template
// "UI_Resources/DateSelectorPopup" (RegisterDateSelectorPopupTemplate).
DateSelectorPopup* BuildDateSelectorPopup(platform::engine::GameObject* parent);
inline const std::string DateSelectorPopupTemplatePath = "UI_Resources/DateSelectorPopup";
void RegisterDateSelectorPopupTemplate();

}  // namespace app
