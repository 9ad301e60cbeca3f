/*
 * Decodes, checks and converts UTF-8, and maps case, trims, splits and replaces on top of that.
 * NextCodePoint is the centre: it turns an ill-formed run into U+FFFD and moves forward by at
 * least one byte, so the loops built on it end on any input. Case mapping has a short path for
 * ASCII and hands other text to ICU once it has been repaired. Trimming is one helper with
 * different predicates, while splitting and replacing search plain bytes. No state is kept between
 * calls.
 */
#include "platform/text/text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace platform::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view s) {
  // Without the cast, a signed char holding a byte from 0x80 up would be negative and pass as
  // ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

enum class CaseOp { Upper, Lower, Fold };

// The default "" is ICU's root locale, so the result does not follow the process's own default
// locale.
std::string MapCase(std::string_view text, CaseOp op, const char* locale = "") {
  // Only Turkish and Azeri map ASCII letters otherwise (i and I).
  std::string_view loc(locale);
  bool special = loc.starts_with("tr") || loc.starts_with("az");
  if (IsAscii(text) && !special) {
    std::string out(text);
    // For ASCII, folding and lower-casing are the same, so Fold shares the lower branch.
    for (char& c : out) c = op == CaseOp::Upper ? AsciiUpper(c) : AsciiLower(c);
    return out;
  }
  std::string clean = SanitizeUtf8(text);
  std::string out;
  // Mapping can lengthen text: U+0149 takes two bytes and its upper case three. The extra quarter
  // only saves reallocations; the sink grows the string as needed.
  out.reserve(clean.size() + clean.size() / 4);
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::StringPiece piece(clean.data(), static_cast<int32_t>(clean.size()));
  switch (op) {
    case CaseOp::Upper:
      icu::CaseMap::utf8ToUpper(locale, 0, piece, sink, nullptr, status);
      break;
    case CaseOp::Lower:
      icu::CaseMap::utf8ToLower(locale, 0, piece, sink, nullptr, status);
      break;
    case CaseOp::Fold:
      icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece, sink, nullptr, status);
      break;
  }
  if (U_FAILURE(status)) return clean;  // only on exhausted memory; keep the text as it was
  return out;
}

// Length of the code point that ends at `end` (a position after a character boundary).
std::size_t PreviousLength(std::string_view s, std::size_t end) {
  // Needs end > 0. It steps back over at most three continuation bytes, then decodes forwards to
  // check the guess. For "a" followed by the euro sign (61 E2 82 AC) and end = 4, start goes from
  // 3 to 1, decoding ends at 4 and the length is 3.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  NextCodePoint(s, pos);
  // An ill-formed tail decodes shorter than it looked: take its last byte alone.
  return pos == end ? end - start : 1;
}

template <class Pred>
std::string TrimIf(std::string_view text, bool start, bool end, Pred drop) {
  // Both ends are byte offsets that move by whole code points, so a multi-byte character is never
  // cut.
  std::size_t first = 0;
  std::size_t last = text.size();
  if (start) {
    while (first < last) {
      std::size_t next = first;
      if (!drop(NextCodePoint(text, next))) break;
      first = next;
    }
  }
  if (end) {
    // When everything was dropped from the front, first equals last and this loop does not run.
    while (last > first) {
      std::size_t len = PreviousLength(text, last);
      std::size_t pos = last - len;
      if (!drop(NextCodePoint(text, pos))) break;
      last -= len;
    }
  }
  return std::string(text.substr(first, last - first));
}

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(NextCodePoint(text, pos));
  return out;
}

}  // namespace

// ---- UTF-8 and UTF-16 ----

char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The caller must ensure pos < s.size(); this read is not checked.
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // 0xC0 and 0xC1 could only begin overlong forms, so they fall to the last branch together with
  // stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // A smaller second byte would spell a code point below U+10000 in four bytes, which is
    // overlong.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++pos;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (int k = 0; k < need; ++k, ++i) {
    if (i >= s.size()) {
      // A sequence cut off by the end of the text gives one U+FFFD for all its bytes.
      pos = i;
      return kReplacement;
    }
    unsigned char b = byte(i);
    if (k == 0 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) {
      // The offending byte is not consumed, as it may begin the next character: E2 41 gives U+FFFD
      // and then 'A'.
      pos = i;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  pos = i;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // These values have no UTF-8 form; replacing them keeps what is appended well-formed.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC splits into 0x2, 0x02 and 0x2C, giving E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t start = pos;
    char32_t cp = NextCodePoint(text, pos);
    // U+FFFD itself is three bytes; a replacement from a shorter run is an error.
    if (cp == kReplacement && pos - start != 3) return false;
    // A broken four-byte sequence can also stop after three bytes, so the length alone does not
    // prove a genuine U+FFFD.
    if (cp == kReplacement && text.substr(start, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string SanitizeUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t pos = 0; pos < text.size();) AppendUtf8(out, NextCodePoint(text, pos));
  return out;
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = NextCodePoint(utf8, pos);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper ten bits are 0x3D and its lower ten 0x200, giving
      // D83D DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    // The pair is joined only when a low surrogate follows directly; otherwise the unit is handled
    // alone and the next one gets its own turn.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

// Gives the size ToUtf16 would return without building the string; an ill-formed run counts as one
// unit, like its U+FFFD.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
      ++pos;
      ++units;
    } else {
      units += NextCodePoint(utf8, pos) >= 0x10000 ? 2 : 1;
    }
  }
  return units;
}

