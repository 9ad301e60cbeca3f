#pragma once
// What differs between the seven brush models on the brush's side of the wire: model-number
// text, revisions shipped, services, and the layout and rate of the sensor stream.
//
// Sensor packet (one notification of the sensor characteristic), bytes from 0:
//   0-2  acceleration X, Y, Z, signed, 1/64 g per step          all models
//   3    unused (0)
//   4    side the brush detected itself (BrushingDirection)       platform-3 brushes
//   5    brushing dynamics x 100                                  Orbit, OrbitPro
//   6    battery voltage, raw                                     all models
//   7    battery voltage, raw (the app copies it into byte 6)     Gen2017, motor models, Gen2016 fw <= 1.1
//   8    bits 0-3 battery status flags, bit 4 motor running       motor models
//   9    motor current, raw                                       motor models
//   10   motor power level                                        motor models
//   11   force estimate                                           PulsarTwo, Orbit, OrbitPro
// Each model sends exactly the bytes its layout reaches: 7 (Gen2015, Gen2016 with firmware
// above 1.1), 8 (Gen2017, Gen2016 with firmware 1.1 or older), 11 (Pulsar), 12 (PulsarTwo,
// Orbit, OrbitPro). Every model streams 20 packets a second except a Gen2016 with firmware
// 1.1 or older, which streams 50 (the app keeps every second one: 25 a second).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/core/ov_types.h"

namespace sim {

// The sensor classes whose acceleration and dynamics the generator tunes for (see
// brushing_script.h): clip-on sensors, non-adult motor brushes and adult brushes.
enum class SensorFamily { ClipOn, Electric, Adult };

struct BrushModelProfile {
  Ondavi::DeviceModel model;
  const char* model_number;       // what the Model Number String says by default
  const char* firmware_revision;  // defaults; any text may be configured
  const char* software_revision;
  bool has_api;    // the API command service
  bool has_motor;  // motor, battery status, current and power bytes
  bool adult;      // sends its own dynamics (byte 5)
  std::uint8_t battery;  // a battery byte that the model's thresholds read as High
};

const BrushModelProfile& ProfileOf(Ondavi::DeviceModel model);

// Model-number tests as the app makes them.
bool IsPlatform3ModelNumber(const std::string& model_number);  // begins "OVAV3" or "OVJV3"

// A version of two to four dot-separated numbers, compared part by part with a missing part
// lowest (1.1 < 1.1.0); text that is no such version counts as 0.0.0, as the app reads it.
bool VersionAtMost(const std::string& version, int major, int minor);

// The factory calibration a new brush of the kind answers with: unloaded current, loaded
// current, unloaded voltage, loaded voltage. Adult brushes draw less current when loaded, the
// others more.
std::array<std::uint8_t, 4> FactoryCalibration(bool adult);
// The motor power (percent, parameter 46) a motor brush is shipped with: Power mode.
int FactoryMotorPower(bool adult, bool platform3);

// What the motor current of a non-adult motor brush follows: its calibration (the four bytes
// above, taken at the calibration force 5) and the motor power it runs at.
struct MotorLoad {
  std::array<std::uint8_t, 4> calibration{};
  int motor_power = 100;
  friend bool operator==(const MotorLoad&, const MotorLoad&) = default;
};

struct StreamFormat {
  Ondavi::DeviceModel model = Ondavi::DeviceModel::Gen2015;
  SensorFamily family = SensorFamily::ClipOn;
  std::size_t packet_length = 7;
  double sample_rate = 20.0;  // packets a second
  int hold = 1;               // packets that repeat each generated sample (2 where the app drops every other)
  bool platform3 = false;     // byte 4 carries the side
  bool has_motor = false;
  std::uint8_t battery = 140;
  MotorLoad motor;            // motor brushes: the factory calibration and power unless told otherwise
};

StreamFormat FormatFor(Ondavi::DeviceModel model, const std::string& model_number,
                       const std::string& firmware_revision);

}  // namespace sim
