// The parent area as an object template, with placeholder art: a small lock button in the
// top corner opens the birth-year gate; the area is a full page with a header bar (close
// button, header text, brush connect button) above the hosted settings menu. The gate covers
// the whole screen and takes every touch while it is shown.

#include "app/account/start_login.h"
#include "app/games/scanning_animation.h"
#include "app/screens/parent_menu_control.h"
#include "app/screens/settings_menu.h"
#include "platform/ui/canvas.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::ui::Color;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::Vector2;

const Color kPageColour = Color::FromBytes(0xF2, 0xF6, 0xFA);
const Color kInk = Color::FromBytes(0x04, 0x27, 0x51);
const Color kBlue = Color::FromBytes(0x00, 0x3E, 0x7E);
// Sets both the height of the header bar and the gap left above the settings container, so the two
// stay flush when it changes.
constexpr float kBarHeight = 200;

// A name that is already known keeps its sprite, which makes repeated calls harmless. The one
// border value goes to all four edges; 0 leaves no fixed edge for sliced drawing.
void RegisterSprite(const std::string& name, Vector2 size, float border = 0) {
  if (platform::ui::Sprites::Exists(name)) return;  // pictures of the build win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  s.borderLeft = s.borderRight = s.borderTop = s.borderBottom = border;
  platform::ui::Sprites::Register(s);
}

void RegisterArt() {
  // With a border of 50 on a 128 wide picture, the corners stay fixed and the middle 28 units
  // stretch when an image draws it sliced.
  RegisterSprite("roundedSquare_50r", {128, 128}, 50);
  RegisterSprite("ParentArea_Lock", {120, 120});
  RegisterSprite("ParentArea_Brush_Disconnected", {140, 140});
  RegisterSprite("ParentArea_Battery_Low", {140, 140});
  RegisterSprite("ParentArea_Battery_Good", {140, 140});
  RegisterSprite("ParentArea_Battery_High", {140, 140});
  RegisterSprite("ParentArea_ScanDot", {24, 24});
}

// Setting both anchors to one point ties the rectangle to that point of its parent and leaves its
// size alone. The position then runs from the anchor to the pivot, so with both at a corner,
// positive or negative offsets must point inwards.
void Pin(RectTransform* r, Vector2 anchor, Vector2 pivot, Vector2 position) {
  r->anchorMin = r->anchorMax = anchor;
  r->pivot = pivot;
  r->anchoredPosition = position;
}

// Hangs the text from the middle of the parent's top edge, so y is negative to go down. In the
// gate's box the header starts at -40 and is 70 high, ending at -110, which leaves 20 units before
// the description at -130.
platform::ui::TextLabel* CentredText(const char* name, GameObject* parent, Vector2 size, float fontSize,
                                     float y) {
  platform::ui::TextLabel* t = platform::ui::CreateText(name, parent, "", size, fontSize);
  Pin(RectTransform::Of(t), {0.5f, 1}, {0.5f, 1}, {0, y});
  t->alignment = TextAlignment::Center;
  t->color = kInk;
  return t;
}

