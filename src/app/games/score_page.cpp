/*
 * Computes the score of a finished game and plays it on the score page. ScoreStarSystem works out
 * the score, fills the TimeUpCounter's fields, switches it on and calls CustomStart, which must
 * come before the effects because it sets their lengths and clears the last run. The page's
 * animator events then start the counting, the level bar, the star burst and the end animation,
 * and Update advances the first two frame by frame. When the level bar ends, the level-up state is
 * chosen and a request to rate the app may follow. BuildScorePage creates the objects and wires
 * them together.
 */
#include "app/games/score_page.h"

#include <algorithm>
#include <cmath>

#include "app/games/chronos.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "platform/engine/engine.h"
#include "platform/ui/transform.h"
#include "app/games/games_ui_seam.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/world2d.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::AnimatorController;
using UiColor = platform::ui::Color;
using platform::ui::Image;
using platform::ui::TextLabel;

namespace {

// Each name is used both to register a controller and to attach it to an animator, so the two uses
// have to stay the same.
constexpr const char* kPageController = "ScorePage";
constexpr const char* kEndController = "ScorePageEnd";

// The nearest integer, halves to the even one.
int RoundHalfEven(float x) { return static_cast<int>(std::nearbyint(x)); }

// The anchors are set to the parent's centre first, so that the position counts from there.
void Place(platform::engine::Component* c, platform::ui::Vector2 position) {
  platform::ui::RectTransform* rt = platform::ui::RectTransform::Of(c);
  rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
  rt->anchoredPosition = position;
}

// A bar: a dim background with a filled image over it, filling from the left.
Image* Bar(GameObject* page, const std::string& name, platform::ui::Vector2 position, UiColor fill) {
  Image* back = platform::ui::CreateImage(name, page, {640, 28});
  back->color = UiColor{1, 1, 1, 0.25f};
  Place(back, position);
  Image* bar = platform::ui::CreateImage("Fill", back->gameObject(), {640, 28});
  bar->color = fill;
  bar->type = Image::Type::Filled;
  bar->fillMethod = Image::FillMethod::Horizontal;
  bar->fillOrigin = Image::OriginLeft;
  bar->SetFillAmount(0);
  return bar;
}

}  // namespace

// ---- TimeUpCounter ----

void TimeUpCounter::Awake() {
  // These names are the ones the "ScorePage" controller's events send; a name changed on one side
  // only would leave that effect unstarted.
  RegisterMessage("ActivateScoreEffectAnimation", [this](const platform::engine::Value&) {
    ActivateScoreEffectAnimation();
  });
  RegisterMessage("StartAchievFillupEffect", [this](const platform::engine::Value&) { StartAchievFillupEffect(); });
  RegisterMessage("PlayStarPS", [this](const platform::engine::Value&) { PlayStarPS(); });
  RegisterMessage("PlayEndAnimation", [this](const platform::engine::Value&) { PlayEndAnimation(); });
}

void TimeUpCounter::CustomStart() {
  anim = gameObject()->GetComponent<platform::ui::Animator>();
  // The end object is built switched off, so it has to be on before its animator can be driven.
  if (animEnd) animEnd->gameObject()->SetActive(true);
  starsFillupValue = 0;
  if (anim) anim->SetInteger("PopCounter", 0);
  for (Image* star : stars)
    if (star) star->gameObject()->SetActive(false);
  // Shorter effects for lower scores, but never below 0.7 s.
  const float former = displayEffectsDuration;
  // Scales the length by the share of the score reached: 2 s with 60 of 100 becomes 1.2 s, while
  // 20 of 100 would be 0.4 s and is raised to the minimum. Without a possible score the full
  // length stays.
  const float share = totalPossibleScore > 0 ? static_cast<float>(score) / static_cast<float>(totalPossibleScore) : 1.0f;
  // The lower bound is the smaller of the minimum and the former length because std::clamp needs
  // its bounds in order, which a former length below the minimum would break.
  displayEffectsDuration = std::clamp(former * share, std::min(kMinimumEffectDuration, former), former);
  achieveEffectDuration = std::max(displayEffectsDuration, kMinimumEffectDuration);
  // No more steps than points, so every step can add at least 1: a score of 30 with 50 steps uses
  // 30. A negative score gives 0 steps.
  if (score < numberOfSteps) numberOfSteps = std::max(score, 0);
  // Holds the stars back until the counting has really begun; otherwise the counter left from the
  // last run could light them.
  counted_ = false;
  levelBarEnded_ = false;
}

