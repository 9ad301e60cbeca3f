#pragma once
// The sound tests' set-up: the shell environment with a recording audio backend, the master
// volume at its default, the shipped clip lengths registered, a language holder and a sound
// service started the way the global UI layer starts it.

#include <string>
#include <vector>

#include "app/shell/game_language.h"
#include "app/shell/game_sound.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/shipped_sounds.h"
#include "app/shell/voice_over.h"
#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "shell_env.h"

namespace shelltest {

using platform::audio::AudioClip;
using platform::audio::AudioListener;
using platform::audio::NullAudioBackend;
using GSM = app::GlobalSoundManager;
using ELanguage = app::LocalizationLanguage::ELanguage;

class SoundEnv : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    backend = std::make_shared<NullAudioBackend>();
    platform::audio::AudioBackend::SetCurrent(backend);
    AudioListener::ResetToDefaults();
    AudioClip::ResetRegistry();
    app::ShippedSounds::RegisterLengths();
  }
  void TearDown() override {
    ShellEnv::TearDown();
    // The engine and its objects are gone: forget them, so a test that starts again gets new ones.
    boot = nullptr;
    holder = nullptr;
    AudioClip::ResetRegistry();
    AudioListener::ResetToDefaults();
    platform::audio::AudioBackend::SetCurrent(nullptr);
  }

  // The boot object's sound service with the shipped button and alert sounds, started.
  GSM* StartService(const std::string& name = "GlobalSoundManager") {
    if (!boot) boot = platform::engine::GameObject::Create("RegionLoader");
    auto* service = platform::engine::GameObject::Create(name, boot)->AddComponent<GSM>();
    service->soundEffect = {AudioClip::Load(app::ShippedSounds::Button),
                            AudioClip::Load(app::ShippedSounds::Alert)};
    service->CustomAwake();
    return service;
  }
  // The interface language as the language choice leaves it: the holder and the stored index.
  void UseLanguage(ELanguage language) {
    if (!holder)
      holder = platform::engine::GameObject::Create("Language")->AddComponent<app::LocalizationLanguage>();
    holder->m_currentLanguage = language;
    PlayerPrefs::SetInt(app::LocalizationLanguage::LanguagePrefKey, static_cast<int>(language) + 1);
    if (app::GAMELANGUAGE::instance)
      app::GAMELANGUAGE::instance->SetLanguageIndex(static_cast<int>(language) + 1);
  }
  std::vector<NullAudioBackend::Record> Of(const std::string& clip) const { return backend->RecordsOf(clip); }
  static std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

  std::shared_ptr<NullAudioBackend> backend;
  platform::engine::GameObject* boot = nullptr;
  app::LocalizationLanguage* holder = nullptr;
};

}  // namespace shelltest
