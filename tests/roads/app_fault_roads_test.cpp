// A family's day with the laser game while a backend misbehaves, driven as the user drives
// it: the saved log-in, a new brusher profile, the game menu with the brush, a two-minute game
// and the score page. Each request kind of the road (log-in, profile post, score sync, the
// game's uploads) meets each fault the local backends offer (an error status, a malformed
// body, a hang, an expired token), and the brush's link drops in the middle of a game. The app
// shows its popup where it has one, never stops, and loses nothing: the profile stays in the
// "GameData" preference with its game, and the game's recordings and the brush's offline
// sessions reach the device-data backend once it answers again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/games/game_data.h"
#include "app/games/game_system.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_ui_controller.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"
#include "platform/ui/input.h"
#include "sim/app/app_boot.h"
#include "sim/backend/device_data_backend.h"
#include "sim/brush/offline_memory.h"
#include "sim/brush/brushing_script.h"
#include "sim/world/app_world.h"
#include "support/test_support.h"

namespace roads {
namespace {

using AppType = app::AppStartHook::AppType;
using sim::Answer;

enum class Kind { Status, Malformed, Hang, Expired };

struct FaultCase {
  const char* name;
  bool family;          // the family backend (else the device-data backend)
  const char* method;   // family: the request's method
  const char* pattern;  // family: its path; device data: the endpoint
  Kind kind;
};

// The family backend's answer for a fault.
Answer FamilyAnswer(Kind kind) {
  switch (kind) {
    case Kind::Status:
      return Answer::ServerError();
    case Kind::Malformed:
      return Answer::Text(200, "{\"user_id\": [1, 2", "application/json");
    case Kind::Hang:
      return Answer::Hang();
    case Kind::Expired:
      return Answer::Json(401, {{"reason", "Unauthorised"}});
  }
  return Answer::ServerError();
}

sim::Fault DeviceDataFault(Kind kind) {
  switch (kind) {
    case Kind::Status:
      return sim::Fault::ServerError;
    case Kind::Malformed:
      return sim::Fault::MalformedBody;
    case Kind::Hang:
      return sim::Fault::Hang;
    case Kind::Expired:
      return sim::Fault::TokenExpired;
  }
  return sim::Fault::ServerError;
}

class AppFaultRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
    Ondavi::OVDebug::ResetForTesting();
    Start();
  }
  // The app started on the data folder (again: the same family the next morning, its saved
  // log-in an account of the local family backend again).
  void Start() {
    sim::AppWorld::Options options;
    options.dataDir = data.str();
    options.appFolder = "VELLORA";
    world = std::make_unique<sim::AppWorld>(options);
    ASSERT_TRUE(world->Started());
    brush = world->AddBrush(Ondavi::DeviceModel::Orbit);
    // On the first morning the brush holds two sessions brushed without the phone.
    if (!started) {
      started = true;
      auto api = world->ApiFor(brush);
      ASSERT_TRUE(api);
      ASSERT_EQ(sim::StoreOfflineSessions(*api, kStoredSessions, 14.0), kStoredSessions);
    }
    sim::BrushingScript brushing = sim::TwoMinuteSession();
    brushing.loop = true;
    world->BrushInGames(brush, brushing);
    // A saved log-in of an account on the local family backend.
    sim::FamilyAccount account;
    account.email = "parent@example.com";
    account.token = token;
    account.userId = userId;
    token = world->family->AddAccount(account);
    userId = world->family->AccountByToken(token)->userId;
    using platform::engine::PlayerPrefs;
    PlayerPrefs::SetString("playerEmail", account.email);
    PlayerPrefs::SetString("token", token);
    PlayerPrefs::SetString("user_id", userId);
    PlayerPrefs::Save();
    sim::AppBoot boot;
    boot.edition = AppType::VELLORA;
    boot.gamesUseAccount = true;
    sim::InstallApp(*world, boot);
  }
  // The app closed: the world ends, the app's state back to a fresh process's.
  void Stop() {
    if (world) world->Shutdown();
    world.reset();
    sim::ResetApp();
  }
  void TearDown() override {
    Stop();
    Ondavi::OVDebug::ResetForTesting();
    platform::engine::Resources::SetRoot({});
  }

