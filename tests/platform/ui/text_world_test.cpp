/*
 * Covers text, cameras, sprites, particles, immediate-mode GUI and copies of live objects. Text
 * sizes can be worked out by hand because each character advances by half the font size.
 * Time-dependent parts move only when a test runs frames, and injected GUI input is answered by
 * the next frame. Several tests change settings held in static registries, such as fonts, sprites
 * and sorting layers.
 */
#include <gmock/gmock.h>

#include "platform/ui/gui.h"
#include "platform/ui/world2d.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using ::testing::ElementsAre;

// ---- Text -----------------------------------------------------------------------------

TEST(RichText, TagsBecomeRuns) {
  // Runs start from these values; a tag overrides some of them until it is closed.
  TextRun base;
  base.size = 40;
  base.font = "Default";
  auto runs = ParseRichText(
      "<b>Hi</b> "
      "<color=#FF0000>red</color><size=20>s</size><u>u</u><font=\"Alt\">f</font><i>x<size=50%>y</i>",
      base);
  // A run ends wherever the style changes, so the lone space between two tags is a run of its own.
  ASSERT_EQ(runs.size(), 8u);
  EXPECT_EQ(runs[0].text, "Hi");
  EXPECT_TRUE(runs[0].bold);
  EXPECT_EQ(runs[1].text, " ");
  EXPECT_FALSE(runs[1].bold);
  EXPECT_EQ(runs[2].text, "red");
  EXPECT_EQ(runs[2].color, Color::red());
  EXPECT_EQ(runs[3].size, 20);
  EXPECT_TRUE(runs[4].underline);
  EXPECT_EQ(runs[5].font, "Alt");
  // Changing the size inside the italic tag splits x from y, and both stay italic. The size tag is
  // never closed, yet it still takes effect.
  EXPECT_TRUE(runs[6].italic);
  EXPECT_EQ(runs[7].size, 20);  // 50 % of the base size
  EXPECT_TRUE(runs[7].italic);

  // Unknown or broken tags stay as text; plain labels keep every tag as text.
  auto kept = ParseRichText("a<wave>b</wave><color=nope>c<b", base);
  // Nothing here is a recognised tag, so the text is not split either.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].text, "a<wave>b</wave><color=nope>c<b");
  auto plain = ParseRichText("<b>x</b>", base, false);
  EXPECT_EQ(plain[0].text, "<b>x</b>");
  auto named = ParseRichText("<color=orange>o</color><#00FF0080>g<br>n", base);
  EXPECT_EQ(named[0].color, Color::FromBytes(255, 165, 0));
  // The last two hex digits are alpha: 80 is 128 of 255.
  EXPECT_NEAR(named[1].color.a, 128 / 255.0f, 1e-6);
  // A line break tag becomes a newline inside the current run.
  EXPECT_EQ(named[1].text, "g\nn");
}

