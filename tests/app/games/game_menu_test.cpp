// The game menu: the after-game pages by the store's flags, the start control's lock check and
// weekly score, the feedback popup, the settings window's mode button, the back-key order, the
// editor and the record post on every start.

#include "app/games/menu_manager_script.h"

#include <gtest/gtest.h>

#include "app/games/game_input.h"
#include "app/games/games_screens_seam.h"
#include "app/games/menu_pages.h"
#include "platform/engine/application.h"
#include "platform/ui/transform.h"
#include "platform/ui/tween.h"
#include "profiles_fixture.h"

namespace gamestest {
namespace {

using app::BrusherProfile;
using app::MenuManagerScript;

class GameMenuTest : public ProfilesTest {
 protected:
  void SetUp() override {
    ProfilesTest::SetUp();
    screens = std::make_shared<app::GamesScreensStandIn>();
    app::SetGamesScreens(screens);
    brush = std::make_shared<app::ScriptedGameInput>();
    app::SetGameInput(brush);
    app::AddMenuSceneToGameScenes();
    RegisterScenes();
    ASSERT_TRUE(engine->LoadScene(1));
    Frame();
    store = app::GAMEDATA::instance;
    ASSERT_NE(store, nullptr);
    // The wait for the login scene is bounded at 20 frames, so a scene that never arrives cannot
    // hang the test.
    for (int i = 0; i < 20 && system->CurrentSceneName != app::GAMESYSTEM::LoginSceneName; ++i) Frame();
    // Six slots exist but only slot 0 is initiated; its level of 1 means that only level index 0
    // is unlocked, which the lock tests rely on.
    std::vector<BrusherProfile> slots(6);
    slots[0].InitiateProfile();
    slots[0].Name = "Mia";
    slots[0].Age = 7;
    slots[0].level = 1;
    slots[0].WeeklyScore = 300;
    slots[0].lastBrushDay = Local(2026, 1, 6, 8);  // Tuesday of this week
    store->PROFILE = slots;
    store->SaveData();
    // Only a starting value: opening the menu sets it again, to 11 pages, or to 12 while the
    // seasonal level is on.
    store->SetMaxLevel(12);
    store->SetCurrentSelectedLevel(0);
    host = KeptHost();
  }
  void TearDown() override {
    ProfilesTest::TearDown();
    app::SetGamesScreens(nullptr);
    app::SetGameInput(nullptr);
  }

  // (Re)opens "Menu Scene" and runs its first frames.
  void OpenMenu() {
    host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::MenuSceneName));
    // The old pointer is dropped because each opening brings its own menu object; a pointer kept
    // from an earlier opening must not be used afterwards.
    menu = nullptr;
    for (int i = 0; i < 20 && !(system->CurrentSceneName == app::GAMESYSTEM::MenuSceneName && Menu()); ++i) Frame();
    menu = Menu();
    ASSERT_NE(menu, nullptr);
    // One more frame after the component is found, so checks that follow do not run in the very
    // frame it appeared.
    Frame();
  }
  // Returns null while the scene has no such object or component, which lets OpenMenu poll it once
  // per frame.
  static MenuManagerScript* Menu() {
    GameObject* g = GameObject::Find("MenuManager");
    return g ? g->GetComponent<MenuManagerScript>() : nullptr;
  }
  // The key is only queued by the injection; the frame that follows is what lets the menu react,
  // so each call stands for one press.
  void Back() {
    Input::InjectKeyUp(KeyCode::Escape);
    Frame();
  }
  // A reference to the live profile, so edits count at once in memory. Tests that reopen the menu
  // call SaveData first, to keep the stored copy in step.
  BrusherProfile& Mia() { return store->PROFILE[0]; }

  std::shared_ptr<app::GamesScreensStandIn> screens;
  std::shared_ptr<app::ScriptedGameInput> brush;
  // The raw pointers below own nothing: the store and host are fetched in SetUp, and the menu is
  // renewed by OpenMenu.
  app::GAMEDATA* store = nullptr;
  MenuManagerScript* menu = nullptr;
  Host* host = nullptr;
};