std::string Utf16Left(std::string_view utf8, std::size_t units) {
  std::string out;
  std::size_t used = 0;
  std::size_t pos = 0;
  while (pos < utf8.size() && used < units) {
    std::size_t start = pos;
    char32_t cp = NextCodePoint(utf8, pos);
    std::size_t width = cp >= 0x10000 ? 2 : 1;
    // The result can be one unit short of the limit: "a" followed by U+1F600 with a limit of 2
    // gives just "a".
    if (used + width > units) break;  // never half a surrogate pair
    used += width;
    // Well-formed bytes are copied unchanged, and an ill-formed run is written as U+FFFD, so the
    // result is valid UTF-8 even when the input is not.
    if (cp == kReplacement && utf8.substr(start, pos - start) != "\xEF\xBF\xBD") {
      AppendUtf8(out, cp);
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

// ---- Case and classes ----

std::string ToUpper(std::string_view utf8) { return MapCase(utf8, CaseOp::Upper); }

std::string ToUpperIn(std::string_view utf8, std::string_view locale) {
  // The copy provides the terminating zero ICU needs, which a string_view does not promise, and
  // lets "tr-TR" become ICU's "tr_TR".
  std::string id(locale);
  for (char& c : id)
    if (c == '-') c = '_';
  return MapCase(utf8, CaseOp::Upper, id.c_str());
}

std::string ToLowerIn(std::string_view utf8, std::string_view locale) {
  std::string id(locale);
  for (char& c : id)
    if (c == '-') c = '_';
  // With "tr", a plain 'I' becomes the dotless U+0131, which the default ToLower would not give.
  return MapCase(utf8, CaseOp::Lower, id.c_str());
}
std::string ToLower(std::string_view utf8) { return MapCase(utf8, CaseOp::Lower); }
// Maps one code point to one code point, so U+00DF stays as it is here, while the string version
// turns it into "SS".
char32_t ToUpper(char32_t cp) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(cp))); }
char32_t ToLower(char32_t cp) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))); }
bool IsLetter(char32_t cp) { return u_isalpha(static_cast<UChar32>(cp)); }
// Decimal digits of any script count, not just '0' to '9'.
bool IsDigit(char32_t cp) { return u_isdigit(static_cast<UChar32>(cp)); }
bool IsLetterOrDigit(char32_t cp) { return IsLetter(cp) || IsDigit(cp); }

// A fixed list, independent of locale and ICU. The zero-width space U+200B is not in it and so
// survives trimming.
bool IsWhiteSpace(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool EqualsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  // ASCII case pairs have equal length, so a size difference settles it. Bytes outside ASCII must
  // match exactly.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) return EqualsIgnoreCaseAscii(a, b);
  // Sizes are not compared because folding may change them: U+00DF folds to "ss" and so equals
  // "SS". Ill-formed runs become U+FFFD first, so two different broken bytes can compare equal.
  return MapCase(a, CaseOp::Fold) == MapCase(b, CaseOp::Fold);
}

// ---- Trimming, splitting ----

std::string Trim(std::string_view text) { return TrimIf(text, true, true, IsWhiteSpace); }
std::string TrimStart(std::string_view text) { return TrimIf(text, true, false, IsWhiteSpace); }
std::string TrimEnd(std::string_view text) { return TrimIf(text, false, true, IsWhiteSpace); }

std::string TrimEnd(std::string_view text, std::string_view chars) {
  // The characters form a set, not a suffix: trimming "1.500" with "0." gives "1.5", and the order
  // in the set does not matter. Decoding it first lets non-ASCII characters match whole.
  std::u32string set = CodePoints(chars);
  return TrimIf(text, false, true, [&](char32_t cp) { return set.find(cp) != std::u32string::npos; });
}

std::string Trim(std::string_view text, std::string_view chars) {
  std::u32string set = CodePoints(chars);
  return TrimIf(text, true, true, [&](char32_t cp) { return set.find(cp) != std::u32string::npos; });
}

std::vector<std::string> Split(std::string_view text, std::string_view separator, bool remove_empty) {
  std::vector<std::string> parts;
  if (separator.empty()) {
    // An empty separator would be found at every position without moving on, so the text is
    // returned as one part.
    if (!(remove_empty && text.empty())) parts.emplace_back(text);
    return parts;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    std::string_view piece =
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    // Neighbouring separators and those at the ends produce empty parts: "a,,b," gives "a", "",
    // "b" and "". Empty text gives one empty part unless remove_empty is set.
    if (!(remove_empty && piece.empty())) parts.emplace_back(piece);
    if (at == std::string_view::npos) break;
    start = at + separator.size();
  }
  return parts;
}

std::vector<std::string> Split(std::string_view text, char separator, bool remove_empty) {
  return Split(text, std::string_view(&separator, 1), remove_empty);
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
  // An empty search text matches everywhere and would keep the loop below at the same position for
  // ever.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  // The search goes on after the match in the source, so inserted text is not searched again:
  // replacing "aa" with "b" in "aaa" gives "ba".
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace platform::text
