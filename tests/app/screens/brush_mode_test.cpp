// The motor-mode panel on virtual brushes: the settings page follows what the brush reports,
// the first-run popup applies only on confirm.

#include <gmock/gmock.h>

#include "app/screens/brush_pages.h"
#include "app/screens/etb_mode_select.h"
#include "app/shell/global_ui_controller.h"
#include "settings_fixture.h"

namespace screenstest {
namespace {

using app::ETB_ModeSelect;
using app::SettingsMenu;
using Ondavi::MotorMode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The shell's motor-mode option as the real one does it: to player 1's brush.
class ModeShell : public TextShell {
 public:
  // The base call writes the journal that Calls reads, and it comes first, so a request is
  // recorded even when there is no device input to send it to.
  void SetPulsarMode(int motorMode) override {
    GamesShellStandIn::SetPulsarMode(motorMode);
    if (auto* input = Ondavi::OVCore::Input.Get()) input->SetMotorMode(static_cast<MotorMode>(motorMode), 1);
  }
};

// Covers the two ways to the same panel: the settings page opened through the menu, and the
// first-run popup set up through the screen seam. Tests compare three things that can differ for a
// while: what the shell was asked to do, what the brush reports and what the panel highlights.
class BrushModeTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Replaces the shell held by the base fixture as well, so journal checks read the same object
    // that the app calls.
    shell = std::make_shared<ModeShell>();
    shell->internet = true;
    app::SetGamesShell(shell);
    app::InstallBrushPages();
  }
  void TearDown() override {
    // The seams are global and would otherwise stay installed for the next test.
    app::InstallScreenSeams({});
    SettingsTest::TearDown();
  }

  // The mode as the device layer knows it from the brush, independent of what the panel draws.
  MotorMode Mode() { return Ondavi::OVCore::Input->GetMotorMode(1); }
  static std::string Sprite(const platform::engine::ObjectRef<platform::ui::Image>& i) {
    return i ? i->SpriteName() : "";
  }
  // Which button the panel draws as selected: "S", "P" or "-".
  static std::string Highlight(ETB_ModeSelect* p) {
    const bool s = Sprite(p->sensitiveButtonImg) == p->sensitiveModeOn;
    const bool w = Sprite(p->powerButtonImg) == p->powerModeOn;
    // Both lit or neither lit gives "-", so a panel that highlights two buttons cannot pass for
    // either mode.
    return s && !w ? "S" : w && !s ? "P" : "-";
  }

  // The first-run popup as the global UI layer makes it.
  ETB_ModeSelect* FirstRun(GameObject** root) {
    canvas = platform::ui::CreateCanvas("Layer");
    *root = platform::ui::Instantiate(ETB_ModeSelect::FirstRunTemplatePath, canvas->gameObject());
    GameObject* host = (*root)->FindChild("ModeSelect");
    // Expects the panel to be the last component on its host. A component of another type added
    // after it would make the cast give null.
    auto* panel = dynamic_cast<ETB_ModeSelect*>(host->Components().back());
    // Setup runs before ShowModeSelect, both with the same display mode.
    app::Screens().modeSelect->Setup(*panel, app::IModeSelectSeam::DisplayMode::FIRSTRUN);
    app::Screens().modeSelect->ShowModeSelect(*panel, app::IModeSelectSeam::DisplayMode::FIRSTRUN);
    Run(0.05);
    return panel;
  }
};

