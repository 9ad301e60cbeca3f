// From OVCore::Initialise to player 1's brush at Ready, per model, in virtual time: the
// radio brought up, the scan (which ends early once the brush has advertised twice), the
// connect, the Device Information reads, the notifications switched on, and on brushes with
// the API service the pre-ready task's exchanges. The whole device layer runs as the app
// installs it, on the virtual central with its default link (30 ms connection interval,
// MTU 23); an engine frame runs at every step of virtual time.
//
// The limit is the sum of the waits the road cannot avoid: the scan up to the brush's second
// advertisement (the first comes 5 ms into the scan, the next one advertising interval
// later), the link's connect latency and service discovery, and the requests the layer made
// replayed through the link model (one request at a time; a request and its answer take two
// connection intervals). Counters: virtual_ms / limit_ms = link_ratio; scan_ms, link_ms and
// setup_ms split the road at the connect call and at the first request (their limits:
// scan_limit_ms, link_limit_ms, and limit_ms minus both); gaps_ms is what the set-up lost
// between an answer and the next request, and the label names the request before which
// the longest gap lay.

#include <benchmark/benchmark.h>

#include "bench_layer_env.h"
#include "sim/brush/api_responder.h"

namespace {

using namespace benchroad;
using Ondavi::ConnectionState;
using Ondavi::DeviceModel;

int ScanModeFactor(platform::ble::ScanMode mode) {
  switch (mode) {
    case platform::ble::ScanMode::LowLatency:
      return 1;
    case platform::ble::ScanMode::Balanced:
      return 2;
    case platform::ble::ScanMode::LowPower:
      return 5;
    case platform::ble::ScanMode::Opportunistic:
      return 10;
  }
  return 1;
}

double Ms(Clock::Duration d) { return benchutil::Nanos(d) / 1e6; }

void BM_ConnectToReady(benchmark::State& state) {
  const auto model = static_cast<DeviceModel>(state.range(0));
  const LinkSetting link{30, 23};
  double virtualNs = -1, scanLimitNs = 0, linkLimitNs = 0;
  Replay replay;
  Clock::Duration beforeScan{}, scan{}, linking{}, setup{};
  for (auto _ : state) {
    state.PauseTiming();
    {
      LayerEnv env(link);
      auto brush = env.AddBrush(model);
      std::shared_ptr<sim::ApiResponder> api;
      if (brush->HasApiService()) api = sim::ApiResponder::Attach(brush, env.clock);
      state.ResumeTiming();

      const auto start = env.clock->Now();
      auto* input = env.Start();
      const bool ready =
          input && env.RunUntil([&] { return input->GetConnectionState(1) == ConnectionState::Ready; }, 120);
      const auto end = env.clock->Now();

      state.PauseTiming();
      if (!ready) {
        state.SkipWithError("brush not Ready");
        return;
      }
      // Best of the iterations: a worker thread that the machine schedules late (a loaded
      // machine) lets virtual time run on meanwhile, which only ever adds time.
      const double took = benchutil::Nanos(end - start);
      const auto requests = env.recorder->Requests();
      const auto scanStarted = env.recorder->ScanStarted();
      const auto connectCalled = env.recorder->ConnectCalled();
      if (!scanStarted || !connectCalled || requests.empty()) {
        state.SkipWithError("road not recorded");
        return;
      }
      if (virtualNs < 0 || took < virtualNs) {
        virtualNs = took;
        beforeScan = *scanStarted - start;
        scan = *connectCalled - *scanStarted;
        linking = requests.front().called - *connectCalled;
        setup = end - requests.front().called;
        const auto options = env.central->Options();
        scanLimitNs =
            benchutil::Nanos(std::chrono::milliseconds(5) +
                             brush->AdvertisingInterval() * ScanModeFactor(env.central->CurrentScanMode()));
        linkLimitNs = benchutil::Nanos(options.connect_latency +
                                       options.connection_interval * options.discovery_intervals);
        replay = ReplayRequests(requests, link, options.notifications_per_interval, {}, {});
        replay.limitNs += scanLimitNs + linkLimitNs;
      }
    }
    state.ResumeTiming();
  }
  ReportLink(state, virtualNs, replay);
  state.counters["before_scan_ms"] = Ms(beforeScan);
  state.counters["scan_ms"] = Ms(scan);
  state.counters["scan_limit_ms"] = scanLimitNs / 1e6;
  state.counters["link_ms"] = Ms(linking);
  state.counters["link_limit_ms"] = linkLimitNs / 1e6;
  state.counters["setup_ms"] = Ms(setup);
  state.SetLabel(Ondavi::EnumName(model) + GapText(replay));
}

}  // namespace

BENCHMARK(BM_ConnectToReady)
    ->ArgName("model")
    ->DenseRange(static_cast<int>(DeviceModel::Gen2015), static_cast<int>(DeviceModel::OrbitPro))
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
