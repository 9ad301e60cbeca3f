// The object templates of the brush pages with placeholder art (sprites registered by name
// and size; the renderer draws named placeholders until pictures of those names exist): the
// motor-mode panel (first-run popup and settings page), the calibration page, the offline-data
// page with its brush row, and the airplane-mode control.

#include "app/screens/airplane_mode.h"
#include "app/screens/brush_pages.h"
#include "app/screens/etb_calibration_menu.h"
#include "app/screens/etb_mode_select.h"
#include "app/screens/offline_ov_data_manager.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::Button;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::TextLabel;
using platform::ui::Vector2;
using UiColor = platform::ui::Color;

const UiColor kPanelColour = UiColor::FromBytes(0xF2, 0xF6, 0xFA);
const UiColor kInk = UiColor::FromBytes(0x04, 0x27, 0x51);

// The first registration of a name stands. The builders rely on this, as they register their art
// on every build: the second brush row calls this again for the same two names and returns at the
// check.
void RegisterSprite(const std::string& name, Vector2 size) {
  if (platform::ui::Sprites::Exists(name)) return;  // pictures of the build win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  platform::ui::Sprites::Register(s);
}

// Moves the rectangle only; anchors and pivot stay as they are. The same position therefore means
// another place once the anchors change, so code that re-anchors an object has to position it
// afterwards.
void Place(platform::engine::Component* c, Vector2 position) { RectTransform::Of(c)->anchoredPosition = position; }
void Place(GameObject* g, Vector2 position) { RectTransform::Of(g)->anchoredPosition = position; }

TextLabel* Label(const char* name, GameObject* parent, Vector2 size, float fontSize, Vector2 position) {
  TextLabel* t = platform::ui::CreateText(name, parent, "", size, fontSize);
  t->alignment = TextAlignment::Center;
  t->color = kInk;
  Place(t, position);
  return t;
}

// An image that is a button.
Button* ImageButton(const char* name, GameObject* parent, Vector2 size, const std::string& sprite,
                    Vector2 position) {
  Image* image = platform::ui::CreateImage(name, parent, size, sprite);
  Place(image, position);
  Button* b = image->gameObject()->AddComponent<Button>();
  b->SetTargetGraphic(image);
  return b;
}

// A switch: a track "BG", a knob "ToggleButton" and a label, tapped as one button.
Button* Switch(GameObject* parent, Vector2 position, GameObject** out) {
  // The tap area is an image of its own with alpha 0: it draws nothing but gives the button a
  // target of 220 by 90 behind the track, knob and label. The caller gets two things, the button
  // to attach its listener to and, through out, the object that carries the whole switch.
  Image* hit = platform::ui::CreateImage("MessageToggle", parent, {220, 90});
  hit->color = UiColor(1, 1, 1, 0);
  Place(hit, position);
  GameObject* g = hit->gameObject();
  Image* bg = platform::ui::CreatePanel("BG", g, UiColor::FromBytes(0xAD, 0xAF, 0xB2));
  bg->SetSprite(std::string_view("BrushPages_Track"));
  platform::ui::CreateImage("ToggleButton", g, {80, 80}, "BrushPages_Knob");
  TextLabel* label = platform::ui::CreateText("Label", g, "", {120, 60}, 30);
  label->alignment = TextAlignment::Center;
  Button* b = g->AddComponent<Button>();
  b->SetTargetGraphic(hit);
  *out = g;
  return b;
}

// A mode button with its label and caption below it.
Button* ModeButton(const char* name, GameObject* parent, const std::string& sprite, float x) {
  // The texts hang below the picture as a chain of children, so moving the button moves them too.
  // The picture ends 130 below its centre and the label, 60 high at -180, begins at -150, a gap of
  // 20. The caption is placed relative to the label and starts right at the label's lower edge, 30
  // below the label's centre.
  Button* b = ImageButton(name, parent, {260, 260}, sprite, {x, 120});
  TextLabel* label = Label("IconLabel", b->gameObject(), {340, 60}, 40, {0, -180});
  Label("IconCaption", label->gameObject(), {340, 140}, 28, {0, -100});
  return b;
}