TEST_F(GameMenuTest, StartShowsTheProfileAndPostsItsRecordEveryTime) {
  OpenMenu();
  EXPECT_EQ(menu->ProfileName->GetText(), "Mia");
  EXPECT_TRUE(menu->MenuPanel->ActiveSelf());
  for (GameObject* page : {menu->StatsPanel, menu->AchievementsPanel, menu->EditorPanel, menu->SettingsWindow})
    EXPECT_FALSE(page->ActiveSelf()) << page->Name();
  EXPECT_TRUE(platform::ui::Tweens::IsTweening(MenuManagerScript::kAnimationId));
  // The key is the profile's name followed by "INT". The default of -1 tells a key that was never
  // written from a stored 0.
  EXPECT_EQ(PlayerPrefs::GetInt("MiaINT", -1), 1);  // the info switch created on
  EXPECT_TRUE(menu->BoolInfo);
  EXPECT_TRUE(menu->icon_New->ActiveSelf());  // no "pKey1" stored
  EXPECT_EQ(store->sendScoreCalls, 1);
  EXPECT_EQ(accounts->Count("PostSingleGameData"), 1);
  EXPECT_FALSE(menu->InfoPanel->ActiveSelf());
  EXPECT_TRUE(menu->LoadingPanel->ActiveSelf());

  // Both preferences are set before the second opening because the menu reads them as it starts.
  // The stored 0 must survive: only a missing switch is created as on.
  PlayerPrefs::SetInt("pKey1", 1);
  PlayerPrefs::SetInt("MiaINT", 0);
  OpenMenu();
  EXPECT_EQ(store->sendScoreCalls, 2);
  EXPECT_FALSE(menu->icon_New->ActiveSelf());
  EXPECT_FALSE(menu->BoolInfo);
}

