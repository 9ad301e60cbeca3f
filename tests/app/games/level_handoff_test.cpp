// The end-of-game hand-off as one list of calls across the brush session, the reward rules,
// the score page, the profile, the reminders, the profile store, the score post and the
// recommendation window; games of 30 s and less are not recorded; a level-up fills the score
// page's level bar; the leaving buttons.

#include <algorithm>

#include "level_fixture.h"
#include "platform/engine/player_prefs.h"

namespace gamestest {
namespace {

using Ondavi::BrushingDirection;
using Ondavi::BrushingSpeed;

// Every collaborator writes into one list.
using CallList = std::vector<std::string>;

class RecordingInput : public app::ScriptedGameInput {
 public:
  explicit RecordingInput(CallList& calls) : calls_(calls) {}
  void SetInGameplay(bool value) override {
    ScriptedGameInput::SetInGameplay(value);
    // Only the closing of the session belongs to the hand-off. Recording its opening as well would
    // put a line in front of the expected ones.
    if (!value) calls_.push_back(journal.back());
  }
  void SetProfileID(const std::string& id, int player, bool isName) override {
    ScriptedGameInput::SetProfileID(id, player, isName);
    calls_.push_back(journal.back());
  }
  void SetCustomSensorsField(const std::string& key, const std::string& value, int player) override {
    ScriptedGameInput::SetCustomSensorsField(key, value, player);
    calls_.push_back(journal.back());
  }

 private:
  // Refers to the list in the fixture and does not own it, so the fixture has to be alive whenever
  // the recorder is called.
  CallList& calls_;
};

// Works like RecordingInput, for the recommendation window, so that its place after the score post
// can be checked.
class RecordingShell : public app::GamesShellStandIn {
 public:
  explicit RecordingShell(CallList& calls) : calls_(calls) {}
  void ShowRecommendation(const std::vector<float>& times, const platform::engine::Value& game,
                          const std::string& profileID, int age) override {
    GamesShellStandIn::ShowRecommendation(times, game, profileID, age);
    calls_.push_back(journal.back());
  }

 private:
  CallList& calls_;
};

class HandOffTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    shell = std::make_shared<RecordingShell>(calls);
    shell->app = app::gseam::AppType::VELLORA;
    app::SetGamesShell(shell);
    brush = std::make_shared<RecordingInput>(calls);
    app::SetGameInput(brush);
    app::LevelSceneParts& parts = app::LevelParts();
    parts.makeRewards = [this] {
      auto rules = std::make_unique<app::RewardsStandIn>();
      // The inputs are written down before the test's own rule runs, so the line shows what the
      // level handed over and not what the rule made of it.
      rules->rule = [this](app::RewardsSeam& r) {
        calls.push_back("Rewards(level " + std::to_string(r.level) + ", kills " +
                        std::to_string(r.totalEnemiesKilled) + ", good " + std::to_string(r.timeLeft) + " " +
                        std::to_string(r.timeRight) + " " + std::to_string(r.timeBottom) + " " +
                        std::to_string(r.timeTop) + " = " + std::to_string(r.totalGoodBrushTime) + ")");
        // Empty unless a test sets it; the rules then change nothing.
        if (rule) rule(r);
      };
      return rules;
    };
    parts.addScorePage = [this](GameObject& g) -> app::ScoreStarSystemSeam* {
      page = g.AddComponent<app::ScoreStarSystemStandIn>();
      return page;
    };
    parts.sendScore = [this] {
      // Compares the stored preference with the copy taken at the reminders. "saved" therefore
      // means that the store was written between the reminders and the post, which fixes the order
      // of all three.
      calls.push_back(std::string("SendScore(") + (Stored() != storedAtReminders ? "saved" : "not saved") +
                      ")");
    };
    screens = std::make_shared<Reminders>(*this);
    app::SetGamesScreens(screens);
  }

  // Reads an absent preference as an empty string, so the comparison also works before the first
  // save.
  std::string Stored() const { return PlayerPrefs::GetString(app::GAMEDATA::GameDataKey, ""); }

  // The reminders, with what the profile holds at that moment.
  class Reminders : public app::GamesScreensStandIn {
   public:
    explicit Reminders(HandOffTest& t) : t_(t) {}
    void SetPostGameNotifications(const std::string& player, const std::array<float, 4>& times) override {
      GamesScreensStandIn::SetPostGameNotifications(player, times);
      // Four numbers in %g form with three spaces take well under 96 characters, even with
      // exponents.
      char buf[96];
      std::snprintf(buf, sizeof buf, "%g %g %g %g", times[0], times[1], times[2], times[3]);
      t_.calls.push_back("Reminders(" + player + ", " + buf + "; games " + std::to_string(t_.Mia().Games) +
                         ", serials " + std::to_string(t_.Mia().DeviceIDs.size()) + ")");
      t_.storedAtReminders = t_.Stored();
    }

