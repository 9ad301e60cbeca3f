// Flashing one image through each bootloader protocol over the virtual link, in virtual time:
// the real OVServiceBootloader (LoadFirmwareFor on a worker task, as the update worker runs
// it) against the virtual bootloader of the brush's family, from a brush already linked in
// its bootloader to the return of the sequence.
//
// Counters: virtual_ms is the virtual time the sequence took; limit_ms the link model's
// minimum for the same requests (replayed with the same exchanges) plus the pauses the
// protocol prescribes (request-numbered: 50 ms after every block part, then the next
// connection event); link_ratio = virtual_ms / limit_ms. gaps_ms is what the sequence lost
// between an answer and its next request; the label names the request before which the
// longest such gap lay.
//
// Arguments: protocol (0 serial, 1 opcode, 2 request-numbered), connection interval in ms,
// the largest MTU the brush grants.

#include <benchmark/benchmark.h>

#include <array>

#include "bench_link_env.h"
#include "device/firmware/ov_bootloader_nordic.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_service_bootloader.h"
#include "device/link/ov_device_info.h"
#include "sim/brush/bootloader_common.h"

namespace {

using namespace benchroad;
using Ondavi::DeviceModel;
using Ondavi::OVServiceBootloader;

struct Protocol {
  const char* name;
  DeviceModel model;
  int rows;  // rows (blocks) of the image
};
constexpr std::array<Protocol, 3> kProtocols = {{
    {"serial", DeviceModel::Gen2017, 24},          // 24 x 131 bytes
    {"opcode", DeviceModel::Pulsar, 24},           // 24 x 144 bytes
    {"requestNumbered", DeviceModel::OrbitPro, 2}  // 2 x 4112 bytes
}};

Bytes Payload(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i * 31 + i / 251 + 7) & 0xFF);
  return b;
}

void BM_Flash(benchmark::State& state) {
  const Protocol& p = kProtocols[static_cast<std::size_t>(state.range(0))];
  const LinkSetting link{static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
  LinkEnv env(link);
  if (!env.ok) {
    state.SkipWithError("no radio");
    return;
  }
  auto brush = env.AddBrush(p.model);
  auto bootloader = sim::AttachBootloader(brush, env.clock);
  const std::string modelNumber = brush->DeviceInfoText(sim::DeviceInfoField::ModelNumber);
  const std::string sw = brush->DeviceInfoText(sim::DeviceInfoField::SoftwareRevision);
  const Ondavi::FirmwareLayoutChoice choice = Ondavi::ChooseFirmwareLayout(sw);
  const Bytes payload = Payload(static_cast<std::size_t>(p.rows * choice.rowSize));
  const bool platform3 = Ondavi::DeviceInfo("", modelNumber, "", "").IsPlatform3();
  const Ondavi::OVFirmwareFile image(payload, choice.hwType);

  double virtualNs = 0;
  int mtu = 0;
  Replay replay;
  for (auto _ : state) {
    state.PauseTiming();
    bootloader->ExpectFirmware({"9.9.9", Ondavi::FirmwarePayloadChecksum(payload), payload.size()});
    brush->EnterBootloader();
    if (!env.Connect()) {
      state.SkipWithError("no link to the bootloader");
      return;
    }
    env.central->RunUntilIdle();  // the service discovery
    auto service = std::make_shared<OVServiceBootloader>(kAddress, platform3);
    env.recorder->Clear();
    state.ResumeTiming();

    std::atomic<int> result{-1};
    const bool returned = env.OnWorker(
        [&] { result = static_cast<int>(service->LoadFirmwareFor(modelNumber, sw, image)); }, &virtualNs);

    state.PauseTiming();
    if (!returned || result.load() != static_cast<int>(OVServiceBootloader::BootloaderErr::OK)) {
      state.SkipWithError("flashing failed");
      return;
    }
    if (bootloader->Image() != payload && bootloader->FlashedImage() != payload) {
      state.SkipWithError("image not received whole");
      return;
    }
    const bool requestNumbered = choice.protocol == Ondavi::BootloaderProtocol::RequestNumbered;
    replay = ReplayRequests(env.recorder->Requests(), link, env.central->Options().notifications_per_interval,
                            {}, [&](const Request& r) -> Clock::Duration {
                              const bool part =
                                  requestNumbered && r.kind == RequestKind::Write && r.data.size() >= 2 &&
                                  r.data[1] == static_cast<std::uint8_t>(
                                                   Ondavi::BootloaderInterfaceNordic::Opcode::WriteBlockPart);
                              return part ? Clock::Duration(Ondavi::BootloaderInterfaceNordic::BlockPartPause)
                                          : Clock::Duration{0};
                            });
    mtu = env.central->Mtu(kAddress);
    // The restart that ends the sequence; the brush is in its application afterwards.
    env.central->Advance(std::chrono::milliseconds(500));
    if (env.central->IsConnected(kAddress)) {
      env.central->DisconnectPeripheral(kAddress, {});
      env.RunUntil([&] { return !env.central->IsConnected(kAddress); });
    }
    state.ResumeTiming();
  }
  ReportLink(state, virtualNs, replay);
  const auto requests = env.recorder->Requests();
  state.counters["requests"] = static_cast<double>(requests.size());
  state.SetLabel(std::string(p.name) + ", " + std::to_string(p.rows) + " x " +
                 std::to_string(choice.rowSize) + " B, MTU " + std::to_string(mtu) + GapText(replay));
}

}  // namespace

BENCHMARK(BM_Flash)
    ->ArgNames({"protocol", "interval_ms", "mtu"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int protocol = 0; protocol < 3; ++protocol)
        b->Args({protocol, 15, 23})->Args({protocol, 30, 23})->Args({protocol, 15, 247});
    })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
