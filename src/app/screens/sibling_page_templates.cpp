// The sibling-app page and its tile as object templates, with placeholder art: sprites are
// registered by name and size only, so the renderer draws its named placeholders until
// pictures of those names are put under resources/sprites/.

#include "app/screens/store_manager.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::ui::Color;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::Vector2;

// The order has to follow the numeric values of AppType: BuildPage copies it into headerSprites,
// which LayoutPage indexes with the running app's number. GROWNUPAPP has no entry, so no art is
// registered for it here.
constexpr const char* kEditionNames[] = {"VELLORA", "LANTERN", "HARBOR", "MOSAIC", "CAROUSEL", "ONDAVIAPP"};
const Color kPageColour = Color::FromBytes(0xF2, 0xF6, 0xFA);
const Color kInk = Color::FromBytes(0x04, 0x27, 0x51);

// One border serves all four sides and marks the edges that slicing keeps unstretched. Border 50
// on a 128 by 128 sprite leaves 28 units in the middle to stretch.
void RegisterSprite(const std::string& name, Vector2 size, float border = 0) {
  if (platform::ui::Sprites::Exists(name)) return;  // pictures of the shell or the build win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  s.borderLeft = s.borderRight = s.borderTop = s.borderBottom = border;
  platform::ui::Sprites::Register(s);
}

// BuildTile and BuildPage use these names again as plain strings, so the spelling has to match in
// both places. A second run adds nothing, as RegisterSprite skips names that exist.
void RegisterArt() {
  RegisterSprite("roundedSquare_50r", {128, 128}, 50);
  RegisterSprite("BundlePage_PlayButton", {180, 80}, 36);
  RegisterSprite("BundlePage_GetButton", {180, 80}, 36);
  for (const char* name : kEditionNames) {
    RegisterSprite(std::string("BundlePage_Header_") + name, {1000, 220});
    RegisterSprite(std::string("AppIcon_") + name, {160, 160});
    RegisterSprite(std::string("AppIcon_") + name + "_Unavailable", {160, 160});
  }
}

// Anchors and pivot at one point of the parent.
void Pin(RectTransform* r, Vector2 anchor, Vector2 pivot, Vector2 position) {
  // With both anchors on one point the parent's size no longer stretches the rectangle, so
  // sizeDelta is its real size. The position runs from that point to the pivot with y upward: a
  // top anchor with y -20 puts the pivot 20 units below the parent's top edge.
  r->anchorMin = r->anchorMax = anchor;
  r->pivot = pivot;
  r->anchoredPosition = position;
}

