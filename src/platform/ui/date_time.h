#pragma once
// Calendar dates and times as the screens and stored records use them: a DateTime is a count
// of 100 ns ticks since 0001-01-01 00:00 with a kind (Local, Utc or Unspecified), a TimeSpan a
// signed count of ticks. The local time zone comes from the process (TZ) unless a rule-based
// zone is injected. "Now" reads the platform clock (platform::Clock::Default(), so a
// ManualClock moves it). Text forms and parsing follow a culture: see culture.h.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/value.h"

namespace platform::ui {

class CultureInfo;

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };
enum class DayOfWeek { Sunday = 0, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday };

class TimeSpan {
 public:
  static constexpr std::int64_t TicksPerMillisecond = 10'000;
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
  static constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;
  static constexpr std::int64_t TicksPerDay = 24 * TicksPerHour;

  constexpr TimeSpan() = default;
  constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}
  constexpr TimeSpan(int hours, int minutes, int seconds)
      : ticks_(hours * TicksPerHour + minutes * TicksPerMinute + seconds * TicksPerSecond) {}
  static TimeSpan FromDays(double d);
  static TimeSpan FromHours(double h);
  static TimeSpan FromMinutes(double m);
  static TimeSpan FromSeconds(double s);
  static TimeSpan FromMilliseconds(double ms);

  constexpr std::int64_t Ticks() const { return ticks_; }
  int Days() const { return static_cast<int>(ticks_ / TicksPerDay); }
  int Hours() const { return static_cast<int>(ticks_ / TicksPerHour % 24); }
  int Minutes() const { return static_cast<int>(ticks_ / TicksPerMinute % 60); }
  int Seconds() const { return static_cast<int>(ticks_ / TicksPerSecond % 60); }
  int Milliseconds() const { return static_cast<int>(ticks_ / TicksPerMillisecond % 1000); }
  double TotalDays() const { return static_cast<double>(ticks_) / TicksPerDay; }
  double TotalHours() const { return static_cast<double>(ticks_) / TicksPerHour; }
  double TotalMinutes() const { return static_cast<double>(ticks_) / TicksPerMinute; }
  double TotalSeconds() const { return static_cast<double>(ticks_) / TicksPerSecond; }
  double TotalMilliseconds() const { return static_cast<double>(ticks_) / TicksPerMillisecond; }

  TimeSpan operator+(TimeSpan o) const { return TimeSpan(ticks_ + o.ticks_); }
  TimeSpan operator-(TimeSpan o) const { return TimeSpan(ticks_ - o.ticks_); }
  TimeSpan operator-() const { return TimeSpan(-ticks_); }
  auto operator<=>(const TimeSpan&) const = default;
  // "[-][d.]hh:mm:ss[.fffffff]"
  std::string ToString() const;

 private:
  std::int64_t ticks_ = 0;
};

