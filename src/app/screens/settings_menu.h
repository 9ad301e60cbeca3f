#pragma once
// The settings menu of every edition: a main page listing the category buttons and one
// sub-page per category that slides in from the side (SlidingMenu). Built once from its scene
// fields (the object template "UI_Resources/SettingsMenu", RegisterSettingsMenuTemplates);
// the game editions' parent area opens it with ShowSettingsMenu, the family and grown-up apps'
// host with ShowMainPage. It tells its host what to show by named messages ("SetHeader",
// "ReturnToMain", "OpenSubMenu", ...) and its analytics host ("AppManager" in ONDAVIAPP,
// "AppSys" in GROWNUPAPP) what was tapped.
//
// This file holds the shell of the menu (building, the category list and its listing rules,
// page switching, the back action, the per-frame step), the general page (flight mode, sound,
// feedback, terms, privacy, theme, debug menu) and the account page (password reset, support
// mail, log-out, edit profile). The other categories' pages hook in at the marked places.
//
// The menu reaches the shell and the accounts through the games' seams, the brush through
// OVCore::Input. Main thread only.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/games/games_shell_seam.h"
#include "app/shell/sliding_menu.h"
#include "device/core/ov_types.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/date_time.h"

namespace app {

class DateSelectorPopup;
class ETB_ModeSelect;
class GenericPopupController;
class OfflineOVDataManager;
class UITimeScroller;

class SettingsMenu : public SlidingMenu {
 public:
  using AppType = gseam::AppType;
  using Value = platform::engine::Value;
  using Button = platform::ui::Button;
  using Image = platform::ui::Image;
  using TextLabel = platform::ui::TextLabel;
  using RectTransform = platform::ui::RectTransform;
  using ScrollRect = platform::ui::ScrollRect;

  // Category indexes.
  enum Category {
    General = 0,
    Account = 1,
    Reminder = 2,
    Reserved = 3,
    BrushingTime = 4,
    Calibration = 5,
    BrushingMode = 6,
    OfflineData = 7,
    Language = 8,
    DeleteProfile = 9,
    Onboarding = 10
  };
  static constexpr int PageCount = 10;
  static constexpr int CategoryCount = 11;
  static constexpr int GeneralRowCount = 8;  // rows 0 to 6 of the scene and the debug row

  static inline const std::string TemplatePath = "UI_Resources/SettingsMenu";
  static inline const std::string ReminderPagePath = "UI_Resources/ToothbrushReminderPage";
  static inline const std::string EditProfilePagePath = "AccountEditProfile";
  static inline const std::string GrownUpModePanelPath = "Orbit_ModeSelectPanel";
  static inline const std::string FeedbackShownKey = "isFeedBackPopupShowed";
  static inline const std::string DebugRowName = "DEBUG MENU BUTTON";
  static inline const std::string DebugRowText = "DEBUG MENU";
  // Without an answer to a password reset within this time (beyond the clients' own 15 s) the
  // page acts as on an answer, so the touch-blocking layer never stays up.
  static inline float PasswordResetGiveUpSeconds = 20.0f;

  // The label key and analytics name of each category; index 3 has none.
  static const std::array<std::string, CategoryCount>& LabelKeys();
  static const std::array<std::string, CategoryCount>& AnalyticsNames();

