#pragma once
// ServerDataLoader: the score cache. It holds the signed-in account's score sets of the
// running edition, as last fetched from (GetScore) or synchronised with (SyncAll) the family
// backend, and publishes the outcome in `state`, which the profile screen of the game
// editions polls and sets back to None.
//
//   ServerDataLoader::m_instance->SyncAll(records);   // posts, then keeps the answer
//   ServerDataLoader::m_instance->GetScore();         // fetches only
//
// The component keeps its object across scene loads; a second one destroys its own object
// unless a reset is under way. Each array is absent while nothing is cached. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/account/ondavi_api_handler.h"
#include "app/games/game_data_model.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/http/http_types.h"

namespace app {

class ServerDataLoader : public platform::engine::Behaviour {
 public:
  using M = OVAPI_GameDataModel;
  using Value = platform::engine::Value;
  using GameRecord = OndaviAPIHandler::GameRecord;

  enum class EState { None = 0, Loading = 1, Success = 2, Failed = 3, Max = 4 };

  static inline ServerDataLoader* m_instance = nullptr;

  std::optional<std::vector<M::AllProfiles>> scores_general;  // scores_data: the Full record
  std::optional<std::vector<M::gameScoreSetJSON_VelloraHarbor>> scores_harbor;
  std::optional<std::vector<M::gameScoreSetJSON_VelloraCarousel>> scores_carousel;
  std::optional<std::vector<M::gameScoreSetJSON_VelloraMosaic>> scores_mosaic;
  std::optional<std::vector<M::gameScoreSetJSON_Vellora>> scores_vellora;
  std::optional<std::vector<M::gameScoreSetJSON_VelloraLantern>> scores_lantern;
  EState state = EState::None;

  // Fetches the score sets: Loading with the loading layer shown (touches blocked), then
  // Success with the sets stored (CAROUSEL and HARBOR in their own arrays, every other edition
  // in scores_general) or Failed; the layer is hidden either way. No network check and no
  // time-out of its own; the status and failure records are not read.
  void GetScore();
  // Posts all records and keeps the answer (SyncAllResult). The arrays are cleared first in
  // every case; offline: Failed and nothing else; null records or a sync or fetch still
  // Loading: nothing else; no records: GetScore.
  void SyncAll(const std::optional<std::vector<GameRecord>>& allGameData);
  template <class Record>
  requires(!std::is_same_v<Record, GameRecord>) void SyncAll(const std::vector<Record>& allGameData) {
    SyncAll(std::optional<std::vector<GameRecord>>(std::in_place, allGameData.begin(), allGameData.end()));
  }
  // The sync's answer (the message "SyncAllResult"): the edition's score sets are stored by
  // edition (ONDAVIAPP's read again as AllProfiles into scores_general), names filled,
  // Success; anything else Failed. The loading layer is hidden either way.
  void SyncAllResult(const Value& result);

  // One HTTP request: a GET without postData, else a POST of it, with `headers`; waits
  // without a time-out of its own. A finished request with a 2xx status runs successAction,
  // anything else failedAction (an absent callback is skipped).
  using DataCallback = std::function<void(const platform::http::Response& finished)>;
  platform::engine::Coroutine byteDataCallCoroutine(std::string url,
                                                    std::optional<std::vector<std::uint8_t>> postData,
                                                    std::map<std::string, std::string> headers,
                                                    DataCallback successAction, DataCallback failedAction);
  // Starts that request on this object.
  void wwwDataCall(std::string url, std::optional<std::vector<std::uint8_t>> postData,
                   std::map<std::string, std::string> headers, DataCallback successAction,
                   DataCallback failedAction);
  // The six arrays absent.
  void DataReset();

  // The JSON text of a record as UTF-8 bytes.
  template <class T>
  static std::vector<std::uint8_t> GetDataFromJson(const T& jsonRequest) {
    const std::string text = OndaviAPIHandler::ToJsonTextOf(ToJson(jsonRequest));
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }

  class JsonHelper {
   public:
    template <class T>
    struct Wrapper {
      std::vector<T> array;
    };
    // A bare JSON array read through the wrapper {"array": ...}; nullopt unless it is an
    // array whose entries are all records.
    template <class T>
    static std::optional<std::vector<T>> getJsonArray(std::string_view json);
  };

  static void ResetForTesting() { m_instance = nullptr; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Stores a fetched body by edition; false when it does not read.
  bool StoreFetched(const std::string& body);
  void FillNames();
};

template <class T>
std::optional<std::vector<T>> ServerDataLoader::JsonHelper::getJsonArray(std::string_view json) {
  std::string wrapped = "{ \"array\": ";
  wrapped.append(json);
  wrapped += "}";
  const nlohmann::json j = nlohmann::json::parse(wrapped, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.size() != 1 || !j.contains("array") || !j["array"].is_array())
    return std::nullopt;
  Wrapper<T> wrapper;
  for (const auto& entry : j["array"]) {
    if (!entry.is_object()) return std::nullopt;
    T item;
    FromJson(entry, item);
    wrapper.array.push_back(std::move(item));
  }
  return wrapper.array;
}

}  // namespace app
