/*
 * Runs a drum picker whose z angle is its value: label i is centred when the drum stands at i
 * times angleSteps. Start builds the labels and turns the drum to the current play time; Update
 * then follows the finger while it is held, and afterwards lets the drum coast, slow down and ease
 * onto a label. Both phases after release share lastTouchDeltaPrevPos as the speed and
 * angleToLerpTo as the goal. Angle changes go through SetDrumAngle, and label visibility has to be
 * worked out again after each turn.
 */
#include "app/shell/ui_time_scroller.h"

#include <algorithm>
#include <cmath>

#include "app/shell/app_start_hook.h"
#include "app/shell/colors.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_games.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/ui/culture.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_system.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::GameObject;
using platform::engine::Time;
using platform::ui::Input;
using platform::ui::Mathf;
using platform::ui::Quaternion;
using platform::ui::RectTransform;
using platform::ui::TextLabel;
using platform::ui::Transform;
using platform::ui::Vector2;
using platform::ui::Vector3;

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Degrees into [0, 360).
float Wrap360(float degrees) {
  // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 on the next line. A
  // tiny negative such as -0.000001 rounds to exactly 360 when 360 is added, which is why the
  // return maps that to 0.
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  return d >= 360.0f ? 0.0f : d;
}

// Compares without tolerance on purpose: even a slight turn made elsewhere must make the
// remembered angles invalid.
bool SameBits(Quaternion a, Quaternion b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Two sides or more keep the division by totalSides - 1 in Start defined, and a range of 1 to 360
// keeps 360 / totalAngleRange defined and at least 1.
bool ValidShape(int totalSides, int totalAngleRange) {
  return totalSides >= 2 && totalAngleRange >= 1 && totalAngleRange <= 360;
}

}  // namespace

// ---- the drum's angle ----

float UITimeScroller::DrumAngle() const {
  Transform* drum = clickerScroll.Get();
  if (!drum) return 0;
  // Angles set here read back exactly as set (as long as nothing else turned the drum);
  // reading them out of the rotation would bring rounding noise (359.9999 for 0).
  if (euler_known_ && SameBits(drum->LocalRotation(), set_rotation_)) return euler_.z;
  return Wrap360(drum->LocalEulerAngles().z);
}

void UITimeScroller::SetDrumAngle(float degrees) {
  Transform* drum = clickerScroll.Get();
  if (!drum) return;
  Vector3 euler =
      euler_known_ && SameBits(drum->LocalRotation(), set_rotation_) ? euler_ : drum->LocalEulerAngles();
  // Only z changes; x and y keep the drum lying across the screen. A turn below zero wraps, so -5
  // is stored as 355, and ClampRotation relies on that.
  euler.z = Wrap360(degrees);
  drum->SetLocalEulerAngles(euler);
  euler_ = euler;
  // Read back after setting, because DrumAngle compares against the rotation as the transform
  // reports it.
  set_rotation_ = drum->LocalRotation();
  euler_known_ = true;
}

void UITimeScroller::TurnDrum(float degrees) { SetDrumAngle(DrumAngle() + degrees); }

// ---- start-up ----

void UITimeScroller::Awake() { platform::ui::UISystem::EnsureIfPossible(); }

// The order matters: the labels must exist before they get text, and the drum must be turned
// before the back labels are hidden. An early return leaves isInitialised false, so Update and
// OnEnable then do nothing.
void UITimeScroller::Start() {
  Transform* self = Transform::Of(gameObject());
  clickerScroll = self->GetChild(0);
  if (!clickerScroll) {
    OVDebug::LogError("UITimeScroller: " + Name() + " has no drum (first child)");
    return;
  }
  if (!ValidShape(totalSides, totalAngleRange)) {
    OVDebug::LogError("UITimeScroller: " + Name() + " needs at least 2 sides and an angle range of 1 to 360");
    return;
  }
  // Whole-number divisions: 5 sides over 180 degrees give 180 / 4 = 45 degrees per label and (360
  // / 180) * 5 = 10 labels for a full turn.
  angleSteps = static_cast<float>(totalAngleRange / (totalSides - 1));
  totalSidesWhenFull = (360 / totalAngleRange) * totalSides;
  CreateScroller();
  AddTextToScroller();
  AutoChangeAngleBasedOnPresetTime();
  DeactivateTextOnTheBack();
  isInitialised = true;
}

