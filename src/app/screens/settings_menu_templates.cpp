// The settings menu as an object template, with placeholder art: sprites are registered by
// name and size only, so the renderer draws its named placeholders until pictures of those
// names are put under resources/sprites/. Also the placeholder pages the menu creates by path,
// and the host scene of the family and grown-up apps that `ondavi app` plays.

#include "app/screens/brush_pages.h"
#include "app/screens/settings_menu.h"
#include "app/screens/toothbrush_reminder_page.h"
#include "app/shell/date_selector_popup.h"
#include "app/shell/generic_popup_controller.h"
#include "app/shell/ui_time_scroller.h"
#include "platform/ui/sprite.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::ui::Button;
using UiColor = platform::ui::Color;
using platform::ui::Image;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::TextLabel;
using platform::ui::Vector2;

// Shared by the pages built here: the page background, the white of list rows, the dark text, and
// the blue of action buttons and the host's bar.
const UiColor kPageColour = UiColor::FromBytes(0xF2, 0xF6, 0xFA);
const UiColor kRowColour = UiColor::FromBytes(0xFF, 0xFF, 0xFF);
const UiColor kInk = UiColor::FromBytes(0x04, 0x27, 0x51);
const UiColor kBlue = UiColor::FromBytes(0x00, 0x3E, 0x7E);

constexpr float kHeaderSpace = 140;  // room for the back button above the pages' lists
// The height one list row takes up, gap included; Row makes the visible button 16 units lower.
constexpr float kRowHeight = 160;

// The one border value serves the four sides. A 128 unit square with a border of 50 keeps its
// corners when sliced and stretches the 28 units between them.
void RegisterSprite(const std::string& name, Vector2 size, float border = 0) {
  if (platform::ui::Sprites::Exists(name)) return;  // pictures of the shell or the build win
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  s.borderLeft = s.borderRight = s.borderTop = s.borderBottom = border;
  platform::ui::Sprites::Register(s);
}

// Names used as sprites further down are listed here so that they have a registered size. A new
// icon name needs an entry too, unless a picture of that name is registered first.
const char* kIcons[] = {"Reminder_BrushHead", "Reminder_BrushHeadWorn", "Reminder_Info", "Reminder_Reset",
                        "Reminder_Day", "Reminder_Sessions","Settings_Icon_General",  "Settings_Icon_Profile",     "Settings_Icon_Toothbrush",
                        "Settings_Icon_Timer",    "Settings_Icon_Calibration", "Settings_Icon_ETBMode",
                        "Settings_Icon_Offline",  "Settings_Icon_Language",    "Settings_Icon_Delete",
                        "Settings_Icon_Info",     "Settings_Icon_Terms",       "Settings_Icon_Arrow",
                        "Settings_Icon_Light",    "Settings_Icon_Dark",        "Settings_Icon_Noir",
                        "Settings_Icon_FlightMode", "Settings_Icon_Feedback",  "Settings_Icon_Privacy",
                        "Settings_Flight_None",   "Settings_Flight_Ready",     "Settings_Flight_Unused",
                        "Settings_Flight_On",     "Settings_Sound_Off",        "Settings_Sound_On",
                        "Settings_Icon_Back",     "Settings_Icon_Settings"};
// The order matters: BuildMenu turns this list into the flag sprites, and the language page
// indexes those by language value. "en" is 0 and "de" is 1, so an entry put in the middle would
// shift the flags after it.
const char* kLanguageCodes[] = {"en", "de", "fr", "es", "ru", "nl", "pl", "ja", "ko", "it", "uk", "hr", "hu", "debug"};

// Both BuildMenu and BuildReminderPage call this. Repeating it changes nothing, because
// RegisterSprite skips names that exist.
void RegisterArt() {
  RegisterSprite("roundedSquare_50r", {128, 128}, 50);
  RegisterSprite("whiteBorder_4w_46r", {128, 128}, 46);
  for (const char* name : kIcons) RegisterSprite(name, {96, 96});
  for (const char* code : kLanguageCodes) RegisterSprite(std::string("Settings_Flag_") + code, {96, 96});
}

// Puts both anchors on one point, so the element keeps its own size instead of stretching with the
// parent. The pivot says which point of the element lands there: anchor and pivot {0.5, 1} with
// position {0, -8} put its top edge 8 units below the parent's top, centred.
void Pin(RectTransform* r, Vector2 anchor, Vector2 pivot, Vector2 position) {
  r->anchorMin = r->anchorMax = anchor;
  r->pivot = pivot;
  r->anchoredPosition = position;
}

// A page of the menu: a panel over the menu's area.
GameObject* Page(const std::string& name, GameObject* parent, const std::string& title = {}) {
  Image* panel = platform::ui::CreatePanel(name, parent, kPageColour);
  // Without a title no label is made, which leaves the header space free for pages that bring
  // their own heading.
  if (!title.empty()) {
    TextLabel* label = platform::ui::CreateText("Title", panel->gameObject(), title, {900, 80}, 40);
    Pin(RectTransform::Of(label), {0.5f, 1}, {0.5f, 1}, {0, -kHeaderSpace - 40});
    label->alignment = TextAlignment::Center;
    label->color = kInk;
  }
  return panel->gameObject();
}

