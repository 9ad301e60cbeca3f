#pragma once
// The brush connection screen: a script on an object of each edition's menu scene. Once per
// frame it reads each player's connection state from OVInput and from it drives the brush
// buttons (OVUI_MenuButtons), the automatic rescan, the connection alerts (location,
// permission, Bluetooth, not found, low battery, motor off), the battery icon (sampled every
// 0.5 s of the platform clock), the naming of a newly connected brush and the start of a game
// when the motor of an electric brush is switched on. In GROWNUPAPP it also runs the
// background brushing recording: a brushing session without a game that ends when the motor
// stops.
//
// The screen reaches the shell and the accounts through the games' seams, the brush through
// OVCore::Input. The firmware-update phases, the seasonal toggle and the checks on a return
// from the system settings hook in at the marked places. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/screens/upgrade_popup.h"
#include "device/core/ov_types.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/tasks/clock.h"
#include "app/games/games_shell_seam.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace Ondavi {
class OVInput;
}

namespace app {

class OVUI_MenuButtons;
class GenericPopupController;

class OVConnectUI : public platform::engine::Behaviour {
 public:
  enum class PopupType {
    BLUETOOTH = 0,
    LOWBATTERY = 1,
    MISSINGDEVICE = 2,
    NOCONNECTION = 3,
    ETBOFF = 4,
    LOCATION = 5,
    LOCATIONPERMISSION = 6
  };
  enum class updatePhase { NONE = 0, AVAILABLE = 1, READY = 2, REBOOT = 3, UPDATING = 4, COMPLETE = 5, FAILED = 6 };

  // Templates of the button set and of the connection alert.
  static inline const std::string ButtonsTemplatePath = "UI_Resources/OndaviMenuButtons";
  static inline const std::string AlertTemplatePath = "UI_Resources/ConnectionAlertPopup";
  static inline const std::string FineLocationPermission = "android.permission.ACCESS_FINE_LOCATION";
  static inline const std::string FirstRunPrefKey = "OrbitFirstRun";
  static inline const std::string BackgroundMiniGame = "Background Brush";
  // Period of the battery sample and of the background recording's motor check, and how long
  // a background recording outlives its brush.
  static inline platform::Clock::Duration BatteryCheckPeriod = std::chrono::milliseconds(500);
  static inline platform::Clock::Duration BackgroundMotorCheckPeriod = std::chrono::milliseconds(500);
  static inline platform::Clock::Duration BackgroundLostBrushGrace = std::chrono::seconds(15);

  // ---- static state ----
  // The one screen; null when none lives (cleared when the screen is destroyed).
  static inline OVConnectUI* instance = nullptr;
  static inline bool btInitFailFallbackReset = false;
  static inline int OVCoreForceResetCount = 0;

  // ---- fields set in the scene ----
  platform::engine::ObjectRef<platform::engine::GameObject> uiCanvas;
  platform::engine::ObjectRef<platform::engine::GameObject> menuRoot;
  platform::engine::ObjectRef<platform::engine::GameObject> menuLogic;
  std::string launchFunction;
  std::string refreshMenuFunction;
  std::array<platform::audio::AudioClipPtr, 2> buttonSoundClip;  // 0 negative, 1 positive
  std::string connectSpriteOverride;
  std::vector<std::string> batterySpriteOverride;
  std::string ondaviMenuButtons = ButtonsTemplatePath;
  std::string connectionAlertPopup = AlertTemplatePath;
  bool allowPopups = true;
  // The update popup's template, and a popup already placed in the scene (optional).
  std::string firmwareUpdateSystem = "UI_Resources/FirmwareUpdatePopup";
  platform::engine::ObjectRef<UpgradePopup> ovUpdatePopup;