TEST_F(UITest, FixedAdvanceSizesWrappingAndAutoSize) {
  Canvas* canvas = CreateCanvas("Canvas");
  TextLabel* label = CreateText("Label", canvas->gameObject(), "Hello", {200, 100}, 40);
  // 5 units x 0.5 em x 40 = 100 wide, one line of 1.2 em = 48 high.
  EXPECT_FLOAT_EQ(label->PreferredWidth(), 100);
  EXPECT_FLOAT_EQ(label->PreferredHeight(), 48);
  EXPECT_FALSE(label->IsOverflowing());

  label->SetText("one two three");  // 13 units = 260 wide: wraps in 200
  auto lines = label->Lines();
  ASSERT_EQ(lines.size(), 2u);
  // "one two" is 7 x 20 = 140 wide and fits; adding the third word would need 260. The space at
  // the break belongs to neither line.
  EXPECT_EQ(lines[0].Text(), "one two");
  EXPECT_EQ(lines[1].Text(), "three");
  EXPECT_FLOAT_EQ(label->PreferredHeight(), 96);
  // The preferred width ignores wrapping, while the preferred height above counts the two wrapped
  // lines.
  EXPECT_FLOAT_EQ(label->PreferredWidth(), 260);
  // Top-left alignment: the first line starts at the rect's top-left corner.
  EXPECT_FLOAT_EQ(lines[0].x, -100);
  // The rect is centred on its pivot, so it spans -100 to 100 and -50 to 50; y is the top of the
  // line.
  EXPECT_FLOAT_EQ(lines[0].y, 50);
  label->alignment = TextAlignment::Center;
  lines = label->Lines();
  EXPECT_FLOAT_EQ(lines[1].x, -50);  // 100 wide, centred
  EXPECT_FLOAT_EQ(lines[0].y, 48);   // 96 high, centred in 100

  label->SetText("a very long line of text that cannot fit");
  // 40 characters at 20 each need at least four lines of 48, far more than the 100 available.
  EXPECT_TRUE(label->IsOverflowing());
  label->enableAutoSizing = true;
  label->fontSizeMin = 10;
  label->fontSizeMax = 40;
  // The exact size is left open. At 20, for instance, the text takes two lines of at most 200 wide
  // and 24 high, which fits.
  float used = label->FontSizeUsed();
  EXPECT_LT(used, 40);
  EXPECT_GE(used, 10);
  EXPECT_FALSE(label->IsOverflowing());

  // Back to the fixed size of 40, on which the widths below depend.
  label->enableAutoSizing = false;
  label->SetText("<b>Bold</b>\nline");
  EXPECT_EQ(label->LineCount(), 2);
  EXPECT_EQ(label->GetParsedText(), "Bold\nline");
  // The newline counts as a character and the tags do not: 4 + 1 + 4.
  EXPECT_EQ(label->CharacterCount(), 9);
  label->marginLeft = 10;
  label->marginRight = 10;
  EXPECT_FLOAT_EQ(label->PreferredWidth(), 100);  // "Bold" 80 + margins

  label->SetFont("NoSuchFont");
  // An unknown font name falls back to the default, so a font must be registered before it is
  // selected.
  EXPECT_EQ(label->Font(), Fonts::kDefault);
  Fonts::Register("Brand");
  label->SetFont("Brand");
  EXPECT_EQ(label->Font(), "Brand");
  label->ForceMeshUpdate();
  EXPECT_EQ(label->RebuildCount(), 1);
}

// ---- Camera, sprites, particles -------------------------------------------------------

TEST_F(UITest, CameraConversionsAndSpriteBounds) {
  GameObject* cam_obj = GameObject::Create("Main Camera");
  cam_obj->SetTag("MainCamera");
  auto* cam = cam_obj->AddComponent<Camera>();
  // Ten units in front of the z = 0 plane, which is why the screen points below pass a depth of
  // 10.
  Transform::Of(cam_obj)->SetPosition({10, 20, -10});
  ASSERT_EQ(Camera::Main(), cam);
  cam->orthographicSize = 8;
  // 1080 x 1920: 16 units high, 9 wide.
  EXPECT_EQ(cam->ScreenToWorldPoint({540, 960, 10}), Vector3(10, 20, 0));
  // Half the view is 4.5 x 8 units: 10 - 4.5 = 5.5 and 20 - 8 = 12.
  EXPECT_EQ(cam->ScreenToWorldPoint({0, 0, 10}), Vector3(5.5f, 12, 0));
  EXPECT_EQ(cam->WorldToScreenPoint({14.5f, 28, 0}), Vector3(1080, 1920, 10));
  // An orthographic view has the same height at each distance, twice the orthographic size.
  EXPECT_FLOAT_EQ(cam->ViewHeightAtDistance(3), 16);
  cam->orthographic = false;
  cam->fieldOfView = 60;
  // In perspective the height grows with distance: 2 x 10 x tan(30°) = 11.547.
  EXPECT_NEAR(cam->ViewHeightAtDistance(10), 11.547f, 1e-3);
  Vector3 w = cam->ScreenToWorldPoint({1080, 1920, 10});
  EXPECT_NEAR(w.y, 20 + 5.7735f, 1e-3);
  Vector3 back = cam->WorldToScreenPoint(w);
  EXPECT_NEAR(back.x, 1080, 1e-2);
  EXPECT_NEAR(back.y, 1920, 1e-2);
  cam_obj->SetActive(false);
  // The main camera is found by its tag, but an inactive object does not qualify.
  EXPECT_EQ(Camera::Main(), nullptr);

  Sprite s;
  s.name = "enemy";
  s.size = {200, 100};
  s.pixelsPerUnit = 100;
  s.pivot = {0.5f, 0};
  Sprites::Register(s);
  GameObject* enemy = GameObject::Create("Enemy");
  auto* r = enemy->AddComponent<SpriteRenderer>();
  r->SetSprite("enemy");
  Transform::Of(enemy)->SetPosition({1, 1, 0});
  Transform::Of(enemy)->SetLocalScale({2, 2, 1});
  Bounds b = r->GetBounds();
  // 200 x 100 pixels at 100 per unit is 2 x 1 units, doubled by the scale.
  EXPECT_EQ(b.size(), Vector3(4, 2, 0));
  EXPECT_EQ(b.center, Vector3(1, 2, 0));  // bottom pivot: the box rises from the position

  // Layers are listed from back to front.
  SortingLayers::SetLayers({"BACKGROUND", "Default", "OVERGROUND"});
  GameObject* snow = GameObject::Create("Snow");
  auto* sr = snow->AddComponent<SpriteRenderer>();
  sr->SetSortingLayerName("OVERGROUND");
  sr->sortingOrder = 100;
  GameObject* cloud = GameObject::Create("Cloud");
  auto* cr = cloud->AddComponent<SpriteRenderer>();
  cr->SetSortingLayerName("BACKGROUND");
  cr->sortingOrder = 30;
  r->SetSortingLayerName("NoSuchLayer");
  EXPECT_EQ(r->SortingLayerName(), "Default");
  // The unknown layer name left the enemy in Default, so it is drawn between the cloud and the
  // snow.
  EXPECT_THAT(SpriteRenderer::InDrawOrder(), ElementsAre(cr, r, sr));
  // The layer list outlives this test's objects, so it is put back for the tests that follow.
  SortingLayers::ResetToDefaults();
}

