/*
 * Runs the settings menu: a main list of category rows and the sub-pages that slide in over it.
 * BuildSettingsMenuObj prepares rows and pages once; after that, currentSubPageIndex holds the
 * page on show, with -1 for the main list, and most methods steer by it. OpenSubPage fills a page,
 * slides it in and then moves the index, while BackButton does the reverse and RefreshMainPage
 * decides again which rows are listed. Popups and backend calls answer later through the message
 * names registered in Awake. Edition checks choose between the game, family and grown-up variants
 * of layout, header and logging.
 */
#include "app/screens/settings_menu.h"

#include <cmath>
#include <cstdlib>

#include "app/account/account_addresses.h"
#include "app/games/games_account_seam.h"
#include "app/screens/store_manager.h"
#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/text.h"
#include "platform/text/url.h"

namespace app {

using Ondavi::ConnectionState;
using platform::engine::Coroutine;
using platform::engine::ValueList;
using UiColor = platform::ui::Color;

namespace {

using AppType = gseam::AppType;
using UITheme = gseam::UITheme;

// Inside this namespace the plain name Input means the brush input, so the keyboard class has to
// be written out in full, as Update does. The result can be null and callers check it.
Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }

ConnectionState PlayerOneState() {
  // The menu looks at player 1 only. Without an input object the state counts as None, the same as
  // having no brush.
  Ondavi::OVInput* input = Input();
  return input ? input->GetConnectionState(1) : ConnectionState::None;
}

constexpr int kGerman = 1;  // LocalizationLanguage/ELanguage de

// Brand colours the pages read (fixed codes of the newer brand set and the classic grey).
const UiColor kPink = UiColor::FromBytes(0xF8, 0x75, 0x8A);
const UiColor kLightPink = UiColor::FromBytes(0xFD, 0xA4, 0xB1);
const UiColor kDarkBlue = UiColor::FromBytes(0x04, 0x27, 0x51);
const UiColor kLightGrey = UiColor::FromBytes(0xAD, 0xAF, 0xB2);
const UiColor kTransparent{1, 1, 1, 0};
const UiColor kWhite{1, 1, 1, 1};

using platform::ui::RectTransform;
using platform::ui::TextLabel;

// Passes null through, so lookups can be chained on parts that a page may lack. The same tolerance
// runs through the small helpers below, and callers rely on it for optional parts.
RectTransform* RectOf(platform::engine::GameObject* g) { return g ? RectTransform::Of(g) : nullptr; }

void Show(platform::engine::GameObject* g, bool on) {
  if (g) g->SetActive(on);
}

void SetHeight(RectTransform* r, float height) {
  if (r) r->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, height);
}

// A row's label: its child "ButtonLabel", else the first label under it.
TextLabel* RowLabel(platform::engine::GameObject* row) {
  if (!row) return nullptr;
  // A "ButtonLabel" child without a TextLabel on it does not end the search; the general lookup
  // below then still runs.
  if (auto* child = row->FindChild("ButtonLabel"))
    if (auto* label = child->GetComponent<TextLabel>()) return label;
  return row->GetComponentInChildren<TextLabel>(true);
}

platform::ui::Image* ChildImage(platform::engine::GameObject* g, std::string_view name) {
  if (!g) return nullptr;
  auto* child = g->FindChild(name);
  return child ? child->GetComponent<platform::ui::Image>() : nullptr;
}

platform::ui::Image* OwnImage(platform::engine::GameObject* g) {
  return g ? g->GetComponent<platform::ui::Image>() : nullptr;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  // Both sides are lowered, so "AB12" equals "ab12". LastDeviceText uses this to recognise the
  // placeholder device ID however it is written.
  return platform::text::ToLower(a) == platform::text::ToLower(b);
}

}  // namespace

// ---- tables ----

const std::array<std::string, SettingsMenu::CategoryCount>& SettingsMenu::LabelKeys() {
  // The position in this table is the category index, so its order must match AnalyticsNames,
  // subPages and categoryIcons. The empty entry at index 3 is the reserved slot and keeps the
  // later indices in place; SetTranslationKeys gives it an empty text without a lookup.
  static const std::array<std::string, CategoryCount> keys = {
      "_SettingsPage_Main_ButtonLabel_General",     "_SettingsPage_Main_ButtonLabel_Account",
      "_SettingsPage_Main_ButtonLabel_Reminder",    "",
      "_ParentsMenu_Timer_Button",                  "_ParentsMenu_CalibrationButton",
      "_SettingsPage_Main_ButtonLabel_BrushingMode", "_SettingsPage_Main_ButtonLabel_OfflineData",
      "_SettingsPage_General_ButtonLabel_Language", "_SettingsPage_General_ButtonLabel_Delete",
      "_SettingsPage_Main_ButtonLabel_Onboarding"};
  return keys;
}

const std::array<std::string, SettingsMenu::CategoryCount>& SettingsMenu::AnalyticsNames() {
  // Same index order as LabelKeys. These names are fixed English text, so the logged events don't
  // change with the language of the user interface.
  static const std::array<std::string, CategoryCount> names = {
      "General",      "Account",         "Toothbrush Reminder", "",           "Brushing Time", "Brushing Calibration",
      "Brushing Mode", "Offline Data", "Language Select",     "Delete Profile", "Onboarding"};
  return names;
}

// ---- small helpers ----

bool SettingsMenu::Edition(AppType a) const { return GamesShell().currentApp() == a; }

bool SettingsMenu::GameEdition() const {
  // Defined by exclusion: an app type that is neither the family app nor the grown-up app counts
  // as a game. A newly added type would therefore get the game behaviour until it is excluded
  // here.
  const AppType a = GamesShell().currentApp();
  return a != AppType::ONDAVIAPP && a != AppType::GROWNUPAPP;
}

std::string SettingsMenu::L(const std::string& key) const { return GamesShell().GetCommonLocalization(key); }

void SettingsMenu::SendHost(const std::string& message, const Value& value) {
  platform::engine::SendMessage(parentMenu, message, value);
}

void SettingsMenu::SendAppSys(const std::string& message, const Value& value) {
  platform::engine::SendMessage(AppSys, message, value);
}

void SettingsMenu::LogButtonEvent(const std::string& event, const std::string& page) {
  // Game editions leave here. AppSys is looked up for the family and grown-up apps only, so the
  // games have no receiver for the event.
  if (!Edition(AppType::ONDAVIAPP) && !Edition(AppType::GROWNUPAPP)) return;
  SendAppSys("LogButtonEvent", ValueList{event, "Settings", page});
}

SettingsMenu::Value SettingsMenu::HeaderPair(const std::string& text) const {
  // The family app's header takes two parts, the fixed settings title and the page's own text. The
  // other editions send a single string instead, so the host must be sent the form that fits its
  // edition.
  return ValueList{L("_SettingsPage_Header"), text};
}

SettingsMenu::GameObject* SettingsMenu::ShownPage() const {
  // A negative index stands for the main page and an index past the pages gives null. OpenSubPage
  // uses this to find the page that has to slide out, so it must ask before currentSubPageIndex is
  // changed.
  if (currentSubPageIndex < 0) return originPage.Get();
  if (currentSubPageIndex < PageCount) return subPages[currentSubPageIndex].Get();
  return nullptr;
}

void SettingsMenu::HidePages() {
  // The report page is not part of subPages and has to be hidden by itself.
  for (auto& page : subPages) Show(page.Get(), false);
  Show(subPage_Report.Get(), false);
}

// ---- life ----

void SettingsMenu::Awake() {
  ResetReportRange();
  // Each handler is bound to a text name, and popups, the account backend and the host call back
  // by that name. Renaming a method is harmless, but changing a name here means changing each
  // place that passes the same string, for example the calls to ShowConfirmationMessage below.
  auto on = [this](const char* name, std::function<void(const Value&)> f) {
    RegisterMessage(name, [f = std::move(f)](const Value& v) { f(v); });
  };
  on("ShowMainPage", [this](const Value&) { ShowMainPage(); });
  on("RefreshCurrentPage", [this](const Value&) { RefreshCurrentPage(); });
  on("BackButton", [this](const Value&) { BackButton(); });
  on("FlightModeConfirmation", [this](const Value& v) { FlightModeConfirmation(v); });
  on("DismissAirplaneAlert", [this](const Value&) { DismissAirplaneAlert(); });
  on("Feedback_Continue", [this](const Value& v) { Feedback_Continue(v); });
  on("Feedback_Complete_GoToStore", [this](const Value& v) { Feedback_Complete_GoToStore(v); });
  on("Feedback_Complete_GoToEmail", [this](const Value& v) { Feedback_Complete_GoToEmail(v); });
  on("ResetPassword_PopupConfirm", [this](const Value&) { ResetPassword_PopupConfirm(); });
  on("Account_PasswordResetResult", [this](const Value& v) { Account_PasswordResetResult(v); });
  on("AccountLogout_PopupConfirm", [this](const Value& v) { AccountLogout_PopupConfirm(v); });
  on("ReturnSelectedReminderDate", [this](const Value& v) { ReturnSelectedReminderDate(v); });
  on("ManualReminderResult", [this](const Value& v) { ManualReminderResult(v); });
  on("ReturnSelectedReportDate", [this](const Value& v) { ReturnSelectedReportDate(v); });
  on("Button_DeleteProfile_PopupConfirm", [this](const Value& v) { Button_DeleteProfile_PopupConfirm(v); });
  on("DeleteProfileResult", [this](const Value& v) { DeleteProfileResult(v); });
}

