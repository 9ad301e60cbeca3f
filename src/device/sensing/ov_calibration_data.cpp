/*
 * Builds calibration records from the brush's bytes or from JSON, and writes them back to JSON.
 * Both ways in settle IsValid: the byte constructor by comparing the two currents, FromJson by
 * taking the stored flag and withdrawing it when the force is not usable. FromJson chains the
 * strict readers, so the first member refused ends the reading and drops the whole record.
 */
#include "device/sensing/ov_calibration_data.h"

#include <cmath>
#include <limits>

#include "device/core/ov_log.h"
#include "device/sensing/ov_numeric.h"

namespace Ondavi {

namespace {
const Logger& CalibrationLogger() {
  static const Logger logger{"Ondavi.CalibrationData"};
  return logger;
}
}  // namespace

CalibrationData::CalibrationData(std::span<const std::uint8_t> data, bool isAdults, std::string version)
    : CalibrationForce(isAdults ? CalibrationForceAdults : CalibrationForceDefault), Version(std::move(version)) {
  // Only a length of exactly 4 means bare values: 5 bytes use bytes 1 to 4, and 3 bytes leave the
  // zeros.
  const std::size_t offset = data.size() == 4 ? 0 : 1;
  if (data.size() >= offset + 4) {
    UnloadedCurrent = data[offset];
    LoadedCurrent = data[offset + 1];
    UnloadedVoltage = data[offset + 2];
    LoadedVoltage = data[offset + 3];
  }
  const bool allZero = UnloadedCurrent == 0 && LoadedCurrent == 0 && UnloadedVoltage == 0 && LoadedVoltage == 0;
  // Adult records need the current to drop under load, for example 120 to 90, the others need a
  // rise, 90 to 120. Equal currents are valid for neither.
  IsValid = !allZero && (isAdults ? LoadedCurrent < UnloadedCurrent : UnloadedCurrent < LoadedCurrent);
}

bool CalibrationData::HasUsableForce() const { return std::isfinite(CalibrationForce) && CalibrationForce > 0.0f; }

nlohmann::ordered_json CalibrationData::ToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["UnloadedCurrent"] = UnloadedCurrent;
  j["LoadedCurrent"] = LoadedCurrent;
  j["UnloadedVoltage"] = UnloadedVoltage;
  j["LoadedVoltage"] = LoadedVoltage;
  j["CalibrationForce"] = sensing::FloatForJson(CalibrationForce);
  j["CalibrationProgress"] = CalibrationProgress;
  j["CalibrationTip"] = CalibrationTip;
  j["IsValid"] = IsValid;
  j["Version"] = Version;
  return j;
}

std::optional<CalibrationData> CalibrationData::FromJson(const nlohmann::ordered_json& json) {
  // An empty object is accepted and gives these defaults: force 0 and not valid.
  CalibrationData c;
  const bool ok = json.is_object() && sensing::ReadInt(json, "UnloadedCurrent", c.UnloadedCurrent) &&
                  sensing::ReadInt(json, "LoadedCurrent", c.LoadedCurrent) &&
                  sensing::ReadInt(json, "UnloadedVoltage", c.UnloadedVoltage) &&
                  sensing::ReadInt(json, "LoadedVoltage", c.LoadedVoltage) &&
                  sensing::ReadFloat(json, "CalibrationForce", c.CalibrationForce) &&
                  sensing::ReadInt(json, "CalibrationProgress", c.CalibrationProgress) &&
                  sensing::ReadText(json, "CalibrationTip", c.CalibrationTip) &&
                  sensing::ReadBool(json, "IsValid", c.IsValid) && sensing::ReadText(json, "Version", c.Version);
  if (!ok) {
    CalibrationLogger().Warn("Calibration data record could not be read.");
    return std::nullopt;
  }
  // The stored flag can only be lowered here, never raised, and the currents are not compared
  // again.
  if (c.IsValid && !c.HasUsableForce()) {
    const float CalibrationForce = c.CalibrationForce;
    CalibrationLogger().Warn(OV_CTX(CalibrationForce), "Calibration force out of range, record not valid.");
    c.IsValid = false;
  }
  return c;
}

namespace sensing {

bool ReadInt(const nlohmann::ordered_json& obj, const char* key, int& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (it->is_number_integer()) {
    // Tested before the signed read, because a value above the int64_t range would turn negative
    // there and could pass the range check.
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v > 2147483647u) return false;
      out = static_cast<int>(v);
      return true;
    }
    const auto v = it->get<std::int64_t>();
    if (v < -2147483648LL || v > 2147483647LL) return false;
    out = static_cast<int>(v);
    return true;
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // A whole number written as a float is accepted, 5.0 as 5, but 5.5 is refused. The range test
    // must precede the cast, which is undefined outside int.
    if (!std::isfinite(v) || std::trunc(v) != v || v < -2147483648.0 || v > 2147483647.0) return false;
    out = static_cast<int>(v);
    return true;
  }
  return false;
}

bool ReadFloat(const nlohmann::ordered_json& obj, const char* key, float& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_number()) return false;
  // Held as double so that 1e39 can still be told from a float. It does not fail the read:
  // FromJson keeps the record and clears IsValid.
  const double v = it->get<double>();
  // Beyond the float range the value becomes an infinity, which the validation refuses.
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    out = std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(v > 0 ? 1 : -1));
  else
    out = static_cast<float>(v);
  return true;
}

bool ReadBool(const nlohmann::ordered_json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool ReadText(const nlohmann::ordered_json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  // Null is accepted for text only and empties it; a null number or flag makes FromJson refuse the
  // record.
  if (it->is_null()) {
    out.clear();
    return true;
  }
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace sensing

}  // namespace Ondavi
