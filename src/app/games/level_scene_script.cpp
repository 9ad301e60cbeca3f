/*
 * Runs one brushing game from its count-in to the return to the menu. InitializeUpdate repeats
 * itself until it sets GAMESTART; Update then credits frame time to the brushed side while
 * GOTimerScript compares the clock with the game's length and calls TimeEndStart at zero. The end
 * has two stages: TimeEndStart shows the result and starts the player's end animation, whose
 * message leads to TimeEndFinish. There StartGameOverPanel must come before SyncProfile, because
 * it applies the rewards and reads the score that SyncProfile records.
 */
#include "app/games/level_scene_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "app/games/chronos.h"
#include "app/games/game_data.h"
#include "app/games/game_input.h"
#include "app/games/game_system.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/games/time_script.h"
#include "device/core/ov_log.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/ui/input.h"

namespace app {

using Ondavi::BrushingDirection;
using Ondavi::BrushingPressure;
using Ondavi::BrushingSpeed;
using platform::engine::Coroutine;
using platform::engine::GameObject;
using platform::engine::WaitForSeconds;

namespace {

const Ondavi::Logger logger{"App.LevelSceneScript"};

// Nearest integer, halves to the even one.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Allowance for the get-ready step's t >= 2: its steps come 1 s of game time apart, and t is
// measured on the same clock, so only rounding may put the third step a hair below 2.
constexpr double kStepAllowance = 1e-6;

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Null stands for both a missing store and a missing active profile, so a non-null result also
// proves that GAMEDATA::instance exists.
BrusherProfile* ActiveProfile() {
  return GAMEDATA::instance ? GAMEDATA::instance->GetActiveProfile() : nullptr;
}

}  // namespace

// ---- LevelSceneScript: creation and start ----

LevelSceneScript* LevelSceneScript::instance = nullptr;

double LevelSceneScript::LevelTime() { return platform::engine::Time::TimeSinceLevelLoad(); }

void LevelSceneScript::Awake() {
  // A second controller leaves before setUp_ is set, so its Start and Update do nothing and the
  // first one stays in charge. The destructor likewise clears instance only for the controller
  // that holds it.
  if (instance && instance != this) {
    SetEnabled(false);
    return;
  }
  instance = this;
  setUp_ = true;
  MissionAborted = false;
  ProfileData = ActiveProfile();
  PAUSE = GAMEOVER = GAMESTART = false;
  DataScore = 0;
  DataLeftFTime = DataRightFTime = DataUpFTime = DataDownFTime = 0;
  DataLeftGTime = DataRightGTime = DataUpGTime = DataDownGTime = 0;
  EndGameSyncLock = false;
  BonusTimer = 0;
  MaxBonusTime = 5;
  EnemiesKilled = 0;
  GamesShell().PlayGameMusic(MusicClip, 0.25f, MusicVolume);
  RefreshSoundButton();
  InitializeBonusSystem();
  platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep);

  // These names are how delayed calls and the player's end animation reach the methods. A method
  // passed to Invoke without an entry here would not be found by its name.
  RegisterMessage(kTimeEndFinish, [this](const platform::engine::Value&) { TimeEndFinish(); });
  RegisterMessage(kInitializeUpdate, [this](const platform::engine::Value&) { InitializeUpdate(); });
  RegisterMessage(kButtonActionStatsContinue,
                  [this](const platform::engine::Value&) { ButtonActionStatsContinue(); });
}

LevelSceneScript::~LevelSceneScript() {
  if (instance == this) instance = nullptr;
}