// The menu may already have been built by ShowSettingsMenu or ShowMainPage; the flag inside the
// build method then makes this call do nothing.
void SettingsMenu::Start() { BuildSettingsMenuObj(); }

void SettingsMenu::OnDisable() {
  // Closing the menu while the brushing time page is open makes the same call as BackButton does
  // on that page, so both ways of leaving it go through the same step.
  if (currentSubPageIndex == BrushingTime) Button_ActivateTimerSettings();
}

void SettingsMenu::Update() {
  // Compares the brush state with that of the last frame, so the icon and the list are redrawn on
  // a change and not on each frame. A change to Scanning does not refresh the list, but it is
  // remembered: going from Ready to Scanning to None refreshes once, on reaching None.
  const ConnectionState state = PlayerOneState();
  if (currentSubPageIndex == General && state != lastConnectionState) UpdateFlightModeIcon(state);
  if (currentSubPageIndex == -1 && state != lastConnectionState && state != ConnectionState::Scanning)
    StartCoroutine(RefreshMainPage());
  // Must come after both comparisons; stored earlier, the two states would be equal and no change
  // would be seen.
  lastConnectionState = state;
  // Escape acts as the back button only while a sub-page is open. On the main page the key is left
  // alone.
  if (currentSubPageIndex >= 0 && platform::engine::Input::GetKeyUp(platform::engine::KeyCode::Escape))
    BackButton();
}

// ---- building ----

void SettingsMenu::BuildSettingsMenuObj() {
  // The flag is set before any work, so a second call returns at once. The layout below depends on
  // running once: some steps shift positions by an amount, and the back button is moved to another
  // parent.
  if (settingsMenuInitialised) return;
  settingsMenuInitialised = true;
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  const bool family = Edition(AppType::ONDAVIAPP);

  // 1.
  thisRect = RectOf(gameObject());
  if (subPage_General) subpageArea = RectOf(subPage_General->Parent());
  categoryButtonTemplateRect = RectOf(categoryButtonTemplate.Get());
  if (mainScrollArea) mainScrollAreaRect = RectOf(mainScrollArea->gameObject());
  if (TextLabel* label = RowLabel(categoryButtonTemplate.Get())) label->alignment = platform::ui::TextAlignment::Left;

  // 2.
  if (family) AppSys = GameObject::Find("AppManager");
  if (grownUp) {
    // The grown-up panel replaces the template only if it exists; otherwise the one already set
    // stays. This has to happen before step 8, which makes the brushing mode page from it.
    if (platform::ui::Templates::Exists(GrownUpModePanelPath))
      brushModeTemplate = platform::ui::Templates::Load(GrownUpModePanelPath);
    AppSys = GameObject::Find("AppSys");
  }

  // 3.
  if (RectTransform* r = mainScrollAreaRect.Get()) {
    // The scroll area's own margins are kept because RefreshMainPage sets them again and also uses
    // them to work out how much height is free for the list.
    defaultOffsetMax = r->OffsetMax();
    defaultOffsetMin = r->OffsetMin();
  }
  if (!generalPageButton.empty() && generalPageButton[0]) optionButtonTemplate = generalPageButton[0]->gameObject();

  // 4. The pages' own parts.
  BuildGeneralParts();
  BuildTimerParts();
  BuildReminderParts();
  BuildAccountParts();

  // 5.
  if (mainPage_ToggleTheme) Show(mainPage_ToggleTheme->gameObject(), grownUp);

  // 6.
  if (!family)
    if (RectTransform* r = thisRect.Get()) {
      r->anchorMin = {0, 0};
      r->anchorMax = {1, 1};
      r->SetOffsetMin({0, 0});
      r->SetOffsetMax({1, 1});
    }
  if (grownUp) {
    // Both row templates are given the width of the option row and a height of 180. Rows are
    // copied and spaced from these templates later, so the resize must stay ahead of steps 7 and
    // 10. Without an option row the width falls back to 1000.
    const float rowWidth = optionButtonTemplate ? RectOf(optionButtonTemplate.Get())->Size().x : 1000.0f;
    for (RectTransform* r : {RectOf(optionButtonTemplate.Get()), categoryButtonTemplateRect.Get()})
      if (r) r->sizeDelta = {rowWidth, 180};
    GameObject* menuParent = gameObject()->Parent();
    if (GameObject* back = backButton.Get()) {
      // The button leaves the menu for the menu's parent. Its position then counts from the
      // parent's top-left corner and not from the menu's, whose top edge is lowered by 100 further
      // down. The anchors and the position are set after the move because they are relative to the
      // new parent.
      back->SetParent(menuParent);
      Show(back->FindChild("Arrow"), false);
      RectTransform* r = RectOf(back);
      r->anchorMin = r->anchorMax = r->pivot = {0, 1};
      r->anchoredPosition = {90, -90};
      r->sizeDelta = {70, 70};
      if (platform::ui::Image* icon = ChildImage(back, "Icon")) {
        RectTransform* ir = RectOf(icon->gameObject());
        ir->anchorMin = ir->anchorMax = ir->pivot = {0.5f, 0.5f};
        ir->anchoredPosition = {0, 0};
        ir->sizeDelta = {70, 70};
        backButtonIcon = icon;
      }
    }
    if (mainPage_ToggleTheme) {
      GameObject* theme = mainPage_ToggleTheme->gameObject();
      theme->SetParent(menuParent);
      RectTransform* r = RectOf(theme);
      r->anchorMin = r->anchorMax = r->pivot = {0, 1};
      r->anchoredPosition = {155, -115};
      r->sizeDelta = {85, 85};
    }
    if (RectTransform* r = thisRect.Get()) {
      // Lowers the menu's top edge by 100, which leaves a strip above it for the back button and
      // the theme button moved out before.
      r->SetOffsetMax({0, -100});
      SetRectOverrideSize(r->Size());
    }
    for (GameObject* g : {gameObject(), mainScrollArea ? mainScrollArea->gameObject() : nullptr,
                          generalScrollArea ? generalScrollArea->gameObject() : nullptr})
      if (platform::ui::Image* image = OwnImage(g)) image->color = kTransparent;
  }

  // 7.
  if (RectTransform* r = RectOf(optionButtonTemplate.Get())) optionButtonTemplateSize = r->Size();

  // 8. The created sub-pages, each at local position zero.
  GameObject* area = subpageArea ? subpageArea->gameObject() : gameObject();
  // An empty template gives null rather than a page. That null goes into subPages, where
  // OpenSubPage treats the category as having no page and ignores a request for it.
  auto create = [area](const platform::ui::Template& t) -> GameObject* {
    if (!t) return nullptr;
    GameObject* page = platform::ui::Instantiate(t, area);
    if (RectTransform* r = RectOf(page)) r->anchoredPosition = {0, 0};
    return page;
  };
  subPage_ETBMode = create(brushModeTemplate);
  subPage_BrushingCalibration = create(brushCalibrationTemplate);
  if (family || grownUp) {
    // In these two editions the reminder page set in the scene is destroyed and replaced by one
    // made from its own template; the games keep the page they have.
    if (GameObject* old = subPage_Toothbrush.Get()) platform::engine::Destroy(old);
    subPage_Toothbrush = create(platform::ui::Templates::Load(ReminderPagePath));
  }
  subPage_DeleteProfile = create(scrollListPageTemplate);
  subPage_Language = create(scrollListPageTemplate);
  BuildListPages();
  if (family) subPage_OfflineData = create(offlineBrushingTemplate);

  // 9.
  originRect = RectOf(originPage.Get());
  // The order is the category order, with null at index 3 for the reserved slot. The array is
  // filled only now because several of its pages were created just above; filled earlier, it would
  // hold null or the destroyed reminder page.
  subPages = {subPage_General,         subPage_Profile, subPage_Toothbrush, nullptr,           subPage_BrushingTime,
              subPage_BrushingCalibration, subPage_ETBMode, subPage_OfflineData, subPage_Language,
              subPage_DeleteProfile};
  Show(subPage_Report.Get(), false);

  // 10.
  Initialise();
  // Runs after the grown-up resize, since the spacing of the rows is read from the template's
  // height.
  SetSubPageButtonPos();
  // 11.
  TakeGeneralIcons();
  // 12.
  for (auto& page : subPages) {
    if (!page) continue;
    if (grownUp)
      if (platform::ui::Image* image = OwnImage(page.Get())) image->color = kTransparent;
    // Pages stay active while they are being built and are hidden here at the end, so the menu
    // starts with no sub-page showing.
    page->SetActive(false);
  }
  // 13.
  if (!shell.isPortrait()) {
    // Comes after BuildAccountParts on purpose: it overrides the portrait anchors and positions
    // that were set there.
    LayoutAccountLandscape();
    if (shell.deviceAspect() == gseam::AspectType::SUPERWIDE) {
      for (GameObject* g : {mainScrollArea ? mainScrollArea->gameObject() : nullptr,
                            generalScrollArea ? generalScrollArea->gameObject() : nullptr,
                            deleteScrollArea ? deleteScrollArea->gameObject() : nullptr,
                            languageScrollArea ? languageScrollArea->gameObject() : nullptr})
        if (RectTransform* r = RectOf(g)) r->SetOffsetMax({-100, defaultOffsetMax.y});
    }
  }
}

