// The global UI layer's shared popups and settings: news windows, the promotion's three
// showings, the rating prompt's gates, the brush-head reminder's calendar, the recommendation
// opener, the first-run panel, the target time and the motor modes.

#include <string>
#include <vector>

#include "app/shell/boot_scenes.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/shell_stand_ins.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/templates.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::GlobalUIController;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::DateTime;
using Show = GlobalUIController::ReminderShow;
using Mode = Ondavi::MotorMode;

// Runs the shared popups, settings and calendar rules of the global UI layer against fakes that
// write down their calls. Build chooses the edition, installs the fakes and only then builds and
// initialises the layer, so that the layer works with them from the start. What may be shown, and
// how often, depends on the clock and on the account's record of earlier views, which tests set
// beforehand and read afterwards. The news and reminder rules are plain functions of dates and are
// also checked from tables without a layer.
class FakeRecommendation : public app::IRecommendationSystemSeam {
 public:
  std::vector<std::string> calls;
  // Read by the rating prompt, which stays away while the recommendation window is open.
  bool open = false;
  GameObject* Create(GameObject& layer) override { return GameObject::Create("RecommendationSystem", &layer); }
  void Setup() override {}
  void SetTargetProfile(const std::string& p) override { calls.push_back("target " + p); }
  std::string targetProfile() override { return {}; }
  // Writes down the number of values, not the values themselves, then the age and the mini-game,
  // which is -1 when an edition asked.
  void ResetRecommendationWindow(const std::vector<float>& r, int age, int miniGameID) override {
    calls.push_back("reset " + std::to_string(r.size()) + " " + std::to_string(age) + " " +
                    std::to_string(miniGameID));
  }
  bool IsOpen() override { return open; }
};

class FakeRatePopup : public app::IRateAppPopupSeam {
 public:
  // The requested paths in order. They tell which template an edition chose and how often a prompt
  // was made.
  std::vector<std::string> created;
  GameObject* Create(const std::string& path, GameObject* parent) override {
    created.push_back(path);
    return GameObject::Create("RatePopup", parent);
  }
};

class SharedPopupsTest : public ShellEnv {
 protected:
  void Build(AppType app) {
    // Comes first because the edition is read once per start. A test that builds a second edition
    // has to reset AppStartHook before this.
    UseEdition(app);
    recommendation = std::make_shared<FakeRecommendation>();
    chronos = std::make_shared<app::FakeChronos>();
    app::GameSeams games;
    games.recommendation = recommendation;
    games.chronos = chronos;
    // The fixture keeps its pointers to the fakes, so tests can change their answers and read
    // their calls after the installation.
    app::InstallGameSeams(games);
    rate = std::make_shared<FakeRatePopup>();
    app::ScreenSeams screens;
    screens.rateAppPopup = rate;
    app::InstallScreenSeams(screens);
    boot = GameObject::Create("RegionLoader");
    layer = app::BuildGlobalUILayer(boot, {1080, 1920});
    layer->InitialiseGlobalUILayer();
    Frame();
  }
  // Noon is the default hour, which lets the reminder test see that the time of day is dropped
  // from the stored date.
  void SetNow(int y, int m, int d, int h = 12) {
    // Tests run with TZ=UTC: the wall time given is the local one too.
    clock->SetUtc(platform::ManualClock::UtcTimePoint(
        std::chrono::seconds(static_cast<long long>(DateTime(y, m, d, h).ToUnixSeconds()))));
  }
  // Returns null when no promotion was made, which is how tests check that nothing was shown. The
  // search includes inactive children.
  app::GenericPopupController* Promo() {
    GameObject* o = layer->orbitProPopup.Get();
    return o ? o->GetComponentInChildren<app::GenericPopupController>(true) : nullptr;
  }

  GameObject* boot = nullptr;
  GlobalUIController* layer = nullptr;
  std::shared_ptr<FakeRecommendation> recommendation;
  std::shared_ptr<app::FakeChronos> chronos;
  std::shared_ptr<FakeRatePopup> rate;
};

