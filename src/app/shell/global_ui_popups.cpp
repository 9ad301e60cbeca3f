// The global UI layer's shared popups and settings: dated news items shown once per account,
// the OrbitPro promotion (three showings), the rating prompt, the brush-head reminder, the
// recommendation window's opener, the first-run motor-mode panel and the brush settings.

#include <cstdio>

#include "app/shell/brush_input.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "device/core/ov_debug.h"
#include "platform/engine/application.h"
#include "platform/ui/templates.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::GameObject;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using A = AppStartHook::AppType;
using DateTime = platform::ui::DateTime;

namespace {

std::string Shared(const std::string& key) { return OVCommonLocalizationDataFile::GetLocalization(key); }

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& s : list)
    if (s == item) return true;
  return false;
}

}  // namespace

// These strings are the receiving ends of messages sent by name: ShowOrbitProPromo gives the first
// to its confirm button, and Settings::SetTargetDuration gives the second to the account seam.
// Renaming one side alone breaks the link.
void GlobalUIController::RegisterPopupMessages() {
  RegisterMessage("OrbitProPromoAction", [this](const platform::engine::Value&) { OrbitProPromoAction(); });
  RegisterMessage("AccountUpdateResult", [this](const platform::engine::Value& v) { AccountUpdateResult(v); });
}

// ---- news ----

std::string GlobalUIController::NewsIDText(int newsID) {
  char id[16];
  // Pads to four digits, so 7 becomes "0007", while a longer number such as 12345 keeps all its
  // digits. The buffer has room for any 32-bit int with its sign. The same text is used in the
  // account's viewed list and in the localization key, "_NewsItem_0007".
  std::snprintf(id, sizeof id, "%04d", newsID);
  return id;
}

bool GlobalUIController::NewsItemAvailable(int newsID) { return NewsItemAvailable(newsID, DateTime::Now()); }

bool GlobalUIController::NewsItemAvailable(int newsID, const DateTime& now) {
  // IDs start at 1 and map to element newsID - 1, so ID 3 reads the third window. Zero, negative
  // and too large IDs count as unavailable instead of reading outside the list.
  if (newsID < 1 || static_cast<std::size_t>(newsID) > newsActiveDates.size()) return false;
  const auto& [from, to] = newsActiveDates[static_cast<std::size_t>(newsID - 1)];
  // Compared as wall-clock times: the window's dates are local midnights.
  const DateTime local = now.WithKind(platform::ui::DateTimeKind::Unspecified);
  // Both ends belong to the window. As the end is a midnight, a window up to 10 May still holds at
  // 23:59 on 9 May and at 00:00:00 on 10 May, but not a minute later.
  return local >= from && local <= to;
}

bool GlobalUIController::ViewedNewsItem(int newsID) {
  return Contains(Account().viewedNewsIDs(), NewsIDText(newsID));
}

bool GlobalUIController::ShowNewsItem(int newsID, const std::string& textOverride) {
  // Returns true only if an alert was put up. The item is logged right after that, so a repeated
  // call for the same account stops here, whichever text was shown.
  if (!NewsItemAvailable(newsID) || ViewedNewsItem(newsID)) return false;
  ShowTextAlert(textOverride.empty() ? Shared("_NewsItem_" + NewsIDText(newsID)) : textOverride);
  Account().LogViewedNewsItem(newsID);
  return true;
}

// ---- the OrbitPro promotion ----

