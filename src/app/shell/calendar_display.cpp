/*
 * Shows one month as a grid of day cells and reports the picked day to an owner. The grid is built
 * once from a cell template, and a change of month refills the same cells. Days count from 0 in
 * calls and messages, so the 1st is day 0, and dayOfWeekOffset turns a day into its cell index. A
 * press goes from the cell's button through CalendarCellButton to a message on the calendar, and
 * from there to the owner named in SetCellReturnFunction, which also switches the buttons on.
 */
#include "app/shell/calendar_display.h"

#include "app/shell/app_start_hook.h"
#include "app/shell/colors.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/text_ui_helper.h"
#include "device/core/ov_debug.h"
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

namespace {

bool GrownUp() { return AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP; }

platform::ui::Color Ui(Color c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// ---- CalendarCellButton ------------------------------------------------------------------

void CalendarCellButton::ButtonAction() {
  // Without a receiver or a method name the press is dropped; UpdateCalendarMonth fills in both.
  if (returnObject && !returnMethod.empty())
    platform::engine::SendMessage(returnObject, returnMethod, Value(cellRef));
}

// ---- CalendarDisplay ----------------------------------------------------------------------

int CalendarDisplay::dayOfWeekIndex(platform::ui::DayOfWeek day) {
  // The platform counts from Sunday 0; the grid's weeks start on Monday.
  return (static_cast<int>(day) + 6) % 7;
}

void CalendarDisplay::Awake() {
  // A message whose value is not an int is ignored.
  RegisterMessage(ButtonMessage, [this](const Value& v) {
    if (const int* day = v.TryAs<int>()) CalendarButtonAction(*day);
  });
}

// The owner may already have built the grid through SetCellReturnFunction or UpdateCalendarMonth,
// which can run before Start.
void CalendarDisplay::Start() {
  if (!gridSetupComplete) InitialiseGrid();
}

void CalendarDisplay::InitialiseGrid() {
  if (gridSetupComplete) return;
  // Set before the checks below, so a calendar without a rectangle or template warns once and is
  // not tried again. Its dateGrid then stays empty, which the later loops and ItemOfDay tolerate.
  gridSetupComplete = true;
  thisRect = RectTransform::Of(gameObject());
  RectTransform* grid = thisRect.Get();
  if (!grid || !cellTemplate) {
    OVDebug::LogWarning("The calendar has no grid rectangle or cell template.");
    return;
  }
  const Vector2 gridSize = grid->Size();
  const float W = gridSize.x, H = gridSize.y;
  const bool grownUp = GrownUp();

  // The first cell tells the template's height, which spaces the row lines.
  GameObject* first = platform::ui::Instantiate(cellTemplate, gameObject());
  RectTransform* firstRect = first ? RectTransform::Of(first) : nullptr;
  const float h = firstRect ? firstRect->Size().y : H / static_cast<float>(rowCount);

  // 1. The row lines, under the cells.
  for (int i = 0; i < 7; ++i) {
    Image* line = platform::ui::CreateImage("RowLine " + std::to_string(i), gameObject(), {W, 4});
    line->color = Ui(CorporateColors::ondaviLightGrey);
    line->raycastTarget = false;
    RectTransform* lrt = RectTransform::Of(line);
    lrt->SetLocalScale({1, 1, 1});
    lrt->anchorMin = lrt->anchorMax = {0, 1};
    lrt->pivot = {0, 0.5f};
    lrt->anchoredPosition = {0, -h * static_cast<float>(i)};
    // The first cell already exists as a child, so the lines are moved in front of it in sibling
    // order to be drawn beneath it.
    lrt->SetSiblingIndex(i);
    RowLine[static_cast<size_t>(i)] = line;
  }

  // 2. The cells.
  const int count = rowCount * kColumns;
  dateGrid.assign(static_cast<size_t>(count), GridItem{});
  for (int k = 0; k < count; ++k) {
    const int column = k % kColumns, row = k / kColumns;
    // The cell made for measuring becomes cell 0, so no spare cell is left in the grid.
    GameObject* cell = k == 0 ? first : platform::ui::Instantiate(cellTemplate, gameObject());
    RectTransform* crt = cell ? RectTransform::Of(cell) : nullptr;
    // The entry stays empty but keeps its place, so the indices of later days do not shift.
    if (!crt) continue;
    if (grownUp) crt->sizeDelta = {W / 7, H / 6};
    // Anchors and pivot at the top left make the position below a plain multiple of the cell size,
    // with y negative downwards. With seven columns, cell 9 lands in column 2 of row 1.
    crt->anchorMin = crt->anchorMax = crt->pivot = {0, 1};
    const Vector2 cellSize = crt->Size();
    crt->anchoredPosition = {cellSize.x * static_cast<float>(column), -cellSize.y * static_cast<float>(row)};
    GridItem& item = dateGrid[static_cast<size_t>(k)];
    item.cellObj = cell;
    item.cellRect = crt;
    item.cellButton = cell->GetComponent<platform::ui::Button>();
    if (GameObject* icon = cell->FindChild("Icon")) item.cellIcon = icon->GetComponent<Image>();
    item.dayLabel = cell->GetComponentInChildren<TextLabel>(true);
    item.cellController = cell->GetComponent<CalendarCellButton>();
    TextLabel* label = item.dayLabel.Get();
    Image* icon = item.cellIcon.Get();

    // 3. The grown-up app's own cell layout and font.
    if (grownUp && label) {
      GlobalUIController::UpdateFont(label);
      RectTransform* lrt = RectTransform::Of(label);
      Vector2 iconSize{45, 45};
      RectTransform* irt = icon ? RectTransform::Of(icon) : nullptr;
      if (icon && irt) {
        irt->sizeDelta = iconSize;
        icon->type = Image::Type::Simple;
        icon->preserveAspect = true;
      }
      lrt->sizeDelta = {cellSize.y - iconSize.y, cellSize.x - 40};
      // Without an icon to sit under, the date goes to the middle of the cell even if centring was
      // not asked for.
      if (cellDateCentered || !irt) {
        lrt->anchorMin = lrt->anchorMax = lrt->pivot = {0.5f, 0.5f};
        lrt->anchoredPosition = {0, 0};
      } else {
        irt->anchoredPosition += Vector2{0, 15};
        // The label takes over the icon's anchors and position, which mean the same place only
        // under the same parent.
        GameObject* iconParent = icon->gameObject()->Parent();
        if (iconParent && label->gameObject()->Parent() != iconParent) label->gameObject()->SetParent(iconParent);
        lrt->anchorMin = irt->anchorMin;
        lrt->anchorMax = irt->anchorMax;
        // Half of both heights separates the two centres, so with centred pivots the date begins
        // where the icon ends.
        lrt->anchoredPosition =
            irt->anchoredPosition - Vector2{0, (iconSize.y + lrt->sizeDelta.y) * 0.5f};
      }
      label->fontSize = 30;
    }

    // 4. Row 0 carries the day headers above the grid.
    if (row == 0 && label) {
      // The header is a child of the calendar and not of the cell, because the cells before the
      // month's first day are hidden and would take their headers with them. Copying after step 3
      // passes on the label's settings.
      GameObject* copy = platform::ui::Instantiate(label->gameObject(), gameObject());
      TextLabel* header = copy ? copy->GetComponent<TextLabel>() : nullptr;
      if (header) {
        copy->SetName("DayHeader " + std::to_string(column));
        header->raycastTarget = false;
        RectTransform* hrt = RectTransform::Of(copy);
        hrt->anchorMin = hrt->anchorMax = {0.5f, 1};
        hrt->sizeDelta = {cellSize.x, 40};
        hrt->pivot = {0, 0};
        // The anchor is the middle of the top edge, so half the grid width is taken off to start
        // at the left; the bottom-left pivot makes the header stand above the grid.
        hrt->anchoredPosition = {-W / 2 + cellSize.x * static_cast<float>(column), grownUp ? 20.0f : 0.0f};
        if (grownUp) GlobalUIController::UpdateFont(header);
        TextUIHelper::SetTextSize(*header, TextUIHelper::TextSize::LARGE);
        dayHeaders[static_cast<size_t>(column)] = header;
      }
    }
  }

  // 5. No cell answers until the owner names the answer.
  EnableCellButtons(false);
}

void CalendarDisplay::SetCellReturnFunction(GameObject* rObj, const std::string& rMethod) {
  // The grid must exist first: InitialiseGrid ends by disabling the buttons, and if Start ran it
  // later it would undo the next line.
  if (!gridSetupComplete) InitialiseGrid();
  EnableCellButtons(true);
  dayReturnObject = rObj;
  dayReturnMethod = rMethod;
}

// Only stores the colours; labels change at the next press or reset. Two equal colours turn
// highlighting off.
void CalendarDisplay::SetTextColours(Color defaultCol, Color highlightCol) {
  defaultTextColour = defaultCol;
  highlightTextColour = highlightCol;
}

void CalendarDisplay::UpdateCalendarMonth(int yearIn, int monthIn, bool allowFuture, bool allowPast) {
  const int n = DateTime::DaysInMonth(yearIn, monthIn);
  auto firstDay = DateTime::Create(yearIn, monthIn, 1);
  // Checked before anything is changed, so an impossible month leaves the one on show untouched.
  if (n == 0 || !firstDay) {
    OVDebug::LogWarning("The calendar cannot show month " + std::to_string(monthIn) + " of " +
                        std::to_string(yearIn) + ".");
    return;
  }
  // A month that begins on a Wednesday gives (3 + 6) % 7 = 2, so cells 0 and 1 stay hidden and the
  // 1st goes into cell 2.
  dayOfWeekOffset = dayOfWeekIndex(firstDay->DayOfWeek());
  if (!gridSetupComplete) InitialiseGrid();

  // Translated again at each update, so a changed language shows with the next month that is set.
  for (int c = 0; c < kColumns; ++c)
    if (TextLabel* header = dayHeaders[static_cast<size_t>(c)].Get())
      header->SetText(OVCommonLocalizationDataFile::GetLocalization(DayKeyPrefix +
                                                                     dayTranslationKey[static_cast<size_t>(c)]));

  // Every cell is hidden first; the loop further down shows just those that hold a day of this
  // month.
  for (GridItem& item : dateGrid) {
    if (Image* icon = item.cellIcon.Get()) {
      icon->SetSprite(defaultDaySprite);
      if (!defaultDaySprite) icon->color.a = 0;
    }
    if (GameObject* cell = item.cellObj.Get()) cell->SetActive(false);
  }

  const DateTime today = DateTime::Today();
  const platform::ui::Color usable = Ui(CorporateColors::signalBlue);
  const platform::ui::Color unusable = Ui(CorporateColors::ondaviLightGrey);
  for (int k = dayOfWeekOffset; k < static_cast<int>(dateGrid.size()); ++k) {
    GridItem& item = dateGrid[static_cast<size_t>(k)];
    const int d = k - dayOfWeekOffset;
    if (TextLabel* label = item.dayLabel.Get()) label->SetText(std::to_string(d + 1));
    if (CalendarCellButton* controller = item.cellController.Get()) {
      // The cell sends the day counted from 0, while its label shows d + 1.
      controller->cellRef = d;
      controller->returnObject = gameObject();
      controller->returnMethod = ButtonMessage;
    }
    if (d >= n) continue;  // past the month's last day: stays inactive
    const DateTime date(yearIn, monthIn, d + 1);
    // Interactable is the limit for a single day and is separate from the enabled state that
    // EnableCellButtons sets for the whole grid.
    auto rule = [&](bool canUse) {
      if (platform::ui::Button* b = item.cellButton.Get()) b->SetInteractable(canUse);
      if (TextLabel* label = item.dayLabel.Get()) label->color = canUse ? usable : unusable;
    };
    // If today is the 10th, barring the past leaves the 11th onwards usable, and barring the
    // future leaves the 1st to the 10th.
    if (!allowPast) rule(date > today);
    if (!allowFuture) rule(date <= today);
    if (GameObject* cell = item.cellObj.Get()) cell->SetActive(true);
  }

  // The seventh line closes the sixth row and is shown only when that row is used: 31 days with an
  // offset of 5 make 36 and need it, while an offset of 4 makes 35 and fits five rows.
  for (int i = 0; i < 7; ++i)
    if (Image* line = RowLine[static_cast<size_t>(i)].Get())
      line->gameObject()->SetActive(i < 6 ? showRowLines : showRowLines && n + dayOfWeekOffset > 35);
}

// The upper bound is the grid and not the month's length, so a day past the month's end can give a
// hidden cell. Callers must handle null.
const CalendarDisplay::GridItem* CalendarDisplay::ItemOfDay(int day) const {
  const int cell = day + dayOfWeekOffset;
  if (day < 0 || cell < 0 || cell >= static_cast<int>(dateGrid.size())) return nullptr;
  return &dateGrid[static_cast<size_t>(cell)];
}

void CalendarDisplay::UpdateCalendarDaySprite(int day, SpritePtr newSprite) {
  UpdateCalendarDaySprite(day, std::move(newSprite), Color::white());
}

void CalendarDisplay::UpdateCalendarDaySprite(int day, SpritePtr newSprite, Color spriteColor) {
  if (Image* icon = GetCellIcon(day)) {
    icon->SetSprite(std::move(newSprite));
    icon->color = spriteColor;
  }
}

void CalendarDisplay::ResetCalendarDaySprite(int day) {
  // The default look: the default sprite in white, or nothing to see without one.
  if (Image* icon = GetCellIcon(day)) {
    icon->SetSprite(defaultDaySprite);
    icon->color = defaultDaySprite ? Color::white() : Color::clear();
  }
  // With equal colours no press has changed the label, so it keeps the usable or unusable colour
  // from UpdateCalendarMonth.
  if (highlightTextColour != defaultTextColour)
    if (TextLabel* label = GetDayLabel(day)) label->color = defaultTextColour;
}

void CalendarDisplay::ResetCalendarDaySprite(int day, Color /*bgColor*/) {
  ResetCalendarDaySprite(day);
  // Must follow the plain reset, which would make a default sprite opaque again.
  if (Image* icon = GetCellIcon(day)) icon->color.a = 0;
}

TextLabel* CalendarDisplay::GetDayLabel(int day) const {
  const GridItem* item = ItemOfDay(day);
  return item ? item->dayLabel.Get() : nullptr;
}

Image* CalendarDisplay::GetCellIcon(int day) const {
  const GridItem* item = ItemOfDay(day);
  return item ? item->cellIcon.Get() : nullptr;
}

void CalendarDisplay::CalendarButtonAction(int buttonDay, bool playSound) {
  if (!GrownUp() && playSound) GlobalSoundManager::PlayButtonSound(true);
  OVDebug::Log("Day Selected :" + std::to_string(buttonDay));
  if (dayReturnObject && !dayReturnMethod.empty())
    platform::engine::SendMessage(dayReturnObject, dayReturnMethod, Value(buttonDay));
  // A day picked earlier keeps its highlight until it is reset or a month update recolours it.
  if (highlightTextColour != defaultTextColour)
    if (TextLabel* label = GetDayLabel(buttonDay)) label->color = highlightTextColour;
}

void CalendarDisplay::EnableCellButtons(bool allow) {
  for (GridItem& item : dateGrid)
    if (platform::ui::Button* b = item.cellButton.Get()) b->SetEnabled(allow);
}

// ---- the cell template ----------------------------------------------------------------------

void RegisterCalendarCellTemplate() {
  // Makes repeated calls harmless: the first registration stays.
  if (platform::ui::Templates::Exists(CalendarCellTemplatePath)) return;
  platform::ui::Templates::Register(CalendarCellTemplatePath, [](GameObject* parent) {
    Image* back = platform::ui::CreateImage("CalendarCell", parent, {120, 100});
    back->color = platform::ui::Color::clear();
    GameObject* cell = back->gameObject();
    auto* button = cell->AddComponent<platform::ui::Button>();
    // The button shows no state of its own; whether a day is usable is seen from its label colour.
    button->transition = platform::ui::Selectable::Transition::None;
    auto* controller = cell->AddComponent<CalendarCellButton>();
    // InitialiseGrid finds this child by the name "Icon", so the two must stay the same.
    Image* icon = platform::ui::CreateImage("Icon", cell, {84, 84});
    icon->raycastTarget = false;
    TextLabel* label = platform::ui::CreateText("Date", cell, "", {120, 100}, 40);
    RectTransform::Of(label)->Stretch();
    label->alignment = platform::ui::TextAlignment::Center;
    label->raycastTarget = false;
    label->enableWordWrapping = false;
    // The listener holds a reference that is checked at each press, so it does nothing once the
    // controller is gone.
    platform::engine::ObjectRef<CalendarCellButton> ref(controller);
    button->onClick.AddListener([ref] {
      if (CalendarCellButton* c = ref.Get()) c->ButtonAction();
    });
    return cell;
  });
}

}  // namespace app
