#include <gmock/gmock.h>

#include "app/games/games_ui_seam.h"
#include "app/screens/screens_services.h"
#include "app/screens/store_manager.h"
#include "platform/android/package_manager.h"
#include "platform/ui/input.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"

namespace screenstest {
namespace {

using app::AppLinkObject;
using app::StoreManager;
using AppType = app::gseam::AppType;
using platform::android::FakePackageManager;
using platform::ui::InputInjector;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using testing::ElementsAre;
using testing::IsEmpty;

// The set-up must be complete before Open(), because the page takes the running app, the width and
// the install state from these globals. Tests that change them do so between SetUp and Open().
class SiblingPageTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // 0.5625 x 1920 is 1080, so the default width lies exactly on the limit that the narrow-screen
    // test goes below.
    shell->clampedWidth = 1080;
    shell->canvasSize = std::array<float, 2>{1080, 1920};
    pm = std::make_shared<FakePackageManager>();
    platform::android::PackageManager::SetCurrent(pm);
    // The tables are static and outlive a page. Without the reset, an app found installed in one
    // test would keep its flag in the next.
    StoreManager::ResetTables();
    app::RegisterSiblingPageTemplates();
    canvas = platform::ui::CreateCanvas("Canvas");
  }
  void TearDown() override {
    InputInjector::Clear();
    platform::ui::Templates::Clear();
    // The fake was made current for the whole process, so it is taken out again before the fixture
    // that owns it goes away.
    platform::android::PackageManager::SetCurrent(nullptr);
    ScreensTest::TearDown();
    StoreManager::ResetTables();
  }

  // The page opened under the canvas, laid out.
  StoreManager* Open() {
    StoreManager* page = StoreManager::OpenPage(canvas->gameObject());
    Frame();
    return page;
  }
  static std::string Package(AppType app) { return StoreManager::appBundleID()[app]; }
  // Gives null when the app has no tile, which the running-edition test relies on. The other
  // callers use the result unchecked, so they must ask for an app that is listed.
  static AppLinkObject* TileFor(StoreManager* page, AppType app) {
    for (AppLinkObject* t : page->Tiles())
      if (t->targetApp == app) return t;
    return nullptr;
  }
  // The tap lands on the centre of the target's world rectangle, so the page must have been laid
  // out first. Frames then run until the injector has played the tap, with a limit of 20 so that
  // stuck input cannot hang the test.
  void TapOn(const platform::engine::Component* target) {
    InputInjector::Tap(RectTransform::Of(target->gameObject())->WorldRect().center());
    for (int i = 0; i < 20 && !InputInjector::Idle(); ++i) Frame();
  }
  std::vector<std::string> Urls() { return Application::OpenedUrls(); }

  // Shared with PackageManager as the current one, so a test can change what is installed or make
  // calls fail while a page is already open.
  std::shared_ptr<FakePackageManager> pm;
  platform::ui::Canvas* canvas = nullptr;
};