// Shared by the mode panel and the calibration page, which show the same mode icons and the same
// switch; whichever is built first registers the pictures.
void RegisterModeArt() {
  for (const char* s : {"ModeSelect_Sensitive_On", "ModeSelect_Sensitive_Off", "ModeSelect_Power_On",
                        "ModeSelect_Power_Off"})
    RegisterSprite(s, {260, 260});
  RegisterSprite("BrushPages_Track", {220, 90});
  RegisterSprite("BrushPages_Knob", {80, 80});
}

// The panel: a dimmed background that is the cancel button, its content panel with the texts,
// the two mode buttons, the confirm button and the feedback switch in its area.
GameObject* BuildModePanel(const std::string& name, GameObject* parent, GameObject* popupRoot) {
  RegisterModeArt();
  Image* root = platform::ui::CreatePanel(name, parent, UiColor(0, 0, 0, 0.5f));
  GameObject* g = root->gameObject();
  Button* cancel = g->AddComponent<Button>();
  cancel->SetTargetGraphic(root);
  auto* panel = g->AddComponent<ETB_ModeSelect>();
  ObjectRef<ETB_ModeSelect> self(panel);

  Image* content = platform::ui::CreateImage("ContentPanel", g, {840, 1400});
  content->color = kPanelColour;
  GameObject* c = content->gameObject();
  panel->contentPanel = RectTransform::Of(c);
  panel->headerTextRich = Label("Header", c, {760, 200}, 44, {0, 560});
  // The header is moved from the centre of the content panel to its top edge, with the pivot at
  // its own top. The position given to Label was meant for centred anchors, so it is set again
  // after them: -40 now puts the header's upper edge 40 below the panel's.
  RectTransform::Of(panel->headerTextRich.Get())->pivot = {0.5f, 1};
  RectTransform::Of(panel->headerTextRich.Get())->anchorMin = {0.5f, 1};
  RectTransform::Of(panel->headerTextRich.Get())->anchorMax = {0.5f, 1};
  Place(panel->headerTextRich.Get(), {0, -40});
  panel->subheaderRich = Label("Subheader", c, {760, 80}, 36, {0, 330});
  panel->sensitiveModeOn = "ModeSelect_Sensitive_On";
  panel->sensitiveModeOff = "ModeSelect_Sensitive_Off";
  panel->powerModeOn = "ModeSelect_Power_On";
  panel->powerModeOff = "ModeSelect_Power_Off";
  // Both buttons start with their off picture, so neither mode looks chosen before the panel sets
  // one. At x -200 and 200 the pictures are 140 apart, while the labels, 340 wide, still keep 60
  // between them.
  panel->sensitiveModeButton = ModeButton("SensitiveButton", c, panel->sensitiveModeOff, -200);
  panel->powerModeButton = ModeButton("PowerButton", c, panel->powerModeOff, 200);
  panel->bottomCaptionRich = Label("BottomCaption", c, {760, 160}, 30, {0, -360});
  panel->confirmButton = platform::ui::CreateButton("ConfirmButton", c, "", {420, 120});
  Place(panel->confirmButton.Get(), {0, -560});
  GameObject* area = platform::ui::CreateUIObject("ToggleArea", c);
  RectTransform::Of(area)->sizeDelta = {760, 240};
  Place(area, {0, -520});
  panel->toggleInstructionText = Label("ToggleInstruction", area, {760, 110}, 28, {0, 60});
  GameObject* toggle = nullptr;
  Button* toggleButton = Switch(area, {0, -60}, &toggle);
  panel->messageToggle = toggle;
  // Null for the settings page. The first-run popup passes the full-screen object that holds the
  // panel, so the panel can reach the whole popup and not just itself.
  panel->popupRoot = popupRoot;

  // Index 0 is the sensitive mode and 1 the power mode. The listeners hold a reference instead of
  // the raw pointer, so a click that arrives after the panel is gone does nothing.
  panel->sensitiveModeButton->onClick.AddListener([self] {
    if (ETB_ModeSelect* p = self.Get()) p->ButtonAction_SelectMode(0);
  });
  panel->powerModeButton->onClick.AddListener([self] {
    if (ETB_ModeSelect* p = self.Get()) p->ButtonAction_SelectMode(1);
  });
  panel->confirmButton->onClick.AddListener([self] {
    if (ETB_ModeSelect* p = self.Get()) p->ConfirmSelection();
  });
  cancel->onClick.AddListener([self] {
    if (ETB_ModeSelect* p = self.Get()) p->Exit();
  });
  toggleButton->onClick.AddListener([self] {
    if (ETB_ModeSelect* p = self.Get()) p->TogglePowerModeMessages();
  });
  return g;
}

