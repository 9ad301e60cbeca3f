/*
 * Runs an immediate-mode GUI in which each pass rebuilds the whole draw list. RunPass calls every
 * usable component's OnGUI; the calls made there place themselves with a stack of layouts, consume
 * matching injected input and append commands to a list under construction. When all components
 * have run, that list replaces the one GuiFrame reports. The list and the layout stack are used
 * without the mutex, so GUI calls belong on the thread that runs the pass, while injections are
 * queued under the lock.
 */
#include "platform/ui/gui.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

#include "platform/engine/engine.h"
#include "platform/text/text.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/ui_system.h"

namespace platform::ui {

namespace {

constexpr float kRow = 22;
constexpr float kTitle = 20;
constexpr float kIndent = 4;

// One injected action waiting for its call. The delta matters for window drags and scrolls; a
// window of -1 lets Take match it in whichever window is current.
struct Pending {
  GuiCommandKind kind;
  std::string text;
  int window;
  Vector2 delta;
};

// The cursor of one open window, or of the area outside windows: x and y are where the next item
// goes, and horizontal counts the nested rows that are open.
struct Layout {
  int window = -1;
  Rect area;
  float x = 0, y = 0;
  int horizontal = 0;
  float row_height = kRow;
};

struct GuiState {
  std::mutex m;
  std::vector<Pending> pending;
  std::string hover;
  std::vector<GuiCommand> building;
  std::vector<GuiCommand> last;
  std::vector<Layout> stack;
  std::int64_t frames = 0;
  std::string tooltip;
};

GuiState& S() {
  static auto* s = new GuiState;
  return *s;
}

Color Content() { return GUI::contentColor * GUI::color; }

int CurrentWindow() { return S().stack.empty() ? -1 : S().stack.back().window; }

// Consumes the oldest injection that fits the call and the current window. Erasing it makes one
// click answer one call: with two buttons of the same text, a single click reaches the one drawn
// first. Windows and scroll views are matched without text because they are injected with none. It
// locks the mutex, so the caller must not hold it.
bool Take(GuiCommandKind kind, std::string_view text, Vector2* delta = nullptr) {
  auto& s = S();
  std::lock_guard g(s.m);
  int w = CurrentWindow();
  for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
    if (it->kind != kind) continue;
    if (it->window != -1 && it->window != w) continue;
    if (kind != GuiCommandKind::Window && kind != GuiCommandKind::BeginScrollView && it->text != text)
      continue;
    if (delta) *delta = it->delta;
    s.pending.erase(it);
    return true;
  }
  return false;
}

// The window id is taken from the layout stack here, overwriting whatever the caller put in the
// command.
void Emit(GuiCommand c) {
  c.windowId = CurrentWindow();
  S().building.push_back(std::move(c));
}

float TextWidth(std::string_view text) {
  return 8.0f * static_cast<float>(platform::text::Utf16Length(text)) + 12.0f;
}

// The next layout rect for an item of this text.
Rect Next(std::string_view text) {
  auto& s = S();
  // Layout calls outside a window get a fallback area at the screen's top-left corner, created on
  // first use and dropped when the component's OnGUI ends.
  if (s.stack.empty()) s.stack.push_back(Layout{-1, {0, 0, 10000, 10000}, kIndent, 0});
  Layout& l = s.stack.back();
  if (l.horizontal > 0) {
    // "Clear" has 5 units, so it is 5 * 8 + 12 = 52 wide and the next item starts 56 further
    // right.
    Rect r{l.x, l.y, TextWidth(text), kRow};
    l.x += r.width + 4;
    return r;
  }
  Rect r{l.x, l.y, l.area.width - 2 * kIndent, kRow};
  l.y += kRow;
  return r;
}

}  // namespace

GuiBehaviour::GuiBehaviour() { UISystem::EnsureIfPossible(); }

std::string GUI::Tooltip() { return S().tooltip; }

Rect GUI::Window(int id, Rect rect, const std::function<void(int)>& draw, std::string_view title) {
  auto& s = S();
  // A drag only counts for a window that calls DragWindow; it is taken there.
  s.stack.push_back(Layout{id, rect, rect.x + kIndent, rect.y + kTitle});
  // Remembers an index, not a reference: commands added by draw can make the vector reallocate.
  size_t index = s.building.size();
  GuiCommand c;
  c.kind = GuiCommandKind::Window;
  c.text = std::string(title);
  c.rect = rect;
  c.color = Content();
  Emit(c);
  s.building[index].windowId = id;
  if (draw) {
    // Catching here lets the layout be popped and the component go on after a failed window.
    // Exceptions not derived from std::exception pass through to RunPass, which clears the stack.
    try {
      draw(id);
    } catch (const std::exception& e) {
      spdlog::error("The GUI window {} failed: {}", id, e.what());
    }
  }
  // Read back from the list because DragWindow may have moved the rect while draw ran. The
  // contents were placed from the old rect, so they follow in the next pass, provided the caller
  // passes the returned rect in again.
  Rect out = s.building[index].rect;
  s.stack.pop_back();
  return out;
}

