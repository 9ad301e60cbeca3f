// The boot object's roads on the manual clock: cold starts, splashes, resets, scene steps.

#include "app/shell/boot_scenes.h"
#include "app/shell/game_language.h"
#include "app/shell/region_loader.h"
#include "app/shell/shell_stand_ins.h"
#include "platform/ui/animator.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::AppStartHook;
using app::RegionLoader;
using platform::engine::GameObject;

// Shared fixture: Boot starts one edition and logs scene arrivals, RunUntil moves the manual
// clock, and the helpers below read the result. Tests that loop over editions call TearDown and
// SetUp themselves to get a fresh engine for each pass.
class BootRoadTest : public ShellEnv {
 protected:
  void Boot(AppType app, bool savedEmail = false) {
    // The edition and the stored e-mail go in before scene 0 loads, because the outcome depends on
    // them: with an e-mail the family app keeps its mascot past scene 1, without one it does not.
    UseEdition(app);
    if (savedEmail) PlayerPrefs::SetString(AppStartHook::savedEmailKey(), "kid@example.org");
    app::RegisterAppScenes(*engine);
    // Hooked up before the first load, so that scene 0 is logged as well; the reset tests rely on
    // this when they expect the sequence 0, 1, 0, 1.
    engine->AddSceneLoaded([this](const platform::engine::Scene& s, platform::engine::LoadSceneMode) {
      loads.push_back(s.buildIndex);
      loadTimes.push_back(engine->GameTime());
    });
    engine->LoadScene(0);
  }
  // Frames of 0.1 s until `pred` holds (at most `limit` seconds).
  bool RunUntil(const std::function<bool()>& pred, double limit = 10) {
    // The predicate is tested before each frame, so a condition that already holds costs no game
    // time, and once more after the last frame.
    for (double t = 0; t <= limit; t += 0.1) {
      if (pred()) return true;
      Frame(0.1);
    }
    return pred();
  }
  // True as soon as the index is anywhere in the log. After a reset it still answers for the
  // earlier load, which is why the reset tests count entries instead.
  bool SceneLoaded(int index) { return std::count(loads.begin(), loads.end(), index) > 0; }
  GameObject* Mascot() {
    return RegionLoader::instance ? RegionLoader::instance->splashScreenMascot.Get() : nullptr;
  }
  // The mascot splash was told to leave (it plays its exit, then hides itself).
  bool MascotLeaving() {
    // A mascot that is missing or already hidden counts as gone. Callers that need it still on
    // screen therefore expect false here.
    GameObject* m = Mascot();
    if (!m || !m->ActiveSelf()) return true;
    auto* a = m->GetComponent<platform::ui::Animator>();
    // The trigger counts as well as the state, so the answer is the same whether or not the
    // animator has already acted on it.
    return a && (a->CurrentStateName() == "Exit" || a->IsTriggerSet("Exit"));
  }
  // Looks at root objects only and skips those marked for destruction, so an old root on its way
  // out is not counted beside its replacement.
  int Count(const std::string& name) {
    int n = 0;
    for (GameObject* g : engine->RootObjects())
      if (g->Name() == name && !g->DestroyPending()) ++n;
    return n;
  }

  // Build indices in order of arrival. The list belongs to the fixture object and outlives a
  // TearDown and SetUp pair, so loops must clear it by hand.
  std::vector<int> loads;
  // Entry n is the game time of entry n in loads, provided both lists are cleared together.
  std::vector<double> loadTimes;
};

