/*
 * Turns untrusted text into percent-encoded pieces for URLs and form bodies; one byte-wise encoder
 * serves all public functions, which differ only in how a blank comes out.
 */
#include "platform/text/url.h"

namespace platform::text {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void Encode(std::string& out, std::string_view text, bool blank_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // The unsigned value keeps the shift below from going negative: byte 0xC3 gives "%C3".
    // Multi-byte characters are encoded byte by byte.
    auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ' && blank_as_plus) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
}

std::string Pairs(const Fields& fields, bool blank_as_plus) {
  std::string out;
  for (const auto& [key, value] : fields) {
    // Each pair writes at least '=', so a non-empty out means a pair came before, even one with an
    // empty key and value.
    if (!out.empty()) out.push_back('&');
    Encode(out, key, blank_as_plus);
    out.push_back('=');
    Encode(out, value, blank_as_plus);
  }
  return out;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Encode(out, text, false);
  return out;
}

std::string FormUrlEncode(const Fields& fields) { return Pairs(fields, true); }
std::string BuildQuery(const Fields& params) { return Pairs(params, false); }

}  // namespace platform::text
