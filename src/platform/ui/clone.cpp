// Copies of the UI layer's components for Instantiate(original, ...), and the tree copy.
#include <spdlog/spdlog.h>

#include <typeinfo>

#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/world2d.h"

namespace platform::ui {

using engine::Component;
using engine::GameObject;

namespace {
template <class T>
void CopyEnabled(const T& from, T* to) {
  // SetEnabled is called just when the flags differ, so a copy that already matches sees no change
  // of state.
  if (to->Enabled() != from.Enabled()) to->SetEnabled(from.Enabled());
}
}  // namespace

// ---- Transforms, canvases -------------------------------------------------------------

Component* Transform::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Transform>();
  // Local values are copied, so the copy sits relative to its new parent as the original does to
  // its own.
  c->local_position_ = local_position_;
  c->local_rotation_ = local_rotation_;
  c->local_scale_ = local_scale_;
  return c;
}

Component* RectTransform::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<RectTransform>();
  c->anchorMin = anchorMin;
  c->anchorMax = anchorMax;
  c->pivot = pivot;
  c->anchoredPosition = anchoredPosition;
  c->sizeDelta = sizeDelta;
  c->z_ = z_;
  // The Transform:: qualifier picks the base class's accessors, whatever RectTransform declares
  // under the same names.
  c->Transform::SetLocalRotation(Transform::LocalRotation());
  c->Transform::SetLocalScale(Transform::LocalScale());
  return c;
}

Component* Canvas::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Canvas>();
  c->renderMode = renderMode;
  c->sortingOrder = sortingOrder;
  c->overrideSorting = overrideSorting;
  c->scaleFactor = scaleFactor;
  CopyEnabled(*this, c);
  return c;
}

Component* CanvasScaler::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<CanvasScaler>();
  c->uiScaleMode = uiScaleMode;
  c->referenceResolution = referenceResolution;
  c->screenMatchMode = screenMatchMode;
  c->matchWidthOrHeight = matchWidthOrHeight;
  c->scaleFactor = scaleFactor;
  CopyEnabled(*this, c);
  return c;
}

Component* GraphicRaycaster::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<GraphicRaycaster>();
  c->ignoreReversedGraphics = ignoreReversedGraphics;
  CopyEnabled(*this, c);
  return c;
}

Component* CanvasGroup::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<CanvasGroup>();
  c->alpha = alpha;
  c->interactable = interactable;
  c->blocksRaycasts = blocksRaycasts;
  c->ignoreParentGroups = ignoreParentGroups;
  CopyEnabled(*this, c);
  return c;
}

// ---- Graphics -------------------------------------------------------------------------

void Graphic::CopyGraphic(const Graphic& from) {
  color = from.color;
  raycastTarget = from.raycastTarget;
  // The tint may stem from a control that is pressed or highlighted right now. When that control
  // is copied too and uses ColorTint, Selectable::RemapReferences computes the tint again from the
  // copy's own state.
  tint = from.tint;
  material = from.material;
  if (Enabled() != from.Enabled()) SetEnabled(from.Enabled());
}

Component* Image::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Image>();
  c->CopyGraphic(*this);
  c->type = type;
  c->fillMethod = fillMethod;
  c->fillClockwise = fillClockwise;
  c->fillOrigin = fillOrigin;
  c->preserveAspect = preserveAspect;
  // The private fields are written directly, which leaves out whatever the setters do besides
  // storing the value.
  c->sprite_ = sprite_;
  c->fill_amount_ = fill_amount_;
  return c;
}

Component* TextLabel::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<TextLabel>();
  c->CopyGraphic(*this);
  c->text_ = text_;
  c->font_ = font_;
  c->fontSize = fontSize;
  c->enableAutoSizing = enableAutoSizing;
  c->fontSizeMin = fontSizeMin;
  c->fontSizeMax = fontSizeMax;
  c->fontStyle = fontStyle;
  c->alignment = alignment;
  c->marginLeft = marginLeft;
  c->marginTop = marginTop;
  c->marginRight = marginRight;
  c->marginBottom = marginBottom;
  c->enableWordWrapping = enableWordWrapping;
  c->richText = richText;
  return c;
}

Component* CurvedText::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<CurvedText>();
  c->curveScale = curveScale;
  CopyEnabled(*this, c);
  return c;
}

Component* ColorGradient::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<ColorGradient>();
  c->topLeft = topLeft;
  c->topRight = topRight;
  c->bottomLeft = bottomLeft;
  c->bottomRight = bottomRight;
  CopyEnabled(*this, c);
  return c;
}

// ---- Controls -------------------------------------------------------------------------