void SettingsMenu::SetSubPageButtonPos() {
  // The rows are made once. A repeat would copy rows again from a template that has meanwhile
  // become row 0.
  if (spPosSet || !categoryButtonTemplate) return;
  spPosSet = true;
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  const int language = shell.currentLanguage();
  // A language index outside the flag list, negative ones included, falls back to the general
  // language icon.
  const std::string flag = language >= 0 && language < static_cast<int>(general_LanguageIconSprites.size())
                               ? general_LanguageIconSprites[language]
                               : icon_Language;
  categoryIcons = {icon_General, icon_Profile,    icon_Toothbrush, "",   icon_BrushingTime, icon_BrushingCalibration,
                   icon_ETBMode, icon_OfflineData, flag,           icon_Delete, icon_Terms};

  // The onboarding row is the one after the last page and is made for the grown-up app only, so in
  // the other editions the row lists are one shorter than the table of categories.
  const int count = PageCount + (grownUp ? 1 : 0);
  GameObject* area = categoryButtonArea ? categoryButtonArea->gameObject() : categoryButtonTemplate->Parent();
  RectTransform* templateRect = categoryButtonTemplateRect.Get();
  const float h = templateRect ? templateRect->Size().y : 0.0f;
  const Vector2 origin = templateRect ? templateRect->anchoredPosition : Vector2{0, 0};
  subPageButton.clear();
  subPageButtonRect.clear();
  subPageButtonPosition.clear();
  optionHeaders.clear();
  optionIcons.clear();
  for (int i = 0; i < count; ++i) {
    // Row 0 is the template itself and the others are copies of it. This is why its position and
    // height were read before the loop.
    GameObject* g = i == 0 ? categoryButtonTemplate.Get() : platform::ui::Instantiate(categoryButtonTemplate.Get(), area);
    g->SetName("CategoryButton_" + std::to_string(i));
    RectTransform* r = RectOf(g);
    // Rows go downwards by one height each: with an origin of 0 and rows 180 high, row 3 is at
    // -540. These places serve as slots later, when RefreshMainPage closes the gaps left by
    // unlisted rows.
    r->anchoredPosition = {origin.x, origin.y - static_cast<float>(i) * h};
    auto* button = g->GetComponent<Button>();
    TextLabel* label = RowLabel(g);
    platform::ui::Image* icon = ChildImage(g, "Icon");
    if (icon) icon->SetSprite(std::string_view(categoryIcons[i]));
    if (button) {
      button->onClick.RemoveAllListeners();
      // The listener holds an ObjectRef rather than a bare this and does nothing if the reference
      // yields null. The index i is captured by value, so each row opens its own category.
      platform::engine::ObjectRef<SettingsMenu> self(this);
      button->onClick.AddListener([self, i] {
        if (SettingsMenu* m = self.Get()) m->Button_Main_OpenSubMenu(i);
      });
    }
    if (grownUp) {
      SetHeight(r, 180);
      if (platform::ui::Image* bg = OwnImage(g)) bg->color = kTransparent;
      if (icon) RectOf(icon->gameObject())->sizeDelta = {85, 85};
      if (label) label->color = kWhite;
      if (platform::ui::Image* arrow = ChildImage(g, "Arrow")) arrow->SetSprite(std::string_view(icon_Arrow));
      // Tints the images inside the row but skips the row's own background, which has just been
      // made transparent and would otherwise become visible.
      for (auto* image : g->GetComponentsInChildren<platform::ui::Image>(true))
        if (image->gameObject() != g) image->color = shell.themeTextColour();
    }
    // Missing parts are stored as null instead of being skipped. The five lists must stay the same
    // length, because one index is used for all of them.
    subPageButton.push_back(button);
    optionHeaders.push_back(label);
    optionIcons.push_back(icon);
    subPageButtonRect.push_back(r);
    subPageButtonPosition.push_back(r->anchoredPosition);
  }
}

void SettingsMenu::SetTranslationKeys() {
  // Texts are looked up once and kept, so a change of language shows only after this has run
  // again. The list and the general page read these stored texts, not the text table.
  for (int i = 0; i < CategoryCount; ++i) settingsMainHeaders[i] = LabelKeys()[i].empty() ? "" : L(LabelKeys()[i]);
  static const std::array<std::string, GeneralRowCount - 1> generalKeys = {
      "_SettingsPage_General_ButtonLabel_Language", "_SettingsPage_General_ButtonLabel_FlightMode",
      "_SettingsPage_General_ButtonLabel_Sound",    "_SettingsPage_General_ButtonLabel_Feedback",
      "_SettingsPage_General_ButtonLabel_Terms",    "_SettingsPage_General_ButtonLabel_Privacy",
      "_SettingsPage_General_ButtonLabel_DarkMode"};
  for (std::size_t i = 0; i < generalKeys.size(); ++i) settingsGeneralHeaders[i] = L(generalKeys[i]);
  // The last row has a fixed text instead of a key. It is the debug row that BuildGeneralParts
  // adds outside production builds.
  settingsGeneralHeaders[GeneralRowCount - 1] = DebugRowText;
}

// ---- opening and switching pages ----

void SettingsMenu::ShowSettingsMenu(GameObject* pmRef, std::vector<std::string> profileList) {
  // The host and the profile names are stored before the refresh at the end: the refresh sends
  // messages to the host, and the delete row is listed only if there are names.
  parentMenu = pmRef;
  profileNames = std::move(profileList);
  SetTranslationKeys();
  BuildSettingsMenuObj();
  // Sets the menu back to its main page without an animation, whatever page was open before. The
  // index must become -1 along with this, or Update and BackButton would act for a page that is
  // hidden.
  HidePages();
  if (GameObject* origin = originPage.Get()) {
    origin->SetActive(true);
    if (RectTransform* r = RectOf(origin)) r->anchoredPosition = {0, 0};
  }
  currentSubPageIndex = -1;
  Show(backButton.Get(), false);
  Show(manualFeedbackPopup.Get(), false);
  if (Edition(AppType::GROWNUPAPP)) {
    if (platform::ui::Image* icon = backButtonIcon.Get()) icon->SetSprite(std::string_view(icon_Arrow));
    if (mainPage_ToggleTheme) Show(mainPage_ToggleTheme->gameObject(), true);
    categoryIcons[Language] = icon_Language;
    categoryIcons[Onboarding] = icon_Info;
    for (std::size_t i = 0; i < optionIcons.size() && i < categoryIcons.size(); ++i)
      if (platform::ui::Image* icon = optionIcons[i].Get()) icon->SetSprite(std::string_view(categoryIcons[i]));
  }
  StartCoroutine(RefreshMainPage());
  GamesAccounts().LogNewScreenEvent("Settings Menu");
}

// The text of the General row doubles as the sign that the texts have been loaded; if it is
// already there, a repeat call keeps the stored texts.
void SettingsMenu::ShowMainPage() {
  // The family and grown-up apps open the menu only through here: the menu is built and its
  // texts are set first, so the list never shows empty labels.
  if (settingsMainHeaders[General].empty()) SetTranslationKeys();
  BuildSettingsMenuObj();
  StartCoroutine(RefreshMainPage());
}

bool SettingsMenu::IsListed(int index) const {
  // Decides from the edition and the current state whether a row appears, and is asked again at
  // each refresh. A fresh game edition without profile names and without a ready electric brush
  // gets four rows: General, Account, BrushingTime and Language.
  switch (index) {
    case General:
    case Account:
    case BrushingTime:
    case Language:
      return true;
    case Reminder:
      return Edition(AppType::ONDAVIAPP) || Edition(AppType::GROWNUPAPP);
    case BrushingMode: {
      Ondavi::OVInput* input = Input();
      auto manager = Ondavi::OVCore::BluetoothManager;
      // The tests run from left to right, so the pointers are checked before they are used. The
      // mode row needs a started Bluetooth interface and a brush for player 1 that is both Ready
      // and electric; Update refreshes the list when that state changes.
      return input && manager && manager->InterfaceState() >= Ondavi::BLEInterfaceState::Initialised &&
             input->GetConnectionState(1) == ConnectionState::Ready && input->IsElectric(1);
    }
    case OfflineData: {
      GamesAccountSeam& accounts = GamesAccounts();
      return Edition(AppType::ONDAVIAPP) && accounts.profileInfoCount() > 0 && accounts.linkedOndavisCount() > 0;
    }
    case DeleteProfile:
      return GameEdition() && !profileNames.empty();
    case Onboarding:
      return Edition(AppType::GROWNUPAPP);
    default:
      return false;  // the reserved slot, the calibration page, anything above 10
  }
}