// Walks each edition through scenes 0, 1 and 2. The family app appears twice because a saved
// e-mail moves the mascot's exit from scene 1 to scene 2; the grown-up app is the one case without
// a wait.
TEST_F(BootRoadTest, ColdStartOfEveryEdition) {
  struct Case {
    AppType app;
    bool savedEmail;
    double wait;        // seconds before scene 1 starts loading
    bool exitAtScene1;  // the mascot splash leaves with scene 1 (else with scene 2)
  } cases[] = {
      {AppType::VELLORA, false, 1.5, false},  {AppType::LANTERN, false, 1.5, false},
      {AppType::HARBOR, false, 1.5, false},   {AppType::MOSAIC, false, 1.5, true},
      {AppType::CAROUSEL, false, 1.5, true},  {AppType::ONDAVIAPP, false, 1.5, true},
      {AppType::ONDAVIAPP, true, 1.5, false}, {AppType::GROWNUPAPP, false, 0, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(AppStartHook::AppTypeName(c.app) + (c.savedEmail ? " with e-mail" : ""));
    // The framework has already run SetUp once and will run TearDown once more at the end, so this
    // pair keeps the calls balanced.
    TearDown();
    SetUp();
    // Left uncleared, the scene 1 entry of the previous case would satisfy the wait further down
    // at once.
    loads.clear();
    loadTimes.clear();
    Boot(c.app, c.savedEmail);
    Frame();
    // The splash logo and its background, set by the start sequence.
    auto* logo = RegionLoader::instance->splashLogo.Get();
    ASSERT_NE(logo, nullptr);
    GameObject* logoParent = logo->gameObject()->Parent();
    // The grown-up app shows its splash on a canvas of its own, in the dark theme colour with the
    // texture overlay; the other editions show the generic logo and the mascot.
    if (c.app == AppType::GROWNUPAPP) {
      EXPECT_EQ(logo->SpriteName(), app::LogoSprites::AdultWhite);
      auto bg = logoParent->GetComponent<platform::ui::Image>()->color;
      auto dark = app::GlobalUIController::ThemeColours::darkBG();
      EXPECT_EQ(bg, platform::ui::Color(dark.r, dark.g, dark.b, dark.a));
      EXPECT_TRUE(logoParent->FindChild("TextureOverlay")->ActiveSelf());
      EXPECT_TRUE(RegionLoader::instance->splashCanvas->gameObject()->ActiveSelf());
    } else {
      EXPECT_EQ(logo->SpriteName(), app::LogoSprites::Generic);
      EXPECT_FALSE(logoParent->FindChild("TextureOverlay")->ActiveSelf());
      EXPECT_TRUE(Mascot()->ActiveSelf());
    }
    EXPECT_EQ(RegionLoader::m_ondaviKids->name, app::LogoSprites::Kids);
    // With a wait of 1.5 the load is due at 1.7 s, give or take 0.11, which is about one 0.1 s
    // frame either way; with a wait of 0 it is due at 0.2 s.
    ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
    // The load completes one frame after it starts.
    EXPECT_NEAR(loadTimes.back(), c.wait + 0.2, 0.11);
    if (c.app != AppType::CAROUSEL) {
      EXPECT_EQ(RegionLoader::screenCanvasSize, (platform::ui::Vector2{1080, 1920}));
    }
    EXPECT_TRUE(AppStartHook::UIKitReady);
    EXPECT_TRUE(AppStartHook::allowReset);
    EXPECT_TRUE(Logged("APP TYPE = " + AppStartHook::AppTypeName(c.app)));
    EXPECT_EQ(Count(app::LoginGateStandInName), 1);
    auto root = app::StandInEditionRoot(c.app);
    EXPECT_EQ(Count(root.name), 1);
    // Theme setup must run once per start; the reset test below expects 2 after one start and one
    // reset.
    EXPECT_EQ(app::GlobalUIController::setupCount, 1);

    Frame();
    // The grown-up splash is gone one frame after scene 1. The mascot needs longer, since it plays
    // its exit first; the wait below allows 2 s for that.
    if (c.app == AppType::GROWNUPAPP) {
      EXPECT_FALSE(RegionLoader::instance->splashCanvas->gameObject()->ActiveSelf());
      EXPECT_FALSE(Mascot()->ActiveSelf());
    } else {
      EXPECT_EQ(MascotLeaving(), c.exitAtScene1);
      // Loaded directly, in place of the log-in gate's message, so that every edition with a
      // mascot can be checked in the same way.
      engine->LoadScene(2);
      Frame();
      EXPECT_TRUE(MascotLeaving());
      EXPECT_TRUE(RunUntil([&] { return !Mascot()->ActiveSelf(); }, 2));
    }
    // Scenes 0 to 2 must not ask for assets to be freed; that begins at scene 3, as a later test
    // shows.
    EXPECT_EQ(RegionLoader::unloadRequests, 0);
  }
}

// The family app's scene-1 host takes the log-in gate's last step ("StartGamesMenu", sent up
// from the gate's canvas) on to scene 2, once per log-in; the splash of a saved log-in leaves
// then. Other editions' scene 1 has no such host.
TEST_F(BootRoadTest, FamilyAppGoesOnToSceneTwoWhenTheGateFinishesLogIn) {
  for (AppType edition : {AppType::ONDAVIAPP, AppType::VELLORA}) {
    SCOPED_TRACE(AppStartHook::AppTypeName(edition));
    TearDown();
    SetUp();
    loads.clear();
    // The saved log-in keeps the family app's mascot up after scene 1, so its leaving below can be
    // put down to the gate's message.
    Boot(edition, /*savedEmail=*/true);
    ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
    Frame();
    GameObject* canvas = GameObject::Find(app::LoginGateStandInName);
    ASSERT_NE(canvas, nullptr);
    EXPECT_FALSE(MascotLeaving());
    // Sent twice on purpose: the host must act on the first message and ignore the second, or
    // scene 2 would appear twice in the log.
    canvas->SendMessageUpwards("StartGamesMenu");
    canvas->SendMessageUpwards("StartGamesMenu");
    Frame();
    Frame();
    const bool family = edition == AppType::ONDAVIAPP;
    EXPECT_EQ(std::count(loads.begin(), loads.end(), 2), family ? 1 : 0);
    EXPECT_EQ(MascotLeaving(), family);
  }
}

// A cold start of this edition has no wait, but after a reset it waits 1.5 s like the others, so
// scene 1 is due about 1.7 s after the reset instead of 0.2 s.
TEST_F(BootRoadTest, GrownUpWaitsAfterAReset) {
  Boot(AppType::GROWNUPAPP);
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  double resetAt = engine->GameTime();
  AppStartHook::Reset();
  // Waits for the log's length, because SceneLoaded(1) is already true from the first start.
  ASSERT_TRUE(RunUntil([&] { return loads.size() == 4; }));  // 0, 1, 0, 1
  EXPECT_EQ(loads, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_NEAR(loadTimes.back() - resetAt, 1.5 + 0.2, 0.11);
  EXPECT_TRUE(Logged("Duplicate still exists?"));
  // Scene 0 runs again during a reset and brings a second boot object; just one may be left
  // afterwards.
  EXPECT_EQ(Count("RegionLoader"), 1);
  EXPECT_EQ(Count("AppSys"), 1);  // the old root removed, the new one built
  // The flag stays up after the reset has finished.
  EXPECT_TRUE(AppStartHook::forceReset);
  EXPECT_TRUE(AppStartHook::UIKitReady);
  EXPECT_EQ(app::GlobalUIController::setupCount, 2);
  // The notification service is added once.
  EXPECT_EQ(
      RegionLoader::instance->gameObject()->GetComponents<app::LocalNotificationControllerStandIn>().size(),
      1u);
}

TEST_F(BootRoadTest, ResetOfEveryEditionReplacesItsRootAndShowsTheSplashAgain) {
  for (int i = 0; i < AppStartHook::AppTypeCount; ++i) {
    auto app = static_cast<AppType>(i);
    SCOPED_TRACE(AppStartHook::AppTypeName(app));
    TearDown();
    SetUp();
    loads.clear();
    Boot(app);
    ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
    // The mascot must be fully hidden before the reset, otherwise finding it active afterwards
    // would prove nothing.
    if (app != AppType::GROWNUPAPP) {
      engine->LoadScene(2);
      ASSERT_TRUE(RunUntil([&] { return !Mascot()->ActiveSelf(); }, 2));
    }
    auto root = app::StandInEditionRoot(app);
    GameObject* oldRoot = GameObject::Find(root.name);
    ASSERT_NE(oldRoot, nullptr);
    // A plain pointer would dangle once the old root is destroyed; this reference turns false
    // instead, which is what the check after the reset reads.
    platform::engine::ObjectRef<GameObject> oldRef(oldRoot);
    // Raised by hand, so that the loop does not depend on what the earlier scene loads left in the
    // flag.
    AppStartHook::allowReset = true;
    AppStartHook::LogoutAndReset();
    Frame();
    // The splash is back, at full opacity, while scene 1 loads again.
    if (app == AppType::GROWNUPAPP) {
      EXPECT_TRUE(RegionLoader::instance->splashCanvas->gameObject()->ActiveSelf());
    } else {
      ASSERT_TRUE(Mascot()->ActiveSelf());
      // Being active is not enough: a mascot still faded from its exit would be active but
      // invisible.
      EXPECT_EQ(Mascot()->GetComponent<platform::ui::CanvasGroup>()->alpha, 1.0f);
    }
    EXPECT_FALSE(oldRef);
    // The second arrival of scene 1 marks the end of the reset; the first one came from the cold
    // start.
    ASSERT_TRUE(RunUntil([&] { return std::count(loads.begin(), loads.end(), 1) == 2; }));
    EXPECT_EQ(Count(root.name), 1);
    EXPECT_EQ(Count("RegionLoader"), 1);
    EXPECT_TRUE(AppStartHook::allowReset);
  }
}

// Writes its object's name into a journal when destroyed.
class DestroyRecorder : public platform::engine::Behaviour {
 public:
  explicit DestroyRecorder(std::vector<std::string>* j) : j_(j) {}

 protected:
  void OnDestroy() override { j_->push_back(Name()); }

 private:
  // Not owned. The vector must outlive the object carrying this component, because OnDestroy
  // writes to it.
  std::vector<std::string>* j_;
};

TEST_F(BootRoadTest, LanternResetRemovesBothGameRootsGameSystemFirst) {
  Boot(AppType::LANTERN);
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  std::vector<std::string> destroyed;
  GameObject* copy = GameObject::Create("GameCopy");
  copy->SetTag("GAMESYS");
  // Kept across scene loads, so that the reset itself has to remove the copy; otherwise the change
  // of scene could do it and hide a missing step.
  platform::engine::DontDestroyOnLoad(copy);
  copy->AddComponent<DestroyRecorder>(&destroyed);
  // This one goes on the root the edition built, found by its tag. Both recorders share one
  // journal, so the order of entries is the order of destruction.
  GameObject::FindWithTag("GAMESYSTEM")->AddComponent<DestroyRecorder>(&destroyed);
  AppStartHook::allowReset = true;
  AppStartHook::LogoutAndReset();
  Frame();
  Frame();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"GAMESYSTEM", "GameCopy"}));
}

