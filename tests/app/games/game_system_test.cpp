// The game system: set-up, the scene state machine frame by frame, scene requests, and the
// scene guard.

#include "app/games/game_data.h"
#include "app/games/shell_bridge.h"
#include "games_fixture.h"
#include "platform/ui/graphic.h"
#include "support/log_recorder.h"

namespace gamestest {
namespace {

using app::GAMESYSTEM;
using States = GAMESYSTEM::States;

// One observation of the scene machine. The defaulted equality compares the state and both names
// together, so a whole trace can be checked against a list in a single expectation.
struct Step {
  States state;
  std::string current;
  std::string next;
  bool operator==(const Step&) const = default;
};

// Lets a failed comparison print readable steps. The state appears as its integer value because a
// scoped enum has no stream output of its own.
std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "{" << static_cast<int>(s.state) << ", '" << s.current << "', '" << s.next << "'}";
}

class GameSystemTest : public GamesTest {
 protected:
  // Loads scene 1 without running a frame, so the caller still sees the machine as set-up left it.
  // A failed ASSERT in here returns only from Boot, and the calling test carries on.
  void Boot(GAMESYSTEM::SceneFields fields = {}) {
    RegisterScenes(std::move(fields));
    ASSERT_TRUE(engine->LoadScene(1));
    ASSERT_NE(system, nullptr);
  }
  Step Now() const { return {system->State, system->CurrentSceneName, system->NextSceneName}; }
  // Runs frames and writes down the machine after each.
  std::vector<Step> Trace(int frames) {
    // A step is taken after each frame, so the state before the first frame is not in the list. A
    // machine standing in Reset gives Preload as its first entry.
    std::vector<Step> out;
    for (int i = 0; i < frames; ++i) {
      Frame();
      out.push_back(Now());
    }
    return out;
  }
  // Frames until the machine runs the requested scene (at most `limit`).
  void Settle(int limit = 30) {
    // The check comes before the frame, so a machine that is already settled is not moved on. Both
    // conditions are needed: right after a request the state is still Run and only the names
    // differ, so testing the state alone would return before the change had begun.
    for (int i = 0; i < limit; ++i) {
      if (system->State == States::Run && system->CurrentSceneName == system->NextSceneName) return;
      Frame();
    }
    FAIL() << "the scene machine did not settle";
  }
};

TEST_F(GameSystemTest, SetUpAddsTheStoreThenTheSoundAndStaysAcrossLoads) {
  Boot();
  EXPECT_EQ(GAMESYSTEM::GAMESYS, system);
  GameObject* g = system->gameObject();
  EXPECT_EQ(g->Tag(), "GAMESYSTEM");
  // The order of the components is part of the check: the system itself first, then the store,
  // then the sound.
  std::vector<Component*> parts = g->Components();
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], system);
  EXPECT_NE(dynamic_cast<app::GAMEDATA*>(parts[1]), nullptr);
  EXPECT_NE(dynamic_cast<app::GameSoundStandIn*>(parts[2]), nullptr);
  EXPECT_EQ(app::GAMEDATA::instance, parts[1]);
  // No frame has run yet, so the first scene is only named as the next one and nothing is current.
  EXPECT_EQ(system->State, States::Reset);
  EXPECT_EQ(system->CurrentSceneName, "");
  EXPECT_EQ(system->NextSceneName, "Login Scene");
  EXPECT_EQ(system->rewardPercent, std::vector<float>(9, 0.0f));
  EXPECT_EQ(system->rewardPercentText, std::vector<std::string>(9));
  EXPECT_TRUE(system->ondaviID.empty());
  EXPECT_TRUE(system->firstTimeOpenApp);

  Settle();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Login Scene");
  // The same pointer after the login scene has replaced scene 1 shows that the object survived the
  // load.
  EXPECT_EQ(GAMESYSTEM::GAMESYS, system);
  EXPECT_EQ(GAMESYSTEM::GameSceneName(), "Login Scene");
}

TEST_F(GameSystemTest, LanguageIsReadAgainOneSecondAfterSetUp) {
  Boot();
  Frames(9);  // 0.9 s
  EXPECT_EQ(shell->resetLanguageCalls, 0);
  // Eleven frames make 1.1 s. Checking at 0.9 s and 1.1 s keeps clear of the exact second, where
  // the rounding of summed 0.1 steps could decide the result.
  Frames(2);
  EXPECT_EQ(shell->resetLanguageCalls, 1);
  // Two more seconds without another call show that the timer fires once and does not repeat.
  Frames(20);
  EXPECT_EQ(shell->resetLanguageCalls, 1);
}