class DateTime {
 public:
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
  // Ticks of 1970-01-01.
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  // 0001-01-01 00:00, Unspecified.
  constexpr DateTime() = default;
  constexpr explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified)
      : ticks_(ticks < 0 ? 0 : (ticks > MaxTicks ? MaxTicks : ticks)), kind_(kind) {}
  // Parts out of range give MinValue (logged); use Create to test them.
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0,
           DateTimeKind kind = DateTimeKind::Unspecified);
  static std::optional<DateTime> Create(int year, int month, int day, int hour = 0, int minute = 0,
                                        int second = 0, int millisecond = 0,
                                        DateTimeKind kind = DateTimeKind::Unspecified);
  static DateTime MinValue() { return DateTime(); }
  static DateTime MaxValue() { return DateTime(MaxTicks); }

  // From the platform clock.
  static DateTime Now();     // local, Kind Local
  static DateTime UtcNow();  // Kind Utc
  static DateTime Today();   // local midnight, Kind Local
  static DateTime FromUnixSeconds(double seconds, DateTimeKind kind = DateTimeKind::Utc);
  // An instant of the engine's Value dates (UTC) as a UTC date-time, and back: a Local or
  // Unspecified date-time is taken as local time.
  static DateTime FromDate(engine::Date date);
  engine::Date ToDate() const;

  static bool IsLeapYear(int year);
  static int DaysInMonth(int year, int month);  // 0 for a bad month

  std::int64_t Ticks() const { return ticks_; }
  DateTimeKind Kind() const { return kind_; }
  DateTime WithKind(DateTimeKind kind) const { return DateTime(ticks_, kind); }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerHour % 24); }
  int Minute() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMinute % 60); }
  int Second() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerSecond % 60); }
  int Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }
  platform::ui::DayOfWeek DayOfWeek() const;
  int DayOfYear() const;
  // Midnight of the same day, same kind.
  DateTime Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_); }
  TimeSpan TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }
  double ToUnixSeconds() const;  // of the UTC instant

  // Results are held within MinValue..MaxValue.
  DateTime Add(TimeSpan span) const { return AddTicks(span.Ticks()); }
  DateTime AddTicks(std::int64_t ticks) const;
  DateTime AddMilliseconds(double ms) const;
  DateTime AddSeconds(double s) const;
  DateTime AddMinutes(double m) const;
  DateTime AddHours(double h) const;
  DateTime AddDays(double d) const;
  // The day is held within the new month (31 January + 1 month = 28 or 29 February).
  DateTime AddMonths(int months) const;
  DateTime AddYears(int years) const;

  // Local to UTC and back through the local time zone; Unspecified counts as local for
  // ToUniversalTime and as UTC for ToLocalTime.
  DateTime ToUniversalTime() const;
  DateTime ToLocalTime() const;

  TimeSpan operator-(const DateTime& o) const { return TimeSpan(ticks_ - o.ticks_); }
  DateTime operator+(TimeSpan s) const { return Add(s); }
  DateTime operator-(TimeSpan s) const { return Add(-s); }
  // Compared by ticks only, whatever the kinds.
  bool operator==(const DateTime& o) const { return ticks_ == o.ticks_; }
  std::strong_ordering operator<=>(const DateTime& o) const { return ticks_ <=> o.ticks_; }

  // In the current culture's general form ("G"), or a standard or custom format.
  std::string ToString() const;
  std::string ToString(std::string_view format) const;
  std::string ToString(std::string_view format, const CultureInfo& culture) const;

  // Reads the culture's date and time forms and the ISO 8601 forms leniently; a text with
  // "Z" or an offset becomes local time (Kind Local).
  static std::optional<DateTime> Parse(std::string_view text);  // current culture
  static std::optional<DateTime> Parse(std::string_view text, const CultureInfo& culture);
  static bool TryParse(std::string_view text, const CultureInfo& culture, DateTime& out);
  // Exactly in `format` (standard or custom).
  static std::optional<DateTime> ParseExact(std::string_view text, std::string_view format,
                                            const CultureInfo& culture);

 private:
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

// Daylight-saving rule of a rule-based zone: from the `week`-th (1 to 4, 5 = last) `day` of
// `month`, at `minuteOfDay` local standard time, to the `endWeek`-th `endDay` of `endMonth` at
// `endMinuteOfDay` local daylight time, clocks go forward by `deltaMinutes`. A start month
// after the end month is a southern-hemisphere rule.
struct DaylightRule {
  int month = 3, week = 5;
  platform::ui::DayOfWeek day = DayOfWeek::Sunday;
  int minuteOfDay = 120;
  int endMonth = 10, endWeek = 5;
  platform::ui::DayOfWeek endDay = DayOfWeek::Sunday;
  int endMinuteOfDay = 180;
  int deltaMinutes = 60;
};

class TimeZone {
 public:
  virtual ~TimeZone() = default;
  virtual std::string Id() const = 0;
  // Offset of local time from UTC at the UTC instant `utc_ticks`, in seconds.
  virtual std::int64_t OffsetAtUtc(std::int64_t utc_ticks) const = 0;
  virtual bool IsDaylightSavingAtUtc(std::int64_t utc_ticks) const = 0;
  // Offset for a local wall time. A time that happens twice (clocks going back) takes the
  // standard offset; one skipped by clocks going forward takes the offset before the change.
  std::int64_t OffsetAtLocal(std::int64_t local_ticks) const;

  // The zone of the process: TZ and the system's zone data.
  static std::shared_ptr<const TimeZone> Process();
  // Fixed offset with an optional daylight rule.
  static std::shared_ptr<const TimeZone> FromRules(std::string id, int standard_offset_minutes,
                                                   std::optional<DaylightRule> rule = std::nullopt);
  static std::shared_ptr<const TimeZone> Utc();
  // The phone's zone: Process() unless one was injected (nullptr goes back).
  static std::shared_ptr<const TimeZone> Local();
  static void SetLocal(std::shared_ptr<const TimeZone> zone);
};

}  // namespace platform::ui