// The calibration page: the start view (instructions, mode icon, result gauge, start button),
// the calibration view (a filling ring and the countdown) and the feedback switch. Built
// inactive so the page starts once its parts are in place.
GameObject* BuildCalibrationPage(GameObject* parent) {
  RegisterModeArt();
  RegisterSprite("Calibration_Gauge", {600, 300});
  RegisterSprite("Calibration_Segment", {200, 200});
  RegisterSprite("Calibration_Arrow", {40, 240});
  RegisterSprite("Calibration_Ring", {400, 400});
  Image* root = platform::ui::CreatePanel("CalibrationPage", parent, UiColor::white());
  GameObject* g = root->gameObject();
  g->SetActive(false);
  auto* page = g->AddComponent<ETB_CalibrationMenu>();
  ObjectRef<ETB_CalibrationMenu> self(page);

  GameObject* start = platform::ui::CreateUIObject("StartView", g);
  RectTransform::Of(start)->Stretch();
  page->startView = RectTransform::Of(start);
  page->calibrateInstructionText = Label("Instructions", start, {900, 200}, 36, {0, 620});
  Image* icon = platform::ui::CreateImage("BrushModeIcon", start, {160, 160}, "ModeSelect_Sensitive_On");
  Place(icon, {-300, 420});
  Label("ModeLabel", icon->gameObject(), {300, 60}, 32, {240, 0});
  page->brushModeIcon = icon;
  // In the same order as the arguments of ButtonAction_SelectMode in the mode panel: 0 sensitive,
  // 1 power.
  page->brushModeSprite = {"ModeSelect_Sensitive_On", "ModeSelect_Power_On"};
  Image* gauge = platform::ui::CreateImage("ResultsGauge", start, {640, 360}, "Calibration_Gauge");
  Place(gauge, {0, 60});
  page->resultsGauge = gauge;
  // Offsets of the three segments from the middle of the gauge: left, top, right. This is also the
  // order in which the arrow passes them on its clockwise way, so index 0 lies on the side of no
  // force and index 2 on the side of the highest.
  const float xs[] = {-200, 0, 200};
  const float ys[] = {0, 120, 0};
  for (int i = 0; i < 3; ++i) {
    Image* seg = platform::ui::CreateImage("Segment" + std::to_string(i), gauge->gameObject(), {180, 120},
                                           "Calibration_Segment");
    Place(seg, {xs[i], ys[i]});
    Label("Label", seg->gameObject(), {180, 50}, 26, {0, 0});
    page->gaugeSegment[i] = seg;
  }
  Image* centre = platform::ui::CreateImage("GaugeCentre", gauge->gameObject(), {60, 60});
  Place(centre, {0, -120});
  page->gaugeCentre = centre;
  // The arrow points left from the centre at no force and turns clockwise up to 180 degrees.
  Image* arrow = platform::ui::CreateImage("GaugeArrow", gauge->gameObject(), {200, 24}, "Calibration_Arrow");
  // The arrow is 200 wide and its middle lies at -100, so it reaches from x -200 to 0 and its
  // right end meets the middle of the centre piece at {0, -120}.
  Place(arrow, {-100, -120});
  page->gaugeArrow = RectTransform::Of(arrow);
  page->calibrateResultHeader = Label("ResultHeader", start, {800, 80}, 36, {0, -200});
  // Until a result is drawn: no arrow, no header, the gauge in grey.
  arrow->gameObject()->SetActive(false);
  page->calibrateResultHeader->gameObject()->SetActive(false);
  gauge->color = UiColor::FromBytes(0xD2, 0xD3, 0xD3);
  // Has to follow the loop that fills gaugeSegment, since it goes through the stored references
  // and uses each without a check.
  for (auto& seg : page->gaugeSegment) seg->color = UiColor::FromBytes(0xAD, 0xAF, 0xB2);
  centre->color = UiColor::FromBytes(0xAD, 0xAF, 0xB2);
  Button* startButton = ImageButton("StartButton", start, {480, 130}, "", {0, -420});
  Label("Text", startButton->gameObject(), {460, 110}, 40, {0, 0})->color = UiColor::white();
  // The button is handed over disabled and nothing in this builder enables it, so a tap starts no
  // calibration until the page allows it.
  startButton->SetInteractable(false);
  page->startCalibrationButton = startButton;

  GameObject* calibrating = platform::ui::CreateUIObject("CalibrationView", g);
  RectTransform::Of(calibrating)->Stretch();
  page->calibratePage = calibrating;
  page->calibrationProgressText = Label("ProgressHeader", calibrating, {900, 100}, 44, {0, 620});
  page->progressInstruction = Label("ProgressMessage", calibrating, {900, 160}, 32, {0, 500});
  Image* ring = platform::ui::CreateImage("CalibrationGauge", calibrating, {420, 420}, "Calibration_Ring");
  ring->color = UiColor::FromBytes(0xD2, 0xD3, 0xD3);
  page->calibrateGauge = ring->gameObject();
  // The fill is the same ring in the same size, laid over the light one. Being of type Filled it
  // shows only the part given by its fill amount, and the light ring remains visible as the rest
  // of the way. The timer is added after it and so is drawn on top.
  Image* fill = platform::ui::CreateImage("Fill", ring->gameObject(), {420, 420}, "Calibration_Ring");
  fill->type = Image::Type::Filled;
  fill->color = UiColor::FromBytes(0x00, 0x3E, 0x7E);
  page->calibrateGuageFill = fill;
  page->calibrateTimer = Label("Timer", ring->gameObject(), {300, 100}, 60, {0, 0});
  page->calibrateTimer->richText = false;
  // Both views stretch over the whole page, so only one may be active at a time; the page opens
  // with the start view.
  calibrating->SetActive(false);

  GameObject* toggle = nullptr;
  // The switch and its instruction are children of the page, not of a view, so they stay in place
  // when the start view and the calibration view are exchanged.
  Button* toggleButton = Switch(g, {0, -640}, &toggle);
  page->messageToggle = toggle;
  if (TextLabel* label = toggle->GetComponentInChildren<TextLabel>(true)) label->richText = false;
  page->toggleInstructionText = Label("ToggleInstruction", g, {900, 90}, 28, {0, -560});

  startButton->onClick.AddListener([self] {
    if (ETB_CalibrationMenu* p = self.Get()) p->ShowCalibrationPage();
  });
  toggleButton->onClick.AddListener([self] {
    if (ETB_CalibrationMenu* p = self.Get()) p->TogglePowerModeMessages();
  });
  g->SetActive(true);
  return g;
}

