#include "app/games/level_collaborators.h"

#include <cstdio>
#include <utility>

#include "app/games/game_data.h"
#include "app/games/level_actors.h"
#include "app/games/player_script.h"
#include "app/games/rewards.h"
#include "app/games/score_page.h"
#include "platform/engine/coroutine.h"

namespace app {

using platform::engine::GameObject;

namespace {

// %g drops trailing zeros and keeps six significant digits, so 30.0f is written as 30 and 12.5f as
// 12.5.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

std::string Flag(bool b) { return b ? "true" : "false"; }

// The parts the level uses unless a caller puts others in: the real classes.
LevelSceneParts DefaultParts() {
  LevelSceneParts parts;
  parts.addEnemyManager = &AddEnemyManager;
  parts.addPlayer = &AddPlayer;
  parts.addScorePage = [](GameObject& g) -> ScoreStarSystemSeam* { return BuildScorePage(g); };
  parts.makeRewards = []() -> std::unique_ptr<RewardsSeam> { return std::make_unique<Rewards>(); };
  // The store is looked up when the post is made, not when the table is filled; without a store
  // the post does nothing.
  parts.sendScore = [] {
    if (GAMEDATA::instance) GAMEDATA::instance->SendScore();
  };
  parts.addActors.emplace_back(&AddLevelWorldActors);
  return parts;
}

// The player's end animation as the stand-in plays it: one frame, then the message.
platform::engine::Coroutine SendAfterAFrame(platform::engine::ObjectRef<GameObject> receiver,
                                            std::string method) {
  // Both parameters are taken by value, so the suspended coroutine keeps its own copies after
  // GameEnd and its reference arguments are gone.
  co_await platform::engine::NextFrame();
  platform::engine::SendMessage(receiver, method);
}

}  // namespace

LevelSceneParts& LevelParts() {
  // The table lives for the whole process, so a replaced slot stays replaced in later levels until
  // a reset. addActors is not refilled below, because an empty list is a valid choice that
  // UseLevelStandIns makes.
  static LevelSceneParts parts = DefaultParts();
  // A slot emptied by a caller is served by its default again.
  if (!parts.addEnemyManager || !parts.addPlayer || !parts.addScorePage || !parts.makeRewards ||
      !parts.sendScore) {
    // A second set of defaults is built only when a slot is empty, and its functions can be moved
    // out because it is dropped right after.
    LevelSceneParts defaults = DefaultParts();
    if (!parts.addEnemyManager) parts.addEnemyManager = std::move(defaults.addEnemyManager);
    if (!parts.addPlayer) parts.addPlayer = std::move(defaults.addPlayer);
    if (!parts.addScorePage) parts.addScorePage = std::move(defaults.addScorePage);
    if (!parts.makeRewards) parts.makeRewards = std::move(defaults.makeRewards);
    if (!parts.sendScore) parts.sendScore = std::move(defaults.sendScore);
  }
  return parts;
}

void ResetLevelParts() {
  LevelParts() = DefaultParts();
  LevelStandInJournal().clear();
}

void UseLevelStandIns() {
  LevelSceneParts& parts = LevelParts();
  // Starting from the defaults undoes earlier replacements and leaves sendScore as the real post;
  // the other slots are then overwritten.
  parts = DefaultParts();
  parts.addEnemyManager = [](GameObject& g) -> EnemyManagerSeam* { return g.AddComponent<EnemyManagerStandIn>(); };
  parts.addPlayer = [](GameObject& g) -> GOPlayerSeam* { return g.AddComponent<GOPlayerStandIn>(); };
  parts.addScorePage = [](GameObject& g) -> ScoreStarSystemSeam* {
    return g.AddComponent<ScoreStarSystemStandIn>();
  };
  parts.makeRewards = []() -> std::unique_ptr<RewardsSeam> { return std::make_unique<RewardsStandIn>(); };
  parts.addActors.clear();
  LevelStandInJournal().clear();
}

std::vector<std::string>& LevelStandInJournal() {
  static std::vector<std::string> journal;
  return journal;
}

void RewardsSeam::GetInput(int timeLeftVal, int timeRightVal, int timeBottomVal, int timeTopVal,
                           int totalGoodBrushTimeVal, int goodBrushDayVal, int twiceBrushedDaysVal,
                           int totalEnemiesKilledVal, Date lastBrushDayVal, Date lastGoodBrushDayVal,
                           Date lastBrushedTwiceDayVal, Date firstBrushTodayVal, bool checkBrushedTwiceVal,
                           int levelVal, const BrusherProfile::Calendar& brushMontVal,
                           const BrusherProfile::Rewards& rewardVal) {
  // The rules work on these copies, so the profile is untouched until the caller copies the
  // results back after CheckRewards.
  timeLeft = timeLeftVal;
  timeRight = timeRightVal;
  timeBottom = timeBottomVal;
  timeTop = timeTopVal;
  totalGoodBrushTime = totalGoodBrushTimeVal;
  goodBrushDay = goodBrushDayVal;
  twiceBrushedDays = twiceBrushedDaysVal;
  totalEnemiesKilled = totalEnemiesKilledVal;
  lastBrushDay = lastBrushDayVal;
  lastGoodBrushDay = lastGoodBrushDayVal;
  lastBrushedTwiceDay = lastBrushedTwiceDayVal;
  firstBrushToday = firstBrushTodayVal;
  checkBrushedTwice = checkBrushedTwiceVal;
  level = levelVal;
  brushMonth = brushMontVal;
  reward = rewardVal;
}

void EnemyManagerStandIn::Initialize() {
  ++initializeCalls;
  LevelStandInJournal().push_back("EnemyManager.Initialize(" + std::to_string(MaxEnemies) + ")");
}

void GOPlayerStandIn::GameEnd(bool victory, GameObject* receiverObj, const std::string& funcName) {
  ++gameEndCalls;
  LevelStandInJournal().push_back("Player.GameEnd(" + Flag(victory) + ", " + funcName + ")");
  // On an inactive object the call is still counted and journalled, but no message is sent to the
  // receiver.
  if (gameObject()->ActiveInHierarchy())
    StartCoroutine(SendAfterAFrame(platform::engine::ObjectRef<GameObject>(receiverObj), funcName));
}

void GOPlayerStandIn::StartHurt() {
  ++hurtCalls;
  LevelStandInJournal().push_back("Player.StartHurt()");
}

void ScoreStarSystemStandIn::InputGameData(const std::vector<float>& secondsBrushed, int numberOfAchievements,
                                           int totalPossibleAchievements, int level, int totalPoints,
                                           bool ignoreRelativifyingPoints, bool usePreExistingScore,
                                           bool PlayerLevelPosistion) {
  // The maximum is stored with the arguments because the level rescales it just before this call,
  // and a later change would hide the value used here.
  calls.push_back({secondsBrushed, numberOfAchievements, totalPossibleAchievements, level, totalPoints,
                   maximumPossibleScore, ignoreRelativifyingPoints, usePreExistingScore,
                   PlayerLevelPosistion});
  newStarSystemScoreReadOnly = 0;
  std::string times;
  // The separator goes in front of each entry but the first, so 30 and 12.5 become "30 12.5".
  for (float t : secondsBrushed) times += (times.empty() ? "" : " ") + Num(t);
  LevelStandInJournal().push_back(
      "ScorePage.InputGameData([" + times + "], " + std::to_string(numberOfAchievements) + "/" +
      std::to_string(totalPossibleAchievements) + ", level " + std::to_string(level) + ", points " +
      std::to_string(totalPoints) + ", max " + std::to_string(maximumPossibleScore) + ")");
}

void RewardsStandIn::CheckRewards() {
  LevelStandInJournal().push_back("Rewards.CheckRewards()");
  // The journal line comes first, so lines added by the rule follow it. Without a rule the fields
  // stay as GetInput stored them.
  if (rule) rule(*this);
}

}  // namespace app
