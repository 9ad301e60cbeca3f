#pragma once
// Lengths and cuts that count characters, as UTF-16 code units, for the device core.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace Ondavi::coredetail {

inline std::size_t Utf16Units(std::string_view s) { return platform::text::Utf16Length(s); }

// Cut to `units` code units or padded with blanks to them.
inline std::string Utf16PadOrCut(std::string_view s, std::size_t units) {
  std::string out = platform::text::Utf16Left(s, units);
  std::size_t have = platform::text::Utf16Length(out);
  if (have < units) out.append(units - have, ' ');
  return out;
}

}  // namespace Ondavi::coredetail
