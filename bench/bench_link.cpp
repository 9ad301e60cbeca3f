// The virtual link between the in-process central and a virtual brush, in virtual time:
// confirmed writes on the API characteristic, and a full 16 KiB memory read answered by the
// brush's API responder as 20-byte notifications.
//
// The benchmark time is what simulating costs on this machine. The counters say how the
// model behaves: virtual_ms is the virtual time the exchange took, limit_ms what the link
// allows at best (writes: one confirmed write per two connection intervals; notifications:
// N per connection interval, here 4), and link_ratio = virtual_ms / limit_ms (1.0: the link
// runs at its limit; more: time lost to scheduling).
//
// Arguments: connection interval in ms, MTU asked for (23 keeps the default).

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_util.h"
#include "device/protocol/ov_api_interface.h"
#include "platform/ble/virtual_ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "sim/brush/api_responder.h"
#include "sim/brush/brush_factory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kNotificationsPerInterval = 4;

// One central with one linked, subscribed Pulsar, on a manual clock.
struct Link {
  Link(int intervalMs, int mtu) {
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    platform::ble::VirtualLinkOptions options;
    options.connection_interval = std::chrono::milliseconds(intervalMs);
    options.notifications_per_interval = kNotificationsPerInterval;
    central = std::make_unique<platform::ble::VirtualBleCentral>(clock, options);
    central->Initialise(true, false, {}, {});
    central->Deliver();
    brush = sim::MakeBrush(Ondavi::DeviceModel::Pulsar, "C0:00:00:00:00:42", clock);
    api = sim::ApiResponder::Attach(brush, clock);
    central->AddPeripheral(brush);
    central->Connect(brush->Address(), {}, {}, {}, {});
    ok = central->RunUntilIdle();
    if (mtu != 23) {
      central->RequestMtu(brush->Address(), mtu, [this](const std::string&, int granted) { this->mtu = granted; });
      ok = ok && central->RunUntilIdle();
    }
    central->SubscribeWithDeviceAddress(brush->Address(), brush->ApiService(), brush->ApiCharacteristic(), {},
                                        [this](const std::string&, const std::string&, const Bytes&) { ++notified; });
    ok = ok && central->RunUntilIdle();
  }
  ~Link() {
    central->DisconnectAll();
    central->RunUntilIdle();
    platform::MainThreadDispatcher::Drain();
  }
  void Write(const Bytes& data, platform::ble::WriteCallback done) {
    central->WriteCharacteristic(brush->Address(), brush->ApiService(), brush->ApiCharacteristic(), data,
                                 static_cast<int>(data.size()), true, std::move(done));
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::unique_ptr<platform::ble::VirtualBleCentral> central;
  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> api;
  int mtu = 23;
  long notified = 0;
  bool ok = false;
};

void Report(benchmark::State& state, double virtualNs, double limitNs) {
  state.counters["virtual_ms"] = virtualNs / 1e6;
  state.counters["limit_ms"] = limitNs / 1e6;
  state.counters["link_ratio"] = limitNs > 0 ? virtualNs / limitNs : 0.0;
}

// N confirmed writes, each sent when the one before is confirmed (as the command protocol does).
void BM_ConfirmedWrites(benchmark::State& state) {
  const int interval = static_cast<int>(state.range(0));
  const int writes = 100;
  Link link(interval, static_cast<int>(state.range(1)));
  if (!link.ok) {
    state.SkipWithError("no link");
    return;
  }
  const Bytes command = {Ondavi::APInterface::CmdSetSectorLEDDuty, 10, 20, 30, 40};
  double virtualNs = 0;
  for (auto _ : state) {
    int confirmed = 0;
    std::function<void(const std::string&)> next = [&](const std::string&) {
      if (++confirmed < writes) link.Write(command, next);
    };
    const auto start = link.clock->Now();
    link.Write(command, next);
    link.central->RunUntilIdle(std::chrono::seconds(600));
    if (confirmed != writes) {
      state.SkipWithError("writes not confirmed");
      return;
    }
    virtualNs = benchutil::Nanos(link.clock->Now() - start);
  }
  Report(state, virtualNs, writes * 2.0 * interval * 1e6);
  state.SetItemsProcessed(state.iterations() * writes);
  state.SetLabel(std::to_string(writes) + " writes, MTU " + std::to_string(link.mtu));
}

// The whole memory in one read command: 1024 notifications of 16 data bytes.
void BM_MemoryRead(benchmark::State& state) {
  const int interval = static_cast<int>(state.range(0));
  Link link(interval, static_cast<int>(state.range(1)));
  if (!link.ok) {
    state.SkipWithError("no link");
    return;
  }
  Bytes image(Ondavi::APInterface::OndaviMemorySize);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
  link.api->LoadMemory(image);
  constexpr long kPackets = Ondavi::APInterface::OndaviMemorySize / Ondavi::APInterface::MemoryPacketMaxPayload;
  const Bytes command = Ondavi::APInterface::EncodeReadMemory(0, Ondavi::APInterface::OndaviMemorySize);
  double virtualNs = 0;
  for (auto _ : state) {
    const long before = link.notified;
    const auto start = link.clock->Now();
    link.Write(command, {});
    link.central->RunUntilIdle(std::chrono::seconds(600));
    if (link.notified - before < kPackets) {
      state.SkipWithError("memory not read");
      return;
    }
    virtualNs = benchutil::Nanos(link.clock->Now() - start);
  }
  // The limit: 4 notifications per connection interval (the command's write overlaps them).
  const double limitNs = static_cast<double>(kPackets) / kNotificationsPerInterval * interval * 1e6;
  Report(state, virtualNs, limitNs);
  state.SetBytesProcessed(state.iterations() * Ondavi::APInterface::OndaviMemorySize);
  state.SetLabel(std::to_string(kPackets) + " notifications, MTU " + std::to_string(link.mtu));
}

void LinkCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"interval_ms", "mtu"})->Args({15, 23})->Args({30, 23})->Args({15, 247})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ConfirmedWrites)->Apply(LinkCases);
BENCHMARK(BM_MemoryRead)->Apply(LinkCases);
