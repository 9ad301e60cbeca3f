/*
 * Turns each frame's touches into handler calls on UI objects and hooks that work into the
 * engine's frame. Before the update, input is refreshed first and ProcessFrame then walks the
 * touches and delivers typed text. What a finger pressed and may drag is remembered from its Began
 * until its release, next to the current selection, in one state shared by the static methods.
 * Handlers may destroy objects or change the selection, so pressed and dragged objects are held as
 * ObjectRef and read again after handler calls.
 */
#include "platform/ui/event_system.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>

#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/gui.h"
#include "platform/ui/input.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/world2d.h"

namespace platform::ui {

using engine::GameObject;
using engine::ObjectRef;

namespace {

// The refs are the lasting record of the pressed and dragged objects; the raw pointers in data are
// copies for handlers, refilled by Refresh.
struct PointerState {
  PointerEventData data;
  ObjectRef<GameObject> press;
  ObjectRef<GameObject> drag;
};

struct EventState {
  ObjectRef<GameObject> selected;
  std::map<int, PointerState> pointers;
};

EventState& State() {
  // Never deleted, so no destructor runs on it at process exit.
  static auto* s = new EventState;
  return *s;
}

// The nearest raycaster at or above the canvas decides, so a nested canvas without its own uses
// its parent's.
GraphicRaycaster* RaycasterFor(Canvas* canvas) {
  for (GameObject* g = canvas->gameObject(); g; g = g->Parent()) {
    if (auto* r = g->GetComponent<GraphicRaycaster>()) return r;
  }
  return nullptr;
}

bool Mirrored(const Graphic* g) {
  RectTransform* rt = g->GetRectTransform();
  if (!rt) return false;
  Vector3 s = rt->LossyScale();
  // One negative axis mirrors the graphic; two amount to a half turn. Scale (-1, 1) is mirrored,
  // (-1, -1) is not.
  return (s.x < 0) != (s.y < 0);
}

}  // namespace

// Lets the handler templates in the header reach the internal usability test.
bool EventSystem::UsableComponent(engine::Component* c) { return detail::Usable(c); }

void EventSystem::LogHandlerFailure(const engine::Component* c, const char* what) {
  // The component is null when the handler destroyed it before throwing, so the name falls back to
  // "?".
  spdlog::error("A UI event handler on '{}' failed: {}", c ? c->Name() : std::string("?"), what);
}

GameObject* EventSystem::CurrentSelectedGameObject() {
  GameObject* g = State().selected.Get();
  return g && !g->DestroyPending() ? g : nullptr;
}

void EventSystem::SetSelectedGameObject(GameObject* selected) {
  auto& s = State();
  GameObject* old = s.selected.Get();
  if (old == selected) return;
  // Stored before OnDeselect runs, so that handler already sees the new selection and may replace
  // it. The check below then withholds OnSelect from an object that is no longer selected.
  s.selected = selected;
  if (old && detail::Usable(old)) Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
  if (selected && s.selected.Get() == selected && detail::Usable(selected))
    Execute<ISelectHandler>(selected, [](ISelectHandler& h) { h.OnSelect(); });
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screen) {
  std::vector<RaycastResult> out;
  auto canvases = Canvas::SortedCanvases();
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
    Canvas* canvas = *it;
    GraphicRaycaster* raycaster = RaycasterFor(canvas);
    if (!raycaster || !detail::Usable(raycaster)) continue;
    // A world-space canvas is seen through the main camera: the touch is taken to the
    // canvas's plane first.
    Vector2 point = screen;
    if (canvas->RootCanvas()->renderMode == RenderMode::WorldSpace) {
      Camera* cam = Camera::Main();
      // Without a main camera, world-space canvases take no touches.
      if (!cam) continue;
      // Distance along z from the camera to the canvas: a canvas at z 0 and a camera at z -10 give
      // 10.
      float depth = Transform::Of(canvas->gameObject())->Position().z - cam->Position().z;
      point = cam->ScreenToWorldPoint({screen.x, screen.y, depth});
    }
    auto graphics = canvas->GraphicsInDrawOrder();
    for (auto g = graphics.rbegin(); g != graphics.rend(); ++g) {
      Graphic* graphic = *g;
      if (!graphic->IsRaycastable()) continue;
      if (raycaster->ignoreReversedGraphics && Mirrored(graphic)) continue;
      if (!graphic->HitTest(point)) continue;
      out.push_back({graphic->gameObject(), graphic, canvas, canvas->EffectiveSortingOrder()});
    }
  }
  return out;
}

GameObject* EventSystem::RaycastTop(Vector2 screen) {
  auto hits = RaycastAll(screen);
  return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) {
  // A negative id matches every finger; with no touches this frame the answer is false.
  for (const Touch& t : Input::Touches())
    if ((pointerId < 0 || t.fingerId == pointerId) && RaycastTop(t.position)) return true;
  return false;
}

namespace {

// Call before handing data to a handler, since an earlier handler may have destroyed either
// object.
void Refresh(PointerState& p) {
  p.data.pointerPress = p.press.Get();
  p.data.pointerDrag = p.drag.Get();
}

// Ends a finger's press in a fixed order: up, click, end of drag. The up goes to the pressed
// object wherever the touch ends.
void Release(PointerState& p, const Touch& t, bool allow_click) {
  auto& d = p.data;
  GameObject* hit = EventSystem::RaycastTop(t.position);
  d.pointerCurrentRaycast = hit;
  Refresh(p);
  if (GameObject* press = p.press.Get(); press && detail::Usable(press)) {
    EventSystem::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    Refresh(p);
    // The click handler is looked up from the object under the finger now and must be the pressed
    // object itself. If a child took the press and only its parent handles clicks, no click is
    // sent.
    GameObject* click = EventSystem::GetEventHandler<IPointerClickHandler>(hit);
    press = p.press.Get();
    if (allow_click && press && click == press && d.eligibleForClick && detail::Usable(press)) {
      ++d.clickCount;
      EventSystem::Execute<IPointerClickHandler>(press,
                                                 [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    }
  }
  Refresh(p);
  if (GameObject* drag = p.drag.Get(); drag && d.dragging && detail::Usable(drag))
    EventSystem::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(d); });
}

}  // namespace

