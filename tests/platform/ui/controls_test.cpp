/*
 * Drives the UI controls from outside: tests build canvases and controls in code, queue touches,
 * keys or text through InputInjector, run frames, and then check values, events and rectangles.
 * Queued input is consumed by frames, so checks on its effect come after Frame, Settle, TapOn or
 * Glide. Direct calls such as SetValue, SetText or an immediate GoToPage are checked without a
 * frame in between. Positions are pixels with y pointing up on a 1080 x 1920 screen centred on
 * (540, 960), and the expected rectangles follow from that. Event logs and counters usually carry
 * on through a test, so later expectations include the earlier steps.
 */
#include <gmock/gmock.h>

#include "platform/ui/world2d.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using ::testing::ElementsAre;

// A button on one canvas with a half-transparent panel on a second canvas sorted above it. The
// panel swallows taps until a test gets it out of the way, which is why tests that need the button
// reachable begin by deactivating the overlay.
class Clicks : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    canvas = CreateCanvas("Screen");
    button = CreateButton("Go", canvas->gameObject(), "Go", {300, 120});
    button->onClick.AddListener([this] { ++clicks; });
    overlay = CreateCanvas("Overlay", {1080, 1920}, 0, 10);
    blocker = CreatePanel("Blocker", overlay->gameObject(), Color(0, 0, 0, 0.5f));
  }
  void TapButton() { TapOn(button); }

  Canvas* canvas = nullptr;
  Button* button = nullptr;
  Canvas* overlay = nullptr;
  Image* blocker = nullptr;
  int clicks = 0;
};

// Opens the way to the button by a different means in each step and undoes it before the next, so
// that a tap getting through can be put down to that one means. The counter is never reset: every
// successful tap raises the expected number by one.
TEST_F(Clicks, AHigherCanvasBlocksUntilItLetsTouchesThrough) {
  TapButton();
  EXPECT_EQ(clicks, 0) << "the overlay's panel is on top";
  EXPECT_EQ(EventSystem::RaycastTop(CenterOf(button)), blocker->gameObject());

  overlay->GetComponent<GraphicRaycaster>()->SetEnabled(false);
  TapButton();
  EXPECT_EQ(clicks, 1) << "a switched-off raycaster neither takes nor blocks";
  overlay->GetComponent<GraphicRaycaster>()->SetEnabled(true);

  // The CanvasGroup sits on the panel itself, so clearing blocksRaycasts takes the panel out of
  // the hit test while its raycaster and its own raycastTarget stay on.
  auto* group = blocker->gameObject()->AddComponent<CanvasGroup>();
  group->blocksRaycasts = false;
  TapButton();
  EXPECT_EQ(clicks, 2);
  group->blocksRaycasts = true;

  blocker->raycastTarget = false;
  TapButton();
  EXPECT_EQ(clicks, 3);
  blocker->raycastTarget = true;

  overlay->sortingOrder = -1;  // now below the screen
  TapButton();
  EXPECT_EQ(clicks, 4);

  // Deactivating comes before the sorting order goes back to 10, so the last tap passes because
  // the overlay is inactive and not because it lies below.
  overlay->gameObject()->SetActive(false);
  overlay->sortingOrder = 10;
  TapButton();
  EXPECT_EQ(clicks, 5);
}

// Follows the button's background tint through normal, pressed and disabled, and checks that
// neither taps nor Click() reach the listener while the button is not interactable.
TEST_F(Clicks, StateColoursInteractableAndDragOff) {
  overlay->gameObject()->SetActive(false);
  Graphic* bg = button->TargetGraphic();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->tint, button->colors.normalColor);
  // The finger stays down over this frame, which makes the pressed state visible; a whole tap
  // would already have released it.
  InputInjector::TouchDown(0, CenterOf(button));
  Frame();
  EXPECT_TRUE(button->IsPressed());
  EXPECT_EQ(bg->tint, button->colors.pressedColor);
  // Lifted outside the button: no click.
  InputInjector::TouchUp(0, {5, 5});
  Frame();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->IsPressed());

  // The group is added to the canvas, not the button, so this checks that a parent's interactable
  // flag reaches the controls below it. The tint is read after a frame has run.
  auto* group = canvas->gameObject()->AddComponent<CanvasGroup>();
  group->interactable = false;
  Frame();
  EXPECT_EQ(bg->tint, button->colors.disabledColor);
  TapButton();
  EXPECT_FALSE(button->Click());
  EXPECT_EQ(clicks, 0);
  // The group is switched back on first, so that the button's own flag is what refuses the next
  // tap.
  group->interactable = true;
  button->SetInteractable(false);
  TapButton();
  EXPECT_EQ(clicks, 0);
  button->SetInteractable(true);
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(clicks, 1);
  // Click() still runs on an enabled button, but with the listeners gone the count stays at 1.
  button->onClick.RemoveAllListeners();
  button->Click();
  EXPECT_EQ(clicks, 1);
}

