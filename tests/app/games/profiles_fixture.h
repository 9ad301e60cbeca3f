#pragma once
// Profiles and the profile store on the games' test engine: the local zone is UTC, the culture
// invariant unless a test picks one, console lines and log errors are collected, and the
// manual clock can be put on any local day.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/games/brusher_profile.h"
#include "app/games/game_data.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_engine_bridge.h"
#include "device/core/ov_log.h"
#include "games_fixture.h"
#include "platform/text/text.h"
#include "platform/ui/culture.h"
#include "platform/ui/date_time.h"

namespace gamestest {

class ProfilesTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    platform::ui::TimeZone::SetLocal(platform::ui::TimeZone::Utc());
    platform::ui::CultureInfo::ResetToDefaults();
    Ondavi::OVDebug::ResetForTesting();
    Ondavi::OVDebug::ovSettingsProductionBuild = false;
    Ondavi::OVDebug::forceDebug = true;
    Ondavi::coredetail::SetEngineConsoleSink(
        [this](Ondavi::coredetail::ConsoleKind kind, const std::string& line) {
          std::lock_guard g(mutex_);
          console.push_back({kind, line});
        });
    observer_ = Ondavi::AddLogObserver([this](const Ondavi::LogEvent& e) {
      if (e.logger != "App.GAMEDATA" || e.level < Ondavi::LogLevel::Warn) return;
      std::lock_guard g(mutex_);
      (e.level == Ondavi::LogLevel::Error ? errors : warnings).push_back(e.message + " " + e.context);
    });
    SetToday(2026, 1, 7);  // a Wednesday
  }
  void TearDown() override {
    Ondavi::RemoveLogObserver(observer_);
    Ondavi::coredetail::SetEngineConsoleSink({});
    Ondavi::OVDebug::ResetForTesting();
    platform::ui::CultureInfo::ResetToDefaults();
    platform::ui::TimeZone::SetLocal(nullptr);
    GamesTest::TearDown();
  }

  // The manual clock at that local (UTC) day and hour.
  void SetToday(int y, unsigned m, unsigned d, int hour = 12) {
    using namespace std::chrono;
    clock->SetUtc(platform::Clock::UtcTimePoint(sys_days(year(y) / month(m) / day(d)) + hours(hour)));
  }

  static platform::ui::DateTime Local(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return platform::ui::DateTime(y, m, d, h, min, s, 0, platform::ui::DateTimeKind::Local);
  }

  // A store on an object of its own (it becomes GAMEDATA::instance when none lives).
  app::GAMEDATA* NewStore() {
    platform::engine::GameObject* g = platform::engine::GameObject::Create("Store");
    return g->AddComponent<app::GAMEDATA>();
  }
  void DestroyStore(app::GAMEDATA* store) { platform::engine::DestroyImmediate(store->gameObject()); }

  std::vector<std::string> ConsoleLines(Ondavi::coredetail::ConsoleKind kind) {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, line] : console)
      if (k == kind) out.push_back(line);
    return out;
  }

  std::vector<std::pair<Ondavi::coredetail::ConsoleKind, std::string>> console;
  std::vector<std::string> errors;    // errors of the profile store's logger
  std::vector<std::string> warnings;  // its warnings

 private:
  std::mutex mutex_;
  int observer_ = 0;
};

// Splits a stored text into records and fields.
inline std::vector<std::vector<std::string>> Records(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& r : platform::text::Split(text, '^')) out.push_back(platform::text::Split(r, '&'));
  return out;
}

}  // namespace gamestest
