// The games' classes behind the shell's seams.

#include "app/games/shell_bridge.h"

#include "app/games/game_data.h"
#include "app/games/level_scene_script.h"
#include "app/games/minor_components.h"
#include "app/games/time_script.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/game_language.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/screen_messenger.h"
#include "app/shell/shell_seam_fakes.h"
#include "app/shell/tip_system.h"
#include "games_fixture.h"
#include "platform/engine/resources.h"
#include "platform/ui/ui_factory.h"
#include "support/test_support.h"

namespace gamestest {
namespace {

using app::AppStartHook;
using app::GAMESYSTEM;

// Puts the games' real classes behind the table that the shell reads through app::Games(), so each
// call in these tests runs the games' own code.
class ShellBridgeTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    app::InstallGamesIntoShell();
  }
  void TearDown() override {
    // An empty table replaces the games' one before the base fixture tears down, so the next test
    // does not start with these seams still installed.
    app::InstallGameSeams({});
    GamesTest::TearDown();
  }
};

TEST_F(ShellBridgeTest, TheShellReadsTheGamesTargetTime) {
  const app::GameSeams& s = app::Games();
  EXPECT_EQ(s.chronos->playTime(), 120);
  // The other values follow from the target: from a base of 120, a target of 180 gives sides of
  // 180 / 4 = 45 and a multiplier of 180 / 120 = 1.5.
  s.chronos->Relativify(180);
  EXPECT_EQ(app::Chronos::playTime(), 180);
  EXPECT_EQ(s.chronos->sidesTime(), 45);
  EXPECT_FLOAT_EQ(s.chronos->relativityMultiplier(), 1.5f);
  // Reset does not go back to 120: the target is kept in the target_duration preference, and
  // playTime still answers 180 afterwards.
  s.chronos->Reset();
  EXPECT_EQ(PlayerPrefs::GetInt("target_duration"), 180);
  EXPECT_EQ(s.chronos->playTime(), 180);
}

TEST_F(ShellBridgeTest, GameEditionRootCarriesTheGameSystemAndTheLanguage) {
  // The app type decides what the root carries: VELLORA gets the game system and the language
  // holder, HARBOR below gets a plain GameManager object.
  GameObject* root = app::Games().createEditionRoot(AppStartHook::AppType::VELLORA);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "GAMESYSTEM");
  EXPECT_EQ(root->Tag(), "GAMESYSTEM");  // re-tagged by the live game system
  auto* system = root->GetComponent<GAMESYSTEM>();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(GAMESYSTEM::GAMESYS, system);
  // The language component must be one and the same object by three routes: the system's field,
  // the root's component and the static pointer checked next.
  EXPECT_EQ(system->m_localization, root->GetComponent<app::LocalizationLanguage>());
  EXPECT_EQ(GAMESYSTEM::localizationLanguage, system->m_localization);
  EXPECT_TRUE(system->playerEmail.empty());

  GameObject* other = app::Games().createEditionRoot(AppStartHook::AppType::HARBOR);
  EXPECT_EQ(other->Name(), "GameManager");
  EXPECT_EQ(other->GetComponent<GAMESYSTEM>(), nullptr);
}

TEST_F(ShellBridgeTest, GameEditionsGetTheThreeGameScenes) {
  const auto scenes = app::Games().editionScenes(AppStartHook::AppType::VELLORA);
  ASSERT_EQ(scenes.size(), 3u);
  // The game scenes take build indexes 2 to 4, which leaves 1 free for the root scene that the
  // next test registers and 0 for the start scene.
  EXPECT_EQ(scenes[0].buildIndex, 2);
  EXPECT_EQ(scenes[0].name, "Login Scene");
  EXPECT_EQ(scenes[1].name, "Menu Scene");
  EXPECT_EQ(scenes[2].buildIndex, 4);
  EXPECT_EQ(scenes[2].name, "Level Scene");
  EXPECT_EQ(app::Games().editionScenes(AppStartHook::AppType::ONDAVIAPP)[0].name, "Home Scene");
}

