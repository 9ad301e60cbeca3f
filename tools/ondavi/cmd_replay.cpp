// ondavi replay: recorded sensor packets through the sensor chain of a model, as the brush
// would have them processed once Ready, one JSON line of brushing input per packet.

#include <CLI/CLI.hpp>

#include <any>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "device/core/ov_core.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_characteristic_notification.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_device_model_manager.h"
#include "sim/brush/brush_uuids.h"
#include "sim/brush/brushing_script.h"
#include "tools/ondavi/commands.h"
#include "tools/ondavi/tool_common.h"
#include "tools/ondavi/virtual_world.h"

namespace ondavi_tool {

namespace {

// Takes a device to Ready by hand and feeds it a parsed capture, printing the resulting state
// after each packet. The command line fills the options; Replay checks the capture, lets a virtual
// brush supply the identity, and runs the model's state machine on a manual clock. Device state
// carries over from one packet to the next, so the connection steps, motor mode and calibration
// must be in place before the first. Refused input travels as ToolError to the subcommand
// callback, which turns it into exit code 1.
struct ReplayOptions {
  std::string model;
  std::string motorMode;
  std::vector<int> calibration;
  std::string serial, modelNumber, firmware, software;
  std::string file;
  bool verbose = false;
};

// Matches without regard to case, so "power" and "POWER" both give Power; None is accepted as
// well. Text that matches no mode throws.
Ondavi::MotorMode ParseMotorMode(const std::string& text) {
  for (auto m : {Ondavi::MotorMode::None, Ondavi::MotorMode::Massage, Ondavi::MotorMode::Sensitive,
                 Ondavi::MotorMode::Power, Ondavi::MotorMode::UltraSensitive}) {
    std::string name = Ondavi::EnumName(m);
    // The lengths are compared first because std::equal takes its end from text alone and would
    // read past a shorter mode name.
    if (text.size() == name.size() &&
        std::equal(text.begin(), text.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return m;
  }
  throw ToolError("unknown motor mode '" + text + "' (Massage, Sensitive, Power, UltraSensitive)");
}

// Timers of the device layer (the effect blocks) run on threads of their own; lets the ones
// that are due act before the next packet.
void LetDueTimersRun(platform::ManualClock& clock) {
  // Polls in real time, at most 2000 waits of 50 microseconds (about 100 ms of sleep), so a timer
  // that stays due cannot hang the replay.
  for (int i = 0; i < 2000; ++i) {
    platform::Clock::TimePoint next;
    // A deadline equal to the current time still counts as due; only a later one, or none at all,
    // ends the wait.
    if (!clock.NextDeadline(&next) || next > clock.Now()) break;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// The whole capture is parsed before a device is set up, so a malformed line stops the command
// before it prints a packet.
int Replay(const ReplayOptions& o) {
  RouteDeviceConsole(o.verbose);
  const Ondavi::DeviceModel model = ParseModelName(o.model);
  std::vector<platform::ble::Bytes> packets;
  int badLine = 0;
  if (!sim::ParseCapture(ReadFileText(o.file), &packets, &badLine))
    throw ToolError("'" + o.file + "' line " + std::to_string(badLine) + ": not a hexadecimal packet");

  VirtualWorld world({});
  // An empty option becomes nullopt, so passing an empty serial is the same as not giving one.
  auto opt = [](const std::string& s) { return s.empty() ? std::optional<std::string>() : std::optional(s); };
  auto [device, brush] =
      ReadIdentity(world, model, {opt(o.serial), opt(o.modelNumber), opt(o.firmware), opt(o.software)});
  const Ondavi::DeviceInfo info = device->DeviceInfo();
  const double sampleRate = brush->Format().sample_rate;

  // The steps a connection takes up to Ready, without the radio: the connect handler of the
  // model, the motor mode, the speed limits and pressure force of that mode, the ready handler.
  auto manager = std::make_shared<Ondavi::OVDeviceManager>();
  // The manager is also published in OVCore, a reference that outlives this function unless it is
  // reset at the end.
  Ondavi::OVCore::DeviceManager = manager;
  Ondavi::OVDeviceModelManager models(nullptr);
  models.RegisterMotorStateCallbacks([manager](const auto& d) { manager->OnMotorTurnedOn(d); },
                                     [manager](const auto& d) { manager->OnMotorTurnedOff(d); });
  device->ConnectionState = Ondavi::ConnectionState::Connected;
  models.StateMachine(device, Ondavi::ConnectionManagerState::DeviceInfoRead,
                      std::make_shared<Ondavi::DeviceInfo>(info));
  // A brush without a motor keeps None, and naming a mode for it is refused rather than ignored.
  Ondavi::MotorMode mode = Ondavi::MotorMode::None;
  if (device->Peripherals.Motor) mode = o.motorMode.empty() ? Ondavi::OVSettings::Defaults::MotorMode : ParseMotorMode(o.motorMode);
  else if (!o.motorMode.empty()) throw ToolError(Ondavi::EnumName(model) + " has no motor modes");
  device->MotorMode = mode;
  if (device->Peripherals.Motor) {
    // The calibration values the brush reports; by default those of a factory-fresh virtual
    // brush of the model.
    std::vector<int> values = o.calibration;
    if (values.empty()) values = device->IsAdults() ? std::vector<int>{40, 95, 150, 141} : std::vector<int>{30, 80, 160, 150};
    // The narrowing to bytes loses nothing, because the option check limits each value to 0 to
    // 255.
    std::vector<std::uint8_t> bytes(values.begin(), values.end());
    device->CalibrationData = Ondavi::CalibrationData(bytes, device->IsAdults(), "");
  }
  manager->SetSpeedLimits(device, mode, -1);
  manager->SetOnlinePressureForce(device, device->Peripherals.PressureSensor.PressureThresholdForce.load(),
                                  Ondavi::MotorMode::None);
  // The ready handler runs while the state is still Connected; Ready is set only after it returns.
  models.StateMachine(device, Ondavi::ConnectionManagerState::DeviceReady);
  device->ConnectionState = Ondavi::ConnectionState::Ready;

  const std::size_t needed = Ondavi::OVDeviceModelManager::RequiredPacketLength(info);
  // The lower bound on the rate avoids a division by zero. A rate of 50 gives 0.02 s per packet; a
  // rate of 0 gives 1000 s.
  const auto period = platform::Seconds(1.0 / std::max(0.001, sampleRate));
  for (std::size_t n = 0; n < packets.size(); ++n) {
    nlohmann::ordered_json line;
    line["packet"] = n;
    // A short packet is marked, not skipped: it still goes to the state machine and still takes
    // one period, so numbering and timing keep in step with the capture.
    if (packets[n].size() < needed) {
      line["dropped"] = "packet of " + std::to_string(packets[n].size()) + " bytes, " + std::to_string(needed) +
                        " needed";
    }
    Ondavi::OVCharacteristicNotification notification;
    notification.CharacteristicUUID = sim::uuids::kSensorData;
    notification.Data = packets[n];
    models.StateMachine(device, Ondavi::ConnectionManagerState::SensorsNotification, std::any(notification));
    line["direction"] = Ondavi::EnumName(device->BrushingDirection);
    line["speed"] = Ondavi::EnumName(device->BrushingSpeed);
    // As OVInput answers a game: no pressure while the detector is off or muted.
    const auto& detector = device->Peripherals.PressureSensor;
    line["pressure"] = Ondavi::EnumName(detector.IsEnabled() && !detector.IsMuted() ? device->BrushingPressure()
                                                                                    : Ondavi::BrushingPressure::None);
    line["battery"] = Ondavi::EnumName(device->GetBatteryLevel());
    if (device->Peripherals.Motor) {
      line["motor"] = device->IsMotorRunning();
    } else {
      // Null tells a brush without a motor from one whose motor is stopped, which prints false.
      line["motor"] = nullptr;
    }
    std::printf("%s\n", line.dump().c_str());
    // Time moves only after the line is printed, so packet n is handled n periods after the first.
    world.clock->Advance(period);
    LetDueTimersRun(*world.clock);
  }
  std::fflush(stdout);
  // OVCore's reference goes before the world shuts down, so the manager is not left reachable
  // there afterwards.
  Ondavi::OVCore::DeviceManager.reset();
  manager.reset();
  world.Shutdown();
  return 0;
}

}  // namespace

// The options live in a shared_ptr because the callback runs during parsing, after this function
// has returned. The exit code pointer must stay valid until then too.
void AddReplay(CLI::App& app, int* exitCode) {
  auto o = std::make_shared<ReplayOptions>();
  auto* cmd = app.add_subcommand(
      "replay", "Feed recorded sensor packets (hex, one a line, # comments) through a model's sensor chain");
  cmd->add_option("--model", o->model, "Brush model (" + ModelNames() + ")")->required();
  cmd->add_option("--motor-mode", o->motorMode, "Motor mode of a motor brush (Massage, Sensitive, Power, UltraSensitive)");
  // Takes exactly four numbers, with commas allowed between them, as in 40,95,150,141.
  cmd->add_option("--calibration", o->calibration,
                  "Pressure calibration of a motor brush: unloaded current, loaded current, unloaded voltage, "
                  "loaded voltage (default: a factory-fresh virtual brush's)")
      ->expected(4)
      ->delimiter(',')
      ->check(CLI::Range(0, 255));
  cmd->add_option("--serial", o->serial, "Serial number the brush reports");
  cmd->add_option("--model-number", o->modelNumber, "Model number the brush reports (default: the model's)");
  cmd->add_option("--firmware", o->firmware, "Firmware revision the brush reports (default: the model's)");
  cmd->add_option("--software", o->software, "Software revision the brush reports (default: the model's)");
  cmd->add_flag("--verbose", o->verbose, "Show the device layer's log on stderr");
  cmd->add_option("FILE", o->file, "Recorded packets")->required();
  cmd->callback([o, exitCode] {
    try {
      *exitCode = Replay(*o);
    } catch (const ToolError& e) {
      std::fprintf(stderr, "ondavi replay: %s\n", e.what());
      *exitCode = 1;
    }
  });
}

}  // namespace ondavi_tool
