// The family client's campaigns, account flags, featured game, puzzles, puzzle bonus and
// charity total.

#include <cstdint>

#include "app/account/ondavi_api_handler.h"
#include "app/account/user_account.h"
#include "platform/text/text.h"

namespace app {

using platform::engine::Coroutine;
using platform::engine::Value;

namespace {

// Turns a converter for one wire record into a body reader for RequestSpec::read2xx. The body is
// first read as a Wire; when that fails the reader returns nullopt, which RunRequest delivers as
// -1, so the converter only runs on a record that was read. The converter is captured by value
// because the reader is called long after this function has returned.
template <class Wire, class Answer>
std::function<std::optional<Value>(const std::string&)> Reader(Answer answer) {
  return [answer](const std::string& body) -> std::optional<Value> {
    auto wire = ondavi::ReadWire<Wire>(body);
    if (!wire) return std::nullopt;
    return answer(*wire);
  };
}

}  // namespace

void OndaviAPIHandler::RetrieveCampaigns(GameObject* rObj, const std::string& rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/campaigns");
  spec.read2xx = Reader<campaignsResponseJSON>(
      [](const campaignsResponseJSON& wire) { return Value::Record(ondavi::ConvertCampaigns(wire)); });
  Send(std::move(spec), rObj, rFunction);
}

void OndaviAPIHandler::PostCampaignFlag(const std::string& campaign, GameObject* rObj,
                                        const std::string& rFunction) {
  // The user id is read now and handed over by value, since the request goes on after this call.
  // Without an account object the post carries an empty id.
  const std::string user = UserAccount::instance ? UserAccount::instance->user_id() : std::string();
  StartCoroutine(AccessCampaignFlags(rObj, rFunction, user, campaign));
}

void OndaviAPIHandler::CheckUserCampaignFlags(GameObject* rObj, const std::string& rFunction) {
  const std::string user = UserAccount::instance ? UserAccount::instance->user_id() : std::string();
  // The empty flag turns the same post into a query: the receiver gets the whole userFlags record
  // instead of 1 or 0.
  StartCoroutine(AccessCampaignFlags(rObj, rFunction, user, ""));
}

Coroutine OndaviAPIHandler::AccessCampaignFlags(GameObject* rObj, std::string rFunction, std::string user,
                                                std::string campaignFlag) {
  RequestSpec spec;
  spec.method = "POST";
  // "?flag=" also for the empty flag.
  spec.url = RestURL("/account/flags", {{"flag", campaignFlag}});
  spec.body = ToJsonText(flagJSON{user, "", campaignFlag});
  // For a named flag the answer is 1 when the returned list holds it and 0 when not, with case
  // ignored, so "Spring" matches "spring". Both stay distinct from the negative numbers that stand
  // for failures.
  spec.read2xx = Reader<userFlags>([campaignFlag](const userFlags& flags) -> Value {
    if (campaignFlag.empty()) return Value::Record(flags);
    for (const std::string& flag : flags.flags)
      if (platform::text::EqualsIgnoreCase(flag, campaignFlag)) return 1;
    return 0;
  });
  return RequestTask(std::move(spec), rObj, std::move(rFunction));
}

Coroutine OndaviAPIHandler::GetFeaturedGameGResult(GameObject* rObj, std::string rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/data/featured_game");
  // A fixed limit takes the place of maxRequestWait(), so it does not fall to 0 when the
  // connection is lost during the wait.
  spec.fixedLimit = featuredGameLimit;
  spec.read2xx = Reader<FeaturedGameJSON>([](const FeaturedGameJSON& game) { return Value::Record(game); });
  return RequestTask(std::move(spec), rObj, std::move(rFunction));
}

Coroutine OndaviAPIHandler::GetAvailableJigsawsInformationResult(GameObject* rObj, std::string rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/data/puzzle_pics");
  spec.fixedLimit = jigsawListLimit;
  // The backend sends the list as a bare array.
  spec.read2xx = [](const std::string& body) -> std::optional<Value> {
    // Wrapping gives the list the key that the checks below look for: [] becomes {"jigsaws":[]}
    // and is delivered as an empty list, while an empty body becomes {"jigsaws":}, does not parse
    // and ends as -1. The last parse argument turns a syntax error into a discarded value instead
    // of an exception.
    const nlohmann::json j = nlohmann::json::parse("{\"jigsaws\":" + body + "}", nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("jigsaws") || !j.at("jigsaws").is_array())
      return std::nullopt;
    JigsawPuzzlesJSON list;
    ondavi::FromJson(j, list);
    return Value::Record(std::move(list));
  };
  return RequestTask(std::move(spec), rObj, std::move(rFunction));
}

Coroutine OndaviAPIHandler::GetJigsawsBytesResult(GameObject* rObj, std::string rFunction,
                                                  std::string jigsawNameReq) {
  RequestSpec spec;
  spec.url = RestURL("/data/puzzle_pics", {{"pic_name", jigsawNameReq}});
  spec.fixedLimit = jigsawPictureLimit;
  spec.logBody = false;  // a picture, not text
  // The bytes are handed on unchanged, zero bytes included. Nothing here tests whether they form a
  // picture, and an empty body arrives as an empty vector, not as a failure.
  spec.read2xx = [](const std::string& body) -> std::optional<Value> {
    return Value::Record(std::vector<std::uint8_t>(body.begin(), body.end()));
  };
  return RequestTask(std::move(spec), rObj, std::move(rFunction));
}

Coroutine OndaviAPIHandler::SendBonusFeatureCompletion(GameObject* rObj, std::string rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/data/puzzle_reward");
  spec.withContentType = false;
  // The reply text itself is the answer, so every 2xx body is accepted, an empty one too.
  spec.read2xx = [](const std::string& body) -> std::optional<Value> { return Value(body); };
  return RequestTask(std::move(spec), rObj, std::move(rFunction));
}

void OndaviAPIHandler::RetrieveSolvaneResult(const std::string& /*user*/, GameObject* rObj,
                                             const std::string& rFunction) {
  RequestSpec spec;
  spec.url = RestURL("/data/solvane");
  // The receiver gets the bare total, not the record around it.
  spec.read2xx = Reader<SolvaneData>([](const SolvaneData& data) { return Value(data.total); });
  Send(std::move(spec), rObj, rFunction);
}

}  // namespace app
