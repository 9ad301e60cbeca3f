// The global UI layer's scene object as the boot scene carries it: the layer canvas with its
// loading layer and ring, the parental age gate, the popup and tour templates, the two font
// families with their materials, the sprite library and the edition icons. The art is
// placeholders of the named sizes.

#include <utility>

#include "app/shell/boot_scenes.h"
#include "app/shell/debug_menu.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/region_loader.h"
#include "app/shell/seam_screens.h"
#include "app/shell/tool_tip_system.h"
#include "app/shell/ui_animator.h"
#include "platform/ui/canvas.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

using platform::engine::GameObject;
using UiColor = platform::ui::Color;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::Sprite;
using platform::ui::SpritePtr;
using platform::ui::TextLabel;
using platform::ui::Vector2;

namespace {

// A sprite of the library: its name tells its shape, border width and corner radius.
SpritePtr LibrarySprite(const std::string& name, float size, float border) {
  // An already registered sprite of this name is returned as it is, and then the size and border
  // passed in are ignored, so two callers sharing a name also share the first caller's shape.
  if (SpritePtr s = platform::ui::Sprites::Find(name)) return s;
  Sprite s;
  s.name = name;
  s.size = {size, size};
  // One value serves all four borders, which sliced drawing leaves unstretched: roundedSquare_32r
  // is 128 units wide with 32 at each side, so its middle 64 stretch.
  s.borderLeft = s.borderBottom = s.borderRight = s.borderTop = border;
  return platform::ui::Sprites::Register(s);
}

// The layer's texts are set in the rounded family; GROWNUPAPP moves them to its own.
void UseRoundedFont(GameObject* root) {
  // RoundedTemplate passes on whatever Build returned, so a null object has to be tolerated here.
  if (!root) return;
  // The true argument takes in inactive children too. The age gate and the loading layer are
  // already switched off when BuildGlobalUILayer calls this, and their labels would otherwise be
  // missed.
  for (TextLabel* text : root->GetComponentsInChildren<TextLabel>(true))
    text->SetFont(GlobalUILayerNames::RoundedFont);
}

// A registered template whose copies carry the rounded family.
platform::ui::Template RoundedTemplate(const std::string& path) {
  // The source template is looked up once, here, and captured by value, so its path must be
  // registered before this call. The wrapper keeps the same path but is only returned, not
  // registered here; the rounded font reaches just those copies built through the returned object.
  platform::ui::Template registered = platform::ui::Templates::Load(path);
  return platform::ui::Template(path, [registered](GameObject* parent) {
    GameObject* g = registered.Build(parent);
    UseRoundedFont(g);
    return g;
  });
}

void RegisterIconPopupTemplate() {
  // The check makes a second build of the layer harmless: the first registration stays in force.
  if (platform::ui::Templates::Exists(GlobalUILayerNames::IconPopupTemplatePath)) return;
  platform::ui::Templates::Register(GlobalUILayerNames::IconPopupTemplatePath, [](GameObject* parent) {
    GenericPopupController* popup = BuildGenericPopup(parent);
    popup->gameObject()->SetName("IconPopup");
    // The icon is the one addition to the shared popup. Without a panel rectangle the popup is
    // still returned, just with no icon child.
    if (RectTransform* panel = popup->panelRect.Get()) {
      Image* icon = platform::ui::CreateImage("Icon", panel->gameObject(), {220, 220});
      RectTransform::Of(icon)->anchoredPosition = {0, 120};
    }
    return popup->gameObject();
  });
}

void RegisterModeSelectTemplate() {
  if (platform::ui::Templates::Exists(GlobalUIController::ModeSelectPanelPath)) return;
  // The body runs for each copy, not at registration, so the screens seam is asked for its mode
  // selector only when a panel is built.
  platform::ui::Templates::Register(GlobalUIController::ModeSelectPanelPath, [](GameObject* parent) {
    Image* panel = platform::ui::CreatePanel("Orbit_ModeSelectPanel", parent, UiColor(0, 0, 0, 0.6f));
    GameObject* modes = platform::ui::CreateUIObject("ModeSelect", panel->gameObject());
    // Attach has to stay the last thing done to the "ModeSelect" child.
    // GlobalUIController::ShowPulsar_FirstRun finds that child by name and takes its last
    // component as the selector, so a component added afterwards would be picked instead.
    Screens().modeSelect->Attach(*modes);
    return panel->gameObject();
  });
}

// The promotion popup: the shared popup's look under its own name.
void RegisterOrbitProPopupTemplate() {
  if (platform::ui::Templates::Exists(GlobalUIController::OrbitProPopupPath)) return;
  // ShowOrbitProPromo instantiates this by path and then searches the copy for its
  // GenericPopupController, so the copy must contain one.
  platform::ui::Templates::Register(GlobalUIController::OrbitProPopupPath, [](GameObject* parent) {
    GenericPopupController* popup = BuildGenericPopup(parent);
    popup->gameObject()->SetName("OrbitProPopup");
    return popup->gameObject();
  });
}

TextLabel* GateText(const char* name, GameObject* parent, float y, Vector2 size, float fontSize) {
  TextLabel* t = platform::ui::CreateText(name, parent, "", size, fontSize);
  t->alignment = platform::ui::TextAlignment::Center;
  // In 8-bit terms this dark blue is about 4, 39, 81; the close button's label repeats the same
  // value.
  t->color = UiColor(0.016f, 0.153f, 0.318f, 1);
  RectTransform::Of(t)->anchoredPosition = {0, y};
  return t;
}

// Builds the gate hidden and hands its parts to the layer's fields. The window's sprite comes from
// layer.border_10w_40r, so the sprite library must be filled before this runs. The rows step down
// by their y offsets: the header at 270 is 90 high and ends at 225, the description at 150 is 110
// high and starts at 205, which leaves a gap of 20.
void BuildAgeGate(GlobalUIController& layer, GameObject* parent) {
  Image* backdrop = platform::ui::CreatePanel("AgeGatePanel", parent, UiColor(0, 0, 0, 0.6f));
  Image* window = platform::ui::CreateImage("AgeGate", backdrop->gameObject(), {860, 760});
  window->SetSprite(layer.border_10w_40r);
  // Sliced drawing keeps the 40-unit corners of the 128-unit sprite at their size while it is
  // stretched to 860 by 760; a plain stretch would distort them.
  window->type = Image::Type::Sliced;
  GameObject* w = window->gameObject();
  layer.ageGateHeaderTMP = GateText("Header", w, 270, {760, 90}, 52);
  layer.ageGateHeaderTMP->fontStyle = platform::ui::FontStyle::Bold;
  layer.ageGateText1TMP = GateText("Description", w, 150, {760, 110}, 34);
  layer.ageGateText2TMP = GateText("Subtext", w, 50, {760, 80}, 28);
  platform::ui::InputField* field = platform::ui::CreateInputField("YearField", w, "", {420, 110});
  RectTransform::Of(field)->anchoredPosition = {0, -80};
  // The placeholder label is found by its child name; if there is none, the layer's field is left
  // unset.
  if (GameObject* placeholder = field->gameObject()->FindChild("Placeholder"))
    layer.ageGatePlaceholderTMP = placeholder->GetComponent<TextLabel>();
  if (TextLabel* text = field->TextComponent()) {
    text->fontSize = 56;
    text->alignment = platform::ui::TextAlignment::Center;
  }
  layer.yearCheckFieldTMP = field;
  // The listeners hold this reference instead of a plain pointer, and each asks it for the layer
  // when it fires, so an event that arrives after the layer is gone does nothing.
  platform::engine::ObjectRef<GlobalUIController> ref(&layer);
  // The new text is not passed on; the handler gets only the signal that the field changed.
  field->onValueChanged.AddListener([ref](const std::string&) {
    if (auto* l = ref.Get()) l->UpdateYearField();
  });
  platform::ui::Button* confirm = platform::ui::CreateButton("ConfirmButton", w, "OK", {300, 110});
  if (auto* image = confirm->GetComponent<Image>()) image->color = UiColor(0, 0.737f, 0.894f, 1);
  if (auto* label = confirm->GetComponentInChildren<TextLabel>(true)) {
    label->fontSize = 36;
    label->alignment = platform::ui::TextAlignment::Center;
  }
  RectTransform::Of(confirm)->anchoredPosition = {0, -260};
  confirm->onClick.AddListener([ref] {
    if (auto* l = ref.Get()) l->CheckAge();
  });
  platform::ui::Button* close = platform::ui::CreateButton("CloseButton", w, "X", {80, 80});
  RectTransform* crt = RectTransform::Of(close);
  // Both anchors sit on the window's top right corner, so the negative offset moves the button
  // inwards and it would follow that corner if the window were resized.
  crt->anchorMin = crt->anchorMax = {1, 1};
  crt->anchoredPosition = {-50, -50};
  if (auto* label = close->GetComponentInChildren<TextLabel>(true)) {
    label->fontSize = 40;
    label->alignment = platform::ui::TextAlignment::Center;
    label->color = UiColor(0.016f, 0.153f, 0.318f, 1);
  }
  close->onClick.AddListener([ref] {
    if (auto* l = ref.Get()) l->AgeGateForceClose();
  });
  // The layer keeps the backdrop, not the window, so switching ageGate on or off takes the dimming
  // along with the form.
  layer.ageGate = backdrop->gameObject();
  backdrop->gameObject()->SetActive(false);
}

}  // namespace

