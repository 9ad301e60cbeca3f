#include "app/shell/global_sound_manager.h"

#include <algorithm>
#include <cstdio>

#include "app/shell/game_language.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"

namespace app {

using Ondavi::OVDebug;
using platform::audio::AudioClip;
using platform::audio::AudioListener;
using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::engine::PlayerPrefs;
using ELanguage = LocalizationLanguage::ELanguage;

LocalizationLanguage::ELanguage SoundInterfaceLanguage() {
  if (LocalizationLanguage* holder = OVCommonLocalizationDataFile::mainLanguage()) return holder->Language();
  int stored = GAMELANGUAGE::instance ? GAMELANGUAGE::instance->LanguageIndex() : 0;
  if (stored < 1) stored = PlayerPrefs::GetInt(LocalizationLanguage::LanguagePrefKey, 0);
  if (stored >= 1 && stored <= static_cast<int>(ELanguage::debug) + 1)
    return static_cast<ELanguage>(stored - 1);
  return ELanguage::en;
}

const std::map<AppStartHook::AppType, std::string>& GlobalSoundManager::customSoundKey() {
  static const std::map<AppStartHook::AppType, std::string> keys = {
      {AppStartHook::AppType::LANTERN, "SoundSetting"}};
  return keys;
}

const std::map<GlobalSoundManager::VoiceType, int>& GlobalSoundManager::VoiceClipNumbers() {
  using V = VoiceType;
  static const std::map<V, int> numbers = [] {
    std::map<V, int> m = {
        {V::Connecting, 1},         {V::GetReady, 12},           {V::StartGame, 13},
        {V::SideComplete_Down, 14}, {V::SideComplete_Right, 15}, {V::SideComplete_Left, 16},
        {V::SideComplete_Up, 17},   {V::GoodBrush, 18},          {V::GreatBrush, 19},
        {V::FantasticBrush, 20},    {V::OneMinuteLeft, 21},      {V::WellDone, 22},
        {V::TooFast, 23},           {V::ChangeSide, 25},         {V::IncorrectSide, 26},
        {V::NotBrushing, 27},       {V::GameComplete, 28},       {V::Finished, 29},
        {V::NewHighScore, 30},      {V::QuitGame, 33},           {V::TooHard, 34},
    };
    // The countdown numbers 1 to 10 are clips 02 to 11.
    for (int n = 1; n <= 10; ++n) m[static_cast<V>(static_cast<int>(V::Countdown_1) + n - 1)] = n + 1;
    return m;
  }();
  return numbers;
}

GlobalSoundManager::~GlobalSoundManager() = default;

// ---- setting and volume -------------------------------------------------------------------

std::string GlobalSoundManager::soundKey() {
  if (PlayerPrefs::HasKey(defaultSoundKey)) return defaultSoundKey;
  auto it = customSoundKey().find(AppStartHook::currentApp());
  return it != customSoundKey().end() ? it->second : defaultSoundKey;
}

bool GlobalSoundManager::allowSound() {
  if (m_allowSound == -1) m_allowSound = PlayerPrefs::GetInt(soundKey(), 1) != 0 ? 1 : 0;
  return m_allowSound != 0;
}

void GlobalSoundManager::SetAllowSound(bool on) {
  m_allowSound = on ? 1 : 0;
  PlayerPrefs::SetInt(defaultSoundKey, m_allowSound);
  PlayerPrefs::Save();
}

void GlobalSoundManager::SetMasterVolume() {
  const float volume = allowSound() ? 1.0f : 0.0f;
  AudioListener::SetVolume(volume);
  OVDebug::Log("Setting Master Volume to" + std::to_string(static_cast<int>(volume)));
}

void GlobalSoundManager::ToggleSound() {
  SetAllowSound(!allowSound());
  SetMasterVolume();
}

void GlobalSoundManager::SetMute(bool isMuted) {
  SetAllowSound(!isMuted);
  SetMasterVolume();
}

// ---- the pool -----------------------------------------------------------------------------

GlobalSoundManager::AudioClipPtr GlobalSoundManager::Effect(SFXType type) {
  GlobalSoundManager* self = m_instance();
  if (!self) return nullptr;
  auto it = self->SFXList.find(type);
  return it != self->SFXList.end() ? it->second : nullptr;
}

void GlobalSoundManager::PlayButtonSound(bool positive) {
  if (AppStartHook::currentApp() == AppStartHook::AppType::GROWNUPAPP) return;
  ContinueSound(positive ? SFXType::Button : SFXType::Alert);
}

void GlobalSoundManager::ContinueSound(SFXType soundType) { ContinueSound(Effect(soundType)); }

void GlobalSoundManager::ContinueSound(const AudioClipPtr& soundClip) {
  GlobalSoundManager* self = m_instance();
  if (!self || !soundClip) return;
  ReleaseFinishedSources();
  auto holds = [&](const AudioInfo& e) { return e.audioSource && e.audioSource->Clip() == soundClip; };
  if (std::none_of(m_sourcePlayList.begin(), m_sourcePlayList.end(), holds)) {
    bool isEffect = std::any_of(self->SFXList.begin(), self->SFXList.end(),
                                [&](const auto& kv) { return kv.second == soundClip; });
    float volume = isEffect && SoundInterfaceLanguage() == ELanguage::de ? 1.0f : 0.75f;
    AddSound(soundClip, false, volume);
  }
  for (AudioInfo& e : m_sourcePlayList) {
    if (!holds(e)) continue;
    AudioSource* source = e.audioSource.Get();
    if (source->IsPlaying()) source->Stop();
    source->Play();
    e.state = ESourceState::Playing;
  }
}

ObjectRef<GlobalSoundManager::AudioSource> GlobalSoundManager::TakeFreeSource() {
  while (!m_sourceFreeList.empty()) {
    ObjectRef<AudioSource> top = m_sourceFreeList.back();
    m_sourceFreeList.pop_back();
    if (top) return top;  // a source destroyed with its object is dropped
  }
  return {};
}

void GlobalSoundManager::AddSound(const AudioClipPtr& nextSound, bool isLooping, float volume) {
  if (!nextSound || !m_instance()) return;
  ObjectRef<AudioSource> ref = TakeFreeSource();
  AudioSource* source = ref.Get();
  if (!source) return;
  source->SetVolume(volume);
  source->SetLoop(isLooping);
  source->SetClip(nextSound);
  source->SetTime(0);
  source->Stop();
  m_sourcePlayList.push_back({ref, ESourceState::Stopping, volume});
}

void GlobalSoundManager::AddSoundEffect(SFXType sfx, bool isLooping, float volume) {
  AddSound(Effect(sfx), isLooping, volume);
}

void GlobalSoundManager::PlaySound(const AudioClipPtr& audioClip, bool isLooping, float volumn, float) {
  if (!audioClip || !m_instance()) return;
  ReleaseFinishedSources();
  ObjectRef<AudioSource> ref = TakeFreeSource();
  AudioSource* source = ref.Get();
  if (!source) return;
  source->SetVolume(volumn);
  source->SetLoop(isLooping);
  source->SetClip(audioClip);
  source->SetTime(0);
  source->Stop();
  source->Play();
  m_sourcePlayList.push_back({ref, ESourceState::Playing, volumn});
}

void GlobalSoundManager::PlaySoundEffect(SFXType soundType) {
  AudioClipPtr clip = Effect(soundType);
  if (!clip) return;
  AddSoundEffect(soundType, false, 1.0f);
  PlaySound(clip, false, 0.5f);
}

void GlobalSoundManager::PauseSound(int index) {
  GlobalSoundManager* self = m_instance();
  if (!self || index < 0 || index >= static_cast<int>(self->soundEffect.size())) return;
  const AudioClipPtr& clip = self->soundEffect[static_cast<size_t>(index)];
  for (AudioInfo& e : m_sourcePlayList) {
    if (!e.audioSource || !clip || e.audioSource->Clip() != clip || e.state == ESourceState::Pausing)
      continue;
    e.audioSource->Pause();
    e.state = ESourceState::Pausing;
  }
}

void GlobalSoundManager::StopSound(int index) {
  GlobalSoundManager* self = m_instance();
  if (!self || index < 0 || index >= static_cast<int>(self->soundEffect.size())) return;
  const AudioClipPtr& clip = self->soundEffect[static_cast<size_t>(index)];
  for (AudioInfo& e : m_sourcePlayList) {
    if (!e.audioSource || !clip || e.audioSource->Clip() != clip || e.state == ESourceState::Stopping)
      continue;
    e.audioSource->Stop();
    e.state = ESourceState::Stopping;
  }
}

void GlobalSoundManager::StopAllAudio() {
  for (AudioInfo& e : m_sourcePlayList) {
    if (e.audioSource) e.audioSource->Stop();
    e.state = ESourceState::Stopping;
  }
}

void GlobalSoundManager::ReleaseFinishedSources() {
  GlobalSoundManager* self = m_instance();
  for (AudioInfo& e : m_sourcePlayList)
    if (!e.audioSource || !e.audioSource->IsPlaying()) e.state = ESourceState::Stopping;
  std::vector<AudioInfo> kept;
  for (AudioInfo& e : m_sourcePlayList) {
    if (e.state != ESourceState::Stopping) {
      kept.push_back(e);
      continue;
    }
    if (AudioSource* source = e.audioSource.Get()) {
      if (self) source->gameObject()->SetParent(self->gameObject());
      m_sourceFreeList.push_back(e.audioSource);
    }
  }
  m_sourcePlayList = std::move(kept);
}

int GlobalSoundManager::FreeSourceCount() {
  return static_cast<int>(
      std::count_if(m_sourceFreeList.begin(), m_sourceFreeList.end(), [](const auto& r) { return bool(r); }));
}

// ---- music --------------------------------------------------------------------------------

void GlobalSoundManager::PlayMusic(const AudioClipPtr& audioClip, bool isLooping, float volumn,
                                   float fadeTime) {
  GlobalSoundManager* self = m_instance();
  if (!self) return;
  AudioSource* music = self->m_musicSource.Get();
  if (!music) return;
  MusicInfo& info = self->m_musicInfo;
  if (audioClip && music->Clip() == audioClip) {
    music->Stop();
    music->Play();
    info.state = ESourceState::FadeIn;
    return;
  }
  music->SetClip(audioClip);
  music->SetVolume(0);
  music->SetLoop(isLooping);
  music->SetTime(0);
  music->Stop();
  music->Play();
  info.state = ESourceState::FadeIn;
  info.maxVolume = volumn;
  info.fadeInTime = fadeTime;
  info.fadeOutTime = fadeTime;
  info.fadeTimer = 0;
}

void GlobalSoundManager::StopMusic(bool ifFadeOut) {
  GlobalSoundManager* self = m_instance();
  if (!ifFadeOut || !self) return;
  AudioSource* music = self->m_musicSource.Get();
  if (!music) return;
  if (!music->Clip()) {
    self->m_musicInfo.state = ESourceState::Stopping;
    music->Stop();
  } else {
    // The fade records are not advanced: the track keeps playing at its volume.
    self->m_musicInfo.state = ESourceState::FadeOut;
  }
}

void GlobalSoundManager::SetBGMVolume(float volume) {
  if (GlobalSoundManager* self = m_instance())
    if (AudioSource* music = self->m_musicSource.Get()) music->SetVolume(volume);
}

std::string GlobalSoundManager::MinigameBGMName(int levelIndex) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", levelIndex + 1);
  return std::string("Minigame_") + number + "_BGM";
}

