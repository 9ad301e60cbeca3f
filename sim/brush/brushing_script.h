#pragma once
// Brushing scripts and the sensor stream they produce.
//
// How a segment becomes sensor bytes (so that the app's direction and speed classifiers give
// back the scripted side and speed class):
//
// Side. The app low-pass filters the acceleration (weight 0.9177 on the old state) and picks
// the centroid nearest to the filtered x-y tilt: Up (-1, 0), Down (1, 0), Left (0, 1),
// Right (0, -1) in g. The generator holds gravity on that axis: Up x = -64, Down x = +64,
// Left y = +64, Right y = -64 (1/64 g per step), the other axes 0. No side: x = y = z = 0 at
// rest, so the tilt has no x-y part and the app reports no side. Platform-3 brushes also put
// the side number in byte 4, which the app takes as it is.
//
// Speed. The app's dynamics is the smoothed magnitude of acceleration minus its quick
// low-pass (new-sample weight 0.6448). A square wave of +-A steps (sign flips every sample the
// app keeps) settles at |lin| = A (1 - 0.6448 / 1.3552) = 0.52420 A steps = 0.0081907 A g per
// axis, combined over the axes as a vector length. The wave rides on z (which the tilt
// ignores), with an optional second component on the other tilt-free axis:
//
//   family      app limits (thousandths)             None   Slow        Good        Fast
//   clip-on     none <30, slow <=120, good <=650     0      z13 (106)   z43 (352)   z122 (999)
//               (minimum dynamics for a side 0.1)
//   electric    none <10 or <16, slow <=20,          0      z2+1 (18)   z10 (81)    z37 (303)
//               good <=160 (minimum 0.01/0.016)
//   adult       direction only needs the minimum     0      z6 (49)     z10 (81)    z37 (303)
//               (0.016, 0.034, 0.005)
//
// Adult brushes (Orbit, OrbitPro) classify speed from byte 5 (dynamics x 100) instead. The
// generator sends byte values whose mean is the target below (a first-order sigma-delta of
// whole bytes), so the app's filtered value (weight 0.92 on the old) settles on it:
//   None 0; Slow 16.5 thousandths on Orbit (its Sensitive limits 16 and 17), 5.5 on OrbitPro
//   (limits 5 and 5); Good 80; Fast 300 (limit 180).
// With no motion (speed None) the dynamics fall below the minimum, so the app reports no side
// whatever the tilt.
//
// Pressure (motor brushes). On Pulsar and PulsarTwo the motor current byte 9 follows the
// brush's own calibration (StreamFormat::motor: unloaded and loaded current, the latter at
// force 5, and the loaded voltage), its motor power p (parameter 46) and the battery byte v,
// the way the app's pressure limit expects it:
//   current = p / 100 x (unloaded + (loaded - unloaded) / 5 x force) + 0.328 x (v - loaded voltage)
// with the force None 0 (free running), Low 0.5, Good 1 and High 4; the app's default
// threshold forces are 1.5 (Power mode) and 3 (the others). With the factory calibration
// (30, 80, 160, 150) in Power mode on a full Pulsar (battery 170) that is 37, 42, 47 and 77
// against the app's limit 52. The adult brushes draw less current when pressed: free-running
// 60, Low 58, Good 50, High 20. Force estimate byte 11 None 0, Low 2, Good 5, High 12; motor
// power 80 while running, and current and power 0 while the motor is off. A segment may set
// each byte itself.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "platform/ble/ble_central.h"
#include "platform/tasks/clock.h"
#include "sim/brush/brush_model.h"
#include "sim/brush/sensor_packet.h"

namespace sim {

struct BrushingSegment {
  Ondavi::BrushingDirection side = Ondavi::BrushingDirection::None;
  Ondavi::BrushingSpeed speed = Ondavi::BrushingSpeed::Good;
  Ondavi::BrushingPressure pressure = Ondavi::BrushingPressure::Good;
  bool motor_on = true;  // motor models only
  std::optional<std::uint8_t> motor_current;  // byte 9 instead of the pressure's value
  std::optional<std::uint8_t> force_estimate;  // byte 11 instead of the pressure's value
  std::optional<std::uint8_t> motor_power;     // byte 10 instead of 80
  std::optional<std::uint8_t> battery;         // bytes 6/7 instead of the model's default
  std::uint8_t battery_status = 0;             // low nibble of byte 8
  platform::Clock::Duration duration = std::chrono::seconds(1);
};

struct BrushingScript {
  std::vector<BrushingSegment> segments;
  bool loop = false;  // after the last segment: start again, or rest (no side, no motion, motor off)

  BrushingScript& Add(Ondavi::BrushingDirection side, Ondavi::BrushingSpeed speed, double seconds);
  BrushingScript& Add(BrushingSegment segment);
  platform::Clock::Duration Length() const;
};

// "A two-minute session": each side 30 s at good speed, Up, Down, Left, Right.
BrushingScript TwoMinuteSession();

// The segment in force at `t` from the start; the resting segment past the end.
BrushingSegment SegmentAt(const BrushingScript& script, platform::Clock::Duration t);

// The n-th packet (from 0) of a stream in `format`.
SensorSample GenerateSample(const BrushingScript& script, const StreamFormat& format, std::uint64_t n);
platform::ble::Bytes GeneratePacket(const BrushingScript& script, const StreamFormat& format, std::uint64_t n);

// A recorded capture: one packet a line as hexadecimal text (spaces allowed); empty lines and
// lines starting with '#' are skipped. False, with the line number in *bad_line, on a line
// that is not hexadecimal.
bool ParseCapture(const std::string& text, std::vector<platform::ble::Bytes>* packets, int* bad_line = nullptr);

}  // namespace sim
