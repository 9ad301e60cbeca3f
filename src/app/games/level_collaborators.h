#pragma once
// The level's collaborators as the level controller (LevelSceneScript) sees them: the enemy
// manager, the player actor, the score page and the reward rules, each behind a small base
// class, and the score post. The level takes them from the slots of LevelParts():
//  - components (enemy manager, player, score page) derive from their base and are added to
//    their object by their slot: the level scene's builder calls
//
//      LevelParts().addEnemyManager(*enemyManagerObject)   // -> EnemyManagerSeam*
//
//    (defaults: AddEnemyManager, level_actors.h; AddPlayer, player_script.h; BuildScorePage,
//    score_page.h);
//  - the reward rules: LevelParts().makeRewards returns a fresh object per finished game
//    (Rewards, rewards.h);
//  - the score post: LevelParts().sendScore (default: GAMEDATA::instance->SendScore()).
// Further actors of the level (camera, level geometry, lasers) add their components through
// LevelParts().addActors, which sees every object of the level.
//
// Each slot also has a stand-in here that writes down what it was asked, so that a test can
// play the level from its count-in to its end-of-game hand-off on its own
// (UseLevelStandIns).
//
// Everything here runs on the main thread.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/games/brusher_profile.h"
#include "platform/engine/object.h"
#include "platform/ui/text.h"

namespace app {

// EnemyManagerScript, on the level's "EnemyManager" object. The level sets MaxEnemies (the
// pool size, enemies for a 120 s game scaled by the target time) and then calls Initialize
// once, at its first frame, while the enemy manager's object is already active.
class EnemyManagerSeam : public platform::engine::Behaviour {
 public:
  int MaxEnemies = 0;
  // Builds the enemy pool of MaxEnemies and the attack pattern.
  virtual void Initialize() = 0;
};

// GOPlayerScript, on the level's "GOPlayer" object.
class GOPlayerSeam : public platform::engine::Behaviour {
 public:
  // Called once when play ends (victory true from the level). When the end animation has
  // finished, the player sends the message funcName to receiverObj ("TimeEndFinish" to the
  // level controller's object); until then the level's clock keeps running.
  virtual void GameEnd(bool victory, platform::engine::GameObject* receiverObj,
                       const std::string& funcName) = 0;
  // An enemy reached the player: the hurt animation.
  virtual void StartHurt() = 0;
};

// ScoreStarSystem, on the score page "GameOverObject". The level scales
// maximumPossibleScore by the profile's level, then calls InputGameData once; the score that
// the level records in the profile is newStarSystemScoreReadOnly right after that call.
class ScoreStarSystemSeam : public platform::engine::Behaviour {
 public:
  int maximumPossibleScore = 10000;
  int newStarSystemScoreReadOnly = 0;
  // Filled by the level from the shared text table.
  platform::ui::TextLabel* scorePageTitle = nullptr;
  platform::ui::TextLabel* upBarLabel = nullptr;
  platform::ui::TextLabel* downBarLabel = nullptr;
  platform::ui::TextLabel* leftBarLabel = nullptr;
  platform::ui::TextLabel* rightBarLabel = nullptr;
  platform::ui::TextLabel* rewardsBarLabel = nullptr;

  // secondsBrushed: good seconds up, down, left, right (each within 0 and the side time);
  // numberOfAchievements of totalPossibleAchievements (9) for the level bar; level the
  // profile's; totalPoints the enemies defeated in this game.
  virtual void InputGameData(const std::vector<float>& secondsBrushed, int numberOfAchievements,
                             int totalPossibleAchievements, int level, int totalPoints,
                             bool ignoreRelativifyingPoints, bool usePreExistingScore,
                             bool PlayerLevelPosistion) = 0;
};

// Rewards: the reward rules run on one finished game. GetInput stores its arguments in the
// fields below; CheckRewards applies the rules, changing the fields (the level copies
// goodBrushDay, twiceBrushedDays, the four dates, checkBrushedTwice, level, brushMonth and
// reward back into the profile).
class RewardsSeam {
 public:
  using Date = BrusherProfile::Date;

  virtual ~RewardsSeam() = default;

  int timeLeft = 0, timeRight = 0, timeBottom = 0, timeTop = 0;
  int totalGoodBrushTime = 0;
  int goodBrushDay = 0;
  int twiceBrushedDays = 0;
  int totalEnemiesKilled = 0;
  Date lastBrushDay;
  Date lastGoodBrushDay;
  Date lastBrushedTwiceDay;
  Date firstBrushToday;
  bool checkBrushedTwice = true;
  int level = 0;
  BrusherProfile::Calendar brushMonth{};
  BrusherProfile::Rewards reward{};

