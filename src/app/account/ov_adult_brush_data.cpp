// The grown-up client's brushing-data and game-data requests.

#include <utility>

#include "app/account/ov_adult_api_handler.h"
#include "app/shell/app_start_hook.h"
#include "device/core/ov_debug.h"
#include "platform/text/json.h"
#include "platform/text/url.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::Coroutine;
using platform::engine::ObjectRef;
using platform::engine::Value;
using platform::http::Method;

namespace {

using Rule = OV_AdultAPIHandler::AnswerRule;

// The bytes are copied as they stand, with no re-encoding, so the text passed in must already be
// UTF-8.
std::vector<std::uint8_t> Utf8(const std::string& text) { return {text.begin(), text.end()}; }

// A record read from a 2xx body and turned into its answer; -1 when the body does not read.
template <class Wire, class Convert>
OV_AdultAPIHandler::TwoHundredAnswer RecordAnswer(Convert convert) {
  // `convert` is captured by copy because the returned callable outlives this call: it is stored
  // in a RequestSpec and runs only when an answer arrives.
  return [convert](const std::string& body) -> Value {
    auto wire = ovadult::ReadRecord<Wire>(body);
    if (!wire) return -1;
    return Value::Record(convert(*wire));
  };
}

// A bare JSON array of `Wire`, each element turned into its answer; -1 when it is not an array.
template <class Wire, class Convert>
OV_AdultAPIHandler::TwoHundredAnswer ArrayAnswer(Convert convert) {
  return [convert](const std::string& body) -> Value {
    auto list = OV_AdultAPIHandler::JsonHelper::getJsonArray<Wire>(body);
    // Only a body that does not read as an array gives -1. An empty array `[]` goes on and answers
    // with an empty vector, so a receiver can tell "no entries" from "unreadable".
    if (!list) return -1;
    using Out = decltype(convert(std::declval<const Wire&>()));
    // The element type follows from what `convert` returns, so the receiver must unpack exactly
    // that vector: ConvertBrushData gives a vector of BrushDataResponse, Same<Recommendation> a
    // vector of Recommendation.
    std::vector<Out> out;
    out.reserve(list->size());
    for (const Wire& w : *list) out.push_back(convert(w));
    return Value::Record(std::move(out));
  };
}

// The conversion for records that reach the receiver in the shape they were read in, with their
// dates still as texts. It lets them go through RecordAnswer and ArrayAnswer like the converted
// ones.
template <class T>
T Same(const T& record) {
  return record;
}

// Common start of the requests below. Method and body stay at RequestSpec's defaults, so a request
// that posts must set `method`, `hasBody` and `body` itself after this call.
OV_AdultAPIHandler::RequestSpec DataRequest(std::string path, Rule rule = Rule::StatusFirst) {
  OV_AdultAPIHandler::RequestSpec spec;
  spec.path = std::move(path);
  spec.rule = rule;
  spec.log2xxAnswer = true;
  return spec;
}

}  // namespace

