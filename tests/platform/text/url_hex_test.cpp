/*
 * Checks percent-encoding, form bodies, query strings, hexadecimal conversion and random
 * identifiers against literal results. The two URL builders get the same fields, which brings out
 * how they differ in writing a blank.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text/hex.h"
#include "platform/text/url.h"

namespace platform::text {
namespace {

TEST(UrlTest, PercentEncode) {
  struct Case {
    std::string text, encoded;
  } cases[] = {
      {"a+b@c.d", "a%2Bb%40c.d"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g"},
      {"\xC3\xA9", "%C3%A9"},
      {std::string("\0\xFF", 2), "%00%FF"},
      {"", ""},
  };
  // Letters, digits and -._~ stay; other bytes become % and two upper-case digits. Encoding goes
  // by byte, so é, stored as C3 A9, gives two groups.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PercentEncode(c.text), c.encoded);
  }
}

TEST(UrlTest, FormBodyAndQuery) {
  Fields fields = {{"user name", "a+b@c.d"}, {"pass", "p&w=1 2"}, {"empty", ""}};
  // A form body writes a blank as +, so a real + has to become %2B to stay distinct. A query uses
  // %20 instead. An empty value keeps its name and equals sign.
  EXPECT_EQ(FormUrlEncode(fields), "user+name=a%2Bb%40c.d&pass=p%26w%3D1+2&empty=");
  EXPECT_EQ(BuildQuery(fields), "user%20name=a%2Bb%40c.d&pass=p%26w%3D1%202&empty=");
  EXPECT_EQ(BuildQuery({}), "");
}

TEST(HexTest, ToAndFrom) {
  std::vector<std::uint8_t> bytes = {0x00, 0x1F, 0xA0, 0xFF};
  EXPECT_EQ(ToHex(bytes), "001FA0FF");
  EXPECT_EQ(ToHex(bytes, false), "001fa0ff");
  EXPECT_EQ(ToHex(std::string_view("\x01\xFE", 2)), "01FE");
  EXPECT_EQ(ToHex(std::vector<std::uint8_t>{}), "");

  struct Case {
    std::string text;
    std::optional<std::vector<std::uint8_t>> bytes;
  } cases[] = {
      {"001fA0Ff", bytes},
      {" 00 1F\tA0\r\nFF ", bytes},
      {"", std::vector<std::uint8_t>{}},
      {"  ", std::vector<std::uint8_t>{}},
      {"0", std::nullopt},
      {"0 0", std::nullopt},  // blank inside a byte
      {"0g", std::nullopt},
      {"0x00", std::nullopt},
      {"00-11", std::nullopt},
  };
  // White space may stand between bytes but not between the two digits of one. Blank input is a
  // valid empty list, unlike nullopt, which reports malformed text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FromHex(c.text), c.bytes);
  }
}

TEST(HexTest, RandomIds) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = NewHexId128();
    // 128 bits at four per digit make 32 digits.
    ASSERT_EQ(id.size(), 32u);
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    seen.insert(id);
  }
  // A repeated identifier would leave the set smaller than the number of rounds.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace platform::text
