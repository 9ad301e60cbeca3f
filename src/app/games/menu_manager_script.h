#pragma once
// The game menu ("Menu Scene"): the active profile's avatar and name, the start control of
// the selected level, and the pages over the menu (profile editor, statistics, rewards,
// settings window with sound, info switch and the electric-brush mode panel). Opened after a
// game it shows the level-up animation, else the rewards page, else the statistics page, by
// the profile store's flags; it may offer the feedback popup once and posts the active
// profile's record again. The start control checks that the level is unlocked and hands over
// to the loading-tip screen, which loads the level. MenuLoadingScript is its small companion.
//
// The connection screen starts a game by sending "ButtonActionStart" to the menu's object.
// BuildMenuScene makes the scene; AddMenuSceneToGameScenes puts it into the game scenes.
// Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/games/brusher_profile.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace app {

class MenuLoadingScript;
class RewardsManagerScript;
class RewardTipManager;
class StatsManagerScript;

class MenuManagerScript : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;
  struct CharacterIconFrameData {
    std::vector<platform::ui::SpritePtr> Frames;
  };

  static inline const std::string kAnimationId = "MenuCharacterAnimation";
  static constexpr float kAnimationSpeed = 0.9f;
  static inline const std::string FeedbackShownKey = "isFeedBackPopupShowed";
  static inline const std::string InfoKeySuffix = "INT";
  static constexpr float kModeButtonSoundX = 170;

  ~MenuManagerScript() override;

  // ---- state ----
  BrusherProfile* Profile = nullptr;  // the store's active profile
  bool BoolInfo = false;
  std::array<int, 6> parentButtonClicked{};
  std::array<std::string, 6> parentButtonClickedKey{"pKey1", "pKey2", "pKey3", "pKey4", "pKey5", "pKey6"};
  platform::engine::ObjectRef<GameObject> m_feedBack;
  StatsManagerScript* StatsManager = nullptr;
  MenuLoadingScript* MenuLoading = nullptr;

  // ---- scene objects and assets ----
  GameObject* MenuPanel = nullptr;
  GameObject* EditorPanel = nullptr;
  GameObject* StatsPanel = nullptr;
  GameObject* AchievementsPanel = nullptr;
  GameObject* RewardTipsPanel = nullptr;
  GameObject* SettingsWindow = nullptr;
  GameObject* InfoPanel = nullptr;
  GameObject* LoadingPanel = nullptr;
  platform::engine::Behaviour* LoadingTips = nullptr;  // the loading-tip screen in LoadingPanel
  GameObject* NoConnectionPanel = nullptr;
  GameObject* LeaderboardPanel = nullptr;
  platform::ui::Image* MenuImage = nullptr;
  platform::ui::TextLabel* ProfileName = nullptr;
  platform::ui::Image* ProfileImage = nullptr;
  platform::ui::TextLabel* ProfileText = nullptr;
  platform::ui::TextLabel* ProfileAge = nullptr;
  std::vector<platform::ui::Image*> EditImage;  // the editor's avatar buttons
  platform::ui::TextLabel* settingsHeader = nullptr;
  platform::ui::Image* SettingSoundImage = nullptr;
  platform::ui::Image* SettingInfoImage = nullptr;
  GameObject* brushModeButton = nullptr;
  GameObject* settingsMenu_pulsarModeSelect = nullptr;
  platform::engine::Component* modeSelectPanel = nullptr;  // its ETB_ModeSelect
  GameObject* MenuAnim = nullptr;
  GameObject* icon_New = nullptr;
  GameObject* UIroot = nullptr;
  RewardsManagerScript* RewardsManager = nullptr;
  RewardTipManager* RewardTips = nullptr;
  platform::ui::SpritePtr SoundOn, SoundOff, InfoON, InfoOFF;
  std::vector<platform::ui::SpritePtr> CharacterImageOn, CharacterImageOff, CharacterIconImage;
  std::vector<CharacterIconFrameData> CharacterIconFrames;
  std::shared_ptr<platform::audio::AudioClip> MusicClip;
  float MusicVolume = 1.0f;

  // ---- controls ----
  void ButtonActionStart();
  void ButtonActionEdit();
  void ButtonActionImage01() { ButtonActionImage(0); }
  void ButtonActionImage02() { ButtonActionImage(1); }
  void ButtonActionDone();
  void ButtonActionStatus();
  void ButtonActionStatusReturn();
  void ButtonActionAchievements();
  void ButtonActionAchievementsReturn();
  void ButtonActionSettings();
  void ButtonActionSettingsReturn();
  void ButtonActionSettingsSound();
  void ButtonActionSettingsInfo();
  void ShowETB_ModeSelect();
  void ButtonActionInfo();
  void ButtonActionLogin();
  void OnChristmasToggleChanged(bool isOn);
  void ButtonActionDelete() {}
  void ButtonActionLeaderboard() {}
  void OpenLeaderboards() {}
  void GetLeaderboard() {}

  // ---- minor operations ----
  void UpdateProfileSyncer();
  void ParentAppLink();
  static std::string LoadEmailData();
  static void SaveEmailData(const std::string& address);

  // ---- pages ----
  void ShowMenuPage();
  void ShowEditorPage();
  // Shows the avatar animation of `frames` on `image` (the still picture without frames).
  void AnimateSprite(const std::vector<platform::ui::SpritePtr>& frames, platform::ui::Image* image, float speed);
  void DrawInfoSwitch(bool value);
  void CheckFeedback();
  // The level may be started: s below the profile's level, or the seasonal last level.
  static bool LevelPlayable(int selected, int profileLevel, int maxLevel, bool seasonal);
  // A side's statistics figure: its good seconds per game over the seconds per side of the
  // target time (0 without games).
  static float GetPositionScore(float data, int num);
  // The last brushing lies before this week's Sunday.
  static bool WeekOver(const BrusherProfile::Date& lastBrushDay);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void ButtonActionImage(int image);
  void DrawSoundButton();
  void DrawEditorAvatars();
  bool profileSynced_ = false;
};

class MenuLoadingScript : public platform::engine::Behaviour {
 public:
  using GameObject = platform::engine::GameObject;

  GameObject* StartButtonObj = nullptr;
  GameObject* LoadingPaneObj = nullptr;
  platform::ui::TextLabel* MessageText = nullptr;
  MenuManagerScript* MenuManager = nullptr;

  void UpdateMessage(const std::string& message = {});
  void StartActive(bool active);
  static void ActivateObject(GameObject* obj, bool active);

 protected:
  void Awake() override;
};

// Builds the menu's objects in the active scene and returns its script.
MenuManagerScript* BuildMenuScene();
// Adds BuildMenuScene to the game scenes' "Menu Scene" contents (once).
void AddMenuSceneToGameScenes();

}  // namespace app
