/*
 * Turns backend JSON into wire records and wire records into the typed records a receiver gets,
 * and writes two request records back to JSON. A response passes through two stages: ReadWire
 * calls the matching FromJson, which pulls fields out through the lenient helpers, then, for the
 * reports, rewards and campaigns, a Convert function parses the date, duration, weekday and
 * percent values. Bad content rarely stops this: a field that does not read keeps its default, and
 * a bad date or duration becomes a fixed fallback value. The functions share no state, so the only
 * order that matters is read, then convert.
 */
#include "app/account/ondavi_report_records.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/account/ondavi_api_handler.h"

namespace app::ondavi {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// ---- lenient field reading ----
void Text(const json& j, const char* key, std::string& out) {
  // When the key is missing or holds something other than a string, out keeps what the caller put
  // there, so defaults come from the record's own initialisers.
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) out = it->get<std::string>();
}
void Int(const json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return;
  // The three number forms are checked apart because each needs its own range test before the cast
  // to int. A fraction is cut towards zero, so 2.9 reads as 2; a value outside int leaves out
  // unchanged.
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (std::isfinite(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max())
      out = static_cast<int>(d);
  } else if (it->is_number_unsigned()) {
    // The parser stores non-negative whole numbers as unsigned, so this is the usual branch; the
    // last one serves negative numbers.
    const auto v = it->get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) out = static_cast<int>(v);
  } else {
    const auto v = it->get<std::int64_t>();
    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
      out = static_cast<int>(v);
  }
}
void Float(const json& j, const char* key, float& out) {
  auto it = j.find(key);
  // Whole numbers are accepted too: 5 reads as 5.0.
  if (it != j.end() && it->is_number()) out = it->get<float>();
}
void Texts(const json& j, const char* key, std::vector<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return;
  // Non-string elements are dropped, so positions in out can differ from those in the array.
  // Records, by contrast, keeps a default entry in their place.
  for (const auto& e : *it)
    if (e.is_string()) out.push_back(e.get<std::string>());
}
// Elements of an array member; an element that is not an object reads as a default record.
template <class T, class Read>
void Records(const json& j, const char* key, std::vector<T>& out, Read read) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return;
  for (const auto& e : *it) {
    // A fresh item per element keeps values from leaking from one entry to the next when a key is
    // missing.
    T item{};
    if (e.is_object()) read(e, item);
    out.push_back(std::move(item));
  }
}

// Shared by the week summary and the month report, whose day entries use the same three keys.
void ReadDay(const json& j, int& dayOfWeek, int& dayOfMonth, int& frequency) {
  Int(j, "day_of_week", dayOfWeek);
  Int(j, "day_of_month", dayOfMonth);
  Int(j, "frequency", frequency);
}

// Reads a fixed-width number. The caller must make sure that at + length lies within text, since
// no bounds are checked here.
bool Digits(std::string_view text, std::size_t at, std::size_t length, int& out) {
  const char* first = text.data() + at;
  // from_chars would take a leading minus, so "-5" has to be turned away by this digit test first.
  for (std::size_t i = 0; i < length; ++i)
    if (!std::isdigit(static_cast<unsigned char>(first[i]))) return false;
  auto [end, ec] = std::from_chars(first, first + length, out);
  return ec == std::errc() && end == first + length;
}

}  // namespace

std::string LowerName(RangeType type) { return type == RangeType::MONTH ? "month" : "week"; }
std::string LowerName(RedemptionType type) { return type == RedemptionType::PAYPAL ? "paypal" : "ondavi"; }

campaign::campaign(std::string campaignName, const std::string& startText, const std::string& endText)
    : end(ReportDate(endText)), name(std::move(campaignName)), start(ReportDate(startText)) {}

// ---- conversions ----

DateTime ReportDate(std::string_view text) {
  int year = 0, month = 0, day = 0;
  // The length test must come first because Digits relies on it. Characters 4 and 7 are not looked
  // at: "2024-03-05T10:00" gives year 2024, month 3, day 5.
  if (text.size() < 10 || !Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day))
    return DateTime::MinValue();
  return DateTime::Create(year, month, day).value_or(DateTime::MinValue());
}

DayOfWeek ReportWeekday(int wireDay) {
  // The wire and the enum use the same numbers from 2 to 6, so a cast is enough; 7 needs its own
  // line. A wire 1 reaches Monday through the final return, as do 0 and 8.
  if (wireDay >= 2 && wireDay <= 6) return static_cast<DayOfWeek>(wireDay);
  if (wireDay == 7) return DayOfWeek::Sunday;
  return DayOfWeek::Monday;
}

