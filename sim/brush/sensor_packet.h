#pragma once
// One sensor packet as fields, and its bytes in the layout of brush_model.h.

#include <cstddef>
#include <cstdint>

#include "platform/ble/ble_central.h"

namespace sim {

struct SensorSample {
  std::int8_t x = 0, y = 0, z = 0;  // 1/64 g per step
  std::uint8_t side = 0;            // byte 4, BrushingDirection number
  std::uint8_t dynamics = 0;        // byte 5, dynamics x 100
  std::uint8_t battery = 0;         // bytes 6 and 7
  std::uint8_t battery_status = 0;  // low nibble of byte 8
  bool motor_running = false;       // bit 4 of byte 8
  std::uint8_t motor_current = 0;   // byte 9
  std::uint8_t motor_power = 0;     // byte 10
  std::uint8_t force = 0;           // byte 11
};

// The first `length` bytes of the 12-byte layout (zeros beyond it).
platform::ble::Bytes EncodeSensorPacket(const SensorSample& s, std::size_t length);
// Fields from whatever bytes are present; missing ones stay 0.
SensorSample DecodeSensorPacket(const platform::ble::Bytes& bytes);

}  // namespace sim
