#pragma once
// What the games use of the app shell (editions, the global UI layer, texts, sound and voice,
// widgets and dates), behind one interface of their own.
//
// The shell puts its real classes behind GamesShellSeam and installs them at start-up,
// before the first game scene loads:
//
//   app::SetGamesShell(std::make_shared<MyShellBridge>());
//
// Until then (and in tests) GamesShell() is a GamesShellStandIn: texts answer their key,
// popups, sounds, voices and log-outs are written down in its journal, and the small
// utilities (seasonal window, text helpers, dates) behave as the real ones do.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/morvent_date.h"
#include "platform/audio/audio_clip.h"
#include "platform/engine/object.h"
#include "platform/engine/value.h"
#include "platform/tasks/clock.h"
#include "platform/ui/date_time.h"
#include "platform/ui/math.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

namespace gseam {

// The edition, the screen-ratio class and the UI theme, as the shell defines them.
using AppType = AppStartHook::AppType;
using AspectType = AppStartHook::AspectType;
using UITheme = GlobalUIController::UITheme;

// A local date-time held as six numbers; the profile store writes it as 14 digits. The
// shell's own class: SetDateFromString answers false (nothing changed) for a text shorter
// than 14 characters or with a part that is not a number.
using MorventDate = app::MorventDate;

// Text helpers of the shell.
struct TextHelpers {
  // Letters, digits and "!£$^&*()-_+=" kept in order up to 11; the character at input
  // position 0 in upper case, every other kept one in lower case. "" stays "".
  static std::string FormatProfileName(const std::string& text);
  static std::string FormatOndaviName(const std::string& text);
  // The digits "0" to "9" of the text, in order, at most maxLength of them.
  static std::string FormatNumberString(const std::string& text, int maxLength);
};

// Local midnight of the most recent Sunday (today on a Sunday). The argument is ignored, as
// in the shell.
platform::ui::DateTime Morvent_StartOfWeek(const platform::ui::DateTime& ignoredDate = {});

// True from 1 November to 7 January for the given local month and day.
bool ChristmasWindow(int month, int day);

// The store identity of an edition's app (build settings beside AppStartHook.storeLink).
struct AppStoreIdentity {
  std::string packageId;    // the Android package id
  std::string androidLink;  // store links per store
  std::string iosLink;
  std::string amazonLink;
};

// The year of a birth-year field: the text read as a whole number when it has exactly four
// characters, else 9999; four characters that are not a number count as 9999 too.
int ReadBirthYear(const std::string& text);

}  // namespace gseam

class GamesShellSeam {
 public:
  using GameObject = platform::engine::GameObject;
  using Behaviour = platform::engine::Behaviour;
  using Component = platform::engine::Component;

  virtual ~GamesShellSeam() = default;

  // Editions and app facts (AppStartHook).
  virtual gseam::AppType currentApp() = 0;
  virtual bool isPortrait() = 0;
  virtual std::string appVersion() = 0;
  virtual std::string currentRegion() = 0;
  virtual gseam::AspectType deviceAspect() = 0;
  virtual bool IsChristmasAvailable() = 0;
  virtual bool IsChristmasActive() = 0;
  virtual void UpdateChristmasActiveState(bool isOn) = 0;
  virtual void ToggleChristmasState() = 0;
  virtual void LogoutAndReset() = 0;

  // Global UI layer (GlobalUIController).
  virtual void ShowLoadingLayer(bool blockTouch) = 0;
  virtual void HideLoadingLayer() = 0;
  virtual void ShowTextAlert(const std::string& text) = 0;
  virtual void ShowRateAppPopup() = 0;
  // brushTimes: the four good-brushing times, left, right, up, down; currentGame an AppType
  // record or an int (mini-game id).
  virtual void ShowRecommendation(const std::vector<float>& brushTimes,
                                  const platform::engine::Value& currentGame, const std::string& profileID,
                                  int age) = 0;
  // The recommendation window is shown (its object active in the hierarchy).
  virtual bool RecommendationActive() = 0;
  virtual gseam::UITheme appTheme() = 0;

