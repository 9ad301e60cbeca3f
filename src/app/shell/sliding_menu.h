#pragma once
// Touch widgets of the settings screens:
//
// SlidingMenu: the base of the settings menu. It slides from one page to the next by one
// canvas width and keeps every touch of its canvas off while a slide runs:
//
//   menu->Initialise();                                   // once, when the pages exist
//   menu->SlideAnimate(mainPage, subPage, 1, 0.25f);      // forward: the new page from the right
//   menu->SlideAnimate(subPage, mainPage, 0, 0.25f);      // back: the main page from the left
//
// SlideToggleControl: an on/off switch with a sliding knob, a fading label and a background
// colour per state; it answers its owner by sending a named message with the new state.
//
// TouchInput: a horizontal swipe detector with helpers for one touch's start and movement.
//
// Slides and switch animations are main-thread tasks stepped by the frame's elapsed time.
// Main thread only.

#include <string>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class SlidingMenu : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using GameObject = platform::engine::GameObject;
  using Vector2 = platform::ui::Vector2;

  Ref<platform::ui::Canvas> parentCanvas;
  // The canvas's touch receiver: off while a slide runs.
  Ref<platform::ui::GraphicRaycaster> canvasGraphicRaycaster;
  // The canvas's rectangle; its width is the slide distance.
  Ref<platform::ui::RectTransform> mainCanvasRect;
  // (0, 0): none.
  Vector2 sizeOverride{0, 0};
  // The size both pages get during a slide.
  Vector2 pageSize{0, 0};
  bool setupComplete = false;
  bool isAnimating = false;

  // Once (later calls do nothing): finds the canvas (in ONDAVIAPP the one on the parent
  // object, elsewhere the nearest one on this object or above), switches its touch receiver
  // on and fixes the page size (ONDAVIAPP: canvas width by this rect's height; elsewhere
  // sizeOverride when set, else this rect's size).
  void Initialise();
  // Counts only for an Initialise that runs after it.
  void SetRectOverrideSize(Vector2 newSize) { sizeOverride = newSize; }
  // Starts a slide. direction 1 slides forward (the current page leaves to the left, the next
  // comes in from the right); any other value slides back. The next page is shown at once;
  // the current page is hidden when the slide ends.
  void SlideAnimate(GameObject* currentPage, GameObject* nextPage, int direction, float duration);
  // The task behind SlideAnimate.
  platform::engine::Coroutine SlideTransition(Ref<GameObject> currentPage, Ref<GameObject> nextPage,
                                              int direction, float duration);

 protected:
  // Switching the menu off ends its slides: the canvas takes touches again instead of staying
  // blocked by a slide that will never end. A menu deriving from this one calls it from its
  // own OnDisable.
  void OnDisable() override;
};

class SlideToggleControl : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using GameObject = platform::engine::GameObject;

  static constexpr float AnimationLength = 0.3f;

  Ref<GameObject> ToggleObject;
  // The owner that receives the answer.
  Ref<GameObject> returnObject;
  // The knob (child "ToggleButton").
  Ref<platform::ui::RectTransform> ToggleObjectButton;
  Ref<platform::ui::RectTransform> ToggleObjectRect;
  // The background (child "BG").
  Ref<platform::ui::Image> ToggleObjectBG;
  // The first label among the children.
  Ref<platform::ui::TextLabel> ToggleObjectLabel;
  std::string onText, offText;
  std::string returnFunctionName;
  bool toggleVal = false;

  // Takes its parts; an empty label becomes the upper-cased shared text "_GenericText_On" /
  // "_GenericText_Off" in the current language.
  void SetupToggle(const std::string& onLabel = {}, const std::string& offLabel = {});
  void SetupToggleAction(GameObject* returnObj, std::string returnFunction);
  // Animates to the state (at once when instant); the state changes and the owner hears of
  // it when the animation ends.
  void Toggle(bool toggleOn, bool instant);
  // The switch's button: to the opposite of toggleVal, animated.
  void ButtonAction_SwitchToggle();
  // The task behind both.
  platform::engine::Coroutine AnimateToggle(bool turnOn, bool instant);
};

class TouchInput : public platform::engine::Behaviour {
 public:
  using Vector2 = platform::ui::Vector2;
  using Vector3 = platform::ui::Vector3;

  Vector3 InputStartPosition;
  Vector3 InputLastPosition;
  Vector3 ExTouchPosition;
  bool ValidTouch = false;
  float PageHeightPerCent = 0.93f;       // not used
  float TouchWidthSensePerCent = 0.13f;  // not used
  // False once a swipe happened, until every finger has left the screen.
  bool m_isSwipeReady = true;
  // Horizontal travel (pixels) that makes a swipe.
  float m_swipeThreshold = 0;
  float m_swipeTimer = 0;
  // The travel must reach the threshold within this time (seconds) of the first touch.
  float m_swipeReqTime = 0.25f;
  float m_swipeDelta = 0;

  // ValidTouch and at least one touch on the screen.
  bool IsTouchOn() const;
  // Clears ValidTouch; true when it was set.
  bool ValidTouchEnd();
  // When the first touch has just begun: ValidTouch, and both positions at it.
  void UpdateTouchStart();
  // The first touch's movement since the previous call, in canvas units.
  Vector2 TouchDeltaUpdate();
  // A screen vector in canvas units (RegionLoader::screenCanvasSize over the screen size).
  Vector3 GetDeltaPosition(Vector2 touchPos) const;
  void SwipeReset();

 protected:
  // Brings the UI layer's frame step (the frame's touches) into the engine.
  void Awake() override;
  // The per-frame swipe rule.
  void Update() override;
};

}  // namespace app
