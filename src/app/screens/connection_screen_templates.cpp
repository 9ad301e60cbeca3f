// The connection screen's button set and alert as object templates, with placeholder art:
// sprites are registered by name and size only, so the renderer draws its named placeholders
// until pictures of those names are put under resources/sprites/.

#include "app/screens/ov_connect_ui.h"
#include "app/screens/ov_menu_buttons.h"
#include "app/shell/generic_popup_controller.h"
#include "platform/ui/canvas.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::Color;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::Vector2;

const Color kInk = Color::FromBytes(0x04, 0x27, 0x51);

// The one border value is used for all four edges; left at 0, the sprite has no border at all.
void RegisterSprite(const std::string& name, Vector2 size, float border = 0) {
  if (platform::ui::Sprites::Exists(name)) return;  // pictures of the shell or the build win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  s.borderLeft = s.borderRight = s.borderTop = s.borderBottom = border;
  platform::ui::Sprites::Register(s);
}

void RegisterArt() {
  // These names are spelled again where BuildButtons and CreateConnectionScreen choose sprites, so
  // a rename has to be made in both places.
  for (const char* name : {"OV_ConnectButton", "OV_Battery_Low", "OV_Battery_Good", "OV_Battery_High",
                           "OV_PlayButton", "OV_ScanRing", "OV_ConnectButton_Adults", "OV_Battery_Adults"})
    RegisterSprite(name, {220, 220});
  RegisterSprite("OV_Pointer", {80, 80});
  // Borders of 50 on a 128 square leave a middle of 28 (128 - 50 - 50) that can stretch while the
  // round corners keep their shape.
  RegisterSprite("roundedSquare_50r", {128, 128}, 50);
}

// Collapses both anchors to one point, so the element keeps its own size and its pivot sits at
// `position` from that point of the parent.
void Pin(RectTransform* r, Vector2 anchor, Vector2 pivot, Vector2 position) {
  r->anchorMin = r->anchorMax = anchor;
  r->pivot = pivot;
  r->anchoredPosition = position;
}

// A button that is only a picture: the sprite goes on its target graphic and the "Text" child is
// switched off. Either step is skipped when the graphic is no Image or the child is not there.
platform::ui::Button* MakeButton(const char* name, GameObject* parent, const std::string& sprite, Vector2 size) {
  platform::ui::Button* button = platform::ui::CreateButton(name, parent, "", size);
  if (auto* image = dynamic_cast<platform::ui::Image*>(button->TargetGraphic())) image->SetSprite(std::string_view(sprite));
  if (GameObject* text = button->gameObject()->FindChild("Text")) text->SetActive(false);
  return button;
}