void GUI::DragWindow() { DragWindow(Rect{0, 0, 10000, kTitle}); }

void GUI::DragWindow(Rect dragArea) {
  auto& s = S();
  int w = CurrentWindow();
  if (w < 0) return;
  GuiCommand marker;
  marker.kind = GuiCommandKind::DragWindow;
  marker.rect = dragArea;
  Emit(marker);
  Vector2 delta;
  {
    std::lock_guard g(s.m);
    auto it = std::find_if(s.pending.begin(), s.pending.end(),
                           [w](auto& p) { return p.kind == GuiCommandKind::Window && p.window == w; });
    if (it == s.pending.end()) return;
    delta = it->delta;
    s.pending.erase(it);
  }
  // Searching from the end finds the most recently opened window with this id, whose draw function
  // is still running.
  for (auto it = s.building.rbegin(); it != s.building.rend(); ++it) {
    if (it->kind == GuiCommandKind::Window && it->windowId == w) {
      it->rect.x += delta.x;
      it->rect.y += delta.y;
      break;
    }
  }
}

void GUI::Label(Rect rect, std::string_view text) {
  GuiCommand c;
  c.kind = GuiCommandKind::Label;
  c.text = std::string(text);
  c.rect = rect;
  c.color = Content();
  Emit(c);
}

bool GUI::Button(Rect rect, const GUIContent& content) {
  bool clicked = Take(GuiCommandKind::Button, content.text);
  GuiCommand c;
  c.kind = GuiCommandKind::Button;
  c.text = content.text;
  c.tooltip = content.tooltip;
  c.rect = rect;
  c.color = Content();
  c.value = clicked;
  Emit(c);
  {
    auto& s = S();
    std::lock_guard g(s.m);
    // Hover is matched by text alone, whatever the window. The tip is cleared when a pass starts,
    // so code drawn after the button can already show it in the same pass.
    if (!s.hover.empty() && s.hover == content.text) s.tooltip = content.tooltip;
  }
  return clicked;
}

bool GUI::Toggle(Rect rect, bool value, std::string_view text) {
  return Toggle(rect, value, GUIContent{std::string(text), {}});
}

bool GUI::Toggle(Rect rect, bool value, const GUIContent& content) {
  // Flipped before the command is built, so the draw list shows the new state. Nothing is stored
  // here: the caller must keep the result and pass it in next time.
  if (Take(GuiCommandKind::Toggle, content.text)) value = !value;
  GuiCommand c;
  c.kind = GuiCommandKind::Toggle;
  c.text = content.text;
  c.tooltip = content.tooltip;
  c.rect = rect;
  c.color = Content();
  c.value = value;
  Emit(c);
  {
    auto& st = S();
    std::lock_guard g(st.m);
    if (!st.hover.empty() && st.hover == content.text) st.tooltip = content.tooltip;
  }
  return value;
}

void GUILayout::Label(std::string_view text) { GUI::Label(Next(text), text); }
bool GUILayout::Button(const GUIContent& content) { return GUI::Button(Next(content.text), content); }
bool GUILayout::Toggle(bool value, std::string_view text) { return GUI::Toggle(Next(text), value, text); }
bool GUILayout::Toggle(bool value, const GUIContent& content) {
  return GUI::Toggle(Next(content.text), value, content);
}

void GUILayout::BeginHorizontal() {
  auto& s = S();
  // Also makes sure a layout exists, so that back() below is valid.
  Next("");  // takes the row
  Layout& l = s.stack.back();
  if (l.horizontal == 0) {
    l.y -= kRow;  // the row is filled sideways; its height is added at the end
    l.x = l.area.x + kIndent;
  }
  ++l.horizontal;
  GuiCommand c;
  c.kind = GuiCommandKind::BeginHorizontal;
  Emit(c);
}

void GUILayout::EndHorizontal() {
  auto& s = S();
  if (s.stack.empty()) return;
  Layout& l = s.stack.back();
  // Just the outermost end closes the row and moves down; a surplus end leaves the cursor alone
  // but is still recorded.
  if (l.horizontal > 0 && --l.horizontal == 0) {
    l.y += kRow;
    l.x = l.area.x + kIndent;
  }
  GuiCommand c;
  c.kind = GuiCommandKind::EndHorizontal;
  Emit(c);
}

Vector2 GUILayout::BeginScrollView(Vector2 scrollPosition) {
  Vector2 delta;
  // The result is kept at or above zero: a y of 30 with a delta of -50 gives -20, returned as 0.
  // No upper limit is applied. Rows inside the view are placed as if unscrolled; the position is
  // handed on in the command.
  if (Take(GuiCommandKind::BeginScrollView, "", &delta)) scrollPosition += delta;
  scrollPosition.x = std::max(0.0f, scrollPosition.x);
  scrollPosition.y = std::max(0.0f, scrollPosition.y);
  GuiCommand c;
  c.kind = GuiCommandKind::BeginScrollView;
  c.scroll = scrollPosition;
  auto& s = S();
  if (!s.stack.empty()) c.rect = Rect{s.stack.back().x, s.stack.back().y, s.stack.back().area.width, 0};
  Emit(c);
  return scrollPosition;
}