void GlobalUIController::ShowOrbitProPromo() {
  // Zero stands for "no showing left", so the list of showing IDs must not contain 0. The first ID
  // not yet viewed is taken in list order; with the first one logged, the next call uses the
  // second. No date window is checked for these IDs.
  int showing = 0;
  for (int id : orbitProShowings)
    if (!ViewedNewsItem(id)) {
      showing = id;
      break;
    }
  if (showing == 0) return;
  // Logged before the popup is built, so a showing is used up even when the template turns out to
  // be missing.
  Account().LogViewedNewsItem(showing);

  auto* t = platform::ui::Transform::Of(gameObject());
  GameObject* popupObject =
      platform::ui::Instantiate(OrbitProPopupPath, t->Position(), platform::ui::Quaternion::identity(), gameObject());
  if (!popupObject) {
    OVDebug::LogWarning("No promotion popup template " + OrbitProPopupPath);
    return;
  }
  orbitProPopup = popupObject;
  RectTransform::Of(popupObject)->anchoredPosition = {0, 0};
  auto* popup = popupObject->GetComponentInChildren<GenericPopupController>(true);
  if (!popup) return;

  const bool grownUp = AppStartHook::currentApp() == A::GROWNUPAPP;
  // The grown-up edition reads the plain keys and every other edition reads the "_Kids" variants,
  // so each text needs both entries.
  const std::string suffix = grownUp ? "" : "_Kids";
  const std::string header = Shared("_PromoPopup_OrbitPro_Header" + suffix);
  const std::string subheader = Shared("_PromoPopup_OrbitPro_Subheader" + suffix);
  const std::string bodyText = Shared("_PromoPopup_OrbitPro_Body" + suffix);
  const std::string button = Shared("_PromoPopup_OrbitPro_CTAButton" + suffix);
  // The subheader is set inline in the bold material at size 50, followed by an empty line and the
  // body in the popup's own style.
  const std::string body = "<font=\"" + mainFont() + "\" material=\"" + fontMaterial_Bold() + "\"><size=50>" +
                           subheader + "</size></font>\n\n" + bodyText;

  // The popup's direct label reference is preferred, with the first label under the confirm button
  // as the fallback. If neither exists, the button keeps the text it has.
  TextLabel* label = popup->confirmButtonLabel.Get();
  if (!label)
    if (platform::ui::Button* b = popup->confirmButton.Get()) label = b->GetComponentInChildren<TextLabel>(true);
  if (label) label->SetText(button);
  popup->SetPopup(header, body, false);
  // The action is sent by name to this layer's object and arrives through the handler added in
  // RegisterPopupMessages.
  popup->SetConfirmButtonAction(gameObject(), "OrbitProPromoAction");
}

void GlobalUIController::OrbitProPromoAction() {
  // Following the promotion uses up all remaining showings. After a tap on the first one, the
  // other IDs are logged too, and ShowOrbitProPromo then finds none left.
  for (int id : orbitProShowings)
    if (!ViewedNewsItem(id)) Account().LogViewedNewsItem(id);
  const std::string region = AppStartHook::currentRegion();
  // Only the region codes "DE" and "AT" lead to the German page; any other value, an empty one
  // included, gets the English page.
  platform::engine::Application::OpenURL(region == "DE" || region == "AT" ? orbitProPageGerman
                                                                          : orbitProPageEnglish);
}

// ---- the rating prompt ----

void GlobalUIController::ShowRateAppPopup() {
  // Counts every request, including those turned away by the checks below.
  ++rateAppRequests;
  IAccountSeam& account = Account();
  if (account.ratedApp()) return;
  if (Games().recommendation->IsOpen()) return;
  if (account.viewedRateAppPopup()) return;
  GlobalUIController* layer = instance;
  // Leaving here keeps the viewed flag unset, so a later request can still show the prompt once a
  // layer exists.
  if (!layer) return;
  const bool grownUp = AppStartHook::currentApp() == A::GROWNUPAPP;
  Screens().rateAppPopup->Create(grownUp ? RateAppPopupAdultsPath : RateAppPopupPath, layer->gameObject());
  // Set only after the popup was requested; from then on the check above turns further requests
  // away for as long as the account keeps the flag.
  account.SetViewedRateAppPopup(true);
}

// ---- the brush-head reminder ----

