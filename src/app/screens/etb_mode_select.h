#pragma once
// The motor-mode panel of electric brushes: Sensitive or Power (the grown-up app labels the
// second one as a cleaning mode) for player 1's brush, with the brush's serial and version and
// the switch of the over-pressure feedback messages. It serves two display modes:
//   FIRSTRUN     the popup the global UI layer opens when an electric brush first becomes
//                ready: a tap only marks a mode, the confirm button applies it and closes;
//   SETTINGSMENU embedded in the settings menu's brushing-mode page and the game menu: a tap
//                applies the mode at once, and the buttons always show the mode the brush
//                reports (so a tapped mode lights up only once the brush has taken it).
// The mode goes out through the shell's motor-mode option (to the brush and stored as the
// account's default). Templates: the first-run popup "Orbit_ModeSelectPanel" (also the
// grown-up settings page) and the other editions' settings page "ETB_ModeSelectPage".
// Main thread only.

#include <string>

#include "app/shell/seam_screens.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class ETB_ModeSelect : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using GameObject = platform::engine::GameObject;
  using Button = platform::ui::Button;
  using Image = platform::ui::Image;
  using TextLabel = platform::ui::TextLabel;
  using RectTransform = platform::ui::RectTransform;

  enum class DisplayMode { FIRSTRUN = 0, SETTINGSMENU = 1 };

  static inline const std::string FirstRunTemplatePath = "Orbit_ModeSelectPanel";
  static inline const std::string SettingsPageTemplatePath = "ETB_ModeSelectPage";

  // ---- scene fields ----
  Ref<RectTransform> contentPanel;
  Ref<TextLabel> headerTextRich, subheaderRich, bottomCaptionRich, toggleInstructionText;
  Ref<Button> sensitiveModeButton, powerModeButton, confirmButton;
  std::string sensitiveModeOn, sensitiveModeOff, powerModeOn, powerModeOff;
  Ref<GameObject> messageToggle;
  // The popup object that closes with the panel in FIRSTRUN (the panel's own object when unset).
  Ref<GameObject> popupRoot;

  // ---- found by Setup ----
  Ref<RectTransform> thisRect;
  Ref<Image> mainBG, contentPanelBG;
  Ref<Button> cancelButton;
  Ref<TextLabel> iconLabel_S, iconLabel_P, iconCaption_S, iconCaption_P;
  Ref<Image> sensitiveButtonImg, powerButtonImg, sensitiveButtonInfill, powerButtonInfill;
  Ref<RectTransform> messageToggleRect, messageToggleButton, toggleArea;
  Ref<Image> messageToggleBG;
  Ref<TextLabel> messageToggleLabel;

  // ---- state ----
  DisplayMode panelMode = DisplayMode::FIRSTRUN;
  int selectedMode = 0;  // 0 Sensitive, 1 Power, -1 no ready brush
  bool initialised = false;

  virtual void Setup(DisplayMode viewMode);
  virtual void ShowModeSelect(DisplayMode viewMode);
  virtual void ButtonAction_SelectMode(int mode);
  virtual void SetModeButtons();
  virtual void ConfirmSelection();
  virtual void Exit();
  void TogglePowerModeMessages();
  platform::engine::Coroutine AnimateToggle(bool turnOn, bool instant);
  // Starts AnimateToggle (or sets its end state when instant or not shown).
  void StartToggle(bool turnOn, bool instant);
  void ToggleEndState(bool turnOn);

 protected:
  void Update() override;

 private:
  void FindParts();
  void Layout();
  // Player 1's ready electric brush's mode into selectedMode, and the buttons drawn.
  void ReadBrushMode();
  void TakeBrushMode();
  std::string L(const std::string& key) const;
};

// The screens' ETB_ModeSelect behind the shell's seam.
class ModeSelectSeam : public IModeSelectSeam {
 public:
  platform::engine::Component* Attach(platform::engine::GameObject& host) override;
  void Setup(platform::engine::Component& panel, DisplayMode viewMode) override;
  void ShowModeSelect(platform::engine::Component& panel, DisplayMode viewMode) override;
};

// Registers "Orbit_ModeSelectPanel" (a popup root with the panel as its child "ModeSelect")
// and "ETB_ModeSelectPage" (the panel alone), with placeholder art.
void RegisterModeSelectTemplates();

}  // namespace app