void BuildHeaderBar(GameObject* area, ParentMenuControl* control) {
  platform::ui::Image* bar = platform::ui::CreateImage("HeaderBar", area, {1080, kBarHeight});
  RectTransform* r = RectTransform::Of(bar);
  // The anchors span the full width of the area, so a sizeDelta of 0 across means "as wide as the
  // parent", and the 1080 given at creation no longer counts. The height has no span and is taken
  // as it is.
  r->anchorMin = {0, 1};
  r->anchorMax = {1, 1};
  r->pivot = {0.5f, 1};
  r->anchoredPosition = {0, 0};
  r->sizeDelta = {0, kBarHeight};
  bar->color = kBlue;
  platform::ui::TextLabel* header = platform::ui::CreateText("Header", bar->gameObject(), "", {700, 80}, 44);
  header->alignment = TextAlignment::Center;
  header->color = Color::white();
  control->main_HeaderRich = header;

  // The listeners hold an object reference instead of the raw pointer and test it at each click,
  // so a click after the control is gone does nothing.
  platform::engine::ObjectRef<ParentMenuControl> ref(control);
  platform::ui::Button* close = platform::ui::CreateButton("ReturnButton", bar->gameObject(), "X", {140, 140});
  Pin(RectTransform::Of(close->gameObject()), {0, 0.5f}, {0, 0.5f}, {30, 0});
  close->onClick.AddListener([ref] {
    if (ParentMenuControl* c = ref.Get()) c->SwitchParentMenu();
  });
  control->returnToParentMainButton = close;

  platform::ui::Button* connect = platform::ui::CreateButton("ConnectButton", bar->gameObject(), "", {140, 140});
  Pin(RectTransform::Of(connect->gameObject()), {1, 0.5f}, {1, 0.5f}, {-30, 0});
  // The button shows its state by picture alone, so its text child is switched off.
  if (GameObject* text = connect->gameObject()->FindChild("Text")) text->SetActive(false);
  connect->onClick.AddListener([ref] {
    if (ParentMenuControl* c = ref.Get()) c->OVButtonAction();
  });
  control->connectButton = connect;

  // ParentMenuControl::Setup looks this child up by its name; under another name the control would
  // find no dots to animate.
  GameObject* dots = platform::ui::CreateUIObject("ScanningAnimation", connect->gameObject());
  RectTransform* d = RectTransform::Of(dots);
  // The row hangs 4 units below the button. The button is 140 high and centred in a bar of 200, so
  // 30 units remain beneath it; 4 plus the 24 of a dot is 28, which still fits in the bar.
  Pin(d, {0.5f, 0}, {0.5f, 1}, {0, -4});
  d->sizeDelta = {100, 24};
  auto* scan = dots->AddComponent<ScanningAnimation>();
  for (int i = 0; i < 3; ++i) {
    platform::ui::Image* dot =
        platform::ui::CreateImage("Dot" + std::to_string(i), dots, {24, 24}, "ParentArea_ScanDot");
    // The three dots land at -36, 0 and 36. Being 24 wide, they leave gaps of 12 and take up 96 of
    // the row's 100 units.
    Pin(dot->GetRectTransform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {-36.0f + 36.0f * i, 0});
    dot->raycastTarget = false;
    scan->scanningDot.push_back(dot);
  }
  // Hidden until UpdateOVBUtton sees the brush scanning or connecting.
  dots->SetActive(false);
}

void BuildAgeGate(GameObject* root, ParentMenuControl* control) {
  // The cover stretches over the screen and takes every touch while shown.
  platform::ui::Image* cover = platform::ui::CreatePanel("AgeGateCover", root, Color(0, 0, 0, 0.6f));
  GameObject* gate = cover->gameObject();
  // The control shows and hides the cover, not the box, so the box and the touch blocking come and
  // go together.
  control->ageGate = gate;

  // CheckAge finds the box to shake as the child "AgeGate" of the cover, so this name and this
  // parent must stay.
  platform::ui::Image* box = platform::ui::CreateImage("AgeGate", gate, {900, 800}, "roundedSquare_50r");
  box->type = platform::ui::Image::Type::Sliced;
  GameObject* b = box->gameObject();
  platform::ui::TextLabel* header = CentredText("Header", b, {800, 70}, 44, -40);
  header->fontStyle = platform::ui::FontStyle::Bold;
  control->ageGateHeaderRich = header;
  control->ageGateText1Rich = CentredText("Description", b, {800, 140}, 32, -130);

  platform::ui::InputField* field = platform::ui::CreateInputField("YearField", b, "", {400, 100});
  Pin(RectTransform::Of(field->gameObject()), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -20});
  if (GameObject* ph = field->gameObject()->FindChild("Placeholder"))
    control->ageGatePlaceholderRich = ph->GetComponent<platform::ui::TextLabel>();
  control->yearCheckFieldRich = field;
  platform::engine::ObjectRef<ParentMenuControl> ref(control);
  // Runs on each change of the text, so that surplus characters are removed while the user types
  // and not only on confirming.
  field->onValueChanged.AddListener([ref](const std::string&) {
    if (ParentMenuControl* c = ref.Get()) c->UpdateYearField();
  });

  platform::ui::TextLabel* sub = platform::ui::CreateText("Subtext", b, "", {800, 80}, 24);
  // Offsets count up from the bottom edge here. The confirm button covers 40 to 130, so a start at
  // 150 keeps 20 units between them.
  Pin(RectTransform::Of(sub), {0.5f, 0}, {0.5f, 0}, {0, 150});
  sub->alignment = TextAlignment::Center;
  sub->color = kInk;
  control->ageGateText2Rich = sub;

  platform::ui::Button* confirm = platform::ui::CreateButton("Confirm", b, "OK", {300, 90});
  Pin(RectTransform::Of(confirm->gameObject()), {0.5f, 0}, {0.5f, 0}, {0, 40});
  confirm->onClick.AddListener([ref] {
    if (ParentMenuControl* c = ref.Get()) c->CheckAge();
  });
  // A way back without a year: the gate closes and the area stays as it was.
  platform::ui::Button* close = platform::ui::CreateButton("Close", b, "X", {80, 80});
  Pin(RectTransform::Of(close->gameObject()), {1, 1}, {1, 1}, {-20, -20});
  // This button touches the gate object alone, without the control, so it needs its own reference.
  platform::engine::ObjectRef<GameObject> gateRef(gate);
  close->onClick.AddListener([gateRef] {
    if (GameObject* g = gateRef.Get()) g->SetActive(false);
  });
  gate->SetActive(false);
}