GlobalUIController::ReminderShow GlobalUIController::ReminderDecision(const DateTime& reminderDate,
                                                                      const DateTime& lastViewDate,
                                                                      const DateTime& today, int overdueViewCount) {
  // Times of day are dropped, so all comparisons are between whole days. R is the reminder date, V
  // the day of the last reminder shown and T today.
  const DateTime R = reminderDate.Date();
  const DateTime V = lastViewDate.Date();
  const DateTime T = today.Date();
  const DateTime first = R.AddDays(-45);
  // For R on 15 June the first window is 1 to 7 May. A reminder shown on 3 May makes V no longer
  // earlier than the window's start and silences the rest of it. A missed window is not made up
  // for: 10 May gives nothing.
  if (T >= first && T < first.AddDays(7) && V < first) return ReminderShow::Alert;
  const DateTime second = R.AddDays(-30);
  // The second window works alike, 16 to 22 May in the same example. A view in the first window
  // lies before 16 May, so it does not suppress this one.
  if (T >= second && T < second.AddDays(7) && V < second) return ReminderShow::Alert;
  if (T < R) return ReminderShow::None;
  // From R onwards, a last view before R means that the overdue notice has not been seen yet.
  if (V < R) return ReminderShow::Overdue;
  if (V == R) return ReminderShow::None;
  // Here V is later than R. A repeat needs more than five full days: with V on 16 June, 21 June
  // gives nothing and 22 June shows it again. ShowToothbrushReminder raises the count on each
  // overdue showing, so a count of two ends the repeats.
  if (T > V.AddDays(5) && overdueViewCount <= 1) return ReminderShow::Overdue;
  return ReminderShow::None;
}

void GlobalUIController::ToothbrushReminderCheck(SpritePtr alertIcon, SpritePtr overdueIcon,
                                                 GameObject* reminderReturnTarget,
                                                 const std::string& reminderReturnFunction) {
  IAccountSeam& account = Account();
  const ReminderShow show = ReminderDecision(account.currentReminderDate(), account.lastReminderViewDate(),
                                             DateTime::Today(), account.overdueReminderViewCount());
  // Without a showing the account is left untouched, so the view date and the count change only
  // when a reminder is put up.
  if (show == ReminderShow::None) return;
  ShowToothbrushReminder(alertIcon, overdueIcon, reminderReturnTarget, reminderReturnFunction,
                         show == ReminderShow::Overdue);
}

void GlobalUIController::ShowToothbrushReminder(SpritePtr alertIcon, SpritePtr overdueIcon,
                                                GameObject* reminderReturnTarget,
                                                const std::string& reminderReturnFunction, bool overdue) {
  IAccountSeam& account = Account();
  if (overdue) {
    // Only overdue showings are counted; the two early alerts are limited by the view date alone.
    account.SetOverdueReminderViewCount(account.overdueReminderViewCount() + 1);
    SetIconPopup(Shared("_Text_MenuMessage_ToothbrushReminder_Header_Overdue"),
                 Shared("_Text_MenuMessage_ToothbrushReminder_Overdue"), overdueIcon, true);
  } else {
    SetIconPopup(Shared("_Text_MenuMessage_ToothbrushReminder_Header_Alert"),
                 Shared("_Text_MenuMessage_ToothbrushReminder_Alert"), alertIcon, true);
  }
  if (TextLabel* label = iconCustomPopup_ConfirmLabel.Get())
    label->SetText(Shared("_Text_MenuMessage_ToothbrushReminder_ContinueButton"));
  if (GenericPopupController* popup = iconCustomPopup.Get()) {
    // The caller's function is set for both the return and the exit, so the target gets the same
    // message whichever way the popup is left.
    popup->popupReturn = reminderReturnTarget;
    popup->returnFunction = reminderReturnFunction;
    popup->exitFunction = reminderReturnFunction;
    popup->customExit = true;
    popup->popupType = GenericPopupController::Type::SINGLEACTION;
  }
  // Saved for both kinds of reminder. It becomes V in the next ReminderDecision, which keeps a
  // second check on the same day quiet.
  account.SetLastReminderViewDate(DateTime::Today());
}

// ---- the recommendation window and the first-run panel ----