// Both fingers go down on live buttons, so both clicks are due when they lift. Finger 0's click
// runs first and removes the other target, and finger 1's click must then be dropped instead of
// reaching a destroyed or inactive object.
TEST_F(Clicks, NoClickOnAnObjectDestroyedOrHiddenInTheSameFrame) {
  overlay->gameObject()->SetActive(false);
  Button* other = CreateButton("Other", canvas->gameObject(), "Other", {300, 120});
  // 400 above the centre keeps the two 120-high buttons apart, so each finger hits its own target.
  RectTransform::Of(other)->anchoredPosition = {0, 400};
  int other_clicks = 0;
  other->onClick.AddListener([&] { ++other_clicks; });
  // This is added next to the fixture's counting listener, so the first button's click both counts
  // and destroys the other button.
  button->onClick.AddListener([&] { platform::engine::Destroy(other->gameObject()); });
  // Two fingers lift in the same frame; the first click destroys the second button.
  InputInjector::TouchDown(0, CenterOf(button));
  InputInjector::TouchDown(1, CenterOf(other));
  InputInjector::TouchUp(0, CenterOf(button));
  InputInjector::TouchUp(1, CenterOf(other));
  Settle();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(other_clicks, 0);

  Button* third = CreateButton("Third", canvas->gameObject(), "Third", {300, 120});
  RectTransform::Of(third)->anchoredPosition = {0, -400};
  int third_clicks = 0;
  third->onClick.AddListener([&] { ++third_clicks; });
  // Also removes the fixture's counter, so the second half checks third_clicks alone. The
  // destroying listener has to go as well, since its target no longer exists.
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener([&] { third->gameObject()->SetActive(false); });
  InputInjector::TouchDown(0, CenterOf(button));
  InputInjector::TouchDown(1, CenterOf(third));
  InputInjector::TouchUp(0, CenterOf(button));
  InputInjector::TouchUp(1, CenterOf(third));
  Settle();
  EXPECT_EQ(third_clicks, 0);
}

// Stands in for a faulty click handler: the exception leaves OnPointerClick and has to be stopped
// by whoever dispatches the event.
struct Throwing : platform::engine::Behaviour, IPointerClickHandler {
  void OnPointerClick(PointerEventData&) override { throw std::runtime_error("handler bug"); }
};

// Finger 0 lands on the throwing image and finger 1 on the button. The button's click must still
// arrive, and the tap afterwards shows that the event system goes on working after the exception.
TEST_F(Clicks, AThrowingHandlerDoesNotStopTheOtherTouches) {
  overlay->gameObject()->SetActive(false);
  Image* bad = CreateImage("Bad", canvas->gameObject(), {200, 200});
  RectTransform::Of(bad)->anchoredPosition = {0, 500};
  bad->gameObject()->AddComponent<Throwing>();
  InputInjector::TouchDown(0, CenterOf(bad));
  InputInjector::TouchDown(1, CenterOf(button));
  InputInjector::TouchUp(0);
  InputInjector::TouchUp(1);
  Settle();
  EXPECT_EQ(clicks, 1);
  TapButton();
  EXPECT_EQ(clicks, 2);
}

