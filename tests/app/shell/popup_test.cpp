// The shared popup: its set-ups, sizes and answers, the answer after closing, and the popup
// drawn headless with its confirm button tapped.

#include <filesystem>

#include "app/shell/game_language.h"
#include "app/shell/generic_popup_controller.h"
#include "platform/render/renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_factory.h"
#include "shell_env.h"

namespace shelltest {
namespace {

using app::GenericPopupController;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using Type = GenericPopupController::Type;

// Writes down every answer it receives.
class Receiver : public platform::engine::Behaviour {
 public:
  // One entry per message, as name(argument), so a comparison checks the number, order and
  // arguments of the answers at once.
  std::vector<std::string> got;
  // Runs after the entry is written and while the popup is still delivering its message, so a test
  // can look at the popup at that moment.
  std::function<void()> onAnswer;

 protected:
  void Awake() override {
    for (const char* name : {"Answer", "Closed"}) {
      // The name is captured by value because the loop variable is gone when the message arrives;
      // it points to a literal, which outlives the handler.
      RegisterMessage(name, [this, name](const Value& v) {
        // A missing argument is written as "none", which keeps an exit message apart from a
        // cancel, whose argument is 0.
        std::string arg = v.IsNone() ? "none" : v.Is<int>() ? std::to_string(*v.TryAs<int>()) : "other";
        if (const std::string* s = v.TryAs<std::string>()) arg = *s;
        got.push_back(std::string(name) + "(" + arg + ")");
        if (onAnswer) onAnswer();
      });
    }
  }
};

class PopupTest : public ShellEnv {
 protected:
  void SetUp() override {
    ShellEnv::SetUp();
    // Screen and canvas have the same size, so one canvas unit is one screen point. The pixel and
    // tap positions of the drawing test depend on this.
    platform::engine::Screen::SetSize(1080, 1920);
    canvas = platform::ui::CreateCanvas("Canvas", {1080, 1920});
    popup = app::BuildGenericPopup(canvas->gameObject());
    receiver = GameObject::Create("Screen")->AddComponent<Receiver>();
  }
  void TearDown() override {
    // Injected input and the screen size are static state, so both are put back or the next test
    // would start with them.
    platform::ui::InputInjector::Clear();
    platform::engine::Screen::ResetToDefaults();
    ShellEnv::TearDown();
  }
  // An answer hides the popup, so a test that wants another answer has to open it again first.
  void Open() { popup->gameObject()->SetActive(true); }
  bool Visible() const { return popup->gameObject()->ActiveSelf(); }
  Vector2 BodySize() const { return RectTransform::Of(popup->Body())->Size(); }
  // Resizes the panel, which is the body's parent and the size SetTextAreaToParent works from.
  void SetPanel(Vector2 size) { RectTransform::Of(popup->Body()->gameObject()->Parent())->sizeDelta = size; }

