// The score page: the score formula, the page's counting, stars, side bars and level bar as
// its clip drives them, the good-coverage count and the rating prompt, and one whole game
// ending on the page with the real reward rules.

#include "app/games/score_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/games/rewards.h"
#include "level_fixture.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/world2d.h"

namespace gamestest {
namespace {

using app::ScoreStarSystem;
using app::TimeUpCounter;
using Ondavi::BrushingDirection;
using Ondavi::BrushingSpeed;

constexpr double kPageFrame = 1.0 / 60.0;

class ScorePageTest : public GamesTest {
 protected:
  void SetUp() override {
    GamesTest::SetUp();
    platform::ui::Canvas* canvas = platform::ui::CreateCanvas("Canvas");
    platform::ui::Image* panel = platform::ui::CreatePanel("GameOverObject", canvas->gameObject());
    pageObject = panel->gameObject();
    pageObject->SetActive(false);
    page = app::BuildScorePage(*pageObject);
    counter = page->timeUpCounterScript;
  }
  // What the level does: show the page, scale the maximum by the level, feed it.
  void Show(std::vector<float> sides, int achievements, int level, int points = 0) {
    pageObject->SetActive(true);
    page->maximumPossibleScore = static_cast<int>(std::nearbyint(static_cast<float>(level) / 13.0f * 10000.0f));
    page->InputGameData(sides, achievements, 9, level, points, false, false, false);
  }
  void RunPage(double seconds) { Frames(static_cast<int>(seconds / kPageFrame + 0.5), kPageFrame); }
  int StarsShown() const {
    int n = 0;
    for (auto* s : counter->stars) n += s->gameObject()->ActiveSelf();
    return n;
  }

