// One brushing game, frame by frame: the count-in, the countdown with its prompts, the side
// times and the bonus timer, praise, the prompts to slow down and to press less hard, the
// abort, and the end-of-game hand-off in its order.

#include <algorithm>

#include "app/games/player_script.h"
#include "level_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"

namespace gamestest {
namespace {

using Ondavi::BrushingDirection;
using Ondavi::BrushingPressure;
using Ondavi::BrushingSpeed;

// Distinct values in the order they first appear.
std::vector<std::string> Changes(const std::vector<std::string>& seen) {
  std::vector<std::string> out;
  for (const std::string& s : seen)
    if (out.empty() || out.back() != s) out.push_back(s);
  return out;
}

TEST_F(LevelTest, CountInThenPlayAboutTwoSecondsAfterTheLevelLoaded) {
  StartLevel();
  EXPECT_EQ(Message(), "_GETREADY\n3");
  EXPECT_EQ(brush->journal, (std::vector<std::string>{"SetAccountID()", "InGameplay(true)"}));
  EXPECT_EQ(TimerText(), "2:00");
  RunSeconds(1);
  EXPECT_EQ(Message(), "_GETREADY\n2");
  EXPECT_FALSE(level->GAMESTART);
  RunSeconds(1);
  EXPECT_TRUE(level->GAMESTART);
  EXPECT_DOUBLE_EQ(T(), 2.0);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(shell->Calls("VoiceOver.PlayCount"),
            (std::vector<std::string>{"VoiceOver.PlayCount(3)", "VoiceOver.PlayCount(2)",
                                      "VoiceOver.PlayCount(1)"}));
  EXPECT_EQ(Timer(), 0.0f);
  Run(1);
  EXPECT_EQ(Timer(), 0.125f);
}

TEST_F(LevelTest, AccountIdIsTheUserIdElseTheEmailAndTheEnemyPoolFollowsTheTargetTime) {
  struct Case {
    std::string userId, email, expected;
    int target, enemies;
  };
  for (const Case& c : {Case{"u-42", "parent@x.org", "u-42", 120, 20},
                        Case{"", "parent@x.org", "parent@x.org", 180, 30}, Case{"", "", "", 240, 40}}) {
    SCOPED_TRACE(c.expected);
    TearDown();
    SetUp();
    accounts->userId = c.userId;
    accounts->email = c.email;
    app::Chronos::Relativify(c.target);
    StartLevel();
    EXPECT_EQ(brush->accountID, c.expected);
    EXPECT_EQ(level->enemyManagerScript->MaxEnemies, c.enemies);
    EXPECT_EQ(app::LevelStandInJournal().front(),
              "EnemyManager.Initialize(" + std::to_string(c.enemies) + ")");
    // Every actor switched on, the score page not yet.
    for (auto* actor : {level->ManagerTime, level->ManagerWorld, level->GOTimer, level->GOPlayer,
                        level->LaserManager, level->EnemyManager, level->GOBackground})
      EXPECT_TRUE(actor->ActiveSelf()) << actor->Name();
    EXPECT_FALSE(ScorePageShown());
  }
}

TEST_F(LevelTest, ElectricBrushStartsWithTheStartWordAfterAFifthOfASecond) {
  brush->electric = true;
  StartLevel();
  EXPECT_FALSE(level->GAMESTART);
  Run(1);
  EXPECT_FALSE(level->GAMESTART);
  Run(1);  // t = 0.25: the start step ran at the first frame at or past 0.2 s
  EXPECT_TRUE(level->GAMESTART);
  EXPECT_EQ(shell->Calls("VoiceOver.PlayCount"), std::vector<std::string>{"VoiceOver.PlayCount(0)"});
  EXPECT_TRUE(shell->Calls("DisplayMessage(_GETREADY").empty());
}

TEST_F(LevelTest, CountdownOfATwoMinuteGame) {
  StartLevel();
  PlayBegins();
  std::vector<std::string> shown{TimerText()};
  std::vector<std::string> lastTen;
  float firstTimerFrame = -1;
  float oneMinuteAt = -1;
  while (!level->GAMEOVER && Timer() < 130) {
    Run(1);
    shown.push_back(TimerText());
    if (firstTimerFrame < 0 && TimerText() != "2:00") firstTimerFrame = Timer();
    if (oneMinuteAt < 0 && Message() == "_ONEMIN") oneMinuteAt = countdown->RealTimer;
    if (countdown->RealTimer > 0 && countdown->RealTimer < 10) lastTen.push_back(Message());
  }
  ASSERT_TRUE(level->GAMEOVER);
  EXPECT_EQ(shown.front(), "2:00");
  EXPECT_EQ(Changes(shown)[1], "1:59");
  EXPECT_EQ(firstTimerFrame, 0.125f);  // the first frame of the game timer
  EXPECT_EQ(shown.back(), "0:00");
  EXPECT_EQ(Changes(shown).size(), 121u);  // every second shown once
  EXPECT_FLOAT_EQ(oneMinuteAt, 60.0f);
  EXPECT_EQ(Count("DisplayMessage(_ONEMIN, 2)"), 1);
  EXPECT_EQ(Count("VoiceOver.PlayHalfTimeVoice()"), 1);
  // The last second shows 0, which is not spoken.
  EXPECT_EQ(Changes(lastTen), (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
  std::vector<std::string> counted = shell->Calls("VoiceOver.PlayCount");
  counted.erase(counted.begin(), counted.begin() + 3);  // the count-in
  EXPECT_EQ(counted, (std::vector<std::string>{
                         "VoiceOver.PlayCount(9)", "VoiceOver.PlayCount(8)", "VoiceOver.PlayCount(7)",
                         "VoiceOver.PlayCount(6)", "VoiceOver.PlayCount(5)", "VoiceOver.PlayCount(4)",
                         "VoiceOver.PlayCount(3)", "VoiceOver.PlayCount(2)", "VoiceOver.PlayCount(1)"}));
  EXPECT_EQ(Message(), "_MISSONA");
  EXPECT_EQ(Count("VoiceOver.PlayFinishVoice()"), 1);
  EXPECT_EQ(app::LevelStandInJournal().back(), "Player.GameEnd(true, TimeEndFinish)");
  // The player's end animation (one frame here) reports back; the hand-off freezes the game.
  Run(1);
  EXPECT_TRUE(level->PAUSE);
  EXPECT_TRUE(ScorePageShown());
  EXPECT_EQ(TimerText(), "0:00");
}

TEST_F(LevelTest, ALongFrameSkipsANumberAndSilencesTheRest) {
  StartLevel();
  PlayBegins();
  ASSERT_TRUE(RunUntil([&] { return countdown->RealTimer < 9.5f; }));
  Frames(1, 2.0);  // 9.5 -> 7.5: 8 is never spoken, and 7 no longer matches
  Run(40);
  std::vector<std::string> counted = shell->Calls("VoiceOver.PlayCount");
  EXPECT_EQ(std::vector<std::string>(counted.begin() + 3, counted.end()),
            std::vector<std::string>{"VoiceOver.PlayCount(9)"});
}

TEST_F(LevelTest, BonusTimerRisesWithGoodBrushingAndFallsWithout) {
  StartLevel();
  PlayBegins();
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Good);
  RunSeconds(4.875);
  EXPECT_FLOAT_EQ(level->BonusTimer, 4.875f);
  RunSeconds(0.125);
  EXPECT_FLOAT_EQ(level->BonusTimer, 5.0f);
  RunSeconds(1);
  EXPECT_FLOAT_EQ(level->BonusTimer, 5.0f);  // held at the maximum
  brush->Brush(BrushingDirection::None, BrushingSpeed::None);
  RunSeconds(0.875);
  EXPECT_FLOAT_EQ(level->BonusTimer, 0.625f);
  RunSeconds(0.125);
  EXPECT_FLOAT_EQ(level->BonusTimer, 0.0f);
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Good);
  RunSeconds(5);
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Slow);
  RunSeconds(1.625);
  EXPECT_FLOAT_EQ(level->BonusTimer, 0.125f);
  RunSeconds(0.125);
  EXPECT_FLOAT_EQ(level->BonusTimer, 0.0f);  // about 1.67 s at a wrong speed
  // Up: 11 s at good speed, 12.75 s in all.
  EXPECT_FLOAT_EQ(level->DataUpGTime, 11.0f);
  EXPECT_FLOAT_EQ(level->DataUpFTime, 12.75f);
}

TEST_F(LevelTest, OneSideOnlyStopsAtItsShareAndEarnsNoPraise) {
  brush->Brush(BrushingDirection::Left, BrushingSpeed::Good);
  StartLevel();
  EXPECT_EQ(level->DataLeftFTime, 0.0f);  // nothing counts before play
  PlayBegins();
  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }));
  EXPECT_FLOAT_EQ(level->DataLeftGTime, 30.0f);
  // 120 s of play, and the frames of the end animation before the hand-off froze the clock.
  EXPECT_NEAR(level->DataLeftFTime, 120.0f, 0.3f);
  EXPECT_EQ(level->DataUpFTime + level->DataDownFTime + level->DataRightFTime, 0.0f);
  EXPECT_TRUE(shell->Calls("VoiceOver.PlayMilestoneVoice").empty());
  EXPECT_TRUE(level->BonusBool7);
}