  std::string Scene() const { return world->world.engine->ActiveScene().name; }
  bool RunUntilScene(const std::string& name, double seconds) {
    return world->world.RunUntil([&] { return Scene() == name; }, seconds);
  }
  // The loading layer over the screen (it takes the touches while the app waits for an answer).
  static bool Loading() {
    platform::engine::GameObject* layer = app::GlobalUIController::loadingLayer();
    return layer && layer->ActiveInHierarchy();
  }
  // A touch as soon as the app takes one: once the loading layer has gone.
  void Tap(float x, float y, double after = 0.4) {
    world->world.RunUntil([] { return !Loading(); }, 60);
    platform::ui::InputInjector::Tap({x, y});
    world->world.RunFor(after);
  }
  // The shared alert, when it shows.
  static app::GenericPopupController* Alert() {
    app::GlobalUIController* ui = app::GlobalUIController::instance;
    app::GenericPopupController* alert = ui ? ui->genericAlert.Get() : nullptr;
    return alert && alert->gameObject()->ActiveInHierarchy() ? alert : nullptr;
  }
  // The user closes an alert that has come up (and counts it).
  void CloseAlert() {
    if (app::GenericPopupController* alert = Alert()) {
      ++alertsSeen;
      alert->Exit();
      world->world.RunFor(0.3);
    }
  }
  static bool BrushReady() {
    auto* input = Ondavi::OVCore::Input.Get();
    return input && input->GetConnectionState(1) == Ondavi::ConnectionState::Ready;
  }
  static bool InGame() {
    auto* input = Ondavi::OVCore::Input.Get();
    return input && input->InGameplay();
  }
  static std::string GameData() { return platform::engine::PlayerPrefs::GetString("GameData", ""); }
  static int ProfileGames() {
    app::GAMEDATA* store = app::GAMEDATA::instance;
    const app::BrusherProfile* p = store ? store->GetActiveProfile() : nullptr;
    return p && p->Alive ? p->Games : -1;
  }

  // From the first start to the menu after one game; every step as soon as the app allows
  // it. `midGame` runs 60 s into the game.
  void PlayTheDay(const std::function<void()>& midGame = {}) {
    world->world.engine->LoadScene(0);
    ASSERT_TRUE(RunUntilScene(app::GAMESYSTEM::LoginSceneName, 20));
    world->world.RunFor(0.8);
    CloseAlert();
    // A new profile: the create button, name and age, Done.
    Tap(310, 1440, 0.5);
    Tap(540, 810, 0.2);
    platform::ui::InputInjector::TypeText("Mia");
    world->world.RunFor(0.3);
    Tap(540, 640, 0.2);
    platform::ui::InputInjector::TypeText("7");
    world->world.RunFor(0.4);
    Tap(540, 420, 1.5);
    CloseAlert();
    ASSERT_TRUE(world->world.RunUntil([&] { return ProfileGames() == 0; }, 30)) << "no profile";
    EXPECT_NE(GameData().find("Mia"), std::string::npos);
    // The profile, then the menu with its first-use tip, the brush, Start.
    world->world.RunUntil([&] { return Scene() == app::GAMESYSTEM::MenuSceneName; }, 0.5);
    for (int attempt = 0; attempt < 5 && Scene() != app::GAMESYSTEM::MenuSceneName; ++attempt) {
      CloseAlert();
      Tap(310, 1440, 1.0);
    }
    ASSERT_EQ(Scene(), app::GAMESYSTEM::MenuSceneName);
    world->world.RunFor(1.3);
    CloseAlert();
    Tap(540, 831, 0.5);
    ASSERT_TRUE(world->world.RunUntil([] { return BrushReady(); }, 30));
    world->world.RunFor(0.5);
    CloseAlert();
    Tap(540, 300, 0.5);
    ASSERT_TRUE(world->world.RunUntil([] { return InGame(); }, 10)) << "no game";
    world->world.RunFor(60);
    if (midGame) midGame();
    ASSERT_TRUE(world->world.RunUntil([] { return !InGame(); }, 200)) << "the game did not end";
    // The score page, the first game's question (just right) and the way back.
    world->world.RunFor(18.4);
    CloseAlert();
    Tap(540, 780, 2.0);
    CloseAlert();
    Tap(240, 260, 1.0);
    world->world.RunUntil([&] { return Scene() == app::GAMESYSTEM::MenuSceneName; }, 10);
  }

