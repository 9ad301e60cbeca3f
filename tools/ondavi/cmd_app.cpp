// ondavi app: the app itself in one of its editions, on a virtual brush and the local
// backends, drawn headless (or in a window when one is asked for and a display exists).
//
// Each edition keeps its own folder below the data folder (its preferences store and the
// device layer's local store), so the same data folder a second time is a returning user.
// With a window the data folder is the user's own; headless (the scripted run) a fresh
// temporary one, whose pictures go into its "screens" folder. The run ends with a summary.

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <functional>
#include <utility>
#include <vector>

#include "app/account/account_addresses.h"
#include "app/account/server_data_loader.h"
#include "app/account/regist_manager.h"
#include "app/account/start_login.h"
#include "app/games/game_data.h"
#include "app/games/game_system.h"
#include "app/games/score_page.h"
#include "app/shell/debug_menu.h"
#include "app/shell/global_ui_controller.h"
#include "app/games/games_shell_seam.h"
#include "app/games/shell_bridge.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_ui_controller.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/settings_menu.h"
#include "app/shell/ui_time_scroller.h"
#include "app/shell/morvent_date.h"
#include "app/screens/parent_menu_control.h"
#include "app/screens/upgrade_popup.h"
#include "app/shell/calendar_display.h"
#include "app/shell/date_selector_popup.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/game_language.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/localization.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_settings.h"
#include "device/core/ov_version.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_service_device_info.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_input.h"
#include "device/sensing/ov_statistics.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/render/app_host.h"
#include "platform/ui/transform.h"
#include "platform/render/renderer.h"
#include "platform/ui/date_time.h"
#include "platform/ui/input.h"
#include "platform/ui/notifications.h"
#include "sim/brush/bootloader_common.h"
#include "sim/app/app_boot.h"
#include "sim/brush/brush_model.h"
#include "sim/world/app_world.h"
#include "tools/ondavi/app_script.h"
#include "tools/ondavi/app_summary.h"
#include "tools/ondavi/app_tour.h"
#include "tools/ondavi/brush_setup.h"
#include "tools/ondavi/commands.h"
#include "tools/ondavi/road_common.h"
#include "tools/ondavi/tool_common.h"
#include "tools/ondavi/virtual_world.h"

namespace ondavi_tool {

namespace {

struct AppOptions {
  std::string edition;
  std::string screenshotDir;
  std::string script;
  std::string brushScript;
  std::string dataDir;
  std::string email;
  std::string model;  // empty: the edition's brush (DefaultModelFor)
  std::string phoneLanguage;
  std::string familyBackend;
  std::string grownUpBackend;
  std::string knownAccount;  // EMAIL:PASSWORD, known to both local backends from the start
  std::string date;  // YYYY-MM-DD: the day the clock starts on (09:00 local time)
  double seconds = 0;
  int width = 1080, height = 1920;
  bool verbose = false;
  bool headless = false;
  bool firmwareUpdate = false;
  bool brushing = false;
  bool json = false;
  bool tour = false;
  bool developmentBuild = false;
};

// The brush the virtual family uses unless --model names one: the game editions are the
// children's games, played with the children's electric brush (an adult brush runs its
// pressure detector in Power mode only, and its model tuning puts it in Sensitive mode); the
// family and grown-up apps keep the adult brush.
std::string DefaultModelFor(app::AppStartHook::AppType edition) {
  return app::IsGameSystemEdition(edition) ? "Pulsar" : "Orbit";
}

// The default brushing of the virtual brush in every game: the four sides in turn at good
// speed, a few seconds of pressing too hard at the end of the first side, over and over.
sim::BrushingScript DefaultGameBrushing() {
  sim::BrushingScript script = DefaultSession(120);
  script.loop = true;
  return script;
}

// The scene object above the log-in gate's canvas: logs the family app's menu start.
class GateHostLog : public platform::engine::Behaviour {
 public:
  std::function<double()> elapsed;

 protected:
  void Awake() override {
    RegisterMessage(app::StartLogin::StartGamesMenuMessage, [this](const platform::engine::Value&) {
      std::printf("  %6.2f s  StartGamesMenu received\n", elapsed ? elapsed() : 0.0);
    });
  }
};

// Seconds after a scene arrives before its picture is taken (the splash exit runs 0.5 s).
constexpr double kSettle = 0.6;

std::string FileName(int index, const std::string& name) {
  std::string safe;
  for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  char prefix[8];
  std::snprintf(prefix, sizeof prefix, "%02d_", index);
  return prefix + safe + ".png";
}

// Plays the menu object of the scene that carries the connection screen (the game menu, or
// the family and grown-up apps' host object, neither of which exists yet): logs the two
// messages the screen sends it.
class MenuHostLog : public platform::engine::Behaviour {
 public:
  std::function<double()> elapsed;

 protected:
  void Awake() override {
    for (const char* method : {"LaunchGame", "RefreshMenu"})
      RegisterMessage(method, [this, method](const platform::engine::Value&) {
        std::printf("  %6.2f s  menu: %s\n", elapsed ? elapsed() : 0.0, method);
      });
  }
};

class AppRun {
 public:
  explicit AppRun(const AppOptions& o) : o_(o) {}

