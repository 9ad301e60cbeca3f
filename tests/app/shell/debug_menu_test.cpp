// The developer tools: the debug menu's token, brush lines, captured output, copy, clear,
// save and mail, the capture toggle; the log console's window; both silent in production.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/boot_scenes.h"
#include "app/shell/debug_menu.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/log_console.h"
#include "device/core/ov_settings.h"
#include "platform/ui/gui.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::AppStartHook;
using app::DebugMenu;
using app::GlobalUIController;
using platform::engine::GameObject;
using platform::ui::DateTime;

// The date is day first and every part is padded to two digits, so 5 March 2024 14:07:09 becomes
// 05_03_2024 and [14_07_09]. Escaping works on UTF-8 bytes: ü gives the two escapes %C3%BC. A
// space becomes %20 rather than a plus sign, and a real plus becomes %2B, so the two cannot be
// confused.
TEST(DebugMenuTexts, FileNameAndUrlEscaping) {
  EXPECT_EQ(DebugMenu::LogFileName(DateTime(2024, 3, 5, 14, 7, 9)), "OndaviApp_Logs_05_03_2024_[14_07_09].txt");
  EXPECT_EQ(DebugMenu::MyEscapeURL("a b+c"), "a%20b%2Bc");
  EXPECT_EQ(DebugMenu::MyEscapeURL("x\n&y=ü"), "x%0A%26y%3D%C3%BC");
}

// Builds the full global layer, because the menu is opened through it. The production flag is
// static and outlives a test, so TearDown sets it back to true for the tests that lowered it.
class DebugMenuTest : public ShellEnv {
 protected:
  void Build() {
    UseEdition(AppType::ONDAVIAPP);
    boot = GameObject::Create("RegionLoader");
    layer = app::BuildGlobalUILayer(boot, {1080, 1920});
    layer->InitialiseGlobalUILayer();
    Frame();
  }
  void TearDown() override {
    Ondavi::OVSettings::IsProductionBuild = true;
    ShellEnv::TearDown();
  }
  // Gives null when the layer refuses to create a menu, so callers assert the result before using
  // it.
  DebugMenu* Open() {
    GameObject* o = GlobalUIController::ShowDebugMenu();
    return o ? o->GetComponent<DebugMenu>() : nullptr;
  }
  GameObject* boot = nullptr;
  GlobalUIController* layer = nullptr;
};

TEST_F(DebugMenuTest, ShowsTokenBrushLinesAndTheCaptureAfterASecond) {
  Ondavi::OVSettings::IsProductionBuild = false;
  Build();
  account->fcmToken = "tok-1";
  AppStartHook::allowLogRecord = true;
  AppStartHook::logOutput = "line one\n\n";
  auto& input = app::ShellBrushInput();
  Ondavi::ConnectionState state = Ondavi::ConnectionState::Connected;
  input.GetConnectionState = [&state](int) { return state; };
  input.GetSerial = [](int) { return std::string("SN1"); };
  input.CalibrationVersion = [](const std::string& serial) { return serial == "SN1" ? "v3" : ""; };
  input.GetDirection = [](int) { return Ondavi::BrushingDirection::Left; };

  DebugMenu* menu = Open();
  ASSERT_NE(menu, nullptr);
  // The first frame fills the token and brush lines, while the captured output stays blank until
  // the one-second delay has run out.
  Frame(0.1);
  EXPECT_EQ(menu->fcmText->GetText(), "FCM DEVICE TOKEN: \ntok-1");
  // With the brush merely Connected, version and direction stay blank although the callbacks above
  // would answer. They are filled in once the state is Ready.
  EXPECT_EQ(menu->brushStats->GetText(),
            "CONNECTION STATE: Connected\nCALIBRATION VERSION: \nCURRENT DIRECTION: ");
  EXPECT_EQ(menu->logTexts->GetText(), "");
  EXPECT_TRUE(menu->allowLogToggle->IsOn());
  EXPECT_TRUE(std::filesystem::is_directory(dir.str() + "/Logs"));
  // The connection callback reads this local by reference, so assigning it is enough to change
  // what the menu sees.
  state = Ondavi::ConnectionState::Ready;
  Frame(0.95);  // exactly one second after the start: not yet
  EXPECT_EQ(menu->logTexts->GetText(), "");
  Frame(0.1);
  EXPECT_EQ(menu->brushStats->GetText(), "CONNECTION STATE: Ready\nCALIBRATION VERSION: v3\nCURRENT DIRECTION: Left");
  EXPECT_EQ(menu->logTexts->GetText(), "line one\n\n");
  AppStartHook::logOutput += "two\n";
  // Once the output has appeared it follows the capture: text appended just before a 0.1 s frame
  // is shown by that frame, with no second wait of one second.
  Frame(0.1);
  EXPECT_EQ(menu->logTexts->GetText(), "line one\n\ntwo\n");

  // Only the bare token reaches the clipboard, without the label that the text field puts in front
  // of it.
  menu->ButtonAction_CopyFCMToken();
  EXPECT_EQ(platform::engine::Application::SystemCopyBuffer(), "tok-1");
  menu->ButtonAction_CopyLogs();
  EXPECT_EQ(platform::engine::Application::SystemCopyBuffer(), "line one\n\ntwo\n");
  menu->ButtonAction_ClearLogs();
  EXPECT_EQ(AppStartHook::logOutput, "");

  // Capture off clears at once; on again starts from empty.
  AppStartHook::logOutput = "kept?";
  // Goes through the toggle widget, which proves that its change event is wired to the capture
  // flag. The later call uses the handler directly and leaves the widget alone.
  menu->allowLogToggle->SetIsOn(false);
  EXPECT_FALSE(AppStartHook::allowLogRecord);
  EXPECT_EQ(AppStartHook::logOutput, "");
  menu->ButtonAction_ToggleAllowLogRecord(true);
  EXPECT_TRUE(AppStartHook::allowLogRecord && AppStartHook::logOutput.empty());
}

