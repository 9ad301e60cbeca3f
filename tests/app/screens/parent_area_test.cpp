// The parent area of the game editions: its birth-year gate on the manual clock, the hosted
// settings menu and its messages, and the brush connect button on the virtual brush.

#include <gmock/gmock.h>

#include "app/games/scanning_animation.h"
#include "app/screens/parent_menu_control.h"
#include "app/screens/screens_services.h"
#include "app/shell/morvent_date.h"
#include "platform/ui/input.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::ParentMenuControl;
using platform::ui::InputInjector;
using platform::ui::RectTransform;
using testing::ElementsAre;
using testing::IsEmpty;

// Writes down "UpdateModeSelectText" calls of the CAROUSEL scene's "UIManager".
class ModeTextHost : public platform::engine::Behaviour {
 public:
  int calls = 0;

 protected:
  void Awake() override {
    RegisterMessage("UpdateModeSelectText", [this](const platform::engine::Value&) { ++calls; });
  }
};

class ParentAreaTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    app::RegisterParentAreaTemplates();
    ParentMenuControl::profileNamesList = {};
  }
  void TearDown() override {
    InputInjector::Clear();
    ParentMenuControl::profileNamesList = {};
    SettingsTest::TearDown();
  }

  // The parent area placed under a canvas as the log-in gate places it, started.
  ParentMenuControl* Place(AppType edition = AppType::VELLORA) {
    UseEdition(edition);
    canvas = platform::ui::CreateCanvas("Canvas");
    app::ParentAreaSeam seam;
    control = dynamic_cast<ParentMenuControl*>(seam.PlaceParentArea(canvas->gameObject()));
    Run(0.05);
    return control;
  }
  void TapOn(const platform::engine::Component* target) {
    InputInjector::Tap(RectTransform::Of(target->gameObject())->WorldRect().center());
    for (int i = 0; i < 20 && !InputInjector::Idle(); ++i) Run(1.0 / 60);
  }
  // The parent-area button, then the year typed into the field and confirmed, as a user does.
  void EnterYear(const std::string& text) {
    GameObject* button = control->gameObject()->FindChild("ParentAreaButton");
    TapOn(button->GetComponent<platform::ui::Button>());
    TapOn(control->yearCheckFieldRich.Get());
    InputInjector::TypeText(text);
    Run(1.0 / 30);
    TapOn(control->ageGate->FindChild("AgeGate/Confirm")->GetComponent<platform::ui::Button>());
  }
  static int ThisYear() {
    app::MorventDate now;
    now.SetDateTimeNow();
    return now.Year;
  }
  bool GateShown() const { return control->ageGate->ActiveSelf(); }
  bool AreaShown() const { return control->parentAreaObj->ActiveSelf(); }
  app::SettingsMenu* Menu() const { return control->parentSettings.Get(); }
  std::string ButtonSprite() const {
    return dynamic_cast<platform::ui::Image*>(control->connectButton->TargetGraphic())->SpriteName();
  }
  bool Scanning() const {
    app::ScanningAnimation* dots = control->buttonScanAnim.Get();
    return dots && dots->gameObject()->ActiveSelf();
  }

  ParentMenuControl* control = nullptr;
};

