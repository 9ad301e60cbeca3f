#pragma once
// DebugMenu: the developer panel of non-production builds, created by the global UI layer
// (GlobalUIController::ShowDebugMenu) from "UI_Resources/DebugMenu". It shows the push
// token, player 1's brush state and the console output captured by AppStartHook, and lets
// the developer copy, clear, save or mail that output, or switch the capture off.
//
//   GameObject* menu = app::GlobalUIController::ShowDebugMenu();   // nullptr in production
//
// In a production build the panel shows and records nothing. Main thread only.

#include <string>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/date_time.h"
#include "platform/ui/text.h"

namespace app {

class DebugMenu : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using DateTime = platform::ui::DateTime;

  static inline const std::string TemplatePath = "UI_Resources/DebugMenu";
  // Where the log mail goes (a setting of the build).
  static inline std::string developerLogAddress = "devlogs@ondavi.com";

  // ---- panel fields ----
  Ref<platform::ui::TextLabel> fcmText;
  Ref<platform::ui::TextLabel> brushStats;
  Ref<platform::ui::TextLabel> logTexts;
  Ref<platform::ui::Toggle> allowLogToggle;
  // The persistent data folder followed by "/Logs/".
  std::string logFilePath;
  // When the panel started.
  DateTime lastLogRead;

  // ---- buttons ----
  void ButtonAction_CopyFCMToken();
  void ButtonAction_CopyLogs();
  void ButtonAction_ClearLogs();
  // Writes the captured output to logFilePath + LogFileName(now), readable by its owner
  // only, replacing a file of that name; the shared alert names the file.
  void ButtonAction_SaveLogs();
  void ButtonAction_SendLogEmail();
  // Capture on or off; off also clears the captured output.
  void ButtonAction_ToggleAllowLogRecord(bool allowRecord);
  void ButtonAction_CloseMenu();

  // "OndaviApp_Logs_dd_MM_yyyy_[HH_mm_ss].txt" of a local time.
  static std::string LogFileName(const DateTime& localTime);
  // URL escaping with every blank as "%20".
  static std::string MyEscapeURL(const std::string& url);
  // The log mail's link: "mailto:" + address + "?subject=" + subject + "&body=" + body, escaped.
  static std::string LogEmailLink();
  // The path the last save wrote ("" before one succeeded).
  std::string lastSavedPath;

 protected:
  void Start() override;
  void Update() override;

 private:
  platform::engine::Coroutine BuildLogEmail();
  bool started_ = false;
};

// Registers the panel's template (texts, toggle and buttons bound to a DebugMenu).
void RegisterDebugMenuTemplate();

}  // namespace app
