/*
 * Keeps one set of score arrays for the running edition and reports progress through a single
 * state value. A fetch and a sync both clear the arrays, set Loading and show the loading layer;
 * the answer is then stored by edition, its names are filled in, and only after that does the
 * state become Success. A fetch runs as a coroutine that checks its HTTP request once a frame,
 * while a sync is posted by the family client and answered through a message registered in Awake.
 * Failures hide the layer again, so each path that shows it has to reach an end state.
 */
#include "app/account/server_data_loader.h"

#include <utility>

#include "app/account/game_score_sets.h"
#include "app/account/user_account.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "device/core/ov_debug.h"
#include "platform/engine/engine.h"
#include "platform/http/http_client.h"

namespace app {

using Ondavi::OVDebug;
using AppType = AppStartHook::AppType;

namespace {

// Ends a request still in flight when its task goes away (the cache's object destroyed).
struct AbortOnExit {
  platform::http::RequestPtr handle;
  // The guard lives in the coroutine's frame, so destroying an unfinished coroutine aborts its
  // request. After a normal finish the handle has been cleared and nothing happens here.
  ~AbortOnExit() {
    if (handle) handle->Abort();
  }
};

bool Succeeded(const platform::http::Response& r) {
  // Both tests are needed: a completed exchange with status 404 has no 2xx code, and a transport
  // error counts as failed whatever the status holds.
  return r.error_kind == platform::http::ErrorKind::None && r.status_code >= 200 && r.status_code < 300;
}

template <class Set>
void Fill(std::optional<std::vector<Set>>& sets) {
  // An absent array stays absent; filling names does not turn "nothing cached" into an empty list.
  if (sets) FillEmptyNames(*sets);
}

// The sets of an answer, when it holds the given set class.
template <class Set>
bool Take(const platform::engine::Value& result, std::optional<std::vector<Set>>& into) {
  auto sets = ScoreSetsIn<Set>(result);
  // Without a match the target is left untouched, so the caller can try another set class.
  if (!sets) return false;
  into = std::move(*sets);
  return true;
}

}  // namespace

void ServerDataLoader::Awake() {
  // During a forced reset a new component takes over even though an instance is still registered.
  if (!m_instance || AppStartHook::forceReset) {
    m_instance = this;
    platform::engine::DontDestroyOnLoad(gameObject());
  } else if (m_instance != this) {
    OVDebug::LogError("Duplicate " + gameObject()->Name() + " has been deleted!");
    platform::engine::Destroy(gameObject());
    // Leaves before the message is registered, so a duplicate does not receive sync answers.
    return;
  }
  RegisterMessage("SyncAllResult", [this](const Value& result) { SyncAllResult(result); });
}

void ServerDataLoader::OnDestroy() {
  // The comparison matters after a takeover: the old component may be destroyed later and must not
  // clear the new one's registration.
  if (m_instance == this) m_instance = nullptr;
}

void ServerDataLoader::DataReset() {
  scores_general.reset();
  scores_harbor.reset();
  scores_carousel.reset();
  scores_mosaic.reset();
  scores_vellora.reset();
  scores_lantern.reset();
}

void ServerDataLoader::FillNames() {
  Fill(scores_general);
  Fill(scores_harbor);
  Fill(scores_carousel);
  Fill(scores_mosaic);
  Fill(scores_vellora);
  Fill(scores_lantern);
}

// Only two editions have their own array here. VELLORA, LANTERN and MOSAIC are stored in
// scores_general after a fetch but in their own arrays after a sync, so a reader has to look in
// both places. Text that does not parse leaves the array absent.
bool ServerDataLoader::StoreFetched(const std::string& body) {
  switch (AppStartHook::currentApp()) {
    case AppType::CAROUSEL:
      scores_carousel = JsonHelper::getJsonArray<M::gameScoreSetJSON_VelloraCarousel>(body);
      return scores_carousel.has_value();
    case AppType::HARBOR:
      scores_harbor = JsonHelper::getJsonArray<M::gameScoreSetJSON_VelloraHarbor>(body);
      return scores_harbor.has_value();
    default:
      scores_general = JsonHelper::getJsonArray<M::AllProfiles>(body);
      return scores_general.has_value();
  }
}

void ServerDataLoader::GetScore() {
  DataReset();
  state = EState::Loading;
  UserAccount* account = UserAccount::instance;
  // Without an account the request still goes out, with an empty token and user id.
  const std::map<std::string, std::string> headers{{"Content-Type", "application/json"},
                                                   {"Auth", account ? account->token() : std::string()}};
  const std::string url =
      OndaviAPIHandler::RestURL("/data/scores", {{"user_id", account ? account->user_id() : std::string()},
                                                 {"game_id", OndaviAPIHandler::currentGameID()}});
  GlobalUIController::ShowLoadingLayer(true);
  auto success = [this](const platform::http::Response& finished) {
    if (!StoreFetched(finished.Text())) {
      OVDebug::LogError("The score sets could not be read.");
      DataReset();
      state = EState::Failed;
      GlobalUIController::HideLoadingLayer();
      return;
    }
    // Names come before the state change, because whoever polls the state may read the sets as
    // soon as it says Success.
    FillNames();
    state = EState::Success;
    GlobalUIController::HideLoadingLayer();
  };
  auto failed = [this](const platform::http::Response&) {
    // The arrays were cleared before the request, so no old scores remain beside the Failed state.
    state = EState::Failed;
    GlobalUIController::HideLoadingLayer();
  };
  StartCoroutine(byteDataCallCoroutine(url, std::nullopt, headers, success, failed));
}

void ServerDataLoader::SyncAll(const std::optional<std::vector<GameRecord>>& allGameData) {
  DataReset();
  if (!AppStartHook::internetConnection()) {
    state = EState::Failed;
    return;
  }
  if (!allGameData || state == EState::Loading) return;
  // With nothing to post, the sync becomes a plain fetch, which sets the state and shows the layer
  // itself.
  if (allGameData->empty()) {
    GetScore();
    return;
  }
  state = EState::Loading;
  GlobalUIController::ShowLoadingLayer(true);
  OndaviAPIHandler* client = UserAccount::apiConnect;
  if (!client) {
    // No family client to post with: the sync fails instead of waiting for ever.
    OVDebug::LogError("The score sync has no family client.");
    // An empty value holds no score sets, so the usual answer path sets Failed and hides the layer
    // shown above.
    SyncAllResult(Value());
    return;
  }
  // The answer comes back by name, so this text must match the one registered in Awake.
  client->PostAllGameData(UserAccount::instance ? UserAccount::instance->user_id() : std::string(),
                          *allGameData, gameObject(), "SyncAllResult");
}

void ServerDataLoader::SyncAllResult(const Value& result) {
  bool stored = false;
  switch (AppStartHook::currentApp()) {
    case AppType::VELLORA:
      stored = Take(result, scores_vellora);
      break;
    case AppType::LANTERN:
      stored = Take(result, scores_lantern);
      break;
    case AppType::HARBOR:
      stored = Take(result, scores_harbor);
      break;
    case AppType::MOSAIC:
      stored = Take(result, scores_mosaic);
      break;
    case AppType::CAROUSEL:
      stored = Take(result, scores_carousel);
      break;
    default: {
      // The family app's sets hold the family app's records: read again as general sets,
      // whose record has every edition's keys.
      stored = Take(result, scores_general);
      // Tried only when the answer does not already hold general sets. The converted list is built
      // completely before it replaces the cached one.
      if (!stored)
        if (auto sets = ScoreSetsIn<M::gameScoreSetJSON_OndaviApp>(result)) {
          std::vector<M::AllProfiles> general;
          for (const auto& set : *sets) general.push_back(scoresets::AsSet<M::AllProfiles>(set));
          scores_general = std::move(general);
          stored = true;
        }
      break;
    }
  }
  if (!stored) {
    state = EState::Failed;
    GlobalUIController::HideLoadingLayer();
    return;
  }
  FillNames();
  state = EState::Success;
  GlobalUIController::HideLoadingLayer();
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first wait.
platform::engine::Coroutine ServerDataLoader::byteDataCallCoroutine(
    std::string url, std::optional<std::vector<std::uint8_t>> postData,
    std::map<std::string, std::string> headers, DataCallback successAction, DataCallback failedAction) {
  namespace http = platform::http;
  http::Request request;
  // Presence decides, not length: an empty body that is present is still sent as a POST.
  if (postData) {
    auto type = headers.find("Content-Type");
    request = http::Request::PostRaw(url, std::move(*postData),
                                     type != headers.end() ? type->second : "application/octet-stream");
  } else {
    request = http::Request::Get(url);
  }
  for (const auto& [name, value] : headers) request.headers.Set(name, value);
  // From here on the guard owns the request, so leaving the coroutine at a wait also ends the
  // transfer.
  AbortOnExit guard{OndaviAPIHandler::HttpClientInUse()->Send(std::move(request))};
  // The answer is looked at from the next frame on, however fast it came.
  do {
    platform::engine::NextFrame next;
    co_await next;
  } while (!guard.handle->IsDone());
  // The result is copied out before the handle is released. Releasing it before the callback runs
  // leaves the guard nothing to abort.
  const http::Response finished = guard.handle->Result();
  guard.handle.reset();
  const DataCallback& action = Succeeded(finished) ? successAction : failedAction;
  if (action) action(finished);
}

void ServerDataLoader::wwwDataCall(std::string url, std::optional<std::vector<std::uint8_t>> postData,
                                   std::map<std::string, std::string> headers, DataCallback successAction,
                                   DataCallback failedAction) {
  StartCoroutine(byteDataCallCoroutine(std::move(url), std::move(postData), std::move(headers),
                                       std::move(successAction), std::move(failedAction)));
}

}  // namespace app
