#pragma once
// The score page of the level ("GameOverObject"), shown after a game of more than 30 s.
// ScoreStarSystem turns the game's good-brushing seconds (and, when the points share is
// set, the enemies defeated) into the score; TimeUpCounter animates the page: the four side
// bars fill, the score counts up, up to three stars light, the level bar fills with the
// rewards held, and at the end of the level bar the page counts a game of good coverage and
// may ask for an app rating. ScoreSprites holds three pictures for the page.
//
// BuildScorePage puts the page's parts (bars, counting score, stars, level bar, star burst,
// the end animation and the page's own animation clip) under the page object and adds the
// scripts; the level scene's score-page slot (LevelParts().addScorePage) calls it. The clip
// calls, in this order, ActivateScoreEffectAnimation, StartAchievFillupEffect, PlayStarPS
// and PlayEndAnimation.
//
// The page counts in the engine's frame time (the level's own clock stands still once the
// game is over). Main thread only.

#include <array>
#include <vector>

#include "app/games/level_collaborators.h"
#include "platform/ui/animator.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace platform::ui {
class ParticleSystem;
}

namespace app {

class TimeUpCounter : public platform::engine::Behaviour {
 public:
  static constexpr float kMinimumEffectDuration = 0.7f;
  // Good seconds on every side that make a game of good coverage.
  static constexpr float kGoodCoverageSeconds = 20.0f;
  // Good-coverage games after which the rating is asked for.
  static constexpr int kRatingCoverageCount = 2;

  // From ScoreStarSystem::InputGameData.
  int score = 0;
  int totalPossibleScore = 0;
  int numOfAchiev = 0;
  int totalPossibleAchiev = 0;
  int playerLevel = 0;
  std::vector<float> percentFilled;  // good seconds up, down, left, right
  bool PlayerLevelPosistion = false;

  // Set by the page's builder.
  platform::ui::TextLabel* displayScore = nullptr;
  platform::ui::TextLabel* displayLevel = nullptr;
  std::vector<platform::ui::Image*> orderedScoreFillers;  // in the order of percentFilled
  std::vector<platform::ui::Image*> stars;                // the three stars, shown as they light
  platform::ui::ParticleSystem* starsPS = nullptr;
  platform::ui::Animator* animEnd = nullptr;
  platform::ui::Image* achievFillup = nullptr;
  platform::ui::Animator* anim = nullptr;  // the page's own

  float displayEffectsDuration = 2.0f;
  int numberOfSteps = 51;
  float achieveEffectDuration = 1.3f;
  static constexpr std::array<float, 3> starsFillupSetPoints{0.2f, 0.5f, 0.8f};

  // Animation state.
  int displayScoreCounter = 0;
  float displayScoreUpdateRate = 0;
  int displayScoreIncrementSteps = 0;
  float timer = 0;
  float timerCounter = 0;
  bool playingEffect = false;
  bool playAchievFillupEffect = false;
  float achievCounter = 0;
  int starsFillupValue = 0;  // stars lit

  // Prepares the animation for the score given.
  void CustomStart();
  // Keyframe operations of the page's clip.
  void ActivateScoreEffectAnimation();
  void StartAchievFillupEffect();
  void PlayStarPS();
  void PlayEndAnimation();

  // The end of the level bar has run (it runs once per page).
  bool LevelBarEnded() const { return levelBarEnded_; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  void StepCounting(float dt);
  void StepLevelBar(float dt);
  void EndLevelBar();
  void ShowScore(int value);
  void FillSides(float elapsed);

  bool counted_ = false;  // the counting has begun at least once
  bool levelBarEnded_ = false;
};

class ScoreStarSystem : public ScoreStarSystemSeam {
 public:
  static constexpr float pointSystemPercent = 0.7f;

  TimeUpCounter* timeUpCounterScript = nullptr;
  // The points that earn the full points share; 0 switches the points share off.
  int maximumPointSystemValues = 0;

  void InputGameData(const std::vector<float>& secondsBrushed, int numberOfAchievements,
                     int totalPossibleAchievements, int level, int totalPoints, bool ignoreRelativifyingPoints,
                     bool usePreExistingScore, bool PlayerLevelPosistion) override;
  // The score of the good seconds (each side held within 0 and the side time) and points,
  // in single precision, its last digit cut, at most maximumPossibleScore; also kept in
  // newStarSystemScoreReadOnly.
  int CalculateScore(const std::vector<float>& secondsBrushed, int totalPoints, bool ignoreRelativifyingPoints);
  // The points as the score; maximumPossibleScore becomes the larger of the points and
  // maximumPointSystemValues.
  int CalculateScore(int totalPoints);
};

// Three pictures for the page, set in the scene; nothing reads them.
class ScoreSprites : public platform::engine::Behaviour {
 public:
  ~ScoreSprites() override;
  static ScoreSprites* instance;
  platform::ui::SpritePtr LevelUnlock;
  platform::ui::SpritePtr RewardUnlock;
  platform::ui::SpritePtr RewardsUnlock;

 protected:
  void Awake() override;
};

// The page's animation controllers ("ScorePage" with the four keyframes, "ScorePageEnd"
// with "Intro", "End" and "LeveledUp"); registered once.
void RegisterScorePageControllers();
// Builds the page's parts under `page` and adds ScoreStarSystem, TimeUpCounter and
// ScoreSprites to it.
ScoreStarSystem* BuildScorePage(platform::engine::GameObject& page);

}  // namespace app