TEST_F(GameSystemTest, ACopyTaggedGamesysDeactivatesItselfAndAddsNothing) {
  Boot();
  Frame();
  GameObject* copyObject = GameObject::Create("Copy");
  // The tag has to be set before the component is added, because the copy is expected to be
  // inactive as soon as AddComponent returns, with no frame in between.
  copyObject->SetTag("GAMESYS");
  auto* copy = copyObject->AddComponent<GAMESYSTEM>();
  EXPECT_FALSE(copyObject->ActiveSelf());
  // Only the copy itself is on the object; set-up stopped before adding a store or a sound.
  EXPECT_EQ(copyObject->Components().size(), 1u);
  EXPECT_EQ(GAMESYSTEM::GAMESYS, system);
  EXPECT_TRUE(copy->NextSceneName.empty());
  // Destroying the copy must leave the shared pointer on the first system, which the last check
  // confirms.
  DestroyImmediate(copyObject);
  EXPECT_EQ(GAMESYSTEM::GAMESYS, system);
}

TEST_F(GameSystemTest, FirstLoadOneTransitionPerFrame) {
  Boot();
  // Reset is the starting state and so is not listed. The current name stays empty until the step
  // that ends in Ready, although the load is done earlier.
  const std::vector<Step> expected = {
      {States::Preload, "", "Login Scene"},
      {States::Load, "", "Login Scene"},    // background load started
      {States::Unload, "", "Login Scene"},  // load done
      {States::Unload, "", "Login Scene"},  // freeing of unused assets started
      {States::Postload, "", "Login Scene"},
      {States::Ready, "Login Scene", "Login Scene"},
      {States::Run, "Login Scene", "Login Scene"},
      {States::Run, "Login Scene", "Login Scene"},
  };
  EXPECT_EQ(Trace(8), expected);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Login Scene");
  // The scene's guard found the game system and switched its own object off.
  EXPECT_EQ(GameObject::Find("GAMECHECK"), nullptr);
  // A guard that finds no game system loads scene 0, so a count of zero shows that it did find
  // one.
  EXPECT_EQ(bootLoads, 0);
}

TEST_F(GameSystemTest, RequestingTheCurrentSceneReloadsItThroughOldScene) {
  Boot();
  Settle();
  GameObject* marker = GameObject::Create("LoginMarker");  // belongs to the login scene
  ObjectRef<GameObject> markerRef(marker);
  Host* host = KeptHost();
  // The coroutine runs up to its first wait inside StartCoroutine, which is why the names can be
  // checked before any frame.
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Login Scene"));
  // With equal names the machine would stay in Run, as the end of the first-load trace shows. The
  // placeholder name makes them differ, and that sets off the reload.
  EXPECT_EQ(system->CurrentSceneName, "Old Scene");
  EXPECT_EQ(system->NextSceneName, "Login Scene");
  // One step longer than the first load: the machine starts from Run and needs a frame to get to
  // Reset, then seven more to be back in Run.
  const std::vector<Step> expected = {
      {States::Reset, "Old Scene", "Login Scene"},   {States::Preload, "Old Scene", "Login Scene"},
      {States::Load, "Old Scene", "Login Scene"},    {States::Unload, "Old Scene", "Login Scene"},
      {States::Unload, "Old Scene", "Login Scene"},  {States::Postload, "Old Scene", "Login Scene"},
      {States::Ready, "Login Scene", "Login Scene"}, {States::Run, "Login Scene", "Login Scene"},
  };
  EXPECT_EQ(Trace(8), expected);
  EXPECT_FALSE(markerRef);  // the scene was loaded anew
}

TEST_F(GameSystemTest, ASecondRequestWaitsForTheFirstChangeToFinish) {
  Boot();
  Settle();
  Host* host = KeptHost();
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Menu Scene"));
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Level Scene"));
  // The second request must not overwrite the first while that change is pending.
  EXPECT_EQ(system->NextSceneName, "Menu Scene");
  std::vector<std::string> scenes;
  for (int i = 0; i < 30 && !(system->CurrentSceneName == "Level Scene" && system->State == States::Run);
       ++i) {
    const std::string before = system->CurrentSceneName;
    Frame();
    // Only changes of the current name are noted, so the list shows the order of the scenes and
    // would reveal one that was skipped or visited twice.
    if (system->CurrentSceneName != before) {
      scenes.push_back(system->CurrentSceneName);
      // The waiting request sets its scene in the frame the first change reaches Postload.
      if (system->CurrentSceneName == "Menu Scene") {
        EXPECT_EQ(system->NextSceneName, "Level Scene");
        EXPECT_EQ(SceneManager::GetActiveScene().name, "Menu Scene");
      }
    }
  }
  EXPECT_EQ(scenes, (std::vector<std::string>{"Menu Scene", "Level Scene"}));
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Level Scene");
  EXPECT_TRUE(system->InGameScene());
}

TEST_F(GameSystemTest, AWaitingRequestIsLostWithItsObject) {
  Boot();
  Settle();
  Host* kept = KeptHost();
  // This host is not kept, so it goes away with the login scene, and its waiting coroutine goes
  // with it.
  Host* inScene = GameObject::Create("LoginButton")->AddComponent<Host>();
  kept->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Menu Scene"));
  inScene->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Level Scene"));
  // A change takes eight frames, so twenty would have been enough for the second request to go
  // through as well had it survived.
  Frames(20);
  EXPECT_EQ(system->CurrentSceneName, "Menu Scene");
  EXPECT_EQ(system->NextSceneName, "Menu Scene");
  EXPECT_EQ(system->State, States::Run);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Menu Scene");
}