// Up, Down and Left for `seconds` each at good speed; Right for `seconds` starting at level
// time `rightFrom`.
struct PraiseCase {
  const char* name;
  double seconds;
  double rightFrom;
  std::vector<std::string> praise;
};

class PraiseTest : public LevelTest, public ::testing::WithParamInterface<PraiseCase> {};

TEST_P(PraiseTest, AllFourSidesPastAMilestoneBeforeTheLevelIs110SecondsOld) {
  const PraiseCase& c = GetParam();
  app::Chronos::Relativify(240);  // a long game, so that 110 s are reached in play
  StartLevel();
  PlayBegins();
  for (BrushingDirection side : {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left}) {
    brush->Brush(side, BrushingSpeed::Good);
    RunSeconds(c.seconds);
  }
  brush->Brush(BrushingDirection::None, BrushingSpeed::None);
  ASSERT_TRUE(RunUntil([&] { return T() >= c.rightFrom; }));
  brush->Brush(BrushingDirection::Right, BrushingSpeed::Good);
  RunSeconds(c.seconds);
  std::vector<std::string> praise;
  for (const std::string& line : shell->journal)
    if (line.starts_with("DisplayMessage(_GOODBRUSH") || line.starts_with("DisplayMessage(_GREATBRUSH") ||
        line.starts_with("VoiceOver.PlayMilestoneVoice"))
      praise.push_back(line);
  EXPECT_EQ(praise, c.praise);
  // The praise chime (sound on), a moment ago.
  EXPECT_EQ(level->SoundPlayer->IsPlaying(), !c.praise.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Milestones, PraiseTest,
    ::testing::Values(
        PraiseCase{
            "SevenSeconds", 7.25, 0, {"DisplayMessage(_GOODBRUSH, 2)", "VoiceOver.PlayMilestoneVoice(0)"}},
        PraiseCase{"ExactlySevenIsNotPast", 7.0, 0, {}},
        PraiseCase{"FourteenSeconds",
                   14.25,
                   0,
                   {"DisplayMessage(_GOODBRUSH, 2)", "VoiceOver.PlayMilestoneVoice(0)",
                    "DisplayMessage(_GREATBRUSH, 2)", "VoiceOver.PlayMilestoneVoice(1)"}},
        PraiseCase{
            "ReachedAtT109", 7.25, 102, {"DisplayMessage(_GOODBRUSH, 2)", "VoiceOver.PlayMilestoneVoice(0)"}},
        PraiseCase{"ReachedAtT111", 7.25, 104, {}}),
    [](const ::testing::TestParamInfo<PraiseCase>& info) { return info.param.name; });

struct PromptCase {
  const char* name;
  BrushingSpeed speed;
  BrushingPressure pressure;
  std::string message;
  std::string voice;
};

class PromptTest : public LevelTest, public ::testing::WithParamInterface<PromptCase> {
 protected:
  void Cause(bool on) {
    const PromptCase& c = GetParam();
    brush->speed = on ? c.speed : BrushingSpeed::Good;
    brush->pressure = on ? c.pressure : BrushingPressure::Good;
  }
};

TEST_P(PromptTest, ShownWhileTheCauseLastsAndForAFurther1Point1Seconds) {
  const PromptCase& c = GetParam();
  StartLevel();
  PlayBegins();
  brush->direction = BrushingDirection::Up;
  Cause(true);
  RunSeconds(2);
  EXPECT_EQ(Message(), c.message);
  EXPECT_EQ(static_cast<int>(shell->Calls(c.voice).size()), 16);  // asked every frame
  Cause(false);
  RunSeconds(1.0);
  EXPECT_EQ(Message(), c.message);
  RunSeconds(0.25);
  EXPECT_EQ(Message(), "");

  // After the end the prompt takes the end message's place, and with the clock frozen it stays
  // (a game of more than 30 s: the level stays with its score page).
  RunSeconds(30);
  level->ButtonActionAbort();
  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }));
  EXPECT_EQ(Message(), "_MISSIONAB");
  Cause(true);
  Run(1);
  Cause(false);
  RunSeconds(5);
  EXPECT_EQ(Message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(Prompts, PromptTest,
                         ::testing::Values(PromptCase{"TooFast", BrushingSpeed::Fast, BrushingPressure::Good,
                                                      "_SD", "VoiceOver.PlaySlowDown()"},
                                           PromptCase{"TooHard", BrushingSpeed::Good, BrushingPressure::High,
                                                      "_InGame_BrushAlert_TooHard",
                                                      "VoiceOver.PlayTooHardPrompt()"}),
                         [](const ::testing::TestParamInfo<PromptCase>& info) { return info.param.name; });

struct AbortCase {
  const char* name;
  double at;  // seconds of play; below 0: in the count-in
  bool backKey;
};

class AbortTest : public LevelTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortTest, EndsTheGameWithoutAScorePageButWithRewardsRemindersAndThePost) {
  const AbortCase& c = GetParam();
  StartLevel();
  if (c.at >= 0) {
    PlayBegins();
    RunSeconds(c.at);
  } else {
    RunSeconds(0.5);
  }
  if (c.backKey) {
    platform::ui::InputInjector::BackKey();
  } else {
    level->ExitButton->gameObject()->GetComponent<platform::ui::Button>()->Click();
  }
  Run(1);
  EXPECT_TRUE(level->MissionAborted);
  EXPECT_EQ(TimerText(), "0:00");
  if (c.at < 0) {
    // The count-in goes on; the game ends as soon as play would begin.
    EXPECT_FALSE(level->GAMEOVER);
    ASSERT_TRUE(RunUntil([&] { return level->GAMESTART; }));
    EXPECT_DOUBLE_EQ(T(), 2.0);
    EXPECT_FALSE(level->GAMEOVER);
    Run(1);
  } else {
    ASSERT_TRUE(RunUntil([&] { return level->GAMEOVER; }, 1));
  }
  EXPECT_TRUE(level->GAMEOVER);
  EXPECT_EQ(Message(), "_MISSIONAB");
  EXPECT_EQ(Count("VoiceOver.PlayMissonAborted()"), 1);
  EXPECT_EQ(Count("VoiceOver.PlayFinishVoice()"), 0);
  EXPECT_FALSE(level->SoundButton->gameObject()->ActiveSelf());
  EXPECT_FALSE(level->ExitButton->gameObject()->ActiveSelf());

  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }, 1));
  EXPECT_EQ(Message(), "_MISSIONAB");
  EXPECT_FALSE(ScorePageShown());
  EXPECT_EQ(std::count(app::LevelStandInJournal().begin(), app::LevelStandInJournal().end(),
                       "Rewards.CheckRewards()"),
            1);
  ASSERT_EQ(screens->postGameCalls.size(), 1u);
  EXPECT_EQ(store->sendScoreCalls, 1);
  EXPECT_EQ(Mia().Games, 0);  // not recorded
  EXPECT_EQ(Mia().DeviceIDs, std::vector<std::string>{"OV-TEST-1"});
  EXPECT_TRUE(shell->Calls("ShowRecommendation").empty());

  // Back to the menu 2 s after the hand-off.
  RunSeconds(1.875);
  EXPECT_EQ(system->NextSceneName, app::GAMESYSTEM::LevelSceneName);
  Run(1);
  EXPECT_EQ(system->NextSceneName, app::GAMESYSTEM::MenuSceneName);
  ASSERT_TRUE(RunUntil([&] { return system->CurrentSceneName == app::GAMESYSTEM::MenuSceneName; }, 2));
  EXPECT_EQ(app::LevelSceneScript::instance, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Aborts, AbortTest,
                         ::testing::Values(AbortCase{"AfterTenSecondsByTheBackKey", 10, true},
                                           AbortCase{"InTheCountInByTheExitButton", -1, false}),
                         [](const ::testing::TestParamInfo<AbortCase>& info) { return info.param.name; });

}  // namespace
}  // namespace gamestest

