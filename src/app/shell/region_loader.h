#pragma once
// RegionLoader: the boot component of scene 0 and the one persistent root of the shell.
//
// Its object carries the global UI layer and the sound service below it and the local
// notification service on it. It shows the edition's splash, sets up the brand colours and
// the global UI layer, loads scene 1 in the background while a ring turns, runs the start-up
// step when scene 1 arrives, closes the splash at the edition's scene, and after a reset
// (scene 0 loaded again) removes the previous edition root and starts over. A second boot
// object (the one in a reloaded scene 0) destroys itself.
//
// Scenes by build index: 0 the boot scene, 1 the edition root and the log-in gate, 2 the
// first scene after log-in; later ones belong to the editions' screens and games.

#include <functional>
#include <string>

#include "platform/engine/coroutine.h"
#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"

namespace app {

class RegionLoader : public platform::engine::Behaviour {
 public:
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;
  using Vector2 = platform::ui::Vector2;
  using SpritePtr = platform::ui::SpritePtr;

  // ---- scene fields ----
  float splashWait = 1.5f;
  SpritePtr ondaviKids, ondaviGeneric, ondaviGeneric_White, ondaviAdult, ondaviAdult_White;
  // The splash of GROWNUPAPP.
  Ref<platform::ui::Canvas> splashCanvas;
  // The mascot splash of every other edition: an Animator with the trigger "Exit" and a
  // child "LoadingRingBG" with an image.
  Ref<platform::engine::GameObject> splashScreenMascot;
  // That child's image, found by the start sequence.
  Ref<platform::ui::Image> splashScreenLoadRing;
  // The logo on the splash; its parent carries a background image and a child "TextureOverlay".
  Ref<platform::ui::Image> splashLogo;
  // The ring (radial fill) that turns while scene 1 loads.
  Ref<platform::ui::Image> loadIcon;

  // ---- statics ----
  static inline RegionLoader* instance = nullptr;
  static inline SpritePtr m_ondaviKids, m_ondaviGeneric, m_ondaviGeneric_White, m_ondaviAdult,
      m_ondaviAdult_White;
  static inline Vector2 landscapeRefSize{1920, 1080};
  static inline Vector2 portraitRefSize{1080, 1920};
  // The size of the splash canvas, recorded when scene 1 starts to load.
  static inline Vector2 screenCanvasSize{0, 0};

  static platform::engine::GameObject* containerObject();
  static SpritePtr splashSprite() { return m_ondaviGeneric; }
  static SpritePtr ondaviLogoSprite() { return m_ondaviGeneric; }
  // min(w, 0.5625 h) in portrait (w < h), else w, with (w, h) = screenCanvasSize.
  static float clampedCanvasWidth();
  static float ClampedWidth(float w, float h);

  // ---- operations ----
  void CustomAwake();
  void Cleanup();
  platform::engine::Coroutine DelayedLoad();
  void OnLevelFinishedLoading(const platform::engine::Scene& scene, platform::engine::LoadSceneMode mode);
  // The game launch's hand-over of the target brushing time once a game runs.
  void SetOVCoreDuration();
  platform::engine::Coroutine GamePlayCheck();

  // One frame of the loading ring: the fill grows by dt while clockwise, else shrinks; at
  // exactly 1 or 0 afterwards the direction flips.
  static void TurnRing(platform::ui::Image& ring, float dt);

  // Asks the engine to free the assets nothing holds any more (counted for checks).
  static inline int unloadRequests = 0;
  // Test support: the statics back to their start values.
  static void ResetForTesting();

  ~RegionLoader() override;

 protected:
  void OnEnable() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void SendSplashExit();
  int sceneLoadedId_ = -1;
};

}  // namespace app
