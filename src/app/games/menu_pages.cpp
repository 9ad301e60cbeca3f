#include "app/games/menu_pages.h"

#include <algorithm>
#include <cstdio>

#include "app/games/brusher_profile.h"
#include "app/games/game_data.h"
#include "app/games/game_system.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_shell_seam.h"
#include "platform/ui/canvas.h"
#include "platform/ui/templates.h"
#include "platform/ui/tween.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::SpritePtr;

namespace {

void Show(GameObject* g, bool on) {
  if (g && g->ActiveSelf() != on) g->SetActive(on);
}

SpritePtr Picture(const std::string& name, platform::ui::Vector2 size) {
  if (SpritePtr known = platform::ui::Sprites::Find(name)) return known;
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  return platform::ui::Sprites::Register(s);
}

BrusherProfile* ActiveProfile() { return GAMEDATA::instance ? GAMEDATA::instance->GetActiveProfile() : nullptr; }
int ProfileLevel() {
  const BrusherProfile* p = ActiveProfile();
  return p ? p->level : 1;
}

}  // namespace

// ---- UILevelBGManager ------------------------------------------------------------------

std::string UILevelBGManager::LevelSpriteName(int level) {
  char name[32];
  std::snprintf(name, sizeof name, "BackgroundLevel%02d", level + 1);
  return name;
}

std::vector<SpritePtr> UILevelBGManager::DefaultLevels() {
  std::vector<SpritePtr> levels;
  for (int i = 0; i < 11; ++i) levels.push_back(Picture(LevelSpriteName(i), {1080, 1080}));
  return levels;
}

SpritePtr UILevelBGManager::DefaultSeasonalLevel() { return Picture(LevelSpriteName(11), {1080, 1080}); }

void UILevelBGManager::Awake() {
  XmasLevelNotAdded = GamesShell().IsChristmasActive();
  if (XmasLevelNotAdded) BGLevels.push_back(XmasLevel);
  PublishMaxLevel();
}

void UILevelBGManager::PublishMaxLevel() {
  if (GAMEDATA::instance) GAMEDATA::instance->SetMaxLevel(static_cast<int>(BGLevels.size()));
}

void UILevelBGManager::Start() {
  if (!CarouselMode()) return;
  if (gameObject()->ChildCount() > 0) gameObject()->GetChild(0)->SetActive(false);
  BuildCarousel();
}

void UILevelBGManager::OnEnable() {
  if (CarouselMode()) return;
  if (auto* image = GetComponent<platform::ui::Image>()) image->SetSprite(GetSprite());
}

void UILevelBGManager::Update() {
  const bool seasonal = GamesShell().IsChristmasActive();
  if (!XmasLevelNotAdded && seasonal) {
    BGLevels.push_back(XmasLevel);
    RebuildCarousel();
    XmasLevelNotAdded = true;
    PublishMaxLevel();
  } else if (XmasLevelNotAdded && !seasonal) {
    if (!BGLevels.empty()) BGLevels.pop_back();
    RebuildCarousel();
    XmasLevelNotAdded = false;
    PublishMaxLevel();
  }
}

SpritePtr UILevelBGManager::GetSprite() const {
  const int level = GAMEDATA::instance ? GAMEDATA::instance->CurrentSelectedLevel() : 0;
  if (level < 0) return nullptr;
  if (level < static_cast<int>(BGLevels.size())) return BGLevels[static_cast<std::size_t>(level)];
  return XmasLevel;
}

void UILevelBGManager::SetSprite() {
  ++setSpriteCalls;
  if (CarouselMode()) return;
  if (auto* image = GetComponent<platform::ui::Image>()) image->SetSprite(GetSprite());
}