TEST_F(BootRoadTest, AssetsFreedOnlyFromSceneThree) {
  Boot(AppType::VELLORA);
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  // An extra scene with an empty builder, to show that the rule covers indices above 3 and not 3
  // alone.
  engine->RegisterScene(4, "Level Scene", [] {});
  std::vector<int> requests;
  // The counter is cumulative: scene 3 raises it to 1 and scene 4 to 2. Going back to 2 or 1 adds
  // nothing, so the scene arriving decides, not the one being left.
  for (int scene : {2, 3, 2, 4, 1}) {
    engine->LoadScene(scene);
    Frame();
    requests.push_back(RegionLoader::unloadRequests);
  }
  EXPECT_EQ(requests, (std::vector<int>{0, 1, 1, 2, 2}));
  // The sound service ran its listener check in the first frame of the last scene.
  EXPECT_TRUE(app::GlobalSoundManager::listenerCheck);
  EXPECT_EQ(app::GlobalSoundManager::lastScene, "Start Scene");
}

TEST_F(BootRoadTest, ListenerCheckClearedAtEverySceneLoad) {
  Boot(AppType::HARBOR);
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  for (int scene : {2, 3}) {
    // Set by hand, so that only the load can clear it. No frame runs before the check, since the
    // sound service sets the flag again in a scene's first frame.
    app::GlobalSoundManager::listenerCheck = true;
    engine->LoadScene(scene);
    EXPECT_FALSE(app::GlobalSoundManager::listenerCheck) << scene;
  }
}

