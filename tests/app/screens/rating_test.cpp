// The rating popup (stars, the error line, mail or store by rating, the grown-up app's view
// count) and the game menu's feedback popup (its steps, the connection screen's alert flag).

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/account/account_addresses.h"
#include "app/screens/advert_manager.h"
#include "app/screens/device_manual.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/rate_app_popup.h"
#include "app/screens/screens_services.h"
#include "app/shell/colors.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/shell_seam_fakes.h"
#include "platform/ui/input.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"

namespace screenstest {
namespace {

using app::FeedBack;
using app::RateAppPopup;
using platform::ui::InputInjector;
using platform::ui::RectTransform;

// Sets up what both popups need: a fake account that records what is stored, store links and a
// canvas. FeedbackTest builds on it and adds a connection screen.
class PromptTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The queue of injected input is shared by all tests, so it is emptied before and after each
    // one; a tap left over would land on this test's popup.
    InputInjector::Clear();
    account = std::make_shared<app::FakeAccount>();
    app::InstallAccountSeam(account);
    app::RegisterRatingTemplates();
    shell->stores.emplace();
    // All entries get the same package and link, so the expected addresses do not depend on which
    // entry the popup picks.
    for (auto& s : *shell->stores) {
      s.packageId = "com.example.brush";
      s.amazonLink = "amzn://apps/android?p=com.example.brush";
    }
    canvas = platform::ui::CreateCanvas("GlobalUI")->gameObject();
  }
  void TearDown() override {
    InputInjector::Clear();
    // FeedbackTest points this at a component of the world that is about to end, so it is cleared
    // before the base class tears that world down.
    app::OVConnectUI::instance = nullptr;
    platform::ui::Templates::Clear();
    app::InstallAccountSeam(nullptr);
    ScreensTest::TearDown();
  }

  RateAppPopup* OpenRating(const std::string& path = RateAppPopup::TemplatePath) {
    GameObject* popup = app::RateAppPopupSeam().Create(path, canvas);
    EXPECT_NE(popup, nullptr);
    // One frame lets the new popup start, so its texts and pictures are filled in before the
    // caller reads them.
    Frame();
    return popup ? popup->GetComponent<RateAppPopup>() : nullptr;
  }
  void Tap(const platform::engine::Component* target) {
    InputInjector::Tap(RectTransform::Of(target)->WorldRect().center());
    for (int i = 0; i < 10 && !InputInjector::Idle(); ++i) Frame(1.0 / 60);
    // One more frame after the input is worked off, so that a popup closed by the tap is really
    // gone when the caller checks its reference.
    Frame(1.0 / 60);
  }
  static int Filled(RateAppPopup& p) {
    const platform::ui::Color fill = p.starFillColour;
    int n = 0;
    // Counts the stars whose colour equals the fill colour exactly, all four channels without a
    // tolerance. It tells how many are filled, not which ones.
    for (auto& star : p.starGroup) {
      const platform::ui::Color c = star->color;
      if (c.r == fill.r && c.g == fill.g && c.b == fill.b && c.a == fill.a) ++n;
    }
    return n;
  }

  std::shared_ptr<app::FakeAccount> account;
  GameObject* canvas = nullptr;
};