  // Texts: the shared table (OVCommonLocalizationDataFile) and the edition's own table
  // (LocalizationDataFile). forceLanguage -1 means the current language.
  virtual std::string GetCommonLocalization(const std::string& key, int forceLanguage = -1) = 0;
  virtual std::string GetLocalization(const std::string& key, int forceLanguage = -1) = 0;
  // LocalizationLanguage.ResetLanguage on the games' language component (may be null).
  virtual void ResetLanguage(Component* localization) = 0;

  // Sound and voice.
  virtual bool SoundOn() = 0;
  virtual void ToggleSound() = 0;
  // Adds the older sound component GAMESOUND to the game system's object.
  virtual Component* AddGameSound(GameObject& owner) = 0;
  // GAMESOUND.PlaySound / StopSound: the looping music of the game scenes.
  virtual void PlayGameMusic(const std::shared_ptr<platform::audio::AudioClip>& clip, float volumeSpeed,
                             float volumeMax) = 0;
  virtual void StopGameMusic() = 0;
  // ButtonSoundPlayerScript.PlaySound (only while sound is on) and ForcePlaySound.
  virtual void PlayButtonSound(int soundIndex) = 0;
  virtual void ForcePlayButtonSound(int soundIndex) = 0;
  // VoiceOver prompts.
  virtual void PlayCount(int countNum, bool forcePlay) = 0;
  virtual void PlayMilestoneVoice(int milestoneLv, bool forcePlay) = 0;
  virtual void PlaySlowDown() = 0;
  virtual void PlayTooHardPrompt() = 0;
  virtual void PlayWellDone() = 0;
  virtual void PlayHalfTimeVoice() = 0;
  virtual void PlayMissonAborted() = 0;
  virtual void PlayFinishVoice() = 0;

  // Widgets.
  // ScreenMessengerScript.DisplayMessage: shows `message` on the label (activating its
  // object). Without textOverride a new message is dropped while the label is enabled and a
  // timed message shows (its FontControllerScript.ANIM); otherwise the running message stops
  // and this one shows for `time` seconds of game frame time (0: until replaced or hidden).
  virtual void DisplayMessage(platform::ui::TextLabel* displayText, const std::string& message, float time,
                              bool textOverride) = 0;
  // Empties and disables the label and stops its message.
  virtual void HideMessage(platform::ui::TextLabel* displayText) = 0;
  // UIAnimator.Shake of a rectangle along sDir.
  virtual void Shake(platform::ui::RectTransform* targetObjectRect, platform::ui::Vector2 sDir,
                     float duration, float speed, float maxVariance) = 0;
  // Adds the breathing animation UIButtonAnim to an object: while enabled its scale swings
  // between 0.99 and 1.01 times the scale it had when the animation started, each half-swing
  // taking 0.66 s.
  virtual Behaviour* AddButtonAnim(GameObject& target) = 0;
  // GlobalUIController/ThemeColours.darkAccent of the current theme.
  virtual platform::ui::Color darkAccent() = 0;
  // MenuAnimation.Play on the menu's level-up animation (host: its object); level is the
  // active profile's level.
  virtual void MenuAnimationPlay(GameObject* host, int level) = 0;
  virtual void MenuAnimationStop(GameObject* host) = 0;
  // TipSystem.Setup on the loading-tip screen (host: its behaviour); acts on the first call
  // per host only. Without a tip it covers the screen and requests "Level Scene"; with one
  // shown it waits for the tip to be tapped (TipTapped), and when there is no tip to show it
  // goes on at once.
  virtual void TipSystemSetup(Behaviour* host, bool showTip) = 0;
  virtual void TipTapped(Behaviour* host) = 0;

