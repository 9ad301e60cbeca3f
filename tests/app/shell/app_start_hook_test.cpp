// Editions, device facts, the seasonal window, the player switch, start-up, reset, log-out.

#include <chrono>

#include "device/core/ov_settings.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::AppStartHook;
using Aspect = AppStartHook::AspectType;

// Checks the application's start, reset and log-out together with the facts around them: edition,
// screen shape, date, languages and store. AppStartHook keeps its state in statics. The edition is
// kept once computed, so a test that needs a second one calls ResetForTesting before UseEdition.
// Initialise sets UIKitReady and does nothing while it is set; Reset clears it, so that the next
// start can run. Log-out deletes the stored preferences and sets forceReset, but needs allowReset
// raised first.
class AppStartHookTest : public ShellEnv {};

// The match is exact in case and spacing: "ondavi" and the name with two spaces both fall through
// to GROWNUPAPP, as does an empty name.
TEST_F(AppStartHookTest, ProductNamesSelectEditionsExactly) {
  struct Case {
    const char* name;
    AppType app;
  } cases[] = {
      {"Vellora", AppType::VELLORA},
      {"Vellora Lantern", AppType::LANTERN},
      {"Vellora Harbor", AppType::HARBOR},
      {"Vellora Mosaic", AppType::MOSAIC},
      {"Vellora Carousel", AppType::CAROUSEL},
      {"Ondavi", AppType::ONDAVIAPP},
      {"Ondavi Kids", AppType::ONDAVIAPP},
      {"ondavi", AppType::GROWNUPAPP},
      {"Ondavi  Kids", AppType::GROWNUPAPP},
      {"vellora", AppType::GROWNUPAPP},
      {"", AppType::GROWNUPAPP},
      {"Ondavi Adults", AppType::GROWNUPAPP},
  };
  for (auto& c : cases) EXPECT_EQ(AppStartHook::AppTypeFromProductName(c.name), c.app) << c.name;
  // Every edition must survive the trip to its product name and to its type name and back. The
  // cast relies on the values running from 0 to AppTypeCount - 1 without gaps.
  for (int i = 0; i < AppStartHook::AppTypeCount; ++i) {
    auto app = static_cast<AppType>(i);
    EXPECT_EQ(AppStartHook::AppTypeFromProductName(AppStartHook::ProductNameFor(app)), app);
    EXPECT_EQ(AppStartHook::ParseAppTypeName(AppStartHook::AppTypeName(app)), app);
  }
  EXPECT_FALSE(AppStartHook::ParseAppTypeName("vellora"));
}

TEST_F(AppStartHookTest, EditionIsComputedOnceAndKept) {
  Application::SetProductName("Vellora Mosaic");
  EXPECT_EQ(AppStartHook::currentApp(), AppType::MOSAIC);
  Application::SetProductName("Ondavi");
  EXPECT_EQ(AppStartHook::currentApp(), AppType::MOSAIC);
  EXPECT_EQ(AppStartHook::savedEmailKey(), "PlayerEmail");
}

// The class follows the short side over the long one: 1080/1920 is 0.5625, 1536/2048 is 0.75 and
// 1080/2400 is 0.45. Carousel runs sideways, so it is given the same screens with width and height
// swapped and must get the same class.
TEST_F(AppStartHookTest, AspectClassesInPortraitAndTurnedInCarousel) {
  struct Case {
    int w, h;
    Aspect aspect;
  } cases[] = {{1080, 1920, Aspect::WIDE}, {1536, 2048, Aspect::BOOK}, {1080, 2400, Aspect::SUPERWIDE}};
  for (auto& c : cases) {
    AppStartHook::ResetForTesting();
    UseEdition(AppType::VELLORA);
    platform::engine::Screen::SetSize(c.w, c.h);
    EXPECT_EQ(AppStartHook::deviceAspect(), c.aspect) << c.w << "x" << c.h;
    AppStartHook::ResetForTesting();
    UseEdition(AppType::CAROUSEL);
    platform::engine::Screen::SetSize(c.h, c.w);
    EXPECT_EQ(AppStartHook::deviceAspect(), c.aspect) << "turned " << c.h << "x" << c.w;
  }
  EXPECT_TRUE(Logged("SCREEN REZ = 2400 : 1080\naspect = : 0.45"));
}

