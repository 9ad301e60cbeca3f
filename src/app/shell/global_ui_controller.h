#pragma once
// GlobalUIController: the app's global UI layer, one object below the boot object, kept
// across scene loads.
//
// It owns the loading layer with its ring, the shared alert with its entry points for all
// screens, the icon popup, the after-game recommendation window, the fonts and font
// materials of the two font families, a small sprite library, the edition icons, the
// anchor table, the themes (the UI theme kept under "CurrentAppThemeID", its listeners and
// colours) and the parental age gate. Everything is reached through `instance` and the
// statics; main thread only.
//
//   app::GlobalUIController::ShowTextAlert("Saved.");
//   app::GlobalUIController::ShowConfirmationMessage(screen, "DeleteAnswer", "Delete?", "", "", "");
//   app::GlobalUIController::instance->myAgeMultiDelegate.push_back([] { OpenStore(); });
//   app::GlobalUIController::instance->GenericAgeRequest();

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/shell/app_start_hook.h"
#include "app/shell/colors.h"
#include "app/shell/localization.h"
#include "device/core/ov_types.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/ui/date_time.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class GenericPopupController;
class GlobalSoundManager;
class IRecommendationSystemSeam;
class LoadingRingAnimation;
class ToolTipSystem;
class UIAnimator;

class GlobalUIController : public platform::engine::Behaviour {
 public:
  enum class UITheme { None = 0, Light = 1, Dark = 2, Noir = 3, Custom = 4 };
  static inline const std::string ThemePrefKey = "CurrentAppThemeID";

  // ---- themes ----
  static inline UITheme currentTheme = UITheme::None;
  static inline std::vector<std::function<void()>> uiThemeChanged;
  // Read: loaded from "CurrentAppThemeID" on first use, else Dark in GROWNUPAPP and Light
  // elsewhere, written at once. Write: kept and written to the preference.
  static UITheme appTheme();
  static void SetAppTheme(UITheme theme);
  // The settings menu's toggle: None/Light -> Dark; Dark -> Noir with a platform-3 brush,
  // else Light; Noir -> Light; Custom stays. Then every listener is called.
  static void SwitchUITheme();

  class ThemeColours {
   public:
    static Color brightBlue();
    static Color lightGrey();
    static Color darkAccent();
    static Color darkBG();
    static Color noirAccent();
    static Color noirBG();
    static Color darkFormAccent();
    // From the current theme at each read.
    static Color mainColour();
    static Color accentColour();
    static Color textColour();
    static Color selectedItemColour();
    static Color inactiveItemColour();

    // Filled on first read; a source still fully transparent black is computed then.
    static inline Color brightBlueSource, lightGreySource, darkAccentSource, darkBGSource, noirAccentSource,
        noirBGSource, darkFormAccentSource;
  };

  // Values of the app that the settings pages change.
  class Settings {
   public:
    // The target brushing time: the brushing input's session duration and the games' target
    // time (Chronos.Relativify, which keeps it in "target_duration" from 120 s up); with a
    // network the account backend is told through accountUpdate, which the rooms that reach
    // the backend set (nothing is sent while it is empty).
    static void SetTargetDuration(int targetSeconds);
    static inline std::function<void(int targetSeconds)> accountUpdate;
    // Player 1's brush to flight mode.
    static void SetAirplaneMode();

    // The motor modes of sonic brushes as option indices: 0 Sensitive, 1 Power, 2 Massage,
    // 3 UltraSensitive.
    class PulsarOptions {
     public:
      static void ShowModeSelect() {}
      static int OptionIndex(Ondavi::MotorMode modeIn);
      static Ondavi::MotorMode ModeOf(int modeIn);
      static void SetMode(Ondavi::MotorMode modeIn);
      // To player 1's brush and stored as the account's default mode.
      static void SetMode(int modeIn);
    };
  };

  // ---- the layer ----
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using SpritePtr = platform::ui::SpritePtr;
  using Vector2 = platform::ui::Vector2;
  using GameObject = platform::engine::GameObject;
  using TextLabel = platform::ui::TextLabel;

