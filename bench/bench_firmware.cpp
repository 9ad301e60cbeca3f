// Parsing a firmware image (header checks, length, payload sum, payload copy) per layout, as
// the store does before every flash. Images carry a 256 KiB payload.
// Counter budget_ns: it runs on the flashing task before the first row goes out; 50 ms.

#include <benchmark/benchmark.h>

#include <array>

#include "bench_util.h"
#include "device/firmware/ov_firmware_image.h"

namespace {

struct Layout {
  const char* software;
  const char* model;
};
constexpr std::array<Layout, 3> kLayouts = {{{"2.5", "OV2016"}, {"8.6.17", "OndaviElectric"}, {"1.0", "OVAV3-1"}}};

void BM_ParseFirmware(benchmark::State& state) {
  const Layout& layout = kLayouts[static_cast<std::size_t>(state.range(0))];
  std::vector<std::uint8_t> payload(256 * 1024);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
  const auto image = Ondavi::FirmwareImageWriter::WriteFor(layout.software, layout.model, Ondavi::Version(9, 9, 9), payload);
  const std::string hw = layout.model, sw = layout.software;
  if (!Ondavi::OVFirmwareImage::ParseFirmware(hw, sw, image)) {
    state.SkipWithError("image not accepted");
    return;
  }
  for (auto _ : state) {
    auto parsed = Ondavi::OVFirmwareImage::ParseFirmware(hw, sw, image);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
  state.counters["budget_ns"] = 50e6;
  state.SetLabel(Ondavi::EnumName(Ondavi::ChooseFirmwareLayout(sw).layout));
}

}  // namespace

BENCHMARK(BM_ParseFirmware)->ArgName("layout")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
