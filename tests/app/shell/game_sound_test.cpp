// The game editions' music and clicks (GAMESOUND, ButtonSoundPlayerScript) and the spoken
// prompts of a game (VoiceOver) on the recording backend.

#include "sound_env.h"

namespace shelltest {
namespace {

using app::ButtonSoundPlayerScript;
using app::GAMESOUND;
using app::VoiceOver;
using platform::engine::GameObject;

// Counts the named messages it receives.
class Receiver : public platform::engine::Behaviour {
 public:
  int done = 0;

 protected:
  // The handler is registered in Awake, so the receiver can be named as a target as soon as its
  // component has been added. It counts calls instead of setting a flag, which lets a test notice
  // a report sent twice.
  void Awake() override {
    RegisterMessage("MusicDone", [this](const platform::engine::Value&) { ++done; });
  }
};

class GameSoundTest : public SoundEnv {
 protected:
  // The game system's object with its music and a click player of three clips.
  GAMESOUND* GameSystemObject() {
    // The object is kept inactive while it is put together, so the clips and the volume are
    // already in place when it is switched on at the end. A test that needs other values must set
    // them before that point too.
    GameObject* system = GameObject::Create("GAMESYSTEM");
    system->SetActive(false);
    auto* clicks = system->AddComponent<ButtonSoundPlayerScript>();
    clicks->Sound = {AudioClip::Load(app::ShippedSounds::ClickForward),
                     AudioClip::Load(app::ShippedSounds::ClickBack),
                     AudioClip::Load(app::ShippedSounds::Alert)};
    clicks->Volume = 0.8f;
    auto* music = system->AddComponent<GAMESOUND>();
    system->SetActive(true);
    return music;
  }
  // Makes a new clip object on each call. Two calls with one name therefore give different objects
  // that share only their name, which the restart test relies on.
  static platform::audio::AudioClipPtr Track(const std::string& name, float seconds = 30) {
    return AudioClip::Create(name, seconds);
  }
};

// The first GAMESOUND keeps the static instance. A later one is disabled and gets no audio source,
// but both its component and its object stay.
TEST_F(GameSoundTest, ASecondGameSoundIsSwitchedOffNotDestroyed) {
  StartService();
  GAMESOUND* first = GameSystemObject();
  EXPECT_EQ(GAMESOUND::instance, first);
  ASSERT_TRUE(first->SoundSource);
  EXPECT_TRUE(first->SoundSource->Loop());
  EXPECT_FLOAT_EQ(first->SoundSource->Volume(), 0.5f);
  EXPECT_EQ(first->MaxVolume, 1.0f);
  EXPECT_EQ(first->MinVolume, 0.0f);
  GameObject* reloaded = GameObject::Create("GAMESYSTEM (reloaded)");
  auto* second = reloaded->AddComponent<GAMESOUND>();
  // Gives a deferred removal time to happen, so finding the component afterwards proves that it
  // was not destroyed.
  Frame();
  EXPECT_FALSE(second->Enabled());
  EXPECT_FALSE(second->SoundSource);
  EXPECT_EQ(reloaded->GetComponent<GAMESOUND>(), second);
  EXPECT_EQ(GAMESOUND::instance, first);
}

TEST_F(GameSoundTest, MusicGoesOnRestartsWhenStoppedAndSwitchesAtOnce) {
  StartService();
  GAMESOUND* music = GameSystemObject();
  auto menu = Track("MenuMusic");
  music->PlaySound(menu, 0.25f, 0.7f);
  EXPECT_EQ(music->MaxVolume, 0.7f);
  Frame(1);
  // The running track is recognised by clip name, not by object: this is a new clip with the old
  // name, and the backend still has one start on record.
  music->PlaySound(Track("MenuMusic"), 0.25f, 0.7f);  // same name, still playing
  EXPECT_EQ(Of("MenuMusic").size(), 1u);
  // The source starts at its own volume of 0.5. The last argument, 0.7, only sets MaxVolume.
  EXPECT_FLOAT_EQ(Of("MenuMusic")[0].start.volume, 0.5f);
  music->StopSound();
  // After a stop the same name no longer counts as playing, so the clip starts a second time.
  music->PlaySound(menu, 0.25f, 0.7f);
  EXPECT_EQ(Of("MenuMusic").size(), 2u);
  music->PlaySound(Track("LevelMusic"), 0.25f, 1.0f);
  // Index 1 is the restarted play. No frame has passed since the switch, so the old track is cut
  // off inside PlaySound and not faded out.
  EXPECT_FALSE(Of("MenuMusic")[1].Playing());
  ASSERT_EQ(Of("LevelMusic").size(), 1u);
  EXPECT_TRUE(Of("LevelMusic")[0].start.loop);
  // With sound off the music still plays, at master volume 0.
  GAMESOUND::SoundOn();
  app::GlobalSoundManager::SetMute(true);
  EXPECT_FALSE(GAMESOUND::SoundOn());
  // Without this stop a track could still be running. The next call should be a fresh start whose
  // volume is recorded under mute.
  music->StopSound();
  music->PlaySound(menu, 0.25f, 0.7f);
  EXPECT_EQ(Of("MenuMusic").back().start.volume, 0.0f);
  EXPECT_TRUE(Of("MenuMusic").back().Playing());
}

TEST_F(GameSoundTest, FadeOutStopsAndReportsOnce) {
  StartService();
  GAMESOUND* music = GameSystemObject();
  music->PlaySound(Track("MenuMusic"), 0.25f, 1.0f);
  auto* receiver = GameObject::Create("Menu")->AddComponent<Receiver>();
  music->FadeOutStop(receiver->gameObject(), "MusicDone", 1.0f);  // 0.5 down at 1 per second
  // Falling from 0.5 at 1 per second takes 0.5 s. After three frames (0.3 s) the music must still
  // be heard, only quieter; five more make 0.8 s, well past the end.
  for (int i = 0; i < 3; ++i) Frame(0.1);
  EXPECT_TRUE(Of("MenuMusic")[0].Playing());
  EXPECT_LT(music->SoundSource->Volume(), 0.5f);
  for (int i = 0; i < 5; ++i) Frame(0.1);
  EXPECT_FALSE(Of("MenuMusic")[0].Playing());
  EXPECT_EQ(receiver->done, 1);
  // One more frame after the end catches a fade that keeps reporting.
  Frame();
  EXPECT_EQ(receiver->done, 1);
}

TEST_F(GameSoundTest, VolumeTaskIsReturnedNotStartedAndAlwaysArrives) {
  StartService();
  GAMESOUND* music = GameSystemObject();
  music->PlaySound(Track("MenuMusic"), 0.25f, 0.8f);
  auto* receiver = GameObject::Create("Menu")->AddComponent<Receiver>();
  // Above MaxVolume: the task goes to 0.8 and reports there.
  platform::engine::Coroutine task =
      music->VolumeSetCoroutine(1.0f, 1.0f, receiver->gameObject(), "MusicDone");
  // A frame passes with the task in hand but not started, and the volume must stay at 0.5.
  Frame(0.1);
  EXPECT_FLOAT_EQ(music->SoundSource->Volume(), 0.5f);
  // The task is moved into the component that runs it, so the local must not be used again.
  music->StartCoroutine(std::move(task));
  // The requested 1.0 is cut to MaxVolume, so the way is 0.5 to 0.8, or 0.3 s at 1 per second. Six
  // frames give 0.6 s, enough for frame rounding.
  for (int i = 0; i < 6; ++i) Frame(0.1);
  EXPECT_FLOAT_EQ(music->SoundSource->Volume(), 0.8f);
  EXPECT_EQ(receiver->done, 1);
  // Downward to a value between the bounds, by 1 per second.
  music->StartCoroutine(music->VolumeSetCoroutine(0.35f, 1.0f, receiver->gameObject(), "MusicDone"));
  // From 0.8 down to 0.35 takes 0.45 s, and seven frames give 0.7 s. The counter goes to 2 because
  // each task reports once.
  for (int i = 0; i < 7; ++i) Frame(0.1);
  EXPECT_FLOAT_EQ(music->SoundSource->Volume(), 0.35f);
  EXPECT_EQ(receiver->done, 2);
}

TEST_F(GameSoundTest, ClicksFallBackToClipZeroAndFollowTheSetting) {
  StartService();
  GameSystemObject();
  ButtonSoundPlayerScript* clicks = ButtonSoundPlayerScript::OfGameSound();
  ASSERT_NE(clicks, nullptr);
  EXPECT_FLOAT_EQ(clicks->SoundPlayer->Volume(), 0.8f);
  // Valid indexes are 0 to 2. Both 5 and -1 fall back to clip 0, which accounts for the two
  // ClickForward starts counted below.
  clicks->PlaySound(5);
  clicks->PlaySound(-1);
  clicks->PlaySound(1);
  clicks->PlaySound(1);  // clicks overlap
  EXPECT_EQ(Of("ClickForward").size(), 2u);
  EXPECT_EQ(Of("ClickBack").size(), 2u);
  // The first click still sounds after the second has begun, because one-shot plays do not cut
  // each other off.
  EXPECT_TRUE(Of("ClickBack")[0].Playing());
  EXPECT_TRUE(Of("ClickBack")[0].start.oneShot);
  backend->Clear();
  app::GlobalSoundManager::SetMute(true);
  clicks->PlaySound(0);
  EXPECT_TRUE(backend->Records().empty());
  // The forced variant ignores the setting and starts the clip, but the master volume of 0 still
  // keeps it silent.
  clicks->ForcePlaySound(0);
  ASSERT_EQ(Of("ClickForward").size(), 1u);
  EXPECT_EQ(Of("ClickForward")[0].start.volume, 0.0f);
  app::GlobalSoundManager::ToggleSound();  // heard once the master volume is back at 1
  Frame(0.01);
  // This reads the present volume of the play, not the one stored at its start: clip volume 0.8
  // times master volume 1.
  EXPECT_FLOAT_EQ(backend->RecordsOf("ClickForward")[0].volume, 0.8f);
}

// A click player with a valid clip is still silent when no GAMESOUND exists, even when forced. The
// lookup also returns null, since it starts from the game sound and not from any click player in
// the scene.
TEST_F(GameSoundTest, ClicksNeedAGameSound) {
  StartService();
  GameObject* screen = GameObject::Create("Screen");
  auto* clicks = screen->AddComponent<ButtonSoundPlayerScript>();
  clicks->Sound = {AudioClip::Load(app::ShippedSounds::ClickForward)};
  clicks->PlaySound(0);
  clicks->ForcePlaySound(0);
  EXPECT_TRUE(backend->Records().empty());
  EXPECT_EQ(ButtonSoundPlayerScript::OfGameSound(), nullptr);
}

class VoiceOverTest : public SoundEnv {
 protected:
  // The order matters: the sound service first, then the language holder that UseLanguage sets,
  // and the VoiceOver with its clips last.
  void SetUp() override {
    SoundEnv::SetUp();
    StartService();
    boot->AddComponent<app::GAMELANGUAGE>();  // the language choice, as on the boot object
    UseLanguage(ELanguage::en);
    GameObject* level = GameObject::Create("Level");
    voice = level->AddComponent<VoiceOver>();
    voice->LoadShippedClips();
  }
  // Every prompt of the table once, in order.
  void AskForEveryPrompt() {
    voice->PlayCount(3);
    voice->PlayHalfTimeVoice();
    voice->PlayFinishVoice();
    voice->PlayStartVoice();
    voice->PlayMilestoneVoice(1);
    voice->PlayAnotherSideVoice();
    voice->PlayWellDone();
    voice->PlaySlowDown();
    voice->PlayTooHardPrompt();
    voice->PlayHighScore();
    voice->PlayNewReward();
    voice->PlayMissonAborted();
    voice->SideFinisheVoice(2);
  }
  // Plays one prompt alone (the player quiet) and names the clip it started ("" for none).
  std::string Alone(const std::function<void()>& prompt) {
    // Most prompts are dropped while another one plays, so this waits for quiet. The wait ends
    // after 40 frames (4 s), so a clip that never stops cannot hang the test.
    for (int i = 0; i < 40 && voice->AudioPlayer->IsPlaying(); ++i) Frame(0.1);
    // Comparing the number of records before and after tells a prompt that started nothing from
    // one that repeated the previous clip.
    size_t before = backend->Records().size();
    prompt();
    auto records = backend->Records();
    return records.size() > before ? records.back().start.clip : "";
  }

