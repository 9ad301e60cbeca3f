// The advert of the game menu and the resource "AdvertSprites", with placeholder art:
// pictures are registered by name and size only, so the renderer draws its named placeholders
// until pictures of those names are put under resources/sprites/.

#include "app/screens/advert_manager.h"
#include "app/screens/device_manual.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::RectTransform;
using platform::ui::Vector2;

// The picture takes the top 1100 of the 1300 and leaves a strip of 200 for the two answer buttons.
// They are 120 high with their centres 80 above the bottom edge, so they cover 20 to 140 of it. A
// new height has to be matched in the picture and the buttons.
constexpr Vector2 kAdvertSize{900, 1300};

void RegisterSprite(const std::string& name, Vector2 size) {
  if (platform::ui::Sprites::Exists(name)) return;  // real pictures win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  platform::ui::Sprites::Register(s);
}

// Draws (and takes taps) above the scene's connection screen (order 5) and below the global
// UI layer (order 100).
void RaiseAboveScene(GameObject* object) {
  auto* canvas = object->AddComponent<platform::ui::Canvas>();
  canvas->overrideSorting = true;
  canvas->sortingOrder = 20;
  object->AddComponent<platform::ui::GraphicRaycaster>();
}

// Both anchors meet in one point, so the rectangle keeps the size it was created with, and
// position runs from that point of the parent to the rectangle's centre. With anchor {0.75, 0} and
// position {0, 80} in the 900 wide advert panel, the centre of ButtonYes lies at x 675, 80 above
// the bottom.
void Place(RectTransform* r, Vector2 anchor, Vector2 position) {
  r->anchorMin = r->anchorMax = anchor;
  r->pivot = {0.5f, 0.5f};
  r->anchoredPosition = position;
}

// The pictures are looked up by name when the template is built, so they must be registered by
// then, under the names used in RegisterAdvertTemplates.
GameObject* BuildSprites(GameObject* parent) {
  GameObject* root = GameObject::Create("AdvertSprites", parent);
  auto* sprites = root->AddComponent<AdvertSprites>();
  sprites->VelloraLanternAD = platform::ui::Sprites::Get("Advert_VelloraLantern");
  sprites->VelloraHarborAD = platform::ui::Sprites::Get("Advert_VelloraHarbor");
  sprites->VelloraMosaicAD = platform::ui::Sprites::Get("Advert_VelloraMosaic");
  return root;
}

}  // namespace