// Each injected touch step takes a frame of its own: four steps give Began, Moved, Stationary and
// Ended, and the fifth frame finds no touch left.
TEST_F(Clicks, TouchPhasesAndTheBackKey) {
  InputInjector::TouchDown(3, {100, 100});
  InputInjector::TouchMove(3, {130, 90});
  InputInjector::Hold(3);
  InputInjector::TouchUp(3);
  std::vector<TouchPhase> phases;
  std::vector<Vector2> deltas;
  for (int i = 0; i < 5; ++i) {
    Frame();
    if (Input::TouchCount() == 1) {
      // GetTouch takes an index into the current touches, not a finger id: the single touch is at
      // index 0 although its finger id is 3.
      phases.push_back(Input::GetTouch(0).phase);
      deltas.push_back(Input::GetTouch(0).deltaPosition);
      EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    }
  }
  EXPECT_THAT(phases,
              ElementsAre(TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended));
  // The second frame holds the move from (100, 100) to (130, 90), hence (30, -10).
  EXPECT_EQ(deltas[1], Vector2(30, -10));
  EXPECT_EQ(Input::TouchCount(), 0);

  // The back key shows up as Escape, and its key-up is seen for exactly one frame.
  InputInjector::BackKey();
  Frame();
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  Frame();
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

// ---- Input fields ---------------------------------------------------------------------

struct FieldCase {
  InputField::ContentType type;
  // Zero means no limit: the first row keeps its 12 characters.
  int limit;
  // Raw input as typed, including characters the field must drop and control characters such as
  // backspace.
  const char* typed;
  const char* text;
  // What the text component displays, which differs from the stored text in the masked rows.
  const char* shown;
};

class Fields : public UITest, public ::testing::WithParamInterface<FieldCase> {};

// Types a row's text into a focused field in one go. Type and limit are set before typing because
// they filter the characters as they come in. The stored text and the displayed text are compared
// separately, and the placeholder must be visible exactly when the stored text is empty.
TEST_P(Fields, ContentTypesLimitsAndMasking) {
  const FieldCase& c = GetParam();
  Canvas* canvas = CreateCanvas("Canvas");
  InputField* field = CreateInputField("Field", canvas->gameObject(), "Type here", {600, 80});
  field->contentType = c.type;
  field->characterLimit = c.limit;
  field->ActivateInputField();
  ASSERT_TRUE(field->IsFocused());
  InputInjector::TypeText(c.typed);
  Frame();
  EXPECT_EQ(field->GetText(), c.text);
  EXPECT_EQ(field->TextComponent()->GetText(), c.shown);
  EXPECT_EQ(field->Placeholder()->Enabled(), std::string(c.text).empty());
}

using CT = InputField::ContentType;
// Filters drop single characters and keep the rest: "-12a3-4" loses the letter and the minus that
// is not in front, "3.1.4" its second point, and the e-mail row its doubled dot, second @ and
// trailing blank. Backspace removes the n of "Zahn" before "bürste" follows. Dropped characters do
// not use up the limit: "12a345" with limit 4 gives "1234". The mask counts characters, not bytes:
// "sëcret" is seven bytes in UTF-8 but shows six stars.
INSTANTIATE_TEST_SUITE_P(
    Table, Fields,
    ::testing::Values(FieldCase{CT::Standard, 0, "Hello, Welt!", "Hello, Welt!", "Hello, Welt!"},
                      FieldCase{CT::Standard, 5, "Hello, Welt!", "Hello", "Hello"},
                      FieldCase{CT::Standard, 0, "Zahn\bbürste", "Zahbürste", "Zahbürste"},
                      FieldCase{CT::IntegerNumber, 0, "-12a3-4", "-1234", "-1234"},
                      FieldCase{CT::DecimalNumber, 0, "3.1.4", "3.14", "3.14"},
                      FieldCase{CT::Alphanumeric, 0, "ab_c 9", "abc9", "abc9"},
                      FieldCase{CT::Email, 0, "ann..e@x@y.org ", "ann.e@xy.org", "ann.e@xy.org"},
                      FieldCase{CT::Password, 0, "sëcret", "sëcret", "******"},
                      FieldCase{CT::Pin, 4, "12a345", "1234", "****"},
                      FieldCase{CT::Standard, 0, "", "", ""}));

// Walks one field through focus, typing, end of edit, changes from code, caret movement and
// hiding. The two vectors log the change and end-of-edit events, so both missing and surplus
// events show up.
TEST_F(UITest, InputFieldFocusEventsAndEndOfEdit) {
  Canvas* canvas = CreateCanvas("Canvas");
  InputField* field = CreateInputField("Field", canvas->gameObject(), "E-mail", {600, 80});
  Button* other = CreateButton("Other", canvas->gameObject(), "Other", {200, 80});
  RectTransform::Of(other)->anchoredPosition = {0, -300};
  std::vector<std::string> changed, ended;
  field->onValueChanged.AddListener([&](const std::string& t) { changed.push_back(t); });
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });

  InputInjector::TypeText("ignored");  // nothing is focused
  Frame();
  EXPECT_EQ(field->GetText(), "");
  EXPECT_FALSE(field->IsFocused());

  TapOn(field);
  EXPECT_TRUE(field->IsFocused());
  EXPECT_EQ(EventSystem::CurrentSelectedGameObject(), field->gameObject());
  // Two batches in two frames give two change events, "ab" and "abc": one for each batch, not one
  // for each character.
  InputInjector::TypeText("ab");
  Frame();
  InputInjector::TypeText("c");
  Frame();
  EXPECT_THAT(changed, ElementsAre("ab", "abc"));
  EXPECT_EQ(field->CaretPosition(), 3);

  TapOn(other);  // a tap elsewhere ends the edit
  EXPECT_FALSE(field->IsFocused());
  EXPECT_THAT(ended, ElementsAre("abc"));

  TapOn(field);
  // The d goes to the end of the kept text. The line break ends the edit there, so the rest of the
  // same batch is thrown away.
  InputInjector::TypeText("d\nignored");  // Return ends a single-line edit
  Frame();
  EXPECT_EQ(field->GetText(), "abcd");
  EXPECT_FALSE(field->IsFocused());
  EXPECT_THAT(ended, ElementsAre("abc", "abcd"));

  field->SetText("xyz");
  EXPECT_EQ(changed.back(), "xyz");
  // The displayed text still has to follow; just the change event is left out, so the log's last
  // entry stays "xyz".
  field->SetTextWithoutNotify("quiet");
  EXPECT_EQ(changed.back(), "xyz");
  EXPECT_EQ(field->TextComponent()->GetText(), "quiet");
  // The content type filters text set from code too: "1a2" loses its letter.
  field->contentType = CT::IntegerNumber;
  field->SetText("1a2");
  EXPECT_EQ(field->GetText(), "12");

  // The arrow keys move the caret; typing goes in there.
  TapOn(field);
  // The type goes back to Standard before SetText, because the integer filter would drop both
  // letters of "ac".
  field->contentType = CT::Standard;
  field->SetText("ac");
  // From position 2, behind the c, the left arrow moves to 1, so the b lands between a and c and
  // pushes the caret to 2.
  field->SetCaretPosition(2);
  platform::engine::Input::InjectKeyDown(KeyCode::LeftArrow);
  Frame();
  EXPECT_EQ(field->CaretPosition(), 1);
  InputInjector::TypeText("b");
  Frame();
  EXPECT_EQ(field->GetText(), "abc");
  EXPECT_EQ(field->CaretPosition(), 2);

  // Hidden while focused: the focus goes quietly.
  TapOn(field);
  ASSERT_TRUE(field->IsFocused());
  // The count is taken before hiding, because losing the focus this way must not fire onEndEdit.
  size_t ends = ended.size();
  field->gameObject()->SetActive(false);
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(EventSystem::CurrentSelectedGameObject(), nullptr);
  EXPECT_EQ(ended.size(), ends);
}