Coroutine SettingsMenu::RefreshMainPage() {
  // Waits frame by frame until there is an account, since the row conditions read account data.
  // Until then the list keeps its former look.
  while (!GamesAccounts().HasAccount()) {
    platform::engine::NextFrame frame;
    co_await frame;
  }
  GamesShellSeam& shell = GamesShell();
  // The edition is read once, after the wait, and used for the rest of the refresh.
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  // 2.
  if (GameEdition()) SendHost("ReturnToMain");
  if (grownUp) {
    SendHost("SetHeader", L("_SettingsPage_Header"));
    if (mainPage_ToggleTheme)
      if (auto* image = dynamic_cast<platform::ui::Image*>(mainPage_ToggleTheme->TargetGraphic())) {
        switch (shell.appTheme()) {
          case UITheme::Light:
            image->SetSprite(std::string_view(icon_LightMode));
            break;
          case UITheme::Dark:
            image->SetSprite(std::string_view(icon_DarkMode));
            break;
          case UITheme::Noir:
            image->SetSprite(std::string_view(icon_NoirMode));
            break;
          default:
            break;
        }
        // The theme button takes the text colour of the current theme, so this method has to run
        // again after a theme switch, as Button_ToggleUIThemeMode arranges.
        image->color = shell.themeTextColour();
      }
  }
  // 3.
  for (std::size_t i = 0; i < subPageButton.size(); ++i) {
    if (TextLabel* label = optionHeaders[i].Get()) {
      label->SetText(i < settingsMainHeaders.size() ? settingsMainHeaders[i] : "");
      if (grownUp) label->color = shell.themeTextColour();
    }
    if (grownUp)
      if (Button* b = subPageButton[i].Get())
        for (auto* image : b->gameObject()->GetComponentsInChildren<platform::ui::Image>(true))
          if (image->gameObject() != b->gameObject()) image->color = shell.themeTextColour();
  }
  if (optionIcons.size() > Language)
    if (platform::ui::Image* icon = optionIcons[Language].Get()) {
      const int language = shell.currentLanguage();
      const bool hasFlag = language >= 0 && language < static_cast<int>(general_LanguageIconSprites.size());
      // The grown-up app shows the general language icon even if there is a flag for the language;
      // the others show the flag when the index is within the list.
      icon->SetSprite(std::string_view(grownUp || !hasFlag ? icon_Language : general_LanguageIconSprites[language]));
    }
  // 4.
  if (subPageButton.size() > Account)
    if (Button* b = subPageButton[Account].Get()) b->SetInteractable(true);
  // 5.
  if (RectTransform* r = mainScrollAreaRect.Get()) {
    r->SetOffsetMin(defaultOffsetMin);
    if (shell.deviceAspect() == gseam::AspectType::SUPERWIDE && !shell.isPortrait())
      r->SetOffsetMax({-100, defaultOffsetMax.y});
  }
  // 6. and 7.
  int visible = 0;
  for (std::size_t i = 0; i < subPageButton.size(); ++i) {
    Button* b = subPageButton[i].Get();
    // Skipping a row without a button leaves the visible counter alone, so it makes no gap.
    if (!b) continue;
    const bool listed = IsListed(static_cast<int>(i));
    b->SetInteractable(listed);
    b->gameObject()->SetActive(listed);
    if (listed) {
      // Listed rows take the next free slot, not the slot of their own index. With General,
      // Account, BrushingTime and Language listed, the indices 0, 1, 4 and 8 go to slots 0, 1, 2
      // and 3.
      if (RectTransform* r = subPageButtonRect[i].Get()) r->anchoredPosition = subPageButtonPosition[visible];
      ++visible;
    }
  }
  const float h = categoryButtonTemplateRect ? categoryButtonTemplateRect->Size().y : 0.0f;
  if (RectTransform* area = categoryButtonArea.Get()) {
    // The height follows the listed rows with 20 to spare: six rows of 180 give 1100.
    SetHeight(area, h * static_cast<float>(visible) + 20);
    // A list that was scrolled is put back to the top, because it may have become shorter and
    // would otherwise show empty space.
    if (area->anchoredPosition.y > 1) area->anchoredPosition.y = 0;
    // 8.
    if (ScrollRect* scroll = mainScrollArea.Get()) {
      const float frame = thisRect ? thisRect->Size().y : 0.0f;
      const float top = std::abs(defaultOffsetMax.y), bottom = std::abs(defaultOffsetMin.y);
      // Scrolling is on only when the list fills the visible height or exceeds it. With a frame of
      // 1800 and margins of 100 at top and bottom, that starts at a list height of 1600.
      scroll->vertical = area->Size().y >= frame - top - bottom;
    }
  }
}

Coroutine SettingsMenu::PostMenuSwitch(float waitTime) {
  // OpenSubPage passes a quarter of transitionSpeed, so at 0.4 the host hears of the sub-page
  // after 0.1 seconds. In the family and grown-up apps no message follows the wait.
  platform::engine::WaitForSeconds wait(waitTime);
  co_await wait;
  if (GameEdition()) SendHost("OpenSubMenu");
}

void SettingsMenu::Button_Main_OpenSubMenu(int target) {
  // The sound belongs to the tap and is kept out of OpenSubPage, so code that opens a page
  // directly makes no sound.
  GamesShell().PlayUIButtonSound(true);
  OpenSubPage(target);
}

bool SettingsMenu::RunShowOperation(int index) {
  // Fills a page with current data without showing it or moving the index. OpenSubPage uses it
  // before the slide and RefreshCurrentPage uses it to redraw a page in place, so the ShowSubPage
  // methods must stand being run repeatedly. False means that the index has no such method.
  switch (index) {
    case General:
      ShowSubPage_General();
      return true;
    case Account:
      ShowSubPage_Account();
      return true;
    case Reminder:
      ShowSubPage_Reminder();
      return true;
    case BrushingTime:
      ShowSubPage_OpenTimerSettings();
      return true;
    case Calibration:
      ShowSubPage_BrushingCalibration();
      return true;
    case BrushingMode:
      ShowSubPage_BrushingMode();
      return true;
    case OfflineData:
      ShowSubPage_OfflineData();
      return true;
    case Language:
      ShowSubPage_LanguageSelect();
      return true;
    case DeleteProfile:
      ShowSubPage_DeleteProfile();
      return true;
    default:
      return false;
  }
}

void SettingsMenu::OpenSubPage(int targetIndex) {
  // The order matters: the page is filled before it slides in, and currentSubPageIndex changes
  // last because ShownPage needs the old value to find the page that leaves. Onboarding is the
  // exception; it is logged like a page but returns before the slide, so the index and the back
  // button stay as they were.
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  const bool onboarding = grownUp && targetIndex == Onboarding;
  // An index without a page (the reserved slot, the onboarding outside the grown-up app,
  // anything out of range, a page that was never made) does nothing at all.
  const bool hasPage = targetIndex >= 0 && targetIndex < PageCount && subPages[targetIndex];
  if (!hasPage && !onboarding) return;
  if (!Ondavi::OVSettings::IsProductionBuild) Ondavi::OVDebug::LogWarning("OPENSUBPAGE-" + std::to_string(targetIndex));

  // 2.
  if (onboarding)
    Show_OrbitOnboarding();
  else
    RunShowOperation(targetIndex);
  // Reading the table is within bounds here, since the test above let through only an index with a
  // page or the onboarding index.
  const std::string& name = AnalyticsNames()[targetIndex];
  // 3.
  if (Edition(AppType::ONDAVIAPP)) {
    SendAppSys("LogButtonEvent", ValueList{name, "Settings", ""});
    SendAppSys("LogSubScreen", "Settings > " + name);
  } else if (grownUp) {
    SendAppSys("LogButtonEvent", ValueList{"Button_" + name, "Settings", ""});
    SendAppSys("LogNewScreenEvent", "Settings > " + name);
  }
  // 4.
  if (onboarding) return;
  // 5.
  SlideAnimate(ShownPage(), subPages[targetIndex].Get(), 1, transitionSpeed);
  // 6.
  if (Edition(AppType::ONDAVIAPP)) {
    SendHost("SetHeader", HeaderPair(settingsMainHeaders[targetIndex]));
  } else {
    SendHost("SetHeader", settingsMainHeaders[targetIndex]);
    // The games' host is told a little later than the header, once part of the transition time has
    // passed.
    StartCoroutine(PostMenuSwitch(transitionSpeed * 0.25f));
  }
  // 7.
  Show(backButton.Get(), true);
  if (grownUp) {
    if (platform::ui::Image* icon = backButtonIcon.Get()) icon->color = GamesShell().themeTextColour();
    if (mainPage_ToggleTheme) Show(mainPage_ToggleTheme->gameObject(), false);
  }
  // 8.
  currentSubPageIndex = targetIndex;
}

// Goes back one level. With the edit-profile page open in the grown-up app, that level is the
// account page, and the method ends there without touching the index. Otherwise the current page
// slides out, the main page slides in, and the index becomes -1 only after it has been used to
// find the leaving page.
void SettingsMenu::BackButton() {
  // The main page has nothing to go back from.
  if (currentSubPageIndex < 0 || currentSubPageIndex >= PageCount) return;
  GamesShellSeam& shell = GamesShell();
  // 1.
  if (Edition(AppType::GROWNUPAPP) && account_EditProfileSubPage && account_EditProfileSubPage->ActiveSelf()) {
    ShowSubPage_Account();
    SendHost("SetHeader", settingsMainHeaders[currentSubPageIndex]);
    return;
  }
  // 2.
  shell.PlayUIButtonSound(false);
  // Has to run while the index still names the brushing time page. Once the index is -1, OnDisable
  // no longer makes this call either.
  if (currentSubPageIndex == BrushingTime) Button_ActivateTimerSettings();
  // 3.
  StartCoroutine(RefreshMainPage());
  // 4.
  if (Edition(AppType::ONDAVIAPP)) {
    // The empty second part clears the page name and leaves the settings title in the header.
    SendHost("SetHeader", HeaderPair(""));
    SendAppSys("LogSubScreen", "Settings");
  }
  // 5.
  SlideAnimate(subPages[currentSubPageIndex].Get(), originPage.Get(), 0, transitionSpeed);
  Show(backButton.Get(), false);
  currentSubPageIndex = -1;
}

void SettingsMenu::RefreshCurrentPage() {
  // Redraws what is on show, without a slide and without logging: the list when the index is -1,
  // otherwise the open page.
  if (currentSubPageIndex == -1) {
    StartCoroutine(RefreshMainPage());
    return;
  }
  if (currentSubPageIndex == Reserved) return;
  RunShowOperation(currentSubPageIndex);
}