// The window runs from 1 November to 7 January, both included, and so crosses the year's end; the
// rows test the days on either side of each edge.
TEST_F(AppStartHookTest, SeasonalWindowByLocalDate) {
  using namespace std::chrono;
  struct Case {
    int y;
    unsigned m, d;
    bool open;
  } cases[] = {{2026, 10, 31, false}, {2026, 11, 1, true}, {2026, 12, 31, true},
               {2027, 1, 7, true},    {2027, 1, 8, false}, {2027, 6, 15, false}};
  for (auto& c : cases) {
    auto noon = sys_days(year_month_day(year(c.y), month(c.m), std::chrono::day(c.d)));
    // Noon UTC falls on the same calendar date in zones less than twelve hours away, so such a
    // zone on the test machine can't move a row across an edge.
    clock->SetUtc(
        platform::Clock::UtcTimePoint(duration_cast<platform::Clock::Duration>(noon.time_since_epoch())) +
        hours(12));
    EXPECT_EQ(AppStartHook::IsChristmasAvailable(), c.open) << c.y << "-" << c.m << "-" << c.d;
  }
}

// The switch stores the opposite of IsChristmasActive, not of the stored number. In June the
// season is inactive whatever is stored, so 1 is written twice; on 24 December that 1 counts, and
// the next switch writes 0.
TEST_F(AppStartHookTest, SeasonalSwitchStoresTheOppositeAndOnlyCountsInsideTheWindow) {
  using namespace std::chrono;
  auto at = [&](int y, unsigned m, unsigned d) {
    auto day = sys_days(year_month_day(year(y), month(m), std::chrono::day(d)));
    clock->SetUtc(
        platform::Clock::UtcTimePoint(duration_cast<platform::Clock::Duration>(day.time_since_epoch())) +
        hours(12));
  };
  at(2026, 6, 1);
  AppStartHook::ToggleChristmasState();
  EXPECT_EQ(PlayerPrefs::GetInt(AppStartHook::ChristmasKey), 1);
  EXPECT_FALSE(AppStartHook::IsChristmasActive());
  AppStartHook::ToggleChristmasState();  // outside the window: always 1
  EXPECT_EQ(PlayerPrefs::GetInt(AppStartHook::ChristmasKey), 1);
  at(2026, 12, 24);
  EXPECT_TRUE(AppStartHook::IsChristmasActive());
  AppStartHook::ToggleChristmasState();
  EXPECT_EQ(PlayerPrefs::GetInt(AppStartHook::ChristmasKey), 0);
  EXPECT_FALSE(AppStartHook::IsChristmasActive());
}

TEST_F(AppStartHookTest, LanguagesPerEdition) {
  std::vector<int> big = {0, 1, 2, 4, 5, 7, 8, 9, 10, 11, 12};
  struct Case {
    AppType app;
    std::vector<int> ids;
  } cases[] = {{AppType::VELLORA, big},
               {AppType::MOSAIC, big},
               {AppType::ONDAVIAPP, big},
               {AppType::LANTERN, {0, 1, 2, 7, 8, 9}},
               {AppType::HARBOR, {0, 1, 2, 7, 8, 9}},
               {AppType::CAROUSEL, {0, 1, 2, 4, 7, 8, 9}},
               {AppType::GROWNUPAPP, {0, 1, 2, 4, 9, 11, 12}}};
  for (auto& c : cases) {
    AppStartHook::ResetForTesting();
    UseEdition(c.app);
    EXPECT_EQ(AppStartHook::appLanguages(), c.ids) << AppStartHook::AppTypeName(c.app);
  }
  EXPECT_EQ(AppStartHook::GetLanguageNameString(7), "Japanese");
  EXPECT_EQ(AppStartHook::GetLanguageNameString(12), "Hungarian");
  EXPECT_EQ(AppStartHook::GetLanguageNameString(0), "English");
  // An id past either end of the range falls back to English rather than failing.
  EXPECT_EQ(AppStartHook::GetLanguageNameString(13), "English");
  EXPECT_EQ(AppStartHook::GetLanguageNameString(-3), "English");
}

