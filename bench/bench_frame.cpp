// One frame of the running layer with player 1's brush at Ready and streaming: the radio's
// events of one 60 Hz frame delivered (the sensor packets through the model handler and the
// sensing objects on the main thread) and the engine frame ticked (OVCore's pump, OVInput's
// per-frame work), in real CPU time per frame against the 16.7 ms frame budget. Virtual time
// moves one frame per iteration, so the brush sends its packets at the model's rate.
//
// Arguments: model; gameplay (1: OVInput.InGameplay on, statistics and recordings running).
// Counters: budget_ns, the frame; radio_us and tick_us split the frame into the delivery
// and the engine tick; packets, the sensor packets per frame.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_layer_env.h"
#include "sim/brush/api_responder.h"

namespace {

using namespace benchroad;
using Ondavi::ConnectionState;
using Ondavi::DeviceModel;

constexpr double kFrame = 1.0 / 60.0;

void BM_Frame(benchmark::State& state) {
  const auto model = static_cast<DeviceModel>(state.range(0));
  const bool gameplay = state.range(1) != 0;
  LayerEnv env(LinkSetting{30, 23});
  auto brush = env.AddBrush(model);
  std::shared_ptr<sim::ApiResponder> api;
  if (brush->HasApiService()) api = sim::ApiResponder::Attach(brush, env.clock);
  auto* input = env.Start();
  if (!input || !env.RunUntil([&] { return input->GetConnectionState(1) == ConnectionState::Ready; }, 120)) {
    state.SkipWithError("brush not Ready");
    return;
  }
  if (gameplay) input->SetInGameplay(true);
  // Settles the filters, the statistics and whatever the first seconds at Ready start.
  for (int i = 0; i < 300; ++i) env.Frame(kFrame);
  if (!brush->IsStreaming()) {
    state.SkipWithError("brush not streaming");
    return;
  }

  using Steady = std::chrono::steady_clock;
  Steady::duration radio{}, tick{};
  const int packetsBefore = brush->PacketsSent();
  for (auto _ : state) {
    const auto t0 = Steady::now();
    env.central->Advance(platform::Seconds(kFrame));
    const auto t1 = Steady::now();
    env.engine->Tick(kFrame);
    radio += t1 - t0;
    tick += Steady::now() - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["budget_ns"] = kFrame * 1e9;
  state.counters["radio_us"] = benchutil::Nanos(radio) / 1e3 / n;
  state.counters["tick_us"] = benchutil::Nanos(tick) / 1e3 / n;
  state.counters["packets"] = (brush->PacketsSent() - packetsBefore) / n;
  if (gameplay) input->SetInGameplay(false);
  state.SetLabel(Ondavi::EnumName(model) + (gameplay ? ", in gameplay" : ", at Ready"));
}

}  // namespace

BENCHMARK(BM_Frame)
    ->ArgNames({"model", "gameplay"})
    ->ArgsProduct({{static_cast<int>(DeviceModel::Gen2017), static_cast<int>(DeviceModel::Pulsar),
                    static_cast<int>(DeviceModel::OrbitPro)},
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);
