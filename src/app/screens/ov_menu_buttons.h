#pragma once
// The button set of the connection screen: per player a connect button (with its scanning
// animation) and a disconnect button (with the battery icon and the brush's name), and one
// play button. It lays itself out by edition, turns a tap into a connect or disconnect
// request after the location, permission and Bluetooth checks, starts a game from the play
// button, and on every battery sample of a Ready brush draws the level and names the brush
// from the account's named brushes (a brush new to the account gets a default name that is
// stored in the account and sent to the family backend). Main thread only.

#include <array>
#include <optional>
#include <string>

#include "app/games/games_shell_seam.h"
#include "device/core/ov_types.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace app {

class OVUI_MenuButtons : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  static inline const std::string ConnectButtonPrefix = "ConnectButton_";
  static inline const std::string DisconnectButtonPrefix = "DisConnButton_";

  // ---- set in the template ----
  Ref<platform::ui::Button> connectButton, disconnectButton, playButton;
  Ref<platform::ui::TextLabel> ondaviNameLabel;
  std::string lowB, goodB, highB;  // battery sprite names
  platform::ui::Color lowBatteryColor, midBatteryColor, highBatteryColor;

  // ---- set up ----
  std::array<Ref<platform::ui::Button>, 2> cButton, dButton;
  Ref<platform::ui::Button> pButton;
  Ref<platform::ui::TextLabel> ondaviNameLabel2;
  std::array<bool, 2> usingManualConnection{false, false};
  std::array<Ref<platform::ui::Image>, 2> batteryMetre;
  // The connect button's child "ScanningAnimation" (switched on and off here only).
  std::array<Ref<platform::engine::GameObject>, 2> buttonScanAnim;
  std::array<std::string, 2> ovName;
  std::array<bool, 2> ovNameAlreadyPresent{false, false};
  std::array<Ondavi::BatteryLevel, 2> currentBatteryLv{Ondavi::BatteryLevel::None, Ondavi::BatteryLevel::None};
  bool setupComplete = false;
  bool SkipToPrepare = false;

  void Setup();
  // Handler of the connect and disconnect buttons.
  void ButtonAction_ToggleConnection(platform::engine::GameObject* source);
  // Connect or disconnect the player of the button (player 1 when it cannot be read).
  void BrushButtonAction(platform::engine::GameObject* sourceButton);
  void PlayButtonAction();
  // player 0-based; value: the brush is Ready.
  void UpdateOndaviButtons(bool value, int player);
  void UpdateContinueButton();
  void SetBatteryLevel(Ondavi::BatteryLevel updatedBatteryLv, int player, bool forceUpdate);
  static void ShowObject(platform::engine::GameObject* target, bool show);
  void LogOndaviResult() {}

  // The 0-based player of a button from its name; nothing when unreadable.
  static std::optional<int> PlayerOfButton(const platform::engine::GameObject* button);

 protected:
  void Awake() override;
  void Update() override;

 private:
  platform::ui::TextLabel* NameLabel(int player) const;
};

// Registers the templates of the button set and the connection alert, and their placeholder
// art. Part of InstallScreenServices.
void RegisterConnectionScreenTemplates();

}  // namespace app
