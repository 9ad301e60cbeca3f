/*
 * Slides menu pages across their canvas, animates an on/off switch and turns raw touches into
 * swipes and canvas movement. SlideAnimate and Toggle only start tasks; each task steps by the
 * frame's elapsed time and then sets its end state exactly. Initialise has to come before a slide,
 * because it finds the canvas whose width and touch receiver the slide uses. SetupToggle likewise
 * comes before Toggle, since the animation moves the parts it found.
 */
#include "app/shell/sliding_menu.h"

#include <cstdlib>

#include "app/shell/app_start_hook.h"
#include "app/shell/colors.h"
#include "app/shell/localization.h"
#include "app/shell/region_loader.h"
#include "device/core/ov_debug.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/text/text.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_system.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::Coroutine;
using platform::engine::GameObject;
using platform::engine::NextFrame;
using platform::engine::Time;
using platform::engine::WaitForSeconds;
using platform::ui::Canvas;
using platform::ui::GraphicRaycaster;
using platform::ui::Input;
using platform::ui::RectTransform;
using platform::ui::TouchPhase;
using platform::ui::Vector2;
using platform::ui::Vector3;

namespace {

platform::ui::Color UiColour(Color c) { return {c.r, c.g, c.b, c.a}; }

void SetRaycaster(const SlidingMenu::Ref<GraphicRaycaster>& raycaster, bool on) {
  if (GraphicRaycaster* r = raycaster.Get()) r->SetEnabled(on);
}

// Both pages get the same anchors, pivot and size, so an offset of (0, 0) or one canvas width
// means the same place for either of them.
void Centre(RectTransform& page, Vector2 size, Vector2 position) {
  page.anchorMin = page.anchorMax = page.pivot = {0.5f, 0.5f};
  page.sizeDelta = size;
  page.anchoredPosition = position;
}

}  // namespace

// ---- SlidingMenu ----

void SlidingMenu::Initialise() {
  if (setupComplete) return;
  Canvas* canvas = nullptr;
  if (AppStartHook::currentApp() == AppStartHook::AppType::ONDAVIAPP) {
    if (GameObject* parent = gameObject()->Parent()) canvas = parent->GetComponent<Canvas>();
  } else {
    canvas = GetComponentInParent<Canvas>();
  }
  if (!canvas) OVDebug::LogWarning("SlidingMenu: no canvas found for " + Name());
  parentCanvas = canvas;
  canvasGraphicRaycaster = canvas ? canvas->GetComponent<GraphicRaycaster>() : nullptr;
  mainCanvasRect = canvas ? canvas->GetRectTransform() : nullptr;
  SetRaycaster(canvasGraphicRaycaster, true);

  RectTransform* own = RectTransform::Of(gameObject());
  const Vector2 ownSize = own ? own->Size() : Vector2{};
  if (AppStartHook::currentApp() == AppStartHook::AppType::ONDAVIAPP) {
    pageSize = {mainCanvasRect ? mainCanvasRect->Size().x : 0.0f, ownSize.y};
  } else {
    pageSize = sizeOverride.Exactly(Vector2{0, 0}) ? ownSize : sizeOverride;
  }
  // The page size is fixed from here on, so the layout must have its final size before this call;
  // SlideTransition reads the canvas width afresh for each slide.
  setupComplete = true;
}

void SlidingMenu::SlideAnimate(GameObject* currentPage, GameObject* nextPage, int direction, float duration) {
  StartCoroutine(SlideTransition(currentPage, nextPage, direction, duration));
}