// ---- Dropdown -------------------------------------------------------------------------

TEST_F(UITest, DropdownOpensChoosesAndCloses) {
  Canvas* canvas = CreateCanvas("Canvas");
  // The 400 x 80 dropdown around (540, 960) spans x 340 to 740 and y 920 to 1000. Three items of
  // height 80 below it give the list a height of 240, from y 680 up to 920, which is the rectangle
  // expected further down.
  Dropdown* dd =
      CreateDropdown("Language", canvas->gameObject(), {"English", "Deutsch", "Français"}, {400, 80});
  std::vector<int> values;
  dd->onValueChanged.AddListener([&](int v) { values.push_back(v); });
  EXPECT_EQ(dd->CaptionText()->GetText(), "English");

  TapOn(dd);
  ASSERT_TRUE(dd->IsExpanded());
  GameObject* list = dd->gameObject()->FindChild("Dropdown List");
  ASSERT_EQ(list, dd->List());
  GameObject* content = list->FindChild("Viewport/Content");
  ASSERT_EQ(content, dd->ListContent());
  // Asserted, not just expected, because the lines below index into these children.
  ASSERT_EQ(content->ChildCount(), 3);
  EXPECT_EQ(content->GetChild(2)->Name(), "Item 2: Français");
  // The open list mirrors the current value 0: item 0's toggle is on with its checkmark drawn, and
  // item 1's checkmark is off.
  EXPECT_TRUE(content->GetChild(0)->GetComponent<Toggle>()->IsOn());
  EXPECT_TRUE(content->GetChild(0)->FindChild("Item Checkmark")->GetComponent<Image>()->Enabled());
  EXPECT_FALSE(content->GetChild(1)->FindChild("Item Checkmark")->GetComponent<Image>()->Enabled());
  // The list hangs below the dropdown, one item height per option.
  EXPECT_EQ(RectTransform::Of(list)->WorldRect(), Rect(340, 680, 400, 240));

  TapOn(content->GetChild(2));
  EXPECT_THAT(values, ElementsAre(2));
  EXPECT_EQ(dd->Value(), 2);
  EXPECT_EQ(dd->CaptionText()->GetText(), "Français");
  EXPECT_FALSE(dd->IsExpanded());
  // The dropdown already counts as closed; its list object is looked for after one more frame.
  Frame();
  EXPECT_EQ(dd->gameObject()->FindChild("Dropdown List"), nullptr);

  // A tap outside the open list closes it without a change.
  TapOn(dd);
  ASSERT_TRUE(dd->IsExpanded());
  // x 50 is left of the dropdown and its list, which both begin at x 340, so the tap hits neither.
  InputInjector::Tap({50, 1800});
  Settle();
  EXPECT_FALSE(dd->IsExpanded());
  EXPECT_THAT(values, ElementsAre(2));

  // 7 is clamped to 2, which is already the value, so no event follows. -3 is clamped to 0, a real
  // change, so the log grows to 2, 0.
  dd->SetValue(7);
  EXPECT_EQ(dd->Value(), 2) << "clamped to the last option";
  dd->SetValue(-3);
  EXPECT_EQ(dd->Value(), 0);
  EXPECT_THAT(values, ElementsAre(2, 0));
  EXPECT_TRUE(dd->Click());
  EXPECT_TRUE(dd->ClickItem(1));
  EXPECT_EQ(dd->Value(), 1);

  // A long list shows six items and scrolls to the chosen one.
  std::vector<std::string> years;
  // Twenty options, 1990 to 2009, so index 19 is the last one, far beyond what fits into the list.
  for (int y = 1990; y < 2010; ++y) years.push_back(std::to_string(y));
  dd->ClearOptions();
  dd->AddOptions(years);
  dd->SetValueWithoutNotify(19);
  Frame();
  dd->Show();
  ASSERT_TRUE(dd->IsExpanded());
  EXPECT_EQ(RectTransform::Of(dd->List())->GetRect().height, 6 * 80.0f);
  auto* scroll = dd->List()->GetComponent<ScrollRect>();
  ASSERT_NE(scroll, nullptr);
  // 0 is the bottom end of the scroll range, where the last item comes into view.
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0, 1e-4);
  EXPECT_TRUE(RectTransform::Of(dd->List())->WorldRect().Contains(CenterOf(dd->ListContent()->GetChild(19))));
}

