// The settings menu's date pages: the manual date of the brush-head reminder, the report
// range; and the brushing-time page.

#include "app/games/games_account_seam.h"
#include "app/screens/settings_menu.h"
#include "app/shell/date_selector_popup.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/ui_time_scroller.h"
#include "app/games/games_ui_seam.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/culture.h"

namespace app {

namespace {

using platform::engine::ValueList;
using platform::ui::DateTime;
using UiColor = platform::ui::Color;

// Both edition checks ask the shell at each call and keep no copy, so they give its current
// answer.
bool GrownUp() { return GamesShell().currentApp() == gseam::AppType::GROWNUPAPP; }
bool Family() { return GamesShell().currentApp() == gseam::AppType::ONDAVIAPP; }

}  // namespace

// ReadDateText reads back what this writes, so the pattern and the culture must change in both
// methods together, or the reminder picker can no longer open on the day its field shows.
std::string SettingsMenu::DateText(const DateTime& date) {
  return date.ToString(DatePattern, platform::ui::CultureInfo::CurrentCulture());
}

std::optional<DateTime> SettingsMenu::ReadDateText(const std::string& text) {
  return DateTime::ParseExact(text, DatePattern, platform::ui::CultureInfo::CurrentCulture());
}

// The order of the moves matters. The popup goes into the overlay first, the overlay then leaves
// the menu with the popup inside, and the date picker comes last because it is placed by the
// popup's final parent. Each part is optional and a missing one is passed over.
void SettingsMenu::BuildReminderParts() {
  if (GenericPopupController* popup = reminder_manualSetPopup.Get()) {
    // The searches for the labels include inactive objects, so the popup may still be hidden when
    // the menu is built.
    if (popup->confirmButton)
      reminder_manualSetPopup_confirmLabel = popup->confirmButton->gameObject()->GetComponentInChildren<TextLabel>(true);
    if (popup->cancelButton)
      reminder_manualSetPopup_cancelLabel = popup->cancelButton->gameObject()->GetComponentInChildren<TextLabel>(true);
    if (overlayArea) {
      popup->gameObject()->SetParent(overlayArea->gameObject());
      if (RectTransform* r = RectTransform::Of(popup->gameObject())) r->Stretch();
    }
  }
  if (RectTransform* overlay = overlayArea.Get()) {
    // As a sibling of the menu, the overlay no longer moves or hides with the menu's own object.
    overlay->gameObject()->SetParent(gameObject()->Parent());
    // Anchors that meet in one point make the size below the overlay's real size; with the pivot
    // at the top middle too, it hangs from the middle of the parent's upper edge and covers one
    // canvas.
    overlay->anchorMin = overlay->anchorMax = overlay->pivot = {0.5f, 1};
    const auto canvas = GamesShell().screenCanvasSize();
    overlay->sizeDelta = {canvas[0], canvas[1]};
    overlay->anchoredPosition = {0, 0};
  }
  if (DateSelectorPopup* picker = datePopup.Get())
    if (reminder_manualSetPopup) {
      picker->gameObject()->SetParent(reminder_manualSetPopup->gameObject()->Parent());
      picker->gameObject()->SetSiblingIndex(reminder_manualSetPopup->gameObject()->GetSiblingIndex() + 1);
    }
  // Styling comes after the parts are in place. It runs once here, and without a shared alert at
  // that moment the popup keeps the look of its scene.
  if (GrownUp()) StyleReminderPopupAsAlert();
}

// Takes over sprite, colours, sizes and label margins from the shared alert as they are at this
// moment; nothing ties the two together afterwards. If either popup is missing, it returns before
// changing anything.
void SettingsMenu::StyleReminderPopupAsAlert() {
  GenericPopupController* popup = reminder_manualSetPopup.Get();
  GenericPopupController* alert = GlobalUIController::instance ? GlobalUIController::instance->genericAlert.Get() : nullptr;
  if (!popup || !alert) return;
  auto imageOf = [](platform::ui::Button* b) -> Image* { return b ? b->GetComponent<Image>() : nullptr; };
  auto labelOf = [](platform::ui::Button* b) -> TextLabel* {
    return b ? b->gameObject()->GetComponentInChildren<TextLabel>(true) : nullptr;
  };
  TextLabel* alertConfirmLabel = labelOf(alert->confirmButton.Get());
  // Both buttons get the size limit of the alert's confirm label, so the two texts may grow
  // equally large; 72 stands in when the alert has no such label.
  const float maxSize = alertConfirmLabel ? alertConfirmLabel->fontSizeMax : 72;
  // Either half of a pair may be null. The helpers turn that into a null image or label, and only
  // that part of the pair is then left unstyled.
  const std::pair<platform::ui::Button*, platform::ui::Button*> pairs[] = {
      {popup->confirmButton.Get(), alert->confirmButton.Get()}, {popup->cancelButton.Get(), alert->cancelButton.Get()}};
  for (const auto& [own, shared] : pairs) {
    Image* to = imageOf(own);
    Image* from = imageOf(shared);
    if (to && from) {
      to->SetSprite(from->GetSprite());
      to->type = Image::Type::Sliced;
      to->color = from->color;
      RectTransform::Of(to->gameObject())->sizeDelta = RectTransform::Of(from->gameObject())->sizeDelta;
    }
    TextLabel* label = labelOf(own);
    TextLabel* sharedLabel = labelOf(shared);
    if (label && sharedLabel) {
      label->color = sharedLabel->color;
      RectTransform* lr = RectTransform::Of(label->gameObject());
      RectTransform* sr = RectTransform::Of(sharedLabel->gameObject());
      lr->SetOffsetMin(sr->OffsetMin());
      lr->SetOffsetMax(sr->OffsetMax());
      label->enableAutoSizing = true;
      label->fontSizeMax = maxSize;
    }
  }
  // The buttons' common parent: no sprite, the shared panel's colour, 700 wide.
  if (popup->confirmButton)
    if (GameObject* row = popup->confirmButton->gameObject()->Parent())
      if (Image* image = row->GetComponent<Image>()) {
        image->SetSprite(platform::ui::SpritePtr());
        if (alert->panelRect)
          if (Image* panel = alert->panelRect->gameObject()->GetComponent<Image>()) image->color = panel->color;
        // Sets the width itself to 700 whatever the row's anchors are, which writing the size
        // delta would not do with stretched anchors.
        RectTransform::Of(row)->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 700);
      }
  if (TextLabel* field = reminder_manualReminderDateRich.Get()) {
    if (GameObject* background = field->gameObject()->Parent())
      if (Image* image = background->GetComponent<Image>()) image->SetSprite(std::string_view("roundedSquare_50r"));
    if (TextLabel* cancel = labelOf(alert->cancelButton.Get())) {
      RectTransform* fr = RectTransform::Of(field->gameObject());
      // The date field gets the margins of the alert's cancel label, so its text sits in its box
      // as a button's text does.
      fr->SetOffsetMin(RectTransform::Of(cancel->gameObject())->OffsetMin());
      fr->SetOffsetMax(RectTransform::Of(cancel->gameObject())->OffsetMax());
    }
  }
}