void LevelSceneScript::Start() {
  if (!setUp_) return;
  if (GAMEDATA::instance) GAMEDATA::instance->ResetNewUnlocks();

  SoundPlayer = gameObject()->AddComponent<platform::audio::AudioSource>();
  SoundPlayer->SetClip(GoodBrushSound);
  SoundPlayer->SetVolume(GoodBrushSoundVolume);
  SoundPlayer->SetLoop(false);
  SoundPlayer->SetPlayOnAwake(false);

  // Null when the level has no player; RegisterScore and TimeEndStart both check for that.
  PlayerScript = GOPlayer ? GOPlayer->GetComponent<GOPlayerSeam>() : nullptr;
  // The clock, the level geometry, the countdown, the player, the lasers, the enemies, the
  // background.
  for (GameObject* actor :
       {ManagerTime, ManagerWorld, GOTimer, GOPlayer, LaserManager, EnemyManager, GOBackground})
    if (actor) actor->SetActive(true);
  GameOverManager = GetComponent<GameOverManagerScript>();

  // Scales the pool to the target time and rounds halves to the even number: 2.5 gives 2, 3.5
  // gives 4. The result overwrites the base value, so running this twice would scale it twice.
  totalDefaultEnemies = RoundHalfEven(
      static_cast<double>(static_cast<float>(totalDefaultEnemies) * Chronos::relativityMultiplier()));
  if (!enemyManagerScript && EnemyManager)
    enemyManagerScript = EnemyManager->GetComponent<EnemyManagerSeam>();
  if (enemyManagerScript) {
    // The pool size must be set first, since Initialize builds the pool from it. The manager's
    // object was switched on above, as Initialize expects.
    enemyManagerScript->MaxEnemies = totalDefaultEnemies;
    enemyManagerScript->Initialize();
  }

  GamesAccountSeam& account = GamesAccounts();
  const std::string userId = account.user_id();
  // The e-mail serves as the account's identifier only while there is no user id.
  GameInput().SetAccountID(userId.empty() ? account.playerEmail() : userId);
  GameInput().SetInGameplay(true);

  GamesShell().HideMessage(ScreenTextRich);

  // An electric brush gets one fixed delay and then starts directly; otherwise the visible count
  // begins at once.
  if (GameInput().IsElectric(1))
    StartCoroutine(Invoke(kInitializeUpdate, kElectricStartDelay));
  else
    InitializeUpdate();
}

Coroutine LevelSceneScript::Invoke(std::string method, double seconds) {
  // The name is taken by value, so the text is still there when the coroutine resumes after the
  // wait.
  co_await WaitForSeconds(seconds);
  // Run by name, as the scene's delayed calls are: only while the controller's object is
  // active.
  if (gameObject()->ActiveInHierarchy()) SendMessage(method);
}

void LevelSceneScript::InitializeUpdate() {
  GamesShellSeam& shell = GamesShell();
  if (GameInput().IsElectric(1)) {
    shell.PlayCount(0, false);
    GAMESTART = true;
    if (TimeScript::instance) TimeScript::instance->SetTimer(true);
    return;
  }
  // The number comes from the level clock, not from a step counter. At about 0, 1 and 2 seconds it
  // shows 3, 2 and 1, and the last of these steps also starts the game.
  const double t = LevelTime();
  const int left = RoundHalfEven(3.0 - t);
  DisplayRequest(true, 0, {shell.GetLocalization("_GETREADY"), std::to_string(left)});
  const int step = RoundHalfEven(t);
  // voiceOverCount goes up with each spoken number, so a number is voiced only once the rounded
  // time has caught up with it. With the count at 1, a step that still rounds to 0 stays silent.
  if (step >= voiceOverCount && step <= 3) {
    shell.PlayCount(left, false);
    ++voiceOverCount;
  }
  if (t + kStepAllowance >= 2.0) {
    GAMESTART = true;
    GamesShell().HideMessage(ScreenTextRich);
    if (TimeScript::instance) TimeScript::instance->SetTimer(true);
    return;
  }
  // Each step schedules the next, and the chain stops at the return above once the game has
  // started.
  StartCoroutine(Invoke(kInitializeUpdate, kCountStep));
}

// ---- each frame ----

void LevelSceneScript::Update() {
  if (!setUp_) return;
  // Tracking depends on the clock's frame time alone, not on GAMESTART or PAUSE. Without a clock
  // no time is credited.
  const float dt = TimeScript::instance ? TimeScript::instance->FrameTime : 0.0f;
  TrackSides(dt);
  if (ScoreTextRich) ScoreTextRich->SetText(std::to_string(DataScore));
  CheckMilestones();

  GamesShellSeam& shell = GamesShell();
  if (GameInput().GetSpeed(1) == BrushingSpeed::Fast) {
    DisplayRequest(true, kPromptSeconds, {shell.GetLocalization("_SD")});
    shell.PlaySlowDown();
  }
  // Checked after the speed, so when both alerts apply the pressure message is requested last.
  if (GameInput().GetPressure(1) == BrushingPressure::High) {
    DisplayRequest(true, kPromptSeconds, {shell.GetCommonLocalization("_InGame_BrushAlert_TooHard")});
    shell.PlayTooHardPrompt();
  }
  if (platform::ui::Input::GetKeyUp(platform::ui::KeyCode::Escape)) ButtonActionAbort();
}

