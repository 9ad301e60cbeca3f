/*
 * Explains controls step by step by darkening the screen around an opening and placing a text
 * window and a pointer beside it. The template builder creates the object tree and links its parts
 * to a ToolTipSystem, which finds the transforms it moves and hides everything at start.
 * ShowTooltip displays the front entry of a list and keeps that list as the queue; a tap on the
 * window returns as DismissMessage, which closes the entry and shows the remaining ones.
 * SetupToolTip places the same parts from a numbered preset. TourBlackout follows the cut-out by
 * itself, frame by frame.
 */
#include "app/shell/tool_tip_system.h"

#include <algorithm>

#include "app/shell/generic_popup_controller.h"
#include "app/shell/region_loader.h"
#include "app/shell/ui_animator.h"
#include "device/core/ov_debug.h"
#include "platform/ui/controls.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

using Ondavi::OVDebug;
using platform::engine::GameObject;
using platform::engine::Value;
using platform::ui::Image;
using platform::ui::RectTransform;
using UiColor = platform::ui::Color;
using Vector2 = platform::ui::Vector2;

namespace {

// Switches the whole game object, not the single component; a missing part is skipped.
void SetActive(const platform::engine::Component* c, bool on) {
  if (c) c->gameObject()->SetActive(on);
}

bool ActiveSelf(const platform::engine::Component* c) { return c && c->gameObject()->ActiveSelf(); }

bool SizeZero(const platform::ui::Rect& r) { return r.width == 0 && r.height == 0; }

// The blackout's shade with a hole: four dark pieces around the cut-out's rectangle (the
// whole screen dark while no cut-out shows). The blackout itself is a clear image that takes
// every touch, so only the tour's window answers while the layer shows.
class TourBlackout : public platform::engine::Behaviour {
 public:
  platform::engine::ObjectRef<RectTransform> cutout;
  std::array<platform::engine::ObjectRef<RectTransform>, 4> pieces;  // top, bottom, left, right

 protected:
  // Works after the frame's Update calls, so a cut-out moved during the frame gets its opening in
  // that same frame. The opening is a rectangle for the round shape too: the circle is just the
  // cut-out image's faint sprite.
  void LateUpdate() override {
    RectTransform* self = RectTransform::Of(gameObject());
    if (!self) return;
    const platform::ui::Rect full = self->GetRect();
    // Starts as an empty hole in the lower left corner. Without a visible cut-out it stays so, and
    // the arithmetic below makes the top piece as large as the whole rectangle while the other
    // three have no area.
    platform::ui::Rect hole(full.xMin(), full.yMin(), 0, 0);
    if (RectTransform* c = cutout.Get(); c && c->gameObject()->ActiveInHierarchy()) {
      auto corners = c->GetWorldCorners();
      platform::ui::Vector3 a = self->InverseTransformPoint(corners[0]);
      platform::ui::Vector3 b = self->InverseTransformPoint(corners[2]);
      auto cx = [&](float v) { return std::clamp(v, full.xMin(), full.xMax()); };
      auto cy = [&](float v) { return std::clamp(v, full.yMin(), full.yMax()); };
      hole = platform::ui::Rect::MinMax(cx(std::min(a.x, b.x)), cy(std::min(a.y, b.y)), cx(std::max(a.x, b.x)),
                                        cy(std::max(a.y, b.y)));
    }
    // Left and right are just as high as the hole, so no two pieces overlap and the dark tone
    // stays even. Example: a full rectangle from (-540, -960) to (540, 960) with a hole from
    // (-120, 480) to (120, 720) gives 1080 x 240, 1080 x 1440, 420 x 240 and 420 x 240.
    const platform::ui::Rect parts[4] = {
        platform::ui::Rect::MinMax(full.xMin(), hole.yMax(), full.xMax(), full.yMax()),
        platform::ui::Rect::MinMax(full.xMin(), full.yMin(), full.xMax(), hole.yMin()),
        platform::ui::Rect::MinMax(full.xMin(), hole.yMin(), hole.xMin(), hole.yMax()),
        platform::ui::Rect::MinMax(hole.xMax(), hole.yMin(), full.xMax(), hole.yMax())};
    for (size_t i = 0; i < 4; ++i) {
      RectTransform* p = pieces[i].Get();
      if (!p) continue;
      // Centred anchors make sizeDelta the plain size and anchoredPosition the offset between
      // centres. In the example the left piece sits at x = (-540 - 120) / 2 = -330.
      p->anchorMin = p->anchorMax = p->pivot = {0.5f, 0.5f};
      p->sizeDelta = parts[i].size();
      p->anchoredPosition = parts[i].center() - full.center();
    }
  }
};

}  // namespace