// A scroll view over a page below the header; its content is top-anchored.
platform::ui::ScrollRect* PageScroll(const std::string& name, GameObject* page) {
  // The size given here is provisional, as the view is stretched over the page next.
  platform::ui::ScrollRect* scroll = platform::ui::CreateScrollView(name, page, {1080, 1600}, 1000);
  RectTransform* r = RectTransform::Of(scroll->gameObject());
  r->Stretch();
  // Lowers the top edge by 140 units after the stretch. This is the kind of negative offset that
  // ShowSubPage_DeleteProfile adds to the content height when it decides whether to scroll.
  r->SetOffsetMax({0, -kHeaderSpace});
  if (auto* image = scroll->GetComponent<Image>()) image->color = kPageColour;
  return scroll;
}

// A list row: a white button with an icon on the left and its label "ButtonLabel".
Button* Row(const std::string& name, GameObject* parent, float height) {
  // The button is 16 units lower than its row and, by the pin below, starts 8 units down. A row of
  // 160 thus holds a button of 144 with 8 units free above and below, which makes a gap of 16
  // between neighbours.
  Button* button = platform::ui::CreateButton(name, parent, "", {1000, height - 16});
  GameObject* g = button->gameObject();
  Pin(RectTransform::Of(g), {0.5f, 1}, {0.5f, 1}, {0, -8});
  // A plain white panel: the row's caption is its label alone.
  if (auto* image = button->GetComponent<Image>()) image->color = kRowColour;
  if (GameObject* text = g->FindChild("Text")) {
    // LabelOf looks for this name when the list pages fill copies of a row, so the two must change
    // together.
    text->SetName("ButtonLabel");
    auto* label = text->GetComponent<TextLabel>();
    label->fontSize = 40;
    label->color = kInk;
    label->alignment = TextAlignment::Left;
    RectTransform* lr = RectTransform::Of(text);
    lr->Stretch();
    // The text starts 150 units in, clear of the icon, which covers 30 to 126. On a row 1000 wide
    // it ends at 910, as the right side is kept free for 90 units.
    lr->SetOffsetMin({150, 0});
    lr->SetOffsetMax({-90, 0});
  }
  // Made without a sprite; whoever uses the row sets one. IconOf and BuildGeneralPage find the
  // image by the name "Icon".
  Image* icon = platform::ui::CreateImage("Icon", g, {96, 96});
  Pin(RectTransform::Of(icon), {0, 0.5f}, {0, 0.5f}, {30, 0});
  icon->preserveAspect = true;
  return button;
}

// A button with a centred label "Label".
Button* ActionButton(const std::string& name, GameObject* parent, Vector2 size, Vector2 position) {
  // The position is measured from the top centre of the parent to the top centre of the button, so
  // y is normally negative.
  Button* button = platform::ui::CreateButton(name, parent, "", size);
  Pin(RectTransform::Of(button->gameObject()), {0.5f, 1}, {0.5f, 1}, position);
  if (auto* image = button->GetComponent<Image>()) {  // also before the button wakes up
    image->SetSprite(std::string_view("roundedSquare_50r"));
    // Slicing keeps the rounded corners in shape at whatever size the caller asks for.
    image->type = Image::Type::Sliced;
    image->color = kBlue;
  }
  if (GameObject* text = button->gameObject()->FindChild("Text")) {
    text->SetName("Label");
    auto* label = text->GetComponent<TextLabel>();
    label->fontSize = 38;
    label->color = UiColor::white();
    label->alignment = TextAlignment::Center;
  }
  return button;
}

// Finds the label by type, so it works whether the child is still called "Text" or has been
// renamed. The button must not be null.
TextLabel* ButtonText(Button* b) { return b->gameObject()->GetComponentInChildren<TextLabel>(true); }

// Builds the general page's rows and leaves their captions empty. A row is known by its index: the
// icon table and the theme toggle below both rely on the order in generalPageButton.
void BuildGeneralPage(SettingsMenu* menu, GameObject* area) {
  GameObject* page = Page("GeneralPage", area);
  menu->subPage_General = page;
  platform::ui::ScrollRect* scroll = PageScroll("GeneralScroll", page);
  menu->generalScrollArea = scroll;
  menu->generalScrollRect = RectTransform::Of(scroll->gameObject());
  GameObject* content = scroll->Content()->gameObject();
  for (int r = 0; r < 7; ++r) {
    Button* row = Row("Option" + std::to_string(r), content, kRowHeight);
    menu->generalPageButton.push_back(row);
  }
  // One entry per row, in row order. Null leaves the row's icon without a picture here, as for
  // rows 1 and 2.
  const char* rowIcons[] = {"Settings_Icon_Language", nullptr, nullptr, "Settings_Icon_Feedback", "Settings_Icon_Terms",
                            "Settings_Icon_Privacy", "Settings_Icon_Dark"};
  for (int r = 0; r < 7; ++r)
    if (rowIcons[r])
      if (GameObject* icon = menu->generalPageButton[r]->gameObject()->FindChild("Icon"))
        icon->GetComponent<Image>()->SetSprite(std::string_view(rowIcons[r]));
  // Row 6 carries the theme toggle.
  GameObject* row6 = menu->generalPageButton[6]->gameObject();
  // The toggle is a strip of three fields, 110 units each, which gives its width of 330.
  GameObject* toggle = platform::ui::CreateUIObject("Toggle", row6);
  RectTransform* tr = RectTransform::Of(toggle);
  tr->sizeDelta = {330, 110};
  Pin(tr, {1, 0.5f}, {1, 0.5f}, {-30, 0});
  Image* bg = platform::ui::CreateImage("BG", toggle, {330, 110}, "roundedSquare_50r");
  bg->type = Image::Type::Sliced;
  // The names count from 1 while i counts from 0: ToggleOption1 sits at x -110, ToggleOption2 at 0
  // and ToggleOption3 at 110.
  for (int i = 0; i < 3; ++i) {
    Image* option = platform::ui::CreateImage("ToggleOption" + std::to_string(i + 1), toggle, {80, 80});
    RectTransform::Of(option)->anchoredPosition = {-110.0f + 110.0f * static_cast<float>(i), 0};
  }
  // Made after the options, so it is drawn over them. It starts at x -110, on the first option,
  // and its icon is its child so that both move together.
  GameObject* knob = platform::ui::CreateImage("ToggleHighlight", toggle, {100, 100}, "roundedSquare_50r")->gameObject();
  RectTransform::Of(knob)->anchoredPosition = {-110, 0};
  platform::ui::CreateImage("KnobIcon", knob, {70, 70});
  TextLabel* toggleLabel = platform::ui::CreateText("ToggleLabel", toggle, "", {200, 60}, 30);
  toggleLabel->alignment = TextAlignment::Center;
  toggleLabel->gameObject()->SetActive(false);

  // A half-transparent black panel made after the scroll view, so it dims the list when shown. It
  // starts hidden.
  GameObject* box = platform::ui::CreatePanel("ConfirmationPopupBox", page, UiColor(0, 0, 0, 0.5f))->gameObject();
  box->SetActive(false);
  menu->confirmationPopupBox = box;
  menu->general_AirplaneModeIconSprites = {"Settings_Flight_None", "Settings_Flight_Ready", "Settings_Flight_Unused",
                                           "Settings_Flight_On"};
  menu->general_SoundIconSprites = {"Settings_Sound_Off", "Settings_Sound_On"};
}

