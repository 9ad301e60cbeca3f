// Loading tips: the tip picked for the active profile and the cover before the level scene.

#include <gtest/gtest.h>

#include "app/shell/tip_system.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using platform::engine::GameObject;

// Runs the tip screen against fake game data and a fake game system. The active profile's game
// count and reward flags decide which tip Setup(true) shows; a tap, or having no tip to show,
// starts the change to the level scene, while Setup(false) starts it directly. The change advances
// only with frames: the cover fades in, then the scene is requested, then the loading dots move.
// Tests therefore step frames of 0.1 s and read the names collected in requestedScenes, where a
// second entry would reveal a change started twice.
class TipsTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    gameData = std::make_shared<app::FakeGameData>();
    gameSystem = std::make_shared<app::FakeGameSystem>();
    app::GameSeams seams;
    seams.gameData = gameData;
    seams.gameSystem = gameSystem;
    // Only the local seams object is moved from; the fixture keeps its own pointers to both fakes,
    // so tests can change the profile after the tip system exists.
    app::InstallGameSeams(std::move(seams));
    platform::ui::CreateCanvas("Canvas")->gameObject()->SetTag("Canvas");
    tips = GameObject::Create("TipScreen")->AddComponent<app::TipSystem>();
    for (int i = 0; i < 9; ++i) {
      auto* tip = GameObject::Create("Tip" + std::to_string(i));
      // Tips start hidden, so ShownTips counts just those the tip system switched on.
      tip->SetActive(false);
      tips->Tips.push_back(tip);
    }
    // A fixed seed keeps the random choice among several open rewards repeatable.
    tips->random = std::make_shared<platform::ui::RandomSource>(7u);
  }
  // Builds a profile with every reward earned except the one at index unearned; a negative index
  // leaves all earned. The index is not range-checked.
  app::BrusherProfileView Profile(int games, int unearned = -1) {
    app::BrusherProfileView p;
    p.Games = games;
    p.reward.fill(true);
    if (unearned >= 0) p.reward[unearned] = false;
    return p;
  }
  int ShownTips() {
    int n = 0;
    for (auto* t : tips->Tips) n += t->ActiveSelf() ? 1 : 0;
    return n;
  }
  std::shared_ptr<app::FakeGameData> gameData;
  std::shared_ptr<app::FakeGameSystem> gameSystem;
  app::TipSystem* tips = nullptr;
};

TEST_F(TipsTest, TipChoiceByProfile) {
  gameData->active = Profile(0);
  EXPECT_EQ(tips->GetTipIndex(), 4);  // no games: tip 4 whatever the rewards
  gameData->active = Profile(0, 2);
  EXPECT_EQ(tips->GetTipIndex(), 4);
  gameData->active = Profile(5, 2);
  // With reward 2 as the sole open one there is nothing to draw between, so repeated calls must
  // agree.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tips->GetTipIndex(), 7);
  gameData->active = Profile(5);  // every reward earned: no tip
  EXPECT_EQ(tips->GetTipIndex(), -1);
  gameData->active.reset();  // no active profile: no tip
  EXPECT_EQ(tips->GetTipIndex(), -1);
  // A profile with several open rewards gets only their tips.
  gameData->active = Profile(3, 0);
  gameData->active->reward[8] = false;
  // The pick is random, so it is drawn repeatedly; either tip is accepted and the test does not
  // demand that both turn up.
  for (int i = 0; i < 20; ++i) {
    const int tip = tips->GetTipIndex();
    EXPECT_TRUE(tip == 5 || tip == 4) << tip;
  }
}

TEST_F(TipsTest, SetupShowsOneTipOnceAndTheTapStartsTheChangeOnce) {
  gameData->active = Profile(5, 2);
  tips->Setup(true);
  tips->Setup(true);
  EXPECT_EQ(ShownTips(), 1);
  EXPECT_TRUE(tips->Tips[7]->ActiveSelf());
  // A shown tip waits for the tap: passing time alone must not request the scene.
  Frame(0.1);
  EXPECT_TRUE(gameSystem->requestedScenes.empty());
  tips->TouchScreenAction();
  tips->TouchScreenAction();
  // Enough for the whole change: three frames of fading, one for the request and one to spare in
  // which a duplicate could appear.
  for (int i = 0; i < 5; ++i) Frame(0.1);
  EXPECT_EQ(gameSystem->requestedScenes, std::vector<std::string>{"Level Scene"});
}