TEST_F(UITest, ParticlesPlayWithoutRestartAndStopByThemselves) {
  GameObject* fx = GameObject::Create("FX");
  auto* ps = fx->AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  ps->loop = false;
  ps->duration = 1;
  Frame();
  EXPECT_FALSE(ps->IsPlaying());
  ps->Play();
  // 0.6 s of a one-second effect, so it is still running when Play is called again.
  Frames(3, 0.2);
  ps->Play();  // already playing: goes on
  EXPECT_EQ(ps->StartCount(), 1);
  EXPECT_NEAR(ps->Time(), 0.6f, 1e-4);
  // The total reaches 1.2 s, past the duration, and without looping the system stops by itself.
  Frames(3, 0.2);
  EXPECT_FALSE(ps->IsPlaying());
  ps->Play();
  // Playing after the end counts as a new start, unlike the call made while it was running.
  EXPECT_EQ(ps->StartCount(), 2);
  ps->Stop();
  EXPECT_FALSE(ps->IsPlaying());
}

// ---- Immediate-mode GUI ---------------------------------------------------------------

class ConsoleWindow : public GuiBehaviour {
 public:
  Rect window{20, 20, 400, 300};
  Vector2 scroll;
  bool collapse = false;
  int cleared = 0;
  std::vector<std::string> lines{"first", "second"};
  // Runs again for each frame, so whatever must last between frames lives in the fields above.
  void OnGUI() override {
    // The returned rect includes any drag and has to be stored, or the window would jump back on
    // the next frame.
    window = GUI::Window(
        7, window,
        [this](int) {
          scroll = GUILayout::BeginScrollView(scroll);
          for (auto& l : lines) {
            // The content colour is shared GUI state and applies to whatever is drawn next; it is
            // set back to white after the list so the buttons are not tinted.
            GUI::contentColor = l == "second" ? Color::red() : Color::white();
            GUILayout::Label(l);
          }
          GUILayout::EndScrollView();
          GUI::contentColor = Color::white();
          GUILayout::BeginHorizontal();
          // True only in the frame that answers a click, so the counter goes up once per click.
          if (GUILayout::Button(GUIContent{"Clear", "Clear the console"})) ++cleared;
          collapse = GUILayout::Toggle(collapse, GUIContent{"Collapse", "Hide repeated messages."});
          GUILayout::EndHorizontal();
          // The strip is 20 high and far wider than the window, so the whole top edge can be
          // dragged.
          GUI::DragWindow(Rect{0, 0, 10000, 20});
        },
        "Console");
  }
};

