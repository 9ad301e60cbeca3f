#pragma once
// The settings menu on the real device layer in the shared virtual world (manual clock,
// virtual central and brushes, frames of 1/60 s), the shell and the accounts as their
// recording stand-ins (texts answer their keys). The menu's host and analytics host write
// down every message they get.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/games/chronos.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/screens/settings_menu.h"
#include "app/shell/app_start_hook.h"
#include "device/core/ov_core.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/ui/input.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"
#include "sim/world/app_world.h"

namespace screenstest {

using AppType = app::gseam::AppType;
using Ondavi::ConnectionState;
using Ondavi::DeviceModel;

// Writes every message it answers as "Name(arg)", lists as "[a|b|c]".
class MessageRecorder : public platform::engine::Behaviour {
 public:
  std::vector<std::string> log;
  std::function<double()> clock;
  std::vector<double> times;

  static std::string Text(const platform::engine::Value& v) {
    if (const auto* s = v.TryAs<std::string>()) return *s;
    if (const int* i = v.TryAs<int>()) return std::to_string(*i);
    if (const bool* b = v.TryAs<bool>()) return *b ? "true" : "false";
    if (const auto* list = v.TryAs<platform::engine::ValueList>()) {
      std::string out = "[";
      for (std::size_t k = 0; k < list->size(); ++k) out += (k ? "|" : "") + Text((*list)[k]);
      return out + "]";
    }
    return "";
  }
  std::vector<std::string> Named(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& line : log)
      if (line.rfind(name + "(", 0) == 0) out.push_back(line);
    return out;
  }

 protected:
  void Awake() override {
    for (const char* m : {"SetHeader", "ReturnToMain", "OpenSubMenu", "UpdateMenu", "TriggerDateSelect",
                          "SwitchParentMenu", "LogButtonEvent", "LogSubScreen", "LogNewScreenEvent", "ShowOnboarding"})
      RegisterMessage(m, [this, m](const platform::engine::Value& v) {
        log.push_back(std::string(m) + "(" + Text(v) + ")");
        times.push_back(clock ? clock() : 0.0);
      });
  }
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::AppWorld::Options o;
    o.memoryPrefs = true;
    o.backends = withBackends;
    world = std::make_unique<sim::AppWorld>(o);
    ASSERT_TRUE(world->Started());
    shell = std::make_shared<TextShell>();
    shell->internet = true;
    accounts = std::make_shared<app::GamesAccountStandIn>();
    accounts->userId = "user-1";
    accounts->email = "parent@example.com";
    app::SetGamesShell(shell);
    app::SetGamesAccounts(accounts);
    app::RegisterSettingsMenuTemplates();
    // The games' clock keeps its target time for the whole run: each test starts from none.
    app::Chronos::Reset();
    production_ = Ondavi::OVSettings::IsProductionBuild;
    product_ = platform::engine::Application::ProductName();
  }

  void TearDown() override {
    world->Shutdown();
    app::SetGamesShell(nullptr);
    app::SetGamesAccounts(nullptr);
    app::Chronos::Reset();
    Ondavi::OVSettings::IsProductionBuild = production_;
    platform::engine::Application::SetProductName(product_);
    app::AppStartHook::m_currentAppIndex = -1;
    app::AppStartHook::supportedLanguageIDs.clear();
    platform::engine::Application::ClearOpenedUrls();
    platform::ui::InputInjector::Clear();
  }

  // The edition (the stand-in's and the shell's own, which the sliding base reads).
  void UseEdition(AppType edition, bool productionBuild = true) {
    shell->app = edition;
    platform::engine::Application::SetProductName(app::AppStartHook::ProductNameFor(edition));
    app::AppStartHook::m_currentAppIndex = -1;
    app::AppStartHook::supportedLanguageIDs.clear();  // the edition's languages, found again
    Ondavi::OVSettings::IsProductionBuild = productionBuild;
  }

  // The device layer starts; player 1 connects the brush by itself.
  std::shared_ptr<sim::VirtualBrush> StartBrush(DeviceModel model) {
    auto brush = world->AddBrush(model);
    Ondavi::OVCore::AppID = "TEST";
    Ondavi::OVCore::Initialise();
    return brush;
  }
  void WaitReady() { ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 20)); }

  // The menu under a canvas with its hosts; opened as the edition opens it (the parent area's
  // ShowSettingsMenu in the game editions, the host's ShowMainPage in the others).
  app::SettingsMenu* Open(AppType edition, std::vector<std::string> profiles = {}, bool productionBuild = true) {
    UseEdition(edition, productionBuild);
    canvas = platform::ui::CreateCanvas("Canvas");
    GameObject* h = GameObject::Create("Host");
    host = h->AddComponent<MessageRecorder>();
    host->clock = [this] { return world->world.Elapsed(); };
    GameObject* a = GameObject::Create(edition == AppType::GROWNUPAPP ? "AppSys" : "AppManager");
    appSys = a->AddComponent<MessageRecorder>();
    GameObject* m = platform::ui::Instantiate(app::SettingsMenu::TemplatePath, canvas->gameObject());
    menu = m->GetComponent<app::SettingsMenu>();
    Run(0.05);  // the menu starts (and builds itself)
    if (edition == AppType::ONDAVIAPP || edition == AppType::GROWNUPAPP) {
      menu->parentMenu = h;
      menu->ShowMainPage();
    } else {
      menu->ShowSettingsMenu(h, std::move(profiles));
    }
    Run(0.05);
    return menu;
  }

  bool RunUntil(const std::function<bool()>& pred, double seconds) { return world->world.RunUntil(pred, seconds); }
  void Run(double seconds) { world->world.RunFor(seconds); }
  ConnectionState State() {
    auto* input = Ondavi::OVCore::Input.Get();
    return input ? input->GetConnectionState(1) : ConnectionState::None;
  }

  // The listed category indexes in their order on the page (top first).
  std::vector<int> Listed() const {
    std::vector<std::pair<float, int>> shown;
    for (std::size_t i = 0; i < menu->subPageButton.size(); ++i)
      if (auto* b = menu->subPageButton[i].Get())
        if (b->gameObject()->ActiveSelf())
          shown.push_back({-menu->subPageButtonRect[i]->anchoredPosition.y, static_cast<int>(i)});
    std::sort(shown.begin(), shown.end());
    std::vector<int> out;
    for (auto& s : shown) out.push_back(s.second);
    return out;
  }
  std::string IconSprite(const platform::engine::ObjectRef<platform::ui::Image>& icon) const {
    return icon ? icon->SpriteName() : "";
  }
  std::vector<std::string> Urls() const { return platform::engine::Application::OpenedUrls(); }

  using GameObject = platform::engine::GameObject;

  // The world's local backends (off unless a test class asks for them before SetUp).
  bool withBackends = false;
  std::unique_ptr<sim::AppWorld> world;
  std::shared_ptr<TextShell> shell;
  std::shared_ptr<app::GamesAccountStandIn> accounts;
  platform::ui::Canvas* canvas = nullptr;
  app::SettingsMenu* menu = nullptr;
  MessageRecorder* host = nullptr;
  MessageRecorder* appSys = nullptr;

 private:
  bool production_ = true;
  std::string product_;
};

}  // namespace screenstest