TEST(NewsWindows, BothEndsIncludedAndTheWindowClosesAtMidnightOfTheToDate) {
  struct Case {
    int id;
    DateTime now;
    bool available;
  };
  // Item 1 runs from 1 to 7 July 2019. Its last day counts for its first instant only: 00:00:00 is
  // inside and 00:00:01 is outside. Ids 0 and 7 name no item and are refused on any date tried
  // here.
  const Case cases[] = {
      {1, DateTime(2019, 7, 1), true},          {1, DateTime(2019, 6, 30, 23, 59, 59), false},
      {1, DateTime(2019, 7, 7), true},          {1, DateTime(2019, 7, 7, 0, 0, 1), false},
      {2, DateTime(2019, 7, 20, 15), true},     {3, DateTime(2019, 10, 14, 9), true},
      {4, DateTime(2021, 6, 29, 23, 59), true}, {6, DateTime(2021, 6, 30, 12), false},
      {0, DateTime(2021, 6, 20), false},        {7, DateTime(2021, 6, 20), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobalUIController::NewsItemAvailable(c.id, c.now), c.available) << c.id << " " << c.now.ToString();
  // The four-digit text is also the form in which the account lists viewed items.
  EXPECT_EQ(GlobalUIController::NewsIDText(4), "0004");
}

TEST_F(SharedPopupsTest, NewsItemShowsOnceInItsWindowInTheSharedAlert) {
  Build(AppType::ONDAVIAPP);
  SetNow(2019, 7, 3);
  // 3 July lies in the window of item 1 but not in that of item 2. A refused item is not recorded
  // as viewed, as the list below shows.
  EXPECT_FALSE(GlobalUIController::ShowNewsItem(2));  // outside its window
  EXPECT_TRUE(GlobalUIController::ShowNewsItem(1));
  EXPECT_EQ(layer->genericAlert->Body()->GetText(), "_NewsItem_0001");  // the key itself: no table
  EXPECT_EQ(account->viewedNews, std::vector<std::string>{"0001"});
  EXPECT_TRUE(GlobalUIController::ViewedNewsItem(1));
  // A text of the caller's own does not get round the rule that an item is shown once.
  EXPECT_FALSE(GlobalUIController::ShowNewsItem(1, "Again"));
  SetNow(2019, 7, 9);
  // The second argument takes the place of the text looked up under the item's key.
  EXPECT_TRUE(GlobalUIController::ShowNewsItem(2, "Summer news"));
  EXPECT_EQ(layer->genericAlert->Body()->GetText(), "Summer news");
}

TEST_F(SharedPopupsTest, PromotionShowsThreeTimesThenNeverAndItsActionEndsItAtOnce) {
  Build(AppType::ONDAVIAPP);
  // Each showing takes the next unused id, so the viewed list doubles as the counter of showings.
  for (const char* expected : {"0004", "0005", "0006"}) {
    layer->ShowOrbitProPromo();
    ASSERT_NE(Promo(), nullptr);
    EXPECT_EQ(account->viewedNews.back(), expected);
    // The old popup is removed and the reference emptied, so the next round can only find a newly
    // made one. The frame lets the removal finish.
    platform::engine::Destroy(layer->orbitProPopup.Get());
    layer->orbitProPopup.Reset();
    Frame();
  }
  layer->ShowOrbitProPromo();
  EXPECT_EQ(Promo(), nullptr);
  EXPECT_EQ(account->viewedNews.size(), 3u);

  // The confirm action uses up the remaining showings.
  account->viewedNews = {"0004"};
  layer->ShowOrbitProPromo();
  app::GenericPopupController* promo = Promo();
  ASSERT_NE(promo, nullptr);
  // The popup reports back by message: Confirm calls this function by name on the layer's object.
  EXPECT_EQ(promo->returnFunction, "OrbitProPromoAction");
  EXPECT_EQ(promo->popupReturn.Get(), layer->gameObject());
  EXPECT_EQ(promo->Header()->GetText(), "_PromoPopup_OrbitPro_Header_Kids");
  // The body is one label. The subheader is set apart by tags for font, material and size,
  // followed by an empty line and the body text.
  EXPECT_EQ(promo->Body()->GetText(), "<font=\"" + GlobalUIController::mainFont() + "\" material=\"" +
                                          GlobalUIController::fontMaterial_Bold() +
                                          "\"><size=50>_PromoPopup_OrbitPro_Subheader_Kids</size></font>\n\n"
                                          "_PromoPopup_OrbitPro_Body_Kids");
  promo->Confirm();
  Frame();
  EXPECT_EQ(account->viewedNews, (std::vector<std::string>{"0004", "0005", "0006"}));
  ASSERT_EQ(Application::OpenedUrls().size(), 1u);
  EXPECT_EQ(Application::OpenedUrls()[0], GlobalUIController::orbitProPageEnglish);
  Application::ClearOpenedUrls();
  // All three ids are recorded, so this call adds no id and opens no page.
  layer->ShowOrbitProPromo();
  EXPECT_TRUE(account->viewedNews.size() == 3u && Application::OpenedUrls().empty());
}

TEST_F(SharedPopupsTest, PromotionTextsOfTheGrownUpAppAndItsPagePerRegion) {
  Build(AppType::GROWNUPAPP);
  layer->ShowOrbitProPromo();
  ASSERT_NE(Promo(), nullptr);
  EXPECT_EQ(Promo()->Header()->GetText(), "_PromoPopup_OrbitPro_Header");
  platform::ui::TextLabel* button = Promo()->confirmButton->GetComponentInChildren<platform::ui::TextLabel>(true);
  EXPECT_EQ(button->GetText(), "_PromoPopup_OrbitPro_CTAButton");
  struct Case {
    const char* region;
    std::string page;
  };
  // The page follows the region and not the language: Austria gets the German page, Switzerland
  // the English one.
  const Case cases[] = {{"DE", GlobalUIController::orbitProPageGerman},
                        {"AT", GlobalUIController::orbitProPageGerman},
                        {"CH", GlobalUIController::orbitProPageEnglish},
                        {"GB", GlobalUIController::orbitProPageEnglish}};
  for (const Case& c : cases) {
    platform::ui::DeviceFacts::SetRegionCode(c.region);
    // Opened addresses pile up across calls, so the list is emptied for the count of one to hold
    // in each case.
    Application::ClearOpenedUrls();
    layer->OrbitProPromoAction();
    ASSERT_EQ(Application::OpenedUrls().size(), 1u) << c.region;
    EXPECT_EQ(Application::OpenedUrls()[0], c.page) << c.region;
  }
}

TEST_F(SharedPopupsTest, RatingPromptGatesAndTemplatesPerEdition) {
  Build(AppType::HARBOR);
  account->rated = true;
  // Refused because the app is already rated; the next call is refused because the recommendation
  // window is open. Neither uses up the one showing per run, since the call after them still goes
  // through.
  GlobalUIController::ShowRateAppPopup();
  account->rated = false;
  recommendation->open = true;
  GlobalUIController::ShowRateAppPopup();
  recommendation->open = false;
  EXPECT_TRUE(rate->created.empty());
  GlobalUIController::ShowRateAppPopup();
  GlobalUIController::ShowRateAppPopup();  // once per run
  EXPECT_EQ(rate->created, std::vector<std::string>{"UI_Resources/RateAppPopup"});
  EXPECT_TRUE(account->viewedRate);
  UseEdition(AppType::GROWNUPAPP);
  // Begins a new run. Without it the once-per-run rule would refuse the prompt for the second
  // edition.
  app::AppStartHook::ResetForTesting();
  account->viewedRate = false;
  GlobalUIController::ShowRateAppPopup();
  EXPECT_EQ(rate->created.back(), "UI_Resources/RateAppPopupAdults");
}

TEST(ReminderCalendar, DueOnTheFirstOfJune) {
  const DateTime R(2024, 6, 1);
  // A default date means that the reminder has not been shown yet.
  const DateTime never;
  struct Case {
    DateTime today;
    DateTime lastView;
    int count;
    Show show;
  };
  // The notice has two windows before the due day: 45 to 39 days ahead (17 to 23 April) and 30 to
  // 24 days ahead (2 to 8 May). A showing on 17 April silences the rest of the first window but
  // not the second. From 1 June on the reminder is overdue, and if it was never shown the count
  // does not hold it back, not even at 5.
  const Case cases[] = {
      {DateTime(2024, 4, 16), never, 0, Show::None},  {DateTime(2024, 4, 17), never, 0, Show::Alert},
      {DateTime(2024, 4, 23), never, 0, Show::Alert}, {DateTime(2024, 4, 24), never, 0, Show::None},
      {DateTime(2024, 4, 20), DateTime(2024, 4, 17), 0, Show::None},
      {DateTime(2024, 5, 1), never, 0, Show::None},   {DateTime(2024, 5, 2), DateTime(2024, 4, 17), 0, Show::Alert},
      {DateTime(2024, 5, 8), never, 0, Show::Alert},  {DateTime(2024, 5, 9), never, 0, Show::None},
      {DateTime(2024, 5, 31), never, 0, Show::None},  {DateTime(2024, 6, 1), DateTime(2024, 5, 2), 0, Show::Overdue},
      {DateTime(2024, 7, 1), never, 5, Show::Overdue},
      // Shown on the due day itself: never again.
      {DateTime(2024, 6, 20), R, 1, Show::None},
      // Shown a day later: again once more than five days have passed, while the count is at most 1.
      {DateTime(2024, 6, 7), DateTime(2024, 6, 2), 1, Show::None},
      {DateTime(2024, 6, 8), DateTime(2024, 6, 2), 1, Show::Overdue},
      {DateTime(2024, 6, 8), DateTime(2024, 6, 2), 2, Show::None},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobalUIController::ReminderDecision(R, c.lastView, c.today, c.count), c.show)
        << c.today.ToString() << " / " << c.lastView.ToString() << " / " << c.count;
}

TEST_F(SharedPopupsTest, ReminderShowsItsIconPopupArmedToTheTargetAndCountsOverdueShowings) {
  Build(AppType::ONDAVIAPP);
  GameObject* target = GameObject::Create("Reminders");
  // Two days after the due date and with no earlier view, so the overdue texts and the second of
  // the two sprites are used.
  SetNow(2024, 6, 3);
  account->reminderDate = DateTime(2024, 6, 1);
  layer->ToothbrushReminderCheck(layer->circle, layer->circle_12r, target, "ReminderClosed");
  app::GenericPopupController* popup = layer->iconCustomPopup.Get();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Header()->GetText(), "_Text_MenuMessage_ToothbrushReminder_Header_Overdue");
  EXPECT_EQ(popup->Body()->GetText(), "_Text_MenuMessage_ToothbrushReminder_Overdue");
  EXPECT_EQ(layer->iconCustomPopup_Icon->SpriteName(), "circle_12r");
  EXPECT_EQ(layer->iconCustomPopup_ConfirmLabel->GetText(), "_Text_MenuMessage_ToothbrushReminder_ContinueButton");
  EXPECT_TRUE(popup->customExit);
  EXPECT_EQ(popup->popupType, app::GenericPopupController::Type::SINGLEACTION);
  EXPECT_EQ(popup->popupReturn.Get(), target);
  EXPECT_EQ(popup->returnFunction, "ReminderClosed");
  // Confirm and exit share one function, so the target hears of the closing whichever way the
  // popup goes.
  EXPECT_EQ(popup->exitFunction, "ReminderClosed");
  EXPECT_EQ(account->overdueCount, 1);
  // The clock stands at noon, but midnight is stored: days are counted between dates, without the
  // time.
  EXPECT_EQ(account->lastReminderView, DateTime(2024, 6, 3).WithKind(platform::ui::DateTimeKind::Local));
  // Not again two days later; a notice is not counted.
  popup->gameObject()->SetActive(false);
  // Two days after the last showing; an overdue reminder returns only when more than five have
  // passed.
  SetNow(2024, 6, 5);
  layer->ToothbrushReminderCheck(layer->circle, layer->circle_12r, target, "ReminderClosed");
  EXPECT_FALSE(popup->gameObject()->ActiveSelf());
  // Called directly, this skips the calendar check. The last argument, false, asks for the notice
  // and not the overdue form.
  layer->ShowToothbrushReminder(layer->circle, layer->circle_12r, target, "ReminderClosed", false);
  EXPECT_EQ(popup->Header()->GetText(), "_Text_MenuMessage_ToothbrushReminder_Header_Alert");
  EXPECT_EQ(account->overdueCount, 1);
}

