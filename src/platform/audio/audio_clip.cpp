/*
 * Turns a resource path into a clip whose length is known. Load tries a WAV file first and reads
 * its header with ParseWav, then a compressed file measured by the probe, then the table of
 * registered lengths. The table, the set of paths already warned about and the probe share one
 * mutex. A clip made by Create skips all of this and has an empty path.
 */
#include "platform/audio/audio_clip.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "platform/engine/resources.h"

namespace platform::audio {

namespace {

std::mutex g_mutex;
// The transparent comparison lets Load and Unregister look up a string_view without building a
// string.
std::map<std::string, float, std::less<>> g_registered;
std::set<std::string, std::less<>> g_missed;
AudioClip::LengthProbe g_probe;

// Reads little-endian and checks no bounds: the caller must know that four bytes exist at the
// offset. The top byte is widened before the shift, since 0x80 << 24 does not fit a signed int.
std::uint32_t U32(std::span<const std::uint8_t> b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16(std::span<const std::uint8_t> b, size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
bool Tag(std::span<const std::uint8_t> b, size_t at, const char* tag) {
  return b[at] == tag[0] && b[at + 1] == tag[1] && b[at + 2] == tag[2] && b[at + 3] == tag[3];
}

// Both "Sounds/Click" and "Sounds/Click.wav" give "Click"; no other extension is removed.
std::string NameOf(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.ends_with(".wav")) name.remove_suffix(4);
  return std::string(name);
}

}  // namespace

std::optional<WavInfo> ParseWav(std::span<const std::uint8_t> b) {
  // The size check must come first, because Tag reads up to byte 11. The overall size at byte 4 is
  // not looked at.
  if (b.size() < 12 || !Tag(b, 0, "RIFF") || !Tag(b, 8, "WAVE")) return std::nullopt;
  std::optional<WavInfo> fmt;
  int block_align = 0;
  size_t at = 12;
  // Each chunk begins with a four-byte tag and a four-byte size, so fewer than 8 bytes left means
  // there is no further chunk.
  while (at + 8 <= b.size()) {
    std::uint32_t size = U32(b, at + 4);
    size_t body = at + 8;
    if (Tag(b, at, "fmt ")) {
      if (size < 16 || body + 16 > b.size()) return std::nullopt;
      std::uint16_t format = U16(b, body);
      if (format != 1 && format != 3 && format != 0xFFFE) return std::nullopt;  // PCM, float, extensible
      WavInfo w;
      w.channels = U16(b, body + 2);
      w.frequency = static_cast<int>(U32(b, body + 4));
      block_align = U16(b, body + 12);
      w.bitsPerSample = U16(b, body + 14);
      if (w.channels <= 0 || w.frequency <= 0 || block_align <= 0) return std::nullopt;
      fmt = w;
    } else if (Tag(b, at, "data")) {
      // The byte count can't be turned into samples without the block size, so the format chunk
      // has to come before the data.
      if (!fmt) return std::nullopt;
      // A streamed file may give a data size past the end: count what is there.
      std::uint64_t avail = b.size() - body;
      std::uint64_t data = std::min<std::uint64_t>(size, avail);
      // One block holds a sample for each channel, and a partial block at the end is dropped. At
      // 44100 Hz with 4-byte blocks, 176400 bytes give 44100 samples and a length of 1 second.
      fmt->samples = static_cast<std::int64_t>(data / static_cast<std::uint64_t>(block_align));
      fmt->length = static_cast<float>(static_cast<double>(fmt->samples) / fmt->frequency);
      return fmt;
    }
    // Chunks are padded to an even size: a body at 20 with size 5 is followed by a chunk at 26.
    // The sum is 64-bit so that a huge size can't wrap around and send the loop backwards.
    std::uint64_t next = static_cast<std::uint64_t>(body) + size + (size & 1);
    if (next > b.size()) break;
    at = static_cast<size_t>(next);
  }
  return std::nullopt;
}

// A length that is negative, infinite or not a number becomes 0. The sample count is computed from
// the corrected length and frequency, so those members must stay declared before samples_.
AudioClip::AudioClip(std::string name, std::string path, float length, int frequency, int channels,
                     bool from_file)
    : name_(std::move(name)),
      path_(std::move(path)),
      length_(std::isfinite(length) && length > 0 ? length : 0),
      frequency_(frequency > 0 ? frequency : 44100),
      channels_(channels > 0 ? channels : 1),
      samples_(static_cast<std::int64_t>(std::llround(static_cast<double>(length_) * frequency_))),
      from_file_(from_file) {}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view path) {
  std::string file = std::string(path);
  if (!file.ends_with(".wav")) file += ".wav";
  if (!path.empty()) {
    // A WAV that is missing or can't be parsed does not end the search; the steps below still run.
    if (auto bytes = engine::Resources::LoadBytes(file)) {
      if (auto wav = ParseWav(*bytes)) {
        auto clip = std::make_shared<AudioClip>(NameOf(path), std::string(path), wav->length, wav->frequency,
                                                wav->channels, true);
        // The constructor derived the count from a rounded float length; the exact count from the
        // file replaces it.
        clip->samples_ = wav->samples;
        return clip;
      }
      spdlog::warn("Sound file '{}' is not a WAV file that can be read; using its registered length.", file);
    }
  }
  // A compressed file: the probe's length, else the registered one, else a second.
  for (const char* ext : {".ogg", ".mp3"}) {
    // A path that already names a .wav file has no compressed variant to look for.
    if (path.empty() || path.ends_with(".wav")) break;
    auto file = engine::Resources::Resolve(std::string(path) + ext);
    if (!file) continue;
    std::optional<float> length;
    LengthProbe probe;
    {
      // The probe is copied out and called without the lock, so a slow probe doesn't block other
      // threads and one that calls Register doesn't deadlock.
      std::lock_guard lock(g_mutex);
      probe = g_probe;
    }
    if (probe) length = probe(*file);
    std::lock_guard lock(g_mutex);
    if (!length)
      if (auto it = g_registered.find(path); it != g_registered.end()) length = it->second;
    if (!length) {
      // The insert succeeds only the first time, which limits the warning to one per path.
      if (g_missed.insert(std::string(path)).second)
        spdlog::warn("The length of sound '{}' is not known; taken as 1 s.",
                     std::string(path.substr(0, 200)));
      length = 1.0f;
    }
    return std::make_shared<AudioClip>(NameOf(path), std::string(path), *length, 44100, 1, true);
  }
  std::lock_guard lock(g_mutex);
  // A registered length of 0 still gives a clip, not nullptr.
  if (auto it = g_registered.find(path); it != g_registered.end())
    return std::make_shared<AudioClip>(NameOf(path), std::string(path), it->second, 44100, 1, false);
  if (g_missed.insert(std::string(path)).second)
    spdlog::warn("Sound '{}' was not found; it plays nothing.", std::string(path.substr(0, 200)));
  return nullptr;
}

void AudioClip::Register(std::string path, float length_seconds) {
  std::lock_guard lock(g_mutex);
  // Forgetting the miss lets the warning appear again if the path is unregistered later. It must
  // come before the path is moved from.
  g_missed.erase(path);
  g_registered[std::move(path)] = std::isfinite(length_seconds) && length_seconds > 0 ? length_seconds : 0;
}

void AudioClip::Unregister(std::string_view path) {
  std::lock_guard lock(g_mutex);
  if (auto it = g_registered.find(path); it != g_registered.end()) g_registered.erase(it);
}

void AudioClip::ResetRegistry() {
  std::lock_guard lock(g_mutex);
  g_registered.clear();
  g_missed.clear();
}

void AudioClip::SetLengthProbe(LengthProbe probe) {
  std::lock_guard lock(g_mutex);
  g_probe = std::move(probe);
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, float length_seconds, int frequency,
                                             int channels) {
  return std::make_shared<AudioClip>(std::move(name), std::string(), length_seconds, frequency, channels,
                                     false);
}

}  // namespace platform::audio