void Selectable::CopySelectable(const Selectable& from) {
  transition = from.transition;
  colors = from.colors;
  // Written directly because SetInteractable() would also apply a tint, and until RemapReferences
  // runs the target graphic is not yet the copy's own.
  interactable_ = from.interactable_;
  // Still the original's graphic at this point; RemapReferences swaps it for the copy once the
  // whole tree exists.
  target_graphic_ = from.target_graphic_;
  if (Enabled() != from.Enabled()) SetEnabled(from.Enabled());
}

// Tints only after the swap, so the colour lands on the copied graphic. The pressed and
// highlighted flags are not copied: a copy of a button held down does not start out pressed.
void Selectable::RemapReferences(const CloneMap& map) {
  target_graphic_ = map.Map(target_graphic_);
  ApplyTint();
}

Component* Button::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Button>();
  c->CopySelectable(*this);
  return c;
}

Component* ToggleGroup::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<ToggleGroup>();
  c->allowSwitchOff = allowSwitchOff;
  CopyEnabled(*this, c);
  return c;
}

Component* Toggle::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Toggle>();
  c->CopySelectable(*this);
  // Setting the field directly raises no onValueChanged and switches off no other toggle of the
  // group, which at this point is still the original's.
  c->is_on_ = is_on_;
  c->graphic_ = graphic_;
  c->group_ = group_;
  return c;
}

// CloneInto copied just the toggle's pointer to its group; the group does not know the new toggle
// until it is registered here. A group inside the copied tree is replaced by its copy, while a
// toggle whose group lies outside joins that same group beside the original.
void Toggle::RemapReferences(const CloneMap& map) {
  Selectable::RemapReferences(map);
  graphic_ = map.Map(graphic_);
  ToggleGroup* g = map.Map(group_.Get());
  // Cleared first, so that a toggle whose group is gone, or has no copy of the right type, ends up
  // without one.
  group_.Reset();
  if (g) {
    group_ = g;
    g->RegisterToggle(this);
  }
}

Component* InputField::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<InputField>();
  c->CopySelectable(*this);
  c->contentType = contentType;
  c->lineType = lineType;
  c->characterLimit = characterLimit;
  c->asteriskChar = asteriskChar;
  c->readOnly = readOnly;
  // Goes around Filter() and the change event. The caret and the focus are not copied, so the new
  // field is not being edited even when the original is.
  c->text_ = text_;
  c->text_component_ = text_component_;
  c->placeholder_ = placeholder_;
  return c;
}

// The label is refreshed last: UpdateLabel() writes to the text component and the placeholder, and
// before the remapping those would be the original's.
void InputField::RemapReferences(const CloneMap& map) {
  Selectable::RemapReferences(map);
  text_component_ = map.Map(text_component_);
  placeholder_ = map.Map(placeholder_);
  UpdateLabel();
}

Component* Dropdown::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Dropdown>();
  c->CopySelectable(*this);
  c->options = options;
  c->itemHeight = itemHeight;
  // The open list and its blocker are not carried over, so the copy starts closed. CopyTree leaves
  // the list object out to match.
  c->value_ = value_;
  c->caption_text_ = caption_text_;
  c->caption_image_ = caption_image_;
  return c;
}

// Needs no refresh of the caption, since copied labels and images bring their text and sprite with
// them.
void Dropdown::RemapReferences(const CloneMap& map) {
  Selectable::RemapReferences(map);
  caption_text_ = map.Map(caption_text_);
  caption_image_ = map.Map(caption_image_);
}

Component* Slider::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Slider>();
  c->CopySelectable(*this);
  c->direction = direction;
  c->minValue = minValue;
  c->maxValue = maxValue;
  c->wholeNumbers = wholeNumbers;
  // The stored value is taken as it is, without clamping, rounding or an event.
  c->value_ = value_;
  c->fill_rect_ = fill_rect_;
  c->handle_rect_ = handle_rect_;
  return c;
}

// UpdateVisuals() moves anchors, so it must wait until both rects are the copy's; run earlier, it
// would move the original's fill and handle.
void Slider::RemapReferences(const CloneMap& map) {
  Selectable::RemapReferences(map);
  fill_rect_ = map.Map(fill_rect_);
  handle_rect_ = map.Map(handle_rect_);
  UpdateVisuals();
}

Component* ScrollRect::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<ScrollRect>();
  c->horizontal = horizontal;
  c->vertical = vertical;
  c->movementType = movementType;
  c->inertia = inertia;
  c->decelerationRate = decelerationRate;
  // Velocity and the drag flag are left out, so a view copied in the middle of a scroll starts at
  // rest.
  c->content_ = content_;
  c->viewport_ = viewport_;
  CopyEnabled(*this, c);
  return c;
}

void ScrollRect::RemapReferences(const CloneMap& map) {
  content_ = map.Map(content_);
  viewport_ = map.Map(viewport_);
}