// Works left to right on a shrinking view and gives up with zero at the first thing out of place.
// For "PT1M50S", T moves on to the time units, 1 M adds one minute and 50 S adds fifty seconds,
// 110 seconds in total.
TimeSpan XmlDuration(std::string_view text) {
  std::string_view rest = text;
  bool negative = false;
  if (!rest.empty() && rest.front() == '-') {
    negative = true;
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest.front() != 'P') return TimeSpan();
  rest.remove_prefix(1);
  // Units in the order they must appear; a fraction only on the seconds.
  struct Unit {
    char letter;
    // Tells the two 'M' units apart: months before the T, minutes after it.
    bool timePart;
    double ticks;
  };
  static constexpr Unit kUnits[] = {
      {'Y', false, 365.0 * TimeSpan::TicksPerDay}, {'M', false, 30.0 * TimeSpan::TicksPerDay},
      {'D', false, 1.0 * TimeSpan::TicksPerDay},   {'H', true, 1.0 * TimeSpan::TicksPerHour},
      {'M', true, 1.0 * TimeSpan::TicksPerMinute}, {'S', true, 1.0 * TimeSpan::TicksPerSecond},
  };
  // Index of the first unit still allowed. It only moves forward, which rejects repeated and
  // misordered units: in "PT5S3M" nothing is left to match M after the seconds.
  std::size_t next = 0;
  bool inTime = false, any = false, anyTime = false;
  double ticks = 0;
  while (!rest.empty()) {
    if (rest.front() == 'T') {
      // A second T makes the text invalid. The first one skips the remaining date units, so "PT1D"
      // finds no match.
      if (inTime) return TimeSpan();
      inTime = true;
      rest.remove_prefix(1);
      while (next < std::size(kUnits) && !kUnits[next].timePart) ++next;
      continue;
    }
    std::size_t n = 0;
    while (n < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[n])) || rest[n] == '.')) ++n;
    // Either no digits stand before the letter, as in "PTM", or the digits end the text without a
    // unit, as in "PT5".
    if (n == 0 || n == rest.size()) return TimeSpan();
    const std::string_view number = rest.substr(0, n);
    const char letter = rest[n];
    rest.remove_prefix(n + 1);
    while (next < std::size(kUnits) && (kUnits[next].letter != letter || kUnits[next].timePart != inTime))
      ++next;
    if (next == std::size(kUnits)) return TimeSpan();
    const bool fraction = number.find('.') != std::string_view::npos;
    if (fraction && letter != 'S') return TimeSpan();
    // from_chars accepts ".5" and "5." for a double, so these forms are refused here, along with a
    // number holding two points.
    if (number.front() == '.' || number.back() == '.' || number.find('.') != number.rfind('.'))
      return TimeSpan();
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return TimeSpan();
    ticks += value * kUnits[next].ticks;
    ++next;
    any = true;
    if (inTime) anyTime = true;
  }
  // Refuses "P" and "PT", which hold no number, and "P1DT", where nothing follows the T.
  if (!any || (inTime && !anyTime)) return TimeSpan();
  // Must precede the rounding, since a sum too large for a 64-bit integer could not be converted.
  // Written as a negation so that a NaN would fail as well.
  if (!(ticks <= static_cast<double>(DateTime::MaxTicks))) return TimeSpan();
  const auto whole = static_cast<std::int64_t>(std::llround(ticks));
  return TimeSpan(negative ? -whole : whole);
}

WeekSummary ConvertWeekSummary(const weeklySummaryReportJSON& wire) {
  WeekSummary out;
  for (const auto& p : wire.profiles) {
    WeekSummary::profile profile;
    profile.name = p.name;
    profile.times_brushed = p.times_brushed;
    // This duration goes through the handler's ConvertFromISO8601, while ConvertWeekDurations uses
    // XmlDuration; look at both when the wire's duration format changes.
    profile.average_brushing_time = OndaviAPIHandler::ConvertFromISO8601(p.average_brushing_time);
    for (const auto& d : p.daily_frequencies)
      profile.daily_frequencies.push_back({ReportWeekday(d.day_of_week), d.day_of_month, d.frequency});
    out.profiles.push_back(std::move(profile));
  }
  out.start_date = ReportDate(wire.start_date);
  out.end_date = ReportDate(wire.end_date);
  return out;
}