TEST_F(PromptTest, StarTapsFillUpToTheTappedStar) {
  RateAppPopup* p = OpenRating();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->headerText->GetText(), "_RateAppPopup_Header");
  EXPECT_EQ(p->continueLabel->GetText(), "_RateAppPopup_ContinueButton");
  EXPECT_EQ(p->skipLabel->GetText(), "_RateAppPopup_SkipButton");
  EXPECT_EQ(p->mascotImage->SpriteName(), "RateApp_Mascot4");
  EXPECT_EQ(Filled(*p), 0);
  const platform::ui::Color yellow = p->starFillColour;
  EXPECT_NEAR(yellow.r, 1.0f, 1e-3);
  EXPECT_NEAR(yellow.g, 0xF1 / 255.0f, 1e-3);
  EXPECT_NEAR(yellow.b, 0x7C / 255.0f, 1e-3);

  Tap(p->starGroup[2].Get());
  // Ratings count from zero: the third star gives rating 2, three filled stars and the third
  // mascot picture.
  EXPECT_EQ(p->starRating, 2);
  EXPECT_EQ(Filled(*p), 3);
  EXPECT_EQ(p->mascotImage->SpriteName(), "RateApp_Mascot3");
  Tap(p->starGroup[0].Get());
  // The second tap on the same star must not take the choice back. Rating 0 is a real answer, the
  // first star, so a separate flag has to tell it from no choice at all.
  Tap(p->starGroup[0].Get());
  EXPECT_EQ(p->starRating, 0);
  EXPECT_EQ(Filled(*p), 1);
  EXPECT_TRUE(p->hasSelectedRating);
}

TEST_F(PromptTest, ContinueWithoutAStarShowsTheErrorUntilAStarIsTapped) {
  RateAppPopup* p = OpenRating();
  EXPECT_FALSE(p->errorMessage->gameObject()->ActiveSelf());
  Tap(p->continueButton.Get());
  // Without a star, continue has to keep the popup open; the checks below would otherwise read a
  // destroyed object.
  ASSERT_TRUE(p->gameObject());
  EXPECT_TRUE(p->errorMessage->gameObject()->ActiveSelf());
  EXPECT_EQ(p->errorMessage->GetText(), "_RateAppPopup_NotSelectedError");
  EXPECT_TRUE(Application::OpenedUrls().empty());
  Tap(p->starGroup[4].Get());
  EXPECT_FALSE(p->errorMessage->gameObject()->ActiveSelf());
}

TEST_F(PromptTest, RatingsOpenTheMailOrTheStore) {
  // The spaces in the name show that the mail subject is escaped: each has to arrive as %20.
  Application::SetProductName("Vellora Brush Game");
  struct Case {
    int star;
    bool kindle;
    std::string url;
    bool rated;
  } cases[] = {
      {0, false,
       "mailto:" + app::AccountAddresses::FeedbackEmail() +
           "?subject=Vellora%20Brush%20Game%20Feedback&body=",
       false},
      {1, false,
       "mailto:" + app::AccountAddresses::FeedbackEmail() +
           "?subject=Vellora%20Brush%20Game%20Feedback&body=",
       false},
      {2, false,
       "mailto:" + app::AccountAddresses::FeedbackEmail() +
           "?subject=Vellora%20Brush%20Game%20Feedback&body=",
       false},
      {3, false, "market://details?id=com.example.brush", true},
      {4, true, "amzn://apps/android?p=com.example.brush", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.star);
    // The account is shared by all cases, so a rating stored by one must not carry over into the
    // next.
    account->rated = false;
    shell->kindle = c.kindle;
    Application::ClearOpenedUrls();
    // An ObjectRef turns false once its object is destroyed, which a plain pointer could not show.
    ObjectRef<RateAppPopup> p(OpenRating());
    Tap(p->starGroup[static_cast<std::size_t>(c.star)].Get());
    Tap(p->continueButton.Get());
    EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{c.url});
    // In a mailto address a plus sign is not read as a space and would appear as such in the
    // subject.
    EXPECT_EQ(Application::OpenedUrls().front().find('+'), std::string::npos);
    EXPECT_EQ(account->rated, c.rated);
    EXPECT_FALSE(p) << "the popup closes";
  }
  Application::ResetToDefaults();
}