  enum class UIAnchor {
    TopLeft = 0,
    TopCenter = 1,
    TopRight = 2,
    MidLeft = 3,
    MidCenter = 4,
    MidRight = 5,
    BottomLeft = 6,
    BottomCenter = 7,
    BottomRight = 8
  };
  // The anchor points of the live layer's table ((0.5, 0.5) without a layer).
  class UIAnchorRef {
   public:
    static Vector2 TopLeft() { return Get(UIAnchor::TopLeft); }
    static Vector2 TopCenter() { return Get(UIAnchor::TopCenter); }
    static Vector2 TopRight() { return Get(UIAnchor::TopRight); }
    static Vector2 MidLeft() { return Get(UIAnchor::MidLeft); }
    static Vector2 MidCenter() { return Get(UIAnchor::MidCenter); }
    static Vector2 MidRight() { return Get(UIAnchor::MidRight); }
    static Vector2 BottomLeft() { return Get(UIAnchor::BottomLeft); }
    static Vector2 BottomCenter() { return Get(UIAnchor::BottomCenter); }
    static Vector2 BottomRight() { return Get(UIAnchor::BottomRight); }
    static Vector2 Get(UIAnchor anchor);
  };

  // ---- scene fields (filled by the boot scene's builder) ----
  // The guided-tour layer's template (ONDAVIAPP).
  platform::ui::Template toolTipLayerTemplate;
  // The loading ring; its parent object is the loading layer.
  Ref<LoadingRingAnimation> loading;
  platform::ui::Template genericPopupTemplate, iconPopupTemplate;
  // The two font families (font names) and their materials (material names).
  std::string gothamRoundedFontAsset, monserratFontAsset;
  std::string gothamRoundedMaterial_Bold, gothamRoundedMaterial_Light, gothamRoundedMaterial_BlackOutline,
      gothamRoundedMaterial_BlueOutline, gothamRoundedMaterial_ReverseOutline, monserratMaterial_Bold,
      monserratMaterial_Light, monserratMaterial_Outline;
  // The sprite library.
  SpritePtr roundedSquare_32r, roundedSquare_45r, roundedSquare_50r, roundedSquare_64r, circle,
      roundedSquareDropShadow_64r, circle_12r, circle_16r, circle_32r, border_5w_26r, border_5w_40r,
      border_5w_45r, border_7w_32r, border_10w_40r, border_15w_55r, whiteBorder_4w_6r, whiteBorder_4w_32r,
      whiteBorder_4w_40r, whiteBorder_4w_46r, whiteBorder_5w_26r, whiteBorder_10w_90r;
  // Plain fonts of older screens.
  std::string normalFont, mediumFont, boldFont, bookFont, russianFont, japaneseFont;
  // Per edition: element 0 when the app is available, element 1 otherwise.
  std::vector<SpritePtr> velloraIcon, harborIcon, lanternIcon, mosaicIcon, carouselIcon, ondaviAppIcon;
  // The age gate: the panel (with the window child "AgeGate"), its texts and the year field.
  Ref<GameObject> ageGate;
  Ref<TextLabel> ageGatePlaceholderTMP, ageGateHeaderTMP, ageGateText1TMP, ageGateText2TMP;
  Ref<platform::ui::InputField> yearCheckFieldTMP;

  // ---- state ----
  static inline GlobalUIController* instance = nullptr;
  static inline Ref<UIAnimator> animationHelper;
  std::map<UIAnchor, Vector2> UIAnchors;
  static inline Ref<ToolTipSystem> tooltipUI;
  static inline Ref<platform::ui::Image> loadingLayerBG;
  static inline bool allowLoadingLayer = true;
  static inline bool isLoading = false;
  Ref<GenericPopupController> genericAlert, iconCustomPopup;
  Ref<platform::ui::Image> iconCustomPopup_Icon;
  Ref<TextLabel> iconCustomPopup_ConfirmLabel, genericAlert_ConfirmLabel, genericAlert_CancelLabel;
  Vector2 superWideLandscapeCanvasRes;
  GlobalSoundManager* globalSound = nullptr;
  // The first-run motor-mode panel's template (GROWNUPAPP), loaded when the layer is set up.
  platform::ui::Template Pulsar_FirstRunPopup;
  static inline const std::string ModeSelectPanelPath = "Orbit_ModeSelectPanel";
  static inline const std::string DebugMenuPath = "UI_Resources/DebugMenu";
  // The after-game recommendation window's object once the layer is set up.
  Ref<GameObject> recommendationWindow;