// Builds the account page with empty texts and hands the labels to the menu. The menu gets no
// pointer to the three buttons themselves; their taps reach it through the listeners added below.
void BuildAccountPage(SettingsMenu* menu, GameObject* area) {
  GameObject* page = Page("AccountPage", area);
  menu->subPage_Profile = page;
  Image* field = platform::ui::CreateImage("UsernameField", page, {900, 110}, "roundedSquare_50r");
  field->type = Image::Type::Sliced;
  Pin(RectTransform::Of(field), {0.5f, 1}, {0.5f, 1}, {0, -440});
  TextLabel* header = platform::ui::CreateText("UsernameHeader", field->gameObject(), "", {900, 50}, 32);
  // The header hangs on the field's top edge by its own bottom edge, so it stands 6 units above
  // the field and moves with it.
  Pin(RectTransform::Of(header), {0.5f, 1}, {0.5f, 0}, {0, 6});
  header->color = kInk;
  menu->account_UsernameHeader = header;
  TextLabel* value = platform::ui::CreateText("UsernameValue", field->gameObject(), "", {840, 80}, 36);
  value->alignment = TextAlignment::Left;
  value->color = kInk;
  menu->account_UsernameValue = value;

  // The page is stacked from the top: the field covers 440 to 550, this button 600 to 720 and the
  // contact button 760 to 880. A taller part needs the ones below it moved.
  Button* reset = ActionButton("ResetButton", page, {900, 120}, {0, -600});
  menu->account_PasswordResetLabel = ButtonText(reset);
  Button* contact = ActionButton("ContactButton", page, {900, 120}, {0, -760});
  menu->account_ContactSupportLabel = ButtonText(contact);
  Button* logout = ActionButton("LogoutButton", page, {900, 120}, {0, -1480});
  menu->account_LogoutLabel = ButtonText(logout);

  TextLabel* last = platform::ui::CreateText("LastDevice", page, "", {900, 240}, 34);
  // Measured from the bottom edge, unlike the buttons, so its distance to them depends on the
  // page's height. On a page 1920 high the box covers 1240 to 1480 from the top and ends where the
  // logout button begins.
  Pin(RectTransform::Of(last), {0.5f, 0}, {0.5f, 0.5f}, {0, 560});
  last->alignment = TextAlignment::Center;
  last->color = kInk;
  menu->account_LastDevice = last;

  platform::engine::ObjectRef<SettingsMenu> self(menu);
  reset->onClick.AddListener([self] {
    if (SettingsMenu* m = self.Get()) m->Button_Account_ResetPassword();
  });
  contact->onClick.AddListener([self] {
    if (SettingsMenu* m = self.Get()) m->Button_Account_ContactSupport();
  });
  logout->onClick.AddListener([self] {
    if (SettingsMenu* m = self.Get()) m->Button_Account_Logout();
  });
  // A recipe for the button, not a button on this page. The builder captures nothing, so it
  // doesn't depend on the objects made above.
  menu->account_EditProfileButtonTemplate =
      platform::ui::Template("AccountEditProfileButton", [](GameObject* parent) {
        Button* b = ActionButton("EditProfileButton", parent, {400, 90}, {0, 0});
        RectTransform* r = RectTransform::Of(b->gameObject());
        // Replaces the top-centre pin of ActionButton; with the position still {0, 0} the button
        // sits exactly in its parent's top right corner.
        r->anchorMin = r->anchorMax = r->pivot = {1, 1};
        return b->gameObject();
      });
}