// A time that does not read becomes zero, so a receiver cannot tell it from a real zero duration.
// The target is passed on as the plain wire number.
weeklyBrushTimes ConvertWeekDurations(const weeklyBrushTimeReportJSON& wire) {
  weeklyBrushTimes out;
  for (const auto& d : wire.days) out.days.push_back({d.name, XmlDuration(d.am), XmlDuration(d.pm)});
  out.startDate = ReportDate(wire.start_date);
  out.endDate = ReportDate(wire.end_date);
  out.maxTargetDuration = wire.max_target_duration;
  return out;
}

// A day entry without a readable weekday keeps the wire default 0, which ReportWeekday turns into
// Monday.
MonthFrequencyReport ConvertMonthFrequencies(const monthlyBrushFrequencyReportJSON& wire) {
  MonthFrequencyReport out;
  for (const auto& d : wire.days)
    out.days.push_back({ReportWeekday(d.day_of_week), d.day_of_month, d.frequency});
  out.startDate = ReportDate(wire.start_date);
  out.endDate = ReportDate(wire.end_date);
  return out;
}

// Percent becomes a fraction, so 85 gives 0.85. Nothing is clamped: 120 gives 1.2. The wire's
// previous and next texts are not carried over.
surfaceCoverageReport ConvertSurfaces(const surfaceCoverageReportJSON& wire) {
  surfaceCoverageReport out;
  out.total = static_cast<float>(wire.total) / 100.0f;
  out.left = static_cast<float>(wire.left) / 100.0f;
  out.right = static_cast<float>(wire.right) / 100.0f;
  out.up = static_cast<float>(wire.up) / 100.0f;
  out.down = static_cast<float>(wire.down) / 100.0f;
  out.startDate = ReportDate(wire.start_date);
  out.endDate = ReportDate(wire.end_date);
  return out;
}

RewardStatement ConvertRewards(const rewardsDataJSON& wire) {
  RewardStatement out;
  out.earned = wire.earned;
  out.requested = wire.requested;
  out.received = wire.received;
  out.available = wire.available;
  out.minimum_points_for_paypal = wire.minimum_points_for_paypal;
  // The braces fill the option by position, so this order must match the member order of
  // RewardStatement::redeemType.
  for (const auto& o : wire.redeem_options) out.redeem_options.push_back({o.name, o.amount, o.currency});
  return out;
}

campaignsResponse ConvertCampaigns(const campaignsResponseJSON& wire) {
  campaignsResponse out;
  // Start comes before end in the constructor, although the records declare end first. Both are
  // strings, so swapping them would still compile.
  for (const auto& c : wire.campaigns) out.campaigns.emplace_back(c.name, c.start, c.end);
  return out;
}

// ---- JSON ----

bool FromJson(const json& j, RecommendationLogJSON& out) {
  // An empty object is accepted and leaves the defaults. The lists are appended to, so out should
  // be a fresh record, as ReadWire supplies.
  if (!j.is_object()) return false;
  Records(j, "recommendations", out.recommendations,
          [](const json& e, RecommendationLogJSON::Recommendation& r) {
            Text(e, "recommended_game_id", r.recommended_game_id);
            Text(e, "profile_id", r.profile_id);
            Text(e, "played_game_id", r.played_game_id);
            Text(e, "played_game_difficulty", r.played_game_difficulty);
            Text(e, "played_game_performance", r.played_game_performance);
          });
  return true;
}

bool FromJson(const json& j, weeklySummaryReportJSON& out) {
  if (!j.is_object()) return false;
  Records(j, "profiles", out.profiles, [](const json& e, weeklySummaryReportJSON::profile& p) {
    Text(e, "name", p.name);
    Text(e, "average_brushing_time", p.average_brushing_time);
    Int(e, "times_brushed", p.times_brushed);
    // The nested list is read into the profile being filled, before Records moves that profile
    // into the outer list.
    Records(e, "daily_frequencies", p.daily_frequencies,
            [](const json& d, weeklySummaryReportJSON::profile::brushDay& day) {
              ReadDay(d, day.day_of_week, day.day_of_month, day.frequency);
            });
  });
  Text(j, "start_date", out.start_date);
  Text(j, "end_date", out.end_date);
  return true;
}