void SettingsMenu::Show_OrbitOnboarding() {
  // Onboarding has no page in this menu. The app object is asked to show it, which is why this
  // needs AppSys from the build step.
  if (Edition(AppType::GROWNUPAPP)) SendAppSys("ShowOnboarding", 1);
}


// ---- general page ----

void SettingsMenu::BuildGeneralParts() {
  if (!generalPageButton.empty() && generalPageButton[0]) optionButtonTemplate = generalPageButton[0]->gameObject();
  // The debug row, outside production builds: a copy of row 1 without its icon.
  if (!Ondavi::OVSettings::IsProductionBuild && generalPageButton.size() == GeneralRowCount - 1 &&
      generalPageButton[1]) {
    // The debug row is added only if there are exactly seven rows so far, which puts it at index
    // 7, the index that ShowSubPage_General treats as the debug row. It starts on top of row 1 and
    // gets its own place when that page is laid out.
    GameObject* row1 = generalPageButton[1]->gameObject();
    GameObject* copy = platform::ui::Instantiate(row1, row1->Parent());
    if (copy) {
      RectOf(copy)->anchoredPosition = RectOf(row1)->anchoredPosition;
      Show(copy->FindChild("Icon"), false);
      copy->SetName(DebugRowName);
      generalPageButton.push_back(copy->GetComponent<Button>());
    }
  }
  // The theme toggle of row 6.
  if (generalPageButton.size() > 6 && generalPageButton[6]) {
    GameObject* toggle = generalPageButton[6]->gameObject()->FindChild("Toggle");
    // Stored even when null; the code that draws the toggle checks each part, so a row without a
    // toggle is simply left alone.
    themeToggle = toggle;
    if (toggle) {
      themeToggleRect = RectOf(toggle);
      themeToggleBG = ChildImage(toggle, "BG");
      if (GameObject* knob = toggle->FindChild("ToggleHighlight")) {
        themeToggleButton = RectOf(knob);
        // The icon is the first image found under the knob's children. The knob's own image is not
        // considered, as the search starts one level below it.
        for (GameObject* child : knob->Children())
          if (auto* image = child->GetComponentInChildren<platform::ui::Image>(true)) {
            themeToggleButtonIcon = image;
            break;
          }
      }
      // The names count from 1 and the array from 0: "ToggleOption1" goes to index 0, the light
      // mode's place.
      for (int i = 0; i < 3; ++i) themeToggleOptions[i] = ChildImage(toggle, "ToggleOption" + std::to_string(i + 1));
      themeToggleLabel = toggle->GetComponentInChildren<TextLabel>(true);
    }
  }
}

void SettingsMenu::TakeGeneralIcons() {
  // The order follows rows 1 to 5, so row r fills entry r - 1; row 2, for example, gives the sound
  // icon. Reordering the rows on the page means reordering this list.
  std::array<Ref<Image>*, 5> fields = {&generalAirplaneModeIcon, &generalSoundIcon, &generalFeedbackIcon,
                                       &generalTermsIcon, &generalPrivacyIcon};
  for (int r = 1; r <= 5; ++r) {
    if (static_cast<int>(generalPageButton.size()) <= r || !generalPageButton[r]) continue;
    Image* icon = ChildImage(generalPageButton[r]->gameObject(), "Icon");
    *fields[r - 1] = icon;
    if (icon && Edition(AppType::GROWNUPAPP)) RectOf(icon->gameObject())->sizeDelta = {85, 85};
  }
}

void SettingsMenu::ShowSubPage_General() {
  GamesShellSeam& shell = GamesShell();
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  // 1.
  if (Edition(AppType::ONDAVIAPP)) SendHost("SetHeader", HeaderPair(L("_SettingsPage_Main_ButtonLabel_General")));
  // Which rows show: 1 to 5 always, the theme row in the grown-up app, the debug row outside
  // production builds.
  auto shown = [grownUp](int r) {
    if (r >= 1 && r <= 5) return true;
    if (r == 6) return grownUp;
    if (r == 7) return !Ondavi::OVSettings::IsProductionBuild;
    return false;
  };
  // 2. The layout, once.
  if (generalButtonHeaders.empty()) {
    // Row 0 serves as the template for sizes and stays hidden. Real rows start at index 1, which
    // is why positions and options below are counted with r - 1.
    if (!generalPageButton.empty() && generalPageButton[0]) generalPageButton[0]->gameObject()->SetActive(false);
    const float h = optionButtonTemplateSize.y;
    Image* templateImage = OwnImage(optionButtonTemplate.Get());
    const Vector2 imageSize = templateImage ? RectOf(templateImage->gameObject())->sizeDelta : Vector2{0, 0};
    for (std::size_t i = 0; i < generalPageButton.size(); ++i) {
      const int r = static_cast<int>(i);
      Button* row = generalPageButton[i].Get();
      if (!row) {
        // The null keeps the label list in step with the button list. The list being non-empty is
        // also the sign that the layout is done, so later visits only renew texts, icons and
        // colours.
        generalButtonHeaders.push_back(nullptr);
        continue;
      }
      GameObject* g = row->gameObject();
      Image* bg = OwnImage(g);
      if (bg && templateImage) RectOf(g)->sizeDelta = imageSize;
      generalButtonHeaders.push_back(RowLabel(g));
      if (r < 1) continue;
      if (grownUp && bg) bg->color = kTransparent;
      // Row 1 sits at the top and each further row is one height lower: with rows 180 high, row 3
      // is at -360.
      RectOf(g)->anchoredPosition = {0, -h * static_cast<float>(r - 1)};
      g->SetActive(shown(r));
      if (shown(r)) {
        row->onClick.RemoveAllListeners();
        platform::engine::ObjectRef<SettingsMenu> self(this);
        // The row number is passed on as an option counted from 0, so row 1 triggers flight mode
        // and row 7 the debug menu. The switch in Button_General_ChooseOption relies on this
        // shift.
        row->onClick.AddListener([self, r] {
          if (SettingsMenu* m = self.Get()) m->Button_General_ChooseOption(r - 1);
        });
      }
    }
    if (ScrollRect* scroll = generalScrollArea.Get()) {
      if (RectTransform* content = scroll->Content()) SetHeight(content, 5 * h);
      const float contentHeight = scroll->Content() ? scroll->Content()->Size().y : 0.0f;
      const float top = generalScrollRect ? generalScrollRect->OffsetMax().y : 0.0f;
      // The offset of the top edge is negative when the area starts below the top, so subtracting
      // it adds that gap. A content height of 900 and an offset of -300 need 1200, and a canvas of
      // 1100 therefore scrolls.
      scroll->vertical = shell.screenCanvasSize()[1] < contentHeight - top;
    }
  }
  // 3.
  for (std::size_t r = 0; r < generalPageButton.size() && r < GeneralRowCount; ++r) {
    if (!shown(static_cast<int>(r)) || r >= generalButtonHeaders.size()) continue;
    if (TextLabel* label = generalButtonHeaders[r].Get()) {
      label->SetText(settingsGeneralHeaders[r]);
      if (grownUp) label->color = shell.themeTextColour();
    }
  }
  // 4.
  Show(confirmationPopupBox.Get(), false);
  if (Image* icon = generalSoundIcon.Get())
    if (general_SoundIconSprites.size() > 1)
      icon->SetSprite(std::string_view(general_SoundIconSprites[shell.SoundOn() ? 1 : 0]));
  // 5.
  UpdateFlightModeIcon(PlayerOneState());
  // 6.
  if (grownUp) {
    if (Image* i = generalTermsIcon.Get()) i->SetSprite(std::string_view(icon_Terms));
    if (Image* i = generalPrivacyIcon.Get()) i->SetSprite(std::string_view(icon_Privacy));
    if (Image* i = generalFeedbackIcon.Get()) i->SetSprite(std::string_view(icon_Feedback));
    if (Image* i = generalAirplaneModeIcon.Get()) i->SetSprite(std::string_view(icon_FlightMode));
    // The flight mode icon is left out of this list: in the grown-up app its colour tells the
    // connection state and was set by UpdateFlightModeIcon just before.
    for (Image* i : {generalSoundIcon.Get(), generalTermsIcon.Get(), generalPrivacyIcon.Get(),
                     generalFeedbackIcon.Get(), backButtonIcon.Get()})
      if (i) i->color = shell.themeTextColour();
    General_SetThemeToggle();
  }
}

void SettingsMenu::Button_General_ChooseOption(int option) {
  switch (option) {
    case 0:
      Button_TriggerFlightMode();
      break;
    case 1:
      Button_ToggleSound();
      break;
    case 2:
      Button_ShowFeedback();
      break;
    case 3:
      Button_OpenTermsLink();
      break;
    case 4:
      Button_OpenPrivacyLink();
      break;
    case 5:
      Button_ToggleUIThemeMode();
      break;
    case 6:
      Button_ShowDebugMenu();
      break;
    default:
      break;
  }
}

// Draws the icon for a connection state. Ready gives the normal look and ends flight mode, states
// up to Connecting give the inactive look, and other states change nothing. Flight mode is drawn
// last and so wins over the inactive look. The grown-up app keeps one picture and changes its
// colour; the other editions change the picture.
void SettingsMenu::UpdateFlightModeIcon(ConnectionState state) {
  Image* icon = generalAirplaneModeIcon.Get();
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  // A sprite list that is too short leaves the icon as it is.
  auto sprite = [this, icon](std::size_t i) {
    if (icon && i < general_AirplaneModeIconSprites.size())
      icon->SetSprite(std::string_view(general_AirplaneModeIconSprites[i]));
  };
  if (state == ConnectionState::Ready) {
    if (grownUp) {
      if (icon) icon->color = GamesShell().themeTextColour();
    } else {
      sprite(1);
    }
    airplaneModeOn = false;
  } else if (static_cast<int>(state) <= static_cast<int>(ConnectionState::Connecting)) {
    if (grownUp) {
      if (icon) icon->color = GamesShell().themeInactiveColour();
    } else {
      sprite(0);
    }
  }
  if (airplaneModeOn) {
    if (grownUp) {
      if (icon) icon->color = kPink;
    } else {
      sprite(3);
    }
  }
}