void BuildTimerPage(SettingsMenu* menu, GameObject* area) {
  GameObject* page = Page("BrushingTimePage", area);
  menu->subPage_BrushingTime = page;
  TextLabel* header = platform::ui::CreateText("SubHeader", page, "", {900, 80}, 40);
  Pin(RectTransform::Of(header), {0.5f, 1}, {0.5f, 1}, {0, -kHeaderSpace - 40});
  header->alignment = TextAlignment::Center;
  header->color = kInk;
  menu->timer_SubHeader = header;
  // The icon, and the band behind the drum's middle label with its two stripes.
  GameObject* props = platform::ui::CreateUIObject("Props", page);
  RectTransform::Of(props)->Stretch();
  Image* icon = platform::ui::CreateImage("TimerIcon", props, {120, 120}, "Settings_Icon_Timer");
  Pin(RectTransform::Of(icon), {0.5f, 1}, {0.5f, 1}, {0, -kHeaderSpace - 150});
  Image* band = platform::ui::CreateImage("Blue", props, {600, 150});
  // The band shares its centre, 100 units below the middle, with the scroller placed further down.
  // Move both or the band no longer marks the middle label.
  Pin(RectTransform::Of(band), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -100});
  band->color = UiColor::FromBytes(0xDD, 0xE9, 0xF5);
  // The offsets are half of the band's height of 150, so the stripes lie centred on its upper and
  // lower edges.
  for (const auto& [name, y] : {std::pair<const char*, float>{"StripeU", 75}, {"StripeD", -75}}) {
    Image* stripe = platform::ui::CreateImage(name, band->gameObject(), {600, 4});
    Pin(RectTransform::Of(stripe), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, y});
    stripe->color = kBlue;
  }
  // Two to three minutes in steps of 15 s.
  app::UITimeScroller* scroller = app::CreateTimeScroller(page, {600, 600}, 120, 15, 5);
  Pin(RectTransform::Of(scroller->gameObject()), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -100});
  scroller->textColor = kInk;
  menu->UITimeScrollerScript = scroller;
}

// Two date labels side by side, left empty for the menu to fill. With widths of 400 and centres at
// -220 and 220 they leave a gap of 40 between them.
void BuildReportPage(SettingsMenu* menu, GameObject* area) {
  GameObject* page = Page("ReportPage", area);
  menu->subPage_Report = page;
  TextLabel* start = platform::ui::CreateText("StartDate", page, "", {400, 80}, 40);
  Pin(RectTransform::Of(start), {0.5f, 1}, {0.5f, 1}, {-220, -400});
  TextLabel* end = platform::ui::CreateText("EndDate", page, "", {400, 80}, 40);
  Pin(RectTransform::Of(end), {0.5f, 1}, {0.5f, 1}, {220, -400});
  menu->report_StartDateValueRich = start;
  menu->report_EndDateValueRich = end;
}

// The manual-date popup and the menu's date picker, on the overlay layer.
void BuildReminderPopup(SettingsMenu* menu, GameObject* overlay) {
  app::GenericPopupController* popup = app::BuildGenericPopup(overlay);
  popup->gameObject()->SetName("ManualReminderPopup");
  // The date field goes onto the popup's panel when it has one, else onto the popup object itself.
  GameObject* panel = popup->panelRect ? popup->panelRect->gameObject() : popup->gameObject();
  Button* field = platform::ui::CreateButton("DateField", panel, "", {500, 90});
  Pin(RectTransform::Of(field->gameObject()), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 40});
  if (auto* image = field->GetComponent<Image>()) image->SetSprite(std::string_view("roundedSquare_50r"));
  // The label is used without a test, so the button must have come with one from CreateButton.
  TextLabel* label = ButtonText(field);
  label->fontSize = 40;
  label->color = kInk;
  label->alignment = TextAlignment::Center;
  menu->reminder_manualSetPopup = popup;
  menu->reminder_manualReminderDateRich = label;
  platform::engine::ObjectRef<SettingsMenu> self(menu);
  field->onClick.AddListener([self] {
    if (SettingsMenu* m = self.Get()) m->Button_Reminder_ChooseDate();
  });
  // Built after the manual-date popup on the same overlay, which puts it above that popup when
  // both are open.
  app::DateSelectorPopup* picker = app::BuildDateSelectorPopup(overlay);
  menu->datePopup = picker;
}