  VoiceOver* voice = nullptr;
};

TEST_F(VoiceOverTest, FrenchIsSilentWhateverTheSetting) {
  UseLanguage(ELanguage::fr);
  AskForEveryPrompt();
  // The round with sound off is needed as well: in a voiced language the finish and start prompts
  // would still begin silently here.
  app::GlobalSoundManager::SetMute(true);
  AskForEveryPrompt();
  EXPECT_TRUE(backend->Records().empty());
}

TEST_F(VoiceOverTest, EachPromptPlaysItsClipInTheInterfaceLanguage) {
  // An empty clip marks a call that must start nothing. The edges of each range are covered:
  // counts 0 to 9, milestones 0 to 2 and sides 0 to 3 play, the next value up does not. Counts 1
  // to 9 use the clip numbered one higher (9 gives 10), while 0 shares clip 13 with the start
  // prompt.
  struct Case {
    std::function<void(VoiceOver*)> prompt;
    const char* clip;  // clip number of the prompt table
  } cases[] = {
      {[](VoiceOver* v) { v->PlayCount(0); }, "13"},
      {[](VoiceOver* v) { v->PlayCount(1); }, "02"},
      {[](VoiceOver* v) { v->PlayCount(9); }, "10"},
      {[](VoiceOver* v) { v->PlayHalfTimeVoice(); }, "21"},
      {[](VoiceOver* v) { v->PlayFinishVoice(); }, "29"},
      {[](VoiceOver* v) { v->PlayStartVoice(); }, "13"},
      {[](VoiceOver* v) { v->PlayMilestoneVoice(0); }, "18"},
      {[](VoiceOver* v) { v->PlayMilestoneVoice(2, true); }, "20"},
      {[](VoiceOver* v) { v->PlayAnotherSideVoice(); }, "25"},
      {[](VoiceOver* v) { v->PlayWellDone(); }, "22"},
      {[](VoiceOver* v) { v->PlaySlowDown(); }, "23"},
      {[](VoiceOver* v) { v->PlayTooHardPrompt(); }, "34"},
      {[](VoiceOver* v) { v->PlayHighScore(); }, "30"},
      {[](VoiceOver* v) { v->PlayNewReward(); }, "31"},
      {[](VoiceOver* v) { v->PlayMissonAborted(); }, "33"},
      {[](VoiceOver* v) { v->SideFinisheVoice(0); }, "17"},
      {[](VoiceOver* v) { v->SideFinisheVoice(3); }, "15"},
      {[](VoiceOver* v) { v->PlayCount(10); }, ""},
      {[](VoiceOver* v) { v->PlayCount(-1); }, ""},
      {[](VoiceOver* v) { v->PlayMilestoneVoice(3); }, ""},
      {[](VoiceOver* v) { v->SideFinisheVoice(4); }, ""},
  };
  for (ELanguage language : {ELanguage::en, ELanguage::de}) {
    UseLanguage(language);
    const std::string suffix = language == ELanguage::de ? "_DE" : "_EN";
    int n = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(n++) + suffix);
      // The suffix is added only to a real clip number. Otherwise a silent case would expect "_EN"
      // instead of nothing.
      std::string expected = *c.clip ? c.clip + suffix : "";
      EXPECT_EQ(Alone([&] { c.prompt(voice); }), expected);
    }
  }
}

