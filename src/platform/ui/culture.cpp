/*
 * Turns dates and numbers into text and back by the rules of a culture. Each row of a fixed table
 * is joined with month, weekday and AM/PM names from ICU into an immutable, shared CultureInfo,
 * built on first request and cached. Formatting and parsing of dates walk the same pattern
 * language: one appends text letter by letter, the other consumes text into loose parts that are
 * combined into a DateTime at the end. Numbers are first produced in a plain form with '.' and
 * '-', then rewritten with the culture's signs and separators; parsing goes the opposite way. One
 * mutex guards the cache and the current culture, and an unset current culture means the invariant
 * one.
 */
#include "platform/ui/culture.h"

#include <spdlog/spdlog.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/text/format.h"
#include "platform/text/text.h"

namespace platform::ui {

namespace {

// ---- The culture table ----------------------------------------------------------------

struct Def {
  const char* name;
  // ICU spells its locale ids with an underscore, while the public name uses a hyphen, so both are
  // stored.
  const char* icu;
  // Patterns use the letters FormatCustom and Matcher::Match understand. Words must stand in
  // single quotes when they hold such letters: without quotes, the "d" of the Spanish 'de' would
  // be written as a day number.
  const char* shortDate;
  const char* longDate;
  const char* shortTime;
  const char* longTime;
  const char* monthDay;
  const char* yearMonth;
  // Replaces '/' in a pattern. Rows that spell '.' or '-' directly in their patterns get that
  // character as it stands, so a change here does not alter them.
  const char* dateSep;
  const char* decimal;
  // A string and not a char, because the no-break spaces take two or three bytes in UTF-8.
  const char* group;
  DayOfWeek firstDay;
};

// Group separators that look like a space. ParseDouble compares against these two to decide
// whether an ordinary typed space may stand for the separator.
constexpr const char* kNbsp = "\u00A0";
constexpr const char* kNarrowNbsp = "\u202F";

// Row order matters when only a language is asked for: the first row whose name starts with it
// wins, so "en" gives en-US and not en-GB. That lookup compares the first two characters, so a
// name has to begin with a two-letter language code.
const Def kCultures[] = {
    {"en-US", "en_US", "M/d/yyyy", "dddd, MMMM d, yyyy", "h:mm tt", "h:mm:ss tt", "MMMM d", "MMMM yyyy", "/",
     ".", ",", DayOfWeek::Sunday},
    {"en-GB", "en_GB", "dd/MM/yyyy", "dd MMMM yyyy", "HH:mm", "HH:mm:ss", "d MMMM", "MMMM yyyy", "/", ".",
     ",", DayOfWeek::Monday},
    {"de-DE", "de_DE", "dd.MM.yyyy", "dddd, d. MMMM yyyy", "HH:mm", "HH:mm:ss", "d. MMMM", "MMMM yyyy", ".",
     ",", ".", DayOfWeek::Monday},
    {"fr-FR", "fr_FR", "dd/MM/yyyy", "dddd d MMMM yyyy", "HH:mm", "HH:mm:ss", "d MMMM", "MMMM yyyy", "/", ",",
     kNarrowNbsp, DayOfWeek::Monday},
    {"es-ES", "es_ES", "dd/MM/yyyy", "dddd, d 'de' MMMM 'de' yyyy", "H:mm", "H:mm:ss", "d 'de' MMMM",
     "MMMM 'de' yyyy", "/", ",", ".", DayOfWeek::Monday},
    {"it-IT", "it_IT", "dd/MM/yyyy", "dddd d MMMM yyyy", "HH:mm", "HH:mm:ss", "d MMMM", "MMMM yyyy", "/", ",",
     ".", DayOfWeek::Monday},
    {"nl-NL", "nl_NL", "d-M-yyyy", "dddd d MMMM yyyy", "HH:mm", "HH:mm:ss", "d MMMM", "MMMM yyyy", "-", ",",
     ".", DayOfWeek::Monday},
    {"pl-PL", "pl_PL", "dd.MM.yyyy", "dddd, d MMMM yyyy", "HH:mm", "HH:mm:ss", "d MMMM", "MMMM yyyy", ".",
     ",", kNbsp, DayOfWeek::Monday},
    {"ru-RU", "ru_RU", "dd.MM.yyyy", "dddd, d MMMM yyyy 'г.'", "H:mm", "H:mm:ss", "d MMMM", "MMMM yyyy", ".",
     ",", kNbsp, DayOfWeek::Monday},
    {"uk-UA", "uk_UA", "dd.MM.yyyy", "dddd, d MMMM yyyy 'р.'", "H:mm", "H:mm:ss", "d MMMM", "MMMM yyyy", ".",
     ",", kNbsp, DayOfWeek::Monday},
    {"hr-HR", "hr_HR", "d.M.yyyy.", "dddd, d. MMMM yyyy.", "H:mm", "H:mm:ss", "d. MMMM", "MMMM yyyy.", ".",
     ",", ".", DayOfWeek::Monday},
    {"hu-HU", "hu_HU", "yyyy. MM. dd.", "yyyy. MMMM d., dddd", "H:mm", "H:mm:ss", "MMMM d.", "yyyy. MMMM",
     ".", ",", kNbsp, DayOfWeek::Monday},
    {"ja-JP", "ja_JP", "yyyy/MM/dd", "yyyy'年'M'月'd'日'", "H:mm", "H:mm:ss", "M'月'd'日'", "yyyy'年'M'月'",
     "/", ".", ",", DayOfWeek::Sunday},
    {"ko-KR", "ko_KR", "yyyy-MM-dd", "yyyy'년' M'월' d'일' dddd", "tt h:mm", "tt h:mm:ss", "M'월' d'일'",
     "yyyy'년' M'월'", "-", ".", ",", DayOfWeek::Sunday},
    {"tr-TR", "tr_TR", "d.MM.yyyy", "d MMMM yyyy dddd", "HH:mm", "HH:mm:ss", "d MMMM", "MMMM yyyy", ".", ",",
     ".", DayOfWeek::Monday},
};

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Month and day names and the AM/PM designators from ICU's data for the locale.
void FillNames(DateTimeFormatInfo& f, const char* icu_locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale(icu_locale), status);
  // If ICU cannot load the locale, the names stay as the caller passed them in and the culture is
  // still built.
  if (U_FAILURE(status)) return;
  using S = icu::DateFormatSymbols;
  int32_t n = 0;
  // Standalone names are the nominative, used when a month appears without a day; the FORMAT names
  // read next are the form used beside a day number. Russian has "март" alone but "5 марта".
  const icu::UnicodeString* months = symbols.getMonths(n, S::STANDALONE, S::WIDE);
  for (int i = 0; i < 12 && i < n; ++i) f.monthNames[static_cast<size_t>(i)] = Utf8(months[i]);
  months = symbols.getMonths(n, S::FORMAT, S::WIDE);
  for (int i = 0; i < 12 && i < n; ++i) f.monthGenitiveNames[static_cast<size_t>(i)] = Utf8(months[i]);
  months = symbols.getMonths(n, S::FORMAT, S::ABBREVIATED);
  for (int i = 0; i < 12 && i < n; ++i) f.abbreviatedMonthNames[static_cast<size_t>(i)] = Utf8(months[i]);
  const icu::UnicodeString* days = symbols.getWeekdays(n, S::FORMAT, S::WIDE);
  // ICU numbers weekdays from 1 for Sunday and leaves slot 0 unused, so entry 1 goes to index 0.
  // FormatCustom indexes the result with DayOfWeek, which therefore has to count from Sunday as 0.
  for (int i = 1; i <= 7 && i < n; ++i) f.dayNames[static_cast<size_t>(i - 1)] = Utf8(days[i]);
  days = symbols.getWeekdays(n, S::FORMAT, S::ABBREVIATED);
  for (int i = 1; i <= 7 && i < n; ++i) f.abbreviatedDayNames[static_cast<size_t>(i - 1)] = Utf8(days[i]);
  const icu::UnicodeString* ampm = symbols.getAmPmStrings(n);
  if (n >= 2) {
    f.amDesignator = Utf8(ampm[0]);
    f.pmDesignator = Utf8(ampm[1]);
  }
}

// Copies one table row into the two format structures. Fields that are not assigned here, such as
// timeSeparator and negativeSign, keep the defaults of their structures.
std::shared_ptr<const CultureInfo> Build(const Def& d) {
  NumberFormatInfo numbers;
  numbers.decimalSeparator = d.decimal;
  numbers.groupSeparator = d.group;
  DateTimeFormatInfo dates;
  dates.shortDatePattern = d.shortDate;
  dates.longDatePattern = d.longDate;
  dates.shortTimePattern = d.shortTime;
  dates.longTimePattern = d.longTime;
  dates.monthDayPattern = d.monthDay;
  dates.yearMonthPattern = d.yearMonth;
  dates.dateSeparator = d.dateSep;
  dates.firstDayOfWeek = d.firstDay;
  FillNames(dates, d.icu);
  return std::make_shared<const CultureInfo>(d.name, numbers, dates, d.icu);
}

std::shared_ptr<const CultureInfo> MakeInvariant() {
  DateTimeFormatInfo dates;
  FillNames(dates, "en_US");
  // Fixed after FillNames so that the invariant designators do not depend on ICU's data.
  dates.amDesignator = "AM";
  dates.pmDesignator = "PM";
  dates.monthGenitiveNames = dates.monthNames;
  return std::make_shared<const CultureInfo>("", NumberFormatInfo{}, dates, "");
}

// Guards g_cache, g_current and the list kept in CurrentCulture. It is not recursive, so a
// function holding it must not call Get, CurrentShared or SetCurrentCulture.
std::mutex g_mutex;
// Keyed by the table's own spelling of the name, so "en", "EN_us" and "en-US" all share one
// object.
std::map<std::string, std::shared_ptr<const CultureInfo>> g_cache;
// Null until a culture is set, and null again after ResetToDefaults; CurrentShared then answers
// with the invariant culture.
std::shared_ptr<const CultureInfo> g_current;

const std::shared_ptr<const CultureInfo>& Invariant() {
  // A local static is initialised once even when several threads arrive together, so this needs no
  // lock and may be called with g_mutex held, as CurrentShared does.
  static const auto inv = MakeInvariant();
  return inv;
}

// Makes " en_US " into "en-US". Letter case is left alone, so callers have to compare without
// regard to case.
std::string Canonical(std::string_view name) {
  std::string s = text::Trim(name);
  for (char& c : s)
    if (c == '_') c = '-';
  return s;
}

// ---- Date formatting ------------------------------------------------------------------

std::string Pad(long long v, int width) {
  char buf[32];
  // The width is a minimum and cuts nothing off: 7 at width 2 gives "07", while 2026 at width 1
  // stays "2026".
  std::snprintf(buf, sizeof buf, "%0*lld", width, v);
  return buf;
}

// The width follows the number of z letters. For -19800 seconds, a is 19800, h is 5 and m is 330 %
// 60 = 30, giving "-5", "-05" or "-05:30". The sign is taken off first so that hours and minutes
// are both computed from a positive number.
std::string OffsetText(std::int64_t seconds, int width) {
  std::string sign = seconds < 0 ? "-" : "+";
  std::int64_t a = seconds < 0 ? -seconds : seconds;
  int h = static_cast<int>(a / 3600), m = static_cast<int>(a / 60 % 60);
  if (width == 1) return sign + std::to_string(h);
  if (width == 2) return sign + Pad(h, 2);
  return sign + Pad(h, 2) + ":" + Pad(m, 2);
}

// The offset to show for z and K: the local zone's at that time.
std::int64_t LocalOffsetFor(const DateTime& v) {
  auto zone = TimeZone::Local();
  // The ticks of a UTC value are looked up as UTC; those of any other kind, unspecified included,
  // are read as local wall time.
  return v.Kind() == DateTimeKind::Utc ? zone->OffsetAtUtc(v.Ticks()) : zone->OffsetAtLocal(v.Ticks());
}

// Counts how often the character at i repeats.
int Run(std::string_view f, size_t i) {
  size_t j = i;
  while (j < f.size() && f[j] == f[i]) ++j;
  return static_cast<int>(j - i);
}

// True when the pattern writes a day number (d or dd), so month names take their genitive.
bool HasDayNumber(std::string_view f) {
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    // Quoted text is jumped over so that a letter inside it, like the d in 'de', does not count as
    // a day number. A quote that is never closed runs to the end of the pattern, as it does in
    // FormatCustom and Match.
    if (c == '\'' || c == '"') {
      size_t end = f.find(c, i + 1);
      i = end == std::string_view::npos ? f.size() : end + 1;
      continue;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    int n = Run(f, i);
    // Runs of three or more are weekday names and do not count: "d MMMM" returns true, "dddd MMMM"
    // returns false.
    if (c == 'd' && n <= 2) return true;
    i += static_cast<size_t>(n);
  }
  return false;
}

// A standard format spelled out. With invariant set, the caller has to use the invariant culture
// instead of its own; with to_utc set, the pattern describes UTC, so a value is converted before
// writing and converted back after parsing.
struct Expanded {
  std::string pattern;
  bool invariant = false;
  bool to_utc = false;
};

// A one-letter standard format as its custom pattern; nullopt when it is not one.
std::optional<Expanded> Standard(char c, const DateTimeFormatInfo& f) {
  switch (c) {
    case 'd':
      return Expanded{f.shortDatePattern};
    case 'D':
      return Expanded{f.longDatePattern};
    case 't':
      return Expanded{f.shortTimePattern};
    case 'T':
      return Expanded{f.longTimePattern};
    case 'f':
      return Expanded{f.longDatePattern + " " + f.shortTimePattern};
    case 'F':
      return Expanded{f.FullDateTimePattern()};
    case 'g':
      return Expanded{f.GeneralShortTimePattern()};
    case 'G':
      return Expanded{f.GeneralLongTimePattern()};
    case 'M':
    case 'm':
      return Expanded{f.monthDayPattern};
    case 'Y':
    case 'y':
      return Expanded{f.yearMonthPattern};
    case 's':
      // The '-' and ':' are quoted so that they are written as they are; an unquoted ':' would be
      // replaced by the time separator of the culture.
      return Expanded{"yyyy'-'MM'-'dd'T'HH':'mm':'ss", true};
    case 'o':
    case 'O':
      return Expanded{"yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK", true};
    case 'u':
      return Expanded{"yyyy'-'MM'-'dd HH':'mm':'ss'Z'", true};
    case 'r':
    case 'R':
      return Expanded{"ddd, dd MMM yyyy HH':'mm':'ss 'GMT'", true, true};
    default:
      return std::nullopt;
  }
}

// Walks the pattern one run of equal characters at a time; the length of the run selects the form,
// as with M, MM, MMM and MMMM. Characters without a meaning are copied, which also carries
// non-ASCII UTF-8 through unchanged, since none of its bytes equals an ASCII letter.
std::string FormatCustom(const DateTime& v, std::string_view f, const CultureInfo& culture) {
  const DateTimeFormatInfo& info = culture.DateTimeFormat();
  // Decided for the whole pattern in advance because the day may come after the month, as in "MMMM
  // d".
  const bool genitive = HasDayNumber(f);
  std::string out;
  for (size_t i = 0; i < f.size();) {
    char c = f[i];
    int n = Run(f, i);
    switch (c) {
      case 'd':
        if (n == 1 || n == 2)
          out += Pad(v.Day(), n);
        else
          out += (n == 3 ? info.abbreviatedDayNames : info.dayNames)[static_cast<size_t>(v.DayOfWeek())];
        break;
      case 'M':
        if (n <= 2)
          out += Pad(v.Month(), n);
        else if (n == 3)
          out += info.abbreviatedMonthNames[static_cast<size_t>(v.Month() - 1)];
        else
          out += (genitive ? info.monthGenitiveNames : info.monthNames)[static_cast<size_t>(v.Month() - 1)];
        break;
      case 'y':
        // One or two letters write the year within its century: 2005 gives "5" for y and "05" for
        // yy. Longer runs write the full year, padded to the length of the run.
        out += n <= 2 ? Pad(v.Year() % 100, n) : Pad(v.Year(), n);
        break;
      case 'h': {
        int h = v.Hour() % 12;
        // Hours 0 and 12 both leave 0 after the division and are shown as 12 on a twelve-hour
        // clock.
        out += Pad(h == 0 ? 12 : h, std::min(n, 2));
        break;
      }
      case 'H':
        out += Pad(v.Hour(), std::min(n, 2));
        break;
      case 'm':
        out += Pad(v.Minute(), std::min(n, 2));
        break;
      case 's':
        out += Pad(v.Second(), std::min(n, 2));
        break;
      case 'f':
      case 'F': {
        int digits = std::min(n, 7);
        long long frac = v.Ticks() % TimeSpan::TicksPerSecond;
        // The fraction counts ticks with seven decimal digits, so dropping digits truncates and
        // does not round. For 1200000 ticks, fff divides four times and writes "120"; FFF then
        // strips the zero and writes "12".
        for (int k = digits; k < 7; ++k) frac /= 10;
        std::string part = Pad(frac, digits);
        if (c == 'F') {
          // Trailing zeros go, and with no digit left the '.' written before them too.
          while (!part.empty() && part.back() == '0') part.pop_back();
          if (part.empty() && !out.empty() && out.back() == '.') out.pop_back();
        }
        out += part;
        break;
      }
      case 't': {
        const std::string& d = v.Hour() < 12 ? info.amDesignator : info.pmDesignator;
        out += n == 1 ? text::Utf16Left(d, 1) : d;
        break;
      }
      case 'K':
        if (v.Kind() == DateTimeKind::Utc)
          out += "Z";
        else if (v.Kind() == DateTimeKind::Local)
          out += OffsetText(LocalOffsetFor(v), 3);
        // K, ':', '/' and '%' stand for themselves one at a time, so only one character is
        // consumed and a repeated one is handled again on the next pass.
        n = 1;
        break;
      case 'z':
        out += OffsetText(LocalOffsetFor(v), std::min(n, 3));
        break;
      case 'g':
        out += "A.D.";
        break;
      case ':':
        out += info.timeSeparator;
        n = 1;
        break;
      case '/':
        out += info.dateSeparator;
        n = 1;
        break;
      case '\'':
      case '"': {
        size_t end = f.find(c, i + 1);
        if (end == std::string_view::npos) end = f.size();
        out.append(f.substr(i + 1, end - i - 1));
        // Moves past the closing quote and skips the shared advance below, where n counts the
        // quote characters and not the quoted text.
        i = end + 1;
        continue;
      }
      case '\\':
        if (i + 1 < f.size()) out += f[i + 1];
        i += 2;
        continue;
      case '%':
        // Writes nothing. It lets a single letter be used as a custom pattern: "d" alone is the
        // short date, but "%d" is two characters long, so FormatDateTime leaves it alone and the
        // day number comes out.
        n = 1;
        break;
      default:
        out.append(f.substr(i, static_cast<size_t>(n)));
        break;
    }
    i += static_cast<size_t>(n);
  }
  return out;
}

// ---- Date parsing ---------------------------------------------------------------------

struct Parts {
  // -1 means the pattern did not supply the field, which lets Assemble choose a default for it.
  int year = -1, month = -1, day = -1;
  // The 24-hour and 12-hour values are kept apart because the designator may come before or after
  // the hour, as in the Korean "tt h:mm"; they are combined only once the whole text has been
  // read.
  int hour = -1, hour12 = -1, minute = 0, second = 0;
  long long fraction = 0;              // ticks
  int pm = -1;                         // 0 AM, 1 PM
  std::optional<std::int64_t> offset;  // seconds
  bool utc = false;
  // Set by any hour, minute or second field, so that Assemble can tell a time without a date from
  // a pattern that supplied neither.
  bool has_time = false;
};

// Recognises space, tab and the two no-break spaces, and stores the length in bytes in len: 1, 2
// for U+00A0 or 3 for U+202F. The index i must be inside s.
bool IsBlank(std::string_view s, size_t i, size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t') {
    len = 1;
    return true;
  }
  if (s.substr(i).starts_with("\u00A0") || s.substr(i).starts_with("\u202F")) {
    len = s.substr(i).starts_with("\u00A0") ? 2 : 3;
    return true;
  }
  return false;
}

