// The cross-promotion of the game menu: which use shows the tip panel, nothing or an advert,
// and what the two buttons store and open.

#include <string>
#include <vector>

#include "app/games/game_data.h"
#include "app/screens/advert_manager.h"
#include "app/screens/screens_services.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"

namespace screenstest {
namespace {

using app::AdvertManager;
using app::AdvertSprites;

// Plays the part of the app's starts. The game-data object outlives scene loads and holds the
// NewGame flag, while the manager is rebuilt for each start; the use count and the list of advert
// codes persist between starts in PlayerPrefs.
class AdvertTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    app::RegisterAdvertTemplates();
    canvas = platform::ui::CreateCanvas("Canvas")->gameObject();
    GameObject* system = GameObject::Create("GameSystem");
    DontDestroyOnLoad(system);
    data = system->AddComponent<app::GAMEDATA>();
  }

  enum class Shown { Nothing, Tip, Advert };

  // One start of the game system and of the menu: a fresh game-data flag and a new manager.
  Shown Use() {
    // The manager counts a use only when this flag is set, and clears it while starting.
    // StartManager alone therefore acts like coming back to the menu within the same run.
    data->NewGame = true;
    return StartManager();
  }
  Shown StartManager() {
    if (manager.Get()) {
      // The tip panel is not a child of the manager, as it stays visible when the manager's object
      // is off, so it needs its own destruction. It goes first because it is reached through the
      // manager.
      DestroyImmediate(manager->OndaviTipPanel.Get());
      DestroyImmediate(manager->gameObject());
    }
    manager = app::CreateAdvertManager(canvas);
    // A fixed seed makes the drawn advert repeatable. It has to be in place before the frame in
    // which the manager starts and draws.
    manager->random = std::make_unique<platform::ui::RandomSource>(7);
    Frame();
    // An advert must always come with its background; the tip is only looked at when no advert
    // shows.
    if (manager->AdvertObject->ActiveSelf()) {
      EXPECT_TRUE(manager->BackgroundObject->ActiveSelf());
      return Shown::Advert;
    }
    return manager->OndaviTipPanel->ActiveSelf() ? Shown::Tip : Shown::Nothing;
  }

  GameObject* canvas = nullptr;
  app::GAMEDATA* data = nullptr;
  ObjectRef<AdvertManager> manager;
};

// Walks through the whole schedule in order, since each start raises the stored count by one.
// Answering "no" closes the advert without touching the code list, so later adverts still have all
// codes to draw from.
TEST_F(AdvertTest, UsesOneToHundredAndOneShowTipNothingOrAdvert) {
  std::vector<Shown> shown;
  for (int use = 1; use <= 101; ++use) {
    shown.push_back(Use());
    if (shown.back() == Shown::Advert) manager->ButtonNoAction();
  }
  for (int use = 1; use <= 101; ++use) {
    Shown expected = Shown::Nothing;
    if (use == 1) expected = Shown::Tip;
    // Adverts fall on use 3 and then on the uses ending in 8 or 0 up to 100: 8, 10, 18, 20 and so
    // on to 98 and 100. Use 101 is past the end and shows nothing.
    if (use == 3 || (use >= 4 && use <= 100 && (use % 10 == 0 || use % 10 == 8))) expected = Shown::Advert;
    EXPECT_EQ(shown[use - 1], expected) << "use " << use;
  }
  EXPECT_EQ(PlayerPrefs::GetInt("AppUsedCount"), 101);
  EXPECT_EQ(PlayerPrefs::GetString("AdLiveCode"), "LHM");  // "no" keeps every code
  // The manager switched itself off, except where it left nothing to do.
  EXPECT_FALSE(manager->gameObject()->ActiveSelf());
}

TEST_F(AdvertTest, FirstUseTipStaysUpAfterTheManagerShutsDown) {
  EXPECT_EQ(Use(), Shown::Tip);
  EXPECT_FALSE(manager->gameObject()->ActiveSelf());
  // Checked through the hierarchy, so it would fail if the panel were ever placed under the
  // manager, whose object is already off.
  EXPECT_TRUE(manager->OndaviTipPanel->ActiveInHierarchy());
  EXPECT_EQ(PlayerPrefs::GetString("AdLiveCode"), "LHM");
}