// Three logouts in different states: before scene 1, when it is ignored; afterwards, when it
// clears the stored keys and starts a reset; and during that reset, when it is ignored again.
TEST_F(BootRoadTest, LogoutBeforeSceneOneDoesNothingAndGrownUpLogoutLeavesDark) {
  Boot(AppType::GROWNUPAPP);
  PlayerPrefs::SetString("playerEmail", "grown@example.org");
  AppStartHook::LogoutAndReset();  // scene 1 has not arrived
  EXPECT_TRUE(PlayerPrefs::HasKey("playerEmail"));
  EXPECT_FALSE(AppStartHook::forceReset);
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  // Light is chosen first, so that Dark after the logout is a real change and not a value left
  // from the start.
  app::GlobalUIController::SetAppTheme(app::GlobalUIController::UITheme::Light);
  AppStartHook::LogoutAndReset();
  EXPECT_FALSE(PlayerPrefs::HasKey("playerEmail"));
  EXPECT_FALSE(PlayerPrefs::HasKey(app::GlobalUIController::ThemePrefKey));
  EXPECT_FALSE(PlayerPrefs::HasKey(app::LocalizationLanguage::LanguagePrefKey));
  EXPECT_EQ(app::GlobalUIController::currentTheme, app::GlobalUIController::UITheme::Dark);
  AppStartHook::LogoutAndReset();  // a reset is under way: nothing
  ASSERT_TRUE(RunUntil([&] { return loads.size() == 4; }));
  // The logout removed the stored theme, yet the restarted app must still come up dark.
  EXPECT_EQ(app::GlobalUIController::appTheme(), app::GlobalUIController::UITheme::Dark);
}

