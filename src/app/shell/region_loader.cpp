/*
 * Takes the shell from its boot scene to the loaded edition. CustomAwake is the shared start
 * sequence: Start runs it on first boot, and OnLevelFinishedLoading runs it again when scene 0
 * comes back. It dresses the splash, publishes the statics and ends by starting DelayedLoad. That
 * requests scene 1, whose arrival returns through the scene-loaded callback, where the build index
 * decides the next step. The static instance links these parts: CustomAwake sets it, and both the
 * duplicate test and the callback compare against it.
 */
#include "app/shell/region_loader.h"

#include <algorithm>

#include "app/shell/app_start_hook.h"
#include "app/shell/brush_input.h"
#include "app/shell/colors.h"
#include "app/shell/global_sound_manager.h"
#include "app/shell/global_ui_controller.h"
#include "app/shell/seam_games.h"
#include "app/shell/seam_screens.h"
#include "device/core/ov_debug.h"
#include "platform/engine/player_prefs.h"
#include "platform/engine/resources.h"
#include "platform/ui/animator.h"
#include "platform/ui/transform.h"

namespace app {

using platform::engine::GameObject;
using platform::ui::Canvas;
using platform::ui::CanvasScaler;
using platform::ui::Image;
using platform::ui::RectTransform;
using A = AppStartHook::AppType;
using Ondavi::OVDebug;

RegionLoader::~RegionLoader() {
  if (instance == this) instance = nullptr;
}

GameObject* RegionLoader::containerObject() { return instance ? instance->gameObject() : nullptr; }

// The limit is a 9:16 shape: 1200 by 1920 gives min(1200, 1080) = 1080, while 1920 by 1080 keeps
// 1920. A square also keeps its width, since the test is strict.
float RegionLoader::ClampedWidth(float w, float h) { return w < h ? std::min(w, 0.5625f * h) : w; }

float RegionLoader::clampedCanvasWidth() { return ClampedWidth(screenCanvasSize.x, screenCanvasSize.y); }

void RegionLoader::OnEnable() {
  // A loader enabled while another holds instance does not subscribe, and an id of 0 or more stops
  // a repeated enable from subscribing twice. The callback holds an object reference instead of a
  // bare pointer, so a call after this object is gone does nothing.
  if (!instance && sceneLoadedId_ < 0) {
    sceneLoadedId_ = platform::engine::SceneManager::AddSceneLoaded(
        [ref = Ref<RegionLoader>(this)](const platform::engine::Scene& scene,
                                        platform::engine::LoadSceneMode mode) {
          if (RegionLoader* self = ref.Get()) self->OnLevelFinishedLoading(scene, mode);
        });
  }
}

void RegionLoader::OnDestroy() {
  if (sceneLoadedId_ >= 0) {
    platform::engine::SceneManager::RemoveSceneLoaded(sceneLoadedId_);
    sceneLoadedId_ = -1;
  }
  if (instance == this) instance = nullptr;
}

void RegionLoader::Start() {
  // A duplicate leaves before CustomAwake, which would otherwise take over instance and start a
  // second load of scene 1.
  if (instance && instance != this) {
    OVDebug::Log("Duplicate still exists?");
    platform::engine::Destroy(gameObject());
    return;
  }
  // With no instance yet this is the first boot, so GROWNUPAPP skips the wait in DelayedLoad; the
  // scene 0 branch of OnLevelFinishedLoading sets it to 1.5 for a restart.
  if (!instance && AppStartHook::currentApp() == A::GROWNUPAPP) splashWait = 0;
  CustomAwake();
}

void RegionLoader::CustomAwake() {
  OVDebug::Log("----------- [ Show Splash Screen ] --------");
  Cleanup();
  const A app = AppStartHook::currentApp();
  OVDebug::LogWarning("APP TYPE = " + AppStartHook::AppTypeName(app));

  if (app == A::GROWNUPAPP) {
    if (Canvas* canvas = splashCanvas.Get()) {
      canvas->gameObject()->SetActive(true);
      if (auto* scaler = canvas->GetComponent<CanvasScaler>())
        scaler->referenceResolution = AppStartHook::isPortrait() ? portraitRefSize : landscapeRefSize;
    }
    if (GameObject* mascot = splashScreenMascot.Get()) mascot->SetActive(false);
  } else if (GameObject* mascot = splashScreenMascot.Get()) {
    mascot->SetActive(true);
    if (auto* animator = mascot->GetComponent<platform::ui::Animator>()) {
      // Shown again after a reset: from its first state.
      if (animator->Controller()) animator->Play(animator->Controller()->DefaultState());
    }
    GameObject* ringBG = mascot->FindChild("LoadingRingBG");
    splashScreenLoadRing = ringBG ? ringBG->GetComponent<Image>() : nullptr;
    if (!AppStartHook::isPortrait()) {
      if (Image* ring = splashScreenLoadRing.Get()) {
        if (RectTransform* rt = RectTransform::Of(ring)) {
          Vector2 anchor = AppStartHook::deviceAspect() == AppStartHook::AspectType::BOOK ? Vector2{0.5f, 0}
                                                                                          : Vector2{1, 0};
          rt->anchorMin = rt->anchorMax = anchor;
          rt->anchoredPosition = Vector2::zero();
        }
      }
    }
  }

  instance = this;
  m_ondaviKids = ondaviKids;
  m_ondaviGeneric = ondaviGeneric;
  m_ondaviGeneric_White = ondaviGeneric_White;
  m_ondaviAdult = ondaviAdult;
  m_ondaviAdult_White = ondaviAdult_White;
  platform::engine::DontDestroyOnLoad(gameObject());
  CorporateColors::InitialiseColours();

  if (Image* logo = splashLogo.Get()) {
    if (app == A::GROWNUPAPP) {
      if (GameObject* parent = logo->gameObject()->Parent()) {
        if (auto* background = parent->GetComponent<Image>()) {
          Color c = GlobalUIController::ThemeColours::darkBG();
          background->color = platform::ui::Color(c.r, c.g, c.b, c.a);
        }
        if (GameObject* overlay = parent->FindChild("TextureOverlay")) overlay->SetActive(true);
      }
      logo->SetSprite(ondaviAdult_White);
    } else {
      logo->SetSprite(ondaviGeneric);
    }
  }

  if (auto* layer = gameObject()->GetComponentInChildren<GlobalUIController>(true))
    layer->InitialiseGlobalUILayer();
  auto& notifications = *Screens().localNotifications;
  // CustomAwake runs again on this same object after a reset, so the check prevents a second
  // controller.
  if (!notifications.HasController(*gameObject())) notifications.AddController(*gameObject());
  OVDebug::Log("----------- [ WAIT FOR LOAD ] --------");
  StartCoroutine(DelayedLoad());
}

// Edition roots are kept across scene loads, so reloading scene 0 does not remove them and a reset
// has to destroy them by tag or name. A root that is not found is skipped.
void RegionLoader::Cleanup() {
  if (!AppStartHook::forceReset) return;
  auto destroy = [](GameObject* g) {
    if (g) platform::engine::Destroy(g);
  };
  switch (AppStartHook::currentApp()) {
    case A::VELLORA:
    case A::LANTERN:
      destroy(GameObject::FindWithTag("GAMESYSTEM"));
      destroy(GameObject::FindWithTag("GAMESYS"));
      break;
    case A::HARBOR:
      destroy(GameObject::FindWithTag("GameManager"));
      break;
    case A::MOSAIC:
      destroy(GameObject::Find("MainGameController"));
      break;
    case A::CAROUSEL:
      destroy(GameObject::Find("GameSystem"));
      break;
    case A::ONDAVIAPP:
      destroy(GameObject::Find("AppManager"));
      break;
    case A::GROWNUPAPP:
      destroy(GameObject::Find("AppSys"));
      break;
  }
}

void RegionLoader::TurnRing(Image& ring, float dt) {
  float fill = ring.FillAmount() + (ring.fillClockwise ? dt : -dt);
  ring.SetFillAmount(fill);
  // The test reads the stored fill back instead of using the local sum, so the flip relies on
  // SetFillAmount limiting an overshoot such as 0.99 + 0.02 to exactly 1.
  if (ring.FillAmount() == 1.0f || ring.FillAmount() == 0.0f) ring.fillClockwise = !ring.fillClockwise;
}

platform::engine::Coroutine RegionLoader::DelayedLoad() {
  if (splashWait > 0) co_await platform::engine::WaitForSeconds(splashWait);
  auto op = platform::engine::SceneManager::LoadSceneAsync(1);
  Canvas* canvas = nullptr;
  if (AppStartHook::currentApp() == A::GROWNUPAPP)
    canvas = splashCanvas.Get();
  else if (GameObject* mascot = splashScreenMascot.Get())
    canvas = mascot->GetComponentInParent<Canvas>();
  // The size comes from the running edition's splash; without a canvas the previous
  // screenCanvasSize stays, and clampedCanvasWidth works from that.
  if (canvas) {
    if (RectTransform* rt = canvas->GetRectTransform())
      screenCanvasSize = rt->Size();
    else
      screenCanvasSize = canvas->CanvasSize();
  }
  while (op && !op->IsDone()) {
    if (Image* ring = loadIcon.Get()) TurnRing(*ring, platform::engine::Time::DeltaTime());
    co_await platform::engine::NextFrame();
  }
}

void RegionLoader::SendSplashExit() {
  GameObject* mascot = splashScreenMascot.Get();
  if (!mascot || !mascot->ActiveInHierarchy()) return;
  if (auto* animator = mascot->GetComponent<platform::ui::Animator>()) animator->SetTrigger("Exit");
}

void RegionLoader::OnLevelFinishedLoading(const platform::engine::Scene& scene,
                                          platform::engine::LoadSceneMode mode) {
  // Until Start has run CustomAwake, instance is null, so a callback for the first load of the
  // boot scene is ignored and the start sequence does not run twice.
  if (instance != this) return;
  GlobalSoundManager::listenerCheck = false;
  const A app = AppStartHook::currentApp();
  switch (scene.buildIndex) {
    case 0:
      // This persistent object gets no second Start when scene 0 is reloaded, so the restart is
      // driven from here.
      if (app == A::GROWNUPAPP) splashWait = 1.5f;
      CustomAwake();
      return;
    case 1:
      if (!AppStartHook::UIKitReady) AppStartHook::Initialise();
      AppStartHook::allowReset = true;
      // GROWNUPAPP hides its canvas at once, while mascot editions play their exit animation.
      // ONDAVIAPP exits here when no e-mail is saved; with one, the splash stays up until scene 2.
      if (app == A::GROWNUPAPP) {
        if (Canvas* canvas = splashCanvas.Get()) canvas->gameObject()->SetActive(false);
      } else if (app == A::MOSAIC || app == A::CAROUSEL ||
                 (app == A::ONDAVIAPP &&
                  !platform::engine::PlayerPrefs::HasKey(AppStartHook::savedEmailKey()))) {
        SendSplashExit();
      }
      OVDebug::Log("Level Loaded");
      OVDebug::Log(mode == platform::engine::LoadSceneMode::Single ? "Single" : "Additive");
      return;
    case 2:
      if (app == A::VELLORA || app == A::LANTERN || app == A::HARBOR || app == A::ONDAVIAPP) SendSplashExit();
      return;
    default:
      ++unloadRequests;
      platform::engine::Resources::UnloadUnusedAssets();
      return;
  }
}

void RegionLoader::SetOVCoreDuration() { StartCoroutine(GamePlayCheck()); }

// Polls once a second until a game is running, hands over the play time as it is at that moment
// and ends, so a later change of the target is not sent by this run. An unset InGameplay keeps it
// polling; an unset SetTargetSessionDuration ends it with nothing handed over.
platform::engine::Coroutine RegionLoader::GamePlayCheck() {
  for (;;) {
    auto& input = ShellBrushInput();
    if (input.InGameplay && input.InGameplay()) {
      if (input.SetTargetSessionDuration) input.SetTargetSessionDuration(Games().chronos->playTime());
      co_return;
    }
    co_await platform::engine::WaitForSeconds(1.0);
  }
}

void RegionLoader::ResetForTesting() {
  instance = nullptr;
  m_ondaviKids = m_ondaviGeneric = m_ondaviGeneric_White = m_ondaviAdult = m_ondaviAdult_White = nullptr;
  landscapeRefSize = {1920, 1080};
  portraitRefSize = {1080, 1920};
  screenCanvasSize = {0, 0};
  unloadRequests = 0;
}

}  // namespace app