  // ---- per-screen state ----
  platform::engine::ObjectRef<OVUI_MenuButtons> ovButtons;
  platform::engine::ObjectRef<GenericPopupController> connectionPopup;
  platform::engine::ObjectRef<platform::ui::RectTransform> connectButtonPointer;
  platform::engine::ObjectRef<platform::audio::AudioSource> buttonSound;
  PopupType lastPopup = PopupType::BLUETOOTH;
  bool popupActive = false;
  bool popupShown = false;
  bool allowAutoRescan = true;
  std::array<int, 2> OndaviConnectAttemptCount{0, 0};
  std::array<bool, 2> isScanning{false, false};
  std::array<bool, 2> batteryIsLow{false, false};
  std::array<Ondavi::ConnectionState, 2> previousOVState{Ondavi::ConnectionState::None,
                                                         Ondavi::ConnectionState::None};
  int playerCount = 1;
  bool ondaviButtonValue = false;
  updatePhase updateState = updatePhase::NONE;
  bool firmwareUpdateChecked = false;
  bool isNewFirmwareAvailable = false;
  // The flashing progress reached its end in this update: the brush's own result decides.
  bool firmwareProgressEnded = false;
  platform::Clock::TimePoint nextBatteryCheckTime{};
  bool etbInitCheck = false;
  bool allowEtbAutoStart = true;
  bool calibrationCheck = false;
  bool calibrationFound = false;
  float calibrationThreshold = 0;
  std::array<int, 2> etbMotorState{-1, -1};
  std::array<int, 2> etbMotorLastState{-1, -1};
  Ondavi::MotorMode currentMode = Ondavi::MotorMode::None;
  Ondavi::MotorMode previousMode = Ondavi::MotorMode::None;
  bool isBackgroundBrushing = false;
  platform::Clock::TimePoint nextBackgroundMotorCheck{};
  // Checks on a return from the system settings (cleared while a brush is Connected or Ready).
  bool connectCheck_locationOn = false;
  bool connectCheck_locationPermissionGranted = false;
  bool connectCheck_bluetoothOn = false;

  // ---- focus and the checks on a return (ov_connect_ui_return.cpp) ----
  // A focus change this soon after a focus loss or pause is dropped; the restart check waits
  // this long after a return, and a restarted device layer this long before its interface
  // is looked for; allowOVToggle opens this long after the last handled focus change.
  static inline platform::Clock::Duration MinorDefocusWindow = std::chrono::milliseconds(250);
  static inline double ReturnCheckDelaySeconds = 1.0;
  static inline double CoreResetSettleSeconds = 1.125;
  static inline platform::Clock::Duration ToggleAfterFocus = std::chrono::milliseconds(100);
  static inline const std::string CoreContainerName = "OVCoreContainer";
  // The state when the app left: BLE above Initialising, location on, permission granted.
  bool previousState_bluetoothOn = false;
  bool previousState_locationOn = false;
  bool previousState_locationPermissionGranted = false;
  bool locChanged = false;
  bool locPChanged = false;
  bool currentAppFocusState = true;
  bool appInFocus = true;
  platform::Clock::TimePoint lastFocusEvent = platform::Clock::TimePoint::min();
  platform::Clock::TimePoint lastDefocusEvent = platform::Clock::TimePoint::min();
  bool appReturnCheckInProgress = false;
  platform::engine::CoroutineHandle returnSettingsCheck;
  bool waitForOVCoreReset = false;

  // Records the state before the app leaves (and hides a Bluetooth, location or permission
  // alert, remembering which one sent the user away).
  void PrepareAppReturnSettingsCheck();
  // Allowing sets player 1's attempt counter to 0 and ends its manual connection; forbidding
  // adds 1 to it.
  void SetOVAutoRescan(bool allow);
  // True once 0.1 s have passed since the last handled focus change.
  bool allowOVToggle() const;
  // The return check: 1 s after a return, restarts the device layer once per run when the
  // BLE interface is still down while location is usable, then allows rescans again.
  platform::engine::Coroutine SettingsChangeOVCoreCheck();

  // ---- seasonal toggle and popup (ov_connect_ui_seasonal.cpp) ----
  static inline const std::string ChristmasToggleTemplatePath = "UI_Resources/ChristmasToggle";
  static inline const std::string ChristmasPopupTemplatePath = "UI_Resources/ChristmasPopup";
  static inline float ChristmasToggleDuration = 0.3f;
  std::string christmasPopupKey = "SeenChristmasPopup";
  std::vector<gseam::AppType> christmasGames{gseam::AppType::VELLORA, gseam::AppType::LANTERN,
                                            gseam::AppType::HARBOR, gseam::AppType::CAROUSEL};
  std::string christmasToggle = ChristmasToggleTemplatePath;
  std::string christmasPopup = ChristmasPopupTemplatePath;
  platform::engine::ObjectRef<platform::engine::GameObject> christmasMode;
  platform::engine::ObjectRef<platform::ui::RectTransform> christmasToggleRect;
  platform::engine::ObjectRef<platform::ui::Image> christmasToggleBG;
  platform::engine::ObjectRef<platform::ui::RectTransform> christmasToggleButton;
  platform::engine::ObjectRef<platform::ui::Image> christmasButtonImage;
  platform::engine::ObjectRef<platform::ui::TextLabel> christmasToggleLabel;
  platform::engine::ObjectRef<GenericPopupController> christmasAlert;