void TimeUpCounter::ActivateScoreEffectAnimation() {
  // A score of 0 and 0 steps count as 1 so that the rate and increment stay finite.
  const int steps = numberOfSteps > 0 ? numberOfSteps : 1;
  const int value = score > 0 ? score : 1;
  // For example 2 s and 50 steps give a step every 0.04 s, and a score of 640 rises by 12 each
  // time. As the division drops the remainder, 50 steps reach only 600, and StepCounting goes on
  // until the score is passed.
  displayScoreUpdateRate = displayEffectsDuration / static_cast<float>(steps);
  if (value / steps > 0) displayScoreIncrementSteps = value / steps;
  displayScoreCounter = 0;
  ShowScore(0);
  timer = 0;
  timerCounter = displayScoreUpdateRate;
  playingEffect = true;
  counted_ = true;
  FillSides(0);
  if (achievFillup) achievFillup->SetFillAmount(0);
  achievCounter = 0;
  playAchievFillupEffect = !levelBarEnded_;
}

void TimeUpCounter::StartAchievFillupEffect() {
  // ActivateScoreEffectAnimation has already started this bar, so a call shortly afterwards merely
  // begins it again from 0. Once the bar has ended, a late call must not run EndLevelBar's path
  // anew.
  if (levelBarEnded_) return;
  achievCounter = 0;
  playAchievFillupEffect = true;
}

void TimeUpCounter::PlayStarPS() {
  if (starsPS) starsPS->Play();
}

void TimeUpCounter::PlayEndAnimation() {
  if (animEnd) animEnd->SetTrigger("Intro");
}

void TimeUpCounter::Update() {
  const float dt = platform::engine::Time::DeltaTime();
  StepCounting(dt);
  StepLevelBar(dt);
}

void TimeUpCounter::ShowScore(int value) {
  if (displayScore) displayScore->SetText(std::to_string(value));
}

void TimeUpCounter::FillSides(float elapsed) {
  const float sidesTime = Chronos::sidesTime();
  // An effect without length shows the bars at their final values at once.
  const float progress = displayEffectsDuration > 0 ? elapsed / displayEffectsDuration : 1.0f;
  const std::size_t n = std::min(orderedScoreFillers.size(), percentFilled.size());
  for (std::size_t i = 0; i < orderedScoreFillers.size(); ++i) {
    if (!orderedScoreFillers[i]) continue;
    // percentFilled holds seconds, not percentages, and becomes a share here: 15 s of a side time
    // of 30 s, halfway through the effect, fills 0.25. Fillers without a matching entry, or a side
    // time of 0, give an empty bar.
    const float value = i < n && sidesTime > 0 ? percentFilled[i] / sidesTime * progress : 0.0f;
    orderedScoreFillers[i]->SetFillAmount(value);
  }
}

void TimeUpCounter::StepCounting(float dt) {
  if (playingEffect) {
    const float before = timer;
    timer += dt;
    // The bars follow the timer up to the effect's length, ending exactly full.
    if (before < displayEffectsDuration) FillSides(std::min(timer, displayEffectsDuration));
    // Catches up on every step that fell due, so the count keeps its pace at a low frame rate: at
    // 0.04 s per step, a first frame of 0.1 s makes two steps.
    while (playingEffect && timer > timerCounter) {
      timerCounter += displayScoreUpdateRate;
      displayScoreCounter += displayScoreIncrementSteps;
      if (displayScoreCounter < score) {
        ShowScore(displayScoreCounter);
      } else {
        // The last step can overshoot, as with 648 for a score of 640, so the score itself is
        // written.
        ShowScore(score);
        playingEffect = false;
      }
    }
  }
  // At most one star per frame; one still due when the counting ends lights on the next
  // frames.
  if (!counted_ || starsFillupValue >= 3 || totalPossibleScore <= 0) return;
  // starsFillupValue is both the number of stars lit and the index of the next limit, so the set
  // points have to rise. The share must exceed a limit, not just equal it. A star without a
  // picture still counts, which keeps PopCounter in step.
  const float reached = static_cast<float>(displayScoreCounter) / static_cast<float>(totalPossibleScore);
  if (starsFillupSetPoints[static_cast<std::size_t>(starsFillupValue)] < reached) {
    if (starsFillupValue < static_cast<int>(stars.size()) && stars[static_cast<std::size_t>(starsFillupValue)])
      stars[static_cast<std::size_t>(starsFillupValue)]->gameObject()->SetActive(true);
    ++starsFillupValue;
    if (anim) anim->SetInteger("PopCounter", starsFillupValue);
  }
}

