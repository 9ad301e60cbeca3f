/*
 * Holds the fixed profile of each brush model and derives from it the format of the data stream.
 * FormatFor combines the profile with the model number and firmware revision actually in use, so a
 * brush with changed identity strings can differ from its model's default. Version texts are
 * compared as lists of numbers, not as strings.
 */
#include "sim/brush/brush_model.h"

#include <charconv>
#include <vector>

namespace sim {

using Ondavi::DeviceModel;

namespace {
// Revisions are plausible defaults; the software revisions are those the bootloader table of
// each family knows ("2.5" serial, "9.7.14" and "8.6.17" opcode, "1.0"/"1.0.0" platform 3).
const BrushModelProfile kProfiles[] = {
    {DeviceModel::Unknown, "", "0.0.0", "0.0.0", false, false, false, 140},
    {DeviceModel::Gen2015, "OV2015", "1.0.0", "1.0", false, false, false, 140},
    {DeviceModel::Gen2016, "OV2016", "1.2", "2.0", false, false, false, 146},
    {DeviceModel::Gen2017, "OV2017", "2.1.0", "2.5", true, false, false, 150},
    {DeviceModel::Pulsar, "OndaviElectric", "3.2.10", "8.6.17", true, true, false, 170},
    {DeviceModel::Orbit, "OndaviAdult", "3.3.21", "9.7.14", true, true, true, 125},
    {DeviceModel::PulsarTwo, "OVJV3100", "1.0.5", "1.0", true, true, false, 125},
    {DeviceModel::OrbitPro, "OVAV3100", "1.0.5", "1.0.0", true, true, true, 125},
};

// Splits at the dots, so "9.7.14" gives 9, 7, 14. Text with an empty or non-numeric piece, or with
// fewer than two or more than four pieces, gives 0, 0, 0 as a whole.
std::vector<int> ParseVersion(const std::string& text) {
  std::vector<int> parts;
  std::size_t pos = 0;
  while (true) {
    auto dot = text.find('.', pos);
    auto piece = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    int value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first character that is no digit, so the end must be compared to
    // reject "5b". It also accepts a minus sign, hence the test for negative values.
    if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size() || value < 0) return {0, 0, 0};
    parts.push_back(value);
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  if (parts.size() < 2 || parts.size() > 4) return {0, 0, 0};
  return parts;
}
}  // namespace

std::array<std::uint8_t, 4> FactoryCalibration(bool adult) {
  return adult ? std::array<std::uint8_t, 4>{95, 40, 150, 141} : std::array<std::uint8_t, 4>{30, 80, 160, 150};
}

// The platform matters for adult brushes only: 60 on platform 3, else 80. The others get 100.
int FactoryMotorPower(bool adult, bool platform3) { return adult ? (platform3 ? 60 : 80) : 100; }

const BrushModelProfile& ProfileOf(DeviceModel model) {
  for (auto& p : kProfiles)
    if (p.model == model) return p;
  // The fallback depends on the Unknown profile staying first in the table.
  return kProfiles[0];
}

// rfind with position 0 tests the prefix only: "OVAV3100" matches, "rev1.1" does not.
bool IsPlatform3ModelNumber(const std::string& model_number) {
  return model_number.rfind("OVAV3", 0) == 0 || model_number.rfind("OVJV3", 0) == 0;
}

bool VersionAtMost(const std::string& version, int major, int minor) {
  // The lists compare element by element, so 1.0.9 is at most 1.1 and 1.2 is not. When one list
  // begins with the other, the longer is greater: 1.1.0 is above 1.1.
  return ParseVersion(version) <= std::vector<int>{major, minor};
}

StreamFormat FormatFor(DeviceModel model, const std::string& model_number, const std::string& firmware_revision) {
  const auto& profile = ProfileOf(model);
  StreamFormat f;
  f.model = model;
  f.battery = profile.battery;
  f.has_motor = profile.has_motor;
  // Adult is tested first, so an adult profile that also has a motor does not count as Electric.
  f.family = profile.adult ? SensorFamily::Adult : profile.has_motor ? SensorFamily::Electric : SensorFamily::ClipOn;
  // Taken from the given model number, not the profile, and needed by the motor power below: an
  // OrbitPro with "rev1.1" gets 80 instead of 60.
  f.platform3 = IsPlatform3ModelNumber(model_number);
  f.motor.calibration = FactoryCalibration(profile.adult);
  f.motor.motor_power = FactoryMotorPower(profile.adult, f.platform3);
  switch (model) {
    case DeviceModel::Unknown:
    case DeviceModel::Gen2015: f.packet_length = 7; break;
    case DeviceModel::Gen2016:
      // Only this model depends on the firmware revision. A revision that does not parse counts as
      // 0.0.0 and so selects the 8-byte format.
      if (VersionAtMost(firmware_revision, 1, 1)) {
        f.packet_length = 8;
        f.sample_rate = 50.0;
        f.hold = 2;
      } else {
        f.packet_length = 7;
      }
      break;
    case DeviceModel::Gen2017: f.packet_length = 8; break;
    case DeviceModel::Pulsar: f.packet_length = 11; break;
    case DeviceModel::Orbit:
    case DeviceModel::PulsarTwo:
    case DeviceModel::OrbitPro: f.packet_length = 12; break;
  }
  return f;
}

}  // namespace sim
