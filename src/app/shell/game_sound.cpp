/*
 * Music and clicks each play through an audio source that the component adds to its own object on
 * waking. The click player finds the game through GAMESOUND::instance, so a music component must
 * have woken before a click can sound. Fades run as coroutines that fetch the source afresh every
 * frame, write one volume step and report the end by a named message. Starting music does not ask
 * whether sound is on; only the ordinary click does.
 */
#include "app/shell/game_sound.h"

#include <algorithm>
#include <cmath>

#include "app/shell/global_sound_manager.h"
#include "platform/engine/engine.h"

namespace app {

using platform::audio::AudioSource;

// ---- GAMESOUND ----------------------------------------------------------------------------

GAMESOUND::~GAMESOUND() {
  // A switched-off duplicate that is destroyed must leave the pointer to the first instance alone.
  if (instance == this) instance = nullptr;
}

void GAMESOUND::Awake() {
  // A duplicate returns before CustomAwake, so it gets no audio source and its PlaySound starts
  // nothing.
  if (instance && instance != this) {
    SetEnabled(false);
    return;
  }
  instance = this;
  CustomAwake();
}

void GAMESOUND::CustomAwake() {
  MaxVolume = 1;
  MinVolume = 0;
  auto* source = gameObject()->AddComponent<AudioSource>();
  source->SetPlayOnAwake(false);
  source->SetLoop(true);
  source->SetVolume(0.5f);
  SoundSource = source;
}

bool GAMESOUND::SoundOn() { return GlobalSoundManager::allowSound(); }

void GAMESOUND::PlaySound(const AudioClipPtr& clip, float, float volumeMax) {
  MaxVolume = volumeMax;
  AudioSource* source = SoundSource.Get();
  if (!source) return;
  if (!clip) {
    source->SetClip(nullptr);
    return;
  }
  // Clips are compared by name, not by pointer, so a screen asking again for the same track does
  // not restart it.
  if (source->Clip() && source->Clip()->Name() == clip->Name()) {
    if (!source->IsPlaying()) source->Play();
    return;
  }
  source->SetClip(clip);
  source->Play();
}

void GAMESOUND::StopSound() {
  if (AudioSource* source = SoundSource.Get()) source->Stop();
}

void GAMESOUND::FadeOutStop(ObjectRef receiverObj, std::string funcName, float volumeSpeed) {
  StartCoroutine(FadeOut(std::move(receiverObj), std::move(funcName), volumeSpeed));
}

platform::engine::Coroutine GAMESOUND::FadeOut(ObjectRef receiverObj, std::string funcName,
                                               float volumeSpeed) {
  for (;;) {
    AudioSource* source = SoundSource.Get();
    // When the source is gone the task ends without sending the message; VolumeSetCoroutine does
    // the same.
    if (!source) co_return;
    // At volume 0.5, speed 0.5 and a frame of 0.02 s this gives 0.49, so the fade to 0 takes about
    // a second.
    float volume = std::max(MinVolume, source->Volume() - platform::engine::Time::DeltaTime() * volumeSpeed);
    source->SetVolume(volume);
    if (source->Volume() <= std::max(MinVolume, 0.0f)) {
      source->Stop();
      platform::engine::SendMessage(receiverObj, funcName);
      co_return;
    }
    co_await platform::engine::NextFrame();
  }
}

platform::engine::Coroutine GAMESOUND::VolumeSetCoroutine(float volumeValue, float volumeSpeed,
                                                          ObjectRef receiverObj, std::string funcName) {
  for (;;) {
    AudioSource* source = SoundSource.Get();
    if (!source) co_return;
    // The target as the source can hold it, within the fade bounds.
    float low = std::clamp(MinVolume, 0.0f, 1.0f);
    float high = std::clamp(MaxVolume, low, 1.0f);
    // An infinite or NaN target becomes the upper bound; NaN would never compare equal below, and
    // the task would not end.
    float target = std::isfinite(volumeValue) ? std::clamp(volumeValue, low, high) : high;
    float volume = source->Volume();
    float step = platform::engine::Time::DeltaTime() * volumeSpeed;
    // Written as a negation so that a NaN speed also jumps straight to the target.
    if (!(volumeSpeed > 0) || !std::isfinite(step)) {
      volume = target;
    } else if (volume < target) {
      // The target caps the last step: from 0.5 toward 0.8 with step 0.2 the volume goes to 0.7,
      // then exactly 0.8, which the equality test below relies on.
      volume = std::min({volume + step, high, target});
    } else if (volume > target) {
      volume = std::max({volume - step, low, target});
    }
    source->SetVolume(volume);
    if (source->Volume() == target) {
      platform::engine::SendMessage(receiverObj, funcName);
      co_return;
    }
    co_await platform::engine::NextFrame();
  }
}

// ---- ButtonSoundPlayerScript --------------------------------------------------------------

void ButtonSoundPlayerScript::Awake() {
  auto* player = gameObject()->AddComponent<AudioSource>();
  player->SetPlayOnAwake(false);
  player->SetLoop(false);
  player->SetVolume(Volume);
  SoundPlayer = player;
}

ButtonSoundPlayerScript* ButtonSoundPlayerScript::OfGameSound() {
  if (!GAMESOUND::instance || !GAMESOUND::instance->gameObject()) return nullptr;
  return GAMESOUND::instance->gameObject()->GetComponent<ButtonSoundPlayerScript>();
}

void ButtonSoundPlayerScript::PlaySound(int soundIndex) {
  if (!GAMESOUND::instance || !GAMESOUND::SoundOn()) return;
  Play(soundIndex);
}

void ButtonSoundPlayerScript::ForcePlaySound(int soundIndex) {
  if (!GAMESOUND::instance) return;
  Play(soundIndex);
}

void ButtonSoundPlayerScript::Play(int soundIndex) {
  // Must come before the fallback to clip 0, which an empty list does not have.
  if (Sound.empty()) return;
  if (soundIndex < 0 || soundIndex >= static_cast<int>(Sound.size())) soundIndex = 0;
  AudioSource* player = SoundPlayer.Get();
  const AudioClipPtr& clip = Sound[static_cast<size_t>(soundIndex)];
  if (player && clip) player->PlayOneShot(clip);
}

}  // namespace app