void UILevelBGManager::BuildCarousel() {
  if (!ContentHolder || !ContentBase) return;
  // 1. The item square, from the enclosing canvas's width.
  float w = 1080;
  if (auto* canvas = GetComponentInParent<platform::ui::Canvas>())
    if (auto* rect = platform::ui::RectTransform::Of(canvas)) w = rect->GetRect().width;
  const float side = w * PercentBackTakesOfWidth;
  if (GameObject* parent = ContentBase->Parent())
    if (auto* rect = platform::ui::RectTransform::Of(parent)) rect->sizeDelta = {side, side};
  auto* baseRect = platform::ui::RectTransform::Of(ContentBase);
  if (baseRect) baseRect->sizeDelta = {side, side};

  // 2. One item per level.
  const int level = ProfileLevel();
  const int count = static_cast<int>(BGLevels.size());
  for (int i = 0; i < count; ++i) {
    GameObject* item = ContentBase;
    if (i == 0) {
      ContentBase->SetParent(ContentHolder->gameObject());
    } else {
      item = platform::ui::Instantiate(ContentBase, ContentHolder->gameObject());
    }
    if (!item || item->ChildCount() == 0) continue;
    GameObject* picture = item->GetChild(0);
    auto* image = picture->GetComponent<platform::ui::Image>();
    if (image) {
      image->SetSprite(BGLevels[static_cast<std::size_t>(i)]);
      image->color = platform::ui::Color::white();
    }
    const bool seasonalLast = XmasLevelNotAdded && i == count - 1;
    const bool locked = i >= level && !seasonalLast;
    if (picture->ChildCount() > 0) picture->GetChild(0)->SetActive(locked);
    if (locked && image)
      image->color = platform::ui::Color{kLockedTint[0], kLockedTint[1], kLockedTint[2], kLockedTint[3]};
  }
  // 3. The holder as wide as all items.
  if (baseRect) ContentHolder->sizeDelta.x += baseRect->sizeDelta.x * static_cast<float>(count);
  // 4.
  if (gameObject()->ChildCount() > 0) gameObject()->GetChild(0)->SetActive(true);
  if (GameObject* parent = gameObject()->Parent()) parent->SetActive(true);
}

void UILevelBGManager::RebuildCarousel() {
  if (!CarouselMode()) return;
  if (GameObject* parent = gameObject()->Parent()) parent->SetActive(false);
  if (gameObject()->ChildCount() > 0) gameObject()->GetChild(0)->SetActive(false);
  GameObject* holder = ContentHolder->gameObject();
  for (int i = holder->ChildCount() - 1; i >= 1; --i) platform::engine::DestroyImmediate(holder->GetChild(i));
  // This object is hidden with its parent now: the delayed build runs on the game system.
  if (auto* host = GAMESYSTEM::GAMESYS)
    host->StartCoroutine(DelayedBuild());
  else
    BuildCarousel();
}

platform::engine::Coroutine UILevelBGManager::DelayedBuild() {
  platform::engine::ObjectRef<UILevelBGManager> self(this);
  co_await platform::engine::WaitForSeconds(kRebuildDelay);
  if (self) self->BuildCarousel();
}

// ---- MenuLevelSelectHelperScript -------------------------------------------------------

int MenuLevelSelectHelperScript::OpeningLevel() {
  GAMEDATA* store = GAMEDATA::instance;
  const int max = store ? store->MaxLevel() : 1;
  int level = ProfileLevel();
  if (GamesShell().IsChristmasActive() || max < level) level = max;
  return level;
}

void MenuLevelSelectHelperScript::Awake() {
  levelSelector = GetComponent<platform::ui::HorizontalScrollSnap>();
  const int level = OpeningLevel();
  if (GAMEDATA::instance) GAMEDATA::instance->SetCurrentSelectedLevel(level);
  if (levelSelector) {
    levelSelector->transitionSpeed = kStartSpeed;
    platform::engine::ObjectRef<platform::ui::HorizontalScrollSnap> list(levelSelector);
    platform::ui::Tweens::To([list] { return list ? list->transitionSpeed : kSpeed; },
                             [list](float v) {
                               if (list) list->transitionSpeed = v;
                             },
                             kSpeed, kSpeedRamp)
        .SetTarget(levelSelector)
        .OnComplete([list] {
          if (list) list->transitionSpeed = kSpeed;
        });
    levelSelector->startingScreen = std::max(0, level - 1);
  }
  ShowControls(false);
}