// Builds a tile without a target; SetAppLink later supplies the app and its texts. Of the 980
// units across, the icon takes 30 to 190, the texts 220 to 750 and the button 770 to 950, which is
// why SetTextArea subtracts 450 from the tile's width.
GameObject* BuildTile(GameObject* parent) {
  platform::ui::Image* background =
      platform::ui::CreateImage("AppLink", parent, {980, 200}, "roundedSquare_50r");
  background->type = platform::ui::Image::Type::Sliced;
  GameObject* tile = background->gameObject();
  // LayoutPage overwrites the position but keeps the top anchor and top pivot, which its downward
  // offsets depend on.
  Pin(RectTransform::Of(tile), {0.5f, 1}, {0.5f, 1}, {0, 0});
  auto* link = tile->AddComponent<AppLinkObject>();
  link->playButtonImage = "BundlePage_PlayButton";
  link->getButtonImage = "BundlePage_GetButton";

  platform::ui::Image* icon = platform::ui::CreateImage("Icon", tile, {160, 160});
  Pin(icon->GetRectTransform(), {0, 0.5f}, {0, 0.5f}, {30, 0});
  icon->preserveAspect = true;
  link->appIcon = icon;

  platform::ui::TextLabel* title = platform::ui::CreateText("Title", tile, "", {530, 50}, 36);
  Pin(RectTransform::Of(title), {0, 1}, {0, 1}, {220, -20});
  title->fontStyle = platform::ui::FontStyle::Bold;
  title->color = kInk;
  link->appTitleRich = title;

  platform::ui::TextLabel* description = platform::ui::CreateText("Description", tile, "", {530, 110}, 24);
  Pin(RectTransform::Of(description), {0, 1}, {0, 1}, {220, -76});
  description->color = kInk;
  link->appDescriptionRich = description;

  // The ribbon covers 14 to 44 units below the top; the button, centred 16 below the middle of the
  // 200 high tile, spans 76 to 156 and stays clear of it.
  platform::ui::TextLabel* ribbon = platform::ui::CreateText("Ribbon", tile, "", {180, 30}, 20);
  Pin(RectTransform::Of(ribbon), {1, 1}, {1, 1}, {-30, -14});
  ribbon->alignment = TextAlignment::Right;
  ribbon->color = kInk;
  link->externalAppLabel = ribbon;

  platform::ui::Button* button = platform::ui::CreateButton("Button", tile, "", {180, 80});
  Pin(RectTransform::Of(button->gameObject()), {1, 0.5f}, {1, 0.5f}, {-30, -16});
  if (auto* image = dynamic_cast<platform::ui::Image*>(button->TargetGraphic()))
    image->type = platform::ui::Image::Type::Sliced;
  link->appButton = button;
  // The label is found by its child name; without it buttonLabelRich stays unset and SetAppLink
  // skips that text.
  if (GameObject* text = button->gameObject()->FindChild("Text")) {
    auto* label = text->GetComponent<platform::ui::TextLabel>();
    label->fontSize = 30;
    label->fontStyle = platform::ui::FontStyle::Bold;
    link->buttonLabelRich = label;
  }
  // The listener holds a reference that can go empty rather than a raw pointer, so a click after
  // the tile is destroyed does nothing.
  platform::engine::ObjectRef<AppLinkObject> ref(link);
  button->onClick.AddListener([ref] {
    if (AppLinkObject* l = ref.Get()) l->ButtonAction();
  });
  return tile;
}

// The page's own birth-year gate, hidden until asked for.
void BuildAgeGate(GameObject* root, StoreManager* page) {
  // ShowAgeGate supplies the texts left empty here and finds the rectangle to shake by the child
  // name AgePanel, so that name has to stay.
  platform::ui::Image* shade = platform::ui::CreatePanel("AgeGate", root, Color(0, 0, 0, 0.6f));
  GameObject* gate = shade->gameObject();
  page->ageGate = gate;

  platform::ui::Image* panel = platform::ui::CreateImage("AgePanel", gate, {900, 720}, "roundedSquare_50r");
  panel->type = platform::ui::Image::Type::Sliced;
  GameObject* p = panel->gameObject();

  platform::ui::TextLabel* header = platform::ui::CreateText("Header", p, "", {800, 70}, 44);
  Pin(RectTransform::Of(header), {0.5f, 1}, {0.5f, 1}, {0, -40});
  header->alignment = TextAlignment::Center;
  header->fontStyle = platform::ui::FontStyle::Bold;
  page->birthYearTitleRich = header;

  platform::ui::TextLabel* question = platform::ui::CreateText("YearCheck", p, "", {800, 100}, 35);
  Pin(RectTransform::Of(question), {0.5f, 1}, {0.5f, 1}, {0, -140});
  question->alignment = TextAlignment::Center;
  page->birthYearInfoRich = question;

  platform::ui::InputField* field = platform::ui::CreateInputField("BirthYear", p, "", {400, 100});
  Pin(RectTransform::Of(field->gameObject()), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0});
  field->contentType = platform::ui::InputField::ContentType::IntegerNumber;
  field->characterLimit = 4;
  page->birthYearRich = field;
  if (GameObject* ph = field->gameObject()->FindChild("Placeholder"))
    page->birthYeadPlaceHolderRich = ph->GetComponent<platform::ui::TextLabel>();

  platform::ui::TextLabel* tip = platform::ui::CreateText("Info", p, "", {800, 80}, 24);
  Pin(RectTransform::Of(tip), {0.5f, 0}, {0.5f, 0}, {0, 150});
  tip->alignment = TextAlignment::Center;
  page->birthYearTipRich = tip;

  platform::engine::ObjectRef<StoreManager> ref(page);
  platform::ui::Button* confirm = platform::ui::CreateButton("Confirm", p, "OK", {300, 90});
  Pin(RectTransform::Of(confirm->gameObject()), {0.5f, 0}, {0.5f, 0}, {0, 40});
  confirm->onClick.AddListener([ref] {
    if (StoreManager* m = ref.Get()) m->CheckAge();
  });
  platform::ui::Button* close = platform::ui::CreateButton("Close", p, "X", {80, 80});
  Pin(RectTransform::Of(close->gameObject()), {1, 1}, {1, 1}, {-20, -20});
  close->onClick.AddListener([ref] {
    if (StoreManager* m = ref.Get()) m->CloseAgeGate();
  });
  gate->SetActive(false);
}