  // ---- scene fields ----
  Ref<GameObject> parentMenu;
  Ref<GameObject> AppSys;
  std::vector<std::string> profileNames;
  Ref<RectTransform> thisRect;
  Ref<GameObject> originPage;
  Ref<RectTransform> originRect;
  Ref<RectTransform> subpageArea;
  Ref<RectTransform> categoryButtonArea;
  Ref<GameObject> categoryButtonTemplate;
  Ref<RectTransform> categoryButtonTemplateRect;
  Ref<ScrollRect> mainScrollArea;
  Ref<RectTransform> mainScrollAreaRect;
  Ref<RectTransform> overlayArea;
  Ref<GameObject> backButton;
  Ref<Image> backButtonIcon;
  Ref<Button> mainPage_ToggleTheme;
  Ref<GameObject> subPage_General, subPage_Profile, subPage_Toothbrush, subPage_BrushingTime, subPage_Report;
  platform::ui::Template brushModeTemplate, brushCalibrationTemplate, offlineBrushingTemplate,
      scrollListPageTemplate;
  Ref<GameObject> subPage_ETBMode, subPage_BrushingCalibration, subPage_OfflineData, subPage_DeleteProfile,
      subPage_Language;
  std::array<Ref<GameObject>, PageCount> subPages;
  std::vector<Ref<Button>> subPageButton;
  std::vector<Ref<RectTransform>> subPageButtonRect;
  std::vector<Vector2> subPageButtonPosition;
  std::vector<Ref<TextLabel>> optionHeaders;
  std::vector<Ref<Image>> optionIcons;
  std::array<std::string, CategoryCount> categoryIcons;
  std::array<std::string, CategoryCount> settingsMainHeaders;
  std::array<std::string, GeneralRowCount> settingsGeneralHeaders;
  std::string icon_General, icon_Profile, icon_Toothbrush, icon_BrushingTime, icon_BrushingCalibration,
      icon_ETBMode, icon_OfflineData, icon_Language, icon_Delete, icon_Info, icon_Terms, icon_Arrow,
      icon_LightMode, icon_DarkMode, icon_NoirMode, icon_FlightMode, icon_Feedback, icon_Privacy;
  // One flag per language (ELanguage order).
  std::vector<std::string> general_LanguageIconSprites;
  Ref<GameObject> optionButtonTemplate;
  Vector2 optionButtonTemplateSize{0, 0};
  Vector2 defaultOffsetMax{0, 0}, defaultOffsetMin{0, 0};
  Ref<GameObject> manualFeedbackPopup;

  // ---- state ----
  int currentSubPageIndex = -1;
  float transitionSpeed = 0.25f;
  Ondavi::ConnectionState lastConnectionState = Ondavi::ConnectionState::None;
  bool settingsMenuInitialised = false;
  bool spPosSet = false;

  // ---- general page ----
  std::vector<Ref<Button>> generalPageButton;
  std::vector<Ref<TextLabel>> generalButtonHeaders;
  Ref<ScrollRect> generalScrollArea;
  Ref<RectTransform> generalScrollRect;
  Ref<Image> generalAirplaneModeIcon, generalSoundIcon, generalFeedbackIcon, generalTermsIcon, generalPrivacyIcon;
  std::vector<std::string> general_AirplaneModeIconSprites;  // [0] none, [1] ready, [3] flight mode on
  std::vector<std::string> general_SoundIconSprites;         // [0] off, [1] on
  bool airplaneModeOn = false;
  Ref<GameObject> confirmationPopupBox;
  Ref<GameObject> themeToggle;
  Ref<RectTransform> themeToggleRect;
  Ref<Image> themeToggleBG;
  Ref<RectTransform> themeToggleButton;
  Ref<Image> themeToggleButtonIcon;
  std::array<Ref<Image>, 3> themeToggleOptions;
  Ref<TextLabel> themeToggleLabel;

  // ---- account page ----
  Ref<TextLabel> account_UsernameHeader, account_UsernameValue;
  Ref<Image> account_UsernameFieldImage;
  Ref<TextLabel> account_LastDevice;
  Ref<TextLabel> account_PasswordResetLabel, account_ContactSupportLabel, account_LogoutLabel;
  Ref<Image> account_ResetButtonImage, account_ContactButtonImage, account_LogoutButtonImage;
  platform::ui::Template account_EditProfileButtonTemplate;
  Ref<Button> account_EditProfileButton;
  Ref<TextLabel> account_EditProfileButtonLabel;
  Ref<GameObject> account_EditProfileSubPage;

  // ---- the shell ----
  void ShowSettingsMenu(GameObject* pmRef, std::vector<std::string> profileList);
  void ShowMainPage();
  void Button_Main_OpenSubMenu(int target);
  void OpenSubPage(int targetIndex);
  void BackButton();
  void RefreshCurrentPage();
  platform::engine::Coroutine RefreshMainPage();
  platform::engine::Coroutine PostMenuSwitch(float waitTime);
  void SetTranslationKeys();
  void BuildSettingsMenuObj();
  void SetSubPageButtonPos();
  void UpdateSettingsMenuText() {}
  // The listing rule of a category index (above 10: never).
  bool IsListed(int index) const;