   private:
    HandOffTest& t_;
  };

  // Plays: Up, Down, Left and Right at good speed for `side` seconds each, then no side until
  // the game timer reaches `abortAt`, when the child aborts (0: the game runs to its end).
  void Play(double side, double abortAt) {
    // StartLevel boots too and gives the child a new profile, so a test that prepares the profile
    // cannot use Play.
    StartLevel();
    PlayBegins();
    for (BrushingDirection d : {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left,
                                BrushingDirection::Right}) {
      brush->Brush(d, BrushingSpeed::Good);
      RunSeconds(side);
    }
    brush->Brush(BrushingDirection::None, BrushingSpeed::None);
    if (abortAt > 0) {
      ASSERT_TRUE(RunUntil([&] { return Timer() >= abortAt; }));
      level->ButtonActionAbort();
    }
    // The tests read their results once PAUSE is set. The default limit of 200 s leaves room for a
    // full game of about 120 s.
    ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }));
  }

  CallList calls;
  std::function<void(app::RewardsSeam&)> rule;
  app::ScoreStarSystemStandIn* page = nullptr;
  std::string storedAtReminders;
};

// One game that is aborted at a set time, with the profile it starts from and the full list of
// calls it must produce.
struct HandOffCase {
  const char* name;
  std::string parseID;
  int gamesBefore;
  double abortAt;  // game timer at the abort; the hand-off comes 1/4 s later
  CallList expected;
};

class HandOffOrder : public HandOffTest, public ::testing::WithParamInterface<HandOffCase> {};

TEST_P(HandOffOrder, CallsInOrder) {
  const HandOffCase& c = GetParam();
  // The steps of Play are written out here because the profile has to be changed between the boot
  // and the level request.
  Boot();
  Mia().parseID = c.parseID;
  Mia().Games = c.gamesBefore;
  // Makes earlier and new brushing time distinguishable in the reminders: 100 is the old value
  // alone, and 105.5 includes the 5.5 s of this game.
  Mia().ValidUpTime = 100;  // earlier games
  host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
  ASSERT_TRUE(RunUntil([] { return app::LevelSceneScript::instance != nullptr; }, 3));
  level = app::LevelSceneScript::instance;
  countdown = level->GOTimer->GetComponent<app::GOTimerScript>();
  PlayBegins();
  for (BrushingDirection d :
       {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left, BrushingDirection::Right}) {
    brush->Brush(d, BrushingSpeed::Good);
    // Four sides of 5.5 s give 22 s in total while each side alone is cut to 5, so the expected
    // line reads 5 5 5 5 = 22 and not 20.
    RunSeconds(5.5);
  }
  brush->Brush(BrushingDirection::None, BrushingSpeed::None);
  ASSERT_TRUE(RunUntil([&] { return Timer() >= c.abortAt; }));
  level->ButtonActionAbort();
  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }));
  // Two frames of 1/8 s pass between the abort and the hand-off, so 29.75 ends at 30 and 30.75 at
  // 31.
  EXPECT_FLOAT_EQ(Timer(), static_cast<float>(c.abortAt + 0.25));
  EXPECT_EQ(calls, c.expected);
  // The bound is strict: a game of exactly 30 s shows no page.
  EXPECT_EQ(ScorePageShown(), c.abortAt + 0.25 > 30);
  EXPECT_TRUE(level->EndGameSyncLock);
}

// Without a parseID the session is filed under the child's name; with one, as in the next list,
// under that id. The closing call comes last in both.
const CallList kSessionClosedByName = {"SetProfileID(Mia, 1, name)", "SetCustomSensorsField(Region, GB, 1)",
                                       "SetCustomSensorsField(BuildVersion, 1.0.0, 1)", "InGameplay(false)"};
const CallList kSessionClosedById = {"SetProfileID(p-17, 1, id)", "SetCustomSensorsField(Region, GB, 1)",
                                     "SetCustomSensorsField(BuildVersion, 1.0.0, 1)", "InGameplay(false)"};

