/*
 * Lays out and refreshes the connect, disconnect and play buttons for one or two players. Setup
 * has to run first: it fills the per-player arrays and gives the buttons the numbered names from
 * which a tap's player is read back. Taps go from ButtonAction_ToggleConnection through
 * BrushButtonAction to OVInput, while UpdateOndaviButtons and SetBatteryLevel bring the brush's
 * state back to the screen. Attempt counts, scanning flags and popups are shared through
 * OVConnectUI::instance. Arrays here count players from 0, the device layer counts them from 1.
 */
#include "app/screens/ov_menu_buttons.h"

#include <charconv>

#include "app/games/games_account_seam.h"
#include "app/shell/colors.h"
#include "app/screens/ov_connect_ui.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_device_info.h"
#include "device/sensing/ov_input.h"
#include "platform/text/text.h"
#include "platform/ui/templates.h"

namespace app {

using Ondavi::BatteryLevel;
using Ondavi::ConnectionState;
using platform::engine::GameObject;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using PopupType = OVConnectUI::PopupType;

namespace {

using AppType = gseam::AppType;

Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

// player is 1-based. Without an input object the answer is None, so a comparison with Ready simply
// fails.
ConnectionState StateOf(int player) {
  auto* input = Input();
  return input ? input->GetConnectionState(player) : ConnectionState::None;
}

GameObject* ObjectOf(const platform::engine::Component* c) { return c ? c->gameObject() : nullptr; }

// Null when the button is missing or its target graphic is not an Image; callers have to test the
// result.
platform::ui::Image* ImageOf(platform::ui::Button* b) {
  return b ? dynamic_cast<platform::ui::Image*>(b->TargetGraphic()) : nullptr;
}

platform::ui::Color Ui(const Color& c) { return {c.r, c.g, c.b, c.a}; }

// Puts both anchors on one point, so sizeDelta is the rectangle's own size and not a difference to
// its parent. The pivot stays as it was.
void Place(RectTransform* r, Vector2 anchor, Vector2 size, Vector2 position) {
  if (!r) return;
  r->anchorMin = r->anchorMax = anchor;
  r->sizeDelta = size;
  r->anchoredPosition = position;
}

void Copy(RectTransform* to, const RectTransform* from) {
  if (!to || !from) return;
  to->anchorMin = from->anchorMin;
  to->anchorMax = from->anchorMax;
  to->pivot = from->pivot;
  to->sizeDelta = from->sizeDelta;
  to->anchoredPosition = from->anchoredPosition;
}

}  // namespace

// Tests the length of the prefix, not its text: "DisConnButton_1" has 15 characters, so the one
// after the first 14 is parsed and gives 1.
std::optional<int> OVUI_MenuButtons::PlayerOfButton(const GameObject* button) {
  if (!button) return std::nullopt;
  const std::string& name = button->Name();
  constexpr std::size_t kPrefix = 14;  // "ConnectButton_" and "DisConnButton_"
  if (name.size() <= kPrefix) return std::nullopt;
  int index = 0;
  const char* first = name.data() + kPrefix;
  const char* last = name.data() + name.size();
  auto [end, ec] = std::from_chars(first, last, index);
  // The number must reach the end of the name; "ConnectButton_1x" stops at the x and is rejected.
  if (ec != std::errc() || end != last) return std::nullopt;
  // Only the two players' buttons exist; any other number is a foreign name.
  if (index < 0 || index > 1) return std::nullopt;
  return index;
}

void OVUI_MenuButtons::ShowObject(GameObject* target, bool show) {
  // SetActive is called only when the visible state differs, so UpdateContinueButton can call this
  // on every frame without setting the same state again.
  if (target && target->ActiveInHierarchy() != show) target->SetActive(show);
}

platform::ui::TextLabel* OVUI_MenuButtons::NameLabel(int player) const {
  return player == 0 ? ondaviNameLabel.Get() : ondaviNameLabel2.Get();
}

// Runs once; a second pass would instantiate the second player's buttons again. The order matters:
// the copies must exist before the loop names and sizes them, and the switch on the edition comes
// last because it overrides positions set earlier.
void OVUI_MenuButtons::Setup() {
  if (setupComplete) return;
  GamesShellSeam& shell = GamesShell();
  const AppType app = shell.currentApp();
  const bool single = shell.isSinglePlayer();
  const int players = single ? 1 : 2;
  const bool superwide = shell.deviceAspect() == gseam::AspectType::SUPERWIDE;

  // 1.
  pButton = playButton;
  cButton[0] = connectButton;
  dButton[0] = disconnectButton;
  if (!single) {
    for (auto [source, copy] : {std::pair{&cButton[0], &cButton[1]}, std::pair{&dButton[0], &dButton[1]}}) {
      if (GameObject* made = platform::ui::Instantiate(ObjectOf(source->Get()), gameObject()))
        *copy = made->GetComponent<platform::ui::Button>();
    }
    // The name label is looked up inside the copied disconnect button by the original label's
    // name, since the copy carries a child of the same name.
    if (auto* label = ondaviNameLabel.Get(); label && dButton[1].Get())
      if (GameObject* found = dButton[1]->gameObject()->FindChild(label->gameObject()->Name()))
        ondaviNameLabel2 = found->GetComponent<platform::ui::TextLabel>();
  }
  // 2.
  ShowObject(ObjectOf(pButton.Get()), false);
  usingManualConnection = {false, false};
  // 3.
  if (auto* r = RectTransform::Of(gameObject())) {
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    if (app != AppType::ONDAVIAPP) r->sizeDelta = {0, 0};
    r->anchoredPosition = {0, 0};
  }
  // 4.
  for (int i = 0; i < players; ++i) {
    platform::ui::Button* c = cButton[i].Get();
    platform::ui::Button* d = dButton[i].Get();
    // A player lacking either button is skipped, which leaves the meter and animation references
    // empty; their users check for that.
    if (!c || !d) continue;
    // PlayerOfButton depends on these names. Without them a copy could not be told apart, and its
    // taps would fall back to player 1.
    c->gameObject()->SetName(ConnectButtonPrefix + std::to_string(i));
    d->gameObject()->SetName(DisconnectButtonPrefix + std::to_string(i));
    RectTransform* cr = RectTransform::Of(c->gameObject());
    cr->anchorMin = cr->anchorMax = {0.5f, 1};
    if (GameObject* meter = d->gameObject()->FindChild("BatteryLevel")) {
      batteryMetre[i] = meter->GetComponent<platform::ui::Image>();
      // The meter is visible in GROWNUPAPP alone, the one edition in which SetBatteryLevel fills
      // it.
      ShowObject(meter, app == AppType::GROWNUPAPP);
    }
    if (GameObject* anim = c->gameObject()->FindChild("ScanningAnimation")) {
      buttonScanAnim[i] = anim;
      if (app == AppType::CAROUSEL) {
        const float s = superwide ? 0.85f : 1.0f;
        if (auto* ar = RectTransform::Of(anim)) ar->SetLocalScale({s, s, 1});
      }
    }
    if (app == AppType::CAROUSEL && !single) {
      cr->pivot = {0.5f, 0.5f};
      cr->sizeDelta = {180, 180};
      // Takes over size, anchors and pivot only for good; the position copied here is replaced for
      // both buttons in the CAROUSEL case below.
      Copy(RectTransform::Of(d->gameObject()), cr);
    }
  }
  // 5.
  RectTransform* play = RectTransform::Of(ObjectOf(pButton.Get()));
  RectTransform* c0 = RectTransform::Of(ObjectOf(cButton[0].Get()));
  RectTransform* d0 = RectTransform::Of(ObjectOf(dButton[0].Get()));
  auto styleLabel = [](platform::ui::TextLabel* label) {
    if (!label) return;
    ShowObject(label->gameObject(), true);
    label->color = platform::ui::Color::white();
    label->fontStyle = platform::ui::FontStyle::Bold;
  };
  switch (app) {
    case AppType::CAROUSEL: {
      styleLabel(ondaviNameLabel.Get());
      const float side = superwide ? 180.0f : 220.0f;
      Place(play, {0.5f, 1}, {side, side}, {0, -165});
      if (single) {
        if (c0 && play) {
          // Size and position are enough here: the loop has already anchored the connect button at
          // {0.5, 1}, the same point Place has just given the play button. The two therefore cover
          // the same spot.
          c0->sizeDelta = play->sizeDelta;
          c0->anchoredPosition = play->anchoredPosition;
        }
        if (d0) {
          // Anchor and pivot are the same corner, so the offset is the distance between the
          // button's corner and its parent's.
          d0->anchorMin = d0->anchorMax = d0->pivot = {1, 1};
          d0->sizeDelta = {180, 180};
          d0->anchoredPosition = {-100, -80};
        }
      } else {
        styleLabel(ondaviNameLabel2.Get());
        for (int i = 0; i < 2; ++i) {
          const Vector2 at{i == 0 ? -350.0f : 350.0f, -165};
          if (auto* r = RectTransform::Of(ObjectOf(cButton[i].Get()))) r->anchoredPosition = at;
          if (auto* r = RectTransform::Of(ObjectOf(dButton[i].Get()))) r->anchoredPosition = at;
        }
      }
      break;
    }
    case AppType::ONDAVIAPP:
    case AppType::GROWNUPAPP: {
      ShowObject(ObjectOf(pButton.Get()), false);
      if (auto* label = ondaviNameLabel.Get()) ShowObject(label->gameObject(), true);
      if (auto* r = RectTransform::Of(gameObject())) {
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 1};
        r->sizeDelta = {0, 0};
        r->anchoredPosition = {0, 0};
      }
      Place(c0, {1, 1}, {135, 135}, {-115, -115});
      Copy(d0, c0);
      if (d0 && c0) d0->pivot = c0->pivot;
      // Replaces the template's colours. They reach the screen through the battery meter, which
      // SetBatteryLevel paints in GROWNUPAPP.
      lowBatteryColor = Ui(CorporateColors::RebrandColours::pink);
      midBatteryColor = Ui(ColorHelper::HexToColor("fcda7b"));
      highBatteryColor = Ui(CorporateColors::RebrandColours::lightGreen);
      break;
    }
    default:
      styleLabel(ondaviNameLabel.Get());
      if (c0 && play) {
        c0->sizeDelta = play->sizeDelta;
        // Unlike in the CAROUSEL case, the play button still has its template anchors here, so
        // these must be copied too or the same offset would land elsewhere.
        c0->anchorMin = play->anchorMin;
        c0->anchorMax = play->anchorMax;
        c0->anchoredPosition = play->anchoredPosition;
      }
      break;
  }
  // 6.
  setupComplete = true;
}

