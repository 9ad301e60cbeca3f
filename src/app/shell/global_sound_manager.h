#pragma once
// GlobalSoundManager: the app-wide sound service, on a child object of the boot object below
// the global UI layer (which starts it at the end of its set-up through CustomAwake).
//
// It owns the sound on/off setting ("SoundOn"; LANTERN installs keep reading their older
// "SoundSetting" until the first change), applies it as the master volume of everything the
// app plays (off = volume 0, so anything started while sound is off is silent), plays the
// interface's button and alert sounds from a pool of two audio sources, keeps its own audio
// listener the only one switched on after each scene change, and offers a music source with
// fade records, a per-level music track and the table of spoken prompts in English and German.
//
//   app::GlobalSoundManager::PlayButtonSound(true);   // the positive button sound
//   app::GlobalSoundManager::ToggleSound();           // flips, stores and applies the setting
//
// A request for a sound without a clip (an SFXType other than Button and Alert, a voice before
// PrepareVoiceTranslations, a clip resource that is missing) plays nothing. Everything is
// static state of the main thread.

#include <map>
#include <string>
#include <vector>

#include "app/shell/app_start_hook.h"
#include "app/shell/localization.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/object.h"

namespace app {

// The interface language as the sound pieces read it: the scene's language holder, else the
// language choice (GAMELANGUAGE, else its stored "LanguageSetting", 1-based), else English.
LocalizationLanguage::ELanguage SoundInterfaceLanguage();

class GlobalSoundManager : public platform::engine::Behaviour {
 public:
  using AudioClipPtr = platform::audio::AudioClipPtr;
  using AudioSource = platform::audio::AudioSource;

  enum class SFXType { Button = 0, Alert, SwitchSide, HighScore, Collect, Hit, Pop, Kick, Cheer };
  enum class VoiceType {
    Connecting = 0,
    Countdown_1,
    Countdown_2,
    Countdown_3,
    Countdown_4,
    Countdown_5,
    Countdown_6,
    Countdown_7,
    Countdown_8,
    Countdown_9,
    Countdown_10,
    GetReady,
    StartGame,
    SideComplete_Right,
    SideComplete_Left,
    SideComplete_Up,
    SideComplete_Down,
    GoodBrush,
    GreatBrush,
    FantasticBrush,
    OneMinuteLeft,
    WellDone,
    TooFast,
    TooSlow,
    ChangeSide,
    IncorrectSide,
    NotBrushing,
    GameComplete,
    Finished,
    NewHighScore,
    QuitGame,
    TooHard
  };
  enum class ESourceState { FadeIn = 0, Playing, FadeOut, Pausing, Stopping };
  enum class EImportLevel { Low = 0, Medium, High };

  // One pooled source in use.
  struct AudioInfo {
    platform::engine::ObjectRef<AudioSource> audioSource;
    ESourceState state = ESourceState::Stopping;
    float maxVolumn = 0;  // the volume it was started with
  };
  // The music track.
  struct MusicInfo {
    platform::engine::ObjectRef<AudioSource> audioSource;
    ESourceState state = ESourceState::Stopping;
    float fadeInTime = 0;
    float fadeOutTime = 0;
    float maxVolume = 0;
    float fadeTimer = 0;
  };

  static inline const std::string defaultSoundKey = "SoundOn";
  static const std::map<AppStartHook::AppType, std::string>& customSoundKey();
  static constexpr int s_maxAudioSources = 2;
  // The clip number of each voice kind in the prompt resources ("Voice/EN/01_EN" ...); kinds
  // without a number get no entry.
  static const std::map<VoiceType, int>& VoiceClipNumbers();

  // ---- the active service ----
  static GlobalSoundManager* m_instance() { return s_instance.Get(); }
  // A service is active and its object lives.
  static bool Exists() { return static_cast<bool>(s_instance); }

