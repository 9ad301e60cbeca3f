#pragma once
// Small helpers of the benchmark programs.

#include <chrono>

namespace benchutil {

// Nanoseconds of a duration, as a benchmark counter value.
template <class Rep, class Period>
double Nanos(std::chrono::duration<Rep, Period> d) {
  return std::chrono::duration<double, std::nano>(d).count();
}

}  // namespace benchutil