  // With --json the progress lines go to stderr and stdout carries the summary alone.
  int Run() {
    if (o_.json) {
      std::fflush(stdout);
      jsonOut_ = fdopen(dup(STDOUT_FILENO), "w");
      if (!jsonOut_) throw ToolError("cannot write the summary");
      dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    int code = 1;
    try {
      code = RunApp();
    } catch (...) {
      EndJson();
      throw;
    }
    EndJson();
    return code;
  }

 private:
  void EndJson() {
    if (!jsonOut_) return;
    std::fflush(stdout);
    dup2(fileno(jsonOut_), STDOUT_FILENO);
    std::fclose(jsonOut_);
    jsonOut_ = nullptr;
  }

  int RunApp() {
    // A development build: console capture, the debug menu and the log console are there.
    if (o_.developmentBuild) Ondavi::OVSettings::IsProductionBuild = false;
    RouteDeviceConsole(o_.verbose);
    auto edition = app::AppStartHook::ParseAppTypeName(o_.edition);
    if (!edition) throw ToolError("unknown edition '" + o_.edition + "' (one of " + EditionNames() + ")");
    std::vector<AppScriptStep> steps;
    if (!o_.script.empty()) steps = LoadAppScript(o_.script);
    const sim::BrushingScript brushing = o_.brushScript.empty() ? DefaultGameBrushing() : LoadScript(o_.brushScript);
    const Ondavi::DeviceModel model = ParseModelName(o_.model.empty() ? DefaultModelFor(*edition) : o_.model);
    brushModel_ = model;
    std::optional<platform::ui::DateTime> startDay;
    if (!o_.date.empty()) {
      startDay = ParseDay(o_.date);
      if (!startDay) throw ToolError("--date takes a day as YYYY-MM-DD, not '" + o_.date + "'");
    }

    platform::engine::Application::SetProductName(app::AppStartHook::ProductNameFor(*edition));
    platform::engine::Screen::SetSize(o_.width, o_.height);
    if (!o_.phoneLanguage.empty()) {
      auto language = ParsePhoneLanguage(o_.phoneLanguage);
      if (!language) throw ToolError("unknown phone language '" + o_.phoneLanguage + "'");
      platform::engine::Application::SetSystemLanguage(*language);
    }
    // The window (when asked for and a display exists) also registers the sprite pictures
    // under resources/sprites; headless, frames are drawn only for pictures.
    platform::render::HostOptions host;
    host.mode = o_.headless ? platform::render::HostMode::Headless : platform::render::HostMode::Auto;
    host.title = "Ondavi - " + o_.edition;
    host_ = std::make_unique<platform::render::AppHost>(host);
    const bool windowed = host_->Windowed();
    // A window keeps the family's profiles and scores in the user's own data folder between
    // runs; the scripted run starts afresh in a temporary one unless told otherwise.
    const bool tour = o_.tour || !windowed;
    // The scripted tour: asked for, or the default of a headless run that brings neither a
    // script nor a length of its own.
    touring_ = o_.tour || (!windowed && steps.empty() && o_.seconds <= 0);
    if (touring_ && !steps.empty()) throw ToolError("--tour plays its own script; leave out --script");
    const std::string dataRoot = PrepareDataFolder(o_.dataDir.empty() && windowed ? UserDataFolder() : o_.dataDir);
    if (o_.screenshotDir.empty() && tour) {
      o_.screenshotDir = (std::filesystem::path(dataRoot) / "screens").string();
      // The pictures of an earlier run in the same folder make way for this run's.
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(o_.screenshotDir, ec))
        if (e.path().extension() == ".png") std::filesystem::remove(e.path(), ec);
    }
    // The shared world of the app: in a window the clock runs at real time, headless as fast
    // as the machine goes. It installs the device layer and starts the local backends.
    sim::AppWorld::Options worldOptions;
    worldOptions.speed = windowed ? 1.0 : 0.0;
    worldOptions.dataDir = dataRoot;
    worldOptions.appFolder = app::AppStartHook::AppTypeName(*edition);
    appWorld_ = std::make_unique<sim::AppWorld>(worldOptions);
    if (appWorld_->dataDir.empty()) throw ToolError("cannot make the edition's folder in '" + dataRoot + "'");
    if (!appWorld_->Started()) throw ToolError("the local backends did not start");
    dataDir_ = appWorld_->dataDir;
    world_ = &appWorld_->world;
    summary_.edition = o_.edition;
    summary_.product = platform::engine::Application::ProductName();
    summary_.mode = touring_ ? "tour" : windowed ? "window" : "script";
    summary_.dataFolder = dataDir_;
    summary_.returningUser = appWorld_->Returning();
    // The local family backend starts empty on every run: a returning family's saved log-in
    // is an account on it again (same e-mail, user id and token). The grown-up app's saved
    // log-in is a user of the local grown-up backend (which issues a new token for it) and,
    // with that token, of the family backend.
    const bool localGrownUp = *edition == app::AppStartHook::AppType::GROWNUPAPP && o_.grownUpBackend.empty();
    {
      using platform::engine::PlayerPrefs;
      const std::string savedToken = PlayerPrefs::GetString("token", "");
      const std::string savedEmail = PlayerPrefs::GetString(app::AppStartHook::savedEmailKey(), "");
      if (summary_.returningUser && o_.email.empty() && o_.familyBackend.empty() && !savedToken.empty() &&
          !savedEmail.empty()) {
        sim::FamilyAccount account;
        account.email = savedEmail;
        account.token = savedToken;
        account.userId = PlayerPrefs::GetString("user_id", "");
        if (localGrownUp) account = GrownUpLogInAgain(account);
        appWorld_->family->AddAccount(account);
        std::printf("  the saved log-in of %s is an account of the local %s backend again\n",
                    savedEmail.c_str(), localGrownUp ? "grown-up" : "family");
      }
    }
    // The tour's family signs up on the edition's log-in page on its first start; a returning
    // one finds its log-in saved.
    if (!o_.email.empty()) {
      platform::engine::PlayerPrefs::SetString(app::AppStartHook::savedEmailKey(), o_.email);
      platform::engine::PlayerPrefs::Save();
    }
    // A saved log-in is an account of the local family backend (unless another one is named).
    if (!o_.email.empty() && o_.familyBackend.empty()) {
      sim::FamilyAccount account;
      account.email = o_.email;
      if (localGrownUp) account = GrownUpLogInAgain(account);
      const std::string token = appWorld_->family->AddAccount(account);
      platform::engine::PlayerPrefs::SetString("token", token);
      platform::engine::PlayerPrefs::SetString("user_id", appWorld_->family->AccountByToken(token)->userId);
      platform::engine::PlayerPrefs::Save();
    }
    // An account both local backends know from the start, for a log-in through the page.
    if (!o_.knownAccount.empty()) {
      const auto colon = o_.knownAccount.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == o_.knownAccount.size())
        throw ToolError("--known-account takes EMAIL:PASSWORD");
      sim::FamilyAccount family;
      family.email = o_.knownAccount.substr(0, colon);
      family.password = o_.knownAccount.substr(colon + 1);
      family.agreedToTermsOn = "2024-01-01T00:00:00";
      appWorld_->family->AddAccount(family);
      sim::GrownUpUser user;
      user.email = family.email;
      user.password = family.password;
      appWorld_->grownUp->AddUser(user);
    }
    // The brush is brushed by its script in every game and rests between games; with
    // --brushing it brushes all the time, from the start.
    if (o_.brushing) {
      sim::BrushingScript always = brushing;
      always.loop = true;
      brush_ = appWorld_->AddBrush(model, always);
    } else {
      brush_ = appWorld_->AddBrush(model);
      appWorld_->BrushInGames(brush_, brushing);
    }
    if (startDay) {
      world_->clock->SetUtc(platform::Clock::UtcTimePoint(std::chrono::duration_cast<platform::Clock::Duration>(
          std::chrono::duration<double>(startDay->ToUnixSeconds()))));
      std::printf("  clock starts on %s\n", o_.date.c_str());
    }
    // On the tour the brush comes with two sessions brushed without the phone the evening
    // before, which the app reads from it and uploads.
    if (touring_)
      if (auto api = appWorld_->ApiFor(brush_)) {
        const int stored = StoreOfflineSessions(*api, 2, 14.0);
        std::printf("  the brush holds %d session(s) brushed without the phone\n", stored);
      }
    // The tour has a firmware update offered on the connection screen and flashed (the
    // virtual brush comes with its model's firmware on every run, so a returning family is
    // offered the update again).
    // (Not yet in the game editions whose game system does not exist.)
    firmware_ = o_.firmwareUpdate ||
                (touring_ && (app::IsGameSystemEdition(*edition) || FamilyOrGrownUpApp(*edition)) &&
                 sim::ProfileOf(model).has_api);
    if (firmware_) PrepareFirmwareUpdate(model);
    gameEdition_ = app::IsGameSystemEdition(*edition);
    sim::AppBoot boot;
    boot.edition = *edition;
    boot.width = o_.width;
    boot.height = o_.height;
    // On the tour the games reach the real account, so profiles go to the family backend.
    boot.gamesUseAccount = touring_;
    sim::InstallApp(*appWorld_, boot);
    // Other backends than the local ones when named.
    if (!o_.familyBackend.empty()) app::AccountAddresses::SetFamilyApiRoot(o_.familyBackend);
    if (!o_.grownUpBackend.empty()) app::AccountAddresses::SetGrownUpApiRoot(o_.grownUpBackend);

    std::printf("ondavi app: %s (\"%s\"), screen %dx%d, data %s (%s)\n", o_.edition.c_str(),
                platform::engine::Application::ProductName().c_str(), o_.width, o_.height, dataDir_.c_str(),
                summary_.returningUser ? "a returning user" : "a new user");
    std::printf("  local backends: device data %s, family %s, grown-up %s\n",
                appWorld_->deviceData->BaseURL().c_str(), appWorld_->family->HostURL().c_str(),
                appWorld_->grownUp->ApiRoot().c_str());
    if (!o_.familyBackend.empty() || !o_.grownUpBackend.empty())
      std::printf("  backends in use: family %s, grown-up %s\n", app::AccountAddresses::FamilyApiRoot().c_str(),
                  app::AccountAddresses::GrownUpApiRoot().c_str());

