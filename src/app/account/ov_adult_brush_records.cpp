/*
 * Fills the brushing, reward and quiz records from parsed JSON and turns some of them into the
 * form a receiver gets. Each FromJson refuses JSON that is not an object and otherwise reads field
 * by field, with a default for whatever is missing. The Convert functions then copy the result and
 * turn date texts into DateTime: sessions and the streak through ConvertDateFromString, the report
 * through ReportDateOf. ToJson goes the other way, for the report request. Lists are appended to
 * and not cleared first, so FromJson expects a freshly made record.
 */
#include "app/account/ov_adult_brush_records.h"

#include "app/account/ov_adult_api_handler.h"
#include "platform/ui/culture.h"

namespace app::ovadult {

using json = nlohmann::json;
using platform::ui::DateTime;

namespace {

// An object member (an empty object when it is missing or not one).
const json& Member(const json& j, const char* key) {
  // Static, so that the reference returned stays valid after the call. It also makes lookups
  // chain: if "pressure" is missing, Member(pressure, "up") searches this empty object, returns it
  // again, and every level below reads as 0.
  static const json kEmpty = json::object();
  auto it = j.find(key);
  return it != j.end() && it->is_object() ? *it : kEmpty;
}

template <class T, class Read>
void Records(const json& j, const char* key, std::vector<T>& out, Read read) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return;
  for (const auto& e : *it) {
    T item{};
    // An element that is not an object still takes its place with default values, so the count and
    // positions match the answer: `[{...}, 5]` gives two items, the second one blank.
    if (e.is_object()) read(e, item);
    out.push_back(std::move(item));
  }
}

// All four numbers are written even when the JSON is Member's empty object, so an average absent
// from the answer looks the same as one that is really zero.
void ReadStats(const json& j, BenchmarkStats& out) {
  out.n_syncs = FloatField(j, "n_syncs");
  out.frequency = FloatField(j, "frequency");
  out.coverage = FloatField(j, "coverage");
  out.duration = FloatField(j, "duration");
}

template <class Direction>
void ReadDirection(const json& j, Direction& out) {
  out.low = FloatField(j, "low");
  out.moderate = FloatField(j, "moderate");
  out.high = FloatField(j, "high");
}

// nlohmann makes an object out of a list whose entries are all pairs starting with a string. The
// dates go out as the texts they are, unchecked.
ojson ToJson(const DateRange& r) { return ojson{{"start_date", r.start_date}, {"end_date", r.end_date}}; }

}  // namespace

// ---- conversions ----

BrushDataResponse ConvertBrushData(const BrushDataResponseJSON& w) {
  // The fields are filled by position, so this list must follow the declaration order of
  // BrushDataResponse. Swapping two neighbours of the same type, such as `left` and `right` or
  // `id` and `user_id`, would still compile and silently mix up the data.
  return BrushDataResponse{w.profile_id,
                           w.ondavi_id,
                           w.left,
                           w.right,
                           w.up,
                           w.down,
                           w.stationary,
                           OV_AdultAPIHandler::ConvertDateFromString(w.timestamp),
                           w.game_id,
                           w.game_name,
                           w.utc_offset,
                           w.offline,
                           w.target_duration,
                           w.fake,
                           w.id,
                           w.user_id};
}

BrushStreakInfo ConvertStreak(const BrushStreakInfoJSON& w) {
  // Filled by position as well; the six counters at the end are all ints, so the compiler would
  // not notice a changed order.
  return BrushStreakInfo{w.user_id,
                         w.user_email,
                         OV_AdultAPIHandler::ConvertDateFromString(w.date_first_brush),
                         OV_AdultAPIHandler::ConvertDateFromString(w.date_today),
                         w.days_current_streak,
                         w.days_best_streak,
                         w.points_earned_total,
                         w.cents_earned_total,
                         w.points_earned_current_streak,
                         w.cents_earned_current_streak};
}

// A text that cannot be parsed does not fail the report: the entry is kept with a default
// DateTime, so a receiver has to expect that value among real dates.
DateTime ReportDateOf(const std::string& text) {
  // The backend's dates, never the phone's culture.
  return DateTime::Parse(text, platform::ui::CultureInfo::InvariantCulture()).value_or(DateTime());
}

BrushReport ConvertReport(const BrushReportResponseJSON& w) {
  BrushReport out;
  for (const auto& d : w.durations) out.durations.push_back({ReportDateOf(d.date), d.am, d.pm});
  for (const auto& f : w.frequencies)
    out.frequencies.push_back({ReportDateOf(f.date), f.times_brushed, f.day_of_week});
  const auto& c = w.coverage;
  out.coverage = {
      ReportDateOf(c.start_date), ReportDateOf(c.end_date), c.up, c.down, c.left, c.right, c.total};
  // The wire record and the receiver's record each declare their own PressureReportDirection. The
  // two have the same fields but are unrelated types, so each direction is copied over by hand.
  auto direction = [](const BrushReportResponseJSON::PressureReportDirection& d) {
    return BrushReport::PressureReportDirection{d.low, d.moderate, d.high};
  };
  out.pressure = {direction(w.pressure.up), direction(w.pressure.down), direction(w.pressure.left),
                  direction(w.pressure.right)};
  return out;
}

// ---- JSON ----