// One brush row of the offline-data page: the row is its main button, with the brush icon,
// the name field and a fold-out list of profile buttons below the row's own area (button 0,
// the current profile, inside it).
constexpr float kBrushRowWidth = 400;
constexpr float kBrushRowHeight = 300;
constexpr float kProfileRowHeight = 90;
// Counts the current profile too. Button i has its centre at -235 - 90 * i from the row's top:
// button 0 covers -190 to -280, inside the row's 300, and button 5 ends at -730. An unfolded list
// thus reaches 430 below the row's own area, and each further button adds 90.
constexpr int kProfileButtons = 6;

GameObject* BuildBrushRow(GameObject* parent) {
  RegisterSprite("Offline_Brush", {90, 90});
  RegisterSprite("Offline_Border", {128, 128});
  Image* bg = platform::ui::CreateImage("BrushRow", parent, {kBrushRowWidth, kBrushRowHeight});
  GameObject* g = bg->gameObject();
  RectTransform* r = RectTransform::Of(g);
  // Anchors and pivot at the top centre make the row's position that of its upper edge. The parts
  // below are anchored to the top as well, so their offsets are all negative and count down from
  // there.
  r->anchorMin = r->anchorMax = r->pivot = {0.5f, 1};
  Button* main = g->AddComponent<Button>();
  main->SetTargetGraphic(bg);
  auto* row = g->AddComponent<OfflineOVLinkButton>();
  ObjectRef<OfflineOVLinkButton> self(row);
  row->mainButton = main;
  Image* border = platform::ui::CreatePanel("Border", g, UiColor::FromBytes(0x00, 0x3E, 0x7E));
  border->SetSprite(std::string_view("Offline_Border"));
  border->type = Image::Type::Sliced;
  row->border = border;
  Image* icon = platform::ui::CreateImage("BrushIcon", g, {90, 90}, "Offline_Brush");
  RectTransform* ir = RectTransform::Of(icon);
  ir->anchorMin = ir->anchorMax = {0.5f, 1};
  ir->anchoredPosition = {-130, -70};
  row->brushIcon = icon;
  platform::ui::InputField* name = platform::ui::CreateInputField("NameField", g, "", {240, 80});
  RectTransform* nr = RectTransform::Of(name->gameObject());
  nr->anchorMin = nr->anchorMax = {0.5f, 1};
  nr->anchoredPosition = {50, -70};
  name->characterLimit = 11;
  row->ovNameInput = name;
  row->ovNameLabel = name->TextComponent();
  Image* profileBG = platform::ui::CreateImage("ProfileBG", g, {kBrushRowWidth - 40, kProfileRowHeight});
  RectTransform* pr = RectTransform::Of(profileBG);
  pr->anchorMin = pr->anchorMax = {0.5f, 1};
  // Lies exactly behind button 0, with its centre at -300 + 20 + 45 = -235. The 20 is the margin
  // kept to the row's lower edge.
  pr->anchoredPosition = {0, -kBrushRowHeight + 20 + kProfileRowHeight / 2};
  row->profileBG = profileBG;
  for (int i = 0; i < kProfileButtons; ++i) {
    Button* b = platform::ui::CreateButton("Profile" + std::to_string(i), g, "", {kBrushRowWidth - 40, kProfileRowHeight - 6});
    RectTransform* br = RectTransform::Of(b->gameObject());
    br->anchorMin = br->anchorMax = {0.5f, 1};
    // Sets the height to the full step of 90 in place of the 84 given at creation, so that
    // neighbouring buttons of the unfolded list touch.
    br->sizeDelta = {kBrushRowWidth - 40, kProfileRowHeight};
    br->anchoredPosition = {0, -kBrushRowHeight + 20 + kProfileRowHeight / 2 - kProfileRowHeight * static_cast<float>(i)};
    // The index in this list is the number of the profile button, so the buttons must be added in
    // order. All but button 0 start hidden, which is the folded state; a tap on the row asks for
    // the unfolded one through ShowProfiles(true).
    row->profileSelectButton.push_back(b);
    if (i > 0) b->gameObject()->SetActive(false);
  }
  main->onClick.AddListener([self] {
    if (OfflineOVLinkButton* r = self.Get()) r->ShowProfiles(true);
  });
  name->onValueChanged.AddListener([self](const std::string& text) {
    if (OfflineOVLinkButton* r = self.Get()) r->ValidateName(text);
  });
  name->onEndEdit.AddListener([self](const std::string& text) {
    if (OfflineOVLinkButton* r = self.Get()) r->FinishEditName(text);
  });
  return g;
}