  platform::ui::Canvas* canvas = nullptr;
  GenericPopupController* popup = nullptr;
  Receiver* receiver = nullptr;
};

TEST_F(PopupTest, CreationHidesTheButtonsAndPlacesTheBody) {
  // Both buttons stay hidden until one of the action set-ups shows the ones it needs.
  EXPECT_FALSE(popup->confirmButton->gameObject()->ActiveSelf());
  EXPECT_FALSE(popup->cancelButton->gameObject()->ActiveSelf());
  EXPECT_EQ(popup->confirmButtonLabel->GetText(), "Confirm");  // no table loaded: the English word
  EXPECT_EQ(RectTransform::Of(popup->Body())->anchoredPosition, (Vector2{0, -60}));
  EXPECT_EQ(popup->innerTextBox.Get(), popup->innerTextTMP.Get());
  EXPECT_EQ(popup->headerTextBox.Get(), popup->headerTextTMP.Get());
  EXPECT_EQ(popup->popupType, Type::DISMISS);
  EXPECT_TRUE(popup->allowSelfExit);
  EXPECT_EQ(popup->panelRect->Size(), (Vector2{800, 700}));
}

// A short header keeps the full size; one that needs two lines is made smaller to stay in
// its box instead of being cut off.
TEST_F(PopupTest, ALongHeaderShrinksToFitItsBox) {
  popup->SetHeader("Brush update");
  EXPECT_EQ(popup->Header()->FontSizeUsed(), 48);
  // The exact smaller size is left open: it has to be below 48 and the text has to fit.
  popup->SetHeader("When did you last change the brush head?");
  EXPECT_LT(popup->Header()->FontSizeUsed(), 48);
  EXPECT_FALSE(popup->Header()->IsOverflowing());
}

TEST_F(PopupTest, DoubleActionIgnoresExitAndAnswersAfterClosing) {
  Open();
  popup->SetPopup("Delete?", "The profile goes for good.", true);
  // The panel is 800 by 700, so the body is left 200 narrower and 100 lower than its panel.
  EXPECT_EQ(BodySize(), (Vector2{600, 600}));
  popup->SetPopupDualAction(receiver->gameObject(), "Answer", true);
  EXPECT_EQ(popup->popupType, Type::DOUBLEACTION);
  EXPECT_TRUE(popup->confirmButton->gameObject()->ActiveSelf());
  EXPECT_TRUE(popup->cancelButton->gameObject()->ActiveSelf());
  // The buttons take their room from the height: 700 - (55 + 120) = 525, where it was 600 without
  // them. The width does not change.
  EXPECT_EQ(BodySize(), (Vector2{600, 700 - (110 * 0.5f + 120)}));
  // A question with two answers cannot be dismissed: Exit neither hides the popup nor sends
  // anything.
  popup->Exit();
  EXPECT_TRUE(Visible());
  EXPECT_TRUE(receiver->got.empty());
  // Starts as true, so the check below also fails if the answer never arrives.
  bool visibleAtAnswer = true;
  receiver->onAnswer = [&] { visibleAtAnswer = Visible(); };
  // Cancel hides the popup first and then sends 0. The receiver therefore already finds it closed.
  popup->Cancel();
  EXPECT_FALSE(Visible());
  EXPECT_FALSE(visibleAtAnswer);
  EXPECT_EQ(receiver->got, std::vector<std::string>{"Answer(0)"});
}

TEST_F(PopupTest, ConfirmButtonActionExitsWithoutAnAnswer) {
  Open();
  popup->SetPopup("Saved.", false);
  popup->SetConfirmButtonAction(receiver->gameObject(), "Answer");
  EXPECT_EQ(popup->popupType, Type::SINGLEACTION);
  EXPECT_TRUE(popup->confirmButton->gameObject()->ActiveSelf());
  EXPECT_FALSE(popup->cancelButton->gameObject()->ActiveSelf());
  // Exit closes a popup with one button. It sends nothing here because no exit message was set
  // with ForceCustomExit.
  popup->Exit();
  EXPECT_FALSE(Visible());
  EXPECT_TRUE(receiver->got.empty());
  Open();
  // The action is still armed after the Exit and the reopening, and Confirm sends 1.
  popup->Confirm();
  EXPECT_EQ(receiver->got, std::vector<std::string>{"Answer(1)"});
}

TEST_F(PopupTest, SingleActionExitSendsItsMessageWithoutArgument) {
  Open();
  popup->SetPopup("Header", "Body", false);
  popup->SetPopupAction(receiver->gameObject(), "Answer");
  // Sets a message of its own for Exit, sent to the same receiver as the action.
  popup->ForceCustomExit("Closed");
  popup->AllowExit(false);
  popup->Exit();
  EXPECT_TRUE(Visible());  // may not hide itself, but the exit message goes out
  EXPECT_EQ(receiver->got, std::vector<std::string>{"Closed(none)"});
  popup->AllowExit(true);
  popup->Exit();
  EXPECT_FALSE(Visible());
  // Disarmed: nothing is sent.
  Open();
  // Clears the confirm and the exit message alike. The two entries counted below are the two
  // earlier exits.
  popup->ClearPopupAction();
  popup->Confirm();
  popup->Exit();
  EXPECT_EQ(receiver->got.size(), 2u);
}

TEST_F(PopupTest, CustomConfirmSendsItsValueAndCancelZero) {
  Open();
  popup->SetPopupDualActionCustom(Value(std::string("2026-12-27")), receiver->gameObject(), "Answer");
  EXPECT_TRUE(popup->customConfirm);
  popup->Confirm();
  Open();
  // An ordinary set-up does not drop the custom value, so the next Confirm sends the date again
  // where it would otherwise send 1.
  popup->SetPopupDualAction(receiver->gameObject(), "Answer", false);
  popup->Confirm();  // the custom answer stays armed
  Open();
  // Cancel ignores the custom value and sends 0.
  popup->Cancel();
  EXPECT_EQ(receiver->got,
            (std::vector<std::string>{"Answer(2026-12-27)", "Answer(2026-12-27)", "Answer(0)"}));
}

TEST_F(PopupTest, TextAreaToParentCentresThePaddedBody) {
  SetPanel({700, 700});
  Open();
  popup->SetHeader("Title");
  // A second padding of -1 means the same as the first. Padding is the total for both sides, so a
  // 700 by 700 panel leaves 700 - 100 = 600 each way.
  popup->SetTextAreaToParent(100, -1, 0, 0);
  EXPECT_EQ(BodySize(), (Vector2{600, 600}));
  RectTransform* body = RectTransform::Of(popup->Body());
  EXPECT_EQ(body->anchoredPosition, (Vector2{0, 0}));
  EXPECT_EQ(body->pivot, (Vector2{0.5f, 0.5f}));
  EXPECT_FALSE(popup->Header()->gameObject()->ActiveSelf());
  // Now the height has its own padding, 700 - 40 = 660, and the last two numbers move the body
  // from the panel's centre.
  popup->SetTextAreaToParent(100, 40, 10, -20);
  EXPECT_EQ(BodySize(), (Vector2{600, 660}));
  EXPECT_EQ(body->anchoredPosition, (Vector2{10, -20}));
  popup->SetContentText("");
  popup->SetContentText("Kept");
  // Empty content is ignored and does not clear the label, so the last real text stays.
  popup->SetContentText("");
  EXPECT_EQ(popup->Body()->GetText(), "Kept");
}

TEST_F(PopupTest, AReceiverThatReopensThePopupFromItsAnswerFindsItOpen) {
  Open();
  popup->SetPopup("First question", false);
  popup->SetPopupDualAction(receiver->gameObject(), "Answer", false);
  receiver->onAnswer = [&] {
    receiver->onAnswer = nullptr;
    popup->gameObject()->SetActive(true);
    popup->SetPopup("Second question", false);
    popup->SetSingleButtonPopupAction(receiver->gameObject(), "Closed");
  };
  // This depends on the popup being hidden before the answer is sent. Hiding it or clearing its
  // action afterwards would undo the second question that the receiver has just set up.
  popup->Confirm();
  EXPECT_TRUE(Visible());
  EXPECT_EQ(popup->Body()->GetText(), "Second question");
  EXPECT_EQ(popup->returnFunction, "Closed");
  EXPECT_EQ(receiver->got, std::vector<std::string>{"Answer(1)"});
}

TEST_F(PopupTest, PlainBodyInJapaneseIsExtraLargeAndAPopupWithoutButtonsKeepsItsSize) {
  GameObject::Create("Boot")->AddComponent<app::GAMELANGUAGE>();
  auto* holder = GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  holder->m_currentLanguage = app::ELanguage::ja;
  GameObject* root = platform::ui::CreateUIObject("OldPopup", canvas->gameObject());
  platform::ui::Image* panel = platform::ui::CreateImage("Panel", root, {500, 400});
  platform::ui::TextLabel* body = platform::ui::CreateText("Body", panel->gameObject(), "", {300, 200}, 30);
  body->richText = false;
  // The root is inactive while the controller is added and its fields are filled, so they are in
  // place when it becomes active.
  root->SetActive(false);
  auto* old = root->AddComponent<GenericPopupController>();
  old->innerText = body;
  old->centreTextOnInitialisation = false;
  root->SetActive(true);
  old->SetPopup("こんにちは", true);
  // The label was made with size 30; the Japanese extra-large set-up raises it to 44.
  EXPECT_FLOAT_EQ(body->fontSize, 44);
  // With no buttons to make room for and no centring asked for, the body keeps the size and
  // position it was built with.
  EXPECT_EQ(RectTransform::Of(body)->Size(), (Vector2{300, 200}));
  EXPECT_EQ(RectTransform::Of(body)->anchoredPosition, (Vector2{0, 0}));
  old->Exit();
  EXPECT_FALSE(root->ActiveSelf());

  // A controller with none of its parts assigned must still be able to hide its own object.
  auto* minimal = GameObject::Create("Minimal")->AddComponent<app::PopupController>();
  minimal->Exit();
  EXPECT_FALSE(minimal->gameObject()->ActiveSelf());
}

TEST_F(PopupTest, DrawnHeadlessAndConfirmedByATap) {
  // The shared look with the shipped texts on its buttons.
  platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
  GameObject::Create("Boot")->AddComponent<app::GAMELANGUAGE>();
  GameObject::Create("Root")->AddComponent<app::LocalizationLanguage>();
  // Button texts are filled in when the popup is built, and the fixture built its popup before the
  // resources were set. It is replaced so that the labels come from the shipped table.
  platform::engine::DestroyImmediate(popup->gameObject());
  popup = app::BuildGenericPopup(canvas->gameObject());
  EXPECT_EQ(popup->confirmButtonLabel->GetText(), "Confirm");
  EXPECT_EQ(popup->cancelButtonLabel->GetText(), "Cancel");
  platform::render::Renderer renderer;
  Open();
  popup->SetPopup("Delete the profile?", "Mia's scores and rewards go for good.", true);
  popup->SetPopupDualAction(receiver->gameObject(), "Answer", true);
  Frame();
  renderer.RenderFrame();
  testing_support::TempDir shots;
  const std::string file = (shots.path() / "shared_popup.png").string();
  ASSERT_TRUE(renderer.Screenshot(file));
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  // The white panel in the middle, the dimmed backdrop outside it, the confirm button's
  // blue at its place (screen points, bottom-left origin).
  auto white = renderer.ScreenPixel(540 + 300, 960 + 10);
  EXPECT_GT(white.r, 0.95f);
  EXPECT_GT(white.b, 0.95f);
  auto backdrop = renderer.ScreenPixel(40, 40);
  EXPECT_LT(backdrop.r, 0.1f);
  // The panel is 700 high around 960, so its lower edge is at 610 and the button's centre 100
  // above it, at (710, 710).
  const Vector2 confirmAt{540 + 170, 960 - 350 + 100};
  auto confirm = renderer.ScreenPixel(confirmAt.x + 120, confirmAt.y);
  EXPECT_LT(confirm.r, 0.1f);
  EXPECT_GT(confirm.b, 0.8f);

  platform::ui::InputInjector::Tap(confirmAt);
  // The injected tap is handled while frames run, so the answer is looked for after a few of them.
  for (int i = 0; i < 4; ++i) Frame(1.0 / 60);
  EXPECT_EQ(receiver->got, std::vector<std::string>{"Answer(1)"});
  EXPECT_FALSE(Visible());
  renderer.RenderFrame();
  EXPECT_GT(renderer.ScreenPixel(40, 40).r, 0.05f);  // the backdrop is gone
}

}  // namespace
}  // namespace shelltest
