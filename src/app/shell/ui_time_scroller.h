#pragma once
// UITimeScroller: a drum picker for a duration in minutes and seconds. Its labels ("02:00",
// "02:30", ...) stand on a cylinder that the user turns by dragging up and down; after the
// finger lets go the drum turns on, slows down and settles on the nearest label. It cannot be
// turned past its first and last labels, and labels on the back half of the drum are hidden.
// Whenever it is shown again it turns to the current target brushing time; the settings menu
// reads the chosen value with RetrieveValue when the user leaves the timer page.
//
//   app::UITimeScroller* drum = app::CreateTimeScroller(page, {600, 500}, 60, 30);   // 01:00 .. 03:00
//   ...
//   int seconds = drum->RetrieveValue();
//
// The drum (`clickerScroll`, the picker's first child) turns about its own z axis; its first
// child is turned so that the circle of labels turns with that axis. Main thread only.

#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/math.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"

namespace app {

class UITimeScroller : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using GameObject = platform::engine::GameObject;

  // Template of one label element (its first text element shows the time).
  platform::ui::Template elementsTemplate;
  // The drum: the picker's first child.
  Ref<platform::ui::Transform> clickerScroll;
  std::vector<Ref<GameObject>> scrollObjects;
  int totalSides = 5;
  // Degrees between the first and the last label.
  int totalAngleRange = 180;
  // Extra drum radius, in UI units.
  float additionallyScaleCylinder = 0;
  float angleSteps = 0;
  // The drum radius (negative: the labels face the viewer at angle 0).
  float hypotenuse = 0;
  // Seconds of the first label, and between neighbouring labels.
  int startValue = 0;
  int valueToIncrementBy = 0;
  std::string timeFormat = "00";
  // Labels of a full turn.
  int totalSidesWhenFull = 0;
  // The label the drum settles on.
  int currentSide = 0;
  bool reachedDesiredLerp = true;
  bool holdingScroller = false;
  float angleToLerpTo = 0;
  // This frame's vertical finger movement (pixels, clamped) and the last non-zero one, which
  // is the drum's speed after the finger lets go.
  float touchDeltaPrevPos = 0;
  float lastTouchDeltaPrevPos = 0;
  float testingMouseDeltaYPos = 0;  // not used
  // Degrees per pixel of finger movement per second.
  float clickerRotationSpeed = 12;
  // Decay rate of the speed after release.
  float clickerRotationStopSpeed = 5;
  bool limitedRotation = true;
  bool valueIncludesZero = false;
  platform::ui::Color textColor = platform::ui::Color::white();
  bool isInitialised = false;

  static constexpr float MaxTouchDelta = 100;
  static constexpr float SnapSpeed = 0.8f;
  static constexpr float SnapTolerance = 0.2f;

  // The seconds of the label the drum settles on now: startValue + valueToIncrementBy x side.
  int RetrieveValue();
  // The drum's press and release events.
  void ScrollerGrasped();
  void ScrollAbandoned();
  // The snap angle nearest to `currentAngle` (a tie takes the upper one); sets currentSide.
  // With two or fewer labels per full turn it answers currentAngle and keeps currentSide.
  float FindIdealAngleToLerpToAndSetCurrentSide(float currentAngle);

  // The drum's z angle in degrees, 0 to 360, and setting it (its x and y angles stay).
  float DrumAngle() const;
  void SetDrumAngle(float degrees);

  // The steps of start-up and of each frame, by name.
  void CreateScroller();
  void AddTextToScroller();
  void AutoChangeAngleBasedOnPresetTime();
  void DeactivateTextOnTheBack();
  void ClampRotation();
  void StoppedScrollingClicker();

  // "mm:ss" of a number of seconds in timeFormat.
  std::string FormatSeconds(int seconds) const;

 protected:
  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void Update() override;

 private:
  void TurnDrum(float degrees);
  // The drum's rotation as last set here, so its angles read back exactly as set.
  platform::ui::Vector3 euler_;
  platform::ui::Quaternion set_rotation_;
  bool euler_known_ = false;
};

// Forwards the presses on its object's graphic to a time scroller (the drum's press and
// release events).
class UITimeScrollerGrip : public platform::engine::Behaviour,
                           public platform::ui::IPointerDownHandler,
                           public platform::ui::IPointerUpHandler {
 public:
  platform::engine::ObjectRef<UITimeScroller> scroller;
  void OnPointerDown(platform::ui::PointerEventData& e) override;
  void OnPointerUp(platform::ui::PointerEventData& e) override;
};

// A drum picker as the settings screens place it, under `parent`: an object of `size` whose
// transparent image takes the presses, its drum (turned a quarter turn about y so that its
// z axis lies across the screen) with the label circle below it, and two thin lines around
// the middle label. Its label template makes elements `size.x` wide and a fifth of `size.y`
// high, so the drum's radius is half its height. The picker starts on its first frame.
UITimeScroller* CreateTimeScroller(platform::engine::GameObject* parent, platform::ui::Vector2 size,
                                   int startValue, int valueToIncrementBy, int totalSides = 5,
                                   int totalAngleRange = 180);

}  // namespace app