// ---- Scroll-snap list -----------------------------------------------------------------

class Snap : public UITest {
 protected:
  // Builds four pages and begins on page 1. startingScreen and the listeners are set before the
  // first frame, so the page is already in place when a test starts, and an event fired on the way
  // there would be in the log.
  void SetUp() override {
    UITest::SetUp();
    canvas = CreateCanvas("Canvas");
    snap = CreateScrollSnap("Levels", canvas->gameObject(), {1080, 600}, 4);
    snap->startingScreen = 1;
    snap->OnSelectionChangeStartEvent.AddListener([this] { events.push_back("start"); });
    snap->OnSelectionPageChangedEvent.AddListener(
        [this](int p) { events.push_back("page " + std::to_string(p)); });
    snap->OnSelectionChangeEndEvent.AddListener(
        [this](int p) { events.push_back("end " + std::to_string(p)); });
    Frame();
  }
  // Runs frames while the list moves or injected input is still waiting. The second condition
  // matters right after a swipe is queued, when nothing moves yet. The cap of 120 frames lets a
  // list that never stops fail the checks instead of hanging the test.
  void Glide() {
    for (int i = 0; i < 120 && (snap->Moving() || !InputInjector::Idle()); ++i) Frame();
  }
  Canvas* canvas = nullptr;
  HorizontalScrollSnap* snap = nullptr;
  // The three kinds of event share one log, so their order is checked as well.
  std::vector<std::string> events;
};

