#include "app/games/games_shell_seam.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "app/games/game_system.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_ui_seam.h"
#include "app/shell/android_functions.h"
#include "app/shell/text_ui_helper.h"
#include "app/games/minor_components.h"
#include "app/games/time_script.h"
#include "app/shell/region_loader.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/ui/curves.h"
#include "platform/ui/transform.h"

namespace app {

namespace gseam {


// The shell's text helper, so names are cleaned by one rule everywhere.
std::string TextHelpers::FormatProfileName(const std::string& text) { return TextUIHelper::FormatProfileName(text); }
std::string TextHelpers::FormatOndaviName(const std::string& text) { return TextUIHelper::FormatOndaviName(text); }
std::string TextHelpers::FormatNumberString(const std::string& text, int maxLength) {
  return TextUIHelper::FormatNumberString(text, maxLength);
}

platform::ui::DateTime Morvent_StartOfWeek(const platform::ui::DateTime& ignoredDate) {
  return DateTimeExtensions::Morvent_StartOfWeek(ignoredDate);
}

// The window crosses the new year, so it is two tests rather than one range: 1 November passes on
// month 11 > 10 and 7 January on the second test, while 31 October and 8 January fail both.
bool ChristmasWindow(int month, int day) { return month > 10 || (month == 1 && day < 8); }

int ReadBirthYear(const std::string& text) {
  constexpr int kRefused = 9999;
  // The refusal value is itself a year that AnswerAgeGate turns down, since 9999 + 18 lies far
  // beyond the current year, so callers need no separate error path. "1990" gives 1990, while
  // "199" and "19a0" give 9999.
  if (text.size() != 4) return kRefused;
  // Only plain digits: a sign, blanks or letters never make a year.
  for (char c : text)
    if (c < '0' || c > '9') return kRefused;
  return platform::text::ParseInt(text).value_or(kRefused);
}

}  // namespace gseam

namespace {

// Holding the pointer in a function-local static builds it on first use, so it is ready even for a
// caller that runs during static initialisation.
std::shared_ptr<GamesShellSeam>& Installed() {
  static std::shared_ptr<GamesShellSeam> shell;
  return shell;
}

constexpr const char* kChristmasKey = "ChristmasModeActive";

std::string Num(float v) { return platform::text::FormatFloat(v); }

}  // namespace

GamesShellSeam& GamesShell() {
  if (!Installed()) Installed() = std::make_shared<GamesShellStandIn>();
  return *Installed();
}

// The previous shell is released here. A reference obtained earlier from GamesShell() dangles
// unless someone else still shares ownership, so fetch it again after installing.
void SetGamesShell(std::shared_ptr<GamesShellSeam> shell) { Installed() = std::move(shell); }

// Matching is by plain prefix, so include the opening bracket to select one call: "ShowLoading"
// also matches "ShowLoadingLayer(true)", whereas "ShowLoading(" does not.
std::vector<std::string> GamesShellStandIn::Calls(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& line : journal)
    if (line.starts_with(prefix)) out.push_back(line);
  return out;
}

gseam::AspectType GamesShellStandIn::deviceAspect() {
  float w = static_cast<float>(platform::engine::Screen::Width());
  float h = static_cast<float>(platform::engine::Screen::Height());
  // CAROUSEL is the one edition isPortrait() reports as landscape, so its sides are swapped to
  // keep the ratio as short side over long side for the thresholds below.
  if (currentApp() == gseam::AppType::CAROUSEL) std::swap(w, h);
  // For example, 1536 x 2048 gives 0.75 and BOOK, 1080 x 1920 gives 0.5625 and WIDE, and 1080 x
  // 2400 gives 0.45 and SUPERWIDE. A zero height gives 0 instead of a division by zero, and so
  // SUPERWIDE.
  const float ratio = h > 0 ? w / h : 0.0f;
  if (ratio > 0.65f) return gseam::AspectType::BOOK;
  if (ratio > 0.55f) return gseam::AspectType::WIDE;
  return gseam::AspectType::SUPERWIDE;
}

