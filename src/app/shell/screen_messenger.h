#pragma once
// Two small widgets of the game screens.
//
// ScreenMessengerScript shows a message on a text element for a number of game seconds (the
// level clock's frame time, so a paused game holds the timer) and then hides it. While a
// timed message runs, the element's FontControllerScript.ANIM is true and a message that
// does not insist (textOverride false) is dropped:
//
//   messenger->DisplayMessage(label, "Well done!", 2.0f, false);
//   messenger->DisplayMessage(label, "Boss!", 0.0f, true);   // replaces it, shown until replaced
//
// Each element has its own task: a new message stops only the one of its own element.
//
// OVCommonUIBar is a horizontal fill bar: the inner bar's width is its full width (measured
// at the first Setup) times the value.

#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class ScreenMessengerScript : public platform::engine::Behaviour {
 public:
  // Shows `message` on displayText for `time` game seconds (0 or less: until another message
  // or HideMessage). textOverride false yields to a timed message showing on that element.
  void DisplayMessage(platform::ui::TextLabel* displayText, const std::string& message, float time,
                      bool textOverride);
  // Empties the element, disables its text rendering and stops its message task. ANIM is left
  // as it is: a hidden element takes any next message.
  void HideMessage(platform::ui::TextLabel* displayText);
  // A timed message's task is running on that element.
  bool IsCounting(const platform::ui::TextLabel* displayText) const;

 private:
  struct Running {
    platform::engine::ObjectRef<platform::ui::TextLabel> label;
    platform::engine::CoroutineHandle task;
  };
  std::vector<Running> running_;
  void StopTaskOf(const platform::ui::TextLabel* label);
  platform::engine::Coroutine ShowFor(platform::engine::ObjectRef<platform::ui::TextLabel> label,
                                      std::string message, float time);
};

class OVCommonUIBar : public platform::engine::Behaviour {
 public:
  platform::ui::Image* innerBar = nullptr;  // the visible fill
  bool initialised = false;
  float maxHeight = 0;  // the inner bar's full width in UI units (named so by history)
  platform::ui::RectTransform* barTransform = nullptr;
  float transitionTimer = 0;
  platform::ui::Vector2 leftAnchor[2] = {{0, 0.5f}, {0, 0.5f}};
  platform::ui::Vector2 rightAnchor[2] = {{1, 0.5f}, {1, 0.5f}};

  // First call: measures the inner bar's width and collapses it to 0. Later calls: value 0.
  void Setup();
  // Width = full width × decVal, height kept. Not clamped: callers pass 0..1.
  void SetBarValue(float decVal);
  void SetBarColor(platform::ui::Color barColor);
};

}  // namespace app
