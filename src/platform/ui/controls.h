#pragma once
// UI controls: buttons, toggles, input fields, dropdowns, sliders, scroll views and the
// paged horizontal scroll-snap list. Each control takes touches through the event system
// (event_system.h) and offers the same action in code (Click(), SetValue(), GoToPage(), ...)
// for tests and the host program. Code actions honour `interactable`, but not raycasting.
//
// A control is interactable when its own flag is set and every canvas group above allows
// interaction. Its target graphic is tinted with the colour of its state (ColorBlock),
// at once (no fade), so tests read the state colour directly from the graphic's tint.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_event.h"

namespace platform::ui {

struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor = Color(0.9607843f, 0.9607843f, 0.9607843f, 1);
  Color pressedColor = Color(0.7843137f, 0.7843137f, 0.7843137f, 1);
  Color selectedColor = Color(0.9607843f, 0.9607843f, 0.9607843f, 1);
  Color disabledColor = Color(0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f);
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
};

// The base of every control: interactable flag, state and state colours.
class Selectable : public engine::Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public Cloneable {
 public:
  enum class Transition { None = 0, ColorTint = 1 };
  enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

  Transition transition = Transition::ColorTint;
  ColorBlock colors;

  bool Interactable() const { return interactable_; }
  void SetInteractable(bool on);
  // Its own flag and the canvas groups above it.
  bool IsInteractable() const;

  // The graphic tinted by the state (the first graphic on the object unless set).
  Graphic* TargetGraphic() const { return target_graphic_.Get(); }
  void SetTargetGraphic(Graphic* g);

  SelectionState CurrentSelectionState() const;
  // The colour of the current state, times the multiplier.
  Color CurrentTint() const;
  bool IsPressed() const { return pressed_; }
  // The mouse is over it (set by the host for hover; touches never hover).
  void SetHighlighted(bool over);
  // Makes it the event system's selected object.
  void Select();

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  void RemapReferences(const CloneMap& map) override;

 protected:
  // Copies the settings every control has (for CloneInto).
  void CopySelectable(const Selectable& from);
  void Awake() override;
  void OnEnable() override { ApplyTint(); }
  void OnDisable() override;
  void LateUpdate() override { ApplyTint(); }
  void ApplyTint();
  bool IsSelected() const;

 private:
  bool interactable_ = true;
  bool pressed_ = false;
  bool highlighted_ = false;
  engine::ObjectRef<Graphic> target_graphic_;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  UIEvent<> onClick;
  // A tap from code: onClick when the button is usable (alive, active, enabled) and
  // interactable. True when it fired.
  bool Click();
  void OnPointerClick(PointerEventData& e) override;
};

class Toggle;

// Keeps at most one toggle of a set on (exactly one unless allowSwitchOff).
class ToggleGroup : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  bool allowSwitchOff = false;
  void RegisterToggle(Toggle* t);
  void UnregisterToggle(Toggle* t);
  // Turns every other toggle off (with notification).
  void NotifyToggleOn(Toggle* t);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff();

 private:
  std::vector<engine::ObjectRef<Toggle>> toggles_;
};

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  void RemapReferences(const CloneMap& map) override;
  UIEvent<bool> onValueChanged;

  bool IsOn() const { return is_on_; }
  // Fires onValueChanged when it changes; the group switches the others off.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  // The check mark: enabled while on.
  Graphic* GetGraphic() const { return graphic_.Get(); }
  void SetGraphic(Graphic* g);
  ToggleGroup* Group() const { return group_.Get(); }
  void SetGroup(ToggleGroup* g);

  // A tap from code (turns it over, within the group's rule). True when it acted.
  bool Click();
  void OnPointerClick(PointerEventData& e) override;

 protected:
  void OnDestroy() override;

 private:
  void Set(bool on, bool notify);
  bool is_on_ = false;
  engine::ObjectRef<Graphic> graphic_;
  engine::ObjectRef<ToggleGroup> group_;
};

// A text field, plain or rich (the rich one sets richText on its text component). Its
// text component shows the text (masked for passwords and PINs); the placeholder shows
// while the text is empty. Tapping it focuses it (isFocused: it takes typed text now);
// tapping elsewhere, Return on a single-line field or DeactivateInputField() ends the edit
// (onEndEdit). Typed text arrives through InputInjector::TypeText or OnTextInput.
class InputField : public Selectable, public IPointerClickHandler, public ITextInputHandler {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  void RemapReferences(const CloneMap& map) override;
  enum class ContentType {
    Standard = 0,
    IntegerNumber = 1,
    DecimalNumber = 2,
    Alphanumeric = 3,
    EmailAddress = 4,
    Email = EmailAddress,
    Password = 5,
    Pin = 6,
  };
  enum class LineType { SingleLine = 0, MultiLineNewline = 1 };

