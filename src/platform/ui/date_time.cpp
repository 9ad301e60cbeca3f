/*
 * Holds a date-time as 100-nanosecond ticks since 0001-01-01 plus a kind, and derives calendar
 * parts, arithmetic and conversions from that count. Two day-count routines translate between day
 * numbers and year, month and day. Conversion between UTC and local time asks the current zone,
 * kept in a mutex-guarded global that falls back to the process's own zone. Setting that zone also
 * passes it to the platform clock. Formatting and parsing are handed to the culture's workers, and
 * the Add methods hold results at the first or last tick.
 */
#include "platform/ui/date_time.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>

#include "platform/tasks/clock.h"
#include "platform/ui/culture.h"

namespace platform::ui {

namespace {

constexpr std::int64_t kTicksPerDay = TimeSpan::TicksPerDay;

// Ticks since 1970 limited to what a nanosecond count in 64 bits can hold.
std::int64_t ClampToNanosecondSpan(std::int64_t ticks_since_1970) {
  // Dividing by 100 here is what lets callers multiply the result by 100 again without overflow;
  // one day is kept in reserve.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100 - kTicksPerDay;
  return std::clamp(ticks_since_1970, -kLimit, kLimit);
}

// Days from 0001-01-01 to the date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Shifted so that the year starts in March; from the well-known civil-days algorithm.
  y -= m <= 2;
  // Integer division cuts toward zero, so a negative year is shifted by 399 first to round down to
  // its 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Counted from March, (153 * index + 2) / 5 gives the days before each month: 0, 31, 61, 92 and
  // so on. February comes last, so a leap day never shifts another month. For 0001-01-01 this is
  // 306, and 306 - 719468 + 719162 = 0.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days_from_1970 = era * 146097 + doe - 719468;
  return days_from_1970 + 719162;  // 0001-01-01 is 719162 days before 1970-01-01
}

// The inverse of DaysFromCivil, through the same March-based year. Day 0 gives z = 306, year of
// era 0, month index 10 and so January; the final (m <= 2) moves January and February into the
// next civil year, here year 1.
void CivilFromDays(std::int64_t days, int& y, int& m, int& d) {
  std::int64_t z = days - 719162 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the final day of an
  // era: doe = 146096 would otherwise give 146000 / 365 = 400 instead of 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::int64_t HeldTicks(double ticks) {
  // Written as a negated test so that NaN gives 0 too. Both range tests must precede the cast,
  // because converting a double that does not fit in 64 bits is undefined.
  if (!(ticks > 0)) return 0;
  if (ticks >= static_cast<double>(DateTime::MaxTicks)) return DateTime::MaxTicks;
  return static_cast<std::int64_t>(ticks);
}

std::int64_t UtcTicksNow() {
  auto utc = Clock::Default().UtcNow();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(utc.time_since_epoch()).count() / 100;
  return DateTime::UnixEpochTicks + ticks;
}

// ---- Zones ----

class ProcessZone final : public TimeZone {
 public:
  std::string Id() const override {
    const char* tz = std::getenv("TZ");
    return tz && *tz ? tz : "Local";
  }
  // Offsets are seconds to add to UTC, while times are ticks; callers multiply by TicksPerSecond.
  std::int64_t OffsetAtUtc(std::int64_t utc_ticks) const override {
    return Clock::ProcessLocalOffsetSeconds(ToPoint(utc_ticks));
  }
  bool IsDaylightSavingAtUtc(std::int64_t utc_ticks) const override {
    std::time_t t = ToTimeT(utc_ticks);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return false;
    // A negative flag means the system does not know; like a failed conversion, it counts as
    // standard time.
    return tm.tm_isdst > 0;
  }

