// The after-game recommendation: the performance classes, the target table, the mini-game and
// edition picks, the window's two sizes, the continue button and the log record.

#include "app/games/recommendation_system.h"

#include <gtest/gtest.h>

#include <set>

#include "app/games/chronos.h"
#include "app/games/games_screens_seam.h"
#include "games_fixture.h"
#include "platform/ui/transform.h"

namespace gamestest {
namespace {

using app::RecommendationSystem;
using Level = RecommendationSystem::DifficultyLevel;
using AppType = app::gseam::AppType;

class RecommendationTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    screens = std::make_shared<app::GamesScreensStandIn>();
    app::SetGamesScreens(screens);
    layer = GameObject::Create("GlobalUI");
    window = app::BuildRecommendationWindow(*layer);
    window->Setup();
    // A fixed seed makes the random game pick repeatable; tests that need variety put in their own
    // source.
    window->random = std::make_shared<platform::ui::RandomSource>(7);
  }
  void TearDown() override {
    GamesTest::TearDown();
    app::SetGamesScreens(nullptr);
  }
  // Can be called repeatedly on one window: it switches the object on again and starts from fresh
  // results. The profile name set here is the one expected later in the log record.
  void Open(std::vector<float> results, int age) {
    window->gameObject()->SetActive(true);
    window->targetProfile = "Mia";
    window->ResetRecommendationWindow(results, age, -1);
  }
  // The expected texts are keys such as "_Recommendation_Header_TooHard", so the tests don't
  // depend on any wording.
  std::string Header() const { return window->recHeaderRich->GetText(); }
  std::string Title() const { return window->recGameTitleRich->GetText(); }

  std::shared_ptr<app::GamesScreensStandIn> screens;
  // Plain pointers to engine objects; the fixture never deletes them.
  GameObject* layer = nullptr;
  RecommendationSystem* window = nullptr;
};

// The four-sided inputs average 16.5 (hard), exactly 15 (medium) and 5.25 (easy); no results at
// all count as medium. The changed time scale comes last because it alters the bounds: the same 20
// drops from hard to medium.
TEST_F(RecommendationTest, PerformanceClasses) {
  EXPECT_EQ(RecommendationSystem::PerformanceCheck({25, 22, 5, 14}), Level::HARD);
  EXPECT_EQ(RecommendationSystem::PerformanceCheck({25, 5, 25, 5}), Level::MEDIUM);
  EXPECT_EQ(RecommendationSystem::PerformanceCheck({}), Level::MEDIUM);
  EXPECT_EQ(RecommendationSystem::PerformanceCheck({1, 2, 3, 15}), Level::EASY);
  EXPECT_EQ(RecommendationSystem::PerformanceCheck({20}), Level::HARD);
  app::Chronos::Relativify(180);
  EXPECT_EQ(RecommendationSystem::PerformanceCheck({20}), Level::MEDIUM);  // the hard bound is 30
}

// Age changes the answer for the same pair: MEDIUM with EASY gives EASY at 5 but MEDIUM at 7. In
// these rows age 7 never yields EASY, and EASY with HARD reaches HARD only at 7, stopping at
// MEDIUM at 5.
TEST_F(RecommendationTest, TargetTableByAgeWithItsHeader) {
  struct Case {
    Level c, t;
    int age;
    Level want;
  };
  const Case cases[] = {
      {Level::HARD, Level::EASY, 5, Level::MEDIUM},     {Level::HARD, Level::MEDIUM, 5, Level::HARD},
      {Level::HARD, Level::HARD, 7, Level::HARD},       {Level::MEDIUM, Level::EASY, 7, Level::MEDIUM},
      {Level::MEDIUM, Level::EASY, 5, Level::EASY},     {Level::MEDIUM, Level::HARD, 7, Level::HARD},
      {Level::EASY, Level::HARD, 5, Level::MEDIUM},     {Level::EASY, Level::EASY, 5, Level::EASY},
      {Level::EASY, Level::MEDIUM, 5, Level::EASY},     {Level::EASY, Level::HARD, 7, Level::HARD},
      {Level::EASY, Level::EASY, 7, Level::MEDIUM},     {Level::EASY, Level::MEDIUM, 7, Level::MEDIUM},
      {Level::NONE, Level::HARD, 5, Level::HARD},
  };
  for (const Case& c : cases) {
    window->tempAge = c.age;
    EXPECT_EQ(window->UpdateTargetDifficulty(c.c, c.t), c.want)
        << static_cast<int>(c.c) << " " << static_cast<int>(c.t) << " age " << c.age;
    // The header is a side effect of the call above. The expectation compares the levels' numeric
    // values, so reordering the enum would change it.
    EXPECT_EQ(window->headerPrefix, c.t > c.c ? "_Recommendation_Header_TooEasy" : "_Recommendation_Header_SameLevel");
  }
}

