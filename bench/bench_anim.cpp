// The animation and audio model in one engine frame, and the phone culture's date texts.
//
//   BM_AnimFrame/<tweens>/<animators>   one engine tick with that many running tweens (float,
//                                       yoyo for ever), animators (a looping state with a
//                                       keyframe event, a transition checked every frame) and
//                                       16 looping audio sources; budget: 1 ms of the 16.7 ms
//                                       frame, so animation never takes the frame.
//   BM_DateRoundTrip/<culture>          a date-time written in the culture's general form and
//                                       read back, as the profile store does per date field;
//                                       budget 20 us.
// Counters: budget_ns.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"
#include "platform/ui/animator.h"
#include "platform/ui/culture.h"
#include "platform/ui/tween.h"

namespace {

using namespace platform::ui;
using platform::engine::Engine;
using platform::engine::GameObject;

class Receiver : public platform::engine::Behaviour {
 public:
  int calls = 0;

 protected:
  void Awake() override {
    RegisterMessage("Tick", [this](const platform::engine::Value&) { ++calls; });
  }
};

void BM_AnimFrame(benchmark::State& state) {
  auto clock = std::make_shared<platform::ManualClock>();
  platform::Clock::SetDefault(clock);
  platform::audio::AudioBackend::SetCurrent(std::make_shared<platform::audio::NullAudioBackend>());
  {
    Engine engine;
    std::vector<float> values(static_cast<size_t>(state.range(0)));
    for (float& v : values)
      Tweens::To([&v] { return v; }, [&v](float x) { v = x; }, 1.0f, 0.7f).SetLoops(-1, LoopType::Yoyo);

    AnimatorController c("BenchController");
    c.AddInt("Step").AddState("Loop", 0.5f, true).AddEvent("Loop", 0.25f, "Tick").AddState("Other", 1.0f);
    c.AddTransition("Loop", "Other").When("Step", AnimatorConditionMode::Greater, 100);
    AnimatorController::Register(std::move(c));
    for (int i = 0; i < state.range(1); ++i) {
      GameObject* g = GameObject::Create("animated");
      g->AddComponent<Receiver>();
      g->AddComponent<Animator>()->SetController("BenchController");
    }
    GameObject* host = GameObject::Create("sound");
    host->AddComponent<platform::audio::AudioListener>();
    auto clip = platform::audio::AudioClip::Create("loop", 2.0f);
    for (int i = 0; i < 16; ++i) {
      auto* s = host->AddComponent<platform::audio::AudioSource>();
      s->SetClip(clip);
      s->SetLoop(true);
      s->Play();
    }
    constexpr double kFrame = 1.0 / 60.0;
    for (auto _ : state) {
      clock->AdvanceSeconds(kFrame);
      engine.Tick(kFrame);
    }
    state.counters["budget_ns"] = 1e6;
  }
  AnimatorController::ClearRegistry();
  platform::audio::AudioBackend::SetCurrent(nullptr);
  platform::Clock::SetDefault(nullptr);
}
BENCHMARK(BM_AnimFrame)->Args({100, 20})->Args({1000, 200})->Unit(benchmark::kMicrosecond);

void BM_DateRoundTrip(benchmark::State& state) {
  const char* names[] = {"", "en-US", "de-DE", "ru-RU"};
  auto culture = CultureInfo::Get(names[state.range(0)]);
  DateTime d(2024, 3, 5, 14, 7, 9);
  for (auto _ : state) {
    auto back = DateTime::Parse(d.ToString("G", *culture), *culture);
    benchmark::DoNotOptimize(back);
  }
  state.SetLabel(culture->Name().empty() ? "invariant" : culture->Name());
  state.counters["budget_ns"] = 20e3;
}
BENCHMARK(BM_DateRoundTrip)->DenseRange(0, 3);

}  // namespace
