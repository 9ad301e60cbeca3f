/*
 * Turns pointer, text and key input into the state of the UI controls, and pushes that state into
 * the graphics, labels and rects that show it. Selectable supplies the press, highlight and
 * selection state and its tint, on which button, toggle, input field, dropdown and slider build.
 * ScrollRect and HorizontalScrollSnap instead move a content rect, during a drag and afterwards in
 * their per-frame methods. A change usually runs in one order: store the value, update the
 * visuals, then tell the listeners, so a listener sees a finished state. References to other
 * objects are looked up with Get() at each use, and a missing one is skipped.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/text/text.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_internal.h"

namespace platform::ui {

using engine::GameObject;
using engine::ObjectRef;

// ---- Selectable -----------------------------------------------------------------------

void Selectable::Awake() {
  // A graphic assigned before Awake wins; the object's own graphic is the fallback.
  if (!target_graphic_) target_graphic_ = GetComponent<Graphic>();
  ApplyTint();
}

void Selectable::SetInteractable(bool on) {
  interactable_ = on;
  // Drops a press in progress, so the control does not come back looking pressed when it is made
  // interactable again.
  if (!on) pressed_ = false;
  ApplyTint();
}

bool Selectable::IsInteractable() const {
  return interactable_ && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::SetTargetGraphic(Graphic* g) {
  target_graphic_ = g;
  ApplyTint();
}

bool Selectable::IsSelected() const { return EventSystem::CurrentSelectedGameObject() == gameObject(); }

// The order of the tests is the priority. A pressed control under a blocking CanvasGroup shows
// Disabled, and one that is both hovered and selected shows Highlighted.
Selectable::SelectionState Selectable::CurrentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pressed_) return SelectionState::Pressed;
  if (highlighted_) return SelectionState::Highlighted;
  if (IsSelected()) return SelectionState::Selected;
  return SelectionState::Normal;
}

Color Selectable::CurrentTint() const {
  Color c;
  switch (CurrentSelectionState()) {
    case SelectionState::Normal:
      c = colors.normalColor;
      break;
    case SelectionState::Highlighted:
      c = colors.highlightedColor;
      break;
    case SelectionState::Pressed:
      c = colors.pressedColor;
      break;
    case SelectionState::Selected:
      c = colors.selectedColor;
      break;
    case SelectionState::Disabled:
      c = colors.disabledColor;
      break;
  }
  return c * colors.colorMultiplier;
}

void Selectable::ApplyTint() {
  // With another transition the graphic keeps whatever tint it has.
  if (transition != Transition::ColorTint) return;
  if (Graphic* g = target_graphic_.Get()) g->tint = CurrentTint();
}

void Selectable::SetHighlighted(bool over) {
  highlighted_ = over;
  ApplyTint();
}

void Selectable::Select() {
  if (!detail::Usable(this)) return;
  EventSystem::SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (!IsInteractable()) return;
  pressed_ = true;
  Select();
  // Applied here as well because Select() returns early for an unusable control, and then no
  // selection callback would refresh the tint.
  ApplyTint();
}

// Has no interactable test: a control blocked between press and release must still lose its
// pressed state.
void Selectable::OnPointerUp(PointerEventData&) {
  pressed_ = false;
  ApplyTint();
}

void Selectable::OnSelect() { ApplyTint(); }
void Selectable::OnDeselect() { ApplyTint(); }

void Selectable::OnDisable() {
  // Cleared by hand, since a disabled control cannot count on getting the matching release or
  // exit.
  pressed_ = false;
  highlighted_ = false;
  ApplyTint();
}

// ---- Button ---------------------------------------------------------------------------

bool Button::Click() {
  // Checked here and not in the pointer handler, so that a click made from code obeys the same
  // rules as a touch.
  if (!detail::Usable(this) || !IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

// ---- Toggle, ToggleGroup --------------------------------------------------------------

void ToggleGroup::RegisterToggle(Toggle* t) {
  // Registering twice is harmless: a toggle already in the list is not added again.
  for (auto& r : toggles_)
    if (r.Get() == t) return;
  toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
  // Also sweeps out entries whose toggle no longer exists.
  std::erase_if(toggles_, [t](auto& r) { return !r || r.Get() == t; });
}

void ToggleGroup::NotifyToggleOn(Toggle* on) {
  // Works on a copy because each SetIsOn() runs listeners, which may register or unregister
  // toggles. Switching a toggle off does not call back into this method, so there is no recursion.
  auto copy = toggles_;
  for (auto& r : copy)
    if (Toggle* t = r.Get(); t && t != on && t->IsOn()) t->SetIsOn(false);
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& r : toggles_)
    if (Toggle* t = r.Get(); t && t->IsOn()) out.push_back(t);
  return out;
}

// Ignores allowSwitchOff, which limits clicks and not calls from code.
void ToggleGroup::SetAllTogglesOff() {
  auto copy = toggles_;
  for (auto& r : copy)
    if (Toggle* t = r.Get()) t->SetIsOn(false);
}

void Toggle::SetGraphic(Graphic* g) {
  graphic_ = g;
  if (g) g->SetEnabled(is_on_);
}

void Toggle::SetGroup(ToggleGroup* g) {
  // Leaves the old group before joining the new one. A toggle that is on then switches off the
  // others in the new group.
  if (ToggleGroup* old = group_.Get()) old->UnregisterToggle(this);
  group_ = g;
  if (g) {
    g->RegisterToggle(this);
    if (is_on_) g->NotifyToggleOn(this);
  }
}

void Toggle::Set(bool on, bool notify) {
  // The early return also ends loops between listeners that set each other's toggles.
  if (is_on_ == on) return;
  is_on_ = on;
  if (Graphic* g = graphic_.Get()) g->SetEnabled(on);
  // The group's other toggles go off, with their events, before this toggle's own event is raised.
  // A silent change leaves the others as they are.
  if (on)
    if (ToggleGroup* g = group_.Get(); g && notify) g->NotifyToggleOn(this);
  if (notify) onValueChanged.Invoke(on);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

bool Toggle::Click() {
  if (!detail::Usable(this) || !IsInteractable()) return false;
  ToggleGroup* g = group_.Get();
  // In a group without allowSwitchOff a click cannot turn the active toggle off, so the group is
  // not left empty that way.
  if (is_on_ && g && !g->allowSwitchOff) return false;
  SetIsOn(!is_on_);
  return true;
}

void Toggle::OnPointerClick(PointerEventData&) { Click(); }

void Toggle::OnDestroy() {
  // Takes the toggle out of its group, so the list does not gather dead entries.
  if (ToggleGroup* g = group_.Get()) g->UnregisterToggle(this);
}

// ---- InputField -----------------------------------------------------------------------

namespace {
bool IsAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// Length in UTF-16 units: a code point above 0xFFFF needs a surrogate pair. Caret and character
// limit count in these units.
int Units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// Goes through UTF-8 so that the text library does the splitting into surrogates.
std::u16string Append16(std::u16string s, char32_t c) {
  std::string u8;
  platform::text::AppendUtf8(u8, c);
  return s + platform::text::ToUtf16(u8);
}
}  // namespace

// Decides whether `ch` may be inserted at `pos`, a UTF-16 index into `text`. Typing and Filter()
// both rely on it, so typed and assigned text follow the same rules.
bool InputField::Accepts(char32_t ch, std::string_view text, int pos) const {
  std::u16string t = platform::text::ToUtf16(text);
  pos = std::clamp(pos, 0, static_cast<int>(t.size()));
  // A limit of zero or less means no limit. With a limit of 3 and 2 units present, a character of
  // 2 units is refused, because 4 > 3.
  if (characterLimit > 0 && static_cast<int>(t.size()) + Units(ch) > characterLimit) return false;
  if (ch == U'\n') return lineType == LineType::MultiLineNewline && contentType == ContentType::Standard;
  if (ch < 0x20 || ch == 0x7F) return false;
  char16_t before = pos > 0 ? t[static_cast<size_t>(pos - 1)] : u'\0';
  switch (contentType) {
    case ContentType::Standard:
    case ContentType::Password:
      return true;
    case ContentType::IntegerNumber:
      // No digit may go in front of a leading minus: in "-5" position 0 is closed and position 1
      // is open.
      if (IsAsciiDigit(ch)) return !(pos == 0 && !t.empty() && t[0] == u'-');
      // A minus fits just at the start, and once.
      return ch == U'-' && pos == 0 && (t.empty() || t[0] != u'-');
    case ContentType::DecimalNumber:
      if (IsAsciiDigit(ch)) return !(pos == 0 && !t.empty() && t[0] == u'-');
      if (ch == U'-') return pos == 0 && (t.empty() || t[0] != u'-');
      // One point per number, and not in front of the minus. A point as the first character, as in
      // ".5", is accepted.
      if (ch == U'.')
        return t.find(u'.') == std::u16string::npos && !(pos == 0 && !t.empty() && t[0] == u'-');
      return false;
    case ContentType::Alphanumeric:
      return IsAsciiDigit(ch) || IsAsciiLetter(ch);
    case ContentType::Pin:
      return IsAsciiDigit(ch);
    case ContentType::EmailAddress: {
      if (IsAsciiDigit(ch) || IsAsciiLetter(ch)) return true;
      if (ch == U'@') return t.find(u'@') == std::u16string::npos;
      // Refuses a dot directly after another dot.
      if (ch == U'.') return before != u'.';
      static constexpr std::u32string_view kSpecials = U"!#$%&'*+-/=?^_`{|}~";
      return kSpecials.find(ch) != std::u32string_view::npos;
    }
  }
  return false;
}

// Replays the text as if typed character by character at the end, so each one is judged against
// what was kept before it. For an IntegerNumber field "1a-2" becomes "12".
std::string InputField::Filter(std::string_view text) const {
  std::u16string out;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = platform::text::NextCodePoint(text, pos);
    std::string cur = platform::text::FromUtf16(out);
    if (Accepts(cp, cur, static_cast<int>(out.size()))) out = Append16(std::move(out), cp);
  }
  return platform::text::FromUtf16(out);
}

void InputField::SetText(std::string_view text) {
  std::string filtered = Filter(text);
  // The comparison uses the filtered text: assigning "12a" to an IntegerNumber field that holds
  // "12" raises no event.
  if (filtered == text_) return;
  text_ = std::move(filtered);
  // The caret moves just when the new text is too short for it.
  caret_ = std::min(caret_, static_cast<int>(platform::text::Utf16Length(text_)));
  Changed(true);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
  text_ = Filter(text);
  caret_ = std::min(caret_, static_cast<int>(platform::text::Utf16Length(text_)));
  Changed(false);
}

std::string InputField::DisplayText() const {
  if (contentType != ContentType::Password && contentType != ContentType::Pin) return text_;
  std::string out;
  size_t pos = 0;
  while (pos < text_.size()) {
    // Called for its effect on `pos`: it steps over one whole code point, so each character gives
    // one asterisk whatever its length in bytes.
    platform::text::NextCodePoint(text_, pos);
    out += asteriskChar;
  }
  return out;
}

void InputField::SetTextComponent(TextLabel* t) {
  text_component_ = t;
  UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* g) {
  placeholder_ = g;
  UpdateLabel();
}

void InputField::UpdateLabel() {
  if (TextLabel* t = text_component_.Get()) {
    std::string shown = DisplayText();
    // Written just on a difference, because LateUpdate() comes through here each frame.
    if (t->GetText() != shown) t->SetText(std::move(shown));
  }
  if (Graphic* p = placeholder_.Get()) {
    bool show = text_.empty();
    if (p->Enabled() != show) p->SetEnabled(show);
  }
}

void InputField::Changed(bool notify) {
  UpdateLabel();
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetCaretPosition(int units) {
  caret_ = std::clamp(units, 0, static_cast<int>(platform::text::Utf16Length(text_)));
}

void InputField::ActivateInputField() {
  if (!detail::Usable(this) || !IsInteractable()) return;
  // An object can be selected without being edited, for example when it was selected while not
  // interactable. Selecting it again might then raise nothing, so the edit is started directly.
  if (EventSystem::CurrentSelectedGameObject() == gameObject()) {
    if (!focused_) OnSelect();
    return;
  }
  Select();
}

void InputField::DeactivateInputField() {
  if (EventSystem::CurrentSelectedGameObject() == gameObject()) {
    EventSystem::SetSelectedGameObject(nullptr);  // OnDeselect ends the edit
    return;
  }
  if (!focused_) return;
  // Cleared before the event, so a listener that deactivates the field again does not raise
  // onEndEdit twice.
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  // A blocked field can be selected, but no edit begins.
  if (!IsInteractable()) return;
  focused_ = true;
  // Each edit starts with the caret behind the last character.
  caret_ = static_cast<int>(platform::text::Utf16Length(text_));
  onSelect.Invoke(text_);
}

void InputField::OnDeselect() {
  Selectable::OnDeselect();
  if (!focused_) return;
  focused_ = false;
  onEndEdit.Invoke(text_);
  onDeselect.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }

// Applies a batch of typed characters to a UTF-16 working copy and stores the result once at the
// end, so listeners get one change event per batch. '\b' deletes backward; characters that
// Accepts() refuses are dropped one by one.
void InputField::OnTextInput(const std::string& typed) {
  if (!focused_ || readOnly || !IsInteractable()) return;
  std::u16string t = platform::text::ToUtf16(text_);
  int caret = std::clamp(caret_, 0, static_cast<int>(t.size()));
  bool changed = false;
  bool end = false;
  size_t pos = 0;
  while (pos < typed.size() && !end) {
    char32_t cp = platform::text::NextCodePoint(typed, pos);
    if (cp == U'\b') {
      if (caret > 0) {
        // A low surrogate (0xDC00 to 0xDFFF) before the caret is the second half of a pair. Both
        // units must go, or half a character would remain.
        int n = (caret >= 2 && t[static_cast<size_t>(caret - 1)] >= 0xDC00 &&
                 t[static_cast<size_t>(caret - 1)] <= 0xDFFF)
                    ? 2
                    : 1;
        t.erase(static_cast<size_t>(caret - n), static_cast<size_t>(n));
        caret -= n;
        changed = true;
      }
      continue;
    }
    // Return ends the edit of a single-line field, and whatever follows it in the batch is
    // dropped.
    if ((cp == U'\n' || cp == U'\r') && lineType == LineType::SingleLine) {
      end = true;
      break;
    }
    // Must come before Accepts(), which knows '\n' as the line break and refuses '\r' as a control
    // character.
    if (cp == U'\r') cp = U'\n';
    // Rebuilt for each character, because the limit and the sign rules depend on what this batch
    // has already inserted.
    std::string cur = platform::text::FromUtf16(t);
    if (!Accepts(cp, cur, caret)) continue;
    std::u16string piece = Append16({}, cp);
    t.insert(static_cast<size_t>(caret), piece);
    caret += static_cast<int>(piece.size());
    changed = true;
  }
  if (changed) {
    text_ = platform::text::FromUtf16(t);
    caret_ = caret;
    Changed(true);
  }
  // Ends the edit after the text is stored, so onEndEdit receives the characters typed just before
  // Return.
  if (end) DeactivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  if (!focused_) return;
  // Cleared before the selection is, so OnDeselect() finds no edit in progress: disabling a field
  // raises neither onEndEdit nor onDeselect.
  focused_ = false;
  if (EventSystem::CurrentSelectedGameObject() == gameObject()) EventSystem::SetSelectedGameObject(nullptr);
}

void InputField::Update() {
  if (!focused_) return;
  int step = 0;
  if (engine::Input::GetKeyDown(engine::KeyCode::LeftArrow)) step = -1;
  if (engine::Input::GetKeyDown(engine::KeyCode::RightArrow)) step = 1;
  if (step == 0) return;
  std::u16string t = platform::text::ToUtf16(text_);
  // Moves one unit, then one more if that lands inside a pair. In a text of one emoji (2 units),
  // Right takes the caret from 0 to 1 and on to 2.
  int caret = std::clamp(caret_ + step, 0, static_cast<int>(t.size()));
  // Never between the two halves of a surrogate pair.
  if (caret > 0 && caret < static_cast<int>(t.size()) && t[static_cast<size_t>(caret)] >= 0xDC00 &&
      t[static_cast<size_t>(caret)] <= 0xDFFF)
    caret += step;
  caret_ = std::clamp(caret, 0, static_cast<int>(t.size()));
}

void InputField::LateUpdate() {
  Selectable::LateUpdate();
  // Catches changes to public fields such as contentType or asteriskChar, which have no setter
  // that would refresh the label.
  UpdateLabel();
}

// ---- Dropdown -------------------------------------------------------------------------

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (auto& t : texts) options.push_back({t, nullptr});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& more) {
  options.insert(options.end(), more.begin(), more.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::SetValueWithoutNotify(int value) {
  // An empty list gives last = 0, so the value is 0 and not -1. With 3 options a value of 7
  // becomes 2.
  int last = std::max(0, static_cast<int>(options.size()) - 1);
  value_ = std::clamp(value, 0, last);
  RefreshShownValue();
}

void Dropdown::SetValue(int value) {
  int before = value_;
  SetValueWithoutNotify(value);
  // Compares after clamping: asking for 7 while already on the last option raises nothing.
  if (value_ != before) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
  // `options` is public and may shrink without a new value being set, so the index is checked
  // here; out of range shows an empty caption.
  const OptionData* o = value_ >= 0 && value_ < static_cast<int>(options.size())
                            ? &options[static_cast<size_t>(value_)]
                            : nullptr;
  if (TextLabel* t = caption_text_.Get()) t->SetText(o ? o->text : std::string());
  if (Image* i = caption_image_.Get()) {
    i->SetSprite(o ? o->image : nullptr);
    // An image without a sprite is switched off, not drawn blank.
    i->SetEnabled(o && o->image);
  }
}

void Dropdown::SetCaptionText(TextLabel* t) {
  caption_text_ = t;
  RefreshShownValue();
}

void Dropdown::SetCaptionImage(Image* i) {
  caption_image_ = i;
  RefreshShownValue();
}

// Builds the popup from scratch on each opening: a blocker over the whole screen, and above it a
// scrolling list with one toggle per option. Hide() destroys both, so a later change to `options`
// shows up at the next opening.
void Dropdown::Show() {
  if (IsExpanded() || !detail::Usable(this) || !IsInteractable()) return;
  // The listeners below hold this reference and not `this`, so one that runs after the dropdown is
  // gone does nothing.
  ObjectRef<Dropdown> self(this);
  // The blocker: a full-screen canvas under the list that closes it.
  Canvas* root = Canvas::SortingCanvasOf(gameObject());
  // Placed under the outermost canvas; under a nested one it would stretch over that canvas's rect
  // alone.
  GameObject* blocker = CreateUIObject("Blocker", root ? root->RootCanvas()->gameObject() : nullptr);
  RectTransform::Of(blocker)->Stretch();
  auto* bc = blocker->AddComponent<Canvas>();
  bc->overrideSorting = true;
  // One below the list's 30000, so the list draws over the blocker and gets touches first.
  bc->sortingOrder = 29999;
  blocker->AddComponent<GraphicRaycaster>();
  auto* bi = blocker->AddComponent<Image>();
  // Invisible, but still a graphic that a touch can hit.
  bi->color = Color::clear();
  auto* bb = blocker->AddComponent<Button>();
  bb->transition = Selectable::Transition::None;
  bb->onClick.AddListener([self] {
    if (Dropdown* d = self.Get()) d->Hide();
  });
  blocker_ = blocker;

  // The list: "Dropdown List" (a scroll view on its own canvas) / "Viewport" / "Content" /
  // one "Item <i>: <text>" per option, each with "Item Background", "Item Checkmark" and
  // "Item Label".
  size_t n = options.size();
  // Zero or less means no limit. With 10 options, a limit of 4 and itemHeight 40, the list is 160
  // high and its content 400.
  int shown = maxVisibleItems > 0 ? std::min(static_cast<int>(n), maxVisibleItems) : static_cast<int>(n);
  GameObject* list = CreateUIObject("Dropdown List", gameObject());
  auto* lrt = RectTransform::Of(list);
  // Anchored to the dropdown's bottom edge with the pivot at its own top, so the list hangs below
  // at the same width.
  lrt->anchorMin = {0, 0};
  lrt->anchorMax = {1, 0};
  lrt->pivot = {0.5f, 1};
  lrt->anchoredPosition = {0, 0};
  lrt->sizeDelta = {0, itemHeight * static_cast<float>(shown)};
  auto* lc = list->AddComponent<Canvas>();
  lc->overrideSorting = true;
  lc->sortingOrder = 30000;
  list->AddComponent<GraphicRaycaster>();
  list->AddComponent<Image>();
  auto* scroll = list->AddComponent<ScrollRect>();
  scroll->inertia = false;
  GameObject* viewport = CreateUIObject("Viewport", list);
  RectTransform::Of(viewport)->Stretch();
  GameObject* content = CreateUIObject("Content", viewport);
  auto* crt = RectTransform::Of(content);
  crt->anchorMin = {0, 1};
  crt->anchorMax = {1, 1};
  crt->pivot = {0.5f, 1};
  crt->sizeDelta = {0, itemHeight * static_cast<float>(n)};
  scroll->SetViewport(RectTransform::Of(viewport));
  scroll->SetContent(crt);
  for (size_t i = 0; i < n; ++i) {
    GameObject* item = CreateUIObject("Item " + std::to_string(i) + ": " + options[i].text, content);
    auto* irt = RectTransform::Of(item);
    irt->anchorMin = {0, 1};
    irt->anchorMax = {1, 1};
    irt->pivot = {0.5f, 1};
    irt->sizeDelta = {0, itemHeight};
    // Rows run downward from the content's top: at itemHeight 40, row 3 sits at y = -120.
    irt->anchoredPosition = {0, -itemHeight * static_cast<float>(i)};
    Image* background = CreatePanel("Item Background", item);
    Image* check = CreateImage("Item Checkmark", item, {itemHeight * 0.5f, itemHeight * 0.5f});
    auto* checkrt = RectTransform::Of(check);
    checkrt->anchorMin = checkrt->anchorMax = {0, 0.5f};
    checkrt->anchoredPosition = {itemHeight * 0.5f, 0};
    check->color = Color::black();
    TextLabel* label = CreateText("Item Label", item, options[i].text);
    auto* labelrt = RectTransform::Of(label);
    labelrt->Stretch();
    // Leaves a square of one row height at the left for the checkmark.
    labelrt->SetOffsetMin({itemHeight, 0});
    label->alignment = TextAlignment::Left;
    if (TextLabel* caption = caption_text_.Get()) {
      label->SetFont(caption->Font());
      label->fontSize = caption->fontSize;
      label->color = caption->color;
    }
    auto* toggle = item->AddComponent<Toggle>();
    toggle->SetTargetGraphic(background);
    toggle->SetGraphic(check);
    // Set silently, so building the list does not count as a choice.
    toggle->SetIsOnWithoutNotify(static_cast<int>(i) == value_);
    if (!toggle->IsOn()) check->SetEnabled(false);
    int index = static_cast<int>(i);
    // Ignores the new state. Clicking the current option turns its toggle off, which still comes
    // here: SetValue() finds no change and raises nothing, and the list closes.
    toggle->onValueChanged.AddListener([self, index](bool) {
      if (Dropdown* d = self.Get()) {
        d->SetValue(index);
        d->Hide();
      }
    });
  }
  // The chosen item is in view.
  if (shown < static_cast<int>(n) && n > 0) {
    // Shifts the content up to bring the chosen row to the top, but no further than its end. With
    // 10 rows of 40 and 4 shown, 240 is hidden: option 2 gives 80, option 8 gives 240 and not 320.
    float hidden = itemHeight * static_cast<float>(static_cast<int>(n) - shown);
    crt->anchoredPosition.y = std::min(hidden, itemHeight * static_cast<float>(value_));
  }
  // Open upward when the list would leave the screen at the bottom.
  if (lrt->WorldRect().yMin() < 0 && RectTransform::Of(gameObject())) {
    // The mirror of the layout above: anchored to the dropdown's top edge with the pivot at the
    // list's bottom.
    lrt->anchorMin = {0, 1};
    lrt->anchorMax = {1, 1};
    lrt->pivot = {0.5f, 0};
  }
  list_ = list;
}

void Dropdown::Hide() {
  if (GameObject* l = list_.Get()) engine::Destroy(l);
  if (GameObject* b = blocker_.Get()) engine::Destroy(b);
  // Reset at once, so ListContent() gives nullptr without waiting for the objects to go. Calling
  // Hide() on a closed dropdown does nothing.
  list_.Reset();
  blocker_.Reset();
}

GameObject* Dropdown::ListContent() const {
  GameObject* list = list_.Get();
  return list ? list->FindChild("Viewport/Content") : nullptr;
}

bool Dropdown::ClickItem(int index) {
  GameObject* content = ListContent();
  if (!content || index < 0 || index >= content->ChildCount()) return false;
  Toggle* t = content->GetChild(index)->GetComponent<Toggle>();
  // Goes through the row's toggle, so the usual checks and the row's listener run as for a touch.
  return t && t->Click();
}

bool Dropdown::Click() {
  if (!detail::Usable(this) || !IsInteractable()) return false;
  if (IsExpanded())
    Hide();
  else
    Show();
  return true;
}

void Dropdown::OnPointerClick(PointerEventData&) { Click(); }

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The blocker lives under the root canvas, not under this object, so it would stay and swallow
  // touches if it were not removed here.
  Hide();
}

void Dropdown::OnDestroy() { Hide(); }

// ---- Slider ---------------------------------------------------------------------------

float Slider::NormalizedValue() const {
  // An empty range gives 0 instead of a division by zero.
  return Mathf::Approximately(minValue, maxValue) ? 0 : Mathf::InverseLerp(minValue, maxValue, value_);
}

void Slider::SetNormalizedValue(float t) {
  SetValue(Mathf::LerpUnclamped(minValue, maxValue, Mathf::Clamp01(t)));
}

void Slider::Set(float v, bool notify) {
  // Sorted because minValue may be the larger of the two, and Clamp needs its bounds in order.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = Mathf::Clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  if (v == value_) {
    // The value is the same, but the range or the direction may have changed since, so the visuals
    // are still refreshed. No event is raised.
    UpdateVisuals();
    return;
  }
  value_ = v;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetFillRect(RectTransform* r) {
  fill_rect_ = r;
  UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* r) {
  handle_rect_ = r;
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  float t = NormalizedValue();
  bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  // Returns a reference, so the assignments below write straight into the chosen coordinate.
  auto axis = [horizontal](Vector2& v) -> float& { return horizontal ? v.x : v.y; };
  if (RectTransform* f = fill_rect_.Get()) {
    axis(f->anchorMin) = reversed ? 1 - t : 0;
    axis(f->anchorMax) = reversed ? 1 : t;
  }
  if (RectTransform* h = handle_rect_.Get()) {
    axis(h->anchorMin) = reversed ? 1 - t : t;
    axis(h->anchorMax) = reversed ? 1 - t : t;
  }
}

// Measures the pointer within the parent of the handle, or else of the fill, because the anchors
// set by UpdateVisuals() are fractions of that parent. The slider's own rect is the last resort.
void Slider::FromPointer(Vector2 screen) {
  RectTransform* area = nullptr;
  if (RectTransform* h = handle_rect_.Get(); h && h->gameObject()->Parent())
    area = RectTransform::Of(h->gameObject()->Parent());
  else if (RectTransform* f = fill_rect_.Get(); f && f->gameObject()->Parent())
    area = RectTransform::Of(f->gameObject()->Parent());
  if (!area) area = RectTransform::Of(gameObject());
  if (!area) return;
  Vector3 local = area->InverseTransformPoint(screen);
  Rect r = area->GetRect();
  bool horizontal = direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  // With an area from -100 to 100, a local x of 50 gives 0.75, which a reversed slider turns into
  // 0.25.
  float t = horizontal ? Mathf::InverseLerp(r.xMin(), r.xMax(), local.x)
                       : Mathf::InverseLerp(r.yMin(), r.yMax(), local.y);
  SetNormalizedValue(reversed ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  // The value jumps to the pointer on the press itself, before any drag.
  if (IsInteractable()) FromPointer(e.position);
}

void Slider::OnDrag(PointerEventData& e) {
  if (IsInteractable()) FromPointer(e.position);
}

// ---- ScrollRect -----------------------------------------------------------------------

RectTransform* ScrollRect::Viewport() const {
  if (RectTransform* v = viewport_.Get()) return v;
  return RectTransform::Of(gameObject());
}

Rect ScrollRect::ViewBounds() const {
  RectTransform* v = Viewport();
  return v ? v->GetRect() : Rect{};
}

// The content's box in the viewport's own space, which makes it comparable with ViewBounds().
// Taking the extremes of the corners gives an upright box even when the content is rotated.
Rect ScrollRect::ContentBounds() const {
  RectTransform* c = content_.Get();
  RectTransform* v = Viewport();
  if (!c || !v) return {};
  Matrix4x4 to_view = v->WorldToLocalMatrix();
  auto corners = c->GetWorldCorners();
  Vector3 a = to_view.MultiplyPoint(corners[0]);
  float x0 = a.x, x1 = a.x, y0 = a.y, y1 = a.y;
  for (auto& w : corners) {
    Vector3 p = to_view.MultiplyPoint(w);
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return Rect::MinMax(x0, y0, x1, y1);
}

// Gives the share of the hidden length lying left of or below the view: 0 at the left or bottom
// end, 1 at the right or top. Content from -250 to 150 seen through -50 to 50 has 300 hidden and
// 200 below, so 0.67.
Vector2 ScrollRect::NormalizedPosition() const {
  Rect c = ContentBounds(), v = ViewBounds();
  auto axis = [](float cmin, float csize, float vmin, float vsize) {
    float hidden = csize - vsize;
    // Content that fits hides nothing to divide by, so the answer is 1 or 0, depending on whether
    // it starts before the view does.
    if (hidden <= 1e-4f) return vmin > cmin + 1e-3f ? 1.0f : 0.0f;
    return (vmin - cmin) / hidden;
  };
  return {axis(c.xMin(), c.width, v.xMin(), v.width), axis(c.yMin(), c.height, v.yMin(), v.height)};
}

void ScrollRect::MoveContent(Vector2 delta) {
  RectTransform* c = content_.Get();
  RectTransform* v = Viewport();
  if (!c || !v || delta.SqrMagnitude() == 0) return;
  // `delta` is in viewport units and becomes a world offset, so the content's own scale does not
  // matter.
  c->SetPosition(c->Position() + v->LocalToWorldMatrix().MultiplyVector(delta));
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
  Rect c = ContentBounds(), v = ViewBounds();
  Vector2 delta;
  float hx = c.width - v.width, hy = c.height - v.height;
  // NormalizedPosition() solved for the content's start. An axis with nothing hidden stays where
  // it is.
  if (hx > 0) delta.x = (v.xMin() - Mathf::Clamp01(p.x) * hx) - c.xMin();
  if (hy > 0) delta.y = (v.yMin() - Mathf::Clamp01(p.y) * hy) - c.yMin();
  MoveContent(delta);
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) {
  SetNormalizedPosition({x, NormalizedPosition().y});
}
void ScrollRect::SetVerticalNormalizedPosition(float y) {
  SetNormalizedPosition({NormalizedPosition().x, y});
}

float ScrollRect::PixelsPerUnit() const {
  RectTransform* v = Viewport();
  float s = v ? std::fabs(v->LossyScale().x) : 1;
  // A scale near zero falls back to 1, since OnDrag() divides by this.
  return s > 1e-6f ? s : 1;
}

// Moves the content back so that no gap shows at the edges. Content longer than the view must
// reach both of them; shorter content is held at the left and at the top. A content edge at 10
// with the view's at 0 gives a delta of -10.
void ScrollRect::Clamp() {
  Rect c = ContentBounds(), v = ViewBounds();
  Vector2 delta;
  if (horizontal) {
    if (c.width > v.width) {
      if (c.xMin() > v.xMin()) delta.x = v.xMin() - c.xMin();
      if (c.xMax() < v.xMax()) delta.x = v.xMax() - c.xMax();
    } else {
      delta.x = v.xMin() - c.xMin();
    }
  }
  if (vertical) {
    if (c.height > v.height) {
      if (c.yMin() > v.yMin()) delta.y = v.yMin() - c.yMin();
      if (c.yMax() < v.yMax()) delta.y = v.yMax() - c.yMax();
    } else {
      delta.y = v.yMax() - c.yMax();
    }
  }
  // An axis that had to be corrected has hit its end, so inertia stops there.
  if (delta.x != 0) velocity.x = 0;
  if (delta.y != 0) velocity.y = 0;
  MoveContent(delta);
}

void ScrollRect::OnBeginDrag(PointerEventData&) {
  dragging_ = true;
  // Touching a view that is still gliding stops it.
  velocity = {};
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_) return;
  // The pointer moves in screen pixels and the content in viewport units: 20 pixels at scale 2 are
  // 10 units.
  Vector2 d = e.delta / PixelsPerUnit();
  if (!horizontal) d.x = 0;
  if (!vertical) d.y = 0;
  MoveContent(d);
  if (movementType != MovementType::Unrestricted) Clamp();
  float dt = engine::Time::UnscaledDeltaTime();
  // Units per second, for the glide after release: 10 units in 0.02 s give 500. A frame without
  // elapsed time keeps the last value.
  if (dt > 0) velocity = d / dt;
}

void ScrollRect::OnEndDrag(PointerEventData&) {
  dragging_ = false;
  if (!inertia) velocity = {};
  if (movementType != MovementType::Unrestricted) Clamp();
}

void ScrollRect::LateUpdate() {
  float dt = engine::Time::UnscaledDeltaTime();
  if (!dragging_ && inertia && velocity.SqrMagnitude() > 0 && dt > 0) {
    // decelerationRate is the share of speed left after one second, so the glide is about the same
    // at any frame rate. At a rate of 0.1, a speed of 1000 is 100 one second later.
    velocity = velocity * std::pow(decelerationRate, dt);
    // The decay alone would not reach zero, so speeds below one unit per second end the glide.
    if (velocity.Magnitude() < 1) velocity = {};
    MoveContent(velocity * dt);
    if (movementType != MovementType::Unrestricted) Clamp();
  }
  Vector2 now = NormalizedPosition();
  // Compares with the last reported position, so one event covers a frame's movement whatever
  // caused it: drag, glide or a setter.
  if (now != last_normalized_) {
    last_normalized_ = now;
    onValueChanged.Invoke(now);
  }
}

// ---- HorizontalScrollSnap -------------------------------------------------------------

void HorizontalScrollSnap::SetContent(RectTransform* r) {
  content_ = r;
  // The content's present x becomes the place of page 0, so the content should be at its first
  // page when it is assigned.
  base_x_ = r ? r->anchoredPosition.x : 0;
  // Before Start() the layout is left to Start() itself.
  if (started_) DistributePages();
}

int HorizontalScrollSnap::ScreenCount() const {
  RectTransform* c = content_.Get();
  return c ? c->ChildCount() : 0;
}

float HorizontalScrollSnap::PageWidth() const {
  RectTransform* rt = RectTransform::Of(gameObject());
  float w = rt ? rt->GetRect().width : 0;
  // CurrentPage() divides by the width, so a missing or empty rect counts as 1.
  return w > 1e-3f ? w : 1;
}

void HorizontalScrollSnap::DistributePages() {
  RectTransform* c = content_.Get();
  if (!c) return;
  // Remembered so that Update() and GoToScreen() notice pages added or removed later.
  distributed_ = c->ChildCount();
  float w = PageWidth();
  for (int i = 0; i < c->ChildCount(); ++i) {
    RectTransform* page = RectTransform::Of(c->gameObject()->GetChild(i));
    if (!page) continue;
    page->anchorMin = page->anchorMax = {0.5f, 0.5f};
    page->anchoredPosition = {static_cast<float>(i) * w, page->anchoredPosition.y};
  }
}

// The content moves left to show later pages: base 0 and width 1000 put page 2 at -2000.
float HorizontalScrollSnap::PositionOf(int page) const {
  return base_x_ - static_cast<float>(page) * PageWidth();
}

float HorizontalScrollSnap::ContentX() const {
  RectTransform* c = content_.Get();
  return c ? c->anchoredPosition.x : base_x_;
}

void HorizontalScrollSnap::SetContentX(float x) {
  if (RectTransform* c = content_.Get()) c->anchoredPosition.x = x;
}

int HorizontalScrollSnap::CurrentPage() const {
  int n = ScreenCount();
  if (n == 0) return 0;
  // The reverse of PositionOf(), rounded to the nearest page: -1400 at width 1000 is 1.4, so page
  // 1. The clamp covers a drag beyond either end.
  int p = static_cast<int>(std::lround((base_x_ - ContentX()) / PageWidth()));
  return std::clamp(p, 0, n - 1);
}

void HorizontalScrollSnap::Start() {
  started_ = true;
  DistributePages();
  target_ = std::clamp(startingScreen, 0, std::max(0, ScreenCount() - 1));
  SetContentX(PositionOf(target_));
  // Set directly, so taking up the starting page raises no page-changed event.
  last_page_ = target_;
}

void HorizontalScrollSnap::NotePage() {
  int p = CurrentPage();
  if (p == last_page_) return;
  last_page_ = p;
  OnSelectionPageChangedEvent.Invoke(p);
}

void HorizontalScrollSnap::Settle() {
  moving_ = false;
  OnSelectionChangeEndEvent.Invoke(target_);
}

void HorizontalScrollSnap::GoToScreen(int page, bool immediate) {
  int n = ScreenCount();
  if (n == 0) return;
  // Pages may have been added since the last Update(); they need their places before one of them
  // is shown.
  if (started_ && n != distributed_) DistributePages();
  target_ = std::clamp(page, 0, n - 1);
  // Start() positions by startingScreen, so an earlier request is kept there and not overwritten.
  if (!started_) startingScreen = target_;
  OnSelectionChangeStartEvent.Invoke();
  // An unusable object gets no frames to slide in, so it jumps and reports the end at once.
  if (immediate || !detail::Usable(this)) {
    SetContentX(PositionOf(target_));
    // Makes NotePage() find no change before Start().
    if (!started_) last_page_ = target_;
    NotePage();
    Settle();
    return;
  }
  moving_ = true;
}

void HorizontalScrollSnap::Update() {
  if (ScreenCount() != distributed_) DistributePages();
  if (!moving_ || dragging_) return;
  float x = ContentX(), tx = PositionOf(target_);
  float dt = engine::Time::UnscaledDeltaTime();
  // Covers a share of the remaining distance each frame. The cap at 1 prevents overshooting after
  // a long frame: speed 10 and dt 0.2 would give 2.
  x += (tx - x) * std::min(1.0f, transitionSpeed * dt);
  // Closes the last half unit, which also makes the exact comparison below come true and ends the
  // slide.
  if (std::fabs(tx - x) < 0.5f) x = tx;
  SetContentX(x);
  NotePage();
  if (x == tx) Settle();
}

void HorizontalScrollSnap::OnBeginDrag(PointerEventData&) {
  dragging_ = true;
  // Catching a sliding page cancels its slide without an end event; the release starts a new
  // slide, which brings one.
  moving_ = false;
  drag_start_page_ = CurrentPage();
  drag_start_x_ = ContentX();
  OnSelectionChangeStartEvent.Invoke();
}

void HorizontalScrollSnap::OnDrag(PointerEventData& e) {
  if (!dragging_) return;
  RectTransform* rt = RectTransform::Of(gameObject());
  float ppu = rt ? std::fabs(rt->LossyScale().x) : 1;
  // Pixels to units, with the same fallback for a tiny scale as in the scroll view.
  SetContentX(ContentX() + e.delta.x / (ppu > 1e-6f ? ppu : 1));
  NotePage();
}

// Picks the target from the page where the drag began, so one swipe turns one page however far it
// went. With a threshold of 50, moving -80 from page 1 leads to page 2, and -30 slides back to
// page 1.
void HorizontalScrollSnap::OnEndDrag(PointerEventData&) {
  if (!dragging_) return;
  dragging_ = false;
  float moved = ContentX() - drag_start_x_;
  int page = drag_start_page_;
  if (moved < -swipeThreshold) ++page;
  if (moved > swipeThreshold) --page;
  target_ = std::clamp(page, 0, std::max(0, ScreenCount() - 1));
  // Set even when the page stays the same, since the content must still slide back into place and
  // report the end.
  moving_ = true;
}

}  // namespace platform::ui
