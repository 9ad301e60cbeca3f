// The games' pieces on the UI layer: the load ring, the message labels of the shell stand-in,
// and the minor components that touch controls.

#include "app/games/games_ui_seam.h"
#include "app/games/level_scene_script.h"
#include "app/games/minor_components.h"
#include "app/games/shell_bridge.h"
#include "app/games/time_script.h"
#include "games_fixture.h"
#include "platform/ui/ui_factory.h"

namespace gamestest {
namespace {

namespace ui = platform::ui;

// Gives each test one canvas, made after the base set-up has run. The widgets under test are
// parented to it, so a test only creates the label, image or row it needs.
class GamesUiTest : public GamesTest {
 protected:
  ui::Canvas* canvas = nullptr;
  void SetUp() override {
    GamesTest::SetUp();
    canvas = ui::CreateCanvas("Canvas");
  }
};

TEST_F(GamesUiTest, RingFillsAndEmptiesInOneSecondEachWayOverTwoSeconds) {
  ui::Image* ring = ui::CreateImage("LoadIcon", canvas->gameObject());
  ring->type = ui::Image::Type::Filled;
  ring->SetFillAmount(0);
  bool loaded = false;
  Frame(0.25);  // the first step uses the frame time of the frame it starts in
  KeptHost()->StartCoroutine(app::TurnLoadIcon(ring, [&] { return loaded; }));
  // The sample taken before any further frame is already 0.25 and not 0, because StartCoroutine
  // runs the first step at once with the frame time of the frame just done. That gives nine
  // samples for eight frames.
  std::vector<float> fills{ring->FillAmount()};
  for (int i = 0; i < 8; ++i) {  // 2 s
    Frame(0.25);
    fills.push_back(ring->FillAmount());
  }
  const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.25f};
  ASSERT_EQ(fills.size(), expected.size());
  for (std::size_t i = 0; i < fills.size(); ++i) EXPECT_NEAR(fills[i], expected[i], 1e-5) << i;
  // The direction flips at both ends: it was turned round at 1, and again at 0 on the seventh
  // frame, so a ring that is filling for the second time is clockwise again. While it empties the
  // flag is false, as checked after the uneven frames.
  EXPECT_TRUE(ring->fillClockwise);

  // Uneven frames are held within 0 and 1 and still flip there.
  Frames(3, 0.4);  // 0.25 -> 0.65 -> 1 (held) -> 0.6
  EXPECT_NEAR(ring->FillAmount(), 0.6f, 1e-5);
  EXPECT_FALSE(ring->fillClockwise);

  // The coroutine only sees the flag on its next step, so one frame passes before the fill is
  // noted. The test fixes no value for the stopped ring, only that four more frames leave it
  // alone.
  loaded = true;
  Frame(0.25);
  const float stopped = ring->FillAmount();
  Frames(4, 0.25);
  EXPECT_FLOAT_EQ(ring->FillAmount(), stopped);
}

// The message calls as the games make them, on the shell stand-in (false) and on the shell's
// own messenger through the bridge (true).
class MessageTest : public GamesUiTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GamesUiTest::SetUp();
    if (GetParam()) {
      app::InstallGamesIntoShell();
      app::InstallShellIntoGames();
    }
    label = ui::CreateText("Message", canvas->gameObject());
    // Timed messages count game time, which the level's PAUSE holds back, so even a test of a
    // plain label needs a started level and a clock object in the scene.
    level = GameObject::Create("Level")->AddComponent<app::LevelSceneScript>();
    level->GAMESTART = true;
    GameObject::Create("Clock")->AddComponent<app::TimeScript>();
    Frame();
  }
  void TearDown() override {
    GamesUiTest::TearDown();
    app::InstallGameSeams({});
  }
  // Reads the flag that marks a timed message as showing. The fixture adds no FontControllerScript
  // itself, so call this only after a DisplayMessage on the label; the component is dereferenced
  // without a check.
  bool Anim() const { return label->GetComponent<app::FontControllerScript>()->ANIM; }
  ui::TextLabel* label = nullptr;
  app::LevelSceneScript* level = nullptr;
};

