#pragma once
// The phone's culture: how it writes and reads numbers and dates, and how it changes case.
// It is a setting of the platform (default: the invariant culture), chosen by name
// ("en-US", "de-DE", ... or "" for invariant). Files, JSON and protocols never use it: they
// use platform/text's invariant helpers. Month and day names come from ICU's locale data;
// the patterns are the cultures' usual ones.
//
// Date formats are the standard one-letter forms (d D t T f F g G M Y s o u r) and custom
// patterns of the usual letters: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh H HH, m mm, s ss,
// f..fffffff and F..FFFFFFF (fractions), t tt (AM/PM), K (Z for UTC, the offset for local
// time), z zz zzz (the local offset), ':' and '/' (the culture's separators), 'quoted' and
// "quoted" literals, \c and a leading % (one letter as a custom pattern).
// Number formats: G, Gn, F, Fn, N, Nn, D, Dn, and custom patterns of 0 # . , (plain).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/date_time.h"

namespace platform::ui {

struct NumberFormatInfo {
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";
  std::string negativeSign = "-";
  std::string positiveSign = "+";
  std::string nanSymbol = "NaN";
  std::string positiveInfinitySymbol = "Infinity";
  std::string negativeInfinitySymbol = "-Infinity";
};

struct DateTimeFormatInfo {
  std::string shortDatePattern = "MM/dd/yyyy";
  std::string longDatePattern = "dddd, dd MMMM yyyy";
  std::string shortTimePattern = "HH:mm";
  std::string longTimePattern = "HH:mm:ss";
  std::string monthDayPattern = "MMMM dd";
  std::string yearMonthPattern = "yyyy MMMM";
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";
  std::string amDesignator = "AM";
  std::string pmDesignator = "PM";
  std::array<std::string, 12> monthNames;          // standalone ("MMMM" alone)
  std::array<std::string, 12> monthGenitiveNames;  // inside a date with a day ("d MMMM")
  std::array<std::string, 12> abbreviatedMonthNames;
  std::array<std::string, 7> dayNames;  // Sunday first
  std::array<std::string, 7> abbreviatedDayNames;
  DayOfWeek firstDayOfWeek = DayOfWeek::Sunday;

  std::string FullDateTimePattern() const { return longDatePattern + " " + longTimePattern; }
  // The "general date long time" form: short date, a blank, long time.
  std::string GeneralLongTimePattern() const { return shortDatePattern + " " + longTimePattern; }
  std::string GeneralShortTimePattern() const { return shortDatePattern + " " + shortTimePattern; }
};

class CultureInfo {
 public:
  // "" for the invariant culture.
  const std::string& Name() const { return name_; }
  std::string DisplayName() const { return name_.empty() ? "Invariant Language (Invariant Country)" : name_; }
  // "en" of "en-US"; "iv" for the invariant culture.
  std::string TwoLetterISOLanguageName() const;
  // "US" of "en-US"; "" for the invariant culture.
  std::string RegionName() const;
  const NumberFormatInfo& NumberFormat() const { return numbers_; }
  const DateTimeFormatInfo& DateTimeFormat() const { return dates_; }

  // Case mapping by this culture's rules (Turkish dotted and dotless i, for example).
  std::string ToUpper(std::string_view text) const;
  std::string ToLower(std::string_view text) const;

  // Numbers in this culture.
  std::string FormatInt(long long value) const;
  // The general form with up to `significant_digits` digits (7 for float, 15 for double),
  // the culture's decimal separator, "E+xx" exponents for very large or small values.
  std::string FormatFloat(double value, int significant_digits = 7) const;
  // A standard or custom number format (see above); an unknown format gives "G".
  std::string FormatNumber(double value, std::string_view format) const;
  // Leading and trailing blanks, a sign, digits and, for floats, group separators in the whole
  // part, the decimal separator and an exponent. nullopt when it does not read or is out of range.
  std::optional<long long> ParseInt(std::string_view text) const;
  std::optional<double> ParseDouble(std::string_view text) const;
  std::optional<float> ParseFloat(std::string_view text) const;

  static const CultureInfo& InvariantCulture();
  // A known culture by name (case-insensitive, "_" taken as "-"), or by its language alone
  // ("de" gives "de-DE"); nullptr for an unknown one.
  static std::shared_ptr<const CultureInfo> Get(std::string_view name);
  static std::vector<std::string> KnownNames();

  // The phone's culture setting.
  static const CultureInfo& CurrentCulture();
  static std::shared_ptr<const CultureInfo> CurrentShared();
  // False (logged, nothing changed) for an unknown name.
  static bool SetCurrentCulture(std::string_view name);
  static void SetCurrentCulture(std::shared_ptr<const CultureInfo> culture);  // nullptr: invariant
  // Invariant.
  static void ResetToDefaults();

  // For cultures made in code (tests, or a phone setting the table lacks).
  CultureInfo(std::string name, NumberFormatInfo numbers, DateTimeFormatInfo dates, std::string icu_locale);

 private:
  std::string name_;
  NumberFormatInfo numbers_;
  DateTimeFormatInfo dates_;
  std::string icu_locale_;
};

// The workers behind DateTime::ToString and DateTime::Parse.
std::string FormatDateTime(const DateTime& value, std::string_view format, const CultureInfo& culture);
std::optional<DateTime> ParseDateTime(std::string_view text, const CultureInfo& culture);
std::optional<DateTime> ParseDateTimeExact(std::string_view text, std::string_view format,
                                           const CultureInfo& culture);

}  // namespace platform::ui