  // ---- used by the device screens ----
  // AppStartHook.isKindle: the phone is an Amazon device.
  virtual bool isKindle() = 0;
  // The package id and store links of an edition's app (settings of the build).
  virtual gseam::AppStoreIdentity AppStoreSettings(gseam::AppType app) = 0;
  // RegionLoader.clampedCanvasWidth and RegionLoader.screenCanvasSize (width, height).
  virtual float clampedCanvasWidth() = 0;
  virtual std::array<float, 2> screenCanvasSize() = 0;
  // GlobalUIController.allowLoadingLayer.
  virtual void SetAllowLoadingLayer(bool allow) = 0;
  // GlobalUIController.GetAppSprite: the sprite name of an edition's app icon, the available
  // or the unavailable variant.
  virtual std::string GetAppSprite(gseam::AppType app, bool available) = 0;
  // The shared birth-year gate (GlobalUIController.GenericAgeRequest). Callbacks added to
  // myAgeMultiDelegate run once when an adult's year is confirmed, then all are cleared; a
  // wrong year clears them too. AddAgeCallback returns an id (never 0) that HasAgeCallback
  // answers while the callback is still waiting.
  virtual int AddAgeCallback(std::function<void()> callback) = 0;
  virtual bool HasAgeCallback(int id) = 0;
  virtual void GenericAgeRequest() = 0;

  // ---- used by the connection screen ----
  // AppStartHook.isSinglePlayer, .forceReset (cleared by the screen) and .defaultScreenTimeout.
  virtual bool isSinglePlayer() = 0;
  virtual bool forceReset() = 0;
  virtual void ClearForceReset() = 0;
  virtual int defaultScreenTimeout() = 0;
  // GlobalUIController.uiThemeChanged: subscribes `handler` under `key`; a later subscription
  // under the same key replaces the earlier one, so a handler is subscribed once.
  virtual void SubscribeUiThemeChanged(const std::string& key, std::function<void()> handler) = 0;
  // Sets GlobalUIController.appTheme (stored, nobody told) and raises uiThemeChanged.
  virtual void SetAppTheme(gseam::UITheme theme) = 0;
  virtual void RaiseUiThemeChanged() = 0;
  // GlobalUIController/ThemeColours.textColour of the current theme.
  virtual platform::ui::Color themeTextColour() = 0;
  // The shared alert: a one-button notice whose closing sends responseFunction (no argument)
  // to responseObject; a two-button question answering 1 or 0; hidden without an answer.
  virtual void ShowErrorMessage(GameObject* responseObject, const std::string& responseFunction,
                                const std::string& errorText, const std::string& errorHeader) = 0;
  virtual void ShowConfirmationMessage(GameObject* responseObject, const std::string& responseFunction,
                                       const std::string& errorText, const std::string& errorHeader,
                                       const std::string& confirmLabel, const std::string& cancelLabel) = 0;
  virtual void ForceHideAlertPopup() = 0;
  // The shared alert is shown; the object it sits under (null when there is no global layer).
  virtual bool AlertShown() = 0;
  virtual GameObject* AlertParent() = 0;
  // GlobalSoundManager.PlayButtonSound: the positive or negative button sound.
  virtual void PlayUIButtonSound(bool positive) = 0;
  // RegionLoader.SetOVCoreDuration: once OVInput.InGameplay holds (checked now and every
  // second), the session duration becomes Chronos.playTime.
  virtual void SetOVCoreDuration() = 0;
  // GlobalUIController.FirstRunPanel exists and is active in the hierarchy; ShowPulsar_FirstRun
  // opens that panel.
  virtual bool FirstRunPanelActive() = 0;
  virtual void ShowPulsar_FirstRun() = 0;
  // GlobalUIController/Settings/PulsarOptions.SetMode with a motor mode (the device layer's
  // MotorMode as its number).
  virtual void SetPulsarMode(int motorMode) = 0;
  // The shared text table's current language (LocalizationLanguage/ELanguage: en 0, ru 4).
  virtual int currentLanguage() = 0;