// ---- brush-head reminder ----

void SettingsMenu::ShowSubPage_Reminder() { tempReminderDate = GamesAccounts().currentReminderDate(); }

// Prepares the popup afresh at each opening, so a day picked earlier but not confirmed is dropped
// here. Nothing is stored until ManualReminderResult gets the answer.
void SettingsMenu::Button_Reminder_ShowSetManualPopup() {
  GenericPopupController* popup = reminder_manualSetPopup.Get();
  if (!popup) return;
  GamesShell().PlayUIButtonSound(true);
  // The popup lies inside the overlay and shows only while the overlay is active too.
  if (overlayArea) overlayArea->gameObject()->SetActive(true);
  popup->gameObject()->SetActive(true);
  // The popup confirms what it shows: the stored date, until a day is picked.
  const DateTime reminder = GamesAccounts().currentReminderDate();
  tempReminderDate = reminder;
  // The field shows the start of the 60-day period while the stored date is its end: a reminder
  // due in 45 days shows as the day 15 days ago.
  if (TextLabel* field = reminder_manualReminderDateRich.Get()) field->SetText(DateText(reminder.AddDays(-ReminderDays)));
  popup->SetHeader(L("_SettingsPage_Reminder_ManualSetPopup_Header"));
  // The answer comes back by method name, so this text must change along with
  // ManualReminderResult.
  popup->SetPopupDualAction(gameObject(), "ManualReminderResult", true);
  if (TextLabel* label = reminder_manualSetPopup_confirmLabel.Get())
    label->SetText(L("_SettingsPage_Reminder_ManualSetPopup_Confirm"));
  if (TextLabel* label = reminder_manualSetPopup_cancelLabel.Get())
    label->SetText(L("_SettingsPage_Reminder_ManualSetPopup_Cancel"));
}