    world_->engine->AddSceneLoaded([this](const platform::engine::Scene& s, platform::engine::LoadSceneMode) {
      if (pending_.open && !pending_.first && !o_.screenshotDir.empty())  // left before it settled
        std::printf(
            "  %6.2f s  screenshot %s\n", world_->Elapsed(),
            (std::filesystem::path(o_.screenshotDir) / FileName(pending_.index, pending_.name)).c_str());
      std::printf("  %6.2f s  scene %d \"%s\"\n", world_->Elapsed(), s.buildIndex, s.name.c_str());
      if (s.buildIndex == 1)  // the boot scene's sound service has applied the stored setting
        std::printf("  %6.2f s  sound %s (master volume %g)\n", world_->Elapsed(),
                    app::GlobalSoundManager::allowSound() ? "on" : "off",
                    static_cast<double>(platform::audio::AudioListener::Volume()));
      pending_ = {s.buildIndex, s.name, world_->Elapsed() + (s.buildIndex == 0 ? 0.0 : kSettle), true, true};
      sceneAt_ = world_->Elapsed();
      AppSummary::Screen screen;
      screen.number = static_cast<int>(summary_.screens.size());
      screen.name = s.name;
      screen.at = world_->Elapsed();
      if (!o_.screenshotDir.empty())
        screen.picture = (std::filesystem::path(o_.screenshotDir) / FileName(s.buildIndex, s.name)).string();
      summary_.screens.push_back(screen);
      // The game editions carry the connection screen in their game menu, which takes its
      // launch message. Until the other editions' menus exist, the family app's first scene
      // after log-in (scene 2) and every scene of the grown-up app after its boot scene carry
      // it, with a menu host that logs what the screen asks of the menu. It is placed once
      // the device layer is up (a menu scene comes after log-in).
      // (With --firmware-update the screen comes over every scene of the game editions, so
      // that the update runs before any profile is chosen.)
      if (gameEdition_)
        screenWanted_ = o_.firmwareUpdate ? s.buildIndex >= 1 : s.name == app::GAMESYSTEM::MenuSceneName;
      else
        screenWanted_ =
            s.buildIndex >= (app::AppStartHook::currentApp() == app::AppStartHook::AppType::ONDAVIAPP
                                 ? app::FamilyAppHostStandIn::FirstSceneAfterLogIn
                                 : 1);
      // (The game editions without their game system yet take the screen over scene 1.)
      // The scene hosts the log-in gate reports to: the family app's menu start is logged, the
      // grown-up app's post-log-in action is assigned (and logs when it runs).
      if (s.buildIndex == 1) {
        if (platform::engine::GameObject* gate = platform::engine::GameObject::Find("StartLogin"))
          if (!gate->GetComponent<GateHostLog>()) gate->AddComponent<GateHostLog>()->elapsed = [this] {
            return world_->Elapsed();
          };
        if (app::AppStartHook::currentApp() == app::AppStartHook::AppType::GROWNUPAPP)
          app::StartLogin::postLoginReady = [this] {
            std::printf("  %6.2f s  post-log-in action\n", world_->Elapsed());
          };
      }
    });
    world_->onFrame = [&] {
      if (windowed) {
        host_->PumpEvents(*world_->engine);
        host_->renderer().RenderFrame();
        host_->Present();
      }
      if (firmware_) FirmwareStep();
      GameStep();
      if (touring_) tour_.Step(world_->Elapsed(), [this](const std::string& line) {
        std::printf("  %6.2f s  %s\n", world_->Elapsed(), line.c_str());
      });
      LoginStep();
      ScoreCacheStep();
      for (; next_ < steps.size() && steps[next_].at + ScriptStart() <= world_->Elapsed(); ++next_)
        Play(steps[next_]);
      ReportTexts();
      // With a firmware update the menu comes once the image is in the store (the log-in page
      // shows while it is fetched).
      // In the family and grown-up apps, whose scene 1 is their log-in, it comes once the
      // log-in gate is done and its page has gone (the page stays usable until then), also
      // with a firmware update waiting: the screen names the brush on the family backend,
      // which needs the log-in. On the tour the other editions without their game system wait
      // for the log-in too (their own scenes after scene 1 are not built here).
      const bool loginFirst = FamilyOrGrownUpApp(*edition) || (touring_ && !gameEdition_);
      const bool loginDone = !loginFirst || (app::StartLogin::loginComplete && !loginPageShown_);
      if (screenWanted_ && loginDone && !app::OVConnectUI::instance && DeviceLayerUp() &&
          (!firmware_ || wokeAt_ >= 0)) {
        screenWanted_ = false;
        app::ConnectionScreenScene scene;
        if (platform::engine::GameObject* menu = gameEdition_ ? platform::engine::GameObject::Find("MenuManager")
                                                             : nullptr) {
          scene.menuLogic = menu;
          scene.launchFunction = "ButtonActionStart";
        } else {
          platform::engine::GameObject* menuHost = platform::engine::GameObject::Create("MenuHost");
          menuHost->AddComponent<MenuHostLog>()->elapsed = [this] { return world_->Elapsed(); };
          scene.menuLogic = menuHost;
        }
        app::CreateConnectionScreen(scene);
        // The family and grown-up apps' host with its settings button over the screen (their
        // own scenes do not exist yet); what the menu tells its hosts is logged.
        if (*edition == app::AppStartHook::AppType::ONDAVIAPP || *edition == app::AppStartHook::AppType::GROWNUPAPP)
          app::CreateSettingsHostScene(
              [this](const std::string& line) { std::printf("  %6.2f s  %s\n", world_->Elapsed(), line.c_str()); });
      }
      // The connection screen once the brush is Ready and its first battery samples (with the
      // brush's name) are drawn.
      const bool ready = BrushReady();
      if (ready && !wasReady_) std::printf("  %6.2f s  brush Ready\n", world_->Elapsed());
      if (!ready && wasReady_) std::printf("  %6.2f s  brush no longer Ready\n", world_->Elapsed());
      wasReady_ = ready;
      if (readyAt_ < 0 && ready) readyAt_ = world_->Elapsed();
      ReportSeasonal();
      if (readyAt_ >= 0 && !readyShot_ && world_->Elapsed() >= readyAt_ + 1.0) {
        readyShot_ = true;
        Shoot("brush_ready.png");
      }
      // Every scene reached gets its picture at its first frame (a scene may hand over to the
      // next one at once), taken again once it has settled.
      if (pending_.first || (pending_.open && world_->Elapsed() >= pending_.at)) {
        const bool settled = world_->Elapsed() >= pending_.at;
        if (settled) pending_.open = false;
        Shoot(FileName(pending_.index, pending_.name), settled);
        pending_.first = false;
      }
    };
    std::printf("  %s\n", windowed ? "in a window (close it to end)" : "headless");
    if (touring_) PlanTour(*edition);
    world_->engine->LoadScene(0);

    double total = o_.seconds;
    if (total <= 0) {
      // A window stays until it is closed; headless runs end on their own.
      total = windowed ? 3600.0 : 6.0;
      if (!steps.empty()) total = std::max(total, steps.back().at + 1.0);
      if (touring_) total = kLongestTour;
    }
    // Script times count from the start, or with a firmware update from the brush waking up.
    constexpr double kLongestFetch = 600;
    world_->RunUntil(
        [&] {
          return world_->engine->QuitRequested() || world_->Elapsed() >= ScriptStart() + total ||
                 (touring_ && tour_.Finished());
        },
        total + (o_.firmwareUpdate ? kLongestFetch : 0));
    if (touring_) {
      tour_.GiveUp(world_->Elapsed(), world_->engine->QuitRequested() ? "the app closed" : "the tour ran out of time");
      for (const auto& r : tour_.Results()) {
        summary_.tour.push_back({r.step, r.done, r.note});
        if (!r.done) std::printf("  tour: %s not done (%s)\n", r.step.c_str(), r.note.c_str());
      }
    }
    if (o_.firmwareUpdate && wokeAt_ < 0) {
      std::fprintf(stderr, "ondavi app: the firmware store did not fetch the image\n");
      Fail("the firmware store did not fetch the image");
    }
    std::printf("  %6.2f s  end\n", world_->Elapsed());
    for (const auto& rq : appWorld_->family->Server().Requests())
      std::printf("  local family backend got %s %s\n", rq.method.c_str(), rq.path.c_str());
    for (const auto& rq : appWorld_->grownUp->Server().Requests())
      std::printf("  local grown-up backend got %s %s\n", rq.method.c_str(), rq.path.c_str());
    GameStep(true);
    FillSummary();
    appWorld_->Shutdown();
    host_.reset();
    summary_.wallSeconds = RealSeconds();
    PrintSummary();
    return failed_ ? 1 : 0;
  }

  // A game's brushing session: its figures once it ends (or the run ends during it).
  // The log-in page as it opens and goes, and the shared alert's text when it opens.
  void LoginStep() {
    platform::engine::GameObject* page = app::StartLogin::loginPage.Get();
    const bool shown = page && page->ActiveInHierarchy() && !page->DestroyPending();
    if (shown != loginPageShown_) {
      const bool registration = page && page->FindChild("RegistPage") && page->FindChild("RegistPage")->ActiveSelf();
      if (shown)
        std::printf("  %6.2f s  log-in page shown (%s view)\n", world_->Elapsed(),
                    registration ? "registration" : "log-in");
      else
        std::printf("  %6.2f s  log-in page closed\n", world_->Elapsed());
      loginPageShown_ = shown;
    }
    app::GlobalUIController* layer = app::GlobalUIController::instance;
    app::GenericPopupController* alert = layer ? layer->genericAlert.Get() : nullptr;
    const bool open = alert && alert->gameObject()->ActiveInHierarchy();
    if (open && !alertOpen_) {
      std::string text;
      for (auto* t : {alert->innerTextTMP.Get(), alert->innerText.Get()})
        if (t && text.empty()) text = t->GetText();
      for (auto& c : text)
        if (c == '\n') c = ' ';
      std::printf("  %6.2f s  alert: %s\n", world_->Elapsed(), text.c_str());
    }
    alertOpen_ = open;
    // The animated device manual after a registration, as it plays and ends.
    platform::engine::Component* manual = app::StartLogin::mascotManual.Get();
    const bool manualShown = manual && manual->gameObject()->ActiveInHierarchy();
    if (manualShown != manualShown_) {
      std::printf("  %6.2f s  device manual %s\n", world_->Elapsed(), manualShown ? "playing" : "ended");
      manualShown_ = manualShown;
    }
  }

  // The score cache's fetch or sync as it starts and ends, and the loading layer going once
  // it has ended.
  void ScoreCacheStep() {
    app::ServerDataLoader* cache = app::ServerDataLoader::m_instance;
    const int state = cache ? static_cast<int>(cache->state) : -1;
    if (state != scoreCacheState_ && cache) {
      static constexpr const char* kStates[] = {"None", "Loading", "Success", "Failed", "Max"};
      std::printf("  %6.2f s  score cache: %s\n", world_->Elapsed(), kStates[state]);
      scoreLayerNote_ = cache->state == app::ServerDataLoader::EState::Success ||
                        cache->state == app::ServerDataLoader::EState::Failed;
    }
    scoreCacheState_ = state;
    platform::engine::GameObject* layer = app::GlobalUIController::loadingLayer();
    if (scoreLayerNote_ && !(layer && layer->ActiveInHierarchy())) {
      std::printf("  %6.2f s  loading layer gone after the score cache\n", world_->Elapsed());
      scoreLayerNote_ = false;
    }
  }

  void GameStep(bool end = false) {
    auto* input = Ondavi::OVCore::Input.Get();
    const bool inGame = input && input->InGameplay() && !end;
    if (inGame && !inGame_) {
      std::printf("  %6.2f s  game starts\n", world_->Elapsed());
      rewardsBefore_ = RewardsHeld();
      scoreSeen_ = false;
    }
    if (!inGame && inGame_ && input) {
      std::printf("  %6.2f s  game ends\n", world_->Elapsed());
      ++summary_.games;
      summary_.game = GameFigures(*input->GetSessionStats(1));
      gameEndedAt_ = world_->Elapsed();
    }
    inGame_ = inGame;
    // The score page's figures once it has them (it is given them as the game ends).
    if (summary_.game && !scoreSeen_ && !inGame && world_->engine)
      if (auto* page = world_->engine->FindObjectOfType<app::TimeUpCounter>(); page && page->totalPossibleScore > 0) {
        scoreSeen_ = true;
        const double reached = static_cast<double>(page->score) / page->totalPossibleScore;
        int stars = 0;
        for (float point : app::TimeUpCounter::starsFillupSetPoints) stars += point < reached ? 1 : 0;
        summary_.game->score = page->score;
        summary_.game->stars = stars;
        summary_.game->level = page->playerLevel;
        if (rewardsBefore_ >= 0) summary_.game->rewardsEarned = std::max(0, RewardsHeld() - rewardsBefore_);
        std::printf("  %6.2f s  score page: score %d of %d, %d stars, level %d\n", world_->Elapsed(), page->score,
                    page->totalPossibleScore, stars, page->playerLevel);
      }
  }