TEST_F(VoiceOverTest, PromptsWaitForQuietButTheCountDoesNot) {
  voice->PlayHalfTimeVoice();
  Frame(0.1);
  // Clip 21 is still playing. Slow-down and milestone are dropped because of it, while the count
  // and the finish prompt start over it.
  voice->PlaySlowDown();
  voice->PlayCount(2);
  voice->PlayFinishVoice();
  voice->PlayMilestoneVoice(0);
  EXPECT_TRUE(Of("23_EN").empty());
  EXPECT_TRUE(Of("18_EN").empty());
  ASSERT_EQ(Of("03_EN").size(), 1u);
  EXPECT_EQ(Of("29_EN").size(), 1u);
  EXPECT_TRUE(Of("21_EN")[0].Playing());
  // Once every prompt has ended the slow-down is heard.
  for (int i = 0; i < 20; ++i) Frame(0.1);
  voice->PlaySlowDown();
  // Exactly one start shows that the earlier request was dropped and not queued, since a queued
  // one would have made it two.
  EXPECT_EQ(Of("23_EN").size(), 1u);
}

TEST_F(VoiceOverTest, SoundOffStartsOnlyTheFinishAndStartPromptsSilently) {
  app::GlobalSoundManager::SetMute(true);
  AskForEveryPrompt();
  auto records = backend->Records();
  // All thirteen calls were made, yet only two clips started. They come in the order of the calls,
  // finish before start, both at volume 0.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].start.clip, "29_EN");
  EXPECT_EQ(records[1].start.clip, "13_EN");
  for (auto& r : records) EXPECT_EQ(r.start.volume, 0.0f);
}

