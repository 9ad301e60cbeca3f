#pragma once
// Puts the games' own classes behind the shell's seams: the target brushing time, the
// profile store, the game system's scene change and the level clock, the message-label flag,
// and, for the laser game's editions, the edition root of scene 1 and the game scenes.
// The app calls it once at start-up, before the boot scene loads.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/games/games_shell_seam.h"
#include "app/shell/app_start_hook.h"
#include "app/shell/seam_games.h"

namespace app {

// The seams with the games' classes in the slots they fill (the rest left to the shell's
// stand-ins).
GameSeams GamesShellSeams();
// InstallGameSeams(GamesShellSeams()).
void InstallGamesIntoShell();

class VoiceOver;

// The shell's services the games reach through GamesShell(): the shell's two text tables
// and its language holder, the sound setting, the game music and clicks and the spoken
// prompts; every other line stays the stand-in's until its shell piece exists.
class ShellServicesForGames : public GamesShellStandIn {
 public:
  std::string GetCommonLocalization(const std::string& key, int forceLanguage = -1) override;
  std::string GetLocalization(const std::string& key, int forceLanguage = -1) override;
  void ResetLanguage(Component* localization) override;

  // Sound (shell_sound_bridge.cpp). The setting is GlobalSoundManager's.
  bool SoundOn() override;
  void ToggleSound() override;
  // GAMESOUND on the game system's object, with the click player the game scenes carry
  // beside it (the shipped clicks: 0 forward, 1 back) when the object has none yet.
  Component* AddGameSound(GameObject& owner) override;
  void PlayGameMusic(const std::shared_ptr<platform::audio::AudioClip>& clip, float volumeSpeed,
                     float volumeMax) override;
  void StopGameMusic() override;
  void PlayButtonSound(int soundIndex) override;
  void ForcePlayButtonSound(int soundIndex) override;
  // The game scene's VoiceOver: made in the active scene with the shipped prompts when the
  // scene has none yet, so that it goes with the scene.
  void PlayCount(int countNum, bool forcePlay) override;
  void PlayMilestoneVoice(int milestoneLv, bool forcePlay) override;
  void PlaySlowDown() override;
  void PlayTooHardPrompt() override;
  void PlayWellDone() override;
  void PlayHalfTimeVoice() override;
  void PlayMissonAborted() override;
  void PlayFinishVoice() override;
  static VoiceOver& Voice();

  // The shell's animation host and animations (shell_ui_bridge.cpp).
  void Shake(platform::ui::RectTransform* targetObjectRect, platform::ui::Vector2 sDir, float duration,
             float speed, float maxVariance) override;
  Behaviour* AddButtonAnim(GameObject& target) override;
  // The MenuAnimation on the host (the level comes from the active profile); without one
  // nothing plays, and Stop still offers the rate-app prompt.
  void MenuAnimationPlay(GameObject* host, int level) override;
  void MenuAnimationStop(GameObject* host) override;

  // The shell's screen messenger (one on the root object of each message label's screen,
  // so a timer keeps running while the label's own object is switched off) and, on each
  // label, the message flag it reads.
  void DisplayMessage(platform::ui::TextLabel* displayText, const std::string& message, float time,
                      bool textOverride) override;
  void HideMessage(platform::ui::TextLabel* displayText) override;
  // The shell's TipSystem: the host itself when it is one, else the one on the host's
  // object (added when missing, with a cover of its own).
  void TipSystemSetup(Behaviour* host, bool showTip) override;
  void TipTapped(Behaviour* host) override;

  // The global UI layer: loading layer, text alert, the icons and the parental age gate.
  // Without a layer the stand-in's lines answer.
  void ShowLoadingLayer(bool blockTouch) override;
  void HideLoadingLayer() override;
  void ShowTextAlert(const std::string& text) override;
  // The layer's recommendation window: its profile set and its question opened.
  void ShowRecommendation(const std::vector<float>& brushTimes, const platform::engine::Value& currentGame,
                          const std::string& profileID, int age) override;
  bool RecommendationActive() override;
  void SetAllowLoadingLayer(bool allow) override;
  std::string GetAppSprite(gseam::AppType app, bool available) override;
  int AddAgeCallback(std::function<void()> callback) override;
  bool HasAgeCallback(int id) override;
  void GenericAgeRequest() override;

  // The settings menu's lines (shell_settings_bridge.cpp): network, the shared alert, themes,
  // fonts and the debug menu of the live global UI layer; without a layer the stand-in's
  // lines answer.
  gseam::UITheme appTheme() override;
  void SetAppTheme(gseam::UITheme theme) override;
  platform::ui::Color themeTextColour() override;
  bool internetConnection() override;
  void ShowInternetConnectionError() override;
  void ShowErrorMessage(GameObject* responseObject, const std::string& responseFunction,
                        const std::string& errorText, const std::string& errorHeader) override;
  void ShowConfirmationMessage(GameObject* responseObject, const std::string& responseFunction,
                               const std::string& errorText, const std::string& errorHeader,
                               const std::string& confirmLabel, const std::string& cancelLabel) override;
  void ForceHideAlertPopup() override;
  bool AlertShown() override;
  void SetAlertAllowSelfExit(bool allow) override;
  void SwitchUITheme() override;
  platform::ui::Color themeMainColour() override;
  platform::ui::Color themeAccentColour() override;
  platform::ui::Color themeInactiveColour() override;
  std::string mainFont() override;
  std::string fontMaterial_Bold() override;
  void ShowDebugMenu() override;
  bool FirstRunPanelActive() override;
  void ShowPulsar_FirstRun() override;
  void SetPulsarMode(int motorMode) override;
  void PlayUIButtonSound(bool positive) override;
  void SetTargetDuration(int targetSeconds) override;
  void ChangeLanguage(int newLanguage) override;
  int currentLanguage() override;
  void SetIconPopup(const std::string& header, const std::string& content, const std::string& iconSprite,
                    bool showButton) override;

 private:
  // A token per registered age callback: alive while the callback waits in the gate's list.
  std::map<int, std::weak_ptr<int>> ageTokens_;
  int nextAgeId_ = 1;
};
// SetGamesShell(a ShellServicesForGames). The app calls it once at start-up, with
// InstallGamesIntoShell.
void InstallShellIntoGames();

// The editions whose root is the game system: VELLORA and LANTERN.
bool IsGameSystemEdition(AppStartHook::AppType edition);
// Scene 1's root: for those editions the object "GAMESYSTEM" tagged "GAMESYS" carrying the
// games' language component and the game system, and beside it, in scene 1 only, the load
// ring "LoadIcon"; for the others the shell's stand-in root.
platform::engine::GameObject* CreateEditionRoot(AppStartHook::AppType edition);

}  // namespace app
