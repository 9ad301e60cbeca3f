/*
 * Computes sensor packets from a brushing script by packet index: GenerateSample turns the index
 * into a time, SegmentAt finds the segment in force then, and the tables at the top turn its side,
 * speed and pressure into bytes. No state is kept between packets, so they can be asked for in any
 * order and come out the same again. ParseCapture stands apart and reads recorded packets from
 * text instead.
 */
#include "sim/brush/brushing_script.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace sim {

using Ondavi::BrushingDirection;
using Ondavi::BrushingPressure;
using Ondavi::BrushingSpeed;
using Ondavi::DeviceModel;

namespace {

constexpr int kOneG = 64;

struct Wave {
  int z;
  int second;  // on the tilt-free axis of x and y
};

Wave WaveFor(SensorFamily family, BrushingSpeed speed) {
  switch (speed) {
    case BrushingSpeed::None: return {0, 0};
    case BrushingSpeed::Slow:
      // The second axis gives electric Slow a level that z cannot reach alone: 2 steps on z settle
      // at 16.4 thousandths and 3 at 24.6, while (2, 1) has length 2.236 and settles at 18.3,
      // between the limits 16 and 20.
      return family == SensorFamily::ClipOn ? Wave{13, 0} : family == SensorFamily::Electric ? Wave{2, 1} : Wave{6, 0};
    case BrushingSpeed::Good: return family == SensorFamily::ClipOn ? Wave{43, 0} : Wave{10, 0};
    case BrushingSpeed::Fast: return family == SensorFamily::ClipOn ? Wave{122, 0} : Wave{37, 0};
  }
  return {0, 0};
}

// Target of the adult brushes' own dynamics, in thousandths.
double AdultDynamicsTarget(DeviceModel model, BrushingSpeed speed) {
  switch (speed) {
    case BrushingSpeed::None: return 0.0;
    case BrushingSpeed::Slow: return model == DeviceModel::OrbitPro ? 5.5 : 16.5;
    case BrushingSpeed::Good: return 80.0;
    case BrushingSpeed::Fast: return 300.0;
  }
  return 0.0;
}

// Adult brushes: fixed currents, lower the harder they are pressed.
std::uint8_t AdultMotorCurrentFor(BrushingPressure p) {
  constexpr std::uint8_t kFree = 60;
  switch (p) {
    case BrushingPressure::None: return kFree;
    case BrushingPressure::Low: return 58;
    case BrushingPressure::Good: return 50;
    case BrushingPressure::High: return 20;
  }
  return kFree;
}

// The force the other motor brushes are pressed with, in the unit of their calibration. The
// app's default threshold forces are 1.5 in Power mode and 3 in the other modes (its limit
// lies a few per cent above or below the current of that force, by mode), so Good stays below
// 1.5 and High lies well above 3.
double ElectricForceFor(BrushingPressure p) {
  switch (p) {
    case BrushingPressure::None: return 0.0;
    case BrushingPressure::Low: return 0.5;
    case BrushingPressure::Good: return 1.0;
    case BrushingPressure::High: return 4.0;
  }
  return 0.0;
}

// Their motor current: the free-running current of the calibration and its rise per unit of
// force (the loaded current was taken at force 5), both scaled by the motor power, and 0.328
// more per battery step above the voltage the loaded current was taken at.
std::uint8_t ElectricMotorCurrent(const MotorLoad& load, BrushingPressure p, int battery) {
  constexpr double kCalibrationForce = 5.0;
  constexpr double kPerBatteryStep = 0.328;
  const double duty = load.motor_power / 100.0;
  const double unloaded = load.calibration[0];
  const double loaded = load.calibration[1];
  const double loadedVoltage = load.calibration[3];
  // With calibration (30, 80, 160, 150), motor power 80, battery 170 and Good pressure this is 0.8
  // x (30 + 50 / 5 x 1) + 0.328 x 20 = 32 + 6.56 = 38.56, sent as 39. The battery term is not
  // scaled by the duty and turns negative below the loaded voltage.
  const double current = duty * (unloaded + (loaded - unloaded) / kCalibrationForce * ElectricForceFor(p)) +
                         kPerBatteryStep * (battery - loadedVoltage);
  // Clamped before the narrowing cast, which would otherwise wrap a negative or too large current
  // into a plausible byte.
  return static_cast<std::uint8_t>(std::clamp(std::lround(current), 0L, 255L));
}

std::uint8_t ForceFor(BrushingPressure p) {
  switch (p) {
    case BrushingPressure::None: return 0;
    case BrushingPressure::Low: return 2;
    case BrushingPressure::Good: return 5;
    case BrushingPressure::High: return 12;
  }
  return 0;
}

std::int8_t Clamp8(int v) { return static_cast<std::int8_t>(std::clamp(v, -128, 127)); }

// Sets these fields because a default segment means Good speed, Good pressure and a running motor.
BrushingSegment Rest() {
  BrushingSegment s;
  s.side = BrushingDirection::None;
  s.speed = BrushingSpeed::None;
  s.pressure = BrushingPressure::None;
  s.motor_on = false;
  return s;
}

}  // namespace