TEST_F(BootRoadTest, GamePlayCheckHandsTheTargetTimeOverOnce) {
  Boot(AppType::VELLORA);
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  bool playing = false;
  std::vector<int> handed;
  app::ShellBrushInput().InGameplay = [&] { return playing; };
  app::ShellBrushInput().SetTargetSessionDuration = [&](int s) { handed.push_back(s); };
  RegionLoader::instance->SetOVCoreDuration();
  // Thirty frames without play hand nothing over, and the task must survive them to see play begin
  // later.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_TRUE(handed.empty());  // no time-out: it keeps asking
  playing = true;
  // Thirty frames of play give a single entry: the task stops after handing over the value rather
  // than repeating it each frame.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(handed, std::vector<int>{120});
}

TEST_F(BootRoadTest, RingFlipsAtExactlyZeroAndOne) {
  auto* ring = platform::ui::CreateImage("Ring", nullptr);
  // Fill moves by dt in the current direction and is held between 0 and 1; reaching either end
  // flips the direction. So 0.9 + 0.5 stops at 1 and flips, while 0.5 - 0.1 gives 0.4 and does
  // not. The last row shows that a ring resting at 0 flips even when it was set to clockwise.
  struct Case {
    float fill;
    bool clockwise;
    float dt;
    float after;
    bool clockwiseAfter;
  } cases[] = {{0.5f, true, 0.25f, 0.75f, true}, {0.75f, true, 0.25f, 1.0f, false},
               {0.9f, true, 0.5f, 1.0f, false},  {0.25f, false, 0.25f, 0.0f, true},
               {0.5f, false, 0.1f, 0.4f, false}, {0.0f, true, 0.0f, 0.0f, false}};
  for (auto& c : cases) {
    ring->SetFillAmount(c.fill);
    ring->fillClockwise = c.clockwise;
    RegionLoader::TurnRing(*ring, c.dt);
    EXPECT_FLOAT_EQ(ring->FillAmount(), c.after) << c.fill << " " << c.clockwise;
    EXPECT_EQ(ring->fillClockwise, c.clockwiseAfter) << c.fill << " " << c.clockwise;
  }
}