TEST_F(SharedPopupsTest, RecommendationOpensForAnEditionOrAMiniGameOnly) {
  Build(AppType::VELLORA);
  const std::vector<float> times{1, 2, 3, 4};
  // Text is neither an edition nor a mini-game number, so the call stops before it touches the
  // profile or opens the window.
  GlobalUIController::ShowRecommendation(times, Value(std::string("other")), "Mia", 7);
  EXPECT_TRUE(recommendation->calls.empty());
  EXPECT_FALSE(layer->recommendationWindow->ActiveSelf());
  // For each opening the profile is set before the window is reset. An edition passes on -1 as the
  // mini-game, the number 3 passes on 3.
  GlobalUIController::ShowRecommendation(times, Value::Record(AppType::VELLORA), "Mia", 7);
  GlobalUIController::ShowRecommendation(times, Value(3), "Ben", 9);
  EXPECT_EQ(recommendation->calls,
            (std::vector<std::string>{"target Mia", "reset 4 7 -1", "target Ben", "reset 4 9 3"}));
  EXPECT_TRUE(layer->recommendationWindow->ActiveSelf());
}

TEST_F(SharedPopupsTest, FirstRunPanelOpensItsModeSelectorForTheFirstRun) {
  Build(AppType::GROWNUPAPP);
  GlobalUIController::ShowPulsar_FirstRun();
  GameObject* panel = GlobalUIController::FirstRunPanel.Get();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), layer->gameObject());
  auto* modes = panel->GetComponentInChildren<app::ModeSelectPanelStandIn>(true);
  ASSERT_NE(modes, nullptr);
  // 0 is FIRSTRUN. The selector is set up and shown in the same mode here, unlike in the settings
  // menu.
  EXPECT_EQ(modes->setupMode, 0);
  EXPECT_EQ(modes->shownMode, 0);
}

