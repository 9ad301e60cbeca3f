// One sensor packet through the sensing objects of a brush (acceleration, direction
// clustering, pressure detection, speed), per model, against the model's packet interval.
//
// The packets are the virtual brush's stream of the default two-minute session, so the
// detector sees sides, speeds and pressure as a brushing would give them. Counter budget_ns
// is the packet interval (50 ms at 20 packets a second); time / budget is the share of the
// interval one brush's sensing takes.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_util.h"
#include "fuzz/sensing_device.h"
#include "sim/brush/brush_factory.h"
#include "sim/brush/brush_model.h"

namespace {

using Ondavi::DeviceModel;

void BM_SensorPacket(benchmark::State& state) {
  const auto model = static_cast<DeviceModel>(state.range(0));
  auto clock = std::make_shared<platform::ManualClock>();
  auto brush = sim::MakeBrush(model, "", clock);
  const sim::StreamFormat format = brush->Format();
  const sim::BrushModelProfile& profile = sim::ProfileOf(model);

  // Two minutes of packets, replayed in a loop.
  const std::size_t count = static_cast<std::size_t>(format.sample_rate * 120);
  std::vector<std::vector<std::uint8_t>> packets;
  packets.reserve(count);
  for (std::size_t i = 0; i < count; ++i) packets.push_back(brush->PacketAt(i));

  sensingchain::PacketDevice device;
  device.electric = profile.has_motor;
  device.adults = profile.adult;
  device.platform3 = format.platform3;
  device.sampleRate = static_cast<int>(format.sample_rate);
  // Unloaded current, loaded current, unloaded voltage, loaded voltage: a valid record (the
  // adult brushes draw less current under load), so that the pressure detector runs.
  const std::vector<std::uint8_t> calibration =
      profile.adult ? std::vector<std::uint8_t>{95, 40, 150, 141} : std::vector<std::uint8_t>{30, 80, 160, 150};
  device.calibration = Ondavi::CalibrationData(calibration, profile.adult, "00000001");
  sensingchain::Chain chain(device);

  for (const auto& p : packets) chain.Process(p);  // settles the filters and sizes the ring
  if (profile.has_motor && !device.calibration->IsValid) {
    state.SkipWithError("calibration not valid: the pressure detector would not run");
    return;
  }

  std::size_t i = 0;
  for (auto _ : state) {
    chain.Process(packets[i]);
    benchmark::DoNotOptimize(chain.cluster);
    benchmark::DoNotOptimize(chain.pressure.BrushingPressure);
    if (++i == packets.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["budget_ns"] = 1e9 / format.sample_rate;
  state.counters["pressure_on"] = chain.pressure.IsEnabled() && profile.has_motor ? 1 : 0;
  state.SetLabel(Ondavi::EnumName(model) + " " + std::to_string(static_cast<int>(format.sample_rate)) + " Hz");
}

}  // namespace

BENCHMARK(BM_SensorPacket)
    ->ArgName("model")
    ->DenseRange(static_cast<int>(DeviceModel::Gen2015), static_cast<int>(DeviceModel::OrbitPro));
