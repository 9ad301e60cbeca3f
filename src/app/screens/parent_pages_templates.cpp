// Small pages of our own for the four older parent pages: plain panels with their buttons,
// rows and popups bound to the scripts' operations, and a birth-year gate as the last child
// that covers the page (and takes every touch) while it is shown.

#include "app/screens/parent_pages.h"
#include "app/shell/generic_popup_controller.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::ObjectRef;
using platform::ui::Color;
using platform::ui::RectTransform;
using platform::ui::TextAlignment;
using platform::ui::Vector2;

const Color kPageColour = Color::FromBytes(0xF2, 0xF6, 0xFA);
const Color kInk = Color::FromBytes(0x04, 0x27, 0x51);

// Anchoring both corners to one point keeps the element's own size whatever the parent's; the
// position then runs from that point to the element's centre. Anchor {0.5, 1} with position {0,
// -60} puts the centre 60 below the middle of the parent's top edge.
void Pin(GameObject* g, Vector2 anchor, Vector2 position) {
  RectTransform* r = RectTransform::Of(g);
  r->anchorMin = r->anchorMax = anchor;
  r->pivot = {0.5f, 0.5f};
  r->anchoredPosition = position;
}

// Starts with empty text, so nothing shows until the page's script sets it. The position is
// measured from the parent's top centre.
platform::ui::TextLabel* Label(const std::string& name, GameObject* parent, Vector2 position, float size = 36) {
  platform::ui::TextLabel* t = platform::ui::CreateText(name, parent, "", {800, 70}, size);
  Pin(t->gameObject(), {0.5f, 1}, position);
  t->alignment = TextAlignment::Center;
  t->color = kInk;
  return t;
}

// The name serves as both object name and first caption. The listener holds an ObjectRef and looks
// the page up at each click, so a click that finds no page does nothing; the action is copied into
// the listener and must not refer to the builder's locals.
template <class Page, class Action>
platform::ui::Button* Button(const std::string& name, GameObject* parent, Vector2 position, Page* page,
                             Action action, Vector2 size = {600, 110}) {
  platform::ui::Button* b = platform::ui::CreateButton(name, parent, name, size);
  Pin(b->gameObject(), {0.5f, 1}, position);
  ObjectRef<Page> ref(page);
  b->onClick.AddListener([ref, action] {
    if (Page* p = ref.Get()) action(*p);
  });
  return b;
}

// Gives null when the button has no "Text" child or that child has no label; the button itself
// must not be null.
platform::ui::TextLabel* ButtonLabel(platform::ui::Button* b) {
  GameObject* text = b->gameObject()->FindChild("Text");
  return text ? text->GetComponent<platform::ui::TextLabel>() : nullptr;
}

GameObject* Panel(const std::string& name, GameObject* parent, Color colour = kPageColour) {
  return platform::ui::CreatePanel(name, parent, colour)->gameObject();
}

// The gate: a shade over the page with the box "AgeGate" (header, two texts, the year field
// and a confirm button).
struct Gate {
  GameObject* cover = nullptr;
  platform::ui::TextLabel *header = nullptr, *text1 = nullptr, *text2 = nullptr, *placeholder = nullptr;
  platform::ui::InputField* field = nullptr;
  platform::ui::Button* confirm = nullptr;
};

// Call this after the page's other children are made, because the gate covers them only as the
// last sibling. It comes back hidden and without listeners: each builder connects the confirm
// button, and the year field where needed, to its own script type.
Gate BuildGate(GameObject* page) {
  Gate g;
  g.cover = Panel("AgeGateCover", page, Color(0, 0, 0, 0.6f));
  platform::ui::Image* box = platform::ui::CreateImage("AgeGate", g.cover, {900, 800});
  GameObject* b = box->gameObject();
  g.header = Label("Header", b, {0, -70}, 44);
  g.text1 = Label("Description", b, {0, -170}, 30);
  g.field = platform::ui::CreateInputField("YearField", b, "", {400, 100});
  Pin(g.field->gameObject(), {0.5f, 0.5f}, {0, -20});
  if (GameObject* ph = g.field->gameObject()->FindChild("Placeholder"))
    g.placeholder = ph->GetComponent<platform::ui::TextLabel>();
  g.text2 = Label("Subtext", b, {0, -560}, 24);
  g.confirm = platform::ui::CreateButton("Confirm", b, "OK", {300, 90});
  // Anchored to the box's bottom edge, unlike the labels, which hang from the top: the centre is
  // 90 up, so the 90-high button spans 45 to 135 above the edge.
  Pin(g.confirm->gameObject(), {0.5f, 0}, {0, 90});
  g.cover->SetActive(false);
  return g;
}

}  // namespace