// Every MessageTest runs twice, and the suffix in the test name tells which messenger failed.
INSTANTIATE_TEST_SUITE_P(StandInAndShell, MessageTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ShellMessenger" : "StandIn"; });

// A default frame is 0.1 s. The message is due after 1.1 s of game time: five frames before the
// pause, five after it and one more. The 3 s pause is longer than the whole message, so a timer on
// real time would have hidden it there.
TEST_P(MessageTest, TimedMessageHidesAfterItsGameTimeAndHoldsWhilePaused) {
  app::GamesShell().DisplayMessage(label, "Brush up!", 1.1f, false);
  EXPECT_EQ(label->GetText(), "Brush up!");
  EXPECT_TRUE(label->Enabled());
  EXPECT_TRUE(Anim());
  Frames(5);  // 0.5 s of play
  level->PAUSE = true;
  Frames(30);  // 3 s paused: no game time passes
  EXPECT_EQ(label->GetText(), "Brush up!");
  EXPECT_TRUE(label->Enabled());
  level->PAUSE = false;
  Frames(5);  // 1.0 s of game time
  EXPECT_TRUE(label->Enabled());
  Frame();  // 1.1 s
  EXPECT_EQ(label->GetText(), "");
  EXPECT_FALSE(label->Enabled());
  // The hidden label takes the next message, whatever its flag says (the shell's messenger
  // leaves the flag as it was; the stand-in clears it).
  if (!GetParam()) {
    EXPECT_FALSE(Anim());
  }
  app::GamesShell().DisplayMessage(label, "next", 0.0f, false);
  EXPECT_EQ(label->GetText(), "next");
}

// The last argument is the override. Without it a call is dropped while a timed message shows;
// with it the old text and the old timer both go.
TEST_P(MessageTest, ANewMessageWaitsForTheTimedOneUnlessItOverrides) {
  app::GamesShell().DisplayMessage(label, "first", 2.0f, false);
  Frames(3);
  app::GamesShell().DisplayMessage(label, "second", 2.0f, false);  // dropped
  EXPECT_EQ(label->GetText(), "first");
  app::GamesShell().DisplayMessage(label, "third", 0.5f, true);  // replaces, with its own time
  EXPECT_EQ(label->GetText(), "third");
  Frames(5);
  EXPECT_FALSE(label->Enabled());
  // The first message had 2 s and was replaced after 0.3 s. These frames bring the total to 2.8 s,
  // past the moment when its timer would have run out.
  Frames(20);  // the first message's task was stopped: nothing shows again
  EXPECT_FALSE(label->Enabled());

  // Zero seconds means no timer: the flag stays false, the text is still there after 5 s, and the
  // next call may replace it without overriding.
  app::GamesShell().DisplayMessage(label, "stays", 0.0f, false);
  EXPECT_FALSE(Anim());
  Frames(50);
  EXPECT_EQ(label->GetText(), "stays");
  app::GamesShell().DisplayMessage(label, "next", 1.0f, false);  // nothing timed is showing
  EXPECT_EQ(label->GetText(), "next");
  app::GamesShell().HideMessage(label);
  EXPECT_EQ(label->GetText(), "");
  EXPECT_FALSE(label->Enabled());
  app::GamesShell().DisplayMessage(label, "after hide", 1.0f, false);  // the label is off: shown
  EXPECT_EQ(label->GetText(), "after hide");
  EXPECT_TRUE(label->gameObject()->ActiveSelf());
}

// The message is due after 1.0 s, and 0.3 s with the object on plus 0.8 s with it off make 1.1 s.
// The label must therefore be found cleared when its object comes back, which needs a timer that
// does not live on the label.
TEST_P(MessageTest, TheTimerRunsOnWhileTheLabelsObjectIsOff) {
  if (!GetParam()) GTEST_SKIP() << "the stand-in runs the timer on the label itself";
  app::GamesShell().DisplayMessage(label, "Left side!", 1.0f, false);
  Frames(3);
  label->gameObject()->SetActive(false);
  Frames(8);
  label->gameObject()->SetActive(true);
  EXPECT_EQ(label->GetText(), "");
  EXPECT_FALSE(label->Enabled());
  app::GamesShell().DisplayMessage(label, "next", 1.0f, false);  // taken: nothing timed shows
  EXPECT_EQ(label->GetText(), "next");
}

TEST_P(MessageTest, EachLabelKeepsItsOwnMessage) {
  ui::TextLabel* other = ui::CreateText("Other", canvas->gameObject());
  // Showing a message also has to switch the label's object on, not just the text component, so
  // this one starts inactive.
  other->gameObject()->SetActive(false);
  app::GamesShell().DisplayMessage(label, "one", 0.5f, false);
  app::GamesShell().DisplayMessage(other, "two", 1.0f, false);
  EXPECT_TRUE(other->gameObject()->ActiveSelf());
  Frames(5);
  EXPECT_FALSE(label->Enabled());
  EXPECT_TRUE(other->Enabled());
  Frames(5);
  EXPECT_FALSE(other->Enabled());
}

TEST_F(GamesUiTest, TextSizesAndBrandColours) {
  ui::TextLabel* label = ui::CreateText("Label", canvas->gameObject());
  label->enableAutoSizing = true;
  app::gseam::SetTextSize(*label, app::gseam::TextSize::XLARGE);
  // Auto sizing has to go off together with the fixed size, or the layout could replace the 44
  // points again.
  EXPECT_FALSE(label->enableAutoSizing);
  EXPECT_FLOAT_EQ(label->fontSize, 44.0f);
  const ui::Color blue = app::gseam::CorporateColors::signalBlue();
  EXPECT_FLOAT_EQ(blue.r, 0.0f);
  EXPECT_FLOAT_EQ(blue.g, 0x3E / 255.0f);
  EXPECT_FLOAT_EQ(blue.b, 0x7E / 255.0f);
  EXPECT_FLOAT_EQ(blue.a, 1.0f);
  // Eight hex digits carry the alpha in the last pair: 80 is 128, so about 0.502.
  EXPECT_FLOAT_EQ(app::gseam::HexToColor("07346a80").a, 128 / 255.0f);
  EXPECT_FLOAT_EQ(app::GamesShell().darkAccent().b, 0x30 / 255.0f);
}

TEST_F(GamesUiTest, BreathingAnimationSwingsAroundTheStartScale) {
  ui::Image* badge = ui::CreateImage("Badge", canvas->gameObject());
  auto* rect = ui::RectTransform::Of(badge);
  rect->SetLocalScale({2, 2, 1});
  auto* anim = app::GamesShell().AddButtonAnim(*badge->gameObject());
  // Start values outside the possible range, so the first frame replaces both.
  float low = 10, high = 0;
  for (int i = 0; i < 40; ++i) {  // 1.32 s: two half-swings
    Frame(0.033);
    low = std::min(low, rect->LocalScale().x);
    high = std::max(high, rect->LocalScale().x);
  }
  // The swing is one percent of the start scale either way: 2 gives 1.98 to 2.02. Frames of 33 ms
  // need not land exactly on the turning points, hence the wide tolerance.
  EXPECT_NEAR(low, 1.98f, 0.002f);
  EXPECT_NEAR(high, 2.02f, 0.002f);
  // Disabling must restore the start scale at once, without a frame in between, wherever the swing
  // happened to be.
  anim->SetEnabled(false);
  EXPECT_FLOAT_EQ(rect->LocalScale().x, 2.0f);
}

TEST_F(GamesUiTest, TestButtonIsSwitchedOffWhenCreated) {
  ui::Button* button = ui::CreateButton("Test", canvas->gameObject(), "Test");
  auto* image = button->GetComponent<ui::Image>();
  ASSERT_NE(image, nullptr);
  button->gameObject()->AddComponent<app::TestControllerButtonScript>();
  // No frame runs after AddComponent, so the switching off has to happen while the component is
  // being added.
  EXPECT_FALSE(button->Interactable());
  EXPECT_FALSE(image->Enabled());
}

TEST_F(GamesUiTest, LeaderboardRow) {
  GameObject* rowObject = ui::CreateUIObject("Row", canvas->gameObject());
  // The references a scene would supply are set by hand here; the bare row at the end leaves them
  // all null.
  auto* row = rowObject->AddComponent<app::DataObjectScript>();
  row->NameText = ui::CreateText("Name", rowObject);
  row->ScoreText = ui::CreateText("Score", rowObject);
  row->DeleteMessage = ui::CreateText("DeleteMessage", rowObject);
  row->posIcon = ui::CreateImage("Pos", rowObject);
  row->dataBG = ui::CreateImage("BG", rowObject);
  row->rowButton = ui::CreateButton("RowButton", rowObject);
  row->DeleteButton = ui::CreateButton("Delete", rowObject)->gameObject();
  row->DeleteOverlay = ui::CreateUIObject("Overlay", rowObject);
  row->TicObject = ui::CreateUIObject("Tic", rowObject);

  row->SetData("Anna", "120", false);
  EXPECT_EQ(row->NameText->GetText(), "Anna");
  EXPECT_EQ(row->ScoreText->GetText(), "120");
  EXPECT_FALSE(row->TicObject->ActiveSelf());
  // Red has no green part, so the check of the background's green channel shows that the colour
  // arrived. The reset also hides the delete button and its overlay.
  row->ResetRow(ui::Color::red(), "id-7", true);
  EXPECT_EQ(row->rowID, "id-7");
  EXPECT_FALSE(row->DeleteButton->ActiveSelf());
  EXPECT_FALSE(row->DeleteOverlay->ActiveSelf());
  EXPECT_FLOAT_EQ(row->dataBG->color.g, 0.0f);
  row->ToggleDeleteWarning(true);
  // The text is the message key followed by the name that SetData stored, so the warning depends
  // on SetData having run before.
  EXPECT_EQ(row->DeleteMessage->GetText(), "_Leaderboard_RemoveFriend_Remove Anna?");
  EXPECT_TRUE(row->DeleteOverlay->ActiveSelf());
  row->ActivateButtons(false);
  EXPECT_FALSE(row->rowButton->Enabled());
  EXPECT_FALSE(row->DeleteButton->GetComponent<ui::Button>()->Enabled());

  auto* bare = ui::CreateUIObject("Bare", canvas->gameObject())->AddComponent<app::DataObjectScript>();
  bare->ResetRow(ui::Color::white(), "x", false);  // nothing set in the scene: no crash
  bare->SetData("a", "b", true);
  bare->ActivateButtons(true);
}

}  // namespace
}  // namespace gamestest
