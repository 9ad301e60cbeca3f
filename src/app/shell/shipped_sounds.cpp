/*
 * Describes each shipped sound as a list of notes and turns that list into WAV bytes or a clip
 * length. The table is built once, at the first All(), and lookup, file writing and length
 * registration all read it. File and registered length therefore come from the same notes and
 * agree up to the rounding of each note to whole samples.
 */
#include "app/shell/shipped_sounds.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <system_error>

#include "app/shell/global_sound_manager.h"
#include "platform/audio/audio_clip.h"

namespace app {

namespace {

using Note = ShippedSounds::Note;
using Sound = ShippedSounds::Sound;

// A voice stand-in: a short glide of syllable-like notes whose pitch tells the prompt apart;
// German sits a little higher than English so the two can be told apart by ear.
Sound VoiceTone(int number, bool german) {
  Sound s;
  s.path = GlobalSoundManager::VoicePath(number, german);
  // Raises the base by number % 12 semitones, which stays within one octave: English prompt 7
  // starts at 294 * 2^(7/12), about 440 Hz.
  const float base = (german ? 330.0f : 294.0f) * std::pow(2.0f, static_cast<float>(number % 12) / 12.0f);
  // Gives 2 to 4 syllables; prompt 1 has 3, lasting 3 * 0.16 + 2 * 0.04 = 0.56 s. The branches
  // below override this: countdown prompts last 0.32 s and prompt 21 lasts 1.16 s.
  int syllables = 2 + number % 3;
  float syllable = 0.16f;
  if (number >= 2 && number <= 11) {  // the countdown numbers: short, well under a second
    syllables = 2;
    syllable = 0.14f;
  } else if (number == 21) {  // one minute left: a longer phrase
    syllables = 5;
    syllable = 0.2f;
  }
  for (int i = 0; i < syllables; ++i) {
    // Every second syllable is 12% higher, so the tone moves like speech instead of repeating one
    // pitch.
    s.notes.push_back({base * (1.0f + 0.12f * static_cast<float>(i % 2)), syllable});
    // Rests go only between syllables, so the clip length has no silent tail.
    if (i + 1 < syllables) s.notes.push_back({0, 0.04f});
  }
  s.volume = 0.35f;
  return s;
}

std::vector<Sound> MakeAll() {
  std::vector<Sound> all;
  all.push_back({ShippedSounds::Button, {{880, 0.08f}, {1320, 0.05f}}, 0.4f});
  all.push_back({ShippedSounds::Alert, {{440, 0.12f}, {0, 0.03f}, {330, 0.15f}}, 0.4f});
  all.push_back({ShippedSounds::ClickForward, {{1046.5f, 0.06f}}, 0.35f});
  all.push_back({ShippedSounds::ClickBack, {{784, 0.06f}}, 0.35f});
  all.push_back({ShippedSounds::ToothFairy,
                 {{523.25f, 0.15f}, {659.25f, 0.15f}, {783.99f, 0.15f}, {1046.5f, 0.45f}},
                 0.35f});
  // A calm four-bar loop for the first mini-game.
  Sound music{ShippedSounds::FirstMinigameMusic, {}, 0.25f};
  // Sixteen notes of 0.25 s make a loop of 4 s.
  for (float f : {261.63f, 329.63f, 392.0f, 329.63f, 293.66f, 349.23f, 440.0f, 349.23f, 261.63f, 329.63f,
                  392.0f, 523.25f, 392.0f, 329.63f, 293.66f, 261.63f})
    music.notes.push_back({f, 0.25f});
  all.push_back(std::move(music));
  // The whole prompt table, 24, 31 and 32 included (the game scenes use 31 for a new reward).
  for (bool german : {false, true})
    for (int n = 1; n <= 34; ++n) all.push_back(VoiceTone(n, german));
  return all;
}

// Writes the low byte first, as WAV requires, whatever the machine's own byte order: 0x1234
// becomes 34 12.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}
// Reads exactly four characters, so "fmt " needs its trailing space.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

// Rests count as well: Alert lasts 0.12 + 0.03 + 0.15 = 0.3 s.
float ShippedSounds::Sound::Length() const {
  float total = 0;
  for (const Note& n : notes) total += n.seconds;
  return total;
}

const std::vector<ShippedSounds::Sound>& ShippedSounds::All() {
  static const std::vector<Sound> all = MakeAll();
  return all;
}

// Compares the whole path, without ".wav". The pointer stays valid because the table is never
// changed after it is built.
const ShippedSounds::Sound* ShippedSounds::Find(const std::string& path) {
  for (const Sound& s : All())
    if (s.path == path) return &s;
  return nullptr;
}

std::vector<std::uint8_t> ShippedSounds::ToWav(const Sound& sound) {
  std::vector<std::int16_t> samples;
  // The clamp keeps each sample within 16 bits; volume 0.4 gives a peak of about 13107.
  const float peak = std::clamp(sound.volume, 0.0f, 1.0f) * 32767.0f;
  for (const Note& note : sound.notes) {
    const int count = static_cast<int>(std::lround(note.seconds * kSampleRate));
    // A 0.08 s note has 1764 samples and a ramp of 110. A quarter of the note is the limit, so the
    // two ramps cannot meet; below 4 samples the ramp is 0, and the checks below then avoid
    // dividing by it.
    const int ramp = std::min(count / 4, kSampleRate / 200);  // 5 ms in and out, no clicks
    for (int i = 0; i < count; ++i) {
      float envelope = 1.0f;
      if (ramp > 0 && i < ramp) envelope = static_cast<float>(i) / static_cast<float>(ramp);
      if (ramp > 0 && count - 1 - i < ramp)
        envelope = static_cast<float>(count - 1 - i) / static_cast<float>(ramp);
      // Computed from i in double, so no rounding error builds up. The phase restarts with each
      // note, which is not heard as a click because the envelope starts and ends at 0.
      double phase = 2.0 * std::numbers::pi * note.frequency * i / kSampleRate;
      float v = note.frequency > 0 ? static_cast<float>(std::sin(phase)) * envelope * peak : 0.0f;
      samples.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
  }
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 + dataBytes - 8.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kSampleRate);
  // Bytes per second, then bytes per sample frame and bits per sample; these must change together
  // with the sample format or channel count.
  Put32(out, kSampleRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (std::int16_t s : samples) Put16(out, static_cast<std::uint16_t>(s));
  return out;
}

// Stops at the first file that fails; files already written stay in place.
bool ShippedSounds::WriteAll(const std::filesystem::path& root, std::string* error) {
  for (const Sound& s : All()) {
    std::filesystem::path file = root / (s.path + ".wav");
    std::error_code ec;
    // The error code is not read here: if the folder is missing, the file cannot open and the
    // check below reports it.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::vector<std::uint8_t> bytes = ToWav(s);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffer, so a write that fails only at that point is
    // caught too.
    out.close();
    if (!out) {
      if (error) *error = "could not write " + file.string();
      return false;
    }
  }
  return true;
}

void ShippedSounds::RegisterLengths() {
  for (const Sound& s : All()) platform::audio::AudioClip::Register(s.path, s.Length());
}

}  // namespace app