TEST_F(RecommendationTest, TooEasyInTheLaserGameRecommendsAMediumMiniGameOfTheFamilyApp) {
  std::set<std::string> seen;
  // The pick is random, so twenty seeds collect the titles; the checks after the loop require each
  // to be in the allowed set and more than one to occur.
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    window->random = std::make_shared<platform::ui::RandomSource>(seed);
    Open({0, 0, 0, 0}, 7);  // performance EASY
    // The window is 520 high while it asks for feedback and grows to 950 once a recommendation is
    // shown.
    EXPECT_FLOAT_EQ(window->mainWindowRect->sizeDelta.y, 520);
    EXPECT_EQ(window->recHeaderRich->GetText(), "_Recommendation_Feedback_Header");
    window->FeedbackResponse(1);
    seen.insert(Title());
    EXPECT_EQ(Header(), "_Recommendation_Header_SameLevel _Recommendation_Header_TryGame_Prefix");
    EXPECT_EQ(window->targetApp, AppType::ONDAVIAPP);
    EXPECT_FLOAT_EQ(window->mainWindowRect->sizeDelta.y, 950);
    EXPECT_TRUE(window->recCancel->ActiveSelf());
    EXPECT_EQ(window->recContinue->SpriteName(), "PlayIcon");
  }
  for (const std::string& title : seen)
    EXPECT_TRUE(title == "_Minigame_Game2_Name" || title == "_Minigame_Game3_Name" || title == "_Minigame_Game5_Name" ||
                title == "_Minigame_Game9_Name")
        << title;
  EXPECT_GT(seen.size(), 1u);
  // Installing the app first is what makes the continue button launch it instead of opening a
  // store page.
  screens->installedApps.insert(AppType::ONDAVIAPP);
  window->ContinueToRecommendedGame();
  EXPECT_EQ(screens->launches.back(), "launch ONDAVIAPP");
  EXPECT_FALSE(window->recommendationArea->ActiveSelf());
}

TEST_F(RecommendationTest, TooHardOutsideMosaicRecommendsMosaic) {
  for (AppType app : {AppType::VELLORA, AppType::LANTERN, AppType::HARBOR, AppType::CAROUSEL}) {
    shell->app = app;
    Open({30, 30, 30, 30}, 7);
    window->FeedbackResponse(0);
    EXPECT_EQ(window->targetApp, AppType::MOSAIC);
    EXPECT_EQ(Header(), "_Recommendation_Header_TooHard _Recommendation_Header_TryGame_Prefix");
    EXPECT_EQ(Title(), "_BundlePage_MOSAIC_AppTitle");
  }
  // Acts on the recommendation left by the loop's last pass.
  window->ContinueToRecommendedGame();
  EXPECT_EQ(screens->launches.back(), "store MOSAIC");  // not installed: its store page
}

TEST_F(RecommendationTest, TooHardInMosaicByAgeAndTheLogRecord) {
  shell->app = AppType::MOSAIC;
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    window->random = std::make_shared<platform::ui::RandomSource>(seed);
    // At age 5 the pick comes from games 4 and 8; at age 7, below, from the same four as in the
    // too-easy case.
    Open({0, 0, 0, 0}, 5);
    window->FeedbackResponse(0);
    EXPECT_TRUE(Title() == "_Minigame_Game4_Name" || Title() == "_Minigame_Game8_Name") << Title();
  }
  Open({0, 0, 0, 0}, 7);
  window->FeedbackResponse(0);
  EXPECT_TRUE(Title() == "_Minigame_Game2_Name" || Title() == "_Minigame_Game3_Name" || Title() == "_Minigame_Game5_Name" ||
              Title() == "_Minigame_Game9_Name")
      << Title();

  // One log post per recommendation shown.
  accounts->requests.clear();
  window->random = std::make_shared<platform::ui::RandomSource>(3);
  Open({0, 0, 0, 0}, 5);
  window->FeedbackResponse(0);
  // Stops the test here if nothing was posted, since back() on an empty list is undefined.
  ASSERT_EQ(accounts->Count("LogRecommendationEvent"), 1);
  const auto& request = accounts->requests.back();
  EXPECT_EQ(request.method, "LogResult");
  // Either game may be picked, so the expected id follows the title shown; the log must name the
  // game the player saw.
  const std::string game = Title() == "_Minigame_Game4_Name" ? "_Minigame_Game4_Name" : "_Minigame_Game8_Name";
  // Compared as exact text, so field order and spacing count too.
  EXPECT_EQ(request.payload.As<std::string>(),
            R"({"recommendations":[{"recommended_game_id":")" + game +
                R"(","profile_id":"Mia","played_game_id":"_BundlePage_MOSAIC_AppTitle","played_game_difficulty":"easy","played_game_performance":"good"}]})");
}

// This answer recommends nothing, so the window switches itself off and no log record is posted.
TEST_F(RecommendationTest, JustRightClosesTheWindow) {
  Open({10, 10, 10, 10}, 6);
  window->FeedbackResponse(2);
  EXPECT_FALSE(window->gameObject()->ActiveSelf());
  EXPECT_EQ(accounts->Count("LogRecommendationEvent"), 0);
}

}  // namespace
}  // namespace gamestest
