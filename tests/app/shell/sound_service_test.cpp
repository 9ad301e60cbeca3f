// The sound service on the recording backend: the setting and its keys, the master volume,
// the pool of two sources, the listener check, music, prompts and the service's start.

#include "app/shell/boot_scenes.h"
#include "platform/engine/resources.h"
#include "sound_env.h"

namespace shelltest {
namespace {

using app::AppStartHook;
using platform::engine::GameObject;
using SFX = GSM::SFXType;
using Voice = GSM::VoiceType;

// Runs the sound service against a backend that writes down each start, so the tests compare
// source names, volumes, loops and stop reasons instead of listening. A test first sets what the
// start reads (edition, language, stored preferences), then calls StartService, and from there the
// static calls act on the one active instance while Frame moves the engine's time on. A sound
// request takes a source from the free list and enters it in the play list, and a later request
// gives ended or stopped sources back. The setting and both lists are static, so tests that loop
// over cases tear down and set up between them.
class SoundServiceTest : public SoundEnv {};

TEST_F(SoundServiceTest, FreshInstallIsOnUntilTheFirstToggleStoresZero) {
  StartService();
  EXPECT_TRUE(GSM::allowSound());
  // Starting only reads the setting. The default of on is not written back, so an untouched
  // install still has no key and can be told from one where the player chose.
  EXPECT_FALSE(PlayerPrefs::HasKey("SoundOn"));
  EXPECT_EQ(AudioListener::Volume(), 1.0f);
  EXPECT_TRUE(Logged("Setting Master Volume to1"));
  GSM::ToggleSound();
  // The default of -1 tells a missing key from a stored 0.
  EXPECT_EQ(PlayerPrefs::GetInt("SoundOn", -1), 0);
  EXPECT_EQ(AudioListener::Volume(), 0.0f);
  EXPECT_TRUE(Logged("Setting Master Volume to0"));
  // The argument is the inverse of what is stored: SetMute(false) stores 1 and SetMute(true)
  // stores 0.
  GSM::SetMute(false);
  EXPECT_EQ(PlayerPrefs::GetInt("SoundOn", -1), 1);
  EXPECT_EQ(AudioListener::Volume(), 1.0f);
  // The cached setting outlives clearing every preference until the next start.
  GSM::SetMute(true);
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(GSM::allowSound());
}

TEST_F(SoundServiceTest, OlderSoundSettingCountsOnlyInLanternAndOnlyUntilSoundOnExists) {
  struct Case {
    AppType app;
    bool startsOn;
  } cases[] = {{AppType::LANTERN, false},
               {AppType::VELLORA, true},
               {AppType::HARBOR, true},
               {AppType::GROWNUPAPP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(AppStartHook::AppTypeName(c.app));
    // The framework sets the fixture up once and tears it down once. Closing that round first and
    // opening a new one keeps the pairs balanced, and no case inherits the cached setting of the
    // one before.
    TearDown();
    SetUp();
    UseEdition(c.app);
    // The older key must be stored before the start, because the service caches its setting then
    // and does not look at the preferences again.
    PlayerPrefs::SetInt("SoundSetting", 0);
    StartService();
    EXPECT_EQ(GSM::allowSound(), c.startsOn);
    EXPECT_EQ(AudioListener::Volume(), c.startsOn ? 1.0f : 0.0f);
    GSM::ToggleSound();
    // The toggle works from the setting in force, wherever it came from: LANTERN starts off
    // through the older key and so stores 1, the other editions start on and store 0.
    EXPECT_EQ(PlayerPrefs::GetInt("SoundOn", -1), c.startsOn ? 0 : 1);
    EXPECT_EQ(PlayerPrefs::GetInt("SoundSetting", -1), 0);  // never written
    EXPECT_EQ(GSM::soundKey(), "SoundOn");
  }
}

TEST_F(SoundServiceTest, StartBuildsItsListenerPoolAndMusicSource) {
  GSM* service = StartService();
  EXPECT_EQ(GSM::m_instance(), service);
  EXPECT_TRUE(service->m_audioListener);
  ASSERT_EQ(GSM::FreeList().size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // The pooled sources sit on child objects named by their index, while the music source is a
    // component of the service's own object, so it never counts against the two.
    GameObject* child = service->gameObject()->FindChild("Source_" + std::to_string(i));
    ASSERT_NE(child, nullptr);
    auto* source = child->GetComponent<platform::audio::AudioSource>();
    EXPECT_FALSE(source->PlayOnAwake());
    EXPECT_EQ(source->MinDistance(), 1.0f);
    EXPECT_EQ(source->MaxDistance(), 10.0f);
  }
  ASSERT_TRUE(service->m_musicSource);
  EXPECT_EQ(service->m_musicSource->gameObject(), service->gameObject());
  // The second source is taken first.
  GSM::PlayButtonSound(true);
  ASSERT_EQ(Of("Button").size(), 1u);
  EXPECT_EQ(Of("Button")[0].start.source, "Source_1");
  EXPECT_EQ(service->SFXList.size(), 2u);
}

TEST_F(SoundServiceTest, ASecondServiceRemovesItselfUnlessTheAppIsReset) {
  GSM* first = StartService();
  GSM* second = StartService("GlobalSoundManager (copy)");
  Frame();
  EXPECT_TRUE(Logged("Duplicate GlobalSoundManager (copy)"));
  EXPECT_EQ(GSM::m_instance(), first);
  // Only the component is removed. The object it was on stays in the scene, which is why FindChild
  // can be dereferenced.
  EXPECT_EQ(boot->FindChild("GlobalSoundManager (copy)")->GetComponent<GSM>(), nullptr);
  (void)second;
  // Asked again, the active service stays.
  first->CustomAwake();
  Frame();
  EXPECT_EQ(GSM::m_instance(), first);
  // After a reset the layer starts it afresh: a new pool.
  GSM::PlayButtonSound(true);
  // A button sound is still playing when the reset comes. One source is therefore in use, and the
  // two free sources and empty play list below can only come from a rebuilt pool.
  AppStartHook::forceReset = true;
  first->CustomAwake();
  Frame();
  EXPECT_EQ(GSM::m_instance(), first);
  EXPECT_EQ(GSM::FreeSourceCount(), 2);
  EXPECT_TRUE(GSM::PlayList().empty());
  int pooled = 0;
  // Each match adds 1. A restart that added a pool without removing the old children would give 4
  // instead of 2.
  for (GameObject* child : first->gameObject()->Children()) pooled += child->Name().starts_with("Source_");
  EXPECT_EQ(pooled, 2);
}

TEST_F(SoundServiceTest, AQuickSecondButtonSoundRestartsTheSameSource) {
  StartService();
  GSM::PlayButtonSound(true);
  // Only 0.02 seconds pass, so the first sound is still playing when the second is asked for.
  Frame(0.02);
  GSM::PlayButtonSound(true);
  auto records = Of("Button");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].start.source, records[1].start.source);
  EXPECT_FALSE(records[0].Playing());
  // Stopped means the service cut the first sound off, as opposed to the clip reaching its end.
  EXPECT_EQ(records[0].reason, platform::audio::StopReason::Stopped);
  EXPECT_TRUE(records[1].Playing());
  EXPECT_EQ(GSM::PlayList().size(), 1u);
  EXPECT_EQ(GSM::FreeSourceCount(), 1);
  // Once it has ended the next release returns the source to the pool.
  for (int i = 0; i < 5; ++i) Frame(0.1);
  GSM::PlayButtonSound(false);
  // The alert request first releases the ended button source and then takes one: one entry, one
  // free. Without that release there would be two entries and no free source.
  EXPECT_EQ(GSM::PlayList().size(), 1u);
  EXPECT_EQ(GSM::FreeSourceCount(), 1);
}

TEST_F(SoundServiceTest, ButtonAndAlertVolumeFollowTheInterfaceLanguage) {
  struct Case {
    ELanguage language;
    bool positive;
    float volume;
  } cases[] = {{ELanguage::de, false, 1.0f},
               {ELanguage::en, false, 0.75f},
               {ELanguage::de, true, 1.0f},
               {ELanguage::fr, true, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    TearDown();
    SetUp();
    UseLanguage(c.language);
    StartService();
    GSM::PlayButtonSound(c.positive);
    // The flag picks the clip: true plays Button, false plays Alert. Both follow the same rule,
    // full volume in German and 0.75 in the other languages.
    auto records = Of(c.positive ? "Button" : "Alert");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FLOAT_EQ(records[0].start.volume, c.volume);
  }
  // A clip that is not one of the button sounds keeps 0.75 in German too.
  UseLanguage(ELanguage::de);
  // The last case holds one source with its button sound, so the second source is free for this
  // clip.
  GSM::ContinueSound(AudioClip::Load(app::ShippedSounds::ToothFairy));
  ASSERT_EQ(Of("ToothFairy").size(), 1u);
  EXPECT_FLOAT_EQ(Of("ToothFairy")[0].start.volume, 0.75f);
}

TEST_F(SoundServiceTest, GrownUpAppPlaysNoButtonSounds) {
  UseEdition(AppType::GROWNUPAPP);
  StartService();
  GSM::PlayButtonSound(true);
  GSM::PlayButtonSound(false);
  // No record at all means that the request is dropped before a source starts. This differs from
  // sound being switched off, where the start is still recorded, at volume 0.
  EXPECT_TRUE(backend->Records().empty());
}

TEST_F(SoundServiceTest, BothSourcesBusyLeaveAThirdSoundUnheard) {
  StartService();
  // Looping clips do not end by themselves, so the two sources stay taken however long the test
  // runs.
  GSM::PlaySound(AudioClip::Load(app::ShippedSounds::FirstMinigameMusic), true, 1.0f);
  GSM::PlaySound(AudioClip::Load(app::ShippedSounds::ToothFairy), true, 1.0f);
  GSM::PlayButtonSound(true);
  GSM::PlaySound(AudioClip::Load(app::ShippedSounds::Alert), false, 1.0f);
  // A request that finds no free source is dropped. It neither waits for one nor cuts off a sound
  // that is playing.
  EXPECT_TRUE(Of("Button").empty());
  EXPECT_TRUE(Of("Alert").empty());
  EXPECT_EQ(backend->Playing().size(), 2u);
  // Stopping everything frees both at the next request.
  GSM::StopAllAudio();
  GSM::PlayButtonSound(true);
  EXPECT_EQ(Of("Button").size(), 1u);
}

TEST_F(SoundServiceTest, KindsWithoutAClipAndEffectsPlayAsSpecified) {
  StartService();
  GSM::ContinueSound(SFX::Hit);
  GSM::PlaySoundEffect(SFX::Cheer);
  GSM::AddSoundEffect(SFX::Kick, false, 1);
  GSM::ContinueSound(nullptr);
  EXPECT_TRUE(backend->Records().empty());
  // An empty play list shows that a request without a clip does not take a source out of the pool
  // either.
  EXPECT_TRUE(GSM::PlayList().empty());
  // An effect once at 0.5 on one source.
  GSM::PlaySoundEffect(SFX::Alert);
  ASSERT_EQ(Of("Alert").size(), 1u);
  EXPECT_FLOAT_EQ(Of("Alert")[0].start.volume, 0.5f);
  EXPECT_EQ(GSM::PlayList().size(), 1u);
  EXPECT_EQ(GSM::FreeSourceCount(), 1);
}

TEST_F(SoundServiceTest, PauseAndStopByIndexAndTheReleaseOfPausedSources) {
  StartService();
  GSM::ContinueSound(SFX::Alert);
  // The number is the clip's place in the service's sound list, where 0 is the button and 1 the
  // alert. It is not a place in the play list, whose only entry here is at 0.
  GSM::PauseSound(1);
  EXPECT_EQ(GSM::PlayList()[0].state, GSM::ESourceState::Pausing);
  EXPECT_TRUE(backend->Records()[0].paused);
  GSM::PauseSound(7);  // outside the clips: nothing
  GSM::StopSound(0);   // another clip: nothing
  EXPECT_EQ(GSM::PlayList()[0].state, GSM::ESourceState::Pausing);
  GSM::StopSound(1);
  EXPECT_EQ(GSM::PlayList()[0].state, GSM::ESourceState::Stopping);
  EXPECT_FALSE(backend->Records()[0].Playing());
  GSM::PlayButtonSound(true);
  // The stopped alert is released by this request before the button sound is entered, so the list
  // holds one entry and not two.
  EXPECT_EQ(GSM::PlayList().size(), 1u);
}

TEST_F(SoundServiceTest, SceneListenersAreOffFromTheFirstFrameOnce) {
  GSM* service = StartService();
  // Loading a scene destroys the objects of the old one. The boot object carries the service and
  // has to outlive both loads below.
  platform::engine::DontDestroyOnLoad(boot);
  platform::audio::AudioListener* sceneListener = nullptr;
  engine->RegisterScene(5, "Menu Scene", [&] {
    // The pointer is set anew at each load, so after the second load it names the new camera's
    // listener and not the destroyed one.
    sceneListener = GameObject::Create("Main Camera")->AddComponent<platform::audio::AudioListener>();
  });
  engine->LoadScene(5);
  GSM::listenerCheck = false;  // as the boot object does at a scene load
  // The load itself leaves the listener on. It is the service's work in the next frame that turns
  // it off.
  ASSERT_TRUE(sceneListener->Enabled());
  Frame();
  EXPECT_FALSE(sceneListener->Enabled());
  EXPECT_TRUE(service->m_audioListener->Enabled());
  EXPECT_TRUE(GSM::listenerCheck);
  EXPECT_EQ(GSM::lastScene, "Menu Scene");
  // A scene of the same name again: the check is skipped.
  engine->LoadScene(5);
  GSM::listenerCheck = false;
  Frame();
  EXPECT_TRUE(sceneListener->Enabled());
  // The flag stays false because the scene's name equals lastScene, so the check did not run and
  // did not mark itself as done.
  EXPECT_FALSE(GSM::listenerCheck);
  // Sounds are still heard through the service's listener.
  GSM::PlayButtonSound(true);
  EXPECT_GT(Of("Button")[0].start.volume, 0.0f);
}

TEST_F(SoundServiceTest, MusicKeepsItsFadeRecordsWithoutAdvancingThem) {
  GSM* service = StartService();
  GSM::StopMusic(false);
  EXPECT_EQ(service->m_musicInfo.state, GSM::ESourceState::Stopping);
  // Tracks count from 0 and their names from 1 with two digits: track 0 is Minigame_01_BGM and
  // track 11 is Minigame_12_BGM.
  GSM::PrepareMinigameBGM(0);
  ASSERT_TRUE(service->levelBGM);
  EXPECT_EQ(service->levelBGM->Name(), "Minigame_01_BGM");
  GSM::PlayMusicTrack(-1, true, 1, 1);
  EXPECT_TRUE(Of("Minigame_01_BGM").empty());
  GSM::PlayMusicTrack(0, true, 2.0f, 0.8f);
  ASSERT_EQ(Of("Minigame_01_BGM").size(), 1u);
  // A fade-in starts from silence. The wanted volume of 0.8 is kept in maxVolume and not given to
  // the source.
  EXPECT_EQ(Of("Minigame_01_BGM")[0].start.volume, 0.0f);
  EXPECT_TRUE(Of("Minigame_01_BGM")[0].start.loop);
  EXPECT_EQ(service->m_musicInfo.state, GSM::ESourceState::FadeIn);
  EXPECT_EQ(service->m_musicInfo.maxVolume, 0.8f);
  EXPECT_EQ(service->m_musicInfo.fadeOutTime, 2.0f);
  // Ten frames of 0.5 seconds make 5 seconds, well past the 2-second fade, so a volume still at 0
  // is not a matter of waiting too briefly.
  for (int i = 0; i < 10; ++i) Frame(0.5);
  EXPECT_EQ(service->m_musicSource->Volume(), 0.0f);  // nothing advances the fade
  GSM::StopMusic(false);
  EXPECT_EQ(service->m_musicInfo.state, GSM::ESourceState::FadeIn);
  GSM::StopMusic(true);
  EXPECT_EQ(service->m_musicInfo.state, GSM::ESourceState::FadeOut);
  // Asking for a fade-out changes only the recorded state; the music goes on playing.
  EXPECT_TRUE(Of("Minigame_01_BGM")[0].Playing());
  GSM::SetBGMVolume(0.6f);
  Frame();
  EXPECT_FLOAT_EQ(backend->RecordsOf("Minigame_01_BGM")[0].volume, 0.6f);
  // The same clip again plays from the start; a track that does not exist is empty.
  GSM::PlayMusic(service->levelBGM, true, 1, 1);
  EXPECT_EQ(Of("Minigame_01_BGM").size(), 2u);
  GSM::PrepareMinigameBGM(1);
  EXPECT_EQ(service->levelBGM, nullptr);
  EXPECT_EQ(GSM::MinigameBGMName(11), "Minigame_12_BGM");
}

TEST_F(SoundServiceTest, PromptTableInBothLanguages) {
  GSM* service = StartService();
  GSM::PlayVoiceClip(Voice::Connecting);  // before the table is built: nothing
  EXPECT_TRUE(backend->Records().empty());
  UseLanguage(ELanguage::de);
  GSM::PrepareVoiceTranslations();
  EXPECT_EQ(service->voiceList.size(), 31u);
  EXPECT_EQ(service->voiceList.count(Voice::TooSlow), 0u);
  // A clip's number follows the recordings, not the order of the kinds. Countdown numbers lie one
  // above their count, so Countdown_10 is 11 and Countdown_4 is 05.
  struct Case {
    Voice kind;
    const char* clip;
  } cases[] = {{Voice::Connecting, "01_DE"},   {Voice::Countdown_1, "02_DE"},
               {Voice::Countdown_10, "11_DE"}, {Voice::SideComplete_Down, "14_DE"},
               {Voice::ChangeSide, "25_DE"},   {Voice::QuitGame, "33_DE"},
               {Voice::TooHard, "34_DE"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(service->voiceList[c.kind]) << c.clip;
    EXPECT_EQ(service->voiceList[c.kind]->Name(), c.clip);
    EXPECT_EQ(service->voiceList[c.kind]->Path(), std::string("Voice/DE/") + c.clip);
  }
  UseLanguage(ELanguage::en);
  // The entries hold clips already looked up for one language, so the table has to be built again
  // after a language change.
  GSM::PrepareVoiceTranslations();
  EXPECT_EQ(service->voiceList[Voice::Connecting]->Path(), "Voice/EN/01_EN");
  GSM::PlayVoiceClip(Voice::GoodBrush);
  ASSERT_EQ(Of("18_EN").size(), 1u);
  EXPECT_FLOAT_EQ(Of("18_EN")[0].start.volume, 0.75f);
  GSM::PlayVoiceClip(Voice::TooSlow);  // no entry
  UseLanguage(ELanguage::fr);
  GSM::PlayVoiceClip(Voice::WellDone);
  // The table still holds the English clips, yet with French chosen nothing plays: the one record
  // is the earlier GoodBrush prompt.
  EXPECT_EQ(backend->Records().size(), 1u);
  // A clip resource that is missing leaves an empty entry, which plays nothing.
  UseLanguage(ELanguage::en);
  AudioClip::Unregister("Voice/EN/05_EN");
  GSM::PrepareVoiceTranslations();
  // at() would throw for an absent kind, so this shows an entry that exists and is empty, unlike
  // TooSlow, which has no entry.
  EXPECT_EQ(service->voiceList.at(Voice::Countdown_4), nullptr);
  GSM::PlayVoiceClip(Voice::Countdown_4);
  EXPECT_EQ(backend->Records().size(), 1u);
}

TEST_F(SoundServiceTest, BootSceneAppliesTheStoredSettingAndCarriesTheButtonSounds) {
  for (int stored : {0, 1}) {
    SCOPED_TRACE(stored);
    TearDown();
    SetUp();
    UseEdition(AppType::HARBOR);
    PlayerPrefs::SetInt("SoundOn", stored);
    app::RegisterAppScenes(*engine);
    engine->LoadScene(0);
    Frame();
    GSM* service = GSM::m_instance();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->gameObject()->Parent()->Name(), "RegionLoader");
    EXPECT_EQ(AudioListener::Volume(), static_cast<float>(stored));
    ASSERT_EQ(service->soundEffect.size(), 2u);
    ASSERT_TRUE(service->soundEffect[0] && service->soundEffect[1]);
    // The order is part of the contract, since PauseSound and StopSound address these clips by
    // index.
    EXPECT_EQ(service->soundEffect[0]->Path(), app::ShippedSounds::Button);
    EXPECT_EQ(service->soundEffect[1]->Path(), app::ShippedSounds::Alert);
    GSM::PlayButtonSound(true);
    ASSERT_EQ(Of("Button").size(), 1u);
    // The recorded volume is the clip's own times the master volume: 0.75 * 0 = 0 with sound off,
    // 0.75 * 1 = 0.75 with it on. The start is recorded in both cases.
    EXPECT_FLOAT_EQ(Of("Button")[0].start.volume, 0.75f * static_cast<float>(stored));
  }
}

TEST_F(SoundServiceTest, ShippedTonesAreWavFilesOfTheirLength) {
  testing_support::TempDir res;
  std::string error;
  ASSERT_TRUE(app::ShippedSounds::WriteAll(res.path(), &error)) << error;
  platform::engine::Resources::SetRoot(res.path());
  // Emptying the registry after setting the root makes the loads below go to the written files,
  // which FromFile then confirms.
  AudioClip::ResetRegistry();
  for (const std::string& path : {app::ShippedSounds::Button, app::ShippedSounds::Alert,
                                  app::ShippedSounds::ToothFairy, app::ShippedSounds::FirstMinigameMusic,
                                  std::string("Voice/EN/01_EN"), std::string("Voice/DE/34_DE")}) {
    auto clip = AudioClip::Load(path);
    ASSERT_TRUE(clip) << path;
    EXPECT_TRUE(clip->FromFile()) << path;
    EXPECT_NEAR(clip->Length(), app::ShippedSounds::Find(path)->Length(), 0.001) << path;
  }
  // The countdown numbers fit one a second; the one-minute prompt lasts longer than a frame or two.
  EXPECT_LT(app::ShippedSounds::Find("Voice/EN/04_EN")->Length(), 0.9f);
  EXPECT_GT(app::ShippedSounds::Find("Voice/DE/21_DE")->Length(), 0.5f);
  // The root is a static setting. It is cleared before the temporary folder goes, so later tests
  // do not look for resources in a folder that no longer exists.
  platform::engine::Resources::SetRoot({});
}

}  // namespace
}  // namespace shelltest