size_t SkipBlanks(std::string_view s, size_t i) {
  size_t len = 0;
  while (i < s.size() && IsBlank(s, i, len)) i += len;
  return i;
}

// Matches one text against date patterns. It holds a view of the text and a reference into the
// culture, so both have to outlive it. Lenient mode allows blanks to vary, ignores case in
// literals, and lets a two-letter field take one digit, so "5.3.2026" fits "dd.MM.yyyy".
class Matcher {
 public:
  Matcher(std::string_view text, const CultureInfo& culture, bool lenient)
      : t_(text), info_(culture.DateTimeFormat()), lenient_(lenient) {}

  // Walks the pattern as FormatCustom does, but each element consumes text at pos_. It gives a
  // result only if every element fits and the text is used up; the values are not checked for a
  // valid date here, which is left to Assemble.
  std::optional<Parts> Match(std::string_view f) {
    Parts p;
    pos_ = 0;
    for (size_t i = 0; i < f.size();) {
      char c = f[i];
      int n = Run(f, i);
      bool ok = true;
      switch (c) {
        case 'd':
          if (n <= 2)
            ok = Number(n == 2 && !lenient_ ? 2 : 1, 2, p.day);
          else
            ok = Name(n == 3 ? info_.abbreviatedDayNames : info_.dayNames, nullptr);
          break;
        case 'M':
          if (n <= 2) {
            ok = Number(n == 2 && !lenient_ ? 2 : 1, 2, p.month);
          } else {
            int m = -1;
            ok = n == 3 ? Name(info_.abbreviatedMonthNames, &m)
                        : (Name(info_.monthGenitiveNames, &m) || Name(info_.monthNames, &m));
            if (ok) p.month = m + 1;
          }
          break;
        case 'y': {
          int y = -1;
          if (n <= 2) {
            ok = Number(n == 2 && !lenient_ ? 2 : 1, 2, y);
            if (ok) y += y <= 49 ? 2000 : 1900;  // two-digit years from 1950 to 2049
          } else {
            // In strict mode "yyyy" needs exactly four digits. The upper limit lets fields stand
            // without separators: with "yyyyMMdd", the text 20260314 splits into 2026, 03 and 14.
            ok = Number(lenient_ ? 1 : n, std::max(n, 4), y);
          }
          p.year = y;
          break;
        }
        case 'h':
          ok = Number(n == 2 && !lenient_ ? 2 : 1, 2, p.hour12);
          p.has_time = true;
          break;
        case 'H':
          ok = Number(n == 2 && !lenient_ ? 2 : 1, 2, p.hour);
          p.has_time = true;
          break;
        case 'm':
          ok = Number(n == 2 && !lenient_ ? 2 : 1, 2, p.minute);
          p.has_time = true;
          break;
        case 's':
          ok = Number(n == 2 && !lenient_ ? 2 : 1, 2, p.second);
          p.has_time = true;
          break;
        case 'f':
        case 'F': {
          int digits = std::min(n, 7);
          size_t start = pos_;
          while (pos_ < t_.size() && pos_ - start < static_cast<size_t>(digits) && IsDigit(t_[pos_])) ++pos_;
          size_t got = pos_ - start;
          // Lowercase f needs exactly as many digits as it has letters; uppercase F takes up to
          // that many, and none at all is accepted.
          if (c == 'f' && got != static_cast<size_t>(digits)) {
            ok = false;
            break;
          }
          long long frac = 0;
          for (size_t k = start; k < pos_; ++k) frac = frac * 10 + (t_[k] - '0');
          // Scales what was read to seven digits, which makes it ticks: "12" becomes 12 and then
          // 1200000.
          for (size_t k = got; k < 7; ++k) frac *= 10;
          p.fraction = frac;
          break;
        }
        case 't': {
          size_t before = pos_;
          // Literal accepts an empty string without moving, so the test for an empty designator is
          // what keeps a culture without one from matching AM everywhere. Plain AM and PM are
          // tried afterwards for cultures whose own designators are different words.
          if (Literal(info_.amDesignator, true) && !info_.amDesignator.empty()) {
            p.pm = 0;
          } else if (Literal(info_.pmDesignator, true) && !info_.pmDesignator.empty()) {
            p.pm = 1;
          } else if (Literal("AM", true)) {
            p.pm = 0;
          } else if (Literal("PM", true)) {
            p.pm = 1;
          } else {
            pos_ = before;
            ok = false;
          }
          break;
        }
        case 'K':
        case 'z':
          ok = Offset(p, c == 'K');
          if (c == 'K') n = 1;
          break;
        case ':':
          // A culture's own separator is tried first; lenient mode also takes the plain character,
          // so typed input with ':' or '/' still fits.
          ok = Literal(info_.timeSeparator, false) || (lenient_ && Literal(":", false));
          n = 1;
          break;
        case '/':
          ok = Literal(info_.dateSeparator, false) || (lenient_ && Literal("/", false));
          n = 1;
          break;
        case '\'':
        case '"': {
          size_t end = f.find(c, i + 1);
          if (end == std::string_view::npos) end = f.size();
          ok = Literal(f.substr(i + 1, end - i - 1), lenient_);
          i = end + 1;
          // This branch continues the loop by itself and so never reaches the shared check of ok
          // below; it has to test the result here.
          if (!ok) return std::nullopt;
          continue;
        }
        case '\\':
          ok = i + 1 < f.size() && Literal(f.substr(i + 1, 1), false);
          i += 2;
          if (!ok) return std::nullopt;
          continue;
        case '%':
          n = 1;
          break;
        default:
          for (int k = 0; k < n && ok; ++k) ok = LiteralChar(f.substr(i + static_cast<size_t>(k), 1));
          break;
      }
      if (!ok) return std::nullopt;
      i += static_cast<size_t>(n);
    }
    if (lenient_) pos_ = SkipBlanks(t_, pos_);
    // Leftover text means failure. This is why ParseDateTime can try a date-only pattern on text
    // with a time and simply get no match.
    if (pos_ != t_.size()) return std::nullopt;
    return p;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // Reads between min_digits and max_digits digits, stopping at the maximum even when more follow.
  // On failure pos_ may already have moved, so a caller that wants to go on has to restore it, as
  // Offset does.
  bool Number(int min_digits, int max_digits, int& out) {
    if (lenient_) pos_ = SkipBlanks(t_, pos_);
    size_t start = pos_;
    while (pos_ < t_.size() && pos_ - start < static_cast<size_t>(max_digits) && IsDigit(t_[pos_])) ++pos_;
    size_t got = pos_ - start;
    if (got < static_cast<size_t>(min_digits) || got == 0) return false;
    int v = 0;
    for (size_t k = start; k < pos_; ++k) v = v * 10 + (t_[k] - '0');
    out = v;
    return true;
  }

  // A name from the list (longest match first, case-insensitive); its index in *index.
  template <size_t N>
  bool Name(const std::array<std::string, N>& names, int* index) {
    if (lenient_) pos_ = SkipBlanks(t_, pos_);
    int best = -1;
    size_t best_len = 0;
    for (size_t k = 0; k < N; ++k) {
      const std::string& name = names[k];
      // Names that are not longer than the best so far are skipped, which makes the longest match
      // win and keeps the first of two equal ones. The length check keeps substr within the text.
      if (name.empty() || name.size() <= best_len || pos_ + name.size() > t_.size()) continue;
      if (text::EqualsIgnoreCase(t_.substr(pos_, name.size()), name)) {
        best = static_cast<int>(k);
        best_len = name.size();
      }
    }
    if (best < 0) return false;
    pos_ += best_len;
    if (index) *index = best;
    return true;
  }

  // Consumes lit from the text, or restores pos_ and returns false. An empty lit always matches.
  // In lenient mode a blank in lit may match no blank at all, so "h:mm tt" also reads "3:05pm".
  bool Literal(std::string_view lit, bool ignore_case) {
    if (lit.empty()) return true;
    size_t save = pos_;
    for (size_t k = 0; k < lit.size();) {
      size_t len = 0;
      if (lenient_ && IsBlank(lit, k, len)) {
        // Any run of blanks (or none) stands for blanks in the pattern.
        while (k < lit.size() && IsBlank(lit, k, len)) k += len;
        pos_ = SkipBlanks(t_, pos_);
        continue;
      }
      if (pos_ >= t_.size()) {
        pos_ = save;
        return false;
      }
      char a = t_[pos_], b = lit[k];
      bool same = a == b || ((ignore_case || lenient_) && std::tolower(static_cast<unsigned char>(a)) ==
                                                              std::tolower(static_cast<unsigned char>(b)));
      if (!same) {
        pos_ = save;
        return false;
      }
      ++pos_;
      ++k;
    }
    return true;
  }

  bool LiteralChar(std::string_view ch) { return Literal(ch, false); }

  // Reads Z, or a sign with hours and optional minutes: "+5", "+0530" and "+05:30" are accepted,
  // and "-05:30" is stored as -19800 seconds. With optional set, as for K, text that starts with
  // neither is no error and the offset stays unset.
  bool Offset(Parts& p, bool optional) {
    if (lenient_) pos_ = SkipBlanks(t_, pos_);
    if (pos_ < t_.size() && (t_[pos_] == 'Z' || t_[pos_] == 'z')) {
      ++pos_;
      p.utc = true;
      p.offset = 0;
      return true;
    }
    if (pos_ < t_.size() && (t_[pos_] == '+' || t_[pos_] == '-')) {
      int sign = t_[pos_] == '-' ? -1 : 1;
      ++pos_;
      int h = 0, m = 0;
      if (!Number(1, 2, h)) return false;
      if (pos_ < t_.size() && t_[pos_] == ':') ++pos_;
      size_t before = pos_;
      // Number can consume a lone digit before failing, and skips blanks in lenient mode, so the
      // position is put back when there are no minutes.
      if (!Number(2, 2, m)) pos_ = before, m = 0;
      if (h > 14 || m > 59) return false;
      p.offset = sign * (h * 3600LL + m * 60LL);
      return true;
    }
    return optional;
  }

  std::string_view t_;
  const DateTimeFormatInfo& info_;
  bool lenient_;
  size_t pos_ = 0;
};

std::optional<DateTime> Assemble(const Parts& p) {
  int hour = p.hour;
  if (p.hour12 >= 0) {
    if (p.hour12 < 1 || p.hour12 > 12) return std::nullopt;
    // The remainder turns 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12
    // and 3 PM gives 15. A missing designator counts as AM.
    hour = p.hour12 % 12 + (p.pm == 1 ? 12 : 0);
  } else if (hour >= 0 && p.pm == 1 && hour < 12) {
    hour += 12;
  }
  if (hour < 0) hour = 0;
  int year = p.year, month = p.month, day = p.day;
  // A time on its own, like "10:30", is placed on today's date; with neither date nor time there
  // is nothing to build from.
  if (year < 0 && month < 0 && day < 0) {
    if (!p.has_time) return std::nullopt;
    DateTime today = DateTime::Today();
    year = today.Year(), month = today.Month(), day = today.Day();
  }
  // A partly given date takes the current year and the first month or day for what is missing, so
  // "MMMM yyyy" yields the first of that month.
  if (year < 0) year = DateTime::Today().Year();
  if (month < 0) month = 1;
  if (day < 0) day = 1;
  // The matcher limits only the number of digits, so a month of 13 or a minute of 99 can get this
  // far; an empty result from Create is passed on as a failed parse.
  auto d = DateTime::Create(year, month, day, hour, p.minute, p.second);
  if (!d) return std::nullopt;
  DateTime v = d->AddTicks(p.fraction);
  if (p.offset) {
    // Written with a zone: the same instant in local time.
    DateTime utc = DateTime(v.Ticks(), DateTimeKind::Utc).AddTicks(-*p.offset * TimeSpan::TicksPerSecond);
    return utc.ToLocalTime();
  }
  return v;
}

std::optional<DateTime> MatchPattern(std::string_view text, std::string_view pattern,
                                     const CultureInfo& culture, bool lenient) {
  Matcher m(text, culture, lenient);
  auto parts = m.Match(pattern);
  if (!parts) return std::nullopt;
  return Assemble(*parts);
}

// ---- Numbers --------------------------------------------------------------------------

std::string Localise(std::string invariant, const NumberFormatInfo& nf) {
  // Builds a new string one character at a time, so a separator just inserted is not replaced
  // again. With a decimal comma, "1.5e-7" becomes "1,5E-7".
  std::string out;
  for (char c : invariant) {
    if (c == '.')
      out += nf.decimalSeparator;
    else if (c == '-')
      out += nf.negativeSign;
    else if (c == 'e')
      out += 'E';
    else
      out += c;
  }
  return out;
}

// Inserts the group separator every three digits of the whole part of an invariant number.
std::string Group(const std::string& invariant, const std::string& sep) {
  size_t start = invariant[0] == '-' ? 1 : 0;
  size_t end = invariant.find('.');
  if (end == std::string::npos) end = invariant.size();
  std::string whole = invariant.substr(start, end - start);
  std::string grouped;
  int count = 0;
  for (size_t i = whole.size(); i-- > 0;) {
    grouped.insert(grouped.begin(), whole[i]);
    // Counts from the right and marks each third digit with a one-byte placeholder, swapped for
    // the real separator afterwards. The test on i keeps "123" from getting a separator in front;
    // "-1234567.5" with "," becomes "-1,234,567.5".
    if (++count % 3 == 0 && i > 0) grouped.insert(0, "\x01");
  }
  std::string out = invariant.substr(0, start);
  for (char c : grouped) out += c == '\x01' ? sep : std::string(1, c);
  return out + invariant.substr(end);
}

std::string Fixed(double value, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 99), value);
  std::string s = buf;
  // "-0.00" reads as 0.
  if (s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

// ---- CultureInfo ----------------------------------------------------------------------

CultureInfo::CultureInfo(std::string name, NumberFormatInfo numbers, DateTimeFormatInfo dates,
                         std::string icu_locale)
    : name_(std::move(name)),
      numbers_(std::move(numbers)),
      dates_(std::move(dates)),
      icu_locale_(std::move(icu_locale)) {
  // A culture built without genitive names falls back to the plain ones month by month, so a
  // pattern with a day number does not print an empty month.
  for (size_t i = 0; i < 12; ++i)
    if (dates_.monthGenitiveNames[i].empty()) dates_.monthGenitiveNames[i] = dates_.monthNames[i];
}

std::string CultureInfo::TwoLetterISOLanguageName() const {
  // The invariant culture has an empty name; "iv" is also accepted by Get, so the code can be
  // turned back into the culture.
  if (name_.empty()) return "iv";
  return name_.substr(0, name_.find('-'));
}

std::string CultureInfo::RegionName() const {
  auto dash = name_.find('-');
  return dash == std::string::npos ? std::string() : name_.substr(dash + 1);
}

// The locale is passed along because casing depends on the language: in Turkish, i becomes İ.
std::string CultureInfo::ToUpper(std::string_view text) const { return text::ToUpperIn(text, icu_locale_); }
std::string CultureInfo::ToLower(std::string_view text) const { return text::ToLowerIn(text, icu_locale_); }

std::string CultureInfo::FormatInt(long long value) const {
  std::string s = std::to_string(value);
  // Swaps the sign in the text and does not negate the number, because the smallest long long has
  // no positive counterpart.
  return value < 0 ? numbers_.negativeSign + s.substr(1) : s;
}

std::string CultureInfo::FormatFloat(double value, int significant_digits) const {
  if (std::isnan(value)) return numbers_.nanSymbol;
  if (std::isinf(value)) return value > 0 ? numbers_.positiveInfinitySymbol : numbers_.negativeInfinitySymbol;
  // Catches negative zero as well, which compares equal to 0 and would otherwise keep its sign.
  if (value == 0) return "0";
  std::string s = text::FormatDoubleG(value, std::clamp(significant_digits, 1, 17));
  return Localise(s, numbers_);
}

// Takes a standard letter G, F, N or D with an optional precision from 0 to 99, or a custom
// pattern of '#', '0', ',' and one '.'. An empty format means G. A format that fits neither is not
// an error: the value is written with 15 significant digits.
std::string CultureInfo::FormatNumber(double value, std::string_view format) const {
  if (std::isnan(value) || std::isinf(value)) return FormatFloat(value);
  char kind = format.empty() ? 'G' : static_cast<char>(std::toupper(static_cast<unsigned char>(format[0])));
  std::optional<int> precision;
  if (format.size() > 1 && (kind == 'G' || kind == 'F' || kind == 'N' || kind == 'D')) {
    precision = text::ParseInt(format.substr(1));
    // '?' matches no case in the switch below, so a bad precision such as "N100" goes on to the
    // custom check, fails there and ends up in the general form.
    if (!precision || *precision < 0 || *precision > 99) kind = '?';
  }
  switch (format.empty() || format.size() == 1 || precision ? kind : '?') {
    case 'G':
      return FormatFloat(value, precision && *precision > 0 ? *precision : 15);
    case 'F':
      return Localise(Fixed(value, precision.value_or(2)), numbers_);
    case 'N': {
      // A placeholder stands for the group separator until the loop below, because that separator
      // may itself be '.'. For German, 1234.5 becomes "1", placeholder, "234.50" and then
      // "1.234,50"; grouping with '.' at once would turn both dots into commas.
      std::string s = Group(Fixed(value, precision.value_or(2)), "\x02");
      std::string out;
      for (char c : s) {
        if (c == '\x02')
          out += numbers_.groupSeparator;
        else if (c == '.')
          out += numbers_.decimalSeparator;
        else if (c == '-')
          out += numbers_.negativeSign;
        else
          out += c;
      }
      return out;
    }
    case 'D': {
      long long v = std::llround(value);
      std::string digits = std::to_string(v < 0 ? -v : v);
      int width = precision.value_or(0);
      // Zeros are added before the sign, so the width counts digits only: -42 with D5 gives
      // "-00042".
      if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
      return (v < 0 ? numbers_.negativeSign : "") + digits;
    }
    default:
      break;
  }
  // Custom: [#0,]*(.[0#]*)?
  auto dot = format.find('.');
  std::string_view whole = format.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view{} : format.substr(dot + 1);
  bool valid = !format.empty() && whole.find_first_not_of("#0,") == std::string_view::npos &&
               frac.find_first_not_of("#0") == std::string_view::npos;
  if (!valid) return FormatFloat(value, 15);
  // Each '0' in the fraction is a digit that must appear and each '#' one that may. "0.0##" rounds
  // to three decimals and then drops trailing zeros down to one: 2.5 goes from "2.500" to "2.5".
  int min_frac = static_cast<int>(std::count(frac.begin(), frac.end(), '0'));
  int max_frac = static_cast<int>(frac.size());
  int min_whole = static_cast<int>(std::count(whole.begin(), whole.end(), '0'));
  bool grouping = whole.find(',') != std::string_view::npos;
  std::string s = Fixed(value, max_frac);
  if (max_frac > min_frac) {
    while (s.back() == '0' && static_cast<int>(s.size() - s.find('.') - 1) > min_frac) s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  size_t neg = s[0] == '-' ? 1 : 0;
  size_t point = s.find('.');
  size_t whole_len = (point == std::string::npos ? s.size() : point) - neg;
  if (whole_len == 1 && s[neg] == '0' && min_whole == 0) {
    s.erase(neg, 1);  // "#.##" writes .5, not 0.5
    // Zero in a pattern such as "#.##" has lost all its digits by now, and one is put back so that
    // the result is not empty.
    if (s.size() == neg) s.push_back('0');
  }
  while (static_cast<int>(whole_len) < min_whole) {
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(neg), '0');
    ++whole_len;
  }
  // Runs after the padding so that added zeros are grouped too: 7 in "0,000" becomes "0007" and
  // then, with a comma as separator, "0,007".
  if (grouping) s = Group(s, "\x02");
  std::string out;
  for (char c : s) {
    if (c == '\x02')
      out += numbers_.groupSeparator;
    else if (c == '.')
      out += numbers_.decimalSeparator;
    else if (c == '-')
      out += numbers_.negativeSign;
    else
      out += c;
  }
  return out;
}

std::optional<long long> CultureInfo::ParseInt(std::string_view text) const {
  std::string s = text::Trim(text);
  std::string inv;
  std::string_view v = s;
  // Only a sign that differs from the plain one is translated; '-' and '+' themselves are left in
  // the text for ParseInt64 to handle.
  if (v.starts_with(numbers_.negativeSign) && numbers_.negativeSign != "-") {
    inv = "-";
    v.remove_prefix(numbers_.negativeSign.size());
  } else if (v.starts_with(numbers_.positiveSign) && numbers_.positiveSign != "+") {
    v.remove_prefix(numbers_.positiveSign.size());
  }
  inv.append(v);
  auto r = text::ParseInt64(inv);
  if (!r) return std::nullopt;
  return static_cast<long long>(*r);
}

// Rewrites the text into plain form and passes that on for conversion. The state flags enforce the
// order of whole part, fraction and exponent, and any character that does not fit its place makes
// the parse fail.
std::optional<double> CultureInfo::ParseDouble(std::string_view text) const {
  std::string s = text::Trim(text);
  if (s == numbers_.nanSymbol) return std::nullopt;  // not a number the app can store
  std::string inv;
  std::string_view v = s;
  if (v.starts_with(numbers_.negativeSign)) {
    inv = "-";
    v.remove_prefix(numbers_.negativeSign.size());
  } else if (v.starts_with(numbers_.positiveSign)) {
    v.remove_prefix(numbers_.positiveSign.size());
  }
  const std::string& group = numbers_.groupSeparator;
  const bool blank_group = group == kNbsp || group == kNarrowNbsp;
  const std::string& dec = numbers_.decimalSeparator;
  bool digits = false, in_fraction = false, in_exponent = false;
  for (size_t i = 0; i < v.size();) {
    char c = v[i];
    if (c >= '0' && c <= '9') {
      inv += c;
      digits = true;
      ++i;
    } else if (!in_fraction && !in_exponent && !dec.empty() && v.substr(i).starts_with(dec)) {
      inv += '.';
      in_fraction = true;
      i += dec.size();
    } else if (!in_fraction && !in_exponent && digits && !group.empty() && v.substr(i).starts_with(group)) {
      // Where a separator stands is not checked, only that a digit came before it: with ',' as
      // separator, "1,234" and "12,34" both read as 1234.
      i += group.size();  // group separators in the whole part are skipped
    } else if (!in_fraction && !in_exponent && digits && blank_group && c == ' ') {
      // People type an ordinary space where the culture writes a no-break one, so "1 234" is read
      // as 1234 in such cultures.
      ++i;
    } else if (!in_exponent && digits && (c == 'e' || c == 'E')) {
      in_exponent = true;
      inv += 'e';
      ++i;
      // A sign is accepted only directly after the e, either as a plain character or as the
      // culture's own negative sign.
      if (i < v.size() && (v[i] == '+' || v[i] == '-'))
        inv += v[i++];
      else if (v.substr(i).starts_with(numbers_.negativeSign)) {
        inv += '-';
        i += numbers_.negativeSign.size();
      }
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return text::ParseDouble(inv);
}

std::optional<float> CultureInfo::ParseFloat(std::string_view text) const {
  auto d = ParseDouble(text);
  if (!d) return std::nullopt;
  float f = static_cast<float>(*d);
  // A number can be finite as a double and no longer finite once narrowed; it is refused and not
  // returned as infinity.
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

const CultureInfo& CultureInfo::InvariantCulture() { return *Invariant(); }

// Finds a culture by its full name or by language alone, ignoring case and taking '_' for '-'.
// Returns null for an unknown name, while an empty name, "iv" and "invariant" give the invariant
// culture.
std::shared_ptr<const CultureInfo> CultureInfo::Get(std::string_view name) {
  std::string want = Canonical(name);
  if (want.empty() || text::EqualsIgnoreCaseAscii(want, "iv") ||
      text::EqualsIgnoreCaseAscii(want, "invariant"))
    return Invariant();
  const Def* found = nullptr;
  for (const Def& d : kCultures)
    if (text::EqualsIgnoreCaseAscii(want, d.name)) found = &d;
  // Only a name without a region falls back to its language: "en" finds en-US, but "en-AU" stays
  // unknown.
  if (!found && want.find('-') == std::string::npos)
    for (const Def& d : kCultures)
      if (text::EqualsIgnoreCaseAscii(want, std::string_view(d.name).substr(0, 2))) {
        found = &d;
        break;
      }
  if (!found) return nullptr;
  std::lock_guard lock(g_mutex);
  auto& slot = g_cache[found->name];
  // Built while the lock is held, so threads asking for the same culture at once get one object.
  if (!slot) slot = Build(*found);
  return slot;
}

std::vector<std::string> CultureInfo::KnownNames() {
  std::vector<std::string> out;
  for (const Def& d : kCultures) out.emplace_back(d.name);
  return out;
}

// Hands out shared ownership, so the result stays usable by its holder when another thread changes
// the current culture.
std::shared_ptr<const CultureInfo> CultureInfo::CurrentShared() {
  std::lock_guard lock(g_mutex);
  return g_current ? g_current : Invariant();
}

const CultureInfo& CultureInfo::CurrentCulture() {
  // Cultures are never freed once made (the table caches them; a replaced custom culture is
  // kept below), so the reference stays valid.
  static std::vector<std::shared_ptr<const CultureInfo>> kept;
  // Taken before the lock below because CurrentShared locks the same mutex. The list compares
  // pointers, so a culture is added once however often this is called.
  auto c = CurrentShared();
  std::lock_guard lock(g_mutex);
  if (std::find(kept.begin(), kept.end(), c) == kept.end()) kept.push_back(c);
  return *c;
}

bool CultureInfo::SetCurrentCulture(std::string_view name) {
  auto c = Get(name);
  if (!c) {
    // Only the first 40 bytes of the requested name go into the log. No lock is held here, which
    // CurrentShared needs.
    spdlog::warn("Unknown culture '{}'; the culture stays '{}'.", std::string(name.substr(0, 40)),
                 CurrentShared()->Name());
    return false;
  }
  SetCurrentCulture(std::move(c));
  return true;
}

// Null is allowed and selects the invariant culture. A culture that did not come from Get is
// accepted as well.
void CultureInfo::SetCurrentCulture(std::shared_ptr<const CultureInfo> culture) {
  std::lock_guard lock(g_mutex);
  g_current = std::move(culture);
}

void CultureInfo::ResetToDefaults() { SetCurrentCulture(std::shared_ptr<const CultureInfo>()); }

// ---- Dates ----------------------------------------------------------------------------

std::string FormatDateTime(const DateTime& value, std::string_view format, const CultureInfo& culture) {
  if (format.empty()) format = "G";
  if (format.size() == 1) {
    if (auto e = Standard(format[0], culture.DateTimeFormat())) {
      // The round-trip and web formats have to read the same everywhere, so they ignore the names
      // and separators of the requested culture.
      const CultureInfo& use = e->invariant ? CultureInfo::InvariantCulture() : culture;
      DateTime v = e->to_utc ? value.ToUniversalTime() : value;
      return FormatCustom(v, e->pattern, use);
    }
    // A single letter that is no standard format is used as a custom pattern: "H" at 9:05 gives
    // "9".
    return FormatCustom(value, format, culture);
  }
  return FormatCustom(value, format, culture);
}

std::optional<DateTime> ParseDateTimeExact(std::string_view text, std::string_view format,
                                           const CultureInfo& culture) {
  // Strict matching: digits and blanks must be as the pattern has them. An empty format cannot
  // succeed, since it fits only empty text and Assemble then has no field to work with.
  if (format.size() == 1) {
    if (auto e = Standard(format[0], culture.DateTimeFormat())) {
      auto d =
          MatchPattern(text, e->pattern, e->invariant ? CultureInfo::InvariantCulture() : culture, false);
      // In this format 'GMT' is quoted text and sets no offset, so the clock value read is taken
      // as UTC here and then converted to local time.
      if (d && e->to_utc) return DateTime(d->Ticks(), DateTimeKind::Utc).ToLocalTime();
      return d;
    }
  }
  return MatchPattern(text, format, culture, false);
}

// Tries the culture's own patterns first, then year-first forms, then the web form, all in lenient
// mode. Returns nothing for blank text, text longer than 200 bytes or text that no pattern fits.
std::optional<DateTime> ParseDateTime(std::string_view text, const CultureInfo& culture) {
  std::string trimmed = text::Trim(text);
  if (trimmed.empty() || trimmed.size() > 200) return std::nullopt;
  const DateTimeFormatInfo& f = culture.DateTimeFormat();
  // The first pattern that fits wins, so the order settles doubtful input: "03/04/2026" is 4 March
  // for en-US and 3 April for en-GB. The year-first forms come with and without a fraction because
  // the quoted '.' before the F run is required, even though the digits after it are not.
  const std::string patterns[] = {
      f.GeneralLongTimePattern(),
      f.GeneralShortTimePattern(),
      f.shortDatePattern + " " + f.longTimePattern + " K",
      f.FullDateTimePattern(),
      f.longDatePattern + " " + f.shortTimePattern,
      f.longDatePattern,
      f.shortDatePattern,
      f.longTimePattern,
      f.shortTimePattern,
      "yyyy'-'M'-'d'T'H':'m':'s'.'FFFFFFFK",
      "yyyy'-'M'-'d'T'H':'m':'sK",
      "yyyy'-'M'-'d H':'m':'sK",
      "yyyy'-'M'-'d'T'H':'mK",
      "yyyy'-'M'-'d",
      "yyyy'/'M'/'d H':'m':'s",
      "yyyy'/'M'/'d",
  };
  for (const std::string& p : patterns)
    if (auto d = MatchPattern(trimmed, p, culture, true)) return d;
  // The web's date form ("Sat, 26 Dec 2026 10:00:00 GMT"): a UTC instant.
  if (auto d =
          MatchPattern(trimmed, "ddd, d MMM yyyy H':'m':'s 'GMT'", CultureInfo::InvariantCulture(), true))
    return DateTime(d->Ticks(), DateTimeKind::Utc).ToLocalTime();
  return std::nullopt;
}

}  // namespace platform::ui