// The script sits on the root while everything visible hangs under the area below it. Hiding the
// area therefore leaves the script's own object active, ready to show it again.
ParentArea* BuildParentAreaPage(GameObject* parent) {
  GameObject* root = platform::ui::CreateUIObject("ParentAreaPage", parent);
  RectTransform::Of(root)->Stretch();
  auto* page = root->AddComponent<ParentArea>();
  page->targetCanvas = parent;

  GameObject* area = Panel("ParentArea", root);
  page->parentAreaObj = area;
  page->main_Header = Label("Header", area, {0, -60}, 48);
  page->parentAreaText = Label("AreaText", area, {0, -140});
  // Captures locals by reference, which holds only because it is called within this builder; what
  // outlives the builder is the copy of the action that Button stores.
  auto main = [&](const std::string& name, float y, auto action) {
    return Button(name, area, {0, y}, page, action);
  };
  page->main_language = ButtonLabel(main("LanguageButton", -300, [](ParentArea& p) { p.Button_Language(); }));
  platform::ui::Button* flight = main("AirplaneButton", -440, [](ParentArea& p) { p.Button_Airplanemode(); });
  page->airPlaneMode_Button = flight;
  page->main_airplane = ButtonLabel(flight);
  page->main_delete = ButtonLabel(main("DeleteButton", -580, [](ParentArea& p) { p.Button_Delete(); }));
  page->main_logout = ButtonLabel(main("LogoutButton", -720, [](ParentArea& p) { p.Button_Logout(); }));
  main("CloseButton", -860, [](ParentArea& p) { p.SwitchParentMenu(); });

  // Languages: English, German, Russian as the list's entries 0, 1 and 4.
  GameObject* languages = Panel("LanguagePage", area);
  page->languageObj = languages;
  page->language_Header = Label("Header", languages, {0, -60}, 44);
  // The index is captured by value, since the listener runs long after this call's parameter is
  // gone.
  auto language = [&](const std::string& name, float y, int index) {
    return ButtonLabel(Button(name, languages, {0, y}, page, [index](ParentArea& p) { p.SwitchLanguage(index); }));
  };
  page->language_English = language("English", -300, 0);
  page->language_German = language("German", -440, 1);
  page->language_Russian = language("Russian", -580, 4);
  // Back runs the same operation as the menu's LanguageButton, so that one method has to serve for
  // both opening and closing this page. The deletion page's Back and the flight-mode popup's
  // Cancel are wired the same way.
  Button("Back", languages, {0, -760}, page, [](ParentArea& p) { p.Button_Language(); });
  languages->SetActive(false);

  // Deletion: six rows with a toggle each, and its confirmation.
  GameObject* deletion = Panel("DeletePage", area);
  page->deleteObj = deletion;
  page->delete_Header = Label("Header", deletion, {0, -60}, 44);
  for (int i = 0; i < ParentArea::Rows; ++i) {
    platform::ui::Toggle* toggle =
        platform::ui::CreateToggle("Profile" + std::to_string(i), deletion, "", {700, 100});
    // Rows are 100 high and 130 apart, leaving gaps of 30. The last one, i = 5, is centred at -870
    // and ends at -920, above the DeleteSelected button, whose top is at -985; another row would
    // run into it.
    Pin(toggle->gameObject(), {0.5f, 1}, {0, -220.0f - 130.0f * i});
    page->profileObj[i] = toggle->gameObject();
    page->delete_Toggle[i] = toggle;
    if (GameObject* label = toggle->gameObject()->FindChild("Label"))
      page->profileName[i] = label->GetComponent<platform::ui::TextLabel>();
  }
  Button("DeleteSelected", deletion, {0, -1040}, page, [](ParentArea& p) { p.Button_DeleteProfile(); });
  Button("Back", deletion, {0, -1180}, page, [](ParentArea& p) { p.Button_Delete(); });
  // Made after the rows and buttons so that it lies over them, and as a child of the deletion page
  // so that it disappears with it.
  GameObject* confirm = Panel("DeleteConfirm", deletion, Color(0, 0, 0, 0.6f));
  page->deleteConfirm = confirm;
  page->delete_Confirm_Text = Label("Text", confirm, {0, -600}, 40);
  page->delete_Confirm_Text->color = Color::white();
  Button("Yes", confirm, {0, -800}, page, [](ParentArea& p) { p.Button_DeleteProfileConfirm(0); });
  Button("No", confirm, {0, -940}, page, [](ParentArea& p) { p.Button_DeleteProfileConfirm(1); });
  // Switched off separately from its parent; otherwise showing the deletion page would bring up
  // the confirmation too.
  confirm->SetActive(false);
  deletion->SetActive(false);

  // The flight-mode question and its notice.
  GameObject* popup = Panel("AirplanePopup", area, Color(0, 0, 0, 0.6f));
  page->popupObj = popup;
  page->popupText = Label("Text", popup, {0, -600}, 36);
  Button("Confirm", popup, {0, -800}, page, [](ParentArea& p) { p.Button_AirplaneModeConfrim(); });
  Button("Cancel", popup, {0, -940}, page, [](ParentArea& p) { p.Button_Airplanemode(); });
  popup->SetActive(false);
  GameObject* notice = Panel("AirplaneNotice", area, Color(0, 0, 0, 0.6f));
  page->popupObj2 = notice;
  page->popupText2 = Label("Text", notice, {0, -600}, 36);
  Button("OK", notice, {0, -800}, page, [](ParentArea& p) { p.Button_AirplaneModeConfrim2(); });
  notice->SetActive(false);

  // Built under the area rather than the root, and after all its panels, so the gate covers every
  // one of them and is hidden along with the area.
  Gate gate = BuildGate(area);
  page->ageGate = gate.cover;
  page->ageGateHeader = gate.header;
  page->ageGateText1 = gate.text1;
  page->ageGateText2 = gate.text2;
  page->ageGatePlaceholder = gate.placeholder;
  page->yearCheckField = gate.field;
  ObjectRef<ParentArea> ref(page);
  // The listener drops the new text it is given; UpdateYearField takes no argument.
  gate.field->onValueChanged.AddListener([ref](const std::string&) {
    if (ParentArea* p = ref.Get()) p->UpdateYearField();
  });
  gate.confirm->onClick.AddListener([ref] {
    if (ParentArea* p = ref.Get()) p->CheckAge();
  });
  // The subpages, popups and gate are already off, so switching the area on later shows just the
  // main menu.
  area->SetActive(false);
  return page;
}

