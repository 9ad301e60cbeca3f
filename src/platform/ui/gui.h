#pragma once
// A small immediate-mode GUI for developer tools (the log console): windows with a title,
// scroll views, coloured labels, buttons with tool tips, toggles and horizontal rows.
//
// Components derived from GuiBehaviour get OnGUI() once per frame, after every LateUpdate
// (the UI system's AfterLateUpdate step). Inside OnGUI the calls below describe this
// frame's GUI; each call appends a command to the frame's draw list (GuiFrame), which
// tests read and the renderer draws. Clicks, toggles, window drags and scrolls are
// injected beforehand through GuiInput and are answered by the matching call in the next
// GUI pass (a button returns true once per injected click).
//
// GUI coordinates have their origin at the top-left corner of the screen, y down, in
// pixels. Layout calls stack rows 22 pixels high below a window's 20-pixel title bar, 4
// pixels in from its left edge; in a horizontal row, items sit side by side, each as wide
// as 8 pixels per UTF-16 unit of its text plus 12.
//
//   class Console : public GuiBehaviour {
//     Rect window{20, 20, 400, 300};
//     Vector2 scroll;
//     void OnGUI() override {
//       window = GUI::Window(1, window, [this](int) {
//         scroll = GUILayout::BeginScrollView(scroll);
//         GUI::contentColor = Color::red();
//         GUILayout::Label("an error");
//         GUILayout::EndScrollView();
//         if (GUILayout::Button(GUIContent{"Clear", "Clear the log"})) Clear();
//         GUI::DragWindow();
//       }, "Console");
//     }
//   };

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/math.h"

namespace platform::ui {

struct GUIContent {
  std::string text;
  std::string tooltip;
};

enum class GuiCommandKind {
  Window,
  Label,
  Button,
  Toggle,
  BeginScrollView,
  EndScrollView,
  BeginHorizontal,
  EndHorizontal,
  Space,
  DragWindow,  // rect: the drag area in window coordinates
};

struct GuiCommand {
  GuiCommandKind kind = GuiCommandKind::Label;
  int windowId = -1;  // -1: outside any window
  std::string text;
  std::string tooltip;
  Color color = Color::white();  // content colour (times GUI::color)
  Rect rect;                     // GUI coordinates
  bool value = false;            // a toggle's state, a button's click
  Vector2 scroll;                // a scroll view's position
};

class GuiBehaviour : public engine::Behaviour {
 public:
  // Brings the UI system (and so the GUI pass) into the engine.
  GuiBehaviour();
  virtual void OnGUI() = 0;
};

class GUI {
 public:
  // Tints for what follows, reset to white at the start of every GUI pass.
  static inline Color color = Color::white();
  static inline Color contentColor = Color::white();
  static inline Color backgroundColor = Color::white();
  // The tool tip of the button the pointer is over (GuiInput::Hover), else "".
  static std::string Tooltip();

  // Draws a window and runs `draw(id)` inside it; returns the rect, moved by an injected
  // drag when the window calls DragWindow.
  static Rect Window(int id, Rect rect, const std::function<void(int)>& draw, std::string_view title);
  // Lets the window be dragged; only inside a window. The area (window coordinates, the
  // title bar when omitted) is recorded for the renderer; injected drags move the window.
  static void DragWindow();
  static void DragWindow(Rect dragArea);

  static void Label(Rect rect, std::string_view text);
  static bool Button(Rect rect, const GUIContent& content);
  static bool Toggle(Rect rect, bool value, std::string_view text);
  static bool Toggle(Rect rect, bool value, const GUIContent& content);
};

class GUILayout {
 public:
  static void Label(std::string_view text);
  static bool Button(const GUIContent& content);
  static bool Button(std::string_view text) { return Button(GUIContent{std::string(text), {}}); }
  static bool Toggle(bool value, std::string_view text);
  static bool Toggle(bool value, const GUIContent& content);
  static void BeginHorizontal();
  static void EndHorizontal();
  static Vector2 BeginScrollView(Vector2 scrollPosition);
  static void EndScrollView();
  static void Space(float pixels);
};

// Injection for the next GUI pass. windowId -1 matches any window.
class GuiInput {
 public:
  static void ClickButton(std::string_view text, int windowId = -1);
  static void ClickToggle(std::string_view text, int windowId = -1);
  static void DragWindow(int windowId, Vector2 delta);
  static void Scroll(int windowId, Vector2 delta);
  // The pointer rests over the button with this text (its tool tip shows); "" for none.
  static void Hover(std::string_view text);
  static void Clear();
};

// The draw list of the last finished GUI pass.
class GuiFrame {
 public:
  static std::vector<GuiCommand> Commands();
  // The labels' texts (of one window, or all for -1), in order.
  static std::vector<std::string> Labels(int windowId = -1);
  static const GuiCommand* FindWindow(int windowId);
  static std::int64_t FrameCount();

  // Runs one GUI pass over every usable GuiBehaviour; called by the UI system.
  static void RunPass();
  // Forgets the last pass and every injection (a new engine starts so).
  static void Reset();
};

}  // namespace platform::ui