// Builds the object tree and fills the control's scene fields in the same pass. The control reads
// these fields in Start, so all of them have to be set by the time that runs; its Awake needs
// none.
GameObject* BuildParentArea(GameObject* parent) {
  // Comes first because the images built below name these sprites.
  RegisterArt();
  GameObject* root = platform::ui::CreateUIObject("ParentArea", parent);
  RectTransform::Of(root)->Stretch();
  auto* control = root->AddComponent<ParentMenuControl>();
  control->settingsMenuTemplate = platform::ui::Templates::Load(SettingsMenu::TemplatePath);
  // The login page is optional at this point. If its template is not registered yet, loginObj
  // stays empty and InitRegitstMenu loads it on first use.
  if (platform::ui::Templates::Exists(StartLogin::KidsLoginPagePath))
    control->loginObj = platform::ui::Templates::Load(StartLogin::KidsLoginPagePath);
  control->disconnected = "ParentArea_Brush_Disconnected";
  control->lowB = "ParentArea_Battery_Low";
  control->goodB = "ParentArea_Battery_Good";
  control->highB = "ParentArea_Battery_High";
  // The registration page goes onto the canvas the area sits on.
  if (auto* canvas = root->GetComponentInParent<platform::ui::Canvas>()) control->targetCanvas = canvas->gameObject();

  platform::engine::ObjectRef<ParentMenuControl> ref(control);
  platform::ui::Button* open = platform::ui::CreateButton("ParentAreaButton", root, "", {120, 120});
  Pin(RectTransform::Of(open->gameObject()), {0, 1}, {0, 1}, {20, -20});
  if (GameObject* text = open->gameObject()->FindChild("Text")) text->SetActive(false);
  if (auto* image = dynamic_cast<platform::ui::Image*>(open->TargetGraphic()))
    image->SetSprite(std::string_view("ParentArea_Lock"));
  open->onClick.AddListener([ref] {
    if (ParentMenuControl* c = ref.Get()) c->SwitchParentMenu();
  });

  // Created after the lock button, and the gate after this page, so that the later siblings lie
  // over the earlier ones: page over button, gate over both.
  platform::ui::Image* page = platform::ui::CreatePanel("ParentsMenu", root, kPageColour);
  GameObject* area = page->gameObject();
  control->parentAreaObj = area;
  BuildHeaderBar(area, control);
  GameObject* container = platform::ui::CreateUIObject("SettingsContainer", area);
  RectTransform* c = RectTransform::Of(container);
  c->Stretch();
  // Stretch first fills the whole area, then the top edge moves down by 200 to clear the header
  // bar. The order matters, as stretching again would undo the offset.
  c->SetOffsetMax({0, -kBarHeight});
  control->settingsMenuContainer = container;

  area->SetActive(false);  // closed until a year passes
  BuildAgeGate(root, control);
  return root;
}

}  // namespace

void RegisterParentAreaTemplates() {
  // Registers the builder itself, so nothing is created here; PlaceParentArea later instantiates
  // the template by the same path.
  platform::ui::Templates::Register(ParentMenuControl::TemplatePath, BuildParentArea);
}

}  // namespace app
