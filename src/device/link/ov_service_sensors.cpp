/*
 * Binds the base service to the sensor UUIDs and makes the parameterless characteristic read do
 * nothing.
 */
#include "device/link/ov_service_sensors.h"

namespace Ondavi {

OVServiceSensors::OVServiceSensors(std::string address) : OVService(std::move(address)) {
  SetServiceUUID(SensorsServiceUUID);
  SetReadUUID(SensorsReadUUID);
}

void OVServiceSensors::ReadCharacteristic() {}

}  // namespace Ondavi
