/*
 * Turns queued touch steps and typed text into per-frame input. Injector calls append steps to one
 * queue per finger, and BeginFrame plays at most one step per finger into the frame's touch list,
 * so a gesture spreads over several frames. The query functions read that list, with finger 0
 * standing in for the left mouse button. BeginFrame must therefore run before a frame's queries;
 * the fingers still down are carried from one frame to the next.
 */
#include "platform/ui/input.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "platform/ui/ui_system.h"

namespace platform::ui {

namespace {

enum class StepKind { Down, Move, Up, Cancel, Hold };
// Without has_position the step happens wherever the finger already is.
struct Step {
  StepKind kind;
  Vector2 position;
  bool has_position = true;
};

struct InputState {
  std::mutex m;
  std::map<int, std::deque<Step>> queued;  // per finger
  std::string typed_queue;
  // This frame.
  std::vector<Touch> touches;
  std::string typed;
  // Fingers down after this frame.
  std::map<int, Touch> down;
};

InputState& State() {
  static auto* s = new InputState;
  return *s;
}

void Queue(int finger, Step step) {
  UISystem::EnsureIfPossible();
  auto& s = State();
  std::lock_guard g(s.m);
  s.queued[finger].push_back(step);
}

}  // namespace

int Input::TouchCount() {
  auto& s = State();
  std::lock_guard g(s.m);
  return static_cast<int>(s.touches.size());
}

Touch Input::GetTouch(int index) {
  auto& s = State();
  std::lock_guard g(s.m);
  if (index < 0 || index >= static_cast<int>(s.touches.size())) {
    spdlog::error("Input.GetTouch: index {} is out of bounds ({} touches).", index, s.touches.size());
    return {};
  }
  return s.touches[static_cast<size_t>(index)];
}

std::vector<Touch> Input::Touches() {
  auto& s = State();
  std::lock_guard g(s.m);
  return s.touches;
}

namespace {
// The caller must hold the mutex, and the pointer is good only while it does, since it leads into
// the touch list.
const Touch* Finger0(const InputState& s) {
  for (auto& t : s.touches)
    if (t.fingerId == 0) return &t;
  return nullptr;
}
}  // namespace

bool Input::GetMouseButtonDown(int button) {
  auto& s = State();
  std::lock_guard g(s.m);
  const Touch* t = button == 0 ? Finger0(s) : nullptr;
  return t && t->phase == TouchPhase::Began;
}

// True from the frame of the press on, and already false in the frame that reports the release.
bool Input::GetMouseButton(int button) {
  auto& s = State();
  std::lock_guard g(s.m);
  const Touch* t = button == 0 ? Finger0(s) : nullptr;
  return t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
}

bool Input::GetMouseButtonUp(int button) {
  auto& s = State();
  std::lock_guard g(s.m);
  const Touch* t = button == 0 ? Finger0(s) : nullptr;
  return t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);
}

// When finger 0 is absent, this returns the position found by the last call that did see it.
Vector3 Input::MousePosition() {
  static Vector2 last;
  auto& s = State();
  std::lock_guard g(s.m);
  if (const Touch* t = Finger0(s)) last = t->position;
  return last;
}

// Refers to the shared string, which the next BeginFrame replaces; copy it to keep the text
// longer.
const std::string& Input::InputString() { return State().typed; }