void MenuLevelSelectHelperScript::OnEnable() { StartCoroutine(DelayedOpen()); }

platform::engine::Coroutine MenuLevelSelectHelperScript::DelayedOpen() {
  co_await platform::engine::WaitForSeconds(0.1);
  const int level = OpeningLevel();
  if (GAMEDATA::instance) GAMEDATA::instance->SetCurrentSelectedLevel(level);
  if (levelSelector) levelSelector->GoToScreen(level - 1);
}

void MenuLevelSelectHelperScript::ShowControls(bool on) {
  for (GameObject* g : ToHideOnLevelSelection) Show(g, on);
}

void MenuLevelSelectHelperScript::LevelSelectBegin() {
  GamesScreens().SetSkipToPrepare(true);
  if (GAMEDATA::instance) GAMEDATA::instance->SetCurrentSelectedLevel(-1);
  if (LevelTitleText) LevelTitleText->SetText("");
  if (platform::ui::RectTransform* page = lastSelected.Get(); page && page->gameObject()->ChildCount() > 0) {
    GameObject* picture = page->gameObject()->GetChild(0);
    platform::ui::Tweens::KillTarget(picture);
    auto* t = platform::ui::Transform::Of(picture);
    platform::engine::ObjectRef<platform::ui::Transform> ref(t);
    platform::ui::Tweens::To([ref] { return ref ? ref->LocalScale().x : 1.0f; },
                             [ref](float s) {
                               if (ref) ref->SetLocalScale({s, s, 1});
                             },
                             1.0f, 1.0f)
        .SetTarget(picture);
  }
  ShowControls(false);
}

void MenuLevelSelectHelperScript::LevelSelectEnd(int /*levelIndex*/) {
  const int p = levelSelector ? levelSelector->CurrentPage() : 0;
  if (LevelTitleText) LevelTitleText->SetText(GamesShell().GetLocalization("_LevelUp_Level") + " " + std::to_string(p + 1));
  if (GAMEDATA::instance) GAMEDATA::instance->SetCurrentSelectedLevel(p);
  GamesScreens().SetSkipToPrepare(true);
  const int pages = levelSelector ? levelSelector->ScreenCount() : 0;
  const bool seasonalLast = GamesShell().IsChristmasActive() && p == pages - 1;
  if (p >= ProfileLevel() && !seasonalLast) return;  // locked: the start controls stay hidden
  ShowControls(true);
  GamesScreens().SetSkipToPrepare(false);
  platform::ui::RectTransform* content = levelSelector ? levelSelector->Content() : nullptr;
  if (!content || p >= content->gameObject()->ChildCount()) return;
  GameObject* page = content->gameObject()->GetChild(p);
  lastSelected = platform::engine::ObjectRef<platform::ui::RectTransform>(platform::ui::RectTransform::Of(page));
  if (page->ChildCount() == 0) return;
  GameObject* picture = page->GetChild(0);
  platform::ui::Tweens::KillTarget(picture);
  platform::engine::ObjectRef<platform::ui::Transform> ref(platform::ui::Transform::Of(picture));
  platform::ui::Tweens::To([ref] { return ref ? ref->LocalScale().x : 1.0f; },
                           [ref](float s) {
                             if (ref) ref->SetLocalScale({s, s, 1});
                           },
                           kPulseScale, 1.0f)
      .SetLoops(-1, platform::ui::LoopType::Yoyo)
      .SetTarget(picture);
}

// ---- StatsManagerScript ----------------------------------------------------------------

void StatsManagerScript::Start() { FindBarLabels(); }

