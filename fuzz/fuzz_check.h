#pragma once
// Helpers shared by the fuzz targets: a check that stops the run with a message (libFuzzer
// then saves the input as a crash), and byte helpers.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

namespace fuzzutil {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> Span(const std::uint8_t* data, std::size_t size) {
  return std::span<const std::uint8_t>(data, size);
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline bool FiniteNonNegative(float v) { return std::isfinite(v) && v >= 0.0f; }

}  // namespace fuzzutil