TEST_F(SiblingPageTest, SevenAppsGiveSixTilesSpacedApartBelowTheHeader) {
  StoreManager* page = Open();
  ASSERT_NE(page, nullptr);
  // The order matters as well as the content: the tiles follow this list, and the loop below pairs
  // them with names by index.
  EXPECT_THAT(page->linkedApps, ElementsAre(AppType::LANTERN, AppType::HARBOR, AppType::MOSAIC,
                                            AppType::CAROUSEL, AppType::ONDAVIAPP, AppType::GROWNUPAPP));
  const auto tiles = page->Tiles();
  ASSERT_EQ(tiles.size(), 6u);
  // S is the distance from one tile's top to the next: 200 of height and a gap of 50.
  const float H = 200, S = H + 50;
  const char* names[] = {"App Link LANTERN",  "App Link HARBOR",    "App Link MOSAIC",
                         "App Link CAROUSEL", "App Link ONDAVIAPP", "App Link GROWNUPAPP"};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    AppLinkObject* t = tiles[k - 1];
    EXPECT_EQ(t->gameObject()->Name(), names[k - 1]);
    RectTransform* r = RectTransform::Of(t->gameObject());
    // The first tile starts 50 below the top, the second at 300 and the sixth at 5 x 250 + 50 =
    // 1300.
    EXPECT_EQ(r->anchoredPosition, (Vector2{0, -(S * (k - 1) + 50)}));
    EXPECT_EQ(r->sizeDelta, (Vector2{1080 - 100, H}));
    // Title and description 450 narrower than the tile.
    EXPECT_EQ(RectTransform::Of(t->appTitleRich->gameObject())->Size().x, 980 - 450);
    EXPECT_EQ(RectTransform::Of(t->appDescriptionRich->gameObject())->Size().x, 980 - 450);
  }
  const std::string lantern = "_BundlePage_LANTERN_";
  // Labels read back the text key itself in these tests, so the checks pin down which key a label
  // asks for and not its wording.
  EXPECT_EQ(tiles[0]->appTitleRich->GetText(), lantern + "AppTitle");
  EXPECT_EQ(tiles[0]->appDescriptionRich->GetText(), lantern + "AppDescription");
  EXPECT_EQ(tiles[0]->externalAppLabel->GetText(), "_BundlePage_ExternalAppRibbon");
  EXPECT_EQ(tiles[0]->appIcon->SpriteName(), "AppIcon_LANTERN");
  // 250 x 6 + 20 = 1520. The last tile ends at 1300 + 200 = 1500, which leaves 20 below it.
  EXPECT_EQ(page->scrollArea->Content()->Size().y, S * 6 + 20);
  EXPECT_EQ(page->playingTextRich->GetText(), "_BundlePage_Button_Playing");
  EXPECT_EQ(page->headerImage->SpriteName(), "BundlePage_Header_VELLORA");
  EXPECT_TRUE(page->headerImage->preserveAspect);
  // Portrait: header and list as wide as the clamped canvas, the list below the header.
  EXPECT_EQ(page->headerArea->Size().x, 1080);
  EXPECT_EQ(RectTransform::Of(page->scrollArea->gameObject())->Size(), (Vector2{1080, 1920 - (320 + 100)}));
}

TEST_F(SiblingPageTest, TheRunningEditionIsNeverATile) {
  for (AppType running : {AppType::ONDAVIAPP, AppType::GROWNUPAPP}) {
    SCOPED_TRACE(static_cast<int>(running));
    // Set before Open(), since the page leaves out the running app while it builds its tiles.
    shell->app = running;
    StoreManager* page = Open();
    EXPECT_EQ(page->Tiles().size(), 6u);
    EXPECT_EQ(TileFor(page, running), nullptr);
    // No header picture for the grown-up app.
    EXPECT_EQ(page->headerImage->SpriteName(),
              running == AppType::GROWNUPAPP ? "" : "BundlePage_Header_ONDAVIAPP");
    // Destroyed at once and not at the end of a frame, so the next round starts with no page left
    // under the canvas.
    DestroyImmediate(page->gameObject());
  }
}

TEST_F(SiblingPageTest, NarrowScreensPutTheRunningLabelTopRightAndLandscapeSplitsThePage) {
  shell->clampedWidth = 900;  // below 0.5625 x 1920
  StoreManager* page = Open();
  // The label's parent is the object that gets moved, so its rectangle is checked and not that of
  // the text.
  RectTransform* play = RectTransform::Of(page->playingTextRich->gameObject()->Parent());
  EXPECT_EQ(play->anchorMin, (Vector2{1, 1}));
  EXPECT_EQ(play->pivot, (Vector2{1, 1}));
  EXPECT_EQ(play->anchoredPosition, (Vector2{-20, -20}));
  // The tile width follows the clamped width: 900 - 100 = 800.
  EXPECT_EQ(RectTransform::Of(page->Tiles()[0]->gameObject())->sizeDelta, (Vector2{800, 200}));
  DestroyImmediate(page->gameObject());

  // Landscape comes from the running app. The canvas and the clamped width stay as they were.
  shell->app = AppType::CAROUSEL;
  page = Open();
  const Vector2 P = RectTransform::Of(canvas->gameObject())->Size();
  EXPECT_EQ(page->headerArea->pivot, (Vector2{1, 0.5f}));
  EXPECT_EQ(page->headerArea->anchoredPosition, (Vector2{-40, 0}));
  // The header takes 0.4 of the width and the list 0.6, both less 80. On a canvas 1000 wide the
  // list covers 40 to 560 and the header 640 to 960, so they cannot overlap.
  EXPECT_EQ(page->headerArea->sizeDelta, (Vector2{0.4f * P.x - 80, P.y - 80}));
  RectTransform* scroll = RectTransform::Of(page->scrollArea->gameObject());
  EXPECT_EQ(scroll->anchorMin, (Vector2{0, 0.5f}));
  EXPECT_EQ(scroll->anchoredPosition, (Vector2{40, 0}));
  EXPECT_EQ(scroll->sizeDelta, (Vector2{0.6f * P.x - 80, P.y - 80}));
  EXPECT_EQ(RectTransform::Of(page->headerImage->gameObject())->pivot, (Vector2{0.5f, 0}));
  EXPECT_EQ(RectTransform::Of(page->headerArea->gameObject()->FindChild("Play"))->pivot, (Vector2{0.5f, 1}));
  // Landscape tiles keep the template's size.
  EXPECT_EQ(RectTransform::Of(page->Tiles()[0]->gameObject())->sizeDelta, (Vector2{980, 200}));
}

