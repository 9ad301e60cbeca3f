#pragma once
// OVPeripherals: the sensing objects of one brush, and the fixed order in which each sensor
// packet passes them. Members are declared in the order they are created.

#include <cstdint>
#include <memory>
#include <span>

#include "device/link/ov_battery.h"
#include "device/link/ov_leds.h"
#include "device/link/ov_motor.h"
#include "device/sensing/ov_accelerometer.h"
#include "device/sensing/ov_pressure.h"
#include "device/sensing/ov_speed.h"

namespace Ondavi {

class OVDevice;

class OVPeripherals {
 public:
  // Byte 6 of a sensor packet is the battery byte.
  static constexpr std::size_t BatteryByte = 6;

  explicit OVPeripherals(OVDevice& owner);
  OVPeripherals(const OVPeripherals&) = delete;
  OVPeripherals& operator=(const OVPeripherals&) = delete;

  // Acceleration, battery, direction clustering, pressure, speed, in that order. For electric
  // brushes the model handler has updated the motor and the battery status already.
  void ProcessIncomingPacket(std::span<const std::uint8_t> rawVal);

  OVAccelerometer Accelerometer;
  OVBattery Battery;
  OVPressure PressureSensor;
  OVLeds Leds;
  OVSpeed SpeedSensor;
  // Absent on the clip-on models; the model handler makes one at the first connection of an
  // electric brush and resets it at each later one (the pointer never changes once set).
  std::shared_ptr<OVMotor> Motor;
  OVDevice& device;
};

}  // namespace Ondavi
