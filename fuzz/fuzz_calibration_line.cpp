// A line of the pressure calibration store file, as the store reads it back.
//
// Input: the line.
// Invariants: no exception escapes; a line read has a storable serial number; written again
// with FormatLine it is one line that reads back to the same serial number and records, and
// writing those gives the same line.

#include "device/sensing/ov_pressure_calibrator.h"
#include "fuzz_check.h"
#include "platform/text/json.h"

using namespace Ondavi;

namespace {
std::string Dump(const nlohmann::ordered_json& j) { return platform::text::DumpJson(j); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parsed = OVPressureCalibrator::ParseLine(fuzzutil::Text(data, size));
  if (!parsed) return 0;
  FUZZ_CHECK(OVPressureCalibrator::IsStorableSerial(parsed->serialNumber));

  const std::string line =
      OVPressureCalibrator::FormatLine(parsed->serialNumber, parsed->data, parsed->coefficients);
  FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
  const auto again = OVPressureCalibrator::ParseLine(line);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->serialNumber == parsed->serialNumber);
  FUZZ_CHECK(Dump(again->data.ToJson()) == Dump(parsed->data.ToJson()));
  FUZZ_CHECK(Dump(again->coefficients.ToJson()) == Dump(parsed->coefficients.ToJson()));
  FUZZ_CHECK(OVPressureCalibrator::FormatLine(again->serialNumber, again->data, again->coefficients) == line);
  return 0;
}
