#pragma once
// The game system of the game editions: the one object that lives across scene loads and
// owns the games' scene flow ("Login Scene" -> "Menu Scene" -> "Level Scene"). Every scene
// change of the games is a request through ChangeGameSceneCoroutine; a per-frame state
// machine (one transition per frame) loads the requested scene in the background, frees the
// assets nothing holds any more and reports the new scene as current. The object also
// carries the profile store GAMEDATA and the older sound component, the nine reward
// progress values, and uploads the family's brush serials to the family backend.
//
// GAMECHECK, placed in each game scene, sends the app back to the boot scene when such a
// scene is opened without a game system.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/http/http_types.h"
#include "platform/ui/graphic.h"

namespace app {

class GAMESYSTEM : public platform::engine::Behaviour {
 public:
  enum class States {
    Reset = 0,
    Preload = 1,
    Load = 2,
    Unload = 3,
    Postload = 4,
    Ready = 5,
    Run = 6,
    Count = 7
  };

  // The body of the brush-serial upload, keys in this order.
  struct ondaviIDJson {
    std::string login_email;
    std::vector<std::string> ondavi_id;
    std::string ToJson() const;
  };

  // Values the scene sets on its game-system object (before it wakes).
  struct SceneFields {
    platform::engine::Component* m_localization = nullptr;  // the games' language component
    std::string playerEmail;                                // empty by default
  };

  // Sends one HTTP request and calls back on the main thread with the answer. The default
  // sends through the process-wide HTTP client.
  using UploadTransport =
      std::function<void(platform::http::Request, std::function<void(const platform::http::Response&)>)>;

  static constexpr const char* LoginSceneName = "Login Scene";
  static constexpr const char* MenuSceneName = "Menu Scene";
  static constexpr const char* LevelSceneName = "Level Scene";
  static constexpr const char* kOldSceneName = "Old Scene";
  static constexpr const char* kLiveTag = "GAMESYSTEM";
  static constexpr const char* kSceneTag = "GAMESYS";
  static constexpr int kRewardCount = 9;

  GAMESYSTEM() = default;
  explicit GAMESYSTEM(SceneFields fields);
  ~GAMESYSTEM() override;

  // The live instance; nullptr until set-up and after the live instance is destroyed.
  static GAMESYSTEM* GAMESYS;
  // The games' language component, copied from m_localization at set-up.
  static platform::engine::Component* localizationLanguage;

  std::string CurrentSceneName;
  std::string NextSceneName;
  std::shared_ptr<platform::engine::AsyncOperation> SceneLoadTask;
  // The freeing of unused assets under way; empty when none.
  std::shared_ptr<bool> ResourceUnloadTask;
  States State = States::Reset;
  platform::engine::Component* m_localization = nullptr;
  std::string playerEmail;
  std::vector<std::string> ondaviID;
  std::vector<float> rewardPercent;
  std::vector<std::string> rewardPercentText;
  bool firstTimeOpenApp = true;

  // Requests a scene: a main-thread task that the caller starts on one of its own objects.
  // Waits while a change is under way; requesting the current scene reloads it. Dropped
  // when no game system exists; lost when the caller's object goes first.
  static platform::engine::Coroutine ChangeGameSceneCoroutine(std::string nextSceneName);

  // Collects the profiles' new "OV" serials and uploads all collected ones (when
  // playerEmail is set) to "/update" on the family backend's host.
  void SendOndaviIDRequest();

  bool InGameScene() const { return CurrentSceneName == LevelSceneName; }
  static std::string GameSceneName();
  void ChangeState(States nextState) { State = nextState; }
  // This is the live instance (a copy does nothing).
  bool IsLive() const { return GAMESYS == this; }

  static void SetUploadTransport(UploadTransport transport);
  // The upload address for a family REST root: its scheme, host and port with "/update";
  // empty when the root is not an address the client may reach.
  static std::string UpdateUrlFor(const std::string& apiRoot);

 protected:
  void Awake() override;
  void Update() override;

 private:
  platform::engine::Coroutine DelayedResetLanguage();
  // Turns the ring of the scene object "LoadIcon" while the scene load runs.
  void StartLoadIcon();
  platform::engine::Coroutine UploadTask(std::string body, std::string url);

  SceneFields fields_;
};

// The load ring's task: each frame until loadDone() holds, the ring's fill grows by the
// engine's frame time while it fills clockwise and shrinks by it otherwise (held within 0
// and 1), and the direction flips whenever the fill is exactly 1 or 0 after a step: the ring
// fills in 1 s and empties in 1 s, in turn.
platform::engine::Coroutine TurnLoadIcon(platform::ui::Image* ring, std::function<bool()> loadDone);

class GAMECHECK : public platform::engine::Behaviour {
 protected:
  // Loads the boot scene when no game system exists; otherwise deactivates its own object.
  void Awake() override;
};

// The build indexes of the game scenes (0 boot, 1 the edition root with the log-in gate).
inline constexpr int kLoginSceneIndex = 2;
inline constexpr int kMenuSceneIndex = 3;
inline constexpr int kLevelSceneIndex = 4;

// What each game scene holds besides its GAMECHECK: later parts of the games add their
// screens here before the scenes are registered.
struct GameSceneContents {
  std::vector<std::function<void()>> login;
  std::vector<std::function<void()>> menu;
  std::vector<std::function<void()>> level;
};
GameSceneContents& GameSceneBuilders();
// Adds `build` to one scene's contents unless it is there already.
void AddSceneBuilderOnce(std::vector<std::function<void()>>& contents, void (*build)());

// One game scene: build index, name and builder (a GAMECHECK object, then the contents
// added to GameSceneBuilders()).
struct GameSceneEntry {
  int buildIndex = 0;
  std::string name;
  std::function<void()> build;
};
// "Login Scene", "Menu Scene" and "Level Scene".
std::vector<GameSceneEntry> GameScenes();
// Registers the game scenes with the engine.
void RegisterGameScenes(platform::engine::Engine& engine);

// Fills an edition root of a game edition (scene 1): a GAMESYSTEM on an object tagged
// "GAMESYS" below the root. Returns the game system.
GAMESYSTEM* AddGameSystemTo(platform::engine::GameObject& root, GAMESYSTEM::SceneFields fields = {});

}  // namespace app