// Builds the whole layer under boot and returns its controller, which belongs to the canvas
// object. The order matters: the controller comes first because the later steps fill its fields,
// sprites come before the age gate that uses one, registrations come before the loads, and the
// font pass comes last.
GlobalUIController* BuildGlobalUILayer(GameObject* boot, Vector2 referenceResolution) {
  platform::ui::Canvas* canvas =
      platform::ui::CreateCanvas("GlobalUIController", referenceResolution, 0, 100);
  canvas->gameObject()->SetParent(boot);
  GameObject* root = canvas->gameObject();
  auto* layer = root->AddComponent<GlobalUIController>();

  // Fonts and their materials.
  layer->gothamRoundedFontAsset = GlobalUILayerNames::RoundedFont;
  layer->monserratFontAsset = GlobalUILayerNames::MontserratFont;
  platform::ui::Fonts::Register(layer->gothamRoundedFontAsset);
  platform::ui::Fonts::Register(layer->monserratFontAsset);
  // These refer to the layer's own strings, so both families must be assigned before the material
  // names are derived. Each material is the family name plus a suffix, such as " Bold".
  const std::string& r = layer->gothamRoundedFontAsset;
  const std::string& m = layer->monserratFontAsset;
  layer->gothamRoundedMaterial_Bold = r + " Bold";
  layer->gothamRoundedMaterial_Light = r + " Light";
  layer->gothamRoundedMaterial_BlackOutline = r + " Black Outline";
  layer->gothamRoundedMaterial_BlueOutline = r + " Blue Outline";
  layer->gothamRoundedMaterial_ReverseOutline = r + " Reverse Outline";
  layer->monserratMaterial_Bold = m + " Bold";
  layer->monserratMaterial_Light = m + " Light";
  layer->monserratMaterial_Outline = m + " Outline";
  layer->normalFont = layer->mediumFont = layer->boldFont = layer->bookFont = layer->russianFont =
      layer->japaneseFont = platform::ui::Fonts::kDefault;

  // The sprite library.
  std::pair<SpritePtr*, std::pair<const char*, float>> library[] = {
      {&layer->roundedSquare_32r, {"roundedSquare_32r", 32}},
      {&layer->roundedSquare_45r, {"roundedSquare_45r", 45}},
      {&layer->roundedSquare_50r, {"roundedSquare_50r", 50}},
      {&layer->roundedSquare_64r, {"roundedSquare_64r", 64}},
      {&layer->circle, {"circle", 0}},
      {&layer->roundedSquareDropShadow_64r, {"roundedSquareDropShadow_64r", 64}},
      {&layer->circle_12r, {"circle_12r", 12}},
      {&layer->circle_16r, {"circle_16r", 16}},
      {&layer->circle_32r, {"circle_32r", 32}},
      {&layer->border_5w_26r, {"border_5w_26r", 26}},
      {&layer->border_5w_40r, {"border_5w_40r", 40}},
      {&layer->border_5w_45r, {"border_5w_45r", 45}},
      {&layer->border_7w_32r, {"border_7w_32r", 32}},
      {&layer->border_10w_40r, {"border_10w_40r", 40}},
      {&layer->border_15w_55r, {"border_15w_55r", 55}},
      {&layer->whiteBorder_4w_6r, {"whiteBorder_4w_6r", 6}},
      {&layer->whiteBorder_4w_32r, {"whiteBorder_4w_32r", 32}},
      {&layer->whiteBorder_4w_40r, {"whiteBorder_4w_40r", 40}},
      {&layer->whiteBorder_4w_46r, {"whiteBorder_4w_46r", 46}},
      {&layer->whiteBorder_5w_26r, {"whiteBorder_5w_26r", 26}},
      {&layer->whiteBorder_10w_90r, {"whiteBorder_10w_90r", 90}},
  };
  // Each entry ties the address of a layer field to a sprite name and border, so a new sprite
  // needs only a new row. All are 128 units square; "circle" has no border and so no fixed
  // corners.
  for (auto& [field, spec] : library) *field = LibrarySprite(spec.first, 128, spec.second);

  // Edition icons: available and unavailable.
  std::pair<std::vector<SpritePtr>*, const char*> icons[] = {
      {&layer->velloraIcon, "Vellora"},   {&layer->harborIcon, "Harbor"},
      {&layer->lanternIcon, "Lantern"},   {&layer->mosaicIcon, "Mosaic"},
      {&layer->carouselIcon, "Carousel"}, {&layer->ondaviAppIcon, "OndaviApp"}};
  for (auto& [field, name] : icons) {
    // Index 0 of each list is the available icon and index 1 the unavailable one: Harbor gets
    // "AppIcon_Harbor" and "AppIcon_Harbor_Unavailable".
    const std::string base = std::string("AppIcon_") + name;
    *field = {LibrarySprite(base, 256, 0), LibrarySprite(base + "_Unavailable", 256, 0)};
  }

  // Templates of the popups and the tour layer.
  RegisterGenericPopupTemplate();
  RegisterIconPopupTemplate();
  RegisterToolTipLayerTemplate();
  RegisterModeSelectTemplate();
  RegisterOrbitProPopupTemplate();
  RegisterDebugMenuTemplate();
  // The loads from here on need the registrations above. The generic and icon popups are wrapped
  // so that their copies get the rounded font, while the tour layer keeps the fonts of its own
  // template.
  layer->genericPopupTemplate = RoundedTemplate(GenericPopupTemplatePath);
  layer->iconPopupTemplate = RoundedTemplate(GlobalUILayerNames::IconPopupTemplatePath);
  layer->toolTipLayerTemplate = platform::ui::Templates::Load(ToolTipSystem::TemplatePath);

  // The age gate, then the loading layer above everything else of the layer.
  BuildAgeGate(*layer, root);
  // Later siblings draw over earlier ones, so creating this panel after the age gate is what puts
  // it on top.
  Image* loadingBG = platform::ui::CreatePanel("LoadingLayer", root, UiColor(0, 0, 0, 0.55f));
  Image* ring = platform::ui::CreateImage("LoadingRing", loadingBG->gameObject(), {160, 160});
  ring->type = Image::Type::Filled;
  ring->fillMethod = Image::FillMethod::Radial360;
  ring->fillClockwise = true;
  ring->SetFillAmount(0);
  // The ring takes no pointer hits, which leaves them to the panel behind it.
  ring->raycastTarget = false;
  layer->loading = ring->gameObject()->AddComponent<LoadingRingAnimation>();
  // The panel is switched off, not the ring, so showing the ring means activating its parent.
  loadingBG->gameObject()->SetActive(false);
  // This reaches only the labels that exist by now; a text added to the layer later must set its
  // own font.
  UseRoundedFont(root);
  return layer;
}

}  // namespace app
