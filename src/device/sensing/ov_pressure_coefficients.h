#pragma once
// Tuning of the pressure detector of the adult brushes, per brush; stored and downloaded with
// the brush's calibration.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Ondavi {

struct PressureCoefficients {
  // Direction name ("None", "Up", ...) to factor, in the order of the record.
  using ModifierTable = std::vector<std::pair<std::string, float>>;

  // Replaces the modifiers with the entries of a JSON object text; a null value gives 0.
  // Throws std::invalid_argument when the text is not a JSON object or a value is no number.
  void SetDirectionModifiers(const std::string& dictJson);
  void SetDirectionModifiersObject(const nlohmann::ordered_json& dict);
  // The factor of a direction name, or nothing when the table has no such entry.
  std::optional<float> GetDirectionModifier(std::string_view direction) const;

  // The values the detector can work with: PastSamplesCount 1 to 1000, PastSamplesThreshold
  // at least 1, FilterAlpha in [0, 1), a finite ThresholdForce and finite modifiers.
  bool IsUsable() const;
  // `coefficients` when usable, else the defaults, with a Warn.
  static PressureCoefficients ValidOrDefault(const PressureCoefficients& coefficients);

  // The six plain members in order, then "DirectionModifiers" when asked for.
  nlohmann::ordered_json ToJson(bool withDirectionModifiers = true) const;
  // Reads a stored or downloaded record (missing members keep their defaults, the modifiers
  // come from "DirectionModifiers" when present). Not such an object: nothing (Warn). Values
  // the detector cannot work with: the defaults (Warn).
  static std::optional<PressureCoefficients> FromJson(const nlohmann::ordered_json& json);

  float ThresholdForce = 3.2f;
  ModifierTable DirectionModifiers = {{"None", 0.0f}, {"Up", 1.0f}, {"Down", 0.97f}, {"Left", 0.98f}, {"Right", 0.93f}};
  float FilterAlpha = 0.9f;
  float VoltageSlope = 0.55f;
  int PastSamplesCount = 30;
  int PastSamplesThreshold = 10;
  float TimeoutSeconds = 2.5f;
};

}  // namespace Ondavi