// A gliding change reports the start at once, then each page it passes, then the end. An immediate
// one reports the target page alone, without those in between.
TEST_F(Snap, StartsOnItsPageAndReportsCodeRequestedChanges) {
  EXPECT_EQ(snap->CurrentPage(), 1);
  EXPECT_TRUE(events.empty());
  // Page 1 is in view: its centre is on the screen's centre.
  EXPECT_EQ(CenterOf(snap->Content()->gameObject()->GetChild(1)), Vector2(540, 960));

  snap->GoToPage(3);
  EXPECT_THAT(events, ElementsAre("start"));
  Glide();
  EXPECT_THAT(events, ElementsAre("start", "page 2", "page 3", "end 3"));
  EXPECT_EQ(snap->CurrentPage(), 3);
  EXPECT_EQ(CenterOf(snap->Content()->gameObject()->GetChild(3)), Vector2(540, 960));

  events.clear();
  // Pages run from 0 to 3, so 9 becomes 3, the current page: start and end are reported, but no
  // page change.
  snap->GoToPage(9, true);  // clamped, at once
  EXPECT_THAT(events, ElementsAre("start", "end 3"));
  events.clear();
  snap->GoToPage(0, true);
  EXPECT_THAT(events, ElementsAre("start", "page 0", "end 0"));
}

// The fifth page is added straight to the content, and no frame runs before GoToPage. An outdated
// page count would clamp 4 to 3.
TEST_F(Snap, PagesAddedLaterArePlacedToo) {
  Image* extra = CreateImage("Page 4", snap->Content()->gameObject(), {1080, 600});
  snap->GoToPage(4, true);
  EXPECT_EQ(snap->CurrentPage(), 4);
  EXPECT_EQ(CenterOf(extra), Vector2(540, 960));
}

TEST_F(Snap, ASwipeMovesOnePageAShortDragReturns) {
  InputInjector::Swipe({900, 960}, {300, 960}, 6);  // to the left: the next page
  Glide();
  EXPECT_EQ(snap->CurrentPage(), 2);
  EXPECT_EQ(events.front(), "start");
  EXPECT_EQ(events.back(), "end 2");

  events.clear();
  // The short drag falls back to page 2, so the log has a start and an end but no page event.
  InputInjector::Swipe({300, 960}, {340, 960}, 4);  // 40 units: back to where it was
  Glide();
  EXPECT_EQ(snap->CurrentPage(), 2);
  EXPECT_THAT(events, ElementsAre("start", "end 2"));

  events.clear();
  // The finger travels 900 of the 1080 units of a page. One step from page 2 must give page 1, not
  // page 0.
  InputInjector::Swipe({100, 960}, {1000, 960}, 6);  // a long swipe right still moves one page
  Glide();
  EXPECT_EQ(snap->CurrentPage(), 1);
  EXPECT_EQ(events.back(), "end 1");
}

// ---- Toggles, sliders, scroll views, images -------------------------------------------