// ---- the presets ---------------------------------------------------------------------------

std::array<ToolTipSystem::ToolTipStruct, ToolTipSystem::kPresetCount> ToolTipSystem::DefaultLayouts() {
  using S = ToolTipStruct::maskShape;
  const Vector2 left = ToolTipStruct::windowLeft, right = ToolTipStruct::windowRight;
  const Vector3 none{0, 0, 0}, turned{0, 180, 0};
  auto preset = [](S shape, Vector2 anchor, Vector2 pos, Vector2 size, Vector2 window, Vector2 pointerPos,
                   Vector3 pointerRot) {
    return ToolTipStruct(true, true, shape, anchor, anchor, pos, size, window, true, pointerPos, pointerRot);
  };
  // The row number is the tutorialID. Positions count from the row's anchor: row 0 hangs from the
  // middle of the top edge, 165 below it, and row 1 from the upper right corner. Too many rows do
  // not compile, but too few would leave default-constructed layouts at the end without an error.
  return {
      preset(S::CIRCLE, {0.5f, 1}, {0, -165}, {240, 240}, {0, -100}, {250, -162}, none),       // 0
      preset(S::CIRCLE, {1, 1}, {-190, -170}, {200, 200}, {0, 0}, {-410, -162}, turned),       // 1
      preset(S::CIRCLE, {0.5f, 1}, {0, -165}, {240, 240}, left, {250, -162}, none),            // 2
      preset(S::CIRCLE, {0.5f, 1}, {0, -165}, {240, 240}, left, {250, -162}, none),            // 3
      preset(S::CIRCLE, {0.5f, 1}, {0, -165}, {240, 240}, left, {250, -162}, none),            // 4
      preset(S::CIRCLE, {0.5f, 1}, {0, -165}, {240, 240}, left, {250, -162}, none),            // 5
      preset(S::SQUARE, {0, 1}, {275, -145}, {495, 120}, left, {-333, -162}, none),            // 6
      preset(S::SQUARE, {0.5f, 0.5f}, {0, 400}, {820, 270}, {-580, -90}, {-520, 420}, turned),  // 7
      preset(S::CIRCLE, {0, 1}, {190, -170}, {200, 200}, {0, 0}, {410, -162}, none),           // 8
      preset(S::CIRCLE, {1, 1}, {-190, -170}, {200, 200}, {0, 0}, {-410, -162}, turned),       // 9
      preset(S::CIRCLE, {0, 1}, {190, -170}, {200, 200}, {0, 0}, {410, -162}, none),           // 10
      preset(S::CIRCLE, {0, 1}, {190, -170}, {200, 200}, {0, 0}, {410, -162}, none),           // 11
      preset(S::CIRCLE, {1, 0.5f}, {-280, -185}, {200, 200}, left, {-500, -165}, turned),      // 12
      preset(S::CIRCLE, {0.5f, 1}, {0, -592}, {240, 240}, left, {220, -580}, none),            // 13
      preset(S::CIRCLE, {1, 1}, {-190, -170}, {200, 200}, {0, 0}, {-410, -162}, turned),       // 14
      preset(S::CIRCLE, {0, 1}, {190, -170}, {200, 200}, {0, 0}, {410, -162}, none),           // 15
      preset(S::CIRCLE, {0.5f, 0.5f}, {-500, 160}, {220, 220}, right, {-240, 155}, none),      // 16
      preset(S::SQUARE, {0.5f, 0.5f}, {-500, 155}, {320, 320}, right, {-240, 155}, none),      // 17
  };
}

ToolTipSystem::ToolTipStruct ToolTipSystem::ParentsAppsStatsLayout() {
  return ToolTipStruct(true, true, ToolTipStruct::maskShape::CIRCLE, {1, 0}, {1, 0}, {-190, 170}, {200, 200}, {0, 0},
                       true, {410, -162}, {0, 0, 0});
}

// ---- the layer -------------------------------------------------------------------------------

void ToolTipSystem::Awake() {
  // ShowTooltip hands the same message name to the popup, which is how the window's tap reaches
  // this handler.
  RegisterMessage(DismissMessage, [this](const Value&) { ButtonDismissTutorial(); });
}

// Has to run before the first ShowTooltip: until then the transforms of window and hole are empty,
// so neither could be placed, and HideAll would hide a tour already shown.
void ToolTipSystem::CustomStart() {
  if (GenericPopupController* window = tutorialWindow.Get())
    if (GameObject* panel = window->gameObject()->FindChild("Panel")) windowTransform = RectTransform::Of(panel);
  if (Image* cut = cutoutMask.Get()) cutoutTransform = RectTransform::Of(cut);
  HideAll();
}