TEST_F(ParentAreaTest, TheGateTakesAdultYearsWithinTheirBoundsOnly) {
  ASSERT_NE(Place(), nullptr);
  const int Y = ThisYear();
  struct Case {
    std::string typed;
    bool passes;
  } cases[] = {{std::to_string(Y - 18), true},  {std::to_string(Y - 150), true},
               {std::to_string(Y - 17), false}, {std::to_string(Y - 151), false},
               {"123", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    shell->journal.clear();
    EnterYear(c.typed);
    if (c.passes) {
      EXPECT_FALSE(GateShown());
      EXPECT_TRUE(AreaShown());
      EXPECT_EQ(control->userYear, std::stoi(c.typed));
      TapOn(control->returnToParentMainButton.Get());  // closes the area again
      EXPECT_FALSE(AreaShown());
      continue;
    }
    // A wrong year shakes the box and closes the gate 0.6 s later, not before.
    EXPECT_THAT(shell->Calls("Shake"), ElementsAre("Shake(AgeGate, 1 0, 0.5, 10, 25)"));
    EXPECT_TRUE(GateShown());
    Run(0.5);
    EXPECT_TRUE(GateShown());
    Run(0.15);
    EXPECT_FALSE(GateShown());
    EXPECT_FALSE(AreaShown());
  }
  EXPECT_EQ(control->userYear, 9999);  // "123"
}

TEST_F(ParentAreaTest, TheYearFieldKeepsFourDigitsAndStartsEmptyAtEachOpening) {
  ASSERT_NE(Place(), nullptr);
  EnterYear("1a9b8c75");
  EXPECT_EQ(control->yearCheckFieldRich->GetText(), "1987");
  EXPECT_FALSE(GateShown());
  TapOn(control->returnToParentMainButton.Get());
  // The gate's own texts, and an empty field again.
  TapOn(control->gameObject()->FindChild("ParentAreaButton")->GetComponent<platform::ui::Button>());
  EXPECT_TRUE(GateShown());
  EXPECT_EQ(control->yearCheckFieldRich->GetText(), "");
  EXPECT_EQ(control->ageGatePlaceholderRich->GetText(), "_ParentsMenu_Year");
  EXPECT_EQ(control->ageGateHeaderRich->GetText(), "_SettingsPage_Header");
  EXPECT_EQ(control->ageGateText1Rich->GetText(), "_ParentsMenu_AgeGate_Desctription");
  EXPECT_EQ(control->ageGateText2Rich->GetText(), "_ParentsMenu_AgeGate_Subtext");
  // The gate covers the area's button: a tap there reaches the gate, not the button.
  shell->journal.clear();
  TapOn(control->gameObject()->FindChild("ParentAreaButton")->GetComponent<platform::ui::Button>());
  EXPECT_TRUE(GateShown());
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), IsEmpty());
}

TEST_F(ParentAreaTest, APassOpensTheSettingsMainPageWithTheProfileNames) {
  ASSERT_NE(Place(), nullptr);
  ASSERT_NE(Menu(), nullptr);
  ParentMenuControl::profileNamesList = {"Anna", "Bo"};
  EnterYear("1980");
  Run(0.1);
  EXPECT_TRUE(AreaShown());
  EXPECT_THAT(Menu()->profileNames, ElementsAre("Anna", "Bo"));
  EXPECT_EQ(Menu()->parentMenu.Get(), control->gameObject());
  EXPECT_TRUE(Menu()->originPage->ActiveInHierarchy());
  EXPECT_EQ(control->main_HeaderRich->GetText(), "_SettingsPage_Header");
  EXPECT_TRUE(control->returnToParentMainButton->gameObject()->ActiveSelf());

  // A sub page: its header, the return button hidden; back on the main page it shows again.
  Menu()->Button_Main_OpenSubMenu(app::SettingsMenu::General);
  Run(0.5);
  EXPECT_FALSE(control->returnToParentMainButton->gameObject()->ActiveSelf());
  EXPECT_NE(control->main_HeaderRich->GetText(), "_SettingsPage_Header");
  Menu()->BackButton();
  Run(0.5);
  EXPECT_EQ(control->main_HeaderRich->GetText(), "_SettingsPage_Header");
  EXPECT_TRUE(control->returnToParentMainButton->gameObject()->ActiveSelf());

  // The menu's "SwitchParentMenu" (after a profile deletion) closes the area.
  control->gameObject()->SendMessage("SwitchParentMenu");
  EXPECT_FALSE(AreaShown());
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), testing::Contains("PlayUIButtonSound(false)"));
}

TEST_F(ParentAreaTest, ClosingInCarouselTellsItsUIManager) {
  for (AppType edition : {AppType::CAROUSEL, AppType::VELLORA}) {
    SCOPED_TRACE(static_cast<int>(edition));
    auto* manager = GameObject::Create("UIManager")->AddComponent<ModeTextHost>();
    ASSERT_NE(Place(edition), nullptr);
    EnterYear("1980");
    ASSERT_TRUE(AreaShown());
    EXPECT_EQ(manager->calls, 0);
    control->SwitchParentMenu();
    EXPECT_EQ(manager->calls, edition == AppType::CAROUSEL ? 1 : 0);
    platform::engine::Destroy(manager->gameObject());
    platform::engine::Destroy(canvas->gameObject());
    Run(0.05);
  }
}

