// The connection screen's handling of focus and pause: what it records when the app leaves
// (the user sent to the system settings by an alert, or any other leave), how it decides on
// the return whether something changed, and the return check that, once per run of the app,
// destroys and re-creates the device layer when the BLE interface stays down although
// location is usable. The device layer follows focus on its own (OVInput shuts the radio down
// after a leave and starts it again on the return); the screen only decides when automatic
// rescans may go ahead again.

#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/ov_menu_buttons.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/engine.h"

namespace app {

namespace {

using Ondavi::BLEInterfaceState;

platform::Clock::TimePoint Now() { return platform::Clock::Default().Now(); }

BLEInterfaceState BleState() {
  auto manager = Ondavi::OVCore::BluetoothManager;
  return manager ? manager->InterfaceState() : BLEInterfaceState::None;
}

// Bluetooth usable: the interface is Initialised, Scanning or Conecting.
bool BleOn() { return BleState() > BLEInterfaceState::Initialising; }

std::string YesNo(bool value) { return value ? "True" : "False"; }

}  // namespace

void OVConnectUI::OnApplicationPause(bool paused) {
  if (paused) lastDefocusEvent = Now();
}

void OVConnectUI::OnApplicationFocus(bool hasFocus) { FocusRule(hasFocus); }

void OVConnectUI::FocusRule(bool focus) {
  if (focus == currentAppFocusState) return;
  currentAppFocusState = focus;
  const auto now = Now();
  // A focus change right after a focus loss or pause (a system dialog flickering over the
  // app) is not a leave or a return.
  if (now < lastDefocusEvent + MinorDefocusWindow) {
    Ondavi::OVDebug::Log("Minor defocus ignored.");
    return;
  }
  lastFocusEvent = now;
  appInFocus = focus;
  if (appReturnCheckInProgress) return;

  OndaviConnectAttemptCount[0] = 0;
  allowAutoRescan = false;
  appReturnCheckInProgress = true;
  if (focus) {
    locChanged = LocationServicesOn() != previousState_locationOn;
    locPChanged = LocationPermissionGranted() != previousState_locationPermissionGranted;
    if (connectCheck_bluetoothOn || connectCheck_locationOn || connectCheck_locationPermissionGranted ||
        locChanged || locPChanged || BleState() < BLEInterfaceState::Initialised)
      StartSettingsChangeOVCoreCheck();
    else
      SetOVAutoRescan(true);
  } else {
    lastDefocusEvent = now;
    PrepareAppReturnSettingsCheck();
  }
  appReturnCheckInProgress = false;
}

void OVConnectUI::PrepareAppReturnSettingsCheck() {
  SetOVAutoRescan(false);
  previousState_locationOn = LocationServicesOn();
  previousState_locationPermissionGranted = LocationPermissionGranted();
  previousState_bluetoothOn = BleOn();
  if (!popupActive) return;
  bool sentAway = true;
  switch (lastPopup) {
    case PopupType::LOCATIONPERMISSION:
      connectCheck_locationPermissionGranted = true;
      break;
    case PopupType::LOCATION:
      connectCheck_locationOn = true;
      break;
    case PopupType::BLUETOOTH:
      connectCheck_bluetoothOn = true;
      break;
    default:
      sentAway = false;  // other alerts stay shown
      break;
  }
  if (sentAway) HideConnectionAlert();
}

void OVConnectUI::BluetoothPopupDismissed() {
  PrepareAppReturnSettingsCheck();
  GamesShell().OpenSettings();
}

void OVConnectUI::LocationPopupDismissed() {
  PrepareAppReturnSettingsCheck();
  GamesShell().OpenLocationSettings();
}

void OVConnectUI::PermissionPopupDismissed() {
  PrepareAppReturnSettingsCheck();
  GamesShell().OpenAppSettings();
}

void OVConnectUI::SetOVAutoRescan(bool allow) {
  Ondavi::OVDebug::Log("[A] Set Auto Rescan");
  allowAutoRescan = allow;
  if (allow) {
    OndaviConnectAttemptCount[0] = 0;
    if (OVUI_MenuButtons* buttons = ovButtons.Get()) buttons->usingManualConnection[0] = false;
  } else {
    OndaviConnectAttemptCount[0] += 1;
  }
}

bool OVConnectUI::allowOVToggle() const { return Now() > lastFocusEvent + ToggleAfterFocus; }

void OVConnectUI::StartSettingsChangeOVCoreCheck() {
  if (returnSettingsCheck.IsRunning()) StopCoroutine(returnSettingsCheck);
  returnSettingsCheck = StartCoroutine(SettingsChangeOVCoreCheck());
}

platform::engine::Coroutine OVConnectUI::SettingsChangeOVCoreCheck() {
  waitForOVCoreReset = false;
  Ondavi::OVDebug::Log("[C] BLE Interface State: " + Ondavi::EnumName(BleState()));
  platform::engine::WaitForSeconds settle(static_cast<float>(ReturnCheckDelaySeconds));
  co_await settle;
  // Gone again before the check: rescans stay forbidden until the next return.
  if (!appInFocus) co_return;

  const bool bleOn = BleOn();
  const bool location = LocationServicesOn();
  const bool permission = LocationPermissionGranted();
  Ondavi::OVDebug::Log("[C] Location: " + YesNo(location));
  Ondavi::OVDebug::Log("[C] Location Permission: " + YesNo(permission));
  Ondavi::OVDebug::Log("[C] BLE Manager On: " + YesNo(bleOn));

  if (location && permission && !bleOn && OVCoreForceResetCount == 0) {
    // The radio did not come back although nothing stands in its way: the device layer is
    // made again, once per run.
    ++OVCoreForceResetCount;
    Ondavi::OVDebug::Log("Restarting the device layer.");
    if (platform::engine::GameObject* container = platform::engine::GameObject::Find(CoreContainerName)) {
      platform::engine::ObjectRef<platform::engine::GameObject> old(container);
      platform::engine::Destroy(container);
      platform::engine::EndOfFrame endOfFrame;
      co_await endOfFrame;
      // The engine lets a destruction take effect after the end-of-frame steps: the new core
      // waits for the frame in which the old one is gone.
      while (old.Get()) {
        platform::engine::NextFrame next;
        co_await next;
      }
    }
    GamesAccountSeam& accounts = GamesAccounts();
    Ondavi::OVCore::AppID = accounts.currentGameID();
    if (accounts.HasAccount())
      Ondavi::OVCore::SetAccountID(accounts.user_id().empty() ? accounts.playerEmail() : accounts.user_id());
    waitForOVCoreReset = true;
    Ondavi::OVCore::Initialise();
    if (Ondavi::OVInput* input = Ondavi::OVCore::Input.Get())
      input->SetPressureFeedback(!(accounts.HasAccount() && accounts.hideFeedbackMessages()));
    platform::engine::WaitForSeconds reset(static_cast<float>(CoreResetSettleSeconds));
    co_await reset;
    while (!Ondavi::OVCore::BluetoothManager) {
      platform::engine::NextFrame next;
      co_await next;
    }
  }

  connectCheck_bluetoothOn = false;
  connectCheck_locationOn = false;
  connectCheck_locationPermissionGranted = false;
  SetOVAutoRescan(true);
}

}  // namespace app