void UITimeScroller::OnEnable() {
  if (!isInitialised) return;
  // Drops an unfinished snap, which would otherwise pull the drum away from the preset angle set
  // next.
  reachedDesiredLerp = true;
  AutoChangeAngleBasedOnPresetTime();
  DeactivateTextOnTheBack();
}

void UITimeScroller::CreateScroller() {
  Transform* drum = clickerScroll.Get();
  Transform* circle = drum ? drum->GetChild(0) : nullptr;
  if (!circle) {
    OVDebug::LogError("UITimeScroller: " + Name() + " has no label circle below its drum");
    return;
  }
  scrollObjects.clear();
  for (int i = 0; i < totalSides; ++i) {
    GameObject* element = platform::ui::Instantiate(elementsTemplate, circle->gameObject());
    if (!element) {
      OVDebug::LogError("UITimeScroller: " + Name() + " could not create a label element");
      scrollObjects.clear();
      return;
    }
    Transform* t = Transform::Of(element);
    if (i == 0) {
      RectTransform* rect = RectTransform::Of(element);
      const float height = rect ? rect->Size().y : 0.0f;
      // The radius comes from the first element's height and serves all labels: 5 labels of height
      // 100 with no extra give -250.
      hypotenuse = -(additionallyScaleCylinder + height * 0.5f * static_cast<float>(totalSides));
    }
    const float angle = angleSteps * static_cast<float>(i);
    t->SetLocalEulerAngles({-angle, 0, 0});
    // Label 0 sits straight in front at z = -250; at 45 degrees the next one sits at about y =
    // -177, z = -177, below and further back. Tilting each label by its own angle makes it face
    // outwards from the drum.
    t->SetLocalPosition(
        {0, std::sin(angle * kDegToRad) * hypotenuse, std::cos(angle * kDegToRad) * hypotenuse});
    scrollObjects.emplace_back(element);
  }
}

std::string UITimeScroller::FormatSeconds(int seconds) const {
  const auto& culture = platform::ui::CultureInfo::InvariantCulture();
  // 150 seconds in the format "00" give "02:30".
  return culture.FormatNumber(seconds / 60, timeFormat) + ":" +
         culture.FormatNumber(seconds % 60, timeFormat);
}

void UITimeScroller::AddTextToScroller() {
  // Theme text colour is used just in the grown-up edition's scene with build index 2; elsewhere
  // the picker's own textColor applies.
  const bool themed = AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP &&
                      platform::engine::SceneManager::GetActiveScene().buildIndex == 2;
  platform::ui::Color colour = textColor;
  if (themed) {
    const Color c = GlobalUIController::ThemeColours::textColour();
    colour = {c.r, c.g, c.b, c.a};
  }
  for (size_t i = 0; i < scrollObjects.size(); ++i) {
    GameObject* element = scrollObjects[i].Get();
    if (!element) continue;
    TextLabel* label = element->GetComponentInChildren<TextLabel>(true);
    if (!label) continue;
    label->SetText(FormatSeconds(startValue + valueToIncrementBy * static_cast<int>(i)));
    label->color = colour;
  }
}

// With labels from 60 in steps of 30 and 45 degrees apart, a play time of 120 gives 45 * 60 / 30 =
// 90, the third label. A play time of 300 gives 360, which the clamp holds at 180.
void UITimeScroller::AutoChangeAngleBasedOnPresetTime() {
  if (!clickerScroll) return;
  // Without a step between labels the drum has no angle for any time: it stays at its start.
  float angle = 0;
  if (valueToIncrementBy != 0)
    angle = angleSteps * static_cast<float>(Games().chronos->playTime() - startValue) /
            static_cast<float>(valueToIncrementBy);
  // A target time outside the labels opens at the nearer end instead of wrapping round the
  // circle onto an unrelated label (which leaving the page would then store).
  if (limitedRotation) angle = Mathf::Clamp(angle, 0.0f, static_cast<float>(totalAngleRange));
  SetDrumAngle(angle);
}