// Builds the menu's object tree from back to front, then adds the SettingsMenu component and
// points its fields at the parts. Later siblings are drawn over earlier ones, so main page,
// sub-pages, back button and overlay must be created in this order.
GameObject* BuildMenu(GameObject* parent) {
  RegisterArt();
  Image* rootImage = platform::ui::CreatePanel("SettingsMenu", parent, kPageColour);
  GameObject* root = rootImage->gameObject();

  GameObject* main = Page("MainPage", root);
  main->GetComponent<Image>()->color = UiColor(1, 1, 1, 0);  // the menu's own background shows
  platform::ui::ScrollRect* mainScroll = PageScroll("MainScrollView", main);
  GameObject* content = mainScroll->Content()->gameObject();
  // This row serves as the pattern for the main page's categories and is handed over as
  // categoryButtonTemplate.
  Button* category = Row("CategoryButton", content, 170);

  Button* theme = platform::ui::CreateButton("ThemeButton", main, "", {100, 100});
  Pin(RectTransform::Of(theme->gameObject()), {1, 1}, {1, 1}, {-40, -60});
  theme->gameObject()->SetActive(false);

  // An empty container stretched over the menu that holds the sub-pages, so they stay below the
  // back button and the overlay.
  GameObject* area = platform::ui::CreateUIObject("SubPages", root);
  RectTransform::Of(area)->Stretch();

  // In the pages' header space, above their lists; hidden until a sub-page opens.
  Button* back = platform::ui::CreateButton("BackButton", root, "", {100, 100});
  // From 20 to 120 units below the top, which fits into the 140 units that PageScroll leaves free.
  Pin(RectTransform::Of(back->gameObject()), {0, 1}, {0, 1}, {30, -20});
  back->gameObject()->SetActive(false);
  // CreateButton brings a text child, which an arrow button has no use for.
  if (GameObject* text = back->gameObject()->FindChild("Text")) text->SetActive(false);
  Image* arrow = platform::ui::CreateImage("Arrow", back->gameObject(), {70, 70}, "Settings_Icon_Back");
  (void)arrow;
  if (auto* image = back->GetComponent<Image>()) image->color = UiColor(1, 1, 1, 0);
  // The grown-up app's icon (coloured by its theme when a page opens).
  Image* backIcon = platform::ui::CreateImage("Icon", back->gameObject(), {70, 70});
  backIcon->color = UiColor(1, 1, 1, 0);

  // The last child of the root, so popups in it cover the pages and the back button. It stays
  // inactive until one is needed.
  GameObject* overlay = platform::ui::CreateUIObject("Overlay", root);
  RectTransform::Of(overlay)->Stretch();
  overlay->SetActive(false);

  // The fields are filled after the component has been added, so code that runs during the adding
  // can't count on them.
  auto* menu = root->AddComponent<SettingsMenu>();
  menu->originPage = main;
  menu->mainScrollArea = mainScroll;
  menu->categoryButtonArea = RectTransform::Of(content);
  menu->categoryButtonTemplate = category->gameObject();
  menu->mainPage_ToggleTheme = theme;
  menu->backButton = back->gameObject();
  menu->backButtonIcon = backIcon;
  back->onClick.AddListener([self = platform::engine::ObjectRef<SettingsMenu>(menu)] {
    if (SettingsMenu* m = self.Get()) m->BackButton();
  });
  menu->overlayArea = RectTransform::Of(overlay);

  // The builders need both the component and the container, since they attach their page to the
  // one and store it in the other.
  BuildGeneralPage(menu, area);
  BuildAccountPage(menu, area);
  menu->subPage_Toothbrush = Page("ReminderPage", area);
  BuildTimerPage(menu, area);
  BuildReportPage(menu, area);
  BuildReminderPopup(menu, overlay);
  // Makes a template for a page with one scroll view. The builder keeps its own copy of the name
  // because it can run after this function has returned.
  auto listPage = [](const std::string& name) {
    return platform::ui::Template(name, [name](GameObject* p) {
      GameObject* page = Page(name, p);
      PageScroll("Scroll", page);
      return page;
    });
  };
  menu->scrollListPageTemplate = listPage("ScrollListPage");
  menu->brushModeTemplate = ModeSelectPageTemplate();
  menu->brushCalibrationTemplate = CalibrationPageTemplate();
  menu->offlineBrushingTemplate = OfflineDataPageTemplate();

  // These are sprite names, not pictures, and must match entries in kIcons to get a placeholder.
  menu->icon_General = "Settings_Icon_General";
  menu->icon_Profile = "Settings_Icon_Profile";
  menu->icon_Toothbrush = "Settings_Icon_Toothbrush";
  menu->icon_BrushingTime = "Settings_Icon_Timer";
  menu->icon_BrushingCalibration = "Settings_Icon_Calibration";
  menu->icon_ETBMode = "Settings_Icon_ETBMode";
  menu->icon_OfflineData = "Settings_Icon_Offline";
  menu->icon_Language = "Settings_Icon_Language";
  menu->icon_Delete = "Settings_Icon_Delete";
  menu->icon_Info = "Settings_Icon_Info";
  menu->icon_Terms = "Settings_Icon_Terms";
  menu->icon_Arrow = "Settings_Icon_Arrow";
  menu->icon_LightMode = "Settings_Icon_Light";
  menu->icon_DarkMode = "Settings_Icon_Dark";
  menu->icon_NoirMode = "Settings_Icon_Noir";
  menu->icon_FlightMode = "Settings_Icon_FlightMode";
  menu->icon_Feedback = "Settings_Icon_Feedback";
  menu->icon_Privacy = "Settings_Icon_Privacy";
  // Keeps the order of kLanguageCodes, which is what lets a language value pick its flag.
  for (const char* code : kLanguageCodes) menu->general_LanguageIconSprites.push_back(std::string("Settings_Flag_") + code);
  return root;
}

// The host of the family and grown-up apps' scene: answers the menu's navigation messages.
class SettingsHost : public platform::engine::Behaviour {
 public:
  // May be empty, which silences the host. It is assigned after the component is added, so the
  // handlers read it when a message arrives instead of copying it in Awake.
  std::function<void(const std::string&)> log;
  platform::engine::ObjectRef<TextLabel> header;

 protected:
  void Awake() override {
    RegisterMessage("SetHeader", [this](const platform::engine::Value& v) {
      std::string text;
      if (const auto* list = v.TryAs<platform::engine::ValueList>()) {
        // Joins the non-empty strings and passes over the rest: {"Settings", "", "Language"}
        // becomes "Settings > Language".
        for (const auto& part : *list)
          if (const auto* s = part.TryAs<std::string>())
            if (!s->empty()) text += (text.empty() ? "" : " > ") + *s;
      } else if (const auto* s = v.TryAs<std::string>()) {
        text = *s;
      }
      // A value that is neither a list nor a string leaves the text empty, so it clears the
      // header.
      if (TextLabel* label = header.Get()) label->SetText(text);
      Log("SetHeader \"" + text + "\"");
    });
    // These messages are just written down. Capturing the pointer is enough, as it points to a
    // string literal that lives as long as the program.
    for (const char* m : {"ReturnToMain", "OpenSubMenu", "UpdateMenu", "SwitchParentMenu"})
      RegisterMessage(m, [this, m](const platform::engine::Value&) { Log(m); });
    RegisterMessage("TriggerDateSelect", [this](const platform::engine::Value& v) { TriggerDateSelect(v); });
  }