  // ---- setting and volume ----
  // Read: the cached setting, loaded from the preference named by soundKey on first use (1
  // when absent). Write: cache and "SoundOn" (always the default key), 1 or 0.
  static bool allowSound();
  static void SetAllowSound(bool on);
  // "SoundOn" when that entry exists, else the edition's older key, else "SoundOn".
  static std::string soundKey();
  // Master volume 1 with sound on, else 0.
  static void SetMasterVolume();
  static void ToggleSound();
  static void SetMute(bool isMuted);

  // ---- button sounds and the pool ----
  // Button (positive) or Alert; nothing in GROWNUPAPP.
  static void PlayButtonSound(bool positive);
  static void ContinueSound(SFXType soundType);
  // Restarts the pooled source that holds the clip, else prepares a free one and plays it.
  static void ContinueSound(const AudioClipPtr& soundClip);
  // Prepares a free pooled source with the clip (state Stopping until played).
  static void AddSound(const AudioClipPtr& nextSound, bool isLooping, float volume);
  static void AddSoundEffect(SFXType sfx, bool isLooping, float volume);
  // Plays the clip on a free pooled source (pitch is not applied).
  static void PlaySound(const AudioClipPtr& audioClip, bool isLooping, float volumn, float pitch = 1.0f);
  // The kind's clip once at volume 0.5.
  static void PlaySoundEffect(SFXType soundType);
  static void PauseSound(int index);
  static void StopSound(int index);
  static void StopAllAudio();

  // ---- music (on the service's own source) ----
  static void PlayMusic(const AudioClipPtr& audioClip, bool isLooping, float volumn, float fadeTime);
  static void StopMusic(bool ifFadeOut);
  static void SetBGMVolume(float volume);
  // levelBGM = the resource "Minigame_" + (levelIndex + 1, two digits) + "_BGM".
  static void PrepareMinigameBGM(int levelIndex);
  static void PrepareNextCustomTrack(const std::string& musicFileName);
  static void PlayMusicTrack(int index, bool isLoop, float fadeTime, float vol);
  static std::string MinigameBGMName(int levelIndex);

  // ---- spoken prompts ----
  static void PrepareVoiceTranslations();
  static void PlayVoiceClip(VoiceType voiceClip);
  // "Voice/EN/01_EN" for clip 1 in English ("DE" for German).
  static std::string VoicePath(int clipNumber, bool german);

  // ---- start and the scene check ----
  // From the global UI layer's set-up: starts the service unless another one is active (a
  // reset starts it afresh); a second service removes itself.
  void CustomAwake();
  // Cleared by the boot object at every scene load, so that the service silences every audio
  // listener but its own again after the change.
  static inline bool listenerCheck = false;
  static inline std::string lastScene;

  // ---- per instance ----
  std::vector<AudioClipPtr> soundEffect;  // 0 button, 1 alert (set by the boot scene)
  std::map<SFXType, AudioClipPtr> SFXList;
  std::map<VoiceType, AudioClipPtr> voiceList;
  platform::engine::ObjectRef<AudioSource> m_musicSource;
  MusicInfo m_musicInfo;
  AudioClipPtr levelBGM;
  platform::engine::ObjectRef<platform::audio::AudioListener> m_audioListener;

  // Inspection (tests and diagnostics).
  static int FreeSourceCount();
  static const std::vector<AudioInfo>& PlayList() { return m_sourcePlayList; }
  static const std::vector<platform::engine::ObjectRef<AudioSource>>& FreeList() { return m_sourceFreeList; }

  // Test support: every static back to its start value, the master volume back to 1.
  static void ResetForTesting();

  ~GlobalSoundManager() override;

 protected:
  void Update() override;

 private:
  void CustomStart();
  static void ReleaseFinishedSources();
  static platform::engine::ObjectRef<AudioSource> TakeFreeSource();
  static AudioClipPtr Effect(SFXType type);

  static inline platform::engine::ObjectRef<GlobalSoundManager> s_instance;
  static inline int m_allowSound = -1;
  static inline std::vector<platform::engine::ObjectRef<AudioSource>> m_sourceFreeList;
  static inline std::vector<AudioInfo> m_sourcePlayList;
};

}  // namespace app