void OVUI_MenuButtons::Awake() {
  // The message name must match the one passed to AddNewOndavi in SetBatteryLevel. The handler
  // ignores the value it receives.
  RegisterMessage("LogOndaviResult", [this](const platform::engine::Value&) { LogOndaviResult(); });
}

void OVUI_MenuButtons::Update() {
  const AppType app = GamesShell().currentApp();
  // In the two excluded editions Setup hides the play button, and skipping the refresh keeps it
  // hidden.
  if (app != AppType::ONDAVIAPP && app != AppType::GROWNUPAPP) UpdateContinueButton();
}

void OVUI_MenuButtons::ButtonAction_ToggleConnection(GameObject* source) {
  const int index = PlayerOfButton(source).value_or(0);
  // Must be set before BrushButtonAction, which reads it to decide whether the attempt is counted.
  // It also lets UpdateOndaviButtons show the scanning animation.
  usingManualConnection[index] = true;
  BrushButtonAction(source);
}

// Each check that fails ends the tap, so at most one popup is raised and a refused tap does not
// count as an attempt.
void OVUI_MenuButtons::BrushButtonAction(GameObject* sourceButton) {
  OVConnectUI* ui = OVConnectUI::instance;
  auto* input = Input();
  if (!ui || !input) return;
  const int index = PlayerOfButton(sourceButton).value_or(0);
  const int p = index + 1;
  // 1.
  if (ui->OndaviConnectAttemptCount[index] >= 1) GamesShell().PlayUIButtonSound(true);
  // 2.
  const ConnectionState state = input->GetConnectionState(p);
  // One player's scan blocks both players' buttons, because both scanning flags are tested
  // whichever button was tapped.
  if (ui->isScanning[0] || ui->isScanning[1] || state == ConnectionState::Scanning ||
      state == ConnectionState::Connecting)
    return;
  // 3.
  if (state > ConnectionState::Connecting) {
    // Reached for every state ordered after Connecting, so the order of the ConnectionState values
    // matters here. The location and Bluetooth checks are passed over for such a brush.
    ui->popupShown = true;
    input->ToggleOndavi(p);
    return;
  }
  // 4.
  if (!OVConnectUI::LocationPermissionGranted()) return ui->ShowPopup(PopupType::LOCATIONPERMISSION, 0);
  if (!OVConnectUI::LocationServicesOn()) return ui->ShowPopup(PopupType::LOCATION, 0);
  auto manager = Ondavi::OVCore::BluetoothManager;
  const auto ble = manager ? manager->InterfaceState() : Ondavi::BLEInterfaceState::None;
  // On is tested by itself, so its place in the enum does not matter. Apart from it, only states
  // up to Initialising raise the popup; later ones go on to the toggle.
  if (ble != Ondavi::BLEInterfaceState::On && ble <= Ondavi::BLEInterfaceState::Initialising)
    return ui->ShowPopup(PopupType::BLUETOOTH, 0);
  if (usingManualConnection[index]) {
    // The first counted tap raises the count from 0 to 1 without the button sound above; the next
    // tap finds 1 and plays it.
    ui->OndaviConnectAttemptCount[index] += 1;
    ui->popupShown = false;
  } else {
    ui->OndaviConnectAttemptCount[index] = 0;
    ui->popupShown = true;
  }
  input->ToggleOndavi(p);
}

