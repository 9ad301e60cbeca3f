// Decoding a full 16 KiB brush memory into offline sessions, per offline mode.
//
// Each image fills all 128 pages: block records of 16 bytes (modes 2, 5, 6) or mode-3
// records of one (dynamics, side) pair per second, over a few boot cycles. Counter
// budget_ns: the decoding runs once per download on a worker task while the player waits;
// 100 ms keeps it out of sight.

#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "device/protocol/ov_memory_image_builder.h"
#include "device/protocol/ov_offline_session.h"

namespace {

using Ondavi::MemoryImageBuilder;

MemoryImageBuilder::Bytes FullImage(int mode) {
  MemoryImageBuilder b;
  std::uint32_t t = 1000;
  for (std::uint8_t cycle = 1; cycle <= 4; ++cycle) {
    b.BeginCycle(cycle, 5000u * cycle);
    // About a quarter of the memory per cycle (32 pages of 120 payload bytes).
    for (int used = 0; used < 32 * 120;) {
      MemoryImageBuilder::Bytes record;
      const MemoryImageBuilder::SideTicks sides = {400, 300, 200, 100};
      switch (mode) {
        case 2: record = MemoryImageBuilder::Mode2Record(t, t + 120, sides); break;
        case 5: record = MemoryImageBuilder::Mode5Record(t, t + 120, sides, 0x123); break;
        case 6: record = MemoryImageBuilder::Mode6Record(t, t + 120, sides, {3, 2, 1, 0}); break;
        default: {
          std::vector<std::pair<std::uint8_t, std::uint8_t>> seconds;
          for (int s = 0; s < 120; ++s) seconds.emplace_back(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s % 5));
          record = MemoryImageBuilder::Mode3Record(t, seconds);
        }
      }
      b.AddRecord(record);
      used += static_cast<int>(record.size());
      t += 200;
    }
  }
  return b.Build();
}

void BM_DecodeMemory(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const auto image = FullImage(mode);
  std::size_t sessions = 0;
  for (auto _ : state) {
    auto decoded = Ondavi::OfflineSessionDecoder::GetSessions(image, static_cast<std::uint8_t>(mode), 0);
    sessions = decoded.size();
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
  state.counters["sessions"] = static_cast<double>(sessions);
  state.counters["budget_ns"] = 100e6;
}

}  // namespace

BENCHMARK(BM_DecodeMemory)->ArgName("mode")->Arg(2)->Arg(3)->Arg(5)->Arg(6)->Unit(benchmark::kMicrosecond);
