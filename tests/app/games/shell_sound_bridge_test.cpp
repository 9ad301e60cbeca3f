// The shell's sound pieces behind the games' seam: the setting, the game system's music and
// clicks, and the prompts of a game scene, on the recording audio backend.

#include "app/games/shell_bridge.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/game_sound.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/voice_over.h"
#include "games_fixture.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/application.h"

namespace gamestest {
namespace {

using platform::audio::NullAudioBackend;

// Runs the shell's sound classes on a backend that records what is started, so the tests can look
// sounds up by clip name.
class ShellServicesTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    app::InstallShellIntoGames();
    backend = std::make_shared<NullAudioBackend>();
    // The backend is installed before the sound manager is created, so whatever that object starts
    // goes to the recorder.
    platform::audio::AudioBackend::SetCurrent(backend);
    platform::audio::AudioListener::ResetToDefaults();
    app::GlobalSoundManager::ResetForTesting();
    // The boot object's service with its listener, as the boot scene starts it.
    GameObject* boot = GameObject::Create("RegionLoader");
    GameObject::Create("GlobalSoundManager", boot)->AddComponent<app::GlobalSoundManager>()->CustomAwake();
  }
  void TearDown() override {
    // The base fixture tears down first; the static sound state and the backend are reset after
    // it.
    GamesTest::TearDown();
    app::GlobalSoundManager::ResetForTesting();
    platform::audio::AudioListener::ResetToDefaults();
    platform::audio::AudioBackend::SetCurrent(nullptr);
  }
  // Shared with AudioBackend, so the records stay readable here as long as the fixture lives.
  std::shared_ptr<NullAudioBackend> backend;
};

TEST_F(ShellServicesTest, GameSystemObjectGetsTheMusicAndTheClicks) {
  GameObject* system = GameObject::Create("GAMESYSTEM");
  // The seam returns a more general type, and the cast checks that the object behind it is really
  // the shell's GAMESOUND.
  auto* music = dynamic_cast<app::GAMESOUND*>(app::GamesShell().AddGameSound(*system));
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(app::GAMESOUND::instance, music);
  ASSERT_NE(app::ButtonSoundPlayerScript::OfGameSound(), nullptr);

  app::GamesShell().PlayGameMusic(platform::audio::AudioClip::Create("MenuMusic", 20), 0.25f, 0.8f);
  ASSERT_EQ(backend->RecordsOf("MenuMusic").size(), 1u);
  EXPECT_TRUE(backend->RecordsOf("MenuMusic")[0].start.loop);
  app::GamesShell().StopGameMusic();
  // Stopping keeps the record and only ends its playing state, so entry 0 can still be read.
  EXPECT_FALSE(backend->RecordsOf("MenuMusic")[0].Playing());

  // Number 1 gives the ClickBack clip and 0 gives ClickForward, as the checks further down show.
  app::GamesShell().PlayButtonSound(1);
  EXPECT_EQ(backend->RecordsOf("ClickBack").size(), 1u);
  EXPECT_TRUE(app::GamesShell().SoundOn());
  app::GamesShell().ToggleSound();
  EXPECT_FALSE(app::GamesShell().SoundOn());
  // The default of -1 tells a stored 0 apart from a missing preference, so the check proves that
  // the toggle was saved.
  EXPECT_EQ(PlayerPrefs::GetInt("SoundOn", -1), 0);
  app::GamesShell().PlayButtonSound(0);
  EXPECT_TRUE(backend->RecordsOf("ClickForward").empty());
  // The forced variant ignores the setting: the ordinary call above left no record while sound was
  // off, and this one leaves one.
  app::GamesShell().ForcePlayButtonSound(0);
  EXPECT_EQ(backend->RecordsOf("ClickForward").size(), 1u);
}

