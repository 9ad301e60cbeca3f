// Pressure calibration records as the device-data backend answers them and as the
// calibration store keeps them, one line per brush.
//
// Input: three fields, each a length byte followed by that many bytes: a serial number, the
// CalibrationData JSON text and the PressureCoefficients JSON text.
// Invariants: no exception escapes; a record read from JSON and written again reads back to
// the same JSON; coefficients read from JSON are always ones the detector can work with; a
// store line of a storable serial number is one line of exactly three ";"-separated parts
// whose JSON parts read back to the same records.

#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_pressure_calibrator.h"
#include "device/sensing/ov_pressure_coefficients.h"
#include "fuzz_answer_queue.h"
#include "fuzz_check.h"
#include "platform/text/json.h"
#include "platform/text/text.h"

using namespace Ondavi;
using Json = nlohmann::ordered_json;

namespace {
std::string AsText(const std::optional<std::vector<std::uint8_t>>& field) {
  return field ? std::string(field->begin(), field->end()) : std::string();
}
std::string Dump(const Json& j) { return platform::text::DumpJson(j); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzutil::AnswerQueue fields(data, size);
  const std::string serial = AsText(fields.Next());
  const std::string dataText = AsText(fields.Next());
  const std::string coefficientsText = AsText(fields.Next());

  std::optional<CalibrationData> record;
  if (auto j = platform::text::ParseJson<Json>(dataText)) record = CalibrationData::FromJson(*j);
  std::optional<PressureCoefficients> coefficients;
  if (auto j = platform::text::ParseJson<Json>(coefficientsText)) coefficients = PressureCoefficients::FromJson(*j);

  if (record) {
    const Json written = record->ToJson();
    auto again = CalibrationData::FromJson(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(Dump(again->ToJson()) == Dump(written));
    (void)record->HasUsableForce();
  }
  if (coefficients) {
    FUZZ_CHECK(coefficients->IsUsable());
    const Json written = coefficients->ToJson();
    auto again = PressureCoefficients::FromJson(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(Dump(again->ToJson()) == Dump(written));
  }
  (void)OVPressureCalibrator::VersionNumber(serial);

  if (record && coefficients && OVPressureCalibrator::IsStorableSerial(serial)) {
    const std::string line = OVPressureCalibrator::FormatLine(serial, *record, *coefficients);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    const std::vector<std::string> parts = platform::text::Split(line, ';');
    FUZZ_CHECK(parts.size() == 3);
    auto storedRecord = platform::text::ParseJson<Json>(parts[1]);
    auto storedCoefficients = platform::text::ParseJson<Json>(parts[2]);
    FUZZ_CHECK(storedRecord && storedCoefficients);
    auto r = CalibrationData::FromJson(*storedRecord);
    auto c = PressureCoefficients::FromJson(*storedCoefficients);
    FUZZ_CHECK(r && c);
    FUZZ_CHECK(Dump(r->ToJson()) == Dump(record->ToJson()));
    FUZZ_CHECK(Dump(c->ToJson()) == Dump(coefficients->ToJson()));
  }
  return 0;
}