void OV_AdultAPIHandler::GetBrushData(GameObject* returnObject, const std::string& returnFunction,
                                      int sessionAmount) {
  // The amount goes into the query unchecked: 5 gives "&n=5", and 0 or a negative number is sent
  // as it is.
  RequestSpec spec = DataRequest("/brush_data/?target_user_id=" + QueryUserId(false) +
                                 "&n=" + std::to_string(sessionAmount));
  spec.waitEndsOnErrorText = true;
  spec.on2xx = ArrayAnswer<BrushDataResponseJSON>(ovadult::ConvertBrushData);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetUserRecommendations(GameObject* returnObject, const std::string& returnFunction) {
  // Without a connection the receiver is answered at once with -1, the same value an unreadable
  // body gives. The return keeps the request from being started as well, which could answer the
  // receiver a second time.
  if (!AppStartHook::internetConnection()) {
    SetMessage(ObjectRef<GameObject>(returnObject), returnFunction, -1);
    return;
  }
  RequestSpec spec = DataRequest("/brush_data/recommendations?target_user_id=" + QueryUserId(false));
  spec.on2xx = ArrayAnswer<Recommendation>(Same<Recommendation>);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetBrushStreakData(GameObject* returnObject, const std::string& returnFunction) {
  RequestSpec spec = DataRequest("/brush_data/streak?target_user_id=" + QueryUserId(false));
  spec.on2xx = RecordAnswer<BrushStreakInfoJSON>(ovadult::ConvertStreak);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetBenchmarkData(GameObject* returnObject, const std::string& returnFunction) {
  RequestSpec spec = DataRequest("/brush_data/benchmarks?target_user_id=" + QueryUserId(false));
  spec.on2xx = RecordAnswer<BenchmarkResponse>(Same<BenchmarkResponse>);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetRewardStatus(GameObject* returnObject, const std::string& returnFunction) {
  // Two things differ from the neighbouring requests: QueryUserId gets true instead of false, and
  // the rule is ErrorFirst instead of the default StatusFirst. Keep both when reworking this into
  // a shared form.
  RequestSpec spec = DataRequest("/brush_data/rewards?target_user_id=" + QueryUserId(true), Rule::ErrorFirst);
  spec.on2xx = RecordAnswer<PointsBalance>(Same<PointsBalance>);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetBrushDataReport(GameObject* returnObject, const std::string& returnFunction,
                                            const BrushDataRequestJSON& requestDates) {
  RequestSpec spec = DataRequest("/brush_data/report?target_user_id=" + QueryUserId(false));
  spec.method = Method::Post;
  spec.hasBody = true;
  // Kept in a local because it is used twice, for the console line and for the bytes sent, so the
  // log shows exactly what goes out. It holds nothing but the four date ranges.
  const std::string body = platform::text::DumpJson(ovadult::ToJson(requestDates));
  OVDebug::Log("JSON REQUEST BODY: " + body);
  spec.body = Utf8(body);
  spec.on2xx = RecordAnswer<BrushReportResponseJSON>(ovadult::ConvertReport);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

void OV_AdultAPIHandler::GetQuizQuestions(GameObject* returnObject, const std::string& returnFunction,
                                          int questionAmount, const std::string& language,
                                          const std::string& category) {
  // Language and category are free text and must be percent-encoded, or an `&` inside them would
  // start a new parameter: "a&b" has to travel as "a%26b". The number needs no encoding.
  RequestSpec spec = DataRequest("/game_data/quiz/questions?n=" + std::to_string(questionAmount) +
                                 "&language=" + platform::text::PercentEncode(language) +
                                 "&category=" + platform::text::PercentEncode(category));
  spec.waitEndsOnErrorText = true;
  spec.on2xx = ArrayAnswer<quizQuestionResponse>(Same<quizQuestionResponse>);
  StartRequest(returnObject, returnFunction, std::move(spec));
}

// ---- game data ----

Coroutine OV_AdultAPIHandler::RetrieveGameData(GameObject* rObj, std::string rFunction,
                                               std::string gameName) {
  // This is a plain function, not a coroutine body: the path, including the user id, is fixed when
  // it is called, and the coroutine handed back is the one RunRequest makes. No `on2xx` is set, as
  // the TextOnly rule is chosen here.
  RequestSpec spec = DataRequest("/game_data/?target_user_id=" + QueryUserId(false) +
                                     "&game_name=" + platform::text::PercentEncode(gameName),
                                 Rule::TextOnly);
  spec.waitEndsOnErrorText = true;
  return RunRequest(ObjectRef<GameObject>(rObj), std::move(rFunction), std::move(spec));
}

Coroutine OV_AdultAPIHandler::SendGameData(GameObject* rObj, std::string rFunction, std::string gameName,
                                           std::string JsonStr) {
  RequestSpec spec = DataRequest("/game_data/?target_user_id=" + QueryUserId(false) +
                                 "&game_name=" + platform::text::PercentEncode(gameName));
  spec.method = Method::Post;
  spec.hasBody = true;
  // The caller's text is sent as it is; it is neither parsed nor checked for being JSON.
  spec.body = Utf8(JsonStr);
  spec.waitEndsOnErrorText = true;
  // Any 2xx body is ignored and answered with an empty string, so success here never depends on
  // what the backend wrote.
  spec.on2xx = [](const std::string&) -> Value { return std::string(); };
  return RunRequest(ObjectRef<GameObject>(rObj), std::move(rFunction), std::move(spec));
}

Coroutine OV_AdultAPIHandler::RetrieveCurrencyData(GameObject* rObj, std::string rFunction) {
  // `on2xx` stays unset here and in SendCurrencyData, so neither turns the answer into a record as
  // the Get requests above do.
  RequestSpec spec = DataRequest("/game_data/shared?target_user_id=" + QueryUserId(false));
  spec.waitEndsOnErrorText = true;
  return RunRequest(ObjectRef<GameObject>(rObj), std::move(rFunction), std::move(spec));
}

Coroutine OV_AdultAPIHandler::SendCurrencyData(GameObject* rObj, std::string rFunction, std::string JsonStr) {
  RequestSpec spec = DataRequest("/game_data/currency?target_user_id=" + QueryUserId(false));
  spec.method = Method::Post;
  spec.hasBody = true;
  spec.body = Utf8(JsonStr);
  spec.waitEndsOnErrorText = true;
  return RunRequest(ObjectRef<GameObject>(rObj), std::move(rFunction), std::move(spec));
}

}  // namespace app