bool FromJson(const json& j, BrushDataResponseJSON& out) {
  // The only way to fail. Even `{}` succeeds and gives a session of empty texts, zeros and false
  // flags, so a true result does not mean that any field was present.
  if (!j.is_object()) return false;
  out.profile_id = TextField(j, "profile_id");
  out.ondavi_id = TextField(j, "ondavi_id");
  out.left = FloatField(j, "left");
  out.right = FloatField(j, "right");
  out.up = FloatField(j, "up");
  out.down = FloatField(j, "down");
  out.stationary = FloatField(j, "stationary");
  out.timestamp = TextField(j, "timestamp");
  out.game_id = TextField(j, "game_id");
  out.game_name = TextField(j, "game_name");
  out.utc_offset = TextField(j, "utc_offset");
  out.offline = FlagField(j, "offline");
  out.target_duration = IntField(j, "target_duration");
  out.fake = FlagField(j, "fake");
  out.id = TextField(j, "id");
  out.user_id = TextField(j, "user_id");
  return true;
}

bool FromJson(const json& j, Recommendation& out) {
  if (!j.is_object()) return false;
  out.priority = IntField(j, "priority");
  out.category = TextField(j, "category");
  out.code = TextField(j, "code");
  out.index = IntField(j, "index");
  out.sample_text = TextField(j, "sample_text");
  return true;
}

bool FromJson(const json& j, BrushStreakInfoJSON& out) {
  if (!j.is_object()) return false;
  out.user_id = TextField(j, "user_id");
  out.user_email = TextField(j, "user_email");
  out.date_first_brush = TextField(j, "date_first_brush");
  out.date_today = TextField(j, "date_today");
  out.days_current_streak = IntField(j, "days_current_streak");
  out.days_best_streak = IntField(j, "days_best_streak");
  out.points_earned_total = IntField(j, "points_earned_total");
  out.cents_earned_total = IntField(j, "cents_earned_total");
  out.points_earned_current_streak = IntField(j, "points_earned_current_streak");
  out.cents_earned_current_streak = IntField(j, "cents_earned_current_streak");
  return true;
}

bool FromJson(const json& j, BenchmarkResponse& out) {
  if (!j.is_object()) return false;
  out.user_id = TextField(j, "user_id");
  // The dates stay texts because this same record is handed to the receiver, with no conversion
  // step after it.
  out.start_date = TextField(j, "start_date");
  out.end_date = TextField(j, "end_date");
  out.last_brushed_at = TextField(j, "last_brushed_at");
  out.last_synced_at = TextField(j, "last_synced_at");
  out.user_secret_score = IntField(j, "user_secret_score");
  out.user_score_percentile = IntField(j, "user_score_percentile");
  ReadStats(Member(j, "user_average"), out.user_average);
  ReadStats(Member(j, "community_average"), out.community_average);
  return true;
}

bool FromJson(const json& j, PointsBalance& out) {
  if (!j.is_object()) return false;
  out.points = IntField(j, "points");
  out.euros = FloatField(j, "euros");
  return true;
}

bool FromJson(const json& j, BrushReportResponseJSON& out) {
  if (!j.is_object()) return false;
  // Each direction sits two levels deep, as in `{"pressure": {"up": {"low": 1}}}`. Here `up.low`
  // becomes 1 and the other eleven numbers become 0.
  const json& pressure = Member(j, "pressure");
  ReadDirection(Member(pressure, "up"), out.pressure.up);
  ReadDirection(Member(pressure, "down"), out.pressure.down);
  ReadDirection(Member(pressure, "left"), out.pressure.left);
  ReadDirection(Member(pressure, "right"), out.pressure.right);
  const json& coverage = Member(j, "coverage");
  out.coverage.start_date = TextField(coverage, "start_date");
  out.coverage.end_date = TextField(coverage, "end_date");
  out.coverage.up = FloatField(coverage, "up");
  out.coverage.down = FloatField(coverage, "down");
  out.coverage.left = FloatField(coverage, "left");
  out.coverage.right = FloatField(coverage, "right");
  out.coverage.total = FloatField(coverage, "total");
  // Runs only for elements that are objects; Records adds the item to the list afterwards, in the
  // answer's order.
  Records(j, "durations", out.durations, [](const json& e, BrushReportResponseJSON::Durations& d) {
    d.date = TextField(e, "date");
    d.am = IntField(e, "am");
    d.pm = IntField(e, "pm");
  });
  Records(j, "frequencies", out.frequencies, [](const json& e, BrushReportResponseJSON::Frequencies& f) {
    f.date = TextField(e, "date");
    f.times_brushed = IntField(e, "times_brushed");
    f.day_of_week = TextField(e, "day_of_week");
  });
  return true;
}

bool FromJson(const json& j, quizQuestionResponse& out) {
  if (!j.is_object()) return false;
  out.category = TextField(j, "category");
  out.language = TextField(j, "language");
  out.question_text = TextField(j, "question_text");
  out.correct_answer = TextField(j, "correct_answer");
  auto it = j.find("wrong_answers");
  // Only strings are taken, and other elements are dropped without a placeholder: `["A", 7, null]`
  // leaves just "A". This is stricter than TextField, which would have turned the 7 into "7".
  if (it != j.end() && it->is_array())
    for (const auto& e : *it)
      if (e.is_string()) out.wrong_answers.push_back(e.get<std::string>());
  return true;
}

ojson ToJson(const BrushDataRequestJSON& r) {
  // Each of the four parts carries a date range of its own, so they may cover different periods. A
  // range left unset is still sent, with empty texts.
  return ojson{{"coverage", ToJson(r.coverage)},
               {"durations", ToJson(r.durations)},
               {"frequencies", ToJson(r.frequencies)},
               {"pressure", ToJson(r.pressure)}};
}

}  // namespace app::ovadult
