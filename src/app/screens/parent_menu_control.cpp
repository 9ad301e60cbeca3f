/*
 * Runs the parent area from a locked button to an open settings menu. A press on the area button
 * opens the gate, CheckAge judges the typed year, and only a pass leads on to ShowParentsMenu; a
 * wrong year shakes the box and starts a delayed close. The handle of that pending close is shared
 * by the gate's methods, which must stop it before they show anything it would hide. While the
 * area is open, Update polls player 1's connection and battery and redraws the connect button. The
 * hosted settings menu talks back through the messages registered in Awake.
 */
#include "app/screens/parent_menu_control.h"

#include <atomic>
#include <memory>

#include "app/games/games_shell_seam.h"
#include "app/games/scanning_animation.h"
#include "app/screens/settings_menu.h"
#include "app/account/start_login.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_input.h"
#include "platform/ui/transform.h"

namespace app {

using Ondavi::BatteryLevel;
using Ondavi::ConnectionState;
using platform::engine::GameObject;
using platform::ui::RectTransform;

namespace {

Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

// Without an input object the state reads as None, which the button code treats like any other
// disconnected state.
ConnectionState PlayerOneState() {
  Ondavi::OVInput* input = Input();
  return input ? input->GetConnectionState(1) : ConnectionState::None;
}

void Show(GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

}  // namespace

// ---- lifecycle ----

void ParentMenuControl::Awake() {
  // The hosted menu reaches these by name. A SetHeader value that is not a string is ignored and
  // the old header stays.
  RegisterMessage("SetHeader", [this](const platform::engine::Value& v) {
    if (const auto* text = v.TryAs<std::string>()) SetHeader(*text);
  });
  RegisterMessage("ReturnToMain", [this](const platform::engine::Value&) { ReturnToMain(); });
  RegisterMessage("OpenSubMenu", [this](const platform::engine::Value&) { OpenSubMenu(); });
  RegisterMessage("SwitchParentMenu", [this](const platform::engine::Value&) { SwitchParentMenu(); });
}

void ParentMenuControl::Start() { Setup(); }

void ParentMenuControl::Update() {
  platform::ui::InputField* field = yearCheckFieldRich.Get();
  // Refreshed even while the area is closed, because that is when the gate and its year field are
  // in use. The button below needs updating only when it can be seen.
  yearFieldFocused_->store(field && field->IsFocused());
  if (AreaOpen()) UpdateOVBUtton();
}

void ParentMenuControl::Setup() {
  // 1. The year field's keyboard does not count as the app losing focus.
  if (Ondavi::OVInput* input = Input())
    if (platform::ui::InputField* field = yearCheckFieldRich.Get()) {
      Ondavi::OVRichTextInputField registered;
      // Registers the field with a callback that holds the shared flag and not this object, so the
      // callback stays valid even if it outlives the control.
      registered.field = platform::engine::ObjectRef<platform::engine::Component>(field);
      // The device layer may ask from any thread; Update refreshes the flag it reads.
      auto focused = yearFieldFocused_;
      registered.isFocused = [focused] { return focused->load(); };
      input->RegisterInputField(registered);
    }

  // 2. The settings menu, created once and reused at every opening.
  if (settingsMenuTemplate) {
    // Runs once, from Start. If the template or the instance is missing, parentSettings stays
    // empty and the area still opens, just without a menu.
    GameObject* menuObject = platform::ui::Instantiate(settingsMenuTemplate, settingsMenuContainer.Get());
    if (menuObject) {
      if (RectTransform* r = RectTransform::Of(menuObject)) {
        r->Stretch();
        r->SetLocalRotation({});
      }
      parentSettings = menuObject->GetComponent<SettingsMenu>();
    }
  }
  if (!parentSettings) Ondavi::OVDebug::LogWarning("Parent area: no settings menu to host");

  // 3. The connect button's scanning dots and its first image.
  if (platform::ui::Button* button = connectButton.Get())
    if (GameObject* dots = button->gameObject()->FindChild("ScanningAnimation"))
      buttonScanAnim = dots->GetComponent<ScanningAnimation>();
  // Sets the picture and resets the remembered level together, so the first real battery level
  // counts as a change.
  ShowDisconnected();

  // 4.
  Show(parentAreaObj.Get(), false);
  if (platform::ui::InputField* field = yearCheckFieldRich.Get())
    field->contentType = platform::ui::InputField::ContentType::IntegerNumber;
}

bool ParentMenuControl::AreaOpen() const {
  GameObject* area = parentAreaObj.Get();
  return area && area->ActiveSelf();
}

// ---- opening ----

void ParentMenuControl::ShowParentsMenu() {
  // The panel is shown before its menu is opened. ReturnToMain comes last, so that the main header
  // and the close button win over anything the menu sent while opening.
  Show(parentAreaObj.Get(), true);
  if (SettingsMenu* menu = parentSettings.Get()) menu->ShowSettingsMenu(gameObject(), profileNamesList);
  ReturnToMain();
}

void ParentMenuControl::SetHeader(const std::string& text) {
  if (platform::ui::TextLabel* header = main_HeaderRich.Get()) header->SetText(text);
}

void ParentMenuControl::ReturnToMain() {
  SetHeader(L("_SettingsPage_Header"));
  if (platform::ui::Button* b = returnToParentMainButton.Get()) Show(b->gameObject(), true);
}

// A sub-menu hides the area's close button, and ReturnToMain brings it back.
void ParentMenuControl::OpenSubMenu() {
  if (platform::ui::Button* b = returnToParentMainButton.Get()) Show(b->gameObject(), false);
}

void ParentMenuControl::SwitchParentMenu() {
  // A closed area never opens directly from here. The gate is shown, and CheckAge decides whether
  // the area follows.
  if (!AreaOpen()) {
    GamesShell().PlayUIButtonSound(true);
    ShowAgeGate();
    return;
  }
  GamesShell().PlayUIButtonSound(false);
  Show(parentAreaObj.Get(), false);
  // On the carousel the mode text is told to update once the area has closed. The manager is
  // looked up by name, and nothing is sent if it is absent.
  if (GamesShell().currentApp() == gseam::AppType::CAROUSEL)
    if (GameObject* manager = GameObject::Find("UIManager")) manager->SendMessage("UpdateModeSelectText");
}

// ---- the birth-year gate ----

void ParentMenuControl::ShowAgeGate() {
  // A wrong year's pending close must not hide the gate that opens now.
  if (failClose_.IsRunning()) StopCoroutine(failClose_);
  failClose_ = {};
  Show(ageGate.Get(), true);
  if (auto* t = ageGatePlaceholderRich.Get()) t->SetText(L("_ParentsMenu_Year"));
  if (auto* t = ageGateHeaderRich.Get()) t->SetText(L("_SettingsPage_Header"));
  if (auto* t = ageGateText1Rich.Get()) t->SetText(L("_ParentsMenu_AgeGate_Desctription"));
  if (auto* t = ageGateText2Rich.Get()) t->SetText(L("_ParentsMenu_AgeGate_Subtext"));
  if (platform::ui::InputField* field = yearCheckFieldRich.Get()) field->SetText("");
}

void ParentMenuControl::UpdateYearField() {
  platform::ui::InputField* field = yearCheckFieldRich.Get();
  if (!field) return;
  const std::string kept = gseam::TextHelpers::FormatNumberString(field->GetText(), 4);
  // Written back only when something was dropped: "19a85" becomes "1985", while "1985" is left
  // alone. The comparison also ends the chain if setting the text raises the change event again.
  if (kept != field->GetText()) field->SetText(kept);
}

bool ParentMenuControl::YearPasses(int year) {
  gseam::MorventDate now;
  now.SetDateTimeNow();
  // In 2024 the years 1874 to 2006 pass: 2006 + 18 is 2024, and 1874 is 2024 - 150. 2007 fails the
  // first test and 1873 the second. Only the year is compared, so someone whose 18th birthday is
  // later this year passes.
  return now.Year >= year + 18 && year >= now.Year - 150;
}

void ParentMenuControl::CheckAge() {
  platform::ui::InputField* field = yearCheckFieldRich.Get();
  userYear = gseam::ReadBirthYear(field ? field->GetText() : std::string());
  if (YearPasses(userYear)) {
    // A correct year typed within 0.6 s of a wrong one must cancel the pending close, or it would
    // shut the area that opens here.
    if (failClose_.IsRunning()) StopCoroutine(failClose_);
    failClose_ = {};
    Show(ageGate.Get(), false);
    ShowParentsMenu();
    return;
  }
  if (GameObject* gate = ageGate.Get())
    if (GameObject* box = gate->FindChild("AgeGate"))
      GamesShell().Shake(RectTransform::Of(box), {1, 0}, ShakeDuration, ShakeSpeed, ShakeAmplitude);
  // A second wrong year during the wait shakes the box again but does not restart the timer, so
  // the gate closes 0.6 s after the first one.
  if (!failClose_.IsRunning()) failClose_ = StartCoroutine(CloseAfterFail());
}

platform::engine::Coroutine ParentMenuControl::CloseAfterFail() {
  co_await platform::engine::WaitForSeconds(FailCloseDelay);
  // The handle is cleared before the objects are hidden, so the next wrong year can start a new
  // wait.
  failClose_ = {};
  Show(ageGate.Get(), false);
  Show(parentAreaObj.Get(), false);
}

// ---- the connect button ----

void ParentMenuControl::SetButtonImage(const std::string& sprite) {
  if (platform::ui::Button* button = connectButton.Get())
    if (auto* image = dynamic_cast<platform::ui::Image*>(button->TargetGraphic()))
      image->SetSprite(std::string_view(sprite));
}

void ParentMenuControl::ShowDisconnected() {
  SetButtonImage(disconnected);
  currentBatteryLv = BatteryLevel::None;
}

// Called on each frame while the area is open, so each branch has to bear repeating.
void ParentMenuControl::UpdateOVBUtton() {
  ScanningAnimation* dots = buttonScanAnim.Get();
  switch (PlayerOneState()) {
    case ConnectionState::Scanning:
    case ConnectionState::Connecting:
      ShowDisconnected();
      if (dots) {
        dots->gameObject()->SetActive(true);
        dots->PlayScan();
      }
      // Returns instead of breaking, because the code after the switch would stop the animation
      // just started.
      return;
    case ConnectionState::Connected:
    case ConnectionState::Ready: {
      Ondavi::OVInput* input = Input();
      // Cheap to repeat, since SetBatteryLevel returns at once for an unchanged level.
      SetBatteryLevel(input ? input->GetBatteryLevel(1) : BatteryLevel::None);
      break;
    }
    default:
      ShowDisconnected();
      break;
  }
  if (dots && dots->gameObject()->ActiveSelf()) dots->StopScan();
}

void ParentMenuControl::SetBatteryLevel(BatteryLevel level) {
  // ShowDisconnected sets the remembered level to None. A brush that goes from Low through
  // scanning back to Low therefore still gets its battery picture again.
  if (level == currentBatteryLv) return;
  currentBatteryLv = level;
  switch (level) {
    case BatteryLevel::Low:
      SetButtonImage(lowB);
      break;
    case BatteryLevel::Good:
      SetButtonImage(goodB);
      break;
    case BatteryLevel::High:
      SetButtonImage(highB);
      break;
    default:
      SetButtonImage(disconnected);
      break;
  }
}

void ParentMenuControl::OVButtonAction() {
  Ondavi::OVInput* input = Input();
  const ConnectionState state = PlayerOneState();
  auto manager = Ondavi::OVCore::BluetoothManager;
  // Presses are dropped while a scan runs or before the Bluetooth interface has reached
  // Initialised. Connecting is not blocked, so a press then still reaches the toggle.
  if (!input || state == ConnectionState::Scanning || !manager ||
      manager->InterfaceState() < Ondavi::BLEInterfaceState::Initialised)
    return;
  GamesShell().PlayUIButtonSound(true);
  // A brush in one of these states is about to be dropped, so the picture changes now and does not
  // wait for the next state.
  if (state == ConnectionState::Connected || state == ConnectionState::Ready ||
      state == ConnectionState::Bootloader)
    ShowDisconnected();
  input->ToggleOndavi(1);
}

// ---- the registration page ----

void ParentMenuControl::InitRegitstMenu() {
  if (!loginObj) loginObj = platform::ui::Templates::Load(StartLogin::KidsLoginPagePath);
  GameObject* page = platform::ui::Instantiate(loginObj, targetCanvas.Get());
  // Stored before the null test, so after a failed creation loginPage is empty and does not point
  // to an earlier page.
  loginPage = page;
  if (!page) return;
  page->SetActive(true);
  if (RectTransform* r = RectTransform::Of(page)) r->anchoredPosition = {0, 0};
}

// ---- the seam ----

platform::engine::Component* ParentAreaSeam::PlaceParentArea(GameObject* parent) {
  GameObject* area = platform::ui::Instantiate(ParentMenuControl::TemplatePath, parent);
  // The caller gets the control as a plain component, or null if the template could not be
  // instantiated.
  return area ? area->GetComponent<ParentMenuControl>() : nullptr;
}

}  // namespace app
