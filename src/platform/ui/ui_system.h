#pragma once
// The UI layer's per-frame step: one UISystem per engine, kept as an engine service
// (Engine::Service), made on first need (a canvas, a camera, injected input or GUI input).
// It hooks two fixed places of the engine frame (Engine::AddFrameHook):
//   BeforeUpdate     Input::BeginFrame (the frame's touches and typed text), then the
//                    pointer events to the UI and typed text to the focused input field
//                    (EventSystem::ProcessFrame): every Update of the frame sees the result
//   AfterLateUpdate  the immediate-mode GUI pass (every GuiBehaviour's OnGUI, gui.h)
// Layout needs no step: rects are computed when read. A new engine's UI system starts
// with no touches, no queued input and no selection.

namespace platform::ui {

class UISystem {
 public:
  UISystem();
  UISystem(const UISystem&) = delete;
  UISystem& operator=(const UISystem&) = delete;

  // The current engine's UI system, made when missing (main thread; nullptr without an
  // engine).
  static UISystem* Ensure();
  // As Ensure, but only on the engine's main thread; else nothing (nullptr).
  static UISystem* EnsureIfPossible();
  // The current engine's UI system when it exists.
  static UISystem* Instance();

 private:
  static void BeforeUpdate();
  static void AfterLateUpdate();
};

}  // namespace platform::ui
