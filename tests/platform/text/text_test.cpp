/*
 * Covers the UTF-8 text helpers: counting, cutting and converting by UTF-16 units, case mapping
 * and comparison, trimming, splitting, joining and replacing. Strings are UTF-8 throughout, but
 * lengths are counted in UTF-16 units, where a character beyond U+FFFF takes two. Ill-formed bytes
 * are turned into U+FFFD by the conversions, whose UTF-8 form is EF BF BD and recurs in the
 * expected values.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::text {
namespace {

using namespace std::string_literals;

// U+1F600 (a surrogate pair in UTF-16), U+00E9 and U+4E2D.
const std::string kSmile = "\xF0\x9F\x98\x80";
const std::string kEAcute = "\xC3\xA9";
const std::string kZhong = "\xE4\xB8\xAD";

TEST(Utf16Test, LengthCountsCodeUnits) {
  struct Case {
    std::string text;
    size_t units;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {kEAcute, 1},
      {kZhong + "x", 2},
      {kSmile, 2},
      {"a" + kSmile + kEAcute, 4},
      {"\xFF", 1},              // a stray byte is one U+FFFD
      {"\xE4\xB8", 1},          // a cut three-byte sequence
      {"\xED\xA0\x80", 3},      // an encoded surrogate: three bad bytes
      {"\xC0\xAF", 2},          // overlong
      {"\xF4\x90\x80\x80", 4},  // above U+10FFFF
  };
  // The mixed row counts 1 + 2 + 1 = 4 units. E4 B8 is a valid beginning and becomes one
  // replacement, but A0 may not follow ED, so in that row each of the three bytes is replaced by
  // itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf16Length(c.text), c.units);
    // The length has to agree with a real conversion, also for ill-formed text.
    EXPECT_EQ(ToUtf16(c.text).size(), c.units);
  }
}

TEST(Utf16Test, LeftNeverSplitsASurrogatePair) {
  const std::string text = "ab" + kSmile + "c" + kEAcute;  // units: a b [hi lo] c e
  struct Case {
    size_t units;
    std::string expected;
  } cases[] = {
      {0, ""},
      {1, "a"},
      {2, "ab"},
      {3, "ab"},  // the cut inside the pair drops the pair
      {4, "ab" + kSmile},
      {5, "ab" + kSmile + "c"},
      {6, text},
      {100, text},
  };
  // Three units would end between the halves of the pair, so the result falls back to "ab". The
  // full text has 2 + 2 + 1 + 1 = 6 units, and asking for more returns it whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    EXPECT_EQ(Utf16Left(text, c.units), c.expected);
  }
  // Ill-formed input comes out well-formed.
  EXPECT_EQ(Utf16Left("a\xFF"
                      "b",
                      2),
            "a\xEF\xBF\xBD");
}

TEST(Utf16Test, RoundTripsAndRepairs) {
  const std::string text = "a" + kEAcute + kZhong + kSmile;
  EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
  // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  EXPECT_EQ(FromUtf16(u"a\xD800"
                      "b"),
            "a\xEF\xBF\xBD"
            "b");  // lone surrogate
  // U+FFFD is itself a valid character, so text that has been repaired once passes as valid.
  EXPECT_TRUE(IsValidUtf8(text + "\xEF\xBF\xBD"));
  EXPECT_FALSE(IsValidUtf8("a\xC3"));
  // C3 announces a second byte, but "b" cannot be one: the C3 alone is replaced and the "b"
  // survives.
  EXPECT_EQ(SanitizeUtf8("a\xC3"
                         "b"),
            "a\xEF\xBF\xBD"
            "b");
  std::string out;
  // A surrogate and a value above U+10FFFF have no UTF-8 form, so each appends the three bytes of
  // U+FFFD.
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(CaseTest, AnyScriptInTheRootLocale) {
  struct Case {
    std::string text, upper, lower;
  } cases[] = {
      {"Hello, World 1", "HELLO, WORLD 1", "hello, world 1"},
      {"stra\xC3\x9F"
       "e",
       "STRASSE",
       "stra\xC3\x9F"
       "e"},  // ß upper-cases to SS
      {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98", "\xD0\xBF\xD1\x80\xD0\xB8"},  // При
      {"\xCE\xA3\xCE\xB1", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                          // Σα
      {"I", "I", "i"},  // no Turkish dotless i
      {"", "", ""},
  };
  // One ß becomes two letters, so mapping a string can change its number of characters, which a
  // mapping of single characters cannot do.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToUpper(c.text), c.upper);
    EXPECT_EQ(ToLower(c.text), c.lower);
  }
  EXPECT_EQ(ToUpper(U'\u00EB'), U'\u00CB');
  EXPECT_EQ(ToLower(U'\u0416'), U'\u0436');
}

TEST(CaseTest, CharacterClasses) {
  // U+4E2D has no case and U+01C5 is a titlecase letter, so testing for upper or lower case would
  // not be enough to recognize letters.
  for (char32_t letter : {U'a', U'Z', U'\u00EB', U'\u0416', U'\u4E2D', U'\u01C5'}) {
    EXPECT_TRUE(IsLetter(letter)) << static_cast<int>(letter);
    EXPECT_FALSE(IsDigit(letter));
  }
  for (char32_t digit : {U'0', U'9', U'\u0663', U'\u0967'}) {  // Arabic-Indic, Devanagari
    EXPECT_TRUE(IsDigit(digit)) << static_cast<int>(digit);
    EXPECT_FALSE(IsLetter(digit));
  }
  for (char32_t other : {U' ', U'-', U'!', U'\u00A3', U'\u2022', U'\U0001F600'}) {
    EXPECT_FALSE(IsLetterOrDigit(other)) << static_cast<int>(other);
  }
  EXPECT_TRUE(IsWhiteSpace(U'\u00A0'));
  EXPECT_TRUE(IsWhiteSpace(U'\u3000'));
  EXPECT_FALSE(IsWhiteSpace(U'\u200B'));  // zero-width space is not white space
}

TEST(CaseTest, EqualsIgnoreCase) {
  EXPECT_TRUE(EqualsIgnoreCase("OndaviBrush", "ondavibrush"));
  // Six characters equal seven here, so a difference in length must not be taken as a difference
  // in text.
  EXPECT_TRUE(
      EqualsIgnoreCase("Stra\xC3\x9F"
                       "e",
                       "STRASSE"));
  EXPECT_TRUE(EqualsIgnoreCase("\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD0\xA0\xD0\x98"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abd"));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "ab"));
  EXPECT_TRUE(EqualsIgnoreCaseAscii("Content-Type", "content-type"));
  // The ASCII variant compares ß as it stands and does not expand it.
  EXPECT_FALSE(
      EqualsIgnoreCaseAscii("stra\xC3\x9F"
                            "e",
                            "STRASSE"));
  EXPECT_FALSE(EqualsIgnoreCaseAscii("a\xC3\xA9", "A\xC3\x89"));  // only ASCII letters fold
}

TEST(TrimTest, WhiteSpaceAndChosenCharacters) {
  EXPECT_EQ(Trim(" \t\r\nabc d \n"), "abc d");
  EXPECT_EQ(Trim("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
  EXPECT_EQ(TrimStart("  a  "), "a  ");
  EXPECT_EQ(TrimEnd("  a  "), "  a");
  EXPECT_EQ(Trim("   "), "");
  // The second argument is a set of characters to strip: the run of zeros goes and the 5 ends it.
  EXPECT_EQ(TrimEnd("1.500000", "0"), "1.5");
  // The set holds a NUL, so both literals need the s suffix; as plain C strings they would end
  // there.
  EXPECT_EQ(TrimEnd("name\r\n\0"s, "\r\n\0"s), "name");
  // The set is made of whole characters, so both bytes of é are removed together.
  EXPECT_EQ(TrimEnd("a" + kEAcute + kEAcute, kEAcute), "a");
  EXPECT_EQ(Trim("--x--", "-"), "x");
  EXPECT_EQ(TrimEnd("ab\xFF", "b"), "ab\xFF");  // a stray byte is not in the set
}

TEST(SplitTest, PiecesReplaceAndJoin) {
  using V = std::vector<std::string>;
  // Adjacent separators give an empty piece, and a trailing one gives an empty last piece, unless
  // the third argument asks to drop them.
  EXPECT_EQ(Split("a^b^^c", '^'), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Split("a^b^^c", '^', true), (V{"a", "b", "c"}));
  EXPECT_EQ(Split("r1%#%r2%#%", "%#%"), (V{"r1", "r2", ""}));
  // Empty text is one empty piece, and no piece at all once empty ones are dropped.
  EXPECT_EQ(Split("", ','), (V{""}));
  EXPECT_EQ(Split("", ',', true), V{});
  // An empty separator matches nowhere, so the text comes back as a single piece.
  EXPECT_EQ(Split("abc", ""), (V{"abc"}));
  EXPECT_EQ(Join({"a", "b", ""}, ", "), "a, b, ");
  // Text that was just inserted is not searched again; otherwise this replacement would never
  // finish.
  EXPECT_EQ(Replace("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(Replace("x-y-z", "-", ""), "xyz");
  // An empty search text changes nothing.
  EXPECT_EQ(Replace("abc", "", "z"), "abc");
  EXPECT_TRUE(StartsWith("OndaviBrush", "Ondavi"));
  EXPECT_FALSE(EndsWith("a", "ab"));
}

}  // namespace
}  // namespace platform::text