  void GetInput(int timeLeftVal, int timeRightVal, int timeBottomVal, int timeTopVal,
                int totalGoodBrushTimeVal, int goodBrushDayVal, int twiceBrushedDaysVal,
                int totalEnemiesKilledVal, Date lastBrushDayVal, Date lastGoodBrushDayVal,
                Date lastBrushedTwiceDayVal, Date firstBrushTodayVal, bool checkBrushedTwiceVal, int levelVal,
                const BrusherProfile::Calendar& brushMontVal, const BrusherProfile::Rewards& rewardVal);
  virtual void CheckRewards() = 0;
};

// The objects of "Level Scene", as the builder made them (the actors inactive until the
// level's first frame, the score page inactive until a game of more than 30 s ends).
struct LevelSceneObjects {
  platform::engine::GameObject* controller = nullptr;  // LevelSceneScript, GameOverManagerScript
  platform::engine::GameObject* canvas = nullptr;      // labels and buttons
  platform::engine::GameObject* ManagerTime = nullptr;
  platform::engine::GameObject* ManagerWorld = nullptr;
  platform::engine::GameObject* GOTimer = nullptr;
  platform::engine::GameObject* GOPlayer = nullptr;
  platform::engine::GameObject* LaserManager = nullptr;
  platform::engine::GameObject* EnemyManager = nullptr;
  platform::engine::GameObject* GOBackground = nullptr;
  platform::engine::GameObject* GameOverObject = nullptr;
};

struct LevelSceneParts {
  std::function<EnemyManagerSeam*(platform::engine::GameObject& enemyManager)> addEnemyManager;
  std::function<GOPlayerSeam*(platform::engine::GameObject& player)> addPlayer;
  std::function<ScoreStarSystemSeam*(platform::engine::GameObject& scorePage)> addScorePage;
  std::function<std::unique_ptr<RewardsSeam>()> makeRewards;
  // GAMEDATA.SendScore: posts the active profile's game record.
  std::function<void()> sendScore;
  // Further components of the level's actors, added in order after the three above.
  std::vector<std::function<void(const LevelSceneObjects&)>> addActors;
};

// The slots in use; each empty slot is served by its default.
LevelSceneParts& LevelParts();
// Back to the defaults (the real classes).
void ResetLevelParts();
// Every component and rule slot a stand-in (the score post stays the default) and no further
// actors (no level geometry, lasers or enemies' markers), for tests of the level on its own.
void UseLevelStandIns();

// ---- stand-ins ----

// Journal shared by the stand-ins (and open to tests): one line per call, in order, such as
// "EnemyManager.Initialize(20)", "Player.GameEnd(true, TimeEndFinish)", "Rewards.CheckRewards()",
// "ScorePage.InputGameData(...)", "SendScore()".
std::vector<std::string>& LevelStandInJournal();

// Initialize writes the pool size down.
class EnemyManagerStandIn : public EnemyManagerSeam {
 public:
  int initializeCalls = 0;
  void Initialize() override;
};

// GameEnd sends funcName to the receiver one frame later (an end animation of one frame).
class GOPlayerStandIn : public GOPlayerSeam {
 public:
  int gameEndCalls = 0;
  int hurtCalls = 0;
  void GameEnd(bool victory, platform::engine::GameObject* receiverObj, const std::string& funcName) override;
  void StartHurt() override;
};

// Records its inputs and computes the score 0.
class ScoreStarSystemStandIn : public ScoreStarSystemSeam {
 public:
  struct Inputs {
    std::vector<float> secondsBrushed;
    int numberOfAchievements = 0;
    int totalPossibleAchievements = 0;
    int level = 0;
    int totalPoints = 0;
    int maximumPossibleScore = 0;  // as it stood at the call
    bool ignoreRelativifyingPoints = false;
    bool usePreExistingScore = false;
    bool PlayerLevelPosistion = false;
  };
  std::vector<Inputs> calls;
  void InputGameData(const std::vector<float>& secondsBrushed, int numberOfAchievements,
                     int totalPossibleAchievements, int level, int totalPoints,
                     bool ignoreRelativifyingPoints, bool usePreExistingScore,
                     bool PlayerLevelPosistion) override;
};

// Changes nothing; a test may give it a rule (the profile's fields may be changed in
// `rule`).
class RewardsStandIn : public RewardsSeam {
 public:
  std::function<void(RewardsSeam&)> rule;
  void CheckRewards() override;
};

}  // namespace app