Component* HorizontalScrollSnap::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<HorizontalScrollSnap>();
  c->startingScreen = startingScreen;
  c->transitionSpeed = transitionSpeed;
  c->swipeThreshold = swipeThreshold;
  c->content_ = content_;
  // Copied instead of calling SetContent(), which takes the content's present x as the place of
  // page 0. With pages 1000 wide and the original on page 2, that would be 2000 too far left.
  c->base_x_ = base_x_;
  CopyEnabled(*this, c);
  return c;
}

void HorizontalScrollSnap::RemapReferences(const CloneMap& map) { content_ = map.Map(content_); }

// ---- World-space 2-D ------------------------------------------------------------------

Component* Camera::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<Camera>();
  c->orthographic = orthographic;
  c->orthographicSize = orthographicSize;
  c->fieldOfView = fieldOfView;
  c->nearClipPlane = nearClipPlane;
  c->farClipPlane = farClipPlane;
  c->backgroundColor = backgroundColor;
  CopyEnabled(*this, c);
  return c;
}

Component* SpriteRenderer::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<SpriteRenderer>();
  c->color = color;
  c->flipX = flipX;
  c->flipY = flipY;
  c->sortingOrder = sortingOrder;
  c->sprite_ = sprite_;
  c->layer_ = layer_;
  CopyEnabled(*this, c);
  return c;
}

// Copies settings alone; nothing about a running effect is passed on.
Component* ParticleSystem::CloneInto(GameObject* target) const {
  auto* c = target->AddComponent<ParticleSystem>();
  c->duration = duration;
  c->loop = loop;
  c->playOnAwake = playOnAwake;
  c->startColor = startColor;
  c->sortingOrder = sortingOrder;
  c->layer_ = layer_;
  CopyEnabled(*this, c);
  return c;
}

// ---- The tree copy --------------------------------------------------------------------

namespace {

// An open list is a child that Dropdown::Show() built at run time. A copy of it would be an
// orphan, because the copied dropdown holds no reference to it and could not close it.
bool IsOpenDropdownList(const GameObject* parent, const GameObject* child) {
  for (Dropdown* d : parent->GetComponents<Dropdown>())
    if (d->List() == child) return true;
  return false;
}

// Depth-first copy of one object: the object itself, then its components, then its children. It
// fills `map` with original-to-copy pairs and `made` with the components to remap. References are
// left alone here because their targets may not have been copied yet.
GameObject* CopyTree(GameObject* src, GameObject* parent, CloneMap& map, std::vector<Cloneable*>& made) {
  GameObject* g = GameObject::Create(src->Name(), parent);
  g->SetTag(src->Tag());
  // Inactive copies get their components' Awake when they are first activated.
  g->SetActive(src->ActiveSelf());
  map.Add(src, g);
  for (Component* c : src->Components()) {
    if (c->DestroyPending()) continue;
    auto* cloneable = dynamic_cast<const Cloneable*>(c);
    if (!cloneable) {
      // typeid on the dereferenced pointer names the component's real type, which makes the log
      // entry one per type.
      detail::LogMissingOnce("Copy of component type", typeid(*c).name());
      continue;
    }
    Component* copy = cloneable->CloneInto(g);
    if (!copy) continue;
    map.Add(c, copy);
    if (auto* cc = dynamic_cast<Cloneable*>(copy)) made.push_back(cc);
  }
  // A snapshot of references, so the loop does not depend on the live child list staying the same
  // while components are added. A child destroyed in the meantime reads as null and is skipped.
  std::vector<engine::ObjectRef<GameObject>> children(src->Children().begin(), src->Children().end());
  for (auto& ref : children) {
    GameObject* child = ref.Get();
    if (!child || child->DestroyPending() || IsOpenDropdownList(src, child)) continue;
    CopyTree(child, g, map, made);
  }
  return g;
}

}  // namespace

// Works in two passes. The first builds the tree and the map; the second lets each copied
// component swap its references. A single pass would miss a reference from an early sibling to a
// later one. A missing or destroyed original gives nullptr and an error in the log.
GameObject* Instantiate(GameObject* original, GameObject* parent) {
  if (!original || !original->Alive() || original->DestroyPending()) {
    spdlog::error("Instantiate: the object to copy is missing or destroyed.");
    return nullptr;
  }
  CloneMap map;
  std::vector<Cloneable*> made;
  GameObject* root = CopyTree(original, parent, map, made);
  // The suffix goes on the root alone, so lookups by name below it work as in the original.
  root->SetName(original->Name() + "(Clone)");
  for (Cloneable* c : made) c->RemapReferences(map);
  return root;
}

GameObject* Instantiate(GameObject* original, Vector3 position, Quaternion rotation, GameObject* parent) {
  GameObject* g = Instantiate(original, parent);
  if (!g) return nullptr;
  Transform* t = Transform::Of(g);
  // Placed after the copy is complete, replacing the position and rotation taken over from the
  // original.
  t->SetPosition(position);
  t->SetRotation(rotation);
  return g;
}

}  // namespace platform::ui