bool GamesShellStandIn::IsChristmasAvailable() {
  gseam::MorventDate now;
  now.SetDateTimeNow();
  return gseam::ChristmasWindow(now.Month, now.Day);
}

bool GamesShellStandIn::IsChristmasActive() {
  using platform::engine::PlayerPrefs;
  // The stored choice counts only inside the season, and a choice never made reads as off. The
  // preference itself is left alone, so a stored 1 takes effect again when the next season starts.
  return IsChristmasAvailable() && PlayerPrefs::HasKey(kChristmasKey) &&
         PlayerPrefs::GetInt(kChristmasKey) == 1;
}

void GamesShellStandIn::UpdateChristmasActiveState(bool isOn) {
  platform::engine::PlayerPrefs::SetInt(kChristmasKey, isOn ? 1 : 0);
  platform::engine::PlayerPrefs::Save();
}

void GamesShellStandIn::ToggleChristmasState() {
  // This flips the effective state, not the stored number: outside the season IsChristmasActive()
  // is false, so 1 is written whatever was stored before.
  platform::engine::PlayerPrefs::SetInt(kChristmasKey, IsChristmasActive() ? 0 : 1);
  platform::engine::PlayerPrefs::Save();
}

void GamesShellStandIn::LogoutAndReset() {
  ++logoutAndResetCalls;
  Note("LogoutAndReset()");
}

void GamesShellStandIn::ShowLoadingLayer(bool blockTouch) {
  ++loadingLayerRequests;
  Note(std::string("ShowLoadingLayer(") + (blockTouch ? "true" : "false") + ")");
}

void GamesShellStandIn::HideLoadingLayer() {
  // One hide drops all outstanding requests: after three ShowLoadingLayer calls the counter goes
  // from 3 straight to 0, not to 2.
  loadingLayerRequests = 0;
  Note("HideLoadingLayer()");
}

void GamesShellStandIn::ShowTextAlert(const std::string& text) { Note("ShowTextAlert(" + text + ")"); }

void GamesShellStandIn::ShowRateAppPopup() { Note("ShowRateAppPopup()"); }

void GamesShellStandIn::ShowRecommendation(const std::vector<float>& brushTimes,
                                           const platform::engine::Value& currentGame,
                                           const std::string& profileID, int age) {
  std::string times;
  for (float t : brushTimes) times += (times.empty() ? "" : " ") + Num(t);
  std::string game;
  // The type held in the value decides the wording: an AppType is tried first and written as "app
  // n", then a plain int as "minigame n". The two may share a number, so the prefix keeps them
  // apart in the journal.
  if (const auto* type = currentGame.TryAs<gseam::AppType>())
    game = "app " + std::to_string(static_cast<int>(*type));
  else if (const int* id = currentGame.TryAs<int>())
    game = "minigame " + std::to_string(*id);
  else
    return;  // neither an edition nor a mini-game id: nothing is shown
  Note("ShowRecommendation([" + times + "], " + game + ", " + profileID + ", " + std::to_string(age) + ")");
}

// The requested language has no influence, so journal lines built from texts hold the keys, as in
// "ShowLoading(_LOADING)", and stay the same in every language.
std::string GamesShellStandIn::GetCommonLocalization(const std::string& key, int) { return key; }
std::string GamesShellStandIn::GetLocalization(const std::string& key, int) { return key; }

void GamesShellStandIn::ResetLanguage(Component*) {
  ++resetLanguageCalls;
  Note("ResetLanguage()");
}

void GamesShellStandIn::ToggleSound() {
  soundOn = !soundOn;
  // The flag is flipped first, so the journal line names the new state.
  Note(std::string("ToggleSound(") + (soundOn ? "on" : "off") + ")");
}

platform::engine::Component* GamesShellStandIn::AddGameSound(GameObject& owner) {
  return owner.AddComponent<GameSoundStandIn>();
}

void GamesShellStandIn::PlayGameMusic(const std::shared_ptr<platform::audio::AudioClip>& clip,
                                      float volumeSpeed, float volumeMax) {
  Note("PlayGameMusic(" + (clip ? clip->Name() : std::string("none")) + ", " + Num(volumeSpeed) + ", " +
       Num(volumeMax) + ")");
}

