/*
 * Fills and drives the debug panel: brush state and captured console output on labels, plus
 * buttons that copy, clear, save or mail that output. Start opens the gate by setting started_,
 * which Update, saving and mailing check first, so in a production build they do nothing. The
 * captured text and the recording flag are static state of AppStartHook, which the panel reads
 * afresh instead of keeping its own copy. RegisterDebugMenuTemplate supplies the builder that
 * creates the panel and ties its controls to the DebugMenu methods.
 */
#include "app/shell/debug_menu.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/shell/app_start_hook.h"
#include "app/shell/brush_input.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_account.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_types.h"
#include "platform/engine/application.h"
#include "platform/ui/culture.h"
#include "platform/ui/templates.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::Application;
using platform::engine::GameObject;
using platform::ui::TextLabel;

namespace {

// Compares before writing because Update calls this each frame; an unchanged text then costs no
// new SetText. An unset label is skipped.
void SetText(const platform::engine::ObjectRef<TextLabel>& label, const std::string& text) {
  if (TextLabel* l = label.Get())
    if (l->GetText() != text) l->SetText(text);
}

// Writes the whole text to a file readable and writable by its owner only (an existing file
// of that name is replaced and narrowed to the owner as well).
bool WriteOwnerOnly(const std::string& path, const std::string& text, std::string* error) {
  // The 0600 mode counts only when open creates the file. An existing file keeps its old mode,
  // which is why fchmod follows, before the first byte is written. O_TRUNC drops the old content,
  // so a shorter log leaves no tail of a longer one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = ::fchmod(fd, 0600) == 0;
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done until the whole text is
  // out. A call interrupted by a signal (EINTR) is repeated, not counted as a failure. An empty
  // text skips the loop and leaves an empty file.
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Read before close, which may set errno itself.
  if (!ok) *error = std::strerror(errno);
  // close stands first in the condition so that it runs after a failed write too. Its own error is
  // reported only if all went well until then; otherwise the earlier message stays.
  if (::close(fd) != 0 && ok) {
    *error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

// Leaves before started_ is set in a production build, so the token label stays unfilled and no
// log folder is made.
void DebugMenu::Start() {
  if (GlobalUIController::ProductionBuild()) return;
  started_ = true;
  SetText(fcmText, "FCM DEVICE TOKEN: \n" + Account().fcmDeviceToken());
  // Update measures its one-second wait from this moment and does not move it on, so the wait
  // happens once per panel.
  lastLogRead = DateTime::Now();
  logFilePath = Application::PersistentDataPath() + "/Logs/";
  // The error_code overload reports failure without throwing, and a folder that already exists is
  // no error. A failure is only logged; the panel keeps running, and a later save reports its own
  // error.
  std::error_code ec;
  std::filesystem::create_directories(logFilePath, ec);
  if (ec) OVDebug::LogError("Could not create the log folder " + logFilePath + ": " + ec.message());
}

void DebugMenu::Update() {
  if (!started_) return;
  // Follows the shared flag without notifying, since the toggle's listener would write the flag
  // back and, for off, clear the output.
  if (platform::ui::Toggle* toggle = allowLogToggle.Get()) toggle->SetIsOnWithoutNotify(AppStartHook::allowLogRecord);

  // The getters are hooks that may be unset, so each is tested before its call. Version and
  // direction stay empty unless the connection is Ready.
  BrushInput& input = ShellBrushInput();
  const Ondavi::ConnectionState state =
      input.GetConnectionState ? input.GetConnectionState(1) : Ondavi::ConnectionState::None;
  std::string version, direction;
  if (state == Ondavi::ConnectionState::Ready) {
    const std::string serial = input.GetSerial ? input.GetSerial(1) : std::string();
    if (input.CalibrationVersion) version = input.CalibrationVersion(serial);
    direction = Ondavi::EnumName(input.GetDirection ? input.GetDirection(1) : Ondavi::BrushingDirection::None);
  }
  SetText(brushStats, "CONNECTION STATE: " + Ondavi::EnumName(state) + "\nCALIBRATION VERSION: " + version +
                          "\nCURRENT DIRECTION: " + direction);

  // From one second after the start on, the captured output is shown every frame.
  if (DateTime::Now() - lastLogRead > platform::ui::TimeSpan::FromSeconds(1) && AppStartHook::allowLogRecord)
    SetText(logTexts, AppStartHook::logOutput);
}

// Asks the account again at the press, whereas the label shows the token as it was in Start.
void DebugMenu::ButtonAction_CopyFCMToken() { Application::SetSystemCopyBuffer(Account().fcmDeviceToken()); }

void DebugMenu::ButtonAction_CopyLogs() { Application::SetSystemCopyBuffer(AppStartHook::logOutput); }

void DebugMenu::ButtonAction_ClearLogs() { AppStartHook::logOutput.clear(); }

std::string DebugMenu::LogFileName(const DateTime& t) {
  // The name takes 40 characters with two-digit fields and a four-digit year, so 64 leaves room. 5
  // March 2024, 09:07:02 gives "OndaviApp_Logs_05_03_2024_[09_07_02].txt".
  char name[64];
  std::snprintf(name, sizeof name, "OndaviApp_Logs_%02d_%02d_%04d_[%02d_%02d_%02d].txt", t.Day(), t.Month(), t.Year(),
                t.Hour(), t.Minute(), t.Second());
  return name;
}

// Needs Start to have run, since that sets logFilePath. lastSavedPath changes only after a
// complete write, so a failed save keeps the previous path.
void DebugMenu::ButtonAction_SaveLogs() {
  if (!started_) return;
  const std::string path = logFilePath + LogFileName(DateTime::Now());
  std::string error;
  if (!WriteOwnerOnly(path, AppStartHook::logOutput, &error)) {
    OVDebug::LogError("Debug Log could not be saved to " + path + ": " + error);
    return;
  }
  lastSavedPath = path;
  GlobalUIController::ShowTextAlert("Debug Log Saved: " + path);
}

void DebugMenu::ButtonAction_SendLogEmail() {
  if (!started_) return;
  StartCoroutine(BuildLogEmail());
}

void DebugMenu::ButtonAction_ToggleAllowLogRecord(bool allowRecord) {
  if (GlobalUIController::ProductionBuild()) return;
  AppStartHook::allowLogRecord = allowRecord;
  if (!allowRecord) AppStartHook::logOutput.clear();
}

void DebugMenu::ButtonAction_CloseMenu() { platform::engine::Destroy(gameObject()); }

std::string DebugMenu::MyEscapeURL(const std::string& url) {
  // Form escaping (letters, digits and "-_.!*'()" stay, everything else %XX) with a blank
  // written as "%20" where form escaping writes "+"; a "+" of the text is "%2B".
  static const char* hex = "0123456789ABCDEF";
  // The bytes are read as unsigned char because isalnum is undefined for negative values, and so
  // that the shift and mask below give 0 to 15. UTF-8 text is escaped byte by byte: "é" becomes
  // "%C3%A9".
  std::string out;
  for (unsigned char c : url) {
    if (std::isalnum(c) || std::strchr("-_.!*'()", c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += "%20";
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Subject and body are escaped one by one before they are joined. A "&" in the log becomes "%26"
// and so cannot end the body field, while the separators of the link itself stay plain.
std::string DebugMenu::LogEmailLink() {
  const platform::ui::CultureInfo& culture = platform::ui::CultureInfo::CurrentCulture();
  const std::string subject = MyEscapeURL(Application::ProductName() + " Debug Log " +
                                          DateTime::Today().ToString(culture.DateTimeFormat().shortDatePattern, culture));
  const std::string body = MyEscapeURL("Ondavi App Log for: " + Account().user_id() + "\n" +
                                       platform::engine::SystemInfo::DeviceModel() + "\n" +
                                       platform::engine::SystemInfo::OperatingSystem() + "\n\n" +
                                       " ===============" + AppStartHook::logOutput);
  return "mailto:" + developerLogAddress + "?subject=" + subject + "&body=" + body;
}

platform::engine::Coroutine DebugMenu::BuildLogEmail() {
  GlobalUIController::ShowLoadingLayer(true);
  const std::string link = LogEmailLink();
  GlobalUIController::HideLoadingLayer();
  Application::OpenURL(link);
  GlobalUIController::ShowTextAlert("Debug Log Email created");
  // The body never suspends; this statement is what makes the function a coroutine that
  // StartCoroutine can take.
  co_return;
}

// A second call changes nothing, as the path is then already registered. The lambda receives the
// parent for the new panel and returns the panel's root object.
void RegisterDebugMenuTemplate() {
  if (platform::ui::Templates::Exists(DebugMenu::TemplatePath)) return;
  platform::ui::Templates::Register(DebugMenu::TemplatePath, [](GameObject* parent) {
    using platform::ui::RectTransform;
    platform::ui::Image* panel = platform::ui::CreatePanel("DebugMenu", parent, {0.08f, 0.1f, 0.14f, 0.96f});
    GameObject* root = panel->gameObject();
    auto* menu = root->AddComponent<DebugMenu>();
    auto text = [root](const char* name, float y, float height, float size) {
      TextLabel* t = platform::ui::CreateText(name, root, "", {1000, height}, size);
      t->color = platform::ui::Color::white();
      RectTransform::Of(t)->anchoredPosition = {0, y};
      return t;
    };
    TextLabel* title = text("Title", 880, 70, 46);
    title->SetText("DEBUG MENU");
    title->alignment = platform::ui::TextAlignment::Center;
    menu->fcmText = text("FCMText", 770, 110, 30);
    menu->brushStats = text("BrushStats", 620, 150, 30);
    menu->logTexts = text("LogTexts", 40, 960, 22);
    menu->logTexts->alignment = platform::ui::TextAlignment::TopLeft;
    menu->allowLogToggle = platform::ui::CreateToggle("AllowLogToggle", root, "Record logs", {400, 50});
    RectTransform::Of(menu->allowLogToggle.Get())->anchoredPosition = {-300, -500};
    // The listeners capture this reference, not the raw pointer, and do nothing when Get() yields
    // null.
    platform::engine::ObjectRef<DebugMenu> self(menu);
    menu->allowLogToggle->onValueChanged.AddListener([self](bool on) {
      if (DebugMenu* m = self.Get()) m->ButtonAction_ToggleAllowLogRecord(on);
    });
    struct Entry {
      const char* name;
      const char* label;
      void (DebugMenu::*action)();
      float x, y;
    };
    // Two rows of three buttons: y is -620 or -740, x is -330, 0 or 330. A new button needs only
    // an entry here with a DebugMenu method that takes no arguments and returns nothing.
    const Entry buttons[] = {{"CopyFCMButton", "Copy token", &DebugMenu::ButtonAction_CopyFCMToken, -330, -620},
                             {"CopyLogsButton", "Copy logs", &DebugMenu::ButtonAction_CopyLogs, 0, -620},
                             {"ClearLogsButton", "Clear logs", &DebugMenu::ButtonAction_ClearLogs, 330, -620},
                             {"SaveLogsButton", "Save logs", &DebugMenu::ButtonAction_SaveLogs, -330, -740},
                             {"SendLogsButton", "Mail logs", &DebugMenu::ButtonAction_SendLogEmail, 0, -740},
                             {"CloseButton", "Close", &DebugMenu::ButtonAction_CloseMenu, 330, -740}};
    for (const Entry& e : buttons) {
      platform::ui::Button* b = platform::ui::CreateButton(e.name, root, e.label, {300, 90});
      RectTransform::Of(b)->anchoredPosition = {e.x, e.y};
      // Copied out because e refers to the local table, which is gone by the time a button is
      // clicked.
      auto action = e.action;
      b->onClick.AddListener([self, action] {
        if (DebugMenu* m = self.Get()) (m->*action)();
      });
    }
    return root;
  });
}

}  // namespace app
