#pragma once
// Sound through a real output: an audio backend that plays the audio model's voices with
// SDL2_mixer. A voice's clip is read from the resources folder (the clip path with ".wav",
// ".ogg" or ".mp3"), else it plays a silent sound of the clip's length, so timing is the
// same with or without the file. The model's effective volume (listener volume and enable,
// source volume, mute) is applied per voice. Every call is also recorded, as the null
// backend records it, for diagnostics.
//
// OpenAudioOutput() gives this backend when an audio device opens, else (logged once) the
// recording null backend, so the app never stops for a missing sound card.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"

struct Mix_Chunk;

namespace platform::render {

struct AudioOutputOptions {
  // SDL audio driver to use ("" lets SDL choose; "dummy" opens a device that plays nowhere).
  std::string driver;
  int frequency = 44100;
  int channels = 2;
  int mixing_channels = 32;  // voices that can sound at once
};

class MixerAudioBackend : public audio::AudioBackend {
 public:
  ~MixerAudioBackend() override;

  // nullptr when no audio device opens (the reason logged once per process).
  static std::shared_ptr<MixerAudioBackend> Open(const AudioOutputOptions& options = {});

  void Start(const audio::VoiceStart& voice) override;
  void Stop(int voice, audio::StopReason reason) override;
  void SetPaused(int voice, bool paused) override;
  void SetVolume(int voice, float effective_volume) override;
  void Seek(int voice, float position) override;

  // The mixer channel a voice plays on, -1 when it is not sounding.
  int ChannelOf(int voice) const;
  bool Sounding(int voice) const;
  // Sounds loaded so far (files and silent stand-ins), by resource path or name.
  std::size_t LoadedSounds() const { return sounds_.size(); }
  bool LoadedFromFile(const std::string& key) const;
  const audio::NullAudioBackend& Recorder() const { return recorder_; }

 private:
  MixerAudioBackend() = default;
  struct Sound {
    Mix_Chunk* chunk = nullptr;
    bool from_file = false;
    std::vector<std::uint8_t> silence;  // the samples of a silent stand-in
  };
  struct Voice {
    int channel = -1;
    Mix_Chunk* view = nullptr;  // a part of the sound that starts later than its beginning
    const Sound* sound = nullptr;
    bool loop = false;
    float volume = 0;
  };
  const Sound* SoundFor(const audio::VoiceStart& v);
  void PlayFrom(int voice, Voice& state, float position);
  void Release(Voice& state);

  int frequency_ = 44100;
  int format_ = 0;
  int channels_ = 2;
  std::map<std::string, Sound> sounds_;
  std::map<int, Voice> voices_;
  std::vector<int> owner_;  // mixer channel -> voice
  audio::NullAudioBackend recorder_;
};

// The mixer output when a device opens, else the recording null backend; also made the
// process-wide backend (audio::AudioBackend::SetCurrent). Returns it.
std::shared_ptr<audio::AudioBackend> InstallAudioOutput(const AudioOutputOptions& options = {});

}  // namespace platform::render
