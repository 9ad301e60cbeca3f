#pragma once
// What the shell uses of the brushing games, behind small interfaces.
//
// The games room puts its real classes behind these interfaces and installs them before the
// boot scene loads; every slot left empty is served by a small stand-in of the shell:
//
//   app::GameSeams seams;
//   seams.chronos = std::make_shared<MyChronos>();          // implements app::IChronosSeam
//   seams.createEditionRoot = [](app::AppStartHook::AppType edition) { ... };
//   app::InstallGameSeams(std::move(seams));
//
// The shell reaches them through app::Games() (never nullptr members). Everything here runs
// on the main thread.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_start_hook.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"

namespace app {

// The target brushing time.
class IChronosSeam {
 public:
  virtual ~IChronosSeam() = default;
  // Whole seconds, at least 120: 120 while no account object exists; otherwise the kept value
  // when it is 120 or more, else the preference "target_duration" when it holds 120 or more,
  // else 120 (a missing preference is created with 120).
  virtual int playTime() = 0;
  // Sets the play time (kept in "target_duration" only from 120 up), a quarter of it per
  // side and the factor newTime / 120.
  virtual void Relativify(int newTime) = 0;
  // Play time, time per side and factor become 0.
  virtual void Reset() = 0;
  virtual int sidesTime() = 0;
  virtual float relativityMultiplier() = 0;
};

// The fields of a brusher profile that the shell reads.
struct BrusherProfileView {
  int Games = 0;
  int level = 1;
  std::array<bool, 9> reward{};
  int Image = 0;  // 1 selects the girl figure, any other value the boy figure
  std::vector<std::string> DeviceIDs;
};

// The local brusher-profile store (GAMEDATA.instance).
class IGameDataSeam {
 public:
  virtual ~IGameDataSeam() = default;
  // A store instance exists.
  virtual bool HasInstance() = 0;
  // The profile at the active index, or nothing when the array is missing or the index lies
  // past its end.
  virtual std::optional<BrusherProfileView> GetActiveProfile() = 0;
  // Sum of Games over the six profiles whose Alive flag is set.
  virtual int GetTotalGamesForAllProfiles() = 0;
};

// The game system's scene change and the level scene's clock.
class IGameSystemSeam {
 public:
  virtual ~IGameSystemSeam() = default;
  // A main-thread task the caller starts on its own object; the only way to change scene in
  // the game editions.
  virtual platform::engine::Coroutine ChangeGameSceneCoroutine(std::string nextSceneName) = 0;
  // The name of the game scene ("Level Scene").
  virtual std::string LevelSceneName() = 0;
  // TimeScript.instance exists.
  virtual bool HasTimeScript() = 0;
  // TimeScript.instance.FrameTime: the frame's elapsed game time in seconds, 0 while the
  // game is paused or not started (0 without a TimeScript).
  virtual float FrameTime() = 0;
};

// The message-text flag of the game screen (FontControllerScript.ANIM): true while a timed
// message runs on that text.
class IFontControllerSeam {
 public:
  virtual ~IFontControllerSeam() = default;
  // The flag of the FontControllerScript on `text`, or nullptr when it carries none.
  virtual bool* FindANIM(platform::engine::GameObject& text) = 0;
  // Adds a FontControllerScript to `text` (ANIM false) and returns its flag.
  virtual bool* AddFontController(platform::engine::GameObject& text) = 0;
};

// The after-game recommendation window below the global UI layer.
class IRecommendationSystemSeam {
 public:
  virtual ~IRecommendationSystemSeam() = default;
  // Creates (or finds) the window's object below `layer`; called when the layer is set up.
  virtual platform::engine::GameObject* Create(platform::engine::GameObject& layer) = 0;
  // Prepares the window once.
  virtual void Setup() = 0;
  virtual void SetTargetProfile(const std::string& profile) = 0;
  virtual std::string targetProfile() = 0;
  // Opens the feedback page for that result (the current edition when miniGameID < 0).
  virtual void ResetRecommendationWindow(const std::vector<float>& brushingResults, int playerAge,
                                         int miniGameID) = 0;
  // The window is open (its object is active).
  virtual bool IsOpen() = 0;
};

// The game menu's use of the e-mail prompt's preferences.
class IMenuEmailSeam {
 public:
  virtual ~IMenuEmailSeam() = default;
  // "EmailAddress" when "EmailState" exists and is 1000 or more, otherwise "".
  virtual std::string LoadEmailData() = 0;
  // 1111 in "EmailState", the address in "EmailAddress".
  virtual void SaveEmailData(const std::string& emailAddress) = 0;
};

struct GameSeams {
  std::shared_ptr<IChronosSeam> chronos;
  std::shared_ptr<IGameDataSeam> gameData;
  std::shared_ptr<IGameSystemSeam> gameSystem;
  std::shared_ptr<IFontControllerSeam> fontController;
  std::shared_ptr<IRecommendationSystemSeam> recommendation;
  std::shared_ptr<IMenuEmailSeam> menuEmail;
  // Creates the edition's root object in scene 1, kept across scene loads, with the tag or
  // name by which a reset removes it: tagged "GAMESYSTEM" (or a copy still tagged "GAMESYS")
  // in VELLORA and LANTERN, tagged "GameManager" in HARBOR, named "MainGameController" in
  // MOSAIC, "GameSystem" in CAROUSEL, "AppManager" in ONDAVIAPP, "AppSys" in GROWNUPAPP.
  // Empty: the shell's stand-in, an empty persistent object so tagged and named.
  std::function<platform::engine::GameObject*(AppStartHook::AppType)> createEditionRoot;
  // The scenes after scene 1 for an edition: build index, name, builder. Empty: the shell
  // registers stand-in scenes 2 and 3.
  struct SceneEntry {
    int buildIndex = 0;
    std::string name;
    std::function<void()> build;
  };
  std::function<std::vector<SceneEntry>(AppStartHook::AppType)> editionScenes;
};

// Replaces the installed seams (empty members take the stand-ins).
void InstallGameSeams(GameSeams seams);
// The installed seams with every empty member filled by its stand-in.
const GameSeams& Games();

// The shell's stand-in roots: the tag and name of each edition's root object.
struct EditionRootName {
  std::string tag;
  std::string name;
};
EditionRootName StandInEditionRoot(AppStartHook::AppType edition);

}  // namespace app
