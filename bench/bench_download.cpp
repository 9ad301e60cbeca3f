// Reading the full 16 KiB brush memory through the real OVServiceAPI and its APInterface
// (ReadAllMemory with forceAll, as the offline-data download runs it on its worker task),
// over the virtual link, in virtual time, fast (one read of the whole memory) and slow (page
// by page, 128 reads of 128 bytes).
//
// Counters: virtual_ms is the virtual time of the read; limit_ms the link model's minimum for
// the same read commands (each one confirmed write, its answer 20-byte notifications, 4 per
// connection event) plus the 50 ms pause the read prescribes after every memory read, up to
// the next connection event; link_ratio = virtual_ms / limit_ms; gaps_ms what the read lost
// between the last packet of one read and the next read command.
//
// Arguments: fast (1) or slow (0), connection interval in ms, MTU.

#include <benchmark/benchmark.h>

#include "bench_link_env.h"
#include "device/link/ov_device.h"
#include "device/link/ov_service_device_info.h"
#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_service_api.h"
#include "sim/brush/api_responder.h"

namespace {

using namespace benchroad;
using Ondavi::APInterface;
using Ondavi::OVServiceAPI;

// A brush with its command responder, linked, its Device Information read, the API service
// made and its notifications on.
struct ApiLink {
  explicit ApiLink(LinkEnv& env) {
    brush = env.AddBrush(Ondavi::DeviceModel::Pulsar);
    responder = sim::ApiResponder::Attach(brush, env.clock);
    if (!env.Connect()) return;
    if (env.Setting().mtu != 23) {
      bool granted = false;
      env.central->RequestMtu(kAddress, env.Setting().mtu, [&](const std::string&, int) { granted = true; });
      if (!env.RunUntil([&] { return granted; })) return;
    }
    auto info = std::make_shared<Ondavi::OVServiceDeviceInfo>(kAddress);
    std::atomic<bool> read{false};
    double ns = 0;
    env.OnWorker(
        [&] {
          info->ReadDeviceInfo([&](const std::string&, std::shared_ptr<Ondavi::DeviceInfo>) { read = true; });
        },
        &ns, 60);
    if (!env.RunUntil([&] { return read.load(); })) return;
    device = std::make_shared<Ondavi::OVDevice>();
    device->Address = kAddress;
    device->Services.Set(Ondavi::OVDevice::ServiceDeviceInfoKey, info);
    api = std::make_shared<OVServiceAPI>(kAddress, device);
    device->Services.Set(Ondavi::OVDevice::ServiceAPIKey, api);
    OVServiceAPI* raw = api.get();
    api->EnableNotifications({}, [raw](const std::string& a, const Ondavi::OVCharacteristicNotification& n) {
      raw->OnCharacteristicNotification(a, n);
    });
    ok = env.RunUntil([&] { return api->notificationsEnabled.load(); });
  }
  ~ApiLink() {
    if (device) device->Services.Clear();
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> responder;
  std::shared_ptr<Ondavi::OVDevice> device;
  std::shared_ptr<OVServiceAPI> api;
  bool ok = false;
};

// A memory read command: opcode, length (2 bytes, low first), start address.
int ReadLength(const Request& r) {
  if (r.kind != RequestKind::Write || r.data.size() != 5 || r.data[0] != APInterface::CmdReadMemory)
    return -1;
  return r.data[1] | r.data[2] << 8;
}

void BM_ReadAllMemory(benchmark::State& state) {
  const bool fast = state.range(0) != 0;
  const LinkSetting link{static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
  LinkEnv env(link);
  ApiLink brush(env);
  if (!env.ok || !brush.ok) {
    state.SkipWithError("no API link");
    return;
  }
  Bytes image(APInterface::OndaviMemorySize);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);

  double virtualNs = 0;
  Replay replay;
  std::size_t reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    brush.responder->LoadMemory(image);
    env.recorder->Clear();
    state.ResumeTiming();

    auto api = brush.api;
    APInterface::APIErr err = APInterface::APIErr::IsNotOk;
    const bool returned = env.OnWorker(
        [&] {
          APInterface::PacketHandlerAction action = [api](const APInterface::PacketHandler& handler) {
            api->SetNotificationCallback(handler);
          };
          err = api->ondaviAPI().ReadAllMemory(action, {}, fast, true);
          api->SetNotificationCallback({});
        },
        &virtualNs);

    state.PauseTiming();
    if (!returned || err != APInterface::APIErr::Ok || api->ondaviAPI().DeviceMemory() != image) {
      state.SkipWithError("memory not read whole");
      return;
    }
    const auto requests = env.recorder->Requests();
    reads = 0;
    for (const auto& r : requests) reads += ReadLength(r) >= 0;
    replay = ReplayRequests(
        requests, link, env.central->Options().notifications_per_interval,
        [](const Request& r) {
          const int len = ReadLength(r);
          return len > 0
                     ? (len + APInterface::MemoryPacketMaxPayload - 1) / APInterface::MemoryPacketMaxPayload
                     : 0;
        },
        [](const Request& r) {
          return ReadLength(r) >= 0 ? Clock::Duration(std::chrono::milliseconds(APInterface::ThreadWaitTime))
                                    : Clock::Duration{0};
        });
    state.ResumeTiming();
  }
  ReportLink(state, virtualNs, replay);
  state.counters["requests"] = static_cast<double>(reads);
  state.SetLabel(std::string(fast ? "fast" : "slow") + ", " + std::to_string(reads) + " reads, " +
                 std::to_string(APInterface::OndaviMemorySize / APInterface::MemoryPacketMaxPayload) +
                 " notifications" + GapText(replay));
}

}  // namespace

BENCHMARK(BM_ReadAllMemory)
    ->ArgNames({"fast", "interval_ms", "mtu"})
    ->Apply([](benchmark::internal::Benchmark* b) {
      for (int fast : {1, 0}) b->Args({fast, 15, 23})->Args({fast, 30, 23})->Args({fast, 15, 247});
    })
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
