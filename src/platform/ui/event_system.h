#pragma once
// Pointer events on UI objects and the current selection.
//
// A touch is sent to the topmost graphic under it: canvases are tried from the highest
// sorting order down (equal orders: the later one first), and within a canvas graphics in
// reverse drawing order (the last child drawn is on top). Only graphics that take touches
// count (see Graphic::IsRaycastable: raycastTarget, enabled, active, the canvas's
// GraphicRaycaster enabled, canvas groups letting touches through). The hit graphic blocks
// everything below it, whether or not anything on it handles the touch.
//
// From the hit object the events go to the first object up the hierarchy with a usable
// component that handles them:
//   Began:  OnPointerDown (the pressed object; else the click handler is the pressed one);
//           the selection is cleared unless the press lands on the selected object
//   Moved:  after dragThreshold pixels from the press, OnBeginDrag to the drag handler (the
//           press is then released with OnPointerUp and cannot click), then OnDrag
//   Ended:  OnPointerUp to the pressed object, OnPointerClick when the touch ends over the
//           same click handler, OnEndDrag after a drag
//   Canceled: as Ended, without a click
// Nothing is sent to an object destroyed, deactivated or disabled in the meantime, even
// within the same frame.

#include <exception>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/math.h"

namespace platform::ui {

class Canvas;
class Graphic;

struct PointerEventData {
  int pointerId = 0;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  engine::GameObject* pointerPress = nullptr;
  engine::GameObject* pointerDrag = nullptr;
  engine::GameObject* pointerCurrentRaycast = nullptr;  // the hit object this frame
  bool dragging = false;
  bool eligibleForClick = false;
  int clickCount = 0;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
// Selection changes (a focused input field, a selected button).
class ISelectHandler {
 public:
  virtual ~ISelectHandler() = default;
  virtual void OnSelect() = 0;
};
class IDeselectHandler {
 public:
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

// Typed text for the selected object (the focused input field).
class ITextInputHandler {
 public:
  virtual ~ITextInputHandler() = default;
  virtual void OnTextInput(const std::string& typed) = 0;
};

struct RaycastResult {
  engine::GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
  int sortingOrder = 0;
};

class EventSystem {
 public:
  // Pixels a touch moves before it becomes a drag.
  static inline float dragThreshold = 10;

  static engine::GameObject* CurrentSelectedGameObject();
  // Sends OnDeselect to the old selection and OnSelect to the new one.
  static void SetSelectedGameObject(engine::GameObject* selected);

  // Every graphic under the point that takes touches, topmost first.
  static std::vector<RaycastResult> RaycastAll(Vector2 screen);
  // The topmost one's object, or nullptr.
  static engine::GameObject* RaycastTop(Vector2 screen);
  // A touch (pointerId -1: any) is over a UI graphic now.
  static bool IsPointerOverGameObject(int pointerId = -1);

  // The object a handler of I is found on, from `object` up (nullptr when none).
  template <class I>
  static engine::GameObject* GetEventHandler(engine::GameObject* object);
  // Calls `f(I&)` on every usable component of `object` that implements I; false if none.
  template <class I, class F>
  static bool Execute(engine::GameObject* object, F&& f);

  // Dispatches this frame's touches; called once per frame by the UI system.
  static void ProcessFrame();
  static void Reset();

 private:
  static bool UsableComponent(engine::Component* c);
  static void LogHandlerFailure(const engine::Component* c, const char* what);
};

template <class I>
engine::GameObject* EventSystem::GetEventHandler(engine::GameObject* object) {
  for (engine::GameObject* g = object; g; g = g->Parent())
    for (engine::Component* c : g->Components())
      if (dynamic_cast<I*>(c) && UsableComponent(c)) return g;
  return nullptr;
}

template <class I, class F>
bool EventSystem::Execute(engine::GameObject* object, F&& f) {
  if (!object) return false;
  bool any = false;
  engine::ObjectRef<engine::GameObject> ref(object);
  for (engine::Component* c : object->Components()) {
    if (!ref) break;
    engine::ObjectRef<engine::Component> cref(c);
    auto* handler = dynamic_cast<I*>(c);
    if (!handler || !UsableComponent(c)) continue;
    any = true;
    // A handler that throws is logged; the other handlers and touches go on.
    try {
      f(*handler);
    } catch (const std::exception& e) {
      LogHandlerFailure(cref.Get(), e.what());
    } catch (...) {
      LogHandlerFailure(cref.Get(), "unknown exception");
    }
  }
  return any;
}

}  // namespace platform::ui