void SettingsMenu::Button_Reminder_ChooseDate() {
  if (Family() || GrownUp()) SendAppSys("LogButtonEvent", ValueList{"Edit Date", "Settings", "Toothbrush Reminder"});
  GamesShell().PlayUIButtonSound(true);
  // ReturnSelectedReminderDate writes the picked day into this field, so it must be set before a
  // picker opens. The report page shares the same variable.
  activeDateField = reminder_manualReminderDateRich;
  const DateTime fallback = GamesAccounts().currentReminderDate().AddDays(-ReminderDays);
  if (GrownUp()) {
    // The grown-up app's host opens the picker instead of datePopup. It is given the day from the
    // stored date, not the text in the field, and answers to the same method.
    SendHost("TriggerDateSelect", ValueList{Value(Ref<GameObject>(gameObject())), "ReturnSelectedReminderDate",
                                            DateSelectorPopup::DateAnswer(fallback), false, true});
    return;
  }
  DateSelectorPopup* picker = datePopup.Get();
  if (!picker) return;
  std::optional<DateTime> shown;
  if (TextLabel* field = reminder_manualReminderDateRich.Get()) shown = ReadDateText(field->GetText());
  // The picker opens on the day the field shows, which may be one picked but not yet confirmed. A
  // missing field or text that does not read falls back to the stored date less 60 days.
  picker->startDate = shown.value_or(fallback);
  picker->gameObject()->SetActive(true);
  picker->ShowDateSelector(false, true);
  picker->SetPopupDualActionCustom(-1, gameObject(), "ReturnSelectedReminderDate");
  picker->AllowExit(true);
}

void SettingsMenu::ReturnSelectedReminderDate(const Value& returnValue) {
  std::optional<DateTime> date = DateSelectorPopup::AnswerDate(returnValue);
  // An answer without a date leaves the field, the pending date and the active field as they were.
  if (!date) return;
  if (TextLabel* field = activeDateField.Get()) field->SetText(DateText(*date));
  activeDateField = nullptr;
  // Reverses the subtraction made for display: a day picked 15 days ago gives a reminder in 45
  // days. It stays pending until the popup is confirmed.
  tempReminderDate = date->AddDays(ReminderDays);
}

void SettingsMenu::ManualReminderResult(const Value& result) {
  const int* answer = result.TryAs<int>();
  // Only the whole number 1 confirms. Another number or another type of value leaves the stored
  // date alone, and the pending one is replaced at the next opening.
  if (!answer || *answer != 1) return;
  // The date is stored before the page is told to show itself again, so the page can already find
  // the new one.
  GamesAccounts().SetCurrentReminderDate(tempReminderDate);
  UpdateReminderCountdown();
}

void SettingsMenu::UpdateReminderCountdown() {
  platform::engine::SendMessage(subPage_Toothbrush, "ShowToothbrushReminderPage");
}

// ---- report page ----

void SettingsMenu::ResetReportRange() {
  // Today is read once for both ends, so they stay one day apart even when midnight passes in
  // between.
  const DateTime today = DateTime::Today();
  report_DateRange = {today.AddDays(-1), today};
}

void SettingsMenu::ShowSubPage_Report() {
  if (Family())
    SendHost("SetHeader", ValueList{L("_SettingsPage_Header"), L("_SettingsPage_Main_ButtonLabel_Report")});
  // A range chosen on an earlier visit is discarded here, and this must come before the update
  // that writes the range into the labels.
  ResetReportRange();
  UpdateReportPage();
}

void SettingsMenu::UpdateReportPage() {
  if (TextLabel* end = report_EndDateValueRich.Get()) end->SetText(DateText(report_DateRange[1]));
  if (TextLabel* start = report_StartDateValueRich.Get()) start->SetText(DateText(report_DateRange[0]));
}