TEST_F(AdvertTest, YesRemovesEveryOccurrenceStoresAndOpensTheStorePage) {
  // A stored 2 becomes 3 on this start, the first use that shows an advert.
  PlayerPrefs::SetInt("AppUsedCount", 2);
  // H stands in the list twice on purpose: "yes" has to remove both, which leaves only L.
  PlayerPrefs::SetString("AdLiveCode", "HLH");
  ASSERT_EQ(Use(), Shown::Advert);
  manager->ActiveAdCode = 'H';  // the drawn code, fixed for the check
  manager->ButtonYesAction();
  EXPECT_EQ(PlayerPrefs::GetString("AdLiveCode"), "L");
  EXPECT_EQ(Application::OpenedUrls(),
            std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.ondavi.vellora.harbor"});
  EXPECT_FALSE(manager->AdvertObject->ActiveSelf());
  EXPECT_FALSE(manager->gameObject()->ActiveSelf());
}

TEST_F(AdvertTest, OneCodeLeftAlwaysShowsThatGame) {
  PlayerPrefs::SetString("AdLiveCode", "M");
  PlayerPrefs::SetInt("AppUsedCount", 2);
  for (int use : {3, 8, 10, 18, 20}) {
    // The start itself adds one, so the count is stored one lower than the use being tested.
    PlayerPrefs::SetInt("AppUsedCount", use - 1);
    ASSERT_EQ(Use(), Shown::Advert) << use;
    EXPECT_EQ(manager->ActiveAdCode, 'M');
    ASSERT_NE(AdvertSprites::instance, nullptr);
    EXPECT_EQ(manager->ADImage->SpriteName(), "Advert_VelloraMosaic");
    manager->ButtonNoAction();
  }
  // Following it empties the list: no advert again.
  PlayerPrefs::SetInt("AppUsedCount", 29);
  ASSERT_EQ(Use(), Shown::Advert);
  manager->ButtonYesAction();
  EXPECT_EQ(PlayerPrefs::GetString("AdLiveCode"), "");
  EXPECT_EQ(Application::OpenedUrls().back(),
            "https://play.google.com/store/apps/details?id=com.ondavi.vellora.mosaic");
  // Use 40 would be an advert use by the schedule; only the emptied list keeps it quiet.
  PlayerPrefs::SetInt("AppUsedCount", 39);
  EXPECT_EQ(Use(), Shown::Nothing);
}

TEST_F(AdvertTest, PicturesAndStorePagesFollowTheCode) {
  struct Case {
    char code;
    std::string sprite, page;
  };
  const std::vector<Case> cases = {
      {'L', "Advert_VelloraLantern", "com.ondavi.vellora.lantern"},
      {'H', "Advert_VelloraHarbor", "com.ondavi.vellora.harbor"},
      {'M', "Advert_VelloraMosaic", "com.ondavi.vellora.mosaic"},
  };
  for (const Case& c : cases) {
    // With a single code in the list the draw has just one outcome, so picture and page can be
    // checked without fixing the code by hand. The stored 7 makes this use 8.
    PlayerPrefs::SetString("AdLiveCode", std::string(1, c.code));
    PlayerPrefs::SetInt("AppUsedCount", 7);
    ASSERT_EQ(Use(), Shown::Advert);
    EXPECT_EQ(manager->ADImage->SpriteName(), c.sprite);
    manager->ButtonYesAction();
    EXPECT_EQ(Application::OpenedUrls().back(), "https://play.google.com/store/apps/details?id=" + c.page);
  }
}

// A stored "0" differs from having nothing stored: it is kept as it is and not replaced by the
// edition's default codes, so even the scheduled uses stay quiet.
TEST_F(AdvertTest, StoredZeroStopsAllAdverts) {
  PlayerPrefs::SetString("AdLiveCode", "0");
  for (int use : {3, 8, 10}) {
    PlayerPrefs::SetInt("AppUsedCount", use - 1);
    EXPECT_EQ(Use(), Shown::Nothing) << use;
  }
  EXPECT_EQ(PlayerPrefs::GetString("AdLiveCode"), "0");
}

TEST_F(AdvertTest, SecondStartInOneRunCountsNothing) {
  PlayerPrefs::SetInt("AppUsedCount", 2);
  EXPECT_EQ(Use(), Shown::Advert);
  // The count stays at 3, so the same use is not an advert use a second time: without the flag the
  // manager shows nothing and switches itself off.
  EXPECT_EQ(StartManager(), Shown::Nothing);  // the game-data flag is already cleared
  EXPECT_EQ(PlayerPrefs::GetInt("AppUsedCount"), 3);
  EXPECT_FALSE(manager->gameObject()->ActiveSelf());
}

TEST_F(AdvertTest, EachEditionAdvertisesTheOthers) {
  struct Case {
    app::gseam::AppType app;
    std::string codes;
  };
  const std::vector<Case> cases = {
      {app::gseam::AppType::VELLORA, "LHM"},
      {app::gseam::AppType::LANTERN, "HM"},
      {app::gseam::AppType::HARBOR, "LM"},
      {app::gseam::AppType::MOSAIC, "LH"},
  };
  for (const Case& c : cases) {
    // The default codes are written only when none are stored, so the previous edition's list has
    // to go first. Each game leaves out its own letter: LANTERN gets HM, while VELLORA, which has
    // no letter, gets all three.
    PlayerPrefs::DeleteAll();
    shell->app = c.app;
    Use();
    EXPECT_EQ(PlayerPrefs::GetString("AdLiveCode"), c.codes) << app::AppStartHook::AppTypeName(c.app);
  }
}

}  // namespace
}  // namespace screenstest

namespace screenstest {
namespace {

// Two of the game editions stand for those that get the manager, and CAROUSEL and GROWNUPAPP for
// those that do not.
TEST_F(ScreensTest, TheGameMenuGetsTheAdvertsOnlyInTheFourGameEditions) {
  app::ScreensForGames screens;
  for (auto edition : {app::gseam::AppType::VELLORA, app::gseam::AppType::MOSAIC, app::gseam::AppType::CAROUSEL,
                       app::gseam::AppType::GROWNUPAPP}) {
    shell->app = edition;
    GameObject* canvas = platform::ui::CreateCanvas("Canvas")->gameObject();
    screens.AddAdvertManager(canvas);
    const bool expected = edition == app::gseam::AppType::VELLORA || edition == app::gseam::AppType::MOSAIC;
    // The search includes inactive objects, so a manager that is switched off still counts as
    // added.
    EXPECT_EQ(canvas->GetComponentInChildren<AdvertManager>(true) != nullptr, expected)
        << app::AppStartHook::AppTypeName(edition);
    DestroyImmediate(canvas);
  }
}

}  // namespace
}  // namespace screenstest