TEST_F(UITest, TogglesInAGroupSlidersAndFills) {
  Canvas* canvas = CreateCanvas("Canvas");
  auto* group = canvas->gameObject()->AddComponent<ToggleGroup>();
  Toggle* a = CreateToggle("A", canvas->gameObject(), "A");
  Toggle* b = CreateToggle("B", canvas->gameObject(), "B");
  RectTransform::Of(b)->anchoredPosition = {0, -100};
  a->SetGroup(group);
  b->SetGroup(group);
  // a is switched on after both toggles have joined the group, so tapping b has to switch a off.
  a->SetIsOn(true);
  std::vector<bool> b_changes;
  b->onValueChanged.AddListener([&](bool on) { b_changes.push_back(on); });
  TapOn(b);
  EXPECT_TRUE(b->IsOn());
  EXPECT_FALSE(a->IsOn());
  EXPECT_TRUE(b->GetGraphic()->Enabled());
  EXPECT_FALSE(a->GetGraphic()->Enabled());
  // b is the one toggle still on, so the group refuses to let it go off and Click() returns false.
  // The refusal fires no event: the log later holds just true and false.
  EXPECT_FALSE(b->Click()) << "the group keeps one on";
  group->allowSwitchOff = true;
  EXPECT_TRUE(b->Click());
  EXPECT_FALSE(group->AnyTogglesOn());
  EXPECT_THAT(b_changes, ElementsAre(true, false));

  // 400 wide and 300 above the centre, the track runs from x 340 to 740 at y 1260, which is where
  // the tap below is aimed.
  Slider* s = CreateSlider("Volume", canvas->gameObject(), {400, 40});
  RectTransform::Of(s)->anchoredPosition = {0, 300};
  s->minValue = 0;
  s->maxValue = 10;
  s->wholeNumbers = true;
  std::vector<float> values;
  s->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  s->SetValue(3.6f);
  EXPECT_EQ(s->Value(), 4);
  s->SetValue(20);
  EXPECT_EQ(s->Value(), 10);
  EXPECT_FLOAT_EQ(s->FillRect()->anchorMax.x, 1);
  // A tap at a quarter of the track.
  InputInjector::Tap({340 + 100, 1260});
  Settle();
  // (440 - 340) / 400 is 0.25, which on the range 0 to 10 gives 2.5; whole numbers round that up
  // to 3.
  EXPECT_EQ(s->Value(), 3);
  EXPECT_THAT(values, ElementsAre(4, 10, 3));

  Image* ring = CreateImage("Ring", canvas->gameObject());
  ring->type = Image::Type::Filled;
  // Fill amounts are clamped to 0 to 1. A quarter of the full circle is then 90 degrees.
  ring->SetFillAmount(1.7f);
  EXPECT_EQ(ring->FillAmount(), 1);
  ring->SetFillAmount(-1);
  EXPECT_EQ(ring->FillAmount(), 0);
  ring->SetFillAmount(0.25f);
  EXPECT_FLOAT_EQ(ring->FilledAngle(), 90);
  // The image's rectangle runs from -50 to 50, so a quarter filled from the right covers x 25 to
  // 50 at full height.
  ring->fillMethod = Image::FillMethod::Horizontal;
  ring->fillOrigin = Image::OriginRight;
  EXPECT_EQ(ring->FilledRect(), Rect(25, -50, 25, 100));
  // An unknown name gives a placeholder sprite instead of null, and the requested name is kept.
  ring->SetSprite("missing-sprite");
  ASSERT_NE(ring->GetSprite(), nullptr);
  EXPECT_TRUE(ring->GetSprite()->placeholder);
  EXPECT_EQ(ring->SpriteName(), "missing-sprite");
  Sprite wide;
  wide.name = "wide";
  wide.size = {400, 100};
  Sprites::Register(wide);
  ring->SetSprite("wide");
  // Fitting 400 x 100 into the 100 x 100 image scales it by 0.25 to 100 x 25, centred, so y starts
  // at -12.5.
  ring->preserveAspect = true;
  EXPECT_EQ(ring->DrawRect(), Rect(-50, -12.5f, 100, 25));
}

TEST_F(UITest, ScrollViewDragsClampsAndReportsNormalisedPosition) {
  Canvas* canvas = CreateCanvas("Canvas");
  ScrollRect* scroll = CreateScrollView("List", canvas->gameObject(), {400, 600}, 1800);
  // With inertia off the content stops where the finger does, so the positions can be computed
  // exactly.
  scroll->inertia = false;
  std::vector<Vector2> positions;
  scroll->onValueChanged.AddListener([&](Vector2 p) { positions.push_back(p); });
  Frame();
  EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1) << "starts at the top";
  // Drag up by 300 pixels: the content moves up, a quarter of the hidden 1200.
  InputInjector::Drag({540, 800}, {540, 1100}, 5);
  Settle();
  // 300 of the hidden 1200 is 0.25, taken off the starting position 1.
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.75f, 1e-4);
  EXPECT_FALSE(positions.empty());
  // Two drags of 800 ask for 1600, more than the 900 still hidden, so the position stops at 0.
  InputInjector::Drag({540, 700}, {540, 1500}, 8);
  InputInjector::Drag({540, 700}, {540, 1500}, 8);
  Settle();
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0, 1e-4) << "clamped at the bottom";
  scroll->SetVerticalNormalizedPosition(0.5f);
  EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0.5f, 1e-4);
  // Half of the hidden 1200.
  EXPECT_NEAR(scroll->Content()->anchoredPosition.y, 600, 1e-3);
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

