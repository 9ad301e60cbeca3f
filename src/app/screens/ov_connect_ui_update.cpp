// The connection screen's firmware-update phases for player 1's brush: the offer 2 s after
// the brush became Ready with a newer image known, the restart into the bootloader, the
// flashing with its progress, and the end (complete or failed), on top of the device layer's
// own update road. The update popup shows each phase; its answers come back here.

#include "app/games/games_shell_seam.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/upgrade_popup.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"

namespace app {

namespace {

using Ondavi::ConnectionState;
using Ondavi::FirmwareUpdateStatus;
using platform::engine::GameObject;
using platform::engine::Screen;
using PopupState = UpgradePopup::PopupState;

Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

ConnectionState StateOf(int player) {
  auto* input = Input();
  return input ? input->GetConnectionState(player) : ConnectionState::None;
}

void KeepScreenAwake() {
  if (Screen::SleepTimeout() != Screen::kNeverSleep) Screen::SetSleepTimeout(Screen::kNeverSleep);
}

}  // namespace

void OVConnectUI::SetupUpdatePopup() {
  GameObject* parent = IsGrownUp() ? GamesShell().AlertParent() : uiCanvas.Get();
  if (!parent) parent = uiCanvas.Get() ? uiCanvas.Get() : gameObject();
  UpgradePopup* popup = ovUpdatePopup.Get();
  if (!popup) {
    if (GameObject* made = platform::ui::Instantiate(firmwareUpdateSystem, parent))
      popup = made->GetComponent<UpgradePopup>();
    ovUpdatePopup = popup;
  } else {
    popup->gameObject()->SetParent(parent);
  }
  if (!popup) {
    Ondavi::OVDebug::LogWarning("The connection screen has no update popup.");
    return;
  }
  popup->Setup();
  if (auto* rect = platform::ui::RectTransform::Of(popup->gameObject())) rect->anchoredPosition = {0, 0};
  updateState = updatePhase::NONE;
  popup->gameObject()->SetActive(false);
}

void OVConnectUI::DestroyUpdatePopup() {
  UpgradePopup* popup = ovUpdatePopup.Get();
  if (!popup) return;
  for (GameObject* g = popup->gameObject(); g; g = g->Parent())
    if (g == gameObject()) return;  // goes with this object anyway
  platform::engine::Destroy(popup->gameObject());
}

bool OVConnectUI::UpdatePopupShown() const {
  UpgradePopup* popup = ovUpdatePopup.Get();
  return popup && popup->gameObject()->ActiveInHierarchy();
}

void OVConnectUI::ShowUpgradePopup(PopupState pState, bool show) {
  UpgradePopup* popup = ovUpdatePopup.Get();
  if (show) {
    popupActive = true;
    if (!popup) return;
    if (!popup->gameObject()->ActiveSelf()) popup->gameObject()->SetActive(true);
    popup->SetPopupState(pState);
    return;
  }
  if (popup) popup->Exit();
  if (!ConnectionAlertShown()) popupActive = false;
}

void OVConnectUI::FailFirmwareUpdate() {
  updateState = updatePhase::FAILED;
  if (StateOf(1) != ConnectionState::Bootloader)
    if (auto* input = Input()) input->DisconnectOndavi(1);
  ShowUpgradePopup(PopupState::FAILED, true);
}

void OVConnectUI::OndaviUpdateCheck() {
  Ondavi::OVInput* input = Input();
  if (!input) return;
  UpgradePopup* popup = ovUpdatePopup.Get();
  const ConnectionState state = input->GetConnectionState(1);

  // 1. The popup's stall time-out.
  if (popup && popup->failed && updateState != updatePhase::FAILED) {
    FailFirmwareUpdate();
    return;
  }

  // Once the progress has reached its end, the brush's own result decides: a flash refused
  // at its last row or its check ends there, not in a completion.
  auto result = [&]() {
    if (updateState != updatePhase::UPDATING || !firmwareProgressEnded) return false;
    const FirmwareUpdateStatus status = input->GetFirmwareUpdateStatus(1);
    if (status == FirmwareUpdateStatus::Success) {
      updateState = updatePhase::COMPLETE;
      ShowUpgradePopup(PopupState::COMPLETE, true);
      return true;
    }
    // Failed, or already offered again by a brush back in its bootloader for a new attempt.
    if (status == FirmwareUpdateStatus::Failed ||
        (status == FirmwareUpdateStatus::Ready && state == ConnectionState::Bootloader)) {
      FailFirmwareUpdate();
      return true;
    }
    return false;
  };
  if (result()) return;

  if (state == ConnectionState::Ready) {
    // 2.
    if (updateState == updatePhase::REBOOT) return;
    if (updateState == updatePhase::UPDATING) {
      // Back with the new firmware.
      if (!isNewFirmwareAvailable) {
        updateState = updatePhase::COMPLETE;
        ShowUpgradePopup(PopupState::COMPLETE, true);
      }
      return;
    }
    if (firmwareUpdateChecked) return;
    if (!isNewFirmwareAvailable) {
      firmwareUpdateChecked = true;
      return;
    }
    switch (updateState) {
      case updatePhase::NONE:
        updateState = updatePhase::AVAILABLE;
        StartCoroutine(ShowUpdateAfterBatteryCheck());
        break;
      case updatePhase::READY:
        input->RebootToBootloader();
        Screen::SetSleepTimeout(Screen::kNeverSleep);
        updateState = updatePhase::REBOOT;
        firmwareUpdateChecked = true;
        break;
      default:
        break;
    }
    return;
  }

  if (state == ConnectionState::Bootloader) {
    // 3.
    switch (updateState) {
      case updatePhase::NONE:
        // Found in its bootloader while no update was under way: flashed at once. A brush
        // whose flashing has just succeeded is only on its way to restart with the new
        // firmware (the completion may be confirmed before it has left its bootloader).
        if (input->GetFirmwareUpdateStatus(1) == FirmwareUpdateStatus::Success) break;
        updateState = updatePhase::AVAILABLE;
        ShowUpgradePopup(PopupState::RETRY, true);
        input->UpdateOndaviFirmware(true);
        break;
      case updatePhase::REBOOT:
        input->UpdateOndaviFirmware(true);
        Screen::SetSleepTimeout(Screen::kNeverSleep);
        updateState = updatePhase::UPDATING;
        firmwareProgressEnded = false;
        break;
      case updatePhase::UPDATING: {
        KeepScreenAwake();
        if (firmwareProgressEnded) break;
        const float progress = input->FirmwareUpdateProgress();
        if (popup) popup->updateProgress = progress;
        if (progress >= 1) {
          firmwareProgressEnded = true;
          result();
        }
        break;
      }
      default:
        break;
    }
  }
}

platform::engine::Coroutine OVConnectUI::ShowUpdateAfterBatteryCheck() {
  co_await platform::engine::WaitForSeconds(2.0f);
  const ConnectionState state = StateOf(1);
  if (InGame() || (state != ConnectionState::Ready && state != ConnectionState::Bootloader)) {
    updateState = updatePhase::NONE;
    co_return;
  }
  auto* input = Input();
  const bool low = input && input->GetBatteryLevel(1) == Ondavi::BatteryLevel::Low;
  ShowUpgradePopup(low ? PopupState::LOWBATTERY : PopupState::UPGRADEAVAILABLE, true);
}

void OVConnectUI::ButtonOVUpdate_ConfirmAction() {
  UpgradePopup* popup = ovUpdatePopup.Get();
  auto* input = Input();
  switch (updateState) {
    case updatePhase::FAILED:
      ShowUpgradePopup(PopupState::NONE, false);
      if (popup) popup->failed = false;
      updateState = updatePhase::NONE;
      if (input) input->ConnectOndavi(1, false);
      break;
    case updatePhase::COMPLETE:
      ShowUpgradePopup(PopupState::NONE, false);
      updateState = updatePhase::NONE;
      if (input) input->ConnectOndavi(1, false);
      break;
    case updatePhase::AVAILABLE: {
      const PopupState shown = popup ? popup->currentState : PopupState::NONE;
      if (shown == PopupState::LOWBATTERY) {
        ButtonOVUpdate_CancelAction();
        break;
      }
      if (shown == PopupState::RETRY) {
        updateState = updatePhase::UPDATING;
        firmwareProgressEnded = false;
      } else {
        updateState = updatePhase::READY;
      }
      ShowUpgradePopup(PopupState::INPROGRESS, true);
      break;
    }
    default:
      break;
  }
}

void OVConnectUI::ButtonOVUpdate_CancelAction() {
  StartCoroutine(ResetOVUpdateState());
  ShowUpgradePopup(PopupState::NONE, false);
}

platform::engine::Coroutine OVConnectUI::ResetOVUpdateState() {
  if (auto* input = Input()) input->DisconnectOndavi(1);
  while (StateOf(1) != ConnectionState::Disconnected) co_await platform::engine::NextFrame();
  updateState = updatePhase::NONE;
}

}  // namespace app
