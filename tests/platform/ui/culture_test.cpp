/*
 * Checks how numbers, dates and letter case follow a culture, and how dates, time zones, the clock
 * and the random sources calculate. The fixture fixes both inputs of the current time, a manual
 * clock at the start of 2026 in UTC and a rule-based Berlin zone, so local results do not depend
 * on the machine. Local time is the clock's UTC plus the zone's offset at that moment. The random
 * tests need no fixture, and the last test reads the process's own TZ setting and puts it back
 * afterwards.
 */
#include "platform/ui/culture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/tasks/clock.h"
#include "platform/ui/date_time.h"
#include "platform/ui/device_facts.h"

namespace ui_anim_test {
namespace {

using namespace platform::ui;

// Central European time as a rule: +1 h, summer time from the last Sunday of March 02:00 to
// the last Sunday of October 03:00.
std::shared_ptr<const TimeZone> Berlin() {
  DaylightRule r;
  // Week 5 stands for the last such weekday of the month, and the minutes count from local
  // midnight: 120 is 02:00 in winter time.
  r.month = 3, r.week = 5, r.day = DayOfWeek::Sunday, r.minuteOfDay = 120;
  // 180 is 03:00 in summer time, so with offsets of one and two hours both changes fall on 01:00
  // UTC.
  r.endMonth = 10, r.endWeek = 5, r.endDay = DayOfWeek::Sunday, r.endMinuteOfDay = 180;
  return TimeZone::FromRules("Europe/Berlin", 60, r);
}

// Installs the clock and zone before each test. The clock and the device facts are shared by the
// whole process, so TearDown resets them; otherwise a region code or stopped clock would carry
// over into the next test.
class CultureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();  // 2026-01-01 00:00 UTC
    platform::Clock::SetDefault(clock);
    TimeZone::SetLocal(Berlin());
  }
  void TearDown() override {
    DeviceFacts::ResetToDefaults();
    platform::Clock::SetDefault(nullptr);
  }
  // Returns a plain reference for short test lines. The static list holds on to each culture, so
  // the reference stays valid after the local shared pointer is gone. The name must be one that
  // CultureInfo::Get knows.
  static const CultureInfo& C(const char* name) {
    static std::vector<std::shared_ptr<const CultureInfo>> keep;
    auto c = CultureInfo::Get(name);
    EXPECT_TRUE(c) << name;
    keep.push_back(c);
    return *c;
  }
  std::shared_ptr<platform::ManualClock> clock;
};

