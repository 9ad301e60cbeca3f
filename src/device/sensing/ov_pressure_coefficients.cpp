/*
 * Converts the pressure detector's tuning between JSON and PressureCoefficients and keeps values
 * the detector cannot work with from getting through. Reading starts from a default-constructed
 * object, overwrites what the record holds, replaces the modifier table when one is given and ends
 * in ValidOrDefault. Unreadable input and readable but out-of-range input therefore end
 * differently: the first gives nothing, the second a full set of defaults. Writing goes through an
 * ordered JSON object, so the keys come out in the order they are inserted.
 */
#include "device/sensing/ov_pressure_coefficients.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "device/core/ov_log.h"
#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_numeric.h"

namespace Ondavi {

namespace {
const Logger& CoefficientsLogger() {
  static const Logger logger{"Ondavi.PressureCoefficients"};
  return logger;
}

// Text must be a number from its first to its last character: "0.5" gives 0.5, while "0.5x", "
// 0.5" and an empty text throw. Arrays and objects throw as well.
float ModifierValue(const std::string& key, const nlohmann::ordered_json& v) {
  if (v.is_null()) return 0.0f;
  if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
  double d = 0.0;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string text = v.get<std::string>();
    // from_chars takes no notice of the locale, so the decimal point is read the same on every
    // system.
    auto res = std::from_chars(text.data(), text.data() + text.size(), d);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
      throw std::invalid_argument("Direction modifier \"" + key + "\" is not a number.");
  } else {
    throw std::invalid_argument("Direction modifier \"" + key + "\" is not a number.");
  }
  // Casting a double beyond the float range would be undefined behaviour, so 1e39 becomes infinity
  // here. IsUsable later refuses that entry.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}
}  // namespace

void PressureCoefficients::SetDirectionModifiers(const std::string& dictJson) {
  // The false argument turns parse exceptions off. Malformed text comes back as a discarded value
  // and is reported as std::invalid_argument like the other errors.
  auto parsed = nlohmann::ordered_json::parse(dictJson, nullptr, false);
  if (parsed.is_discarded()) throw std::invalid_argument("Direction modifiers are not JSON.");
  SetDirectionModifiersObject(parsed);
}

void PressureCoefficients::SetDirectionModifiersObject(const nlohmann::ordered_json& dict) {
  if (!dict.is_object()) throw std::invalid_argument("Direction modifiers are not a JSON object.");
  // The table is built aside and moved in at the end, so an entry that throws halfway leaves the
  // present modifiers unchanged.
  ModifierTable table;
  for (auto it = dict.begin(); it != dict.end(); ++it) table.emplace_back(it.key(), ModifierValue(it.key(), it.value()));
  DirectionModifiers = std::move(table);
}

std::optional<float> PressureCoefficients::GetDirectionModifier(std::string_view direction) const {
  for (const auto& [name, factor] : DirectionModifiers)
    if (name == direction) return factor;
  return std::nullopt;
}

// An empty modifier table passes, because the loop then finds nothing to refuse.
bool PressureCoefficients::IsUsable() const {
  if (PastSamplesCount < 1 || PastSamplesCount > 1000) return false;
  if (PastSamplesThreshold < 1) return false;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(FilterAlpha >= 0.0f && FilterAlpha < 1.0f)) return false;
  if (!std::isfinite(ThresholdForce)) return false;
  for (const auto& entry : DirectionModifiers)
    if (!std::isfinite(entry.second)) return false;
  return true;
}

// The choice is all or nothing. A record with PastSamplesCount 0 and ThresholdForce 4.0 comes back
// with 30 and 3.2, and its modifiers are replaced by the default table as well.
PressureCoefficients PressureCoefficients::ValidOrDefault(const PressureCoefficients& coefficients) {
  if (coefficients.IsUsable()) return coefficients;
  const int PastSamplesCount = coefficients.PastSamplesCount;
  const int PastSamplesThreshold = coefficients.PastSamplesThreshold;
  const float FilterAlpha = coefficients.FilterAlpha;
  const float ThresholdForce = coefficients.ThresholdForce;
  CoefficientsLogger().Warn(OV_CTX(PastSamplesCount, PastSamplesThreshold, FilterAlpha, ThresholdForce),
                            "Pressure coefficients out of range, using defaults.");
  return PressureCoefficients{};
}

nlohmann::ordered_json PressureCoefficients::ToJson(bool withDirectionModifiers) const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["ThresholdForce"] = sensing::FloatForJson(ThresholdForce);
  j["FilterAlpha"] = sensing::FloatForJson(FilterAlpha);
  j["VoltageSlope"] = sensing::FloatForJson(VoltageSlope);
  j["PastSamplesCount"] = PastSamplesCount;
  j["PastSamplesThreshold"] = PastSamplesThreshold;
  j["TimeoutSeconds"] = sensing::FloatForJson(TimeoutSeconds);
  if (withDirectionModifiers) {
    nlohmann::ordered_json modifiers = nlohmann::ordered_json::object();
    for (const auto& [name, factor] : DirectionModifiers) modifiers[name] = sensing::FloatForJson(factor);
    j["DirectionModifiers"] = std::move(modifiers);
  }
  return j;
}

std::optional<PressureCoefficients> PressureCoefficients::FromJson(const nlohmann::ordered_json& json) {
  PressureCoefficients c;
  // The object test must come first, and the chain stops at the first member that fails. The
  // members read until then are dropped with c.
  bool ok = json.is_object() && sensing::ReadFloat(json, "ThresholdForce", c.ThresholdForce) &&
            sensing::ReadFloat(json, "FilterAlpha", c.FilterAlpha) &&
            sensing::ReadFloat(json, "VoltageSlope", c.VoltageSlope) &&
            sensing::ReadInt(json, "PastSamplesCount", c.PastSamplesCount) &&
            sensing::ReadInt(json, "PastSamplesThreshold", c.PastSamplesThreshold) &&
            sensing::ReadFloat(json, "TimeoutSeconds", c.TimeoutSeconds);
  if (ok) {
    // Without the key the five default factors stay. With it the table is replaced, not merged:
    // {"Up": 1} leaves "Up" as the only entry. A null under the key is no object and fails the
    // whole record.
    auto it = json.find("DirectionModifiers");
    if (it != json.end()) {
      try {
        c.SetDirectionModifiersObject(*it);
      } catch (const std::invalid_argument& e) {
        CoefficientsLogger().Warn(e, "Pressure coefficients record could not be read.");
        return std::nullopt;
      }
    }
  }
  if (!ok) {
    CoefficientsLogger().Warn("Pressure coefficients record could not be read.");
    return std::nullopt;
  }
  return ValidOrDefault(c);
}

}  // namespace Ondavi
