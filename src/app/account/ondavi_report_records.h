#pragma once
// The records of the family backend's reports, rewards, recommendations, campaigns, flags and
// extras. OndaviAPIHandler names each of them as its own nested type
// (OndaviAPIHandler::WeekSummary, OndaviAPIHandler::campaignsResponse, ...).
//
// The "...JSON" records are the wire forms: read by field name and leniently (unknown keys
// ignored; a missing key or one of another type keeps the field's default). The others are
// what a receiver gets, built from the wire forms by the conversions below.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/date_time.h"

namespace app::ondavi {

using platform::ui::DateTime;
using platform::ui::DayOfWeek;
using platform::ui::TimeSpan;

// Report ranges; the path carries the lower-cased name.
enum class RangeType { WEEK = 0, MONTH = 1 };
// Ways to redeem reward points; the query carries the lower-cased name.
enum class RedemptionType { ONDAVI = 0, PAYPAL = 1 };
std::string LowerName(RangeType type);
std::string LowerName(RedemptionType type);

// ---- recommendation log (request body) ----
struct RecommendationLogJSON {
  struct Recommendation {
    std::string recommended_game_id;
    std::string profile_id;
    std::string played_game_id;
    std::string played_game_difficulty;
    std::string played_game_performance;
  };
  std::vector<Recommendation> recommendations;
};

// ---- week summary ----
struct weeklySummaryReportJSON {
  struct profile {
    struct brushDay {
      int day_of_week = 0;  // 1 Monday .. 7 Sunday
      int day_of_month = 0;
      int frequency = 0;
    };
    std::string name;
    std::string average_brushing_time;  // "PT<m>M<s>S"
    int times_brushed = 0;
    std::vector<brushDay> daily_frequencies;
  };
  std::vector<profile> profiles;
  std::string start_date;
  std::string end_date;
};

struct WeekSummary {
  struct profile {
    struct brushDay {
      DayOfWeek day = DayOfWeek::Monday;
      int dayOfMonth = 0;
      int frequency = 0;
    };
    std::string name;
    TimeSpan average_brushing_time;
    int times_brushed = 0;
    std::vector<brushDay> daily_frequencies;
  };
  std::vector<profile> profiles;
  DateTime start_date;
  DateTime end_date;
};

// ---- brushing durations of a week ----
struct weeklyBrushTimeReportJSON {
  struct dayTimes {
    std::string name;
    std::string am;  // XML Schema durations, e.g. "PT1M50S"
    std::string pm;
  };
  std::vector<dayTimes> days;
  std::string start_date;
  std::string end_date;
  int max_target_duration = 0;
};

struct weeklyBrushTimes {
  struct dayTimes {
    std::string name;
    TimeSpan am;
    TimeSpan pm;
  };
  std::vector<dayTimes> days;
  DateTime startDate;
  DateTime endDate;
  int maxTargetDuration = 0;
};

// ---- brushing frequency of a month ----
struct monthlyBrushFrequencyReportJSON {
  struct dayFrequency {
    int day_of_week = 0;
    int day_of_month = 0;
    int frequency = 0;
  };
  std::vector<dayFrequency> days;
  std::string start_date;
  std::string end_date;
};

struct MonthFrequencyReport {
  struct dayFrequency {
    DayOfWeek day = DayOfWeek::Monday;
    int dayOfMonth = 0;
    int frequency = 0;
  };
  std::vector<dayFrequency> days;
  DateTime startDate;
  DateTime endDate;
};

// ---- surface coverage ----
struct surfaceCoverageReportJSON {
  int total = 0;  // percent
  int left = 0;
  int right = 0;
  int up = 0;
  int down = 0;
  std::string previous;
  std::string next;
  std::string start_date;
  std::string end_date;
};

struct surfaceCoverageReport {
  float total = 0;  // fractions: percent / 100
  float left = 0;
  float right = 0;
  float up = 0;
  float down = 0;
  DateTime startDate;
  DateTime endDate;
};

// ---- rewards ----
struct rewardsDataJSON {
  struct redeemType {
    std::string name;
    float amount = 0;
    std::string currency;
  };
  int earned = 0;
  int requested = 0;
  int received = 0;
  int available = 0;
  int minimum_points_for_paypal = 0;
  std::vector<redeemType> redeem_options;
};

struct RewardStatement {
  struct redeemType {
    std::string name;
    float amount = 0;
    std::string currency;
  };
  int earned = 0;
  int requested = 0;
  int received = 0;
  int available = 0;
  int minimum_points_for_paypal = 0;
  std::vector<redeemType> redeem_options;
};

struct RewardRedeemResult {
  RedemptionType redeemMethod = RedemptionType::ONDAVI;
  bool success = false;
};

// ---- campaigns ----
struct campaignJSON {
  std::string end;
  std::string name;
  std::string start;
};
struct campaignsResponseJSON {
  std::vector<campaignJSON> campaigns;
};

struct campaign {
  DateTime end;
  std::string name;
  DateTime start;
  campaign() = default;
  // Start and end at midnight of the dates the texts begin with.
  campaign(std::string campaignName, const std::string& startText, const std::string& endText);
};
struct campaignsResponse {
  std::vector<campaign> campaigns;
};

// ---- flags and extras ----
struct flagJSON {
  std::string user_id;
  std::string user_email;
  std::string flag;
};
struct userFlags {
  std::vector<std::string> flags;
};
struct FeaturedGameJSON {
  std::string featured_game;
  int week = 0;
  int year = 0;
};
struct Jigsaw {
  int n_pieces = 0;
  std::string name;
  std::string season_end;
  std::string season_start;
};
struct JigsawPuzzlesJSON {
  std::vector<Jigsaw> jigsaws;
};
struct SolvaneData {
  int total = 0;
};

// ---- conversions ----
// The calendar date of characters 0-9 ("yyyy-MM-dd...") at midnight, without a kind; anything
// after the day is ignored. A text shorter than ten characters, or one whose parts are not
// numbers or do not make a date, gives the minimum date.
DateTime ReportDate(std::string_view text);
// The wire's weekday (1 Monday .. 7 Sunday): 2 to 6 kept, 7 Sunday, anything else Monday.
DayOfWeek ReportWeekday(int wireDay);
// An XML Schema duration ("P1DT2H3M4.5S", "-PT30S", "PT1M50S"; a year as 365 days, a month as
// 30); a text that does not read as one gives zero.
TimeSpan XmlDuration(std::string_view text);

WeekSummary ConvertWeekSummary(const weeklySummaryReportJSON& wire);
weeklyBrushTimes ConvertWeekDurations(const weeklyBrushTimeReportJSON& wire);
MonthFrequencyReport ConvertMonthFrequencies(const monthlyBrushFrequencyReportJSON& wire);
surfaceCoverageReport ConvertSurfaces(const surfaceCoverageReportJSON& wire);
RewardStatement ConvertRewards(const rewardsDataJSON& wire);
campaignsResponse ConvertCampaigns(const campaignsResponseJSON& wire);

// ---- JSON ----
// Each answers false only when the value is not a JSON object.
bool FromJson(const nlohmann::json& j, RecommendationLogJSON& out);
bool FromJson(const nlohmann::json& j, weeklySummaryReportJSON& out);
bool FromJson(const nlohmann::json& j, weeklyBrushTimeReportJSON& out);
bool FromJson(const nlohmann::json& j, monthlyBrushFrequencyReportJSON& out);
bool FromJson(const nlohmann::json& j, surfaceCoverageReportJSON& out);
bool FromJson(const nlohmann::json& j, rewardsDataJSON& out);
bool FromJson(const nlohmann::json& j, campaignsResponseJSON& out);
bool FromJson(const nlohmann::json& j, userFlags& out);
bool FromJson(const nlohmann::json& j, FeaturedGameJSON& out);
bool FromJson(const nlohmann::json& j, JigsawPuzzlesJSON& out);
bool FromJson(const nlohmann::json& j, SolvaneData& out);

nlohmann::ordered_json ToJson(const RecommendationLogJSON& r);
nlohmann::ordered_json ToJson(const flagJSON& r);

// The record read from a JSON object text; nullopt when the text is not one.
template <class T>
std::optional<T> ReadWire(std::string_view text) {
  nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  T out{};
  if (j.is_discarded() || !FromJson(j, out)) return std::nullopt;
  return out;
}

}  // namespace app::ondavi
