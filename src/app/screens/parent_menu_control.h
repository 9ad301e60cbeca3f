#pragma once
// The parent area of the game editions: a panel behind a birth-year gate that hosts the
// settings menu, with a header above it and a brush connect button showing the brush's
// connection and battery state. ParentMenuControl is the script of the parent-area object,
// made from the object template "UI_Resources/ParentArea" (RegisterParentAreaTemplates) and
// placed by the log-in gate through the shell's screens seam (ParentAreaSeam).
//
// The profile selection screen keeps the static profileNamesList up to date (through the
// games' screens seam); the settings menu gets a copy at every opening.
//
// Main thread only; the one wait (0.6 s after a wrong year) is a main-thread task.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/shell_stand_ins.h"
#include "device/core/ov_types.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"

namespace app {

class SettingsMenu;
class ScanningAnimation;

class ParentMenuControl : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  static inline const std::string TemplatePath = "UI_Resources/ParentArea";
  // The gate's answer to a wrong year.
  static constexpr float ShakeDuration = 0.5f;
  static constexpr float ShakeSpeed = 10;
  static constexpr float ShakeAmplitude = 25;
  static constexpr float FailCloseDelay = 0.6f;

  // ---- statics ----
  // Display names of the living brusher profiles in slot order; replaced as a whole by the
  // profile selection screen.
  static inline std::vector<std::string> profileNamesList;
  // The registration page last opened by InitRegitstMenu.
  static inline Ref<GameObject> loginPage;

  // ---- scene fields (set in the object template) ----
  platform::ui::Template settingsMenuTemplate;
  Ref<GameObject> settingsMenuContainer;
  Ref<GameObject> targetCanvas;
  Ref<GameObject> parentAreaObj;
  platform::ui::Template loginObj;
  Ref<platform::ui::Button> returnToParentMainButton;
  Ref<platform::ui::TextLabel> main_HeaderRich;
  Ref<GameObject> ageGate;  // its child "AgeGate" is the box that shakes
  Ref<platform::ui::TextLabel> ageGatePlaceholderRich, ageGateHeaderRich, ageGateText1Rich, ageGateText2Rich;
  Ref<platform::ui::InputField> yearCheckFieldRich;
  Ref<platform::ui::Button> connectButton;  // its child "ScanningAnimation" holds the dots
  // Sprite names of the connect button: no brush, battery low, good, high.
  std::string disconnected, lowB, goodB, highB;

  // ---- set by the code ----
  Ref<SettingsMenu> parentSettings;
  Ref<ScanningAnimation> buttonScanAnim;
  Ondavi::BatteryLevel currentBatteryLv = Ondavi::BatteryLevel::None;
  int userYear = 0;

  // Opens the area after a passed gate: the panel shown, the settings menu opened with this
  // object as its host and the current profile names, then the main page's header.
  void ShowParentsMenu();
  void ShowParentsNoUIRefresh() { ShowParentsMenu(); }
  // The settings menu's messages.
  void SetHeader(const std::string& text);
  void ReturnToMain();
  void OpenSubMenu();

  // The parent-area button: opens the gate when the area is closed, else closes the area.
  void SwitchParentMenu();
  void ShowAgeGate();
  // Keeps the first four digits of the year field, in order.
  void UpdateYearField();
  void CheckAge();
  // Y the phone's local year: Y >= year + 18 and year >= Y - 150.
  static bool YearPasses(int year);

  // The connect button: its image and scanning animation by player 1's connection state.
  void UpdateOVBUtton();
  void SetBatteryLevel(Ondavi::BatteryLevel level);
  void OVButtonAction();

  // Creates the registration page under targetCanvas, keeps it in loginPage and centres it.
  void InitRegitstMenu();

  // The area panel is shown.
  bool AreaOpen() const;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void Setup();
  void SetButtonImage(const std::string& sprite);
  // Gives the button the `disconnected` image; the next battery level shows at once.
  void ShowDisconnected();
  platform::engine::Coroutine CloseAfterFail();
  platform::engine::CoroutineHandle failClose_;
  std::shared_ptr<std::atomic<bool>> yearFieldFocused_ = std::make_shared<std::atomic<bool>>(false);
};

// The shell's parents'-area slot: places the real parent area from its template. The
// manual's two operations stay with the shell's stand-in until the manual is built.
class ParentAreaSeam : public ParentAreaStandIn {
 public:
  platform::engine::Component* PlaceParentArea(platform::engine::GameObject* parent) override;
};

// Registers the parent area's object template and its placeholder art.
void RegisterParentAreaTemplates();

}  // namespace app