void StatsManagerScript::FindBarLabels() {
  const std::array<platform::ui::Image*, 5> bars{UpBar, LeftBar, RightBar, DownBar, HealthBar};
  for (std::size_t i = 0; i < bars.size(); ++i) {
    barLabels[i] = nullptr;
    GameObject* bar = bars[i] ? bars[i]->gameObject() : nullptr;
    GameObject* grand = bar && bar->Parent() ? bar->Parent()->Parent() : nullptr;
    if (grand) barLabels[i] = grand->GetComponentInChildren<platform::ui::TextLabel>(true);
  }
}

void StatsManagerScript::OpenStats(int scoreValue, float totalValue, float upValue, float downValue,
                                   float leftValue, float rightValue) {
  ++openStatsCalls;
  if (StatsPanel) Show(StatsPanel, true);
  auto& shell = GamesShell();
  if (statsPageTitleRich) statsPageTitleRich->SetText(shell.GetLocalization("_STAT"));
  if (scoreTitleRich) scoreTitleRich->SetText(shell.GetCommonLocalization("_HIGHSCORE"));
  if (gamesPlayedTitleRich) gamesPlayedTitleRich->SetText(shell.GetCommonLocalization("_GAMESPLAYED"));
  HealthValue = totalValue;
  UpValue = upValue;
  DownValue = downValue;
  LeftValue = leftValue;
  RightValue = rightValue;
  if (!barLabels[0]) FindBarLabels();
  const std::array<std::string, 5> captions{
      shell.GetCommonLocalization("_BrushingSide_InnerTop"), shell.GetCommonLocalization("_BrushingSide_OuterLeft"),
      shell.GetCommonLocalization("_BrushingSide_OuterRight"), shell.GetCommonLocalization("_BrushingSide_InnerBottom"),
      shell.GetLocalization("_OP")};
  for (std::size_t i = 0; i < barLabels.size(); ++i)
    if (barLabels[i]) barLabels[i]->SetText(captions[i]);
  const BrusherProfile* profile = ActiveProfile();
  TotalScoreString = std::to_string(scoreValue);
  gamesPlayedCount = std::to_string(profile ? profile->Games : 0);
  if (TotalScoreTextRich) TotalScoreTextRich->SetText(TotalScoreString);
  if (LastScoreTextRich) LastScoreTextRich->SetText(gamesPlayedCount);
  auto fill = [](platform::ui::Image* bar, float v) {
    if (bar) bar->SetFillAmount(std::clamp(v, 0.0f, 1.0f));
  };
  fill(HealthBar, totalValue);
  fill(UpBar, upValue);
  fill(LeftBar, leftValue);
  fill(RightBar, rightValue);
  fill(DownBar, downValue);
}

// ---- RewardsManagerScript --------------------------------------------------------------

void RewardsManagerScript::ReStartRewards() {
  ++restartCalls;
  if (rewardsTitleRich) rewardsTitleRich->SetText(GamesShell().GetLocalization("_REWARD"));
  GetProfile();
  UpdateLevelText();
  UpdateRewardImages();
  InitializeUnlockAnim();
  UpdateUnlockAnim();
  // Name labels, in the table's order of pictures.
  auto& shell = GamesShell();
  for (std::size_t i = 0; i < kNameLabelOrder.size(); ++i) {
    platform::ui::Image* picture = RewardImage[static_cast<std::size_t>(kNameLabelOrder[i])];
    GameObject* parent = picture ? picture->gameObject()->Parent() : nullptr;
    rewardNameLabel[i] = parent ? parent->GetComponentInChildren<platform::ui::TextLabel>(true) : nullptr;
    if (!rewardNameLabel[i]) continue;
    rewardNameLabel[i]->SetText(shell.GetLocalization("_RW" + std::to_string(i + 1) + "NAME"));
    if (shell.deviceAspect() == gseam::AspectType::SUPERWIDE) {
      rewardNameLabel[i]->fontSize = 25;
      rewardNameLabel[i]->enableAutoSizing = false;
    }
  }
  if (Profile) Profile->CalculateRewardPercent();
}