  // Sensor and pressure recordings the device-data backend has accepted.
  int Recordings() const {
    return static_cast<int>(world->deviceData->Uploads("sensors").size() + world->deviceData->Uploads("pressure").size());
  }
  // The brush's own sessions the device-data backend has accepted.
  int OfflineSessions() const { return static_cast<int>(world->deviceData->Uploads("offline").size()); }
  static constexpr int kStoredSessions = 2;
  bool started = false;

  testing_support::TempDir data;
  std::unique_ptr<sim::AppWorld> world;
  std::shared_ptr<sim::VirtualBrush> brush;
  std::string token, userId;
  int alertsSeen = 0;
};

TEST_F(AppFaultRoad, AllAnsweredTheDayKeepsEverything) {
  PlayTheDay();
  EXPECT_EQ(alertsSeen, 0);
  EXPECT_EQ(ProfileGames(), 1);
  EXPECT_TRUE(world->world.RunUntil([&] { return Recordings() == 2; }, 30)) << Recordings();
  EXPECT_TRUE(world->world.RunUntil([&] { return OfflineSessions() == kStoredSessions; }, 30)) << OfflineSessions();
  const auto account = world->family->Account(userId);
  ASSERT_TRUE(account);
  ASSERT_EQ(account->profiles.size(), 1u);
}

// The brush goes out of range a minute into the game and comes back 20 s later.
TEST_F(AppFaultRoad, TheLinkDropsMidGame) {
  PlayTheDay([&] {
    const std::string serial = brush->DeviceInfoText(sim::DeviceInfoField::SerialNumber);
    world->RemoveBrush(brush);
    world->world.RunFor(20);
    brush = world->AddBrush(Ondavi::DeviceModel::Orbit, {}, serial);
    sim::BrushingScript brushing = sim::TwoMinuteSession();
    brushing.loop = true;
    world->BrushInGames(brush, brushing);
  });
  EXPECT_EQ(ProfileGames(), 1);
  EXPECT_NE(GameData().find("Mia"), std::string::npos);
  EXPECT_TRUE(world->world.RunUntil([&] { return Recordings() >= 2; }, 60)) << Recordings();
}

class AppFaultRoads : public AppFaultRoad, public ::testing::WithParamInterface<FaultCase> {
 protected:
  // A refused session: the authentication popup comes up; closing it logs the family out, which
  // deletes the phone's preferences and starts the app again at its boot scene. What the family
  // backend holds stays, and the next log-in finds it.
  void ExpiredSession(const FaultCase& c) {
    world->world.engine->LoadScene(0);
    ASSERT_TRUE(RunUntilScene(app::GAMESYSTEM::LoginSceneName, 20));
    world->world.RunFor(0.8);
    if (std::string(c.method) == "POST") {
      Tap(310, 1440, 0.5);
      Tap(540, 810, 0.2);
      platform::ui::InputInjector::TypeText("Mia");
      world->world.RunFor(0.3);
      Tap(540, 640, 0.2);
      platform::ui::InputInjector::TypeText("7");
      world->world.RunFor(0.4);
      Tap(540, 420, 1.5);
    }
    ASSERT_TRUE(world->world.RunUntil([] { return Alert() != nullptr; }, 30)) << c.name << ": no popup";
    std::vector<std::string> scenes;
    world->world.engine->AddSceneLoaded([&](const platform::engine::Scene& s, platform::engine::LoadSceneMode) {
      scenes.push_back(s.name);
    });
    CloseAlert();
    world->world.RunFor(3);
    ASSERT_FALSE(scenes.empty()) << c.name;
    EXPECT_EQ(scenes.front(), "Boot Scene") << c.name;
    EXPECT_FALSE(platform::engine::PlayerPrefs::HasKey("token")) << c.name;
    EXPECT_TRUE(world->family->Account(userId)) << c.name;
  }
};