TEST_F(AppStartHookTest, KindleStoreLinkAndAges) {
  // Entry 1 of the store tables is Lantern's. The link is the market one until the device model
  // reads as a Kindle, then the Amazon one.
  UseEdition(AppType::LANTERN);
  AppStartHook::Store().packageIds[1] = "org.example.lantern";
  AppStartHook::Store().amazonLinks[1] = "amzn://apps/android?p=org.example.lantern";
  EXPECT_EQ(AppStartHook::storeLink(), "market://details?id=org.example.lantern");
  // Case matters: these capitalised and all-capital forms are recognised, the lower-case words in
  // the later model are not.
  for (const char* model : {"Amazon KFTRWI", "KINDLE Fire", "Kindle", "AMAZON"}) {
    platform::engine::SystemInfo::SetDeviceModel(model);
    EXPECT_TRUE(AppStartHook::isKindle()) << model;
  }
  EXPECT_EQ(AppStartHook::storeLink(), "amzn://apps/android?p=org.example.lantern");
  platform::engine::SystemInfo::SetDeviceModel("kindle-ish amazonia");
  EXPECT_FALSE(AppStartHook::isKindle());
  EXPECT_EQ(AppStartHook::GetGameAge(AppType::VELLORA), 6);
  EXPECT_EQ(AppStartHook::GetGameAge(AppType::CAROUSEL), 6);
  EXPECT_EQ(AppStartHook::GetGameAge(AppType::HARBOR), 3);
  std::vector<int> ages;
  // Ids 0, 2, 4 and 6 give age 6; the others from -1 to 7 give 3.
  for (int id = -1; id <= 7; ++id) ages.push_back(AppStartHook::GetMinigameAge(id));
  EXPECT_EQ(ages, (std::vector<int>{3, 6, 3, 6, 3, 6, 3, 6, 3}));
}

TEST_F(AppStartHookTest, SinglePlayerSwitchDisconnectsPlayerTwoOnlyFromTwoPlayerMode) {
  Ondavi::ConnectionState p2 = Ondavi::ConnectionState::Ready;
  std::vector<int> toggled;
  // p2 is captured by reference, so the assignments further down change what the switch sees.
  app::ShellBrushInput().GetConnectionState = [&](int player) {
    return player == 2 ? p2 : Ondavi::ConnectionState::Ready;
  };
  app::ShellBrushInput().ToggleOndavi = [&](int player) { toggled.push_back(player); };

  AppStartHook::SetIsSinglePlayer(true);  // already single: nothing
  EXPECT_TRUE(toggled.empty());
  AppStartHook::SetIsSinglePlayer(false);
  EXPECT_TRUE(toggled.empty());
  // The flag is off now: whatever the new value, a Ready or Bootloader player 2 is dropped.
  AppStartHook::SetIsSinglePlayer(false);
  EXPECT_EQ(toggled, std::vector<int>{2});
  // A player 2 that is merely Connected is left alone, although the flag was off.
  p2 = Ondavi::ConnectionState::Connected;
  AppStartHook::SetIsSinglePlayer(true);
  EXPECT_EQ(toggled, std::vector<int>{2});
  EXPECT_TRUE(AppStartHook::isSinglePlayer());
  // The flag has to be off before the Bootloader call. This call starts from single-player mode,
  // so it toggles nothing itself.
  AppStartHook::SetIsSinglePlayer(false);
  p2 = Ondavi::ConnectionState::Bootloader;
  AppStartHook::SetIsSinglePlayer(true);
  EXPECT_EQ(toggled, (std::vector<int>{2, 2}));
}

