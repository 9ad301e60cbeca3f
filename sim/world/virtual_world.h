#pragma once
// The world around the phone, shared by the tests, the benchmarks and the ondavi program: a
// manual clock installed as the platform clock, the in-process BLE central as the phone's
// radio, the main-thread dispatcher and, for the roads and the app, the engine's frame loop. Time moves only in RunUntil, which runs the radio
// from event to event, ticks the engine, lets worker tasks act, and never moves the clock
// while an HTTP request is on the wire (the local backend answers in real time). With a
// speed above 0 virtual time is held back to that many times real time.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/ble/virtual_ble_central.h"
#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"

namespace sim {

class VirtualWorld {
 public:
  struct Options {
    bool engine = false;
    // 0: as fast as the machine goes.
    double speed = 0.0;
  };

  explicit VirtualWorld(Options options);
  ~VirtualWorld();
  VirtualWorld(const VirtualWorld&) = delete;
  VirtualWorld& operator=(const VirtualWorld&) = delete;

  // Runs until pred holds or `seconds` of virtual time have passed (false then). After every
  // engine frame `worldStep` (the world's own per-frame work) and then `onFrame` are called,
  // when set.
  bool RunUntil(const std::function<bool()>& pred, double seconds);
  // Lets `seconds` of virtual time pass.
  void RunFor(double seconds) { RunUntil([] { return false; }, seconds); }
  // Virtual seconds since the world was made.
  double Elapsed() const;

  // Orderly end: engine and its objects, worker tasks, radio, dispatcher, clock.
  void Shutdown();

  std::function<void()> worldStep;
  std::function<void()> onFrame;
  // The number of HTTP requests the world's local servers hold unanswered on purpose (a
  // scripted hang); while every request in flight is one of those, virtual time goes on.
  std::function<int()> heldRequests;
  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<platform::ble::VirtualBleCentral> central;
  std::unique_ptr<platform::engine::Engine> engine;

 private:
  void Pace();
  Options options_;
  platform::Clock::TimePoint start_;
  platform::Clock::TimePoint lastTick_;
  std::chrono::steady_clock::time_point realStart_;
  bool down_ = false;
};

}  // namespace sim
