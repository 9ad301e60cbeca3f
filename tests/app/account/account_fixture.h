#pragma once
// Shared set-up of the account tests: an engine on a manual clock, in-memory preferences, the
// console lines of non-production builds collected, every static of the shell and of this
// room back to its start, and (on request) the global UI layer with the shared alert and a
// local family backend reached through an HTTP client on the same manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/account/account_addresses.h"
#include "app/account/account_seams.h"
#include "app/account/ondavi_api_handler.h"
#include "app/account/server_data_loader.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/games/games_account_seam.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/region_loader.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_engine_bridge.h"
#include "platform/android/fake_android_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/http/http_client.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/ui/culture.h"
#include "sim/backend/family_backend.h"
#include "support/test_support.h"

namespace accounttest {

using app::OndaviAPIHandler;
using app::UserAccount;
using platform::engine::Application;
using platform::engine::GameObject;
using platform::engine::PlayerPrefs;
using platform::engine::Value;
using AppType = app::AppStartHook::AppType;

// A receiver that writes down every answer of one method.
class Receiver : public platform::engine::Behaviour {
 public:
  std::vector<Value> got;
  void Listen(const std::string& method) {
    RegisterMessage(method, [this](const Value& v) { got.push_back(v); });
  }
};

class AccountEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock);
    PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    Application::ResetToDefaults();
    Application::SetPersistentDataPath(dir.str());
    platform::ui::CultureInfo::ResetToDefaults();
    Ondavi::OVDebug::ResetForTesting();
    Ondavi::OVDebug::ovSettingsProductionBuild = false;
    Ondavi::OVDebug::forceDebug = true;
    Ondavi::coredetail::SetEngineConsoleSink([this](Ondavi::coredetail::ConsoleKind, const std::string& line) {
      std::lock_guard g(console_m);
      console.push_back(line);
    });
    ResetStatics();
    // The account looks the phone up at its start: a loopback port that refuses at once
    // until a test starts the local backend.
    app::AccountAddresses::SetFamilyApiRoot("http://127.0.0.1:9/api/v1");
    platform::http::ClientOptions options;
    options.clock = clock;
    http = std::make_shared<platform::http::HttpClient>(options);
    OndaviAPIHandler::SetHttpClient(http);
    android = std::make_shared<platform::android::FakeAndroidBridge>();
    android->SetSecureSetting("android_id", "phone-1");
    platform::android::AndroidBridge::SetCurrent(android);
    app::InstallAccountIntoShell();
    engine = std::make_unique<platform::engine::Engine>();
  }
  void TearDown() override {
    engine.reset();
    if (http) http->Shutdown();
    OndaviAPIHandler::SetHttpClient(nullptr);
    http.reset();
    backend.reset();
    platform::android::AndroidBridge::SetCurrent(nullptr);
    ResetStatics();
    app::InstallAccountSeam(nullptr);
    app::SetGamesAccounts(nullptr);
    Ondavi::coredetail::SetEngineConsoleSink({});
    Ondavi::OVDebug::ResetForTesting();
    Application::ResetToDefaults();
    platform::ui::CultureInfo::ResetToDefaults();
    PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::Clock::SetDefault(nullptr);
  }
  static void ResetStatics() {
    app::AppStartHook::ResetForTesting();
    app::GlobalUIController::ResetForTesting();
    app::GlobalSoundManager::ResetForTesting();
    app::OVCommonLocalizationDataFile::ResetForTesting();
    app::LocalizationDataFile::ResetForTesting();
    app::RegionLoader::ResetForTesting();
    app::InstallGameSeams({});
    app::InstallScreenSeams({});
    app::Chronos::Reset();
    UserAccount::ResetForTesting();
    OndaviAPIHandler::ResetForTesting();
    app::ServerDataLoader::ResetForTesting();
    app::AccountAddresses::ResetForTesting();
    app::CorporateColors::InitialiseColours();
  }

  void UseEdition(AppType app) { Application::SetProductName(app::AppStartHook::ProductNameFor(app)); }
  void SetOnline(bool online) {
    Application::SetInternetReachability(online ? platform::engine::NetworkReachability::ViaLocalAreaNetwork
                                                : platform::engine::NetworkReachability::NotReachable);
  }
  // One frame of `dt` seconds, the manual clock moved along with it.
  void Frame(double dt = 0.1) {
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }
  bool Logged(const std::string& text) {
    std::lock_guard g(console_m);
    for (auto& l : console)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Console() {
    std::lock_guard g(console_m);
    return console;
  }

  // The account object, which adds its family client, on one object as the log-in gate makes it.
  UserAccount* MakeAccount() {
    host = GameObject::Create("Localization");
    account = host->AddComponent<UserAccount>();
    client = UserAccount::apiConnect;
    return account;
  }

  // The shared alert (the global UI layer on a boot object).
  void BuildGlobalUI() {
    GameObject* boot = GameObject::Create("RegionLoader");
    layer = app::BuildGlobalUILayer(boot, {1080, 1920});
    layer->InitialiseGlobalUILayer();
    Frame(0);
  }
  app::GenericPopupController* Alert() { return layer ? layer->genericAlert.Get() : nullptr; }
  bool AlertShown() { return Alert() && Alert()->gameObject()->ActiveSelf(); }

  // A local family backend with the family root pointed at it.
  void StartBackend() {
    backend = std::make_unique<sim::FamilyBackend>();
    ASSERT_TRUE(backend->Start());
    app::AccountAddresses::SetFamilyApiRoot(backend->ApiRoot());
  }
  // Zero-length frames until `pred` holds (the backend answers in real time; the manual clock
  // does not move).
  bool Until(const std::function<bool()>& pred) {
    return testing_support::Eventually([&] {
      Frame(0);
      return pred();
    });
  }
  Receiver* MakeReceiver(const std::string& method) {
    auto* r = GameObject::Create("Receiver")->AddComponent<Receiver>();
    r->Listen(method);
    return r;
  }
  // Waits for the receiver's first answer.
  const Value* Answer(Receiver* r, std::size_t count = 1) {
    if (!Until([&] { return r->got.size() >= count; })) return nullptr;
    return &r->got[count - 1];
  }

  testing_support::TempDir dir;
  std::shared_ptr<platform::ManualClock> clock;
  std::unique_ptr<platform::engine::Engine> engine;
  std::mutex console_m;
  std::vector<std::string> console;
  GameObject* host = nullptr;
  UserAccount* account = nullptr;
  OndaviAPIHandler* client = nullptr;
  app::GlobalUIController* layer = nullptr;
  std::unique_ptr<sim::FamilyBackend> backend;
  std::shared_ptr<platform::http::HttpClient> http;
  std::shared_ptr<platform::android::FakeAndroidBridge> android;
};

}  // namespace accounttest
