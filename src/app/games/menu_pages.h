#pragma once
// The pages of the game menu besides the menu itself:
//  - UILevelBGManager: the level pictures. On a carousel it builds one item per level (locked
//    levels greyed, with their lock marker), adds the seasonal level at the end while seasonal
//    mode is on and rebuilds when that changes; on a single picture (the profile screen's edit
//    page) it shows the selected level's background. Every instance publishes the number of
//    levels as GAMEDATA.MaxLevel.
//  - MenuLevelSelectHelperScript: drives the carousel's paged list: opens on the newest
//    unlocked level (or the seasonal one), keeps the selected page in
//    GAMEDATA.CurrentSelectedLevel (-1 while it moves), titles it, shows the start controls
//    only on a playable page and makes that page's picture pulse.
//  - StatsManagerScript: the statistics page (best score, games, four side bars and a total).
//  - RewardsManagerScript, RewardTipManager, RewardSprites: the rewards page with its nine
//    reward pictures (new ones breathe and shine) and the tip of a tapped reward.
// Main thread only.

#include <array>
#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class BrusherProfile;

class UILevelBGManager : public platform::engine::Behaviour {
 public:
  static constexpr float kLockedTint[4] = {0.6f, 0.6f, 0.6f, 0.9f};
  static constexpr float kRebuildDelay = 0.1f;

  platform::ui::RectTransform* ContentHolder = nullptr;  // the carousel's content; null for a picture
  platform::engine::GameObject* ContentBase = nullptr;   // item: child 0 picture, its child 0 the lock
  std::vector<platform::ui::SpritePtr> BGLevels;
  platform::ui::SpritePtr XmasLevel;
  float PercentBackTakesOfWidth = 0.77f;
  bool XmasLevelNotAdded = false;  // true while the seasonal picture is appended
  int setSpriteCalls = 0;

  // The picture name of a 0-based level ("BackgroundLevel01" ...).
  static std::string LevelSpriteName(int level);
  // The eleven level pictures and the seasonal one, placeholders unless the build has them.
  static std::vector<platform::ui::SpritePtr> DefaultLevels();
  static platform::ui::SpritePtr DefaultSeasonalLevel();

  // Single picture: this object's image shows the selected level's picture.
  void SetSprite();
  // The picture of the selected level: none for -1, the seasonal one past the list's end.
  platform::ui::SpritePtr GetSprite() const;
  void BuildCarousel();
  void RebuildCarousel();
  bool CarouselMode() const { return ContentHolder != nullptr; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnEnable() override;

 private:
  void PublishMaxLevel();
  platform::engine::Coroutine DelayedBuild();
};

class MenuLevelSelectHelperScript : public platform::engine::Behaviour {
 public:
  static constexpr float kStartSpeed = 0.1f;
  static constexpr float kSpeed = 7.5f;
  static constexpr float kSpeedRamp = 2.0f;
  static constexpr float kPulseScale = 1.1f;

  platform::ui::HorizontalScrollSnap* levelSelector = nullptr;
  std::vector<platform::engine::GameObject*> ToHideOnLevelSelection;
  platform::ui::TextLabel* LevelTitleText = nullptr;
  platform::engine::ObjectRef<platform::ui::RectTransform> lastSelected;

  void LevelSelectBegin();
  void LevelSelectEnd(int levelIndex);

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  // The page the list opens on: the profile's level, at most MaxLevel, MaxLevel while
  // seasonal mode is on (1-based, as CurrentSelectedLevel holds it for the first 0.1 s).
  static int OpeningLevel();
  platform::engine::Coroutine DelayedOpen();
  void ShowControls(bool on);
};

class StatsManagerScript : public platform::engine::Behaviour {
 public:
  platform::engine::GameObject* StatsPanel = nullptr;
  platform::ui::TextLabel* TotalScoreTextRich = nullptr;
  platform::ui::TextLabel* LastScoreTextRich = nullptr;
  platform::ui::TextLabel* statsPageTitleRich = nullptr;
  platform::ui::TextLabel* scoreTitleRich = nullptr;
  platform::ui::TextLabel* gamesPlayedTitleRich = nullptr;
  platform::ui::Image* HealthBar = nullptr;
  platform::ui::Image* UpBar = nullptr;
  platform::ui::Image* LeftBar = nullptr;
  platform::ui::Image* RightBar = nullptr;
  platform::ui::Image* DownBar = nullptr;
  float HealthValue = 0, UpValue = 0, LeftValue = 0, RightValue = 0, DownValue = 0;
  std::string TotalScoreString, gamesPlayedCount;
  std::array<platform::ui::TextLabel*, 5> barLabels{};  // up, left, right, down, total
  int openStatsCalls = 0;