 public:
  // The host's own date picker (made at the first request, on top of the host's canvas).
  platform::engine::ObjectRef<app::DateSelectorPopup> picker;

  // {receiver, method, start date, future allowed, past allowed}: the picker opens on the
  // start date and answers the receiver's method with the chosen date (-1 when confirmed
  // untouched, 0 on cancel). A request of any other shape is refused with a log line.
  void TriggerDateSelect(const platform::engine::Value& v) {
    using platform::engine::ObjectRef;
    // A chain of checks in which each pointer is null unless the one before it was found. Testing
    // the last one therefore covers the list's size and the types of the four checked elements.
    const auto* list = v.TryAs<platform::engine::ValueList>();
    const ObjectRef<GameObject>* receiver =
        list && list->size() == 5 ? (*list)[0].TryAs<ObjectRef<GameObject>>() : nullptr;
    const std::string* method = receiver ? (*list)[1].TryAs<std::string>() : nullptr;
    const bool* future = method ? (*list)[3].TryAs<bool>() : nullptr;
    const bool* past = future ? (*list)[4].TryAs<bool>() : nullptr;
    // The order matters: once `past` is known to be set, receiver and method are too and may be
    // followed. The receiver must also still exist and the method have a name, or the answer would
    // have nowhere to go.
    if (!past || !receiver->Get() || method->empty()) {
      Log("TriggerDateSelect refused: not {receiver, method, date, bool, bool}");
      return;
    }
    // One picker is reused for later requests. If it has been destroyed in the meantime the
    // reference is empty and a new one is built.
    if (!picker) {
      picker = app::BuildDateSelectorPopup(gameObject());
      if (!picker) return;
    }
    app::DateSelectorPopup* p = picker.Get();
    // Brings the picker back to the front, over objects added to the canvas since it was last
    // used.
    p->gameObject()->SetAsLastSibling();
    // Element 2 is the one part the checks above leave out: a value that gives no date falls back
    // to today.
    p->startDate = app::DateSelectorPopup::AnswerDate((*list)[2]).value_or(platform::ui::DateTime::Today());
    p->gameObject()->SetActive(true);
    p->ShowDateSelector(*future, *past);
    // Set again on each request, because the shared picker would otherwise still answer the
    // previous receiver.
    p->SetPopupDualActionCustom(-1, receiver->Get(), *method);
    p->AllowExit(true);
    Log("TriggerDateSelect " + *method);
  }

 private:
  void Log(const std::string& line) {
    if (log) log("host: " + line);
  }
};

// The analytics host ("AppManager" or "AppSys"): writes down every message it gets.
class AnalyticsHost : public platform::engine::Behaviour {
 public:
  std::function<void(const std::string&)> log;

 protected:
  void Awake() override {
    for (const char* m : {"LogButtonEvent", "LogSubScreen", "LogNewScreenEvent", "ShowOnboarding"})
      RegisterMessage(m, [this, m](const platform::engine::Value& v) {
        // Turns the payload into one line of text. A list gives its strings joined by commas and
        // drops other types, so {"a", 3, "b"} becomes "a, b"; a lone int is written in digits, and
        // other values leave the braces empty.
        std::string args;
        if (const auto* list = v.TryAs<platform::engine::ValueList>()) {
          for (const auto& part : *list)
            if (const auto* s = part.TryAs<std::string>()) args += (args.empty() ? "" : ", ") + *s;
        } else if (const auto* s = v.TryAs<std::string>()) {
          args = *s;
        } else if (const int* i = v.TryAs<int>()) {
          args = std::to_string(*i);
        }
        if (log) log(std::string("analytics: ") + m + " {" + args + "}");
      });
  }
};