GameObject* BuildOfflineDataPage(GameObject* parent) {
  Image* root = platform::ui::CreatePanel("OfflineDataPage", parent, kPanelColour);
  GameObject* g = root->gameObject();
  // Kept inactive until the end, so that the manager finds its containers and the row template
  // when it starts.
  g->SetActive(false);
  auto* page = g->AddComponent<OfflineOVDataManager>();
  page->subHeader = Label("SubHeader", g, {900, 80}, 40, {0, 0});
  RectTransform* hr = RectTransform::Of(page->subHeader.Get());
  hr->anchorMin = hr->anchorMax = hr->pivot = {0.5f, 1};
  hr->anchoredPosition = {0, -180};
  Label("Instruction", page->subHeader->gameObject(), {900, 80}, 30, {0, -80});
  for (int i = 0; i < 2; ++i) {
    GameObject* c = platform::ui::CreateUIObject("ContainerRow" + std::to_string(i), g);
    RectTransform* cr = RectTransform::Of(c);
    cr->anchorMin = cr->anchorMax = cr->pivot = {0.5f, 1};
    cr->sizeDelta = {900, kBrushRowHeight + 100};
    // Each container is 400 high and the step from one to the next is 440, so the first covers
    // -360 to -760 and the second -800 to -1200, with 40 between them. At 900 wide, a container
    // has room for two brush rows of 400.
    cr->anchoredPosition = {0, -360 - static_cast<float>(i) * (kBrushRowHeight + 140)};
    page->containerRow[static_cast<std::size_t>(i)] = cr;
  }
  // Only the way to build a row is stored here. The page comes without brush rows, and every use
  // of the template makes a new one under the parent it is given.
  page->brushRowTemplate = platform::ui::Template("OfflineBrushRow", [](GameObject* p) { return BuildBrushRow(p); });
  g->SetActive(true);
  return g;
}