// Keeps two times per side: the total grows whenever the side is brushed, the good time only at
// good speed. The bonus fills at one second per second and drains faster, always staying between 0
// and MaxBonusTime.
void LevelSceneScript::TrackSides(float dt) {
  const BrushingDirection side = GameInput().GetDirection(1);
  float* good = nullptr;
  float* total = nullptr;
  switch (side) {
    case BrushingDirection::Up:
      good = &DataUpGTime;
      total = &DataUpFTime;
      break;
    case BrushingDirection::Down:
      good = &DataDownGTime;
      total = &DataDownFTime;
      break;
    case BrushingDirection::Left:
      good = &DataLeftGTime;
      total = &DataLeftFTime;
      break;
    case BrushingDirection::Right:
      good = &DataRightGTime;
      total = &DataRightFTime;
      break;
    default:
      // Brushing no known side drains the bonus five times as fast as it fills: a full bonus of 5
      // is gone after one second. Wrong speed on a side, below, takes about 1.7 seconds.
      BonusTimer = std::max(0.0f, BonusTimer - 5.0f * dt);
      return;
  }
  if (GameInput().GetSpeed(1) == BrushingSpeed::Good) {
    const float sidesTime = Chronos::sidesTime();
    // Good time stops exactly at the side's target: with a target of 30, 29.98 plus a frame of
    // 0.05 becomes 30. The total below has no such limit.
    if (*good < sidesTime) *good = std::min(*good + dt, sidesTime);
    BonusTimer = std::min(MaxBonusTime, BonusTimer + dt);
  } else {
    BonusTimer = std::max(0.0f, BonusTimer - 3.0f * dt);
  }
  *total += dt;
}

void LevelSceneScript::CheckMilestones() {
  struct Milestone {
    bool* armed;
    float seconds;
    const char* key;
    int voice;
  };
  const Milestone milestones[] = {{&BonusBool7, 7.0f, "_GOODBRUSH", 0},
                                  {&BonusBool14, 14.0f, "_GREATBRUSH", 1},
                                  {&BonusBool21, 21.0f, "_FANTASYBRUSH", 2}};
  // Milestones are taken in order and at most one per frame. The first one still armed decides: if
  // it is not reached, later ones are not looked at.
  for (const Milestone& m : milestones) {
    if (!*m.armed) continue;
    // All four sides must be strictly above the threshold, so the weakest side decides: 15, 15, 15
    // and 6 earns nothing. As good time stops at the side's target, a threshold at or above that
    // target is never passed.
    const bool reached = DataUpGTime > m.seconds && DataDownGTime > m.seconds && DataLeftGTime > m.seconds &&
                         DataRightGTime > m.seconds && LevelTime() < kPraiseUntil;
    if (!reached) return;
    *m.armed = false;
    GamesShellSeam& shell = GamesShell();
    DisplayRequest(true, kMilestoneMessageSeconds, {shell.GetLocalization(m.key)});
    shell.PlayMilestoneVoice(m.voice, false);
    if (shell.SoundOn() && SoundPlayer && SoundPlayer->IsActiveAndEnabled()) SoundPlayer->Play();
    return;
  }
}

void LevelSceneScript::DisplayRequest(bool textOverride, float textTime,
                                      const std::vector<std::string>& textMessage) {
  const std::string text = Join(textMessage);
  // The shell's screen messenger, through the games' seam.
  GamesShell().DisplayMessage(ScreenTextRich, text, textTime, textOverride);
}

