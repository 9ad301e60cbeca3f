// A small screen built from the UI layer's pieces and driven only by touches and typing,
// then read back the way screen scripts read it.
#include <gmock/gmock.h>

#include "ui_fixture.h"

namespace ui_test {
namespace {

using ::testing::ElementsAre;

// A sign-up screen: a title, an e-mail field, a send button and a scroll list of rows.
struct SignUpScreen {
  Canvas* canvas;
  TextLabel* title;
  InputField* email;
  Button* send;
  ScrollRect* list;
  std::vector<Button*> rows;
  std::vector<std::string> sent;
  int row_taps = -1;

  SignUpScreen() {
    canvas = CreateCanvas("UICanvas", {1080, 1920}, 0.5f);
    Image* panel = CreatePanel("Panel", canvas->gameObject(), Color::FromBytes(240, 240, 250));
    title = CreateText("Title", panel->gameObject(), "Sign up", {800, 100}, 60);
    auto* trt = RectTransform::Of(title);
    trt->anchorMin = trt->anchorMax = {0.5f, 1};
    trt->pivot = {0.5f, 1};
    trt->anchoredPosition = {0, -40};
    title->alignment = TextAlignment::Top;

    email = CreateInputField("Email", panel->gameObject(), "E-mail address", {800, 100});
    email->contentType = InputField::ContentType::Email;
    RectTransform::Of(email)->anchoredPosition = {0, 600};

    send = CreateButton("Send", panel->gameObject(), "Send", {400, 120});
    RectTransform::Of(send)->anchoredPosition = {0, 440};
    send->SetInteractable(false);
    email->onValueChanged.AddListener(
        [this](const std::string& t) { send->SetInteractable(t.find('@') != std::string::npos); });
    send->onClick.AddListener([this] {
      sent.push_back(email->GetText());
      title->SetText("Sent to <b>" + email->GetText() + "</b>");
    });

    list = CreateScrollView("Rows", panel->gameObject(), {800, 800}, 20 * 100);
    list->inertia = false;
    RectTransform::Of(list)->anchoredPosition = {0, -400};
    for (int i = 0; i < 20; ++i) {
      Button* row = CreateButton("Row " + std::to_string(i), list->Content()->gameObject(),
                                 "Row " + std::to_string(i), {0, 100});
      auto* rrt = RectTransform::Of(row);
      rrt->anchorMin = {0, 1};
      rrt->anchorMax = {1, 1};
      rrt->pivot = {0.5f, 1};
      rrt->sizeDelta = {0, 100};
      rrt->anchoredPosition = {0, -100.0f * i};
      row->onClick.AddListener([this, i] { row_taps = i; });
      rows.push_back(row);
    }
  }
};

TEST_F(UITest, ASmallScreenDrivenByTouches) {
  SignUpScreen s;
  Frame();
  // The canvas fills the screen; the title hangs 40 units below the top edge.
  EXPECT_EQ(RectTransform::Of(s.canvas)->GetRect(), Rect(-540, -960, 1080, 1920));
  EXPECT_EQ(RectTransform::Of(s.title)->WorldRect(), Rect(140, 1780, 800, 100));
  EXPECT_TRUE(s.email->Placeholder()->Enabled());

  TapOn(s.send);
  EXPECT_TRUE(s.sent.empty()) << "not interactable before an address is typed";

  TapOn(s.email);
  ASSERT_TRUE(s.email->IsFocused());
  InputInjector::TypeText("kim@example org");
  Frame();
  EXPECT_EQ(s.email->GetText(), "kim@exampleorg") << "an e-mail field takes no space";
  InputInjector::TypeText("\b\b\b.org");
  Frame();
  EXPECT_EQ(s.email->GetText(), "kim@example.org");
  EXPECT_FALSE(s.email->Placeholder()->Enabled());
  EXPECT_EQ(s.email->TextComponent()->GetText(), "kim@example.org");

  TapOn(s.send);
  EXPECT_FALSE(s.email->IsFocused()) << "the tap on the button ended the edit";
  EXPECT_THAT(s.sent, ElementsAre("kim@example.org"));
  EXPECT_EQ(s.title->GetText(), "Sent to <b>kim@example.org</b>");
  EXPECT_EQ(s.title->GetParsedText(), "Sent to kim@example.org");
  auto runs = s.title->Runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[1].bold);

  // The list shows rows 0 to 7; row 2 is tapped where it is.
  TapOn(s.rows[2]);
  EXPECT_EQ(s.row_taps, 2);
  // A drag up by 500 pixels scrolls five rows: row 7 is now where row 2 was.
  Vector2 where = CenterOf(s.rows[2]);
  InputInjector::Drag({540, 300}, {540, 800}, 5);
  Settle();
  EXPECT_NEAR(s.list->VerticalNormalizedPosition(), 1 - 500.0f / 1200, 1e-4);
  EXPECT_EQ(CenterOf(s.rows[7]), where);
  // The drag did not click the row it started on.
  EXPECT_EQ(s.row_taps, 2);
  InputInjector::Tap(where);
  Settle();
  EXPECT_EQ(s.row_taps, 7);
  // Rows scrolled out of the viewport are still there but below the panel's edge.
  EXPECT_GT(CenterOf(s.rows[0]).y, RectTransform::Of(s.list)->WorldRect().yMax());
}

TEST_F(UITest, TemplatesInstantiatedUnderACanvas) {
  Canvas* canvas = CreateCanvas("UICanvas");
  int built = 0;
  Templates::Register("UI_Resources/RateAppPopup", [&](GameObject* parent) {
    ++built;
    Image* panel = CreatePanel("RateAppPopup", parent, Color(0, 0, 0, 0.6f));
    CreateText("Question", panel->gameObject(), "Do you like the app?", {600, 100});
    CreateButton("Yes", panel->gameObject(), "Yes");
    return panel->gameObject();
  });
  GameObject* popup = Instantiate("UI_Resources/RateAppPopup", canvas->gameObject());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Name(), "RateAppPopup(Clone)");
  EXPECT_EQ(popup->Parent(), canvas->gameObject());
  EXPECT_EQ(RectTransform::Of(popup)->WorldRect(), Rect(0, 0, 1080, 1920));
  EXPECT_EQ(popup->FindChild("Question")->GetComponent<TextLabel>()->GetText(), "Do you like the app?");

  GameObject* second = Instantiate(Templates::Load("UI_Resources/RateAppPopup"), Vector3(100, 200, 0),
                                   Quaternion::identity(), canvas->gameObject());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, popup);
  EXPECT_EQ(Transform::Of(second)->Position(), Vector3(100, 200, 0));
  EXPECT_EQ(built, 2);

  EXPECT_EQ(Instantiate("UI_Resources/Missing", canvas->gameObject()), nullptr);
  EXPECT_EQ(Instantiate("UI_Resources/Missing"), nullptr);
  EXPECT_FALSE(Templates::Load("UI_Resources/Missing").Valid());
  Templates::Register("UI_Resources/Broken",
                      [](GameObject*) -> GameObject* { throw std::runtime_error("bad"); });
  EXPECT_EQ(Instantiate("UI_Resources/Broken"), nullptr);
}

}  // namespace
}  // namespace ui_test
