#include "tools/ondavi/virtual_world.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "device/core/ov_core.h"
#include "device/link/ov_device.h"
#include "device/link/ov_service_device_info.h"
#include "platform/http/http_client.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/brush_factory.h"
#include "tools/ondavi/tool_common.h"

namespace ondavi_tool {

namespace {

platform::Clock::UtcTimePoint WallNow() {
  return std::chrono::time_point_cast<platform::Clock::Duration>(std::chrono::system_clock::now());
}

bool HttpInFlight() {
  // Default() creates the client on first use; that is the one the backend client uses too.
  static std::shared_ptr<platform::http::HttpClient> client = platform::http::HttpClient::Default();
  return client && client->InFlight() > 0;
}

}  // namespace

VirtualWorld::VirtualWorld(Options options) : options_(options) {
  clock = std::make_shared<platform::ManualClock>(WallNow());
  platform::Clock::SetDefault(clock);
  platform::MainThreadDispatcher::Create();
  platform::MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
  central = std::make_shared<platform::ble::VirtualBleCentral>(clock);
  platform::ble::BleCentral::SetCurrent(central);
  if (options_.engine) engine = std::make_unique<platform::engine::Engine>();
  start_ = clock->Now();
  lastTick_ = start_;
  realStart_ = RealSeconds();
}

VirtualWorld::~VirtualWorld() { Shutdown(); }

double VirtualWorld::Elapsed() const { return std::chrono::duration<double>(clock->Now() - start_).count(); }

void VirtualWorld::Pace() {
  if (options_.speed <= 0.0) return;
  double ahead = Elapsed() / options_.speed - (RealSeconds() - realStart_);
  if (ahead > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(ahead, 0.1)));
}

bool VirtualWorld::RunUntil(const std::function<bool()>& pred, double seconds) {
  // Frames of 1/60 s of virtual time: the radio's events of the frame, worker tasks given a
  // moment of real time to act on what arrived, then one engine frame.
  constexpr auto kFrame = std::chrono::microseconds(16667);
  const auto deadline = clock->Now() + platform::Seconds(seconds);
  for (;;) {
    central->Deliver();
    // While the local backend is answering, virtual time stands still (a request's time-out
    // must not run out in virtual time while the answer is on its way in real time).
    for (int i = 0; HttpInFlight() && i < 40000; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(250));
      platform::MainThreadDispatcher::Drain();
    }
    if (engine) {
      auto now = clock->Now();
      engine->Tick(std::chrono::duration<double>(now - lastTick_).count());
      lastTick_ = now;
    }
    if (onFrame) onFrame();
    if (pred()) return true;
    if (clock->Now() >= deadline) return false;
    Pace();
    auto step = std::min<platform::Clock::Duration>(kFrame, deadline - clock->Now());
    central->Advance(step);
    // Worker tasks get the moment they need to act on what arrived: while one of them can
    // run (bounded), and not at all once every task waits.
    const auto busyEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (platform::MainThreadDispatcher::Pending() == 0 && std::chrono::steady_clock::now() < busyEnd &&
           (platform::TaskDistributor::Busy() > 0 || clock->ReadyWaiters() > 0))
      std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

void VirtualWorld::Shutdown() {
  if (down_) return;
  down_ = true;
  onFrame = nullptr;
  engine.reset();
  Ondavi::OVCore::ResetForTesting();
  // Worker tasks may wait on the manual clock: let time run while they wind down.
  std::atomic<bool> stopped{false};
  std::thread pump([&] {
    while (!stopped.load()) {
      clock->Advance(std::chrono::milliseconds(50));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  platform::TaskDistributor::Shutdown(std::chrono::seconds(5));
  stopped = true;
  pump.join();
  central->Deliver();
  platform::MainThreadDispatcher::Drain();
  platform::ble::BleCentral::SetCurrent(nullptr);
}

IdentifiedBrush ReadIdentity(VirtualWorld& world, Ondavi::DeviceModel model, const BrushIdentity& identity) {
  const std::string address = sim::DefaultAddress(model);
  auto brush = sim::MakeBrush(model, address, world.clock);
  if (identity.serial) brush->SetSerialNumber(*identity.serial);
  if (identity.modelNumber) brush->SetModelNumber(*identity.modelNumber);
  if (identity.firmware) brush->SetFirmwareRevision(*identity.firmware);
  if (identity.software) brush->SetSoftwareRevision(*identity.software);
  world.central->AddPeripheral(brush);

  bool up = false;
  world.central->Initialise(true, false, [&] { up = true; }, [](const std::string&) {});
  if (!world.RunUntil([&] { return up; }, 10)) throw ToolError("the virtual radio did not start");
  bool linked = false;
  world.central->Connect(
      address, [&](const std::string&) { linked = true; }, [](const std::string&, const std::string&) {},
      [](const std::string&, const std::string&, const std::string&) {}, [](const std::string&) {});
  if (!world.RunUntil([&] { return linked; }, 30)) throw ToolError("the virtual brush did not connect");

  auto service = std::make_shared<Ondavi::OVServiceDeviceInfo>(address);
  std::atomic<bool> done{false};
  platform::TaskDistributor::Dispatch("ReadDeviceInfoTask", 0, [&, service](std::stop_token) {
    service->ReadDeviceInfo([&](const std::string&, std::shared_ptr<Ondavi::DeviceInfo>) { done = true; });
  });
  if (!world.RunUntil([&] { return done.load(); }, 30)) throw ToolError("the device information was not read");
  auto device = std::make_shared<Ondavi::OVDevice>();
  device->Services.Set(Ondavi::OVDevice::ServiceDeviceInfoKey, service);
  device->Address = address;
  return {device, brush};
}

Ondavi::DeviceModel ParseModelName(const std::string& name) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (auto model : sim::AllModels()) {
    if (lower(Ondavi::EnumName(model)) == lower(name) || std::to_string(static_cast<int>(model)) == name)
      return model;
  }
  throw ToolError("unknown model '" + name + "' (one of " + ModelNames() + ")");
}

std::string ModelNames() {
  std::string out;
  for (auto model : sim::AllModels()) {
    if (!out.empty()) out += ", ";
    out += Ondavi::EnumName(model);
  }
  return out;
}

}  // namespace ondavi_tool
