#pragma once
// VoiceOver: the spoken prompts of a brushing game (the get-ready count and the last
// seconds, the start, one minute left, praise, the prompts to slow down or to press less
// hard, the end). One component per game scene; it goes with the scene.
//
// Prompts exist in English and German only: each prompt is an array with the English clip at
// entry 0 and the German one at entry 1, chosen by the stored language index (GAMELANGUAGE's
// LanguageIndex − 1). Every prompt plays once (one-shot) through the one AudioPlayer. Gates:
//   language  the interface language is en or de (any other: every prompt is silent)
//   sound     GAMESOUND::SoundOn()
//   quiet     AudioPlayer is not playing
// PlayCount checks sound and language (so the numbers of a countdown are never skipped);
// PlayFinishVoice and PlayStartVoice check the language only (with sound off they play at
// master volume 0, silently); every other prompt checks all three. forcePlay has no effect.
// A language index that names no entry (the language holder and the stored index disagree)
// plays nothing.
//
//   auto* voice = levelObject->AddComponent<app::VoiceOver>();
//   voice->LoadShippedClips();
//   app::VoiceOver::Instance->PlayCount(3, false);
//
// Main thread only.

#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/object.h"

namespace app {

class VoiceOver : public platform::engine::Behaviour {
 public:
  using AudioClipPtr = platform::audio::AudioClipPtr;
  using Clips = std::vector<AudioClipPtr>;  // 0 English, 1 German

  static inline VoiceOver* Instance = nullptr;

  Clips Countdown1, Countdown2, Countdown3, Countdown4, Countdown5, Countdown6, Countdown7, Countdown8,
      Countdown9;
  Clips HalfTime, GameStart, GameFinish, AnotherSide, TopSideFin, DownSideFin, LeftSideFin, RightSideFin;
  Clips SlowDown, TooHard, GoodBrush, GreatBrush, FantasticBrush, WellDone, HighScore, NewReward,
      MisssonAborted;
  platform::engine::ObjectRef<platform::audio::AudioSource> AudioPlayer;
  int lastCount = 0;  // declared, not used

  // Fills every prompt with the prompt clips shipped with the build ("Voice/EN/.." and
  // "Voice/DE/..").
  void LoadShippedClips();

  // 0 the start prompt, 1..9 the numbers; any other value: nothing.
  void PlayCount(int countNum, bool forcePlay = false);
  void PlayHalfTimeVoice();
  void PlayFinishVoice();
  void PlayStartVoice();
  // 0 good, 1 great, 2 fantastic; any other value: nothing.
  void PlayMilestoneVoice(int milestoneLv, bool forcePlay = false);
  void PlayAnotherSideVoice();
  void PlayWellDone();
  void PlaySlowDown();
  void PlayTooHardPrompt();
  void PlayHighScore();
  void PlayNewReward();
  void PlayMissonAborted();
  // 0 top, 1 down, 2 left, 3 right; any other value: nothing.
  void SideFinisheVoice(int side);

  // GAMELANGUAGE's index (1 English, 2 German, ...); without one the stored choice, else the
  // holder's language.
  static int LanguageIndex();

  ~VoiceOver() override;

 protected:
  void Awake() override;

 private:
  enum Gate { kLanguage = 1, kSound = 2, kQuiet = 4, kAll = 7 };
  void Speak(const Clips& clips, int gates);
};

}  // namespace app