TEST_F(ShellBridgeTest, SceneChangeStoreClockAndMessageFlagThroughTheSeams) {
  const app::GameSeams& s = app::Games();
  // Without any data object the seam must still answer: HasInstance is false and the active
  // profile is an empty optional, not a default profile.
  EXPECT_FALSE(s.gameData->HasInstance());
  EXPECT_FALSE(s.gameData->GetActiveProfile().has_value());

  // Scene 1 does nothing but create the edition root. The test never asks for the Login Scene, so
  // reaching it within ten frames shows that the root starts the change itself.
  engine->RegisterScene(1, "Root", [] { app::Games().createEditionRoot(AppStartHook::AppType::VELLORA); });
  for (auto& e : s.editionScenes(AppStartHook::AppType::VELLORA))
    engine->RegisterScene(e.buildIndex, e.name, e.build);
  ASSERT_TRUE(engine->LoadScene(1));
  Frames(10);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Login Scene");

  auto* data = app::GAMEDATA::instance;
  ASSERT_NE(data, nullptr);
  // Six slots are filled with defaults and only slot 0 is marked alive. ActiveProfileIndex is left
  // alone here, and the active profile is expected to be slot 0.
  data->PROFILE.assign(6, app::BrusherProfile());
  data->PROFILE[0].Alive = true;
  data->PROFILE[0].Games = 4;
  data->PROFILE[0].level = 3;
  data->PROFILE[0].DeviceIDs = {"OV9"};
  data->PROFILE[1].Games = 7;  // not alive
  ASSERT_TRUE(s.gameData->GetActiveProfile().has_value());
  EXPECT_EQ(s.gameData->GetActiveProfile()->level, 3);
  EXPECT_EQ(s.gameData->GetActiveProfile()->DeviceIDs, std::vector<std::string>{"OV9"});
  // Dead slots stay out of the sum: slot 0 gives 4, and the 7 games in slot 1 are not added, so
  // the total is 4 and not 11.
  EXPECT_EQ(s.gameData->GetTotalGamesForAllProfiles(), 4);
  // Six profiles have indexes 0 to 5, so 6 lies one past the end and must give an empty optional
  // instead of a read outside the vector.
  data->ActiveProfileIndex = 6;
  EXPECT_FALSE(s.gameData->GetActiveProfile().has_value());

  Host* host = KeptHost();
  // The change is a coroutine, so it needs a host to run on and frames to advance; calling the
  // function alone does not switch the scene.
  host->StartCoroutine(s.gameSystem->ChangeGameSceneCoroutine(s.gameSystem->LevelSceneName()));
  Frames(10);
  EXPECT_EQ(SceneManager::GetActiveScene().name, "Level Scene");

  // The level's clock: no game time during the count-in, the frame's time once play runs.
  EXPECT_TRUE(s.gameSystem->HasTimeScript());
  EXPECT_EQ(s.gameSystem->FrameTime(), 0.0f);
  ASSERT_NE(app::LevelSceneScript::instance, nullptr);
  EXPECT_FALSE(app::LevelSceneScript::instance->GAMESTART);
  // Fifteen frames of 0.2 make 3 seconds of game time, enough to end the count-in. The frame
  // length must then come back unchanged as FrameTime.
  Frames(15, 0.2);
  EXPECT_TRUE(app::LevelSceneScript::instance->GAMESTART);
  EXPECT_FLOAT_EQ(s.gameSystem->FrameTime(), 0.2f);

  GameObject* label = GameObject::Create("Message");
  EXPECT_EQ(s.fontController->FindANIM(*label), nullptr);
  bool* anim = s.fontController->AddFontController(*label);
  ASSERT_NE(anim, nullptr);
  EXPECT_FALSE(*anim);
  // The pointer from the seam leads straight into the component's ANIM field. Writing through it
  // changes the component, and it must not be used once the label is destroyed.
  EXPECT_EQ(s.fontController->FindANIM(*label), &label->GetComponent<app::FontControllerScript>()->ANIM);
}

}  // namespace
}  // namespace gamestest

namespace gamestest {
namespace {

class ShellTextsTest : public GamesTest {
 protected:
  void TearDown() override {
    // The text tables and the resource root are static and outlive a test, so they are cleared
    // here; otherwise a later test could read texts from a deleted temporary folder.
    app::OVCommonLocalizationDataFile::ResetForTesting();
    app::LocalizationDataFile::ResetForTesting();
    platform::engine::Resources::SetRoot({});
    GamesTest::TearDown();
  }
};

TEST_F(ShellTextsTest, GamesReadTheShellsTablesAndResetItsLanguageHolder) {
  testing_support::TempDir res;
  testing_support::WriteFile(res.path() / "OVCommonLocalizationDataFile.csv",
                             "key,en,de\n_GenericText_Of,of,von\n");
  testing_support::WriteFile(res.path() / "LocalizationDataFile.csv",
                             "key,en,de\n_LOADING,Loading...,Lädt...\n");
  platform::engine::Resources::SetRoot(res.path());
  app::InstallShellIntoGames();
  // Stored before GAMELANGUAGE is added, so that the component finds it when it starts. The value
  // 2 goes with the German column in the checks below.
  PlayerPrefs::SetInt("LanguageSetting", 2);
  GameObject::Create("Boot")->AddComponent<app::GAMELANGUAGE>();
  auto* holder = GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  app::GamesShellSeam& shell = app::GamesShell();
  EXPECT_EQ(shell.GetCommonLocalization("_GenericText_Of"), "von");
  // The extra argument chooses a language for this one call: 0 gives the English text although the
  // current language is German.
  EXPECT_EQ(shell.GetCommonLocalization("_GenericText_Of", 0), "of");
  EXPECT_EQ(shell.GetLocalization("_LOADING"), "Lädt...");
  // A key with no row comes back as it is, so a missing text shows up as its key and not as an
  // empty label.
  EXPECT_EQ(shell.GetLocalization("_Unknown"), "_Unknown");
  app::GAMELANGUAGE::instance->SetLanguage(1);
  // The holder does not follow SetLanguage by itself in this test; ResetLanguage is the call that
  // brings it to the shell's current language.
  shell.ResetLanguage(holder);
  EXPECT_EQ(holder->Language(), app::ELanguage::en);
  // A null holder is allowed, and this call has only to return.
  shell.ResetLanguage(nullptr);
}

}  // namespace
}  // namespace gamestest

