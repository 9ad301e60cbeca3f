/*
 * Shows how long the account's brush head still lasts and lets the user set the next reminder
 * date. ShowToothbrushReminderPage reads the date from GamesAccounts on each call, so the handlers
 * change that stored date and the page follows at its next redraw. Setup applies the one-time look
 * and may be reached first from either Start or a redraw; its flag makes the order unimportant. A
 * hand-picked date travels in two steps: ReturnSelectedReminderDate keeps it in tempReminderDate,
 * and ManualReminderResult stores it once the answer is 1.
 */
#include "app/screens/toothbrush_reminder_page.h"

#include <cmath>

#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/screens/settings_menu.h"
#include "app/shell/date_selector_popup.h"
#include "platform/text/format.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::Value;
using platform::engine::ValueList;
using platform::ui::DateTime;
using UiColor = platform::ui::Color;

// The newer brand colours the page is drawn in.
const UiColor kPastelGreen = UiColor::FromBytes(0xE5, 0xFC, 0xF0);
const UiColor kDarkBlue = UiColor::FromBytes(0x04, 0x27, 0x51);
const UiColor kLightGreen = UiColor::FromBytes(0xAA, 0xF6, 0xCD);
const UiColor kPink = UiColor::FromBytes(0xF8, 0x75, 0x8A);
const UiColor kBrightBlue = UiColor::FromBytes(0x40, 0xBD, 0xF0);
const UiColor kWhite{1, 1, 1, 1};

bool GrownUp() { return GamesShell().currentApp() == gseam::AppType::GROWNUPAPP; }
std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty string is found at
// every position and the loop would not end.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Pads to at least two digits and cuts nothing: 7 gives "07", 60 gives "60" and 120 stays "120".
std::string TwoDigits(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// A button's image: its target graphic, or (before the button has woken up, as when the page
// is set up in the same activation) the image on its own object.
platform::ui::Image* ButtonImage(platform::ui::Button* button) {
  if (!button) return nullptr;
  // The cast gives null both for a missing target graphic and for one that is not an image, and
  // either case falls through to the lookup on the button's own object.
  if (auto* image = dynamic_cast<platform::ui::Image*>(button->TargetGraphic())) return image;
  return button->GetComponent<platform::ui::Image>();
}

void Colour(const platform::engine::ObjectRef<platform::ui::TextLabel>& l, UiColor c) {
  if (l) l->color = c;
}
void Colour(const platform::engine::ObjectRef<platform::ui::Image>& i, UiColor c) {
  if (i) i->color = c;
}

}  // namespace

void ToothbrushReminderPage::Awake() {
  RegisterMessage("ShowToothbrushReminderPage", [this](const Value&) { ShowToothbrushReminderPage(); });
  // ButtonAction_ChooseDate hands out this very name as the message to answer with, so the two
  // strings must stay equal.
  RegisterMessage("ReturnSelectedReminderDate", [this](const Value& v) { ReturnSelectedReminderDate(v); });
  RegisterMessage("ManualReminderResult", [this](const Value& v) { ManualReminderResult(v); });
}

void ToothbrushReminderPage::Start() { Setup(); }

// Redraws whenever the page is switched on, so a date stored while it was hidden is picked up.
void ToothbrushReminderPage::OnEnable() { ShowToothbrushReminderPage(); }

void ToothbrushReminderPage::FindParts() {
  if (manualSetButton) manualSetButtonLabel = manualSetButton->gameObject()->GetComponentInChildren<TextLabel>(true);
  if (autoSetButton) autoSetButtonLabel = autoSetButton->gameObject()->GetComponentInChildren<TextLabel>(true);
  // Walks upwards from the parent and stops at the nearest settings menu. When no ancestor has
  // one, settingsMain keeps its earlier value. Each redraw repeats the walk, so a page placed
  // under its menu after the first setup still finds it.
  for (GameObject* g = gameObject()->Parent(); g; g = g->Parent())
    if (auto* menu = g->GetComponent<SettingsMenu>()) {
      settingsMain = menu;
      break;
    }
}