void GlobalUIController::ShowRecommendation(const std::vector<float>& brushTimes,
                                            const platform::engine::Value& currentGame,
                                            const std::string& profileID, int age) {
  // An edition value is passed on as -1 and an int as the mini game's own number. Anything else
  // returns before the window is opened or the target profile changed.
  int miniGameID = 0;
  if (currentGame.TryAs<AppStartHook::AppType>())
    miniGameID = -1;
  else if (const int* id = currentGame.TryAs<int>())
    miniGameID = *id;
  else
    return;
  if (instance)
    if (GameObject* window = instance->recommendationWindow.Get()) window->SetActive(true);
  IRecommendationSystemSeam& window = *Games().recommendation;
  window.SetTargetProfile(profileID);
  window.ResetRecommendationWindow(brushTimes, age, miniGameID);
}

void GlobalUIController::ShowPulsar_FirstRun() {
  GlobalUIController* layer = instance;
  if (!layer || !layer->Pulsar_FirstRunPopup) return;
  GameObject* panel = platform::ui::Instantiate(layer->Pulsar_FirstRunPopup, layer->gameObject());
  if (!panel) return;
  FirstRunPanel = panel;
  panel->SetActive(true);
  RectTransform::Of(panel)->anchoredPosition = {0, 0};
  // The template attaches the mode selector last to its "ModeSelect" child.
  GameObject* host = panel->FindChild("ModeSelect");
  std::vector<platform::engine::Component*> components =
      host ? host->Components() : std::vector<platform::engine::Component*>{};
  // The panel is already visible at this point; leaving here also avoids calling back() on an
  // empty list, which is undefined.
  if (components.empty()) return;
  IModeSelectSeam& modes = *Screens().modeSelect;
  modes.Setup(*components.back(), IModeSelectSeam::DisplayMode::FIRSTRUN);
  modes.ShowModeSelect(*components.back(), IModeSelectSeam::DisplayMode::FIRSTRUN);
}

// The backend's answer ends here and is dropped, so neither success nor failure changes anything
// in the layer.
void GlobalUIController::AccountUpdateResult(const platform::engine::Value&) {}

// ---- settings ----

void GlobalUIController::Settings::SetAirplaneMode() {
  // The hook may be empty when no brush input has been set up, and calling an empty std::function
  // would throw.
  if (auto& activate = ShellBrushInput().ActivateAirplaneMode) activate(1);
}

// The inverse of ModeOf: the four cases of the two must be changed together, or an option would
// select a different mode than it shows. An unlisted mode falls back to 0, which is Sensitive.
int GlobalUIController::Settings::PulsarOptions::OptionIndex(Ondavi::MotorMode modeIn) {
  switch (modeIn) {
    case Ondavi::MotorMode::Massage: return 2;
    case Ondavi::MotorMode::Sensitive: return 0;
    case Ondavi::MotorMode::Power: return 1;
    case Ondavi::MotorMode::UltraSensitive: return 3;
    default: return 0;
  }
}

Ondavi::MotorMode GlobalUIController::Settings::PulsarOptions::ModeOf(int modeIn) {
  switch (modeIn) {
    case 1: return Ondavi::MotorMode::Power;
    case 2: return Ondavi::MotorMode::Massage;
    case 3: return Ondavi::MotorMode::UltraSensitive;
    default: return Ondavi::MotorMode::Sensitive;
  }
}

// Going through the option index means that a mode without an option is turned into Sensitive
// before it reaches the brush or the account.
void GlobalUIController::Settings::PulsarOptions::SetMode(Ondavi::MotorMode modeIn) { SetMode(OptionIndex(modeIn)); }

void GlobalUIController::Settings::PulsarOptions::SetMode(int modeIn) {
  const Ondavi::MotorMode mode = ModeOf(modeIn);
  if (auto& set = ShellBrushInput().SetMotorMode) set(mode, 1);
  // The stored number is the MotorMode value, not the option index, so it must be cast back and
  // not put through ModeOf. It is stored even when no brush hook is set.
  Account().SetDefaultBrushMode(static_cast<int>(mode));
}

}  // namespace app