void UITimeScroller::DeactivateTextOnTheBack() {
  for (auto& ref : scrollObjects) {
    GameObject* element = ref.Get();
    if (!element) continue;
    const Vector3 e = Transform::Of(element)->EulerAngles();
    // Tipping a label up or down shows in its x angle, so x is not tested; a label counts as front
    // while its world y and z angles are at most 1.
    const bool front = !(e.y > 1) && !(e.z > 1);
    if (element->ActiveSelf() != front) element->SetActive(front);
  }
}

// A wrapped angle does not tell which end was passed, so 270 splits the gap: with a range of 180,
// 190 goes back to 180 and 350 goes to 0.
void UITimeScroller::ClampRotation() {
  const float z = DrumAngle();
  if (z <= 270 && z > static_cast<float>(totalAngleRange))
    SetDrumAngle(static_cast<float>(totalAngleRange));
  else if (z > 270 && z < 360)
    SetDrumAngle(0);
}

// ---- per frame ----

void UITimeScroller::Update() {
  if (!isInitialised) return;
  const float dt = Time::DeltaTime();
  if (holdingScroller) {
    float d = Input::TouchCount() > 0 ? Input::GetTouch(0).deltaPosition.y : 0.0f;
    // Limits one jumpy touch report: at most 100 * 12 = 1200 degrees per second, or 24 degrees in
    // a 0.02 s frame.
    d = Mathf::Clamp(d, -MaxTouchDelta, MaxTouchDelta);
    touchDeltaPrevPos = d;
    // A still finger does not clear the speed, so the last real movement is there for the coasting
    // after release.
    if (d != 0) lastTouchDeltaPrevPos = d;
    TurnDrum(dt * clickerRotationSpeed * d);
    if (limitedRotation) ClampRotation();
    DeactivateTextOnTheBack();
  } else {
    StoppedScrollingClicker();
  }
}

void UITimeScroller::StoppedScrollingClicker() {
  const float dt = Time::DeltaTime();
  if (std::abs(lastTouchDeltaPrevPos) > 0.01f) {
    TurnDrum(dt * clickerRotationSpeed * lastTouchDeltaPrevPos);
    if (limitedRotation) ClampRotation();
    // At 0.02 s per frame the speed loses a tenth each frame, so from 100 it drops to 0.1 in about
    // 66 frames, and then the snap goal is chosen.
    lastTouchDeltaPrevPos = Mathf::Lerp(lastTouchDeltaPrevPos, 0, dt * clickerRotationStopSpeed);
    if (lastTouchDeltaPrevPos >= -0.1f && lastTouchDeltaPrevPos <= 0.1f) {
      angleToLerpTo = FindIdealAngleToLerpToAndSetCurrentSide(DrumAngle());
      lastTouchDeltaPrevPos = 0;
      reachedDesiredLerp = false;
    }
    DeactivateTextOnTheBack();
    return;
  }
  if (reachedDesiredLerp) return;
  // Each frame covers a share of the remaining distance, so the drum would only creep towards the
  // goal; SnapTolerance ends the easing.
  SetDrumAngle(Mathf::Lerp(DrumAngle(), angleToLerpTo, dt * SnapSpeed));
  const float z = DrumAngle();
  if (z >= angleToLerpTo - SnapTolerance && z <= angleToLerpTo + SnapTolerance) reachedDesiredLerp = true;
  lastTouchDeltaPrevPos = 0;
  DeactivateTextOnTheBack();
}

// ---- answers and events ----

float UITimeScroller::FindIdealAngleToLerpToAndSetCurrentSide(float currentAngle) {
  const int n = totalSidesWhenFull;
  // A full turn of two labels or fewer has no steps to search.
  if (n <= 2) return currentAngle;
  // With 10 labels per full turn this is 360 / 8 = 45, the same as angleSteps, because the two
  // half turns share their end labels.
  const float step = 360.0f / static_cast<float>(n - 2);
  for (int i = 0; i < n; ++i) {
    const float here = step * static_cast<float>(i);
    const float next = step * static_cast<float>(i + 1);
    // The first hit is the snap angle at or just below the current one. For 100 degrees that is 90
    // (i = 2), and 10 is less than the 35 left to 135, so side 2 wins; 30 degrees goes up to 45.
    if (std::abs(currentAngle - here) < step) {
      if (std::abs(currentAngle - here) < std::abs(currentAngle - next)) {
        currentSide = i;
        return here;
      }
      currentSide = i + 1;
      return next;
    }
  }
  return currentAngle;
}