  void OpenStats(int scoreValue, float totalValue, float upValue, float downValue, float leftValue,
                 float rightValue);
  void HighscoreButtonAction() {}

 protected:
  void Start() override;

 private:
  void FindBarLabels();
};

class RewardsManagerScript : public platform::engine::Behaviour {
 public:
  using Sprites = std::array<platform::ui::SpritePtr, 2>;  // not held, held

  // By reward index (0 Endurance, 1 Regularity, 2 Consistency, 3 Position, 4 Up, 5 Right,
  // 6 Left, 7 Down, 8 Power).
  std::array<Sprites, 9> RewardSprite{};
  std::array<platform::ui::Image*, 9> RewardImage{};
  std::array<platform::engine::GameObject*, 9> shineObject{};
  // The breathing animation on each picture's parent, by reward index.
  std::array<platform::engine::Behaviour*, 9> UIAnim{};
  std::array<platform::ui::TextLabel*, 9> rewardNameLabel{};
  platform::ui::TextLabel* levelValueTextRich = nullptr;
  platform::ui::TextLabel* rewardsTitleRich = nullptr;
  bool UIAnimInitialize = true;
  BrusherProfile* Profile = nullptr;
  int restartCalls = 0;

  // The picture order of the name labels (label 0 Endurance, 1 Up, 2 Regularity, ...).
  static constexpr std::array<int, 9> kNameLabelOrder{0, 4, 1, 6, 3, 5, 2, 7, 8};

  void ReStartRewards();
  void GetProfile();
  void UpdateLevelText();
  void UpdateRewardImages();
  void InitializeUnlockAnim();
  void UpdateUnlockAnim();
  static void SetSprite(platform::ui::Image* rewardImage, bool reward, const Sprites& sprites);
  static int BoolToInt(bool newBool) { return newBool ? 1 : 0; }

 protected:
  void Start() override { ReStartRewards(); }
};

class RewardTipManager : public platform::engine::Behaviour {
 public:
  platform::engine::GameObject* RewardTipObject = nullptr;
  platform::ui::TextLabel* TitleText = nullptr;
  platform::ui::TextLabel* RewardText = nullptr;
  platform::ui::Image* PopupBar = nullptr;
  platform::ui::TextLabel* BarText = nullptr;
  int returnCalls = 0;

  void ActionRewardEndurance() { ShowTip(0); }
  void ActionRewardRegularity() { ShowTip(1); }
  void ActionRewardConsistency() { ShowTip(2); }
  void ActionRewardPosition() { ShowTip(3); }
  void ActionRewardBackTop() { ShowTip(4); }
  void ActionRewardFrontRight() { ShowTip(5); }
  void ActionRewardFrontLeft() { ShowTip(6); }
  void ActionRewardBackBottom() { ShowTip(7); }
  void ActionRewardPower() { ShowTip(8); }
  void ActionReturnButton();
  // The tip of reward `index` (0 to 8).
  void ShowTip(int index);

  // The key number of a reward's title and text ("_RW<n>NAME", "_RW<n>").
  static constexpr std::array<int, 9> kKeyNumber{1, 3, 7, 5, 2, 6, 4, 8, 9};

 protected:
  void Awake() override;
};

// Nine picture sets of the rewards, set in the scene; nothing reads them.
class RewardSprites : public platform::engine::Behaviour {
 public:
  ~RewardSprites() override;
  static RewardSprites* instance;
  std::vector<platform::ui::SpritePtr> BackTop, BackBottom, FrontLeft, FrontRight, Position, Power, Consistency,
      Endurance, Regularity;

 protected:
  void Awake() override { instance = this; }
};

}  // namespace app
