// Answers of the family backend as its client reads them: the account records (failure,
// brush, account info, profile list, a brush of the account), the bare profile array, the
// report records with their conversions (week summary, week durations, month frequencies,
// surface coverage, reward statement, campaigns), flags, featured game, puzzles, the charity
// total, the recommendation log, and the HTML colours of the account's theme.
//
// Input: a byte that picks the answer kind, then the body text.
// Invariants: nothing throws or crashes; a record read is written back as a text that reads
// again to the same text.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/account/ondavi_api_handler.h"
#include "app/account/ondavi_report_records.h"
#include "fuzz_check.h"

namespace {

using app::OndaviAPIHandler;

// Read, written back, read again: the same text.
template <class T>
void RoundTrip(std::string_view body) {
  auto first = app::ReadRecordText<T>(body);
  if (!first) return;
  const std::string text = app::ToJsonText(*first);
  auto second = app::ReadRecordText<T>(text);
  FUZZ_CHECK(second);
  FUZZ_CHECK(app::ToJsonText(*second) == text);
}

template <class T>
void ReadOnly(std::string_view body) {
  (void)app::ReadRecordText<T>(body);
}

template <class Wire, class Convert>
void Report(std::string_view body, Convert convert) {
  if (auto wire = app::ondavi::ReadWire<Wire>(body)) (void)convert(*wire);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  namespace o = app::ondavi;
  switch (data[0] % 16) {
    case 0: ReadOnly<OndaviAPIHandler::responseFailJSON>(body); break;
    case 1: RoundTrip<OndaviAPIHandler::ondaviDataJSON>(body); break;
    case 2: RoundTrip<OndaviAPIHandler::AccountInfoJSON>(body); break;
    case 3: ReadOnly<OndaviAPIHandler::profileListJSON>(body); break;
    case 4: RoundTrip<OndaviAPIHandler::UserOndavi>(body); break;
    case 5: (void)OndaviAPIHandler::JsonHelper::getJsonArray<OndaviAPIHandler::profileListJSON::profile>(body); break;
    case 6: Report<o::weeklySummaryReportJSON>(body, [](const auto& w) { return o::ConvertWeekSummary(w); }); break;
    case 7: Report<o::weeklyBrushTimeReportJSON>(body, [](const auto& w) { return o::ConvertWeekDurations(w); }); break;
    case 8: Report<o::monthlyBrushFrequencyReportJSON>(body, [](const auto& w) { return o::ConvertMonthFrequencies(w); }); break;
    case 9: Report<o::surfaceCoverageReportJSON>(body, [](const auto& w) { return o::ConvertSurfaces(w); }); break;
    case 10: Report<o::rewardsDataJSON>(body, [](const auto& w) { return o::ConvertRewards(w); }); break;
    case 11: Report<o::campaignsResponseJSON>(body, [](const auto& w) { return o::ConvertCampaigns(w); }); break;
    case 12:
      (void)o::ReadWire<o::userFlags>(body);
      (void)o::ReadWire<o::FeaturedGameJSON>(body);
      break;
    case 13:
      (void)o::ReadWire<o::JigsawPuzzlesJSON>(body);
      (void)o::ReadWire<o::SolvaneData>(body);
      break;
    case 14:
      if (auto log = o::ReadWire<o::RecommendationLogJSON>(body)) (void)o::ToJson(*log).dump();
      break;
    case 15:
      if (auto colour = app::ParseHtmlColour(body)) {
        // A colour read is written as eight hex digits that read again to the same colour.
        const std::string hex = "#" + app::ColourToHex8(*colour);
        auto again = app::ParseHtmlColour(hex);
        FUZZ_CHECK(again);
        FUZZ_CHECK(app::ColourToHex8(*again) == app::ColourToHex8(*colour));
      }
      (void)o::XmlDuration(body);
      break;
  }
  return 0;
}