void SettingsMenu::Button_Report_ChooseDate(int rangeIndex) {
  // The remembered label also tells ReturnSelectedReportDate which end is being edited. Index 1
  // means the end, and any other index means the start.
  activeDateField = rangeIndex == 1 ? report_EndDateValueRich : report_StartDateValueRich;
  DateSelectorPopup* picker = datePopup.Get();
  if (!picker) return;
  // The picker opens where it last opened; before it ever held a day of its calendar (its
  // start date is no real date then) it opens on the date being edited.
  if (picker->startDate < picker->minDate) picker->startDate = report_DateRange[rangeIndex == 1 ? 1 : 0];
  picker->gameObject()->SetActive(true);
  picker->ShowDateSelector(false, true);
  picker->SetPopupDualActionCustom(-1, gameObject(), "ReturnSelectedReportDate");
  picker->AllowExit(true);
}

void SettingsMenu::ReturnSelectedReportDate(const Value& returnValue) {
  std::optional<DateTime> date = DateSelectorPopup::AnswerDate(returnValue);
  if (!date) return;
  // With no active field the answer counts as a start date.
  const bool editingEnd = activeDateField && activeDateField == report_EndDateValueRich;
  if (editingEnd) {
    // The start never passes the end, because a date beyond the other end moves that other end
    // instead. With days 10 to 20, choosing 5 as the end gives 5 to 20, and choosing 25 as the
    // start gives 10 to 25. A date equal to the other end is taken for the end being edited.
    if (*date < report_DateRange[0])
      report_DateRange[0] = *date;
    else
      report_DateRange[1] = *date;
  } else {
    if (*date > report_DateRange[1])
      report_DateRange[1] = *date;
    else
      report_DateRange[0] = *date;
  }
  activeDateField = nullptr;
  UpdateReportPage();
}

bool SettingsMenu::ValidateEmail(const std::string& emailIn) {
  const std::size_t at = emailIn.find('@');
  // Asks for an "@" with at least one character after the first one: "a@b" passes, while "a@"
  // fails because the position after the "@" is already the length, 2.
  return !emailIn.empty() && at != std::string::npos && at + 1 < emailIn.size();
}

// ---- brushing time ----

void SettingsMenu::BuildTimerParts() {
  GameObject* page = subPage_BrushingTime.Get();
  if (!page) return;
  // The parts are found by name, so renaming a child in the scene leaves its field null; the code
  // that shows the page checks for that.
  if (GameObject* props = page->FindChild("Props")) {
    if (GameObject* icon = props->FindChild("TimerIcon")) timer_IconImage = icon->GetComponent<Image>();
    if (GameObject* blue = props->FindChild("Blue")) {
      timer_ScrollerBG = blue->GetComponent<Image>();
      if (GameObject* u = blue->FindChild("StripeU")) timer_ScrollerLineU = u->GetComponent<Image>();
      if (GameObject* d = blue->FindChild("StripeD")) timer_ScrollerLineD = d->GetComponent<Image>();
    }
  }
  // A label already set by the scene is kept; otherwise the first text found in the page is used,
  // hidden ones included.
  if (!timer_SubHeader) timer_SubHeader = page->GetComponentInChildren<TextLabel>(true);
  if (!GrownUp()) return;
  Image* background = timer_ScrollerBG.Get();
  if (!background) return;
  const UiColor shown = background->color;
  // The band turns fully transparent but stays in place, since the covers take their geometry from
  // it. Its colour was copied beforehand because the covers need the opaque version.
  background->color = UiColor(shown.r, shown.g, shown.b, 0);
  // Fading covers above and below the drum's middle, half as high as the band each.
  RectTransform* br = RectTransform::Of(background->gameObject());
  const float h = br->Size().y;
  // Makes a sibling of the band with the same anchors, pivot and width, shifted by dy. For a band
  // 200 high with centred pivot and point anchors, each cover is 100 high and the shifts are 50
  // and -50, so together they fill the band and meet at its middle.
  auto cover = [&](const std::string& name, float dy) -> Image* {
    GameObject* g = platform::ui::CreateUIObject(name, background->gameObject()->Parent());
    RectTransform* r = RectTransform::Of(g);
    r->SetLocalScale({1, 1, 1});
    r->anchorMin = br->anchorMin;
    r->anchorMax = br->anchorMax;
    r->pivot = br->pivot;
    r->SetOffsetMin({0, 0});
    r->SetOffsetMax({0, 0});
    r->sizeDelta = {br->sizeDelta.x, h * 0.5f};
    r->anchoredPosition = {br->anchoredPosition.x, br->anchoredPosition.y + dy};
    Image* image = g->AddComponent<Image>();
    // The covers lie over the drum, so they must let touches through to it.
    image->raycastTarget = false;
    image->color = shown;
    return image;
  };
  timer_ScrollCover_Top = cover("ScrollCover_Top", h * 0.25f);
  timer_ScrollCover_Bottom = cover("ScrollCover_Bottom", -h * 0.25f);
  timer_CoverGradient_Top = timer_ScrollCover_Top->gameObject()->AddComponent<platform::ui::ColorGradient>();
  timer_CoverGradient_Bottom = timer_ScrollCover_Bottom->gameObject()->AddComponent<platform::ui::ColorGradient>();
  // The two gradients mirror each other: both are white throughout and only the alpha runs the
  // opposite way.
  timer_CoverGradient_Top->SetVertical(UiColor(1, 1, 1, 1), UiColor(1, 1, 1, 0));
  timer_CoverGradient_Bottom->SetVertical(UiColor(1, 1, 1, 0), UiColor(1, 1, 1, 1));
}