TEST_F(BrushModeTest, SettingsPageSendsATappedModeAtOnceAndHighlightsItOnceTheBrushHasTakenIt) {
  auto brush = StartBrush(DeviceModel::Pulsar);
  brush->SetSerialNumber("OVE<b>12");
  Open(AppType::ONDAVIAPP);
  WaitReady();
  Run(0.1);
  // A precondition: starting in Power makes the later tap on Sensitive a real change.
  ASSERT_EQ(Mode(), MotorMode::Power);  // the model's factory mode
  menu->Button_Main_OpenSubMenu(SettingsMenu::BrushingMode);
  Run(0.5);
  ETB_ModeSelect* panel = menu->brushModeSettings.Get();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->panelMode, ETB_ModeSelect::DisplayMode::SETTINGSMENU);
  EXPECT_EQ(Highlight(panel), "P");
  // Only the mode that is not in use can be tapped; the button of the current one is off.
  EXPECT_TRUE(panel->sensitiveModeButton->Interactable());
  EXPECT_FALSE(panel->powerModeButton->Interactable());
  EXPECT_FALSE(panel->confirmButton->gameObject()->ActiveSelf());
  EXPECT_TRUE(panel->messageToggle->ActiveInHierarchy());
  // The brush is recorded on the account; its serial shows as typed, not as a bold tag.
  EXPECT_EQ(accounts->lastDevice, "OVE<b>12");
  // The parsed text is what remains after tags are taken out, so a serial read as markup would
  // lose its "<b>". The two halves are checked apart, which allows an invisible separator between
  // them.
  EXPECT_THAT(panel->bottomCaptionRich->GetParsedText(), HasSubstr("OVE<"));
  EXPECT_THAT(panel->bottomCaptionRich->GetParsedText(), HasSubstr("b>12"));
  EXPECT_THAT(panel->bottomCaptionRich->GetParsedText(), HasSubstr("Ondavi Hardware Version: "));

  // Drops earlier calls, so the exact match below counts only what the tap causes.
  shell->journal.clear();
  panel->sensitiveModeButton->Click();
  EXPECT_THAT(shell->Calls("SetPulsarMode"), ElementsAre("SetPulsarMode(2)"));
  Run(1.0 / 60);
  EXPECT_EQ(Highlight(panel), "P");  // sent, not yet taken
  ASSERT_TRUE(RunUntil([&] { return Mode() == MotorMode::Sensitive; }, 5));
  // The brush has the new mode by now; the panel gets one more frame to pick it up and redraw.
  Run(1.0 / 60);
  EXPECT_EQ(Highlight(panel), "S");
  // The panel numbers its choices differently from the motor modes: Sensitive is 0 here but went
  // to the shell as 2.
  EXPECT_EQ(panel->selectedMode, 0);
  EXPECT_FALSE(panel->sensitiveModeButton->Interactable());
  EXPECT_TRUE(panel->powerModeButton->Interactable());
}

TEST_F(BrushModeTest, AnUnansweredModeCommandNeverMovesTheHighlight) {
  auto brush = StartBrush(DeviceModel::Pulsar);
  Open(AppType::VELLORA, {"Mia"});
  WaitReady();
  Run(0.1);
  // In place before the tap, so the mode command goes out but is never confirmed.
  world->ApiFor(brush)->InjectFault({sim::ApiFault::NoConfirmation, 0x11, 0, -1});
  menu->Button_Main_OpenSubMenu(SettingsMenu::BrushingMode);
  Run(0.5);
  ETB_ModeSelect* panel = menu->brushModeSettings.Get();
  ASSERT_NE(panel, nullptr);
  panel->sensitiveModeButton->Click();
  EXPECT_THAT(shell->Calls("SetPulsarMode"), ElementsAre("SetPulsarMode(2)"));
  // Looks once a second for eight seconds, which also catches a highlight that moves late, for
  // instance when waiting for the answer ends.
  for (int i = 0; i < 8; ++i) {
    Run(1.0);
    EXPECT_EQ(Highlight(panel), "P") << i;
  }
  EXPECT_EQ(Mode(), MotorMode::Power);
}