void TimeUpCounter::StepLevelBar(float dt) {
  if (!playAchievFillupEffect) return;
  // Cleared while the bar runs so that a level-up from an earlier game can't show; EndLevelBar
  // sets the real value.
  if (animEnd) animEnd->SetBool("LeveledUp", false);
  achievCounter += dt;
  const float share =
      totalPossibleAchiev > 0 ? static_cast<float>(numOfAchiev) / static_cast<float>(totalPossibleAchiev) : 0.0f;
  if (achievCounter <= achieveEffectDuration) {
    // Grows evenly to the share: with 6 of 9 rewards the bar stands at one third after half the
    // time and at two thirds at the end.
    if (achievFillup) achievFillup->SetFillAmount(achievCounter * share / achieveEffectDuration);
    return;
  }
  playAchievFillupEffect = false;
  // The bar ends at its share, whatever the length of the last frame.
  if (achievFillup) achievFillup->SetFillAmount(share);
  EndLevelBar();
}

void TimeUpCounter::EndLevelBar() {
  // Lets the ending run once per CustomStart, so that one game can't raise the coverage count or
  // ask for a rating twice.
  if (levelBarEnded_) return;
  levelBarEnded_ = true;
  const bool allRewards = numOfAchiev == totalPossibleAchiev;
  if (allRewards) {
    if (displayLevel) displayLevel->SetText(std::to_string(playerLevel));
    // Matters when both counts are 0: they are equal, so all rewards count as held, yet the share
    // computed for the bar was 0.
    if (achievFillup) achievFillup->SetFillAmount(1);
  }
  if (playerLevel != 0 && animEnd) {
    // The flag has to be set before the trigger, because the end controller looks at both when it
    // chooses between LevelUp and Done. A player level of 0 plays neither.
    animEnd->SetBool("LeveledUp", allRewards);
    animEnd->SetTrigger("End");
  }
  GamesShellSeam& shell = GamesShell();
  // With a recommendation open the game neither adds to the coverage count nor brings up the
  // rating request.
  if (shell.RecommendationActive()) return;

  bool goodCoverage = true;
  // One side below the limit is enough to fail.
  for (float seconds : percentFilled) goodCoverage = goodCoverage && seconds >= kGoodCoverageSeconds;
  GamesAccountSeam& account = GamesAccounts();
  int coverageCount = 0;
  // Without an account object there is no counter to grow.
  if (goodCoverage && account.HasAccount()) {
    coverageCount = account.goodCoverageCount() + 1;
    account.SetGoodCoverageCount(coverageCount);
  }
  const gseam::AppType app = shell.currentApp();
  const bool rewardEdition =
      app == gseam::AppType::HARBOR || app == gseam::AppType::MOSAIC || app == gseam::AppType::CAROUSEL;
  // Two ways lead to the request: all rewards held in one of the three editions above, or good
  // coverage that brings the count exactly to kRatingCoverageCount. Testing for equality keeps
  // later good games from asking again.
  if ((allRewards && rewardEdition) || (goodCoverage && coverageCount == kRatingCoverageCount))
    shell.ShowRateAppPopup();
}

// ---- ScoreStarSystem ----

void ScoreStarSystem::InputGameData(const std::vector<float>& secondsBrushed, int numberOfAchievements,
                                    int totalPossibleAchievements, int level, int totalPoints,
                                    bool ignoreRelativifyingPoints, bool usePreExistingScore,
                                    bool PlayerLevelPosistion) {
  int result = 0;
  if (usePreExistingScore) {
    // The maximum grows with the points if they exceed it, so the share of the score can't go
    // above 1.
    maximumPossibleScore = std::max(maximumPointSystemValues, totalPoints);
    result = totalPoints;
  } else {
    result = CalculateScore(secondsBrushed, totalPoints, ignoreRelativifyingPoints);
  }
  TimeUpCounter* counter = timeUpCounterScript;
  if (!counter) return;
  // CustomStart reads the score and its maximum to set the effect lengths, so these fields are
  // filled before it is called.
  counter->score = result;
  counter->totalPossibleScore = maximumPossibleScore;
  counter->percentFilled = secondsBrushed;
  counter->numOfAchiev = numberOfAchievements;
  counter->totalPossibleAchiev = totalPossibleAchievements;
  counter->playerLevel = level;
  counter->PlayerLevelPosistion = PlayerLevelPosistion;
  counter->gameObject()->SetActive(true);
  counter->CustomStart();
}