  GameObject* pageObject = nullptr;
  ScoreStarSystem* page = nullptr;
  TimeUpCounter* counter = nullptr;
};

TEST_F(ScorePageTest, ScoreFromGoodSecondsAndPoints) {
  struct Case {
    const char* name;
    int maximum;
    int pointValues;  // maximumPointSystemValues
    std::vector<float> sides;
    int points;
    int playTime;
    int want;
  };
  const std::vector<float> full{30, 30, 30, 30};
  const Case cases[] = {
      {"level 1 full", 769, 0, full, 0, 120, 760},
      {"level 2 full", 1538, 0, full, 0, 120, 1530},
      {"level 13 full", 10000, 0, full, 0, 120, 10000},
      {"level 1 part", 769, 0, {30, 30, 15, 0}, 0, 120, 480},
      {"sides held to 0 to 30", 769, 0, {45, -5, 30, 30}, 0, 120, 570},
      {"raw 1234 cut to 1230", 10000, 0, {14.808f, 0, 0, 0}, 0, 120, 1230},
      {"enemies ignored without a points share", 769, 0, {30, 30, 15, 0}, 500, 120, 480},
      {"points share", 10000, 100, full, 50, 120, 6500},
      {"points scaled by the target time", 10000, 100, {60, 60, 60, 60}, 100, 240, 6500},
      {"raw 802 held at 769", 769, 100, full, 106, 120, 769},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::Chronos::Relativify(c.playTime);
    page->maximumPossibleScore = c.maximum;
    page->maximumPointSystemValues = c.pointValues;
    EXPECT_EQ(page->CalculateScore(c.sides, c.points, false), c.want);
    EXPECT_EQ(page->newStarSystemScoreReadOnly, c.want);
  }
  // Points taken as they are when asked.
  app::Chronos::Relativify(240);
  page->maximumPossibleScore = 10000;
  page->maximumPointSystemValues = 100;
  EXPECT_EQ(page->CalculateScore({60, 60, 60, 60}, 50, true), 6500);
  // The points form: the points as the score, the maximum at least the points.
  EXPECT_EQ(page->CalculateScore(250), 250);
  EXPECT_EQ(page->maximumPossibleScore, 250);
}

TEST_F(ScorePageTest, CountsUpLightsThreeStarsAndFillsTheBarsAtLevelOne) {
  Show({30, 30, 30, 30}, 4, 1);
  EXPECT_EQ(page->newStarSystemScoreReadOnly, 760);
  EXPECT_EQ(counter->totalPossibleScore, 769);
  EXPECT_FLOAT_EQ(counter->displayEffectsDuration, 2.0f * 760.0f / 769.0f);
  EXPECT_EQ(counter->numberOfSteps, 51);
  // Star k lights at the first counter value past its share of 769.
  std::vector<int> litAt;
  for (int i = 0; i < 400; ++i) {
    const int before = counter->starsFillupValue;
    Frame(kPageFrame);
    if (counter->starsFillupValue > before) litAt.push_back(counter->displayScoreCounter);
    ASSERT_LE(counter->starsFillupValue - before, 1);
  }
  ASSERT_EQ(litAt.size(), 3u);
  const float points[] = {153.8f, 384.5f, 615.2f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(static_cast<float>(litAt[k]), points[k]);
    EXPECT_LE(static_cast<float>(litAt[k] - counter->displayScoreIncrementSteps), points[k]);
  }
  EXPECT_EQ(counter->displayScoreIncrementSteps, 760 / 51);
  EXPECT_EQ(counter->displayScore->GetText(), "760");
  EXPECT_FALSE(counter->playingEffect);
  EXPECT_EQ(StarsShown(), 3);
  EXPECT_EQ(counter->anim->GetInteger("PopCounter"), 3);
  for (auto* bar : counter->orderedScoreFillers) EXPECT_FLOAT_EQ(bar->FillAmount(), 1.0f);
  EXPECT_FLOAT_EQ(counter->achievFillup->FillAmount(), 4.0f / 9.0f);
  EXPECT_EQ(counter->displayLevel->GetText(), "");  // not all rewards: no level shown
  EXPECT_TRUE(counter->starsPS->StartCount() >= 1);
  EXPECT_EQ(counter->animEnd->CurrentStateName(), "Done");
}

TEST_F(ScorePageTest, AScoreOfZeroNeverCountsButTheBarsStillFill) {
  counter->score = 0;
  counter->totalPossibleScore = 769;
  counter->percentFilled = {30, 15, 0, 0};
  counter->numOfAchiev = 9;
  counter->totalPossibleAchiev = 9;
  counter->playerLevel = 3;
  pageObject->SetActive(true);
  counter->CustomStart();
  EXPECT_EQ(counter->numberOfSteps, 0);
  EXPECT_FLOAT_EQ(counter->displayEffectsDuration, 0.7f);
  EXPECT_FLOAT_EQ(counter->achieveEffectDuration, 0.7f);
  RunPage(4);
  EXPECT_EQ(counter->displayScore->GetText(), "0");
  EXPECT_EQ(counter->starsFillupValue, 0);
  EXPECT_EQ(StarsShown(), 0);
  EXPECT_FLOAT_EQ(counter->orderedScoreFillers[0]->FillAmount(), 1.0f);
  EXPECT_FLOAT_EQ(counter->orderedScoreFillers[1]->FillAmount(), 0.5f);
  EXPECT_FLOAT_EQ(counter->orderedScoreFillers[2]->FillAmount(), 0.0f);
  // All rewards counted: the level shows and the end plays as a level-up.
  EXPECT_EQ(counter->displayLevel->GetText(), "3");
  EXPECT_FLOAT_EQ(counter->achievFillup->FillAmount(), 1.0f);
  EXPECT_EQ(counter->animEnd->CurrentStateName(), "LevelUp");
}

TEST_F(ScorePageTest, EffectLengthFollowsTheScoreWithinItsBounds) {
  struct Case {
    int score, maximum;
    float want;
  };
  for (const Case& c : {Case{2000, 10000, 0.7f}, Case{5000, 10000, 1.0f}, Case{769, 769, 2.0f}, Case{30, 769, 0.7f}}) {
    SCOPED_TRACE(c.score);
    counter->displayEffectsDuration = 2.0f;
    counter->numberOfSteps = 51;
    counter->score = c.score;
    counter->totalPossibleScore = c.maximum;
    counter->CustomStart();
    EXPECT_FLOAT_EQ(counter->displayEffectsDuration, c.want);
    EXPECT_FLOAT_EQ(counter->achieveEffectDuration, c.want);
    EXPECT_EQ(counter->numberOfSteps, std::min(51, c.score));
  }
}

TEST_F(ScorePageTest, GoodCoverageCountAndRatingPromptAtTheEndOfTheLevelBar) {
  struct Case {
    const char* name;
    app::gseam::AppType app;
    int countBefore;
    std::vector<float> sides;
    int achievements;
    bool recommendation;
    int countAfter;
    bool prompt;
  };
  using app::gseam::AppType;
  const std::vector<float> good{20, 20, 20, 20};
  const std::vector<float> short_{20, 20, 19.9f, 20};
  const Case cases[] = {
      {"second good game asks", AppType::VELLORA, 1, good, 3, false, 2, true},
      {"third does not", AppType::VELLORA, 2, good, 3, false, 3, false},
      {"one side short", AppType::VELLORA, 1, short_, 3, false, 1, false},
      {"recommendation open", AppType::VELLORA, 1, good, 9, true, 1, false},
      {"all rewards in HARBOR", AppType::HARBOR, 5, short_, 9, false, 5, true},
      {"all rewards in MOSAIC", AppType::MOSAIC, 0, short_, 9, false, 0, true},
      {"all rewards in CAROUSEL", AppType::CAROUSEL, 0, short_, 9, false, 0, true},
      {"all rewards in VELLORA", AppType::VELLORA, 0, short_, 9, false, 0, false},
      {"all rewards, recommendation open", AppType::HARBOR, 1, good, 9, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell->journal.clear();
    shell->app = c.app;
    shell->recommendationActive = c.recommendation;
    accounts->coverageCount = c.countBefore;
    counter->displayEffectsDuration = 2.0f;
    counter->numberOfSteps = 51;
    pageObject->SetActive(false);
    Show(c.sides, c.achievements, 4);
    RunPage(4);
    ASSERT_TRUE(counter->LevelBarEnded());
    EXPECT_EQ(accounts->coverageCount, c.countAfter);
    EXPECT_EQ(shell->Calls("ShowRateAppPopup").size(), c.prompt ? 1u : 0u);
    // Once per page: later frames change nothing.
    RunPage(2);
    EXPECT_EQ(accounts->coverageCount, c.countAfter);
  }
  // Without an account object there is no counter to grow, and nothing breaks.
  accounts->present = false;
  accounts->coverageCount = 1;
  shell->app = AppType::VELLORA;
  shell->recommendationActive = false;
  pageObject->SetActive(false);
  Show(good, 3, 4);
  RunPage(4);
  EXPECT_EQ(accounts->coverageCount, 1);
}

// ---- one game to the page ----

class ScorePageRoadTest : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    app::ResetLevelParts();  // the real page and rules
    TimeZone::SetLocal(TimeZone::Utc());
  }
  void TearDown() override {
    LevelTest::TearDown();
    TimeZone::SetLocal(nullptr);
  }
  using TimeZone = platform::ui::TimeZone;
};

TEST_F(ScorePageRoadTest, AGameEndsOnTheScorePageWithTheJudgedProfile) {
  Boot();
  Mia().level = 1;
  host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
  ASSERT_TRUE(RunUntil([] { return app::LevelSceneScript::instance != nullptr; }, 3));
  level = app::LevelSceneScript::instance;
  countdown = level->GOTimer->GetComponent<app::GOTimerScript>();
  PlayBegins();
  for (BrushingDirection d :
       {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left, BrushingDirection::Right}) {
    brush->Brush(d, BrushingSpeed::Good);
    RunSeconds(26);
  }
  brush->Brush(BrushingDirection::None, BrushingSpeed::None);
  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }));
  ASSERT_TRUE(ScorePageShown());
  // The profile's first recorded game opens the recommendation window (the stand-in only
  // writes it down, so the test opens it).
  ASSERT_EQ(shell->Calls("ShowRecommendation").size(), 1u);
  shell->recommendationActive = true;
  accounts->coverageCount = 1;
  auto* page = level->GameOverObject->GetComponent<ScoreStarSystem>();
  ASSERT_NE(page, nullptr);
  TimeUpCounter* counter = page->timeUpCounterScript;

  // The score is the formula's from the game's good seconds, at level 1 (maximum 769).
  const std::vector<float> sides = counter->percentFilled;
  ASSERT_EQ(sides.size(), 4u);
  float s = 0;
  for (float v : sides) s += std::clamp(v, 0.0f, 30.0f);
  const int want = std::min(static_cast<int>(std::nearbyint(s / 120.0f * 769.0f)) / 10 * 10, 769);
  EXPECT_EQ(page->newStarSystemScoreReadOnly, want);
  EXPECT_GT(want, 600);
  EXPECT_EQ(Mia().Score, want);

  // The profile holds the judged day: today in the calendar, a day of good brushing, the
  // side rewards of level 1 (15 s and more) and Position (10 s and more).
  EXPECT_EQ(Mia().brushMonth[29], 1);
  EXPECT_EQ(Mia().goodBrushDay, 1);
  EXPECT_TRUE(Mia().reward[0]);
  EXPECT_TRUE(Mia().reward[3]);
  EXPECT_TRUE(Mia().reward[4] && Mia().reward[5] && Mia().reward[6] && Mia().reward[7]);
  EXPECT_FALSE(Mia().reward[8]);  // no enemies yet
  EXPECT_EQ(Mia().level, 1);

  // The page plays: the count, three stars, the level bar at the rewards held.
  RunSeconds(4);
  EXPECT_EQ(counter->displayScore->GetText(), std::to_string(want));
  EXPECT_EQ(counter->starsFillupValue, 3);
  EXPECT_EQ(counter->numOfAchiev, 8);
  EXPECT_FLOAT_EQ(counter->achievFillup->FillAmount(), 8.0f / 9.0f);
  // A good-coverage game, but the window is open: no count, no rating prompt.
  EXPECT_TRUE(counter->LevelBarEnded());
  EXPECT_EQ(accounts->coverageCount, 1);
  EXPECT_TRUE(shell->Calls("ShowRateAppPopup").empty());

  platform::render::RendererOptions options;
  options.width = 540;
  options.height = 960;
  platform::render::Renderer renderer(options);
  renderer.RenderFrame();
  const std::string path = std::string(ONDAVI_BINARY_DIR) + "/screenshots/score_page.png";
  ASSERT_TRUE(renderer.Screenshot(path));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace
}  // namespace gamestest