TEST_F(SharedPopupsTest, TargetDurationReachesBrushGameTimeAndOnlineTheEditionsBackend) {
  struct Case {
    AppType app;
    bool online;
    std::vector<std::string> requests;
  };
  // The two backends get different things: the grown-up app's request carries the 90 seconds, the
  // other one carries the user id and no duration.
  const Case cases[] = {
      {AppType::GROWNUPAPP, true, {"UpdateBrushingTimer(GlobalUIController, AccountUpdateResult, 90)"}},
      {AppType::GROWNUPAPP, false, {}},
      {AppType::ONDAVIAPP, true, {"UpdateTargetDuration(u-7, GlobalUIController, AccountUpdateResult)"}},
      {AppType::ONDAVIAPP, false, {}},
  };
  for (const Case& c : cases) {
    app::AppStartHook::ResetForTesting();  // the edition is read once per start
    Build(c.app);
    // The requests contain the name of the object that gets the result, so it is fixed here to
    // match the expected text.
    layer->gameObject()->SetName("GlobalUIController");
    // Emptied after Build, so that only requests made by the setting itself are compared.
    account->requests.clear();
    account->userId = "u-7";
    std::vector<int> brush;
    app::ShellBrushInput().SetTargetSessionDuration = [&brush](int s) { brush.push_back(s); };
    // Being offline drops the backend request and nothing else: the brush and the game time still
    // receive the 90.
    Application::SetInternetReachability(c.online ? platform::engine::NetworkReachability::ViaLocalAreaNetwork
                                                  : platform::engine::NetworkReachability::NotReachable);
    // Values below 120 s are passed on as they are.
    GlobalUIController::Settings::SetTargetDuration(90);
    EXPECT_EQ(brush, std::vector<int>{90});
    EXPECT_EQ(chronos->calls.back(), "Relativify(90)");
    EXPECT_EQ(account->requests, c.requests) << static_cast<int>(c.app) << " " << c.online;
    // Each case builds its own layer, so the old one is removed and a frame run before the next
    // Build.
    platform::engine::Destroy(boot);
    Frame();
  }
}

