#pragma once
// A fresh engine on a manual clock, preferences in memory and fresh stand-ins for the shell
// and account services, per test; scenes 0 (boot) and 1 (the edition root with the game
// system) and the three game scenes registered.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/games/chronos.h"
#include "app/games/game_system.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/clock.h"

namespace gamestest {

using namespace platform::engine;

// A behaviour that only runs main-thread tasks for a test.
class Host : public Behaviour {};

class GamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock);
    PlayerPrefs::SetStore(MakeMemoryPrefs());
    shell = std::make_shared<app::GamesShellStandIn>();
    shell->app = app::gseam::AppType::VELLORA;
    accounts = std::make_shared<app::GamesAccountStandIn>();
    app::SetGamesShell(shell);
    app::SetGamesAccounts(accounts);
    app::Chronos::Reset();
    app::GAMESYSTEM::SetUploadTransport({});
    app::GameSceneBuilders() = {};
    engine = std::make_unique<Engine>();
  }
  void TearDown() override {
    engine.reset();
    app::GAMESYSTEM::SetUploadTransport({});
    app::SetGamesShell(nullptr);
    app::SetGamesAccounts(nullptr);
    app::Chronos::Reset();
    PlayerPrefs::SetStore(nullptr);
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

  // Boot scene 0 (counts its loads), scene 1 with an edition root carrying the game system,
  // and the game scenes.
  void RegisterScenes(app::GAMESYSTEM::SceneFields fields = {}) {
    engine->RegisterScene(0, "Boot", [this] {
      ++bootLoads;
      GameObject::Create("Boot");
    });
    engine->RegisterScene(1, "Root", [this, fields] {
      GameObject* root = GameObject::Create("VelloraRoot");
      system = app::AddGameSystemTo(*root, fields);
    });
    app::RegisterGameScenes(*engine);
  }

  // A kept object whose behaviour starts scene requests.
  Host* KeptHost() {
    GameObject* g = GameObject::Create("KeptHost");
    DontDestroyOnLoad(g);
    return g->AddComponent<Host>();
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<app::GamesShellStandIn> shell;
  std::shared_ptr<app::GamesAccountStandIn> accounts;
  std::unique_ptr<Engine> engine;
  app::GAMESYSTEM* system = nullptr;
  int bootLoads = 0;
};

}  // namespace gamestest