int ScoreStarSystem::CalculateScore(const std::vector<float>& secondsBrushed, int totalPoints,
                                    bool ignoreRelativifyingPoints) {
  const float sidesTime = Chronos::sidesTime();
  float s = 0;
  // Each side is capped at its own time, so brushing one side for longer can't make up for
  // another.
  for (float side : secondsBrushed) s += std::clamp(side, 0.0f, sidesTime);
  const float playTime = static_cast<float>(Chronos::playTime());
  const float m = static_cast<float>(maximumPossibleScore);
  int raw = 0;
  // Without a points maximum the score rests on brushing time alone, which also avoids dividing by
  // 0 below. With 90 s of a 120 s play time and a maximum of 1000 it is 750.
  if (maximumPointSystemValues == 0) {
    raw = RoundHalfEven(s / playTime * m);
  } else {
    const float multiplier = Chronos::relativityMultiplier();
    // Points are divided by the multiplier unless the caller asks for them as they are or the
    // multiplier isn't positive.
    const int points = ignoreRelativifyingPoints || multiplier <= 0
                           ? totalPoints
                           : RoundHalfEven(static_cast<float>(totalPoints) / multiplier);
    // Brushing and points share the maximum by pointSystemPercent. With 0.4 and a maximum of 1000,
    // 90 of 120 s give 450 of 600, and 50 of 100 points give 200 of 400, together 650.
    raw = RoundHalfEven(s / playTime * ((1.0f - pointSystemPercent) * m)) +
          RoundHalfEven(static_cast<float>(points) / static_cast<float>(maximumPointSystemValues) *
                        (pointSystemPercent * m));
  }
  // Rounds down to a multiple of ten, so 657 becomes 650, and caps the result, since the points
  // can exceed their own maximum.
  const int score = std::min(raw / 10 * 10, maximumPossibleScore);
  newStarSystemScoreReadOnly = score;
  return score;
}

int ScoreStarSystem::CalculateScore(int totalPoints) {
  maximumPossibleScore = std::max(maximumPointSystemValues, totalPoints);
  return totalPoints;
}

// ---- ScoreSprites ----

ScoreSprites* ScoreSprites::instance = nullptr;

ScoreSprites::~ScoreSprites() {
  // A newer instance may have taken the place in its Awake, and destroying an older one must not
  // clear it.
  if (instance == this) instance = nullptr;
}

void ScoreSprites::Awake() { instance = this; }

// ---- building the page ----

void RegisterScorePageControllers() {
  // The controllers are shared by name, so building another page finds them and registers nothing
  // twice.
  if (!AnimatorController::Find(kPageController)) {
    AnimatorController page(kPageController);
    page.AddInt("PopCounter");
    // Counting and bars first, the level bar right after, then the star burst and the end.
    page.AddState("Intro", 2.6f)
        .AddEvent("Intro", 0.05f, "ActivateScoreEffectAnimation")
        .AddEvent("Intro", 0.1f, "StartAchievFillupEffect")
        .AddEvent("Intro", 2.2f, "PlayStarPS")
        .AddEvent("Intro", 2.5f, "PlayEndAnimation");
    page.AddState("Idle", 1.0f, /*loop=*/true);
    // Idle has no events and no way back to Intro, so each effect is started once per run of the
    // controller.
    page.AddTransition("Intro", "Idle").ExitTime(1.0f);
    AnimatorController::Register(std::move(page));
  }
  if (!AnimatorController::Find(kEndController)) {
    AnimatorController end(kEndController);
    // TimeUpCounter sets these parameters by name, so the spelling has to match there.
    end.AddBool("LeveledUp").AddTrigger("End").AddTrigger("Intro");
    end.AddState("Hidden", 1.0f, /*loop=*/true);
    end.AddState("Intro", 0.5f);
    end.AddState("Shown", 1.0f, /*loop=*/true);
    end.AddState("LevelUp", 1.0f, /*loop=*/true);
    end.AddState("Done", 1.0f, /*loop=*/true);
    // The level-up line shows only in the level-up state.
    auto levelUpText = [](bool shown) {
      return [shown](GameObject& g, float) {
        if (platform::ui::Transform* t = platform::ui::Transform::Of(&g)->Find("LevelUpText"))
          t->gameObject()->SetActive(shown);
      };
    };
    end.SetSample("LevelUp", levelUpText(true));
    // Done switches the line off explicitly, so it can't stay visible from an earlier LevelUp.
    end.SetSample("Done", levelUpText(false));
    // "End" may come before "Intro": it waits until the page's end is shown.
    end.AddTransition("Hidden", "Intro").When("Intro");
    // The narrower condition stands before the plain "End" one, since both match when LeveledUp is
    // true.
    end.AddTransition("Shown", "LevelUp").When("End").When("LeveledUp");
    end.AddTransition("Shown", "Done").When("End");
    end.AddTransition("Intro", "Shown").ExitTime(1.0f);
    AnimatorController::Register(std::move(end));
  }
}

