#pragma once
// The records of the grown-up backend's brushing-data and game-data requests: the sessions,
// recommendations, streak, benchmark, reward balance, brushing report and quiz questions.
// OV_AdultAPIHandler names each of them as its own nested type
// (OV_AdultAPIHandler::BrushDataResponse, ...).
//
// The "...JSON" records and the value records are read as answered, by field name and
// leniently (see ov_adult_records.h); the others are what a receiver gets, with the dates
// read from their texts.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/account/ov_adult_records.h"
#include "platform/ui/date_time.h"

namespace app::ovadult {

// ---- brushing sessions ----
struct BrushDataResponseJSON {
  std::string profile_id;
  std::string ondavi_id;  // the brush
  float left = 0;
  float right = 0;
  float up = 0;
  float down = 0;
  float stationary = 0;
  std::string timestamp;
  std::string game_id;
  std::string game_name;
  std::string utc_offset;
  bool offline = false;
  int target_duration = 0;  // seconds
  bool fake = false;
  std::string id;  // the session
  std::string user_id;
};

struct BrushDataResponse {
  std::string profile_id;
  std::string ondavi_id;
  float left = 0;
  float right = 0;
  float up = 0;
  float down = 0;
  float stationary = 0;
  platform::ui::DateTime timestamp;
  std::string game_id;
  std::string game_name;
  std::string utc_offset;
  bool offline = false;
  int target_duration = 0;
  bool fake = false;
  std::string id;
  std::string user_id;
};

// ---- recommendations ----
struct Recommendation {
  int priority = 0;
  std::string category;
  std::string code;
  int index = 0;
  std::string sample_text;
};
// Declared beside the others; no request answers it.
struct RecommendationsResponse {
  Recommendation general, coverage, pressure, speed, frequency, duration;
};

// ---- streak ----
struct BrushStreakInfoJSON {
  std::string user_id;
  std::string user_email;
  std::string date_first_brush;
  std::string date_today;
  int days_current_streak = 0;
  int days_best_streak = 0;
  int points_earned_total = 0;
  int cents_earned_total = 0;
  int points_earned_current_streak = 0;
  int cents_earned_current_streak = 0;
};

struct BrushStreakInfo {
  std::string user_id;
  std::string user_email;
  platform::ui::DateTime date_first_brush;
  platform::ui::DateTime date_today;
  int days_current_streak = 0;
  int days_best_streak = 0;
  int points_earned_total = 0;
  int cents_earned_total = 0;
  int points_earned_current_streak = 0;
  int cents_earned_current_streak = 0;
};

// ---- benchmark and reward balance ----
struct BenchmarkStats {
  float n_syncs = 0;
  float frequency = 0;
  float coverage = 0;
  float duration = 0;
};
struct BenchmarkResponse {
  std::string user_id;
  std::string start_date;
  std::string end_date;
  std::string last_brushed_at;
  std::string last_synced_at;
  int user_secret_score = 0;
  int user_score_percentile = 0;
  BenchmarkStats user_average;
  BenchmarkStats community_average;
};

struct PointsBalance {
  int points = 0;
  float euros = 0;
};

// ---- brushing report ----
struct DateRange {
  std::string start_date;
  std::string end_date;
};
struct BrushDataRequestJSON {
  DateRange coverage;
  DateRange durations;
  DateRange frequencies;
  DateRange pressure;
};

struct BrushReportResponseJSON {
  struct PressureReportDirection {
    float low = 0;
    float moderate = 0;
    float high = 0;
  };
  struct PressureReport {
    PressureReportDirection up, down, left, right;
  };
  struct BrushReportCoverage {
    std::string start_date;
    std::string end_date;
    float up = 0;
    float down = 0;
    float left = 0;
    float right = 0;
    float total = 0;
  };
  struct Durations {
    std::string date;
    int am = 0;  // before noon
    int pm = 0;
  };
  struct Frequencies {
    std::string date;
    int times_brushed = 0;
    std::string day_of_week;
  };
  PressureReport pressure;
  BrushReportCoverage coverage;
  std::vector<Durations> durations;
  std::vector<Frequencies> frequencies;
};

struct BrushReport {
  struct PressureReportDirection {
    float low = 0;
    float moderate = 0;
    float high = 0;
  };
  struct PressureReport {
    PressureReportDirection up, down, left, right;
  };
  struct BrushReportCoverage {
    platform::ui::DateTime start_date;
    platform::ui::DateTime end_date;
    float up = 0;
    float down = 0;
    float left = 0;
    float right = 0;
    float total = 0;
  };
  struct BrushReportDurations {
    platform::ui::DateTime date;
    int am = 0;
    int pm = 0;
  };
  struct BrushReportFrequencies {
    platform::ui::DateTime date;
    int times_brushed = 0;
    std::string day_of_week;
  };
  PressureReport pressure;
  BrushReportCoverage coverage;
  std::vector<BrushReportDurations> durations;
  std::vector<BrushReportFrequencies> frequencies;
};

// ---- quiz ----
struct quizQuestionResponse {
  std::string category;
  std::string language;
  std::string question_text;
  std::string correct_answer;
  std::vector<std::string> wrong_answers;
};

// Declared beside the others; no request uses it.
struct BrushReminderInfo {
  std::string ondavi_id;
  std::string last_changed;
  std::string next_change;
};

// ---- conversions ----
// The session with its timestamp read by OV_AdultAPIHandler::ConvertDateFromString.
BrushDataResponse ConvertBrushData(const BrushDataResponseJSON& wire);
BrushStreakInfo ConvertStreak(const BrushStreakInfoJSON& wire);
// The report in the answer's order; its dates are read as invariant (ISO) dates, a text that
// gives no date 0001-01-01 00:00:00.
BrushReport ConvertReport(const BrushReportResponseJSON& wire);
platform::ui::DateTime ReportDateOf(const std::string& text);

// ---- JSON ----
bool FromJson(const nlohmann::json& j, BrushDataResponseJSON& out);
bool FromJson(const nlohmann::json& j, Recommendation& out);
bool FromJson(const nlohmann::json& j, BrushStreakInfoJSON& out);
bool FromJson(const nlohmann::json& j, BenchmarkResponse& out);
bool FromJson(const nlohmann::json& j, PointsBalance& out);
bool FromJson(const nlohmann::json& j, BrushReportResponseJSON& out);
bool FromJson(const nlohmann::json& j, quizQuestionResponse& out);

ojson ToJson(const BrushDataRequestJSON& r);

}  // namespace app::ovadult