TEST_F(GameSystemTest, ARequestWithoutAGameSystemIsDropped) {
  // The scenes are registered but none is loaded, so no game system exists when the request
  // starts.
  RegisterScenes();
  Host* host = KeptHost();
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Menu Scene"));
  Frames(5);
  // The request has to end rather than wait for a system to appear. The build index of -1 shows
  // that no scene was loaded either.
  EXPECT_EQ(engine->RunningCoroutines(), 0);
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, -1);
}

TEST_F(GameSystemTest, AnUnknownSceneIsLoggedAndTheCurrentOneKeepsRunning) {
  Boot();
  Settle();
  testing_support::LogRecorder log("App.GAMESYSTEM");
  GameObject* marker = GameObject::Create("LoginMarker");
  ObjectRef<GameObject> markerRef(marker);
  Host* host = KeptHost();
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Bonus Scene"));
  Frames(10);
  // Ten frames and a single message: the failed load is not tried again on each frame.
  EXPECT_EQ(log.Count("Scene Bonus Scene could not be loaded."), 1);
  EXPECT_EQ(system->State, States::Run);
  EXPECT_EQ(system->CurrentSceneName, "Login Scene");
  // The next name is put back to the current one, so no change stays pending. The living marker
  // shows that the login scene was not reloaded on the way.
  EXPECT_EQ(system->NextSceneName, "Login Scene");
  EXPECT_TRUE(markerRef);
  // Later requests still work.
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Menu Scene"));
  Settle();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Menu Scene");
}

TEST_F(GameSystemTest, MachineFoundOutsideItsStatesGoesToReset) {
  Boot();
  Settle();
  // Count stands in for a value that no step handles.
  system->ChangeState(States::Count);
  Frame();
  EXPECT_EQ(system->State, States::Reset);
  Frame();
  // Both names are equal here, yet Reset still moves on to Preload; it does not wait for a pending
  // change.
  EXPECT_EQ(system->State, States::Preload);
}

TEST_F(GameSystemTest, GuardAloneLoadsTheBootScene) {
  RegisterScenes();
  // Loading the menu directly skips scene 1, the one that creates the game system, so the guard is
  // left alone.
  ASSERT_TRUE(engine->LoadScene("Menu Scene"));
  Frame();
  EXPECT_EQ(bootLoads, 1);
  EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 0);
}

TEST_F(GameSystemTest, GameScenesHoldTheirGuardAndAddedContents) {
  int built = 0;
  // The builder is added before the menu scene is loaded. GamesTest::SetUp empties these lists, so
  // the captured local is not reached from a later test.
  app::GameSceneBuilders().menu.push_back([&] {
    ++built;
    GameObject::Create("MenuManager");
  });
  Boot();
  Settle();
  Host* host = KeptHost();
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Menu Scene"));
  Settle();
  EXPECT_EQ(built, 1);
  EXPECT_NE(GameObject::Find("MenuManager"), nullptr);
  // Boot, root and the three game scenes.
  EXPECT_EQ(engine->SceneCountInBuildSettings(), 5);
}

TEST_F(GameSystemTest, LoadRingTurnsOnlyForLoadsFromSceneOne) {
  // Scene 1 is registered by hand because this test needs the full edition root with its LoadIcon,
  // while RegisterScenes creates a bare root object.
  engine->RegisterScene(1, "Root", [this] {
    GameObject* root = app::CreateEditionRoot(app::AppStartHook::AppType::VELLORA);
    system = root->GetComponent<GAMESYSTEM>();
  });
  app::RegisterGameScenes(*engine);
  ASSERT_TRUE(engine->LoadScene(1));
  auto* ring = GameObject::Find("LoadIcon")->GetComponent<platform::ui::Image>();
  ASSERT_NE(ring, nullptr);
  EXPECT_FLOAT_EQ(ring->FillAmount(), 0.0f);
  ObjectRef<platform::ui::Image> ringRef(ring);
  Frames(2);  // Reset, then Preload: the load starts and the ring takes its first step
  EXPECT_EQ(system->State, States::Load);
  EXPECT_FLOAT_EQ(ring->FillAmount(), 0.1f);
  Settle();
  // The ring belongs to scene 1 and went with it; the game system stays.
  EXPECT_FALSE(ringRef);
  EXPECT_EQ(GAMESYSTEM::GAMESYS, system);
  Host* host = KeptHost();
  // This change runs without a ring, so the machine must be able to load when there is none to
  // turn.
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine("Menu Scene"));
  Settle();
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Menu Scene");
}

}  // namespace
}  // namespace gamestest