TEST_F(PromptTest, SkipStoresNothingButTheGrownUpAppCountsItsViews) {
  ObjectRef<RateAppPopup> p(OpenRating());
  Tap(p->skipButton.Get());
  EXPECT_FALSE(p);
  EXPECT_EQ(account->rateViewCount, 0);
  EXPECT_TRUE(Application::OpenedUrls().empty());

  shell->app = app::gseam::AppType::GROWNUPAPP;
  account->rateViewCount = 2;
  p = OpenRating(RateAppPopup::AdultsTemplatePath);
  // The view is counted when the popup opens, from 2 to 3 and with today's date, before any button
  // is tapped. In the first half of the test the count stayed at 0.
  EXPECT_EQ(account->rateViewCount, 3);
  EXPECT_EQ(account->rateViewDate, platform::ui::DateTime::Today());
  EXPECT_EQ(p->mascotImage->SpriteName(), "RateApp_AdultMascot4");
  Tap(p->skipButton.Get());
  EXPECT_FALSE(p);
  EXPECT_FALSE(account->rated);
}

TEST_F(PromptTest, MascotLoopStepsEveryHoldTimeWhileShown) {
  RateAppPopup* p = OpenRating();
  p->StartCoroutine(p->AnimateLoop());
  // The first picture and its star are set as the coroutine starts, before a frame has passed.
  EXPECT_EQ(Filled(*p), 1);
  // Two frames of 0.25 s make one hold time of 0.5 s. The eight frames further down make four more
  // steps, through pictures 3, 4 and 5 and back to 1.
  Frames(2, 0.25);
  EXPECT_EQ(Filled(*p), 2);
  EXPECT_EQ(p->mascotImage->SpriteName(), "RateApp_Mascot2");
  Frames(8, 0.25);
  EXPECT_EQ(Filled(*p), 1) << "after the fifth picture it starts again";
  EXPECT_EQ(p->mascotImage->SpriteName(), "RateApp_Mascot1");
}

TEST_F(PromptTest, TheGlobalLayerOpensTheRatingPopupOncePerRun) {
  app::InstallScreenServices();
  GameObject* boot = GameObject::Create("RegionLoader");
  app::GlobalUIController* layer = app::BuildGlobalUILayer(boot, {1080, 1920});
  layer->InitialiseGlobalUILayer();
  Frame();
  app::GlobalUIController::ShowRateAppPopup();
  // The second call comes before a frame has run, so the guard must already hold within the same
  // frame. The search below includes inactive objects, so a hidden second popup would be found
  // too.
  app::GlobalUIController::ShowRateAppPopup();
  Frame();
  auto popups = layer->gameObject()->GetComponentsInChildren<RateAppPopup>(true);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_TRUE(account->viewedRate);
  RectTransform* rect = RectTransform::Of(popups[0]);
  EXPECT_EQ(rect->Size(), RectTransform::Of(popups[0]->gameObject()->Parent())->Size());
  EXPECT_EQ(popups[0]->headerText->GetText(), "_RateAppPopup_Header");
  // These services and settings are global and would stay installed for the tests that follow.
  app::SetGamesScreens(nullptr);
  app::InstallScreenSeams({});
  app::GlobalUIController::Settings::accountUpdate = nullptr;
  app::GlobalUIController::ResetForTesting();
}

// ---------------------------------------------------------------- feedback popup

class FeedbackTest : public PromptTest {
 protected:
  void SetUp() override {
    PromptTest::SetUp();
    Application::SetProductName("Vellora");
    // A connection screen that does not step by itself: only the popup touches its flag.
    GameObject* screenObject = GameObject::Create("ConnectionScreen");
    // Switched off before the component is added, so that the screen is never attached to an
    // active object.
    screenObject->SetActive(false);
    screen = screenObject->AddComponent<app::OVConnectUI>();
    app::OVConnectUI::instance = screen;
  }
  void TearDown() override {
    Application::ResetToDefaults();
    PromptTest::TearDown();
  }
  FeedBack* Open() {
    GameObject* popup = app::ScreensForGames().CreateFeedbackPopup(canvas);
    popup->SetActive(true);
    Frame();
    return popup->GetComponent<FeedBack>();
  }

