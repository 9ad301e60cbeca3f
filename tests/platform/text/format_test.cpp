/*
 * Pins the exact text that the formatting functions produce and the parsers accept, independent of
 * any locale. Format puts arguments into numbered placeholders, the float functions give either
 * the shortest text that reads back to the same value or a chosen number of digits, and JsonFloat
 * carries that short text into JSON. The tests are mostly tables of input and expected text, with
 * SCOPED_TRACE naming the failing row.
 */
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace platform::text {
namespace {

TEST(FormatTest, NumberedPlaceholders) {
  struct Case {
    std::string fmt, expected;
  } cases[] = {
      {"Connected to {0} after {1} s", "Connected to Brush after 2.5 s"},
      {"{1}{0}{1}", "2.5Brush2.5"},
      {"{{0}} is {0}", "{0} is Brush"},
      {"}} {{ {", "} { {"},
      {"JSON {\"a\": 1} {x} {} {0", "JSON {\"a\": 1} {x} {} {0"},    // other braces stay
      {"{2} {99999999999999999999}", "{2} {99999999999999999999}"},  // no such argument
  };
  // Two arguments are passed, so {0} and {1} are filled in, in any order and repeatedly. {2} has
  // no argument and stays as written, as does the twenty-digit index, which would overflow a
  // 64-bit integer. Doubled braces shrink to one, and a single stray brace remains.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fmt);
    EXPECT_EQ(Format(c.fmt, "Brush", 2.5f), c.expected);
  }
  EXPECT_EQ(Format("no args {0}"), "no args {0}");
}

struct Version {
  int major, minor;
  // Format accepts a type through its ToString method: {2, 13} becomes "2.13" here and then
  // "v2.13" in the caller.
  std::string ToString() const { return Format("{0}.{1}", major, minor); }
};

TEST(FormatTest, InvariantTextOfEachKind) {
  std::string s = "text";
  std::string_view sv = "view";
  // A null C string must come out as empty text, seen as the two adjacent bars.
  const char* none = nullptr;
  EXPECT_EQ(Format("{0}|{1}|{2}|{3}|{4}", s, sv, none, 'c', true), "text|view||c|True");
  // A std::uint8_t is normally an unsigned char, yet it has to print as the number 200, while a
  // plain char prints as its character.
  EXPECT_EQ(Format("{0}|{1}|{2}|{3}", -42, 42u, std::int64_t{-9000000000}, std::uint8_t{200}),
            "-42|42|-9000000000|200");
  EXPECT_EQ(Format("{0}|{1}|{2}", 0.1f, 0.1, false), "0.1|0.1|False");
  EXPECT_EQ(Format("v{0}", Version{2, 13}), "v2.13");
}

TEST(FormatTest, ShortestRoundTrip) {
  struct Case {
    float value;
    std::string text;
  } cases[] = {
      {0.1f, "0.1"},
      {1.0f, "1"},
      {-2.5f, "-2.5"},
      {1e-7f, "1e-07"},
      {123456.f, "123456"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {3.4028235e38f, "3.4028235e+38"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatFloat(c.value), c.text);
    // NaN is unequal even to itself, so the non-finite rows check the text alone. For -0 the text
    // matters too, as -0.0f == 0.0f would hide a lost sign.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(ParseFloat(c.text), c.value);
    }
  }
  EXPECT_EQ(FormatDouble(0.1), "0.1");
  // Widening 0.1f to double keeps the float's rounding error, and the shortest text of that double
  // has to show it.
  EXPECT_EQ(FormatDouble(0.1f), "0.10000000149011612");
  EXPECT_EQ(FormatDouble(1e21), "1e+21");
}

TEST(FormatTest, SignificantDigits) {
  struct Case {
    float value;
    int digits;
    std::string text;
  } cases[] = {
      {12.5f, 7, "12.5"},
      {0.0f, 7, "0"},
      {1.0f / 3.0f, 7, "0.3333333"},
      {0.1f, 9, "0.100000001"},
      {1234567.0f, 7, "1234567"},
      {12345678.0f, 7, "1.234568e+07"},
      {0.0001f, 7, "0.0001"},
      {0.00001f, 7, "1e-05"},
      {2.0f / 3.0f, 3, "0.667"},
      {5.0f, 0, "5"},  // fewer than one digit counts as one
  };
  // The digits follow the %g rule. With 7 digits, 1234567 has exponent 6 and stays plain, while
  // 12345678 has exponent 7 and becomes 1.234568e+07. At the small end 0.0001 stays plain and
  // 0.00001 turns into 1e-05.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatFloatG(c.value, c.digits), c.text);
  }
  EXPECT_EQ(FormatDoubleG(1.0 / 3.0, 4), "0.3333");
}

TEST(FormatTest, ParsersTakeTheWholeTextOnly) {
  EXPECT_EQ(ParseInt("42"), 42);
  EXPECT_EQ(ParseInt("+42"), 42);
  EXPECT_EQ(ParseInt("-2147483648"), std::numeric_limits<int>::min());
  EXPECT_EQ(ParseInt64("9000000000"), 9000000000LL);
  // Covers signs without digits, double signs, blanks, other notations and 2147483648, which is
  // one above the largest int.
  for (const char* bad :
       {"", "+", "-", "+-1", "++1", " 1", "1 ", "1.0", "0x10", "2147483648", "1e3", "abc"}) {
    EXPECT_EQ(ParseInt(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseDouble("2.5"), 2.5);
  EXPECT_EQ(ParseDouble("-1e-3"), -0.001);
  EXPECT_EQ(ParseDouble("+.5"), 0.5);
  EXPECT_EQ(ParseFloat("12"), 12.0f);
  // A decimal comma, hexadecimal floats and words for non-finite values are refused, and 1e999 is
  // beyond the range of double.
  for (const char* bad : {"", "1,5", "1.5 ", " 1.5", "nan", "inf", "Infinity", "1e999", "0x1p3", "1.5f"}) {
    EXPECT_EQ(ParseDouble(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseFloat("1e39"), std::nullopt);  // beyond float
}

TEST(JsonFloatTest, DumpsTheFloatsShortestText) {
  struct Case {
    float value;
    std::string dump;
  } cases[] = {
      {0.1f, "0.1"}, {1.0f, "1.0"}, {-3.14f, "-3.14"}, {1e-7f, "1e-07"}, {16777216.0f, "16777216.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump);
    EXPECT_EQ(nlohmann::json(JsonFloat(c.value)).dump(), c.dump);
    // The ordered type keeps "z" ahead of "a", so the whole dump can be compared as text.
    nlohmann::ordered_json record;
    record["z"] = JsonFloat(c.value);
    record["a"] = 1;
    EXPECT_EQ(record.dump(), "{\"z\":" + c.dump + ",\"a\":1}");
    // The stored double is the one nearest the short text, not the widened float, yet narrowing it
    // must give the original float back.
    EXPECT_EQ(static_cast<float>(record["z"].get<double>()), c.value);
  }
  EXPECT_EQ(nlohmann::json(0.1f).dump(), "0.10000000149011612");  // what JsonFloat avoids
  // JSON has no notation for NaN, so the library writes null.
  EXPECT_EQ(nlohmann::json(JsonFloat(std::numeric_limits<float>::quiet_NaN())).dump(), "null");
}

}  // namespace
}  // namespace platform::text