  // ---- used by the settings menu ----
  // AppStartHook.internetConnection: the phone has a network.
  virtual bool internetConnection() = 0;
  // GlobalUIController.ShowInternetConnectionError: the shared notice asking for a network.
  virtual void ShowInternetConnectionError() = 0;
  // The shared alert's allowSelfExit: false keeps it open on a tap outside its panel.
  virtual void SetAlertAllowSelfExit(bool allow) = 0;
  // GlobalUIController.SwitchUITheme: the next theme (Noir only with a platform-3 brush),
  // stored, and every uiThemeChanged listener told.
  virtual void SwitchUITheme() = 0;
  // GlobalUIController/ThemeColours of the current theme.
  virtual platform::ui::Color themeMainColour() = 0;
  virtual platform::ui::Color themeAccentColour() = 0;
  virtual platform::ui::Color themeInactiveColour() = 0;
  // GlobalUIController.mainFont and .fontMaterial_Bold: the names of the edition's main font
  // and of its bold material.
  virtual std::string mainFont() = 0;
  virtual std::string fontMaterial_Bold() = 0;
  // GlobalUIController.ShowDebugMenu: the debug menu (nothing in production builds).
  virtual void ShowDebugMenu() = 0;
  // AndroidFunctions: the Android general settings (falling back to the app's page), the
  // location settings (falling back to the general ones) and this app's details page.
  virtual void OpenSettings() = 0;
  virtual void OpenLocationSettings() = 0;
  virtual void OpenAppSettings() = 0;
  // CorporateColors.signalBlue ("003E7E") and .ondaviLightGrey ("ADAFB2FF").
  virtual platform::ui::Color signalBlue() = 0;
  virtual platform::ui::Color ondaviLightGrey() = 0;
  // GlobalUIController/Settings.SetTargetDuration: the target brushing time set and stored,
  // and sent to the account backend with a network.
  virtual void SetTargetDuration(int targetSeconds) = 0;
  // GlobalUIController.ChangeLanguage (LocalizationLanguage/ELanguage; the current one: nothing).
  virtual void ChangeLanguage(int language) = 0;
  // AppStartHook.appLanguages: the edition's languages, ascending.
  virtual std::vector<int> appLanguages() = 0;
  // GlobalUIController.SetIconPopup: the icon popup with a header, a text, an icon (sprite
  // name) and, when asked, its button.
  virtual void SetIconPopup(const std::string& header, const std::string& content, const std::string& iconSprite,
                            bool showButton) = 0;
};

// The installed shell services (the stand-in until the shell installs its own).
GamesShellSeam& GamesShell();
// Installs the shell's services; nullptr goes back to a fresh stand-in.
void SetGamesShell(std::shared_ptr<GamesShellSeam> shell);

// Does each line's effect minimally and writes down what was asked.
class GamesShellStandIn : public GamesShellSeam {
 public:
  // Settable facts.
  // Unset: the shell's edition (from the product name).
  std::optional<gseam::AppType> app;
  std::string version = "1.0.0";
  std::string region = "GB";
  gseam::UITheme theme = gseam::UITheme::Light;
  bool soundOn = true;
  bool recommendationActive = false;

  // Every popup, sound, voice, loading-layer change and log-out, in order, as
  // "Name(arg, arg)".
  std::vector<std::string> journal;
  int loadingLayerRequests = 0;  // ShowLoadingLayer minus HideLoadingLayer, never below 0
  int resetLanguageCalls = 0;
  int logoutAndResetCalls = 0;

  // Lines of the journal that begin with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix) const;

  gseam::AppType currentApp() override { return app.value_or(AppStartHook::currentApp()); }
  bool isPortrait() override { return currentApp() != gseam::AppType::CAROUSEL; }
  std::string appVersion() override { return version; }
  std::string currentRegion() override { return region; }
  gseam::AspectType deviceAspect() override;
  bool IsChristmasAvailable() override;
  bool IsChristmasActive() override;
  void UpdateChristmasActiveState(bool isOn) override;
  void ToggleChristmasState() override;
  void LogoutAndReset() override;

  void ShowLoadingLayer(bool blockTouch) override;
  void HideLoadingLayer() override;
  void ShowTextAlert(const std::string& text) override;
  void ShowRateAppPopup() override;
  void ShowRecommendation(const std::vector<float>& brushTimes, const platform::engine::Value& currentGame,
                          const std::string& profileID, int age) override;
  bool RecommendationActive() override { return recommendationActive; }
  gseam::UITheme appTheme() override { return theme; }

  std::string GetCommonLocalization(const std::string& key, int forceLanguage = -1) override;
  std::string GetLocalization(const std::string& key, int forceLanguage = -1) override;
  void ResetLanguage(Component* localization) override;