TEST_F(TipsTest, NoTipToShowStartsTheChangeAtOnce) {
  gameData->active = Profile(5);  // all earned
  tips->Setup(true);
  EXPECT_EQ(ShownTips(), 0);
  for (int i = 0; i < 5; ++i) Frame(0.1);
  EXPECT_EQ(gameSystem->requestedScenes, std::vector<std::string>{"Level Scene"});
}

TEST_F(TipsTest, ATapAfterTheChangeHasStartedStartsNoSecondOne) {
  for (bool showTip : {false, true}) {
    SCOPED_TRACE(showTip ? "no tip left to show" : "level start");
    gameSystem->requestedScenes.clear();
    // Both passes use the same TipSystem, so the flags left by the first are cleared to let the
    // second Setup begin afresh.
    tips->Active = tips->Loading = false;
    gameData->active = Profile(5);  // every reward earned: no tip
    tips->Setup(showTip);
    tips->TouchScreenAction();
    for (int i = 0; i < 6; ++i) Frame(0.1);
    EXPECT_EQ(gameSystem->requestedScenes, std::vector<std::string>{"Level Scene"});
  }
}

TEST_F(TipsTest, LevelStartFadesTheCoverAndShowsTheLoadingDots) {
  gameData->active = Profile(5, 2);
  // Reward 2 is open, so a tip would be available; false skips it and goes straight to the cover.
  tips->Setup(false);
  EXPECT_EQ(ShownTips(), 0);
  ASSERT_NE(tips->FaderPanel, nullptr);
  EXPECT_TRUE(tips->FaderPanel->ActiveSelf());
  EXPECT_TRUE(tips->FaderImage->Enabled());
  EXPECT_FALSE(tips->FaderText->Enabled());
  // Alpha rises by frame time x 4: 0.1 s frames reach 1 after three more frames.
  Frame(0.1);
  EXPECT_NEAR(tips->FaderImage->color.a, 0.4f, 1e-5);
  Frame(0.1);
  Frame(0.1);
  // The third step would reach 1.2, so alpha is capped at 1. The request comes one frame later,
  // once the cover is opaque.
  EXPECT_FLOAT_EQ(tips->FaderImage->color.a, 1.0f);
  EXPECT_TRUE(gameSystem->requestedScenes.empty());
  Frame(0.1);
  EXPECT_EQ(gameSystem->requestedScenes, std::vector<std::string>{"Level Scene"});
  EXPECT_TRUE(tips->FaderText->Enabled());
  const std::string loading = app::LocalizationDataFile::GetLocalization("_LOADING");
  // The dot rows above and below the word are still empty in the frame that makes the request.
  EXPECT_EQ(tips->FaderText->GetText(), "\n" + loading + "\n");
  Frame(0.1);
  EXPECT_EQ(tips->FaderText->GetText(),
            std::string(app::TipSystem::kUpperDots[0]) + "\n" + loading + "\n" + app::TipSystem::kLowerDots[0]);
  Frame(0.1);
  Frame(0.1);  // the position moves every second frame
  EXPECT_EQ(tips->FaderText->GetText(), std::string("               ..\n") + loading + "\n..               ");
  EXPECT_FLOAT_EQ(tips->FaderImage->color.a, 1.0f);
}

// Sets up a carousel of four pages with markers and an exit button, with its first frame already
// run.
class TipCarouselTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    auto* canvas = platform::ui::CreateCanvas("Canvas");
    canvas->gameObject()->SetTag("Canvas");
    host = platform::ui::CreateUIObject("Tips", canvas->gameObject());
    // The host stays inactive until the lists and the exit button are filled in, so the component
    // starts with complete data.
    host->SetActive(false);
    carousel = host->AddComponent<app::TipController>();
    for (int i = 0; i < 4; ++i) {
      auto* page = platform::ui::CreateUIObject("Page" + std::to_string(i), host);
      platform::ui::CreateText("Text", page);
      carousel->TipObject.push_back(page);
      carousel->TipMarker.push_back(platform::ui::CreateImage("Mark" + std::to_string(i), host));
    }
    exitButton = platform::ui::CreateUIObject("Exit", host);
    carousel->ExitButton = exitButton;
    // Pages on which the exit button stays hidden, until it has been shown once.
    carousel->ExitExceptions = {0, 1};
    host->SetActive(true);
    Frame(0.1);  // Start
  }
  float X(int page) { return platform::ui::RectTransform::Of(carousel->TipObject[page])->anchoredPosition.x; }
  platform::engine::GameObject* host = nullptr;
  platform::engine::GameObject* exitButton = nullptr;
  app::TipController* carousel = nullptr;
};