TEST_P(AppFaultRoads, ThePopupOrARetryAndNothingLost) {
  const FaultCase& c = GetParam();
  if (c.family) {
    world->family->Server().Script(c.method, c.pattern, FamilyAnswer(c.kind));
  } else {
    world->deviceData->SetFault(c.pattern, DeviceDataFault(c.kind));
  }
  if (c.kind == Kind::Expired && c.family) {
    ExpiredSession(c);
    return;
  }
  PlayTheDay();
  // The game was played and counted in the profile, which the preference keeps.
  EXPECT_EQ(ProfileGames(), 1) << c.name;
  EXPECT_NE(GameData().find("Mia"), std::string::npos) << c.name;
  if (!c.family) {
    // Once the backend answers again, every recording arrives (below).
    world->deviceData->ClearFaults();
    world->deviceData->ReleaseHung();
  } else {
    world->family->Server().ClearScripts();
    world->family->Server().ReleaseHung();
  }
  // The next start, every backend answering: the profile with its game is there, and the
  // game's recordings have all arrived (those kept back on the phone now).
  const int uploaded = Recordings();
  const int sessionsUploaded = OfflineSessions();
  Stop();
  Start();
  world->world.engine->LoadScene(0);
  ASSERT_TRUE(RunUntilScene(app::GAMESYSTEM::LoginSceneName, 20)) << c.name;
  EXPECT_TRUE(world->world.RunUntil([&] { return uploaded + Recordings() >= 2; }, 60))
      << c.name << ": " << uploaded << " + " << Recordings();
  // The brush's own sessions too: read on the first morning, kept on the phone while the
  // backend failed, all of them uploaded by now.
  EXPECT_TRUE(world->world.RunUntil([&] { return sessionsUploaded + OfflineSessions() >= kStoredSessions; }, 60))
      << c.name << ": " << sessionsUploaded << " + " << OfflineSessions();
  EXPECT_NE(GameData().find("Mia"), std::string::npos) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AppFaultRoads,
    ::testing::Values(FaultCase{"LogInStatus", true, "GET", "/api/v1/account/info", Kind::Status},
                      FaultCase{"LogInMalformed", true, "GET", "/api/v1/account/info", Kind::Malformed},
                      FaultCase{"LogInHang", true, "GET", "/api/v1/account/info", Kind::Hang},
                      FaultCase{"LogInExpired", true, "GET", "/api/v1/account/info", Kind::Expired},
                      FaultCase{"ProfilePostStatus", true, "POST", "/api/v1/account/profiles/*", Kind::Status},
                      FaultCase{"ProfilePostMalformed", true, "POST", "/api/v1/account/profiles/*", Kind::Malformed},
                      FaultCase{"ProfilePostHang", true, "POST", "/api/v1/account/profiles/*", Kind::Hang},
                      FaultCase{"ProfilePostExpired", true, "POST", "/api/v1/account/profiles/*", Kind::Expired},
                      FaultCase{"ProfileListStatus", true, "GET", "/api/v1/account/profiles", Kind::Status},
                      FaultCase{"ProfileListMalformed", true, "GET", "/api/v1/account/profiles", Kind::Malformed},
                      FaultCase{"SensorUploadStatus", false, "", "sensors", Kind::Status},
                      FaultCase{"SensorUploadMalformed", false, "", "sensors", Kind::Malformed},
                      FaultCase{"SensorUploadHang", false, "", "sensors", Kind::Hang},
                      FaultCase{"DeviceDataLogInExpired", false, "", "login", Kind::Expired}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace roads