  bool SoundOn() override { return soundOn; }
  void ToggleSound() override;
  Component* AddGameSound(GameObject& owner) override;
  void PlayGameMusic(const std::shared_ptr<platform::audio::AudioClip>& clip, float volumeSpeed,
                     float volumeMax) override;
  void StopGameMusic() override;
  void PlayButtonSound(int soundIndex) override;
  void ForcePlayButtonSound(int soundIndex) override;
  void PlayCount(int countNum, bool forcePlay) override;
  void PlayMilestoneVoice(int milestoneLv, bool forcePlay) override;
  void PlaySlowDown() override;
  void PlayTooHardPrompt() override;
  void PlayWellDone() override;
  void PlayHalfTimeVoice() override;
  void PlayMissonAborted() override;
  void PlayFinishVoice() override;

  void DisplayMessage(platform::ui::TextLabel* displayText, const std::string& message, float time,
                      bool textOverride) override;
  void HideMessage(platform::ui::TextLabel* displayText) override;
  void Shake(platform::ui::RectTransform* targetObjectRect, platform::ui::Vector2 sDir, float duration,
             float speed, float maxVariance) override;
  Behaviour* AddButtonAnim(GameObject& target) override;
  platform::ui::Color darkAccent() override;
  void MenuAnimationPlay(GameObject* host, int level) override;
  void MenuAnimationStop(GameObject* host) override;
  void TipSystemSetup(Behaviour* host, bool showTip) override;
  void TipTapped(Behaviour* host) override;

  // Device-screen facts; unset ones come from the shell (AppStartHook, RegionLoader).
  std::optional<bool> kindle;
  std::optional<float> clampedWidth;
  std::optional<std::array<float, 2>> canvasSize;
  bool allowLoadingLayer = true;
  // Store settings per edition (AppType order); unset: the shell's package ids and Amazon
  // links, with "market://details?id=" links for Android.
  std::optional<std::array<gseam::AppStoreIdentity, 7>> stores;

  bool isKindle() override;
  gseam::AppStoreIdentity AppStoreSettings(gseam::AppType app) override;
  float clampedCanvasWidth() override;
  std::array<float, 2> screenCanvasSize() override;
  void SetAllowLoadingLayer(bool allow) override;
  // "AppIcon_<name>" and "AppIcon_<name>_Unavailable"; "roundedSquare_50r" for other values.
  std::string GetAppSprite(gseam::AppType app, bool available) override;
  int AddAgeCallback(std::function<void()> callback) override;
  bool HasAgeCallback(int id) override;
  // Shows the gate (journal "GenericAgeRequest()"); AnswerAgeGate and CloseAgeGate play
  // the user.
  void GenericAgeRequest() override;
  bool ageGateShown = false;
  // Confirms the gate with the field's text: an adult's year (Y >= year + 18 and
  // year >= Y - 150, Y the local year) runs the callbacks once, hides the gate and clears
  // them; any other year clears them and hides the gate (journal "AgeGateRefused(year)").
  // Nothing happens while the gate is not shown.
  void AnswerAgeGate(const std::string& fieldText);
  // Hides the gate without an answer; the callbacks stay.
  void CloseAgeGate();
  int AgeCallbackCount() const { return static_cast<int>(ageCallbacks_.size()); }

  // Connection-screen facts and the shared alert as the stand-in plays them. Unset facts come
  // from the shell (AppStartHook).
  std::optional<bool> singlePlayer;
  std::optional<int> screenTimeout;
  int language = 0;
  bool firstRunPanelActive = false;
  platform::ui::Color textColour{0.0157f, 0.1529f, 0.3176f, 1};
  bool alertShown = false;
  // The receiver of the shared alert's answer and whether it asks a question.
  platform::engine::ObjectRef<GameObject> alertReceiver;
  std::string alertFunction;
  std::string alertText;
  bool alertQuestion = false;
  std::map<std::string, std::function<void()>> themeHandlers;