  void ToggleChristmasMode();
  void ShowChristmasPopup();
  platform::engine::Coroutine AnimateChristmasToggle(bool turnOn, bool instant);

  // ---- operations ----
  void IntialiseMenuElement();
  void UpdateOndaviSystem();
  // One connection alert; player is 0-based.
  void ShowPopup(PopupType popupAlert, int player);
  void HideConnectionAlert();
  void PrepareLaunchGameSession();
  // Redraws the battery icon of every Connected or Ready brush of the live screen; nothing
  // without one.
  static void UpdateBatteryButtons();
  // -1 toggles, 0 ends, a positive value starts.
  void ToggleBackgroundBrushing(int overrideVal);
  void DisconnectButton();
  void PlayButtonSound(bool positive);
  platform::engine::Coroutine SetBrushSessionDuration(int player);

  // Answer receivers (by name through SendMessage as well).
  void OndaviPopupDismissed();
  void MissingOndaviResult(int result);
  void BluetoothPopupDismissed();
  void LocationPopupDismissed();
  void PermissionPopupDismissed();
  void LogLastConnectedOndaviResult() {}

  // The connection alert is shown (outside GROWNUPAPP: this screen's own alert; in GROWNUPAPP
  // the shared alert).
  bool ConnectionAlertShown() const;
  // Location services on and the fine-location permission granted.
  static bool LocationServicesOn();
  static bool LocationPermissionGranted();

  // Names of the text keys of each alert, for tests and the text table.
  static std::string PopupTypeName(PopupType type);

  // Firmware update of player 1: the popup shown in a state or closed, its two answers, and
  // the two tasks of the phases.
  void ShowUpgradePopup(UpgradePopup::PopupState pState, bool show);
  // The update popup exists and is shown.
  bool UpdatePopupShown() const;
  void ButtonOVUpdate_ConfirmAction();
  void ButtonOVUpdate_CancelAction();
  platform::engine::Coroutine ShowUpdateAfterBatteryCheck();
  platform::engine::Coroutine ResetOVUpdateState();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationPause(bool paused) override;

 private:
  void FrameStep();
  void HandleReady(int i, int p, Ondavi::OVInput& input, bool stateChanged);
  void HandleElectric(int i, int p, Ondavi::OVInput& input);
  void MotorStart(int i, int p, Ondavi::OVInput& input);
  void StartBackgroundSessionOVCore();
  void EndBackgroundSessionOVCore();
  void RestoreScreenTimeout();
  bool InGame() const;
  static bool IsGrownUp();
  static bool IsFamily();

  // The update popup (set-up step 5) and the firmware-update phases, each frame.
  void SetupUpdatePopup();
  void OndaviUpdateCheck();
  void FailFirmwareUpdate();
  // A popup this screen placed outside its own object (the grown-up app's global layer) goes
  // with the screen.
  void DestroyUpdatePopup();
  // The seasonal toggle (step 6), the restart check of the device layer after a stuck
  // Bluetooth start, and the focus rule (ov_connect_ui_seasonal.cpp, ov_connect_ui_return.cpp).
  void SetupSeasonalToggle();
  void StartSettingsChangeOVCoreCheck();
  bool SeasonalPopupShown() const;
  void FocusRule(bool focus);

  bool started_ = false;
};

// A canvas with a connection screen as a menu scene carries it: the screen's fields set to the
// canvas (popups and button set under it), the given menu object and its two method names,
// and in GROWNUPAPP the adults' connect and battery sprites. The screen sets itself up in
// its first frame.
struct ConnectionScreenScene {
  platform::engine::GameObject* menuLogic = nullptr;
  std::string launchFunction = "LaunchGame";
  std::string refreshMenuFunction = "RefreshMenu";
  int sortingOrder = 5;
};
OVConnectUI* CreateConnectionScreen(const ConnectionScreenScene& scene);
// The seasonal toggle's and greeting's templates (part of RegisterConnectionScreenTemplates).
void RegisterSeasonalTemplates();

}  // namespace app