// The sign carries the meaning: a positive value is a defeated enemy, zero or less means the
// player was hit. A 1 followed by a -1 leaves the score at 0 but still counts one defeated enemy.
void LevelSceneScript::RegisterScore(int point) {
  if (point > 0)
    ++EnemiesKilled;
  else if (PlayerScript)
    PlayerScript->StartHurt();
  DataScore += point;
}

// ---- the end ----

GOTimerScript* LevelSceneScript::Countdown() const {
  return GOTimer ? GOTimer->GetComponent<GOTimerScript>() : nullptr;
}

// Elapsed game time, not time left. Without a clock it is 0, which makes the game count as a short
// one.
float LevelSceneScript::GameTimer() const {
  return TimeScript::instance ? TimeScript::instance->Timer : 0.0f;
}

void LevelSceneScript::ButtonActionAbort() {
  // This does not end the game itself. It sets the length to 0, so the countdown's next update
  // after GAMESTART finds no time left and calls TimeEndStart, which picks the abort message from
  // the flag below.
  if (GOTimerScript* countdown = Countdown()) countdown->EndIt(0);
  MissionAborted = true;
}

void LevelSceneScript::TimeEndStart() {
  // The countdown calls this in every frame after reaching zero, so all but the first call must be
  // dropped.
  if (endStarted_) return;
  endStarted_ = true;
  if (SoundButton) SoundButton->gameObject()->SetActive(false);
  if (ExitButton) ExitButton->gameObject()->SetActive(false);
  GAMEOVER = true;
  if (ScreenTextRich) {
    ScreenTextRich->gameObject()->SetActive(true);
    ScreenTextRich->SetEnabled(true);
  }
  GamesShellSeam& shell = GamesShell();
  // Kept in a member because TimeEndFinish shows the same text again after the animation.
  endMessage_ = shell.GetLocalization("_MISSONA");
  if (MissionAborted) {
    endMessage_ = shell.GetLocalization("_MISSIONAB");
    shell.PlayMissonAborted();
  } else {
    shell.PlayFinishVoice();
  }
  DisplayRequest(true, 0, {endMessage_});
  if (PlayerScript) {
    // Control leaves here until the player sends the named message back. Victory is passed as true
    // for an aborted game as well.
    PlayerScript->GameEnd(true, gameObject(), kTimeEndFinish);
  } else {
    // Without a player no end animation would ever report back, and the game would be lost.
    logger.Error("The level has no player: the game is handed off at once.");
    TimeEndFinish();
  }
}

void LevelSceneScript::TimeEndFinish() {
  // 1. Frozen; the end message again.
  PAUSE = true;
  DisplayRequest(true, 0, {endMessage_});

  // 2. The brush session closes: its recordings are written and uploaded.
  GamesShellSeam& shell = GamesShell();
  GameInputSeam& input = GameInput();
  if (const BrusherProfile* profile = ActiveProfile()) {
    // A profile without a parseID is identified by its display name, and the flag tells the input
    // side which of the two it was given.
    const bool isName = profile->parseID.empty();
    input.SetProfileID(isName ? profile->displayName() : profile->parseID, 1, isName);
  }
  input.SetCustomSensorsField("Region", shell.currentRegion(), 1);
  input.SetCustomSensorsField("BuildVersion", shell.appVersion(), 1);
  input.SetInGameplay(false);

  StartGameOverPanel();
  SyncProfile();
  ShowRecommendationIfFirstGame();
}

