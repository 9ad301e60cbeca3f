/*
 * Keeps a date as six plain numbers and converts them to and from a string of 14 digits, year
 * first. The fixed widths make the number from GetInInt grow with time, so two dates can be
 * compared as integers. The week helpers work on DateTime values and do not touch those fields.
 */
#include "app/shell/morvent_date.h"

#include <string_view>

namespace app {

using platform::ui::DateTime;

void MorventDate::SetDateTimeNow() {
  const DateTime now = DateTime::Now();
  Year = now.Year();
  Month = now.Month();
  Day = now.Day();
  Hour = now.Hour();
  Minute = now.Minute();
  Second = now.Second();
}

void MorventDate::SetDateTimeForFuture() {
  // GetInInt turns this into 30000000000000, above any date before the year 3000.
  Year = 3000;
  Month = Day = Hour = Minute = Second = 0;
}

// Pads with zeros or keeps the last digits: for two digits, 7 gives "07" and 123 gives "23".
std::string MorventDate::IntToString(int digits, int value) {
  if (digits <= 0) return "";
  std::string text = std::to_string(value);
  const auto width = static_cast<std::size_t>(digits);
  if (text.size() < width) return std::string(width - text.size(), '0') + text;
  return text.substr(text.size() - width);
}

std::string MorventDate::CharArrayToString(const std::vector<char>& charArray) {
  return std::string(charArray.begin(), charArray.end());
}

std::string MorventDate::GetInString() const {
  return IntToString(4, Year) + IntToString(2, Month) + IntToString(2, Day) + IntToString(2, Hour) +
         IntToString(2, Minute) + IntToString(2, Second);
}

// Fourteen digits need 64 bits. A minus sign left in the string gives 0.
std::int64_t MorventDate::GetInInt() const {
  std::int64_t n = 0;
  for (char c : GetInString()) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

namespace {

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int MorventDate::GetValueFromString(int startIndex, int valueLength, const std::string& dateString) {
  // Nine digits is the longest run that fits an int whatever the digits are.
  if (startIndex < 0 || valueLength <= 0 || valueLength > 9 ||
      static_cast<std::size_t>(startIndex) + static_cast<std::size_t>(valueLength) > dateString.size())
    return 0;
  const std::string_view part = std::string_view(dateString).substr(startIndex, valueLength);
  if (!AllDigits(part)) return 0;
  int n = 0;
  for (char c : part) n = n * 10 + (c - '0');
  return n;
}

bool MorventDate::SetDateFromString(const std::string& date) {
  // All 14 characters are checked before the first field is set, so a refused string leaves the
  // date unchanged. Anything after them is ignored, and month 13 would be accepted.
  if (date.size() < 14 || !AllDigits(std::string_view(date).substr(0, 14))) return false;
  Year = GetValueFromString(0, 4, date);
  Month = GetValueFromString(4, 2, date);
  Day = GetValueFromString(6, 2, date);
  Hour = GetValueFromString(8, 2, date);
  Minute = GetValueFromString(10, 2, date);
  Second = GetValueFromString(12, 2, date);
  return true;
}

DateTime DateTimeExtensions::Morvent_StartOfWeek(const DateTime& dt, int startOfWeek) {
  int diff = (static_cast<int>(dt.DayOfWeek()) - startOfWeek) % 7;
  // The remainder keeps its sign in C++: day 0 with a week starting on day 1 gives -1, which
  // becomes 6 days back.
  if (diff < 0) diff += 7;
  return dt.AddDays(-diff).Date();
}

DateTime DateTimeExtensions::Morvent_StartOfWeek(const DateTime&) {
  const DateTime today = DateTime::Today();
  return today.AddDays(-static_cast<int>(today.DayOfWeek()));
}

DateTime DateTimeExtensions::Morvent_EndOfWeek(const DateTime& dt) { return Morvent_StartOfWeek(dt).AddDays(6); }

bool DateTimeExtensions::Morvent_IsDateFromLastWeek(const DateTime& dt, const DateTime& dateInQuestion) {
  return dateInQuestion <= Morvent_StartOfWeek(dt);
}

}  // namespace app