namespace gamestest {
namespace {

// The collaborators' slots: an emptied slot is served by its default again (the real player),
// and the player's stand-in reports the end of its animation one frame after GameEnd.
TEST_F(LevelTest, EmptiedSlotsFallBackToTheDefaultsAndThePlayerStandInReportsAFrameLater) {
  app::LevelParts().addPlayer = nullptr;
  app::LevelParts().sendScore = nullptr;
  ASSERT_TRUE(app::LevelParts().addPlayer);
  ASSERT_TRUE(app::LevelParts().sendScore);
  EXPECT_NE(dynamic_cast<app::GOPlayerScript*>(app::LevelParts().addPlayer(*GameObject::Create("Player"))), nullptr);

  GameObject* receiver = GameObject::Create("Receiver");
  int reports = 0;
  auto* r = receiver->AddComponent<Host>();
  r->RegisterMessage("Done", [&](const Value&) { ++reports; });
  app::GOPlayerSeam* player = GameObject::Create("StandIn")->AddComponent<app::GOPlayerStandIn>();
  player->GameEnd(true, receiver, "Done");
  EXPECT_EQ(reports, 0);
  Frame();
  EXPECT_EQ(reports, 1);
  Frames(3);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(app::LevelStandInJournal().back(), "Player.GameEnd(true, Done)");
}

}  // namespace
}  // namespace gamestest
