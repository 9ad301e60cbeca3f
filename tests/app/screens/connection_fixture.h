#pragma once
// The connection screen on the real device layer in the shared virtual world: manual clock,
// virtual central and brushes, the local backends, frames of 1/60 s. The shell and the
// accounts are their recording stand-ins (texts answer their keys); the screen's menu object
// counts the messages it gets.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/games/chronos.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/ov_menu_buttons.h"
#include "app/shell/generic_popup_controller.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/ui/date_time.h"
#include "sim/world/app_world.h"
#include "support/log_recorder.h"

namespace screenstest {

using Ondavi::ConnectionState;
using Ondavi::DeviceModel;
using PopupType = app::OVConnectUI::PopupType;

// The scene's menu object.
class MenuCounter : public platform::engine::Behaviour {
 public:
  int launches = 0;
  int refreshes = 0;

 protected:
  void Awake() override {
    RegisterMessage("LaunchGame", [this](const platform::engine::Value&) { ++launches; });
    RegisterMessage("RefreshMenu", [this](const platform::engine::Value&) { ++refreshes; });
  }
};

// A brushing segment of `seconds`: a side brushed at good speed, the motor on or off, and an
// optional battery byte.
inline sim::BrushingSegment Segment(double seconds, bool motorOn = true, std::optional<std::uint8_t> battery = {}) {
  sim::BrushingSegment s;
  s.side = Ondavi::BrushingDirection::Up;
  s.speed = Ondavi::BrushingSpeed::Good;
  s.motor_on = motorOn;
  s.battery = battery;
  s.duration = std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  return s;
}

inline sim::BrushingScript Looping(std::vector<sim::BrushingSegment> segments) {
  sim::BrushingScript script;
  script.segments = std::move(segments);
  script.loop = true;
  return script;
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::AppWorld::Options o;
    o.memoryPrefs = true;
    world = std::make_unique<sim::AppWorld>(o);
    ASSERT_TRUE(world->Started());
    // A summer day in the phone's own zone: outside the seasonal window unless a test moves it.
    platform::ui::TimeZone::SetLocal(platform::ui::TimeZone::Utc());
    SetDate(2026, 6, 15);
    shell = std::make_shared<app::GamesShellStandIn>();
    shell->app = app::gseam::AppType::VELLORA;
    shell->singlePlayer = true;
    shell->screenTimeout = 30;
    accounts = std::make_shared<app::GamesAccountStandIn>();
    accounts->userId = "user-1";
    app::SetGamesShell(shell);
    app::SetGamesAccounts(accounts);
    app::Chronos::Reset();
    app::RegisterConnectionScreenTemplates();
    app::OVConnectUI::btInitFailFallbackReset = false;
    app::OVConnectUI::OVCoreForceResetCount = 0;
  }

  // The wall clock at noon of that day (monotonic time goes on untouched).
  void SetDate(int year, int month, int day) {
    const platform::ui::DateTime noon(year, month, day, 12, 0, 0, 0, platform::ui::DateTimeKind::Utc);
    world->world.clock->SetUtc(platform::Clock::UtcTimePoint(
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(noon.ToUnixSeconds()))));
  }

  void TearDown() override {
    world->Shutdown();
    app::OVConnectUI::instance = nullptr;
    app::OVConnectUI::btInitFailFallbackReset = false;
    app::OVConnectUI::OVCoreForceResetCount = 0;
    platform::ui::TimeZone::SetLocal(nullptr);
    app::SetGamesShell(nullptr);
    app::SetGamesAccounts(nullptr);
    platform::engine::Application::ClearOpenedUrls();
  }

  // The device layer starts (OVInput connects player 1 by itself) and the screen is placed.
  void StartApp(app::gseam::AppType edition = app::gseam::AppType::VELLORA) {
    shell->app = edition;
    Ondavi::OVCore::AppID = "TEST";
    Ondavi::OVCore::Initialise();
    // The menu scene with the screen comes after log-in, once the BLE interface is up.
    ASSERT_TRUE(RunUntil(
        [] {
          auto manager = Ondavi::OVCore::BluetoothManager;
          return manager && manager->InterfaceState() > Ondavi::BLEInterfaceState::Initialising;
        },
        10));
    platform::engine::GameObject* host = platform::engine::GameObject::Create("MenuHost");
    menu = host->AddComponent<MenuCounter>();
    app::ConnectionScreenScene scene;
    scene.menuLogic = host;
    ui = app::CreateConnectionScreen(scene);
    Run(0.05);
    ASSERT_NE(buttons(), nullptr);
  }

  bool RunUntil(const std::function<bool()>& pred, double seconds) { return world->world.RunUntil(pred, seconds); }
  void Run(double seconds) { world->world.RunFor(seconds); }

  Ondavi::OVInput& input() { return *Ondavi::OVCore::Input.Get(); }
  ConnectionState State() { return input().GetConnectionState(1); }
  app::OVUI_MenuButtons* buttons() { return ui ? ui->ovButtons.Get() : nullptr; }
  app::GenericPopupController* alert() { return ui->connectionPopup.Get(); }
  bool AlertShown() { return ui->ConnectionAlertShown(); }
  std::string AlertText() {
    if (shell->app == app::gseam::AppType::GROWNUPAPP) return shell->alertShown ? shell->alertText : "";
    return AlertShown() && alert()->Body() ? alert()->Body()->GetText() : "";
  }
  platform::ui::TextLabel* NameLabel() { return buttons()->ondaviNameLabel.Get(); }
  std::string BatterySprite() {
    auto* image = dynamic_cast<platform::ui::Image*>(buttons()->dButton[0]->TargetGraphic());
    return image ? image->SpriteName() : "";
  }
  // A tap on player 1's connect button (or its disconnect button while the brush is Ready).
  void TapConnect() {
    auto& button = State() == ConnectionState::Ready ? buttons()->dButton[0] : buttons()->cButton[0];
    buttons()->ButtonAction_ToggleConnection(button->gameObject());
  }

  std::unique_ptr<sim::AppWorld> world;
  std::shared_ptr<app::GamesShellStandIn> shell;
  std::shared_ptr<app::GamesAccountStandIn> accounts;
  app::OVConnectUI* ui = nullptr;
  MenuCounter* menu = nullptr;
};

}  // namespace screenstest