void OVUI_MenuButtons::UpdateOndaviButtons(bool value, int player) {
  if (player < 0 || player > 1) return;
  // The two buttons are always switched in opposition, and UpdateContinueButton relies on it: a
  // visible disconnect button means a Ready brush.
  ShowObject(ObjectOf(cButton[player].Get()), !value);
  ShowObject(ObjectOf(dButton[player].Get()), value);
  // In GROWNUPAPP the label is left alone, since SetBatteryLevel hides it there.
  if (GamesShell().currentApp() != AppType::GROWNUPAPP)
    if (auto* label = NameLabel(player)) ShowObject(label->gameObject(), value);
  OVConnectUI* ui = OVConnectUI::instance;
  // The animation needs both a running scan and a tap by the user; a scan started otherwise stays
  // without it.
  ShowObject(buttonScanAnim[player].Get(),
             ui && ui->isScanning[player] && usingManualConnection[player]);
}

// Reads the buttons rather than the device layer. With two players and only the first disconnect
// button visible, the play button is hidden; a missing button counts as not connected. Without a
// connection screen one player is assumed.
void OVUI_MenuButtons::UpdateContinueButton() {
  OVConnectUI* ui = OVConnectUI::instance;
  const int players = ui ? ui->playerCount : 1;
  bool all = true;
  for (int i = 0; i < players && i < 2; ++i) {
    GameObject* d = ObjectOf(dButton[i].Get());
    all = all && d && d->ActiveInHierarchy();
  }
  ShowObject(ObjectOf(pButton.Get()), all);
}

