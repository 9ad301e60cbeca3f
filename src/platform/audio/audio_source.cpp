/*
 * Plays clips as timed voices and reports them to a backend. One AudioSystem per engine steps its
 * sources after LateUpdate; each source moves its main voice and its one-shots with Advance and
 * drops those that have ended. Begin, Advance and End are the path of a voice, and it keeps the
 * backend it began with until End. Listener volume and pause are process-wide values that voices
 * read on each step, so a change reaches the backend at the next step and not in the setter.
 */
#include "platform/audio/audio_source.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/engine/engine.h"

namespace platform::audio {

namespace {

std::atomic<float> g_volume{1.0f};
std::atomic<bool> g_pause{false};
// Shared by all sources, so a backend can tell voices apart by id alone.
std::atomic<int> g_next_voice{1};

// A value that is not finite becomes 0, so a bad volume silences instead of spreading through the
// products.
float Held01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The sources and listeners of one engine, stepped after LateUpdate.
class AudioSystem {
 public:
  AudioSystem() {
    engine_ = engine::Engine::Current();
    engine_->AddFrameHook(engine::FrameStage::AfterLateUpdate, [this] { Step(); });
  }
  // The frame hook captured this object's address, so a copy would not be stepped.
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  void Add(AudioSource* s) { sources_.emplace_back(s); }
  void Remove(AudioSource* s) {
    // Also clears out references whose object is already gone.
    std::erase_if(sources_, [s](auto& ref) { return !ref || ref.Get() == s; });
  }
  void ListenerOn(AudioListener* l) {
    // Removing the listener first keeps it in the list once, even if it is enabled again.
    std::erase_if(listeners_, [l](auto& ref) { return !ref || ref.Get() == l; });
    listeners_.emplace_back(l);
  }
  void ListenerOff(AudioListener* l) {
    std::erase_if(listeners_, [l](auto& ref) { return !ref || ref.Get() == l; });
  }
  bool Heard() const {
    return std::any_of(listeners_.begin(), listeners_.end(), [](auto& ref) {
      AudioListener* l = ref.Get();
      return l && l->IsActiveAndEnabled();
    });
  }

 private:
  void Step() {
    double dt = engine_->UnscaledDeltaTime();
    // Steps run over a copy, because a source added or removed meanwhile would change sources_
    // under the loop.
    auto snapshot = sources_;
    for (auto& ref : snapshot)
      if (AudioSource* s = ref.Get()) s->Step(dt);
    std::erase_if(sources_, [](auto& ref) { return !ref; });
  }

  engine::Engine* engine_;
  std::vector<engine::ObjectRef<AudioSource>> sources_;
  std::vector<engine::ObjectRef<AudioListener>> listeners_;
};

// Null without an engine; sources then don't register and their effective volume is 0.
AudioSystem* System() {
  engine::Engine* e = engine::Engine::Current();
  return e ? &e->Service<AudioSystem>() : nullptr;
}

}  // namespace

// ---- AudioListener --------------------------------------------------------------------

float AudioListener::Volume() { return g_volume.load(); }
void AudioListener::SetVolume(float volume) { g_volume.store(Held01(volume)); }
bool AudioListener::Pause() { return g_pause.load(); }
void AudioListener::SetPause(bool paused) { g_pause.store(paused); }
void AudioListener::ResetToDefaults() {
  g_volume.store(1.0f);
  g_pause.store(false);
}

void AudioListener::OnEnable() {
  if (AudioSystem* s = System()) s->ListenerOn(this);
}
void AudioListener::OnDisable() {
  if (AudioSystem* s = System()) s->ListenerOff(this);
}

// ---- AudioSource ----------------------------------------------------------------------

AudioSource::~AudioSource() = default;

void AudioSource::SetClip(AudioClipPtr clip) {
  // Setting the same clip again leaves it playing. A different one ends the main voice but not the
  // one-shots.
  if (clip == clip_) return;
  if (main_) {
    End(*main_, StopReason::Stopped);
    main_.reset();
  }
  clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) { volume_ = Held01(volume); }
void AudioSource::SetPitch(float pitch) {
  pitch_ = std::isfinite(pitch) ? std::clamp(pitch, 0.0f, 3.0f) : 1.0f;
}
void AudioSource::SetLoop(bool loop) {
  loop_ = loop;
  // The running voice has its own loop flag, read when it reaches its end, so a change takes
  // effect in mid-play.
  if (main_) main_->loop = loop;
}
void AudioSource::SetMinDistance(float d) { min_distance_ = std::isfinite(d) ? std::max(d, 0.0f) : 1.0f; }
void AudioSource::SetMaxDistance(float d) {
  max_distance_ = std::isfinite(d) ? std::max(d, min_distance_) : 500.0f;
}

float AudioSource::EffectiveVolume(const Voice& v) const {
  AudioSystem* sys = System();
  if (mute_ || !sys || !sys->Heard()) return 0.0f;
  // Listener 0.5, source 0.8 and one-shot scale 0.5 give 0.2. The scale has no upper limit, so the
  // product can exceed 1.
  return AudioListener::Volume() * volume_ * v.scale;
}

AudioSource::Voice AudioSource::Begin(const AudioClipPtr& clip, bool loop, bool one_shot, float scale,
                                      double at) {
  Voice v;
  v.id = g_next_voice.fetch_add(1);
  v.clip = clip;
  v.time = at;
  v.loop = loop;
  v.one_shot = one_shot;
  v.scale = scale;
  // Worked out before the start is reported, so the first Advance sends a volume only if something
  // changed since.
  v.volume = EffectiveVolume(v);
  v.backend = AudioBackend::Current();
  VoiceStart start;
  start.voice = v.id;
  start.clip = clip->Name();
  start.clipPath = clip->Path();
  start.clipLength = clip->Length();
  start.loop = loop;
  start.oneShot = one_shot;
  start.volume = v.volume;
  start.pitch = pitch_;
  start.position = static_cast<float>(at);
  start.source = gameObject() ? gameObject()->Name() : std::string();
  start.sourceId = InstanceId();
  v.backend->Start(start);
  // A voice begun during the listener pause is reported as started and then paused at once;
  // Advance releases it when the pause is lifted.
  if (AudioListener::Pause()) {
    v.held = true;
    v.backend->SetPaused(v.id, true);
  }
  return v;
}

void AudioSource::End(Voice& v, StopReason reason) {
  if (v.backend) v.backend->Stop(v.id, reason);
  // Without a backend a second End does nothing, and the voice no longer keeps the backend alive.
  v.backend.reset();
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    spdlog::warn("Can not play a disabled audio source ('{}').", Name());
    return;
  }
  // A restart reaches the backend as a stop and a start under a new id, not as a seek.
  if (main_) {
    End(*main_, StopReason::Stopped);
    main_.reset();
  }
  if (!clip_) return;
  main_ = Begin(clip_, loop_, false, 1.0f, 0);
}

