// The game data requests of the family client: the scores post, which answers the account's
// score sets of the running edition, and the plain fetch of those sets.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/account/game_score_sets.h"
#include "app/account/ondavi_api_handler.h"
#include "app/games/chronos.h"
#include "app/shell/app_start_hook.h"

namespace app {

using platform::engine::Value;
using AppType = AppStartHook::AppType;
using M = OVAPI_GameDataModel;

namespace {

// The edition's score set of one record: display_name from the record, age and target time 0.
template <class Record>
std::string SetText(const OndaviAPIHandler::GameRecord& record) {
  // The conversion has to come first, because display_name is copied from the converted record. A
  // record of another edition passes through its JSON, so a field that the running edition does
  // not know is dropped here.
  M::ScoreSetOf<Record> set;
  set.scores_data = scoresets::AsRecord<Record>(record);
  set.display_name = set.scores_data.displayName;
  return OndaviAPIHandler::ToJsonTextOf(ToJson(set));
}

// The answer of a post: the sets with their names filled, after the target time has taken the
// first set's target_duration. A target time under 120 (a missing key reads 0) is no target
// time at all and is left alone.
template <class Record>
std::optional<Value> PostAnswer(const std::string& body) {
  // nullopt means the body was no array of objects and reaches the receiver as -1. An empty array
  // is a valid answer: it leaves the target time alone and is delivered as an empty list.
  auto sets = scoresets::ReadScoreSetArray<M::ScoreSetOf<Record>>(body);
  if (!sets) return std::nullopt;
  scoresets::TakeTargetTime(*sets);
  FillEmptyNames(*sets);
  return Value::Record(std::move(*sets));
}

}  // namespace

// Joins the texts of the records by hand into one JSON array: two records give "[ A , B ]" and
// none gives "[  ]". The running edition, not the type held in each record, decides the class that
// is written.
std::string OndaviAPIHandler::GameDataBody(const std::vector<GameRecord>& records) {
  const AppType edition = AppStartHook::currentApp();
  std::string body = "[ ";
  bool first = true;
  for (const GameRecord& record : records) {
    std::string text;
    switch (edition) {
      case AppType::VELLORA:
        text = SetText<M::Vellora>(record);
        break;
      case AppType::LANTERN:
        text = SetText<M::VelloraLantern>(record);
        break;
      case AppType::HARBOR:
        text = SetText<M::VelloraHarbor>(record);
        break;
      case AppType::MOSAIC:
        text = SetText<M::VelloraMosaic>(record);
        break;
      case AppType::CAROUSEL:
        text = SetText<M::VelloraCarousel>(record);
        break;
      case AppType::ONDAVIAPP:
        text = SetText<M::OndaviApp>(record);
        break;
      case AppType::GROWNUPAPP:
        // Leaves the switch and the rest of the loop body, so neither an empty text nor a
        // separator is added and the array stays valid JSON.
        continue;  // no score sets in this edition
    }
    if (!first) body += " , ";
    body += text;
    first = false;
  }
  return body + " ]";
}

void OndaviAPIHandler::PostSingleGameData(const std::string& user, const GameRecord& gameData,
                                          GameObject* rObj, const std::string& rFunction) {
  // A single record travels as a list of one, so both posts share the same body format and the
  // same answer.
  PostAllGameData(user, std::vector<GameRecord>{gameData}, rObj, rFunction);
}

void OndaviAPIHandler::PostAllGameData(const std::string& user, std::vector<GameRecord> gameDataArray,
                                       GameObject* rObj, const std::string& rFunction) {
  // The coroutine gets its own copy of the records, so the caller's list may change or go away
  // while the request runs.
  StartCoroutine(SendGameData(rObj, rFunction, user, std::move(gameDataArray), currentGameID()));
}

platform::engine::Coroutine OndaviAPIHandler::SendGameData(GameObject* rObj, std::string rFunction,
                                                           std::string user, std::vector<GameRecord> postData,
                                                           std::string gameID) {
  RequestSpec spec;
  spec.method = "POST";
  spec.url = RestURL("/data/scores", {{"user_id", user}, {"game_id", gameID}});
  // Writing the records out is skipped while offline. The empty body is not sent then, since
  // RunRequest tests the connection before it builds a request and answers -1.
  if (AppStartHook::internetConnection()) spec.body = GameDataBody(postData);
  // The edition is looked up when the reply arrives, and it fixes the type of the delivered
  // vector. A receiver has to ask for the score set class of the running edition.
  spec.read2xx = [](const std::string& body) -> std::optional<Value> {
    switch (AppStartHook::currentApp()) {
      case AppType::VELLORA:
        return PostAnswer<M::Vellora>(body);
      case AppType::LANTERN:
        return PostAnswer<M::VelloraLantern>(body);
      case AppType::HARBOR:
        return PostAnswer<M::VelloraHarbor>(body);
      case AppType::MOSAIC:
        return PostAnswer<M::VelloraMosaic>(body);
      case AppType::CAROUSEL:
        return PostAnswer<M::VelloraCarousel>(body);
      case AppType::ONDAVIAPP:
        return PostAnswer<M::OndaviApp>(body);
      case AppType::GROWNUPAPP:
        break;
    }
    // Reached by GROWNUPAPP: the body is not read and the receiver gets an empty Value, which
    // differs from the -1 of a failure.
    return Value();
  };
  return RequestTask(std::move(spec), rObj, std::move(rFunction));
}

void OndaviAPIHandler::RetrieveGameData(const std::string& user, GameObject* rObj,
                                        const std::string& rFunction, const std::string& profile) {
  StartCoroutine(GetGameData(rObj, rFunction, user, currentGameID(), profile));
}

platform::engine::Coroutine OndaviAPIHandler::GetGameData(GameObject* rObj, std::string rFunction,
                                                          std::string user, std::string gameID,
                                                          std::string profile) {
  std::vector<std::pair<std::string, std::string>> query{{"user_id", user}};
  // The profile narrows the fetch only when one is named; an empty name leaves the key out
  // altogether instead of sending "profile_name=".
  if (!profile.empty()) query.emplace_back("profile_name", profile);
  query.emplace_back("game_id", gameID);
  RequestSpec spec;
  spec.url = RestURL("/data/scores", query);
  spec.read2xx = [](const std::string& body) -> std::optional<Value> {
    switch (AppStartHook::currentApp()) {
      // Only this edition lets a plain fetch move the target time, and only with a first set of
      // 120 seconds or more: 180 is taken over, 0 is ignored. Unlike the answer of a post, empty
      // names are left as they came.
      case AppType::ONDAVIAPP: {
        auto sets = scoresets::ReadScoreSetArray<M::gameScoreSetJSON_OndaviApp>(body);
        if (!sets) return std::nullopt;
        scoresets::TakeTargetTime(*sets);
        return Value::Record(std::move(*sets));
      }
      case AppType::VELLORA: {
        auto sets = scoresets::ReadScoreSetArray<M::gameScoreSetJSON_Vellora>(body);
        if (!sets) return std::nullopt;
        return Value::Record(std::move(*sets));
      }
      // The other editions get an empty Value for any 2xx reply, whatever its body holds, so their
      // receivers must not expect sets from this fetch.
      default:
        return Value();
    }
  };
  return RequestTask(std::move(spec), rObj, std::move(rFunction));
}

}  // namespace app
