/*
 * Gives each test a fresh simulated app whose time moves only when the test steps it. SetUp first
 * replaces process-wide state, then builds the engine on top; a test picks an edition, creates
 * objects and steps frames. Console lines arrive through a sink into a buffer that tests search.
 * TearDown drops the engine before undoing the global state, so nothing carries into the next
 * test.
 */
#pragma once
// Shared set-up of the shell tests: an engine on a manual clock, in-memory preferences, the
// phone facts at their defaults, every static of the shell back to its start and the seams
// on their stand-ins (or the fakes a test installs).

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/app_start_hook.h"
#include "app/shell/brush_input.h"
#include "app/shell/console_capture.h"
#include "app/shell/data_file.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/region_loader.h"
#include "app/shell/shell_seam_fakes.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_engine_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"
#include "platform/tasks/clock.h"
#include "support/test_support.h"

namespace shelltest {

using platform::engine::Application;
using platform::engine::PlayerPrefs;
using AppType = app::AppStartHook::AppType;

// A derived fixture that overrides SetUp must call this one before creating game objects, since
// the engine exists only once it returns.
class ShellEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock);
    PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    Application::ResetToDefaults();
    platform::engine::SystemInfo::ResetToDefaults();
    platform::engine::Screen::ResetToDefaults();
    Application::SetPersistentDataPath(dir.str());
    Ondavi::OVDebug::ResetForTesting();
    Ondavi::OVDebug::ovSettingsProductionBuild = false;
    Ondavi::OVDebug::forceDebug = true;  // console lines of non-production builds
    Ondavi::coredetail::SetEngineConsoleSink(
        [this](Ondavi::coredetail::ConsoleKind, const std::string& line) {
          // The sink and Logged share this mutex, so a line written from another thread cannot
          // disturb a search.
          std::lock_guard g(console_m);
          console.push_back(line);
        });
    ResetShell();
    account = std::make_shared<app::FakeAccount>();
    app::InstallAccountSeam(account);
    engine = std::make_unique<platform::engine::Engine>();
  }
  void TearDown() override {
    // Explicit, because members die in reverse order: left to the destructor, the engine would
    // outlive console and console_m, which the sink writes to.
    engine.reset();
    ResetShell();
    app::InstallAccountSeam(nullptr);
    // The sink captures this, so it must be gone before the fixture is destroyed.
    Ondavi::coredetail::SetEngineConsoleSink({});
    Ondavi::OVDebug::ResetForTesting();
    Application::ResetToDefaults();
    PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::Clock::SetDefault(nullptr);
  }
  // Runs at both ends of a test and leaves the account seam alone; SetUp and TearDown handle that
  // themselves.
  static void ResetShell() {
    app::AppStartHook::ResetForTesting();
    app::GlobalUIController::ResetForTesting();
    app::GlobalSoundManager::ResetForTesting();
    app::OVCommonLocalizationDataFile::ResetForTesting();
    app::LocalizationDataFile::ResetForTesting();
    app::OV_AnalyticsManager::AppSys = nullptr;
    platform::engine::Resources::SetRoot({});
    app::RegionLoader::ResetForTesting();
    app::InstallGameSeams({});
    app::InstallScreenSeams({});
    app::ResetShellBrushInput();
  }
  void UseEdition(AppType app) { Application::SetProductName(app::AppStartHook::ProductNameFor(app)); }
  // One frame of `dt` seconds, the manual clock moved along with it.
  void Frame(double dt = 0.1) {
    // The clock moves first, so code run by the tick already reads the new time: four frames of
    // 0.0625 end at 0.25 s.
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }
  bool Logged(const std::string& text) {
    std::lock_guard g(console_m);
    // Matches substrings over everything captured since SetUp, not just the last frame.
    for (auto& l : console)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  testing_support::TempDir dir;
  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<app::FakeAccount> account;
  std::unique_ptr<platform::engine::Engine> engine;
  std::mutex console_m;
  std::vector<std::string> console;
};

}  // namespace shelltest
