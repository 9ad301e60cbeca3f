#pragma once
// Ready-made UI objects, each a GameObject with a RectTransform and the components of the
// control, put together the way screens and templates build them. Sizes are in canvas
// units; every object is centred in its parent (anchors and pivot 0.5) unless noted.

#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace platform::ui {

// An object with a RectTransform under `parent` (a root object for nullptr).
engine::GameObject* CreateUIObject(std::string name, engine::GameObject* parent = nullptr);
// A screen-space canvas with a CanvasScaler (reference resolution, match) and a
// GraphicRaycaster, at this sorting order.
Canvas* CreateCanvas(std::string name, Vector2 referenceResolution = {1080, 1920}, float match = 0,
                     int sortingOrder = 0);
// An image stretched over its parent.
Image* CreatePanel(std::string name, engine::GameObject* parent, Color color = Color::white());
Image* CreateImage(std::string name, engine::GameObject* parent, Vector2 size = {100, 100},
                   std::string sprite = {});
TextLabel* CreateText(std::string name, engine::GameObject* parent, std::string text = {},
                      Vector2 size = {160, 30}, float fontSize = 24);
// An image with a button and a child label "Text" stretched over it.
Button* CreateButton(std::string name, engine::GameObject* parent, std::string label = {},
                     Vector2 size = {160, 30});
// A background image with a toggle, a child check mark "Checkmark" and a label "Label".
Toggle* CreateToggle(std::string name, engine::GameObject* parent, std::string label = {},
                     Vector2 size = {160, 20});
// An image with an input field, children "Placeholder" and "Text" (stretched, margins 10).
InputField* CreateInputField(std::string name, engine::GameObject* parent, std::string placeholder = {},
                             Vector2 size = {160, 30});
// An image with a dropdown, a caption "Label" and an "Arrow".
Dropdown* CreateDropdown(std::string name, engine::GameObject* parent,
                         const std::vector<std::string>& options = {}, Vector2 size = {160, 30});
// A background with children "Fill Area/Fill" and "Handle Slide Area/Handle".
Slider* CreateSlider(std::string name, engine::GameObject* parent, Vector2 size = {160, 20});
// A scroll view: an image with a ScrollRect, child "Viewport" (stretched) and its child
// "Content" (top-anchored, full width, `contentHeight` high).
ScrollRect* CreateScrollView(std::string name, engine::GameObject* parent, Vector2 size = {400, 600},
                             float contentHeight = 1200);
// A paged list: an image with a HorizontalScrollSnap and child "Content" (stretched);
// `pages` pages "Page <i>" one page width apart.
HorizontalScrollSnap* CreateScrollSnap(std::string name, engine::GameObject* parent,
                                       Vector2 size = {1080, 600}, int pages = 3);

}  // namespace platform::ui
