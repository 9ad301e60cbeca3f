#pragma once
// A brush's pressure calibration: its motor current without and with a known load and the
// battery voltage under that load. Also one sample of a live calibration.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace Ondavi {

struct CalibrationData {
  static constexpr float CalibrationForceAdults = 3.0f;
  static constexpr float CalibrationForceDefault = 5.0f;

  CalibrationData() = default;
  // From the brush: 4 bytes (unloaded current, loaded current, unloaded voltage, loaded
  // voltage), or the answer of the calibration-values command, whose first byte is skipped.
  // Fewer bytes than that give an all-zero record that is not valid.
  CalibrationData(std::span<const std::uint8_t> data, bool isAdults, std::string version);

  // A force the limit formulae can divide by: finite and above 0.
  bool HasUsableForce() const;

  // The record's JSON form, members in declaration order.
  nlohmann::ordered_json ToJson() const;
  // Reads a stored or downloaded record; members that are missing keep their defaults.
  // Anything that is not such an object gives nothing (Warn). A record whose force is not
  // usable is read as not valid (Warn), so it is never put in use.
  static std::optional<CalibrationData> FromJson(const nlohmann::ordered_json& json);

  int UnloadedCurrent = 0;
  int LoadedCurrent = 0;
  int UnloadedVoltage = 0;
  int LoadedVoltage = 0;
  float CalibrationForce = 0.0f;
  int CalibrationProgress = 0;
  std::string CalibrationTip;
  bool IsValid = false;
  std::string Version;
};

struct CalibrationReading {
  CalibrationReading() = default;
  CalibrationReading(int voltage, float current) : Voltage(voltage), Current(current) {}

  int Voltage = 0;
  float Current = 0.0f;
};

namespace sensing {
// Strict readers of JSON members shared by the calibration records. Each answers false when
// the member is present but of the wrong type or out of range, and leaves `out` alone when the
// member is missing.
bool ReadInt(const nlohmann::ordered_json& obj, const char* key, int& out);
bool ReadFloat(const nlohmann::ordered_json& obj, const char* key, float& out);
bool ReadBool(const nlohmann::ordered_json& obj, const char* key, bool& out);
bool ReadText(const nlohmann::ordered_json& obj, const char* key, std::string& out);
}  // namespace sensing

}  // namespace Ondavi
