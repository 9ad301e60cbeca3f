#pragma once
// The sounds shipped with the build: short generated tones (no recorded speech) under the
// resource paths the sound pieces load by: the button and alert sounds of the sound service,
// the two clicks of the game screens, the spoken-prompt table in English and German (tone
// patterns standing in for the voices), the level-up sound and the first mini-game's music.
//
// The build writes them as WAV files into the program's resources folder (ondavi_make_sounds);
// RegisterShippedSounds() also registers each clip's length, so a clip plays (silently on a
// real output) with the same timing when its file is missing. A file put under resources/
// with the same path replaces a tone.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct ShippedSounds {
  // Resource paths of the sounds the app's scenes use.
  static inline const std::string Button = "Sounds/Button";
  static inline const std::string Alert = "Sounds/Alert";
  static inline const std::string ClickForward = "Sounds/ClickForward";
  static inline const std::string ClickBack = "Sounds/ClickBack";
  static inline const std::string ToothFairy = "Sounds/ToothFairy";
  static inline const std::string FirstMinigameMusic = "Minigame_01_BGM";

  // One note of a tone: a sine of this frequency (0: a rest) for this many seconds.
  struct Note {
    float frequency = 0;
    float seconds = 0;
  };
  struct Sound {
    std::string path;
    std::vector<Note> notes;
    float volume = 0.4f;  // peak amplitude, 0..1
    float Length() const;
  };

  static constexpr int kSampleRate = 22050;

  // Every shipped sound, in a fixed order.
  static const std::vector<Sound>& All();
  // The sound at a path, or nullptr.
  static const Sound* Find(const std::string& path);
  // A mono 16-bit PCM WAV file of the sound.
  static std::vector<std::uint8_t> ToWav(const Sound& sound);
  // Writes every sound as "<path>.wav" below `root` (folders made as needed). False with the
  // reason in `error` when a file cannot be written.
  static bool WriteAll(const std::filesystem::path& root, std::string* error = nullptr);
  // Registers every sound's length with the clip loader (idempotent).
  static void RegisterLengths();
};

}  // namespace app