TEST_F(CultureTest, NumberSeparatorsPerCulture) {
  struct Case {
    const char* culture;
    double value;
    const char* format;
    const char* want;
  };
  // The empty name is the invariant culture. In custom patterns, point and comma are placeholders
  // that the culture replaces: "#,##0.##" gives "1.234,5" in German. G turns to exponents for very
  // small values and when the whole part needs more digits than asked for: 123456789 has nine
  // against G7's seven. French groups digits with a narrow no-break space.
  const Case cases[] = {
      {"", 12.5, "G", "12.5"},
      {"en-US", 12.5, "G", "12.5"},
      {"de-DE", 12.5, "G", "12,5"},
      {"de-DE", -0.25, "G", "-0,25"},
      {"en-US", 1234567.891, "N2", "1,234,567.89"},
      {"de-DE", 1234567.891, "N2", "1.234.567,89"},
      {"fr-FR", 1234.5, "N1", "1\u202F234,5"},
      {"de-DE", 3.14159, "F3", "3,142"},
      {"en-US", 7, "D3", "007"},
      {"de-DE", 0.5, "0.00", "0,50"},
      {"de-DE", 1234.5, "#,##0.##", "1.234,5"},
      {"en-US", 0.00001, "G", "1E-05"},
      {"de-DE", 123456789.0, "G7", "1,234568E+08"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(C(c.culture).FormatNumber(c.value, c.format), c.want) << c.culture << " " << c.format;
  EXPECT_EQ(C("de-DE").FormatFloat(static_cast<double>(12.5f)), "12,5");
  EXPECT_EQ(C("de-DE").FormatFloat(0.0), "0");
  EXPECT_EQ(C("de-DE").FormatInt(-42), "-42");

  EXPECT_EQ(C("de-DE").ParseDouble("12,5"), 12.5);
  EXPECT_EQ(C("de-DE").ParseDouble(" -1.234,5 "), -1234.5);
  EXPECT_EQ(C("en-US").ParseDouble("1,234.5"), 1234.5);
  // A decimal comma read where the comma groups thousands reads as another number, no error.
  EXPECT_EQ(C("en-US").ParseDouble("12,5"), 125.0);
  EXPECT_EQ(C("fr-FR").ParseDouble("1 234,5"), 1234.5);  // a plain blank for the narrow one
  EXPECT_EQ(C("").ParseDouble("1E-05"), 1e-05);
  // In German the comma is the decimal sign, so a second one is refused, as is a lone group
  // separator without digits. A doubled sign, an exponent without digits and NaN are refused too.
  for (const char* bad : {"", "abc", "1,5,5", ".", "--1", "1e", "NaN"})
    EXPECT_FALSE(C("de-DE").ParseDouble(bad).has_value()) << bad;
  EXPECT_EQ(C("de-DE").ParseDouble("1.5.5"), 155.0);  // group separators anywhere in the whole part
  EXPECT_EQ(C("de-DE").ParseInt("-17"), -17);
  // Unlike ParseDouble, ParseInt takes no group separators. The twenty-digit number is beyond 64
  // bits and must give no value instead of a wrapped one.
  EXPECT_FALSE(C("de-DE").ParseInt("1.000").has_value());
  EXPECT_FALSE(C("en-US").ParseInt("99999999999999999999").has_value());
}

// Writes dates in eight standard forms for every known culture and the invariant one, and reads
// them back with the same culture.
TEST_F(CultureTest, DatesRoundTripThroughEveryCulturesGeneralForm) {
  // Picked for the edges: midnight and half past twelve are where 12-hour clocks go wrong, and a
  // leap day and the year 3000 test the calendar part.
  const DateTime dates[] = {DateTime(2024, 3, 5, 14, 7, 9), DateTime(2026, 12, 31, 0, 0, 0),
                            DateTime(1999, 1, 1, 12, 30, 59), DateTime(2024, 2, 29, 23, 59, 1),
                            DateTime(3000, 1, 1)};
  std::vector<std::string> names = CultureInfo::KnownNames();
  names.push_back("");
  for (const std::string& name : names) {
    const CultureInfo& c = C(name.c_str());
    for (const DateTime& d : dates) {
      for (const char* format : {"G", "g", "d", "D", "F", "f", "s", "o"}) {
        std::string text = d.ToString(format, c);
        auto back = DateTime::Parse(text, c);
        ASSERT_TRUE(back) << name << " " << format << " '" << text << "'";
        // The expected value loses what the form does not write: g and f have no seconds, d and D
        // no time at all. The search is case-sensitive, so G and F keep their seconds.
        DateTime want = std::string_view("gf").find(format[0]) != std::string_view::npos
                            ? d.AddSeconds(-d.Second())
                        : std::string_view("dD").find(format[0]) != std::string_view::npos ? d.Date()
                                                                                           : d;
        EXPECT_EQ(*back, want) << name << " " << format << " '" << text << "'";
      }
      auto exact = DateTime::ParseExact(d.ToString("dd/MM/yyyy", c), "dd/MM/yyyy", c);
      ASSERT_TRUE(exact) << name;
      EXPECT_EQ(*exact, d.Date());
    }
  }
}

TEST_F(CultureTest, FormsTheScreensUse) {
  DateTime d(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(d.ToString("G", C("en-US")), "3/5/2024 2:07:09 PM");
  EXPECT_EQ(d.ToString("G", C("de-DE")), "05.03.2024 14:07:09");
  EXPECT_EQ(d.ToString("G", C("")), "03/05/2024 14:07:09");
  EXPECT_EQ(d.ToString("d", C("en-GB")), "05/03/2024");
  EXPECT_EQ(d.ToString("dd/MM/yyyy", C("de-DE")), "05.03.2024");  // '/' is the culture's separator
  // Quoted slashes are literal text, so the German separator does not replace them.
  EXPECT_EQ(d.ToString("dd'/'MM'/'yyyy", C("de-DE")), "05/03/2024");
  EXPECT_EQ(d.ToString("MMMM", C("en-US")), "March");
  EXPECT_EQ(d.ToString("MMMM", C("de-DE")), "März");
  EXPECT_EQ(d.ToString("ddd", C("en-US")), "Tue");
  EXPECT_EQ(d.ToString("dddd", C("de-DE")), "Dienstag");
  EXPECT_EQ(d.ToString("MMMM", C("ru-RU")), "март");       // standalone
  EXPECT_EQ(d.ToString("d MMMM", C("ru-RU")), "5 марта");  // with a day: genitive
  EXPECT_EQ(d.ToString("yyyyMMddHHmmss", C("")), "20240305140709");
  EXPECT_EQ(d.ToString("h:mm tt", C("en-US")), "2:07 PM");
  // A tick is 100 ns, so 1234567 ticks are 0.1234567 s. Three f's cut that to 123 without
  // rounding.
  EXPECT_EQ(d.AddTicks(1234567).ToString("ss.fff ss.FFFFFFF", C("")), "09.123 09.1234567");
  // Capital F drops trailing zeros, and with nothing left the point goes too.
  EXPECT_EQ(d.ToString("ss.FFF", C("")), "09");

  // K: Z for UTC, the local offset for local time (summer time here), nothing otherwise.
  const char* iso = "yyyy-MM-ddTHH:mm:ssK";
  EXPECT_EQ(DateTime(2024, 7, 1, 8, 0, 0, 0, DateTimeKind::Utc).ToString(iso, C("de-DE")),
            "2024-07-01T08:00:00Z");
  EXPECT_EQ(DateTime(2024, 7, 1, 10, 0, 0, 0, DateTimeKind::Local).ToString(iso, C("")),
            "2024-07-01T10:00:00+02:00");
  EXPECT_EQ(DateTime(2024, 1, 1, 10, 0, 0, 0, DateTimeKind::Local).ToString(iso, C("")),
            "2024-01-01T10:00:00+01:00");
  EXPECT_EQ(DateTime(2024, 7, 1, 10, 0, 0).ToString(iso, C("")), "2024-07-01T10:00:00");
  // The r form keeps English names whatever culture is passed.
  EXPECT_EQ(DateTime(2024, 7, 1, 10, 0, 0, 0, DateTimeKind::Utc).ToString("r", C("de-DE")),
            "Mon, 01 Jul 2024 10:00:00 GMT");
}

TEST_F(CultureTest, ParsingZonesAndRefusals) {
  // A text with Z or an offset becomes local time.
  auto z = DateTime::Parse("2024-07-01T08:00:00Z", C("de-DE"));
  ASSERT_TRUE(z);
  EXPECT_EQ(z->Kind(), DateTimeKind::Local);
  // 08:00 UTC is 10:00 in Berlin's summer. The expected date has no kind, so equality compares the
  // time alone.
  EXPECT_EQ(*z, DateTime(2024, 7, 1, 10, 0, 0));
  auto off = DateTime::Parse("2024-01-01T10:00:00-05:00", C(""));
  ASSERT_TRUE(off);
  // 10:00 at five hours behind UTC is 15:00 UTC, which is 16:00 in Berlin's winter.
  EXPECT_EQ(*off, DateTime(2024, 1, 1, 16, 0, 0));
  // The o form must carry single ticks: the 42 added here have to survive the trip.
  auto rt = DateTime::Parse(DateTime(2024, 5, 6, 7, 8, 9, 0, DateTimeKind::Local).AddTicks(42).ToString("o"),
                            C(""));
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->Ticks(), DateTime(2024, 5, 6, 7, 8, 9).AddTicks(42).Ticks());

  EXPECT_EQ(DateTime::Parse("5.3.2024 7:08:09", C("de-DE")),
            DateTime(2024, 3, 5, 7, 8, 9));  // lenient digits
  EXPECT_EQ(DateTime::Parse("3/5/2024 2:07:09 pm", C("en-US")), DateTime(2024, 3, 5, 14, 7, 9));
  for (const char* bad : {"", "31.02.2024 10:00:00", "2024-13-01", "yesterday", "05.03.2024 25:00:00",
                          "3/5/2024 13:07:09 PM", "05.03.2024 10:00:00 trailing"})
    EXPECT_FALSE(DateTime::Parse(bad, C("de-DE")).has_value()) << bad;
  EXPECT_FALSE(
      DateTime::ParseExact("5.3.2024", "dd.MM.yyyy", C("de-DE")).has_value());  // exact wants two digits
  // German reads the day first, so 26 would be the month. The text is refused instead of being
  // read with day and month swapped.
  EXPECT_FALSE(DateTime::Parse("12/26/2026 10:00:00", C("de-DE")).has_value());
}

// Turkish pairs dotted i with İ and dotless ı with I. The ß becomes two letters, so the result can
// have more characters than the input.
TEST_F(CultureTest, CaseMappingFollowsTheCulture) {
  EXPECT_EQ(C("tr-TR").ToUpper("istanbul"), "İSTANBUL");
  EXPECT_EQ(C("tr-TR").ToLower("IŞIK"), "ışık");
  EXPECT_EQ(C("en-US").ToUpper("istanbul"), "ISTANBUL");
  EXPECT_EQ(C("de-DE").ToUpper("straße"), "STRASSE");
  EXPECT_EQ(C("").ToLower("ÄBC"), "äbc");
}

TEST_F(CultureTest, CurrentCultureIsASettingInvariantByDefault) {
  DateTime d(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(CultureInfo::CurrentCulture().Name(), "");
  EXPECT_EQ(d.ToString(), "03/05/2024 14:07:09");
  // Spelling is forgiving: case and underscore are brought into the standard form.
  EXPECT_TRUE(CultureInfo::SetCurrentCulture("de_de"));
  EXPECT_EQ(CultureInfo::CurrentCulture().Name(), "de-DE");
  EXPECT_EQ(d.ToString(), "05.03.2024 14:07:09");
  EXPECT_EQ(DateTime::Parse("05.03.2024 14:07:09"), d);
  // The region follows the current culture until one is set explicitly.
  EXPECT_EQ(DeviceFacts::RegionCode(), "DE");
  DeviceFacts::SetRegionCode("AT");
  EXPECT_EQ(DeviceFacts::RegionCode(), "AT");
  // An unknown culture is refused and leaves the previous one in place.
  EXPECT_FALSE(CultureInfo::SetCurrentCulture("xx-YY"));
  EXPECT_EQ(CultureInfo::CurrentCulture().Name(), "de-DE");
  EXPECT_EQ(CultureInfo::Get("fr")->Name(), "fr-FR");
}

TEST_F(CultureTest, DaylightSavingOnARuleInjectedZone) {
  auto zone = Berlin();
  auto utc = [](int y, int mo, int d, int h, int mi) { return DateTime(y, mo, d, h, mi).Ticks(); };
  struct Case {
    std::int64_t utc_ticks;
    std::int64_t offset;
  };
  // Pairs one minute apart pin each change to its exact minute: 02:00 less one hour in spring and
  // 03:00 less two in autumn are both 01:00 UTC.
  const Case cases[] = {
      {utc(2026, 3, 29, 0, 59), 3600},  {utc(2026, 3, 29, 1, 0), 7200},   // spring forward at 01:00 UTC
      {utc(2026, 10, 25, 0, 59), 7200}, {utc(2026, 10, 25, 1, 0), 3600},  // fall back at 01:00 UTC
      {utc(2026, 7, 1, 12, 0), 7200},   {utc(2026, 12, 1, 12, 0), 3600},
  };
  for (const auto& c : cases)
    EXPECT_EQ(zone->OffsetAtUtc(c.utc_ticks), c.offset) << DateTime(c.utc_ticks).ToString("o");
  EXPECT_TRUE(zone->IsDaylightSavingAtUtc(utc(2026, 6, 1, 0, 0)));
  // 02:30 on the spring day never happens: the offset before the change; 02:30 on the autumn
  // day happens twice: the standard offset.
  EXPECT_EQ(zone->OffsetAtLocal(DateTime(2026, 3, 29, 2, 30).Ticks()), 3600);
  EXPECT_EQ(zone->OffsetAtLocal(DateTime(2026, 10, 25, 2, 30).Ticks()), 3600);
  // 01:30 lies before the repeated hour from 02:00 to 03:00, so it is plainly summer time.
  EXPECT_EQ(zone->OffsetAtLocal(DateTime(2026, 10, 25, 1, 30).Ticks()), 7200);

  DateTime summer_utc(2026, 7, 1, 12, 0, 0, 0, DateTimeKind::Utc);
  DateTime local = summer_utc.ToLocalTime();
  EXPECT_EQ(local.Hour(), 14);
  EXPECT_EQ(local.Kind(), DateTimeKind::Local);
  EXPECT_EQ(local.ToUniversalTime(), summer_utc);

  // Southern hemisphere: summer time across the new year.
  DaylightRule south;
  // The start month comes after the end month, so summer has to be taken as the time outside April
  // to October. January then gets 10 + 1 hours and July the plain 10.
  south.month = 10, south.week = 1, south.minuteOfDay = 120;
  south.endMonth = 4, south.endWeek = 1, south.endMinuteOfDay = 180;
  auto sydney = TimeZone::FromRules("Australia/Sydney", 600, south);
  EXPECT_EQ(sydney->OffsetAtUtc(utc(2026, 1, 15, 0, 0)), 11 * 3600);
  EXPECT_EQ(sydney->OffsetAtUtc(utc(2026, 7, 15, 0, 0)), 10 * 3600);
}

TEST_F(CultureTest, CalendarArithmeticAndTheClock) {
  // A day the target month lacks becomes that month's last day: 31 January plus a month is 29
  // February in 2024 and 28 February in 2023.
  EXPECT_EQ(DateTime(2024, 1, 31).AddMonths(1), DateTime(2024, 2, 29));
  EXPECT_EQ(DateTime(2023, 1, 31).AddMonths(1), DateTime(2023, 2, 28));
  EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28));
  EXPECT_EQ(DateTime(2024, 3, 5).DayOfWeek(), DayOfWeek::Tuesday);
  EXPECT_EQ(DateTime(2026, 3, 29).DayOfWeek(), DayOfWeek::Sunday);
  EXPECT_EQ(DateTime(2024, 12, 31).DayOfYear(), 366);
  EXPECT_EQ(DateTime(2024, 3, 5, 23, 0, 0).AddHours(2), DateTime(2024, 3, 6, 1, 0, 0));
  EXPECT_EQ(DateTime(2024, 3, 5).AddDays(-5), DateTime(2024, 2, 29));
  EXPECT_EQ((DateTime(2024, 3, 5) - DateTime(2024, 3, 1)).TotalDays(), 4.0);
  EXPECT_LT(DateTime(2024, 3, 5), DateTime(2024, 3, 6));
  // Create reports an impossible date as no value, while the constructor falls back to MinValue.
  EXPECT_FALSE(DateTime::Create(2023, 2, 29).has_value());
  EXPECT_EQ(DateTime(2023, 2, 29), DateTime::MinValue());  // logged, not a crash
  // Arithmetic stops at either end of the range instead of wrapping.
  EXPECT_EQ(DateTime::MinValue().AddDays(-1), DateTime::MinValue());
  EXPECT_EQ(DateTime::MaxValue().AddYears(5), DateTime::MaxValue());

  // Now: the manual clock's 2026-01-01 00:00 UTC is 01:00 in winter Berlin.
  EXPECT_EQ(DateTime::UtcNow(), DateTime(2026, 1, 1));
  EXPECT_EQ(DateTime::Now(), DateTime(2026, 1, 1, 1, 0, 0));
  EXPECT_EQ(DateTime::Now().Kind(), DateTimeKind::Local);
  // The platform clock's local time follows the injected zone too.
  EXPECT_EQ(platform::Clock::Default().LocalNow() - platform::Clock::Default().UtcNow(),
            std::chrono::hours(1));
  // 23:00 UTC is midnight in Berlin, so the local date is already the 2nd while UTC is still on
  // the 1st.
  clock->Advance(std::chrono::hours(23));
  EXPECT_EQ(DateTime::Today(), DateTime(2026, 1, 2));
  DateTime now = DateTime::Now();
  EXPECT_EQ(DateTime::FromDate(now.ToDate()).ToLocalTime(), now);
  // Days beyond an instant's span (year 1, year 9999) become its nearest end, not an overflow.
  EXPECT_EQ(DateTime::FromDate(DateTime(1, 1, 1).ToDate()).Year(), 1677);
  EXPECT_EQ(DateTime::FromDate(DateTime::MaxValue().ToDate()).Year(), 2262);
  // Taking off Berlin's hour would go before the first moment of year 1, so the result stays in
  // year 1.
  EXPECT_EQ(DateTime(1, 1, 1, 0, 0, 0, 0, DateTimeKind::Local).ToUniversalTime().Year(), 1);
  EXPECT_EQ(TimeSpan::FromHours(26.5).ToString(), "1.02:30:00");
}

// Two sources with the same seed must give the same numbers as long as they are asked for the same
// things in the same order. The integer range leaves out its upper bound, so Range(1, 7) gives 1
// to 6.
TEST(RandomTest, SeededSourcesRepeatAndStayInRange) {
  RandomSource a(7), b(7);
  std::vector<int> seen(8, 0);
  for (int i = 0; i < 500; ++i) {
    int x = a.Range(1, 7);
    EXPECT_EQ(x, b.Range(1, 7));
    ASSERT_GE(x, 1);
    ASSERT_LE(x, 6);
    ++seen[static_cast<size_t>(x)];
    float f = a.Range(0.5f, 1.0f);
    // The result is not needed, but b has to draw as often as a or the next comparison would be
    // out of step.
    b.Range(0.5f, 1.0f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 1.0f);
  }
  for (int x = 1; x <= 6; ++x) EXPECT_GT(seen[static_cast<size_t>(x)], 0) << x;
  // An empty range returns its lower bound.
  EXPECT_EQ(a.Range(5, 5), 5);
  Random::InitState(3);
  int first = Random::Range(0, 1000);
  Random::InitState(3);
  EXPECT_EQ(Random::Range(0, 1000), first);
}

}  // namespace
}  // namespace ui_anim_test

namespace ui_anim_test {
namespace {

// Reads the zone from the system's data instead of a rule, and skips where that data is not
// installed.
TEST(ProcessZoneTest, FollowsTheProcessesTZ) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no zone data";
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards old just tells
  // whether TZ was set at all.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library read the changed variable again.
  tzset();
  auto zone = TimeZone::Process();
  std::int64_t summer = DateTime(2026, 7, 1, 12, 0).Ticks();
  std::int64_t winter = DateTime(2026, 1, 1, 12, 0).Ticks();
  // The checks from here on are EXPECTs, which do not leave the function, so a failure still
  // reaches the lines that restore TZ.
  EXPECT_EQ(zone->OffsetAtUtc(summer), 7200);
  EXPECT_EQ(zone->OffsetAtUtc(winter), 3600);
  EXPECT_TRUE(zone->IsDaylightSavingAtUtc(summer));
  EXPECT_EQ(zone->OffsetAtLocal(DateTime(2026, 3, 29, 2, 30).Ticks()), 3600);  // skipped hour
  EXPECT_EQ(zone->Id(), "Europe/Berlin");
  // A variable that was not set has to be removed, since an empty TZ is not the same as none.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace ui_anim_test