TEST_F(BootRoadTest, SplashCanvasSizeAndLandscapeRing) {
  platform::engine::Screen::SetSize(1080, 2400);
  Boot(AppType::GROWNUPAPP);
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  EXPECT_FLOAT_EQ(RegionLoader::clampedCanvasWidth(), 1080);
  EXPECT_GT(RegionLoader::screenCanvasSize.y, RegionLoader::screenCanvasSize.x);

  // At 2048 by 1536, a ratio of 1.33, the ring is anchored at the bottom centre; at 1920 by 1080,
  // a ratio of 1.78, it moves to the bottom right corner.
  for (auto [w, h, anchor] : {std::tuple{2048, 1536, platform::ui::Vector2{0.5f, 0}},
                              std::tuple{1920, 1080, platform::ui::Vector2{1, 0}}}) {
    TearDown();
    SetUp();
    // The size is set between SetUp and Boot, because the ring is placed during the start and has
    // to find the screen already wide.
    platform::engine::Screen::SetSize(w, h);
    Boot(AppType::CAROUSEL);
    Frame();
    auto* ring = RegionLoader::instance->splashScreenLoadRing.Get();
    ASSERT_NE(ring, nullptr);
    auto* rt = platform::ui::RectTransform::Of(ring);
    EXPECT_EQ(rt->anchorMin.x, anchor.x);
    EXPECT_EQ(rt->anchorMax.y, anchor.y);
  }
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

class BootTextsTest : public BootRoadTest {
 protected:
  void SetUp() override {
    BootRoadTest::SetUp();
    // Points resource loading at the shipped tables, so these tests read the real texts; it
    // follows the base SetUp so that the base cannot replace it.
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
  }
};

TEST_F(BootTextsTest, FirstStartTakesThePhoneLanguageAndSceneOneLoadsBothTables) {
  // Must precede Boot: with no stored choice, the first start takes the phone's language and saves
  // it, here as index 2 for German.
  Application::SetSystemLanguage(platform::engine::SystemLanguage::German);
  Boot(AppType::ONDAVIAPP);
  // The boot object carries the language choice from the start.
  ASSERT_NE(app::GAMELANGUAGE::instance, nullptr);
  EXPECT_EQ(PlayerPrefs::GetInt("LanguageSetting"), 2);
  // Not loaded yet at this point, which shows that the loading is done by scene 1.
  EXPECT_FALSE(app::OVCommonLocalizationDataFile::IsLoaded());
  ASSERT_TRUE(RunUntil([&] { return SceneLoaded(1); }));
  EXPECT_TRUE(app::OVCommonLocalizationDataFile::IsIndexed());
  EXPECT_TRUE(app::LocalizationDataFile::IsLoaded());
  // The holder sits on the kept edition root and follows the stored choice.
  app::LocalizationLanguage* holder = app::OVCommonLocalizationDataFile::mainLanguage();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->gameObject()->Name(), "AppManager");
  // German cells are empty in the shipped tables: the English texts show.
  EXPECT_EQ(app::OVCommonLocalizationDataFile::GetLocalization("_GenericText_Confirm"), "Confirm");
  // The language stays German even though English text is shown; the fallback works per text and
  // does not change the choice.
  EXPECT_EQ(holder->Language(), app::ELanguage::de);
  EXPECT_EQ(app::LocalizationDataFile::GetLocalization("_LOADING"), "Loading...");
  engine->LoadScene(2);
  EXPECT_EQ(app::OVCommonLocalizationDataFile::GetLocalization("_GenericText_Cancel"), "Cancel");

  // A later start keeps the choice; a reset reloads the shared table and finds the new root's
  // holder; a second boot object's language component stays off.
  Application::SetSystemLanguage(platform::engine::SystemLanguage::French);
  // Remembered to prove that the same component survives the reset and still holds index 2,
  // although the phone now reports French.
  app::GAMELANGUAGE* first = app::GAMELANGUAGE::instance;
  AppStartHook::Reset();
  EXPECT_FALSE(app::OVCommonLocalizationDataFile::IsLoaded());
  ASSERT_TRUE(RunUntil([&] { return std::count(loads.begin(), loads.end(), 1) == 2; }));
  EXPECT_EQ(app::GAMELANGUAGE::instance, first);
  EXPECT_EQ(first->LanguageIndex(), 2);
  EXPECT_TRUE(app::OVCommonLocalizationDataFile::IsIndexed());
  EXPECT_EQ(app::OVCommonLocalizationDataFile::GetLocalization("_GenericText_Of"), "of");
  // The old holder went away with the old root, so this one must have been found anew.
  ASSERT_NE(app::OVCommonLocalizationDataFile::mainLanguage(), nullptr);
  EXPECT_EQ(Count("AppManager"), 1);
}