// The brush-head reminder page: counts, gauge, head picture, tip and info, and its buttons.
GameObject* BuildReminderPage(GameObject* parent) {
  // Needed here as well, because this page can be registered and created without the settings
  // menu.
  RegisterArt();
  GameObject* root = Page("ToothbrushReminderPage", parent);
  root->SetActive(false);  // the page starts once its parts are in place
  auto* page = root->AddComponent<ToothbrushReminderPage>();
  // The countdown panel at the top, the info block below it (the children's editions move
  // the info text and icon further down within that block).
  constexpr float kPanelHeight = 800;
  // The panel's top is 160 units below the page's top and its bottom at 960. Its parts are placed
  // from its own top edge.
  Image* panel = platform::ui::CreateImage("MainPanel", root, {980, kPanelHeight}, "roundedSquare_50r");
  panel->type = Image::Type::Sliced;
  Pin(RectTransform::Of(panel), {0.5f, 1}, {0.5f, 1}, {0, -kHeaderSpace - 20});
  GameObject* p = panel->gameObject();
  page->mainPanelBG = panel;
  // Makes an empty centred label whose position is measured from the parent's top centre, like the
  // other parts of this page.
  auto text = [](const std::string& name, GameObject* parent, Vector2 size, float fontSize, Vector2 pos) {
    TextLabel* t = platform::ui::CreateText(name, parent, "", size, fontSize);
    Pin(RectTransform::Of(t), {0.5f, 1}, {0.5f, 1}, pos);
    t->alignment = TextAlignment::Center;
    return t;
  };
  page->subheaderText = text("Subheader", p, {900, 60}, 40, {0, -20});
  Image* gaugeBG = platform::ui::CreateImage("GaugeBG", p, {800, 40}, "roundedSquare_50r");
  Pin(RectTransform::Of(gaugeBG), {0.5f, 1}, {0.5f, 1}, {0, -95});
  Image* fill = platform::ui::CreateImage("GaugeFill", gaugeBG->gameObject(), {800, 40});
  // The fill covers the whole gauge; the Filled type shows a share of it, so the countdown changes
  // the fill and not the width.
  RectTransform::Of(fill)->Stretch();
  fill->type = Image::Type::Filled;
  page->countdownGaugeBG = gaugeBG;
  page->countdownGaugeFill = fill;
  Image* head = platform::ui::CreateImage("BrushHead", p, {200, 200}, "Reminder_BrushHead");
  Pin(RectTransform::Of(head), {0.5f, 1}, {0.5f, 1}, {0, -150});
  page->brushHeadMain = head;
  // This overlay and the next are children of the head picture and of its size, so they follow it
  // when it is moved.
  page->brushHeadGaugeOverlay = platform::ui::CreateImage("BrushHeadGauge", head->gameObject(), {200, 200});
  page->brushFadeOverlay = platform::ui::CreateImage("BrushFade", head->gameObject(), {200, 200});
  page->dayIcon = platform::ui::CreateImage("DayIcon", p, {60, 60}, "Reminder_Day");
  Pin(RectTransform::Of(page->dayIcon.Get()), {0.5f, 1}, {0.5f, 1}, {-380, -370});
  // The lower half of the panel is stacked closely: days at 370 to 430, sessions at 440 to 500,
  // tip at 510 to 600, then the buttons at 615 to 695 and 705 to 785, inside a panel of 800.
  page->dayCount = text("DayCount", p, {700, 60}, 38, {60, -370});
  page->sessionsIcon = platform::ui::CreateImage("SessionsIcon", p, {60, 60}, "Reminder_Sessions");
  Pin(RectTransform::Of(page->sessionsIcon.Get()), {0.5f, 1}, {0.5f, 1}, {-380, -440});
  page->sessionCount = text("SessionCount", p, {700, 60}, 38, {60, -440});
  page->tipText = text("Tip", p, {900, 90}, 30, {0, -510});
  Button* autoSet = ActionButton("AutoSetButton", p, {800, 80}, {0, -615});
  Button* manual = ActionButton("ManualSetButton", p, {800, 80}, {0, -705});
  // The set-manually button is drawn as a frame: a light inner panel inside the button's own
  // image, behind its label, so the label reads in the button's colour.
  Image* inner = platform::ui::CreateImage("Inner", manual->gameObject(), {800, 80});
  inner->color = kPageColour;
  // Keeps the inner panel out of hit-testing, so taps land on the button's own image.
  inner->raycastTarget = false;
  RectTransform::Of(inner)->Stretch();
  // Five units on each side stay uncovered, and that rim of the button's image is the visible
  // frame.
  RectTransform::Of(inner)->SetOffsetMin({5, 5});
  RectTransform::Of(inner)->SetOffsetMax({-5, -5});
  inner->gameObject()->SetAsFirstSibling();
  page->autoSetButton = autoSet;
  page->manualSetButton = manual;
  GameObject* info = platform::ui::CreateUIObject("InfoArea", root);
  RectTransform* ir = RectTransform::Of(info);
  ir->sizeDelta = {980, 760};
  // Uses the panel's height, so the info block moves when the panel grows: it starts at 965, 5
  // units below the panel's bottom edge.
  Pin(ir, {0.5f, 1}, {0.5f, 1}, {0, -kHeaderSpace - 25 - kPanelHeight});
  page->infoIcon = platform::ui::CreateImage("InfoIcon", info, {100, 100});
  Pin(RectTransform::Of(page->infoIcon.Get()), {0.5f, 1}, {0.5f, 1}, {-400, -10});
  page->infoHeader = text("InfoHeader", info, {700, 60}, 36, {60, -30});
  page->infoText = text("InfoText", info, {900, 160}, 28, {0, -110});
  page->brushHead_Kids = "Reminder_BrushHead";
  page->brushHeadWorn_Kids = "Reminder_BrushHeadWorn";
  page->infoSprite_Kids = "Reminder_Info";
  page->resetPopupIcon = page->resetPopupIconKids = "Reminder_Reset";
  platform::engine::ObjectRef<ToothbrushReminderPage> self(page);
  autoSet->onClick.AddListener([self] {
    if (auto* r = self.Get()) r->ButtonAction_AutoSetNextDate();
  });
  manual->onClick.AddListener([self] {
    if (auto* r = self.Get()) r->ButtonAction_ShowSetManualPopup();
  });
  root->SetActive(true);
  return root;
}

}  // namespace

// Separate from the menu's registration, so the reminder page can be had alone. This stores the
// builder under the page's path; the page is made when that path is instantiated.
void RegisterToothbrushReminderPageTemplate() {
  platform::ui::Templates::Register(ToothbrushReminderPage::TemplatePath, BuildReminderPage);
}