void GamesShellStandIn::StopGameMusic() { Note("StopGameMusic()"); }

void GamesShellStandIn::PlayButtonSound(int soundIndex) {
  // A muted request leaves no trace. ForcePlayButtonSound writes the same line without looking at
  // soundOn, so the journal does not tell the two calls apart.
  if (soundOn) Note("PlayButtonSound(" + std::to_string(soundIndex) + ")");
}

void GamesShellStandIn::ForcePlayButtonSound(int soundIndex) {
  Note("PlayButtonSound(" + std::to_string(soundIndex) + ")");
}

void GamesShellStandIn::PlayCount(int countNum, bool forcePlay) {
  Note("VoiceOver.PlayCount(" + std::to_string(countNum) + (forcePlay ? ", force" : "") + ")");
}
void GamesShellStandIn::PlayMilestoneVoice(int milestoneLv, bool forcePlay) {
  Note("VoiceOver.PlayMilestoneVoice(" + std::to_string(milestoneLv) + (forcePlay ? ", force" : "") + ")");
}
void GamesShellStandIn::PlaySlowDown() { Note("VoiceOver.PlaySlowDown()"); }
void GamesShellStandIn::PlayTooHardPrompt() { Note("VoiceOver.PlayTooHardPrompt()"); }
void GamesShellStandIn::PlayWellDone() { Note("VoiceOver.PlayWellDone()"); }
void GamesShellStandIn::PlayHalfTimeVoice() { Note("VoiceOver.PlayHalfTimeVoice()"); }
void GamesShellStandIn::PlayMissonAborted() { Note("VoiceOver.PlayMissonAborted()"); }
void GamesShellStandIn::PlayFinishVoice() { Note("VoiceOver.PlayFinishVoice()"); }

namespace {

// Seconds of game frame time: the level clock's while one exists, else the engine's.
float GameFrameTime() {
  if (const TimeScript* clock = TimeScript::instance) return clock->FrameTime;
  return platform::engine::Time::DeltaTime();
}

platform::engine::Coroutine ShowMessageFor(platform::ui::TextLabel* label, FontControllerScript* font,
                                           float time) {
  // The font component can be removed while the message is still showing, so it is held by a
  // checked reference and tested again before ANIM is cleared.
  platform::engine::ObjectRef<FontControllerScript> fontRef(font);
  double waited = 0;
  // A small allowance so that 11 frames of 0.1 s count as 1.1 s.
  while (waited + 1e-4 < time) {
    co_await platform::engine::NextFrame();
    waited += GameFrameTime();
  }
  // With a time of 0 the loop is never entered and this block is skipped, so the text stays until
  // another message or HideMessage replaces it.
  if (time > 0) {
    label->SetText("");
    label->SetEnabled(false);
    if (fontRef) fontRef->ANIM = false;
  }
}

}  // namespace

void GamesShellStandIn::DisplayMessage(platform::ui::TextLabel* displayText, const std::string& message,
                                       float time, bool textOverride) {
  if (!displayText) return;
  GameObject* object = displayText->gameObject();
  auto* font = object->GetComponent<FontControllerScript>();
  if (!font) font = object->AddComponent<FontControllerScript>();
  // Both conditions are needed: HideMessage disables the label without clearing ANIM, so ANIM
  // alone would go on blocking new messages after a hide.
  if (!textOverride && displayText->Enabled() && font->ANIM) return;  // a timed message is showing
  // The earlier countdown must end before the new text is set, or it would run out later and blank
  // the new message halfway through.
  StopMessageTask(displayText);
  // Only timed messages raise the flag, so one shown with time 0 can be replaced by the next call
  // even without textOverride.
  font->ANIM = time > 0;
  object->SetActive(true);
  displayText->SetEnabled(true);
  displayText->SetText(message);
  Note("DisplayMessage(" + message + ", " + Num(time) + ")");
  messageTasks_.push_back(
      {displayText, displayText->StartCoroutine(ShowMessageFor(displayText, font, time))});
}

