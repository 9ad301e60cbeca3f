#pragma once
// Number helpers of the sensing code: casts that never see NaN or infinity, and the JSON
// form of single-precision values.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace Ondavi::sensing {

// Cuts toward zero like a plain cast; NaN gives 0, values beyond the int range saturate.
inline int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
inline int TruncToInt(float v) { return TruncToInt(static_cast<double>(v)); }

// The shortest decimal that reads back as `v`, as a double, so that JSON shows 3.2 and not
// 3.200000047683716. Non-finite values stay as they are (the JSON writer makes them null).
inline double FloatForJson(float v) {
  if (!std::isfinite(v)) return static_cast<double>(v);
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof(buf), v);
  if (res.ec != std::errc()) return static_cast<double>(v);
  *res.ptr = '\0';
  return std::strtod(buf, nullptr);
}

}  // namespace Ondavi::sensing
