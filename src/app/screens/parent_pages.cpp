/*
 * Drives four separate parent menus that share a few helpers for labels, year fields and the
 * registration page. Three of them put a birth-year gate in front of their content and judge the
 * year with ParentMenuControl::YearPasses, but they differ in what the gate protects. ParentArea
 * opens its panel first and lays the gate over it, ParentControl guards two web pages, and
 * ParentsArea hides its menu until the year passes. ParentMenu has no gate here and handles
 * logging out. Where profiles are deleted or an account is logged out, local data and the account
 * object are changed together, and the screen's profile buttons or the score are brought up to
 * date afterwards.
 */
#include "app/screens/parent_pages.h"

#include "app/account/account_addresses.h"
#include "app/account/start_login.h"
#include "app/games/game_data.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/games/login_manager_script.h"
#include "app/screens/parent_menu_control.h"
#include "app/shell/colors.h"
#include "app/shell/game_language.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/localization.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/transform.h"

namespace app {

using Ondavi::ConnectionState;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::RectTransform;

namespace {

Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

void Show(GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

// An empty reference counts as not shown, the same as an inactive object.
bool Shown(const platform::engine::ObjectRef<GameObject>& g) { return g && g->ActiveSelf(); }

std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

void SetLabel(const platform::engine::ObjectRef<platform::ui::TextLabel>& label, const std::string& text) {
  if (platform::ui::TextLabel* l = label.Get()) l->SetText(text);
}

// The first four digits of a year field, written back when anything else was typed.
void KeepYearDigits(platform::ui::InputField* field) {
  if (!field) return;
  const std::string kept = gseam::TextHelpers::FormatNumberString(field->GetText(), 4);
  // Skipping the write when nothing was dropped leaves a clean field untouched and keeps a change
  // event from setting off another write.
  if (kept != field->GetText()) field->SetText(kept);
}

int YearOf(const std::string& text) { return gseam::ReadBirthYear(text); }

// Creates the registration page under the canvas and centres it.
GameObject* OpenRegistrationPage(platform::ui::Template& loginObj, GameObject* canvas) {
  // The template is passed by reference, so what is loaded here stays in the caller's field and
  // later calls skip the load.
  if (!loginObj) loginObj = platform::ui::Templates::Load(StartLogin::KidsLoginPagePath);
  GameObject* page = platform::ui::Instantiate(loginObj, canvas);
  if (!page) return nullptr;
  page->SetActive(true);
  if (RectTransform* r = RectTransform::Of(page)) r->anchoredPosition = {0, 0};
  return page;
}

// Logs the account out in memory and in the preferences, so that a deleted log-in is not
// kept alive by the account object.
void LogOutAccount() { GamesAccounts().LogOutAccount(); }

// The shell reports its language as a plain int, so the enum value is converted once for the
// comparisons below.
constexpr int kGerman = static_cast<int>(ELanguage::de);

}  // namespace

// ================= ParentArea =================

void ParentArea::Awake() {
  // The name must match the one Button_DeleteProfileConfirm hands to the account object, as the
  // answer comes back as a message with that name.
  RegisterMessage("DeleteProfileResult", [this](const Value& v) { DeleteProfileResult(v); });
  RegisterMessage("DeleteResult", [this](const Value& v) { DeleteResult(v); });
}

void ParentArea::SetFlightButton(bool usable) {
  platform::ui::Button* button = airPlaneMode_Button.Get();
  if (!button) return;
  // Usability and colour are set together, so a greyed button is also one that cannot be pressed.
  button->SetInteractable(usable);
  if (auto* image = dynamic_cast<platform::ui::Image*>(button->TargetGraphic())) {
    const Color c = ColorHelper::HexToColor(FlightModeColour);
    // The app's colour and the UI's colour are different types, hence the copy by component.
    image->color = usable ? platform::ui::Color{c.r, c.g, c.b, c.a} : platform::ui::Color::grey();
  }
}

void ParentArea::SwitchParentMenu() {
  GameObject* area = parentAreaObj.Get();
  if (!area) return;
  // Toggles, so one button both opens and closes the area. The rest of the method prepares an area
  // that has just been opened and is skipped on closing.
  area->SetActive(!area->ActiveSelf());
  if (!area->ActiveSelf()) return;
  Ondavi::OVInput* input = Input();
  const ConnectionState state = input ? input->GetConnectionState(1) : ConnectionState::None;
  // The button is usable only with an input object, a brush that is Ready or in Bootloader, and a
  // device that offers the airplane feature. The null test stands first because the last condition
  // calls through the pointer.
  SetFlightButton(input && (state == ConnectionState::Ready || state == ConnectionState::Bootloader) &&
                  input->AreFeaturesAvailable(Ondavi::DeviceFeatures::AirplaneMode, 1));
  RefreshUI();
  // The area is already active beneath at this point, so the gate has to go up in the same call.
  ShowAgeGate();
}

void ParentArea::ShowAgeGate() {
  Show(ageGate.Get(), true);
  SetLabel(ageGatePlaceholder, L("_ParentsMenu_Year"));
  SetLabel(ageGateHeader, L("_ParentsMenu_Header"));
  SetLabel(ageGateText1, L("_ParentsMenu_AgeGate_Desctription"));
  SetLabel(ageGateText2, L("_ParentsMenu_AgeGate_Subtext"));
  // Clears the year of the last visit, so that a new visitor has to type one.
  if (platform::ui::InputField* field = yearCheckField.Get()) field->SetText("");
}

void ParentArea::UpdateYearField() { KeepYearDigits(yearCheckField.Get()); }

void ParentArea::CheckAge() {
  userYear = YearOf(yearCheckField ? yearCheckField->GetText() : std::string());
  // Passing only lifts the gate, since SwitchParentMenu has already opened and filled the area
  // behind it.
  if (ParentMenuControl::YearPasses(userYear)) {
    Show(ageGate.Get(), false);
    return;
  }
  if (GameObject* gate = ageGate.Get())
    if (GameObject* box = gate->FindChild("AgeGate"))
      GamesShell().Shake(RectTransform::Of(box), {1, 0}, ParentMenuControl::ShakeDuration,
                         ParentMenuControl::ShakeSpeed, ParentMenuControl::ShakeAmplitude);
  StartCoroutine(CloseAfterFail());
}

platform::engine::Coroutine ParentArea::CloseAfterFail() {
  // The delay of 0.6 s is longer than the 0.5 s shake, so the shake can finish before gate and
  // area disappear.
  co_await platform::engine::WaitForSeconds(ParentMenuControl::FailCloseDelay);
  Show(ageGate.Get(), false);
  Show(parentAreaObj.Get(), false);
}

// Reads the texts afresh on each call, which is why it runs both on opening and after a language
// change. The delete text serves the main button and the header of the delete page.
void ParentArea::RefreshUI() {
  const std::string header = L("_ParentsMenu_Header");
  SetLabel(main_Header, header);
  SetLabel(parentAreaText, header);
  SetLabel(main_language, L("_ParentsMenu_LanguageButton"));
  SetLabel(main_airplane, L("_ParentsMenu_AirplaneButton"));
  const std::string deleteText = L("_ParentsMenu_DeleteButton");
  SetLabel(main_delete, deleteText);
  SetLabel(delete_Header, deleteText);
  SetLabel(main_logout, L("_ParentsMenu_LogoutButton"));
  SetLabel(language_English, L("_ParentMenu_Button_English"));
  SetLabel(language_German, L("_ParentMenu_Button_German"));
  SetLabel(language_Russian, L("_ParentMenu_Button_Russian"));
  // This key is looked up with GetLocalization, whereas the other labels here use the common
  // texts.
  SetLabel(language_Header, GamesShell().GetLocalization("_LANGUAGE"));
}

void ParentArea::Button_Language() {
  if (GameObject* page = languageObj.Get()) page->SetActive(!page->ActiveSelf());
  RefreshUI();
}

// Maps a button index to the game's language number, which is one higher: 0 gives 1, 1 gives 2 and
// 4 gives 5. Any other index returns before anything is set or redrawn.
void ParentArea::SwitchLanguage(int index) {
  int language = 0;
  switch (index) {
    case 0:
      language = 1;
      break;
    case 1:
      language = 2;
      break;
    case 4:
      language = 5;
      break;
    default:
      return;
  }
  if (GAMELANGUAGE* games = GAMELANGUAGE::instance)
    games->SetLanguage(language);
  else
    Ondavi::OVDebug::LogWarning("Parent area: no game language to set");
  // Runs even when there was no game language to set, so the labels match whatever language is
  // current.
  RefreshUI();
}

void ParentArea::Button_Airplanemode() {
  if (GameObject* popup = popupObj.Get()) popup->SetActive(!popup->ActiveSelf());
  // One sentence each from three keys, joined with spaces. The text is set whether the toggle
  // opened or closed the popup.
  SetLabel(popupText, L("_AIRPLANEMODE1") + " " + L("_AIRPLANEMODE2") + " " + L("_AIRPLANEMODE3"));
}

void ParentArea::Button_AirplaneModeConfrim() {
  if (Ondavi::OVInput* input = Input()) input->ActivateAirplaneMode(1);
  // Disabled straight after the request, so it cannot be sent twice from this button. The next
  // opening of the area works out the state again.
  SetFlightButton(false);
  // The question popup gives way to a second one with the follow-up text, which
  // Button_AirplaneModeConfrim2 closes.
  Show(popupObj.Get(), false);
  Show(popupObj2.Get(), true);
  SetLabel(popupText2, L("_AIRPLANEMODE4"));
}

void ParentArea::Button_AirplaneModeConfrim2() { Show(popupObj2.Get(), false); }

// Toggles the delete page and, on opening, matches its fixed rows to the stored profiles. With two
// profiles, rows 0 and 1 are looked up and the remaining rows are hidden.
void ParentArea::Button_Delete() {
  GameObject* page = deleteObj.Get();
  if (!page) return;
  page->SetActive(!page->ActiveSelf());
  if (!page->ActiveSelf()) return;
  GAMEDATA* store = GAMEDATA::instance;
  for (int i = 0; i < Rows; ++i) {
    const BrusherProfile* profile =
        store && i < static_cast<int>(store->PROFILE.size()) ? &store->PROFILE[i] : nullptr;
    // Covers both a slot beyond the end of the list and a slot whose profile is not alive. Hidden
    // rows keep their old label text.
    const bool alive = profile && profile->Alive;
    Show(profileObj[i].Get(), alive);
    if (alive) SetLabel(profileName[i], profile->displayName());
  }
}

void ParentArea::Button_DeleteProfile() {
  Show(deleteConfirm.Get(), true);
  SetLabel(delete_Confirm_Text, L("_ParentsMenu_ConfirmDelete"));
}

void ParentArea::Button_DeleteProfileConfirm(int index) {
  // Index 0 confirms; any other index cancels and leaves the toggles as they are.
  if (index != 0) {
    Show(deleteConfirm.Get(), false);
    return;
  }
  // All selected rows are counted before the first request goes out. If the count grew inside the
  // loop below, a quick first answer could bring it from 1 to 0 and close the pages while other
  // requests were still to come.
  activeDeleteCounter = 0;
  for (const auto& toggle : delete_Toggle)
    if (toggle && toggle->IsOn()) ++activeDeleteCounter;
  GamesAccountSeam& accounts = GamesAccounts();
  for (int i = 0; i < Rows; ++i) {
    platform::ui::Toggle* toggle = delete_Toggle[i].Get();
    if (!toggle || !toggle->IsOn()) continue;
    if (GAMEDATA* store = GAMEDATA::instance) store->DeleteByIndex(i);
    // Switched off as it is handled, so the row is not still selected when the page is opened
    // again.
    toggle->SetIsOn(false);
    // The name is read from the row's label because the stored profile at this index has just been
    // deleted.
    const std::string name = profileName[i] ? profileName[i]->GetText() : std::string();
    accounts.DeleteProfile(accounts.user_id(), name, gameObject(), "DeleteProfileResult");
  }
}

void ParentArea::DeleteProfileResult(const Value&) {
  // Every answer, failed or not, counts towards closing.
  --activeDeleteCounter;
  // With two deletions, the first answer lowers the count to 1 and stops here; the second brings
  // it to 0 and goes on to fetch the score and close the pages once.
  if (activeDeleteCounter > 0) return;
  GamesAccounts().GetScore();
  Show(deleteConfirm.Get(), false);
  Show(deleteObj.Get(), false);
  Show(parentAreaObj.Get(), false);
}

void ParentArea::Button_Logout() {
  // 1.
  if (GAMEDATA* store = GAMEDATA::instance) {
    // Bounded by both the list and the number of rows, and slots that are not alive are skipped.
    for (int i = 0; i < static_cast<int>(store->PROFILE.size()) && i < Rows; ++i)
      if (store->PROFILE[i].Alive) store->DeleteByIndex(i);
    store->SAVE();
  }
  // 2.
  InitRegitstMenu();
  // 3. The whole log-in goes, in memory too.
  LogOutAccount();
  // 4.
  Show(parentAreaObj.Get(), false);
  // Wipes all preferences, not just the log-in. It follows the save and the account log-out, so
  // anything those steps left in the preferences goes as well.
  platform::engine::PlayerPrefs::DeleteAll();
  // Comes after the profiles are deleted, so the buttons are redrawn from the emptied store.
  if (LoginManagerScript* screen = loginM.Get()) screen->UpdateProfileButtons();
}

void ParentArea::InitRegitstMenu() { loginPage = OpenRegistrationPage(loginObj, targetCanvas.Get()); }

void ParentArea::DeleteResult(const Value& result) {
  std::string text;
  bool failed = false;
  if (const int* code = result.TryAs<int>()) {
    text = std::to_string(*code);
    failed = *code != 1;
  } else if (const auto* s = result.TryAs<std::string>()) {
    text = *s;
  }
  Ondavi::OVDebug::LogError(std::string(failed ? "fail\t " : "success\t ") + text);
}

// ================= ParentControl =================

void ParentControl::openAgeGate(int index) {
  // Remembers which page was asked for, as CheckAge runs later and takes no argument: 0 stands for
  // the terms, anything else for the privacy page.
  ageGateIndex = index;
  if (GameObject* gate = ageGate.Get()) gate->SetActive(true);
}

void ParentControl::CheckAge() {
  // Four characters that are not a number count as no year (9999), as fewer characters do.
  userYear = YearOf(birthYear ? birthYear->GetText() : std::string());
  // The value 9999 fails without a special case, because no present year reaches 9999 + 18.
  if (ParentMenuControl::YearPasses(userYear)) {
    if (ageGateIndex != 0)
      OpenPrivacyLink();
    else
      OpenTCLink();
  }
  // Closes on a pass and on a failure alike, so a wrong year gets no second try without opening
  // the gate again.
  CloseAgeGate();
}

void ParentControl::OpenTCLink() {
  // The page is chosen by a single flag: true for German, false for all other languages.
  platform::engine::Application::OpenURL(AccountAddresses::TermsPage(GamesShell().currentLanguage() == kGerman));
}

void ParentControl::OpenPrivacyLink() {
  platform::engine::Application::OpenURL(
      AccountAddresses::PrivacyPage(GamesShell().currentLanguage() == kGerman));
}

void ParentControl::CloseAgeGate() {
  if (GameObject* gate = ageGate.Get()) gate->SetActive(false);
}

// ================= ParentMenu =================

void ParentMenu::Logout() {
  platform::engine::PlayerPrefs::DeleteAll();
  // The account object forgets the log-in too, or it would stay logged in with the old e-mail.
  LogOutAccount();
  // Works on references into the list, so each named profile is overwritten in place with a blank
  // one and the number of slots stays the same.
  if (GAMEDATA* store = GAMEDATA::instance)
    for (BrusherProfile& profile : store->PROFILE)
      if (!profile.displayName().empty()) profile = BrusherProfile();
  // Has to follow the blanking of the profiles, or the buttons would still show the old ones.
  if (LoginManagerScript* screen = loginM.Get()) screen->UpdateProfileButtons();
  InitRegist();
}

// If the page cannot be created, loginPage becomes empty.
void ParentMenu::InitRegist() { loginPage = OpenRegistrationPage(loginObj, targetCanvas.Get()); }

// ================= ParentsArea =================

void ParentsArea::userPanel::selectProfile(bool selected) {
  if (selected) {
    if (auto* l = nameLabel.Get()) l->color = platform::ui::Color::black();
    if (auto* l = scoreLabel.Get()) l->color = platform::ui::Color::black();
  }
  if (GameObject* mark = checkMark.Get()) mark->SetActive(selected);
}

void ParentsArea::Awake() {
  // The log-out popup answers with this message name, so it must match the one passed in
  // ShowAlertPopup.
  RegisterMessage("ConfirmLogout", [this](const Value& v) { ConfirmLogout(v); });
}

void ParentsArea::Start() {
  // Binds the rows by name: row 0 to "UserArea0", row 1 to "UserArea1" and so on. A row without a
  // panel keeps its index but gets no labels or check mark, and the remaining rows are still
  // bound.
  if (GameObject* window = deleteUserWindow.Get())
    for (int i = 0; i < static_cast<int>(profileRow.size()); ++i) {
      userPanel& row = profileRow[i];
      row.index = i;
      GameObject* panel = window->FindChild("UserArea" + std::to_string(i));
      row.panel = panel;
      if (!panel) continue;
      if (GameObject* name = panel->FindChild("Name")) row.nameLabel = name->GetComponent<TextLabel>();
      if (GameObject* score = panel->FindChild("Score")) row.scoreLabel = score->GetComponent<TextLabel>();
      // The slash makes this a path, to the child "Checkmark" inside the child "Select".
      row.checkMark = panel->FindChild("Select/Checkmark");
    }
  // Stands outside the window test, so the placeholder is found even when there is no delete
  // window.
  if (platform::ui::InputField* field = yearCheckFieldRich.Get())
    if (GameObject* ph = field->gameObject()->FindChild("Placeholder"))
      ageGatePlaceholder = ph->GetComponent<TextLabel>();
}

void ParentsArea::ShowAgeGate() {
  Show(ageGate.Get(), true);
  if (parentsMenuPopup) Show(parentsMenuPopup->gameObject(), false);
  // Hiding the menu here matters for a wrong year, since CloseParentsMenu acts only while the menu
  // is not shown.
  Show(parentsMenu.Get(), false);
  SetLabel(ageGatePlaceholder, L("_ParentsMenu_Year"));
  SetLabel(ageGateHeader, L("_ParentsMenu_Header"));
  SetLabel(ageGateText1, L("_ParentsMenu_AgeGate_Desctription"));
  SetLabel(ageGateText2, L("_ParentsMenu_AgeGate_Subtext"));
  if (platform::ui::InputField* field = yearCheckFieldRich.Get()) field->SetText("");
}

void ParentsArea::UpdateYearField() { KeepYearDigits(yearCheckFieldRich.Get()); }

void ParentsArea::CheckAge() {
  userYear = YearOf(yearCheckFieldRich ? yearCheckFieldRich->GetText() : std::string());
  // A pass swaps the gate for the menu. A failure shuts the whole object at once, with no shake or
  // delay.
  if (ParentMenuControl::YearPasses(userYear))
    ShowParentsMenu();
  else
    CloseParentsMenu();
}

void ParentsArea::ShowParentsMenu() {
  // Starts from a known state: gate, popup and delete window are hidden before the menu appears,
  // whatever was open before.
  Show(ageGate.Get(), false);
  if (parentsMenuPopup) Show(parentsMenuPopup->gameObject(), false);
  Show(deleteUserWindow.Get(), false);
  Show(parentsMenu.Get(), true);
  SetLabel(parentsMenuHeader, L("_ParentsMenu_Header"));
  auto label = [](const Ref<Button>& button, const std::string& key) {
    if (Button* b = button.Get())
      if (auto* text = b->GetComponentInChildren<TextLabel>(true)) text->SetText(L(key));
  };
  label(logoutButton, "_ParentsMenu_LogoutButton");
  label(deleteButton, "_ParentsMenu_DeleteButton");
  label(privacyButton, "_ParentsMenu_PrivacyButton");
  label(languageButton, "_ParentsMenu_LanguageButton");
  label(updateButton, "_ParentsMenu_BootloaderButton");
  label(airplaneButton, "_ParentsMenu_AirplaneButton");
}

void ParentsArea::CloseParentsMenu() {
  // Deactivates this object itself and not just a panel. If the menu is already open the call does
  // nothing, so a late failed check cannot close it.
  if (!Shown(parentsMenu)) gameObject()->SetActive(false);
}

void ParentsArea::ShowAlertPopup(PopupType type) {
  GenericPopupController* popup = parentsMenuPopup.Get();
  if (!popup) return;
  // Activated before its text and actions are set. Without a popup object the method has already
  // returned, so no question is asked and no action follows.
  popup->gameObject()->SetActive(true);
  switch (type) {
    case PopupType::DELETE:
      popup->SetPopup(L("_ParentsMenu_ConfirmDelete"), false);
      popup->SetPopupDualAction(gameObject(), "ConfirmDelete", false);
      break;
    case PopupType::LOGOUT:
      popup->SetPopup(L("_ParentsMenu_ConfirmLogout"), false);
      // Names this object as the receiver, so the user's choice comes back here as a message and
      // nothing is logged out in this method.
      popup->SetPopupDualAction(gameObject(), "ConfirmLogout", false);
      break;
    default:
      break;
  }
}

void ParentsArea::Button_LinkToTerms() {
  const int language = GamesShell().currentLanguage();
  // German and French share one page and English has the other. In any other language no page is
  // opened.
  if (language == static_cast<int>(ELanguage::de) || language == static_cast<int>(ELanguage::fr))
    platform::engine::Application::OpenURL(AccountAddresses::PartnerPrivacyPage(true));
  else if (language == static_cast<int>(ELanguage::en))
    platform::engine::Application::OpenURL(AccountAddresses::PartnerPrivacyPage(false));
}

}  // namespace app
