#pragma once
// A fresh engine on a manual clock, preferences in memory, a fresh shell stand-in, an empty
// notification schedule and a phone two hours east of UTC, per test.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/games/games_shell_seam.h"
#include "app/screens/screen_texts.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/clock.h"
#include "platform/ui/date_time.h"
#include "platform/ui/notifications.h"

namespace screenstest {

using namespace platform::engine;

// The shell stand-in, noting every key looked up in the shared table; it answers the key, or
// this room's English text with `english`.
class TextShell : public app::GamesShellStandIn {
 public:
  bool english = false;
  std::set<std::string> keys;
  std::string GetCommonLocalization(const std::string& key, int forceLanguage = -1) override {
    keys.insert(key);
    return english ? app::ScreenTextEnglish(key)
                   : GamesShellStandIn::GetCommonLocalization(key, forceLanguage);
  }
};

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();  // 2026-01-01 00:00 UTC
    platform::Clock::SetDefault(clock);
    platform::ui::TimeZone::SetLocal(platform::ui::TimeZone::FromRules("Test/PlusTwo", 120));
    PlayerPrefs::SetStore(MakeMemoryPrefs());
    platform::ui::LocalNotifications::Reset();
    Application::ClearOpenedUrls();
    shell = std::make_shared<TextShell>();
    shell->app = app::gseam::AppType::VELLORA;
    shell->kindle = false;
    app::SetGamesShell(shell);
    engine = std::make_unique<Engine>();
  }
  void TearDown() override {
    engine.reset();
    app::SetGamesShell(nullptr);
    platform::ui::LocalNotifications::Reset();
    Application::ClearOpenedUrls();
    PlayerPrefs::SetStore(nullptr);
    platform::ui::TimeZone::SetLocal(nullptr);
    platform::Clock::SetDefault(nullptr);
  }

  // One frame of `dt` seconds, the manual clock moved along with it.
  void Frame(double dt = 0.1) {
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }
  void Frames(int n, double dt = 0.1) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<TextShell> shell;
  std::unique_ptr<Engine> engine;
};

}  // namespace screenstest