void GUILayout::EndScrollView() {
  GuiCommand c;
  c.kind = GuiCommandKind::EndScrollView;
  Emit(c);
}

// Moves the cursor along the current direction, sideways in a row and otherwise down. Before any
// layout exists it only records the command.
void GUILayout::Space(float pixels) {
  auto& s = S();
  if (!s.stack.empty()) {
    Layout& l = s.stack.back();
    if (l.horizontal > 0)
      l.x += pixels;
    else
      l.y += pixels;
  }
  GuiCommand c;
  c.kind = GuiCommandKind::Space;
  c.rect = Rect{0, 0, pixels, pixels};
  Emit(c);
}

namespace {
// The UI system is requested before locking, so the mutex isn't held while it is set up.
void Add(GuiCommandKind kind, std::string_view text, int window, Vector2 delta = {}) {
  UISystem::EnsureIfPossible();
  auto& s = S();
  std::lock_guard g(s.m);
  s.pending.push_back({kind, std::string(text), window, delta});
}
}  // namespace

void GuiInput::ClickButton(std::string_view text, int windowId) {
  Add(GuiCommandKind::Button, text, windowId);
}
void GuiInput::ClickToggle(std::string_view text, int windowId) {
  Add(GuiCommandKind::Toggle, text, windowId);
}
// Queued under the Window kind, which is what GUI::DragWindow searches for; the DragWindow kind is
// just the marker in the draw list.
void GuiInput::DragWindow(int windowId, Vector2 delta) { Add(GuiCommandKind::Window, "", windowId, delta); }
void GuiInput::Scroll(int windowId, Vector2 delta) {
  Add(GuiCommandKind::BeginScrollView, "", windowId, delta);
}

// Unlike clicks, the hover text outlives a pass and stays until it is replaced or cleared.
void GuiInput::Hover(std::string_view text) {
  auto& s = S();
  std::lock_guard g(s.m);
  s.hover = std::string(text);
}

void GuiInput::Clear() {
  auto& s = S();
  std::lock_guard g(s.m);
  s.pending.clear();
  s.hover.clear();
  s.tooltip.clear();
}

std::vector<GuiCommand> GuiFrame::Commands() { return S().last; }

std::vector<std::string> GuiFrame::Labels(int windowId) {
  std::vector<std::string> out;
  for (auto& c : S().last)
    if (c.kind == GuiCommandKind::Label && (windowId == -1 || c.windowId == windowId)) out.push_back(c.text);
  return out;
}

// The pointer leads into the last pass's list, so it must not be kept beyond the next RunPass or
// Reset.
const GuiCommand* GuiFrame::FindWindow(int windowId) {
  for (auto& c : S().last)
    if (c.kind == GuiCommandKind::Window && c.windowId == windowId) return &c;
  return nullptr;
}

std::int64_t GuiFrame::FrameCount() { return S().frames; }

void GuiFrame::RunPass() {
  auto& s = S();
  engine::Engine* e = engine::Engine::Current();
  if (!e) return;
  auto drawers = e->FindObjectsOfType<GuiBehaviour>();
  s.building.clear();
  s.stack.clear();
  {
    std::lock_guard g(s.m);
    s.tooltip.clear();
  }
  for (GuiBehaviour* d : drawers) {
    engine::ObjectRef<GuiBehaviour> ref(d);
    if (!detail::Usable(d)) continue;
    // Reset for each component, so one component's tints don't colour the next one's output.
    GUI::color = GUI::contentColor = GUI::backgroundColor = Color::white();
    try {
      d->OnGUI();
    } catch (const std::exception& ex) {
      spdlog::error("OnGUI of a component on '{}' failed: {}", d->Name(), ex.what());
    } catch (...) {
      spdlog::error("OnGUI of a component failed.");
    }
    // Removes the fallback layout and whatever an exception left open, so the next component
    // starts again at the top-left corner.
    s.stack.clear();
  }
  // Replaced only now, so code that reads GuiFrame during OnGUI sees the previous pass. The
  // moved-from vector is cleared because its contents are unspecified.
  s.last = std::move(s.building);
  s.building.clear();
  {
    // Injections nobody answered are dropped: they were meant for this pass.
    std::lock_guard g(s.m);
    s.pending.clear();
  }
  ++s.frames;
}

void GuiFrame::Reset() {
  GuiInput::Clear();
  auto& s = S();
  s.last.clear();
  s.building.clear();
  s.stack.clear();
  s.frames = 0;
}

void UISystem::AfterLateUpdate() { GuiFrame::RunPass(); }

}  // namespace platform::ui
