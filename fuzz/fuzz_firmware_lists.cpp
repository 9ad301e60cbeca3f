// Lines of the firmware store's list files: "SeenDevices" (serial, model number, software and
// firmware revision) and "AvailableFirmware" (model-number prefix, software and firmware
// revision).
//
// Input: the line, read as a line of both files.
// Invariants: no crash; no value read holds a ",", CR or LF, or blanks at its ends; the
// revisions read are the versions of the values; a line written from what was read reads
// back to the same values.

#include <string>

#include "device/firmware/ov_firmware_manager.h"
#include "fuzz_check.h"

using namespace Ondavi;

namespace {
void CheckValue(const std::string& value) {
  FUZZ_CHECK(value.find_first_of(",\r\n") == std::string::npos);
  if (!value.empty()) {
    FUZZ_CHECK(value.front() != ' ' && value.front() != '\t');
    FUZZ_CHECK(value.back() != ' ' && value.back() != '\t');
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzzutil::Text(data, size);

  if (const auto seen = OVFirmwareManager::ParseSeenDevicesLine(line)) {
    for (const std::string* v : {&seen->serial, &seen->modelNumber, &seen->software, &seen->firmware})
      CheckValue(*v);
    FUZZ_CHECK(Version::Parse(seen->software) == seen->softwareVersion);
    FUZZ_CHECK(Version::Parse(seen->firmware) == seen->firmwareVersion);
    const std::string written = seen->serial + "," + seen->modelNumber + "," +
                                seen->softwareVersion.ToString() + "," + seen->firmwareVersion.ToString();
    const auto again = OVFirmwareManager::ParseSeenDevicesLine(written);
    FUZZ_CHECK(again && again->serial == seen->serial && again->modelNumber == seen->modelNumber);
    FUZZ_CHECK(again->softwareVersion == seen->softwareVersion &&
               again->firmwareVersion == seen->firmwareVersion);
  }

  if (const auto listed = OVFirmwareManager::ParseAvailableFirmwareLine(line)) {
    CheckValue(listed->prefix);
    const std::string written =
        listed->prefix + "," + listed->software.ToString() + "," + listed->firmware.ToString();
    const auto again = OVFirmwareManager::ParseAvailableFirmwareLine(written);
    FUZZ_CHECK(again && again->prefix == listed->prefix);
    FUZZ_CHECK(again->software == listed->software && again->firmware == listed->firmware);
  }
  return 0;
}
