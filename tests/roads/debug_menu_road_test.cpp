// The developer's road in a non-production build: the app boots on the shared app world, the
// virtual brush connects by itself and reaches Ready, and the debug menu opened over the
// screen shows the brush lines and, a second later, the console output captured since the
// start. Its picture is taken, and its save writes the captured output to the log folder,
// readable by its owner only. A production build opens no menu and captures nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/shell/app_start_hook.h"
#include "app/shell/debug_menu.h"
#include "app/shell/global_ui_controller.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_settings.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "sim/app/app_boot.h"
#include "sim/world/app_world.h"
#include "support/test_support.h"

namespace roads {
namespace {

using AppType = app::AppStartHook::AppType;

class DebugMenuRoad : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
    Ondavi::OVDebug::ResetForTesting();
    Ondavi::OVSettings::IsProductionBuild = GetParam();
  }
  void TearDown() override {
    sim::ResetApp();
    Ondavi::OVSettings::IsProductionBuild = true;
    Ondavi::OVDebug::ResetForTesting();
    platform::engine::Resources::SetRoot({});
  }
  static bool BrushReady() {
    auto* input = Ondavi::OVCore::Input.Get();
    return input && input->GetConnectionState(1) == Ondavi::ConnectionState::Ready;
  }
  testing_support::TempDir data;
};

TEST_P(DebugMenuRoad, OpensOverAReadyBrushShowsItsLinesAndSavesTheCapture) {
  const bool production = GetParam();
  sim::AppWorld::Options options;
  options.dataDir = data.str();
  sim::AppWorld world(options);
  ASSERT_TRUE(world.Started());
  world.AddBrush(Ondavi::DeviceModel::Orbit);
  sim::InstallApp(world, {AppType::VELLORA});
  world.world.engine->LoadScene(0);
  ASSERT_TRUE(world.world.RunUntil([] { return BrushReady(); }, 20));

  platform::engine::GameObject* opened = app::GlobalUIController::ShowDebugMenu();
  if (production) {
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(app::AppStartHook::logOutput, "");
    world.Shutdown();
    return;
  }
  ASSERT_NE(opened, nullptr);
  platform::engine::ObjectRef<app::DebugMenu> menu(opened->GetComponent<app::DebugMenu>());
  ASSERT_TRUE(menu);
  world.world.RunFor(0.2);
  const std::string lines = menu->brushStats->GetText();
  EXPECT_EQ(lines.rfind("CONNECTION STATE: Ready\nCALIBRATION VERSION: ", 0), 0u) << lines;
  EXPECT_NE(lines.find("\nCURRENT DIRECTION: "), std::string::npos) << lines;
  EXPECT_EQ(menu->logTexts->GetText(), "");  // the capture comes after a second
  world.world.RunFor(1.0);
  EXPECT_NE(menu->logTexts->GetText().find("[[[[[[[[[ APP STARTED ]]]]]]]]"), std::string::npos);

  // The picture of the menu over the app: the panel covers the screen's middle.
  platform::render::Renderer renderer;
  renderer.RenderFrame();
  const auto shot = data.path() / "screens" / "debug_menu.png";
  ASSERT_TRUE(renderer.Screenshot(shot.string()));
  EXPECT_GT(std::filesystem::file_size(shot), 1000u);

  menu->ButtonAction_SaveLogs();
  ASSERT_FALSE(menu->lastSavedPath.empty());
  EXPECT_EQ(std::filesystem::path(menu->lastSavedPath).parent_path().filename(), "Logs");
  const std::string saved = testing_support::ReadFile(menu->lastSavedPath);
  EXPECT_NE(saved.find("[[[[[[[[[ APP STARTED ]]]]]]]]"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(menu->lastSavedPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  world.Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Builds, DebugMenuRoad, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Production" : "Development";
                         });

}  // namespace
}  // namespace roads