void ToolTipSystem::HideAll() {
  SetActive(blackoutMask.Get(), false);
  SetActive(cutoutMask.Get(), false);
  SetActive(tutorialWindow.Get(), false);
  SetActive(tooltipCamera.Get(), false);
  SetActive(pointer.Get(), false);
}

void ToolTipSystem::ShowTooltip(const ToolTipSet& toolTipSet) {
  if (!toolTipSet || toolTipSet->empty()) {
    OVDebug::LogWarning("A tour needs at least one explanation.");
    return;
  }
  // 1. The list that is the queue already is ignored.
  if (toolTipSet == toolTipQueue) return;
  // The check above compares list objects, not contents: a copy with equal entries does start. The
  // shorter list made by ButtonDismissTutorial is a new object and therefore passes.
  toolTipQueue = toolTipSet;
  const ToolTipConfig c = toolTipSet->front();
  callbackFunction = c.returnFunction;
  callbackObj = c.returnObject;

  // 2. The window's place.
  RectTransform* window = windowTransform.Get();
  if (window) window->anchoredPosition = c.toolTipWindowPosition;
  SetActive(tickIcon.Get(), false);

  // 3. A hole of size (0, 0) keeps the last one.
  if (!SizeZero(c.cutoutFocusRect)) currentCutoutRectInfo = c.cutoutFocusRect;

  // 4. The window's size.
  const Vector2 size = c.toolTipWindowSize.SqrMagnitude() != 0 ? c.toolTipWindowSize : Vector2{500, 500};
  // One side other than 0 is enough for a size to count as given: (700, 300) is kept, and (0, 0)
  // becomes 500 x 500.
  if (window) window->sizeDelta = size;
  GenericPopupController* popup = tutorialWindow.Get();
  if (popup)
    if (RectTransform* panel = popup->panelRect.Get()) panel->sizeDelta = size;
  currentWindowRectInfo = platform::ui::Rect(c.toolTipWindowPosition.x, c.toolTipWindowPosition.y, size.x, size.y);

  // 5. The window's text; its tap comes back here.
  if (popup) {
    popup->SetPopup(c.toolTipText, true);
    popup->SetPopupAction(gameObject(), DismissMessage);
    popup->AllowExit(false);
  }
  toolTipActive = true;
  SetActive(tooltipCamera.Get(), true);
  if (popup) popup->SetTextAreaToParent(100, -1, 0, 0);

  // 6. The blackout and the window.
  clickable = true;
  SetActive(blackoutMask.Get(), true);
  SetActive(popup, true);
  // Set a second time after the popup calls and the activation, so this position stands whatever
  // they did to the panel.
  if (window) window->anchoredPosition = c.toolTipWindowPosition;

  // 7. The hole and the pointer below it.
  Image* cut = cutoutMask.Get();
  RectTransform* cutRect = cutoutTransform.Get();
  // Tests the stored rectangle, not the entry's own: an entry of size (0, 0) reuses the earlier
  // hole with its own shape and pointer flag.
  if (!SizeZero(currentCutoutRectInfo)) {
    SetActive(cut, true);
    if (cutRect) {
      cutRect->anchorMin = cutRect->anchorMax = {0.5f, 0.5f};
      cutRect->anchoredPosition = currentCutoutRectInfo.position();
      cutRect->sizeDelta = currentCutoutRectInfo.size();
    }
    Image* arrow = pointer.Get();
    if (c.showPointer && arrow) {
      SetActive(arrow, true);
      RectTransform* prt = RectTransform::Of(arrow);
      prt->anchorMin = prt->anchorMax = {0.5f, 0.5f};
      // Half the hole's height plus half the pointer's puts the pointer just under the hole. For
      // the rectangle (0, 600, 240, 240) and a pointer 110 high, y = 600 - (120 + 55) = 425.
      prt->anchoredPosition = currentCutoutRectInfo.position() -
                              Vector2{0, currentCutoutRectInfo.height / 2 + prt->Size().y / 2};
      prt->SetLocalEulerAngles({0, 0, -90});
      UIAnimator::Bounce(prt, {0, 1}, 1, 10, 25);
    } else if (ActiveSelf(arrow)) {
      SetActive(arrow, false);
    }
    if (cut) {
      switch (c.cutoutShape) {
        case maskShape::SQUARE:
          cut->SetSprite(squareMask);
          cut->type = Image::Type::Sliced;
          break;
        case maskShape::CIRCLE:
          cut->SetSprite(circleMask);
          cut->type = Image::Type::Simple;
          break;
        case maskShape::NONE:
          cut->SetSprite(squareMask);
          cut->type = Image::Type::Sliced;
          // With the cut-out hidden the shade covers the whole screen, while the pointer placed
          // above still marks the rectangle.
          SetActive(cut, false);
          break;
      }
    }
  } else {
    SetActive(cut, false);
  }

  // 8.
  isPointerActive = c.showPointer;
}

