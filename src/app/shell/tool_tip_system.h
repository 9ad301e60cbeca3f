#pragma once
// ToolTipSystem: the guided tour's layer of ONDAVIAPP. It darkens the screen (the blackout),
// leaves a hole over the control being explained (the cut-out, round or square), shows a text
// window built on the shared popup and a bouncing pointer just below the hole, and steps
// through a queue of such explanations, one per tap on the window:
//
//   auto tour = std::make_shared<app::ToolTipSystem::ToolTipSet::element_type>();
//   tour->push_back({"Connect your brush here.", {0, -300}, {700, 300}, true,
//                    {0, 600, 240, 240}, ToolTipSystem::maskShape::CIRCLE, screen, "TourDone"});
//   tour->push_back(...);
//   GlobalUIController::tooltipUI->ShowTooltip(tour);   // tap, tap, ... the layer hides
//
// It also holds 18 preset layouts (SetupToolTip) that place the cut-out, window and pointer
// for numbered steps. The global UI layer creates the layer at start-up from its template;
// when the layer starts it hides all its parts. Nothing in the shell starts a tour: that is
// for the screen that owns one. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/transform.h"
#include "platform/ui/world2d.h"

namespace app {

class GenericPopupController;

class ToolTipSystem : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using Vector2 = platform::ui::Vector2;
  using Vector3 = platform::ui::Vector3;
  using Rect = platform::ui::Rect;
  using GameObject = platform::engine::GameObject;

  static inline const std::string TemplatePath = "UI_Resources/ToolTipLayer";
  static inline const std::string DismissMessage = "ButtonDismissTutorial";

  // The queue's cut-out shape.
  enum class maskShape { SQUARE = 0, CIRCLE = 1, NONE = 2 };

  // One queued explanation.
  struct ToolTipConfig {
    std::string toolTipText;
    Vector2 toolTipWindowPosition;  // the window's anchored position
    Vector2 toolTipWindowSize;      // (0, 0): 500 x 500
    bool showPointer = false;
    Rect cutoutFocusRect;  // (x, y, width, height) from the screen centre; size (0, 0) keeps the last hole
    Ref<GameObject> returnObject;  // kept with the queue, not called
    std::string returnFunction;
    maskShape cutoutShape = maskShape::SQUARE;

    ToolTipConfig() = default;
    ToolTipConfig(std::string ttText, Vector2 ttWindowPosition, Vector2 ttWindowSize, bool showP,
                  Rect ctFocusRect, maskShape stencilShape, GameObject* rtObj, std::string rtFunct)
        : toolTipText(std::move(ttText)),
          toolTipWindowPosition(ttWindowPosition),
          toolTipWindowSize(ttWindowSize),
          showPointer(showP),
          cutoutFocusRect(ctFocusRect),
          returnObject(rtObj),
          returnFunction(std::move(rtFunct)),
          cutoutShape(stencilShape) {}
  };
  // A tour: one list object; showing the list that is the queue already does nothing.
  using ToolTipSet = std::shared_ptr<std::vector<ToolTipConfig>>;

  // One preset layout.
  struct ToolTipStruct {
    enum class maskShape { SQUARE = 0, CIRCLE = 1 };
    bool useCutout = true, showPointer = true, useBlackout = true;  // useBlackout is not read
    platform::ui::SpritePtr cutoutStencil;                         // never set
    Vector2 cutoutAnchorMax, cutoutAnchorMin, cutoutPosition, cutoutSize;
    maskShape cutoutShape = maskShape::CIRCLE;
    Vector2 windowPosition;
    Vector2 pointerPosition;
    Vector3 pointerRotation;  // Euler angles, degrees

    static inline const Vector2 windowLeft{-480, 0};
    static inline const Vector2 windowRight{480, 0};

    ToolTipStruct() = default;
    ToolTipStruct(bool blackoutOn, bool cutoutOn, maskShape stencilShape, Vector2 cAnchorMin, Vector2 cAnchorMax,
                  Vector2 cPos, Vector2 cSize, Vector2 winPos, bool pointerOn, Vector2 pPos, Vector3 pRotation)
        : useCutout(cutoutOn),
          showPointer(pointerOn),
          useBlackout(blackoutOn),
          cutoutAnchorMax(cAnchorMax),
          cutoutAnchorMin(cAnchorMin),
          cutoutPosition(cPos),
          cutoutSize(cSize),
          cutoutShape(stencilShape),
          windowPosition(winPos),
          pointerPosition(pPos),
          pointerRotation(pRotation) {}
  };
  static constexpr int kPresetCount = 18;

  // ---- scene fields ----
  int toolTipCount = 16;  // not read
  platform::ui::SpritePtr circleMask, squareMask;
  Ref<platform::ui::CanvasScaler> ttScaler;
  Vector2 defaultScaleRes{1080, 1920};
  Vector2 adjustedScaleRes;  // not used
  Ref<platform::ui::Image> blackoutMask, cutoutMask, pointer, tickIcon;
  Ref<GenericPopupController> tutorialWindow;
  Ref<platform::ui::Canvas> overlay;  // not used
  Ref<platform::ui::Camera> tooltipCamera;  // the layer shows only while its camera is on

  // ---- state ----
  static inline ToolTipSystem* instance = nullptr;  // never set
  Rect currentCutoutRectInfo, currentWindowRectInfo;
  bool isPointerActive = false;
  Ref<GameObject> callbackObj;
  std::string callbackFunction;
  bool toolTipActive = false, clickable = false, isGlobalTutorial = false;
  ToolTipSet toolTipQueue = std::make_shared<std::vector<ToolTipConfig>>();
  std::array<ToolTipStruct, kPresetCount> toolTipLayout = DefaultLayouts();
  ToolTipStruct parentsAppsStatsLayout = ParentsAppsStatsLayout();
  Ref<platform::ui::RectTransform> windowTransform;  // the window's child "Panel"
  Ref<platform::ui::RectTransform> cutoutTransform;
  int currentToolTip = 0;             // not used
  std::vector<int> currentSequence;  // not used

  static std::array<ToolTipStruct, kPresetCount> DefaultLayouts();
  static ToolTipStruct ParentsAppsStatsLayout();

  // Shows the set's first explanation and keeps the set as the queue. An empty set, or the
  // set that is the queue already, shows nothing.
  void ShowTooltip(const ToolTipSet& toolTipSet);
  // The window's tap: closes this explanation and shows the next one of the queue.
  void ButtonDismissTutorial();
  // Shows preset toolTipLayout[tutorialID]; a number outside 0..17 shows nothing.
  void SetupToolTip(int tutorialID);
  // The canvas back at its reference resolution, the kind of tour kept, the window closed.
  void TriggerTutorial(int tutorialID, bool globalTutorial);
  // The window, the layer's camera and the pointer off; blackout and cut-out keep their state.
  void DismissTutorial();
  void ForceDismiss() { DismissTutorial(); }
  // Blackout, cut-out, window, camera and pointer off.
  void HideAll();
  void CustomStart();
  void CustomAwake() {}
  // Destroys this layer when another one is registered (never the case).
  void CustomDelete();

 protected:
  void Awake() override;
  void Start() override { CustomStart(); }
};

// Registers the template of the tour's layer unless one is registered: "ToolTipLayer" with the
// ToolTipSystem, its camera object "TooltipCamera" carrying the canvas (sorting order 90) and
// its scaler, and under it the blackout, the cut-out, the pointer and the window "TutorialWindow"
// (the shared popup's look, its "Panel" tapped to go on, with a tick icon). Built hidden.
void RegisterToolTipLayerTemplate();

}  // namespace app
