#pragma once
// Touches, the mouse seen as finger 0, the back key and typed text: what the screens read
// each frame, and the one injection API through which tests and the host program feed them.
//
// Positions are screen pixels, (0, 0) at the bottom-left corner. Injected steps belong to
// later frames: every finger takes one queued step per frame, so
//   InputInjector::TouchDown(0, {100, 200});   // next frame: Began
//   InputInjector::TouchMove(0, {150, 200});   // the frame after: Moved (delta 50, 0)
//   InputInjector::TouchUp(0, {150, 200});     // then: Ended
// A finger that is down without a step in a frame is Stationary (delta zero); an ended or
// cancelled finger is gone in the frame after. The frame's touches are taken at the start
// of each engine frame, before any Update, by the UI system (ui_system.h), which then sends
// the pointer events to the UI.

#include <string>
#include <vector>

#include "platform/engine/application.h"
#include "platform/ui/math.h"

namespace platform::ui {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;  // since the last frame
  Vector2 rawPosition;    // where the finger went down
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  float deltaTime = 0;
};

using engine::KeyCode;

class Input {
 public:
  static int TouchCount();
  // The i-th touch of this frame (a default touch, logged, outside the range).
  static Touch GetTouch(int index);
  static std::vector<Touch> Touches();

  // The mouse: finger 0 (button 0 only).
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 MousePosition();

  // Keys (the engine's key events): GetKeyUp(KeyCode::Escape) is the back key released
  // this frame.
  static bool GetKeyUp(KeyCode key) { return engine::Input::GetKeyUp(key); }
  static bool GetKeyDown(KeyCode key) { return engine::Input::GetKeyDown(key); }

  // Text typed this frame (handed to the focused input field).
  static const std::string& InputString();

  // Takes the next frame's touches from the injector; called once per frame by the UI
  // system.
  static void BeginFrame(float dt);
  static void ResetToDefaults();
};

class InputInjector {
 public:
  static void TouchDown(int finger, Vector2 position);
  static void TouchMove(int finger, Vector2 position);
  // For hosts with a live pointer (a mouse sends many moves per frame): like TouchMove, but
  // merged into a move of this finger that no frame has taken yet, so the finger is where
  // the pointer is now instead of lagging one queued step per frame.
  static void PointerMove(int finger, Vector2 position);
  static void TouchUp(int finger, Vector2 position);
  static void TouchUp(int finger);  // where it is
  static void TouchCancel(int finger);
  // A finger that stays where it is for one frame (spacing between steps).
  static void Hold(int finger);
  // Down, then up in the next frame, at one point.
  static void Tap(Vector2 position, int finger = 0);
  // Down at `from`, `steps` moves evenly to `to` (one per frame), up at `to`.
  static void Drag(Vector2 from, Vector2 to, int steps = 5, int finger = 0);
  static void Swipe(Vector2 from, Vector2 to, int steps = 5, int finger = 0) {
    Drag(from, to, steps, finger);
  }
  // Typed text for the focused input field; "\b" is a backspace, "\n" a return.
  static void TypeText(std::string text);
  // A key released in the next frame (the back key is KeyCode::Escape).
  static void KeyUp(KeyCode key) { engine::Input::InjectKeyUp(key); }
  static void BackKey() { KeyUp(KeyCode::Escape); }
  // Nothing queued and no finger down.
  static bool Idle();
  static void Clear();
};

}  // namespace platform::ui