 private:
  static std::time_t ToTimeT(std::int64_t utc_ticks) {
    return static_cast<std::time_t>((utc_ticks - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond);
  }
  static Clock::UtcTimePoint ToPoint(std::int64_t utc_ticks) {
    // A nanosecond time point spans about 292 years either side of 1970; the zone's offset
    // for days outside that span is taken at its nearest end.
    return Clock::UtcTimePoint(std::chrono::seconds(ClampToNanosecondSpan(utc_ticks - DateTime::UnixEpochTicks) /
                                                    TimeSpan::TicksPerSecond));
  }
};

// A zone worked out from a fixed offset and at most one yearly rule, applied alike to every year.
// Nothing changes after construction, so one instance can be shared between threads.
class RuleZone final : public TimeZone {
 public:
  RuleZone(std::string id, int standard_minutes, std::optional<DaylightRule> rule)
      : id_(std::move(id)), standard_(standard_minutes * 60LL), rule_(rule) {}
  std::string Id() const override { return id_; }
  std::int64_t OffsetAtUtc(std::int64_t utc_ticks) const override {
    // The rule can be read without a test: daylight saving is reported only when one is present.
    return standard_ + (IsDaylightSavingAtUtc(utc_ticks) ? rule_->deltaMinutes * 60LL : 0);
  }
  bool IsDaylightSavingAtUtc(std::int64_t utc_ticks) const override {
    if (!rule_) return false;
    // Work in local standard time, where the start is given; the end is given in daylight time.
    std::int64_t local_std = utc_ticks + standard_ * TimeSpan::TicksPerSecond;
    // The year must be the local one. With an offset of +60 minutes, 23:30 UTC on 31 December
    // already belongs to the next year's rule.
    int year = DateTime(local_std).Year();
    std::int64_t start = Transition(year, rule_->month, rule_->week, rule_->day, rule_->minuteOfDay);
    // Subtracting the delta puts the end on the same standard-time scale as local_std: 03:00
    // daylight time with a 60-minute delta becomes 02:00.
    std::int64_t end =
        Transition(year, rule_->endMonth, rule_->endWeek, rule_->endDay, rule_->endMinuteOfDay) -
        rule_->deltaMinutes * TimeSpan::TicksPerMinute;
    // The start instant is inside the period and the end instant outside it.
    if (start < end) return local_std >= start && local_std < end;
    return local_std >= start || local_std < end;  // southern hemisphere: over the new year
  }

