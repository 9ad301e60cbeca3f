// The parent area in the running app: VELLORA boots to its profile screen (a saved log-in), a tap on the
// parent-area button and a grown-up's year typed into the gate open the settings main page
// under the area's blue header; closed again, a child's year shakes the gate and closes it.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/screens/parent_menu_control.h"
#include "app/screens/settings_menu.h"
#include "app/shell/morvent_date.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/transform.h"
#include "sim/app/app_boot.h"
#include "sim/world/app_world.h"
#include "support/test_support.h"

namespace roads {
namespace {

using AppType = app::AppStartHook::AppType;
using platform::ui::InputInjector;
using platform::ui::RectTransform;

class ParentAreaRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
  }
  void TearDown() override {
    InputInjector::Clear();
    sim::ResetApp();
    platform::engine::Resources::SetRoot({});
  }
  testing_support::TempDir data;
};

TEST_F(ParentAreaRoad, AGrownUpsYearOpensTheSettingsAndAChildsYearClosesTheGate) {
  sim::AppWorld::Options options;
  options.dataDir = data.str();
  options.appFolder = "VELLORA";
  sim::AppWorld world(options);
  ASSERT_TRUE(world.Started());
  world.AddBrush(Ondavi::DeviceModel::Gen2017);
  // A family that logged in before: its e-mail and log-in are saved, so no log-in page covers
  // the profile screen.
  {
    using platform::engine::PlayerPrefs;
    sim::FamilyAccount family;
    family.email = "parent@example.org";
    const std::string token = world.family->AddAccount(family);
    PlayerPrefs::SetString(app::AppStartHook::savedEmailKey(), family.email);
    PlayerPrefs::SetString("token", token);
    PlayerPrefs::SetString("user_id", world.family->AccountByToken(token)->userId);
    PlayerPrefs::Save();
  }
  sim::InstallApp(world, {AppType::VELLORA});
  auto& engine = *world.world.engine;
  std::string scene;
  engine.AddSceneLoaded([&](const platform::engine::Scene& s, platform::engine::LoadSceneMode) { scene = s.name; });
  engine.LoadScene(0);
  ASSERT_TRUE(world.world.RunUntil([&] { return scene == "Login Scene"; }, 10)) << scene;
  world.world.RunFor(1);

  app::ParentMenuControl* area = engine.FindObjectOfType<app::ParentMenuControl>();
  ASSERT_NE(area, nullptr);
  auto tap = [&](platform::engine::GameObject* target) {
    ASSERT_NE(target, nullptr);
    InputInjector::Tap(RectTransform::Of(target)->WorldRect().center());
    world.world.RunUntil([] { return InputInjector::Idle(); }, 1);
  };
  auto enterYear = [&](const std::string& year) {
    tap(area->gameObject()->FindChild("ParentAreaButton"));
    ASSERT_TRUE(area->ageGate->ActiveSelf());
    tap(area->yearCheckFieldRich->gameObject());
    InputInjector::TypeText(year);
    world.world.RunFor(0.1);
    tap(area->ageGate->FindChild("AgeGate/Confirm"));
  };

  app::MorventDate now;
  now.SetDateTimeNow();
  enterYear(std::to_string(now.Year - 40));
  world.world.RunFor(0.5);
  ASSERT_TRUE(area->parentAreaObj->ActiveSelf());
  EXPECT_FALSE(area->ageGate->ActiveSelf());
  app::SettingsMenu* menu = area->parentSettings.Get();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->originPage->ActiveInHierarchy());
  EXPECT_EQ(area->main_HeaderRich->GetText(), "Settings");
  // Drawn: the area's header bar is blue, the menu below it is not.
  platform::render::Renderer renderer;
  renderer.RenderFrame();
  const auto bar = renderer.Pixel(540, 10);
  EXPECT_NEAR(bar.b, 0x7E / 255.0f, 0.02f);
  EXPECT_NEAR(bar.r, 0.0f, 0.02f);
  EXPECT_GT(renderer.Pixel(540, 1800).r, 0.5f);

  // Closed with the header's button; a child's year shakes the gate, which closes 0.6 s later.
  tap(area->returnToParentMainButton->gameObject());
  EXPECT_FALSE(area->parentAreaObj->ActiveSelf());
  enterYear(std::to_string(now.Year - 6));
  EXPECT_TRUE(area->ageGate->ActiveSelf());
  world.world.RunFor(0.5);
  EXPECT_TRUE(area->ageGate->ActiveSelf());
  world.world.RunFor(0.2);
  EXPECT_FALSE(area->ageGate->ActiveSelf());
  EXPECT_FALSE(area->parentAreaObj->ActiveSelf());
  world.Shutdown();
}

}  // namespace
}  // namespace roads