void GamesShellStandIn::HideMessage(platform::ui::TextLabel* displayText) {
  if (!displayText) return;
  StopMessageTask(displayText);
  displayText->SetText("");
  displayText->SetEnabled(false);
}

// Stops and forgets the label's task, and on the same pass drops entries whose label no longer
// exists. DisplayMessage calls this before adding its own entry, which keeps the list at one entry
// per label. Tasks that ended by themselves stay listed until the next call for that label.
void GamesShellStandIn::StopMessageTask(platform::ui::TextLabel* label) {
  for (auto it = messageTasks_.begin(); it != messageTasks_.end();) {
    if (!it->label) {
      it = messageTasks_.erase(it);
    } else if (it->label.Get() == label) {
      label->StopCoroutine(it->task);
      it = messageTasks_.erase(it);
    } else {
      ++it;
    }
  }
}

void GamesShellStandIn::Shake(platform::ui::RectTransform* targetObjectRect, platform::ui::Vector2 sDir,
                              float duration, float speed, float maxVariance) {
  if (!targetObjectRect) return;
  Note("Shake(" + targetObjectRect->gameObject()->Name() + ", " + Num(sDir.x) + " " + Num(sDir.y) + ", " +
       Num(duration) + ", " + Num(speed) + ", " + Num(maxVariance) + ")");
}

platform::engine::Behaviour* GamesShellStandIn::AddButtonAnim(GameObject& target) {
  return target.AddComponent<ButtonAnimStandIn>();
}

void ButtonAnimStandIn::OnEnable() {
  // The resting scale is taken afresh on each enable, so a scale changed while the animation was
  // off becomes the new centre of the swing.
  if (auto* t = platform::ui::Transform::Of(gameObject())) base_ = t->LocalScale();
  time_ = 0;
}

void ButtonAnimStandIn::Update() {
  auto* t = platform::ui::Transform::Of(gameObject());
  if (!t) return;
  time_ += platform::engine::Time::DeltaTime();
  // PingPong runs from 0 to 1 and back, so the factor starts at 0.99, passes 1.00 at 0.33 s,
  // reaches 1.01 at 0.66 s and is back at 0.99 at 1.32 s.
  const float f = kLow + (kHigh - kLow) * platform::ui::Mathf::PingPong(time_ / kHalfSwing, 1.0f);
  // The factor is applied to the saved scale, not to the current one; multiplying the current
  // scale would compound from frame to frame.
  t->SetLocalScale({base_.x * f, base_.y * f, base_.z * f});
}

void ButtonAnimStandIn::OnDisable() {
  // Restoring the resting scale matters for the next OnEnable, which would otherwise record a
  // scale from mid-swing as its base and drift a little with each cycle.
  if (auto* t = platform::ui::Transform::Of(gameObject())) t->SetLocalScale(base_);
}

platform::ui::Color GamesShellStandIn::darkAccent() { return gseam::HexToColor("021830FF"); }

void GamesShellStandIn::MenuAnimationPlay(GameObject*, int level) {
  Note("PlaySound(Sounds/ToothFairy)");
  Note("MenuAnimation.Play(" + GetLocalization("_LevelUp_Level") + " " + std::to_string(level) + ")");
}

void GamesShellStandIn::MenuAnimationStop(GameObject*) {
  Note("MenuAnimation.Stop()");
  // Ending the level-up animation is what asks for the rating popup, so one stop leaves two
  // journal lines, in this order.
  ShowRateAppPopup();
}

void GamesShellStandIn::TipSystemSetup(Behaviour* host, bool showTip) {
  if (!host) return;
  for (const auto& seen : tipHosts_)
    if (seen.Get() == host) return;  // acts on its first call only
  // The host is remembered before anything else happens and is not removed again, so a second call
  // is ignored even when it passes a different showTip.
  tipHosts_.emplace_back(host);
  Note(std::string("TipSystem.Setup(") + (showTip ? "true" : "false") + ")");
  // With a tip the scene change is left to TipTapped; without one it starts straight away, on the
  // host's own coroutine.
  if (showTip) {
    tipWaiting_.emplace_back(host);
    return;
  }
  Note("ShowLoading(" + GetLocalization("_LOADING") + ")");
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine(GAMESYSTEM::LevelSceneName));
}