TEST_F(UITest, ImmediateModeGuiRecordsItsFrameAndAnswersInjectedInput) {
  auto* console = GameObject::Create("Console")->AddComponent<ConsoleWindow>();
  Frame();
  // Labels are looked up by window id, the 7 passed to GUI::Window.
  EXPECT_THAT(GuiFrame::Labels(7), ElementsAre("first", "second"));
  auto commands = GuiFrame::Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0].kind, GuiCommandKind::Window);
  EXPECT_EQ(commands[0].text, "Console");
  auto red = std::find_if(commands.begin(), commands.end(), [](auto& c) { return c.text == "second"; });
  EXPECT_EQ(red->color, Color::red());
  auto clear = std::find_if(commands.begin(), commands.end(), [](auto& c) { return c.text == "Clear"; });
  ASSERT_NE(clear, commands.end());
  EXPECT_EQ(clear->tooltip, "Clear the console");
  auto toggle = std::find_if(commands.begin(), commands.end(), [](auto& c) { return c.text == "Collapse"; });
  EXPECT_EQ(toggle->rect.y, clear->rect.y) << "one horizontal row";
  EXPECT_GT(toggle->rect.x, clear->rect.x);
  EXPECT_EQ(toggle->tooltip, "Hide repeated messages.");
  // Commands are recorded in call order, and the drag strip is the last call in the window body.
  EXPECT_EQ(commands.back().kind, GuiCommandKind::DragWindow);
  EXPECT_EQ(commands.back().rect, Rect(0, 0, 10000, 20));

  // These calls queue input; nothing reaches the window until the next frame runs.
  GuiInput::ClickButton("Clear");
  GuiInput::ClickToggle("Collapse", 7);
  GuiInput::DragWindow(7, {30, 40});
  GuiInput::Scroll(7, {0, 25});
  GuiInput::Hover("Clear");
  Frame();
  EXPECT_EQ(console->cleared, 1);
  EXPECT_TRUE(console->collapse);
  // The drag is added to the position: 20 + 30 and 20 + 40. The size is unchanged.
  EXPECT_EQ(console->window, Rect(50, 60, 400, 300));
  EXPECT_EQ(console->scroll, Vector2(0, 25));
  EXPECT_EQ(GUI::Tooltip(), "Clear the console");
  Frame();
  EXPECT_EQ(console->cleared, 1) << "a click answers once";
  GuiInput::ClickButton("Clear", 99);  // another window's button
  Frame();
  EXPECT_EQ(console->cleared, 1);
  console->SetEnabled(false);
  Frame();
  // A disabled behaviour draws nothing, and the previous frame's commands are not kept.
  EXPECT_TRUE(GuiFrame::Commands().empty());
}

// ---- Copies of live objects -----------------------------------------------------------

TEST_F(UITest, CopiesOfLiveObjectsPointAtTheirOwnParts) {
  Canvas* canvas = CreateCanvas("Canvas");
  Button* original = CreateButton("Option", canvas->gameObject(), "Option", {300, 80});
  RectTransform::Of(original)->anchoredPosition = {0, 200};
  // Changed after creation, so the copy must take the live state and not the creation defaults.
  original->GetComponentInChildren<TextLabel>()->color = Color::blue();
  InputField* field = CreateInputField("Field", canvas->gameObject(), "hint");
  field->contentType = InputField::ContentType::Password;
  field->SetText("abc");

  GameObject* copy = Instantiate(original->gameObject(), canvas->gameObject());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Option(Clone)");
  auto* b = copy->GetComponent<Button>();
  ASSERT_NE(b, nullptr);
  // References inside the copied hierarchy are redirected to the copy's own components.
  EXPECT_EQ(b->TargetGraphic(), copy->GetComponent<Image>());
  EXPECT_EQ(RectTransform::Of(copy)->WorldRect(), RectTransform::Of(original)->WorldRect());
  TextLabel* label = copy->FindChild("Text")->GetComponent<TextLabel>();
  EXPECT_EQ(label->GetText(), "Option");
  EXPECT_EQ(label->color, Color::blue());
  // Editing the copy's label must leave the original's text alone.
  label->SetText("Second");
  EXPECT_EQ(original->GetComponentInChildren<TextLabel>()->GetText(), "Option");
  // Listeners are not copied: the copy's clicks are its own.
  int originals = 0, copies = 0;
  original->onClick.AddListener([&] { ++originals; });
  b->onClick.AddListener([&] { ++copies; });
  // The copy was created exactly on top of the original; moving it away leaves no doubt about
  // which button the tap hits.
  RectTransform::Of(copy)->anchoredPosition = {0, -200};
  TapOn(copy);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(originals, 0);

  GameObject* field_copy = Instantiate(field->gameObject(), canvas->gameObject());
  auto* f = field_copy->GetComponent<InputField>();
  EXPECT_EQ(f->GetText(), "abc");
  EXPECT_EQ(f->TextComponent()->gameObject()->Parent(), field_copy);
  // A password field keeps the real text and shows one star per character.
  EXPECT_EQ(f->TextComponent()->GetText(), "***");
  // The cast selects the overload that copies a live object; a bare nullptr would not say which
  // one is meant.
  EXPECT_EQ(Instantiate(static_cast<GameObject*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace ui_test
