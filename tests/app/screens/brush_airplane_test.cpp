// The airplane-mode control on virtual brushes.

#include <gmock/gmock.h>

#include "app/screens/airplane_mode.h"
#include "app/screens/brush_pages.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::AirplaneMode;

// A bare canvas holds the control, without the settings menu around it. Tests bring a brush to the
// ready state before calling Place, so the control starts with the connection already settled.
class AirplaneTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    app::RegisterAirplaneModeTemplate();
    UseEdition(AppType::VELLORA);
    canvas = platform::ui::CreateCanvas("Canvas");
  }
  AirplaneMode* Place() {
    GameObject* g = platform::ui::Instantiate(AirplaneMode::TemplatePath, canvas->gameObject());
    Run(0.05);
    return g->GetComponent<AirplaneMode>();
  }
  // The sprite name is the visible state of the control, so tests compare it with the control's
  // own sprite fields.
  static std::string Icon(AirplaneMode* c) { return c->button_airplaneMode->SpriteName(); }
  static bool Shown(const platform::engine::ObjectRef<GameObject>& g) { return g && g->ActiveSelf(); }
  // Clicks through the Button component as a user would. Tests ignore the returned flag and judge
  // a tap by whether the popup opened.
  bool Tap(AirplaneMode* c) {
    return c->button_airplaneMode->gameObject()->GetComponent<platform::ui::Button>()->Click();
  }
};

TEST_F(AirplaneTest, AReadyCapableBrushGetsTheTravelModeAfterTheConfirmation) {
  auto brush = StartBrush(DeviceModel::Gen2017);
  WaitReady();
  AirplaneMode* c = Place();
  EXPECT_EQ(Icon(c), c->airPlane_On);
  Tap(c);
  ASSERT_TRUE(Shown(c->airplaneModePopup));
  EXPECT_EQ(c->text1->GetText(), "_AIRPLANEMODE1");
  EXPECT_EQ(c->text2->GetText(), "_AIRPLANEMODE2");
  c->Button_AirplaneModeConfirm();
  EXPECT_FALSE(Shown(c->airplaneModePopup));
  EXPECT_TRUE(Shown(c->airPlaneModeOnPopup));
  EXPECT_EQ(c->text4->GetText(), "_AIRPLANEMODE4");
  EXPECT_EQ(Icon(c), c->airplane_Off);
  // Looks at the virtual brush's side, so this proves that the command arrived and not just that
  // the icon changed.
  EXPECT_TRUE(RunUntil([&] { return world->ApiFor(brush)->TravelModeRequested(); }, 5));
  c->Button_AirplaneModeOnBack();
  // Sent: a tap does nothing until the control is enabled again.
  Tap(c);
  EXPECT_FALSE(Shown(c->airplaneModePopup));
}

TEST_F(AirplaneTest, IconsOtherThanAnAvailableOneInItsOwnColourIgnoreTaps) {
  StartBrush(DeviceModel::Gen2015);
  WaitReady();
  AirplaneMode* c = Place();
  c->gameObject()->SetActive(false);
  c->gameObject()->SetActive(true);
  EXPECT_EQ(Icon(c), c->airplane_unavailable);
  Tap(c);
  EXPECT_FALSE(Shown(c->airplaneModePopup));

  // Neither sprite opens the popup while tinted grey, so the sprite name alone does not make the
  // control tappable.
  for (const std::string& sprite : {c->airplane_Off, c->airPlane_On}) {
    c->button_airplaneMode->SetSprite(std::string_view(sprite));
    c->button_airplaneMode->color = platform::ui::Color(0.5f, 0.5f, 0.5f, 1);
    Tap(c);
    EXPECT_FALSE(Shown(c->airplaneModePopup)) << sprite;
  }
}

TEST_F(AirplaneTest, AConfirmAfterTheBrushWentSendsNothingAndClaimsNothing) {
  auto brush = StartBrush(DeviceModel::Gen2017);
  WaitReady();
  AirplaneMode* c = Place();
  c->gameObject()->SetActive(false);
  c->gameObject()->SetActive(true);
  Tap(c);
  ASSERT_TRUE(Shown(c->airplaneModePopup));
  world->RemoveBrush(brush);
  // The loss is noticed with a delay. Without this wait the confirm could still find a ready
  // connection and send.
  ASSERT_TRUE(RunUntil([&] { return State() != ConnectionState::Ready; }, 10));
  c->Button_AirplaneModeConfirm();
  EXPECT_FALSE(Shown(c->airplaneModePopup));
  EXPECT_FALSE(Shown(c->airPlaneModeOnPopup));
  EXPECT_EQ(Icon(c), c->airplane_unavailable);
  // A wrongly sent command would need time to arrive, so checking at once would prove nothing.
  Run(2);
  EXPECT_FALSE(world->ApiFor(brush)->TravelModeRequested());
}

}  // namespace
}  // namespace screenstest