// Moves both pages by one canvas width in step. With W = 1080 and direction 1 the current page
// goes from 0 to -1080 and the next one from 1080 to 0; at 0.1 s of 0.25 s, f is 0.4 and they
// stand at -432 and 648.
Coroutine SlidingMenu::SlideTransition(Ref<GameObject> currentPage, Ref<GameObject> nextPage, int direction,
                                       float duration) {
  const float W = mainCanvasRect ? mainCanvasRect->Size().x : 0.0f;
  isAnimating = true;
  SetRaycaster(canvasGraphicRaycaster, false);
  if (nextPage) nextPage->SetActive(true);
  float timer = 0;

  const Vector2 currentEnd = direction == 1 ? Vector2{-W, 0} : Vector2{W, 0};
  const Vector2 nextStart = direction == 1 ? Vector2{W, 0} : Vector2{-W, 0};
  Ref<RectTransform> currentRect = currentPage ? RectTransform::Of(currentPage.Get()) : nullptr;
  Ref<RectTransform> nextRect = nextPage ? RectTransform::Of(nextPage.Get()) : nullptr;
  if (RectTransform* r = currentRect.Get()) Centre(*r, pageSize, {0, 0});
  // The next page is already active, so it has to be put at its start place before the first
  // NextFrame, or it could show up elsewhere for a frame.
  if (RectTransform* r = nextRect.Get()) Centre(*r, pageSize, nextStart);

  // A duration of 0 or less skips the loop, so f never divides by zero and the pages go straight
  // to their end places.
  while (timer < duration) {
    const float f = timer / duration;
    if (RectTransform* r = currentRect.Get()) r->anchoredPosition = Vector2::Lerp({0, 0}, currentEnd, f);
    if (RectTransform* r = nextRect.Get()) r->anchoredPosition = Vector2::Lerp(nextStart, {0, 0}, f);
    co_await NextFrame();
    timer += Time::DeltaTime();
  }

  // The last f is below 1, so the pages are still short of their places here and are set exactly.
  if (RectTransform* r = currentRect.Get()) r->anchoredPosition = currentEnd;
  if (RectTransform* r = nextRect.Get()) r->anchoredPosition = {0, 0};
  SetRaycaster(canvasGraphicRaycaster, true);
  if (currentPage) currentPage->SetActive(false);
  isAnimating = false;
}

// A stopped SlideTransition can't run its last lines, so the touch receiver and the flag are
// restored here; the pages stay where they were.
void SlidingMenu::OnDisable() {
  if (!isAnimating) return;
  // The engine has stopped the slide tasks with the menu.
  SetRaycaster(canvasGraphicRaycaster, true);
  isAnimating = false;
}

// ---- SlideToggleControl ----

void SlideToggleControl::SetupToggle(const std::string& onLabel, const std::string& offLabel) {
  GameObject* self = gameObject();
  ToggleObject = self;
  ToggleObjectRect = RectTransform::Of(self);
  GameObject* knob = self->FindChild("ToggleButton");
  ToggleObjectButton = knob ? RectTransform::Of(knob) : nullptr;
  GameObject* bg = self->FindChild("BG");
  ToggleObjectBG = bg ? bg->GetComponent<platform::ui::Image>() : nullptr;
  ToggleObjectLabel = nullptr;
  for (auto* label : self->GetComponentsInChildren<platform::ui::TextLabel>(true)) {
    if (label->gameObject() != self && label->richText) {
      ToggleObjectLabel = label;
      break;
    }
  }
  onText = onLabel.empty()
               ? platform::text::ToUpper(OVCommonLocalizationDataFile::GetLocalization("_GenericText_On"))
               : onLabel;
  offText = offLabel.empty()
                ? platform::text::ToUpper(OVCommonLocalizationDataFile::GetLocalization("_GenericText_Off"))
                : offLabel;
}

void SlideToggleControl::SetupToggleAction(GameObject* returnObj, std::string returnFunction) {
  returnObject = returnObj;
  returnFunctionName = std::move(returnFunction);
}

void SlideToggleControl::Toggle(bool toggleOn, bool instant) {
  StartCoroutine(AnimateToggle(toggleOn, instant));
}

void SlideToggleControl::ButtonAction_SwitchToggle() { Toggle(!toggleVal, false); }