ScoreStarSystem* BuildScorePage(GameObject& page) {
  // The controllers must exist before the animators below ask for them by name.
  RegisterScorePageControllers();
  GameObject* root = &page;

  auto* counter = page.AddComponent<TimeUpCounter>();
  TextLabel* score = platform::ui::CreateText("Score", root, "0", {600, 120}, 96);
  score->alignment = platform::ui::TextAlignment::Center;
  score->color = UiColor::white();
  Place(score, {0, 450});
  counter->displayScore = score;

  for (int i = 0; i < 3; ++i) {
    Image* star = platform::ui::CreateImage("Star" + std::to_string(i + 1), root, {120, 120});
    star->color = gseam::HexToColor("FFD23F");
    // Places the stars at -180, 0 and 180, and pushes them in that order, so they light from left
    // to right.
    Place(star, {static_cast<float>(i - 1) * 180.0f, 730});
    star->gameObject()->SetActive(false);
    counter->stars.push_back(star);
  }

  // The side bars under their labels, in the order up, down, left, right.
  const UiColor sideColour = gseam::HexToColor("2EC4B6");
  // The bars are matched to the brushed seconds by position, so this order must be the one in
  // which the caller passes the sides.
  counter->orderedScoreFillers = {Bar(root, "UpBar", {0, 250}, sideColour), Bar(root, "DownBar", {0, 150}, sideColour),
                                  Bar(root, "LeftBar", {0, 50}, sideColour), Bar(root, "RightBar", {0, -50}, sideColour)};
  counter->achievFillup = Bar(root, "LevelBar", {0, -250}, gseam::HexToColor("F8758A"));
  TextLabel* levelText = platform::ui::CreateText("Level", root, {}, {300, 80}, 56);
  levelText->alignment = platform::ui::TextAlignment::Center;
  levelText->color = UiColor::white();
  Place(levelText, {0, -330});
  counter->displayLevel = levelText;

  GameObject* burst = platform::ui::CreateUIObject("StarsPS", root);
  auto* ps = burst->AddComponent<platform::ui::ParticleSystem>();
  // The burst waits for PlayStarPS instead of starting with the page.
  ps->playOnAwake = false;
  ps->loop = false;
  ps->duration = 1.0f;
  ps->startColor = gseam::HexToColor("FFD23F");
  counter->starsPS = ps;

  GameObject* end = platform::ui::CreateUIObject("EndAnimation", root);
  TextLabel* levelUp = platform::ui::CreateText("LevelUpText", end, "Level up!", {600, 80}, 56);
  levelUp->alignment = platform::ui::TextAlignment::Center;
  levelUp->color = UiColor::white();
  Place(levelUp, {0, -430});
  levelUp->gameObject()->SetActive(false);
  auto* endAnimator = end->AddComponent<platform::ui::Animator>();
  endAnimator->SetController(kEndController);
  // Stays off until CustomStart switches it on for a finished game.
  end->SetActive(false);
  counter->animEnd = endAnimator;

  auto* animator = page.AddComponent<platform::ui::Animator>();
  animator->SetController(kPageController);
  counter->anim = animator;

  page.AddComponent<ScoreSprites>();
  auto* system = page.AddComponent<ScoreStarSystem>();
  // Without this link InputGameData would work out the score but show nothing.
  system->timeUpCounterScript = counter;
  return system;
}

}  // namespace app