// The first list is taken by value, so the shared constants stay unchanged.
CallList Join(CallList a, const CallList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first two cases end on either side of the 30 s limit. The third differs from the second only
// in the games played before, so the missing recommendation can come only from that count.
INSTANTIATE_TEST_SUITE_P(
    Games, HandOffOrder,
    ::testing::Values(
        // 30 s of game timer: rewards, serial, reminders, save and post, but no page, no record.
        HandOffCase{"ThirtySecondsNotRecorded", "", 0, 29.75,
                    Join(kSessionClosedByName,
                         {"Rewards(level 1, kills 0, good 5 5 5 5 = 22)",
                          "Reminders(Mia, 100 0 0 0; games 0, serials 1)", "SendScore(saved)"})},
        // 31 s: the page, the record, and the first recorded game's recommendation.
        HandOffCase{"ThirtyOneSecondsRecorded", "p-17", 0, 30.75,
                    Join(kSessionClosedById,
                         {"Rewards(level 1, kills 0, good 5 5 5 5 = 22)",
                          "Reminders(Mia, 105.5 5.5 5.5 5.5; games 1, serials 1)", "SendScore(saved)",
                          "ShowRecommendation([5.5 5.5 5.5 5.5], app 0, Mia, 7)"})},
        // A later game is recorded but opens nothing.
        HandOffCase{"SecondRecordedGame", "p-17", 1, 30.75,
                    Join(kSessionClosedById,
                         {"Rewards(level 1, kills 0, good 5 5 5 5 = 22)",
                          "Reminders(Mia, 105.5 5.5 5.5 5.5; games 2, serials 1)", "SendScore(saved)"})}),
    [](const ::testing::TestParamInfo<HandOffCase>& info) { return info.param.name; });

TEST_F(HandOffTest, TheRecordedGameAndTheScorePageInputs) {
  // The four sides fill 30 s; the rest of the game runs without brushing until the timer ends it.
  Play(7.5, 0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->calls.size(), 1u);
  const auto& in = page->calls[0];
  EXPECT_EQ(in.secondsBrushed, (std::vector<float>{7.5f, 7.5f, 7.5f, 7.5f}));  // up, down, left, right
  EXPECT_EQ(in.totalPossibleAchievements, 9);
  EXPECT_EQ(in.level, 1);
  // 10000 * 1 / 13 is 769.2, cut to a whole number.
  EXPECT_EQ(in.maximumPossibleScore, 769);  // 10000 scaled by level 1 of 13
  EXPECT_FALSE(in.ignoreRelativifyingPoints || in.usePreExistingScore || in.PlayerLevelPosistion);
  EXPECT_EQ(page->scorePageTitle->GetText(), "_ScorePage_Header");
  EXPECT_EQ(page->upBarLabel->GetText(), "_BrushingSide_InnerTop");
  EXPECT_EQ(page->rewardsBarLabel->GetText(), "_ScorePage_LevelProgress");

  const app::BrusherProfile& p = Mia();
  EXPECT_EQ(p.Games, 1);
  EXPECT_FLOAT_EQ(p.ValidUpTime, 7.5f);
  EXPECT_FLOAT_EQ(p.TotalUpTime, 7.5f);
  // The tolerance of 0.3 s allows for about two frames between the end of the timer and the
  // record.
  EXPECT_NEAR(p.TotalGameTime, 120.0f, 0.3f);
  EXPECT_EQ(p.DeviceIDs, std::vector<std::string>{"OV-TEST-1"});
  // Kept in the store's preference before the post.
  EXPECT_NE(Stored().find("OV-TEST-1"), std::string::npos);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SendScore(saved)"), calls.end());
}

TEST_F(HandOffTest, NoConnectedBrushNoSerial) {
  // Set before the level starts, so the brush is not connected at any time in this game. The game
  // still runs to its hand-off, only without a serial to keep.
  brush->state = Ondavi::ConnectionState::Scanning;
  Play(7.5, 0);
  EXPECT_TRUE(Mia().DeviceIDs.empty());
}

// The held rewards, what the rules do to them, and then what the page and the store must report.
// The numbers in both lists are reward indexes from 0 to 8.
struct UnlockCase {
  const char* name;
  std::vector<int> heldBefore;
  std::function<void(app::RewardsSeam&)> rule;
  int achievements;
  bool levelUp;
  std::vector<int> flagged;
};

class UnlockTest : public HandOffTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(UnlockTest, NewRewardsAndTheLevelBar) {
  const UnlockCase& c = GetParam();
  rule = c.rule;
  Boot();
  // Written to the profile after the boot, which would wipe it, and before the level is requested.
  for (int i : c.heldBefore) Mia().reward[i] = true;
  host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
  ASSERT_TRUE(RunUntil([] { return app::LevelSceneScript::instance != nullptr; }, 3));
  level = app::LevelSceneScript::instance;
  // No brushing and no abort: the game runs out by itself, since only the rewards matter here.
  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }));
  ASSERT_EQ(page->calls.size(), 1u);
  EXPECT_EQ(page->calls[0].numberOfAchievements, c.achievements);
  EXPECT_EQ(page->calls[0].level, c.levelUp ? 2 : 1);
  // The maximum follows the level after the rules have run: 10000 * 2 / 13 is 1538.5, cut to 1538.
  EXPECT_EQ(page->calls[0].maximumPossibleScore, c.levelUp ? 1538 : 769);
  EXPECT_EQ(store->NewLevelUnlocked, c.levelUp);
  // Gathers the indexes that are set, so a failure names the wrong rewards directly.
  std::vector<int> flagged;
  for (int i = 0; i < 9; ++i)
    if (store->NewUnlocks[static_cast<std::size_t>(i)]) flagged.push_back(i);
  EXPECT_EQ(flagged, c.flagged);
}

