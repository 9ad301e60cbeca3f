/*
 * Plays the audio model's voices on SDL2_mixer channels and records each backend call first. Start
 * finds or makes the clip's sound in sounds_, and PlayFrom puts it on a free channel. The mixer
 * hands a channel out again once its sound has ended, so owner_ notes the voice that last took it,
 * and a voice may touch its channel only while its number still stands there. Voices stay in
 * voices_ until Stop, even when they are unheard.
 */
#include "platform/render/audio_output.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/engine/resources.h"

namespace platform::render {

namespace {

std::atomic<bool> g_open_failure_logged{false};
// Longest silent stand-in, so a bogus clip length cannot take all memory.
constexpr float kMaxSilentSeconds = 600;

// With SDL2_mixer's maximum of 128, a volume of 0.5 gives 64; values outside 0 to 1 are clamped.
int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

std::shared_ptr<MixerAudioBackend> MixerAudioBackend::Open(const AudioOutputOptions& options) {
  // The driver is picked when the audio subsystem starts, so the hint has to be set before that.
  if (!options.driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, options.driver.c_str());
  auto fail = [](const std::string& why) -> std::shared_ptr<MixerAudioBackend> {
    if (!g_open_failure_logged.exchange(true))
      spdlog::warn("Audio: no sound output ({}); sounds are recorded but not heard.", why);
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(SDL_GetError());
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  if (Mix_OpenAudio(options.frequency, AUDIO_S16SYS, options.channels, 1024) != 0) {
    // The text is copied first, since shutting the subsystem down may replace the error.
    std::string why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(why);
  }
  std::shared_ptr<MixerAudioBackend> b(new MixerAudioBackend());
  Uint16 format = 0;
  int freq = 0, ch = 0;
  // The opened device may differ from the request; byte offsets and silence lengths are computed
  // from what it reports.
  Mix_QuerySpec(&freq, &format, &ch);
  b->frequency_ = freq;
  b->format_ = format;
  b->channels_ = ch;
  int n = Mix_AllocateChannels(std::max(1, options.mixing_channels));
  b->owner_.assign(static_cast<size_t>(n), 0);
  return b;
}

MixerAudioBackend::~MixerAudioBackend() {
  // Playback stops before any samples are freed. Views go before the sounds whose samples they
  // point into, and the device closes last.
  Mix_HaltChannel(-1);
  for (auto& [id, v] : voices_) Release(v);
  for (auto& [key, s] : sounds_)
    if (s.chunk) Mix_FreeChunk(s.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Voices keep the returned pointer. It stays valid because a std::map does not move its entries
// and sounds_ loses none before the destructor.
const MixerAudioBackend::Sound* MixerAudioBackend::SoundFor(const audio::VoiceStart& v) {
  // A file is looked for once per clip path; the answer (a sound, or none) is kept.
  if (!v.clipPath.empty()) {
    auto it = sounds_.find(v.clipPath);
    if (it == sounds_.end()) {
      Sound s;
      for (const char* ext : {".wav", ".ogg", ".mp3"}) {
        auto file = engine::Resources::Resolve(v.clipPath + ext);
        if (!file) continue;
        s.chunk = Mix_LoadWAV(file->c_str());
        if (s.chunk) {
          s.from_file = true;
          break;
        }
        spdlog::warn("Audio: '{}' could not be read ({}); it plays silent.", file->string(), Mix_GetError());
      }
      it = sounds_.emplace(v.clipPath, std::move(s)).first;
    }
    if (it->second.chunk) return &it->second;
  }
  // Silence of the clip's length, shared by every clip of that length (in milliseconds).
  int frame = channels_ * static_cast<int>(SDL_AUDIO_BITSIZE(format_) / 8);
  // A length of 1.5 s gives the key "silent:1500". At 44100 Hz in 16-bit stereo, with 4 bytes per
  // frame, that is 66150 frames or 264600 bytes.
  long ms = std::lround(std::clamp(v.clipLength, 0.0f, kMaxSilentSeconds) * 1000.0f);
  std::string key = "silent:" + std::to_string(ms);
  auto it = sounds_.find(key);
  if (it == sounds_.end()) {
    it = sounds_.emplace(key, Sound{}).first;
    Sound& s = it->second;
    auto frames = static_cast<size_t>(ms) * static_cast<size_t>(frequency_) / 1000;
    // Mix_QuickLoad_RAW does not copy the samples, so they are stored in the map entry and must
    // stay unchanged as long as the chunk. One frame is allocated even for a clip of length 0.
    s.silence.assign(std::max<size_t>(1, frames) * static_cast<size_t>(frame), 0);
    s.chunk = Mix_QuickLoad_RAW(s.silence.data(), static_cast<Uint32>(frames * static_cast<size_t>(frame)));
  }
  return it->second.chunk ? &it->second : nullptr;
}

void MixerAudioBackend::Release(Voice& state) {
  if (state.view) {
    Mix_FreeChunk(state.view);
    state.view = nullptr;
  }
}

// Also restarts a voice that is already playing: its channel is halted before the view it may be
// reading is freed. Every early return leaves channel at -1, so the voice is known but unheard.
void MixerAudioBackend::PlayFrom(int voice, Voice& state, float position) {
  if (state.channel >= 0 && static_cast<size_t>(state.channel) < owner_.size() && owner_[state.channel] == voice)
    Mix_HaltChannel(state.channel);
  Release(state);
  state.channel = -1;
  if (!state.sound || !state.sound->chunk) return;
  Mix_Chunk* chunk = state.sound->chunk;
  int frame = channels_ * static_cast<int>(SDL_AUDIO_BITSIZE(format_) / 8);
  // Whole frames are counted before converting to bytes, so the cut never splits a frame: 0.5 s at
  // 44100 Hz with 4-byte frames is 88200 bytes. A looping voice ignores the position, as a view
  // would repeat only the tail.
  if (position > 0 && !state.loop) {
    auto offset = static_cast<Uint32>(std::lround(position * static_cast<float>(frequency_))) *
                  static_cast<Uint32>(frame);
    if (offset >= chunk->alen) return;  // already past the end
    state.view = Mix_QuickLoad_RAW(chunk->abuf + offset, chunk->alen - offset);
    chunk = state.view;
  }
  int ch = Mix_PlayChannel(-1, chunk, state.loop ? -1 : 0);
  if (ch < 0) return;  // every channel busy: this voice stays unheard
  if (static_cast<size_t>(ch) >= owner_.size()) owner_.resize(static_cast<size_t>(ch) + 1, 0);
  // Overwriting the number is what makes ChannelOf return -1 for the voice that had this channel
  // before.
  owner_[ch] = voice;
  state.channel = ch;
  Mix_Volume(ch, MixVolume(state.volume));
}

void MixerAudioBackend::Start(const audio::VoiceStart& v) {
  recorder_.Start(v);
  Voice& state = voices_[v.voice];
  state.sound = SoundFor(v);
  state.loop = v.loop;
  state.volume = v.volume;
  PlayFrom(v.voice, state, v.position);
}

void MixerAudioBackend::Stop(int voice, audio::StopReason reason) {
  recorder_.Stop(voice, reason);
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  int ch = it->second.channel;
  // A voice that ended long ago may have lost its channel to another one, which must not be cut
  // off.
  if (ch >= 0 && static_cast<size_t>(ch) < owner_.size() && owner_[ch] == voice) {
    Mix_HaltChannel(ch);
    owner_[ch] = 0;
  }
  Release(it->second);
  voices_.erase(it);
}

void MixerAudioBackend::SetPaused(int voice, bool paused) {
  recorder_.SetPaused(voice, paused);
  int ch = ChannelOf(voice);
  if (ch < 0) return;
  if (paused)
    Mix_Pause(ch);
  else
    Mix_Resume(ch);
}

void MixerAudioBackend::SetVolume(int voice, float effective_volume) {
  recorder_.SetVolume(voice, effective_volume);
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  // Kept even without a channel, because a later Seek starts playback with this volume.
  it->second.volume = effective_volume;
  if (int ch = ChannelOf(voice); ch >= 0) Mix_Volume(ch, MixVolume(effective_volume));
}

void MixerAudioBackend::Seek(int voice, float position) {
  recorder_.Seek(voice, position);
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  bool paused = it->second.channel >= 0 && Mix_Paused(it->second.channel);
  PlayFrom(voice, it->second, position);
  // PlayFrom starts the sound running, perhaps on another channel, so a pause must be set again.
  if (paused && it->second.channel >= 0) Mix_Pause(it->second.channel);
}

int MixerAudioBackend::ChannelOf(int voice) const {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return -1;
  int ch = it->second.channel;
  if (ch < 0 || static_cast<size_t>(ch) >= owner_.size() || owner_[ch] != voice) return -1;
  return ch;
}

// A paused voice still counts, since Mix_Playing does not look at pauses.
bool MixerAudioBackend::Sounding(int voice) const {
  int ch = ChannelOf(voice);
  return ch >= 0 && Mix_Playing(ch) != 0;
}

bool MixerAudioBackend::LoadedFromFile(const std::string& key) const {
  auto it = sounds_.find(key);
  return it != sounds_.end() && it->second.from_file;
}

std::shared_ptr<audio::AudioBackend> InstallAudioOutput(const AudioOutputOptions& options) {
  std::shared_ptr<audio::AudioBackend> b = MixerAudioBackend::Open(options);
  if (!b) b = std::make_shared<audio::NullAudioBackend>();
  audio::AudioBackend::SetCurrent(b);
  return b;
}

}  // namespace platform::render