TEST_F(TipCarouselTest, PagesSideBySideAroundTheActiveOne) {
  EXPECT_FLOAT_EQ(carousel->CanvasSize.x, 1080);
  // 2 x 4 - 1: a page can sit from three places left to three places right of the active one.
  EXPECT_EQ(carousel->UIPosition.size(), 7u);
  carousel->InputSystemUpdate(1);
  // Each target is (page - active) x 1080, so with page 1 active, page 3 belongs at 2 x 1080 =
  // 2160.
  const float expected[4] = {-1080, 0, 1080, 2160};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(carousel->TargetPosition[i].x, expected[i]) << i;
  // 2500 units per second: 0.1 s frames land exactly after five frames.
  for (int i = 0; i < 4; ++i) Frame(0.1);
  // Four frames of 250 units make 1000. The fifth has only 80 left to cover and must stop on the
  // target instead of overshooting to -1250.
  EXPECT_FLOAT_EQ(X(0), -1000);
  Frame(0.1);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(X(i), expected[i]) << i;
  // Requests beyond either end are clamped to the first or last page; they do not wrap round.
  carousel->InputSystemUpdate(-3);
  EXPECT_EQ(carousel->ActiveIndex, 0);
  carousel->InputSystemUpdate(99);
  EXPECT_EQ(carousel->ActiveIndex, 3);
  // The label counts from one, so index 3 reads 4.
  EXPECT_EQ(carousel->tipText[3]->GetText(), app::LocalizationDataFile::GetLocalization("_TUTORIAL") + "4");
}

TEST_F(TipCarouselTest, ExitButtonStaysOnceShown) {
  EXPECT_FALSE(exitButton->ActiveSelf());
  carousel->ButtonActionRight();
  EXPECT_FALSE(exitButton->ActiveSelf());
  // Page 2 is not among the exceptions, so the button appears and the list is emptied. That is why
  // returning to page 0 below does not hide it again.
  carousel->ButtonActionRight();
  EXPECT_TRUE(exitButton->ActiveSelf());
  EXPECT_TRUE(carousel->ExitExceptions.empty());
  carousel->ButtonActionMarker(0);
  EXPECT_TRUE(exitButton->ActiveSelf());
  carousel->ButtonActionExit();
  EXPECT_FALSE(host->ActiveSelf());
}

TEST_F(TipCarouselTest, SwipesTurnPagesOnlyFromBelowTheTopBandAndWhenLongEnough) {
  using platform::ui::InputInjector;
  // Left by 300 px (more than 13 % of 1080) low on the screen: next page.
  InputInjector::Swipe({700, 500}, {400, 500});
  // Leaves time for the swipe itself and for the page to slide, which takes five frames for a full
  // width.
  for (int i = 0; i < 10; ++i) Frame(0.1);
  EXPECT_EQ(carousel->ActiveIndex, 1);
  // Too short: springs back.
  InputInjector::Swipe({700, 500}, {650, 500});
  // 50 px is below the threshold of 0.13 x 1080 = 140.4 px, so page 1 must also return to x = 0.
  for (int i = 0; i < 10; ++i) Frame(0.1);
  EXPECT_EQ(carousel->ActiveIndex, 1);
  EXPECT_FLOAT_EQ(X(1), 0);
  // In the top 7 %: no swipe.
  InputInjector::Swipe({700, 1850}, {100, 1850});
  // At 600 px the swipe is long enough; its height alone rules it out.
  for (int i = 0; i < 10; ++i) Frame(0.1);
  EXPECT_EQ(carousel->ActiveIndex, 1);
  // Right: one page back.
  InputInjector::Swipe({200, 500}, {800, 500});
  for (int i = 0; i < 10; ++i) Frame(0.1);
  EXPECT_EQ(carousel->ActiveIndex, 0);
  EXPECT_FALSE(carousel->ValidTouchEnd());
}

}  // namespace
}  // namespace shelltest
