/*
 * Each frame this code polls the connection state of one or two brushes and turns it into button
 * states, battery icons, alerts and, when a motor starts, the launch of a game. Update calls
 * FrameStep, which runs UpdateOndaviSystem and then closes alerts that no longer apply; a Ready
 * brush passes through HandleReady, HandleElectric and MotorStart in that order. Failures end in
 * ShowPopup, whose dismissal comes back by a message name registered in Awake. The parts share
 * popupActive, popupShown, isScanning, allowAutoRescan and the attempt counters, so a change to
 * one of these reaches several methods. Start must have set the screen up before Update does any
 * work.
 */
#include "app/screens/ov_connect_ui.h"

#include "app/games/chronos.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/shell/generic_popup_controller.h"
#include "app/screens/ov_menu_buttons.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_device_info.h"
#include "device/sensing/ov_input.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/templates.h"

namespace app {

using Ondavi::ConnectionState;
using platform::engine::GameObject;
using platform::engine::Screen;

namespace {

using AppType = gseam::AppType;

// Fetched anew at each use and may be null, so callers test it first.
Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

// Players count from 1 here, while the per-player arrays count from 0. With no input object the
// answer is None, the same as having no brush.
ConnectionState StateOf(int player) {
  auto* input = Input();
  return input ? input->GetConnectionState(player) : ConnectionState::None;
}

std::string L(const std::string& key) { return GamesShell().GetCommonLocalization(key); }

platform::Clock::TimePoint Now() { return platform::Clock::Default().Now(); }

constexpr int kLanguageRu = 4;
// The key passed with each theme subscription of this screen.
const std::string kThemeSubscription = "OVConnectUI.UpdateBatteryButtons";

}  // namespace

bool OVConnectUI::IsGrownUp() { return GamesShell().currentApp() == AppType::GROWNUPAPP; }
bool OVConnectUI::IsFamily() { return GamesShell().currentApp() == AppType::ONDAVIAPP; }

bool OVConnectUI::LocationServicesOn() { return platform::android::AndroidBridge::Current()->IsLocationServiceEnabled(); }

bool OVConnectUI::LocationPermissionGranted() {
  return platform::android::AndroidBridge::Current()->HasUserAuthorizedPermission(FineLocationPermission);
}

// False when there is no input object. A background session also sets the gameplay flag, so it
// counts as being in a game here.
bool OVConnectUI::InGame() const {
  auto* input = Input();
  return input && input->InGameplay();
}

std::string OVConnectUI::PopupTypeName(PopupType type) {
  switch (type) {
    case PopupType::BLUETOOTH:
      return "BLUETOOTH";
    case PopupType::LOWBATTERY:
      return "LOWBATTERY";
    case PopupType::MISSINGDEVICE:
      return "MISSINGDEVICE";
    case PopupType::NOCONNECTION:
      return "NOCONNECTION";
    case PopupType::ETBOFF:
      return "ETBOFF";
    case PopupType::LOCATION:
      return "LOCATION";
    case PopupType::LOCATIONPERMISSION:
      return "LOCATIONPERMISSION";
  }
  // Reached only by a value outside the enumeration, since each listed kind returns above.
  return "?";
}

// ---- life ----

void OVConnectUI::Awake() {
  // These names must match the receiver strings in ShowPopup exactly, because an alert finds its
  // handler by name alone.
  RegisterMessage("OndaviPopupDismissed", [this](const platform::engine::Value&) { OndaviPopupDismissed(); });
  RegisterMessage("MissingOndaviResult",
                  [this](const platform::engine::Value& v) { MissingOndaviResult(v.As<int>(0)); });
  RegisterMessage("BluetoothPopupDismissed", [this](const platform::engine::Value&) { BluetoothPopupDismissed(); });
  RegisterMessage("LocationPopupDismissed", [this](const platform::engine::Value&) { LocationPopupDismissed(); });
  RegisterMessage("PermissionPopupDismissed",
                  [this](const platform::engine::Value&) { PermissionPopupDismissed(); });
  RegisterMessage("LogLastConnectedOndaviResult",
                  [this](const platform::engine::Value&) { LogLastConnectedOndaviResult(); });
}

void OVConnectUI::Start() {
  IntialiseMenuElement();
  if (GamesShell().forceReset()) GamesShell().ClearForceReset();
  // Set last, so that Update does nothing until the button set and the alert have been created.
  started_ = true;
}

void OVConnectUI::OnDestroy() {
  // A newer screen may already have taken over the static pointer, and then it must stay. The
  // theme handler copes with a null pointer.
  if (instance == this) instance = nullptr;
  DestroyUpdatePopup();
}

void OVConnectUI::IntialiseMenuElement() {
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = IsGrownUp();
  // 1. The theme handler follows whichever screen lives; it is subscribed once.
  if (instance == nullptr || instance->DestroyPending())
    shell.SubscribeUiThemeChanged(kThemeSubscription, &OVConnectUI::UpdateBatteryButtons);
  // Assigned only after the subscription test above, which has to see the previous screen.
  instance = this;
  etbInitCheck = false;
  allowEtbAutoStart = true;
  OndaviConnectAttemptCount = {0, 0};
  isScanning = {false, false};
  batteryIsLow = {false, false};
  // From here a brush that is not found is searched for without the user's help, until a location
  // or Bluetooth problem turns this off.
  allowAutoRescan = true;
  buttonSound = GetComponent<platform::audio::AudioSource>();

  // 2. The button set.
  GameObject* setParent = menuRoot.Get() ? menuRoot.Get() : gameObject();
  if (GameObject* set = platform::ui::Instantiate(ondaviMenuButtons, setParent)) {
    ovButtons = set->GetComponent<OVUI_MenuButtons>();
  }
  if (OVUI_MenuButtons* buttons = ovButtons.Get()) {
    // The first override sprite stands in for all three battery levels, and it is put in place
    // before Setup runs on the button set.
    if (grownUp && !batterySpriteOverride.empty())
      buttons->lowB = buttons->goodB = buttons->highB = batterySpriteOverride.front();
    buttons->Setup();
    if (grownUp && !connectSpriteOverride.empty())
      for (auto& c : buttons->cButton)
        if (auto* b = c.Get())
          if (auto* image = dynamic_cast<platform::ui::Image*>(b->TargetGraphic()))
            image->SetSprite(std::string_view(connectSpriteOverride));
  } else {
    Ondavi::OVDebug::LogError("The connection screen has no button set.");
  }

  // 3.
  nextBackgroundMotorCheck = nextBatteryCheckTime = Now();

  // 4. The connection alert (GROWNUPAPP uses the shared alert).
  if (!grownUp) {
    GameObject* alertParent = uiCanvas.Get() ? uiCanvas.Get() : gameObject();
    if (GameObject* alert = platform::ui::Instantiate(connectionAlertPopup, alertParent)) {
      connectionPopup = alert->GetComponent<GenericPopupController>();
      if (GameObject* pointer = alert->FindChild("Pointer"))
        connectButtonPointer = platform::ui::RectTransform::Of(pointer);
      if (auto* rect = platform::ui::RectTransform::Of(alert)) rect->anchoredPosition = {0, 0};
      // On a SUPERWIDE screen the panel is drawn at 80 percent of its width and height.
      if (GenericPopupController* popup = connectionPopup.Get()) {
        if (auto* panel = popup->panelRect.Get();
            panel && shell.deviceAspect() == gseam::AspectType::SUPERWIDE)
          panel->SetLocalScale({0.8f, 0.8f, 1});
      }
      // ConnectionAlertShown judges by whether this object is active, so an alert left active
      // would count as shown and FrameStep would raise popupActive.
      alert->SetActive(false);
    }
  }

  // 5 and 6.
  SetupUpdatePopup();
  updateState = updatePhase::NONE;
  SetupSeasonalToggle();

  // 7.
  playerCount = shell.isSinglePlayer() ? 1 : 2;
  GamesAccounts().LogNewScreenEvent("Main Menu");
}

void OVConnectUI::Update() {
  if (!started_) return;
  FrameStep();
}

// ---- the frame step ----

void OVConnectUI::FrameStep() {
  const bool grownUp = IsGrownUp();
  // Polling pauses during play, except in the grown-up app, where a background session also counts
  // as play and still needs its motor checks.
  if (gameObject()->ActiveInHierarchy() && (!InGame() || grownUp)) UpdateOndaviSystem();

  const ConnectionState s1 = StateOf(1);
  const bool locOK = LocationServicesOn() && LocationPermissionGranted();
  // A connected or searching first brush makes a connection alert pointless once location is on
  // and permitted. The low-battery and motor-off alerts are not about the connection and stay. The
  // comparison relies on the order of the ConnectionState values.
  if (locOK && popupActive && (s1 > ConnectionState::Connecting || isScanning[0]) &&
      lastPopup != PopupType::LOWBATTERY && lastPopup != PopupType::ETBOFF)
    HideConnectionAlert();
  // Once play has begun with a brush past Connecting, even the two kinds spared above are closed.
  if (s1 > ConnectionState::Connecting && InGame() && popupActive) HideConnectionAlert();
  if (!allowPopups && popupActive) HideConnectionAlert();

  // The family app skips MotorStart, so a motor that starts under an alert is handled here. The
  // alert closes whatever its kind, but only the motor-off alert leads on to a launch.
  if (IsFamily()) {
    auto* input = Input();
    if (input && input->IsElectric(1) && input->IsMotorRunning(1) && ConnectionAlertShown()) {
      // Hiding the alert marks it NOCONNECTION, so the kind is read first.
      const bool motorOffAlert = lastPopup == PopupType::ETBOFF;
      HideConnectionAlert();
      if (motorOffAlert) PrepareLaunchGameSession();
    }
  }

  // The flag is only raised below, never lowered. Clearing it is left to the dismissal handlers,
  // HideConnectionAlert and MotorStart.
  if (popupActive) return;
  popupActive = (!grownUp && !IsFamily() && SeasonalPopupShown()) || (!grownUp && ConnectionAlertShown()) ||
                UpdatePopupShown();
}

void OVConnectUI::UpdateOndaviSystem() {
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = IsGrownUp();
  Ondavi::OVInput* input = Input();
  OVUI_MenuButtons* buttons = ovButtons.Get();
  const auto now = Now();
  // The next sampling time is moved on only after the loop. Moving it inside would let the first
  // player's sample postpone the second player's.
  bool sampled = false;

  for (int i = 0; i < playerCount && i < 2; ++i) {
    const int p = i + 1;
    // One member serves both players in turn: it is cleared here, raised by HandleReady and read
    // by UpdateOndaviButtons before the next pass.
    ondaviButtonValue = false;
    const ConnectionState state = input ? input->GetConnectionState(p) : ConnectionState::None;
    const bool changed = state != previousOVState[i];

    switch (state) {
      case ConnectionState::Scanning:
      case ConnectionState::Connecting: {
        const bool permission = LocationPermissionGranted();
        // While an alert is already up the scan is accepted as it is, so a missing permission does
        // not raise an alert again on every frame.
        if (popupActive || (permission && LocationServicesOn())) {
          isScanning[i] = true;
          batteryIsLow[i] = false;
          allowEtbAutoStart = false;
          if (OndaviConnectAttemptCount[i] < 1) {
            const bool automatic = !(buttons && buttons->usingManualConnection[i]);
            // A count of 0 lets the default case restart a failed automatic scan silently. A
            // manual attempt gets 1, so its failure is reported. The count is also 1 when
            // automatic rescanning is off.
            OndaviConnectAttemptCount[i] = automatic && allowAutoRescan ? 0 : 1;
            // A tap that landed on an automatic scan makes it the user's attempt: its failure
            // is reported like that of any manual attempt.
            if (!automatic) popupShown = false;
          }
        } else {
          // Without location access the scan is given up: the count of 1 and the cleared flag stop
          // the default case from restarting it. Permission is asked for before the location
          // service, as the ternary shows.
          isScanning[i] = false;
          OndaviConnectAttemptCount[i] = 1;
          allowAutoRescan = false;
          ShowPopup(permission ? PopupType::LOCATION : PopupType::LOCATIONPERMISSION, 0);
        }
        break;
      }
      case ConnectionState::Ready:
        if (input) {
          // The order matters from here on: HandleElectric refreshes etbMotorState, MotorStart
          // compares it with the last value, and only then is the last value replaced.
          HandleReady(i, p, *input, changed);
          if (now >= nextBatteryCheckTime) {
            if (buttons) buttons->SetBatteryLevel(input->GetBatteryLevel(p), i, true);
            sampled = true;
          }
          if (input->IsElectric(p)) HandleElectric(i, p, *input);
          if (!IsFamily()) MotorStart(i, p, *input);
          // Storing this before MotorStart would hide the change from 0 to 1 that starts a game.
          etbMotorLastState[i] = input->IsMotorRunning(p) ? 1 : 0;
        }
        break;
      case ConnectionState::Connected:
        allowEtbAutoStart = false;
        connectCheck_locationOn = connectCheck_locationPermissionGranted = connectCheck_bluetoothOn = false;
        // The battery display is blanked on arrival in this state, and the level is read once the
        // brush is Ready.
        if (changed && buttons) buttons->SetBatteryLevel(Ondavi::BatteryLevel::None, i, true);
        if (buttons) buttons->usingManualConnection[i] = false;
        break;
      // No usable brush: a failed scan is reported, or an automatic one is started again.
      default: {
        allowEtbAutoStart = false;
        calibrationCheck = false;
        calibrationFound = false;
        batteryIsLow[i] = false;
        // A brush that arrives in its bootloader was found: no failure to report.
        if (state == ConnectionState::Bootloader) isScanning[i] = false;
        if (OndaviConnectAttemptCount[i] > 0 || !allowAutoRescan) {
          // Lowering isScanning makes each failed scan count once; without it the same failure
          // would be handled again on the next frame.
          if (isScanning[i]) {
            isScanning[i] = false;
            if (!popupShown) {
              // With location off, that is given as the cause. Otherwise the count decides: 1, 2
              // and 3 give NOCONNECTION, and 4 gives MISSINGDEVICE because 4 % 4 is 0.
              if (LocationServicesOn())
                ShowPopup(OndaviConnectAttemptCount[i] % 4 != 0 ? PopupType::NOCONNECTION : PopupType::MISSINGDEVICE,
                          i);
              else
                ShowPopup(PopupType::LOCATION, 0);
            }
          }
        } else if (state != ConnectionState::Bootloader) {
          isScanning[i] = false;
          auto manager = Ondavi::OVCore::BluetoothManager;
          const auto ble = manager ? manager->InterfaceState() : Ondavi::BLEInterfaceState::None;
          // The scan is started by acting as if the connect button was pressed. If Bluetooth is
          // still initialising, the settings check is started instead, and btInitFailFallbackReset
          // lets later passes go ahead regardless of that state.
          if (ble != Ondavi::BLEInterfaceState::Initialising || btInitFailFallbackReset) {
            if (buttons) buttons->BrushButtonAction(buttons->cButton[i].Get() ? buttons->cButton[i]->gameObject()
                                                                               : nullptr);
          } else {
            allowAutoRescan = false;
            btInitFailFallbackReset = true;
            StartSettingsChangeOVCoreCheck();
          }
        }
        // HandleElectric moves the check time on only while a brush is Ready. When that time is
        // overdue by the grace period, the brush is taken as lost and the background session ends.
        if (grownUp && isBackgroundBrushing && now >= nextBackgroundMotorCheck + BackgroundLostBrushGrace)
          ToggleBackgroundBrushing(0);
        break;
      }
    }

    if (buttons) buttons->UpdateOndaviButtons(ondaviButtonValue, i);
    // popupShown keeps the warning from coming back each frame. In the grown-up app it also waits
    // for an open alert to go.
    if (!popupShown && batteryIsLow[i] && (!grownUp || !popupActive)) ShowPopup(PopupType::LOWBATTERY, i);
    previousOVState[i] = state;
  }
  if (sampled) nextBatteryCheckTime = now + BatteryCheckPeriod;

  if (playerCount == 1 && shell.currentLanguage() != kLanguageRu && !InGame()) OndaviUpdateCheck();
  // The never-sleep setting is undone only when nothing still needs it: no play, no background
  // session and no firmware update in progress.
  if (!InGame() && Screen::SleepTimeout() == Screen::kNeverSleep && !isBackgroundBrushing &&
      (updateState == updatePhase::NONE || updateState == updatePhase::FAILED))
    RestoreScreenTimeout();
}

// Runs on every frame in the Ready state; the block under stateChanged runs only on the frame the
// brush arrives.
void OVConnectUI::HandleReady(int i, int p, Ondavi::OVInput& input, bool stateChanged) {
  GamesAccountSeam& accounts = GamesAccounts();
  OVUI_MenuButtons* buttons = ovButtons.Get();
  connectCheck_locationOn = connectCheck_locationPermissionGranted = connectCheck_bluetoothOn = false;
  if (buttons) buttons->usingManualConnection[i] = false;
  if (stateChanged) {
    if (buttons) buttons->ovNameAlreadyPresent[i] = false;
    // Only the first player's brush is looked at for new firmware, and the earlier check is
    // forgotten because this may be a different brush.
    if (p == 1) {
      isNewFirmwareAvailable = input.IsNewerFirmwareAvailable();
      firmwareUpdateChecked = false;
    }
    // Without an account object the brush is recorded by the next battery sample instead.
    auto info = input.GetDeviceInfo(p);
    if (info && accounts.HasAccount()) {
      // The serial number is stored before isLastBrushP3 is asked, so the question comes after the
      // new brush is on record.
      accounts.SetLastOndaviDevice(info->SerialNumber);
      if (IsGrownUp() && !accounts.hasP3Brush() && accounts.isLastBrushP3()) {
        accounts.SetHasP3Brush();
        if (accounts.hasP3Brush() && !InGame()) {
          GamesShell().SetAppTheme(gseam::UITheme::Noir);
          GamesShell().RaiseUiThemeChanged();
        }
      }
    }
  }
  // A motor start must not launch a game over the update popup.
  allowEtbAutoStart = !UpdatePopupShown();
  // Being above 0, this count stops the default case from rescanning by itself after a lost
  // connection. If a later scan fails with the count still at 4, MISSINGDEVICE is shown.
  OndaviConnectAttemptCount[i] = 4;
  ondaviButtonValue = true;
  isScanning[i] = false;
}

void OVConnectUI::HandleElectric(int i, int p, Ondavi::OVInput& input) {
  const bool grownUp = IsGrownUp();
  currentMode = input.GetMotorMode(1);
  // calibrationCheck is true only if an earlier pass stored previousMode, and losing the brush
  // clears it. A newly connected brush is therefore not mistaken for a mode change.
  if (calibrationCheck && currentMode != previousMode) {
    calibrationCheck = false;
    calibrationFound = false;
    if (grownUp)
      input.SetOfflineNotifications(Ondavi::OfflineVibrationNotifications::EnableOverActivity |
                                        Ondavi::OfflineVibrationNotifications::EnableLedNotification |
                                        Ondavi::OfflineVibrationNotifications::DisableVibrationNotification,
                                    1);
  }
  etbMotorState[i] = input.IsMotorRunning(p) ? 1 : 0;
  if (playerCount == 1) {
    if (grownUp) {
      // First-run check, once per screen life.
      if (!input.IsOfflineDataAvailable(p) && !etbInitCheck) {
        // Raised before the conditions below are tested, so they get one try per screen set-up.
        // The stored preference key is what limits the first run across app starts.
        etbInitCheck = true;
        if (!input.IsNewerFirmwareAvailable() && !platform::engine::PlayerPrefs::HasKey(FirstRunPrefKey)) {
          platform::engine::PlayerPrefs::SetInt(FirstRunPrefKey, 1);
          GamesAccountSeam& accounts = GamesAccounts();
          const int mode = accounts.HasAccount() ? accounts.defaultBrushMode() : 0;
          // An account mode other than None is applied if the brush is not already in it. With
          // None the first-run panel is shown instead.
          if (mode != static_cast<int>(Ondavi::MotorMode::None)) {
            if (static_cast<int>(input.GetMotorMode(1)) != mode) GamesShell().SetPulsarMode(mode);
          } else {
            GamesShell().ShowPulsar_FirstRun();
          }
        }
      }
      // Background motor check.
      const auto now = Now();
      // At each check period a stopped motor ends the background session; a pause that falls
      // between two checks goes unnoticed.
      if (now >= nextBackgroundMotorCheck && isBackgroundBrushing && input.InGameplay()) {
        if (etbMotorState[i] == 0) ToggleBackgroundBrushing(0);
        nextBackgroundMotorCheck = now + BackgroundMotorCheckPeriod;
      }
    }
    calibrationCheck = true;
  }
  previousMode = input.GetMotorMode(1);
}

void OVConnectUI::MotorStart(int i, int p, Ondavi::OVInput& input) {
  // Acts only on the edge where the motor goes from 0 to 1, outside play and while automatic start
  // is allowed. A motor that keeps running does not launch again.
  if (!(etbMotorLastState[i] == 0 && etbMotorState[i] == 1 && allowEtbAutoStart && input.IsMotorRunning(p) &&
        !InGame()))
    return;
  const bool grownUp = IsGrownUp();
  const bool freeOfPanel = !GamesShell().FirstRunPanelActive();
  bool launch = false;
  if (playerCount == 1 || grownUp) {
    launch = (input.IsElectric(1) && input.IsMotorRunning(1)) || (!input.IsElectric(1) && freeOfPanel);
  } else {
    if (input.GetConnectionState(1) != ConnectionState::Ready || input.GetConnectionState(2) != ConnectionState::Ready)
      return;
    bool ready[2];
    for (int q = 1; q <= 2; ++q) {
      // A brush without a motor counts as ready at once. If brush 1 runs and brush 2 is electric
      // but still, the pair is true and false, and nothing is launched yet.
      ready[q - 1] = !input.IsElectric(q) || input.IsMotorRunning(q);
      if (input.IsMotorRunning(q) && ConnectionAlertShown()) {
        popupActive = false;
        if (GenericPopupController* popup = connectionPopup.Get()) popup->gameObject()->SetActive(false);
        if (input.IsElectric(q == 1 ? 2 : 1))
          if (OVUI_MenuButtons* buttons = ovButtons.Get()) buttons->PlayButtonAction();
      }
    }
    launch = ready[0] && ready[1];
  }
  if (!launch) return;
  if (grownUp) {
    // An alert still open is closed before the launch message goes out.
    if (GamesShell().AlertShown()) GamesShell().ForceHideAlertPopup();
  } else if (ConnectionAlertShown()) {
    popupActive = false;
    if (GenericPopupController* popup = connectionPopup.Get()) popup->gameObject()->SetActive(false);
  }
  PrepareLaunchGameSession();
}

void OVConnectUI::PrepareLaunchGameSession() {
  // The launch is a message to the menu object, with the handler's name held in launchFunction.
  platform::engine::SendMessage(menuLogic, launchFunction);
  if (!IsGrownUp()) GamesShell().SetOVCoreDuration();
}

// ---- alerts ----

bool OVConnectUI::ConnectionAlertShown() const {
  if (IsGrownUp()) return GamesShell().AlertShown();
  GenericPopupController* popup = connectionPopup.Get();
  // An alert under an inactive parent counts as not shown.
  return popup && popup->gameObject()->ActiveInHierarchy();
}

// The player index counts from 0, so index 1 gives the prefix [P2] in a two-player game; with one
// player there is no prefix.
void OVConnectUI::ShowPopup(PopupType popupAlert, int player) {
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = IsGrownUp();
  const std::string prefix = playerCount == 1 ? "" : "[P" + std::to_string(player + 1) + "] \n\n";
  if (auto* pointer = connectButtonPointer.Get()) pointer->gameObject()->SetActive(false);
  // Leaving here keeps popupShown as it was, so a caller that tests it can try again later.
  if (InGame() || !allowPopups) return;

  GenericPopupController* popup = connectionPopup.Get();
  // An alert already up is not replaced. In the apps with their own popup, a raised popupActive is
  // overruled if that popup is in fact hidden.
  if (!popupActive || (popup && !popup->gameObject()->ActiveInHierarchy())) {
    std::string text;
    std::string receiver = "OndaviPopupDismissed";
    bool question = false;
    const int index = player >= 0 && player < 2 ? player : 0;
    switch (popupAlert) {
      case PopupType::BLUETOOTH:
        text = L("_OndaviConnectionError_Bluetooth");
        receiver = "BluetoothPopupDismissed";
        allowAutoRescan = false;
        break;
      case PopupType::LOWBATTERY:
        if (!grownUp) {
          text = prefix + L("_BATTERYALERT");
        } else {
          text = L("_BATTERYALERT");
          auto* input = Input();
          if (input && input->IsAdults(1)) text += "\n" + L("_OndaviConnectionAlert_Battery_Orbit");
        }
        break;
      case PopupType::MISSINGDEVICE:
        text = prefix + L("_IFHAVEOV") + "\n\n" + L("_FINDMOREOV");
        receiver = "MissingOndaviResult";
        question = true;
        break;
      case PopupType::NOCONNECTION: {
        // The advice changes with the attempts: 1 and 2 have their own texts, and any other count,
        // such as 3 or 5, gets the third.
        const int n = OndaviConnectAttemptCount[index];
        if (!grownUp) {
          if (n == 1)
            text = prefix + L("_OndaviConnectionError_NotFound_1_A") + " " + L("_OndaviConnectionError_NotFound_1_B");
          else if (n == 2)
            text = prefix + L("_OndaviConnectionError_NotFound_2_IOS");
          else
            text = prefix + L("_OndaviConnectionError_NotFound_3");
        } else {
          if (n == 1)
            text = L("_OndaviConnectionError_NotFound_1_Orbit");
          else if (n == 2)
            text = prefix + L("_OndaviConnectionError_NotFound_2_IOS_Orbit");
          else
            text = prefix + L("_OndaviConnectionError_NotFound_3_Orbit");
        }
        break;
      }
      case PopupType::ETBOFF:
        text = prefix + L("_OVAlert_ETB_MotorOff");
        break;
      case PopupType::LOCATION:
        text = (grownUp ? prefix : "") + L("_OndaviConnectionError_Location");
        receiver = "LocationPopupDismissed";
        allowAutoRescan = false;
        break;
      case PopupType::LOCATIONPERMISSION:
        text = (grownUp ? prefix : "") + L("_OndaviConnectionError_NotFound_2_Android");
        receiver = "PermissionPopupDismissed";
        allowAutoRescan = false;
        break;
    }

    if (!grownUp) {
      if (popup) {
        popup->gameObject()->SetActive(true);
        popup->SetPopup(text, true);
        if (question)
          popup->SetPopupDualAction(gameObject(), receiver, true);
        else
          popup->SetPopupAction(gameObject(), receiver);
      }
    } else if (question) {
      // The grown-up app has no popup of its own and sends questions and plain errors through the
      // shell, with the same receiver names.
      shell.ShowConfirmationMessage(gameObject(), receiver, text, "", L("_GenericText_Yes"), L("_GenericText_No"));
    } else {
      shell.ShowErrorMessage(gameObject(), receiver, text, "");
    }

    // The family app points at the connect button after a failed connection.
    if (popupAlert == PopupType::NOCONNECTION && IsFamily()) {
      auto* pointer = connectButtonPointer.Get();
      OVUI_MenuButtons* buttons = ovButtons.Get();
      platform::ui::Button* first = buttons ? buttons->cButton[0].Get() : nullptr;
      if (pointer && first) {
        auto* target = platform::ui::RectTransform::Of(first->gameObject());
        pointer->anchorMin = target->anchorMin;
        pointer->anchorMax = target->anchorMax;
        // The pointer takes over the button's anchors so that both positions are measured alike,
        // then sits 40 units lower: a button at (0, -100) puts it at (0, -140).
        pointer->anchoredPosition = target->anchoredPosition - platform::ui::Vector2{0, 40};
        pointer->gameObject()->SetActive(true);
      }
    }
    popupActive = true;
    // FrameStep reads the kind later to decide which alerts may be closed and whether closing one
    // launches a game.
    lastPopup = popupAlert;
    if (!grownUp && popup) popup->gameObject()->SetActive(true);
    Ondavi::OVDebug::Log("===== SHOW POPUP TYPE: " + PopupTypeName(popupAlert));
  }
  // Set even if an open alert kept this one from being shown, so the request is dropped and not
  // queued.
  popupShown = true;
}

void OVConnectUI::HideConnectionAlert() {
  if (IsGrownUp()) {
    if (GamesShell().AlertShown()) GamesShell().ForceHideAlertPopup();
  } else if (GenericPopupController* popup = connectionPopup.Get()) {
    popup->gameObject()->SetActive(false);
  }
  // Resetting the kind keeps an earlier low-battery or motor-off alert from exempting the next one
  // in FrameStep.
  lastPopup = PopupType::NOCONNECTION;
  popupActive = false;
}

// Only popupActive is cleared. popupShown stays set, so closing an alert does not make the same
// report appear again at once.
void OVConnectUI::OndaviPopupDismissed() { popupActive = false; }

void OVConnectUI::MissingOndaviResult(int result) {
  // 1 only closes the question; any other result also opens the localized web page.
  if (result == 1) {
    GamesShell().PlayUIButtonSound(true);
  } else {
    GamesShell().PlayUIButtonSound(false);
    platform::engine::Application::OpenURL(L("_LinkToOndaviWebsite"));
  }
  popupActive = false;
}

// ---- battery, background recording, buttons ----

void OVConnectUI::UpdateBatteryButtons() {
  // The subscribed handler has no object of its own and works on the current screen, which may be
  // gone or about to be destroyed.
  OVConnectUI* ui = instance;
  if (!ui || ui->DestroyPending()) return;
  OVUI_MenuButtons* buttons = ui->ovButtons.Get();
  auto* input = Input();
  if (!buttons || !input) return;
  for (int i = 0; i < ui->playerCount && i < 2; ++i) {
    // States other than Ready and Connected leave the battery display as it is.
    const ConnectionState state = input->GetConnectionState(i + 1);
    if (state == ConnectionState::Ready)
      buttons->SetBatteryLevel(input->GetBatteryLevel(i + 1), i, true);
    else if (state == ConnectionState::Connected)
      buttons->SetBatteryLevel(Ondavi::BatteryLevel::None, i, true);
  }
}

// A positive value starts a session, 0 ends it and a negative one switches: -1 starts when none is
// running and ends one that is.
void OVConnectUI::ToggleBackgroundBrushing(int overrideVal) {
  Ondavi::OVDebug::Log("Toggle Backrgound Brushing Session");
  const bool start = overrideVal > 0 || (overrideVal < 0 && !isBackgroundBrushing);
  if (start)
    StartBackgroundSessionOVCore();
  else
    EndBackgroundSessionOVCore();
}

void OVConnectUI::StartBackgroundSessionOVCore() {
  GamesAccountSeam& accounts = GamesAccounts();
  // The account's user id is preferred, with the player's email used when the id is empty.
  if (accounts.HasAccount())
    Ondavi::OVCore::SetAccountID(accounts.user_id().empty() ? accounts.playerEmail() : accounts.user_id());
  if (auto* input = Input()) input->SetInGameplay(true);
  Screen::SetSleepTimeout(Screen::kNeverSleep);
  isBackgroundBrushing = true;
}

void OVConnectUI::EndBackgroundSessionOVCore() {
  GamesShellSeam& shell = GamesShell();
  GamesAccountSeam& accounts = GamesAccounts();
  if (auto* input = Input()) {
    // The profile, custom fields and target duration are all set before SetInGameplay(false), so
    // they are in place when play is left.
    input->SetProfileID(accounts.HasAccount() ? accounts.user_id() : std::string(), 1, false);
    input->SetCustomSensorsField("Region", nlohmann::ordered_json(shell.currentRegion()), 1);
    input->SetCustomSensorsField("BuildVersion", nlohmann::ordered_json(shell.appVersion()), 1);
    input->SetCustomSensorsField("MiniGame", nlohmann::ordered_json(BackgroundMiniGame), 1);
    input->SetTargetSessionDuration(Chronos::playTime());
    input->SetInGameplay(false);
  }
  // Restores the timeout only if never-sleep is still in force, so a value set meanwhile by other
  // code is kept.
  if (Screen::SleepTimeout() == Screen::kNeverSleep) RestoreScreenTimeout();
  isBackgroundBrushing = false;
}

void OVConnectUI::RestoreScreenTimeout() { Screen::SetSleepTimeout(GamesShell().defaultScreenTimeout()); }

void OVConnectUI::DisconnectButton() {
  if (auto* input = Input()) input->ToggleOndavi(1);
}

void OVConnectUI::PlayButtonSound(bool positive) {
  auto* source = buttonSound.Get();
  // Index 1 holds the positive sound and index 0 the negative one. A missing source or clip means
  // silence.
  const auto& clip = buttonSoundClip[positive ? 1 : 0];
  if (!source || !clip) return;
  source->SetClip(clip);
  source->Play();
}

platform::engine::Coroutine OVConnectUI::SetBrushSessionDuration(int player) {
  co_await platform::engine::EndOfFrame();
  for (;;) {
    // The input object is fetched again after each wait because it may have gone in the meantime;
    // in that case the loop ends and no duration is set. While offline data remains, the duration
    // is held back frame by frame.
    auto* input = Input();
    if (!input || !input->IsOfflineDataAvailable(player)) break;
    co_await platform::engine::NextFrame();
  }
  if (auto* input = Input()) input->SetTargetSessionDuration(Chronos::playTime());
}

}  // namespace app