TEST_F(AppStartHookTest, InitialiseRunsOncePerStartAndReadsTheSessionTime) {
  UseEdition(AppType::HARBOR);
  Application::SetVersion("4.2.0");
  platform::engine::Screen::SetSleepTimeout(45);
  AppStartHook::allowReset = true;
  AppStartHook::Initialise();
  EXPECT_TRUE(AppStartHook::UIKitReady);
  EXPECT_FALSE(AppStartHook::allowReset);
  EXPECT_EQ(AppStartHook::appVersion, "4.2.0");
  EXPECT_EQ(AppStartHook::defaultScreenTimeout, 45);
  EXPECT_TRUE(Logged("FindingMainLanugageInstance"));  // the shared table was asked for
  EXPECT_TRUE(AppStartHook::isFirstLaunch());
  EXPECT_TRUE(Logged("[[[[[[[[[ APP STARTED ]]]]]]]]"));
  EXPECT_TRUE(Logged("Is this the first app launch? True"));
  EXPECT_TRUE(Logged("Screen Type = WIDE"));
  EXPECT_EQ(app::ConsoleCapture::SubscriberCount(), 1);

  Application::SetVersion("9.9.9");
  AppStartHook::Initialise();  // guarded
  EXPECT_EQ(AppStartHook::appVersion, "4.2.0");

  // The engine adds the running time at every pause; the next start is not the first.
  Frame(5.0);
  engine->SetPause(true);
  EXPECT_NE(PlayerPrefs::GetString(Application::SessionTimePrefKey), "");
  // An empty or zero session time counts as a first launch. UIKitReady has to be lowered before
  // each call, or Initialise would return early and leave the old answer.
  for (const char* stored : {"", "0"}) {
    AppStartHook::UIKitReady = false;
    PlayerPrefs::SetString(Application::SessionTimePrefKey, stored);
    AppStartHook::Initialise();
    EXPECT_TRUE(AppStartHook::isFirstLaunch()) << '"' << stored << '"';
  }
  AppStartHook::UIKitReady = false;
  PlayerPrefs::SetString(Application::SessionTimePrefKey, "5000");
  AppStartHook::Initialise();
  EXPECT_FALSE(AppStartHook::isFirstLaunch());
  EXPECT_TRUE(Logged("elapsedtime Check = 5000"));
}

TEST_F(AppStartHookTest, ProductionBuildCapturesNothing) {
  Ondavi::OVDebug::ResetForTesting();  // no copy of the switch taken yet
  Ondavi::OVSettings::IsProductionBuild = true;
  AppStartHook::Initialise();
  EXPECT_FALSE(AppStartHook::allowLogRecord);
  EXPECT_EQ(app::ConsoleCapture::SubscriberCount(), 0);
  EXPECT_FALSE(Logged("APP STARTED"));
}

TEST_F(AppStartHookTest, DevelopmentBuildCapturesBeforeAnyConsoleLine) {
  Ondavi::OVDebug::ResetForTesting();  // no copy of the switch taken yet
  Ondavi::OVSettings::IsProductionBuild = false;
  AppStartHook::Initialise();
  // The switch is static, so it is set to true again once Initialise has run.
  Ondavi::OVSettings::IsProductionBuild = true;
  EXPECT_TRUE(AppStartHook::allowLogRecord);
  // Finding the start line in logOutput shows that the capture was subscribed before that line was
  // written.
  EXPECT_NE(AppStartHook::logOutput.find("[[[[[[[[[ APP STARTED ]]]]]]]]"), std::string::npos);
}

TEST_F(AppStartHookTest, ConsoleCaptureAppendsTextAndStackWhileAllowed) {
  AppStartHook::RecordDebugLogs("before", "s0", app::ConsoleMessageType::Log);
  EXPECT_EQ(AppStartHook::logOutput, "");
  AppStartHook::Initialise();
  // Drops what the start itself logged. From here a message adds its text, a newline, its stack
  // and another newline, so the empty stack of "oops" leaves a blank line.
  AppStartHook::logOutput.clear();
  platform::engine::ConsoleMessages::Raise("hello", "at A.B()", app::ConsoleMessageType::Warning);
  platform::engine::ConsoleMessages::Raise("oops", "", app::ConsoleMessageType::Error);
  EXPECT_EQ(AppStartHook::logOutput, "hello\nat A.B()\noops\n\n");
}

TEST_F(AppStartHookTest, ResetInItsOrder) {
  auto chronos = std::make_shared<app::FakeChronos>();
  app::GameSeams seams;
  seams.chronos = chronos;
  app::InstallGameSeams(seams);
  account->hasInstance = true;
  int bootLoads = 0;
  engine->RegisterScene(0, "Boot", [&] { ++bootLoads; });
  AppStartHook::allowReset = true;
  AppStartHook::UIKitReady = true;
  // Gives the shared table an instance, so that IsLoaded being false afterwards is the work of the
  // reset.
  app::OVCommonLocalizationDataFile::m_instance = std::make_shared<app::OVCommonLocalizationDataFile>();
  AppStartHook::Reset();
  EXPECT_FALSE(AppStartHook::allowReset);
  EXPECT_FALSE(app::OVCommonLocalizationDataFile::IsLoaded());
  EXPECT_EQ(chronos->calls, std::vector<std::string>{"Reset"});
  EXPECT_FALSE(AppStartHook::UIKitReady);
  EXPECT_TRUE(AppStartHook::forceReset);
  EXPECT_EQ(account->destroyed, 1);
  EXPECT_EQ(app::GlobalUIController::alertHiddenCount, 1);
  EXPECT_EQ(bootLoads, 1);
  AppStartHook::Reset();
  EXPECT_EQ(account->destroyed, 1);  // no account object the second time
}