void LevelSceneScript::StartGameOverPanel() {
  // An open page means the rewards have already been applied, so a repeated call must not apply
  // them again.
  if (GameOverObject && GameOverObject->ActiveSelf()) return;
  platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kSystemSetting);

  GAMEDATA* store = GAMEDATA::instance;
  // The store's slot, read again: the profiles may have been reloaded since the level began.
  ProfileData = ActiveProfile();
  BrusherProfile* profile = ProfileData;
  // The player is still sent back to the menu after the delay, and the caller goes on to
  // SyncProfile.
  if (!store || !profile) {
    logger.Error("No active profile: the game's rewards cannot be applied.");
    StartCoroutine(Invoke(kButtonActionStatsContinue, kShortGameReturnDelay));
    return;
  }

  // Rewards and level are copied before RewardSystem changes the profile; the comparisons below
  // need the state from before the game.
  const BrusherProfile::Rewards oldRewards = store->GetRewardsValue();
  const int exLevel = profile->level;
  if (GameOverManager)
    GameOverManager->RewardSystem(*profile, EnemiesKilled, DataUpGTime, DataDownGTime, DataLeftGTime,
                                  DataRightGTime);

  std::vector<bool> newRewards(BrusherProfile::kRewardCount);
  // A reward counts as new when its value differs from the copy taken before the game.
  for (int i = 0; i < BrusherProfile::kRewardCount; ++i)
    newRewards[static_cast<std::size_t>(i)] = profile->reward[i] != oldRewards[i];
  store->SetNewUnlocksValue(newRewards);
  const bool leveledUp = profile->level > exLevel;
  if (leveledUp) {
    store->NewLevelUnlocked = true;
    store->ResetNewUnlocks();
  }

  // Short games have had their rewards applied by now and skip only the score page. A game of
  // exactly kRecordedGameSeconds is still short, matching the strict comparison in SyncProfile.
  if (GameTimer() <= kRecordedGameSeconds) {
    StartCoroutine(Invoke(kButtonActionStatsContinue, kShortGameReturnDelay));
    return;
  }

  if (!GameOverObject) {
    logger.Error("The level has no score page.");
    return;
  }
  GameOverObject->SetActive(true);
  auto* page = GameOverObject->GetComponent<ScoreStarSystemSeam>();
  if (!page) {
    logger.Error("The score page has no score system.");
    return;
  }
  const float sidesTime = Chronos::sidesTime();
  auto clamp = [sidesTime](float v) { return std::clamp(v, 0.0f, sidesTime); };
  // The score page expects the order up, down, left, right.
  const std::vector<float> times{clamp(DataUpGTime), clamp(DataDownGTime), clamp(DataLeftGTime),
                                 clamp(DataRightGTime)};
  // A level-up came with all nine rewards held: the level bar is full. (The flags were
  // cleared again and the rewards reset, so counting them would never give nine.)
  int achievements = kPossibleAchievements;
  // Counts rewards held before the game or won in it, each once: three held and one new give 4 of
  // 9.
  if (!leveledUp) {
    achievements = 0;
    for (int i = 0; i < BrusherProfile::kRewardCount; ++i)
      if (store->NewUnlocks[static_cast<std::size_t>(i)] || oldRewards[i]) ++achievements;
  }
  // The maximum grows with the level: at half of kTopLevel, 10000 becomes 5000. It is written back
  // into the page, so a second pass would shrink it again.
  page->maximumPossibleScore =
      RoundHalfEven(static_cast<double>(static_cast<float>(profile->level) / static_cast<float>(kTopLevel) *
                                        static_cast<float>(page->maximumPossibleScore)));
  page->InputGameData(times, achievements, kPossibleAchievements, profile->level, enemiesKilled, false, false,
                      false);
  // Must be read after InputGameData, which computes it. SyncProfile then records this value.
  score_ = page->newStarSystemScoreReadOnly;

  auto label = [&shell = GamesShell()](platform::ui::TextLabel* l, const char* key) {
    if (l) l->SetText(shell.GetCommonLocalization(key));
  };
  label(page->scorePageTitle, "_ScorePage_Header");
  label(page->upBarLabel, "_BrushingSide_InnerTop");
  label(page->downBarLabel, "_BrushingSide_InnerBottom");
  label(page->leftBarLabel, "_BrushingSide_OuterLeft");
  label(page->rightBarLabel, "_BrushingSide_OuterRight");
  label(page->rewardsBarLabel, "_ScorePage_LevelProgress");
}