void RewardsManagerScript::GetProfile() { Profile = ActiveProfile(); }

void RewardsManagerScript::UpdateLevelText() {
  if (levelValueTextRich && Profile)
    levelValueTextRich->SetText(GamesShell().GetLocalization("_LevelUp_Level") + " " + std::to_string(Profile->level));
}

void RewardsManagerScript::SetSprite(platform::ui::Image* rewardImage, bool reward, const Sprites& sprites) {
  if (rewardImage) rewardImage->SetSprite(sprites[reward ? 1 : 0]);
}

void RewardsManagerScript::UpdateRewardImages() {
  for (std::size_t i = 0; i < RewardImage.size(); ++i)
    SetSprite(RewardImage[i], Profile && Profile->reward[i], RewardSprite[i]);
}

void RewardsManagerScript::InitializeUnlockAnim() {
  if (!UIAnimInitialize) return;
  // The breathing animations sit on the pictures' objects (set by the scene when missing).
  for (std::size_t i = 0; i < RewardImage.size(); ++i)
    if (!UIAnim[i] && RewardImage[i] && RewardImage[i]->gameObject()->Parent())
      UIAnim[i] = GamesShell().AddButtonAnim(*RewardImage[i]->gameObject()->Parent());
  UIAnimInitialize = false;
}

void RewardsManagerScript::UpdateUnlockAnim() {
  const auto fresh = GAMEDATA::instance ? GAMEDATA::instance->GetNewUnlocksValue()
                                        : std::array<bool, BrusherProfile::kRewardCount>{};
  for (std::size_t i = 0; i < UIAnim.size(); ++i) {
    if (platform::engine::Behaviour* anim = UIAnim[i]) {
      anim->SetEnabled(false);
      if (auto* t = platform::ui::Transform::Of(anim->gameObject())) t->SetLocalScale({1, 1, 1});
      if (fresh[i]) anim->SetEnabled(true);
    }
    if (fresh[i]) Show(shineObject[i], true);
  }
}

// ---- RewardTipManager ------------------------------------------------------------------

void RewardTipManager::Awake() { Show(RewardTipObject, false); }

void RewardTipManager::ShowTip(int index) {
  if (index < 0 || index >= 9) return;
  auto& shell = GamesShell();
  shell.PlayButtonSound(0);
  Show(RewardTipObject, true);
  const std::string n = std::to_string(kKeyNumber[static_cast<std::size_t>(index)]);
  if (TitleText) TitleText->SetText(shell.GetLocalization("_RW" + n + "NAME"));
  if (RewardText) RewardText->SetText(shell.GetLocalization("_RW" + n));
  float progress = 0;
  std::string text;
  if (GAMESYSTEM* system = GAMESYSTEM::GAMESYS) {
    if (index < static_cast<int>(system->rewardPercent.size())) progress = system->rewardPercent[index];
    if (index < static_cast<int>(system->rewardPercentText.size())) text = system->rewardPercentText[index];
  }
  if (index >= 3 && index <= 7) {
    const BrusherProfile* profile = ActiveProfile();
    const int threshold =
        profile ? (index == 3 ? profile->CompositeBrushTimeThresholdLv() : profile->OccurenceThresholdLv()) : 0;
    if (profile && profile->reward[static_cast<std::size_t>(index)]) {
      // A held reward reads the level table's figure, full.
      progress = 1;
      text = std::to_string(threshold) + "/" + std::to_string(threshold);
    } else if (text.empty()) {
      text = "0/" + std::to_string(threshold);
    }
  }
  if (PopupBar) PopupBar->SetFillAmount(progress);
  if (BarText) BarText->SetText(text);
}

void RewardTipManager::ActionReturnButton() {
  ++returnCalls;
  GamesShell().PlayButtonSound(1);
  Show(RewardTipObject, false);
}

RewardSprites* RewardSprites::instance = nullptr;
RewardSprites::~RewardSprites() {
  if (instance == this) instance = nullptr;
}

}  // namespace app
