/*
 * Reads dotted text of two to four numbers into a Version and prints it back. Parts not given stay
 * kAbsent; ToString stops at the first negative part after the leading one.
 */
#include "device/core/ov_version.h"

#include <cstdint>
#include <limits>

namespace Ondavi {

std::optional<Version> Version::Parse(std::string_view text) {
  std::array<int, 4> parts{kAbsent, kAbsent, kAbsent, kAbsent};
  int count = 0;
  std::size_t pos = 0;
  while (true) {
    if (count == 4) return std::nullopt;
    std::size_t end = text.find('.', pos);
    std::string_view part = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Refuses empty text, a doubled dot as in "1..2" and a trailing one as in "1.2.".
    if (part.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
      // Checked after each digit, so the 64-bit value cannot overflow however long the part is.
      if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    parts[count++] = static_cast<int>(value);
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  if (count < 2) return std::nullopt;
  Version v;
  v.parts_ = parts;
  return v;
}

Version Version::ParseOrZero(std::string_view text) { return Parse(text).value_or(Zero()); }

std::string Version::ToString() const {
  std::string out = std::to_string(parts_[0]);
  for (int i = 1; i < 4 && parts_[i] >= 0; ++i) {
    out += '.';
    out += std::to_string(parts_[i]);
  }
  return out;
}

}  // namespace Ondavi