TEST_F(ShellServicesTest, PromptsSpeakThroughTheGameScenesVoiceOver) {
  engine->RegisterScene(4, "Level Scene", [] { GameObject::Create("LevelController"); });
  engine->LoadScene(4);
  // The scene builder creates nothing but a LevelController, so the VoiceOver checked next comes
  // from this first prompt.
  app::GamesShell().PlayCount(3, false);
  ASSERT_NE(app::VoiceOver::Instance, nullptr);
  EXPECT_EQ(backend->RecordsOf("04_EN").size(), 1u);
  app::GamesShell().PlayTooHardPrompt();  // the count still sounds
  EXPECT_TRUE(backend->RecordsOf("34_EN").empty());
  // Ten frames let the count end; after that the same prompt that was dropped before is accepted.
  Frames(10);
  app::GamesShell().PlayTooHardPrompt();
  // The finish voice does not wait its turn: it follows the other prompt with no frame between,
  // and both are recorded.
  app::GamesShell().PlayFinishVoice();
  EXPECT_EQ(backend->RecordsOf("34_EN").size(), 1u);
  EXPECT_EQ(backend->RecordsOf("29_EN").size(), 1u);
  // The prompts go with the scene.
  engine->LoadScene(4);
  // Reloading the scene and running one frame must clear Instance, or later prompts would reach an
  // object of the old scene.
  Frame();
  EXPECT_EQ(app::VoiceOver::Instance, nullptr);
}

// The whole start of a game edition with both rooms installed: the game system's object
// carries the music and the clicks, and the boot object's listener is the one that hears.
class GameEditionSoundTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    backend = std::make_shared<NullAudioBackend>();
    platform::audio::AudioBackend::SetCurrent(backend);
    app::GlobalSoundManager::ResetForTesting();
    // The product name selects the edition, so it is set before the start hook is reset and before
    // any scene runs.
    Application::SetProductName(app::AppStartHook::ProductNameFor(app::AppStartHook::AppType::VELLORA));
    app::AppStartHook::ResetForTesting();
    // Both directions are installed: the shell reaches the games' classes, and the games reach the
    // shell's sound.
    app::InstallGamesIntoShell();
    app::InstallShellIntoGames();
  }
  void TearDown() override {
    GamesTest::TearDown();
    app::InstallGameSeams({});
    app::AppStartHook::ResetForTesting();
    Application::ResetToDefaults();
    app::GlobalSoundManager::ResetForTesting();
    platform::audio::AudioBackend::SetCurrent(nullptr);
  }
  std::shared_ptr<NullAudioBackend> backend;
};

TEST_F(GameEditionSoundTest, GameSystemClicksAreHeardThroughTheBootObjectsListener) {
  PlayerPrefs::SetInt("SoundOn", 1);
  app::RegisterAppScenes(*engine);
  engine->LoadScene(0);
  // Waits at most 60 frames of 0.1, which is 6 seconds, and stops as soon as the Login Scene is
  // active. The assertion after it catches a start that never got there.
  for (int i = 0; i < 60 && engine->ActiveScene().name != "Login Scene"; ++i) Frame(0.1);
  ASSERT_EQ(engine->ActiveScene().name, "Login Scene");
  Frame();
  ASSERT_TRUE(app::GlobalSoundManager::Exists());
  ASSERT_NE(app::GAMESOUND::instance, nullptr);
  EXPECT_EQ(app::GAMESOUND::instance->gameObject()->Name(), "GAMESYSTEM");
  ASSERT_NE(app::ButtonSoundPlayerScript::OfGameSound(), nullptr);
  int listeners = 0;
  // Enabled() adds 0 or 1, so disabled listeners may exist; what counts is that exactly one is
  // switched on.
  for (auto* l : engine->FindObjectsOfType<platform::audio::AudioListener>()) listeners += l->Enabled();
  EXPECT_EQ(listeners, 1);
  app::GamesShell().PlayButtonSound(0);
  ASSERT_EQ(backend->RecordsOf("ClickForward").size(), 1u);
  EXPECT_GT(backend->RecordsOf("ClickForward")[0].start.volume, 0.0f);
  // This goes through the shell's own manager instead of the games' seam, and false gives the
  // Alert clip at a volume of 0.75.
  app::GlobalSoundManager::PlayButtonSound(false);
  ASSERT_EQ(backend->RecordsOf("Alert").size(), 1u);
  EXPECT_FLOAT_EQ(backend->RecordsOf("Alert")[0].start.volume, 0.75f);
}

}  // namespace
}  // namespace gamestest
