#pragma once
// One brushing game on the games' test engine, frame by frame: the game system boots into
// "Login Scene", the store holds one child ("Mia", 7), "Level Scene" is requested through the
// game system, and player 1's brush is scripted. Frames are 1/8 s, so every time the level
// adds up is exact. The level's collaborators are the stand-ins; the reminders go to the
// screens' stand-in.

#include <memory>
#include <string>
#include <vector>

#include "app/games/game_data.h"
#include "app/games/game_input.h"
#include "app/games/games_screens_seam.h"
#include "app/games/level_collaborators.h"
#include "app/games/level_scene.h"
#include "app/games/level_scene_script.h"
#include "app/games/time_script.h"
#include "games_fixture.h"

namespace gamestest {

inline constexpr double kFrame = 0.125;

class LevelTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    app::UseLevelStandIns();
    brush = std::make_shared<app::ScriptedGameInput>();
    app::SetGameInput(brush);
    screens = std::make_shared<app::GamesScreensStandIn>();
    app::SetGamesScreens(screens);
    app::AddLevelSceneToGameScenes();
  }
  void TearDown() override {
    GamesTest::TearDown();
    app::SetGameInput(nullptr);
    app::SetGamesScreens(nullptr);
    app::ResetLevelParts();
  }

  // The game system in "Login Scene" with the child's profile active.
  void Boot() {
    RegisterScenes();
    ASSERT_TRUE(engine->LoadScene(1));
    for (int i = 0; i < 20 && system->CurrentSceneName != app::GAMESYSTEM::LoginSceneName; ++i) Frame(kFrame);
    ASSERT_EQ(system->CurrentSceneName, app::GAMESYSTEM::LoginSceneName);
    store = app::GAMEDATA::instance;
    ASSERT_NE(store, nullptr);
    store->PROFILE.assign(app::GAMEDATA::kSlots, app::BrusherProfile());
    app::BrusherProfile& mia = store->PROFILE[0];
    mia.InitiateProfile();
    mia.SetBasicData(true, "Mia", "Mia", 1, 0, 0);
    mia.Age = 7;
    store->ActiveProfileIndex = 0;
    host = KeptHost();
  }

  // Boots, requests "Level Scene" and runs frames up to the one in which it loaded (its first
  // frame, t = 0).
  void StartLevel() {
    Boot();
    if (HasFatalFailure()) return;
    host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
    for (int i = 0; i < 20 && !app::LevelSceneScript::instance; ++i) Frame(kFrame);
    level = app::LevelSceneScript::instance;
    ASSERT_NE(level, nullptr);
    countdown = level->GOTimer->GetComponent<app::GOTimerScript>();
  }

  // Frames until play has begun (the count-in over).
  void PlayBegins() {
    for (int i = 0; i < 40 && !level->GAMESTART; ++i) Frame(kFrame);
    ASSERT_TRUE(level->GAMESTART);
  }

  // n frames of 1/8 s.
  void Run(int frames) { Frames(frames, kFrame); }
  void RunSeconds(double seconds) { Run(static_cast<int>(seconds / kFrame + 0.5)); }
  // Frames until pred holds (at most `seconds`); false when it never did.
  bool RunUntil(const std::function<bool()>& pred, double seconds = 200) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame) && !pred(); ++i) Frame(kFrame);
    return pred();
  }

  float Timer() const { return app::TimeScript::instance ? app::TimeScript::instance->Timer : 0.0f; }
  double T() const { return app::LevelSceneScript::LevelTime(); }
  std::string Message() const {
    const auto* label = level->ScreenTextRich;
    return label && label->Enabled() && label->gameObject()->ActiveInHierarchy() ? label->GetText() : "";
  }
  std::string TimerText() const { return countdown->UITimer->GetText(); }
  bool ScorePageShown() const { return level->GameOverObject->ActiveSelf(); }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : shell->journal) n += l == line;
    return n;
  }
  app::BrusherProfile& Mia() { return store->PROFILE[0]; }

  std::shared_ptr<app::ScriptedGameInput> brush;
  std::shared_ptr<app::GamesScreensStandIn> screens;
  app::GAMEDATA* store = nullptr;
  Host* host = nullptr;
  app::LevelSceneScript* level = nullptr;
  app::GOTimerScript* countdown = nullptr;
};

}  // namespace gamestest