  bool isSinglePlayer() override;
  bool forceReset() override;
  void ClearForceReset() override;
  int defaultScreenTimeout() override;
  void SubscribeUiThemeChanged(const std::string& key, std::function<void()> handler) override;
  void SetAppTheme(gseam::UITheme theme) override;
  void RaiseUiThemeChanged() override;
  platform::ui::Color themeTextColour() override { return textColour; }
  void ShowErrorMessage(GameObject* responseObject, const std::string& responseFunction,
                        const std::string& errorText, const std::string& errorHeader) override;
  void ShowConfirmationMessage(GameObject* responseObject, const std::string& responseFunction,
                               const std::string& errorText, const std::string& errorHeader,
                               const std::string& confirmLabel, const std::string& cancelLabel) override;
  void ForceHideAlertPopup() override;
  bool AlertShown() override { return alertShown; }
  GameObject* AlertParent() override { return nullptr; }
  void PlayUIButtonSound(bool positive) override;
  void SetOVCoreDuration() override;
  bool FirstRunPanelActive() override { return firstRunPanelActive; }
  void ShowPulsar_FirstRun() override;
  void SetPulsarMode(int motorMode) override;
  int currentLanguage() override { return language; }

  // Settings-menu facts. Unset: the shell's network reachability.
  std::optional<bool> internet;
  bool alertAllowSelfExit = true;
  platform::ui::Color mainColour{0.9725f, 0.4588f, 0.5412f, 1};
  platform::ui::Color accentColour{0.2510f, 0.7412f, 0.9412f, 1};
  platform::ui::Color inactiveColour{0.6784f, 0.6863f, 0.6980f, 1};
  std::string mainFontName = "MainFont";
  std::string boldMaterialName = "MainFont Bold";
  bool internetConnection() override;
  void ShowInternetConnectionError() override;
  void SetAlertAllowSelfExit(bool allow) override { alertAllowSelfExit = allow; }
  // Light or None -> Dark -> Noir (with a platform-3 brush of the games' account) or Light;
  // Noir -> Light; Custom stays. Then the theme handlers run.
  void SwitchUITheme() override;
  platform::ui::Color themeMainColour() override { return mainColour; }
  platform::ui::Color themeAccentColour() override { return accentColour; }
  platform::ui::Color themeInactiveColour() override { return inactiveColour; }
  std::string mainFont() override { return mainFontName; }
  std::string fontMaterial_Bold() override { return boldMaterialName; }
  void ShowDebugMenu() override;
  std::vector<int> targetDurations;
  void SetTargetDuration(int targetSeconds) override;
  // Sets `language` (journal "ChangeLanguage(n)").
  void ChangeLanguage(int newLanguage) override;
  std::vector<int> appLanguages() override { return AppStartHook::appLanguages(); }
  void SetIconPopup(const std::string& header, const std::string& content, const std::string& iconSprite,
                    bool showButton) override;

  // Written down, then opened through the shell's AndroidFunctions (the Android bridge
  // records the page).
  void OpenSettings() override;
  void OpenLocationSettings() override;
  void OpenAppSettings() override;
  platform::ui::Color signalBlue() override;
  platform::ui::Color ondaviLightGrey() override;
  // Plays the user on the shared alert: closes the notice (its receiver gets the message), or
  // answers the question with 1 or 0. Nothing while it is hidden.
  void CloseAlert();
  void AnswerAlert(int answer);

 private:
  std::vector<std::pair<int, std::function<void()>>> ageCallbacks_;
  int nextAgeCallbackId_ = 1;

  void Note(std::string line) { journal.push_back(std::move(line)); }
  // Tip screens already set up, and those waiting for a tap.
  std::vector<platform::engine::ObjectRef<Behaviour>> tipHosts_;
  std::vector<platform::engine::ObjectRef<Behaviour>> tipWaiting_;
  // The message shown on each label, to stop when the next one replaces it.
  struct MessageTask {
    platform::engine::ObjectRef<platform::ui::TextLabel> label;
    platform::engine::CoroutineHandle task;
  };
  std::vector<MessageTask> messageTasks_;
  void StopMessageTask(platform::ui::TextLabel* label);
};

// The breathing animation as the stand-in adds it.
class ButtonAnimStandIn : public platform::engine::Behaviour {
 public:
  static constexpr float kHalfSwing = 0.66f;
  static constexpr float kLow = 0.99f;
  static constexpr float kHigh = 1.01f;

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  platform::ui::Vector3 base_{1, 1, 1};
  float time_ = 0;
};

// The older sound component as the stand-in adds it (the shell's GAMESOUND replaces it).
class GameSoundStandIn : public platform::engine::Behaviour {};

}  // namespace app