void GlobalSoundManager::PrepareMinigameBGM(int levelIndex) {
  if (GlobalSoundManager* self = m_instance()) self->levelBGM = AudioClip::Load(MinigameBGMName(levelIndex));
}

void GlobalSoundManager::PrepareNextCustomTrack(const std::string& musicFileName) {
  if (GlobalSoundManager* self = m_instance()) self->levelBGM = AudioClip::Load(musicFileName);
}

void GlobalSoundManager::PlayMusicTrack(int index, bool isLoop, float fadeTime, float vol) {
  GlobalSoundManager* self = m_instance();
  if (index < 0 || !self) return;
  AudioClipPtr track = self->levelBGM;
  PlayMusic(track, isLoop, vol, fadeTime);
}

// ---- spoken prompts -----------------------------------------------------------------------

std::string GlobalSoundManager::VoicePath(int clipNumber, bool german) {
  const char* folder = german ? "DE" : "EN";
  char path[48];
  std::snprintf(path, sizeof path, "Voice/%s/%02d_%s", folder, clipNumber, folder);
  return path;
}

void GlobalSoundManager::PrepareVoiceTranslations() {
  GlobalSoundManager* self = m_instance();
  if (!self) return;
  const bool german = SoundInterfaceLanguage() == ELanguage::de;
  self->voiceList.clear();
  for (const auto& [kind, number] : VoiceClipNumbers())
    self->voiceList[kind] = AudioClip::Load(VoicePath(number, german));
}