// Closing comes first, because ShowTooltip switches window and camera on again; the other order
// would hide the next explanation. A queue of three becomes a new list of two, then of one, and
// the tap on that last entry just closes the window. The new list is complete before ShowTooltip
// replaces the old one, so the iterators stay valid.
void ToolTipSystem::ButtonDismissTutorial() {
  if (clickable) DismissTutorial();
  if (toolTipQueue && toolTipQueue->size() > 1)
    ShowTooltip(std::make_shared<std::vector<ToolTipConfig>>(toolTipQueue->begin() + 1, toolTipQueue->end()));
}

// Switching the camera object off also hides the blackout and the cut-out, which hang under it;
// their own flags keep their values. The queue is not touched.
void ToolTipSystem::DismissTutorial() {
  if (ActiveSelf(tutorialWindow.Get())) SetActive(tutorialWindow.Get(), false);
  SetActive(tooltipCamera.Get(), false);
  SetActive(pointer.Get(), false);
  toolTipActive = false;
}

// Works without the queue: the window keeps its text and size, and toolTipQueue keeps its entries.
// A number out of range is logged and changes nothing.
void ToolTipSystem::SetupToolTip(int tutorialID) {
  if (tutorialID < 0 || tutorialID >= kPresetCount) {
    OVDebug::LogWarning("There is no tour step " + std::to_string(tutorialID) + ".");
    return;
  }
  const ToolTipStruct& p = toolTipLayout[static_cast<size_t>(tutorialID)];
  // 1.
  clickable = true;
  if (!ActiveSelf(blackoutMask.Get())) SetActive(blackoutMask.Get(), true);
  if (!ActiveSelf(tutorialWindow.Get())) SetActive(tutorialWindow.Get(), true);
  // 2.
  if (RectTransform* window = windowTransform.Get()) window->anchoredPosition = p.windowPosition;
  // 3.
  Image* cut = cutoutMask.Get();
  if (!p.useCutout) {
    SetActive(cut, false);
    return;
  }
  // 4.
  SetActive(cut, true);
  if (RectTransform* cutRect = cutoutTransform.Get()) {
    cutRect->anchorMin = p.cutoutAnchorMin;
    cutRect->anchorMax = p.cutoutAnchorMax;
    cutRect->anchoredPosition = p.cutoutPosition;
    cutRect->sizeDelta = p.cutoutSize;
  }
  Image* arrow = pointer.Get();
  if (p.showPointer && arrow) {
    SetActive(arrow, true);
    RectTransform* prt = RectTransform::Of(arrow);
    // The pointer shares the hole's anchors, so both positions count from the same point. In
    // preset 1 the hole is 190 left of the right edge and the pointer 410, which is 220 further
    // in.
    prt->anchorMin = p.cutoutAnchorMin;
    prt->anchorMax = p.cutoutAnchorMax;
    prt->anchoredPosition = p.pointerPosition;
    prt->SetLocalEulerAngles(p.pointerRotation);
  } else if (ActiveSelf(arrow)) {
    SetActive(arrow, false);
  }
  // 5.
  if (cut) {
    const bool square = p.cutoutShape == ToolTipStruct::maskShape::SQUARE;
    cut->SetSprite(square ? squareMask : circleMask);
    cut->type = square ? Image::Type::Sliced : Image::Type::Simple;
  }
}

void ToolTipSystem::TriggerTutorial(int /*tutorialID*/, bool globalTutorial) {
  if (platform::ui::CanvasScaler* scaler = ttScaler.Get()) scaler->referenceResolution = defaultScaleRes;
  isGlobalTutorial = globalTutorial;
  DismissTutorial();
}

void ToolTipSystem::CustomDelete() {
  if (instance && instance != this) platform::engine::Destroy(gameObject());
}

// ---- the layer's template ----------------------------------------------------------------

namespace {

// A sprite already registered under the name is used as it is, and the size and border given here
// then have no effect. A border of 24 on 128 leaves a middle of 80 to stretch.
platform::ui::SpritePtr LayerSprite(const std::string& name, float size, float border) {
  if (platform::ui::SpritePtr s = platform::ui::Sprites::Find(name)) return s;
  platform::ui::Sprite s;
  s.name = name;
  s.size = {size, size};
  s.borderLeft = s.borderBottom = s.borderRight = s.borderTop = border;
  return platform::ui::Sprites::Register(s);
}

}  // namespace