TEST_F(BrushModeTest, FirstRunMarksATappedModeAndOnlyConfirmSendsItAndCloses) {
  StartBrush(DeviceModel::Pulsar);
  WaitReady();
  Run(0.1);
  GameObject* root = nullptr;
  ETB_ModeSelect* panel = FirstRun(&root);
  EXPECT_EQ(Highlight(panel), "P");
  EXPECT_TRUE(panel->confirmButton->gameObject()->ActiveSelf());
  EXPECT_FALSE(panel->toggleArea->gameObject()->ActiveSelf());
  EXPECT_TRUE(panel->mainBG->Enabled());

  panel->sensitiveModeButton->Click();
  Run(0.5);
  EXPECT_THAT(shell->Calls("SetPulsarMode"), IsEmpty());
  // Here the highlight follows the tap while the brush stays in Power, unlike on the settings
  // page, where it waits for the brush.
  EXPECT_EQ(Highlight(panel), "S");
  EXPECT_EQ(Mode(), MotorMode::Power);
  EXPECT_TRUE(root->ActiveSelf());

  panel->confirmButton->Click();
  EXPECT_THAT(shell->Calls("SetPulsarMode"), ElementsAre("SetPulsarMode(2)"));
  EXPECT_FALSE(root->ActiveSelf());  // the whole popup closes
  EXPECT_TRUE(RunUntil([&] { return Mode() == MotorMode::Sensitive; }, 5));
}

TEST_F(BrushModeTest, WithoutAReadyBrushBothButtonsAreOffAndConfirmStoresSensitive) {
  GameObject* root = nullptr;
  ETB_ModeSelect* panel = FirstRun(&root);
  // -1 means that nothing is chosen. Confirming in this state still sends 2, the value for
  // Sensitive, so an empty choice falls back to that mode.
  EXPECT_EQ(panel->selectedMode, -1);
  EXPECT_FALSE(panel->sensitiveModeButton->Interactable());
  EXPECT_FALSE(panel->powerModeButton->Interactable());
  EXPECT_FALSE(panel->bottomCaptionRich->gameObject()->ActiveSelf());
  // Click returns false on a button that is not interactable, so the tap has no effect.
  EXPECT_FALSE(panel->sensitiveModeButton->Click());
  panel->confirmButton->Click();
  EXPECT_THAT(shell->Calls("SetPulsarMode"), ElementsAre("SetPulsarMode(2)"));
  EXPECT_FALSE(root->ActiveSelf());

  // A dimmed-background tap closes a fresh popup without applying anything.
  shell->journal.clear();
  // Builds a second popup and points root at it, so the checks below are not met by the one
  // already closed.
  panel = FirstRun(&root);
  panel->cancelButton->Click();
  EXPECT_FALSE(root->ActiveSelf());
  EXPECT_THAT(shell->Calls("SetPulsarMode"), IsEmpty());
}

TEST_F(BrushModeTest, TheFeedbackSwitchShowsTheStoredChoiceAndTurningItOnFlipsIt) {
  // Set before the page opens, so the switch has to show the stored value and not a default.
  accounts->hideFeedback = true;
  StartBrush(DeviceModel::Pulsar);
  Open(AppType::VELLORA, {"Mia"});
  WaitReady();
  Run(0.1);
  menu->Button_Main_OpenSubMenu(SettingsMenu::BrushingMode);
  Run(0.5);
  ETB_ModeSelect* panel = menu->brushModeSettings.Get();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->messageToggleLabel->GetText(), "_GENERICTEXT_OFF");
  EXPECT_EQ(panel->toggleInstructionText->GetText(), "_Settings_Pulsar_Calibration_DisableFeedback");
  panel->TogglePowerModeMessages();
  EXPECT_FALSE(accounts->hideFeedback);
  // Gives the knob time to reach its end position, which is measured below.
  Run(0.5);
  EXPECT_EQ(panel->messageToggleLabel->GetText(), "_GENERICTEXT_ON");
  const float w = panel->messageToggleRect->Size().x;
  // The on position is 0.3 of the switch's width right of its anchor, so a width of 100 would give
  // 30.
  EXPECT_FLOAT_EQ(panel->messageToggleButton->anchoredPosition.x, 0.3f * w);
}

}  // namespace
}  // namespace screenstest
