#include "app/shell/shell_stand_ins.h"

#include "app/shell/app_start_hook.h"
#include "app/shell/global_ui_controller.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/player_prefs.h"

namespace app {

using platform::engine::Component;
using platform::engine::GameObject;
using platform::engine::PlayerPrefs;

// Tries the sources in order: 120 without an account instance, then the time held in memory, then
// the stored one. After Relativify(180) and Reset() an account instance still gets 180, from the
// preferences.
int ChronosStandIn::playTime() {
  if (!Account().HasInstance()) return MinimumPlayTime;
  if (playTime_ >= MinimumPlayTime) return playTime_;
  if (!PlayerPrefs::HasKey(TargetDurationKey)) {
    // Stores the default at the first read, so the key exists from then on.
    PlayerPrefs::SetInt(TargetDurationKey, MinimumPlayTime);
    return MinimumPlayTime;
  }
  int stored = PlayerPrefs::GetInt(TargetDurationKey, MinimumPlayTime);
  // A stored 60 is answered as 120, but the preference itself is not rewritten.
  return stored >= MinimumPlayTime ? stored : MinimumPlayTime;
}

// Only a time of 120 or more becomes the target and is stored; the side time and multiplier follow
// any value. 180 gives 45 and 1.5; 60 gives 15 and 0.5 and leaves the target as it was.
void ChronosStandIn::Relativify(int newTime) {
  if (newTime >= MinimumPlayTime) {
    playTime_ = newTime;
    PlayerPrefs::SetInt(TargetDurationKey, newTime);
  }
  sidesTime_ = newTime / 4;
  multiplier_ = static_cast<float>(newTime) / static_cast<float>(MinimumPlayTime);
}

// Clears memory only; the stored target stays and playTime() falls back to it.
void ChronosStandIn::Reset() {
  playTime_ = 0;
  sidesTime_ = 0;
  multiplier_ = 0;
}

platform::engine::Coroutine GameSystemStandIn::ChangeGameSceneCoroutine(std::string nextSceneName) {
  auto op = platform::engine::SceneManager::LoadSceneAsync(nextSceneName);
  // Without a load operation there is nothing to wait for, so the coroutine ends at once.
  if (!op) co_return;
  // Named, not a temporary: g++ 12 destroys a temporary awaiter twice when the coroutine is
  // dropped while it waits.
  platform::engine::WaitUntil loaded([op] { return op->IsDone(); });
  co_await loaded;
}

// The pointer leads into the component, so it must not be kept beyond that component's life;
// nullptr means the text has none.
bool* FontControllerStandIn::FindANIM(GameObject& text) {
  auto* c = text.GetComponent<FontControllerScriptStandIn>();
  return c ? &c->ANIM : nullptr;
}

// Does not look for an existing component; ask FindANIM first to avoid adding a second.
bool* FontControllerStandIn::AddFontController(GameObject& text) {
  return &text.AddComponent<FontControllerScriptStandIn>()->ANIM;
}

// Reuses the remembered window, then a child of that name, and only then makes one. While the
// remembered window exists, `layer` is not looked at.
GameObject* RecommendationStandIn::Create(GameObject& layer) {
  if (GameObject* g = window_.Get()) return g;
  GameObject* g = layer.FindChild("RecommendationSystem");
  if (!g) {
    g = GameObject::Create("RecommendationSystem", &layer);
    // Only a new window is hidden here; a child that was found keeps its state.
    g->SetActive(false);
  }
  window_ = g;
  return g;
}

// Ignores the results, age and game, and does nothing before Create has run.
void RecommendationStandIn::ResetRecommendationWindow(const std::vector<float>&, int, int) {
  if (GameObject* g = window_.Get()) g->SetActive(true);
}

bool RecommendationStandIn::IsOpen() {
  GameObject* g = window_.Get();
  return g && g->ActiveSelf();
}

// An address counts only with a state of at least 1000; SaveEmailData writes 1111, which passes. A
// missing or lower state gives an empty string even if an address is stored.
std::string MenuEmailStandIn::LoadEmailData() {
  if (PlayerPrefs::HasKey("EmailState") && PlayerPrefs::GetInt("EmailState") >= 1000)
    return PlayerPrefs::GetString("EmailAddress");
  return "";
}

void MenuEmailStandIn::SaveEmailData(const std::string& emailAddress) {
  PlayerPrefs::SetInt("EmailState", 1111);
  PlayerPrefs::SetString("EmailAddress", emailAddress);
}

bool LocalNotificationStandIn::HasController(GameObject& host) {
  return host.GetComponent<LocalNotificationControllerStandIn>() != nullptr;
}

Component* LocalNotificationStandIn::AddController(GameObject& host) {
  return host.AddComponent<LocalNotificationControllerStandIn>();
}

// Loads no resource: "UI_Resources/RateAppPopup" just yields an empty object "RateAppPopup", and a
// path without a slash is used whole.
GameObject* RateAppPopupStandIn::Create(const std::string& resourcePath, GameObject* parent) {
  auto slash = resourcePath.rfind('/');
  return GameObject::Create(slash == std::string::npos ? resourcePath : resourcePath.substr(slash + 1),
                            parent);
}

Component* ModeSelectStandIn::Attach(GameObject& host) { return host.AddComponent<ModeSelectPanelStandIn>(); }

// A panel of another class is passed over silently. The recorded mode is 0 or 1, so the initial -1
// shows that no call came.
void ModeSelectStandIn::Setup(Component& panel, DisplayMode viewMode) {
  if (auto* p = dynamic_cast<ModeSelectPanelStandIn*>(&panel)) p->setupMode = static_cast<int>(viewMode);
}

void ModeSelectStandIn::ShowModeSelect(Component& panel, DisplayMode viewMode) {
  if (auto* p = dynamic_cast<ModeSelectPanelStandIn*>(&panel)) p->shownMode = static_cast<int>(viewMode);
}

Component* ParentAreaStandIn::PlaceParentArea(GameObject* parent) {
  return GameObject::Create("ParentArea", parent)->AddComponent<ParentMenuControlStandIn>();
}

Component* ParentAreaStandIn::FindManualLogic(GameObject& manual) {
  return manual.GetComponentInChildren<ManualLogicStandIn>(true);
}

void ParentAreaStandIn::AnimationEnded(Component& manualLogic) {
  PlayerPrefs::SetInt("ViewedOndaviManual", 1);
  platform::engine::Screen::SetSleepTimeout(AppStartHook::defaultScreenTimeout);
  // Hides the parent, not the manual itself; a manual without a parent stays as it is.
  if (GameObject* parent = manualLogic.gameObject()->Parent()) parent->SetActive(false);
}

Component* DeviceManualStandIn::FindManualLogic(GameObject& manual) {
  return manual.GetComponentInChildren<ManualLogicStandIn>(true);
}

void SettingsMenuStandIn::Account_PasswordResetResult(const platform::engine::Value&) {
  GlobalUIController::HideLoadingLayer();
  AppStartHook::LogoutAndReset();
}

GameObject* CreateStandInEditionRoot(AppStartHook::AppType edition) {
  EditionRootName n = StandInEditionRoot(edition);
  GameObject* g = GameObject::Create(n.name);
  g->SetTag(n.tag);
  // The edition root lives across scene loads until a reset removes it.
  platform::engine::DontDestroyOnLoad(g);
  return g;
}

}  // namespace app