  // Rewards the active profile holds (-1 without one).
  static int RewardsHeld() {
    app::GAMEDATA* store = app::GAMEDATA::instance;
    const app::BrusherProfile* p = store ? store->GetActiveProfile() : nullptr;
    if (!p || !p->Alive) return -1;
    return static_cast<int>(std::count(p->reward.begin(), p->reward.end(), true)) + 9 * (p->level - 1);
  }

  static AppSummary::Game GameFigures(const Ondavi::OVStatistics& stats) {
    using Ondavi::BrushingDirection;
    AppSummary::Game g;
    g.seconds = stats.GetSessionDuration();
    const BrushingDirection sides[] = {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left,
                                       BrushingDirection::Right};
    if (auto d = stats.GetDirectionStats()) {
      for (auto side : sides) g.secondsPerSide.emplace_back(Ondavi::EnumName(side), d->GetTime(side));
      g.secondsPerSide.emplace_back("None", d->GetTime(BrushingDirection::None));
    }
    if (auto sp = stats.GetSpeedStats())
      for (auto speed : {Ondavi::BrushingSpeed::Slow, Ondavi::BrushingSpeed::Good, Ondavi::BrushingSpeed::Fast})
        g.speedSeconds.emplace_back(Ondavi::EnumName(speed), sp->GetTime(speed));
    for (auto pressure : {Ondavi::BrushingPressure::Low, Ondavi::BrushingPressure::Good, Ondavi::BrushingPressure::High}) {
      double total = 0;
      for (auto side : sides)
        if (auto p = stats.GetPressureStats(side)) total += p->GetTime(pressure);
      g.pressureSeconds.emplace_back(Ondavi::EnumName(pressure), total);
    }
    return g;
  }

