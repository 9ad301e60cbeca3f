// Sensor packets of every model family through the sensing objects of one brush:
// acceleration, direction clustering, pressure detection and speed.
//
// Input: byte 0 picks the family (bits 0-1: clip-on, electric, electric platform-3, adult)
// and the motor mode (bits 2-4); bytes 1-4 are the brush's calibration bytes; the rest is cut
// into packets of the family's length (a last short packet is fed too).
// Invariants: the cluster is 0 to 4, the accelerations lie in [-2, 2) g, the dynamics and the
// filtered speed dynamics are finite and not negative, the pressure class is one of its values
// and the pressure ring never outgrows its size.

#include <array>

#include "fuzz_check.h"
#include "sensing_device.h"

using namespace Ondavi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  constexpr std::array<std::size_t, 4> kLengths = {7, 11, 12, 12};
  const int family = data[0] & 3;
  sensingchain::PacketDevice device;
  device.electric = family != 0;
  device.platform3 = family == 2;
  device.adults = family == 3;
  device.mode = static_cast<MotorMode>((data[0] >> 2) % 5);
  device.calibration = CalibrationData(std::span<const std::uint8_t>(data + 1, 4), device.adults, "00000000");
  sensingchain::Chain chain(device);

  const std::size_t length = kLengths[static_cast<std::size_t>(family)];
  for (std::size_t at = 5; at < size; at += length) {
    const std::size_t n = std::min(length, size - at);
    chain.Process(std::span<const std::uint8_t>(data + at, n));

    FUZZ_CHECK(chain.cluster >= 0 && chain.cluster <= 4 && chain.cluster == chain.clustering.GetCluster());
    for (float a : {chain.accelerometer.RawX, chain.accelerometer.RawY, chain.accelerometer.RawZ})
      FUZZ_CHECK(a >= -2.0f && a < 2.0f);
    FUZZ_CHECK(fuzzutil::FiniteNonNegative(chain.clustering.dynamicsFiltered));
    FUZZ_CHECK(fuzzutil::FiniteNonNegative(chain.speed.GetDynamics()));
    const int pressure = static_cast<int>(chain.pressure.BrushingPressure);
    FUZZ_CHECK(pressure >= 0 && pressure <= 3);
    FUZZ_CHECK(chain.pressure.PressureReadings().size() <= chain.pressure.PressureReadings().capacity());
    const BrushingSpeed speed = OVSpeed::Classify(chain.speed.GetDynamics(), 100, 200, 300);
    FUZZ_CHECK(static_cast<int>(speed) >= 0 && static_cast<int>(speed) <= 3);
  }
  return 0;
}