void GamesShellStandIn::TipTapped(Behaviour* host) {
  auto it =
      std::find_if(tipWaiting_.begin(), tipWaiting_.end(), [host](const auto& r) { return r.Get() == host; });
  // Only a host parked by TipSystemSetup gets through. Null is refused separately, because a
  // waiting reference could compare equal to it.
  if (!host || it == tipWaiting_.end()) return;
  // The entry goes before the load starts, so a second tap finds nothing and cannot request the
  // level scene twice.
  tipWaiting_.erase(it);
  Note("ShowLoading(" + GetLocalization("_LOADING") + ")");
  host->StartCoroutine(GAMESYSTEM::ChangeGameSceneCoroutine(GAMESYSTEM::LevelSceneName));
}

bool GamesShellStandIn::isKindle() { return kindle.value_or(AppStartHook::isKindle()); }

float GamesShellStandIn::clampedCanvasWidth() {
  return clampedWidth.value_or(RegionLoader::clampedCanvasWidth());
}

std::array<float, 2> GamesShellStandIn::screenCanvasSize() {
  return canvasSize.value_or(
      std::array<float, 2>{RegionLoader::screenCanvasSize.x, RegionLoader::screenCanvasSize.y});
}

gseam::AppStoreIdentity GamesShellStandIn::AppStoreSettings(gseam::AppType app) {
  const auto i = static_cast<std::size_t>(app);
  // Overridden settings replace the shell's completely: an edition left blank there stays blank,
  // and one outside the array gets an empty identity.
  if (stores) return i < stores->size() ? (*stores)[i] : gseam::AppStoreIdentity{};
  const auto& shell = AppStartHook::Store();
  // A negative enum value becomes a huge unsigned index and is caught here too. This single check
  // guards both tables, so amazonLinks needs an entry for each package id.
  if (i >= shell.packageIds.size()) return {};
  gseam::AppStoreIdentity id;
  id.packageId = shell.packageIds[i];
  id.androidLink = "market://details?id=" + id.packageId;
  id.amazonLink = shell.amazonLinks[i];
  return id;
}

void GamesShellStandIn::SetAllowLoadingLayer(bool allow) {
  allowLoadingLayer = allow;
  Note(std::string("SetAllowLoadingLayer(") + (allow ? "true" : "false") + ")");
}

std::string GamesShellStandIn::GetAppSprite(gseam::AppType app, bool available) {
  // The position in this table is the numeric value of AppType, so the order must follow the enum.
  // Value 1 when unavailable gives "AppIcon_LANTERN_Unavailable", and value 6 falls back to the
  // rounded square.
  static constexpr const char* kNames[] = {"VELLORA", "LANTERN", "HARBOR", "MOSAIC", "CAROUSEL", "ONDAVIAPP"};
  const int i = static_cast<int>(app);
  if (i < 0 || i > 5) return "roundedSquare_50r";
  return std::string("AppIcon_") + kNames[i] + (available ? "" : "_Unavailable");
}

int GamesShellStandIn::AddAgeCallback(std::function<void()> callback) {
  // Ids start at 1 and only count upwards, so the id of a callback that has run or been dropped
  // does not come to mean a newer one.
  const int id = nextAgeCallbackId_++;
  ageCallbacks_.emplace_back(id, std::move(callback));
  return id;
}

bool GamesShellStandIn::HasAgeCallback(int id) {
  return std::any_of(ageCallbacks_.begin(), ageCallbacks_.end(),
                     [id](const auto& c) { return c.first == id; });
}

void GamesShellStandIn::GenericAgeRequest() {
  ageGateShown = true;
  Note("GenericAgeRequest()");
}