  ContentType contentType = ContentType::Standard;
  LineType lineType = LineType::SingleLine;
  // Most UTF-16 units the text may hold; 0 for no limit.
  int characterLimit = 0;
  std::string asteriskChar = "*";
  bool readOnly = false;

  UIEvent<const std::string&> onValueChanged;
  UIEvent<const std::string&> onEndEdit;
  UIEvent<const std::string&> onSelect;
  UIEvent<const std::string&> onDeselect;

  const std::string& GetText() const { return text_; }
  // Keeps what the content type and the limit allow; fires onValueChanged on a change.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);
  // What the text component shows: the text, masked for Password and Pin.
  std::string DisplayText() const;
  // Shows the text (and the placeholder) again now, after contentType changed.
  void ForceLabelUpdate() { UpdateLabel(); }

  TextLabel* TextComponent() const { return text_component_.Get(); }
  void SetTextComponent(TextLabel* t);
  Graphic* Placeholder() const { return placeholder_.Get(); }
  void SetPlaceholder(Graphic* g);

  bool IsFocused() const { return focused_; }
  // Focuses the field (selects it), caret at the end.
  void ActivateInputField();
  // Ends the edit: onEndEdit with the text, focus and selection gone.
  void DeactivateInputField();

  // Caret in UTF-16 units from the start (0 .. length).
  int CaretPosition() const { return caret_; }
  void SetCaretPosition(int units);

  // Typed text while focused: characters go in at the caret (each checked against the
  // content type and the limit), "\b" deletes before the caret, "\n" or "\r" ends the
  // edit of a single-line field.
  void OnTextInput(const std::string& typed) override;
  void OnPointerClick(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;

  // The character would be accepted at `pos` (UTF-16 units) of `text`.
  bool Accepts(char32_t ch, std::string_view text, int pos) const;

 protected:
  void Start() override { UpdateLabel(); }
  // Deactivated while focused: the focus goes, without an end-of-edit event.
  void OnDisable() override;
  // While focused, the left and right arrow keys move the caret.
  void Update() override;
  void LateUpdate() override;

 private:
  std::string Filter(std::string_view text) const;
  void UpdateLabel();
  void Changed(bool notify);
  std::string text_;
  int caret_ = 0;
  bool focused_ = false;
  engine::ObjectRef<TextLabel> text_component_;
  engine::ObjectRef<Graphic> placeholder_;
};

using RichInputField = InputField;

// A closed dropdown shows the chosen option in its caption; Show() opens the list child
// "Dropdown List" below it (above it when there is no room below), on its own canvas above
// everything, with a full-screen "Blocker" canvas under it that closes the list when
// tapped. The list is a scroll view: "Dropdown List/Viewport/Content" holds one item per
// option, "Item <i>: <text>", each a Toggle with the children "Item Background",
// "Item Checkmark" (shown on the chosen one) and "Item Label"; at most maxVisibleItems show
// at once, the chosen one in view. Choosing an item sets the value and closes.
class Dropdown : public Selectable, public IPointerClickHandler {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  void RemapReferences(const CloneMap& map) override;
  struct OptionData {
    std::string text;
    SpritePtr image;
  };

  std::vector<OptionData> options;
  UIEvent<int> onValueChanged;
  // Height of one item of the open list, in canvas units.
  float itemHeight = 60;
  // Items the open list shows at once (the rest scroll); 0 for all.
  int maxVisibleItems = 6;

  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& more);
  void ClearOptions();

  int Value() const { return value_; }
  // Clamped to the options; fires onValueChanged on a change and refreshes the caption.
  void SetValue(int value);
  void SetValueWithoutNotify(int value);
  void RefreshShownValue();

  TextLabel* CaptionText() const { return caption_text_.Get(); }
  void SetCaptionText(TextLabel* t);
  Image* CaptionImage() const { return caption_image_.Get(); }
  void SetCaptionImage(Image* i);

  void Show();
  void Hide();
  bool IsExpanded() const { return static_cast<bool>(list_); }
  // The open list object (nullptr while closed).
  engine::GameObject* List() const { return list_.Get(); }
  // Its "Viewport/Content" (the items' parent), nullptr while closed.
  engine::GameObject* ListContent() const;
  // Chooses option `index` of the open list as a tap on its item would.
  bool ClickItem(int index);

  // A tap from code: opens the list (or closes it when open).
  bool Click();
  void OnPointerClick(PointerEventData& e) override;

 protected:
  void Start() override { RefreshShownValue(); }
  void OnDisable() override;
  void OnDestroy() override;

 private:
  int value_ = 0;
  engine::ObjectRef<TextLabel> caption_text_;
  engine::ObjectRef<Image> caption_image_;
  engine::ObjectRef<engine::GameObject> list_;
  engine::ObjectRef<engine::GameObject> blocker_;
};

