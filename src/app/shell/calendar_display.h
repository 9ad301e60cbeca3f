#pragma once
// CalendarDisplay: a month grid of 6 rows of 7 cells, weeks starting on Monday, with a row of
// day headers above it and optional horizontal row lines. Each cell carries a
// CalendarCellButton that reports the cell's day index (the 0-based day of the month) to the
// grid by the named message "CalendarButtonAction"; the grid passes the tap on to its owner
// by the message the owner named:
//
//   calendar->SetCellReturnFunction(popup->gameObject(), "SelectDay");   // builds the grid
//   calendar->UpdateCalendarMonth(2024, 3, /*allowFuture=*/false, /*allowPast=*/true);
//   // a tap on the 15th: "SelectDay" with the int 14 to the popup's object
//
// A day index d lies in cell d + dayOfWeekOffset (the column of the month's first day). The
// grid is built once, on its first start or first use; its cell buttons stay disabled until
// SetCellReturnFunction. Main thread only.

#include <array>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/date_time.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

// One cell's button: sends `returnMethod` with the int `cellRef` to `returnObject`.
class CalendarCellButton : public platform::engine::Behaviour {
 public:
  int cellRef = 0;  // the cell's 0-based day of the month
  std::string returnMethod;
  platform::engine::ObjectRef<platform::engine::GameObject> returnObject;

  void SetCell(int cellNum) { cellRef = cellNum; }
  void ButtonAction();
};

class CalendarDisplay : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using Color = platform::ui::Color;
  using SpritePtr = platform::ui::SpritePtr;
  using TextLabel = platform::ui::TextLabel;

  struct GridItem {
    Ref<platform::engine::GameObject> cellObj;
    Ref<platform::ui::RectTransform> cellRect;
    Ref<platform::ui::Button> cellButton;
    Ref<TextLabel> dayLabel;
    Ref<platform::ui::Image> cellIcon;  // the cell's child "Icon"
    Ref<CalendarCellButton> cellController;
  };

  static constexpr int kColumns = 7;
  static inline const std::array<std::string, 7> dayTranslationKey = {"Mon", "Tue", "Wed", "Thu",
                                                                      "Fri", "Sat", "Sun"};
  static inline const std::string DayKeyPrefix = "_Calendar_Day_";
  static inline const std::string ButtonMessage = "CalendarButtonAction";

  // ---- scene fields ----
  Color defaultTextColour = Color::black();
  Color highlightTextColour = Color::white();
  platform::ui::Template cellTemplate;  // one cell: a button with an "Icon" image and a label
  bool cellDateCentered = false;
  SpritePtr defaultDaySprite;  // may be none
  bool showRowLines = false;

  // ---- state ----
  Ref<platform::ui::RectTransform> thisRect;
  std::vector<GridItem> dateGrid;  // rowCount x 7, row by row
  std::array<Ref<TextLabel>, 7> dayHeaders;
  int rowCount = 6;
  bool gridSetupComplete = false;
  int dayOfWeekOffset = 0;  // the column of the shown month's first day
  Ref<platform::engine::GameObject> dayReturnObject;
  std::string dayReturnMethod;
  std::array<Ref<platform::ui::Image>, 7> RowLine;

  // The column of a weekday: Monday 0 .. Sunday 6.
  static int dayOfWeekIndex(platform::ui::DayOfWeek day);

  // Builds the grid when needed, enables every cell button and names the day answer.
  void SetCellReturnFunction(platform::engine::GameObject* rObj, const std::string& rMethod);
  void SetTextColours(Color defaultCol, Color highlightCol);
  // Shows a month: headers, days in their columns, the usable days for the two rules, the
  // sixth row line only when the month needs a sixth row.
  void UpdateCalendarMonth(int yearIn, int monthIn, bool allowFuture, bool allowPast);
  void UpdateCalendarDaySprite(int day, SpritePtr newSprite);  // in white
  void UpdateCalendarDaySprite(int day, SpritePtr newSprite, Color spriteColor);
  // The day's icon back to the default look, its label back to the default colour.
  void ResetCalendarDaySprite(int day);
  // The same, then the icon fully transparent (the colour is not used).
  void ResetCalendarDaySprite(int day, Color bgColor);
  TextLabel* GetDayLabel(int day) const;
  platform::ui::Image* GetCellIcon(int day) const;
  // A cell's answer: the button sound (except in the grown-up app), the owner's answer and
  // the day's highlight.
  void CalendarButtonAction(int buttonDay) { CalendarButtonAction(buttonDay, true); }
  void CalendarButtonAction(int buttonDay, bool playSound);
  void EnableCellButtons(bool allow);

  // Builds the grid from the template (once).
  void InitialiseGrid();

 protected:
  void Awake() override;
  void Start() override;

 private:
  const GridItem* ItemOfDay(int day) const;
};

// The cell template the scenes use: "CalendarCell", 120 x 100, a clear button image with a
// CalendarCellButton, an "Icon" image and a centred label "Date".
inline const std::string CalendarCellTemplatePath = "UI_Resources/CalendarCell";
void RegisterCalendarCellTemplate();

}  // namespace app