AdvertManager* CreateAdvertManager(GameObject* parent) {
  // The tip panel first, beside the manager's object, so it outlives the manager's Shutdown.
  platform::ui::Image* tip = platform::ui::CreatePanel("OndaviTipPanel", parent, platform::ui::Color(0, 0, 0, 0.6f));
  RaiseAboveScene(tip->gameObject());
  platform::ui::Image* tipBox = platform::ui::CreateImage("TipBox", tip->gameObject(), {820, 420}, "Advert_TipBox");
  Place(tipBox->GetRectTransform(), {0.5f, 0.5f}, {0, 0});
  platform::ui::TextLabel* tipText =
      platform::ui::CreateText("TipText", tipBox->gameObject(), "", {740, 220}, 34);
  Place(RectTransform::Of(tipText), {0.5f, 0.5f}, {0, 40});
  tipText->SetText(GamesShell().GetCommonLocalization("_Advert_ManualTip"));
  platform::ui::Button* tipClose = platform::ui::CreateButton("TipClose", tipBox->gameObject(), "OK", {240, 90});
  Place(RectTransform::Of(tipClose), {0.5f, 0}, {0, 80});
  ObjectRef<GameObject> tipRef(tip->gameObject());
  tipClose->onClick.AddListener([tipRef] {
    if (GameObject* t = tipRef.Get()) t->SetActive(false);
  });
  // The tip's other button opens the brush manual on top of the menu.
  platform::ui::Button* tipManual = platform::ui::CreateButton(
      "TipOpenManual", tipBox->gameObject(), GamesShell().GetCommonLocalization("_OndaviManual_OpenButton"), {240, 90});
  // Measured from the middle of the box, this button covers x -385 to -145 and the close button
  // -120 to 120. That leaves 25 between them and 25 to the box's left edge at -410.
  Place(RectTransform::Of(tipManual), {0.5f, 0}, {-265, 80});
  ObjectRef<GameObject> parentRef(parent);
  tipManual->onClick.AddListener([tipRef, parentRef] {
    if (GameObject* t = tipRef.Get()) t->SetActive(false);
    GameObject* host = parentRef.Get();
    if (!host) return;
    // A manual already found under the parent is used again and a new one is made only when there
    // is none, so repeated taps do not pile up copies. It becomes the last sibling before it is
    // shown, because later siblings are drawn on top.
    ManualController* manual = host->GetComponentInChildren<ManualController>(true);
    if (!manual) manual = CreateManualController(host);
    manual->gameObject()->SetAsLastSibling();
    manual->ShowManual();
  });

  GameObject* host = platform::ui::CreateUIObject("AdvertManager", parent);
  host->SetActive(false);  // wakes once its fields are set
  RaiseAboveScene(host);
  auto* stretch = RectTransform::Of(host);
  stretch->anchorMin = {0, 0};
  stretch->anchorMax = {1, 1};
  stretch->sizeDelta = {0, 0};

  platform::ui::Image* background = platform::ui::CreatePanel("AdvertBackground", host, platform::ui::Color(0, 0, 0, 0.75f));
  GameObject* panel = platform::ui::CreateUIObject("AdvertPanel", host);
  RectTransform::Of(panel)->sizeDelta = kAdvertSize;
  platform::ui::Image* picture = platform::ui::CreateImage("ADImage", panel, {900, 1100});
  Place(picture->GetRectTransform(), {0.5f, 1}, {0, -550});
  picture->preserveAspect = true;
  platform::ui::Button* yes = platform::ui::CreateButton(
      "ButtonYes", panel, GamesShell().GetCommonLocalization("_Advert_Yes"), {380, 120});
  Place(RectTransform::Of(yes), {0.75f, 0}, {0, 80});
  platform::ui::Button* no = platform::ui::CreateButton(
      "ButtonNo", panel, GamesShell().GetCommonLocalization("_Advert_No"), {380, 120});
  Place(RectTransform::Of(no), {0.25f, 0}, {0, 80});

  // Whatever the manager needs when it wakes has to be assigned between here and SetActive(true)
  // below.
  auto* manager = host->AddComponent<AdvertManager>();
  manager->ADImage = picture;
  manager->BackgroundObject = background->gameObject();
  manager->AdvertObject = panel;
  manager->OndaviTipPanel = tip->gameObject();
  ObjectRef<AdvertManager> ref(manager);
  yes->onClick.AddListener([ref] {
    if (AdvertManager* m = ref.Get()) m->ButtonYesAction();
  });
  no->onClick.AddListener([ref] {
    if (AdvertManager* m = ref.Get()) m->ButtonNoAction();
  });
  host->SetActive(true);
  return manager;
}

// Each size equals the rectangle that shows the picture: 900 by 1100 for ADImage, 820 by 420 for
// TipBox. Only the sprite holder becomes a template; the advert itself is built by calling
// CreateAdvertManager.
void RegisterAdvertTemplates() {
  RegisterSprite("Advert_VelloraLantern", {900, 1100});
  RegisterSprite("Advert_VelloraHarbor", {900, 1100});
  RegisterSprite("Advert_VelloraMosaic", {900, 1100});
  RegisterSprite("Advert_TipBox", {820, 420});
  platform::ui::Templates::Register(AdvertSprites::ResourcePath, BuildSprites);
}

}  // namespace app