namespace gamestest {
namespace {

using platform::engine::GameObject;

TEST_F(ShellBridgeTest, AgeCallbacksWaitInTheShellsGateUntilItIsAnswered) {
  app::GlobalUIController::ResetForTesting();
  GameObject* boot = GameObject::Create("RegionLoader");
  app::GlobalUIController* layer = app::BuildGlobalUILayer(boot, {1080, 1920});
  app::InstallShellIntoGames();
  app::GamesShellSeam& shell = app::GamesShell();
  int opened = 0;
  // Two callbacks wait at once under different ids, so that one answer can be seen to settle both.
  const int a = shell.AddAgeCallback([&] { ++opened; });
  const int b = shell.AddAgeCallback([&] { ++opened; });
  EXPECT_NE(a, b);
  EXPECT_TRUE(shell.HasAgeCallback(a));
  shell.GenericAgeRequest();
  EXPECT_TRUE(layer->ageGate->ActiveSelf());
  layer->yearCheckFieldTMP->SetText("1980");
  // An accepted year runs both waiting callbacks and forgets their ids, so a later CheckAge cannot
  // run them a second time.
  layer->CheckAge();
  EXPECT_EQ(opened, 2);
  EXPECT_FALSE(shell.HasAgeCallback(a));
  EXPECT_FALSE(shell.HasAgeCallback(b));
  // A wrong year drops the waiting callback without running it.
  const int c = shell.AddAgeCallback([&] { ++opened; });
  layer->yearCheckFieldTMP->SetText("2020");
  // No new GenericAgeRequest comes first: CheckAge settles whatever is waiting. The counter stays
  // at the 2 from the accepted round.
  layer->CheckAge();
  EXPECT_FALSE(shell.HasAgeCallback(c));
  EXPECT_EQ(opened, 2);
  // The seam is taken out first, then the boot object with its layer is destroyed, and the static
  // controller state is reset last.
  app::SetGamesShell(nullptr);
  platform::engine::DestroyImmediate(boot);
  app::GlobalUIController::ResetForTesting();
}

}  // namespace
}  // namespace gamestest

namespace gamestest {
namespace {

// The games' message and tip calls reach the shell's own ScreenMessengerScript and TipSystem
// (the games define no class of those names, so each call lands in the shell, once).
TEST_F(ShellBridgeTest, MessagesAndTipScreensUseTheShellsClasses) {
  app::InstallShellIntoGames();
  app::GamesShellSeam& shell = app::GamesShell();
  auto* canvas = platform::ui::CreateCanvas("LevelCanvas");
  auto* label = platform::ui::CreateText("ScreenText", canvas->gameObject());
  // The shell adds what it needs by itself: the messenger lands on the canvas object, while the
  // font controller lands on the label with ANIM switched on.
  shell.DisplayMessage(label, "Brush up!", 1.0f, false);
  auto* messenger = canvas->gameObject()->GetComponent<app::ScreenMessengerScript>();
  ASSERT_NE(messenger, nullptr);
  EXPECT_TRUE(messenger->IsCounting(label));
  EXPECT_EQ(label->GetText(), "Brush up!");
  ASSERT_NE(label->GetComponent<app::FontControllerScript>(), nullptr);
  EXPECT_TRUE(label->GetComponent<app::FontControllerScript>()->ANIM);
  shell.HideMessage(label);
  EXPECT_FALSE(messenger->IsCounting(label));
  EXPECT_FALSE(label->Enabled());

  auto fakeSystem = std::make_shared<app::FakeGameSystem>();
  app::GameSeams seams = app::GamesShellSeams();
  // Only the game system is replaced by the fake, which notes requested scenes instead of loading
  // them; the other seams stay as they were returned.
  seams.gameSystem = fakeSystem;
  app::InstallGameSeams(seams);
  Host* menu = canvas->gameObject()->AddComponent<Host>();
  shell.TipTapped(menu);  // nothing set up: no tip system made, nothing requested
  EXPECT_EQ(canvas->gameObject()->GetComponent<app::TipSystem>(), nullptr);
  shell.TipSystemSetup(menu, false);
  // The repeated set-up must not start a second change, which the single entry in requestedScenes
  // confirms at the end.
  shell.TipSystemSetup(menu, false);
  auto* tips = canvas->gameObject()->GetComponent<app::TipSystem>();
  ASSERT_NE(tips, nullptr);
  ASSERT_NE(tips->FaderPanel, nullptr);
  EXPECT_TRUE(tips->FaderPanel->ActiveSelf());
  shell.TipTapped(menu);  // the change is under way: no second one
  Frames(5);
  // Five frames are enough for the fader to become opaque. Two set-ups and one tap together must
  // still leave exactly one scene request.
  EXPECT_FLOAT_EQ(tips->FaderImage->color.a, 1.0f);
  EXPECT_EQ(fakeSystem->requestedScenes, std::vector<std::string>{"Level Scene"});
}

}  // namespace
}  // namespace gamestest
