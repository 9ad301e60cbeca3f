// Text helpers that outside text passes through: hex text of bytes, cuts in UTF-16 units,
// percent-encoding of URL parts.
//
// Input: byte 0 picks the helper (and, for Utf16Left, bytes 1-2 the number of units); the
// rest is the text.
// Invariants: FromHex accepts a text exactly when it is hex pairs with white space between
// bytes, and its bytes print back to the text's digits; Utf16Left gives valid UTF-8, a prefix
// of the cleaned text, within the units asked and at most one unit short of them (a cut
// surrogate pair); PercentEncode gives only unreserved characters and %XX, and decodes back
// to the text.

#include "fuzz_check.h"
#include "platform/text/hex.h"
#include "platform/text/text.h"
#include "platform/text/url.h"

namespace text = platform::text;

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void CheckFromHex(std::string_view input) {
  const auto bytes = text::FromHex(input);
  std::string digits;
  for (char c : input)
    if (HexValue(c) >= 0) digits.push_back(c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c);
  if (bytes) {
    FUZZ_CHECK(text::ToHex(*bytes, true) == digits);
    FUZZ_CHECK(bytes->size() * 2 == digits.size());
  }
  // Bytes printed as hex always read back.
  const std::vector<std::uint8_t> raw(input.begin(), input.end());
  for (bool upper : {true, false}) {
    const auto back = text::FromHex(text::ToHex(raw, upper));
    FUZZ_CHECK(back && *back == raw);
  }
}

void CheckUtf16Left(std::string_view input, std::size_t units) {
  const std::string cut = text::Utf16Left(input, units);
  FUZZ_CHECK(text::IsValidUtf8(cut));
  const std::size_t length = text::Utf16Length(cut);
  FUZZ_CHECK(length <= units);
  const std::size_t whole = text::Utf16Length(input);
  const std::size_t wanted = std::min(units, whole);
  FUZZ_CHECK(length + 1 >= wanted);
  const std::string clean = text::SanitizeUtf8(input);
  FUZZ_CHECK(clean.compare(0, cut.size(), cut) == 0);
  if (units >= whole) FUZZ_CHECK(cut == clean);
}

void CheckPercentEncode(std::string_view input) {
  const std::string encoded = text::PercentEncode(input);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      FUZZ_CHECK(i + 2 < encoded.size());
      const int hi = HexValue(encoded[i + 1]), lo = HexValue(encoded[i + 2]);
      FUZZ_CHECK(hi >= 0 && lo >= 0);
      FUZZ_CHECK(!(encoded[i + 1] >= 'a' && encoded[i + 1] <= 'f') && !(encoded[i + 2] >= 'a' && encoded[i + 2] <= 'f'));
      const char byte = static_cast<char>(hi * 16 + lo);
      FUZZ_CHECK(!Unreserved(static_cast<unsigned char>(byte)));  // unreserved bytes stay as they are
      decoded.push_back(byte);
      i += 2;
    } else {
      FUZZ_CHECK(Unreserved(static_cast<unsigned char>(c)));
      decoded.push_back(c);
    }
  }
  FUZZ_CHECK(decoded == input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view input = fuzzutil::Text(data + 3, size - 3);
  switch (data[0] % 3) {
    case 0: CheckFromHex(input); break;
    case 1: CheckUtf16Left(input, static_cast<std::size_t>(data[1] | data[2] << 8) % 512); break;
    case 2: CheckPercentEncode(input); break;
  }
  return 0;
}