// Works from the present angle, so it can be called while the drum is still moving. At 100
// degrees, with a start of 60 and steps of 30, it returns 120.
int UITimeScroller::RetrieveValue() {
  FindIdealAngleToLerpToAndSetCurrentSide(DrumAngle());
  return startValue + valueToIncrementBy * currentSide;
}

void UITimeScroller::ScrollerGrasped() { holdingScroller = true; }

void UITimeScroller::ScrollAbandoned() {
  holdingScroller = false;
  // Without leftover speed the coasting branch never runs, so the snap goal has to be chosen here;
  // otherwise Update picks it when the coasting ends.
  if (std::abs(lastTouchDeltaPrevPos) <= 0.01f) {
    angleToLerpTo = FindIdealAngleToLerpToAndSetCurrentSide(DrumAngle());
    lastTouchDeltaPrevPos = 0;
    reachedDesiredLerp = false;
  }
}

void UITimeScrollerGrip::OnPointerDown(platform::ui::PointerEventData&) {
  if (UITimeScroller* s = scroller.Get()) s->ScrollerGrasped();
}

void UITimeScrollerGrip::OnPointerUp(platform::ui::PointerEventData&) {
  if (UITimeScroller* s = scroller.Get()) s->ScrollAbandoned();
}

// ---- the standard picker ----

UITimeScroller* CreateTimeScroller(GameObject* parent, Vector2 size, int startValue, int valueToIncrementBy,
                                   int totalSides, int totalAngleRange) {
  platform::ui::Image* area = platform::ui::CreateImage("TimeScroller", parent, size);
  area->color = {1, 1, 1, 0};  // takes the presses, shows nothing
  GameObject* root = area->gameObject();
  // The first child is the drum; its z axis lies across the screen, so turning it rolls the
  // labels up and down. Its first child turns the label circle back to face the viewer.
  GameObject* drum = platform::ui::CreateUIObject("ClickerScroll", root);
  RectTransform::Of(drum)->sizeDelta = size;
  Transform::Of(drum)->SetLocalEulerAngles({0, 90, 0});
  GameObject* circle = platform::ui::CreateUIObject("Cylinder", drum);
  RectTransform::Of(circle)->sizeDelta = size;
  Transform::Of(circle)->SetLocalEulerAngles({0, -90, 0});
  // A size of 500 gives rows of 100 and lines at 50 above and below the middle.
  const float rowHeight = size.y / 5.0f;
  for (float y : {rowHeight / 2, -rowHeight / 2}) {
    platform::ui::Image* line = platform::ui::CreateImage("SelectionLine", root, {size.x * 0.8f, 3});
    // Lines and labels ignore touches so that presses reach the transparent area, whose object
    // carries the grip.
    line->raycastTarget = false;
    line->color = {1, 1, 1, 0.6f};
    RectTransform::Of(line)->anchoredPosition = {0, y};
  }

  // The fields can be filled after adding the component because Start, which reads them, waits for
  // the first frame.
  auto* scroller = root->AddComponent<UITimeScroller>();
  scroller->startValue = startValue;
  scroller->valueToIncrementBy = valueToIncrementBy;
  scroller->totalSides = totalSides;
  scroller->totalAngleRange = totalAngleRange;
  // The template captures its sizes by value, as it is used in Start, after this function has
  // returned.
  scroller->elementsTemplate =
      platform::ui::Template("TimeScrollerElement", [size, rowHeight](GameObject* under) {
        TextLabel* label =
            platform::ui::CreateText("TimeElement", under, "", {size.x, rowHeight}, rowHeight * 0.6f);
        label->alignment = platform::ui::TextAlignment::Center;
        label->raycastTarget = false;
        return label->gameObject();
      });
  root->AddComponent<UITimeScrollerGrip>()->scroller = scroller;
  return scroller;
}

}  // namespace app