class Slider : public Selectable, public IDragHandler {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  void RemapReferences(const CloneMap& map) override;
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  Direction direction = Direction::LeftToRight;
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  UIEvent<float> onValueChanged;

  float Value() const { return value_; }
  // Clamped (and rounded with wholeNumbers); fires onValueChanged on a change.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  void SetNormalizedValue(float t);

  // The fill is stretched from the start to the value (its anchors), the handle sits at it.
  RectTransform* FillRect() const { return fill_rect_.Get(); }
  void SetFillRect(RectTransform* r);
  RectTransform* HandleRect() const { return handle_rect_.Get(); }
  void SetHandleRect(RectTransform* r);

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;

 private:
  void Set(float v, bool notify);
  void UpdateVisuals();
  void FromPointer(Vector2 screen);
  float value_ = 0;
  engine::ObjectRef<RectTransform> fill_rect_;
  engine::ObjectRef<RectTransform> handle_rect_;
};

// A scroll view: its content (a child of the viewport) moves under the viewport by drag,
// then glides on with inertia. Normalised positions run 0..1: horizontal 0 shows the left
// edge of the content, vertical 1 shows its top.
class ScrollRect : public engine::Behaviour,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  void RemapReferences(const CloneMap& map) override;
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  bool horizontal = false;
  bool vertical = true;
  MovementType movementType = MovementType::Clamped;
  bool inertia = true;
  float decelerationRate = 0.135f;
  Vector2 velocity;
  UIEvent<Vector2> onValueChanged;

  RectTransform* Content() const { return content_.Get(); }
  void SetContent(RectTransform* r) { content_ = r; }
  // The viewport (this object's rect unless set).
  RectTransform* Viewport() const;
  void SetViewport(RectTransform* r) { viewport_ = r; }

  Vector2 NormalizedPosition() const;
  void SetNormalizedPosition(Vector2 p);
  float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
  void SetHorizontalNormalizedPosition(float v);
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetVerticalNormalizedPosition(float v);
  void StopMovement() { velocity = {}; }
  bool Dragging() const { return dragging_; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

 protected:
  void LateUpdate() override;

 private:
  // Content and viewport rects in the viewport's local space.
  Rect ContentBounds() const;
  Rect ViewBounds() const;
  void MoveContent(Vector2 delta);
  void Clamp();
  float PixelsPerUnit() const;
  engine::ObjectRef<RectTransform> content_;
  engine::ObjectRef<RectTransform> viewport_;
  bool dragging_ = false;
  Vector2 last_normalized_;
};

// A paged horizontal list: the children of its content are pages, one page width (this
// object's rect width) apart; the list glides to the chosen page. A drag moves the pages
// with the finger; letting go after more than swipeThreshold canvas units moves exactly
// one page that way, else it returns to the nearest page. Events:
//   OnSelectionChangeStartEvent()        a page change begins (a drag or a code request)
//   OnSelectionPageChangedEvent(page)    the page nearest the centre changed
//   OnSelectionChangeEndEvent(page)      the list has settled on `page` (also after
//                                        GoToPage, and after a drag that returns)
class HorizontalScrollSnap : public engine::Behaviour,
                             public IBeginDragHandler,
                             public IDragHandler,
                             public IEndDragHandler,
                             public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  void RemapReferences(const CloneMap& map) override;
  int startingScreen = 0;
  float transitionSpeed = 7.5f;
  float swipeThreshold = 50;
  UIEvent<> OnSelectionChangeStartEvent;
  UIEvent<int> OnSelectionPageChangedEvent;
  UIEvent<int> OnSelectionChangeEndEvent;

  RectTransform* Content() const { return content_.Get(); }
  void SetContent(RectTransform* r);
  int ScreenCount() const;
  float PageWidth() const;
  // The page nearest the centre now.
  int CurrentPage() const;
  // The page it is going to (or resting on).
  int TargetPage() const { return target_; }
  bool Moving() const { return moving_; }
  // Goes to `page` (clamped); immediate puts it there at once (all three events fire now).
  void GoToScreen(int page, bool immediate = false);
  void GoToPage(int page, bool immediate = false) { GoToScreen(page, immediate); }
  void NextScreen() { GoToScreen(target_ + 1); }
  void PreviousScreen() { GoToScreen(target_ - 1); }
  // Places the pages again; done by itself when the number of pages changes.
  void DistributePages();

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  float PositionOf(int page) const;
  float ContentX() const;
  void SetContentX(float x);
  void NotePage();
  void Settle();
  engine::ObjectRef<RectTransform> content_;
  float base_x_ = 0;
  int target_ = 0;
  int last_page_ = 0;
  int drag_start_page_ = 0;
  float drag_start_x_ = 0;
  bool moving_ = false;
  bool dragging_ = false;
  bool started_ = false;
  int distributed_ = -1;  // pages placed by the last DistributePages
};

}  // namespace platform::ui
