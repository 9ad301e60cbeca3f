#pragma once
// Where sound goes. Audio sources decide what plays, for how long and how loud; a backend
// only hears about it: a voice starts, changes volume, pauses, seeks or stops. The null
// backend (the default) records all of it for tests and diagnostics; a real output (SDL2
// mixer) is a backend too. Backend calls come from the engine's main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::audio {

// One sound started on a source: its main clip, or a one-shot.
struct VoiceStart {
  int voice = 0;         // unique per process
  std::string clip;      // clip name
  std::string clipPath;  // resource path ("" for a clip made in code)
  float clipLength = 0;
  bool loop = false;
  bool oneShot = false;
  float volume = 0;  // effective: listener volume x source volume x one-shot scale (0 when muted or unheard)
  float pitch = 1;
  float position = 0;  // seconds into the clip
  std::string source;  // name of the source's object
  std::int64_t sourceId = 0;
};

enum class StopReason { Ended = 0, Stopped = 1 };

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void Start(const VoiceStart& voice) = 0;
  virtual void Stop(int voice, StopReason reason) = 0;
  virtual void SetPaused(int voice, bool paused) = 0;
  virtual void SetVolume(int voice, float effective_volume) = 0;
  virtual void Seek(int voice, float position) = 0;

  // The process-wide backend: a NullAudioBackend unless one was set. Voices already playing
  // stay with the backend that started them.
  static std::shared_ptr<AudioBackend> Current();
  static void SetCurrent(std::shared_ptr<AudioBackend> backend);  // nullptr: a fresh null backend
};

// Records every voice. Times are the engine's unscaled time (seconds since it started).
class NullAudioBackend : public AudioBackend {
 public:
  struct Record {
    VoiceStart start;
    double startedAt = 0;
    double stoppedAt = -1;  // -1 while playing
    StopReason reason = StopReason::Ended;
    float volume = 0;            // the latest effective volume
    std::vector<float> volumes;  // every effective volume in order, the first at the start
    double pausedFor = 0;        // seconds spent paused
    bool paused = false;
    int seeks = 0;
    bool Playing() const { return stoppedAt < 0; }
    // Seconds heard (not paused) so far, or until it stopped.
    double PlayedFor(double now) const;
  };

  void Start(const VoiceStart& voice) override;
  void Stop(int voice, StopReason reason) override;
  void SetPaused(int voice, bool paused) override;
  void SetVolume(int voice, float effective_volume) override;
  void Seek(int voice, float position) override;

  std::vector<Record> Records() const;
  // Records of one clip (by name), in start order.
  std::vector<Record> RecordsOf(const std::string& clip) const;
  // Voices playing now.
  std::vector<Record> Playing() const;
  void Clear();

 private:
  static double Now();
  mutable std::mutex mutex_;
  std::vector<Record> records_;
  std::vector<double> pause_since_;  // per record: time its current pause began
};

}  // namespace platform::audio