// Must run before something instantiates the menu by its path, as CreateSettingsHostScene does.
// The edit-profile page is filled in only if its path is still free, so a page registered earlier
// is kept.
void RegisterSettingsMenuTemplates() {
  platform::ui::Templates::Register(SettingsMenu::TemplatePath, BuildMenu);
  RegisterToothbrushReminderPageTemplate();
  // The edit-profile page's content is not ours: an empty page.
  if (!platform::ui::Templates::Exists(SettingsMenu::EditProfilePagePath))
    platform::ui::Templates::Register(SettingsMenu::EditProfilePagePath,
                                      [](GameObject* p) { return Page("AccountEditProfile", p); });
}

// Sets up what surrounds the menu: an object for analytics messages, a canvas with the host
// component, a header bar, a background and a button that opens the menu. The log function is
// copied to both hosts and to that button, and may be empty.
SettingsHostScene CreateSettingsHostScene(std::function<void(const std::string&)> log) {
  SettingsHostScene scene;
  const bool grownUp = GamesShell().currentApp() == gseam::AppType::GROWNUPAPP;
  // The analytics host: the scene's own object of that name when there is one.
  const char* analyticsName = grownUp ? "AppSys" : "AppManager";
  // Looks for an existing object first, so that messages sent by name don't face two objects
  // called the same.
  GameObject* analytics = GameObject::Find(analyticsName);
  if (!analytics) analytics = GameObject::Create(analyticsName);
  analytics->AddComponent<AnalyticsHost>()->log = log;

  platform::ui::Canvas* canvas = platform::ui::CreateCanvas("SettingsHostCanvas", {1080, 1920}, 0, 10);
  scene.canvas = canvas->gameObject();
  auto* host = scene.canvas->AddComponent<SettingsHost>();
  host->log = log;
  // The host's header bar above the menu (the grown-up menu keeps the top 100 units free).
  const float barHeight = grownUp ? 100.0f : 200.0f;
  Image* bar = platform::ui::CreateImage("HeaderBar", scene.canvas, {1080, barHeight});
  RectTransform* barRect = RectTransform::Of(bar);
  // The anchors span the canvas's width, so a sizeDelta.x of 0 means exactly as wide as the canvas
  // and replaces the 1080 given above.
  barRect->anchorMin = {0, 1};
  barRect->anchorMax = {1, 1};
  barRect->pivot = {0.5f, 1};
  barRect->anchoredPosition = {0, 0};
  barRect->sizeDelta = {0, barHeight};
  bar->color = kBlue;
  TextLabel* header = platform::ui::CreateText("Header", bar->gameObject(), "", {760, 80}, grownUp ? 38 : 44);
  header->alignment = TextAlignment::Center;
  header->color = UiColor::white();
  host->header = header;
  scene.header = header;

  // The scene's background behind the menu (the grown-up menu's pages are see-through).
  Image* background = platform::ui::CreatePanel("MenuBackground", scene.canvas,
                                                grownUp ? UiColor::FromBytes(0x02, 0x18, 0x30) : kPageColour);
  // Placed behind the other children of the canvas and kept hidden until the settings button is
  // tapped.
  background->gameObject()->SetAsFirstSibling();
  background->gameObject()->SetActive(false);
  platform::engine::ObjectRef<GameObject> backgroundRef(background->gameObject());

  // Gives null when no menu can be made from the path. The scene is still returned then, with a
  // settings button that does nothing.
  GameObject* menuObject = platform::ui::Instantiate(SettingsMenu::TemplatePath, scene.canvas);
  scene.menu = menuObject ? menuObject->GetComponent<SettingsMenu>() : nullptr;
  if (scene.menu) {
    // The canvas object carries the SettingsHost component, so it is the one to name as the menu's
    // parent.
    scene.menu->parentMenu = scene.canvas;
    RectTransform* r = RectTransform::Of(menuObject);
    r->Stretch();
    // Starts the menu right below the bar: 200 units down in the family app, 100 in the grown-up
    // one.
    r->SetOffsetMax({0, -barHeight});
  }

  // Leaves 15 units above and below the button within the bar: 170 of 200, or 70 of 100. The icon
  // is another 30 smaller, so 140 or 40.
  const float buttonSize = barHeight - 30;
  Button* open = platform::ui::CreateButton("SettingsButton", scene.canvas, "", {buttonSize, buttonSize});
  Pin(RectTransform::Of(open->gameObject()), {1, 1}, {1, 1}, {-15, -15});
  if (GameObject* text = open->gameObject()->FindChild("Text")) text->SetActive(false);
  platform::ui::CreateImage("Icon", open->gameObject(), {buttonSize - 30, buttonSize - 30}, "Settings_Icon_Settings");
  scene.settingsButton = open;
  platform::engine::ObjectRef<SettingsMenu> menuRef(scene.menu);
  open->onClick.AddListener([menuRef, backgroundRef, log] {
    // With no menu the tap ends here, before the log line and before the background is shown.
    SettingsMenu* m = menuRef.Get();
    if (!m) return;
    if (log) log("host: settings button");
    if (GameObject* b = backgroundRef.Get()) b->SetActive(true);
    // The menu is switched on before its main page is asked for, since it was left inactive below.
    m->gameObject()->SetActive(true);
    m->ShowMainPage();
  });
  // Switched off once it has been placed and wired, so the scene starts with the bar and its
  // button alone.
  if (menuObject) menuObject->SetActive(false);
  return scene;
}

}  // namespace app