  // What the run saw, read while the app and the backends still live.
  void FillSummary() {
    summary_.ok = !failed_;
    summary_.appSeconds = world_->Elapsed();
    summary_.notificationsScheduled = static_cast<int>(platform::ui::LocalNotifications::Scheduled().size());
    if (brush_) summary_.brushFirmware = brush_->DeviceInfoText(sim::DeviceInfoField::FirmwareRevision);
    summary_.missingSharedTexts = app::OVCommonLocalizationDataFile::MissingKeys();
    summary_.missingEditionTexts = app::LocalizationDataFile::MissingKeys();
    if (app::GAMEDATA* store = app::GAMEDATA::instance) {
      const app::BrusherProfile* p = store->GetActiveProfile();
      if (p && p->Alive) {
        AppSummary::Profile profile;
        profile.name = p->displayName();
        profile.age = p->Age;
        profile.games = p->Games;
        profile.level = p->level;
        profile.bestScore = p->Score;
        profile.rewards = static_cast<int>(std::count(p->reward.begin(), p->reward.end(), true));
        summary_.profile = profile;
        if (summary_.game && !summary_.game->level) summary_.game->level = p->level;
      }
    }
    auto count = [](const std::vector<sim::RecordedRequest>& requests, const std::string& part) {
      return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const sim::RecordedRequest& r) {
        return r.path.find(part) != std::string::npos;
      }));
    };
    if (auto& d = appWorld_->deviceData)
      summary_.uploads.push_back({"device data",
                                  {{"sensors", static_cast<int>(d->Uploads("sensors").size())},
                                   {"pressure", static_cast<int>(d->Uploads("pressure").size())},
                                   {"offline", static_cast<int>(d->Uploads("offline").size())},
                                   {"logs", static_cast<int>(d->Uploads("logs").size())}}});
    if (auto& f = appWorld_->family) {
      const auto posts = f->Server().Requests("POST", "*");
      summary_.uploads.push_back({"family", {{"scores", count(posts, "/data/scores")},
                                             {"requests", static_cast<int>(f->Server().RequestCount())}}});
    }
    if (auto& g = appWorld_->grownUp) {
      const auto posts = g->Server().Requests("POST", "*");
      summary_.uploads.push_back({"grown-up", {{"brush data", count(posts, "/brush_data/")},
                                               {"game data", count(posts, "/game_data/")},
                                               {"invoices", static_cast<int>(g->ClaimDocuments().size())},
                                               {"requests", static_cast<int>(g->Server().RequestCount())}}});
    }
  }

  void Fail(const std::string& why) {
    if (!failed_) summary_.failure = why;
    failed_ = true;
  }

  void PrintSummary() {
    if (jsonOut_) {
      std::fprintf(jsonOut_, "%s\n", summary_.ToJson().dump().c_str());
      std::fflush(jsonOut_);
    } else {
      std::printf("%s", summary_.ToText().c_str());
    }
  }

  static std::string EditionNames() {
    std::string out;
    for (int i = 0; i < app::AppStartHook::AppTypeCount; ++i)
      out += (i ? ", " : "") + app::AppStartHook::AppTypeName(static_cast<app::AppStartHook::AppType>(i));
    return out;
  }

  static std::optional<platform::engine::SystemLanguage> ParsePhoneLanguage(const std::string& name) {
    using L = platform::engine::SystemLanguage;
    static const std::pair<const char*, L> names[] = {
        {"English", L::English}, {"German", L::German},     {"French", L::French},   {"Spanish", L::Spanish},
        {"Russian", L::Russian}, {"Dutch", L::Dutch},       {"Polish", L::Polish},   {"Japanese", L::Japanese},
        {"Korean", L::Korean},   {"Italian", L::Italian},   {"Ukrainian", L::Ukrainian},
        {"Croatian", L::Croatian}, {"Hungarian", L::Hungarian}, {"Turkish", L::Turkish}};
    for (auto& [n, l] : names)
      if (name == n) return l;
    return std::nullopt;
  }

  // Once both text tables are loaded: their sizes and the interface language.
  void ReportTexts() {
    if (textsReported_ || !app::OVCommonLocalizationDataFile::IsLoaded() || !app::LocalizationDataFile::IsLoaded())
      return;
    textsReported_ = true;
    const int index = app::GAMELANGUAGE::instance ? app::GAMELANGUAGE::instance->LanguageIndex() : 0;
    std::printf("  %6.2f s  texts: shared table %zu rows, edition table %zu rows, language %s (%d)\n",
                world_->Elapsed(), app::OVCommonLocalizationDataFile::m_instance->localizations.size(),
                app::LocalizationDataFile::m_instance->localizations.size(), app::LanguageCode(index - 1).c_str(),
                index);
  }

  void Play(const AppScriptStep& step) {
    switch (step.kind) {
      case AppScriptStep::Kind::Tap:
        platform::ui::InputInjector::Tap({step.x, step.y});
        std::printf("  %6.2f s  tap %.0f %.0f\n", world_->Elapsed(), step.x, step.y);
        break;
      case AppScriptStep::Kind::Back:
        platform::engine::Input::InjectKeyUp(platform::engine::KeyCode::Escape);
        std::printf("  %6.2f s  back\n", world_->Elapsed());
        break;
      case AppScriptStep::Kind::Screenshot:
        Shoot(step.name + ".png");
        break;
      case AppScriptStep::Kind::Type:
        platform::ui::InputInjector::TypeText(step.name);
        std::printf("  %6.2f s  type %s\n", world_->Elapsed(), step.name.c_str());
        break;
      case AppScriptStep::Kind::Leave:
        std::printf("  %6.2f s  leave\n", world_->Elapsed());
        world_->engine->LeaveApp();
        break;
      case AppScriptStep::Kind::Return:
        std::printf("  %6.2f s  return\n", world_->Elapsed());
        world_->engine->ReturnToApp();
        break;
    }
  }

  double ScriptStart() const {
    if (!o_.firmwareUpdate) return 0;
    return wokeAt_ >= 0 ? wokeAt_ : 1e12;
  }

  // The brush runs a firmware one minor revision behind the image the local device-data
  // backend serves, has been seen by this phone before and sleeps until the firmware store
  // has fetched the image (as in `ondavi flash`).
  void PrepareFirmwareUpdate(Ondavi::DeviceModel model) {
    const auto& profile = sim::ProfileOf(model);
    const std::string software = profile.software_revision;
    const auto layout = Ondavi::ChooseFirmwareLayout(software);
    if (!profile.has_api || layout.protocol == Ondavi::BootloaderProtocol::None)
      throw ToolError("the " + Ondavi::EnumName(model) + " has no bootloader to flash");
    bootloader_ = sim::AttachBootloader(brush_, world_->clock);
    if (!bootloader_) throw ToolError("no virtual bootloader for software revision " + software);
    const std::string modelNumber = brush_->DeviceInfoText(sim::DeviceInfoField::ModelNumber);
    const Ondavi::Version old =
        Ondavi::Version::ParseOrZero(brush_->DeviceInfoText(sim::DeviceInfoField::FirmwareRevision));
    const Ondavi::Version newer(old.Major(), old.Minor() + 1, 0);
    const int rows = layout.protocol == Ondavi::BootloaderProtocol::RequestNumbered ? 3 : 8;
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(rows * layout.rowSize));
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 13 + 5);
    bootloader_->ExpectFirmware({newer.ToString(), Ondavi::FirmwarePayloadChecksum(payload), payload.size()});
    const std::string appSoftware =
        Ondavi::Version::ParseOrZero(Ondavi::OVServiceDeviceInfo::CorrectSoftwareRevision(modelNumber, software))
            .ToString();
    sim::FirmwareImage image;
    image.hw = modelNumber;
    image.sw = appSoftware;
    image.version = newer.ToString();
    image.fileName = modelNumber + "~" + appSoftware + "~" + image.version;
    image.bytes = Ondavi::FirmwareImageWriter::WriteFor(software, modelNumber, newer, payload);
    appWorld_->deviceData->AddFirmware(image);
    firmwareListed_ = modelNumber + "," + appSoftware + "," + image.version;
    Ondavi::OVLocalStore::Open(std::string(Ondavi::OVFirmwareManager::localFirmwareDirectory),
                               std::string(Ondavi::OVFirmwareManager::SeenDevicesFilename), true, false)
        ->Save(brush_->DeviceInfoText(sim::DeviceInfoField::SerialNumber) + "," + modelNumber + "," + appSoftware +
               "," + old.ToString() + "\n");
    brush_->SetAdvertising(false);
    std::printf("  firmware update: %s %s -> %s on the local device-data backend\n", modelNumber.c_str(),
                old.ToString().c_str(), image.version.c_str());
  }

  // The grown-up app's log-in as a user of the local grown-up backend: the saved user id (a
  // new one when none is saved) with the token that backend issues, saved for the app.
  sim::FamilyAccount GrownUpLogInAgain(sim::FamilyAccount account) {
    sim::GrownUpUser user;
    if (auto known = appWorld_->grownUp->UserByEmail(account.email)) user = *known;
    if (user.id.empty()) user.id = account.userId;
    user.email = account.email;
    account.token = appWorld_->grownUp->AddUser(user);
    if (auto added = appWorld_->grownUp->UserByEmail(account.email)) account.userId = added->id;
    platform::engine::PlayerPrefs::SetString("token", account.token);
    platform::engine::PlayerPrefs::SetString("user_id", account.userId);
    platform::engine::PlayerPrefs::Save();
    return account;
  }

  // Wakes the brush once the image is in the store; shoots every state the update popup
  // shows once it has been shown for a moment.
  void FirmwareStep() {
    auto manager = Ondavi::OVCore::DeviceManager;
    if (wokeAt_ < 0 && manager) {
      auto store = std::dynamic_pointer_cast<Ondavi::OVFirmwareManager>(manager->FirmwareManager);
      if (store && store->AvailableFirmwareText().find(firmwareListed_) != std::string::npos) {
        wokeAt_ = world_->Elapsed();
        brush_->SetAdvertising(true);
        std::printf("  %6.2f s  firmware image fetched; the brush wakes up (script times count from here)\n",
                    wokeAt_);
      }
    }
    app::OVConnectUI* ui = app::OVConnectUI::instance;
    app::UpgradePopup* popup = ui ? ui->ovUpdatePopup.Get() : nullptr;
    const int shown = popup && ui->UpdatePopupShown() ? static_cast<int>(popup->currentState) : -1;
    if (shown != popupShown_) {
      popupShown_ = shown;
      if (shown >= 0) {
        std::printf("  %6.2f s  update popup %s\n", world_->Elapsed(), PopupStateName(shown));
        popupShotAt_ = world_->Elapsed() + 0.5;
      } else {
        std::printf("  %6.2f s  update popup closed\n", world_->Elapsed());
        popupShotAt_ = -1;
      }
    }
    if (popupShotAt_ >= 0 && world_->Elapsed() >= popupShotAt_) {
      popupShotAt_ = -1;
      Shoot(std::string("update_") + PopupStateName(shown) + ".png");
    }
  }

  static const char* PopupStateName(int state) {
    static const char* const names[] = {"LOWBATTERY", "UPGRADEAVAILABLE", "RETRY", "INPROGRESS",
                                        "COMPLETE",   "FAILED",           "NONE"};
    return state >= 0 && state < 7 ? names[state] : "?";
  }

  // A day as YYYY-MM-DD at 09:00 of the phone's local time.
  static std::optional<platform::ui::DateTime> ParseDay(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char dash1 = 0, dash2 = 0, extra = 0;
    std::istringstream in(text);
    if (text.size() != 10 || !(in >> y >> dash1 >> m >> dash2 >> d) || dash1 != '-' || dash2 != '-' ||
        (in >> extra) || y < 2000 || y > 2100)
      return std::nullopt;
    return platform::ui::DateTime::Create(y, m, d, 9, 0, 0, 0, platform::ui::DateTimeKind::Local);
  }

  // ---- the tour ----
  using Leg = AppTour::Leg;
  using Action = AppTour::Action;

  Action TapAt(double at, float x, float y) {
    return {at, [this, x, y] {
              platform::ui::InputInjector::Tap({x, y});
              std::printf("  %6.2f s  tap %.0f %.0f\n", world_->Elapsed(), x, y);
            }};
  }
  // A tap on the middle of an object found when the tap is due (its place on the screen can
  // depend on what the page lists); nothing, and a note, when it is not there or not showing.
  Action TapOnAt(double at, std::string what, std::function<platform::engine::GameObject*()> find) {
    return {at, [this, what, find] {
              platform::engine::GameObject* target = find();
              platform::ui::RectTransform* rect = target ? platform::ui::RectTransform::Of(target) : nullptr;
              if (!rect || !target->ActiveInHierarchy()) {
                std::printf("  %6.2f s  tap on %s: not showing\n", world_->Elapsed(), what.c_str());
                return;
              }
              const auto centre = rect->WorldRect().center();
              platform::ui::InputInjector::Tap(centre);
              std::printf("  %6.2f s  tap %.0f %.0f (%s)\n", world_->Elapsed(), centre.x, centre.y, what.c_str());
            }};
  }
  Action TypeAt(double at, std::string text) {
    return {at, [this, text] {
              platform::ui::InputInjector::TypeText(text);
              std::printf("  %6.2f s  type %s\n", world_->Elapsed(), text.c_str());
            }};
  }
  Action BackAt(double at) {
    return {at, [this] {
              platform::engine::Input::InjectKeyUp(platform::engine::KeyCode::Escape);
              std::printf("  %6.2f s  back\n", world_->Elapsed());
            }};
  }
  Action ShootAt(double at, const std::string& name) {
    return {at, [this, name] {
              const int n = ++tourShots_;
              Shoot(std::string("tour_") + (n < 10 ? "0" : "") + std::to_string(n) + "_" + name + ".png");
            }};
  }
  // The seasonal greeting (shown once in the winter weeks as the connection screen opens),
  // closed as its OK button closes it; nothing when it is not showing.
  Action CloseSeasonalGreetingAt(double at) {
    return {at, [this] {
              app::OVConnectUI* ui = app::OVConnectUI::instance;
              app::GenericPopupController* greeting = ui ? ui->christmasAlert.Get() : nullptr;
              if (!greeting || !greeting->gameObject()->ActiveInHierarchy()) return;
              greeting->Exit();
              std::printf("  %6.2f s  seasonal greeting closed\n", world_->Elapsed());
            }};
  }
  // Go once the current scene is `name` and has been there `settle` seconds.
  std::function<AppTour::Readiness()> InScene(std::string name, double settle = kSettle) {
    return [this, name, settle] {
      if (!world_->engine) return AppTour::Wait;
      return world_->engine->ActiveScene().name == name && world_->Elapsed() >= sceneAt_ + settle ? AppTour::Go
                                                                                                  : AppTour::Wait;
    };
  }
  bool UpdatePopupIn(int state) const {
    app::OVConnectUI* ui = app::OVConnectUI::instance;
    app::UpgradePopup* popup = ui ? ui->ovUpdatePopup.Get() : nullptr;
    return popup && ui->UpdatePopupShown() && static_cast<int>(popup->currentState) == state;
  }
  static bool HasProfile() {
    app::GAMEDATA* store = app::GAMEDATA::instance;
    if (!store) return false;
    for (const auto& p : store->PROFILE)
      if (p.Alive) return true;
    return false;
  }

  // The road a new family takes through the edition, as far as its screens exist: the first
  // start, a brusher profile, the connection screen with the brush, a firmware update offered
  // and flashed, a two-minute game played by the brushing script, the score page, the
  // after-game question, the statistics, rewards and settings, and (in a non-production build)
  // the debug menu. A returning family chooses its child's profile instead.
  void PlanTour(app::AppStartHook::AppType edition) {
    const bool game = app::IsGameSystemEdition(edition);
    const std::string first = FirstTourScene(edition);
    tour_.Add({"first start (" + first + ")", InScene(first), 15, {ShootAt(0, "first_start")}});
    if (game) {
      PlanSignUp(edition);
      // Create button, the name and age fields, Done; the new profile, chosen.
      tour_.Add({"brusher profile created", [this] { return HasProfile() ? AppTour::Skip : AppTour::Go; }, 1,
                 {TapAt(0.8, 310, 1440), TapAt(1.3, 540, 810), TypeAt(1.5, "Mia"), TapAt(1.8, 540, 640),
                  TypeAt(2.0, "7"), ShootAt(2.4, "new_profile"), TapAt(2.8, 540, 420), ShootAt(4.5, "profiles")}});
      // With a firmware update waiting, the child stays on the profile screen until the firmware
      // store has the image: the store fetches while nothing scans, and the menu's connection
      // screen starts scanning as it opens.
      tour_.Add({"profile chosen",
                 [this] { return HasProfile() && (!firmware_ || wokeAt_ >= 0) ? AppTour::Go : AppTour::Wait; }, 120,
                 {CloseSeasonalGreetingAt(0.1), TapAt(0.4, 310, 1440)}});
      // The game menu carries the connection screen; the first use shows the manual's tip.
      tour_.Add({"game menu", InScene(app::GAMESYSTEM::MenuSceneName), 15,
                 {CloseSeasonalGreetingAt(0.9), TapAt(1.3, 540, 831), ShootAt(1.8, "game_menu")}});
    } else {
      PlanAppLogIn(edition);
    }
    tour_.Add({"connection screen: brush Ready", [] { return BrushReady() ? AppTour::Go : AppTour::Wait; }, 60,
               {ShootAt(1.0, "brush_connected")}});
    if (firmware_) {
      tour_.Add({"firmware update offered", [this] { return UpdatePopupIn(1) ? AppTour::Go : AppTour::Wait; }, 60,
                 {TapAt(1.5, 719, 721)}});
      tour_.Add({"firmware flashed", [this] { return UpdatePopupIn(4) ? AppTour::Go : AppTour::Wait; }, 60,
                 {TapAt(1.5, 540, 721)}});
      tour_.Add({"new firmware running", [this] {
                   app::OVConnectUI* ui = app::OVConnectUI::instance;
                   return BrushReady() && ui && !ui->UpdatePopupShown() ? AppTour::Go : AppTour::Wait;
                 }, 30, {ShootAt(1.0, "new_firmware")}});
    }
    if (game) {
      tour_.Add({"game started", [] { return BrushReady() ? AppTour::Go : AppTour::Wait; }, 10,
                 {TapAt(0.5, 540, 300)}});
      tour_.Add({"laser game", InScene(app::GAMESYSTEM::LevelSceneName, 0), 15,
                 {ShootAt(25, "laser_game")}});
      // The score page counts up, then the first game's question (just right) and the way back.
      tour_.Add({"score page", [this] { return gameEndedAt_ >= 0 ? AppTour::Go : AppTour::Wait; }, 200,
                 {ShootAt(3, "score_page"), ShootAt(17.5, "after_game_question"), TapAt(18.4, 540, 780),
                  ShootAt(19.5, "recommendation"), TapAt(20.4, 240, 260)}});
      tour_.Add({"back in the menu", InScene(app::GAMESYSTEM::MenuSceneName), 15, {ShootAt(0.5, "menu_after_game")}});
      tour_.Add({"statistics", nullptr, 0, {TapAt(0.3, 120, 120), ShootAt(1.5, "statistics"), BackAt(2.0)}});
      tour_.Add({"rewards", nullptr, 0, {TapAt(1.0, 320, 120), ShootAt(2.2, "rewards"), BackAt(2.7)}});
      tour_.Add({"settings", nullptr, 0, {TapAt(1.0, 760, 120), ShootAt(2.2, "settings"), BackAt(2.7)}});
      PlanParentArea();
    } else {
      PlanAppSettings(edition);
    }
    if (!app::GlobalUIController::ProductionBuild())
      tour_.Add({"debug menu", [] { return app::GlobalUIController::instance ? AppTour::Go : AppTour::Skip; }, 0,
                 {{1.0, [this] { debugMenu_ = app::GlobalUIController::ShowDebugMenu(); }}, ShootAt(2.5, "debug_menu"),
                  {2.6, [this] {
                     auto* menu = debugMenu_.Get() ? debugMenu_->GetComponent<app::DebugMenu>() : nullptr;
                     if (!menu) return;
                     std::printf("  %6.2f s  debug menu: %s\n", world_->Elapsed(),
                                 menu->brushStats ? menu->brushStats->GetText().c_str() : "");
                     menu->ButtonAction_SaveLogs();
                     std::printf("  %6.2f s  debug menu: log saved to %s\n", world_->Elapsed(),
                                 menu->lastSavedPath.empty() ? "(nothing)" : menu->lastSavedPath.c_str());
                     menu->ButtonAction_CloseMenu();
                   }}}});
    tour_.Add({"end", nullptr, 0, {{1.0, [] {}}}});
  }

  // The object a component sits on (nothing for no component).
  template <class T>
  static platform::engine::GameObject* ObjectOf(T* component) {
    return component ? component->gameObject() : nullptr;
  }
  // A settings menu's category button of `index`, and its back button.
  static platform::engine::GameObject* CategoryButtonOf(app::SettingsMenu* menu, int index) {
    if (!menu || index < 0 || index >= static_cast<int>(menu->subPageButton.size())) return nullptr;
    return ObjectOf(menu->subPageButton[static_cast<std::size_t>(index)].Get());
  }
  static platform::engine::GameObject* BackButtonOf(app::SettingsMenu* menu) {
    return menu ? menu->backButton.Get() : nullptr;
  }

  // The parent area of the game editions, as a parent meets it: back on the profile screen, the
  // area's button, a grown-up's birth year in the gate, the settings; the brushing-time page
  // with its drum turned by one label, the language list, then the area closed again.
  void PlanParentArea() {
    using platform::engine::GameObject;
    tour_.Add({"profile screen again", nullptr, 0,
               {TapOnAt(0.5, "the menu's back button", [] { return GameObject::Find("LoginButton"); })}});
    auto area = [this]() -> app::ParentMenuControl* {
      return world_->engine ? world_->engine->FindObjectOfType<app::ParentMenuControl>() : nullptr;
    };
    auto settings = [area]() -> app::SettingsMenu* {
      app::ParentMenuControl* a = area();
      return a ? a->parentSettings.Get() : nullptr;
    };
    auto category = [settings](int index) { return CategoryButtonOf(settings(), index); };
    auto back = [settings] { return BackButtonOf(settings()); };
    tour_.Add({"parent area",
               [this, area] {
                 if (InScene(app::GAMESYSTEM::LoginSceneName)() != AppTour::Go) return AppTour::Wait;
                 return area() ? AppTour::Go : AppTour::Skip;
               },
               15,
               {TapOnAt(0.3, "the parent-area button",
                        [area] { return area() ? area()->gameObject()->FindChild("ParentAreaButton") : nullptr; }),
                TapOnAt(0.8, "the birth-year field",
                        [area]() -> GameObject* {
                          app::ParentMenuControl* a = area();
                          return a ? ObjectOf(a->yearCheckFieldRich.Get()) : nullptr;
                        }),
                {1.0,
                 [this] {
                   app::MorventDate now;
                   now.SetDateTimeNow();
                   const std::string year = std::to_string(now.Year - 38);
                   platform::ui::InputInjector::TypeText(year);
                   std::printf("  %6.2f s  type %s\n", world_->Elapsed(), year.c_str());
                 }},
                ShootAt(1.3, "parent_gate"),
                TapOnAt(1.5, "the gate's OK",
                        [area]() -> GameObject* {
                          app::ParentMenuControl* a = area();
                          return a && a->ageGate ? a->ageGate->FindChild("AgeGate/Confirm") : nullptr;
                        }),
                ShootAt(2.5, "parent_settings")}});
    auto areaOpen = [area] {
      app::ParentMenuControl* a = area();
      return a && a->parentAreaObj && a->parentAreaObj->ActiveSelf() ? AppTour::Go : AppTour::Skip;
    };
    tour_.Add({"settings: brushing time", areaOpen, 0,
               {TapOnAt(0.3, "Brushing time", [category] { return category(4); }),
                ShootAt(1.5, "brushing_time"),
                {1.7,
                 [this, settings] {
                   app::SettingsMenu* menu = settings();
                   app::UITimeScroller* drum = menu ? menu->UITimeScrollerScript.Get() : nullptr;
                   platform::ui::RectTransform* rect =
                       drum ? platform::ui::RectTransform::Of(drum->gameObject()) : nullptr;
                   if (!rect) return;
                   // One label up: four moves of 10 px, then the finger lets go.
                   const auto centre = rect->WorldRect().center();
                   platform::ui::InputInjector::Drag({centre.x, centre.y - 60}, {centre.x, centre.y - 20}, 4);
                   std::printf("  %6.2f s  drag the drum one label on\n", world_->Elapsed());
                 }},
                ShootAt(3.5, "brushing_time_changed"),
                TapOnAt(3.8, "the settings' back button", back),
                {4.6, [this] {
                   std::printf("  %6.2f s  brushing time %d s\n", world_->Elapsed(),
                               platform::engine::PlayerPrefs::GetInt("target_duration", 0));
                 }}}});
    // German chosen and pictured, then English again (the language is kept as "LanguageSetting").
    auto language = [settings](std::size_t row) -> GameObject* {
      app::SettingsMenu* menu = settings();
      if (!menu || row >= menu->language_LanguageButton.size()) return nullptr;
      return ObjectOf(menu->language_LanguageButton[row].Get());
    };
    tour_.Add({"settings: language", areaOpen, 0,
               {TapOnAt(0.3, "Language", [category] { return category(8); }), ShootAt(1.5, "language"),
                TapOnAt(1.8, "German", [language] { return language(1); }), ShootAt(2.6, "language_german"),
                TapOnAt(2.9, "English", [language] { return language(0); }),
                TapOnAt(3.6, "the settings' back button", back)}});
    tour_.Add({"parent area closed", areaOpen, 0,
               {TapOnAt(0.5, "the parent area's close button",
                        [area]() -> GameObject* {
                          app::ParentMenuControl* a = area();
                          return a ? ObjectOf(a->returnToParentMainButton.Get()) : nullptr;
                        }),
                ShootAt(1.5, "parent_area_closed")}});
  }

  static bool FamilyOrGrownUpApp(app::AppStartHook::AppType edition) {
    return edition == app::AppStartHook::AppType::ONDAVIAPP ||
           edition == app::AppStartHook::AppType::GROWNUPAPP;
  }

  // The scene of the edition's first screen; the family app's saved log-in goes on at once
  // to its first scene after log-in.
  static std::string FirstTourScene(app::AppStartHook::AppType edition) {
    if (edition == app::AppStartHook::AppType::ONDAVIAPP &&
        platform::engine::PlayerPrefs::HasKey(app::AppStartHook::savedEmailKey()))
      return "Home Scene";
    return sim::FirstScreenScene(edition);
  }

  // The family and grown-up apps' road to their connection screen: a new family signs up on
  // the log-in page (the family app then plays the animated manual, whose end takes the
  // log-in on to the app's first scene after log-in); a returning one comes there with its
  // saved log-in.
  void PlanAppLogIn(app::AppStartHook::AppType edition) {
    PlanSignUp(edition);
    // The app's first screen after log-in carries the connection screen (the family app's
    // scene 2, the grown-up app's scene 1).
    tour_.Add({"connection screen after log-in",
               [] {
                 app::OVConnectUI* ui = app::OVConnectUI::instance;
                 return ui && ui->gameObject()->ActiveInHierarchy() ? AppTour::Go : AppTour::Wait;
               },
               60,
               {ShootAt(kSettle, "home")}});
  }

  // A new family's sign-up on the log-in page and, in the editions that show it after a
  // registration, the device manual played through.
  void PlanSignUp(app::AppStartHook::AppType edition) {
    // Names, e-mail, password twice, the terms, Confirm; then the result popup, closed.
    tour_.Add(
        {std::string("account signed up on the local ") +
             (edition == app::AppStartHook::AppType::GROWNUPAPP ? "grown-up" : "family") + " backend",
         [this] {
           return world_->engine && world_->engine->FindObjectOfType<app::RegistManager>() ? AppTour::Go
                                                                                           : AppTour::Skip;
         },
         0,
         {{0.0, [this] { signUpPlayed_ = true; }}, TapAt(0.3, 540, 1501), TypeAt(0.5, "Sam"), TapAt(0.8, 540, 1360), TypeAt(1.0, "Lee"),
          TapAt(1.3, 540, 1220), TypeAt(1.5, kTourEmail), TapAt(1.8, 400, 1080), TypeAt(2.0, "Brush-2-day"),
          TapAt(2.3, 400, 940), TypeAt(2.5, "Brush-2-day"), TapAt(2.8, 149, 801), ShootAt(3.3, "sign_up"),
          TapAt(3.6, 540, 340), ShootAt(6.0, "signed_up"),
          TapOnAt(6.5, "the result's close",
                  [] {
                    app::GlobalUIController* layer = app::GlobalUIController::instance;
                    app::GenericPopupController* alert = layer ? layer->genericAlert.Get() : nullptr;
                    return alert ? FindDescendant(alert->gameObject(), "ExitButton") : nullptr;
                  }),
          ShootAt(8.0, "after_sign_up")}});
    if (edition != app::AppStartHook::AppType::GROWNUPAPP) {
      // The manual after the registration: the brush of this run chosen, a tap on each step,
      // the end button.
      const bool sonic = sim::ProfileOf(brushModel_).has_motor;
      std::vector<Action> taps;
      for (int i = 0; i < 6; ++i) taps.push_back(TapManualAt(1.5 + 1.5 * i, sonic));
      taps.insert(taps.begin() + 2, ShootAt(3.6, "manual"));
      tour_.Add({"device manual played through",
                 [this] {
                   if (!signUpPlayed_) return AppTour::Skip;  // a saved log-in: no manual
                   platform::engine::Component* manual = app::StartLogin::mascotManual.Get();
                   if (manual && manual->gameObject()->ActiveInHierarchy()) return AppTour::Go;
                   return app::OVConnectUI::instance ? AppTour::Skip : AppTour::Wait;
                 },
                 10, taps});
    }
  }

  // The family and grown-up apps' settings over the connection screen, opened by the host's
  // settings button: the main page, the brush-head reminder page with its manual-date popup (a
  // day of the month before chosen in the date picker and confirmed, the stored reminder date
  // told), the brushing-time and the language pages, each left with the menu's back button.
  void PlanAppSettings(app::AppStartHook::AppType edition) {
    tour_.Add({"settings",
               nullptr,
               0,
               {TapOnAt(1.0, "the host's settings button",
                        [] {
                          return FindDescendant(platform::engine::GameObject::Find("SettingsHostCanvas"),
                                                "SettingsButton");
                        }),
                ShootAt(2.2, "settings")}});
    if (!FamilyOrGrownUpApp(edition)) {  // the game editions without their game system: no host
      tour_.Add({"settings closed", nullptr, 0, {BackAt(0.5)}});
      return;
    }
    auto menu = [this]() -> app::SettingsMenu* {
      return world_->engine ? world_->engine->FindObjectOfType<app::SettingsMenu>() : nullptr;
    };
    auto category = [menu](int index) { return [menu, index] { return CategoryButtonOf(menu(), index); }; };
    auto picker = [this, menu]() -> app::DateSelectorPopup* {
      app::SettingsMenu* m = menu();
      if (app::DateSelectorPopup* own = m ? m->datePopup.Get() : nullptr;
          own && own->gameObject()->ActiveInHierarchy())
        return own;
      return world_->engine ? world_->engine->FindObjectOfType<app::DateSelectorPopup>() : nullptr;
    };
    auto back = [menu] { return BackButtonOf(menu()); };
    auto menuReady = [menu] {
      app::SettingsMenu* m = menu();
      return m && m->currentSubPageIndex == -1 ? AppTour::Go : AppTour::Wait;
    };
    tour_.Add(
        {"brush-head reminder page",
         menuReady,
         5,
         {{0.1, [this] { reminderBefore_ = platform::engine::PlayerPrefs::GetString("reminderDate", ""); }},
          TapOnAt(0.3, "the reminder category", category(app::SettingsMenu::Reminder)),
          ShootAt(1.2, "reminder_page"),
          TapOnAt(1.5, "the set-manually button",
                  [menu]() -> platform::engine::GameObject* {
                    app::SettingsMenu* m = menu();
                    platform::engine::GameObject* page = m ? m->subPage_Toothbrush.Get() : nullptr;
                    return page ? FindDescendant(page, "ManualSetButton") : nullptr;
                  }),
          ShootAt(2.2, "reminder_manual_date"),
          TapOnAt(2.5, "the change date",
                  [menu]() -> platform::engine::GameObject* {
                    app::SettingsMenu* m = menu();
                    return m ? ObjectOf(m->reminder_manualReminderDateRich.Get()) : nullptr;
                  }),
          TapOnAt(3.0, "the month before",
                  [picker]() -> platform::engine::GameObject* {
                    app::DateSelectorPopup* p = picker();
                    return p ? ObjectOf(p->previousMonthButton.Get()) : nullptr;
                  }),
          TapOnAt(3.4, "its 15th",
                  [picker]() -> platform::engine::GameObject* {
                    app::DateSelectorPopup* p = picker();
                    app::CalendarDisplay* c = p ? p->calendar.Get() : nullptr;
                    if (!c) return nullptr;
                    const std::size_t cell = static_cast<std::size_t>(c->dayOfWeekOffset + 14);
                    return cell < c->dateGrid.size() ? c->dateGrid[cell].cellObj.Get() : nullptr;
                  }),
          ShootAt(3.8, "reminder_date_picker"),
          TapOnAt(4.1, "the picker's confirm",
                  [picker]() -> platform::engine::GameObject* {
                    app::DateSelectorPopup* p = picker();
                    return p ? ObjectOf(p->confirmButton.Get()) : nullptr;
                  }),
          ShootAt(4.8, "reminder_date_chosen"),
          TapOnAt(5.1, "the popup's confirm",
                  [menu]() -> platform::engine::GameObject* {
                    app::SettingsMenu* m = menu();
                    app::GenericPopupController* popup = m ? m->reminder_manualSetPopup.Get() : nullptr;
                    return popup ? ObjectOf(popup->confirmButton.Get()) : nullptr;
                  }),
          {5.6,
           [this] {
             const std::string after = platform::engine::PlayerPrefs::GetString("reminderDate", "");
             std::printf("  %6.2f s  reminder date stored: %s (was %s)\n", world_->Elapsed(), after.c_str(),
                         reminderBefore_.empty() ? "none" : reminderBefore_.c_str());
           }},
          ShootAt(5.8, "reminder_page_after"),
          TapOnAt(6.2, "the settings' back button", back)}});
    tour_.Add({"brushing-time page",
               menuReady,
               5,
               {TapOnAt(0.8, "the brushing-time category", category(app::SettingsMenu::BrushingTime)),
                ShootAt(1.7, "brushing_time_page"), TapOnAt(2.1, "the settings' back button", back)}});
    tour_.Add({"language page",
               menuReady,
               5,
               {TapOnAt(0.8, "the language category", category(app::SettingsMenu::Language)),
                ShootAt(1.7, "language_page"), TapOnAt(2.1, "the settings' back button", back), ShootAt(2.8, "settings_again")}});
  }

  // A tap on what the animated manual offers now: the end button, the brush of this run, or
  // anywhere on a step; nothing once it has ended.
  Action TapManualAt(double at, bool sonic) {
    return TapOnAt(at, "the manual", [sonic]() -> platform::engine::GameObject* {
      platform::engine::Component* manual = app::StartLogin::mascotManual.Get();
      if (!manual || !manual->gameObject()->ActiveInHierarchy()) return nullptr;
      for (const char* name : {"EndButton", sonic ? "SonicButton" : "GenButton", "TapArea"})
        if (platform::engine::GameObject* g = FindDescendant(manual->gameObject(), name);
            g && g->ActiveInHierarchy())
          return g;
      return nullptr;
    });
  }

  static platform::engine::GameObject* FindDescendant(platform::engine::GameObject* root,
                                                      const std::string& name) {
    if (!root) return nullptr;
    for (platform::engine::GameObject* child : root->Children()) {
      if (child->Name() == name) return child;
      if (platform::engine::GameObject* g = FindDescendant(child, name)) return g;
    }
    return nullptr;
  }

  // The seasonal toggle when the connection screen carries one, and the greeting when it shows.
  void ReportSeasonal() {
    app::OVConnectUI* ui = app::OVConnectUI::instance;
    if (!ui || ui == seasonalReported_) return;
    seasonalReported_ = ui;
    if (ui->christmasMode.Get())
      std::printf("  %6.2f s  seasonal toggle %s\n", world_->Elapsed(),
                  app::GamesShell().IsChristmasActive() ? "on" : "off");
    if (auto* greeting = ui->christmasAlert.Get(); greeting && greeting->gameObject()->ActiveInHierarchy())
      std::printf("  %6.2f s  seasonal greeting shown\n", world_->Elapsed());
  }

  static bool DeviceLayerUp() {
    auto manager = Ondavi::OVCore::BluetoothManager;
    return Ondavi::OVCore::Input.Get() && manager &&
           manager->InterfaceState() > Ondavi::BLEInterfaceState::Initialising;
  }

  static bool BrushReady() {
    auto* input = Ondavi::OVCore::Input.Get();
    return input && input->GetConnectionState(1) == Ondavi::ConnectionState::Ready;
  }

  void Shoot(const std::string& file, bool announce = true) {
    if (o_.screenshotDir.empty()) return;
    platform::render::Renderer& renderer = host_->renderer();
    renderer.RenderFrame();
    std::string path = (std::filesystem::path(o_.screenshotDir) / file).string();
    if (renderer.Screenshot(path)) {
      if (announce) std::printf("  %6.2f s  screenshot %s\n", world_->Elapsed(), path.c_str());
    } else {
      std::fprintf(stderr, "ondavi app: could not write %s\n", path.c_str());
      Fail("could not write " + path);
    }
  }

  struct Pending {
    int index = 0;
    std::string name;
    double at = 0;
    bool open = false;
    bool first = false;
  };

  AppOptions o_;
  AppSummary summary_;
  std::FILE* jsonOut_ = nullptr;
  bool inGame_ = false;
  std::string dataDir_;
  std::unique_ptr<sim::AppWorld> appWorld_;
  VirtualWorld* world_ = nullptr;
  std::shared_ptr<sim::VirtualBrush> brush_;
  std::unique_ptr<platform::render::AppHost> host_;
  Pending pending_;
  std::size_t next_ = 0;
  bool failed_ = false;
  bool textsReported_ = false;
  bool screenWanted_ = false;
  bool gameEdition_ = false;
  double readyAt_ = -1;
  bool readyShot_ = false;
  std::shared_ptr<sim::VirtualBootloader> bootloader_;
  std::string firmwareListed_;
  double wokeAt_ = -1;
  int popupShown_ = -1;
  double popupShotAt_ = -1;
  bool wasReady_ = false;
  app::OVConnectUI* seasonalReported_ = nullptr;
  bool touring_ = false;
  platform::engine::ObjectRef<platform::engine::GameObject> debugMenu_;
  bool firmware_ = false;
  Ondavi::DeviceModel brushModel_ = Ondavi::DeviceModel::Orbit;
  std::string reminderBefore_;
  bool signUpPlayed_ = false;
  AppTour tour_;
  int tourShots_ = 0;
  double sceneAt_ = 0;
  double gameEndedAt_ = -1;
  int rewardsBefore_ = -1;
  bool scoreSeen_ = false;
  static constexpr const char* kTourEmail = "family@example.com";
  static constexpr double kLongestTour = 900;
  bool loginPageShown_ = false;
  bool manualShown_ = false;
  bool alertOpen_ = false;
  int scoreCacheState_ = -1;
  bool scoreLayerNote_ = false;
};

}  // namespace

