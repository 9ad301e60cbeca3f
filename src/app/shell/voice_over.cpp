/*
 * Plays the spoken prompts: each public Play method, like SideFinisheVoice, only picks a pair of
 * clips and a set of gates, and Speak decides whether anything is heard. Awake must have made the
 * audio source and LoadShippedClips filled the pairs first; until then Speak returns without a
 * sound. The language is looked up on each call, so a change applies from the next prompt on.
 */
#include "app/shell/voice_over.h"

#include "app/shell/game_language.h"
#include "app/shell/game_sound.h"
#include "app/shell/global_sound_manager.h"
#include "platform/engine/player_prefs.h"

namespace app {

using platform::audio::AudioClip;
using platform::audio::AudioSource;
using ELanguage = LocalizationLanguage::ELanguage;

// A duplicate turned away by Awake also ends here, and the comparison keeps it from clearing the
// Instance that is still in use.
VoiceOver::~VoiceOver() {
  if (Instance == this) Instance = nullptr;
}

void VoiceOver::Awake() {
  // The whole game object of the later component is destroyed, not just the component. The early
  // return leaves its AudioPlayer unset, so its own prompts stay silent.
  if (Instance && Instance != this && Instance->Alive()) {
    platform::engine::Destroy(gameObject());
    return;
  }
  Instance = this;
  auto* player = gameObject()->AddComponent<AudioSource>();
  player->SetPlayOnAwake(false);
  AudioPlayer = player;
}

int VoiceOver::LanguageIndex() {
  using platform::engine::PlayerPrefs;
  if (GAMELANGUAGE::instance) return GAMELANGUAGE::instance->LanguageIndex();
  // Without the language choice's object: what it keeps, else what the holder shows.
  if (PlayerPrefs::HasKey(LocalizationLanguage::LanguagePrefKey))
    return PlayerPrefs::GetInt(LocalizationLanguage::LanguagePrefKey, 1);
  // The holder's language counts from 0 and the index from 1: a language value of 1 is returned as
  // 2.
  if (LocalizationLanguage* holder = OVCommonLocalizationDataFile::mainLanguage())
    return static_cast<int>(holder->Language()) + 1;
  return 1;
}

void VoiceOver::LoadShippedClips() {
  auto clips = [](int number) {
    // The flag false fills entry 0 and true fills entry 1, the order in which Speak indexes the
    // pair.
    return Clips{AudioClip::Load(GlobalSoundManager::VoicePath(number, false)),
                 AudioClip::Load(GlobalSoundManager::VoicePath(number, true))};
  };
  Clips* countdown[] = {&Countdown1, &Countdown2, &Countdown3, &Countdown4, &Countdown5,
                        &Countdown6, &Countdown7, &Countdown8, &Countdown9};
  // Clip numbers run one ahead of the count: n = 1 puts clip 2 in Countdown1, n = 9 puts clip 10
  // in Countdown9.
  for (int n = 1; n <= 9; ++n) *countdown[n - 1] = clips(n + 1);
  HalfTime = clips(21);
  GameStart = clips(13);
  GameFinish = clips(29);
  AnotherSide = clips(25);
  TopSideFin = clips(17);
  DownSideFin = clips(14);
  LeftSideFin = clips(16);
  RightSideFin = clips(15);
  SlowDown = clips(23);
  TooHard = clips(34);
  GoodBrush = clips(18);
  GreatBrush = clips(19);
  FantasticBrush = clips(20);
  WellDone = clips(22);
  HighScore = clips(30);
  NewReward = clips(31);
  MisssonAborted = clips(33);
}

void VoiceOver::Speak(const Clips& clips, int gates) {
  AudioSource* player = AudioPlayer.Get();
  if (!player) return;
  if (gates & kLanguage) {
    ELanguage language = SoundInterfaceLanguage();
    if (language != ELanguage::en && language != ELanguage::de) return;
  }
  if ((gates & kSound) && !GAMESOUND::SoundOn()) return;
  if ((gates & kQuiet) && player->IsPlaying()) return;
  const int index = LanguageIndex() - 1;
  // Language index 1 or 2 gives entry 0 or 1; 0 or 3 is refused. The size test covers prompts that
  // were never loaded, whose vectors are empty.
  if (index < 0 || index > 1 || index >= static_cast<int>(clips.size())) return;
  if (const AudioClipPtr& clip = clips[static_cast<size_t>(index)]) player->PlayOneShot(clip);
}

void VoiceOver::PlayCount(int countNum, bool) {
  // Entry 0 is GameStart, so PlayCount(0) uses the same clips as PlayStartVoice but is held back
  // while sound is off.
  const Clips* numbers[] = {&GameStart,  &Countdown1, &Countdown2, &Countdown3, &Countdown4,
                            &Countdown5, &Countdown6, &Countdown7, &Countdown8, &Countdown9};
  if (countNum < 0 || countNum > 9) return;
  Speak(*numbers[countNum], kLanguage | kSound);
}

void VoiceOver::PlayHalfTimeVoice() { Speak(HalfTime, kAll); }
void VoiceOver::PlayFinishVoice() { Speak(GameFinish, kLanguage); }
void VoiceOver::PlayStartVoice() { Speak(GameStart, kLanguage); }

void VoiceOver::PlayMilestoneVoice(int milestoneLv, bool) {
  const Clips* levels[] = {&GoodBrush, &GreatBrush, &FantasticBrush};
  if (milestoneLv < 0 || milestoneLv > 2) return;
  Speak(*levels[milestoneLv], kAll);
}

void VoiceOver::PlayAnotherSideVoice() { Speak(AnotherSide, kAll); }
void VoiceOver::PlayWellDone() { Speak(WellDone, kAll); }
void VoiceOver::PlaySlowDown() { Speak(SlowDown, kAll); }
void VoiceOver::PlayTooHardPrompt() { Speak(TooHard, kAll); }
void VoiceOver::PlayHighScore() { Speak(HighScore, kAll); }
void VoiceOver::PlayNewReward() { Speak(NewReward, kAll); }
void VoiceOver::PlayMissonAborted() { Speak(MisssonAborted, kAll); }

void VoiceOver::SideFinisheVoice(int side) {
  const Clips* sides[] = {&TopSideFin, &DownSideFin, &LeftSideFin, &RightSideFin};
  if (side < 0 || side > 3) return;
  Speak(*sides[side], kAll);
}

}  // namespace app