// Fills the StoreManager's references with the objects made here. Start then runs LayoutPage,
// which fits these starting sizes to the screen and adds the tiles.
GameObject* BuildPage(GameObject* parent) {
  platform::ui::Image* background = platform::ui::CreatePanel("BundlePage", parent, kPageColour);
  GameObject* root = background->gameObject();
  auto* page = root->AddComponent<StoreManager>();
  page->AppItem = platform::ui::Templates::Load(StoreManager::TileTemplatePath);
  // Gives the order of the tiles from the top, with the running app skipped. An app left out gets
  // neither a tile nor an install check from CheckAppStatus.
  page->AppOrder = {StoreManager::AppType::VELLORA,   StoreManager::AppType::LANTERN,
                    StoreManager::AppType::HARBOR,    StoreManager::AppType::MOSAIC,
                    StoreManager::AppType::CAROUSEL,  StoreManager::AppType::ONDAVIAPP,
                    StoreManager::AppType::GROWNUPAPP};
  // kEditionNames has six entries, so headerSprites must not be longer than that.
  for (std::size_t i = 0; i < page->headerSprites.size(); ++i)
    page->headerSprites[i] = std::string("BundlePage_Header_") + kEditionNames[i];

  GameObject* header = platform::ui::CreateUIObject("Header", root);
  RectTransform* h = RectTransform::Of(header);
  Pin(h, {0.5f, 1}, {0.5f, 1}, {0, 0});
  h->sizeDelta = {1080, 320};
  page->headerArea = h;

  platform::ui::Image* headerImage = platform::ui::CreateImage("HeaderImage", header, {1000, 220});
  Pin(headerImage->GetRectTransform(), {0.5f, 1}, {0.5f, 1}, {0, -20});
  page->headerImage = headerImage;

  GameObject* play = platform::ui::CreateUIObject("Play", header);
  RectTransform* pr = RectTransform::Of(play);
  // Play is 60 high and 20 above the header's bottom, so it takes 240 to 300 of the 320 units,
  // right below the picture, which ends at 20 + 220 = 240.
  Pin(pr, {1, 0}, {1, 0}, {-40, 20});
  pr->sizeDelta = {420, 60};
  platform::ui::TextLabel* playing = platform::ui::CreateText("PlayingText", play, "", {420, 60}, 30);
  RectTransform::Of(playing)->Stretch();
  playing->alignment = TextAlignment::Right;
  playing->color = kInk;
  page->playingTextRich = playing;

  platform::ui::Button* back = platform::ui::CreateButton("Back", header, "X", {90, 90});
  Pin(RectTransform::Of(back->gameObject()), {0, 1}, {0, 1}, {30, -30});
  platform::engine::ObjectRef<StoreManager> ref(page);
  back->onClick.AddListener([ref] {
    if (StoreManager* m = ref.Get()) m->Login();
  });

  platform::ui::ScrollRect* scroll = platform::ui::CreateScrollView("ScrollArea", root, {1080, 1500}, 100);
  // The header ends at 320, so the list begins 50 below it.
  Pin(RectTransform::Of(scroll->gameObject()), {0.5f, 1}, {0.5f, 1}, {0, -370});
  if (auto* image = scroll->GetComponent<platform::ui::Image>()) image->color = kPageColour;
  page->scrollArea = scroll;

  BuildAgeGate(root, page);
  return root;
}

}  // namespace

void RegisterSiblingPageTemplates() {
  // The art goes first, so the sprite names are known whenever the two builders run.
  RegisterArt();
  platform::ui::Templates::Register(StoreManager::TileTemplatePath, BuildTile);
  platform::ui::Templates::Register(StoreManager::PageTemplatePath, BuildPage);
}

}  // namespace app
