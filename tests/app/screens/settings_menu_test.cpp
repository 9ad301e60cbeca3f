/*
 * Drives the settings menu's main page and its navigation, and checks which categories an edition
 * lists, when that list is built again and what happens as pages open and close. Tests open a menu
 * with Open, act through its methods or an injected key, let time pass with Run, then compare its
 * widgets with the calls recorded by the host, shell and appSys objects. Those logs keep growing,
 * so a test clears them or notes their length before the action it measures. Page visibility is
 * read only after a Run longer than the slide.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "app/shell/ui_time_scroller.h"
#include "platform/engine/application.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::SettingsMenu;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

TEST_F(SettingsTest, AGameEditionListsItsCategoriesAtTheFirstStoredPositions) {
  Open(AppType::VELLORA, {"Mia", "Leo"});
  // The array is indexed by category number, not by row, so it holds ten entries although only
  // five are listed.
  ASSERT_EQ(menu->subPageButton.size(), 10u);
  EXPECT_THAT(Listed(), ElementsAre(0, 1, 4, 8, 9));
  const float h = menu->categoryButtonTemplateRect->Size().y;
  const int expected[] = {0, 1, 4, 8, 9};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // Listed categories close up without gaps: category 4 is third in the list, so with k = 2 its
    // rect must sit at stored position 2, not 4.
    EXPECT_EQ(menu->subPageButtonRect[expected[k]]->anchoredPosition, menu->subPageButtonPosition[k]);
    EXPECT_TRUE(menu->subPageButton[expected[k]]->Interactable());
  }
  EXPECT_FALSE(menu->subPageButton[2]->Interactable());
  // The area grows with the listed rows plus a fixed 20: a row height of 100 would give 520.
  EXPECT_EQ(menu->categoryButtonArea->Size().y, 5 * h + 20);
  // Labels from the shared table, the host told the menu is on its main page.
  EXPECT_EQ(menu->optionHeaders[4]->GetText(), "_ParentsMenu_Timer_Button");
  EXPECT_EQ(host->Named("ReturnToMain").size(), 1u);
  EXPECT_THAT(accounts->screenEvents, ElementsAre("Settings Menu"));
  EXPECT_FALSE(menu->backButton->ActiveSelf());

  // No profiles: nothing to delete.
  menu->ShowSettingsMenu(host->gameObject(), {});
  // Showing the menu again with no profiles must drop category 9; the short Run gives the list
  // time to be rebuilt.
  Run(0.05);
  EXPECT_THAT(Listed(), ElementsAre(0, 1, 4, 8));
}

struct ListingCase {
  AppType edition;
  int profiles, linked;
  std::vector<int> listed;
};

TEST_F(SettingsTest, TheFamilyAndGrownUpAppsListTheirOwnCategories) {
  // Category 7 needs both a profile and a linked entry: the family app loses it when either count
  // is 0. With both at 1 the grown-up app lists 10 instead of 7.
  const ListingCase cases[] = {
      {AppType::ONDAVIAPP, 1, 1, {0, 1, 2, 4, 7, 8}},
      {AppType::ONDAVIAPP, 1, 0, {0, 1, 2, 4, 8}},
      {AppType::ONDAVIAPP, 0, 1, {0, 1, 2, 4, 8}},
      {AppType::GROWNUPAPP, 1, 1, {0, 1, 2, 4, 8, 10}},
  };
  for (const auto& c : cases) {
    // The trace packs the case into one number: its last two digits are the profile and linked
    // counts, so an ending of 10 means one profile and none linked.
    SCOPED_TRACE(static_cast<int>(c.edition) * 100 + c.profiles * 10 + c.linked);
    accounts->profileCount = c.profiles;
    accounts->linkedCount = c.linked;
    Open(c.edition);
    EXPECT_THAT(Listed(), ElementsAreArray(c.listed));
    EXPECT_EQ(menu->subPageButton.size(), c.edition == AppType::GROWNUPAPP ? 11u : 10u);
    EXPECT_THAT(host->Named("ReturnToMain"), IsEmpty());
    // The loop opens a new menu on each pass, so the old objects are destroyed at once and cannot
    // react alongside the next ones.
    platform::engine::DestroyImmediate(canvas->gameObject());
    platform::engine::DestroyImmediate(host->gameObject());
    platform::engine::DestroyImmediate(appSys->gameObject());
  }
}

TEST_F(SettingsTest, TheListWaitsForTheAccountObject) {
  accounts->present = false;
  Open(AppType::VELLORA, {"Mia"});
  EXPECT_THAT(host->Named("ReturnToMain"), IsEmpty());
  accounts->present = true;
  // The menu is not reopened here: it has to notice by itself that the account object has
  // appeared, and only then list and tell the host.
  Run(0.05);
  EXPECT_EQ(host->Named("ReturnToMain").size(), 1u);
  EXPECT_THAT(Listed(), ElementsAre(0, 1, 4, 8, 9));
}

TEST_F(SettingsTest, AnElectricBrushReachingReadyListsItsModePageAndScanningRebuildsNothing) {
  Open(AppType::VELLORA, {"Mia"});
  StartBrush(DeviceModel::Pulsar);
  ConnectionState last = State();
  std::size_t refreshes = host->Named("ReturnToMain").size();
  bool sawScanning = false, listedAtReady = false;
  // At 60 frames a second, 1200 frames allow 20 seconds to reach Ready. Stepping one frame at a
  // time ties each state change to the refresh made in that same frame.
  for (int frame = 0; frame < 1200 && !listedAtReady; ++frame) {
    Run(1.0 / 60);
    const ConnectionState now = State();
    const std::size_t count = host->Named("ReturnToMain").size();
    if (now != last) {
      SCOPED_TRACE(static_cast<int>(now));
      if (now == ConnectionState::Scanning) {
        sawScanning = true;
        // ReturnToMain counts as the sign of a rebuild. Entering Scanning must add none, while a
        // change to another state must add at least one.
        EXPECT_EQ(count, refreshes);
      } else {
        EXPECT_GT(count, refreshes);
      }
      if (now == ConnectionState::Ready) {
        listedAtReady = true;
        EXPECT_THAT(Listed(), ElementsAre(0, 1, 4, 6, 8, 9));
      } else {
        EXPECT_THAT(Listed(), ElementsAre(0, 1, 4, 8, 9));
      }
    }
    last = now;
    // The count is carried over on every frame, so a refresh between two state changes is not
    // credited to the later change.
    refreshes = count;
  }
  // Without these two flags the loop could run out of frames and pass without having checked
  // either state.
  EXPECT_TRUE(sawScanning);
  EXPECT_TRUE(listedAtReady);
}

TEST_F(SettingsTest, OpeningAPageTellsTheHostAsTheEditionExpects) {
  // A game edition: one header text, then "OpenSubMenu" a quarter of the slide later.
  Open(AppType::VELLORA, {"Mia"});
  const std::size_t before = host->log.size();
  const double opened = world->world.Elapsed();
  menu->Button_Main_OpenSubMenu(SettingsMenu::General);
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), ElementsAre("PlayUIButtonSound(true)"));
  // Only entries added since the tap are compared; the log still holds those from opening the
  // menu.
  EXPECT_THAT(std::vector<std::string>(host->log.begin() + before, host->log.end()),
              ElementsAre("SetHeader(_SettingsPage_Main_ButtonLabel_General)"));
  Run(0.05);
  EXPECT_THAT(host->Named("OpenSubMenu"), IsEmpty());
  // The two runs add up to 0.08 s, just past the 0.0625 s delay, while the first alone stays below
  // it.
  Run(0.03);
  ASSERT_EQ(host->Named("OpenSubMenu").size(), 1u);
  EXPECT_GE(host->times.back() - opened, 0.0625 - 1e-6);
  EXPECT_THAT(appSys->log, IsEmpty());
  EXPECT_EQ(menu->currentSubPageIndex, 0);
  EXPECT_TRUE(menu->backButton->ActiveSelf());
  Run(0.3);  // the slide has ended
  EXPECT_TRUE(menu->subPage_General->ActiveSelf());
  EXPECT_FALSE(menu->originPage->ActiveSelf());
}

TEST_F(SettingsTest, TheFamilyAppGetsHeaderPairsAndScreenEvents) {
  Open(AppType::ONDAVIAPP);
  host->log.clear();
  menu->OpenSubPage(SettingsMenu::General);
  const std::string pair = "SetHeader([_SettingsPage_Header|_SettingsPage_Main_ButtonLabel_General])";
  // One opening sends the same pair twice, and the exact match also fails on a third.
  EXPECT_THAT(host->log, ElementsAre(pair, pair));
  EXPECT_THAT(appSys->log, ElementsAre("LogButtonEvent([General|Settings|])", "LogSubScreen(Settings > General)"));
  Run(0.3);
  EXPECT_THAT(host->Named("OpenSubMenu"), IsEmpty());

  host->log.clear();
  appSys->log.clear();
  menu->BackButton();
  EXPECT_THAT(host->log, ElementsAre("SetHeader([_SettingsPage_Header|])"));
  EXPECT_THAT(appSys->log, ElementsAre("LogSubScreen(Settings)"));
  EXPECT_EQ(menu->currentSubPageIndex, -1);
}

TEST_F(SettingsTest, TheGrownUpAppGetsOneHeaderAndItsOwnEventNamesAndTheOnboardingStaysOnTheMainPage) {
  Open(AppType::GROWNUPAPP);
  EXPECT_THAT(host->log, ElementsAre("SetHeader(_SettingsPage_Header)"));
  host->log.clear();
  menu->OpenSubPage(SettingsMenu::Account);
  EXPECT_THAT(host->log, ElementsAre("SetHeader(_SettingsPage_Main_ButtonLabel_Account)"));
  EXPECT_THAT(appSys->log,
              ElementsAre("LogButtonEvent([Button_Account|Settings|])", "LogNewScreenEvent(Settings > Account)"));
  Run(0.3);
  EXPECT_THAT(host->Named("OpenSubMenu"), IsEmpty());
  menu->BackButton();
  // The slide back has to end before another page is opened.
  Run(0.3);

  appSys->log.clear();
  menu->OpenSubPage(SettingsMenu::Onboarding);
  EXPECT_THAT(appSys->log, ElementsAre("ShowOnboarding(1)", "LogButtonEvent([Button_Onboarding|Settings|])",
                                       "LogNewScreenEvent(Settings > Onboarding)"));
  // Onboarding is logged like a page but opens outside the menu, so the index stays -1 and no back
  // button appears.
  EXPECT_EQ(menu->currentSubPageIndex, -1);
  EXPECT_FALSE(menu->backButton->ActiveSelf());
}

TEST_F(SettingsTest, IndexesWithoutAPageAndTheBackKeyOnTheMainPageDoNothing) {
  Open(AppType::VELLORA, {"Mia"});
  host->log.clear();
  shell->journal.clear();
  // For this edition 3 is within the ten entries but has no page, while 10, 11 and -1 fall outside
  // them.
  for (int index : {3, 10, 11, -1}) {
    SCOPED_TRACE(index);
    menu->OpenSubPage(index);
    Run(0.1);
    EXPECT_EQ(menu->currentSubPageIndex, -1);
  }
  platform::engine::Input::InjectKeyUp(platform::engine::KeyCode::Escape);
  Run(0.05);
  menu->BackButton();
  EXPECT_THAT(host->log, IsEmpty());
  EXPECT_THAT(shell->journal, IsEmpty());
  EXPECT_TRUE(menu->originPage->ActiveSelf());

  // On a sub-page the back key returns to the main page.
  menu->OpenSubPage(SettingsMenu::Account);
  Run(0.3);
  shell->journal.clear();
  platform::engine::Input::InjectKeyUp(platform::engine::KeyCode::Escape);
  // Long enough for the key to be read and the slide back to finish.
  Run(0.4);
  EXPECT_EQ(menu->currentSubPageIndex, -1);
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), ElementsAre("PlayUIButtonSound(false)"));
  EXPECT_TRUE(menu->originPage->ActiveSelf());
  EXPECT_FALSE(menu->subPage_Profile->ActiveSelf());
  EXPECT_FALSE(menu->backButton->ActiveSelf());
}

TEST_F(SettingsTest, TheTargetTimeIsSavedLeavingTheBrushingTimePageOnly) {
  Open(AppType::VELLORA, {"Mia"});
  menu->OpenSubPage(SettingsMenu::General);
  Run(0.3);
  menu->BackButton();
  Run(0.3);
  EXPECT_THAT(shell->targetDurations, IsEmpty());
  menu->OpenSubPage(SettingsMenu::BrushingTime);
  Run(0.3);
  EXPECT_EQ(menu->timer_SubHeader->GetText(), "_ParentsMenu_Timer_Header");
  ASSERT_TRUE(menu->UITimeScrollerScript);
  const int shown = menu->UITimeScrollerScript->RetrieveValue();
  menu->BackButton();
  // The value is stored as soon as the back action runs, before the slide ends.
  EXPECT_THAT(shell->targetDurations, ElementsAre(shown));
  Run(0.3);
  // Unchanged, it is stored again; and when the menu goes while the page shows.
  menu->OpenSubPage(SettingsMenu::BrushingTime);
  Run(0.3);
  // Deactivating the menu is the second way off the page, and it must store the value without a
  // back action.
  menu->gameObject()->SetActive(false);
  EXPECT_THAT(shell->targetDurations, ElementsAre(shown, shown));
}

}  // namespace
}  // namespace screenstest