// A level-up wins over a reward, and a reward over a high score. Every flag is lowered whichever
// page wins: in the first row the reward and high score flags go too, so their pages do not turn
// up at a later opening.
TEST_F(GameMenuTest, AfterGamePagesByPrecedenceAndTheFlagsAreConsumed) {
  struct Case {
    bool level, reward, high;
    const char* want;  // "levelup", "rewards", "stats" or "menu"
  };
  const Case cases[] = {
      {true, true, true, "levelup"}, {false, true, true, "rewards"}, {false, false, true, "stats"},
      {true, false, false, "levelup"}, {false, false, false, "menu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    store->NewLevelUnlocked = c.level;
    store->NewRewardUnlocked = c.reward;
    store->NewHighScore = c.high;
    // Raised before each case, so the last check shows that it survives only when the plain menu
    // opens.
    store->LeaderboardAlive = true;
    shell->journal.clear();
    OpenMenu();
    const std::string want = c.want;
    EXPECT_EQ(menu->MenuAnim->ActiveSelf(), want == "levelup");
    EXPECT_EQ(shell->Calls("MenuAnimation.Play").size(), want == "levelup" ? 1u : 0u);
    EXPECT_EQ(menu->AchievementsPanel->ActiveSelf(), want == "rewards");
    // The counters sit on page objects made anew with each opening, so they do not add up over the
    // cases: one restart comes from the start itself and a second from showing the page.
    EXPECT_EQ(menu->RewardsManager->restartCalls, want == "rewards" ? 2 : 1);  // also when the page starts
    EXPECT_EQ(menu->StatsPanel->ActiveSelf(), want == "stats");
    EXPECT_EQ(menu->StatsManager->openStatsCalls, want == "stats" ? 1 : 0);
    EXPECT_FALSE(store->NewLevelUnlocked || store->NewRewardUnlocked || store->NewHighScore);
    EXPECT_EQ(store->LeaderboardAlive, want == "menu");
  }
}

// The selected index is zero-based: at level 1 index 0 passes and index 1 does not. The seasonal
// switch frees only the last index, 12 - 1 = 11; index 10 stays locked with it on.
TEST_F(GameMenuTest, LockCheckTable) {
  struct Case {
    int selected;
    bool seasonal;
    bool playable;
  };
  // MaxLevel 12 and a profile at level 1.
  const Case cases[] = {{0, false, true},  {1, false, false}, {10, false, false}, {11, false, false},
                        {0, true, true},   {1, true, false},  {10, true, false},  {11, true, true}};
  for (const Case& c : cases)
    EXPECT_EQ(MenuManagerScript::LevelPlayable(c.selected, 1, 12, c.seasonal), c.playable)
        << c.selected << (c.seasonal ? " seasonal" : "");
}

TEST_F(GameMenuTest, StartRefusesALockedLevelIgnoresAMovingCarouselAndHandsOverToTheTips) {
  PlayerPrefs::SetInt("ChristmasModeActive", 1);  // 7 January: inside the seasonal window
  OpenMenu();
  shell->journal.clear();
  // An index of -1 means that no page has settled. The press is dropped before any sound or alert,
  // hence the empty journal.
  store->SetCurrentSelectedLevel(-1);
  menu->ButtonActionStart();
  EXPECT_TRUE(shell->journal.empty());

  // Index 5 is locked for a level 1 profile. The whole journal is compared, so the order of sound
  // and alert counts and no call to the tips may slip in.
  store->SetCurrentSelectedLevel(5);
  menu->ButtonActionStart();
  EXPECT_EQ(shell->journal, (std::vector<std::string>{"PlayButtonSound(0)", "ShowTextAlert(_Text_MenuMessage_LevelLocked)"}));

  // The seasonal last level, started through the connection screen's message.
  store->SetCurrentSelectedLevel(11);
  shell->journal.clear();
  // Sent by name, so the method must stay reachable under exactly this string; renaming it would
  // break this path without a compile error.
  menu->gameObject()->SendMessage("ButtonActionStart");
  EXPECT_EQ(shell->Calls("TipSystem.Setup"), std::vector<std::string>{"TipSystem.Setup(false)"});
  Frames(10);
  EXPECT_EQ(system->CurrentSceneName, app::GAMESYSTEM::LevelSceneName);
}

// A week is judged by the calendar, not by seven elapsed days: Saturday to Monday is two days and
// clears, Monday to Wednesday is also two days and does not. The January 2025 row has a week that
// began in the previous year.
TEST_F(GameMenuTest, WeeklyScoreOfAnEarlierWeekIsClearedAtStart) {
  struct Case {
    const char* name;
    int ly, lm, ld;  // last brushing
    int ty, tm, td;  // today
    bool cleared;
  };
  const Case cases[] = {
      {"Saturday, opened Monday", 2026, 1, 3, 2026, 1, 5, true},
      {"Monday, opened Wednesday", 2026, 1, 5, 2026, 1, 7, false},
      {"1 January in the week of 29 December", 2025, 1, 1, 2025, 1, 2, false},
      {"Sunday itself", 2026, 1, 4, 2026, 1, 4, false},
  };
  for (const Case& c : cases) {
    SetToday(c.ty, c.tm, c.td);
    EXPECT_EQ(MenuManagerScript::WeekOver(Local(c.ly, c.lm, c.ld, 19)), c.cleared) << c.name;
  }
  // Driven: the start control clears the score in memory only.
  SetToday(2026, 1, 12);  // the next Monday
  OpenMenu();
  // Taken after the menu has opened, so anything the opening saves is already included and a
  // difference could only come from the start control.
  const std::string stored = PlayerPrefs::GetString("GameData");
  menu->ButtonActionStart();
  EXPECT_EQ(Mia().WeeklyScore, 0);
  EXPECT_EQ(PlayerPrefs::GetString("GameData"), stored);
}

TEST_F(GameMenuTest, FeedbackPopupOnceAfterTwoBrushedDaysInEachOfTheLastTwoWeeks) {
  // Entries 29 and 24 count for the later week and 22 for the earlier one, which makes 2 and 1:
  // not enough. Entry 16, added below, makes it 2 and 2.
  Mia().brushMonth[29] = Mia().brushMonth[24] = 1;
  Mia().brushMonth[22] = 1;
  store->SaveData();
  OpenMenu();
  EXPECT_FALSE(menu->m_feedBack);
  // The key must stay absent when nothing was shown, or the popup would be used up before its
  // time.
  EXPECT_FALSE(PlayerPrefs::HasKey("isFeedBackPopupShowed"));

  Mia().brushMonth[16] = 1;
  store->SaveData();
  OpenMenu();
  ASSERT_TRUE(menu->m_feedBack);
  EXPECT_EQ(menu->m_feedBack->Parent(), menu->UIroot);
  EXPECT_TRUE(menu->m_feedBack->ActiveSelf());
  EXPECT_EQ(PlayerPrefs::GetInt("isFeedBackPopupShowed"), 1);

  // The brushed days still qualify here; only the stored key holds the popup back.
  OpenMenu();
  EXPECT_FALSE(menu->m_feedBack);
}

TEST_F(GameMenuTest, SettingsWindowShowsTheModeButtonOnlyForAReadyMotorBrush) {
  struct Case {
    Ondavi::ConnectionState state;
    bool electric;
    bool shown;
  };
  const Case cases[] = {{Ondavi::ConnectionState::Ready, true, true},
                        {Ondavi::ConnectionState::Connected, true, false},
                        {Ondavi::ConnectionState::Ready, false, false}};
  // One opening serves all the cases: the brush state is read each time the window opens, so each
  // round closes it again.
  OpenMenu();
  for (const Case& c : cases) {
    brush->state = c.state;
    brush->electric = c.electric;
    menu->ButtonActionSettings();
    EXPECT_TRUE(menu->SettingsWindow->ActiveSelf());
    EXPECT_EQ(menu->settingsHeader->GetText(), "_SETTING");
    EXPECT_EQ(menu->brushModeButton->ActiveSelf(), c.shown);
    // The sound picture makes room for the mode button: it sits at x = 170 when the button is
    // shown and at 0 when it is alone.
    EXPECT_EQ(platform::ui::RectTransform::Of(menu->SettingSoundImage)->anchoredPosition.x, c.shown ? 170.0f : 0.0f);
    EXPECT_EQ(menu->SettingSoundImage->SpriteName(), "SoundOn");
    menu->ButtonActionSettingsReturn();
  }
  // The sound toggle: the refusing sound before switching off, then the picture follows.
  shell->journal.clear();
  menu->ButtonActionSettingsSound();
  EXPECT_EQ(shell->journal, (std::vector<std::string>{"PlayButtonSound(1)", "ToggleSound(off)"}));
  EXPECT_EQ(menu->SettingSoundImage->SpriteName(), "SoundOff");
  // The menu's start created the info switch as 1, so a single press must store 0 and change the
  // picture.
  menu->ButtonActionSettingsInfo();
  EXPECT_EQ(PlayerPrefs::GetInt("MiaINT"), 0);
  EXPECT_EQ(menu->SettingInfoImage->SpriteName(), "InfoOff");
}

// Each press closes just one thing, the innermost first. The checks on the next scene's name prove
// that a press used up by a page does not also leave the menu.
TEST_F(GameMenuTest, BackKeyClosesThePagesInOrderThenReturnsToTheProfiles) {
  OpenMenu();
  menu->ButtonActionAchievements();
  menu->RewardTipsPanel->SetActive(true);
  Back();
  EXPECT_FALSE(menu->RewardTipsPanel->ActiveSelf());
  EXPECT_TRUE(menu->AchievementsPanel->ActiveSelf());
  Back();
  EXPECT_FALSE(menu->AchievementsPanel->ActiveSelf());

  menu->ButtonActionStatus();
  Back();
  EXPECT_FALSE(menu->StatsPanel->ActiveSelf());

  menu->ButtonActionEdit();
  // The editor ignores the back key: it stays open and no scene change is asked for. It has to be
  // left through its own button before the later steps.
  Back();
  EXPECT_TRUE(menu->EditorPanel->ActiveSelf());
  EXPECT_EQ(system->NextSceneName, app::GAMESYSTEM::MenuSceneName);
  menu->ButtonActionDone();

  menu->ButtonActionSettings();
  Back();
  EXPECT_FALSE(menu->SettingsWindow->ActiveSelf());
  EXPECT_EQ(system->NextSceneName, app::GAMESYSTEM::MenuSceneName);

  // Lowered beforehand so that the final check can show that going back to the profiles raised it
  // again.
  accounts->loggedIn = false;
  Back();
  EXPECT_EQ(system->NextSceneName, app::GAMESYSTEM::LoginSceneName);
  EXPECT_TRUE(accounts->loggedIn);
}

TEST_F(GameMenuTest, EditorStoresTheChosenAvatarInTheActiveSlot) {
  OpenMenu();
  menu->ButtonActionEdit();
  EXPECT_EQ(menu->ProfileText->GetText(), "Mia");
  EXPECT_EQ(menu->ProfileAge->GetText(), "7");
  EXPECT_FLOAT_EQ(menu->ProfileAge->fontSize, 44);
  EXPECT_EQ(menu->EditImage[0]->SpriteName(), "AvatarBoyOn");
  menu->ButtonActionImage02();
  EXPECT_EQ(menu->EditImage[1]->SpriteName(), "AvatarGirlOn");
  EXPECT_EQ(menu->EditImage[0]->SpriteName(), "AvatarBoyOff");
  menu->ButtonActionDone();
  EXPECT_TRUE(menu->MenuPanel->ActiveSelf());
  // Row 0 is the active slot and field 4 its avatar. The second picture is stored as the
  // zero-based 1.
  EXPECT_EQ(Records(PlayerPrefs::GetString("GameData"))[0][4], "1");
}

// On 1 March the start turns a stored 1 into 0. The toggle's handler does not look at the date: it
// stores the 1 it is given.
TEST_F(GameMenuTest, SeasonalPreferenceIsRewrittenOutsideTheWindow) {
  PlayerPrefs::SetInt("ChristmasModeActive", 1);
  SetToday(2026, 3, 1);
  OpenMenu();
  EXPECT_EQ(PlayerPrefs::GetInt("ChristmasModeActive"), 0);
  menu->OnChristmasToggleChanged(true);
  EXPECT_EQ(PlayerPrefs::GetInt("ChristmasModeActive"), 1);
}

}  // namespace
}  // namespace gamestest

