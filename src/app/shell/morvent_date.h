#pragma once
// Dates of the brushing games: MorventDate holds a local date-time as six ints and writes it
// as the 14 digits "yyyyMMddHHmmss" kept in a brusher profile; DateTimeExtensions has the
// week arithmetic of the weekly score.
//
//   app::MorventDate created;
//   created.SetDateTimeNow();
//   std::string kept = created.GetInString();       // "20240305140709"
//   app::MorventDate back;
//   if (!back.SetDateFromString(kept)) { /* a damaged preference: fields untouched */ }

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/date_time.h"

namespace app {

struct MorventDate {
  // No validation: the far-future marker holds month 0 and day 0.
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;

  // The six parts of the current local date and time.
  void SetDateTimeNow();
  // The far-future marker (also the start value of a new brusher profile): year 3000, the
  // other parts 0.
  void SetDateTimeForFuture();
  // Year in 4 digits, then month, day, hour, minute and second in 2 each.
  std::string GetInString() const;
  // The 14 digits as a number (a 64-bit one: 30000000000000 does not fit 32 bits). 0 when a
  // part is negative and the text is no number.
  std::int64_t GetInInt() const;
  // The decimal digits of `value` right-aligned in `digits` characters, padded with "0"; a
  // value with more digits keeps only its last `digits` characters.
  static std::string IntToString(int digits, int value);
  static std::string CharArrayToString(const std::vector<char>& charArray);
  // Reads the six parts back from GetInString's text. The text comes from stored
  // preferences: one shorter than 14 characters or with a non-digit in its first 14 gives
  // false and leaves the parts as they were.
  bool SetDateFromString(const std::string& date);
  // The `valueLength` characters from `startIndex` as a decimal number; 0 when they lie
  // outside the text or are not all digits.
  static int GetValueFromString(int startIndex, int valueLength, const std::string& dateString);
  bool operator==(const MorventDate&) const = default;
};

// Week helpers, each taking a date first in the manner of an extension of the date type.
class DateTimeExtensions {
 public:
  using DateTime = platform::ui::DateTime;
  // Midnight of the start of the week holding dt, for weeks that begin on `startOfWeek`
  // (0 Sunday … 6 Saturday).
  static DateTime Morvent_StartOfWeek(const DateTime& dt, int startOfWeek);
  // The Sunday (midnight) that begins the current week. dt is not read: callers pass now.
  static DateTime Morvent_StartOfWeek(const DateTime& dt);
  // That Sunday plus 6 days (Saturday, midnight). dt is not read.
  static DateTime Morvent_EndOfWeek(const DateTime& dt);
  // dateInQuestion is on or before that Sunday's midnight. dt is not read.
  static bool Morvent_IsDateFromLastWeek(const DateTime& dt, const DateTime& dateInQuestion);
};

}  // namespace app