// Unlike the ParentArea page, this one is visible as soon as it is built. Neither button opens a
// link directly: both go through openAgeGate, whose index tells the two pages apart.
ParentControl* BuildParentControlPage(GameObject* parent) {
  GameObject* root = Panel("ParentControlPage", parent);
  auto* page = root->AddComponent<ParentControl>();
  Button("TermsButton", root, {0, -300}, page, [](ParentControl& p) { p.openAgeGate(0); });
  Button("PrivacyButton", root, {0, -440}, page, [](ParentControl& p) { p.openAgeGate(1); });
  Gate gate = BuildGate(root);
  page->ageGate = gate.cover;
  // The typed year shows as typed: the field's own label is the one read.
  page->birthYear = gate.field->TextComponent();
  gate.header->SetText("");
  ObjectRef<ParentControl> ref(page);
  gate.confirm->onClick.AddListener([ref] {
    if (ParentControl* p = ref.Get()) p->CheckAge();
  });
  // A child of the box, so it comes and goes with the gate. Its centre lies 60 in from the top and
  // right edges, which leaves a margin of 20 around the 80-wide button.
  platform::ui::Button* close = platform::ui::CreateButton("Close", gate.cover->FindChild("AgeGate"), "X", {80, 80});
  Pin(close->gameObject(), {1, 1}, {-60, -60});
  close->onClick.AddListener([ref] {
    if (ParentControl* p = ref.Get()) p->CloseAgeGate();
  });
  return page;
}