  // ---- general page ----
  void ShowSubPage_General();
  void Button_General_ChooseOption(int option);
  void UpdateFlightModeIcon(Ondavi::ConnectionState state);
  void Button_TriggerFlightMode();
  void FlightModeConfirmation(const Value& result);
  void DismissAirplaneAlert();
  void Button_ToggleSound();
  void Button_ShowFeedback();
  void Feedback_Continue(const Value& result);
  void Feedback_Complete_GoToStore(const Value& result);
  void Feedback_Complete_GoToEmail(const Value& result);
  void SendEmailF();
  // Form escaping (a blank as "+"), then every "+" as "%20".
  static std::string MyEscapeURL(const std::string& url);
  void Button_OpenTermsLink();
  void Button_OpenPrivacyLink();
  void Button_ToggleUIThemeMode();
  void General_SetThemeToggle();
  void Button_ShowDebugMenu();
  platform::engine::Coroutine AnimateToggle(bool turnOn, bool instant);

  // ---- account page ----
  void ShowSubPage_Account();
  void Button_Account_ResetPassword();
  void ResetPassword_PopupConfirm();
  void Account_PasswordResetResult(const Value& result);
  void Button_Account_Logout();
  void AccountLogout_PopupConfirm(const Value& popupResult);
  void Button_Account_EditProfile();
  void Button_Account_ContactSupport();
  // The last-brush and version text of the account page.
  std::string LastDeviceText();
  // The support mail's model name of a brush serial: "" empty, "Orbit Pro" (OVN, OVA),
  // "Pulsar" (OVE), else "Orbit".
  static std::string SupportModelName(const std::string& serial);
  // A brush-reported text made safe for a rich-text label: its tags show as typed.
  static std::string LiteralText(const std::string& text);

  // ---- reminder and report pages ----
  Ref<GenericPopupController> reminder_manualSetPopup;
  Ref<TextLabel> reminder_manualSetPopup_confirmLabel, reminder_manualSetPopup_cancelLabel;
  Ref<TextLabel> reminder_manualReminderDateRich;
  Ref<DateSelectorPopup> datePopup;
  platform::ui::DateTime tempReminderDate;
  Ref<TextLabel> activeDateField;
  std::array<platform::ui::DateTime, 2> report_DateRange;
  Ref<TextLabel> report_StartDateValueRich, report_EndDateValueRich;
  static inline const std::string DatePattern = "dd/MM/yyyy";
  static constexpr int ReminderDays = 60;
  // A date as the pages write it ("dd/MM/yyyy" in the phone's culture), and back (nullopt when
  // the text does not read); one culture both ways.
  static std::string DateText(const platform::ui::DateTime& date);
  static std::optional<platform::ui::DateTime> ReadDateText(const std::string& text);

  void ShowSubPage_Reminder();
  void Button_Reminder_ShowSetManualPopup();
  void Button_Reminder_ChooseDate();
  void ReturnSelectedReminderDate(const Value& returnValue);
  void ManualReminderResult(const Value& result);
  void UpdateReminderCountdown();
  void ShowSubPage_Report();
  void UpdateReportPage();
  void Button_Report_ChooseDate(int rangeIndex);
  void ReturnSelectedReportDate(const Value& returnValue);
  void Button_Report_ShowProfileSelect() {}
  void Button_Report_SendReport() { (void)ValidateEmail(""); }
  static bool ValidateEmail(const std::string& emailIn);
  // Yesterday to today (the range is made with the component and on every showing).
  void ResetReportRange();

  // ---- brushing-time page ----
  Ref<UITimeScroller> UITimeScrollerScript;
  Ref<TextLabel> timer_SubHeader;
  Ref<Image> timer_IconImage;
  Ref<Image> timer_ScrollerBG, timer_ScrollerLineU, timer_ScrollerLineD;
  Ref<Image> timer_ScrollCover_Top, timer_ScrollCover_Bottom;
  Ref<platform::ui::ColorGradient> timer_CoverGradient_Top, timer_CoverGradient_Bottom;
  void ShowSubPage_OpenTimerSettings();
  // The page's parts ("Props": "TimerIcon", "Blue" with "StripeU" and "StripeD"); the grown-up
  // app's fading covers.
  void BuildTimerParts();