TEST_F(DebugMenuTest, SaveWritesAnOwnerOnlyFileAndMailBuildsTheEscapedLink) {
  Ondavi::OVSettings::IsProductionBuild = false;
  Build();
  // The space in the user id is deliberate: it has to arrive in the mail link as u%2042.
  account->userId = "u 42";
  platform::engine::SystemInfo::SetDeviceModel("Pixel");
  platform::engine::SystemInfo::SetOperatingSystem("Android 14");
  platform::engine::Application::SetProductName("Ondavi");
  AppStartHook::logOutput = "boot ok\n";
  DebugMenu* menu = Open();
  ASSERT_NE(menu, nullptr);
  Frame();
  menu->ButtonAction_SaveLogs();
  ASSERT_FALSE(menu->lastSavedPath.empty());
  const std::string name = std::filesystem::path(menu->lastSavedPath).filename().string();
  // The expected name is computed after the save, so the comparison holds only while the clock
  // still shows the same second.
  EXPECT_EQ(name, DebugMenu::LogFileName(DateTime::Now()));
  std::ifstream in(menu->lastSavedPath);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "boot ok\n");
  struct stat st {};
  ASSERT_EQ(::stat(menu->lastSavedPath.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions. 0600 is read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(layer->genericAlert->Body()->GetText(), "Debug Log Saved: " + menu->lastSavedPath);
  // The same second again replaces the file.
  AppStartHook::logOutput = "second\n";
  menu->ButtonAction_SaveLogs();
  std::ifstream again(menu->lastSavedPath);
  std::stringstream text2;
  text2 << again.rdbuf();
  // Exact equality rules out appending, which would have left "boot ok" in front of the new line.
  EXPECT_EQ(text2.str(), "second\n");

  // Forgets links opened earlier, so that the count of one below can only be the mail link.
  platform::engine::Application::ClearOpenedUrls();
  menu->ButtonAction_SendLogEmail();
  Frame();
  ASSERT_EQ(platform::engine::Application::OpenedUrls().size(), 1u);
  const std::string link = platform::engine::Application::OpenedUrls()[0];
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The rest of the subject is left open.
  EXPECT_EQ(link.rfind("mailto:" + DebugMenu::developerLogAddress + "?subject=Ondavi%20Debug%20Log%20", 0), 0u)
      << link;
  // Unescaped, the body is a greeting line with the user id, the device model, the operating
  // system, an empty line, a row of equals signs and then the log. The log is the current capture,
  // "second", not the text of the first save.
  EXPECT_NE(link.find("&body=Ondavi%20App%20Log%20for%3A%20u%2042%0APixel%0AAndroid%2014%0A%0A%20"
                      "%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3D%3Dsecond%0A"),
            std::string::npos)
      << link;
  EXPECT_EQ(layer->genericAlert->Body()->GetText(), "Debug Log Email created");

  menu->ButtonAction_CloseMenu();
  Frame();
  // The search includes inactive objects, so null means that the menu is gone and not just hidden.
  // The frame before it gives a deferred removal time to happen.
  EXPECT_EQ(layer->gameObject()->GetComponentInChildren<DebugMenu>(true), nullptr);
}

TEST_F(DebugMenuTest, AProductionBuildCreatesNoMenuCapturesAndListsNothing) {
  Ondavi::OVSettings::IsProductionBuild = true;
  // The menu, the capture and the console are all checked here, so the settings flag, its copy in
  // OVDebug and the override that forces debugging are all put into their production state before
  // anything is built.
  Ondavi::OVDebug::ovSettingsProductionBuild = true;
  Ondavi::OVDebug::forceDebug = false;
  Build();
  EXPECT_EQ(GlobalUIController::ShowDebugMenu(), nullptr);
  AppStartHook::Initialise();
  EXPECT_FALSE(AppStartHook::allowLogRecord);
  // Raised after Initialise, so an empty capture means that the message was ignored and not that
  // it came too early.
  platform::engine::ConsoleMessages::Raise("secret", "", platform::engine::LogType::Log);
  EXPECT_EQ(AppStartHook::logOutput, "");
  // The console exists before the second message is raised. Its empty list therefore shows a
  // refusal to listen rather than a late start.
  auto* console = GameObject::Create("Console")->AddComponent<app::DEBUGONLY_ShowConsole>();
  platform::engine::ConsoleMessages::Raise("secret", "", platform::engine::LogType::Log);
  Frame();
  EXPECT_TRUE(console->logs.empty());
  EXPECT_EQ(platform::ui::GuiFrame::FindWindow(app::DEBUGONLY_ShowConsole::WindowID), nullptr);
}

class LogConsoleTest : public ShellEnv {};

TEST_F(LogConsoleTest, ListsEveryMessageInItsColourCollapsesRepeatsAndClears) {
  auto* console = GameObject::Create("Console")->AddComponent<app::DEBUGONLY_ShowConsole>();
  // The window is 40 narrower than the screen. It starts at 20, 20, as the drag further down
  // shows: 20 + 30 = 50 and 20 + 15 = 35.
  EXPECT_EQ(console->windowRect.width, platform::engine::Screen::Width() - 40.0f);
  using T = platform::engine::LogType;
  for (auto [text, type] : std::vector<std::pair<const char*, T>>{
           {"A", T::Log}, {"A", T::Log}, {"B", T::Warning}, {"A", T::Error}})
    platform::engine::ConsoleMessages::Raise(text, "", type);
  Frame();
  EXPECT_EQ(console->logs.size(), 4u);
  const platform::ui::GuiCommand* window = platform::ui::GuiFrame::FindWindow(app::DEBUGONLY_ShowConsole::WindowID);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->text, "Console");
  EXPECT_EQ(platform::ui::GuiFrame::Labels(app::DEBUGONLY_ShowConsole::WindowID),
            (std::vector<std::string>{"A", "A", "B", "A"}));
  std::vector<platform::ui::Color> colours;
  bool clearTip = false, collapseTip = false;
  for (const auto& c : platform::ui::GuiFrame::Commands()) {
    if (c.kind == platform::ui::GuiCommandKind::Label) colours.push_back(c.color);
    if (c.text == "Clear" && c.tooltip == "Clear the contents of the console.") clearTip = true;
    if (c.text == "Collapse" && c.tooltip == "Hide repeated messages.") collapseTip = true;
  }
  EXPECT_TRUE(clearTip && collapseTip);
  // Must be an assertion that stops the test, because the lines after it index the vector up to 3.
  ASSERT_EQ(colours.size(), 4u);
  EXPECT_EQ(colours[0], platform::ui::Color::white());
  EXPECT_EQ(colours[2], platform::ui::Color::yellow());
  EXPECT_EQ(colours[3], platform::ui::Color::red());

  platform::ui::GuiInput::ClickToggle("Collapse");
  // The click is handled while a frame is drawn. The second frame guarantees a complete pass with
  // collapse already switched on.
  Frame();
  Frame();
  EXPECT_TRUE(console->collapse);
  // Only neighbours are merged: A, A, B, A becomes A, B, A. The last A stays because B stands
  // before it.
  EXPECT_EQ(platform::ui::GuiFrame::Labels(app::DEBUGONLY_ShowConsole::WindowID),
            (std::vector<std::string>{"A", "B", "A"}));

  platform::ui::GuiInput::DragWindow(app::DEBUGONLY_ShowConsole::WindowID, {30, 15});
  Frame();
  EXPECT_FLOAT_EQ(console->windowRect.x, 50);
  EXPECT_FLOAT_EQ(console->windowRect.y, 35);

  platform::ui::GuiInput::ClickButton("Clear");
  Frame();
  EXPECT_TRUE(console->logs.empty());
  // A disabled console stops listening, so the message raised afterwards must not reach its list.
  console->SetEnabled(false);
  Frame();
  platform::engine::ConsoleMessages::Raise("late", "", T::Log);
  EXPECT_TRUE(console->logs.empty());
}

}  // namespace
}  // namespace shelltest