// A popup of the airplane control: a dimmed panel with a window, two texts and its buttons.
GameObject* AirplanePopup(const char* name, GameObject* parent, ObjectRef<TextLabel>& upper,
                          ObjectRef<TextLabel>& lower) {
  Image* dim = platform::ui::CreatePanel(name, parent, UiColor(0, 0, 0, 0.5f));
  Image* window = platform::ui::CreateImage("Window", dim->gameObject(), {860, 700});
  window->color = kPanelColour;
  // The two texts go back through the reference parameters, so one function serves both popups:
  // text1 and text2 for the question, text3 and text4 for the notice that the command was sent.
  // The popup is returned hidden, and the caller adds its buttons to the window.
  upper = Label("Text1", window->gameObject(), {780, 160}, 40, {0, 200});
  lower = Label("Text2", window->gameObject(), {780, 240}, 30, {0, 0});
  dim->gameObject()->SetActive(false);
  return dim->gameObject();
}

GameObject* BuildAirplaneControl(GameObject* parent) {
  for (const char* s : {"Airplane_On", "Airplane_Off", "Airplane_Unavailable"}) RegisterSprite(s, {120, 120});
  GameObject* root = platform::ui::CreateUIObject(AirplaneMode::TemplatePath, parent);
  RectTransform::Of(root)->Stretch();
  // AirplaneMode refreshes its icon in OnEnable, and Refresh returns at once when it has no icon.
  // If the object were active while being built, that first refresh would be lost and the icon
  // would keep its initial picture until the control is enabled again.
  root->SetActive(false);
  auto* control = root->AddComponent<AirplaneMode>();
  ObjectRef<AirplaneMode> self(control);
  control->airPlane_On = "Airplane_On";
  control->airplane_Off = "Airplane_Off";
  control->airplane_unavailable = "Airplane_Unavailable";
  // Starting as unavailable is the cautious choice: Refresh puts airPlane_On in its place only
  // when the device is Ready and has the feature, and until then a tap opens nothing.
  Button* icon = ImageButton("AirplaneIcon", root, {120, 120}, control->airplane_unavailable, {0, 0});
  control->button_airplaneMode = icon->gameObject()->GetComponent<Image>();
  control->airplaneModePopup = AirplanePopup("AirplaneModePopup", root, control->text1, control->text2);
  // The name must match the one AirplanePopup gives its window; the second popup is searched the
  // same way.
  GameObject* window = control->airplaneModePopup->FindChild("Window");
  Button* confirm = platform::ui::CreateButton("ConfirmButton", window, "OK", {300, 110});
  // The two buttons mirror each other: this one covers x 20 to 320 and the back button -320 to
  // -20. Both end 45 above the window's lower edge.
  Place(confirm, {170, -250});
  Button* back = platform::ui::CreateButton("BackButton", window, "<", {300, 110});
  Place(back, {-170, -250});
  control->airPlaneModeOnPopup = AirplanePopup("AirplaneModeOnPopup", root, control->text3, control->text4);
  Button* done = platform::ui::CreateButton("BackButton", control->airPlaneModeOnPopup->FindChild("Window"), "OK",
                                            {300, 110});
  Place(done, {0, -250});

  icon->onClick.AddListener([self] {
    if (AirplaneMode* c = self.Get()) c->Button_AirPlaneModePopup();
  });
  confirm->onClick.AddListener([self] {
    if (AirplaneMode* c = self.Get()) c->Button_AirplaneModeConfirm();
  });
  back->onClick.AddListener([self] {
    if (AirplaneMode* c = self.Get()) c->Button_AirplanModeBack();
  });
  done->onClick.AddListener([self] {
    if (AirplaneMode* c = self.Get()) c->Button_AirplaneModeOnBack();
  });
  root->SetActive(true);
  return root;
}

}  // namespace

