#include "device/link/ov_peripherals.h"

#include "device/link/ov_device.h"

namespace Ondavi {

OVPeripherals::OVPeripherals(OVDevice& owner)
    : Accelerometer(), Battery(owner), PressureSensor(owner), Leds(owner), SpeedSensor(owner), device(owner) {}

void OVPeripherals::ProcessIncomingPacket(std::span<const std::uint8_t> rawVal) {
  Accelerometer.UpdateAccelerationValues(rawVal);
  // A packet without the battery byte leaves the battery as it is.
  if (rawVal.size() > BatteryByte) Battery.UpdateBatteryLevel(rawVal[BatteryByte]);
  device.BrushingPrediction.ProcessMeasurement(rawVal);
  PressureSensor.UpdatePressure();
  SpeedSensor.ProcessMeasurement(rawVal);
}

}  // namespace Ondavi