void EventSystem::ProcessFrame() {
  auto& s = State();
  for (const Touch& t : Input::Touches()) {
    if (t.phase == TouchPhase::Began) {
      PointerState& p = s.pointers[t.fingerId];
      // Drops anything left from an earlier touch with the same finger id; the click count
      // restarts at zero.
      p = PointerState{};
      auto& d = p.data;
      d.pointerId = t.fingerId;
      d.position = d.pressPosition = t.position;
      GameObject* hit = RaycastTop(t.position);
      d.pointerCurrentRaycast = hit;
      d.eligibleForClick = true;
      // A press elsewhere than on the selected object clears the selection.
      GameObject* selectable = GetEventHandler<ISelectHandler>(hit);
      // Only clears the selection. Selecting the touched object is left to a call of
      // SetSelectedGameObject.
      if (selectable != CurrentSelectedGameObject()) SetSelectedGameObject(nullptr);
      GameObject* down = GetEventHandler<IPointerDownHandler>(hit);
      if (down) {
        // Set before the call so that OnPointerDown finds its own object in pointerPress.
        p.press = down;
        Refresh(p);
        Execute<IPointerDownHandler>(down, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
      } else {
        // With no down handler, the click handler still counts as pressed and will get
        // OnPointerUp.
        p.press = GetEventHandler<IPointerClickHandler>(hit);
      }
      p.drag = GetEventHandler<IDragHandler>(hit);
      Refresh(p);
      continue;
    }
    auto it = s.pointers.find(t.fingerId);
    // A finger whose Began was not recorded, as after Reset, is ignored until its next Began.
    if (it == s.pointers.end()) continue;
    PointerState& p = it->second;
    auto& d = p.data;
    d.delta = t.deltaPosition;
    d.position = t.position;
    if (t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary) {
      GameObject* drag = p.drag.Get();
      // With no drag handler the press stays eligible for a click however far the finger moves.
      if (!drag || !detail::Usable(drag) || t.phase == TouchPhase::Stationary) continue;
      // Measured from the press point, not from the last frame. With a threshold of 10, a press at
      // (100, 100) becomes a drag at (106, 108), exactly 10 away.
      if (!d.dragging && Vector2::Distance(t.position, d.pressPosition) >= dragThreshold) {
        d.dragging = true;
        Refresh(p);
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        // A drag taken by another object than the pressed one ends the press.
        if (GameObject* press = p.press.Get(); press && press != p.drag.Get()) {
          if (detail::Usable(press))
            Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
          // Keeps Release from sending a second OnPointerUp. When the same object is pressed and
          // dragged, this block is skipped and a click can still follow the drag.
          p.press.Reset();
          d.eligibleForClick = false;
        }
      }
      Refresh(p);
      // Read again because OnBeginDrag may have destroyed the object. The first OnDrag follows in
      // the same frame.
      if (d.dragging && (drag = p.drag.Get()) && detail::Usable(drag))
        Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
      continue;
    }
    // Ended and Canceled both arrive here; only Ended may click.
    Release(p, t, t.phase == TouchPhase::Ended);
    s.pointers.erase(it);
  }
  // Typed text goes to the selected object.
  const std::string& typed = Input::InputString();
  // Handled after the touches, so an object selected by a touch this frame already receives this
  // frame's text.
  if (!typed.empty()) {
    if (GameObject* sel = CurrentSelectedGameObject(); sel && detail::Usable(sel))
      Execute<ITextInputHandler>(sel, [&](ITextInputHandler& h) { h.OnTextInput(typed); });
  }
}

// Forgets the selection and all presses silently: no OnDeselect, OnPointerUp or OnEndDrag is sent.
void EventSystem::Reset() {
  auto& s = State();
  s.selected.Reset();
  s.pointers.clear();
}

// ---- UISystem -------------------------------------------------------------------------

UISystem::UISystem() {
  // This state is static and outlives any one UISystem, so a new one clears it before hooking into
  // frames.
  Input::ResetToDefaults();
  EventSystem::Reset();
  GuiFrame::Reset();
  if (engine::Engine* e = engine::Engine::Current()) {
    e->AddFrameHook(engine::FrameStage::BeforeUpdate, [] { BeforeUpdate(); });
    e->AddFrameHook(engine::FrameStage::AfterLateUpdate, [] { AfterLateUpdate(); });
  }
}

UISystem* UISystem::Instance() {
  engine::Engine* e = engine::Engine::Current();
  return e ? e->FindService<UISystem>() : nullptr;
}

UISystem* UISystem::Ensure() {
  engine::Engine* e = engine::Engine::Current();
  return e ? &e->Service<UISystem>() : nullptr;
}

// Off the main thread this only finds an existing system and otherwise returns nullptr.
UISystem* UISystem::EnsureIfPossible() {
  engine::Engine* e = engine::Engine::Current();
  if (!e) return nullptr;
  if (UISystem* s = e->FindService<UISystem>()) return s;
  return e->IsMainThread() ? &e->Service<UISystem>() : nullptr;
}

void UISystem::BeforeUpdate() {
  // Must precede ProcessFrame, which reads the touches and text of the current frame from Input.
  Input::BeginFrame(engine::Time::UnscaledDeltaTime());
  EventSystem::ProcessFrame();
}

}  // namespace platform::ui