// With 0 and 1 held, a new 3 makes three achievements but flags only 3, since rewards held before
// are not new. On a level-up the page still gets nine, although the rules have emptied the array,
// and no single reward is flagged.
INSTANTIATE_TEST_SUITE_P(
    Rewards, UnlockTest,
    ::testing::Values(
        UnlockCase{"OneNewReward", {0, 1}, [](app::RewardsSeam& r) { r.reward[3] = true; }, 3, false, {3}},
        UnlockCase{"NothingNew", {0, 1}, nullptr, 2, false, {}},
        // The rules reached all nine and raised the level, which starts the rewards again.
        UnlockCase{"LevelUp",
                   {0, 1, 2, 3, 4, 5, 6, 7},
                   [](app::RewardsSeam& r) {
                     r.level = 2;
                     r.reward = {};
                   },
                   9,
                   true,
                   {}}),
    [](const ::testing::TestParamInfo<UnlockCase>& info) { return info.param.name; });

TEST_F(HandOffTest, RewardRulesGetTheProfileAndCopyBack) {
  // Each changed field is looked up in the profile afterwards. Adding to goodBrushDay, rather than
  // setting it, also depends on the value that was passed in.
  rule = [](app::RewardsSeam& r) {
    r.goodBrushDay += 1;
    r.twiceBrushedDays = 4;
    r.checkBrushedTwice = false;
    r.brushMonth[29] = 1;
    r.lastBrushDay = platform::ui::DateTime(2026, 1, 7, 9, 0, 0, 0, platform::ui::DateTimeKind::Local);
  };
  Boot();
  Mia().totalEnemiesKilled = 70;
  host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
  ASSERT_TRUE(RunUntil([] { return app::LevelSceneScript::instance != nullptr; }, 3));
  level = app::LevelSceneScript::instance;
  PlayBegins();
  for (int i = 0; i < 6; ++i) level->RegisterScore(1);
  // A score of 0 must not count as a kill, so both totals stay at six.
  level->RegisterScore(0);
  EXPECT_EQ(level->EnemiesKilled, 6);
  EXPECT_EQ(level->DataScore, 6);
  brush->Brush(BrushingDirection::Up, BrushingSpeed::Good);
  // 3.875 s up and 2.25 s left make 6.125 s, cut to 6, while the cut sides 3 and 2 add up to only
  // 5.
  RunSeconds(3.875);
  brush->Brush(BrushingDirection::Left, BrushingSpeed::Good);
  RunSeconds(2.25);
  level->ButtonActionAbort();
  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }));
  // Whole seconds left, right, down, up; the total summed before it is cut.
  EXPECT_EQ(calls[4], "Rewards(level 1, kills 76, good 2 0 0 3 = 6)");
  EXPECT_EQ(Mia().totalEnemiesKilled, 76);
  EXPECT_EQ(Mia().goodBrushDay, 1);
  EXPECT_EQ(Mia().twiceBrushedDays, 4);
  EXPECT_FALSE(Mia().checkBrushedTwice);
  EXPECT_EQ(Mia().brushMonth[29], 1);
  EXPECT_EQ(Mia().lastBrushDay.Hour(), 9);
}

// One game a button: each leaves for the menu with its own flags.
class LeavingButtonTest : public HandOffTest {
 protected:
  // Plays one full game and presses the given button on the paused level. The flags are read from
  // the store, which stays with the game system after the level scene has gone.
  void Leave(void (app::LevelSceneScript::*button)(), bool reward, bool highScore) {
    Play(7.5, 0);
    app::LevelSceneScript* played = level;
    // A fatal failure inside Play does not stop this method, so the pointer is checked before the
    // button is called through it.
    ASSERT_NE(played, nullptr);
    (played->*button)();
    ASSERT_TRUE(RunUntil([&] { return system->CurrentSceneName == app::GAMESYSTEM::MenuSceneName; }, 2));
    EXPECT_EQ(store->NewRewardUnlocked, reward);
    EXPECT_EQ(store->NewHighScore, highScore);
  }
};

// The three buttons differ only in the flag they leave for the menu: none here, a new reward for
// the next, a new high score for the last.
TEST_F(LeavingButtonTest, StatsContinue) { Leave(&app::LevelSceneScript::ButtonActionStatsContinue, false, false); }
TEST_F(LeavingButtonTest, RewardsContinue) { Leave(&app::LevelSceneScript::ButtonActionRewardsContinue, true, false); }
TEST_F(LeavingButtonTest, HighScoreContinue) {
  Leave(&app::LevelSceneScript::ButtonActionHighScoreContinue, false, true);
}

}  // namespace
}  // namespace gamestest
