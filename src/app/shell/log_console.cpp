/*
 * Collects console messages through a subscription held between OnEnable and OnDisable, and draws
 * them in a window. HandleLog appends to `logs`, Shown picks the entries to list, and
 * ConsoleWindow draws them. The list survives disabling and grows until "Clear" is pressed.
 */
#include "app/shell/log_console.h"

#include "app/shell/global_ui_controller.h"
#include "platform/engine/application.h"

namespace app {

using platform::ui::GUI;
using platform::ui::GUILayout;

// Leaves 20 units free on each side: a screen 1920 wide gives a window 1880 wide.
DEBUGONLY_ShowConsole::DEBUGONLY_ShowConsole()
    : windowRect(20, 20, static_cast<float>(platform::engine::Screen::Width() - 40),
                 static_cast<float>(platform::engine::Screen::Height() - 40)) {}

void DEBUGONLY_ShowConsole::OnEnable() {
  // A subscription_ of -1 means none is held; a second one would list every message twice.
  if (GlobalUIController::ProductionBuild() || subscription_ >= 0) return;
  platform::engine::ObjectRef<DEBUGONLY_ShowConsole> self(this);
  subscription_ = platform::engine::ConsoleMessages::Subscribe([self](const platform::engine::ConsoleMessage& m) {
    if (DEBUGONLY_ShowConsole* console = self.Get()) console->HandleLog(m.text, m.stackTrace, m.type);
  });
}

void DEBUGONLY_ShowConsole::OnDisable() {
  if (subscription_ < 0) return;
  platform::engine::ConsoleMessages::Unsubscribe(subscription_);
  subscription_ = -1;
}

void DEBUGONLY_ShowConsole::HandleLog(const std::string& message, const std::string& stackTrace, LogType type) {
  logs.push_back({message, stackTrace, type});
}

std::vector<const DEBUGONLY_ShowConsole::Log*> DEBUGONLY_ShowConsole::Shown() const {
  std::vector<const Log*> shown;
  for (std::size_t i = 0; i < logs.size(); ++i) {
    // Only neighbours are compared, by text alone: A, A, B, A is listed as A, B, A. The pointers
    // returned hold only until `logs` changes.
    if (collapse && i > 0 && logs[i].message == logs[i - 1].message) continue;
    shown.push_back(&logs[i]);
  }
  return shown;
}

void DEBUGONLY_ShowConsole::OnGUI() {
  if (!show || GlobalUIController::ProductionBuild()) return;
  windowRect = GUI::Window(WindowID, windowRect, [this](int id) { ConsoleWindow(id); }, "Console");
}

void DEBUGONLY_ShowConsole::ConsoleWindow(int) {
  scrollPosition = GUILayout::BeginScrollView(scrollPosition);
  for (const Log* log : Shown()) {
    auto colour = logTypeColors.find(log->type);
    GUI::contentColor = colour != logTypeColors.end() ? colour->second : platform::ui::Color::white();
    GUILayout::Label(log->message);
  }
  GUILayout::EndScrollView();
  // The colour is shared GUI state, so without this the controls below would take the last
  // message's colour.
  GUI::contentColor = platform::ui::Color::white();

  GUILayout::BeginHorizontal();
  if (GUILayout::Button(clearLabel)) logs.clear();
  collapse = GUILayout::Toggle(collapse, collapseLabel);
  GUILayout::EndHorizontal();

  GUI::DragWindow(titleBarRect);
}

}  // namespace app
