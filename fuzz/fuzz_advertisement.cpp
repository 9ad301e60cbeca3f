// Advertisements as the scanner receives them: the device name and the manufacturer-specific
// data bytes.
//
// Input: byte 0 is the length of the name, then the name, then the data bytes.
// Invariants: the hex text of the data has two upper-case hex digits per byte and reads back
// to the data; the payload text is what follows the first company id in it; an advertisement
// without data is never a brush's, and one named like the brush (in any letter case) always is.

#include "device/link/ov_scanner.h"
#include "fuzz_check.h"
#include "platform/text/hex.h"

using namespace Ondavi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t nameLength = std::min<std::size_t>(data[0], size - 1);
  const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
  const std::vector<std::uint8_t> bytes(data + 1 + nameLength, data + size);

  const std::string hex = OVScanner::BytesToString(bytes);
  FUZZ_CHECK(hex.size() == 2 * bytes.size());
  for (char c : hex) FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
  const auto back = platform::text::FromHex(hex);
  FUZZ_CHECK(back && *back == bytes);

  const std::string payload = OVScanner::PayloadOf(hex);
  const auto base = hex.find(OVScanner::ManufacturerBase);
  if (base == std::string::npos) {
    FUZZ_CHECK(payload.empty());
  } else {
    FUZZ_CHECK(payload == hex.substr(base + OVScanner::ManufacturerBase.size()));
  }

  const bool brush = OVScanner::IsOndaviAdvertisement(name, bytes);
  if (bytes.empty()) FUZZ_CHECK(!brush);
  if (!bytes.empty()) FUZZ_CHECK(OVScanner::IsOndaviAdvertisement("oNDAVI", bytes));
  if (hex == OVScanner::OndaviAdvertisingInfo) FUZZ_CHECK(brush);
  return 0;
}