void SettingsMenu::ShowSubPage_OpenTimerSettings() {
  GamesShellSeam& shell = GamesShell();
  // 1.
  if (Family()) SendHost("SetHeader", HeaderPair(L("_ParentsMenu_Timer_Button")));
  // 2. Landscape: the icon stands on the sub-header's middle line.
  if (!shell.isPortrait())
    if (Image* icon = timer_IconImage.Get())
      if (TextLabel* header = timer_SubHeader.Get()) {
        RectTransform* hr = RectTransform::Of(header->gameObject());
        RectTransform* ir = RectTransform::Of(icon->gameObject());
        ir->pivot = {0.5f, 0};
        // The pivot at the icon's bottom middle makes this the height of its lower edge: a header
        // at -100 and 60 high puts it at -70. Portrait leaves the icon where it is.
        ir->anchoredPosition = {0, hr->anchoredPosition.y + hr->Size().y * 0.5f};
        ir->sizeDelta = {100, 100};
      }
  // 3.
  const UiColor darkBlue = gseam::CorporateColors::RebrandColours::darkBlue();
  if (GrownUp()) {
    for (Image* c : {timer_ScrollCover_Top.Get(), timer_ScrollCover_Bottom.Get()})
      if (c) c->gameObject()->SetActive(false);
    if (TextLabel* header = timer_SubHeader.Get()) header->color = shell.themeTextColour();
    const app::Color bright = GlobalUIController::ThemeColours::brightBlue();
    // Only the light theme gets dark blue; every other theme gets bright blue. The theme is read
    // at each showing, so a change made since the last visit takes effect here.
    const UiColor iconColour =
        shell.appTheme() == gseam::UITheme::Light ? darkBlue : UiColor(bright.r, bright.g, bright.b, bright.a);
    if (Image* icon = timer_IconImage.Get()) icon->color = iconColour;
    for (Image* line : {timer_ScrollerLineU.Get(), timer_ScrollerLineD.Get()})
      if (line) line->color = iconColour;
    if (UITimeScroller* scroller = UITimeScrollerScript.Get()) {
      // Also the drum's own colour: it writes its labels again when it first starts.
      scroller->textColor = shell.themeTextColour();
      for (TextLabel* label : scroller->gameObject()->GetComponentsInChildren<TextLabel>(true))
        label->color = shell.themeTextColour();
    }
  } else if (Image* icon = timer_IconImage.Get()) {
    // Outside the grown-up app the icon is dark blue whatever the theme, and the lines and drum
    // labels keep their own colours.
    icon->color = darkBlue;
  }
  // 4.
  if (TextLabel* header = timer_SubHeader.Get()) header->SetText(L("_ParentsMenu_Timer_Header"));
}

void SettingsMenu::Button_ActivateTimerSettings() {
  UITimeScroller* scroller = UITimeScrollerScript.Get();
  if (!scroller) return;
  // The drum is read at the moment of the call and its value is passed on unchanged; without a
  // drum nothing is saved.
  GamesShell().SetTargetDuration(scroller->RetrieveValue());
}

}  // namespace app