 private:
  // Local ticks of the week-th `day` of the month (5: the last one) at minute_of_day.
  static std::int64_t Transition(int year, int month, int week, DayOfWeek day, int minute_of_day) {
    int first_dow = static_cast<int>(DateTime(year, month, 1).DayOfWeek());
    // If the month begins on a Friday (5) and Sunday (0) is wanted, (0 - 5 + 7) % 7 = 2, so the
    // first Sunday is the 3rd. Week 5 then gives 31, which the loop takes back to 24 in a 30-day
    // month.
    int first = 1 + (static_cast<int>(day) - first_dow + 7) % 7;
    int dom = first + 7 * (std::clamp(week, 1, 5) - 1);
    while (dom > DateTime::DaysInMonth(year, month)) dom -= 7;
    return DateTime(year, month, dom).Ticks() + minute_of_day * TimeSpan::TicksPerMinute;
  }
  std::string id_;
  std::int64_t standard_;
  std::optional<DaylightRule> rule_;
};

std::mutex g_zone_mutex;
// Null stands for the process's zone. Read and written only under g_zone_mutex.
std::shared_ptr<const TimeZone> g_local;

}  // namespace

// ---- TimeSpan -------------------------------------------------------------------------

TimeSpan TimeSpan::FromDays(double d) {
  // Rounds to the nearest tick, so a product just below a whole tick does not lose one. The other
  // From methods do the same. Nothing is clamped: the product must fit in 64 bits.
  return TimeSpan(static_cast<std::int64_t>(std::llround(d * TicksPerDay)));
}
TimeSpan TimeSpan::FromHours(double h) {
  return TimeSpan(static_cast<std::int64_t>(std::llround(h * TicksPerHour)));
}
TimeSpan TimeSpan::FromMinutes(double m) {
  return TimeSpan(static_cast<std::int64_t>(std::llround(m * TicksPerMinute)));
}
TimeSpan TimeSpan::FromSeconds(double s) {
  return TimeSpan(static_cast<std::int64_t>(std::llround(s * TicksPerSecond)));
}
TimeSpan TimeSpan::FromMilliseconds(double ms) {
  return TimeSpan(static_cast<std::int64_t>(std::llround(ms * TicksPerMillisecond)));
}

// Works on the magnitude and writes the sign separately. Days and the seven-digit fraction appear
// only when they are not zero: 93784.5 seconds reads "1.02:03:04.5000000".
std::string TimeSpan::ToString() const {
  std::int64_t t = ticks_ < 0 ? -ticks_ : ticks_;
  char buf[64];
  std::int64_t days = t / TicksPerDay;
  int n = std::snprintf(buf, sizeof buf, "%s", ticks_ < 0 ? "-" : "");
  if (days) n += std::snprintf(buf + n, sizeof buf - n, "%lld.", static_cast<long long>(days));
  n += std::snprintf(buf + n, sizeof buf - n, "%02d:%02d:%02d", static_cast<int>(t / TicksPerHour % 24),
                     static_cast<int>(t / TicksPerMinute % 60), static_cast<int>(t / TicksPerSecond % 60));
  if (t % TicksPerSecond)
    std::snprintf(buf + n, sizeof buf - n, ".%07lld", static_cast<long long>(t % TicksPerSecond));
  return buf;
}

// ---- DateTime -------------------------------------------------------------------------

bool DateTime::IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DateTime::DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Keeps the table index in range; with 0 days, no day number can pass as valid.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> DateTime::Create(int year, int month, int day, int hour, int minute, int second,
                                         int millisecond, DateTimeKind kind) {
  // Checked before the day count, which does not reject bad dates: 31 April would come out as 1
  // May. A leap second (60) is refused.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    return std::nullopt;
  std::int64_t ticks = DaysFromCivil(year, month, day) * kTicksPerDay + hour * TimeSpan::TicksPerHour +
                       minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond +
                       millisecond * TimeSpan::TicksPerMillisecond;
  return DateTime(ticks, kind);
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                   DateTimeKind kind) {
  // When Create refuses the parts, the kind passed in is not stored either. Callers that must tell
  // bad input from a real date should use Create.
  if (auto d = Create(year, month, day, hour, minute, second, millisecond, kind)) {
    *this = *d;
  } else {
    spdlog::error(
        "A date-time was made from parts out of range ({}-{}-{} {}:{}:{}); it reads as the minimum date.",
        year, month, day, hour, minute, second);
  }
}

DateTime DateTime::UtcNow() { return DateTime(UtcTicksNow(), DateTimeKind::Utc); }
// Goes through the current zone, so SetLocal changes Now and Today at once.
DateTime DateTime::Now() { return UtcNow().ToLocalTime(); }
DateTime DateTime::Today() { return Now().Date(); }

DateTime DateTime::FromUnixSeconds(double seconds, DateTimeKind kind) {
  // The sum is a double, which near today's dates resolves steps of 128 ticks, or 12.8
  // microseconds.
  return DateTime(HeldTicks(UnixEpochTicks + seconds * TimeSpan::TicksPerSecond), kind);
}

double DateTime::ToUnixSeconds() const {
  // Subtracts as integers before converting, which keeps more of the fraction than subtracting two
  // large doubles.
  return static_cast<double>(ToUniversalTime().ticks_ - UnixEpochTicks) / TimeSpan::TicksPerSecond;
}

DateTime DateTime::FromDate(engine::Date date) {
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count() / 100;
  return DateTime(UnixEpochTicks + ticks, DateTimeKind::Utc);
}

engine::Date DateTime::ToDate() const {
  std::int64_t utc = kind_ == DateTimeKind::Utc ? ticks_ : ToUniversalTime().ticks_;
  // Days outside the instant's span (about 1678 to 2262) become its nearest end.
  auto ns = std::chrono::nanoseconds(ClampToNanosecondSpan(utc - UnixEpochTicks) * 100);
  return engine::Date(std::chrono::duration_cast<engine::Date::duration>(ns));
}

// Each part is worked out afresh from the day number; nothing is cached.
int DateTime::Year() const {
  int y, m, d;
  CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
  return y;
}
int DateTime::Month() const {
  int y, m, d;
  CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
  return m;
}
int DateTime::Day() const {
  int y, m, d;
  CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
  return d;
}
DayOfWeek DateTime::DayOfWeek() const {
  return static_cast<platform::ui::DayOfWeek>((ticks_ / kTicksPerDay + 1) % 7);  // 0001-01-01 was a Monday
}
int DateTime::DayOfYear() const {
  return static_cast<int>(ticks_ / kTicksPerDay - DaysFromCivil(Year(), 1, 1)) + 1;
}

DateTime DateTime::AddTicks(std::int64_t ticks) const {
  // Compares against MaxTicks - ticks because adding first could overflow.
  if (ticks > 0 && ticks_ > MaxTicks - ticks) return DateTime(MaxTicks, kind_);
  if (ticks < 0 && ticks_ < -ticks) return DateTime(0, kind_);
  return DateTime(ticks_ + ticks, kind_);
}
DateTime DateTime::AddMilliseconds(double ms) const {
  // Passes through double, so the result has the same 128-tick graininess; AddTicks is exact. The
  // larger units below share this rounding and clamping.
  return DateTime(HeldTicks(static_cast<double>(ticks_) + std::round(ms * TimeSpan::TicksPerMillisecond)),
                  kind_);
}
DateTime DateTime::AddSeconds(double s) const { return AddMilliseconds(s * 1000.0); }
DateTime DateTime::AddMinutes(double m) const { return AddMilliseconds(m * 60'000.0); }
DateTime DateTime::AddHours(double h) const { return AddMilliseconds(h * 3'600'000.0); }
DateTime DateTime::AddDays(double d) const { return AddMilliseconds(d * 86'400'000.0); }

DateTime DateTime::AddMonths(int months) const {
  int y, m, d;
  CivilFromDays(ticks_ / kTicksPerDay, y, m, d);
  // Months are numbered from year 0, so January of year 1 is 12. For 2024-01-31 plus one month,
  // 24289 gives year 2024, month 2, and the day drops from 31 to 29. The original day is not
  // remembered, so adding one month twice can differ from adding two.
  long long total = static_cast<long long>(y) * 12 + (m - 1) + months;
  if (total < 12) return DateTime(0, kind_);
  if (total > 9999LL * 12 + 11) return DateTime(MaxTicks, kind_);
  int ny = static_cast<int>(total / 12);
  int nm = static_cast<int>(total % 12) + 1;
  int nd = std::min(d, DaysInMonth(ny, nm));
  return DateTime(DaysFromCivil(ny, nm, nd) * kTicksPerDay + ticks_ % kTicksPerDay, kind_);
}
DateTime DateTime::AddYears(int years) const {
  // Tested before the multiplication, which could overflow an int; shifts this large leave the
  // calendar anyway.
  if (years > 10000 || years < -10000) return years > 0 ? DateTime(MaxTicks, kind_) : DateTime(0, kind_);
  return AddMonths(years * 12);
}

DateTime DateTime::ToUniversalTime() const {
  // Any kind other than Utc is read as local wall time. ToLocalTime does the reverse: any kind
  // other than Local is read as UTC.
  if (kind_ == DateTimeKind::Utc) return *this;
  auto zone = TimeZone::Local();
  return DateTime(ticks_, DateTimeKind::Utc)
      .AddTicks(-zone->OffsetAtLocal(ticks_) * TimeSpan::TicksPerSecond);
}

DateTime DateTime::ToLocalTime() const {
  if (kind_ == DateTimeKind::Local) return *this;
  auto zone = TimeZone::Local();
  return DateTime(ticks_, DateTimeKind::Local).AddTicks(zone->OffsetAtUtc(ticks_) * TimeSpan::TicksPerSecond);
}

std::string DateTime::ToString() const { return FormatDateTime(*this, "G", CultureInfo::CurrentCulture()); }
std::string DateTime::ToString(std::string_view format) const {
  return FormatDateTime(*this, format, CultureInfo::CurrentCulture());
}
std::string DateTime::ToString(std::string_view format, const CultureInfo& culture) const {
  return FormatDateTime(*this, format, culture);
}

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  return Parse(text, CultureInfo::CurrentCulture());
}
std::optional<DateTime> DateTime::Parse(std::string_view text, const CultureInfo& culture) {
  return ParseDateTime(text, culture);
}
bool DateTime::TryParse(std::string_view text, const CultureInfo& culture, DateTime& out) {
  auto d = ParseDateTime(text, culture);
  // On failure the caller's value is left untouched.
  if (d) out = *d;
  return d.has_value();
}
std::optional<DateTime> DateTime::ParseExact(std::string_view text, std::string_view format,
                                             const CultureInfo& culture) {
  return ParseDateTimeExact(text, format, culture);
}

// ---- TimeZone -------------------------------------------------------------------------

std::int64_t TimeZone::OffsetAtLocal(std::int64_t local_ticks) const {
  // Candidate offsets: those in force a day before and a day after this wall time.
  std::int64_t a = OffsetAtUtc(local_ticks - kTicksPerDay);
  std::int64_t b = OffsetAtUtc(local_ticks + kTicksPerDay);
  // An offset fits if the UTC instant it implies really uses that offset. Say clocks go from +1 h
  // to +2 h at 02:00: 02:30 fits neither, since +1 h leads to 01:30 UTC, where +2 h applies, and
  // +2 h leads to 00:30 UTC, where +1 h applies.
  auto fits = [&](std::int64_t o) { return OffsetAtUtc(local_ticks - o * TimeSpan::TicksPerSecond) == o; };
  bool fa = fits(a), fb = fits(b);
  if (fa && fb) {
    if (a == b) return a;
    // Twice on the clock: the standard offset, the smaller one.
    return std::min(a, b);
  }
  if (fa) return a;
  if (fb) return b;
  // In that example the result is +1 h, so converting back to local time shows 03:30.
  return a;  // skipped by the clocks: the offset before the change
}

std::shared_ptr<const TimeZone> TimeZone::Process() {
  // Created once, on first use; later calls share the same object.
  static const auto zone = std::make_shared<const ProcessZone>();
  return zone;
}

std::shared_ptr<const TimeZone> TimeZone::FromRules(std::string id, int standard_offset_minutes,
                                                    std::optional<DaylightRule> rule) {
  return std::make_shared<const RuleZone>(std::move(id), standard_offset_minutes, rule);
}

std::shared_ptr<const TimeZone> TimeZone::Utc() {
  static const auto zone = FromRules("UTC", 0);
  return zone;
}

std::shared_ptr<const TimeZone> TimeZone::Local() {
  std::lock_guard lock(g_zone_mutex);
  // Returns a shared pointer, so a caller's zone stays alive if SetLocal replaces it meanwhile.
  // Process takes no lock and may be called while this one is held.
  return g_local ? g_local : Process();
}

void TimeZone::SetLocal(std::shared_ptr<const TimeZone> zone) {
  {
    // The lock covers only the assignment and is released before the clock is called.
    std::lock_guard lock(g_zone_mutex);
    g_local = zone;
  }
  // The platform clock's local time (log stamps, file names) follows the same zone.
  if (zone) {
    // The callback owns its own reference to the zone, which therefore lives as long as the clock
    // keeps the callback.
    Clock::SetLocalOffsetSource([zone](Clock::UtcTimePoint at) {
      auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() / 100;
      return zone->OffsetAtUtc(DateTime::UnixEpochTicks + ticks);
    });
  } else {
    // A null zone clears the clock's source as well, so it does not keep following the previous
    // zone.
    Clock::SetLocalOffsetSource({});
  }
}

}  // namespace platform::ui
