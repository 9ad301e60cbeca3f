#pragma once
// One brushing game in "Level Scene".
//
// LevelSceneScript, the level controller, switches the level's actors on at its first frame,
// opens the brush session, counts the child in (a get-ready message with a spoken three, two,
// one, or a short start with an electric brush) and then, every frame, reads player 1's side,
// speed and pressure: seconds per side (in total and at good speed, the good ones capped at
// the side time), a bonus timer, praise at 7, 14 and 21 good seconds on every side, and
// prompts to slow down or press less hard. The countdown GOTimerScript runs the target time
// down and ends the game; the child may abort it. When the player's end animation reports
// "TimeEndFinish", the controller closes the brush session, runs the reward rules
// (GameOverManagerScript), shows the score page for games of more than 30 s, records the game
// in the brusher profile, saves the profiles, schedules the reminders, posts the score and,
// after a profile's first recorded game, opens the recommendation window.
//
// t, where a step speaks of it, is the engine's time since the level scene was loaded.
// The actors read the flags PAUSE, GAMESTART and GAMEOVER, the bonus timer, the side times
// and enemiesKilled through LevelSceneScript::instance. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/games/brusher_profile.h"
#include "app/games/level_collaborators.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace app {

class GOTimerScript;
class GameOverManagerScript;

class LevelSceneScript : public platform::engine::Behaviour {
 public:
  static constexpr const char* kTimeEndFinish = "TimeEndFinish";
  static constexpr const char* kInitializeUpdate = "InitializeUpdate";
  static constexpr const char* kButtonActionStatsContinue = "ButtonActionStatsContinue";
  // Games of this much game time or less show no score page and are not recorded.
  static constexpr float kRecordedGameSeconds = 30.0f;
  // Praise only comes while the level has been loaded for less than this.
  static constexpr double kPraiseUntil = 110.0;
  // The prompts to slow down and to press less hard stay this long after their cause ends.
  static constexpr float kPromptSeconds = 1.1f;
  static constexpr float kMilestoneMessageSeconds = 2.0f;
  static constexpr double kElectricStartDelay = 0.2;
  static constexpr double kCountStep = 1.0;
  static constexpr double kShortGameReturnDelay = 2.0;
  static constexpr int kPossibleAchievements = 9;
  static constexpr int kTopLevel = 13;

  ~LevelSceneScript() override;

  // The live level; nullptr when none exists or its object has been destroyed.
  static LevelSceneScript* instance;

  bool PAUSE = false;      // frozen after the end of the game
  bool GAMESTART = false;  // play has begun
  bool GAMEOVER = false;   // the game has ended
  bool MissionAborted = false;
  bool EndGameSyncLock = false;  // the game was recorded in this level
  float DataLeftFTime = 0, DataRightFTime = 0, DataUpFTime = 0, DataDownFTime = 0;
  float DataLeftGTime = 0, DataRightGTime = 0, DataUpGTime = 0, DataDownGTime = 0;
  int DataScore = 0;
  int EnemiesKilled = 0;  // counted through RegisterScore
  int enemiesKilled = 0;  // counted by the enemies themselves
  float BonusTimer = 0;
  float MaxBonusTime = 5;
  bool BonusBool7 = true, BonusBool14 = true, BonusBool21 = true;
  int voiceOverCount = 0;
  int totalDefaultEnemies = 20;  // enemies of a 120 s game; scaled at the start
  // The active profile, the store's own slot (nullptr without a store or profile).
  BrusherProfile* ProfileData = nullptr;
  platform::audio::AudioSource* SoundPlayer = nullptr;
  GOPlayerSeam* PlayerScript = nullptr;
  GameOverManagerScript* GameOverManager = nullptr;

  // Set in the scene (before the controller's object is first activated).
  std::shared_ptr<platform::audio::AudioClip> MusicClip;
  float MusicVolume = 1;
  std::shared_ptr<platform::audio::AudioClip> GoodBrushSound;
  float GoodBrushSoundVolume = 1;
  platform::ui::TextLabel* ScreenTextRich = nullptr;
  platform::ui::TextLabel* ScoreTextRich = nullptr;
  platform::engine::GameObject* ManagerTime = nullptr;
  platform::engine::GameObject* ManagerWorld = nullptr;
  platform::engine::GameObject* GOTimer = nullptr;
  platform::engine::GameObject* GOPlayer = nullptr;
  platform::engine::GameObject* LaserManager = nullptr;
  platform::engine::GameObject* EnemyManager = nullptr;
  platform::engine::GameObject* GOBackground = nullptr;
  platform::engine::GameObject* GameOverObject = nullptr;
  EnemyManagerSeam* enemyManagerScript = nullptr;
  platform::ui::Image* SoundButton = nullptr;
  platform::ui::SpritePtr SoundOn;
  platform::ui::SpritePtr SoundOff;
  platform::ui::Image* ExitButton = nullptr;

  // ---- called by the level's scripts ----
  // An enemy killed (point 1) or one that reached the player (0: the player is hurt).
  void RegisterScore(int point);
  // The end of play; acts once.
  void TimeEndStart();
  // The texts joined by line breaks, shown for textTime seconds (0: no limit), replacing
  // what is shown only with textOverride.
  void DisplayRequest(bool textOverride, float textTime, const std::vector<std::string>& textMessage);
  // The end-of-game hand-off (the message "TimeEndFinish" from the player).
  void TimeEndFinish();
  // The get-ready step ("InitializeUpdate").
  void InitializeUpdate();

  // ---- the level's buttons ----
  void ButtonActionAbort();
  void ButtonActionExit() { ButtonActionAbort(); }
  void ButtonActionSound();
  void ButtonActionStatsContinue();
  void ButtonActionRewardsContinue();
  void ButtonActionHighScoreContinue();
  void ResetGame();
  void QuitGame();
  void SwitchToMenuScene();
  void SetupScreenTextColour();
  void InitializeBonusSystem();

  // Engine seconds since the level scene was loaded.
  static double LevelTime();

 protected:
  // Takes the instance when no live one exists; otherwise switches itself off.
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void TrackSides(float dt);
  void CheckMilestones();
  void StartGameOverPanel();
  void SyncProfile();
  void ShowRecommendationIfFirstGame();
  void RefreshSoundButton();
  float GameTimer() const;
  GOTimerScript* Countdown() const;
  platform::engine::Coroutine Invoke(std::string method, double seconds);

  bool setUp_ = false;  // this component is the live controller
  bool endStarted_ = false;
  std::string endMessage_;
  int score_ = 0;  // the score page's score of this game (0 without a page)
};

// The countdown on the level's "GOTimer" object.
class GOTimerScript : public platform::engine::Behaviour {
 public:
  platform::ui::TextLabel* UITimer = nullptr;  // set in the scene
  float FullTime = 0;
  float RealTimer = 0;
  bool HalfTime = false;
  int count = 9;
  int displayTime = 0;
  bool gameEnded = false;

  // Ends the countdown: the game's length becomes timeLeft and the display "0:00".
  void EndIt(float timeLeft);
  // "m:ss".
  static std::string FormatTime(int seconds);

 protected:
  void Start() override;
  void Update() override;

 private:
  void Show();
  bool started_ = false;
};

// The reward hand-off on the controller object.
class GameOverManagerScript : public platform::engine::Behaviour {
 public:
  // Adds the game's kills to the profile and runs the reward rules on the game's good
  // times (whole seconds), copying the rules' counters, dates, level, calendar and rewards
  // back into the profile.
  void RewardSystem(BrusherProfile& profileData, int enemiesKilled, float upValue, float downValue,
                    float leftValue, float rightValue);
};

}  // namespace app