TEST_F(VoiceOverTest, AStoredIndexThatNamesNoVoicePlaysNothing) {
  UseLanguage(ELanguage::de);
  app::GAMELANGUAGE::instance->SetLanguageIndex(3);  // French chosen, the holder still German
  AskForEveryPrompt();
  EXPECT_TRUE(backend->Records().empty());
  // A prompt array without its German entry plays nothing either.
  UseLanguage(ELanguage::de);
  // Leaves only the first entry of the array, so the German index points past its end. The prompt
  // must check the length before it reads.
  voice->WellDone.resize(1);
  voice->PlayWellDone();
  EXPECT_TRUE(backend->Records().empty());
}

TEST_F(VoiceOverTest, ASecondVoiceOverRemovesItsObject) {
  GameObject* other = GameObject::Create("Level copy");
  // A weak handle, because the second VoiceOver takes its whole object away and a plain pointer
  // could dangle after the frame.
  platform::engine::ObjectRef<GameObject> copy(other);
  other->AddComponent<VoiceOver>();
  Frame();
  EXPECT_EQ(VoiceOver::Instance, voice);
  // Read through the weak handle: the copy may already be gone.
  EXPECT_TRUE(copy.Get() == nullptr || copy->DestroyPending());
}

}  // namespace
}  // namespace shelltest