void SettingsMenu::Button_TriggerFlightMode() {
  // The tap is logged even if nothing follows. The question is asked only with a Ready brush,
  // because the command has to reach it.
  LogButtonEvent("Trigger Flight Mode", "General");
  if (PlayerOneState() != ConnectionState::Ready) return;
  airplaneModeOn = false;
  GamesShellSeam& shell = GamesShell();
  shell.ShowConfirmationMessage(gameObject(), "FlightModeConfirmation",
                                L("_AIRPLANEMODE1") + "\n\n" + L("_AIRPLANEMODE2"), "", "", "");
  // The popup must not be closed by itself while an answer is awaited; DismissAirplaneAlert allows
  // it again.
  shell.SetAlertAllowSelfExit(false);
}

void SettingsMenu::FlightModeConfirmation(const Value& result) {
  GamesShellSeam& shell = GamesShell();
  const int* answer = result.TryAs<int>();
  // Only the integer 1 confirms. Any other number, or a value that is not an int, counts as a
  // cancel.
  bool confirmed = answer && *answer == 1;
  // Flight mode is reported on only when the command goes out: the brush must still be Ready
  // and take it; otherwise the answer counts as a cancel.
  Ondavi::OVInput* input = Input();
  if (confirmed && !(input && input->GetConnectionState(1) == ConnectionState::Ready &&
                     input->AreFeaturesAvailable(Ondavi::DeviceFeatures::AirplaneMode, 1)))
    confirmed = false;
  if (!confirmed) {
    shell.PlayUIButtonSound(false);
    DismissAirplaneAlert();
    return;
  }
  shell.PlayUIButtonSound(true);
  // The command goes out first, then the flag is set, then the icon is drawn, as the drawing reads
  // the flag. The input pointer is not null here, because a confirmed answer has passed the test
  // above.
  input->ActivateAirplaneMode(1);
  airplaneModeOn = true;
  UpdateFlightModeIcon(ConnectionState::Connected);  // leaves the state's look, then shows flight mode
  shell.ShowErrorMessage(gameObject(), "DismissAirplaneAlert", L("_AIRPLANEMODE4") + "\n\n" + L("_AIRPLANEMODE3"),
                         "");
  shell.SetAlertAllowSelfExit(false);
}

void SettingsMenu::DismissAirplaneAlert() {
  GamesShellSeam& shell = GamesShell();
  // Leaving by itself is allowed again before the popup is hidden, so later popups don't inherit
  // the block. Both the cancel and the final notice of flight mode end here.
  shell.SetAlertAllowSelfExit(true);
  shell.ForceHideAlertPopup();
}

void SettingsMenu::Button_ToggleSound() {
  LogButtonEvent("Toggle Sound", "General");
  GamesShellSeam& shell = GamesShell();
  // The sound is asked for before the switch, while the old setting holds, and the icon is chosen
  // after it from the new setting: entry 1 for on, entry 0 for off.
  shell.PlayUIButtonSound(true);
  shell.ToggleSound();
  if (Image* icon = generalSoundIcon.Get())
    if (general_SoundIconSprites.size() > 1)
      icon->SetSprite(std::string_view(general_SoundIconSprites[shell.SoundOn() ? 1 : 0]));
}

void SettingsMenu::Button_ShowFeedback() {
  GamesShellSeam& shell = GamesShell();
  shell.PlayUIButtonSound(true);
  // The mark is stored as soon as the question is opened, whatever the answer. The question leads
  // to Feedback_Continue, and from there to either the store or an e-mail.
  platform::engine::PlayerPrefs::SetInt(FeedbackShownKey, 1);
  shell.ShowConfirmationMessage(gameObject(), "Feedback_Continue",
                                L("_FEEDBACK1") + " " + platform::engine::Application::ProductName() + "?", "",
                                L("_FEEDBACK4"), L("_FEEDBACK5"));
}

void SettingsMenu::Feedback_Continue(const Value& result) {
  const int* answer = result.TryAs<int>();
  // A value that is not an int ends the chain. Any number other than 1 counts as unhappy and leads
  // to the e-mail question, so cancelling the first popup with another number still brings up a
  // second one.
  if (!answer) return;
  const bool happy = *answer == 1;
  GamesShell().ShowConfirmationMessage(gameObject(), happy ? "Feedback_Complete_GoToStore" : "Feedback_Complete_GoToEmail",
                                       L(happy ? "_FEEDBACK2" : "_FEEDBACK3"), "", L("_FEEDBACK4"), L("_FEEDBACK6"));
}

void SettingsMenu::Feedback_Complete_GoToStore(const Value& result) {
  const int* answer = result.TryAs<int>();
  if (answer && *answer == 1) StoreManager::OpenStoreLink(GamesShell().currentApp());
}

void SettingsMenu::Feedback_Complete_GoToEmail(const Value& result) {
  const int* answer = result.TryAs<int>();
  // The mail program opens only on a clear yes; other answers end the chain without a further
  // message.
  if (answer && *answer == 1) SendEmailF();
}

void SettingsMenu::SendEmailF() {
  // Subject and body are escaped by themselves, so that a space or an "&" in the product name
  // can't break the link into wrong parts.
  platform::engine::Application::OpenURL("mailto:" + AccountAddresses::FeedbackEmail() + "?subject=" +
                                         MyEscapeURL(platform::engine::Application::ProductName() + " Feedback") +
                                         "&body=" + MyEscapeURL(""));
}

std::string SettingsMenu::MyEscapeURL(const std::string& url) {
  // Form escaping writes "k=v"; the value alone is what is wanted.
  std::string escaped = platform::text::FormUrlEncode({{"", url}}).substr(1);
  std::string out;
  // Form escaping writes a space as "+", which a mailto link would show as a plus sign. A real
  // plus is already "%2B" by now and is not affected: "A B+C" becomes "A+B%2BC" and then
  // "A%20B%2BC".
  for (char c : escaped) out += c == '+' ? std::string("%20") : std::string(1, c);
  return out;
}

void SettingsMenu::Button_OpenTermsLink() {
  LogButtonEvent("Show Terms & Conditions", "General");
  GamesShell().PlayUIButtonSound(true);
  // The argument is true for German only; each other language gets the page for false. The privacy
  // link below chooses in the same way.
  platform::engine::Application::OpenURL(AccountAddresses::TermsPage(GamesShell().currentLanguage() == kGerman));
}

void SettingsMenu::Button_OpenPrivacyLink() {
  LogButtonEvent("Show Privacy Policy", "General");
  GamesShell().PlayUIButtonSound(true);
  platform::engine::Application::OpenURL(AccountAddresses::PrivacyPage(GamesShell().currentLanguage() == kGerman));
}

void SettingsMenu::Button_ToggleUIThemeMode() {
  // The other editions have no theme row, so a stray call must not switch their theme. Afterwards
  // only the view on show is refreshed: the icons of the list, or the toggle on the general page.
  if (!Edition(AppType::GROWNUPAPP)) return;
  GamesShell().SwitchUITheme();
  if (currentSubPageIndex == -1)
    StartCoroutine(RefreshMainPage());
  else if (currentSubPageIndex == General)
    General_SetThemeToggle();
}

void SettingsMenu::General_SetThemeToggle() {
  // Draws the toggle from the current theme, without animation. With a P3 brush there are three
  // places; without one the middle place is hidden, and the dark theme uses the last place
  // instead.
  GamesShellSeam& shell = GamesShell();
  const UITheme theme = shell.appTheme();
  const bool p3 = GamesAccounts().hasP3Brush();
  const UiColor background = theme == UITheme::Noir ? shell.themeAccentColour() : shell.darkAccent();
  if (Image* bg = themeToggleBG.Get()) bg->color = background;
  const std::array<std::string, 3> sprites = {icon_LightMode, p3 ? icon_DarkMode : icon_DarkMode,
                                              p3 ? icon_NoirMode : icon_DarkMode};
  for (int i = 0; i < 3; ++i)
    if (Image* option = themeToggleOptions[i].Get()) {
      option->gameObject()->SetActive(p3 || i != 1);
      option->color = kWhite;
      option->SetSprite(std::string_view(sprites[i]));
    }
  int target = -1;
  std::string knobSprite;
  switch (theme) {
    case UITheme::Light:
      target = 0;
      knobSprite = icon_LightMode;
      break;
    case UITheme::Dark:
      // Without a P3 brush place 1 is hidden, so the knob would stand on an empty spot; place 2
      // takes over for the dark theme.
      target = p3 ? 1 : 2;
      knobSprite = icon_DarkMode;
      break;
    case UITheme::Noir:
      target = 2;
      knobSprite = icon_NoirMode;
      break;
    default:
      break;
  }
  if (Image* knobIcon = themeToggleButtonIcon.Get()) {
    // An unknown theme leaves the text empty and the target at -1, so the knob keeps its picture
    // and its place and only its colour is renewed.
    if (!knobSprite.empty()) knobIcon->SetSprite(std::string_view(knobSprite));
    knobIcon->color = background;
  }
  if (target >= 0)
    if (RectTransform* knob = themeToggleButton.Get())
      if (Image* option = themeToggleOptions[target].Get()) knob->anchoredPosition = RectOf(option->gameObject())->anchoredPosition;
}