void GlobalSoundManager::PlayVoiceClip(VoiceType voiceClip) {
  GlobalSoundManager* self = m_instance();
  if (!self) return;
  ELanguage language = SoundInterfaceLanguage();
  if (language != ELanguage::en && language != ELanguage::de) return;
  auto it = self->voiceList.find(voiceClip);
  if (it == self->voiceList.end()) return;
  AudioClipPtr clip = it->second;
  ContinueSound(clip);
}

// ---- start and the scene check ------------------------------------------------------------

void GlobalSoundManager::CustomAwake() {
  if (!Exists() || AppStartHook::forceReset) {
    CustomStart();
    return;
  }
  if (m_instance() == this) return;  // the active service asked again: nothing to do
  OVDebug::LogError("Duplicate " + gameObject()->Name());
  platform::engine::Destroy(this);
}

void GlobalSoundManager::CustomStart() {
  // A fresh start (after a reset) lets go of the previous pool first.
  for (auto& ref : m_sourceFreeList)
    if (AudioSource* s = ref.Get()) platform::engine::Destroy(s->gameObject());
  for (auto& e : m_sourcePlayList)
    if (AudioSource* s = e.audioSource.Get()) platform::engine::Destroy(s->gameObject());
  s_instance = this;
  m_sourceFreeList.clear();
  m_sourcePlayList.clear();

  m_audioListener = GetComponent<AudioListener>();
  if (!m_audioListener) m_audioListener = gameObject()->AddComponent<AudioListener>();
  for (int i = 0; i < s_maxAudioSources; ++i) {
    GameObject* child = GameObject::Create("Source_" + std::to_string(i), gameObject());
    auto* source = child->AddComponent<AudioSource>();
    source->SetPlayOnAwake(false);
    source->SetMinDistance(1);
    source->SetMaxDistance(10);
    m_sourceFreeList.emplace_back(source);
  }
  if (!m_musicSource) {
    // The pooled sources sit on children, so the source on this object is the music's.
    m_musicSource = gameObject()->AddComponent<AudioSource>();
  }
  m_musicSource->SetPlayOnAwake(false);
  SFXList.clear();
  if (!soundEffect.empty()) SFXList[SFXType::Button] = soundEffect[0];
  if (soundEffect.size() > 1) SFXList[SFXType::Alert] = soundEffect[1];
  m_musicInfo = MusicInfo{};
  m_musicInfo.audioSource = m_musicSource;
  SetMasterVolume();
}

void GlobalSoundManager::Update() {
  if (m_instance() != this || listenerCheck) return;
  platform::engine::Scene scene = platform::engine::SceneManager::GetActiveScene();
  if (scene.name == lastScene) return;
  for (AudioListener* listener : gameObject()->Owner().FindObjectsOfType<AudioListener>(true))
    if (listener->gameObject() != gameObject()) listener->SetEnabled(false);
  listenerCheck = true;
  lastScene = scene.name;
}

void GlobalSoundManager::ResetForTesting() {
  s_instance.Reset();
  m_allowSound = -1;
  m_sourceFreeList.clear();
  m_sourcePlayList.clear();
  listenerCheck = false;
  lastScene.clear();
  AudioListener::ResetToDefaults();  // the master volume the service sets
}

}  // namespace app