// Places a canvas in the world and taps where the camera projects its button, then taps beside it.
TEST_F(UITest, WorldSpaceCanvasesTakeTouchesThroughTheMainCamera) {
  GameObject* cam_obj = GameObject::Create("Main Camera");
  cam_obj->SetTag("MainCamera");
  auto* cam = cam_obj->AddComponent<Camera>();
  cam->orthographicSize = 9.6f;  // 1 world unit = 100 pixels on a 1920-pixel-high screen
  Transform::Of(cam_obj)->SetPosition({0, 0, -10});
  Canvas* world = CreateCanvas("World");
  world->renderMode = RenderMode::WorldSpace;
  auto* wrt = RectTransform::Of(world);
  wrt->sizeDelta = {400, 400};
  wrt->SetLocalScale({0.01f, 0.01f, 1});  // 4 x 4 world units
  wrt->SetPosition({2, 0, 0});
  Button* b = CreateButton("Sign", world->gameObject(), "Sign", {200, 200});
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  // The sign's centre (2, 0) is 200 pixels right of the screen's centre.
  InputInjector::Tap({740, 960});
  Settle();
  EXPECT_EQ(clicks, 1);
  // The button is 2 world units wide, so it covers x 640 to 840 on the screen; 540 misses it.
  InputInjector::Tap({540, 960});
  Settle();
  EXPECT_EQ(clicks, 1);
}

// Pointer moves that arrive between two frames are merged: the first frame takes the press, the
// second all three moves, leaving the last position and the whole distance from (0, 0).
TEST_F(UITest, LivePointerMovesMergeAndDropdownsOpenUpwardAtTheBottom) {
  InputInjector::TouchDown(0, {0, 0});
  InputInjector::PointerMove(0, {10, 0});
  InputInjector::PointerMove(0, {20, 0});
  InputInjector::PointerMove(0, {30, 5});
  Frame();
  Frame();
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(30, 5));
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(30, 5));
  // The finger is lifted and the frames run out before the dropdown part, so no touch is left
  // over.
  InputInjector::TouchUp(0);
  Settle();

  Canvas* canvas = CreateCanvas("Canvas");
  Dropdown* dd = CreateDropdown("Low", canvas->gameObject(), {"a", "b", "c"}, {400, 80});
  // The centre lies at y 60, so the dropdown spans 20 to 100. A list of 240 does not fit below and
  // opens upward from y 100.
  RectTransform::Of(dd)->anchoredPosition = {0, -900};  // 20 pixels above the bottom edge
  dd->Show();
  ASSERT_TRUE(dd->IsExpanded());
  EXPECT_EQ(RectTransform::Of(dd->List())->WorldRect(), Rect(340, 100, 400, 240));
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

TEST_F(UITest, HorizontalScrollGlidesOnAfterTheFingerLiftsAndStops) {
  Canvas* canvas = CreateCanvas("Canvas");
  ScrollRect* scroll = CreateScrollView("Strip", canvas->gameObject(), {400, 200}, 0);
  scroll->horizontal = true;
  scroll->vertical = false;
  auto* content = scroll->Content();
  // Anchored to the left edge and stretched over the viewport's height. At 2400 wide in a 400 wide
  // view, 2000 units are hidden, and position 0 is the left end.
  content->anchorMin = {0, 0};
  content->anchorMax = {0, 1};
  content->pivot = {0, 0.5f};
  content->sizeDelta = {2400, 0};
  Frame();
  EXPECT_NEAR(scroll->HorizontalNormalizedPosition(), 0, 1e-4);
  InputInjector::Drag({700, 960}, {500, 960}, 4);  // 50 units a frame to the left
  Settle();
  // The drag alone is 200 of 2000, or 0.1, so anything above that is already glide.
  float lifted = scroll->HorizontalNormalizedPosition();
  EXPECT_GT(lifted, 0.1f);
  Frames(5);
  float glided = scroll->HorizontalNormalizedPosition();
  EXPECT_GT(glided, lifted) << "inertia carries it on";
  Frames(200);
  float rest = scroll->HorizontalNormalizedPosition();
  Frames(5);
  // Exact equality, and a velocity of exactly zero below, demand a real stop and not an ever
  // slower creep.
  EXPECT_EQ(scroll->HorizontalNormalizedPosition(), rest) << "and it comes to rest";
  EXPECT_LE(rest, 1.0f);
  EXPECT_EQ(scroll->velocity, Vector2(0, 0));
}

}  // namespace
}  // namespace ui_test