TEST_F(SiblingPageTest, AnInstalledAppShowsPlayAndStartsWithoutAGate) {
  // Installed before Open(), because the check that fills the tile's flag runs when the page
  // opens.
  pm->Install(Package(AppType::LANTERN));
  StoreManager* page = Open();
  AppLinkObject* lantern = TileFor(page, AppType::LANTERN);
  AppLinkObject* harbor = TileFor(page, AppType::HARBOR);
  // The two button looks swap the same colours: Play has a blue button with a white label, Get a
  // white button with a blue label.
  const auto blue = platform::ui::Color::ParseHtml("#40BDF0FF").value();
  EXPECT_TRUE(lantern->appInstalled);
  EXPECT_EQ(lantern->buttonLabelRich->GetText(), "_BundlePage_Button_Play");
  EXPECT_EQ(lantern->buttonLabelRich->color, platform::ui::Color::white());
  auto* button = dynamic_cast<platform::ui::Image*>(lantern->appButton->TargetGraphic());
  EXPECT_EQ(button->SpriteName(), "BundlePage_PlayButton");
  EXPECT_EQ(button->color, blue);
  EXPECT_FALSE(harbor->appInstalled);
  EXPECT_EQ(harbor->buttonLabelRich->GetText(), "_BundlePage_Button_Get");
  EXPECT_EQ(harbor->buttonLabelRich->color, blue);
  auto* getButton = dynamic_cast<platform::ui::Image*>(harbor->appButton->TargetGraphic());
  EXPECT_EQ(getButton->SpriteName(), "BundlePage_GetButton");
  EXPECT_EQ(getButton->color, platform::ui::Color::white());

  TapOn(lantern->appButton.Get());
  EXPECT_THAT(pm->Started(), ElementsAre(Package(AppType::LANTERN)));
  EXPECT_THAT(shell->Calls("GenericAgeRequest"), IsEmpty());
  EXPECT_THAT(Urls(), IsEmpty());
}

TEST_F(SiblingPageTest, AMissingAppOpensItsStorePageOnlyAfterAnAdultsYear) {
  struct Case {
    bool kindle;
    const char* link;
  };
  const Case cases[] = {{false, "market://details?id=com.ondavi.vellora.harbor"},
                        {true, "amzn://apps/android?p=com.ondavi.vellora.harbor"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kindle);
    shell->kindle = k.kindle;
    // Opened URLs add up across pages, so the list is emptied to let the second case see its own
    // link alone.
    Application::ClearOpenedUrls();
    StoreManager* page = Open();
    TapOn(TileFor(page, AppType::HARBOR)->appButton.Get());
    EXPECT_TRUE(pm->Started().empty());
    EXPECT_TRUE(shell->ageGateShown);
    // The tapped app is kept here while the gate waits. The link is built from it after the
    // answer.
    EXPECT_EQ(page->storeTarget, AppType::HARBOR);
    EXPECT_THAT(Urls(), IsEmpty());
    shell->AnswerAgeGate("2000");
    EXPECT_THAT(Urls(), ElementsAre(k.link));
    DestroyImmediate(page->gameObject());
  }
}

TEST_F(SiblingPageTest, AWrongYearDropsTheRequestUntilTheTileIsTappedAgain) {
  StoreManager* page = Open();
  AppLinkObject* mosaic = TileFor(page, AppType::MOSAIC);
  mosaic->ButtonAction();
  shell->AnswerAgeGate("2020");  // a child
  EXPECT_THAT(Urls(), IsEmpty());
  // The callback is dropped together with the refused request. If it stayed, the second answer
  // below would open the store without a new tap.
  EXPECT_EQ(shell->AgeCallbackCount(), 0);
  shell->AnswerAgeGate("2000");  // the gate is gone: nothing more to answer
  EXPECT_THAT(Urls(), IsEmpty());
  mosaic->ButtonAction();
  shell->AnswerAgeGate("1990");
  EXPECT_THAT(Urls(), ElementsAre("market://details?id=com.ondavi.vellora.mosaic"));
}

