#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/screens/local_notification_controller.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/ov_menu_buttons.h"
#include "app/screens/screen_texts.h"
#include "app/screens/store_manager.h"
#include "app/shell/localization.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"
#include "screens_fixture.h"
#include "support/test_support.h"

namespace screenstest {
namespace {

TEST_F(ScreensTest, EveryKeyLookedUpHasAnEnglishText) {
  std::set<std::string> listed;
  for (const auto& [key, text] : app::ScreenTextsEnglish()) {
    EXPECT_TRUE(listed.insert(key).second) << "listed twice: " << key;
    EXPECT_FALSE(text.empty()) << key;
  }

  // Every builder with every option number, the schedule, and the page of each edition with
  // its own gate.
  auto* c = GameObject::Create("Boot")->AddComponent<app::LocalNotificationController>();
  Frame();
  int next = 0;
  c->SetOptionDraw([&next](int min, int max) { return min + (next++ % (max - min)); });
  for (int i = 0; i < 7; ++i) {
    app::LocalNotificationController::SetPostGameNotifications("Mia", {1, 2, 3, 4});
    c->ScheduleFirstTimeMessages();
    c->buildFirstTimeMessage();
    c->buildThirdDayMessage();
  }
  app::StoreManager::ResetTables();
  app::RegisterSiblingPageTemplates();
  auto* canvas = platform::ui::CreateCanvas("Canvas");
  for (auto running : {app::gseam::AppType::VELLORA, app::gseam::AppType::GROWNUPAPP}) {
    shell->app = running;
    app::StoreManager* page = app::StoreManager::OpenPage(canvas->gameObject());
    Frame();
    page->ShowAgeGate();
  }
  // Every connection alert with every attempt count, in the children's and the grown-up app.
  app::RegisterConnectionScreenTemplates();
  for (auto running : {app::gseam::AppType::VELLORA, app::gseam::AppType::GROWNUPAPP}) {
    shell->app = running;
    app::OVConnectUI* ui = app::CreateConnectionScreen({});
    Frame();
    for (int kind = 0; kind <= static_cast<int>(app::OVConnectUI::PopupType::LOCATIONPERMISSION); ++kind)
      for (int count = 1; count <= 3; ++count) {
        ui->OndaviConnectAttemptCount[0] = count;
        ui->HideConnectionAlert();
        shell->ForceHideAlertPopup();
        ui->ShowPopup(static_cast<app::OVConnectUI::PopupType>(kind), 0);
      }
    ui->MissingOndaviResult(0);
    Destroy(ui->gameObject());
    Frame();
  }
  platform::ui::Templates::Clear();

  for (const std::string& key : shell->keys) EXPECT_TRUE(listed.count(key)) << "no English text: " << key;
  EXPECT_GT(shell->keys.size(), 50u);
}

// The shipped shared table has a row with an English text for every key listed above, so the
// screens show these texts in the running app and not their keys.
TEST(ScreenTextsShippedTest, EveryListedKeyHasARowInTheSharedTable) {
  auto rows = app::ParseLocalizationTable(testing_support::ReadFile(
      std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources" / "OVCommonLocalizationDataFile.csv"));
  ASSERT_TRUE(rows);
  std::set<std::string> shipped;
  for (const auto& row : *rows)
    if (!row.en.empty()) shipped.insert(row.key);
  for (const auto& [key, text] : app::ScreenTextsEnglish()) EXPECT_TRUE(shipped.count(key)) << key;
}

}  // namespace
}  // namespace screenstest