void GamesShellStandIn::AnswerAgeGate(const std::string& fieldText) {
  if (!ageGateShown) return;
  const int year = gseam::ReadBirthYear(fieldText);
  gseam::MorventDate now;
  now.SetDateTimeNow();
  // The list is emptied and the gate hidden before any callback runs, so a callback may add
  // another one or open the gate again without disturbing the loop or losing its request.
  auto callbacks = std::move(ageCallbacks_);
  ageCallbacks_.clear();
  ageGateShown = false;
  // Only years are compared, not birthdays. In 2024 the accepted years run from 1874 to 2006: 2007
  // + 18 is 2025, which is too late, and 1873 is below 2024 - 150.
  if (now.Year >= year + 18 && year >= now.Year - 150) {
    Note("AgeGatePassed(" + std::to_string(year) + ")");
    for (auto& c : callbacks)
      if (c.second) c.second();
  } else {
    // The waiting callbacks are dropped here without being called, so whoever added them learns of
    // the refusal only by asking HasAgeCallback.
    Note("AgeGateRefused(" + std::to_string(year) + ")");
  }
}

void GamesShellStandIn::CloseAgeGate() {
  ageGateShown = false;
  Note("CloseAgeGate()");
}

// ---- connection screen ----

bool GamesShellStandIn::isSinglePlayer() { return singlePlayer.value_or(AppStartHook::isSinglePlayer()); }

bool GamesShellStandIn::forceReset() { return AppStartHook::forceReset; }

void GamesShellStandIn::ClearForceReset() { AppStartHook::forceReset = false; }

int GamesShellStandIn::defaultScreenTimeout() {
  return screenTimeout.value_or(AppStartHook::defaultScreenTimeout);
}

void GamesShellStandIn::SubscribeUiThemeChanged(const std::string& key, std::function<void()> handler) {
  themeHandlers[key] = std::move(handler);
}

void GamesShellStandIn::SetAppTheme(gseam::UITheme t) {
  theme = t;
  Note("SetAppTheme(" + std::to_string(static_cast<int>(t)) + ")");
}

void GamesShellStandIn::RaiseUiThemeChanged() {
  Note("RaiseUiThemeChanged()");
  // The loop runs over a copy, so a handler may subscribe or replace handlers while it runs; such
  // changes apply from the next raise. Handlers run in key order, not in order of subscription.
  auto handlers = themeHandlers;
  for (auto& [key, handler] : handlers)
    if (handler) handler();
}

void GamesShellStandIn::ShowErrorMessage(GameObject* responseObject, const std::string& responseFunction,
                                         const std::string& errorText, const std::string& errorHeader) {
  alertShown = true;
  // There is a single alert, so a new one overwrites the receiver and function of any alert still
  // open, which then gets no answer. This flag decides whether CloseAlert or AnswerAlert can
  // finish it.
  alertQuestion = false;
  alertReceiver = responseObject;
  alertFunction = responseFunction;
  alertText = errorText;
  Note("ShowErrorMessage(" + responseFunction + ", " + errorText + ", " + errorHeader + ")");
}

void GamesShellStandIn::ShowConfirmationMessage(GameObject* responseObject, const std::string& responseFunction,
                                                const std::string& errorText, const std::string& errorHeader,
                                                const std::string& confirmLabel,
                                                const std::string& cancelLabel) {
  alertShown = true;
  alertQuestion = true;
  alertReceiver = responseObject;
  alertFunction = responseFunction;
  alertText = errorText;
  Note("ShowConfirmationMessage(" + responseFunction + ", " + errorText + ", " + errorHeader + ", " +
       confirmLabel + ", " + cancelLabel + ")");
}

void GamesShellStandIn::ForceHideAlertPopup() {
  // Nothing is sent to the receiver. Its fields keep their old values, but with alertShown false
  // neither CloseAlert nor AnswerAlert will use them.
  alertShown = false;
  Note("ForceHideAlertPopup()");
}

void GamesShellStandIn::CloseAlert() {
  if (!alertShown || alertQuestion) return;
  // The alert is marked hidden before the message goes out, because the receiver may open another
  // alert in response; clearing the flag afterwards would hide that new one.
  alertShown = false;
  platform::engine::SendMessage(alertReceiver, alertFunction);
}