void AudioSource::StopAll(StopReason reason) {
  if (main_) End(*main_, reason);
  main_.reset();
  for (Voice& v : shots_) End(v, reason);
  shots_.clear();
}

void AudioSource::Stop() { StopAll(StopReason::Stopped); }

void AudioSource::Pause() {
  auto hold = [](Voice& v) {
    if (v.paused) return;
    v.paused = true;
    // The backend counts as paused while either paused or held is set, so it is told only when the
    // other flag is clear. If the listener pause is lifted while the source is paused, the voice
    // stays silent until UnPause.
    if (!v.held && v.backend) v.backend->SetPaused(v.id, true);
  };
  if (main_) hold(*main_);
  for (Voice& v : shots_) hold(v);
}

void AudioSource::UnPause() {
  auto go_on = [](Voice& v) {
    if (!v.paused) return;
    v.paused = false;
    if (!v.held && v.backend) v.backend->SetPaused(v.id, false);
  };
  if (main_) go_on(*main_);
  for (Voice& v : shots_) go_on(v);
}

void AudioSource::PlayOneShot(const AudioClipPtr& clip, float volume_scale) {
  if (!clip) return;
  if (!IsActiveAndEnabled()) {
    spdlog::warn("Can not play a disabled audio source ('{}').", Name());
    return;
  }
  // A scale that is not finite counts as 1 and a negative one as 0.
  float scale = std::isfinite(volume_scale) ? std::max(volume_scale, 0.0f) : 1.0f;
  shots_.push_back(Begin(clip, false, true, scale, 0));
}

bool AudioSource::IsPlaying() const {
  // Only the source's own pause counts; a voice held by the listener pause is still reported as
  // playing.
  if (main_ && !main_->paused) return true;
  return std::any_of(shots_.begin(), shots_.end(), [](const Voice& v) { return !v.paused; });
}

float AudioSource::Time() const { return main_ ? static_cast<float>(main_->time) : 0.0f; }

void AudioSource::SetTime(float seconds) {
  if (!main_) return;
  float len = main_->clip->Length();
  // Seeking to the full length is allowed: at its next unpaused step the voice ends, or wraps if
  // it loops.
  main_->time = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, len) : 0.0f;
  if (main_->backend) main_->backend->Seek(main_->id, static_cast<float>(main_->time));
}

bool AudioSource::Advance(Voice& v, double dt) {
  // Pause and volume changes are passed on before the early return, so a paused voice stays up to
  // date too.
  bool hold = AudioListener::Pause();
  if (hold != v.held) {
    v.held = hold;
    if (!v.paused && v.backend) v.backend->SetPaused(v.id, hold);
  }
  float volume = EffectiveVolume(v);
  if (volume != v.volume) {
    v.volume = volume;
    if (v.backend) v.backend->SetVolume(v.id, volume);
  }
  if (v.paused || v.held) return true;
  // With dt 0.5 and pitch 2 the voice moves 1 second; at pitch 0 it stays in place.
  v.time += dt * pitch_;
  double len = v.clip->Length();
  if (v.time < len) return true;
  // The remainder keeps the overshoot: length 2 and time 2.5 go on at 0.5. A clip of length 0
  // can't wrap, so it ends even when looping.
  if (v.loop && len > 0) {
    v.time = std::fmod(v.time, len);
    return true;
  }
  End(v, StopReason::Ended);
  return false;
}

void AudioSource::Step(double dt) {
  if (main_ && !Advance(*main_, dt)) main_.reset();
  // The index moves on only when nothing was erased, since erasing shifts the next one-shot into
  // the same place.
  for (size_t i = 0; i < shots_.size();) {
    if (Advance(shots_[i], dt))
      ++i;
    else
      shots_.erase(shots_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void AudioSource::Awake() {
  if (AudioSystem* s = System()) {
    // The source stays on the list while disabled; it has no voices then, so its steps do nothing.
    s->Add(this);
    registered_ = true;
  }
}

void AudioSource::OnEnable() {
  if (play_on_awake_ && clip_) Play();
}

void AudioSource::OnDisable() { StopAll(StopReason::Stopped); }

void AudioSource::OnDestroy() {
  // After a disable there is nothing left to end, and the call has no effect.
  StopAll(StopReason::Stopped);
  if (registered_)
    if (AudioSystem* s = System()) s->Remove(this);
  registered_ = false;
}

}  // namespace platform::audio