  // ---- set-up ----
  // At every start sequence of the boot object: canvas resolution, the animation host, the
  // recommendation window, the loading layer hidden, the super-wide canvas of CAROUSEL, the
  // age gate's window, the guided-tour layer (ONDAVIAPP), the shared alert, the fonts
  // (GROWNUPAPP) and, last, the sound service.
  void InitialiseGlobalUILayer();
  // Builds the shared alert from its template (restyled in GROWNUPAPP); hidden.
  void SetupGenericPopup();

  // ---- loading layer ----
  // The layer follows the request on the next frame.
  static void ShowLoadingLayer(bool blockTouch = true);
  static void HideLoadingLayer();
  static GameObject* loadingLayer();
  static LoadingRingAnimation* loadingRing();

  // ---- shared alert (rebuilt first when it was destroyed) ----
  // A notice without buttons: only its exit control answers, sending responseFunction.
  static void ShowErrorMessage(GameObject* responseObject, const std::string& responseFunction,
                               const std::string& errorText, const std::string& errorHeader);
  // A notice whose exit hides it ("HideErrorMessage" to the layer).
  static void ShowTextAlert(const std::string& alertText);
  // Confirm answers 1, cancel 0; empty labels take the shared texts.
  static void ShowConfirmationMessage(GameObject* responseObject, const std::string& responseFunction,
                                      const std::string& errorText, const std::string& errorHeader,
                                      const std::string& confirmLabel = "",
                                      const std::string& cancelLabel = "");
  void HideErrorMessage();
  // Hides the shared alert of the live layer.
  static void ForceHideAlertPopup();
  static void ShowInternetConnectionError();
  static void ShowInternetConnectionError(GameObject* rObject, const std::string& rFunction);
  static void ShowServerFailedResponseError(const std::string& errorCode);
  static void ShowServerFailedResponseError(GameObject* rObject, const std::string& rFunction,
                                            const std::string& errorCode);
  // The text of the two server-error alerts.
  static std::string ServerFailedText(const std::string& errorCode);

  // ---- icon popup ----
  // Fills (and on first use creates) the icon popup and shows it; the caller arms it.
  void SetIconPopup(const std::string& header, const std::string& content, SpritePtr iconSprite,
                    bool showButton);

  // ---- news, promotion, rating and reminder popups ----
  using DateTime = platform::ui::DateTime;
  // Item n (from 1) is shown from the first to the second local date (both at midnight).
  static inline std::vector<std::pair<DateTime, DateTime>> newsActiveDates = {
      {DateTime(2019, 7, 1), DateTime(2019, 7, 7)},   {DateTime(2019, 7, 9), DateTime(2019, 8, 2)},
      {DateTime(2019, 10, 14), DateTime(2019, 10, 25)}, {DateTime(2021, 6, 10), DateTime(2021, 6, 30)},
      {DateTime(2021, 6, 10), DateTime(2021, 6, 30)}, {DateTime(2021, 6, 10), DateTime(2021, 6, 30)}};
  // The stored form of a news id: four digits with leading zeros ("0004").
  static std::string NewsIDText(int newsID);
  // Now (local) lies within the item's window, both ends included; unknown items never do.
  static bool NewsItemAvailable(int newsID);
  static bool NewsItemAvailable(int newsID, const DateTime& now);
  // The account's viewed list holds the item.
  static bool ViewedNewsItem(int newsID);
  // An available, unviewed item: the text (or "_NewsItem_" + its id) in the shared alert,
  // recorded as viewed; true when shown.
  static bool ShowNewsItem(int newsID, const std::string& textOverride = "");

  // The promotion popup of the OrbitPro brush: its three showings are news items 4 to 6.
  static inline const std::string OrbitProPopupPath = "UI_Resources/OrbitProPopup";
  static inline const std::vector<int> orbitProShowings = {4, 5, 6};
  // The product pages the promotion opens (settings of the build).
  static inline std::string orbitProPageGerman = "https://www.ondavi.com/de/orbit-pro";
  static inline std::string orbitProPageEnglish = "https://www.ondavi.com/en/orbit-pro";
  Ref<GameObject> orbitProPopup;
  void ShowOrbitProPromo();
  // The promotion's confirm answer: every showing used up, the product page opened.
  void OrbitProPromoAction();