// Play, connect and disconnect are pinned to the same spot, so what the user sees depends on which
// of the three objects is active. Disconnect is the one that starts hidden.
GameObject* BuildButtons(GameObject* parent) {
  GameObject* root = platform::ui::CreateUIObject("OndaviMenuButtons", parent);
  RectTransform::Of(root)->Stretch();
  auto* set = root->AddComponent<OVUI_MenuButtons>();
  set->lowB = "OV_Battery_Low";
  set->goodB = "OV_Battery_Good";
  set->highB = "OV_Battery_High";
  // The click handlers keep this reference instead of a raw pointer and test it on each click, so
  // a click after the component has gone does nothing.
  ObjectRef<OVUI_MenuButtons> ref(set);

  platform::ui::Button* play = MakeButton("PlayButton", root, "OV_PlayButton", {220, 220});
  // The anchor is the parent's top centre and the pivot the button's centre: at -260 a 220 high
  // button covers 150 to 370 units below the top edge.
  Pin(RectTransform::Of(play->gameObject()), {0.5f, 1}, {0.5f, 0.5f}, {0, -260});
  play->onClick.AddListener([ref] {
    if (OVUI_MenuButtons* s = ref.Get()) s->PlayButtonAction();
  });
  set->playButton = play;

  platform::ui::Button* connect = MakeButton("ConnectButton", root, "OV_ConnectButton", {220, 220});
  Pin(RectTransform::Of(connect->gameObject()), {0.5f, 1}, {0.5f, 0.5f}, {0, -260});
  platform::ui::Image* ring = platform::ui::CreateImage("ScanningAnimation", connect->gameObject(), {260, 260}, "OV_ScanRing");
  // The ring is 260 wide on a 220 button, so it sticks out by 20 on each side; as a raycast target
  // it would take hits there.
  ring->raycastTarget = false;
  ring->gameObject()->SetActive(false);
  set->connectButton = connect;

  platform::ui::Button* disconnect = MakeButton("DisconnectButton", root, "OV_Battery_High", {220, 220});
  Pin(RectTransform::Of(disconnect->gameObject()), {0.5f, 1}, {0.5f, 0.5f}, {0, -260});
  platform::ui::Image* meter = platform::ui::CreateImage("BatteryLevel", disconnect->gameObject(), {90, 40});
  meter->type = platform::ui::Image::Type::Filled;
  meter->fillMethod = platform::ui::Image::FillMethod::Horizontal;
  meter->raycastTarget = false;
  meter->gameObject()->SetActive(false);  // the grown-up app's battery meter
  platform::ui::TextLabel* name = platform::ui::CreateText("OndaviName", disconnect->gameObject(), "", {300, 50}, 32);
  // Hangs from the button's bottom edge: the label's top centre lies 10 units below it.
  Pin(RectTransform::Of(name), {0.5f, 0}, {0.5f, 1}, {0, -10});
  name->alignment = TextAlignment::Center;
  name->color = kInk;
  // Markup characters in a device name are shown as they are, not read as formatting.
  name->richText = false;
  name->raycastTarget = false;
  set->ondaviNameLabel = name;
  set->disconnectButton = disconnect;
  disconnect->gameObject()->SetActive(false);

  // Both buttons share one handler, which passes the pressed button's own object so that the
  // toggle can tell them apart.
  for (platform::ui::Button* b : {connect, disconnect}) {
    ObjectRef<GameObject> self(b->gameObject());
    b->onClick.AddListener([ref, self] {
      if (OVUI_MenuButtons* s = ref.Get()) s->ButtonAction_ToggleConnection(self.Get());
    });
  }
  return root;
}

// The shared popup's look with the arrow that points at the connect button (family app).
GameObject* BuildAlert(GameObject* parent) {
  GenericPopupController* popup = BuildGenericPopup(parent);
  GameObject* root = popup->gameObject();
  root->SetName("ConnectionAlertPopup");
  platform::ui::Image* pointer = platform::ui::CreateImage("Pointer", root, {80, 80}, "OV_Pointer");
  pointer->raycastTarget = false;
  pointer->gameObject()->SetActive(false);
  return root;
}

}  // namespace

OVConnectUI* CreateConnectionScreen(const ConnectionScreenScene& scene) {
  const bool portrait = GamesShell().isPortrait();
  // The reference size turns with the shell's orientation, and a match of 0 scales the canvas by
  // its width in both cases.
  platform::ui::Canvas* canvas = platform::ui::CreateCanvas(
      "ConnectionScreen", portrait ? Vector2{1080, 1920} : Vector2{1920, 1080}, 0, scene.sortingOrder);
  GameObject* root = canvas->gameObject();
  auto* ui = root->AddComponent<OVConnectUI>();
  ui->uiCanvas = root;
  ui->menuRoot = root;
  ui->menuLogic = scene.menuLogic;
  ui->launchFunction = scene.launchFunction;
  ui->refreshMenuFunction = scene.refreshMenuFunction;
  ui->connectSpriteOverride = "OV_ConnectButton_Adults";
  ui->batterySpriteOverride = {"OV_Battery_Adults"};
  return ui;
}

void RegisterConnectionScreenTemplates() {
  // The art goes in first, so that the sprite names exist by the time a builder asks for them.
  RegisterArt();
  platform::ui::Templates::Register(OVConnectUI::ButtonsTemplatePath, BuildButtons);
  platform::ui::Templates::Register(OVConnectUI::AlertTemplatePath, BuildAlert);
  RegisterUpdatePopupTemplates();
  RegisterSeasonalTemplates();
}

}  // namespace app
