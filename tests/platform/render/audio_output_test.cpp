// The mixer output on SDL's "dummy" device (no sound card needed) and the fallback to the
// recording null backend when no device opens.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "platform/render/audio_output.h"
#include "platform/tasks/clock.h"
#include "support/test_support.h"

namespace platform::render {
namespace {

// A mono 16-bit WAV of `frames` silent samples at 22050 Hz.
std::string Wav(std::uint32_t frames) {
  std::string w;
  // WAV numbers are little-endian, so the low byte goes first: 22050 is 0x5622 and is written as
  // 22 56 00 00.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](std::uint16_t v) {
    w.push_back(static_cast<char>(v & 0xff));
    w.push_back(static_cast<char>(v >> 8));
  };
  w += "RIFF";
  // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence 36 plus the data. For
  // 22050 frames that is 36 + 44100 = 44136.
  u32(36 + frames * 2);
  w += "WAVEfmt ";
  u32(16);
  // PCM, one channel, the sample rate, then bytes per second (22050 * 2 = 44100), bytes per frame
  // and bits per sample. These must agree with each other if the rate or width is changed.
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  w += "data";
  u32(frames * 2);
  w.append(frames * 2, '\0');
  return w;
}

// Each test starts from default global audio state, a hand-driven clock and a temporary resource
// root holding one chime of exactly one second.
class AudioOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    Clock::SetDefault(clock_);
    audio::AudioListener::ResetToDefaults();
    audio::AudioClip::ResetRegistry();
    testing_support::WriteFile(res_.path() / "Sounds" / "Chime.wav", Wav(22050));
    engine::Resources::SetRoot(res_.path());
  }
  // The engine goes first, while the backend, clip registry and clock it ran with are still
  // installed. The globals are then put back for the next test.
  void TearDown() override {
    engine_.reset();
    audio::AudioBackend::SetCurrent(nullptr);
    audio::AudioClip::ResetRegistry();
    audio::AudioListener::ResetToDefaults();
    engine::Resources::SetRoot({});
    Clock::SetDefault(nullptr);
  }
  // Moves the clock and the engine by the same step, so the two never disagree about the time.
  void Frame(double dt) {
    clock_->AdvanceSeconds(dt);
    engine_->Tick(dt);
  }

  testing_support::TempDir res_;
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(AudioOutput, PlaysFilesAndSilentStandInsWithTheModelsVolume) {
  auto backend = MixerAudioBackend::Open({"dummy"});
  ASSERT_TRUE(backend) << "the dummy audio driver should always open";
  audio::AudioBackend::SetCurrent(backend);
  engine_ = std::make_unique<engine::Engine>();
  auto* host = engine::GameObject::Create("Sound");
  host->AddComponent<audio::AudioListener>();
  auto* source = host->AddComponent<audio::AudioSource>();

  // A clip with a file under resources/ and one the code only gave a length.
  audio::AudioClip::Register("Sounds/Missing", 3.0f);
  source->SetClip(audio::AudioClip::Load("Sounds/Chime"));
  source->SetLoop(true);
  source->Play();
  source->PlayOneShot(audio::AudioClip::Load("Sounds/Missing"), 0.5f);
  Frame(0.1);

  auto records = backend->Recorder().Records();
  // Stops the test before the indexing below if a start was not recorded. Records follow start
  // order: the chime first, then the one-shot.
  ASSERT_EQ(records.size(), 2u);
  int chime = records[0].start.voice, missing = records[1].start.voice;
  EXPECT_TRUE(backend->Sounding(chime));
  EXPECT_TRUE(backend->Sounding(missing));
  EXPECT_TRUE(backend->LoadedFromFile("Sounds/Chime"));
  EXPECT_FALSE(backend->LoadedFromFile("Sounds/Missing"));

  // The master volume reaches the channel; stopping frees it.
  audio::AudioListener::SetVolume(0.0f);
  Frame(0.1);
  EXPECT_FLOAT_EQ(backend->Recorder().Records()[0].volume, 0.0f);
  // About 0.2 s of the 3 s one-shot has passed, so its channel is freed by Stop() and not by
  // reaching its end.
  source->Stop();
  Frame(0.1);
  EXPECT_FALSE(backend->Sounding(chime));
  EXPECT_EQ(backend->ChannelOf(missing), -1);
}

TEST_F(AudioOutput, NoDeviceFallsBackToTheRecordingNullBackend) {
  auto installed = InstallAudioOutput({"no-such-driver"});
  ASSERT_TRUE(installed);
  EXPECT_NE(dynamic_cast<audio::NullAudioBackend*>(installed.get()), nullptr);
  // The returned backend must be the very object made current, not a second one.
  EXPECT_EQ(audio::AudioBackend::Current(), installed);
}

}  // namespace
}  // namespace platform::render