// Hands the settings page out as a template object, while RegisterModeSelectTemplates puts the
// same builder and path into the registry. A change to one has to be made in the other as well.
platform::ui::Template ModeSelectPageTemplate() {
  return platform::ui::Template(ETB_ModeSelect::SettingsPageTemplatePath, [](GameObject* parent) {
    return BuildModePanel(ETB_ModeSelect::SettingsPageTemplatePath, parent, nullptr);
  });
}

platform::ui::Template OfflineDataPageTemplate() {
  return platform::ui::Template("OfflineDataPage", [](GameObject* parent) { return BuildOfflineDataPage(parent); });
}

platform::ui::Template CalibrationPageTemplate() {
  return platform::ui::Template("CalibrationPage", [](GameObject* parent) { return BuildCalibrationPage(parent); });
}

void RegisterModeSelectTemplates() {
  platform::ui::Templates::Register(ETB_ModeSelect::SettingsPageTemplatePath, [](GameObject* parent) {
    return BuildModePanel(ETB_ModeSelect::SettingsPageTemplatePath, parent, nullptr);
  });
  // The first-run popup: the global UI layer finds the panel as the child "ModeSelect".
  platform::ui::Templates::Register(ETB_ModeSelect::FirstRunTemplatePath, [](GameObject* parent) {
    GameObject* root = platform::ui::CreateUIObject(ETB_ModeSelect::FirstRunTemplatePath, parent);
    RectTransform::Of(root)->Stretch();
    // The root is passed twice, as the parent and as popupRoot; the second is what sets this panel
    // apart from the settings page.
    BuildModePanel("ModeSelect", root, root);
    return root;
  });
}

void RegisterAirplaneModeTemplate() {
  platform::ui::Templates::Register(AirplaneMode::TemplatePath,
                                    [](GameObject* parent) { return BuildAirplaneControl(parent); });
}

void InstallBrushPages() {
  // Works on a copy of the current seams and replaces only modeSelect, so the other seams
  // installed up to now are kept. Starting from an empty ScreenSeams would drop them.
  ScreenSeams seams = Screens();
  seams.modeSelect = std::make_shared<ModeSelectSeam>();
  InstallScreenSeams(std::move(seams));
  RegisterModeSelectTemplates();
  RegisterAirplaneModeTemplate();
}

}  // namespace app
