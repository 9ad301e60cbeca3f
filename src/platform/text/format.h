#pragma once
// Numbers and message texts in the invariant culture: '.' as the decimal point, no grouping,
// never the process locale.
//
//   Format("Connected to {0} after {1} s", name, 2.5f)  ->  "Connected to Brush after 2.5 s"

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::text {

// Shortest text that reads back as the same value: 0.1f -> "0.1", 1.0f -> "1", 1e-7f -> "1e-07".
// Not-a-number and infinities give "NaN", "Infinity", "-Infinity".
std::string FormatFloat(float value);
std::string FormatDouble(double value);
// Up to `significant_digits` (1 to 17) significant digits, like printf "%.*g" (no trailing
// zeros; the exponent form below 1e-4 and from 10^digits on, e.g. "1e-05").
std::string FormatFloatG(float value, int significant_digits);
std::string FormatDoubleG(double value, int significant_digits);

// Whole-text parsers: an optional '+' or '-', no blanks, no grouping; nullopt for anything
// else, for values out of range and (floats) for non-finite results. Never throw.
std::optional<int> ParseInt(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

// A double that nlohmann::json dumps as the float's shortest text (0.1f dumps as 0.1, not
// 0.10000000149011612). Store floats in JSON through this.
double JsonFloat(float value);

// The invariant text of one Format() argument.
inline std::string ToInvariant(std::string_view s) { return std::string(s); }
inline std::string ToInvariant(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToInvariant(char c) { return std::string(1, c); }
inline std::string ToInvariant(bool b) { return b ? "True" : "False"; }
inline std::string ToInvariant(float f) { return FormatFloat(f); }
inline std::string ToInvariant(double d) { return FormatDouble(d); }
std::string ToInvariant(long long v);
std::string ToInvariant(unsigned long long v);
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string ToInvariant(T v) {
  if constexpr (std::is_signed_v<T>) {
    return ToInvariant(static_cast<long long>(v));
  } else {
    return ToInvariant(static_cast<unsigned long long>(v));
  }
}
// Objects that describe themselves.
template <class T>
requires requires(const T& t) {
  { t.ToString() } -> std::convertible_to<std::string>;
}
std::string ToInvariant(const T& t) { return t.ToString(); }

// Fills "{0}", "{1}", ... with the given texts. "{{" and "}}" are literal braces; any other
// brace, and a placeholder without a matching argument, stays as written.
std::string FormatList(std::string_view fmt, std::span<const std::string> args);

template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatList(fmt, {});
  } else {
    const std::string texts[] = {ToInvariant(args)...};
    return FormatList(fmt, texts);
  }
}

}  // namespace platform::text
