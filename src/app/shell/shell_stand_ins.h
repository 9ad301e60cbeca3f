#pragma once
// The shell's stand-ins for the games, screens and account pieces that other rooms build.
// Each does the least its interface line states; the real classes replace them through the
// Install...Seams functions.

#include <string>
#include <vector>

#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "platform/engine/object.h"

namespace app {

class ChronosStandIn : public IChronosSeam {
 public:
  static inline const std::string TargetDurationKey = "target_duration";
  static constexpr int MinimumPlayTime = 120;
  int playTime() override;
  void Relativify(int newTime) override;
  void Reset() override;
  int sidesTime() override { return sidesTime_; }
  float relativityMultiplier() override { return multiplier_; }

 private:
  int playTime_ = 0;
  int sidesTime_ = 0;
  float multiplier_ = 0;
};

class GameDataStandIn : public IGameDataSeam {
 public:
  bool HasInstance() override { return false; }
  std::optional<BrusherProfileView> GetActiveProfile() override { return std::nullopt; }
  int GetTotalGamesForAllProfiles() override { return 0; }
};

class GameSystemStandIn : public IGameSystemSeam {
 public:
  // Loads the named scene in the background and ends when it is active.
  platform::engine::Coroutine ChangeGameSceneCoroutine(std::string nextSceneName) override;
  std::string LevelSceneName() override { return "Level Scene"; }
  bool HasTimeScript() override { return false; }
  float FrameTime() override { return 0.0f; }
};

// Stands in for FontControllerScript on a message text.
class FontControllerScriptStandIn : public platform::engine::Component {
 public:
  bool ANIM = false;
};

class FontControllerStandIn : public IFontControllerSeam {
 public:
  bool* FindANIM(platform::engine::GameObject& text) override;
  bool* AddFontController(platform::engine::GameObject& text) override;
};

// An inactive object "RecommendationSystem" below the layer, shown when a window opens.
class RecommendationStandIn : public IRecommendationSystemSeam {
 public:
  platform::engine::GameObject* Create(platform::engine::GameObject& layer) override;
  void Setup() override {}
  void SetTargetProfile(const std::string& profile) override { target_ = profile; }
  std::string targetProfile() override { return target_; }
  void ResetRecommendationWindow(const std::vector<float>& brushingResults, int playerAge,
                                 int miniGameID) override;
  bool IsOpen() override;

 private:
  platform::engine::ObjectRef<platform::engine::GameObject> window_;
  std::string target_;
};

class MenuEmailStandIn : public IMenuEmailSeam {
 public:
  std::string LoadEmailData() override;
  void SaveEmailData(const std::string& emailAddress) override;
};

// Stands in for LocalNotificationController: schedules nothing.
class LocalNotificationControllerStandIn : public platform::engine::Behaviour {};

class LocalNotificationStandIn : public ILocalNotificationSeam {
 public:
  bool HasController(platform::engine::GameObject& host) override;
  platform::engine::Component* AddController(platform::engine::GameObject& host) override;
};

// An object named after the resource (its last path part), below the parent.
class RateAppPopupStandIn : public IRateAppPopupSeam {
 public:
  platform::engine::GameObject* Create(const std::string& resourcePath,
                                       platform::engine::GameObject* parent) override;
};

// Stands in for ETB_ModeSelect: remembers the display mode it was prepared and shown for.
class ModeSelectPanelStandIn : public platform::engine::Behaviour {
 public:
  int setupMode = -1;
  int shownMode = -1;
};

class ModeSelectStandIn : public IModeSelectSeam {
 public:
  platform::engine::Component* Attach(platform::engine::GameObject& host) override;
  void Setup(platform::engine::Component& panel, DisplayMode viewMode) override;
  void ShowModeSelect(platform::engine::Component& panel, DisplayMode viewMode) override;
};

// Stands in for ParentMenuControl and MD_Logic.
class ParentMenuControlStandIn : public platform::engine::Behaviour {};
class ManualLogicStandIn : public platform::engine::Behaviour {};

class ParentAreaStandIn : public IParentAreaSeam {
 public:
  platform::engine::Component* PlaceParentArea(platform::engine::GameObject* parent) override;
  platform::engine::Component* FindManualLogic(platform::engine::GameObject& manual) override;
  // "ViewedOndaviManual" = 1, the sleep time-out back to AppStartHook.defaultScreenTimeout,
  // the manual's parent hidden (the log-in gate's last step and the analytics are left to
  // their rooms).
  void AnimationEnded(platform::engine::Component& manualLogic) override;
};

// Finds the ManualLogicStandIn of a manual template.
class DeviceManualStandIn : public IDeviceManualSeam {
 public:
  platform::engine::Component* FindManualLogic(platform::engine::GameObject& manual) override;
};

class SettingsMenuStandIn : public ISettingsMenuSeam {
 public:
  // Hides the loading layer and logs out, whatever the answer.
  void Account_PasswordResetResult(const platform::engine::Value& result) override;
};

// No account object; no platform-3 brush; the published serials kept in memory.
class AccountStandIn : public IAccountSeam {
 public:
  static inline const std::string PlaceholderOVID = "123456789";
  bool HasInstance() override { return false; }
  void DestroyInstance() override {}
  bool hasP3Brush() override { return false; }
  std::string placeholderOVID() override { return PlaceholderOVID; }
  std::vector<std::string> ondaviID() override { return ids_; }
  void SetOndaviID(std::vector<std::string> ids) override { ids_ = std::move(ids); }

 private:
  std::vector<std::string> ids_;
};

// The stand-in edition root: an empty object with the edition's tag and name.
platform::engine::GameObject* CreateStandInEditionRoot(AppStartHook::AppType edition);
// Stand-in scenes 2 and 3 for an edition.
std::vector<GameSeams::SceneEntry> StandInEditionScenes(AppStartHook::AppType edition);

}  // namespace app