void ToothbrushReminderPage::Setup() {
  if (setupComplete) return;
  // Set before the work, so a nested or later call returns at once and the one-time sizes and
  // colours are not applied over what a redraw has changed.
  setupComplete = true;
  FindParts();
  const bool grownUp = GrownUp();
  const UiColor text = GamesShell().themeTextColour();
  Colour(mainPanelBG, kPastelGreen);
  for (auto* l : {&subheaderText, &sessionCount, &dayCount, &tipText}) Colour(*l, kDarkBlue);
  if (Image* image = ButtonImage(manualSetButton.Get())) image->color = kDarkBlue;
  Colour(manualSetButtonLabel, kDarkBlue);
  Colour(dayIcon, grownUp ? kLightGreen : kDarkBlue);
  Colour(sessionsIcon, grownUp ? kLightGreen : kDarkBlue);
  if (Image* image = ButtonImage(autoSetButton.Get())) image->color = grownUp ? kLightGreen : kDarkBlue;
  if (TextLabel* label = autoSetButtonLabel.Get()) {
    label->color = grownUp ? kDarkBlue : kWhite;
    label->fontSizeMax = grownUp ? 35 : 44;
  }
  if (grownUp) {
    Colour(infoIcon, kBrightBlue);
    if (infoIcon) platform::ui::RectTransform::Of(infoIcon->gameObject())->sizeDelta = {100, 100};
    Colour(infoHeader, kBrightBlue);
  } else {
    if (Image* icon = infoIcon.Get()) {
      icon->SetSprite(std::string_view(infoSprite_Kids));
      icon->color = kWhite;
      auto* r = platform::ui::RectTransform::Of(icon->gameObject());
      r->sizeDelta = {150, 150};
      r->anchoredPosition.y = -600;
    }
    if (TextLabel* header = infoHeader.Get()) {
      platform::ui::RectTransform::Of(header->gameObject())
          ->SetSizeWithCurrentAnchors(platform::ui::RectTransform::Axis::Horizontal, 600);
      header->color = text;
      header->fontSizeMax = 44;
    }
    if (Image* head = brushHeadMain.Get()) head->SetSprite(std::string_view(brushHead_Kids));
    // Outside the grown-up app wear is shown by swapping the head sprite, so the overlay that the
    // grown-up app fades in is switched off.
    if (brushFadeOverlay) brushFadeOverlay->gameObject()->SetActive(false);
    if (infoText) platform::ui::RectTransform::Of(infoText->gameObject())->anchoredPosition.y = -240;
  }
  Colour(infoText, text);
}

void ToothbrushReminderPage::ShowToothbrushReminderPage() {
  Setup();
  FindParts();
  const bool grownUp = GrownUp();
  const DateTime reminder = GamesAccounts().currentReminderDate();
  const DateTime today = DateTime::Today();
  const double ahead = (reminder - today).TotalDays();
  // Rounds down to whole days and then clamps to 0 to 60: 12.5 days ahead shows 12, a past date
  // shows 0 and a date 90 days ahead shows 60. The gauge fraction below relies on this range to
  // stay between 0 and 1.
  days = static_cast<int>(std::floor(ahead));
  if (days < 0) days = 0;
  if (days > HeadDays) days = HeadDays;
  const int sessions = days * 2;
  // Compares the dates themselves and not the clamped count. A reminder equal to today is already
  // overdue, while one half a day ahead shows 0 days without being overdue.
  overdue = !(reminder > today);
  // Both tags are empty strings when the date is not overdue, so the same text replacement serves
  // both cases.
  const std::string open = overdue ? "<color=\"red\">" : "", close = overdue ? "</color>" : "";
  // An overdue head keeps this value and shows a full gauge.
  float fill = 1;
  if (overdue) {
    if (subheaderText) subheaderText->SetText(L("_SettingsPage_Reminder_Orbit_Subheader_Overdue"));
    if (tipText) tipText->SetText(L("_SettingsPage_Reminder_Orbit_TipText_Overdue"));
    Colour(countdownGaugeFill, kPink);
    if (grownUp) {
      Colour(brushFadeOverlay, kWhite);
    } else if (Image* head = brushHeadMain.Get()) {
      head->SetSprite(std::string_view(brushHeadWorn_Kids));
    }
  } else {
    if (subheaderText) subheaderText->SetText(L("_SettingsPage_Reminder_Orbit_Subheader"));
    if (tipText)
      tipText->SetText(L(grownUp ? "_SettingsPage_Reminder_Orbit_TipText" : "_SettingsPage_Reminder_Pulsar_TipText"));
    Colour(countdownGaugeBG, kDarkBlue);
    Colour(countdownGaugeFill, kLightGreen);
    // The used-up share of the head's life: with 15 days left it is (60 - 15) / 60 = 0.75, and
    // with 60 left it is 0. The cast comes before the division, as whole-number division would
    // give 0 for any count above 0 days.
    fill = static_cast<float>(HeadDays - days) / HeadDays;
    if (grownUp) {
      // The same fraction serves as the overlay's opacity, so the worn look deepens in step with
      // the gauge.
      Colour(brushFadeOverlay, UiColor(1, 1, 1, fill));
    } else if (Image* head = brushHeadMain.Get()) {
      // Set on each redraw and not only in Setup, because an earlier overdue redraw may have left
      // the worn head in place.
      head->SetSprite(std::string_view(brushHead_Kids));
    }
  }
  if (Image* gauge = countdownGaugeFill.Get()) gauge->SetFillAmount(fill);
  // XX becomes the remaining count and YY the total, so 7 days left puts "07" and "60" here, and
  // "14" and "120" into the session text. The totals are written out as literals, so a change of
  // HeadDays must be made here as well.
  if (dayCount)
    dayCount->SetText(
        Replace(Replace(L("_SettingsPage_Reminder_Orbit_DayCount"), "XX", open + TwoDigits(days) + close), "YY", "60"));
  if (sessionCount)
    sessionCount->SetText(Replace(Replace(L("_SettingsPage_Reminder_Orbit_SessionCount"), "XX",
                                          open + TwoDigits(sessions) + close),
                                  "YY", "120"));
  // Must follow the branches above, since it copies whichever head sprite they chose.
  if (brushHeadGaugeOverlay && brushHeadMain) brushHeadGaugeOverlay->SetSprite(brushHeadMain->GetSprite());
  if (manualSetButtonLabel) manualSetButtonLabel->SetText(L("_SettingsPage_Reminder_ManualSetButton"));
  if (autoSetButtonLabel) autoSetButtonLabel->SetText(L("_SettingsPage_Reminder_Orbit_ReplacementCompleteButton"));
  if (infoHeader)
    infoHeader->SetText(L(grownUp ? "_SettingsPage_Reminder_Orbit_InfoHeader" : "_SettingsPage_Reminder_Pulsar_InfoHeader"));
  if (infoText) infoText->SetText(L("_SettingsPage_Reminder_Orbit_InfoText"));
  // Starts the kept date at the stored one, so confirming without picking a day stores the same
  // date again. A redraw also drops a day that was picked but not confirmed.
  tempReminderDate = reminder;
}