  // ---- calibration, brushing-mode and offline-data pages (settings_menu_brush_pages.cpp) ----
  // The mode panel of subPage_ETBMode and the page of subPage_OfflineData, taken when opened.
  Ref<ETB_ModeSelect> brushModeSettings;
  Ref<OfflineOVDataManager> offlineDataMenu;
  void ShowSubPage_BrushingCalibration();
  void ShowSubPage_BrushingMode();
  void ShowSubPage_OfflineData();

  // ---- the other categories' pages (filled by their own pieces) ----
  void Show_OrbitOnboarding();
  // Saves the chosen target brushing time of the brushing-time page.
  void Button_ActivateTimerSettings();

  // ---- language and profile-deletion pages ----
  Ref<ScrollRect> languageScrollArea;
  Ref<RectTransform> languageScrollRect;
  std::vector<Ref<Button>> language_LanguageButton;
  std::vector<Ref<TextLabel>> language_ButtonLabel;
  std::vector<Ref<Image>> language_ButtonImage;
  std::vector<int> languageValues;  // the language (ELanguage) of each button
  Ref<ScrollRect> deleteScrollArea;
  Ref<RectTransform> deleteScrollRect;
  std::vector<Ref<Button>> deleteProfile_DeleteButton;
  std::vector<Ref<TextLabel>> deleteProfile_ButtonLabel;
  int deleteTargetIndex = -1;  // the slot chosen for deletion; -1 none
  static constexpr int DeleteSlotCount = 6;
  static inline const std::string LanguageKeyPrefix = "_ParentMenu_Button_";

  void ShowSubPage_LanguageSelect();
  void Button_SelectLanguage(int nextLanguage);
  void ShowSubPage_DeleteProfile();
  void Button_DeleteProfile() {}
  void Button_DeleteProfile_DeleteSingle(int deleteIndex);
  void Button_DeleteProfile_PopupConfirm(const Value& result);
  void StartDeleteSequence();
  void DeleteProfileResult(const Value& result);
  // The list rows of both pages, made once when the menu is built.
  void BuildListPages();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  bool Edition(AppType app) const;
  bool GameEdition() const;
  std::string L(const std::string& key) const;
  void SendHost(const std::string& message, const Value& value = {});
  void SendAppSys(const std::string& message, const Value& value = {});
  void LogButtonEvent(const std::string& event, const std::string& page);
  // The ONDAVIAPP header pair {the settings header, text}.
  Value HeaderPair(const std::string& text) const;
  // Runs the show operation of a page; false for an index without one.
  bool RunShowOperation(int index);
  GameObject* ShownPage() const;
  void BuildGeneralParts();
  void BuildAccountParts();
  void BuildReminderParts();
  // The grown-up app's manual-date popup in the look of the shared alert.
  void StyleReminderPopupAsAlert();
  void LayoutAccountLandscape();
  void TakeGeneralIcons();
  void HidePages();

  bool resetPending_ = false;
  platform::engine::CoroutineHandle resetGuard_;
  platform::engine::Coroutine ResetGiveUp();
};

// Registers the menu's object template and its placeholder pages and art.
void RegisterSettingsMenuTemplates();

// A host of the family and grown-up apps' scenes for ONDAVIAPP and GROWNUPAPP: a canvas with a
// header label answering "SetHeader", a settings button calling ShowMainPage on the menu made
// from its template, and (named "AppManager" or "AppSys") an analytics host that hands every
// message it gets to `log`.
struct SettingsHostScene {
  platform::engine::GameObject* canvas = nullptr;
  SettingsMenu* menu = nullptr;
  platform::ui::Button* settingsButton = nullptr;
  platform::ui::TextLabel* header = nullptr;
};
SettingsHostScene CreateSettingsHostScene(std::function<void(const std::string&)> log);

}  // namespace app