  app::OVConnectUI* screen = nullptr;
};

TEST_F(FeedbackTest, StepsLeadToTheStoreOrTheMail) {
  struct Case {
    // The first answer chooses the second question: confirm leads to the store question, cancel to
    // the mail question. The second answer then either opens that target or just closes the popup.
    bool firstAnswer;  // confirm (likes the app) or cancel
    bool secondAnswer;
    std::string title;
    std::string url;  // empty: nothing opened
  } cases[] = {
      {true, true, "_FEEDBACK2", "market://details?id=com.example.brush"},
      {false, true, "_FEEDBACK3",
       "mailto:" + app::AccountAddresses::FeedbackEmail() + "?subject=Vellora%20Feedback&body="},
      {true, false, "_FEEDBACK2", ""},
      {false, false, "_FEEDBACK3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title + (c.secondAnswer ? " confirm" : " cancel"));
    // Clears the "shown" mark of the case before, so that the 1 read below was written by this
    // opening.
    PlayerPrefs::DeleteAll();
    Application::ClearOpenedUrls();
    ObjectRef<FeedBack> f(Open());
    EXPECT_EQ(PlayerPrefs::GetInt("isFeedBackPopupShowed"), 1);
    EXPECT_EQ(f->title->GetText(), "_FEEDBACK1 Vellora?");
    EXPECT_EQ(f->buttonText1->GetText(), "_FEEDBACK4");
    EXPECT_EQ(f->buttonText2->GetText(), "_FEEDBACK5");
    Tap(c.firstAnswer ? f->confirm_b.Get() : f->cancel_b.Get());
    // The first answer only changes the texts; the popup itself has to survive until the second
    // one.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->title->GetText(), c.title);
    EXPECT_EQ(f->buttonText2->GetText(), "_FEEDBACK6");
    Tap(c.secondAnswer ? f->confirm_b.Get() : f->cancel_b.Get());
    EXPECT_FALSE(f);
    if (c.url.empty()) {
      EXPECT_TRUE(Application::OpenedUrls().empty());
    } else {
      EXPECT_EQ(Application::OpenedUrls(), std::vector<std::string>{c.url});
    }
  }
}

TEST_F(FeedbackTest, UnknownStepDoesNothing) {
  FeedBack* f = Open();
  // A step number outside the dialogue: neither button may fall through to opening a link or
  // closing the popup.
  f->buttonF = 5;
  f->Button_Confrim();
  f->Button_Cancel();
  Frame();
  EXPECT_TRUE(f->gameObject()->ActiveSelf());
  EXPECT_TRUE(Application::OpenedUrls().empty());
}

TEST_F(FeedbackTest, HoldsTheConnectionAlertsBackWhileShown) {
  // The screen's own alert object, hidden.
  GameObject* alertObject = GameObject::Create("ConnectionAlert");
  screen->connectionPopup = alertObject->AddComponent<app::GenericPopupController>();
  alertObject->SetActive(false);

  ObjectRef<FeedBack> f(Open());
  for (int i = 0; i < 3; ++i) {
    // Lowered by hand before each frame, to show that the popup raises the flag again in every
    // frame and not just once when it opens.
    screen->popupActive = false;
    Frame();
    EXPECT_TRUE(screen->popupActive) << "frame " << i;
  }
  // Closed from a tap, with no alert of the screen showing: the flag stays down, also in
  // the frame in which the popup is still there.
  f->buttonF = 1;
  Tap(f->cancel_b.Get());
  EXPECT_FALSE(f);
  EXPECT_FALSE(screen->popupActive);

  // With the screen's alert showing, closing leaves the flag to the alert.
  alertObject->SetActive(true);
  f = Open();
  f->buttonF = 2;
  Tap(f->cancel_b.Get());
  EXPECT_FALSE(f);
  // The alert still needs the flag, so closing the feedback popup may lower it only when no alert
  // is showing.
  EXPECT_TRUE(screen->popupActive);
}

TEST_F(FeedbackTest, ClosesWithoutAnAlertObjectOrAConnectionScreen) {
  // The grown-up app's connection screen has no alert object of its own.
  shell->app = app::gseam::AppType::GROWNUPAPP;
  // The screen's `connectionPopup` was never set in this test, so closing has to cope with a null
  // alert and still lower the flag. The second half takes away the screen as well.
  ObjectRef<FeedBack> f(Open());
  f->CloseWindow();
  Frame();
  EXPECT_FALSE(f);
  EXPECT_FALSE(screen->popupActive);

  app::OVConnectUI::instance = nullptr;
  f = Open();
  f->CloseWindow();
  Frame();
  EXPECT_FALSE(f);
}

// ---------------------------------------------------------------- the shared text table

TEST_F(FeedbackTest, EveryKeyOfThePromptsAndManualsIsInTheSharedTable) {
  // Every text the manuals, the prompts and the adverts look up.
  app::RegisterManualTemplates();
  app::RegisterAdvertTemplates();
  app::ManualController* manual = app::CreateManualController(canvas);
  // Walks both modes through six steps each, so that the texts on those pages are looked up. The
  // shell notes each key, and the notes are compared with the table at the end.
  for (int mode : {0, 1}) {
    manual->ShowManual();
    manual->SelectMode(mode);
    for (int p = 0; p < 6; ++p) manual->MoveStep(true);
  }
  GameObject* animated = platform::ui::Instantiate("UI_Resources/OndaviManual");
  Frame();
  auto* logic = animated->GetComponentInChildren<app::MD_Logic>(true);
  for (int id = 0; id < 3; ++id) logic->ChangeFramedHeader(id);
  app::CreateAdvertManager(canvas);
  RateAppPopup* rating = OpenRating();
  // Called directly and without a chosen star, so that the text of the error line is looked up as
  // well.
  rating->ButtonAction_Continue(true);
  FeedBack* feedback = Open();
  // It takes two popups to see both second questions, since one popup can follow only one of the
  // two answers.
  feedback->Button_Confrim();
  feedback = Open();
  feedback->Button_Cancel();

  std::ifstream file(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources" /
                     "OVCommonLocalizationDataFile.csv");
  std::stringstream text;
  text << file.rdbuf();
  std::string error;
  auto rows = app::ParseLocalizationTable(text.str(), &error);
  ASSERT_TRUE(rows) << error;
  std::map<std::string, app::LocalizationRow> table;
  // If a key stands in the file twice, the later row replaces the earlier one.
  for (auto& row : *rows) table[row.key] = row;

  int checked = 0;
  for (const std::string& key : shell->keys) {
    // `rfind` with position 0 tests for a prefix. Other keys noted by the shell are passed over,
    // since this test vouches only for these four groups.
    const bool ours = key.rfind("_OndaviManual", 0) == 0 || key.rfind("_RateAppPopup", 0) == 0 ||
                      key.rfind("_FEEDBACK", 0) == 0 || key.rfind("_Advert", 0) == 0;
    if (!ours) continue;
    ++checked;
    auto row = table.find(key);
    ASSERT_NE(row, table.end()) << "not in the table: " << key;
    EXPECT_EQ(row->second.en, app::ScreenTextEnglish(key)) << key;
    // The English text is compared for all four groups, but only the adverts must have a text in
    // each of the 13 languages.
    if (key.rfind("_Advert", 0) != 0) continue;
    for (int language = 0; language < 13; ++language) {
      EXPECT_FALSE(row->second.Text(language)->empty()) << key << " language " << language;
    }
  }
  // Guards against an empty success: if the screens had looked up nothing, the loop above would
  // have passed without a single check.
  EXPECT_GT(checked, 50);
}

}  // namespace
}  // namespace screenstest