  // Offers the rating prompt once per run, never after the app was rated, never over the
  // recommendation window. Calls are counted in rateAppRequests.
  static void ShowRateAppPopup();
  static inline int rateAppRequests = 0;
  static inline const std::string RateAppPopupPath = "UI_Resources/RateAppPopup";
  static inline const std::string RateAppPopupAdultsPath = "UI_Resources/RateAppPopupAdults";

  // The brush-head reminder (R the due day, V the last showing, T today; dates only).
  enum class ReminderShow { None, Alert, Overdue };
  static ReminderShow ReminderDecision(const DateTime& reminderDate, const DateTime& lastViewDate,
                                       const DateTime& today, int overdueViewCount);
  void ToothbrushReminderCheck(SpritePtr alertIcon, SpritePtr overdueIcon, GameObject* reminderReturnTarget,
                               const std::string& reminderReturnFunction);
  void ShowToothbrushReminder(SpritePtr alertIcon, SpritePtr overdueIcon, GameObject* reminderReturnTarget,
                              const std::string& reminderReturnFunction, bool overdue);

  // The after-game recommendation window: currentGame an AppType (the edition, mini-game -1)
  // or an int (a mini-game id); any other value leaves the window as it is.
  static void ShowRecommendation(const std::vector<float>& brushTimes, const platform::engine::Value& currentGame,
                                 const std::string& profileID, int age);

  // The first-run motor-mode panel of the grown-up app (from Pulsar_FirstRunPopup).
  static void ShowPulsar_FirstRun();
  static inline Ref<GameObject> FirstRunPanel;

  // Answers of the backend's target-time update; ignored.
  void AccountUpdateResult(const platform::engine::Value& result);

  // ---- fonts ----
  static std::string mainFont();
  static std::string fontMaterial_Bold();
  static std::string fontMaterial_Light();
  static std::string fontMaterial_Outline();
  // Moves one text to the edition's font family, keeping its weight; the mesh is rebuilt.
  static void UpdateFont(TextLabel* textTarget);
  // The default material of a font (a text with no material uses it too).
  static std::string DefaultMaterialOf(const std::string& font) { return font + " Material"; }

  // ---- other operations ----
  static IRecommendationSystemSeam* recommendation();
  static SpritePtr GetAppSprite(AppStartHook::AppType appTarget, bool available);
  static void ChangeLanguage(ELanguage targetLanguage);
  // Language changes that refreshed the fonts (to or from ru, ja or uk).
  static inline int fontRefreshCount = 0;
  // Non-production builds only: the debug menu below the layer.
  static GameObject* ShowDebugMenu();
  // Console output, the debug menu and the log console are for non-production builds only.
  static bool ProductionBuild();
  // Shows, creates or hides the "Drop Shadow" child behind an image.
  void AddDropShadow(platform::ui::Image* targetBase, bool add);

  // ---- the parental age gate ----
  using AgeMultiDelegate = std::vector<std::function<void()>>;
  using AgeMultiDelegateBool = std::vector<std::function<void(bool check)>>;
  AgeMultiDelegate myAgeMultiDelegate;
  AgeMultiDelegateBool myAgeMultiDelegateBool;
  int userYear = 0;
  Ref<platform::ui::RectTransform> ageGateWindow;
  void GenericAgeRequest();
  void ShowAgeGate();
  // The field keeps its first four decimal digits.
  void UpdateYearField();
  void CheckAge();
  // At least 18 and at most 150 years before the current local year.
  static bool ValidYear(std::int64_t year);
  static bool ValidYear(std::int64_t year, int currentYear);
  void AgeAccepted();
  void AgeRejected();
  void AgeGateForceClose();
  static constexpr float kAgeGateHideDelay = 0.6f;

  // Times the layer was set up and the alert hidden (for the boot checks).
  static inline int setupCount = 0;
  static inline int alertHiddenCount = 0;

  // Test support: themes, colours and counters back to their start values.
  static void ResetForTesting();

  ~GlobalUIController() override;

 protected:
  void Awake() override;
  void Update() override;

 private:
  static GlobalUIController* Live();
  void EnsureAlert();
  void RegisterPopupMessages();
  void ShowAndFill(const std::string& text, const std::string& header);
  platform::engine::Coroutine HideAgeGateLater();
  static SpritePtr IconOf(const std::vector<SpritePtr>& icons, bool available);
};

}  // namespace app