void GamesShellStandIn::AnswerAlert(int answer) {
  if (!alertShown || !alertQuestion) return;
  // As in CloseAlert, hiding comes first so that a follow-up alert opened by the receiver stays
  // visible.
  alertShown = false;
  platform::engine::SendMessage(alertReceiver, alertFunction, answer);
}

void GamesShellStandIn::PlayUIButtonSound(bool positive) {
  Note(std::string("PlayUIButtonSound(") + (positive ? "true" : "false") + ")");
}

void GamesShellStandIn::SetOVCoreDuration() { Note("SetOVCoreDuration()"); }

void GamesShellStandIn::OpenSettings() {
  Note("OpenSettings()");
  AndroidFunctions::OpenSettings();
}

void GamesShellStandIn::OpenLocationSettings() {
  Note("OpenLocationSettings()");
  AndroidFunctions::OpenLocationSettings();
}

void GamesShellStandIn::OpenAppSettings() {
  Note("OpenAppSettings()");
  AndroidFunctions::OpenAppSettings();
}

platform::ui::Color GamesShellStandIn::signalBlue() { return gseam::HexToColor("003E7E"); }
platform::ui::Color GamesShellStandIn::ondaviLightGrey() { return gseam::HexToColor("ADAFB2FF"); }

void GamesShellStandIn::ShowPulsar_FirstRun() {
  firstRunPanelActive = true;
  Note("ShowPulsar_FirstRun()");
}

void GamesShellStandIn::SetPulsarMode(int motorMode) { Note("SetPulsarMode(" + std::to_string(motorMode) + ")"); }

// ---- settings menu ----

bool GamesShellStandIn::internetConnection() { return internet.value_or(AppStartHook::internetConnection()); }

void GamesShellStandIn::ShowInternetConnectionError() {
  alertShown = true;
  alertQuestion = false;
  // This notice has no one to report to. Clearing the receiver and function keeps CloseAlert from
  // messaging the object that used the alert before.
  alertReceiver = nullptr;
  alertFunction.clear();
  alertText = "_ICR";
  Note("ShowInternetConnectionError()");
}

void GamesShellStandIn::SwitchUITheme() {
  using T = gseam::UITheme;
  switch (theme) {
    case T::None:
    case T::Light:
      theme = T::Dark;
      break;
    case T::Dark:
      // The brush is looked up at each switch, so with a platform-3 brush the cycle is Light,
      // Dark, Noir, Light, and without one it just alternates between Light and Dark.
      theme = GamesAccounts().hasP3Brush() ? T::Noir : T::Light;
      break;
    case T::Noir:
      theme = T::Light;
      break;
    case T::Custom:
      // The theme does not change here, yet the journal line is still written and the handlers
      // still run.
      break;
  }
  Note("SwitchUITheme(" + std::to_string(static_cast<int>(theme)) + ")");
  RaiseUiThemeChanged();
}

void GamesShellStandIn::ShowDebugMenu() { Note("ShowDebugMenu()"); }

void GamesShellStandIn::SetTargetDuration(int targetSeconds) {
  // Each request is appended, repeats included, so the list shows the whole sequence and its last
  // entry is the current target.
  targetDurations.push_back(targetSeconds);
  Note("SetTargetDuration(" + std::to_string(targetSeconds) + ")");
}

void GamesShellStandIn::ChangeLanguage(int newLanguage) {
  // Choosing the current language again writes nothing, so each "ChangeLanguage" line in the
  // journal marks a real change.
  if (newLanguage == language) return;
  language = newLanguage;
  Note("ChangeLanguage(" + std::to_string(newLanguage) + ")");
}

void GamesShellStandIn::SetIconPopup(const std::string& header, const std::string& content,
                                     const std::string& iconSprite, bool showButton) {
  Note("SetIconPopup(" + header + ", " + content + ", " + iconSprite + ", " + (showButton ? "true" : "false") + ")");
}

}  // namespace app
