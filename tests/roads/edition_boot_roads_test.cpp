// Every edition boots as the phone starts it, on the shared app world (manual clock, a
// virtual brush in range, the local backends, a data folder of its own): the boot scene with
// the splash, scene 1 with the edition root and the log-in gate, and on to the edition's
// first screen. The back key, then the app closed: the engine quits, the world shuts down
// with every worker task ended, the preferences are on disk in the edition's folder, and no
// error was logged on the way (console lines of a non-production build, the device layer's
// log).

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/app_start_hook.h"
#include "app/shell/region_loader.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_log.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/console.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "platform/tasks/task_distributor.h"
#include "sim/app/app_boot.h"
#include "sim/world/app_world.h"
#include "support/test_support.h"

namespace roads {
namespace {

using AppType = app::AppStartHook::AppType;
using platform::engine::LogType;

// Every error line of the run, from the engine console and the device layer's log.
class ErrorLog {
 public:
  ErrorLog() {
    console_ = platform::engine::ConsoleMessages::Subscribe([this](const platform::engine::ConsoleMessage& m) {
      if (m.type == LogType::Error || m.type == LogType::Assert || m.type == LogType::Exception) Add(m.text);
    });
    log_ = Ondavi::AddLogObserver([this](const Ondavi::LogEvent& e) {
      if (e.level >= Ondavi::LogLevel::Error) Add("[" + e.logger + "] " + e.message + " " + e.exception);
    });
  }
  ~ErrorLog() {
    platform::engine::ConsoleMessages::Unsubscribe(console_);
    Ondavi::RemoveLogObserver(log_);
  }
  std::vector<std::string> Lines() {
    std::lock_guard g(m_);
    return lines_;
  }

 private:
  void Add(std::string line) {
    std::lock_guard g(m_);
    lines_.push_back(std::move(line));
  }
  std::mutex m_;
  std::vector<std::string> lines_;
  int console_ = 0;
  int log_ = 0;
};

class EditionBootRoads : public ::testing::TestWithParam<AppType> {
 protected:
  void SetUp() override {
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
    Ondavi::OVDebug::ResetForTesting();
    Ondavi::OVDebug::forceDebug = true;  // the console lines of a non-production build are written
  }
  void TearDown() override {
    sim::ResetApp();
    Ondavi::OVDebug::ResetForTesting();
    platform::engine::Resources::SetRoot({});
  }
  testing_support::TempDir data;
};

TEST_P(EditionBootRoads, BootsToItsFirstScreenAndBackOutWithoutAnErrorLog) {
  const AppType edition = GetParam();
  const std::string name = app::AppStartHook::AppTypeName(edition);
  const std::string first = sim::FirstScreenScene(edition);
  ErrorLog errors;
  std::vector<std::string> scenes;
  {
    sim::AppWorld::Options options;
    options.dataDir = data.str();
    options.appFolder = name;
    sim::AppWorld world(options);
    ASSERT_TRUE(world.Started());
    world.AddBrush(Ondavi::DeviceModel::Orbit);
    sim::InstallApp(world, {edition});
    auto& engine = *world.world.engine;
    engine.AddSceneLoaded([&](const platform::engine::Scene& s, platform::engine::LoadSceneMode) {
      scenes.push_back(s.name);
    });
    engine.LoadScene(0);
    ASSERT_TRUE(world.world.RunUntil([&] { return !scenes.empty() && scenes.back() == first; }, 10))
        << name << " reached " << (scenes.empty() ? "nothing" : scenes.back());
    EXPECT_EQ(scenes.front(), "Boot Scene");
    // The screen settles and is drawn; the log-in gate's place has started the device layer.
    world.world.RunFor(1.5);
    EXPECT_EQ(scenes.back(), first) << "left its first screen";
    EXPECT_TRUE(app::AppStartHook::UIKitReady);
    EXPECT_NE(Ondavi::OVCore::Input.Get(), nullptr);
    platform::render::Renderer renderer;
    renderer.RenderFrame();

    // Back, and then the app is closed (on the profile screen the back key closes it itself).
    platform::engine::Input::InjectKeyUp(platform::engine::KeyCode::Escape);
    world.world.RunFor(0.5);
    if (!engine.QuitRequested()) engine.Quit();
    EXPECT_TRUE(world.world.RunUntil([&] { return engine.QuitRequested(); }, 1));
    world.Shutdown();
    EXPECT_EQ(platform::TaskDistributor::Busy(), 0);
  }
  // The language taken on this first start is kept in the edition's own folder.
  const auto prefsFile = data.path() / name / sim::kPrefsFileName;
  ASSERT_TRUE(std::filesystem::exists(prefsFile));
  EXPECT_TRUE(platform::engine::MakeSqlitePrefs(prefsFile.string())->HasKey("LanguageSetting"));
  EXPECT_EQ(errors.Lines(), std::vector<std::string>{}) << name;
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionBootRoads,
                         ::testing::Values(AppType::VELLORA, AppType::LANTERN, AppType::HARBOR, AppType::MOSAIC,
                                           AppType::CAROUSEL, AppType::ONDAVIAPP, AppType::GROWNUPAPP),
                         [](const ::testing::TestParamInfo<AppType>& info) {
                           return app::AppStartHook::AppTypeName(info.param);
                         });

}  // namespace
}  // namespace roads
