// The family client's reports, rewards and recommendation log.

#include "app/account/ondavi_api_handler.h"
#include "app/shell/app_start_hook.h"
#include "device/core/ov_debug.h"
#include "platform/http/http_types.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::Value;

namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// The wire record of a 2xx body turned into its answer record; -1 when the body does not read.
template <class Wire, class Convert>
std::function<std::optional<Value>(const std::string&)> Reader(Convert convert) {
  return [convert](const std::string& body) -> std::optional<Value> {
    auto wire = ondavi::ReadWire<Wire>(body);
    if (!wire) return std::nullopt;
    return Value::Record(convert(*wire));
  };
}

// The report queries end with these, in this order.
void AddReportTail(Query& query, bool weekStartsOn) {
  if (weekStartsOn) query.emplace_back("week_starts_on", "Monday");
  query.emplace_back("include_offline", "true");
  query.emplace_back("region", AppStartHook::currentRegion());
}

}  // namespace

void OndaviAPIHandler::LogRecommendationEvent(const std::string& /*user*/,
                                              const RecommendationLogJSON& loggedRecommendations,
                                              GameObject* rObj, const std::string& rFunction) {
  RequestSpec spec;
  spec.method = "POST";
  spec.url = RestURL("/recommendations/given");
  spec.body = ToJsonText(loggedRecommendations);
  // Any 2xx counts as logged, whatever the backend wrote back.
  spec.read2xx = [](const std::string&) -> std::optional<Value> { return Value(1); };
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RetrieveSummary(const std::string& user, GameObject* rObj,
                                       const std::string& rFunction, int pastWeek) {
  Query query{{"user_id", user}};
  AddReportTail(query, true);
  RequestSpec spec;
  spec.url = RestURL("/report/summary/week/" + std::to_string(pastWeek), query);
  spec.read2xx = Reader<weeklySummaryReportJSON>(ondavi::ConvertWeekSummary);
  Send(std::move(spec), rObj, rFunction);
}

namespace {
// The untimed reports: no time-out, the shared timer left alone, and a request that ends without
// a reply (the HTTP client's error not looked at) answers nothing.
OndaviAPIHandler::RequestSpec Untimed(std::string url) {
  OndaviAPIHandler::RequestSpec spec;
  spec.url = std::move(url);
  spec.timed = false;
  spec.usesSharedTimer = false;
  spec.readsTransportError = false;
  return spec;
}
}  // namespace

void OndaviAPIHandler::RetrieveWeeklyBrushTimes(const std::string& user, const std::string& profile,
                                                int weeksBack, GameObject* rObj,
                                                const std::string& rFunction) {
  Query query{{"user_id", user}, {"profile", profile}};
  AddReportTail(query, true);
  RequestSpec spec = Untimed(RestURL("/report/durations/week/" + std::to_string(weeksBack), query));
  spec.read2xx = Reader<weeklyBrushTimeReportJSON>(ondavi::ConvertWeekDurations);
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RetrieveFrequencyReport(const std::string& user, const std::string& profile,
                                               int monthsBack, GameObject* rObj,
                                               const std::string& rFunction) {
  Query query{{"user_id", user}, {"profile", profile}};
  AddReportTail(query, false);
  RequestSpec spec = Untimed(RestURL("/report/frequencies/month/" + std::to_string(monthsBack), query));
  spec.read2xx = Reader<monthlyBrushFrequencyReportJSON>(ondavi::ConvertMonthFrequencies);
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RetrieveSurfaceAverages(const std::string& user, const std::string& profile,
                                               RangeType rType, int stepsBack, GameObject* rObj,
                                               const std::string& rFunction) {
  Query query{{"user_id", user}, {"profile", profile}};
  AddReportTail(query, true);
  RequestSpec spec = Untimed(
      RestURL("/report/surfaces/" + ondavi::LowerName(rType) + "/" + std::to_string(stepsBack), query));
  spec.read2xx = Reader<surfaceCoverageReportJSON>(ondavi::ConvertSurfaces);
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RetrieveRewardsSummary(const std::string& user, GameObject* rObj,
                                              const std::string& rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/rewards/statement", {{"user_id", user}});
  spec.read2xx = Reader<rewardsDataJSON>(ondavi::ConvertRewards);
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::RedeemRewards(const std::string& user, RedemptionType rMethod,
                                     const std::string& rMail, GameObject* rObj,
                                     const std::string& rFunction) {
  RequestSpec spec;
  spec.method = "POST";
  // The query ends with "&" also when no address follows it.
  spec.url =
      RestURL("/rewards/redeem", {{"user_id", user}, {"redeem_method", ondavi::LowerName(rMethod)}}) + "&";
  if (rMethod == RedemptionType::PAYPAL)
    spec.url += "redeem_email=" + platform::http::EncodeQueryComponent(rMail);
  spec.body = std::string(1, '\0');
  spec.read2xx = [rMethod](const std::string&) -> std::optional<Value> {
    return Value::Record(RewardRedeemResult{rMethod, true});
  };
  spec.onOtherStatus = [rMethod](long status, const std::string& body) -> std::optional<Value> {
    // A refusal is written to the console only: the caller learns that it failed, and a
    // rejected token does not log out from here.
    if (std::to_string(status).front() == cachedChar4)
      OVDebug::Log(ReadRecordText<responseFailJSON>(body).value_or(responseFailJSON{}).reason);
    return Value::Record(RewardRedeemResult{rMethod, false});
  };
  Send(std::move(spec), rObj, rFunction);
}

}  // namespace app
