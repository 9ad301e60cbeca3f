/*
 * Holds the process-wide backend and implements the null one, which plays nothing and keeps a
 * timed record of each voice. A start appends a record, and later calls find it by voice id and
 * change it only while it has not stopped. The records and the pause start times are two parallel
 * vectors under one mutex, so they must grow and shrink together.
 */
#include "platform/audio/audio_backend.h"

#include <algorithm>

#include "platform/engine/engine.h"

namespace platform::audio {

namespace {
std::mutex g_mutex;
std::shared_ptr<AudioBackend> g_backend;
}  // namespace

std::shared_ptr<AudioBackend> AudioBackend::Current() {
  std::lock_guard lock(g_mutex);
  if (!g_backend) g_backend = std::make_shared<NullAudioBackend>();
  return g_backend;
}

void AudioBackend::SetCurrent(std::shared_ptr<AudioBackend> backend) {
  std::lock_guard lock(g_mutex);
  // A null is replaced at once, so the old backend is released here unless a voice still holds it.
  g_backend = backend ? std::move(backend) : std::make_shared<NullAudioBackend>();
}

double NullAudioBackend::Now() { return engine::Time::UnscaledTime(); }

// A voice started at 10, paused for 2 seconds and stopped at 15 has played 3, whatever now is. The
// result is never below 0.
double NullAudioBackend::Record::PlayedFor(double now) const {
  double end = stoppedAt >= 0 ? stoppedAt : now;
  return std::max(0.0, end - startedAt - pausedFor);
}

void NullAudioBackend::Start(const VoiceStart& voice) {
  std::lock_guard lock(mutex_);
  Record r;
  r.start = voice;
  r.startedAt = Now();
  r.volume = voice.volume;
  r.volumes.push_back(voice.volume);
  records_.push_back(std::move(r));
  // Keeps one entry per record at the same index; the 0 is a filler until the first pause.
  pause_since_.push_back(0);
}

void NullAudioBackend::Stop(int voice, StopReason reason) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    // Stopped records stay in the list, so a second stop must not overwrite the first time and
    // reason.
    if (r.start.voice != voice || !r.Playing()) continue;
    double now = Now();
    // Closes a pause that is still open: paused at 12 and stopped at 15 adds 3 seconds.
    if (r.paused) r.pausedFor += now - pause_since_[i];
    r.paused = false;
    r.stoppedAt = now;
    r.reason = reason;
  }
}

void NullAudioBackend::SetPaused(int voice, bool paused) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    // A repeated pause would move the start of the pause and lose the time before it; a repeated
    // resume would add the same pause twice.
    if (r.start.voice != voice || !r.Playing() || r.paused == paused) continue;
    double now = Now();
    if (paused)
      pause_since_[i] = now;
    else
      r.pausedFor += now - pause_since_[i];
    r.paused = paused;
  }
}

void NullAudioBackend::SetVolume(int voice, float effective_volume) {
  std::lock_guard lock(mutex_);
  for (Record& r : records_) {
    if (r.start.voice != voice || !r.Playing()) continue;
    r.volume = effective_volume;
    r.volumes.push_back(effective_volume);
  }
}

// The position is ignored; only the number of seeks is kept.
void NullAudioBackend::Seek(int voice, float) {
  std::lock_guard lock(mutex_);
  for (Record& r : records_)
    if (r.start.voice == voice && r.Playing()) ++r.seeks;
}

std::vector<NullAudioBackend::Record> NullAudioBackend::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<NullAudioBackend::Record> NullAudioBackend::RecordsOf(const std::string& clip) const {
  std::lock_guard lock(mutex_);
  std::vector<Record> out;
  for (const Record& r : records_)
    if (r.start.clip == clip) out.push_back(r);
  return out;
}

std::vector<NullAudioBackend::Record> NullAudioBackend::Playing() const {
  std::lock_guard lock(mutex_);
  std::vector<Record> out;
  for (const Record& r : records_)
    if (r.Playing()) out.push_back(r);
  return out;
}

void NullAudioBackend::Clear() {
  std::lock_guard lock(mutex_);
  // A voice still playing loses its record here, and later calls for its id then find nothing to
  // change.
  records_.clear();
  pause_since_.clear();
}

}  // namespace platform::audio
