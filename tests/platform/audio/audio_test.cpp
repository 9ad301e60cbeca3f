/*
 * Runs audio sources against a backend that plays nothing and only records what was started, at
 * which volumes and why it ended. Time comes from a manual clock: each simulated frame moves the
 * clock and then ticks the engine, so lengths and pauses can be checked as exact sums of frames.
 * Further tests build WAV files in memory to check header parsing and the order in which a clip's
 * length is looked up.
 */
#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "platform/tasks/clock.h"
#include "support/test_support.h"

namespace {

using namespace platform::audio;
using platform::engine::Engine;
using platform::engine::GameObject;
using platform::engine::Resources;

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    // The clock and the backend are installed before the engine and its components exist, so those
    // start out on the test versions.
    platform::Clock::SetDefault(clock);
    backend = std::make_shared<NullAudioBackend>();
    AudioBackend::SetCurrent(backend);
    AudioListener::ResetToDefaults();
    AudioClip::ResetRegistry();
    engine = std::make_unique<Engine>();
    host = GameObject::Create("Sound");
    // A listener is needed for sound: without an enabled one the sources play at volume 0.
    host->AddComponent<AudioListener>();
    source = host->AddComponent<AudioSource>();
  }
  void TearDown() override {
    // The engine goes first, while the backend and the clock it was running with are still
    // installed.
    engine.reset();
    AudioBackend::SetCurrent(nullptr);
    AudioClip::ResetRegistry();
    AudioListener::ResetToDefaults();
    platform::Clock::SetDefault(nullptr);
  }
  void Frame(double dt) {
    // The clock moves before the tick, so the engine sees the time at the end of the frame. Both
    // get the same step and stay together.
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<NullAudioBackend> backend;
  std::unique_ptr<Engine> engine;
  GameObject* host = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(AudioTest, OneShotPlaysItsLengthAtTheEffectiveVolume) {
  // The clip lasts 0.25 s and the frames 0.1 s: it still plays at 0.2 s and is found ended at 0.3
  // s.
  AudioClip::Register("Sounds/Click", 0.25f);
  AudioClipPtr click = AudioClip::Load("Sounds/Click");
  ASSERT_TRUE(click);
  EXPECT_EQ(click->Name(), "Click");
  AudioListener::SetVolume(0.8f);
  source->SetVolume(0.5f);
  source->PlayOneShot(click, 0.5f);
  source->PlayOneShot(click);  // overlaps the first
  EXPECT_TRUE(source->IsPlaying());
  Frames(2, 0.1);
  EXPECT_TRUE(source->IsPlaying());
  Frame(0.1);  // 0.3 s: both ended
  EXPECT_FALSE(source->IsPlaying());

  auto shots = backend->RecordsOf("Click");
  ASSERT_EQ(shots.size(), 2u);
  for (const auto& r : shots) {
    EXPECT_TRUE(r.start.oneShot);
    EXPECT_FALSE(r.start.loop);
    EXPECT_EQ(r.start.source, "Sound");
    EXPECT_FALSE(r.Playing());
    EXPECT_EQ(r.reason, StopReason::Ended);
    EXPECT_NEAR(r.PlayedFor(0), 0.3, 1e-9);  // ended in the first frame past its length
  }
  // Master volume times source volume times the shot's own scale: 0.2 for the first, and 0.4 for
  // the second, whose scale defaults to 1.
  EXPECT_FLOAT_EQ(shots[0].start.volume, 0.8f * 0.5f * 0.5f);
  EXPECT_FLOAT_EQ(shots[1].start.volume, 0.8f * 0.5f);
}

TEST_F(AudioTest, LoopKeepsPlayingFollowsTheMasterVolumeAndStops) {
  source->SetClip(AudioClip::Create("Music", 1.0f));
  source->SetLoop(true);
  source->SetVolume(0.5f);
  source->Play();
  Frames(25, 0.1);  // 2.5 loops
  EXPECT_TRUE(source->IsPlaying());
  // 2.5 s into a 1 s loop leaves the position at 0.5 s.
  EXPECT_NEAR(source->Time(), 0.5f, 1e-4f);
  AudioListener::SetVolume(0);  // sound switched off: still playing, silent
  Frame(0.1);
  EXPECT_TRUE(source->IsPlaying());
  AudioListener::SetVolume(1);
  Frame(0.1);
  source->Stop();
  EXPECT_FALSE(source->IsPlaying());

  auto music = backend->RecordsOf("Music");
  // Going round the loop does not start a new record.
  ASSERT_EQ(music.size(), 1u);
  EXPECT_TRUE(music[0].start.loop);
  EXPECT_EQ(music[0].reason, StopReason::Stopped);
  // A volume is noted when it changes, not in each frame: the first 25 frames add up to one entry.
  EXPECT_THAT(music[0].volumes, ::testing::ElementsAre(0.5f, 0.0f, 0.5f));
  // 25 frames plus the silent one and the one after it, 0.1 s each. The silent frame counts as
  // played.
  EXPECT_NEAR(music[0].PlayedFor(0), 2.7, 1e-6);
}

TEST_F(AudioTest, NonLoopingClipEndsAfterItsLengthTimesPitchAndPlayRestarts) {
  source->SetClip(AudioClip::Create("Fanfare", 1.0f));
  source->SetPitch(2.0f);
  source->Play();
  Frames(4, 0.1);
  // Position runs at the pitch: 4 frames of 0.1 s at pitch 2 give 0.8 s.
  EXPECT_NEAR(source->Time(), 0.8f, 1e-4f);
  source->Play();  // from the start again
  EXPECT_FLOAT_EQ(source->Time(), 0);
  // Five frames at pitch 2 cover the full second of the clip, so it ends after half a second of
  // real time.
  Frames(5, 0.1);
  EXPECT_FALSE(source->IsPlaying());
  auto r = backend->RecordsOf("Fanfare");
  ASSERT_EQ(r.size(), 2u);
  // Playing again closes the running record as stopped and opens a second one.
  EXPECT_EQ(r[0].reason, StopReason::Stopped);
  EXPECT_EQ(r[1].reason, StopReason::Ended);
}

TEST_F(AudioTest, PauseHoldsTimeAndNothingIsHeardWithoutAListener) {
  source->SetClip(AudioClip::Create("Voice", 1.0f));
  source->Play();
  Frame(0.2);
  source->Pause();
  EXPECT_FALSE(source->IsPlaying());
  Frames(5, 0.2);
  // The five paused frames add nothing to the position.
  EXPECT_NEAR(source->Time(), 0.2f, 1e-5f);
  source->UnPause();
  Frame(0.2);
  EXPECT_NEAR(source->Time(), 0.4f, 1e-5f);

  AudioListener::SetPause(true);  // the whole app's sound held
  Frame(0.2);
  EXPECT_NEAR(source->Time(), 0.4f, 1e-5f);
  AudioListener::SetPause(false);

  host->GetComponent<AudioListener>()->SetEnabled(false);
  Frame(0.2);
  EXPECT_EQ(backend->Playing().at(0).volume, 0.0f);  // no ears: silent
  // One second from the source's own pause and 0.2 s from the listener's pause; both kinds add to
  // the same total.
  EXPECT_NEAR(backend->Playing().at(0).pausedFor, 1.2, 1e-6);

  host->SetActive(false);  // deactivation stops the source
  EXPECT_TRUE(backend->Playing().empty());
  source->Play();  // refused while inactive
  // Still the one record from the start of the test, so the refused Play left no trace in the
  // backend.
  EXPECT_EQ(backend->Records().size(), 1u);
}

TEST_F(AudioTest, PlayOnAwakeStartsTheClipWhenTheSourceIsEnabled) {
  source->SetClip(AudioClip::Create("Ambience", 5.0f));
  source->SetEnabled(false);
  // Giving a clip to a source that is already enabled does not start it; the start comes with the
  // switch from disabled to enabled.
  EXPECT_TRUE(backend->Records().empty());
  source->SetEnabled(true);
  EXPECT_TRUE(source->IsPlaying());
  source->SetPlayOnAwake(false);
  // Disabling stops the sound, and with the flag off the next enabling leaves it stopped.
  source->SetEnabled(false);
  source->SetEnabled(true);
  EXPECT_FALSE(source->IsPlaying());
}

// A minimal mono 16-bit WAV of `samples` samples at `rate`.
std::vector<std::uint8_t> Wav(std::uint32_t rate, std::uint32_t samples) {
  std::vector<std::uint8_t> b;
  auto u32 = [&](std::uint32_t v) {
    // WAV numbers are little-endian, so the lowest byte goes first.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  u32(36 + samples * 2);
  tag("WAVE");
  tag("LIST");  // a chunk to skip
  u32(3);
  for (std::uint8_t v : {1, 2, 3, 0}) b.push_back(v);  // odd size plus its pad byte
  tag("fmt ");
  u32(16);
  // Format 1 is plain PCM, and the next value is the single channel.
  u16(1);
  u16(1);
  u32(rate);
  // Bytes per second: one channel of two-byte samples.
  u32(rate * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(samples * 2);
  // Growing the vector fills it with zeros, so the samples are silence.
  b.resize(b.size() + samples * 2);
  return b;
}

TEST(WavTest, LengthFromTheHeaderAndBadFilesRefused) {
  // 4000 samples at 8000 per second make 0.5 s.
  auto good = Wav(8000, 4000);
  auto info = ParseWav(good);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->channels, 1);
  EXPECT_EQ(info->frequency, 8000);
  EXPECT_FLOAT_EQ(info->length, 0.5f);

  auto truncated = good;
  // Cutting 2000 bytes removes 1000 two-byte samples; the 3000 left last 0.375 s.
  truncated.resize(truncated.size() - 2000);  // a data size past the end counts what is there
  EXPECT_FLOAT_EQ(ParseWav(truncated)->length, 0.375f);

  std::vector<std::vector<std::uint8_t>> bad = {{}, {'R', 'I', 'F', 'F'}, std::vector<std::uint8_t>(64, 0)};
  auto no_fmt = good;
  // Offset 24 follows the 12-byte RIFF header and the 12-byte LIST chunk (tag, size, three bytes
  // and the pad).
  no_fmt[24] = 'j';  // "fmt " becomes "jmt "
  bad.push_back(no_fmt);
  auto huge_chunk = good;
  // Bytes 16 to 19 are the size of the LIST chunk. At the largest 32-bit value, adding it to a
  // 32-bit position would wrap around, so the parser must refuse the file rather than step past
  // its end.
  huge_chunk[16] = 0xff, huge_chunk[17] = 0xff, huge_chunk[18] = 0xff, huge_chunk[19] = 0xff;
  bad.push_back(huge_chunk);
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(ParseWav(bad[i])) << i;
}

TEST_F(AudioTest, ClipsFromResourceFilesAndMissingOnes) {
  testing_support::TempDir dir;
  auto wav = Wav(22050, 22050 * 2);
  testing_support::WriteFile(dir.path() / "Sounds" / "Pop.wav", std::string(wav.begin(), wav.end()));
  Resources::SetRoot(dir.path());
  // Registers a length that differs from the file's 2 s, so the checks can tell which source was
  // used.
  AudioClip::Register("Sounds/Pop", 9.0f);  // the file wins
  auto pop = AudioClip::Load("Sounds/Pop");
  ASSERT_TRUE(pop);
  EXPECT_TRUE(pop->FromFile());
  EXPECT_FLOAT_EQ(pop->Length(), 2.0f);
  EXPECT_EQ(pop->Name(), "Pop");
  EXPECT_EQ(pop->Frequency(), 22050);

  // Compressed files: the installed probe measures them; without one the registered length
  // or a second.
  testing_support::WriteFile(dir.path() / "Music" / "Theme.ogg", "not really ogg");
  EXPECT_FLOAT_EQ(AudioClip::Load("Music/Theme")->Length(), 1.0f);
  // The next Load must pick up the new length, so an earlier result for the same path may not be
  // reused. The probe below relies on the same.
  AudioClip::Register("Music/Theme", 30.0f);
  EXPECT_FLOAT_EQ(AudioClip::Load("Music/Theme")->Length(), 30.0f);
  AudioClip::SetLengthProbe([](const std::filesystem::path& file) -> std::optional<float> {
    return file.extension() == ".ogg" ? std::optional<float>(95.5f) : std::nullopt;
  });
  EXPECT_FLOAT_EQ(AudioClip::Load("Music/Theme")->Length(), 95.5f);
  // The probe is static and TearDown does not clear it, so it is removed here.
  AudioClip::SetLengthProbe({});

  EXPECT_EQ(AudioClip::Load("Sounds/Nothing"), nullptr);
  // A path that climbs out of the resource root yields no clip.
  EXPECT_EQ(AudioClip::Load("../outside"), nullptr);
  source->PlayOneShot(nullptr);
  source->SetClip(nullptr);
  source->Play();
  EXPECT_FALSE(source->IsPlaying());
  EXPECT_TRUE(backend->Records().empty());
  // The root is global too and points into a folder that goes away with this test.
  Resources::SetRoot({});
}

}  // namespace