bool FromJson(const json& j, weeklyBrushTimeReportJSON& out) {
  if (!j.is_object()) return false;
  Records(j, "days", out.days, [](const json& e, weeklyBrushTimeReportJSON::dayTimes& d) {
    Text(e, "name", d.name);
    Text(e, "am", d.am);
    Text(e, "pm", d.pm);
  });
  Text(j, "start_date", out.start_date);
  Text(j, "end_date", out.end_date);
  Int(j, "max_target_duration", out.max_target_duration);
  return true;
}

bool FromJson(const json& j, monthlyBrushFrequencyReportJSON& out) {
  if (!j.is_object()) return false;
  Records(j, "days", out.days, [](const json& e, monthlyBrushFrequencyReportJSON::dayFrequency& d) {
    ReadDay(e, d.day_of_week, d.day_of_month, d.frequency);
  });
  Text(j, "start_date", out.start_date);
  Text(j, "end_date", out.end_date);
  return true;
}

// Coverage is held in whole percent, so a wire value of 85.7 is cut to 85 here and later becomes
// 0.85.
bool FromJson(const json& j, surfaceCoverageReportJSON& out) {
  if (!j.is_object()) return false;
  Int(j, "total", out.total);
  Int(j, "left", out.left);
  Int(j, "right", out.right);
  Int(j, "up", out.up);
  Int(j, "down", out.down);
  Text(j, "previous", out.previous);
  Text(j, "next", out.next);
  Text(j, "start_date", out.start_date);
  Text(j, "end_date", out.end_date);
  return true;
}

bool FromJson(const json& j, rewardsDataJSON& out) {
  if (!j.is_object()) return false;
  Int(j, "earned", out.earned);
  Int(j, "requested", out.requested);
  Int(j, "received", out.received);
  Int(j, "available", out.available);
  Int(j, "minimum_points_for_paypal", out.minimum_points_for_paypal);
  Records(j, "redeem_options", out.redeem_options, [](const json& e, rewardsDataJSON::redeemType& o) {
    Text(e, "name", o.name);
    // The amount may carry a fraction, unlike the point counts above, which go through Int.
    Float(e, "amount", o.amount);
    Text(e, "currency", o.currency);
  });
  return true;
}

bool FromJson(const json& j, campaignsResponseJSON& out) {
  if (!j.is_object()) return false;
  Records(j, "campaigns", out.campaigns, [](const json& e, campaignJSON& c) {
    Text(e, "end", c.end);
    Text(e, "name", c.name);
    Text(e, "start", c.start);
  });
  return true;
}

bool FromJson(const json& j, userFlags& out) {
  if (!j.is_object()) return false;
  Texts(j, "flags", out.flags);
  return true;
}

bool FromJson(const json& j, FeaturedGameJSON& out) {
  if (!j.is_object()) return false;
  Text(j, "featured_game", out.featured_game);
  Int(j, "week", out.week);
  Int(j, "year", out.year);
  return true;
}

// The season limits stay as text here; no date is parsed or checked.
bool FromJson(const json& j, JigsawPuzzlesJSON& out) {
  if (!j.is_object()) return false;
  Records(j, "jigsaws", out.jigsaws, [](const json& e, Jigsaw& p) {
    Int(e, "n_pieces", p.n_pieces);
    Text(e, "name", p.name);
    Text(e, "season_end", p.season_end);
    Text(e, "season_start", p.season_start);
  });
  return true;
}

bool FromJson(const json& j, SolvaneData& out) {
  if (!j.is_object()) return false;
  Int(j, "total", out.total);
  return true;
}

// The ordered JSON type keeps keys in the order written here. The key names must stay in step with
// the FromJson for the same record.
ojson ToJson(const RecommendationLogJSON& r) {
  // Made an array explicitly so that an empty log is sent as [] and not as null.
  ojson list = ojson::array();
  for (const auto& e : r.recommendations)
    list.push_back(ojson{{"recommended_game_id", e.recommended_game_id},
                         {"profile_id", e.profile_id},
                         {"played_game_id", e.played_game_id},
                         {"played_game_difficulty", e.played_game_difficulty},
                         {"played_game_performance", e.played_game_performance}});
  return ojson{{"recommendations", list}};
}

ojson ToJson(const flagJSON& r) {
  return ojson{{"user_id", r.user_id}, {"user_email", r.user_email}, {"flag", r.flag}};
}

}  // namespace app::ondavi