void LevelSceneScript::SyncProfile() {
  // Allows one record and one post per controller; Awake opens the lock.
  if (EndGameSyncLock) return;
  EndGameSyncLock = true;
  ProfileData = ActiveProfile();
  if (BrusherProfile* profile = ProfileData) {
    const float timer = GameTimer();
    // Short games are not registered as sessions, but the device details, the save and the post
    // below still take place.
    if (timer > kRecordedGameSeconds)
      profile->RegisterBrushSession(1, score_, DataLeftFTime, DataLeftGTime, DataRightFTime, DataRightGTime,
                                    DataUpFTime, DataUpGTime, DataDownFTime, DataDownGTime, timer, score_);
    // The comparison relies on the order of the enum: Connected and every state after it count as
    // connected.
    if (GameInput().GetConnectionState(1) >= Ondavi::ConnectionState::Connected)
      profile->RegisterOndavi(GameInput().GetSerial(1));
    GamesScreens().SetPostGameNotifications(profile->Name, {profile->ValidUpTime, profile->ValidDownTime,
                                                            profile->ValidLeftTime, profile->ValidRightTime});
    // Saved before the post: a game played offline, or whose post fails, is kept.
    GAMEDATA::instance->SaveData();
  } else {
    logger.Error("No active profile: the game is not recorded.");
  }
  // Outside the branch, so the post is requested even when no profile was found.
  LevelParts().sendScore();
}

void LevelSceneScript::ShowRecommendationIfFirstGame() {
  const BrusherProfile* profile = ActiveProfile();
  // Needs a recorded game and a profile with no more than one game. It runs after SyncProfile and
  // so reads the profile as that left it.
  if (!profile || GameTimer() <= kRecordedGameSeconds || profile->Games > 1) return;
  GamesShellSeam& shell = GamesShell();
  // The order here is left, right, up, down, unlike the score page's list.
  shell.ShowRecommendation({DataLeftGTime, DataRightGTime, DataUpGTime, DataDownGTime},
                           platform::engine::Value(shell.currentApp()), profile->displayName(), profile->Age);
}

// ---- buttons ----

void LevelSceneScript::RefreshSoundButton() {
  if (SoundButton) SoundButton->SetSprite(GamesShell().SoundOn() ? SoundOn : SoundOff);
}

void LevelSceneScript::ButtonActionSound() {
  GamesShell().ToggleSound();
  RefreshSoundButton();
}

void LevelSceneScript::ButtonActionStatsContinue() { SwitchToMenuScene(); }

void LevelSceneScript::ButtonActionRewardsContinue() {
  // The flag is set before the scene change begins, and it is all that separates this button from
  // the plain way back.
  if (GAMEDATA::instance) GAMEDATA::instance->NewRewardUnlocked = true;
  SwitchToMenuScene();
}

void LevelSceneScript::ButtonActionHighScoreContinue() {
  if (GAMEDATA::instance) GAMEDATA::instance->NewHighScore = true;
  SwitchToMenuScene();
}

void LevelSceneScript::ResetGame() {
  GamesShell().StopGameMusic();
  StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine(GAMESYSTEM::LevelSceneName));
}

void LevelSceneScript::QuitGame() {
  GamesShell().StopGameMusic();
  SwitchToMenuScene();
}

void LevelSceneScript::SwitchToMenuScene() {
  // On an inactive controller the request is dropped and the scene stays as it is.
  if (gameObject()->ActiveInHierarchy())
    StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine(GAMESYSTEM::MenuSceneName));
}

void LevelSceneScript::SetupScreenTextColour() {
  if (ScreenTextRich) ScreenTextRich->color = platform::ui::Color::white();
}

void LevelSceneScript::InitializeBonusSystem() { BonusBool7 = BonusBool14 = BonusBool21 = true; }

// ---- GOTimerScript ----

std::string GOTimerScript::FormatTime(int seconds) {
  // Negative input shows as 0:00; 125 seconds becomes 2:05.
  seconds = std::max(0, seconds);
  char buf[24];
  std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
  return buf;
}

void GOTimerScript::Show() {
  if (UITimer) UITimer->SetText(FormatTime(displayTime));
}

void GOTimerScript::Start() {
  if (started_) return;
  started_ = true;
  HalfTime = false;
  const int playTime = Chronos::playTime();
  // An abort before the countdown's first frame has already set the game's length to 0.
  if (!gameEnded) FullTime = static_cast<float>(playTime);
  // After an early abort FullTime is 0, so the remaining time starts at 0 too and the label keeps
  // the 0:00 written by EndIt.
  RealTimer = FullTime;
  displayTime = playTime;
  if (!gameEnded) Show();
}

