#include "sim/world/virtual_world.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "device/core/ov_core.h"
#include "platform/http/http_client.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace sim {

namespace {

platform::Clock::UtcTimePoint WallNow() {
  return std::chrono::time_point_cast<platform::Clock::Duration>(std::chrono::system_clock::now());
}

int HttpInFlight() {
  // Default() creates the client on first use; that is the one the backend client uses too.
  static std::shared_ptr<platform::http::HttpClient> client = platform::http::HttpClient::Default();
  return client ? client->InFlight() : 0;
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
  realStart_ = std::chrono::steady_clock::now();
}

VirtualWorld::~VirtualWorld() { Shutdown(); }

double VirtualWorld::Elapsed() const { return std::chrono::duration<double>(clock->Now() - start_).count(); }

void VirtualWorld::Pace() {
  if (options_.speed <= 0.0) return;
  double ahead = Elapsed() / options_.speed - std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart_).count();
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
    // Requests a local backend holds on purpose (a scripted hang) do not hold time up: the
    // app's own time-outs run on in virtual time.
    for (int i = 0; HttpInFlight() > (heldRequests ? heldRequests() : 0) && i < 40000; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(250));
      platform::MainThreadDispatcher::Drain();
    }
    if (engine) {
      auto now = clock->Now();
      engine->Tick(std::chrono::duration<double>(now - lastTick_).count());
      lastTick_ = now;
    }
    if (worldStep) worldStep();
    if (onFrame) onFrame();
    if (pred()) return true;
    if (clock->Now() >= deadline) return false;
    Pace();
    auto step = std::min<platform::Clock::Duration>(kFrame, deadline - clock->Now());
    central->Advance(step);
    // Worker tasks get the moment they need to act on what arrived: while one of them can
    // run (bounded), and not at all once every task waits. A thread whose wait on the clock
    // has come to its end is about to go on for sure: it is waited for (within a long bound)
    // also when the machine is slow to schedule it, so that virtual time does not run ahead
    // of the timers that are due.
    const auto start = std::chrono::steady_clock::now();
    const auto busyEnd = start + std::chrono::milliseconds(5);
    const auto dueEnd = start + std::chrono::seconds(1);
    while (platform::MainThreadDispatcher::Pending() == 0) {
      const auto t = std::chrono::steady_clock::now();
      if (t >= dueEnd) break;
      if (clock->ReadyWaiters() == 0 && (t >= busyEnd || platform::TaskDistributor::Busy() == 0)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
}

void VirtualWorld::Shutdown() {
  if (down_) return;
  down_ = true;
  worldStep = nullptr;
  onFrame = nullptr;
  engine.reset();
  // Worker tasks may wait on the manual clock: let time run while they wind down. The device
  // layer's statics stay until they have ended (a calibration download reads the backend
  // client on its worker).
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
  Ondavi::OVCore::ResetForTesting();
  central->Deliver();
  platform::MainThreadDispatcher::Drain();
  platform::ble::BleCentral::SetCurrent(nullptr);
}

}  // namespace sim
