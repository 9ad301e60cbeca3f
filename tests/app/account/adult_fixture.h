#pragma once
// The grown-up backend client over the local grown-up backend: an engine on a manual clock,
// in-memory preferences, the GROWNUPAPP edition with its global UI layer (for the
// authentication-failed alert), the client on an object of its own, a receiver that keeps
// every answer it gets, and the console lines of non-production builds.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/account/account_addresses.h"
#include "app/account/account_seams.h"
#include "app/account/ov_adult_api_handler.h"
#include "app/account/user_account.h"
#include "app/games/chronos.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/boot_scenes.h"
#include "app/shell/colors.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/seam_account.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_engine_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/http/http_client.h"
#include "platform/tasks/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/culture.h"
#include "sim/backend/grownup_backend.h"
#include "support/test_support.h"

namespace adulttest {

using platform::engine::Application;
using platform::engine::GameObject;
using platform::engine::PlayerPrefs;
using platform::engine::Value;
using Handler = app::OV_AdultAPIHandler;
using app::UserAccount;
using AppType = app::AppStartHook::AppType;

// Keeps every answer, and the game's target time at the moment each one arrived.
class Receiver : public platform::engine::Behaviour {
 public:
  std::vector<Value> got;
  std::vector<int> targetAtAnswer;

 protected:
  void Awake() override {
    RegisterMessage("Answer", [this](const Value& v) {
      got.push_back(v);
      targetAtAnswer.push_back(app::Chronos::playTime());
    });
  }
};

// A short description of an answer, for tables.
inline std::string Describe(const Value& v) {
  if (const int* i = v.TryAs<int>()) return std::to_string(*i);
  if (const std::string* s = v.TryAs<std::string>()) return "text:" + *s;
  if (const auto* u = v.TryAs<Handler::UnauthorizedErrorJSON>()) return "refused:" + u->detail;
  if (const auto* e = v.TryAs<Handler::HTTPValidationErrorJSON>())
    return "invalid:" + std::to_string(e->detail.size());
  if (v.Is<bool>()) return v.As<bool>() ? "true" : "false";
  return "record";
}

class AdultClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock);
    PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    Application::ResetToDefaults();
    Application::SetProductName(app::AppStartHook::ProductNameFor(AppType::GROWNUPAPP));
    platform::ui::CultureInfo::ResetToDefaults();
    Ondavi::OVDebug::ResetForTesting();
    Ondavi::OVDebug::ovSettingsProductionBuild = false;
    Ondavi::OVDebug::forceDebug = true;
    Ondavi::coredetail::SetEngineConsoleSink(
        [this](Ondavi::coredetail::ConsoleKind, const std::string& line) {
          std::lock_guard g(console_m);
          console.push_back(line);
        });
    ResetStatics();
    app::InstallAccountIntoShell();
    app::AppStartHook::allowReset = true;

    ASSERT_TRUE(backend.Start());
    platform::http::ClientOptions options;
    options.clock = clock;
    http = std::make_shared<platform::http::HttpClient>(options);
    Handler::SetHttpClient(http);
    app::OndaviAPIHandler::SetHttpClient(http);
    app::AccountAddresses::SetGrownUpApiRoot(backend.ApiRoot());
    // The account looks the phone up on the family host at its start: a loopback port that
    // refuses at once.
    app::AccountAddresses::SetFamilyApiRoot("http://127.0.0.1:9/api/v1");

    engine = std::make_unique<platform::engine::Engine>();
    GameObject* boot = GameObject::Create("RegionLoader");
    layer = app::BuildGlobalUILayer(boot, {1080, 1920});
    layer->InitialiseGlobalUILayer();
    // The account object, which adds its grown-up client, on one object as the log-in gate makes it.
    GameObject* host = GameObject::Create("Localization");
    account = host->AddComponent<UserAccount>();
    client = UserAccount::apiConnect_OVA;
    receiver = GameObject::Create("Page")->AddComponent<Receiver>();
    Frame();
  }

  void TearDown() override {
    engine.reset();
    http->Shutdown();
    backend.Stop();
    ResetStatics();
    app::InstallAccountSeam(nullptr);
    Ondavi::coredetail::SetEngineConsoleSink({});
    Ondavi::OVDebug::ResetForTesting();
    Application::ResetToDefaults();
    platform::ui::CultureInfo::ResetToDefaults();
    PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::Clock::SetDefault(nullptr);
  }

  static void ResetStatics() {
    Handler::ResetForTesting();
    app::OndaviAPIHandler::ResetForTesting();
    app::AppStartHook::ResetForTesting();
    app::GlobalUIController::ResetForTesting();
    app::OVCommonLocalizationDataFile::ResetForTesting();
    app::LocalizationDataFile::ResetForTesting();
    app::InstallGameSeams({});
    app::InstallScreenSeams({});
    app::Chronos::Reset();
    UserAccount::ResetForTesting();
    app::AccountAddresses::ResetForTesting();
    app::CorporateColors::InitialiseColours();
  }

  // One frame of `dt` seconds, the manual clock moved along with it.
  void Frame(double dt = 0.1) {
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }
  // Lets the requests in flight reach their answers (real time, no frames), then runs the
  // frame in which the client looks at them.
  void Settle() {
    ASSERT_TRUE(testing_support::Eventually([this] { return http->InFlight() == 0; }));
    Frame();
  }
  // Frames without time until the receiver holds `n` answers (the backend answers in real
  // time; the shared timer does not move).
  void AnswersUntil(std::size_t n) {
    testing_support::Eventually([&] {
      Frame(0.0);
      return receiver->got.size() >= n;
    });
    ASSERT_EQ(receiver->got.size(), n);
  }

  void Offline() {
    Application::SetInternetReachability(platform::engine::NetworkReachability::NotReachable);
  }
  void Online() {
    Application::SetInternetReachability(platform::engine::NetworkReachability::ViaLocalAreaNetwork);
  }
  // What the log-in page stores after a log-in.
  void SaveLogin(const std::string& email, const std::string& token, const std::string& userId) {
    account->SetPlayerEmail(email);
    account->SetToken(token);
    account->SetUser_id(userId);
  }

  app::GenericPopupController* Alert() { return layer->genericAlert.Get(); }
  bool AlertShown() { return Alert() && Alert()->gameObject()->ActiveSelf(); }
  platform::ui::Button* ExitButton() {
    for (auto* b : Alert()->gameObject()->GetComponentsInChildren<platform::ui::Button>(true))
      if (b->gameObject()->Name() == "ExitButton") return b;
    return nullptr;
  }
  bool Logged(const std::string& text) {
    std::lock_guard g(console_m);
    for (auto& l : console)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string ApiPath(const std::string& path) { return std::string(sim::GrownUpBackend::kRestRoot) + path; }

  sim::GrownUpBackend backend;
  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<platform::http::HttpClient> http;
  UserAccount* account = nullptr;
  std::unique_ptr<platform::engine::Engine> engine;
  app::GlobalUIController* layer = nullptr;
  Handler* client = nullptr;
  Receiver* receiver = nullptr;
  std::mutex console_m;
  std::vector<std::string> console;
};

}  // namespace adulttest
