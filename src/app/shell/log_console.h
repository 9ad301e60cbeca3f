#pragma once
// DEBUGONLY_ShowConsole: an on-screen console window for developers that lists every console
// message of the app in its kind's colour, with "Clear" and "Collapse" below the list; the
// window can be dragged by its title bar. Put it on a scene object; it listens while enabled.
// In a production build it neither listens nor draws.

#include <map>
#include <string>
#include <vector>

#include "platform/engine/console.h"
#include "platform/ui/gui.h"

namespace app {

class DEBUGONLY_ShowConsole : public platform::ui::GuiBehaviour {
 public:
  using LogType = platform::engine::LogType;
  struct Log {
    std::string message;
    std::string stackTrace;
    LogType type = LogType::Log;
  };

  static constexpr int WindowID = 123456;
  static inline const std::map<LogType, platform::ui::Color> logTypeColors = {
      {LogType::Assert, platform::ui::Color::white()}, {LogType::Error, platform::ui::Color::red()},
      {LogType::Exception, platform::ui::Color::red()}, {LogType::Log, platform::ui::Color::white()},
      {LogType::Warning, platform::ui::Color::yellow()}};
  static constexpr int margin = 20;

  std::vector<Log> logs;
  platform::ui::Vector2 scrollPosition;
  bool show = true;
  bool collapse = false;
  platform::ui::Rect windowRect;
  platform::ui::Rect titleBarRect{0, 0, 10000, 20};
  platform::ui::GUIContent clearLabel{"Clear", "Clear the contents of the console."};
  platform::ui::GUIContent collapseLabel{"Collapse", "Hide repeated messages."};

  DEBUGONLY_ShowConsole();
  void HandleLog(const std::string& message, const std::string& stackTrace, LogType type);
  // The messages the window lists (collapse leaves out a message equal to the one before).
  std::vector<const Log*> Shown() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnGUI() override;

 private:
  void ConsoleWindow(int windowID);
  int subscription_ = -1;
};

}  // namespace app