// Reads the tables without starting the app, so a missing key is reported by edition and name and
// does not first surface as a blank text on some screen.
TEST_F(BootTextsTest, EveryEditionShipsBothTablesWithTheShellsKeys) {
  const char* shared[] = {"_GenericText_Confirm", "_GenericText_Cancel", "_GenericText_Of", "_GenericText_On",
                          "_GenericText_Off", "_ScorePage_RewardsUnlocked", "_ServerResponse_Error_Generic", "_ICR",
                          "_Calendar_Month_Jan", "_Calendar_Month_Sept", "_Calendar_Day_Mon", "_Calendar_Day_Sun",
                          "_ParentsMenu_Year", "_BundlePage_AgeGate_Header", "_ParentsMenu_AgeGate_Desctription",
                          "_ParentsMenu_AgeGate_Subtext", "_PromoPopup_OrbitPro_Header",
                          "_PromoPopup_OrbitPro_CTAButton_Kids", "_Text_MenuMessage_ToothbrushReminder_Overdue",
                          "_Text_MenuMessage_ToothbrushReminder_ContinueButton",
                          "_SettingsPage_Reminder_DateResetConfirmation_Header"};
  const char* edition[] = {"_LOADING", "_GETREADY", "_ONEMIN", "_LevelUp_Level",
                           "_TUTORIAL", "_TUTORIALBNEW21", "_TUTORIALBNEW22", "_DateSelect_Header"};
  for (int i = 0; i < AppStartHook::AppTypeCount; ++i) {
    auto app = static_cast<AppType>(i);
    SCOPED_TRACE(AppStartHook::AppTypeName(app));
    // The statics are cleared before the edition is chosen, so that the tables of the previous
    // pass are not served again for the next one.
    AppStartHook::ResetForTesting();
    app::OVCommonLocalizationDataFile::ResetForTesting();
    app::LocalizationDataFile::ResetForTesting();
    UseEdition(app);
    ASSERT_TRUE(platform::engine::Resources::Exists("editions/" + AppStartHook::AppTypeName(app) +
                                                    "/LocalizationDataFile.csv"));
    auto common = app::OVCommonLocalizationDataFile::Data();
    auto own = app::LocalizationDataFile::Data();
    ASSERT_TRUE(common && own);
    // Separate indexes are built here because Build can list repeated keys; both tables report
    // into one list, which must stay empty.
    app::LocalizationIndex a, b;
    std::vector<std::string> repeated;
    a.Build(common, common->localizations, &repeated);
    b.Build(own, own->localizations, &repeated);
    EXPECT_TRUE(repeated.empty());
    for (const char* key : shared) {
      const app::LocalizationRow* row = a.Find(key);
      ASSERT_NE(row, nullptr) << key;
      // English is what appears when another language's cell is empty, so an empty English cell
      // would leave nothing to show.
      EXPECT_FALSE(row->en.empty()) << key;
    }
    for (const char* key : edition) {
      const app::LocalizationRow* row = b.Find(key);
      ASSERT_NE(row, nullptr) << key;
      EXPECT_FALSE(row->en.empty()) << key;
    }
  }
}

}  // namespace
}  // namespace shelltest