// A tap shows how steps play out: the first frame reports Began, the second Ended, and the third
// has no touch.
void Input::BeginFrame(float dt) {
  auto& s = State();
  std::lock_guard g(s.m);
  s.touches.clear();
  // All text typed since the last frame arrives at once, unlike touch steps, which wait their
  // turn.
  s.typed = std::move(s.typed_queue);
  s.typed_queue.clear();
  // Fingers still down go on (with a step, or stationary).
  std::vector<int> fingers;
  for (auto& [id, t] : s.down) fingers.push_back(id);
  for (auto& [id, q] : s.queued)
    if (!q.empty() && !s.down.count(id)) fingers.push_back(id);
  // Sorting gives the touch list a stable order by finger id, whichever finger was queued first.
  std::sort(fingers.begin(), fingers.end());
  fingers.erase(std::unique(fingers.begin(), fingers.end()), fingers.end());
  for (int id : fingers) {
    auto& q = s.queued[id];
    auto it = s.down.find(id);
    bool is_down = it != s.down.end();
    if (!is_down) {
      // A finger comes down only with a Down step; anything queued before it is dropped.
      while (!q.empty() && q.front().kind != StepKind::Down) q.pop_front();
      if (q.empty()) continue;
      Step step = q.front();
      q.pop_front();
      Touch t;
      t.fingerId = id;
      // Later steps change position alone, so rawPosition keeps the point where the finger came
      // down.
      t.position = t.rawPosition = step.position;
      t.phase = TouchPhase::Began;
      t.deltaTime = dt;
      s.down[id] = t;
      s.touches.push_back(t);
      continue;
    }
    Touch t = it->second;
    t.deltaTime = dt;
    // The stored touch still carries the previous frame's movement, which must not be reported
    // again.
    t.deltaPosition = {};
    if (q.empty()) {
      t.phase = TouchPhase::Stationary;
    } else {
      Step step = q.front();
      q.pop_front();
      Vector2 to = step.has_position ? step.position : t.position;
      switch (step.kind) {
        // A Down for a finger that is already down acts as a move. A move to the same point has
        // zero length and is reported as Stationary.
        case StepKind::Down:
        case StepKind::Move:
          t.deltaPosition = to - t.position;
          t.position = to;
          t.phase = t.deltaPosition.SqrMagnitude() > 0 ? TouchPhase::Moved : TouchPhase::Stationary;
          break;
        case StepKind::Hold:
          t.phase = TouchPhase::Stationary;
          break;
        case StepKind::Up:
          t.deltaPosition = to - t.position;
          t.position = to;
          t.phase = TouchPhase::Ended;
          break;
        case StepKind::Cancel:
          t.phase = TouchPhase::Canceled;
          break;
      }
    }
    s.touches.push_back(t);
    // The finger is forgotten for the next frame, but its final touch stays in this frame's list
    // so the release can be seen.
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
      s.down.erase(id);
    else
      s.down[id] = t;
  }
  // Looking up a finger above creates an empty queue when it had none. These are removed because
  // Idle takes a non-empty map to mean that steps are waiting.
  std::erase_if(s.queued, [](auto& p) { return p.second.empty(); });
}

void Input::ResetToDefaults() {
  auto& s = State();
  std::lock_guard g(s.m);
  s.queued.clear();
  s.typed_queue.clear();
  s.touches.clear();
  s.typed.clear();
  s.down.clear();
}

void InputInjector::TouchDown(int finger, Vector2 position) { Queue(finger, {StepKind::Down, position}); }
void InputInjector::TouchMove(int finger, Vector2 position) { Queue(finger, {StepKind::Move, position}); }
// Merges with a move still waiting at the end of the queue: three moves between two frames become
// one step to the last position, so the pointer doesn't lag behind. Checking only the last step
// keeps moves in order with presses and releases.
void InputInjector::PointerMove(int finger, Vector2 position) {
  UISystem::EnsureIfPossible();
  auto& s = State();
  std::lock_guard g(s.m);
  auto& q = s.queued[finger];
  if (!q.empty() && q.back().kind == StepKind::Move)
    q.back().position = position;
  else
    q.push_back({StepKind::Move, position});
}

void InputInjector::TouchUp(int finger, Vector2 position) { Queue(finger, {StepKind::Up, position}); }
void InputInjector::TouchUp(int finger) { Queue(finger, {StepKind::Up, {}, false}); }
void InputInjector::TouchCancel(int finger) { Queue(finger, {StepKind::Cancel, {}, false}); }
void InputInjector::Hold(int finger) { Queue(finger, {StepKind::Hold, {}, false}); }

void InputInjector::Tap(Vector2 position, int finger) {
  TouchDown(finger, position);
  TouchUp(finger, position);
}

// From x 0 to 100 in 4 steps, the moves go to 25, 50, 75 and 100. With the press and the release
// that takes 6 frames, and the release adds no movement.
void InputInjector::Drag(Vector2 from, Vector2 to, int steps, int finger) {
  if (steps < 1) steps = 1;
  TouchDown(finger, from);
  for (int i = 1; i <= steps; ++i) TouchMove(finger, Vector2::Lerp(from, to, static_cast<float>(i) / steps));
  TouchUp(finger, to);
}

void InputInjector::TypeText(std::string text) {
  UISystem::EnsureIfPossible();
  auto& s = State();
  std::lock_guard g(s.m);
  s.typed_queue += text;
}

// A finger held down counts as busy even with nothing queued, so a gesture without a release or
// cancel keeps this false.
bool InputInjector::Idle() {
  auto& s = State();
  std::lock_guard g(s.m);
  return s.queued.empty() && s.down.empty() && s.typed_queue.empty();
}

void InputInjector::Clear() { Input::ResetToDefaults(); }

}  // namespace platform::ui