void OVUI_MenuButtons::PlayButtonAction() {
  OVConnectUI* ui = OVConnectUI::instance;
  if (!ui) return;
  if (SkipToPrepare) return ui->PrepareLaunchGameSession();
  auto* input = Input();
  // A brush that is not electric passes at once, an electric one only with its motor running.
  // Without an input object nobody is ready.
  auto readyToPlay = [input](int p) { return input && (!input->IsElectric(p) || input->IsMotorRunning(p)); };
  if (ui->playerCount == 1) {
    if (readyToPlay(1))
      ui->PrepareLaunchGameSession();
    else
      ui->ShowPopup(PopupType::ETBOFF, 0);
    return;
  }
  const bool bothReady = StateOf(1) == ConnectionState::Ready && StateOf(2) == ConnectionState::Ready;
  if (bothReady && readyToPlay(1) && readyToPlay(2)) return ui->PrepareLaunchGameSession();
  // Here the motors are fine but a brush is not Ready, so the tap is dropped: the motor popup
  // would not fit.
  if (readyToPlay(1) && readyToPlay(2)) return;
  // The popup gets the 0-based player whose motor is off. If both are off, it names player 1
  // first.
  ui->ShowPopup(PopupType::ETBOFF, readyToPlay(1) ? 1 : 0);
}

