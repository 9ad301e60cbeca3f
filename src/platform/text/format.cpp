/*
 * Turns numbers into text and back with std::to_chars and std::from_chars, which ignore the
 * locale, and fills numbered placeholders in message texts. The floating-point formatters share a
 * helper that settles non-finite values first, and the parsers accept a text only when it is
 * consumed to its end. FormatList walks its pattern once and never scans the argument texts it
 * inserts, so braces inside an argument stay plain text.
 */
#include "platform/text/format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace platform::text {

namespace {

// Needed because to_chars would spell these values "nan" and "inf". An empty result means the
// value is finite.
template <class F>
std::optional<std::string> NonFinite(F value) {
  if (std::isnan(value)) return std::string("NaN");
  if (std::isinf(value)) return std::string(value < 0 ? "-Infinity" : "Infinity");
  return std::nullopt;
}

template <class F, class... Opts>
std::string ToChars(F value, Opts... opts) {
  if (auto special = NonFinite(value)) return *special;
  // Ample room: the longest text has 17 significant digits plus a sign, a point, a few leading
  // zeros and an exponent.
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, value, opts...);
  return std::string(buf, result.ptr);
}

// Drops one leading '+' (from_chars does not take it) but not "+-1".
bool StripPlus(std::string_view& text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // A lone "+" fails here, and so does "+-1", whose rest from_chars would accept as -1.
    if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  }
  return !text.empty();
}

template <class I>
std::optional<I> ParseInteger(std::string_view text) {
  if (!StripPlus(text)) return std::nullopt;
  I value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: "12a" parses without an error but stops at the 'a', while a number too
  // large for the type sets ec.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

template <class F>
std::optional<F> ParseFloating(std::string_view text) {
  if (!StripPlus(text)) return std::nullopt;
  F value{};
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars also reads "inf" and "nan", hence the check for a finite value.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// 17 significant digits are enough to tell any two doubles apart, so 20 becomes 17; 0 becomes 1.
int ClampDigits(int digits) { return digits < 1 ? 1 : (digits > 17 ? 17 : digits); }

}  // namespace

std::string FormatFloat(float value) { return ToChars(value); }
std::string FormatDouble(double value) { return ToChars(value); }

std::string FormatFloatG(float value, int significant_digits) {
  return ToChars(value, std::chars_format::general, ClampDigits(significant_digits));
}

std::string FormatDoubleG(double value, int significant_digits) {
  return ToChars(value, std::chars_format::general, ClampDigits(significant_digits));
}

std::optional<int> ParseInt(std::string_view text) { return ParseInteger<int>(text); }
std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }
std::optional<float> ParseFloat(std::string_view text) { return ParseFloating<float>(text); }
std::optional<double> ParseDouble(std::string_view text) { return ParseFloating<double>(text); }

double JsonFloat(float value) {
  if (!std::isfinite(value)) return value;
  char buf[64];
  auto written = std::to_chars(buf, buf + sizeof buf, value);
  // A plain widening would keep the float's rounding error. Reading the float's shortest text as a
  // double gives the double nearest to that text instead.
  double result = value;
  std::from_chars(buf, written.ptr, result);
  return result;
}

std::string ToInvariant(long long v) {
  // The longest 64-bit value takes 20 characters, sign included.
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string ToInvariant(unsigned long long v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string FormatList(std::string_view fmt, std::span<const std::string> args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  std::size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    // A single '}' fails this test and is copied as an ordinary character below.
    if (c == '}' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
      out.push_back('}');
      i += 2;
      continue;
    }
    if (c != '{') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    // "{digits}" with a matching argument?
    std::size_t j = i + 1;
    std::size_t index = 0;
    bool too_big = false;
    while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
      index = index * 10 + static_cast<std::size_t>(fmt[j] - '0');
      // The flag stays set once raised, so an index that wraps around on a very long digit run
      // cannot select an argument.
      if (index > 1'000'000) too_big = true;
      ++j;
    }
    // For "{1}" at i = 0 with two arguments, j stops at 2 and index is 1, so args[1] is appended
    // and i becomes 3. "{}" fails because no digit was read.
    if (j > i + 1 && j < fmt.size() && fmt[j] == '}' && !too_big && index < args.size()) {
      out.append(args[index]);
      i = j + 1;
    } else {
      out.push_back('{');
      // Only the brace is consumed; the next rounds copy the rest, so "{7}" with two arguments
      // comes out unchanged.
      ++i;
    }
  }
  return out;
}

}  // namespace platform::text