void GOTimerScript::Update() {
  LevelSceneScript* level = LevelSceneScript::instance;
  if (!level) return;
  if (level->GAMESTART) {
    // Recomputed from the clock in each frame rather than counted down, so rounding errors do not
    // add up and a new FullTime takes effect at once.
    RealTimer = FullTime - (TimeScript::instance ? TimeScript::instance->Timer : 0.0f);
    GamesShellSeam& shell = GamesShell();
    // The lower bound keeps the one-minute call away from games whose length is 50 seconds or
    // less, and from an abort, which drops the time straight to zero or below.
    if (!HalfTime && RealTimer > 50.0f && RealTimer <= 60.0f) {
      HalfTime = true;
      level->DisplayRequest(true, 2.0f, {shell.GetLocalization("_ONEMIN")});
      shell.PlayHalfTimeVoice();
    }
    if (RealTimer > 0.0f && RealTimer < 10.0f) {
      // Rounding down turns 9.4 into 9. The number is requested in every frame, but spoken only
      // when it matches count, which then moves to the next lower one; 0 is shown without a voice.
      const int second = static_cast<int>(std::floor(RealTimer));
      level->DisplayRequest(false, 0, {std::to_string(second)});
      if (second == count && count > 0) {
        shell.PlayCount(count, false);
        --count;
      }
    }
    if (RealTimer <= 0.0f) {
      // Held at zero, since the clock may run past the end while the player's animation plays.
      RealTimer = 0.0f;
      level->TimeEndStart();
    }
  }
  // The label falls by at most one second per frame: at 119.98 left, 120 becomes 119 and 1:59 is
  // shown until the time drops below 119.
  if (!gameEnded && RealTimer < static_cast<float>(displayTime)) {
    --displayTime;
    Show();
  }
}

void GOTimerScript::EndIt(float timeLeft) {
  FullTime = timeLeft;
  // Stops Update from changing the label and keeps a later Start from putting the full length
  // back.
  gameEnded = true;
  if (UITimer) UITimer->SetText(FormatTime(0));
}

// ---- GameOverManagerScript ----

void GameOverManagerScript::RewardSystem(BrusherProfile& profileData, int enemiesKilled, float upValue,
                                         float downValue, float leftValue, float rightValue) {
  // Added before the rules run so that they see the new total. It stays in the profile even if no
  // rules object is made.
  profileData.totalEnemiesKilled += enemiesKilled;
  std::unique_ptr<RewardsSeam> rewards = LevelParts().makeRewards();
  if (!rewards) return;
  const float totalGood = upValue + downValue + leftValue + rightValue;
  // The sides go in as left, right, bottom, top. Fractions are cut off separately, so four sides
  // of 10.6 are passed as 10 each with a total of 42.
  rewards->GetInput(static_cast<int>(leftValue), static_cast<int>(rightValue), static_cast<int>(downValue),
                    static_cast<int>(upValue), static_cast<int>(totalGood), profileData.goodBrushDay,
                    profileData.twiceBrushedDays, profileData.totalEnemiesKilled, profileData.lastBrushDay,
                    profileData.lastGoodBrushDay, profileData.lastBrushedTwiceDay,
                    profileData.firstBrushToday, profileData.checkBrushedTwice, profileData.level,
                    profileData.brushMonth, profileData.reward);
  // The rules change only their own fields. The copies below bring the results into the profile;
  // the enemy total is left out because it was updated there directly.
  rewards->CheckRewards();
  // UpdatePlayerData.
  profileData.goodBrushDay = rewards->goodBrushDay;
  profileData.twiceBrushedDays = rewards->twiceBrushedDays;
  profileData.lastBrushDay = rewards->lastBrushDay;
  profileData.lastGoodBrushDay = rewards->lastGoodBrushDay;
  profileData.lastBrushedTwiceDay = rewards->lastBrushedTwiceDay;
  profileData.firstBrushToday = rewards->firstBrushToday;
  profileData.checkBrushedTwice = rewards->checkBrushedTwice;
  profileData.level = rewards->level;
  profileData.brushMonth = rewards->brushMonth;
  profileData.reward = rewards->reward;
}

}  // namespace app
