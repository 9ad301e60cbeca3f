/*
 * Pins the text form and the ordering of Version, mostly by passing literal strings through Parse.
 * Accepted text is checked by printing it back, so the number of parts has to survive the round
 * trip, and ordering is checked between neighbours of one ascending list.
 */
#include <gtest/gtest.h>

#include "device/core/ov_version.h"

namespace Ondavi {
namespace {

TEST(Version, ParsesTwoToFourPartsAndPrintsThemBack) {
  struct Case {
    const char* text;
    const char* printed;  // nullptr: not a version
  };
  const Case cases[] = {
      {"1.0", "1.0"},
      {"1.0.0", "1.0.0"},
      {"9.7.14", "9.7.14"},
      {"1.2.3.4", "1.2.3.4"},
      {"01.002", "1.2"},
      {"2147483647.0", "2147483647.0"},
      {"2147483648.0", nullptr},  // above the 32-bit int range
      {"99999999999999999999.1", nullptr},
      {"", nullptr},
      {"1", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1.", nullptr},
      {".1", nullptr},
      {"1..2", nullptr},
      {"-1.0", nullptr},
      {"+1.0", nullptr},
      {"1.-2", nullptr},
      {" 1.0", nullptr},
      {"1.0 ", nullptr},
      {"1. 0", nullptr},
      {"A.6.12", nullptr},
      {"1.0a", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = Version::Parse(c.text);
    if (c.printed == nullptr) {
      EXPECT_FALSE(v.has_value());
      // Zero() has three parts, so the fallback is 0.0.0; a default-built Version, which prints
      // 0.0, would not compare equal.
      EXPECT_EQ(Version::ParseOrZero(c.text), Version::Zero());
    } else {
      ASSERT_TRUE(v.has_value());
      EXPECT_EQ(v->ToString(), c.printed);
    }
  }
}

TEST(Version, OrdersPartByPartWithAbsentPartsLowest) {
  // Each is strictly below the next.
  const char* ascending[] = {"0.0",   "0.0.0", "0.0.0.0", "1.0.9", "1.1",    "1.1.0",
                             "1.1.0.0", "1.1.1", "1.9",   "1.10",  "2.5",    "2.5.0"};
  // Twelve entries give eleven neighbouring pairs. The pair 1.9 and 1.10 shows that parts compare
  // as numbers, because as text 1.10 would come first.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const Version a = *Version::Parse(ascending[i]);
    const Version b = *Version::Parse(ascending[i + 1]);
    EXPECT_LT(a, b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_NE(a, b);
    EXPECT_GT(b, a);
  }
  EXPECT_EQ(*Version::Parse("1.10"), Version(1, 10));
  EXPECT_NE(*Version::Parse("1.0"), *Version::Parse("1.0.0"));
}

TEST(Version, ZeroAndConstructedForms) {
  EXPECT_EQ(Version::Zero().ToString(), "0.0.0");
  EXPECT_EQ(Version().ToString(), "0.0");
  EXPECT_EQ(Version(103, 5).ToString(), "103.5");
  EXPECT_EQ(Version(1, 2, 3, 4).PartCount(), 4);
  // An absent part reads as -1, which keeps it apart from a written 0.
  EXPECT_EQ(Version(1, 2).Build(), -1);
  EXPECT_EQ(Version(1, 2, 3).Build(), 3);
}

}  // namespace
}  // namespace Ondavi
