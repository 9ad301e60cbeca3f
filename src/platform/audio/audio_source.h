#pragma once
// The audio model of scene objects: AudioListener (the ears) and AudioSource (a player of
// one clip plus any number of one-shots). Sources step with the engine clock once per
// frame, after LateUpdate, by unscaled time times their pitch: a clip that does not loop
// ends after its length, a looping one wraps. What plays is told to the current
// AudioBackend (a recording NullAudioBackend by default).
//
// Effective volume of a voice = AudioListener::Volume() x source volume (x the one-shot's
// scale), 0 while the source is muted or no enabled listener is active in the scene. A
// change is passed to the backend in the frame it is seen. AudioListener::SetPause(true)
// holds every voice where it is.
//
// Disabling a source or deactivating its object stops what it plays; enabling it with
// playOnAwake and a clip starts the clip. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/object.h"

namespace platform::audio {

class AudioListener : public engine::Behaviour {
 public:
  // Master volume of everything the app plays, 0..1 (default 1).
  static float Volume();
  static void SetVolume(float volume);
  static bool Pause();
  static void SetPause(bool paused);
  // Volume 1, not paused.
  static void ResetToDefaults();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class AudioSource : public engine::Behaviour {
 public:
  ~AudioSource() override;

  const AudioClipPtr& Clip() const { return clip_; }
  // Another clip stops the one playing.
  void SetClip(AudioClipPtr clip);
  float Volume() const { return volume_; }
  void SetVolume(float volume);  // held in 0..1
  float Pitch() const { return pitch_; }
  void SetPitch(float pitch);  // held in 0..3; 0 holds the sound
  bool Loop() const { return loop_; }
  void SetLoop(bool loop);
  bool PlayOnAwake() const { return play_on_awake_; }
  void SetPlayOnAwake(bool play) { play_on_awake_ = play; }
  bool Mute() const { return mute_; }
  void SetMute(bool mute) { mute_ = mute; }
  float MinDistance() const { return min_distance_; }
  void SetMinDistance(float d);
  float MaxDistance() const { return max_distance_; }
  void SetMaxDistance(float d);

  // Starts the clip from the beginning (also when playing or paused). Refused (logged) while
  // the source is disabled or its object inactive; nothing without a clip.
  void Play();
  // Stops the clip and every one-shot.
  void Stop();
  // Holds the clip and every one-shot where they are; UnPause goes on.
  void Pause();
  void UnPause();
  // Plays `clip` once beside whatever plays, at volume x volume_scale; one-shots overlap.
  void PlayOneShot(const AudioClipPtr& clip, float volume_scale = 1.0f);

  // The clip or a one-shot is playing and not paused.
  bool IsPlaying() const;
  // Seconds into the clip (0 when it is not playing or paused).
  float Time() const;
  void SetTime(float seconds);  // held in 0..length

  // Seconds of engine time: called by the audio stepping of the engine.
  void Step(double dt);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Voice {
    int id = 0;
    AudioClipPtr clip;
    double time = 0;
    bool loop = false;
    bool one_shot = false;
    float scale = 1;
    bool paused = false;  // the source's own pause
    bool held = false;    // held by the listener pause
    float volume = 0;     // the effective volume last told to the backend
    std::shared_ptr<AudioBackend> backend;
  };
  Voice Begin(const AudioClipPtr& clip, bool loop, bool one_shot, float scale, double at);
  void End(Voice& v, StopReason reason);
  float EffectiveVolume(const Voice& v) const;
  void StopAll(StopReason reason);
  // Moves a voice by dt; false when it has ended.
  bool Advance(Voice& v, double dt);

  AudioClipPtr clip_;
  float volume_ = 1;
  float pitch_ = 1;
  bool loop_ = false;
  bool play_on_awake_ = true;
  bool mute_ = false;
  float min_distance_ = 1;
  float max_distance_ = 500;
  std::optional<Voice> main_;
  std::vector<Voice> shots_;
  bool registered_ = false;
};

}  // namespace platform::audio
