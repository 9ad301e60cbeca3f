// One child's profile: defaults, registering games and brush serials, the level tables and
// the reward progress shown on the rewards page.

#include "profiles_fixture.h"

namespace gamestest {
namespace {

using app::BrusherProfile;
using app::GAMESYSTEM;
using Ondavi::coredetail::ConsoleKind;

using ProfileTest = ProfilesTest;

TEST_F(ProfileTest, ANewProfileHoldsTheDefaults) {
  const BrusherProfile p;
  EXPECT_FALSE(p.Alive);
  EXPECT_EQ(p.level, 1);
  EXPECT_EQ(p.reward, BrusherProfile::Rewards{});
  EXPECT_EQ(p.brushMonth, BrusherProfile::Calendar{});
  for (const auto& d : {p.lastBrushDay, p.lastGoodBrushDay, p.lastBrushedTwiceDay, p.firstBrushToday})
    EXPECT_EQ(d, Local(2014, 10, 10, 14, 30, 0));
  // The default for a slot that has not been started; InitiateProfile replaces it with the current
  // time in the same 14-digit form.
  EXPECT_EQ(p.CreateTime.GetInString(), "30000000000000");
  EXPECT_TRUE(p.checkBrushedTwice);
  EXPECT_TRUE(p.DeviceIDs.empty());
  // The blacklist starts with one empty string, not as an empty list like DeviceIDs, so its size
  // is 1 on a new profile.
  EXPECT_EQ(p.Blacklist, std::vector<std::string>{""});
  EXPECT_TRUE(p.FriendsList.empty());
  EXPECT_EQ(p.displayName(), "");
  EXPECT_EQ(p.Games + p.Score + p.WeeklyScore + p.Age + p.Image + p.TotalBrushTime, 0);
}

TEST_F(ProfileTest, DisplayNameFallsBackToTheName) {
  BrusherProfile p;
  p.Name = "Mia";
  EXPECT_EQ(p.displayName(), "Mia");
  p.SetDisplayName("Mimi");
  EXPECT_EQ(p.displayName(), "Mimi");
  EXPECT_EQ(p.Name, "Mia");
}

TEST_F(ProfileTest, SetBasicDataKeepsTheBestScoresAndClearsIdentity) {
  BrusherProfile p;
  p.Score = 500;
  p.WeeklyScore = 40;
  p.DeviceIDs = {"OV1"};
  p.parseID = "abc";
  // Sets the creation time to now, so the last check proves that SetBasicData puts the default
  // back. A caller that wants a real creation time has to call InitiateProfile after SetBasicData.
  p.InitiateProfile();
  // The given score of 200 is below the 500 already held, so 500 stays.
  p.SetBasicData(true, "Ben", "B", 1, 3, 200);
  EXPECT_TRUE(p.Alive);
  EXPECT_EQ(p.Name, "Ben");
  EXPECT_EQ(p.m_displayName, "B");
  EXPECT_EQ(p.Image, 1);
  EXPECT_EQ(p.Games, 3);
  EXPECT_EQ(p.Score, 500);
  EXPECT_EQ(p.WeeklyScore, 40);
  EXPECT_TRUE(p.DeviceIDs.empty());
  EXPECT_EQ(p.parseID, "");
  EXPECT_EQ(p.CreateTime.GetInString(), "30000000000000");
}

TEST_F(ProfileTest, InitiateProfileMakesTheSlotRealNow) {
  SetToday(2026, 3, 4, 9);
  BrusherProfile p;
  p.InitiateProfile();
  EXPECT_TRUE(p.Alive);
  EXPECT_EQ(p.CreateTime.GetInString(), "20260304090000");
}

TEST_F(ProfileTest, RegisteringAGameKeepsBestScoresAndAddsTimes) {
  BrusherProfile p;
  // The default day lies in 2014, which would count as an earlier week and clear the weekly score
  // before each game.
  p.lastBrushDay = Local(2026, 1, 7);  // the reward check has moved it to today
  // After the game count and score come four pairs of total and valid time, one pair per side,
  // then the game time and the weekly score. The totals 30, 30, 30, 30 here and 1, 1, 1, 1 below
  // give the 124 checked at the end.
  p.RegisterBrushSession(1, 300, 30, 20, 30, 25, 30, 30, 30, 10, 125, 300);
  p.RegisterBrushSession(1, 200, 1, 1, 1, 1, 1, 1, 1, 1, 100, 200);
  EXPECT_EQ(p.Games, 2);
  EXPECT_EQ(p.Score, 300);
  EXPECT_EQ(p.WeeklyScore, 300);
  // The two bests are kept apart: 250 does not beat the score of 300, but 350 beats the weekly
  // 300.
  p.RegisterBrushSession(1, 250, 0, 0, 0, 0, 0, 0, 0, 0, 90, 350);
  EXPECT_EQ(p.Score, 300);  // a game below the best keeps it
  EXPECT_EQ(p.WeeklyScore, 350);
  EXPECT_FLOAT_EQ(p.TotalLeftTime, 31);
  EXPECT_FLOAT_EQ(p.ValidRightTime, 26);
  EXPECT_FLOAT_EQ(p.TotalGameTime, 315);
  EXPECT_EQ(p.TotalBrushTime, 124);
  EXPECT_EQ(p.ValidBrushTime, 21 + 26 + 31 + 11);
}

TEST_F(ProfileTest, AGameFromAnEarlierWeekClearsTheWeeklyScoreFirst) {
  BrusherProfile p;
  p.WeeklyScore = 900;
  p.lastBrushDay = Local(2026, 1, 3);  // the Saturday before this Wednesday
  // Without the clearing the old 900 would win over 100. The week changes between Saturday the 3rd
  // and Wednesday the 7th whether it begins on Sunday or Monday.
  p.RegisterBrushSession(1, 100, 0, 0, 0, 0, 0, 0, 0, 0, 60, 100);
  EXPECT_EQ(p.WeeklyScore, 100);
}

TEST_F(ProfileTest, BrushTimesAreRoundedHalfToEvenBeforeAdding) {
  // Halves go to the even neighbour: 10.5 gives 10 and 11.5 gives 12, so the sum is 22. Rounding
  // halves up would give 23.
  EXPECT_EQ(BrusherProfile::FloatToIntAdder({10.5f, 11.5f, 0.4f, 0.0f}), 22);
  EXPECT_EQ(BrusherProfile::FloatToIntAdder({0.5f, 1.5f, 2.5f, -0.5f}), 0 + 2 + 2 + 0);
  BrusherProfile p;
  p.RegisterBrushSession(1, 0, 10.5f, 0.5f, 11.5f, 1.5f, 0.4f, 0.6f, 0, 0, 60, 0);
  EXPECT_EQ(p.TotalBrushTime, 22);
  EXPECT_EQ(p.ValidBrushTime, 0 + 2 + 1);
}

TEST_F(ProfileTest, AGameWithoutGameTimeCountsTwoMinutesPerGame) {
  BrusherProfile p;
  p.RegisterBrushSession(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0);
  EXPECT_FLOAT_EQ(p.TotalGameTime, 300);
  // One game in this call at 120 seconds gives 120. Neither the earlier 300 nor the first game is
  // counted in, and the estimate is reported as an error on the console.
  p.RegisterBrushSession(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(p.TotalGameTime, 120);  // the estimate replaces the earlier total
  const auto lines = ConsoleLines(ConsoleKind::Error);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("120"), std::string::npos);
  p.RegisterBrushSession(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // no game, no estimate
  EXPECT_FLOAT_EQ(p.TotalGameTime, 120);
}

TEST_F(ProfileTest, ResetBrushDataClearsGamesAndTimesOnly) {
  BrusherProfile p;
  p.RegisterBrushSession(2, 50, 5, 5, 5, 5, 5, 5, 5, 5, 200, 50);
  p.ResetBrushData();
  EXPECT_EQ(p.Games, 0);
  EXPECT_EQ(p.TotalBrushTime + p.ValidBrushTime, 0);
  EXPECT_FLOAT_EQ(p.TotalGameTime + p.TotalLeftTime + p.ValidDownTime, 0);
  EXPECT_EQ(p.Score, 50);
}

// Catches the uploads that registering a serial sends, so tests can count them and read their
// bodies without a network.
class ProfileUploadTest : public ProfilesTest {
 protected:
  void SetUp() override {
    ProfilesTest::SetUp();
    // The reply is given inside the call, so bodies is up to date as soon as RegisterOndavi
    // returns and no frames need to run.
    GAMESYSTEM::SetUploadTransport([this](platform::http::Request request, auto done) {
      bodies.emplace_back(request.raw.begin(), request.raw.end());
      platform::http::Response response;
      response.status_code = 200;
      done(response);
    });
    GAMESYSTEM::SceneFields fields;
    fields.playerEmail = "kid@example.org";
    RegisterScenes(fields);
    ASSERT_TRUE(engine->LoadScene(1));
    // Every slot is replaced by a new profile, so no serial from loaded data can make "OV1" look
    // like a duplicate.
    app::GAMEDATA::instance->PROFILE.assign(app::GAMEDATA::kSlots, BrusherProfile());
  }
  BrusherProfile& Slot0() { return app::GAMEDATA::instance->PROFILE[0]; }
  std::vector<std::string> bodies;
};

TEST_F(ProfileUploadTest, ANewSerialIsAddedAndUploadedOnce) {
  Slot0().RegisterOndavi("OV1");
  EXPECT_EQ(Slot0().DeviceIDs, std::vector<std::string>{"OV1"});
  ASSERT_EQ(bodies.size(), 1u);
  // The upload names the log-in by the scene's email and carries the serials as a list.
  EXPECT_EQ(bodies[0], R"({"login_email":"kid@example.org","ondavi_id":["OV1"]})");
  EXPECT_EQ(ConsoleLines(ConsoleKind::Info).front(), "Doesnt containOV1");

  Slot0().RegisterOndavi("OV1");  // a duplicate uploads nothing
  Slot0().RegisterOndavi("");     // nor does an empty serial
  EXPECT_EQ(bodies.size(), 1u);
  Slot0().RegisterOndavi("ov1");  // serials compare case-sensitively
  EXPECT_EQ(Slot0().DeviceIDs, (std::vector<std::string>{"OV1", "ov1"}));
  EXPECT_EQ(bodies.size(), 2u);
}

TEST_F(ProfileUploadTest, AStoredEmptySerialGoesWithTheFirstRealOne) {
  Slot0().DeviceIDs = {""};
  Slot0().RegisterOndavi("OV7");
  EXPECT_EQ(Slot0().DeviceIDs, std::vector<std::string>{"OV7"});
  EXPECT_EQ(bodies.size(), 1u);
  Slot0().DeviceIDs = {"", "OV7"};
  // Two rules meet here: an empty serial is not registered or uploaded, but the call still drops
  // an empty first entry from the list.
  Slot0().RegisterOndavi("");  // adds nothing, but the leading empty serial still goes
  EXPECT_EQ(Slot0().DeviceIDs, std::vector<std::string>{"OV7"});
  EXPECT_EQ(bodies.size(), 1u);
}

TEST_F(ProfileTest, LevelLookupsClampToTheirTables) {
  struct Row {
    int level;
    int days, occurence, enemy, composite, brush, monthly, enemyData;
  };
  // Levels 12, 13 and 20 show where the tables end: the enemy, brush and monthly limits still rise
  // from 12 to 13, and 20 reads the same as 13. Level 0 and below give 0 in every table.
  const Row rows[] = {
      {1, 1, 10, 75, 10, 1, 1, 75},
      {12, 40, 30, 2500, 26, 4, 29, 2500},
      {13, 40, 30, 3000, 26, 5, 35, 3000},
      {20, 40, 30, 3000, 26, 5, 35, 3000},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {-4, 0, 0, 0, 0, 0, 0, 0},  // stored nonsense reads safely
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    BrusherProfile p;
    p.level = r.level;
    EXPECT_EQ(p.DaysThresholdLv(), r.days);
    EXPECT_EQ(p.OccurenceThresholdLv(), r.occurence);
    EXPECT_EQ(p.EnemyThresholdLv(), r.enemy);
    EXPECT_EQ(p.CompositeBrushTimeThresholdLv(), r.composite);
    EXPECT_EQ(p.BrushThresholdC(), r.brush);
    EXPECT_EQ(p.CheckMonthlyBrushingThresholdData(), r.monthly);
    EXPECT_EQ(p.EnemyKilledBrushingThresholdData(), r.enemyData);
  }
}

// Progress is written to the game system and not to the profile, so a scene that creates GAMESYS
// has to be loaded before anything is calculated.
class RewardProgressTest : public ProfilesTest {
 protected:
  void SetUp() override {
    ProfilesTest::SetUp();
    RegisterScenes();
    ASSERT_TRUE(engine->LoadScene(1));
    ASSERT_NE(GAMESYSTEM::GAMESYS, nullptr);
  }
  const std::vector<float>& percent() { return GAMESYSTEM::GAMESYS->rewardPercent; }
  const std::vector<std::string>& text() { return GAMESYSTEM::GAMESYS->rewardPercentText; }
};

TEST_F(RewardProgressTest, LevelOneShowsThresholdsOneOneOneAndSeventyFive) {
  BrusherProfile p;
  p.CalculateRewardPercent();
  EXPECT_EQ(text()[0], "0/1");
  EXPECT_EQ(text()[1], "0/1");
  EXPECT_EQ(text()[2], "0/1");
  EXPECT_EQ(text()[8], "0/75");
  // Entry 3 is filled by CheckCompositeBrushTimeThreshold alone, so it is still empty here.
  EXPECT_EQ(text()[3], "");  // the position reward is not part of it
}

TEST_F(RewardProgressTest, FractionsAreNotCapped) {
  BrusherProfile p;
  p.level = 4;  // thresholds 2, 5, 2, 500
  p.twiceBrushedDays = 5;
  p.goodBrushDay = 1;
  // Three marked days that do not follow each other count as 3 of 5: the marks are counted, and no
  // streak is needed.
  p.brushMonth[0] = p.brushMonth[10] = p.brushMonth[29] = 1;
  p.totalEnemiesKilled = 1000;
  p.CalculateRewardPercent();
  // 5 days against a threshold of 2 gives 2.5. The value may pass 1, so whoever draws a bar from
  // it has to limit it.
  EXPECT_FLOAT_EQ(percent()[0], 2.5f);
  EXPECT_EQ(text()[0], "5/2");
  EXPECT_FLOAT_EQ(percent()[1], 0.6f);
  EXPECT_EQ(text()[1], "3/5");
  EXPECT_FLOAT_EQ(percent()[2], 0.5f);
  EXPECT_EQ(text()[2], "1/2");
  EXPECT_FLOAT_EQ(percent()[8], 2.0f);
  EXPECT_EQ(text()[8], "1000/500");
}

TEST_F(RewardProgressTest, CompositeCountsSidesAboveTheLevelThreshold) {
  BrusherProfile p;  // level 1: more than 10 s per side
  p.TotalLeftTime = 10.5f;
  // Exactly 10 does not count, since the time must be above the threshold. Left with 10.5 and up
  // with 40 pass, and down stays at 0, which makes 2 of 4.
  p.TotalRightTime = 10.0f;
  p.TotalUpTime = 40.0f;
  p.CheckCompositeBrushTimeThreshold();
  EXPECT_FLOAT_EQ(percent()[3], 0.5f);
  EXPECT_EQ(text()[3], "2/4");
}

TEST_F(ProfileTest, RewardProgressWithoutAGameSystemDoesNothing) {
  // No scene is loaded here, so GAMESYS is null and both calls must return without writing any
  // progress.
  BrusherProfile p;
  p.CalculateRewardPercent();
  p.CheckCompositeBrushTimeThreshold();
  EXPECT_EQ(GAMESYSTEM::GAMESYS, nullptr);
}

}  // namespace
}  // namespace gamestest