// Runs to the given state whatever toggleVal holds: the knob starts from the opposite side each
// time. For a width of 100 and turnOn, it goes from -30 to 30, and the label ends at -25, on the
// side the knob has left.
Coroutine SlideToggleControl::AnimateToggle(bool turnOn, bool instant) {
  const float w = ToggleObjectRect ? ToggleObjectRect->Size().x : 0.0f;
  const Vector2 knobStart = turnOn ? Vector2{-w / 3.3333333f, 0} : Vector2{w / 3.3333333f, 0};
  const Vector2 knobEnd = -knobStart;
  const platform::ui::Color white = platform::ui::Color::white();
  const platform::ui::Color faded{1, 1, 1, 0};
  if (RectTransform* knob = ToggleObjectButton.Get()) knob->anchoredPosition = knobStart;
  float counter = 0;
  if (!instant) {
    while (counter < AnimationLength) {
      const float f = counter / AnimationLength;
      if (RectTransform* knob = ToggleObjectButton.Get())
        knob->anchoredPosition = Vector2::Lerp(knobStart, knobEnd, f);
      // f * 2 reaches 1 halfway, at 0.15 s of 0.3 s, so the old text has faded before the knob
      // arrives.
      if (platform::ui::TextLabel* label = ToggleObjectLabel.Get())
        label->color = platform::ui::Color::Lerp(white, faded, f * 2);
      const float frameTime = Time::DeltaTime();
      counter += frameTime;
      WaitForSeconds wait(frameTime);
      co_await wait;
    }
  }
  if (RectTransform* knob = ToggleObjectButton.Get()) knob->anchoredPosition = knobEnd;
  if (platform::ui::TextLabel* label = ToggleObjectLabel.Get()) {
    label->color = white;
    label->SetText(turnOn ? onText : offText);
    if (RectTransform* r = RectTransform::Of(label->gameObject()))
      r->anchoredPosition = turnOn ? Vector2{-0.25f * w, 0} : Vector2{0.25f * w, 0};
  }
  if (platform::ui::Image* bg = ToggleObjectBG.Get())
    bg->color = UiColour(turnOn ? CorporateColors::signalBlue : CorporateColors::ondaviLightGrey);
  // Set before the message, so an owner that reads toggleVal in its handler sees the new state.
  toggleVal = turnOn;
  if (returnObject && !returnFunctionName.empty())
    platform::engine::SendMessage(returnObject, returnFunctionName, turnOn);
}

// ---- TouchInput ----

bool TouchInput::IsTouchOn() const { return ValidTouch && Input::TouchCount() > 0; }

bool TouchInput::ValidTouchEnd() {
  if (!ValidTouch) return false;
  ValidTouch = false;
  return true;
}

void TouchInput::UpdateTouchStart() {
  if (Input::TouchCount() < 1) return;
  platform::ui::Touch touch = Input::GetTouch(0);
  if (touch.phase != TouchPhase::Began) return;
  ValidTouch = true;
  InputStartPosition = InputLastPosition = Vector3{touch.position.x, touch.position.y, 0};
}

Vector2 TouchInput::TouchDeltaUpdate() {
  if (Input::TouchCount() < 1) return {};
  platform::ui::Touch touch = Input::GetTouch(0);
  InputLastPosition = Vector3{touch.position.x, touch.position.y, 0};
  // A new finger starts from its own position. If the last one left at x = 800 and this one lands
  // at 200, the movement is 0 and not -600.
  if (touch.phase == TouchPhase::Began) ExTouchPosition = InputLastPosition;
  const Vector3 moved = InputLastPosition - ExTouchPosition;
  const Vector2 result = GetDeltaPosition(Vector2{moved.x, moved.y});
  ExTouchPosition = InputLastPosition;
  return result;
}

Vector3 TouchInput::GetDeltaPosition(Vector2 touchPos) const {
  const float sw = static_cast<float>(platform::engine::Screen::Width());
  const float sh = static_cast<float>(platform::engine::Screen::Height());
  const Vector2 canvas = RegionLoader::screenCanvasSize;
  // On a screen 1080 wide with a canvas of 540, 20 pixels become 10 units. A screen size of 0
  // gives 0 instead of a division by zero.
  return Vector3{sw > 0 ? touchPos.x / sw * canvas.x : 0.0f, sh > 0 ? touchPos.y / sh * canvas.y : 0.0f, 0};
}

void TouchInput::SwipeReset() {
  m_swipeDelta = 0;
  m_isSwipeReady = true;
  m_swipeTimer = 0;
}

void TouchInput::Awake() { platform::ui::UISystem::EnsureIfPossible(); }

// Adds up horizontal travel while the time window is open. With frames of 0.1 s and a window of
// 0.25 s, the frames that start at 0, 0.1 and 0.2 count and later ones don't, until all fingers
// are up and SwipeReset opens a new window.
void TouchInput::Update() {
  const int count = Input::TouchCount();
  if (count > 0 && m_swipeTimer <= m_swipeReqTime) {
    for (int i = 0; i < count; ++i) {
      m_swipeDelta += Input::GetTouch(i).deltaPosition.x;
      if (std::abs(m_swipeDelta) >= m_swipeThreshold && m_isSwipeReady) m_isSwipeReady = false;
    }
    m_swipeTimer += Time::DeltaTime();
  } else if (count == 0) {
    SwipeReset();
  }
}

}  // namespace app