// An unchanged level returns early unless forceUpdate is set, so the account and naming steps also
// run only on a change or a forced call.
void OVUI_MenuButtons::SetBatteryLevel(BatteryLevel updatedBatteryLv, int player, bool forceUpdate) {
  if (player < 0 || player > 1) return;
  // 1.
  if (updatedBatteryLv == currentBatteryLv[player] && !forceUpdate) return;
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = shell.currentApp() == AppType::GROWNUPAPP;
  OVConnectUI* ui = OVConnectUI::instance;

  // 2.
  std::string sprite = highB;
  // Starting values for a level outside the three cases, such as None: an empty, fully transparent
  // meter with the highB sprite.
  float fill = 0;
  platform::ui::Color meterColour{0, 0, 0, 0};
  switch (updatedBatteryLv) {
    case BatteryLevel::Low:
      sprite = lowB;
      fill = 0.15f;
      meterColour = lowBatteryColor;
      if (ui) ui->batteryIsLow[player] = true;
      break;
    case BatteryLevel::Good:
      sprite = goodB;
      fill = 0.5f;
      meterColour = midBatteryColor;
      break;
    case BatteryLevel::High:
      sprite = highB;
      fill = 1;
      meterColour = highBatteryColor;
      break;
    default:
      break;
  }
  platform::ui::Image* image = ImageOf(dButton[player].Get());
  if (image && !sprite.empty()) image->SetSprite(std::string_view(sprite));
  if (grownUp) {
    if (auto* meter = batteryMetre[player].Get()) {
      meter->SetFillAmount(fill);
      meter->color = meterColour;
    }
    if (image) image->color = shell.themeTextColour();
  }
  // 3.
  currentBatteryLv[player] = updatedBatteryLv;
  // None is stored before this return, so a sequence of Low, None, Low counts as a change and is
  // drawn again.
  if (updatedBatteryLv == BatteryLevel::None) return;

  // 4. The brush in the account; without an account object nothing is written.
  auto* input = Input();
  auto info = input ? input->GetDeviceInfo(player + 1) : std::nullopt;
  if (!info) return;
  GamesAccountSeam& accounts = GamesAccounts();
  if (!accounts.HasAccount()) return;
  // Serial and firmware are recorded before the naming step, so they are kept even where no name
  // is shown.
  accounts.SetLastOndaviDevice(info->SerialNumber);
  accounts.SetLastOndaviFirmware(info->FirmwareRevisionText());

  // 5.
  platform::ui::TextLabel* label = NameLabel(player);
  // Leaves before any lookup, so GROWNUPAPP neither names a brush nor creates a default name.
  if (grownUp || accounts.waitingForAccountInfo()) {
    if (label) ShowObject(label->gameObject(), false);
    return;
  }
  // Until the account record has arrived the brush stays unnamed; the next sample tries again.
  if (!accounts.HasAccountInfo()) return;

  // 6.
  std::vector<gseam::ondaviData> named = accounts.named_ondavis();
  Ondavi::OVDebug::Log("Named brushes of the account: " + std::to_string(named.size()));
  // Once a name has been settled for this player, the lookup and the creation below are skipped
  // and the stored name is shown again.
  if (!ovNameAlreadyPresent[player]) ovName[player].clear();
  if (!named.empty() && !ovNameAlreadyPresent[player]) {
    const std::string serial = platform::text::ToLower(info->SerialNumber);
    for (const auto& o : named) {
      // Both sides are lowered, so serials differing only in case match. The loop does not stop at
      // a hit: with duplicate entries the last one's name stays.
      if (platform::text::ToLower(o.ondavi_id) == serial) {
        ovName[player] = o.name;
        ovNameAlreadyPresent[player] = true;
      }
    }
  }
  if (!ovNameAlreadyPresent[player]) {
    accounts.AddOndaviDefaultName(info->SerialNumber);
    // The list is a local copy and must be fetched again to include the new entry. Taking back()
    // relies on that entry being added at the end.
    named = accounts.named_ondavis();
    if (!named.empty()) ovName[player] = named.back().name;
    // Set even if the list came back empty, so that later samples do not add another default name.
    ovNameAlreadyPresent[player] = true;
    accounts.UpdateAccountInfo();
    accounts.AddNewOndavi({input->GetSerial(player + 1), ovName[player]}, gameObject(), "LogOndaviResult");
  }
  if (label) {
    ShowObject(label->gameObject(), true);
    // A name from the backend is shown as it is written, never read as markup.
    label->richText = false;
    label->SetText(ovName[player]);
  }
}

}  // namespace app
