// The stand-ins behind the seams, and installing real pieces in their place.

#include "app/shell/shell_stand_ins.h"
#include "shell_env.h"

namespace shelltest {
namespace {

// Checks the default pieces behind the seams and what happens when some are replaced. Tests reach
// them through app::Games, app::Screens and app::Account, and many results are read back from
// PlayerPrefs or static hooks, because that is where these pieces leave them. A reference to a
// piece has to be fetched after installing, since an install can put another object in its place.
class SeamsTest : public ShellEnv {};

TEST_F(SeamsTest, ChronosStandInFollowsItsLine) {
  auto& chronos = *app::Games().chronos;
  EXPECT_EQ(chronos.playTime(), 120);  // no account object
  EXPECT_FALSE(PlayerPrefs::HasKey("target_duration"));
  account->hasInstance = true;
  EXPECT_EQ(chronos.playTime(), 120);  // missing preference created with 120
  EXPECT_EQ(PlayerPrefs::GetInt("target_duration"), 120);
  // A stored 90 does not lower the play time of 120, and reading the play time does not overwrite
  // the 90.
  PlayerPrefs::SetInt("target_duration", 90);
  EXPECT_EQ(chronos.playTime(), 120);
  EXPECT_EQ(PlayerPrefs::GetInt("target_duration"), 90);
  // From 180 s follow 180 / 4 = 45 s for each side and a factor of 180 / 120 = 1.5.
  chronos.Relativify(180);
  EXPECT_EQ(chronos.playTime(), 180);
  EXPECT_EQ(chronos.sidesTime(), 45);
  EXPECT_FLOAT_EQ(chronos.relativityMultiplier(), 1.5f);
  chronos.Relativify(90);  // below 120: play time kept, side time and factor follow
  EXPECT_EQ(chronos.playTime(), 180);
  // 90 / 4 is cut to a whole number, 22, while the factor 90 / 120 = 0.75 keeps its fraction.
  EXPECT_EQ(chronos.sidesTime(), 22);
  EXPECT_FLOAT_EQ(chronos.relativityMultiplier(), 0.75f);
  chronos.Reset();
  EXPECT_EQ(chronos.sidesTime(), 0);
  EXPECT_EQ(chronos.playTime(), 180);  // read again from the preference
}

TEST_F(SeamsTest, InstalledPiecesReplaceStandInsAndEmptyInstallRestoresThem) {
  auto fake = std::make_shared<app::FakeChronos>();
  fake->play = 240;
  app::GameSeams seams;
  seams.chronos = fake;
  // Only chronos is set here. Fields left empty are filled with their defaults, so callers can use
  // any seam without testing it for null.
  app::InstallGameSeams(seams);
  EXPECT_EQ(app::Games().chronos->playTime(), 240);
  EXPECT_NE(app::Games().gameSystem, nullptr);
  EXPECT_TRUE(app::Games().createEditionRoot);
  app::InstallGameSeams({});
  EXPECT_EQ(app::Games().chronos->playTime(), 120);

  // Installing null puts back a default account that reports no instance but still answers calls.
  app::InstallAccountSeam(nullptr);
  EXPECT_FALSE(app::Account().HasInstance());
  EXPECT_EQ(app::Account().placeholderOVID(), "123456789");
}

TEST_F(SeamsTest, MenuEmailStandIn) {
  auto& email = *app::Games().menuEmail;
  EXPECT_EQ(email.LoadEmailData(), "");
  PlayerPrefs::SetString("EmailAddress", "p@example.org");
  PlayerPrefs::SetInt("EmailState", 999);
  // The stored address is returned only with the state that SaveEmailData writes. With 999 it is
  // held back, although it is there.
  EXPECT_EQ(email.LoadEmailData(), "");
  email.SaveEmailData("q@example.org");
  EXPECT_EQ(PlayerPrefs::GetInt("EmailState"), 1111);
  EXPECT_EQ(email.LoadEmailData(), "q@example.org");
}

TEST_F(SeamsTest, EditionRootsByTagAndName) {
  struct Case {
    AppType app;
    const char* tag;
    const char* name;
  } cases[] = {
      {AppType::VELLORA, "GAMESYSTEM", "GAMESYSTEM"},  {AppType::LANTERN, "GAMESYSTEM", "GAMESYSTEM"},
      {AppType::HARBOR, "GameManager", "GameManager"}, {AppType::MOSAIC, "Untagged", "MainGameController"},
      {AppType::CAROUSEL, "Untagged", "GameSystem"},   {AppType::ONDAVIAPP, "Untagged", "AppManager"},
      {AppType::GROWNUPAPP, "Untagged", "AppSys"}};
  for (auto& c : cases) {
    // Three editions give their root a tag; the other four keep "Untagged" and can be told apart
    // by name alone.
    auto* root = app::Games().createEditionRoot(c.app);
    EXPECT_EQ(root->Tag(), c.tag);
    EXPECT_EQ(root->Name(), c.name);
  }
}

TEST_F(SeamsTest, ScreenStandIns) {
  auto* host = platform::engine::GameObject::Create("Boot");
  auto& notifications = *app::Screens().localNotifications;
  EXPECT_FALSE(notifications.HasController(*host));
  notifications.AddController(*host);
  EXPECT_TRUE(notifications.HasController(*host));

  auto& mode = *app::Screens().modeSelect;
  auto* panel = mode.Attach(*host);
  // Setup and show get different modes, 1 and 0, so a mix-up of the two recorded values would be
  // noticed.
  mode.Setup(*panel, app::IModeSelectSeam::DisplayMode::SETTINGSMENU);
  mode.ShowModeSelect(*panel, app::IModeSelectSeam::DisplayMode::FIRSTRUN);
  EXPECT_EQ(static_cast<app::ModeSelectPanelStandIn*>(panel)->setupMode, 1);
  EXPECT_EQ(static_cast<app::ModeSelectPanelStandIn*>(panel)->shownMode, 0);

  auto* manual = platform::engine::GameObject::Create("Manual");
  // The logic sits on a child object, so FindManualLogic has to search below the object it is
  // given.
  auto* logic = platform::engine::GameObject::Create("Anim", manual)->AddComponent<app::ManualLogicStandIn>();
  app::AppStartHook::defaultScreenTimeout = 30;
  // Sleep is switched off first, so that the return to the default of 30 can be seen once the
  // animation has ended.
  platform::engine::Screen::SetSleepTimeout(platform::engine::Screen::kNeverSleep);
  auto* found = app::Screens().parentArea->FindManualLogic(*manual);
  ASSERT_EQ(found, logic);
  app::Screens().parentArea->AnimationEnded(*found);
  EXPECT_EQ(PlayerPrefs::GetInt("ViewedOndaviManual"), 1);
  EXPECT_EQ(platform::engine::Screen::SleepTimeout(), 30);
  EXPECT_FALSE(manual->ActiveSelf());

  // The password-reset answer logs out whatever it is.
  engine->RegisterScene(0, "Boot", [] {});
  app::AppStartHook::allowReset = true;
  app::GlobalUIController::isLoading = true;
  app::Screens().settingsMenu->Account_PasswordResetResult(platform::engine::Value(-1));
  EXPECT_FALSE(app::GlobalUIController::isLoading);
  EXPECT_TRUE(app::AppStartHook::forceReset);
}

}  // namespace
}  // namespace shelltest