void SettingsMenu::Button_ShowDebugMenu() { GamesShell().ShowDebugMenu(); }

Coroutine SettingsMenu::AnimateToggle(bool turnOn, bool instant) {
  constexpr float kLength = 0.3f;
  RectTransform* knob = themeToggleButton.Get();
  // The knob travels from one side to the other, 0.3 of the width from the middle each way. With a
  // width of 200, turning on starts at -60 and ends at 60, and the label ends at -40, on the side
  // the knob has left.
  const float width = themeToggleRect ? themeToggleRect->Size().x : 0.0f;
  const float startX = (turnOn ? -0.3f : 0.3f) * width;
  if (knob) knob->anchoredPosition.x = startX;
  for (float t = 0; !instant && t < kLength;) {
    const float p = t / kLength;
    if (RectTransform* k = themeToggleButton.Get()) k->anchoredPosition.x = startX + (-2 * startX) * p;
    // The old label fades twice as fast as the knob moves, so it is gone at half time (p = 0.5),
    // when the knob is in the middle. The new text is set after the loop at full strength.
    if (TextLabel* label = themeToggleLabel.Get()) label->color = {1, 1, 1, std::max(0.0f, 1 - 2 * p)};
    platform::engine::NextFrame frame;
    co_await frame;
    t += platform::engine::Time::DeltaTime();
  }
  // The end place is set outright, because the last frame rarely falls exactly on the end of the
  // time. With instant set, the loop is skipped and this line alone moves the knob.
  if (RectTransform* k = themeToggleButton.Get()) k->anchoredPosition.x = -startX;
  if (TextLabel* label = themeToggleLabel.Get()) {
    label->color = kWhite;
    label->SetText(platform::text::ToUpper(L(turnOn ? "_GenericText_On" : "_GenericText_Off")));
    if (RectTransform* r = RectOf(label->gameObject())) r->anchoredPosition.x = (turnOn ? -0.2f : 0.2f) * width;
  }
  if (Image* bg = themeToggleBG.Get()) bg->color = turnOn ? GamesShell().darkAccent() : kLightGrey;
}

// ---- account page ----

void SettingsMenu::BuildAccountParts() {
  const bool grownUp = Edition(AppType::GROWNUPAPP);
  // A button's or field's image sits on the parent of its label, so the parts are found through
  // the labels. A missing label gives null, and the steps below skip that part.
  auto parentOf = [](const Ref<TextLabel>& label) -> GameObject* {
    return label ? label->gameObject()->Parent() : nullptr;
  };
  // 1.
  account_UsernameFieldImage = OwnImage(parentOf(account_UsernameValue));
  account_ResetButtonImage = OwnImage(parentOf(account_PasswordResetLabel));
  account_LogoutButtonImage = OwnImage(parentOf(account_LogoutLabel));
  account_ContactButtonImage = OwnImage(parentOf(account_ContactSupportLabel));
  RectTransform* logout = RectOf(parentOf(account_LogoutLabel));
  RectTransform* reset = RectOf(parentOf(account_PasswordResetLabel));
  RectTransform* field = RectOf(parentOf(account_UsernameValue));
  // 2.
  if (logout) {
    if (Edition(AppType::ONDAVIAPP)) {
      // Anchored at the bottom-left corner, and placed by its own bottom-left corner there.
      logout->anchorMin = logout->anchorMax = {0, 0};
      logout->pivot = {0, 0};
      // The heights differ because the anchors do: here the value counts upwards from the bottom
      // edge, while the other editions keep their anchors and get a negative value. The grown-up
      // app replaces its own further down.
      logout->anchoredPosition.y = 260;
    } else {
      logout->anchoredPosition.y = -1480;
    }
  }
  // 3.
  if (grownUp) {
    if (Image* image = account_ResetButtonImage.Get()) {
      image->SetSprite(std::string_view("roundedSquare_50r"));
      SetHeight(RectOf(image->gameObject()), 100);
    }
    if (Image* image = account_UsernameFieldImage.Get()) {
      image->SetSprite(std::string_view("whiteBorder_4w_46r"));
      RectOf(image->gameObject())->sizeDelta = {800, 92};
    }
    // These are shifts from the present place, not fixed positions, so a second run would move the
    // field and the button up again. The flag in BuildSettingsMenuObj prevents that.
    if (field) field->anchoredPosition.y += 100;
    if (reset) reset->anchoredPosition.y += 100;
    if (Image* out = account_LogoutButtonImage.Get()) {
      if (Image* in = account_ResetButtonImage.Get()) {
        // Shape and picture are copied from the reset button, whose sprite was changed above; the
        // order of these blocks therefore matters. The contact button copies its look in the same
        // way.
        out->type = in->type;
        out->SetSprite(in->GetSprite());
      }
      if (logout && reset) {
        // Of the copied size only the height lasts: the width is set to 550 at the end of the
        // method.
        logout->sizeDelta = reset->sizeDelta;
        logout->anchorMin = logout->anchorMax = {0.5f, 0};
        logout->pivot = {0.5f, 0.5f};
        logout->anchoredPosition = {0, 100};
      }
      out->color = kLightPink;
    }
    if (TextLabel* label = account_LogoutLabel.Get()) {
      label->color = kDarkBlue;
      label->alignment = platform::ui::TextAlignment::Center;
      if (RectTransform* r = RectOf(label->gameObject())) {
        // The label fills the button first and is then drawn in by 20 on each side, so it follows
        // the button's size, including the width set last.
        r->Stretch();
        r->SetOffsetMin({20, 20});
        r->SetOffsetMax({-20, -20});
      }
    }
    if (Image* contact = account_ContactButtonImage.Get()) {
      if (Image* in = account_ResetButtonImage.Get()) contact->SetSprite(in->GetSprite());
      if (reset) RectOf(contact->gameObject())->sizeDelta = reset->sizeDelta;
    }
    if (account_EditProfileButtonTemplate && subPage_Profile) {
      GameObject* b = platform::ui::Instantiate(account_EditProfileButtonTemplate, subPage_Profile.Get());
      if (b) {
        if (Image* image = OwnImage(b)) RectOf(image->gameObject())->anchoredPosition = {-40, -180};
        account_EditProfileButton = b->GetComponent<Button>();
        account_EditProfileButtonLabel = b->GetComponentInChildren<TextLabel>(true);
        if (Button* button = account_EditProfileButton.Get()) {
          platform::engine::ObjectRef<SettingsMenu> self(this);
          // The listener is added here once and goes through an ObjectRef, like those of the rows.
          button->onClick.AddListener([self] {
            if (SettingsMenu* m = self.Get()) m->Button_Account_EditProfile();
          });
        }
      }
    }
    if (subPage_Profile) {
      GameObject* page = platform::ui::Instantiate(EditProfilePagePath, subPage_Profile.Get());
      if (page) {
        RectOf(page)->SetLocalScale({1, 1, 1});
        // Stays hidden until Button_Account_EditProfile shows it. BackButton asks whether it is
        // active to tell the two levels of the account page apart.
        page->SetActive(false);
        account_EditProfileSubPage = page;
      }
    }
    if (TextLabel* label = account_LastDevice.Get())
      if (RectTransform* r = RectOf(label->gameObject())) {
        r->anchoredPosition = {0, 300};
        SetHeight(r, 150);
      }
  }
  // 5.
  if (logout) logout->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 550);
}

void SettingsMenu::LayoutAccountLandscape() {
  auto parentOf = [](const Ref<TextLabel>& label) -> GameObject* {
    return label ? label->gameObject()->Parent() : nullptr;
  };
  GameObject* reset = parentOf(account_PasswordResetLabel);
  GameObject* field = parentOf(account_UsernameValue);
  GameObject* logout = parentOf(account_LogoutLabel);
  // The reset button becomes a child of the username field, so the move of the field below carries
  // both.
  if (reset && field) reset->SetParent(field);
  if (RectTransform* r = RectOf(field)) {
    r->anchorMin = r->anchorMax = {0.5f, 0.5f};
    r->anchoredPosition = {-500, 75};
  }
  RectTransform* lr = RectOf(logout);
  if (lr) {
    lr->anchorMin = lr->anchorMax = {0, 0};
    lr->anchoredPosition = {72.5f, 155};
  }
  if (TextLabel* label = account_LastDevice.Get())
    if (RectTransform* r = RectOf(label->gameObject())) {
      r->anchorMin = r->anchorMax = {1, 0};
      // The device text gets the logout button's size and the same height above the bottom edge,
      // 155, but is anchored to the right corner. With its pivot on the right side, its right edge
      // ends 72.5 inside the page.
      if (lr) r->sizeDelta = lr->sizeDelta;
      r->pivot = {1, 0.5f};
      r->anchoredPosition = {-72.5f, 155};
    }
}

std::string SettingsMenu::LiteralText(const std::string& text) {
  // A zero-width space after each "<" keeps any tag from being read; the text shows as typed.
  std::string out;
  // Going byte by byte is fine for UTF-8, since the code of "<" never occurs inside a longer
  // character. "<b>" keeps its visible characters, but the label no longer finds a tag in it.
  for (char c : text) {
    out += c;
    if (c == '<') out += "\xE2\x80\x8B";
  }
  return out;
}