// ---- the menu's pages: level carousel, statistics, rewards -------------------------------

namespace gamestest {
namespace {

// Inherits the whole setup and adds readers for the carousel. They look objects up on each call,
// so they stay valid after the menu is reopened, but they need the menu scene to be loaded.
class MenuPagesTest : public GameMenuTest {
 protected:
  // The carousel's items (pages of the list) and the helper on the list.
  platform::ui::RectTransform* Items() const {
    return GameObject::Find("LevelList")->GetComponent<platform::ui::HorizontalScrollSnap>()->Content();
  }
  int ItemCount() const { return Items()->ChildCount(); }
  // A locked page shows two signs, the marker and the grey tint. They must agree, so a mismatch is
  // reported here with its page number whatever the caller expects.
  bool Locked(int i) const {
    GameObject* picture = Items()->gameObject()->GetChild(i)->GetChild(0);
    const bool marker = picture->GetChild(0)->ActiveSelf();
    const bool grey = picture->GetComponent<platform::ui::Image>()->color == platform::ui::Color(0.6f, 0.6f, 0.6f, 0.9f);
    EXPECT_EQ(marker, grey) << "page " << i;
    return marker;
  }
  GameObject* StartButton() const { return menu->MenuLoading->StartButtonObj; }
  std::string Title() const { return GameObject::Find("LevelTitle")->GetComponent<platform::ui::TextLabel>()->GetText(); }
};

TEST_F(MenuPagesTest, CarouselOpensOnTheNewestUnlockedLevel) {
  Mia().level = 3;
  store->SaveData();
  // Opened by hand instead of through OpenMenu, whose extra frame would use up part of the short
  // time in which the store still holds the level number.
  host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::MenuSceneName));
  for (int i = 0; i < 20 && !Menu(); ++i) Frame();
  ASSERT_NE(Menu(), nullptr);
  menu = Menu();
  EXPECT_EQ(store->MaxLevel(), 11);
  EXPECT_EQ(store->CurrentSelectedLevel(), 3);  // the level number for the first 0.1 s
  Frames(40);
  ASSERT_EQ(ItemCount(), 11);
  // Level 3 unlocks indexes 0 to 2, so the carousel settles on index 2, whose title shows 2 + 1 =
  // 3.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(Locked(i), i >= 3) << i;
  EXPECT_EQ(store->CurrentSelectedLevel(), 2);
  EXPECT_EQ(Title(), "_LevelUp_Level 3");
  EXPECT_TRUE(StartButton()->ActiveSelf());
  EXPECT_FALSE(screens->SkipToPrepare());