TEST_F(SharedPopupsTest, MotorModesRoundTripAndFlightMode) {
  std::vector<std::string> sent;
  // Writes mode and player together, so one comparison shows that a single command went out and to
  // whom.
  app::ShellBrushInput().SetMotorMode = [&sent](Mode m, int player) {
    sent.push_back(Ondavi::EnumName(m) + "@" + std::to_string(player));
  };
  int flights = 0;
  // Adds up the player numbers: one call for player 1 gives 1.
  app::ShellBrushInput().ActivateAirplaneMode = [&flights](int player) { flights += player; };
  using Options = GlobalUIController::Settings::PulsarOptions;
  struct Case {
    Mode in;
    Mode out;
  };
  const Case cases[] = {{Mode::Sensitive, Mode::Sensitive}, {Mode::Power, Mode::Power},
                        {Mode::Massage, Mode::Massage},     {Mode::UltraSensitive, Mode::UltraSensitive},
                        {Mode::None, Mode::Sensitive},      {static_cast<Mode>(99), Mode::Sensitive}};
  // A mode is turned into an option index and back. None and 99 have no option of their own and
  // come back as Sensitive, and that result is what reaches the brush and the account, not the
  // value passed in.
  for (const Case& c : cases) {
    sent.clear();
    Options::SetMode(c.in);
    EXPECT_EQ(Options::ModeOf(Options::OptionIndex(c.in)), c.out);
    EXPECT_EQ(sent, std::vector<std::string>{Ondavi::EnumName(c.out) + "@1"});
    EXPECT_EQ(account->defaultBrushMode, static_cast<int>(c.out));
  }
  // An index below or above the list also falls back to Sensitive, so a bad index still gives a
  // usable mode.
  EXPECT_EQ(Options::ModeOf(-1), Mode::Sensitive);
  EXPECT_EQ(Options::ModeOf(7), Mode::Sensitive);
  GlobalUIController::Settings::SetAirplaneMode();
  EXPECT_EQ(flights, 1);
}

}  // namespace
}  // namespace shelltest