void ToothbrushReminderPage::ButtonAction_AutoSetNextDate() {
  // Stored before the redraw, which reads the date back from the account and then shows 60 days
  // and an empty gauge.
  GamesAccounts().SetCurrentReminderDate(DateTime::Today().AddDays(HeadDays));
  ShowToothbrushReminderPage();
  GamesShell().SetIconPopup(L("_SettingsPage_Reminder_DateResetConfirmation_Header"),
                            L("_SettingsPage_Reminder_DateResetConfirmation_Text"),
                            GrownUp() ? resetPopupIcon : resetPopupIconKids, false);
}

void ToothbrushReminderPage::ButtonAction_ShowSetManualPopup() {
  if (SettingsMenu* menu = settingsMain.Get()) menu->Button_Reminder_ShowSetManualPopup();
}

void ToothbrushReminderPage::ButtonAction_ChooseDate() {
  SettingsMenu* menu = settingsMain.Get();
  const gseam::AppType app = GamesShell().currentApp();
  if (menu && (app == gseam::AppType::ONDAVIAPP || app == gseam::AppType::GROWNUPAPP))
    platform::engine::SendMessage(menu->AppSys, "LogButtonEvent", ValueList{"Edit Date", "Settings", "Toothbrush Reminder"});
  GamesShell().PlayUIButtonSound(true);
  // The request carries this page's object and the message name for the reply, followed by the
  // current reminder date in the selector's own answer format. Without a menu there is no host to
  // ask, and only the button sound is played.
  if (menu)
    platform::engine::SendMessage(
        menu->parentMenu, "TriggerDateSelect",
        ValueList{Value(platform::engine::ObjectRef<GameObject>(gameObject())), "ReturnSelectedReminderDate",
                  DateSelectorPopup::DateAnswer(GamesAccounts().currentReminderDate()), true, false});
}

void ToothbrushReminderPage::ReturnSelectedReminderDate(const Value& returnValue) {
  if (auto date = DateSelectorPopup::AnswerDate(returnValue)) tempReminderDate = *date;
}

void ToothbrushReminderPage::ManualReminderResult(const Value& result) {
  // TryAs yields null for a value that is not an int, so another type or another number leaves the
  // stored date unchanged.
  const int* answer = result.TryAs<int>();
  if (answer && *answer == 1) GamesAccounts().SetCurrentReminderDate(tempReminderDate);
}

}  // namespace app