// This page gets no gate; its one button calls Logout directly.
ParentMenu* BuildParentMenuPage(GameObject* parent) {
  GameObject* root = Panel("ParentMenuPage", parent);
  auto* page = root->AddComponent<ParentMenu>();
  page->targetCanvas = parent;
  Button("LogoutButton", root, {0, -300}, page, [](ParentMenu& p) { p.Logout(); });
  return page;
}

// The order of creation is the order of stacking: menu, deletion window, popup, then the gate over
// them all. Menu, window and gate are left switched off, to be shown by the script.
ParentsArea* BuildParentsAreaPage(GameObject* parent) {
  GameObject* root = Panel("ParentsAreaPage", parent);
  auto* page = root->AddComponent<ParentsArea>();

  GameObject* menu = Panel("ParentsMenu", root);
  page->parentsMenu = menu;
  page->parentsMenuHeader = Label("Header", menu, {0, -60}, 48);
  auto button = [&](const std::string& name, float y, auto action) {
    return Button(name, menu, {0, y}, page, action);
  };
  page->logoutButton = button("LogoutButton", -220, [](ParentsArea& p) { p.LogoutButton(); });
  page->deleteButton = button("DeleteButton", -350,
                              [](ParentsArea& p) { p.ShowAlertPopup(ParentsArea::PopupType::DELETE); });
  page->privacyButton = button("PrivacyButton", -480, [](ParentsArea& p) { p.Button_LinkToTerms(); });
  page->languageButton = button("LanguageButton", -610, [](ParentsArea& p) { p.ToggleLanguage(); });
  page->updateButton = button("UpdateButton", -740,
                              [](ParentsArea& p) { p.ShowAlertPopup(ParentsArea::PopupType::UPDATE); });
  page->airplaneButton = button("AirplaneButton", -870,
                                [](ParentsArea& p) { p.ShowAlertPopup(ParentsArea::PopupType::AIRPLANEMODE); });

  GameObject* window = Panel("DeleteUserWindow", root);
  page->deleteUserWindow = window;
  // Six rows, to match the size of ParentsArea::profileRow. That array is not filled here, so the
  // names of the rows and their children are the handle by which the parts can be found; rename
  // them with care.
  for (int i = 0; i < 6; ++i) {
    GameObject* row = platform::ui::CreateImage("UserArea" + std::to_string(i), window, {800, 110})->gameObject();
    Pin(row, {0.5f, 1}, {0, -200.0f - 130.0f * i});
    // Label measures from the row's top edge, so -55 is the middle of its 110 height.
    Label("Name", row, {-150, -55}, 32);
    Label("Score", row, {250, -55}, 32);
    GameObject* select = platform::ui::CreateUIObject("Select", row);
    // The tick starts hidden, so a new row looks unselected; "Select" around it is a bare holder
    // and stays active.
    platform::ui::CreateImage("Checkmark", select, {60, 60})->gameObject()->SetActive(false);
  }
  window->SetActive(false);

  GenericPopupController* popup = BuildGenericPopup(root);
  page->parentsMenuPopup = popup;

  Gate gate = BuildGate(root);
  page->ageGate = gate.cover;
  page->ageGateHeader = gate.header;
  page->ageGateText1 = gate.text1;
  page->ageGateText2 = gate.text2;
  page->yearCheckFieldRich = gate.field;
  ObjectRef<ParentsArea> ref(page);
  gate.field->onValueChanged.AddListener([ref](const std::string&) {
    if (ParentsArea* p = ref.Get()) p->UpdateYearField();
  });
  gate.confirm->onClick.AddListener([ref] {
    if (ParentsArea* p = ref.Get()) p->CheckAge();
  });
  menu->SetActive(false);
  return page;
}

}  // namespace app
