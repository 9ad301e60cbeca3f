/*
 * Runs the scene flow of the games and uploads the collected brush serials. One live object
 * survives scene loads. Its Update compares CurrentSceneName with NextSceneName and, when they
 * differ, walks through load, asset release and hand-over; ChangeGameSceneCoroutine requests a
 * scene by writing those names. The rest builds and registers the game scenes, each with a
 * GAMECHECK that falls back to the boot scene when no game system is found.
 */
#include "app/games/game_system.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/games/game_data.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_log.h"
#include "platform/engine/resources.h"
#include "platform/http/http_client.h"
#include "platform/http/url_policy.h"

namespace app {

using platform::engine::Coroutine;
using platform::engine::GameObject;
using platform::engine::NextFrame;
using platform::engine::SceneManager;
using platform::engine::WaitForSeconds;
using platform::engine::WaitUntil;

namespace {

const Ondavi::Logger logger{"App.GAMESYSTEM"};

// Empty until SetUploadTransport() fills it; UploadTask then falls back to the default client. The
// slot is shared by the whole process, so a replaced transport stays until it is set again.
GAMESYSTEM::UploadTransport& Transport() {
  static GAMESYSTEM::UploadTransport transport;
  return transport;
}

void SendThroughDefaultClient(platform::http::Request request,
                              std::function<void(const platform::http::Response&)> done) {
  platform::http::HttpClient::Default()->Send(std::move(request), std::move(done));
}

}  // namespace

GAMESYSTEM* GAMESYSTEM::GAMESYS = nullptr;
platform::engine::Component* GAMESYSTEM::localizationLanguage = nullptr;

// ordered_json keeps insertion order, which fixes the key order. The array is created before the
// loop, so an empty list is written as [] and not as null.
std::string GAMESYSTEM::ondaviIDJson::ToJson() const {
  nlohmann::ordered_json j;
  j["login_email"] = login_email;
  j["ondavi_id"] = nlohmann::ordered_json::array();
  for (const std::string& id : ondavi_id) j["ondavi_id"].push_back(id);
  return j.dump();
}

GAMESYSTEM::GAMESYSTEM(SceneFields fields) : fields_(std::move(fields)) {}

GAMESYSTEM::~GAMESYSTEM() {
  // Only the live instance clears the statics. A copy from a later scene that is destroyed must
  // leave the running system's pointers alone.
  if (GAMESYS == this) {
    GAMESYS = nullptr;
    localizationLanguage = nullptr;
  }
}

// Sets up the live instance, or backs out if another object already holds the live tag. A copy
// never writes GAMESYS, so IsLive() stays false for it and its Update does nothing.
void GAMESYSTEM::Awake() {
  m_localization = fields_.m_localization;
  playerEmail = fields_.playerEmail;

  // A copy loaded with a later scene: the live one already carries the "GAMESYSTEM" tag.
  if (GameObject* live = GameObject::FindWithTag(kLiveTag); live && live != gameObject()) {
    if (CompareTag(kSceneTag)) gameObject()->SetActive(false);
    return;
  }

  ondaviID.clear();
  gameObject()->AddComponent<GAMEDATA>();
  GamesShell().AddGameSound(*gameObject());
  // The tag changes from the scene tag to the live tag, and this is what a later copy looks for in
  // its own Awake.
  gameObject()->SetTag(kLiveTag);
  platform::engine::DontDestroyOnLoad(gameObject());
  GAMESYS = this;
  State = States::Reset;
  // CurrentSceneName is still empty here, and starting in Reset makes the first updates load the
  // login scene without a request.
  NextSceneName = LoginSceneName;
  localizationLanguage = m_localization;
  rewardPercent.assign(kRewardCount, 0.0f);
  rewardPercentText.assign(kRewardCount, std::string());
  StartCoroutine(DelayedResetLanguage());
}

Coroutine GAMESYSTEM::DelayedResetLanguage() {
  // The static is read after the wait, so the component that is current at that moment is used.
  co_await WaitForSeconds(1.0);
  GamesShell().ResetLanguage(localizationLanguage);
}

// Makes at most one transition per call. A request seen in Run goes Reset, Preload, Load, then
// waits for the load; Unload takes two updates, and Postload, Ready and Run follow.
// CurrentSceneName changes only in Postload, so the names differ during the whole change and other
// requests wait.
void GAMESYSTEM::Update() {
  if (!IsLive()) return;
  switch (State) {
    case States::Reset:
      State = States::Preload;
      break;
    case States::Preload: {
      // Read before the load starts, because the active scene may be another one afterwards. The
      // load icon is turned only when leaving scene 1.
      const bool fromRoot = SceneManager::GetActiveScene().buildIndex == 1;
      SceneLoadTask = SceneManager::LoadSceneAsync(NextSceneName);
      if (!SceneLoadTask) {
        // The engine knows no such scene: the current one keeps running.
        logger.Error(Ondavi::LogContext().Add("scene", NextSceneName), "Scene {0} could not be loaded.",
                     NextSceneName);
        // Makes the two names equal again; otherwise Run would retry the same load and waiting
        // requests would never get their turn.
        NextSceneName = CurrentSceneName;
        State = States::Run;
        break;
      }
      if (fromRoot) StartLoadIcon();
      State = States::Load;
      break;
    }
    case States::Load:
      if (SceneLoadTask && SceneLoadTask->IsDone()) State = States::Unload;
      break;
    case States::Unload:
      if (!ResourceUnloadTask) {
        platform::engine::Resources::UnloadUnusedAssets();
        // Freeing is immediate here; the task reads as done from the next frame on.
        ResourceUnloadTask = std::make_shared<bool>(true);
      } else if (*ResourceUnloadTask) {
        ResourceUnloadTask.reset();
        State = States::Postload;
      }
      break;
    case States::Postload:
      CurrentSceneName = NextSceneName;
      State = States::Ready;
      break;
    case States::Ready:
      State = States::Run;
      break;
    case States::Run:
      // The only place where a request is noticed. One written during Ready is therefore picked up
      // an update later.
      if (CurrentSceneName != NextSceneName) State = States::Reset;
      break;
    default:
      State = States::Reset;
      break;
  }
}

// Takes the name by value because a coroutine outlives the caller's arguments. GAMESYS is tested
// again after each wait, since the game system can be destroyed in the meantime.
Coroutine GAMESYSTEM::ChangeGameSceneCoroutine(std::string nextSceneName) {
  if (!GAMESYS) co_return;
  while (GAMESYS && GAMESYS->CurrentSceneName != GAMESYS->NextSceneName) co_await NextFrame();
  if (!GAMESYS) co_return;
  if (GAMESYS->CurrentSceneName != nextSceneName) {
    GAMESYS->NextSceneName = nextSceneName;
  } else {
    GAMESYS->NextSceneName = nextSceneName;
    // Run reacts only to differing names, so a reload needs a fake current name. For "Menu Scene"
    // while it is current, next stays "Menu Scene" and current becomes "Old Scene", which starts a
    // full change.
    GAMESYS->CurrentSceneName = kOldSceneName;
  }
}

std::string GAMESYSTEM::GameSceneName() { return SceneManager::GetActiveScene().name; }

// The list is not cleared between calls: it grows by serials not yet in it, and the whole list is
// sent each time. Collecting happens even without an e-mail, so a later call can send what was
// found earlier.
void GAMESYSTEM::SendOndaviIDRequest() {
  if (GAMEDATA* data = GAMEDATA::instance) {
    const std::size_t slots = std::min<std::size_t>(data->PROFILE.size(), GAMEDATA::kSlots);
    for (std::size_t i = 0; i < slots; ++i)
      for (const std::string& id : data->PROFILE[i].DeviceIDs)
        if (id.starts_with("OV") && std::find(ondaviID.begin(), ondaviID.end(), id) == ondaviID.end())
          ondaviID.push_back(id);
  }
  if (playerEmail.empty() || ondaviID.empty()) return;

  ondaviIDJson record;
  record.login_email = playerEmail;
  record.ondavi_id = ondaviID;
  std::string url = UpdateUrlFor(GamesAccounts().apiRoot());
  StartCoroutine(UploadTask(record.ToJson(), std::move(url)));
}

// Both strings are taken by value, so they stay valid while the coroutine is suspended.
Coroutine GAMESYSTEM::UploadTask(std::string body, std::string url) {
  // The body carries the e-mail: console only (silent in production builds).
  Ondavi::OVDebug::Log(body);
  if (url.empty()) {
    logger.Error("The family backend address cannot be used for the brush upload.");
    co_return;
  }
  struct Answer {
    bool done = false;
    std::string text;
  };
  // Shared between coroutine and callback: if the coroutine is dropped first, a late answer still
  // writes to valid memory.
  auto answer = std::make_shared<Answer>();
  auto request = platform::http::Request::PostRaw(url, body, "application/json");
  request.WithHeader("Content-Type", "application/json");
  UploadTransport send = Transport() ? Transport() : UploadTransport(SendThroughDefaultClient);
  send(std::move(request), [answer](const platform::http::Response& response) {
    answer->text = response.Text();
    answer->done = true;
  });
  // A named awaiter: g++ 12 destroys a temporary in a co_await expression twice when the
  // coroutine is dropped while it waits (the engine going away mid-upload).
  WaitUntil answered([answer] { return answer->done; });
  co_await answered;
  Ondavi::OVDebug::Log(answer->text);
}

void GAMESYSTEM::SetUploadTransport(UploadTransport transport) { Transport() = std::move(transport); }

void GAMESYSTEM::StartLoadIcon() {
  GameObject* icon = GameObject::Find("LoadIcon");
  auto* ring = icon ? icon->GetComponent<platform::ui::Image>() : nullptr;
  if (!ring) return;
  // The task keeps its own pointer to this load, so a later change of SceneLoadTask does not
  // affect when the ring stops.
  std::shared_ptr<platform::engine::AsyncOperation> load = SceneLoadTask;
  StartCoroutine(TurnLoadIcon(ring, [load] { return !load || load->IsDone(); }));
}

Coroutine TurnLoadIcon(platform::ui::Image* ring, std::function<bool()> loadDone) {
  // The icon's scene can go away during the load; the reference is tested each frame before the
  // image is touched.
  platform::engine::ObjectRef<platform::ui::Image> ref(ring);
  while (ref && !loadDone()) {
    const float dt = platform::engine::Time::DeltaTime();
    ref->SetFillAmount(ref->FillAmount() + (ref->fillClockwise ? dt : -dt));
    // The exact comparison works because the fill is held within 0 and 1. With fill 0.98 and a
    // 0.03 s frame it stops at 1, flips, and the next such frame gives 0.97.
    if (ref->FillAmount() == 1.0f || ref->FillAmount() == 0.0f) ref->fillClockwise = !ref->fillClockwise;
    co_await NextFrame();
  }
}

std::string GAMESYSTEM::UpdateUrlFor(const std::string& apiRoot) {
  const platform::http::UrlCheck check = platform::http::CheckUrl(apiRoot);
  if (!check.ok) return {};
  std::string url = check.scheme + "://" + check.host;
  const bool defaultPort =
      (check.scheme == "https" && check.port == "443") || (check.scheme == "http" && check.port == "80");
  if (!check.port.empty() && !defaultPort) url += ":" + check.port;
  return url + "/update";
}

void GAMECHECK::Awake() {
  // Both tags count, because a game system carries the scene tag before its Awake and the live tag
  // after it.
  if (!GameObject::FindWithTag(GAMESYSTEM::kSceneTag) && !GameObject::FindWithTag(GAMESYSTEM::kLiveTag)) {
    SceneManager::LoadScene(0);
    return;
  }
  gameObject()->SetActive(false);
}

GameSceneContents& GameSceneBuilders() {
  static GameSceneContents contents;
  return contents;
}

// The comparison sees only entries stored as plain function pointers. A lambda added directly to
// the list is never matched, so it does not block an addition.
void AddSceneBuilderOnce(std::vector<std::function<void()>>& contents, void (*build)()) {
  for (const auto& known : contents)
    if (auto* f = known.target<void (*)()>(); f && *f == build) return;
  contents.push_back(build);
}

std::vector<GameSceneEntry> GameScenes() {
  auto scene = [](std::vector<std::function<void()>> GameSceneContents::*part) {
    return [part] {
      GameObject::Create("GAMECHECK")->AddComponent<GAMECHECK>();
      // The list is read when the scene is built, not when the entry is made, so the stored
      // function sees builders added in between.
      for (const auto& build : GameSceneBuilders().*part)
        if (build) build();
    };
  };
  return {{kLoginSceneIndex, GAMESYSTEM::LoginSceneName, scene(&GameSceneContents::login)},
          {kMenuSceneIndex, GAMESYSTEM::MenuSceneName, scene(&GameSceneContents::menu)},
          {kLevelSceneIndex, GAMESYSTEM::LevelSceneName, scene(&GameSceneContents::level)}};
}

void RegisterGameScenes(platform::engine::Engine& engine) {
  for (GameSceneEntry& entry : GameScenes()) engine.RegisterScene(entry.buildIndex, entry.name, entry.build);
}

GAMESYSTEM* AddGameSystemTo(GameObject& root, GAMESYSTEM::SceneFields fields) {
  // Only an untagged root is tagged; a tag that is already set stays.
  if (root.CompareTag("Untagged")) root.SetTag(GAMESYSTEM::kSceneTag);
  return root.AddComponent<GAMESYSTEM>(std::move(fields));
}

}  // namespace app