void AddApp(CLI::App& app, int* exitCode) {
  auto o = std::make_shared<AppOptions>();
  auto* cmd = app.add_subcommand(
      "app", "Run the app in one of its editions on a virtual brush and the local backends");
  cmd->footer(AppScriptHelp());
  // The default is the edition of the engine's own product name, "Ondavi": the family app.
  o->edition = app::AppStartHook::AppTypeName(app::AppStartHook::AppTypeFromProductName(
      platform::engine::Application::ProductName()));
  cmd->add_option("--edition", o->edition,
                  "Edition: VELLORA, LANTERN, HARBOR, MOSAIC, CAROUSEL, ONDAVIAPP or GROWNUPAPP")
      ->capture_default_str();
  cmd->add_option("--screenshot", o->screenshotDir, "Write a PNG of every scene reached into this folder");
  cmd->add_option("--script", o->script, "Play timed touches and back keys from this file (format below)");
  cmd->add_option("--brush-script", o->brushScript,
                  "The virtual brush's brushing in every game, as in 'ondavi run --script': one segment a line, "
                  "SIDE SPEED SECONDS [PRESSURE] [motor-off] (default: the four sides in turn with a few seconds "
                  "pressed too hard, repeated)");
  cmd->add_option("--seconds", o->seconds, "Virtual seconds to run (default: 6, or the script's length + 1)")
      ->check(CLI::Range(0.0, 3600.0));
  cmd->add_option("--email", o->email, "A saved log-in e-mail (as after an earlier log-in)");
  cmd->add_option("--known-account", o->knownAccount,
                  "EMAIL:PASSWORD of an account the local family and grown-up backends know from the start "
                  "(not saved on the phone), to log in with through the log-in page");
  cmd->add_option("--model", o->model,
                  "Brush model (" + ModelNames() + "; default: Pulsar in the game editions, Orbit in the family and "
                  "grown-up apps)");
  cmd->add_option("--phone-language", o->phoneLanguage,
                  "The phone's language on a first start (English, German, French, Spanish, Russian, Dutch, "
                  "Polish, Japanese, Korean, Italian, Ukrainian, Croatian, Hungarian, Turkish)");
  cmd->add_option("--width", o->width, "Screen width in pixels")
      ->check(CLI::Range(64, 8192))
      ->capture_default_str();
  cmd->add_option("--height", o->height, "Screen height in pixels")
      ->check(CLI::Range(64, 8192))
      ->capture_default_str();
  cmd->add_option("--data-dir", o->dataDir,
                  "Data folder, one folder per edition below it; the same folder again is a returning user "
                  "(default: in a window $XDG_DATA_HOME/ondavi or ~/.local/share/ondavi, headless a fresh "
                  "temporary folder)");
  cmd->add_flag("--firmware-update", o->firmwareUpdate,
                "The brush runs a firmware one revision behind the image the local device-data backend serves "
                "(as in ondavi flash); script times count from the brush waking up once the image is fetched, "
                "and every state of the update popup gets its picture");
  cmd->add_option("--family-backend", o->familyBackend,
                  "The family backend's REST root (default: the local one), e.g. https://host/api/v1");
  cmd->add_option("--grownup-backend", o->grownUpBackend,
                  "The grown-up backend's REST root (default: the local one), e.g. https://host/api/v1");
  cmd->add_option("--date", o->date, "The day the phone's clock starts on, YYYY-MM-DD (default: today)");
  cmd->add_flag("--headless", o->headless, "Never open a window (default: a window when a display exists)");
  cmd->add_flag("--brushing", o->brushing,
                "The virtual brush brushes its brushing script (--brush-script or the default) all the time, "
                "over and over, not only in games");
  cmd->add_flag("--tour", o->tour,
                "The scripted run (the default headless): pictures of the screens into the data folder's "
                "\"screens\" folder unless --screenshot names one, then the summary");
  cmd->add_flag("--development-build", o->developmentBuild,
                "Run as a development build: console capture, the debug menu (opened by the tour over the Ready "
                "brush, with its picture and a saved log) and the log console");
  cmd->add_flag("--json", o->json, "Print the summary as one JSON object (the progress lines go to stderr)");
  cmd->add_flag("--verbose", o->verbose, "Show the app's and the device layer's log on stderr");
  cmd->callback([o, exitCode] {
    AppRun run(*o);
    try {
      *exitCode = run.Run();
    } catch (const ToolError& e) {
      std::fprintf(stderr, "ondavi app: %s\n", e.what());
      *exitCode = 1;
    }
  });
}

}  // namespace ondavi_tool