  // Moving: nothing selected, the start hidden; a locked page keeps it hidden.
  auto* list = GameObject::Find("LevelList")->GetComponent<platform::ui::HorizontalScrollSnap>();
  // Checked with no frame in between: the selection must drop to -1 as soon as the move begins, so
  // that a press on start during the slide finds nothing to play.
  list->GoToScreen(5);
  EXPECT_EQ(store->CurrentSelectedLevel(), -1);
  EXPECT_TRUE(screens->SkipToPrepare());
  EXPECT_FALSE(StartButton()->ActiveSelf());
  EXPECT_EQ(Title(), "");
  Frames(40);
  EXPECT_EQ(store->CurrentSelectedLevel(), 5);
  EXPECT_EQ(Title(), "_LevelUp_Level 6");
  EXPECT_TRUE(screens->SkipToPrepare());
  EXPECT_FALSE(StartButton()->ActiveSelf());
  // The immediate move ends inside the call, so the unlocked index 1 is selected and the start
  // control is back without running a frame.
  list->GoToScreen(1, /*immediate=*/true);
  EXPECT_FALSE(screens->SkipToPrepare());
  EXPECT_TRUE(StartButton()->ActiveSelf());
}

// With the season on there are 12 pages and the carousel opens on index 11 rather than on index 2,
// the newest level the profile has earned.
TEST_F(MenuPagesTest, SeasonalLevelIsTheLastPlayablePageAndGoesWhenSwitchedOff) {
  Mia().level = 3;
  store->SaveData();
  PlayerPrefs::SetInt("ChristmasModeActive", 1);  // 7 January
  OpenMenu();
  EXPECT_EQ(store->MaxLevel(), 12);
  Frames(60);
  ASSERT_EQ(ItemCount(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Locked(i), i >= 3 && i != 11) << i;
  EXPECT_EQ(store->CurrentSelectedLevel(), 11);
  EXPECT_TRUE(StartButton()->ActiveSelf());

  // Changed while the menu is open: the carousel must notice within three frames and drop the
  // page, although it is the selected one.
  PlayerPrefs::SetInt("ChristmasModeActive", 0);
  Frames(3);
  EXPECT_EQ(store->MaxLevel(), 11);
  EXPECT_EQ(ItemCount(), 11);
}

// Level 20 would point to index 19; with 11 pages the selection is held at 10, and no page is
// locked.
TEST_F(MenuPagesTest, AProfileAboveTheLastLevelOpensOnTheLastPage) {
  Mia().level = 20;
  store->SaveData();
  OpenMenu();
  Frames(60);
  EXPECT_EQ(store->CurrentSelectedLevel(), 10);
  for (int i = 0; i < 11; ++i) EXPECT_FALSE(Locked(i)) << i;
}

TEST_F(MenuPagesTest, SinglePictureShowsTheSelectedLevel) {
  OpenMenu();
  auto* picture = GameObject::Create("Picture");
  // Kept inactive until both picture sources are filled, so the component does not start with
  // empty fields.
  picture->SetActive(false);
  picture->AddComponent<platform::ui::Image>();
  auto* bg = picture->AddComponent<app::UILevelBGManager>();
  bg->BGLevels = app::UILevelBGManager::DefaultLevels();
  bg->XmasLevel = app::UILevelBGManager::DefaultSeasonalLevel();
  picture->SetActive(true);
  store->SetCurrentSelectedLevel(4);
  bg->SetSprite();
  EXPECT_EQ(picture->GetComponent<platform::ui::Image>()->SpriteName(), "BackgroundLevel05");
  // The seasonal picture is chosen by index 11 alone, even though the menu counts only 11 levels
  // here, as the last check confirms.
  store->SetCurrentSelectedLevel(11);
  EXPECT_EQ(bg->GetSprite()->name, "BackgroundLevel12");
  store->SetCurrentSelectedLevel(-1);
  EXPECT_EQ(bg->GetSprite(), nullptr);
  EXPECT_EQ(store->MaxLevel(), 11);
}

// Each value is time / games / 30: 60 / 4 / 30 = 0.5 and 240 / 4 / 30 = 2.0. Health is a quarter
// of the sum of the sides, (0.5 + 2.0) / 4 = 0.625, so the figure above 1 goes in whole and only
// its bar is capped.
TEST_F(MenuPagesTest, StatisticsFiguresPerGameOverTheSideTime) {
  Mia().Games = 4;
  Mia().Score = 700;
  Mia().ValidUpTime = 60;
  Mia().ValidLeftTime = 240;  // beyond a full side: the bar is held at 1
  store->SaveData();
  OpenMenu();
  Frame();
  menu->ButtonActionStatus();
  app::StatsManagerScript* stats = menu->StatsManager;
  EXPECT_FLOAT_EQ(stats->UpValue, 0.5f);
  EXPECT_FLOAT_EQ(stats->LeftValue, 2.0f);
  EXPECT_FLOAT_EQ(stats->HealthValue, 0.625f);
  EXPECT_FLOAT_EQ(stats->UpBar->FillAmount(), 0.5f);
  EXPECT_FLOAT_EQ(stats->LeftBar->FillAmount(), 1.0f);
  EXPECT_FLOAT_EQ(stats->DownBar->FillAmount(), 0.0f);
  EXPECT_FLOAT_EQ(stats->HealthBar->FillAmount(), 0.625f);
  EXPECT_EQ(stats->TotalScoreTextRich->GetText(), "700");
  EXPECT_EQ(stats->LastScoreTextRich->GetText(), "4");
  EXPECT_EQ(stats->barLabels[0]->GetText(), "_BrushingSide_InnerTop");
  EXPECT_EQ(stats->barLabels[4]->GetText(), "_OP");
  EXPECT_EQ(stats->statsPageTitleRich->GetText(), "_STAT");
  // With no games played the result is 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(MenuManagerScript::GetPositionScore(60, 0), 0.0f);
}

// Rewards 0 and 4 are both held, but only 4 is flagged as new. The picture follows the held state,
// while the breathing and the shine follow the flag.
TEST_F(MenuPagesTest, RewardsPageShowsHeldRewardsAndNewOnesBreathe) {
  Mia().reward[0] = Mia().reward[4] = true;
  store->SaveData();
  store->NewUnlocks[4] = true;
  OpenMenu();
  menu->ButtonActionAchievements();
  app::RewardsManagerScript* rewards = menu->RewardsManager;
  for (int i = 0; i < 9; ++i) {
    const std::string name = rewards->RewardImage[static_cast<std::size_t>(i)]->SpriteName();
    EXPECT_EQ(name.ends_with("On"), i == 0 || i == 4) << name;
    EXPECT_EQ(rewards->UIAnim[static_cast<std::size_t>(i)]->Enabled(), i == 4) << i;
    EXPECT_EQ(rewards->shineObject[static_cast<std::size_t>(i)]->ActiveSelf(), i == 4) << i;
  }
  EXPECT_EQ(rewards->levelValueTextRich->GetText(), "_LevelUp_Level 1");
  EXPECT_EQ(rewards->rewardNameLabel[1]->GetText(), "_RW2NAME");

  // Once the flags are cleared the breathing stops; the shine stays.
  menu->ButtonActionAchievementsReturn();
  menu->ButtonActionAchievements();
  EXPECT_FALSE(rewards->UIAnim[4]->Enabled());
  EXPECT_TRUE(rewards->shineObject[4]->ActiveSelf());
}

TEST_F(MenuPagesTest, RewardTipsShowTheirProgress) {
  OpenMenu();
  // The progress arrays have their own order, apart from the reward numbers: the front left tip
  // carries the texts of reward 4 but reads entry 6, and the front right one reads entry 5.
  system->rewardPercent[5] = 0.5f;
  system->rewardPercentText[5] = "12/24";
  system->rewardPercent[6] = 0.25f;
  system->rewardPercentText[6] = "6/24";
  app::RewardTipManager* tips = menu->RewardTips;
  tips->ActionRewardFrontLeft();
  EXPECT_TRUE(tips->RewardTipObject->ActiveSelf());
  EXPECT_EQ(tips->TitleText->GetText(), "_RW4NAME");
  EXPECT_EQ(tips->RewardText->GetText(), "_RW4");
  EXPECT_EQ(tips->BarText->GetText(), "6/24");
  EXPECT_FLOAT_EQ(tips->PopupBar->FillAmount(), 0.25f);
  tips->ActionRewardFrontRight();
  EXPECT_EQ(tips->BarText->GetText(), "12/24");
  tips->ActionRewardBackBottom();  // not judged since the start
  EXPECT_EQ(tips->BarText->GetText(), "0/10");

  // A held side reward reads the level table's figure.
  Mia().reward[4] = true;
  tips->ActionRewardBackTop();
  EXPECT_EQ(tips->BarText->GetText(), "10/10");
  EXPECT_FLOAT_EQ(tips->PopupBar->FillAmount(), 1.0f);
  Mia().level = 13;
  tips->ActionRewardBackTop();
  EXPECT_EQ(tips->BarText->GetText(), "30/30");

  // The back key closes the tip first, then the page.
  menu->ButtonActionAchievements();
  // The tip is opened over the rewards page, so one press must remove the tip alone and leave the
  // page standing.
  tips->ActionRewardPower();
  Back();
  EXPECT_FALSE(tips->RewardTipObject->ActiveSelf());
  EXPECT_TRUE(menu->AchievementsPanel->ActiveSelf());
}

}  // namespace
}  // namespace gamestest