std::string SettingsMenu::LastDeviceText() {
  GamesShellSeam& shell = GamesShell();
  GamesAccountSeam& accounts = GamesAccounts();
  // The label reads font tags, so the headings can be bold while the values return to the normal
  // font after the closing tag.
  const std::string bold = "<font=\"" + shell.mainFont() + "\" material=\"" + shell.fontMaterial_Bold() + "\">";
  const std::string versionLine =
      bold + L("_SettingsPage_Account_Header_AppVersion") + ": " + "</font>" + shell.appVersion();
  const std::string device = accounts.lastOndaviDevice();
  // With no device yet, or only the placeholder ID in any casing, the text is the version line
  // alone. Otherwise it has a heading, a line with ID and firmware, and then the version.
  if (device.empty() || EqualsIgnoringCase(device, accounts.placeholderOVID())) return versionLine;
  return bold + L("_Settings_Pulsar_ModeSelect_OndaviDetails_LastID") + ": " + "</font>" + "\n" +
         LiteralText(device) + " (v. " + LiteralText(accounts.lastOndaviFirmware()) + ")" + "\n" + versionLine;
}

void SettingsMenu::ShowSubPage_Account() {
  GamesShellSeam& shell = GamesShell();
  // 1.
  if (Edition(AppType::ONDAVIAPP)) SendHost("SetHeader", HeaderPair(L("_SettingsPage_Main_ButtonLabel_Account")));
  // 2.
  if (Edition(AppType::GROWNUPAPP)) {
    // Also serves as the way back from the edit-profile page: BackButton calls this method, and
    // hiding the page here uncovers the account page.
    Show(account_EditProfileSubPage.Get(), false);
    const UiColor text = shell.themeTextColour();
    if (Button* b = account_EditProfileButton.Get())
      if (Image* image = OwnImage(b->gameObject())) image->color = text;
    if (TextLabel* label = account_EditProfileButtonLabel.Get()) {
      label->color = text;
      label->SetText(L("_SettingsPage_Account_ButtonLabel_EditProfile"));
    }
    // Field and button images take the theme's text colour, so the labels on the buttons need the
    // main colour below to stand out. The contact button copies the reset button's colour and must
    // therefore be handled after this loop.
    for (Image* image : {account_UsernameFieldImage.Get(), account_ResetButtonImage.Get()})
      if (image) image->color = text;
    for (TextLabel* label : {account_UsernameHeader.Get(), account_UsernameValue.Get(), account_LastDevice.Get()})
      if (label) label->color = text;
    for (TextLabel* label : {account_PasswordResetLabel.Get(), account_ContactSupportLabel.Get()})
      if (label) label->color = shell.themeMainColour();
    if (Image* contact = account_ContactButtonImage.Get())
      if (Image* reset = account_ResetButtonImage.Get()) contact->color = reset->color;
  }
  // 3. and 4.
  if (TextLabel* label = account_UsernameHeader.Get()) label->SetText(L("_SettingsPage_Account_Header_Username"));
  if (TextLabel* label = account_UsernameValue.Get()) label->SetText(GamesAccounts().playerEmail());
  if (TextLabel* label = account_ContactSupportLabel.Get())
    label->SetText(L("_SettingsPage_Account_ButtonLabel_ContactSupport"));
  // 5.
  if (TextLabel* label = account_LastDevice.Get()) {
    label->gameObject()->SetActive(true);
    label->alignment = platform::ui::TextAlignment::Center;
    label->SetText(LastDeviceText());
  }
  // 6.
  if (TextLabel* label = account_PasswordResetLabel.Get()) label->SetText(L("_SettingsPage_Account_ButtonLabel_Reset"));
  if (TextLabel* label = account_LogoutLabel.Get()) label->SetText(L("_SettingsPage_Account_ButtonLabel_Logout"));
}

void SettingsMenu::Button_Account_ResetPassword() {
  GamesShellSeam& shell = GamesShell();
  // The connection is tested before anything is logged or asked, so an offline tap ends with the
  // error message and no reset is begun.
  if (!shell.internetConnection()) {
    shell.PlayUIButtonSound(false);
    shell.ShowInternetConnectionError();
    return;
  }
  shell.PlayUIButtonSound(true);
  LogButtonEvent("Reset Password", "Account");
  shell.ShowErrorMessage(gameObject(), "ResetPassword_PopupConfirm", L("_LOGINAPP6"), "");
}

void SettingsMenu::ResetPassword_PopupConfirm() {
  // The grown-up app asks for the reset by e-mail address, the other editions by user ID. Both
  // answers come back under the same message name to Account_PasswordResetResult.
  GamesAccountSeam& accounts = GamesAccounts();
  if (Edition(AppType::GROWNUPAPP))
    accounts.ResetPasswordAdult(gameObject(), "Account_PasswordResetResult", accounts.playerEmail());
  else
    accounts.ResetPassword(accounts.user_id(), gameObject(), "Account_PasswordResetResult");
  GamesShell().ShowLoadingLayer(true);
  resetPending_ = true;
  // An older timer is stopped first, so a second request gets its full waiting time and is not cut
  // short by the first one's timer.
  if (resetGuard_.Valid()) StopCoroutine(resetGuard_);
  resetGuard_ = StartCoroutine(ResetGiveUp());
}

Coroutine SettingsMenu::ResetGiveUp() {
  platform::engine::WaitForSeconds wait(PasswordResetGiveUpSeconds);
  co_await wait;
  // The handle is cleared before the result method is called. That method stops a valid handle,
  // and here it would be stopping the very coroutine that is calling it.
  resetGuard_ = {};
  if (resetPending_) {
    Ondavi::OVDebug::LogWarning("The password reset got no answer; logging out.");
    // The empty value is enough, as the result method doesn't read its argument. The user leaves
    // the loading layer in the same way as after a real answer.
    Account_PasswordResetResult(Value{});
  }
}

void SettingsMenu::Account_PasswordResetResult(const Value&) {
  // Whatever the answer (a failure too), the user is logged out; only the first answer to a
  // reset that was sent counts.
  if (!resetPending_) return;
  resetPending_ = false;
  if (resetGuard_.Valid()) {
    // The timer is no longer needed and must not stay behind to log a false warning about a
    // missing answer.
    StopCoroutine(resetGuard_);
    resetGuard_ = {};
  }
  GamesShell().HideLoadingLayer();
  GamesShell().LogoutAndReset();
}

void SettingsMenu::Button_Account_Logout() {
  GamesShellSeam& shell = GamesShell();
  shell.PlayUIButtonSound(true);
  LogButtonEvent("Logout", "Account");
  shell.ShowConfirmationMessage(gameObject(), "AccountLogout_PopupConfirm", L("_ParentsMenu_ConfirmLogout"), "", "",
                                "");
}

void SettingsMenu::AccountLogout_PopupConfirm(const Value& popupResult) {
  // Only the integer 1 logs the user out; a different number or type leaves everything as it is.
  const int* answer = popupResult.TryAs<int>();
  if (answer && *answer == 1) GamesShell().LogoutAndReset();
}

void SettingsMenu::Button_Account_EditProfile() {
  // The page is a level inside the account page, so currentSubPageIndex stays at Account and only
  // the header changes. BackButton restores that header from settingsMainHeaders.
  SendHost("SetHeader", L("_SettingsPage_Account_ButtonLabel_EditProfile"));
  Show(account_EditProfileSubPage.Get(), true);
}

std::string SettingsMenu::SupportModelName(const std::string& serial) {
  // No serial gives an empty name rather than the default one. The rfind calls with position 0
  // test only the start of the text, and the comparison respects case; a serial with none of these
  // prefixes gets the last name.
  if (serial.empty()) return "";
  if (serial.rfind("OVN", 0) == 0 || serial.rfind("OVA", 0) == 0) return "Orbit Pro";
  if (serial.rfind("OVE", 0) == 0) return "Pulsar";
  return "Orbit";
}

void SettingsMenu::Button_Account_ContactSupport() {
  GamesShellSeam& shell = GamesShell();
  // German users get a support page, chosen by edition, and no mail is prepared. The rest of the
  // method is for the other languages.
  if (shell.currentLanguage() == kGerman) {
    platform::engine::Application::OpenURL(AccountAddresses::SupportPageGerman(Edition(AppType::GROWNUPAPP)));
    return;
  }
  GamesAccountSeam& accounts = GamesAccounts();
  const std::string device = accounts.lastOndaviDevice();
  const std::string subject = MyEscapeURL(L("_SettingsPage_Account_ContactSupportEmail_Subject"));
  // The blank lines come first so that the user can write above the line of 35 "=" signs; the
  // details for support follow below it. The whole body is escaped in one go, line breaks
  // included, since it becomes part of a link. Without a known device, the ID and the model name
  // are empty.
  const std::string body =
      MyEscapeURL("\n \n \n " + std::string(35, '=') + "\n" + L("_EMAIL") + ": " + accounts.playerEmail() + "\n" +
                  L("_SettingsPage_Account_ContactSupportEmail_OndaviID") + " " + device + " | " +
                  SupportModelName(device) + "\n" + L("_SettingsPage_Account_Header_AppVersion") + ": " +
                  shell.appVersion() + "\n" + L("_SettingsPage_Account_ContactSupportEmail_DeviceModel") + " " +
                  platform::engine::SystemInfo::DeviceModel() + "\n" +
                  L("_SettingsPage_Account_ContactSupportEmail_OSVersion") + " " +
                  platform::engine::SystemInfo::OperatingSystem());
  platform::engine::Application::OpenURL("mailto:" + AccountAddresses::SupportEmail() + "?subject=" + subject +
                                         "&body=" + body);
}

}  // namespace app
