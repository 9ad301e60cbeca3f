#pragma once
// Text helpers on UTF-8 std::string. Where a length or a cut counts characters it counts
// UTF-16 code units, as the phone's platform does. Case mapping and character classes use
// ICU with the root (invariant) locale, so they work for every script.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// ---- UTF-8 and UTF-16 ----

// Decodes the code point at `pos` and moves `pos` past it. An ill-formed sequence gives
// U+FFFD and moves past its longest valid-looking prefix (at least one byte). pos < size.
char32_t NextCodePoint(std::string_view utf8, std::size_t& pos);
// Appends cp as UTF-8; surrogates and values above U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
bool IsValidUtf8(std::string_view text);
// The text with every ill-formed sequence replaced by U+FFFD (safe for JSON and ICU).
std::string SanitizeUtf8(std::string_view text);
std::u16string ToUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string FromUtf16(std::u16string_view utf16);

// Number of UTF-16 code units of the text (an ill-formed byte counts as one U+FFFD).
std::size_t Utf16Length(std::string_view utf8);
// The first `units` UTF-16 code units. A cut inside a surrogate pair drops the whole pair.
std::string Utf16Left(std::string_view utf8, std::size_t units);

// ---- Case and character classes (ICU, root locale) ----

std::string ToUpper(std::string_view utf8);
std::string ToLower(std::string_view utf8);
char32_t ToUpper(char32_t cp);  // simple one-to-one mapping
char32_t ToLower(char32_t cp);
bool IsLetter(char32_t cp);  // general category L*
bool IsDigit(char32_t cp);   // decimal digit (Nd) of any script
bool IsLetterOrDigit(char32_t cp);
bool IsWhiteSpace(char32_t cp);  // Unicode white space (Zs, Zl, Zp, tab to CR, U+0085)

// Case mapping by the rules of one locale ("tr", "de-DE", ...; "" is the root locale):
// Turkish and Azeri dotted and dotless i, Lithuanian dots. For cultures; protocol and file
// texts use the root-locale forms above.
std::string ToUpperIn(std::string_view utf8, std::string_view locale);
std::string ToLowerIn(std::string_view utf8, std::string_view locale);

// Equal under full Unicode case folding ("Straße" equals "STRASSE").
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Equal when only ASCII letters are compared without case.
bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b);

// ---- Trimming, searching, splitting ----

std::string Trim(std::string_view text);  // white space at both ends
std::string TrimStart(std::string_view text);
std::string TrimEnd(std::string_view text);
// Removes, from the end, every character (code point) that occurs in `chars`.
std::string TrimEnd(std::string_view text, std::string_view chars);
std::string Trim(std::string_view text, std::string_view chars);

inline bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
inline bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Splits at every occurrence of `separator` (an empty separator gives the whole text).
// Empty pieces are kept unless remove_empty.
std::vector<std::string> Split(std::string_view text, std::string_view separator, bool remove_empty = false);
std::vector<std::string> Split(std::string_view text, char separator, bool remove_empty = false);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// Replaces every occurrence of `from` (an empty `from` changes nothing).
std::string Replace(std::string_view text, std::string_view from, std::string_view to);

}  // namespace platform::text