TEST_F(ParentAreaTest, TheConnectButtonFollowsTheBrushAndItsBattery) {
  ASSERT_NE(Place(), nullptr);
  // No device layer yet: a tap does nothing, not even a sound.
  control->OVButtonAction();
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), IsEmpty());

  auto brush = StartBrush(DeviceModel::Gen2017);
  // The interface is not initialised yet: the tap is ignored.
  ASSERT_LT(Ondavi::OVCore::BluetoothManager->InterfaceState(), Ondavi::BLEInterfaceState::Initialised);
  control->OVButtonAction();
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), IsEmpty());

  EnterYear("1980");
  shell->journal.clear();
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Scanning; }, 10));
  // A tap while scanning is ignored too.
  control->OVButtonAction();
  EXPECT_THAT(shell->Calls("PlayUIButtonSound"), IsEmpty());
  EXPECT_EQ(State(), ConnectionState::Scanning);
  Run(1.0 / 60);
  ASSERT_TRUE(State() == ConnectionState::Scanning || State() == ConnectionState::Connecting);
  EXPECT_TRUE(Scanning());
  EXPECT_EQ(ButtonSprite(), "ParentArea_Brush_Disconnected");

  WaitReady();
  Run(0.05);
  const Ondavi::BatteryLevel level = Ondavi::OVCore::Input->GetBatteryLevel(1);
  ASSERT_EQ(level, Ondavi::BatteryLevel::High);
  EXPECT_FALSE(Scanning());
  EXPECT_EQ(ButtonSprite(), "ParentArea_Battery_High");

  // Out of range: no brush; back in range at the same level, a tap connects it and the
  // battery shows again.
  const std::string serial = brush->DeviceInfoText(sim::DeviceInfoField::SerialNumber);
  world->RemoveBrush(brush);
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Ready && State() != ConnectionState::Connected; }, 10));
  Run(0.05);
  EXPECT_EQ(ButtonSprite(), "ParentArea_Brush_Disconnected");
  EXPECT_EQ(control->currentBatteryLv, Ondavi::BatteryLevel::None);
  world->AddBrush(DeviceModel::Gen2017, {}, serial);
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Scanning; }, 20));
  if (State() != ConnectionState::Ready && State() != ConnectionState::Connecting &&
      State() != ConnectionState::Connected) {
    shell->journal.clear();
    control->OVButtonAction();
    EXPECT_THAT(shell->Calls("PlayUIButtonSound"), ElementsAre("PlayUIButtonSound(true)"));
  }
  WaitReady();
  Run(0.05);
  EXPECT_EQ(ButtonSprite(), "ParentArea_Battery_High");

  // A tap on a ready brush disconnects it and shows no brush at once.
  control->OVButtonAction();
  EXPECT_EQ(ButtonSprite(), "ParentArea_Brush_Disconnected");
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Ready; }, 10));
}

TEST_F(ParentAreaTest, TheScreensSeamsCarryTheProfileNamesAndPlaceTheArea) {
  app::InstallScreenServices();
  app::GamesScreens().SetProfileNamesList({"Cleo"});
  EXPECT_THAT(ParentMenuControl::profileNamesList, ElementsAre("Cleo"));
  EXPECT_THAT(app::GamesScreens().profileNamesList(), ElementsAre("Cleo"));
  canvas = platform::ui::CreateCanvas("Canvas");
  platform::engine::Component* placed = app::Screens().parentArea->PlaceParentArea(canvas->gameObject());
  EXPECT_NE(dynamic_cast<ParentMenuControl*>(placed), nullptr);
  app::InstallScreenSeams({});
  app::SetGamesScreens(nullptr);
}

}  // namespace
}  // namespace screenstest