void RegisterToolTipLayerTemplate() {
  if (platform::ui::Templates::Exists(ToolTipSystem::TemplatePath)) return;
  platform::ui::Templates::Register(ToolTipSystem::TemplatePath, [](GameObject* parent) {
    GameObject* root = platform::ui::CreateUIObject("ToolTipLayer", parent);
    auto* system = root->AddComponent<ToolTipSystem>();
    system->circleMask = LayerSprite("tourCutoutCircle", 128, 0);
    system->squareMask = LayerSprite("tourCutoutSquare", 128, 24);

    // The camera object carries the layer's canvas: nothing of the layer shows while it is off.
    platform::ui::Canvas* canvas = platform::ui::CreateCanvas("TooltipCamera", RegionLoader::portraitRefSize, 0, 90);
    GameObject* layer = canvas->gameObject();
    // The canvas hangs one level below the root, so the system's own object can stay active while
    // this one is switched off.
    layer->SetParent(root);
    system->tooltipCamera = layer->AddComponent<platform::ui::Camera>();
    system->overlay = canvas;
    system->ttScaler = layer->GetComponent<platform::ui::CanvasScaler>();
    if (platform::ui::CanvasScaler* scaler = system->ttScaler.Get()) system->defaultScaleRes = scaler->referenceResolution;

    Image* blackout = platform::ui::CreatePanel("Blackout", layer, UiColor::clear());
    auto* shade = blackout->gameObject()->AddComponent<TourBlackout>();
    const char* pieceNames[4] = {"Shade Top", "Shade Bottom", "Shade Left", "Shade Right"};
    // The names follow the index order that LateUpdate relies on. The pieces take no touches,
    // since the clear blackout does so for the whole screen.
    for (size_t i = 0; i < 4; ++i) {
      Image* piece = platform::ui::CreateImage(pieceNames[i], blackout->gameObject(), {0, 0});
      piece->color = UiColor(0, 0, 0, 0.72f);
      piece->raycastTarget = false;
      shade->pieces[i] = RectTransform::Of(piece);
    }
    system->blackoutMask = blackout;

    Image* cut = platform::ui::CreateImage("Cutout", layer, {240, 240});
    cut->SetSprite(system->circleMask);
    cut->color = UiColor(1, 1, 1, 0.12f);
    cut->raycastTarget = false;
    system->cutoutMask = cut;
    shade->cutout = RectTransform::Of(cut);

    Image* arrow = platform::ui::CreateImage("Pointer", layer, {110, 110});
    arrow->SetSprite(LayerSprite("tourPointer", 110, 0));
    arrow->raycastTarget = false;
    system->pointer = arrow;

    // The window: the shared popup's look without its backdrop and buttons; a tap on its panel
    // goes on.
    GenericPopupController* window = BuildGenericPopup(layer);
    window->gameObject()->SetName("TutorialWindow");
    if (auto* backdrop = window->GetComponent<Image>()) {
      backdrop->color = UiColor::clear();
      backdrop->raycastTarget = false;
    }
    if (RectTransform* panel = window->panelRect.Get()) {
      GameObject* p = panel->gameObject();
      if (GameObject* exit = p->FindChild("ExitButton")) exit->SetActive(false);
      // With the texts taking no touches, a tap on the words lands on the panel itself, which
      // carries the button.
      if (platform::ui::TextLabel* body = window->Body()) body->raycastTarget = false;
      if (platform::ui::TextLabel* header = window->Header()) header->raycastTarget = false;
      auto* tap = p->AddComponent<platform::ui::Button>();
      tap->transition = platform::ui::Selectable::Transition::None;
      // The handler asks this reference at each tap, so a tap after the window is gone does
      // nothing.
      platform::engine::ObjectRef<GenericPopupController> ref(window);
      tap->onClick.AddListener([ref] {
        if (GenericPopupController* w = ref.Get()) w->Exit();
      });
      Image* tick = platform::ui::CreateImage("TickIcon", p, {80, 80});
      RectTransform* trt = RectTransform::Of(tick);
      trt->anchorMin = trt->anchorMax = {1, 0};
      trt->anchoredPosition = {-60, 60};
      tick->SetSprite(LayerSprite("tourTick", 80, 0));
      tick->raycastTarget = false;
      system->tickIcon = tick;
    }
    system->tutorialWindow = window;
    system->HideAll();
    return root;
  });
}

}  // namespace app
