#pragma once
// Sound clips by resource path. The app's clips carry a name and a length; the sound data
// itself belongs to the output backend. A clip's length comes from a WAV file under the
// resources folder ("Sounds/Click" reads resources/Sounds/Click.wav) when there is one; for an
// .ogg or .mp3 file from the length probe an output backend installs, else the registered
// length, else 1 s (logged once); with no file, from a length registered by code (the
// placeholder sounds). A path with neither file nor length is logged once and loads as
// nullptr, which every player takes as "play nothing".
// Safe to call from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::audio {

// What a WAV header says about its sound.
struct WavInfo {
  int channels = 0;
  int frequency = 0;  // samples per second
  int bitsPerSample = 0;
  std::int64_t samples = 0;  // per channel
  float length = 0;          // seconds
};

// Reads the RIFF/WAVE header and the size of the data chunk, bounds checked. nullopt for
// anything that is not a PCM or float WAV with a data chunk.
std::optional<WavInfo> ParseWav(std::span<const std::uint8_t> bytes);

class AudioClip {
 public:
  // The clip at a resource path (see above).
  static std::shared_ptr<AudioClip> Load(std::string_view path);
  // A length for a path that has no file (a later file wins). Lengths below 0 count as 0.
  static void Register(std::string path, float length_seconds);
  static void Unregister(std::string_view path);
  // Forgets every registered length and every logged miss (not the probe).
  static void ResetRegistry();
  // Measures a compressed sound file (seconds), for the output backend that can decode it;
  // nullopt when it cannot. An empty function removes the probe.
  using LengthProbe = std::function<std::optional<float>(const std::filesystem::path& file)>;
  static void SetLengthProbe(LengthProbe probe);
  // A clip made in code, not bound to a resource.
  static std::shared_ptr<AudioClip> Create(std::string name, float length_seconds, int frequency = 44100,
                                           int channels = 1);

  // The last part of the path ("Click" for "Sounds/Click").
  const std::string& Name() const { return name_; }
  const std::string& Path() const { return path_; }
  float Length() const { return length_; }
  int Frequency() const { return frequency_; }
  int Channels() const { return channels_; }
  std::int64_t Samples() const { return samples_; }
  // True when the length came from a WAV file under the resources folder.
  bool FromFile() const { return from_file_; }

  AudioClip(std::string name, std::string path, float length, int frequency, int channels, bool from_file);

 private:
  std::string name_;
  std::string path_;
  float length_ = 0;
  int frequency_ = 44100;
  int channels_ = 1;
  std::int64_t samples_ = 0;
  bool from_file_ = false;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace platform::audio