TEST_F(SiblingPageTest, RepeatedTapsWhileTheGateWaitsOpenOneStorePage) {
  StoreManager* page = Open();
  TileFor(page, AppType::MOSAIC)->ButtonAction();
  TileFor(page, AppType::HARBOR)->ButtonAction();
  // The second tap replaces the target and adds no callback. Two callbacks would open two store
  // pages after one answer, and the link below is the one for the last app tapped.
  EXPECT_EQ(shell->AgeCallbackCount(), 1);
  shell->AnswerAgeGate("1990");
  EXPECT_THAT(Urls(), ElementsAre("market://details?id=com.ondavi.vellora.harbor"));

  // The gate closed without an answer keeps the callback: the next tap only changes the
  // target.
  Application::ClearOpenedUrls();
  TileFor(page, AppType::MOSAIC)->ButtonAction();
  shell->CloseAgeGate();
  TileFor(page, AppType::ONDAVIAPP)->ButtonAction();
  EXPECT_EQ(shell->AgeCallbackCount(), 1);
  shell->AnswerAgeGate("1990");
  EXPECT_THAT(Urls(), ElementsAre("market://details?id=com.ondavi.kids"));
}

TEST_F(SiblingPageTest, PackageManagerFailuresCountAsNotInstalled) {
  pm->Install(Package(AppType::LANTERN));
  // The package is installed, but the failing query hides it, so the tile has to behave as for a
  // missing app.
  pm->SetQueryFails(true);
  StoreManager* page = Open();
  AppLinkObject* lantern = TileFor(page, AppType::LANTERN);
  EXPECT_FALSE(lantern->appInstalled);
  lantern->ButtonAction();
  EXPECT_TRUE(shell->ageGateShown);
  shell->CloseAgeGate();

  // An intent that cannot be started falls back to the store page too.
  pm->SetQueryFails(false);
  pm->SetStartFails(true);
  lantern->ButtonAction();
  EXPECT_TRUE(pm->Started().empty());
  shell->AnswerAgeGate("1990");
  EXPECT_THAT(Urls(), ElementsAre("market://details?id=com.ondavi.vellora.lantern"));
}

TEST_F(SiblingPageTest, InstallFlagsLiveForTheRun) {
  // The grown-up app has no flag before a check that includes it.
  EXPECT_EQ(StoreManager::appInstallStatus().count(AppType::GROWNUPAPP), 0u);
  EXPECT_EQ(StoreManager::appInstallStatus().size(), 6u);
  // This instance was not opened as a page. It still sees the result of Open() below, because the
  // flags are static and not part of a page.
  StoreManager probe;
  // An app without a flag counts as not installed, so asking before the first check is allowed.
  EXPECT_FALSE(probe.IsAppInstalled(AppType::GROWNUPAPP));
  pm->Install(Package(AppType::GROWNUPAPP));
  Open();
  EXPECT_TRUE(StoreManager::appInstallStatus().at(AppType::GROWNUPAPP));
  EXPECT_TRUE(probe.IsAppInstalled(AppType::GROWNUPAPP));
  // The grown-up app's Amazon entry is the family app's.
  EXPECT_EQ(StoreManager::appStoreLinks()[AppType::GROWNUPAPP][StoreManager::StoreType::AMAZON],
            StoreManager::appStoreLinks()[AppType::ONDAVIAPP][StoreManager::StoreType::AMAZON]);
}

// Exactly four ASCII digits are read as a number, leading zero included. Other texts give 9999,
// which lies in the future and so cannot pass as an adult's birth year.
TEST_F(SiblingPageTest, BirthYearTexts) {
  struct Case {
    const char* text;
    int year;
  };
  const Case cases[] = {{"2000", 2000}, {"0999", 999},   {"12a4", 9999}, {"-999", 9999},    {" 200", 9999},
                        {"200", 9999},  {"20000", 9999}, {"", 9999},     {"１９９０", 9999}};
  for (const Case& k : cases) EXPECT_EQ(app::gseam::ReadBirthYear(k.text), k.year) << k.text;
}

