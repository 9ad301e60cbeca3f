#pragma once
// The world around the phone for the subcommands: a manual clock installed as the platform
// clock, the in-process BLE central as the phone's radio, the main-thread dispatcher and,
// for the roads, the engine's frame loop. Time moves only in RunUntil, which runs the radio
// from event to event, ticks the engine, lets worker tasks act, and never moves the clock
// while an HTTP request is on the wire (the local backend answers in real time). With a
// speed above 0 virtual time is held back to that many times real time.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/core/ov_types.h"
#include "platform/ble/virtual_ble_central.h"
#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"
#include "sim/brush/virtual_brush.h"

namespace Ondavi {
class OVDevice;
}

namespace ondavi_tool {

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

  // Runs until pred holds or `seconds` of virtual time have passed (false then). `onFrame`,
  // when set, is called after every engine frame.
  bool RunUntil(const std::function<bool()>& pred, double seconds);
  // Lets `seconds` of virtual time pass.
  void RunFor(double seconds) { RunUntil([] { return false; }, seconds); }
  // Virtual seconds since the world was made.
  double Elapsed() const;

  // Orderly end: engine and its objects, worker tasks, radio, dispatcher, clock.
  void Shutdown();

  std::function<void()> onFrame;
  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<platform::ble::VirtualBleCentral> central;
  std::unique_ptr<platform::engine::Engine> engine;

 private:
  void Pace();
  Options options_;
  platform::Clock::TimePoint start_;
  platform::Clock::TimePoint lastTick_;
  double realStart_ = 0.0;
  bool down_ = false;
};

// The identity a brush reports over Device Information; a field left empty keeps what the
// virtual brush of the model reports.
struct BrushIdentity {
  std::optional<std::string> serial;
  std::optional<std::string> modelNumber;
  std::optional<std::string> firmware;
  std::optional<std::string> software;
};

struct IdentifiedBrush {
  std::shared_ptr<Ondavi::OVDevice> device;
  std::shared_ptr<sim::VirtualBrush> brush;
};

// A brush object whose Device Information service has been read, over the virtual radio,
// from a virtual brush of `model` reporting `identity` (world without engine). ToolError
// when the read does not complete.
IdentifiedBrush ReadIdentity(VirtualWorld& world, Ondavi::DeviceModel model, const BrushIdentity& identity);

// A model name as the program takes it ("Orbit", "orbit", "5"); ToolError otherwise.
Ondavi::DeviceModel ParseModelName(const std::string& name);
std::string ModelNames();

}  // namespace ondavi_tool