BrushingScript& BrushingScript::Add(BrushingDirection side, BrushingSpeed speed, double seconds) {
  BrushingSegment s;
  s.side = side;
  s.speed = speed;
  s.duration = platform::Seconds(seconds);
  segments.push_back(s);
  return *this;
}

BrushingScript& BrushingScript::Add(BrushingSegment segment) {
  segments.push_back(std::move(segment));
  return *this;
}

platform::Clock::Duration BrushingScript::Length() const {
  platform::Clock::Duration total{0};
  for (auto& s : segments) total += s.duration;
  return total;
}

BrushingScript TwoMinuteSession() {
  BrushingScript script;
  for (auto side : {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left, BrushingDirection::Right})
    script.Add(side, BrushingSpeed::Good, 30.0);
  return script;
}

// The start of a segment belongs to it and its end to the next one: in the two-minute session t =
// 30 s is already Down. A segment of zero length is never chosen.
BrushingSegment SegmentAt(const BrushingScript& script, platform::Clock::Duration t) {
  auto length = script.Length();
  // Also keeps the remainder below from dividing by zero when a looping script is empty.
  if (length <= platform::Clock::Duration(0)) return Rest();
  if (t >= length) {
    if (!script.loop) return Rest();
    t = t % length;
  }
  for (auto& s : script.segments) {
    if (t < s.duration) return s;
    t -= s.duration;
  }
  return Rest();
}

SensorSample GenerateSample(const BrushingScript& script, const StreamFormat& format, std::uint64_t n) {
  // Taking the time from the index instead of a running sum keeps rounding errors from building
  // up: packet 30 at 20 a second is at 1.5 s.
  auto t = platform::Clock::Duration(
      static_cast<std::int64_t>(std::llround(static_cast<double>(n) * 1e9 / std::max(1e-9, format.sample_rate))));
  auto seg = SegmentAt(script, t);
  // The sign flips once per generated sample, not per packet. With hold 2, packets 0 to 5 get the
  // signs + + - - + +, so a reader that drops every other one still sees + - +; flipping on each
  // packet would leave it a constant.
  std::uint64_t m = n / static_cast<std::uint64_t>(std::max(1, format.hold));
  int sign = (m % 2 == 0) ? 1 : -1;

  SensorSample s;
  int x = 0, y = 0, z = 0;
  Wave wave = WaveFor(format.family, seg.speed);
  z = sign * wave.z;
  switch (seg.side) {
    case BrushingDirection::Up: x = -kOneG; y = sign * wave.second; break;
    case BrushingDirection::Down: x = kOneG; y = sign * wave.second; break;
    case BrushingDirection::Left: y = kOneG; x = sign * wave.second; break;
    case BrushingDirection::Right: y = -kOneG; x = sign * wave.second; break;
    case BrushingDirection::None: break;
  }
  s.x = Clamp8(x);
  s.y = Clamp8(y);
  s.z = Clamp8(z);
  if (format.platform3) s.side = static_cast<std::uint8_t>(seg.side);
  if (format.family == SensorFamily::Adult) {
    // The first m bytes of a steady speed add up to floor(m x q), so the mean comes out right
    // although each byte is whole. Orbit at Slow has q = 1.65 and sends 1, 2, 1, 2, 2, which is 8
    // = floor(8.25).
    double q = AdultDynamicsTarget(format.model, seg.speed) / 10.0;  // in bytes
    auto b = std::floor(static_cast<double>(m + 1) * q) - std::floor(static_cast<double>(m) * q);
    s.dynamics = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
  }
  // Set before the motor current, which depends on the battery byte actually sent, override
  // included.
  s.battery = seg.battery.value_or(format.battery);
  s.battery_status = seg.battery_status & 0x0F;
  if (format.has_motor) {
    const bool adult = format.family == SensorFamily::Adult;
    s.motor_running = seg.motor_on;
    if (seg.motor_on) {
      s.motor_current = seg.motor_current.value_or(adult ? AdultMotorCurrentFor(seg.pressure)
                                                         : ElectricMotorCurrent(format.motor, seg.pressure, s.battery));
      s.motor_power = seg.motor_power.value_or(80);
      s.force = seg.force_estimate.value_or(ForceFor(seg.pressure));
    } else {
      s.motor_current = seg.motor_current.value_or(0);
      s.motor_power = seg.motor_power.value_or(0);
      s.force = seg.force_estimate.value_or(0);
    }
  }
  return s;
}

platform::ble::Bytes GeneratePacket(const BrushingScript& script, const StreamFormat& format, std::uint64_t n) {
  return EncodeSensorPacket(GenerateSample(script, format, n), format.packet_length);
}

// *packets is replaced only when the whole text parses; after a failure it keeps its old content.
// Skipped lines are counted too, so the reported number is the line's place in the text, from 1.
bool ParseCapture(const std::string& text, std::vector<platform::ble::Bytes>* packets, int* bad_line) {
  std::vector<platform::ble::Bytes> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    platform::ble::Bytes bytes;
    if (!platform::ble::FromHex(line.substr(first), &bytes)) {
      if (bad_line) *bad_line = number;
      return false;
    }
    out.push_back(std::move(bytes));
  }
  *packets = std::move(out);
  return true;
}

}  // namespace sim