TEST_F(AppStartHookTest, LogoutBeforeSceneOneDoesNothing) {
  engine->RegisterScene(0, "Boot", [] {});
  PlayerPrefs::SetString("playerEmail", "a@b.c");
  // allowReset is not raised here, so log-out returns without deleting the address or setting
  // forceReset.
  AppStartHook::LogoutAndReset();
  EXPECT_TRUE(PlayerPrefs::HasKey("playerEmail"));
  EXPECT_FALSE(AppStartHook::forceReset);
}

TEST_F(AppStartHookTest, LogoutDeletesEveryPreference) {
  engine->RegisterScene(0, "Boot", [] {});
  for (AppType app : {AppType::MOSAIC, AppType::LANTERN}) {
    AppStartHook::ResetForTesting();
    UseEdition(app);
    PlayerPrefs::SetString("PlayerEmail", "a@b.c");
    PlayerPrefs::SetString("playerEmail", "a@b.c");
    // A preference unrelated to the account shows that log-out clears more than the two spellings
    // of the email key.
    PlayerPrefs::SetInt("SoundOn", 1);
    AppStartHook::allowReset = true;
    AppStartHook::LogoutAndReset();
    EXPECT_FALSE(PlayerPrefs::HasKey("PlayerEmail"));
    EXPECT_FALSE(PlayerPrefs::HasKey("playerEmail"));
    EXPECT_FALSE(PlayerPrefs::HasKey("SoundOn"));
    EXPECT_TRUE(AppStartHook::forceReset);
  }
}

TEST_F(AppStartHookTest, GrownUpLogoutKeepsDarkAndDebugInMemoryOnly) {
  UseEdition(AppType::GROWNUPAPP);
  engine->RegisterScene(0, "Boot", [] {});
  // Kept across the reset's scene load, as the real holder on the boot object is.
  auto* holder_object = platform::engine::GameObject::Create("Lang");
  platform::engine::DontDestroyOnLoad(holder_object);
  auto* holder = holder_object->AddComponent<app::LocalizationLanguage>();
  // Starts from Light so that Dark afterwards is a visible change. The theme and language set by
  // log-out reach the live state but must not be written back, so both keys stay absent.
  app::GlobalUIController::SetAppTheme(app::GlobalUIController::UITheme::Light);
  AppStartHook::allowReset = true;
  AppStartHook::LogoutAndReset();
  EXPECT_FALSE(PlayerPrefs::HasKey(app::GlobalUIController::ThemePrefKey));
  EXPECT_FALSE(PlayerPrefs::HasKey(app::LocalizationLanguage::LanguagePrefKey));
  EXPECT_EQ(app::GlobalUIController::currentTheme, app::GlobalUIController::UITheme::Dark);
  EXPECT_EQ(holder->Language(), app::LocalizationLanguage::ELanguage::debug);
}

// In portrait the width is held to 9/16 of the height: 1200 x 1920 allows 1920 x 0.5625 = 1080 and
// 800 x 1000 allows 562.5, while 1080 x 2400 is under its limit of 1350 and stays. The canvas that
// is wider than tall, 1920 x 1080, keeps its width.
TEST_F(AppStartHookTest, ClampedCanvasWidth) {
  struct Case {
    float w, h, width;
  } cases[] = {
      {1080, 2400, 1080}, {1200, 1920, 1080}, {1920, 1080, 1920}, {1080, 1920, 1080}, {800, 1000, 562.5f}};
  for (auto& c : cases) {
    app::RegionLoader::screenCanvasSize = {c.w, c.h};
    EXPECT_FLOAT_EQ(AppStartHook::clampedCanvasWidth(), c.width) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace shelltest