TEST_F(SiblingPageTest, ThePagesOwnGate) {
  StoreManager* page = Open();
  // CheckAge opens the link of storeTarget, so it has to be set by hand here, where no tile was
  // tapped.
  page->storeTarget = AppType::HARBOR;
  page->ShowAgeGate();
  ASSERT_TRUE(page->ageGate->ActiveSelf());
  EXPECT_EQ(page->ageGatePanelRect->gameObject()->Name(), "AgePanel");
  EXPECT_EQ(page->birthYearTitleRich->GetText(), "_BundlePage_AgeGate_Header");
  EXPECT_EQ(page->birthYearInfoRich->GetText(), "_BundlePage_AgeGate_YearCheck");
  EXPECT_EQ(page->birthYearInfoRich->fontSize, 35);
  EXPECT_FALSE(page->birthYearInfoRich->enableAutoSizing);
  EXPECT_EQ(page->birthYearTipRich->GetText(), "_BundlePage_AgeGate_Info");
  EXPECT_EQ(page->birthYearTipRich->fontSize, 24);
  EXPECT_EQ(page->birthYearTipRich->color, app::gseam::CorporateColors::ondaviLightGrey());
  EXPECT_EQ(page->birthYeadPlaceHolderRich->GetText(), "_BundlePage_AgeGate_Placeholder");

  // The local year is 2026.
  struct Case {
    const char* typed;
    bool passes;
  };
  // The limits are 18 and 150 years, counted by year alone: 2026 - 2008 = 18 and 2026 - 1876 = 150
  // pass, while 17 and 151 do not.
  const Case cases[] = {{"0999", false}, {"12a4", false}, {"2008", true}, {"2009", false},
                        {"1876", true},  {"1875", false}, {"999", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    Application::ClearOpenedUrls();
    // Emptied so that the Shake check finds the call of this case and not those of earlier ones.
    shell->journal.clear();
    page->ShowAgeGate();
    EXPECT_EQ(page->birthYearRich->GetText(), "");
    // Typed into the field: it keeps at most four digits.
    page->birthYearRich->ActivateInputField();
    InputInjector::TypeText(k.typed);
    // The typed text reaches the field during a frame, so CheckAge must not run before it.
    Frame();
    page->CheckAge();
    if (k.passes) {
      EXPECT_THAT(Urls(), ElementsAre("market://details?id=com.ondavi.vellora.harbor"));
      EXPECT_FALSE(page->ageGate->ActiveSelf());
      continue;
    }
    EXPECT_THAT(Urls(), IsEmpty());
    EXPECT_THAT(shell->Calls("Shake"), ElementsAre("Shake(AgePanel, 1 0, 0.5, 20, 25)"));
    Frames(5);  // 0.5 s: still shown
    EXPECT_TRUE(page->ageGate->ActiveSelf());
    // Seven frames make 0.7 s, past the 0.5 s of the shake, and the refused gate has closed
    // itself.
    Frames(2);
    EXPECT_FALSE(page->ageGate->ActiveSelf());
  }
  // "0999" as it stands (not typed) is a year below 1000.
  EXPECT_FALSE(page->ValidYear(999));
  EXPECT_TRUE(page->ValidYear(2026 - 18));
  EXPECT_FALSE(page->ValidYear(2026 - 17));
}

TEST_F(SiblingPageTest, LoginClosesThePageAndTheOpenerOpensOne) {
  platform::ui::Button* button = platform::ui::CreateButton("Apps", canvas->gameObject(), "Apps", {200, 100});
  auto* opener = button->gameObject()->AddComponent<app::BundlePageOpener>();
  Frame();
  TapOn(button);
  ASSERT_TRUE(opener->page);
  StoreManager* page = opener->page.Get();
  EXPECT_EQ(page->gameObject()->Parent(), canvas->gameObject());
  opener->OpenBundlePage();  // one page at a time
  EXPECT_EQ(engine->FindObjectsOfType<StoreManager>().size(), 1u);
  Frame();
  EXPECT_EQ(page->Tiles().size(), 6u);

  // Login destroys the page. The frame after it lets that take effect, and the opener's handle
  // then tests false.
  page->Login();
  Frame();
  EXPECT_FALSE(opener->page);
  EXPECT_THAT(shell->Calls("SetAllowLoadingLayer"), ElementsAre("SetAllowLoadingLayer(true)"));
}

}  // namespace
}  // namespace screenstest
