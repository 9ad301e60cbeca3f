// The start-up log-in gate on the real device layer in the shared virtual world (manual clock,
// virtual central, the local family and grown-up backends): the first pass with and without a
// saved log-in in each edition group, a second start of the scene, and the device manual.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/account/account_addresses.h"
#include "app/account/account_seams.h"
#include "app/account/ondavi_api_handler.h"
#include "app/account/ov_adult_api_handler.h"
#include "app/account/regist_manager.h"
#include "app/account/start_login.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "app/shell/shell_stand_ins.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_engine_bridge.h"
#include "platform/engine/application.h"
#include "platform/http/http_client.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_factory.h"
#include "sim/world/app_world.h"

namespace accounttest {
namespace {

using app::StartLogin;
using app::UserAccount;
using platform::engine::GameObject;
using platform::engine::PlayerPrefs;
using platform::engine::Value;
using AppType = app::AppStartHook::AppType;

// The scene's host object above the canvas: counts what the gate sends up.
class SceneHost : public platform::engine::Behaviour {
 public:
  // Holds the number of "StartGamesMenu" messages that reached this host. Tests compare it with 0
  // or 1, so it shows both whether the menu was started and whether it was started twice.
  int startGamesMenu = 0;

 protected:
  void Awake() override {
    RegisterMessage("StartGamesMenu", [this](const Value&) { ++startGamesMenu; });
  }
};

// Each test gets its own world, but the app classes under test keep their state in statics, so
// those are cleared on both sides of a test. Call UseEdition first, then save a log-in if the case
// needs one, then StartScene, because the gate acts on edition and stored keys as soon as it is
// added.
class StartLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::AppWorld::Options o;
    o.memoryPrefs = true;
    world = std::make_unique<sim::AppWorld>(o);
    ASSERT_TRUE(world->Started());
    // Has to come before the addresses and the account seam are set below: the reset also clears
    // AccountAddresses and would wipe the local backends' roots.
    ResetStatics();
    Ondavi::OVDebug::ovSettingsProductionBuild = false;
    Ondavi::OVDebug::forceDebug = true;
    // The sink captures this fixture and may be called from another thread than the test's, hence
    // the lock around the list. TearDown puts an empty sink in its place before the members go.
    Ondavi::coredetail::SetEngineConsoleSink([this](Ondavi::coredetail::ConsoleKind, const std::string& line) {
      std::lock_guard g(console_m);
      console.push_back(line);
    });
    app::AccountAddresses::SetFamilyApiRoot(world->family->ApiRoot());
    app::AccountAddresses::SetGrownUpApiRoot(world->grownUp->ApiRoot());
    app::InstallAccountIntoShell();
    // The first test expects this id again in the body of the /device request.
    world->android->SetSecureSetting("android_id", "phone-7");
    platform::engine::Application::SetInternetReachability(
        platform::engine::NetworkReachability::ViaLocalAreaNetwork);
  }
  // The world shuts down first, while the sink still points at a living console list. The sink is
  // dropped next, and the statics are cleared last, when nothing in the world can use them any
  // more.
  void TearDown() override {
    world->Shutdown();
    Ondavi::coredetail::SetEngineConsoleSink({});
    ResetStatics();
    app::InstallAccountSeam(nullptr);
    Ondavi::OVDebug::ResetForTesting();
  }
  // Every static that a test here may have touched is put back. A class that gains static state of
  // its own needs its reset added here, or one test's log-in result leaks into the next.
  static void ResetStatics() {
    app::AppStartHook::ResetForTesting();
    app::GlobalUIController::ResetForTesting();
    app::OVCommonLocalizationDataFile::ResetForTesting();
    app::LocalizationDataFile::ResetForTesting();
    app::InstallGameSeams({});
    app::InstallScreenSeams({});
    app::Chronos::Reset();
    StartLogin::ResetForTesting();
    UserAccount::ResetForTesting();
    app::OndaviAPIHandler::ResetForTesting();
    app::OV_AdultAPIHandler::ResetForTesting();
    app::AccountAddresses::ResetForTesting();
  }
  // The edition is chosen through the product name, as on a phone, not by setting a type. The hook
  // is reset first so that nothing kept from an earlier edition outlives the new name.
  void UseEdition(AppType app) {
    app::AppStartHook::ResetForTesting();
    platform::engine::Application::SetProductName(app::AppStartHook::ProductNameFor(app));
  }
  // Matches a part of a line, so a prefix or suffix added by the logger does not matter.
  // CountLogged is stricter.
  bool Logged(const std::string& text) {
    std::lock_guard g(console_m);
    for (auto& l : console)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Compares whole lines. "INITIALISE OVCORE" is therefore not counted again for "INITIALISE
  // OVCORE COMPLETE", which Logged would accept as a match.
  int CountLogged(const std::string& text) {
    std::lock_guard g(console_m);
    int n = 0;
    for (auto& l : console) n += l == text ? 1 : 0;
    return n;
  }
  // A family account on the local backend, saved on the phone as a finished log-in.
  void SaveFamilyLogin(const std::string& emailKey = "playerEmail") {
    // The account is made on the backend first, because the token and user id saved on the phone
    // must be the ones the backend handed out. The email key is a parameter so that a test can
    // store the address under the legacy spelling only.
    sim::FamilyAccount family;
    family.email = "gate@example.org";
    family.brushes = {{"OVA1", "One", ""}};
    family.profiles = {{"Ivy", {"offline-OVA1"}, 5}};
    token = world->family->AddAccount(family);
    userId = world->family->AccountByToken(token)->userId;
    PlayerPrefs::SetString(emailKey, "gate@example.org");
    PlayerPrefs::SetString("token", token);
    PlayerPrefs::SetString("user_id", userId);
  }
  // Scene 1 as the shell builds it: the kept edition root with the language holder, a host
  // object with the UI canvas and the gate beside it.
  StartLogin* StartScene() {
    // Made once per test: a second StartScene finds the same root, as after a scene change in the
    // app. The account component ends up on this object too, so a test that destroys it must also
    // set languageRoot to null.
    if (!languageRoot) {
      languageRoot = GameObject::Create("EditionRoot");
      languageRoot->AddComponent<app::LocalizationLanguage>();
      platform::engine::DontDestroyOnLoad(languageRoot);
    }
    // Each call makes a new host and moves the pointer to it, so counts read after a second start
    // belong to the newest scene.
    GameObject* hostObject = GameObject::Create("SceneHost");
    host = hostObject->AddComponent<SceneHost>();
    platform::ui::Canvas* canvas = platform::ui::CreateCanvas("Canvas", {1080, 1920});
    // The canvas must hang below the host before the gate is added, since the gate's messages
    // travel upwards and would otherwise miss SceneHost.
    canvas->gameObject()->SetParent(hostObject);
    // Templates come before the gate because adding the component already places objects: one test
    // finds the parents area straight after StartScene, without running a frame.
    StartLogin::RegisterPageTemplates();
    return canvas->gameObject()->AddComponent<StartLogin>();
  }
  // The limit counts seconds of the virtual world, not real ones. A false result means that the
  // condition was not met in that time, so callers wrap it in ASSERT_TRUE.
  bool RunUntil(const std::function<bool()>& pred, double seconds = 10) {
    return world->world.RunUntil(pred, seconds);
  }
  // Neither condition is enough alone: the status is also -1 before a retrieval has begun, and a
  // request may have ended while the retrieval still goes on. Without an account the answer is
  // false, so it can be polled from the first frame.
  bool Idle() {
    return UserAccount::instance && UserAccount::instance->accountDataRetrievalStatus == -1 &&
           platform::http::HttpClient::Default()->InFlight() == 0;
  }
  std::size_t Count(sim::ScriptedHttpServer& server, const char* method, const char* path) {
    return server.Requests(method, path).size();
  }
  int Pages() {
    int n = 0;
    // The argument true takes in inactive objects, so a log-in page that was hidden after a log-in
    // still counts.
    for (GameObject* root : world->world.engine->RootObjects())
      for (auto* c : root->GetComponentsInChildren<app::RegistManager>(true)) n += c ? 1 : 0;
    return n;
  }

  std::unique_ptr<sim::AppWorld> world;
  std::mutex console_m;
  std::vector<std::string> console;
  // Not owned here: the engine holds the object, and the pointer only tells StartScene that the
  // root exists.
  GameObject* languageRoot = nullptr;
  SceneHost* host = nullptr;
  std::string token;
  std::string userId;
};

TEST_F(StartLoginTest, WithoutASavedEmailOnlyThePhoneIsLookedUpAndThePageShown) {
  UseEdition(AppType::ONDAVIAPP);
  StartScene();
  ASSERT_NE(UserAccount::instance, nullptr);
  // Sharing the kept root is what lets the account outlive the scene that made it.
  EXPECT_EQ(UserAccount::instance->gameObject(), languageRoot);
  EXPECT_EQ(Ondavi::OVCore::AppID, "MiniGames");
  EXPECT_NE(Ondavi::OVCore::Instance(), nullptr);
  ASSERT_TRUE(RunUntil([] { return StartLogin::loginComplete; }));
  ASSERT_TRUE(StartLogin::loginPage);
  EXPECT_TRUE(StartLogin::loginPage->ActiveSelf());
  // Only the start of the name is compared, which leaves room for whatever is appended to an
  // instance's name.
  EXPECT_EQ(StartLogin::loginPage->Name().rfind("UserLogin_Kids", 0), 0u);
  EXPECT_EQ(UserAccount::instance->accountDataRetrievalStatus, -1);
  EXPECT_EQ(host->startGamesMenu, 0);
  // The log-in can be complete while the phone look-up is still on its way, so the request list is
  // read only after the client has gone quiet.
  ASSERT_TRUE(RunUntil([&] { return platform::http::HttpClient::Default()->InFlight() == 0; }));
  const auto requests = world->family->Server().Requests();
  // One request in all proves that no account data is asked for when no email is saved.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/device");
  EXPECT_EQ(requests[0].body, R"({"device_id":"phone-7"})");
  EXPECT_TRUE(Logged("USER NOT LOGGED IN YET"));
  EXPECT_TRUE(Logged("INITIALISE OVCORE COMPLETE"));
}

TEST_F(StartLoginTest, WithoutASavedEmailEachGroupShowsItsPage) {
  struct Case {
    AppType edition;
    std::string page;
    bool parentsArea;
  };
  // HARBOR stands for the editions with the children's page and a parents area, GROWNUPAPP for the
  // adults' page without one.
  const std::vector<Case> cases = {{AppType::HARBOR, "UserLogin_Kids", true},
                                   {AppType::GROWNUPAPP, "UserLogin_Adults", false}};
  for (const auto& c : cases) {
    UseEdition(c.edition);
    StartScene();
    const std::string name = app::AppStartHook::AppTypeName(c.edition);
    ASSERT_TRUE(RunUntil([] { return StartLogin::loginComplete; })) << name;
    ASSERT_TRUE(StartLogin::loginPage) << name;
    EXPECT_TRUE(StartLogin::loginPage->ActiveSelf()) << name;
    EXPECT_EQ(StartLogin::loginPage->Name().rfind(c.page, 0), 0u) << name;
    EXPECT_EQ(static_cast<bool>(StartLogin::parentsMenu), c.parentsArea) << name;
    EXPECT_EQ(host->startGamesMenu, 0) << name;
    // The next edition starts from scratch, as after a reset.
    platform::engine::DestroyImmediate(UserAccount::instance->gameObject());
    // The account sat on the language root, so that root has just been destroyed. With the old
    // pointer left in place, StartScene would skip building a new one and go on with a dead
    // object.
    languageRoot = nullptr;
    // Puts loginComplete back to false; otherwise the next round's wait would end at once on the
    // result of this one.
    StartLogin::ResetForTesting();
    app::OVCommonLocalizationDataFile::ResetForTesting();
  }
}

TEST_F(StartLoginTest, ASavedLogInInTheFamilyAppReadsTheAccountAndStartsTheMenuOnce) {
  UseEdition(AppType::ONDAVIAPP);
  SaveFamilyLogin();
  StartScene();
  ASSERT_TRUE(RunUntil([&] { return host->startGamesMenu > 0 && Idle(); }));
  // Half a second more gives a second message time to arrive. Without it the count of 1 below
  // would only show that the first one came.
  world->world.RunFor(0.5);
  EXPECT_EQ(host->startGamesMenu, 1);
  EXPECT_TRUE(StartLogin::loginComplete);
  // The page exists even with a saved log-in; it is just not active.
  EXPECT_FALSE(StartLogin::loginPage->ActiveSelf());
  UserAccount* account = UserAccount::instance;
  EXPECT_EQ(account->accountInfo.named_ondavis.size(), 1u);
  ASSERT_EQ(account->profileInfo.size(), 1u);
  // The brush was saved as "OVA1" and linked to the profile as "offline-OVA1", but the map is
  // keyed by the bare serial in lower case.
  EXPECT_EQ(account->linkedOndavis.at("ova1"), "Ivy");
  EXPECT_TRUE(account->userLoggedin());
  EXPECT_EQ(Ondavi::OVCore::AccountID(), userId);
  EXPECT_EQ(Count(world->family->Server(), "GET", "/api/v1/account/info"), 1u);
  EXPECT_EQ(Count(world->family->Server(), "POST", "/heartbeat"), 1u);
  EXPECT_FALSE(app::GlobalUIController::isLoading);
  EXPECT_TRUE(Logged("USER LOGGED IN"));
}

TEST_F(StartLoginTest, AGameEditionOnlyPlacesTheParentsAreaAndSetsTheAccountId) {
  UseEdition(AppType::VELLORA);
  SaveFamilyLogin();
  StartScene();
  // Checked before any frame runs: the parents area is placed during StartScene itself, not after
  // the log-in.
  ASSERT_TRUE(StartLogin::parentsMenu);
  EXPECT_EQ(StartLogin::parentsMenu->Parent(), StartLogin::UICanvas.Get());
  ASSERT_TRUE(RunUntil([&] { return StartLogin::loginComplete && Idle(); }));
  // With the same saved log-in the family app sends this message once; a game edition completes
  // the log-in without it.
  EXPECT_EQ(host->startGamesMenu, 0);
  EXPECT_EQ(Ondavi::OVCore::AppID, "Vellora");
  EXPECT_EQ(Ondavi::OVCore::AccountID(), userId);
  EXPECT_FALSE(StartLogin::loginPage->ActiveSelf());
}

TEST_F(StartLoginTest, CarouselCountsTheLegacyEmailKey) {
  UseEdition(AppType::CAROUSEL);
  SaveFamilyLogin("PlayerEmail");
  StartScene();
  ASSERT_TRUE(RunUntil([&] { return StartLogin::loginComplete && Idle(); }));
  EXPECT_TRUE(StartLogin::UserLoggedIn());
  EXPECT_FALSE(StartLogin::loginPage->ActiveSelf());
  EXPECT_EQ(Count(world->family->Server(), "GET", "/api/v1/account/info"), 1u);
  // The other editions look only at their own key.
  UseEdition(AppType::LANTERN);
  // CAROUSEL copies the legacy address into this key when the account reads it. It is removed so
  // that only "PlayerEmail" is left, which LANTERN must not accept.
  PlayerPrefs::DeleteKey("playerEmail");
  EXPECT_FALSE(StartLogin::UserLoggedIn());
}

TEST_F(StartLoginTest, TheGrownUpAppWaitsForItsPostLogInAction) {
  UseEdition(AppType::GROWNUPAPP);
  sim::GrownUpUser user;
  user.email = "adult@example.org";
  user.password = "pw-123456";
  const std::string adultToken = world->grownUp->AddUser(user);
  PlayerPrefs::SetString("playerEmail", "adult@example.org");
  PlayerPrefs::SetString("token", adultToken);
  PlayerPrefs::SetString("user_id", world->grownUp->UserByEmail("adult@example.org")->id);
  StartScene();
  ASSERT_NE(UserAccount::apiConnect_OVA, nullptr);
  EXPECT_EQ(Ondavi::OVCore::AppID, "GrownUpApp");
  // Ten frames without an action: nothing finishes.
  ASSERT_TRUE(RunUntil([] { return Ondavi::OVCore::Input && UserAccount::instance->accountDataRetrievalStatus < 0; }));
  for (int i = 0; i < 10; ++i) world->world.RunFor(1.0 / 60);
  EXPECT_FALSE(StartLogin::loginComplete);
  int ran = 0;
  // Set only now, after the gate has been shown to wait. The count must end at 1, so the action is
  // run once and not again on later frames.
  StartLogin::postLoginReady = [&ran] { ++ran; };
  ASSERT_TRUE(RunUntil([] { return StartLogin::loginComplete; }));
  EXPECT_EQ(ran, 1);
  // Then the account refresh on the grown-up backend: the user record becomes the account.
  ASSERT_TRUE(RunUntil([&] { return Count(world->grownUp->Server(), "GET", "/api/v1/user/*") >= 2 && Idle(); }));
  EXPECT_EQ(UserAccount::instance->accountInfo.email, "adult@example.org");
  EXPECT_FALSE(UserAccount::instance->waitingForAccountInfo);
}

TEST_F(StartLoginTest, ASecondStartSkipsTheSetUpAndPlacesANewParentsArea) {
  UseEdition(AppType::MOSAIC);
  StartScene();
  ASSERT_TRUE(RunUntil([] { return StartLogin::loginComplete; }));
  UserAccount* account = UserAccount::instance;
  // A checked reference, not a plain pointer: it turns false if the object is destroyed, which is
  // how the test can tell below that the first area is still there.
  platform::engine::ObjectRef<GameObject> firstArea = StartLogin::parentsMenu;
  // Nothing is reset in between, so this start meets the account, page and core left by the first
  // one, under a new host and canvas.
  StartScene();
  EXPECT_EQ(UserAccount::instance, account);
  EXPECT_TRUE(Logged("SKIP SETUP"));
  EXPECT_NE(StartLogin::parentsMenu.Get(), firstArea.Get());
  EXPECT_TRUE(firstArea);
  // The parents area is made anew for each start, the log-in page is not: two starts leave two
  // areas but one page.
  EXPECT_EQ(Pages(), 1);
  EXPECT_EQ(CountLogged("INITIALISE OVCORE"), 1);
  EXPECT_FALSE(Logged("You should initialise OVCore only once."));
}

TEST_F(StartLoginTest, TheManualIsShownOnceAndItsAbsenceStillStartsTheMenu) {
  UseEdition(AppType::ONDAVIAPP);
  StartScene();
  ASSERT_TRUE(RunUntil([] { return StartLogin::loginComplete; }));
  StartLogin::ShowManual();
  ASSERT_TRUE(StartLogin::mascotManual);
  auto* canvas = StartLogin::mascotManual->GetComponentInParent<platform::ui::Canvas>();
  ASSERT_NE(canvas, nullptr);
  // The manual sits on a canvas with order 2, which draws it above canvases of a lower order.
  EXPECT_EQ(canvas->sortingOrder, 2);
  EXPECT_EQ(host->startGamesMenu, 0);  // the manual's end takes the log-in on

  PlayerPrefs::SetInt("ViewedOndaviManual", 1);
  // Dropping the reference makes the check below meaningful: if ShowManual built another manual,
  // it would be set again. With the viewed flag stored, the menu starts straight away and the
  // count goes from 0 to 1.
  StartLogin::mascotManual.Reset();
  StartLogin::ShowManual();
  EXPECT_FALSE(StartLogin::mascotManual);
  EXPECT_EQ(host->startGamesMenu, 1);
}

}  // namespace
}  // namespace accounttest
