/*
 * Packs a sample into the full 12-byte layout and cuts it to the wanted length, and reads a sample
 * back from however many bytes came. Fields beyond the cut come back as 0.
 */
#include "sim/brush/sensor_packet.h"

#include <algorithm>

namespace sim {

platform::ble::Bytes EncodeSensorPacket(const SensorSample& s, std::size_t length) {
  platform::ble::Bytes full = {
      static_cast<std::uint8_t>(s.x),
      static_cast<std::uint8_t>(s.y),
      static_cast<std::uint8_t>(s.z),
      0,
      s.side,
      s.dynamics,
      s.battery,
      s.battery,
      static_cast<std::uint8_t>((s.battery_status & 0x0F) | (s.motor_running ? 0x10 : 0x00)),
      s.motor_current,
      s.motor_power,
      s.force,
  };
  full.resize(length);  // longer layouts are padded with zeros
  return full;
}

SensorSample DecodeSensorPacket(const platform::ble::Bytes& b) {
  SensorSample s;
  // Gives 0 past the end, so the fields below need no length checks of their own.
  auto at = [&](std::size_t i) -> std::uint8_t { return i < b.size() ? b[i] : 0; };
  s.x = static_cast<std::int8_t>(at(0));
  s.y = static_cast<std::int8_t>(at(1));
  s.z = static_cast<std::int8_t>(at(2));
  s.side = at(4);
  s.dynamics = at(5);
  // Byte 7 counts when it is present, byte 6 otherwise; the encoder fills both alike.
  s.battery = b.size() > 7 ? at(7) : at(6);
  s.battery_status = at(8) & 0x0F;
  s.motor_running = (at(8) & 0x10) != 0;
  s.motor_current = at(9);
  s.motor_power = at(10);
  s.force = at(11);
  return s;
}

}  // namespace sim
