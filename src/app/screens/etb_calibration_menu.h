#pragma once
// The pressure calibration page of electric brushes (the settings menu's calibration page):
// a start view with instructions, the start button and a result gauge whose arrow shows the
// last threshold force; a calibration view with a filling gauge and a 10 s countdown; and the
// switch that hides or shows the brush's over-pressure feedback messages.
//
// The device layer measures (OVInput.CalibratePressureThreshold) and answers on its worker
// task; the page takes the result on the main thread, stores it as "ETB_Calibration| " + the
// motor mode noted at the start and, in the family app, leaves it with the connection screen
// so the gauge shows it again on the next visit. Switching the motor on in the start view
// starts a calibration as the button does.
//
// The page never changes anything without a ready electric brush. When the device layer
// refuses to start, or no result comes within 5 s after the countdown (the brush was lost),
// it goes back to its start view and puts the screen's sleep time-out back. Main thread only.

#include <array>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class ETB_CalibrationMenu : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using GameObject = platform::engine::GameObject;
  using Button = platform::ui::Button;
  using Image = platform::ui::Image;
  using TextLabel = platform::ui::TextLabel;
  using RectTransform = platform::ui::RectTransform;
  using Color = platform::ui::Color;

  static inline const std::string PrefKeyPrefix = "ETB_Calibration| ";
  static constexpr int CalibrationSeconds = 10;
  // Without a result this long after the countdown, the page gives up.
  static inline float ResultGiveUpSeconds = 5.0f;

  // ---- scene fields ----
  Ref<RectTransform> startView;
  Ref<TextLabel> calibrateInstructionText;
  Ref<Button> startCalibrationButton;
  Ref<Image> brushModeIcon;
  std::array<std::string, 2> brushModeSprite;  // [0] sensitive, [1] power
  Ref<Image> resultsGauge;
  std::array<Ref<Image>, 3> gaugeSegment;  // low, middle, high
  Ref<Image> gaugeCentre;
  Ref<RectTransform> gaugeArrow;
  Ref<TextLabel> calibrateResultHeader;
  Ref<GameObject> calibratePage, calibrateGauge;
  Ref<Image> calibrateGuageFill;
  Ref<TextLabel> calibrateTimer, calibrationProgressText, progressInstruction;
  Ref<GameObject> messageToggle;
  Ref<TextLabel> toggleInstructionText;

  // ---- found by Initialise ----
  Ref<TextLabel> brushModeLabel, calibrateButtonText;
  std::array<Ref<TextLabel>, 3> segmentLabel;
  // The curve scale of each segment label's curved text: 6.25 x its length in characters.
  std::array<float, 3> segmentCurveScale{0, 0, 0};
  Ref<Image> panelBG;
  Ref<RectTransform> messageToggleRect, messageToggleButton;
  Ref<Image> messageToggleBG;
  Ref<TextLabel> messageToggleLabel;
  platform::ui::Vector3 gaugeArrowStartPosition;
  platform::ui::Vector3 gaugeArrowStartRotation;

  // ---- colours (fixed in Initialise) ----
  Color lowColor, midColor, highColor, activeBG, inactiveBG;

  // ---- state ----
  float calibratedThreshold = 0;
  float restoredThreshold = 0;
  bool calibrationInProgress = false;
  bool restoredCalibrationUpdate = false;
  bool preCheckCalibrationFound = false;
  int etbMotorState = 0, etbMotorLastState = 0;
  bool initComplete = false;
  int previousScreenTimeout = 0;
  // The motor mode the brush had when the running calibration started.
  Ondavi::MotorMode notedMode = Ondavi::MotorMode::None;

  void Initialise();
  void Setup();
  void ShowCalibrationPage();
  platform::engine::Coroutine Calibrating(float maxTime);
  void TogglePowerModeMessages();
  void ShowUpdatedCalibrationLevel(bool show);
  void EndCalibration();
  platform::engine::Coroutine AnimateToggle(bool turnOn, bool instant);

  // The countdown text: whole seconds (halves to even) as four digits "00:10".
  static std::string TimerText(float seconds);

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  // The result on the main thread: dropped unless it belongs to the running calibration of a
  // shown page.
  void TakeResult(int run, float threshold);
  // Back to the start view without a result.
  void GiveUp();
  void RestoreScreenTimeout();
  void ToggleEndState(bool turnOn);
  std::string L(const std::string& key) const;

  // Counts calibrations started and visits ended: a result of an earlier one is stale.
  int run_ = 0;
  bool timeoutSaved_ = false;
};


}  // namespace app
