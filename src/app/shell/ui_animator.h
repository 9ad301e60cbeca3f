#pragma once
// Small self-driven UI animations.
//
// UIAnimator is the app's one animation host: the global UI layer adds it to its own kept
// object, and any screen asks it to shake, pop, bounce, resize or delay-show a UI rectangle:
//
//   app::UIAnimator::Shake(RectTransform::Of(window), {1, 0}, 0.5f, 10, 25);   // a wrong input
//
// Each call starts one main-thread task on the host's object, stepped once per frame by the
// frame's elapsed time; it ends by itself (its time is up, or the target is no longer active
// or no longer exists). Without a host nothing happens.
//
// The components below animate their own object: UIAnimScript (drifts back and forth),
// UIAnimateScript (sprite frames on an image), UIButtonAnim (a slow breathing scale),
// LoadingRingAnimation (the loading layer's ring), MenuAnimation (the game menu's level-up
// animation) and CacheAutoDisable (switches a list of objects off when it starts).
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"

namespace app {

class UIAnimator : public platform::engine::Behaviour {
 public:
  using RectTransform = platform::ui::RectTransform;
  using Vector2 = platform::ui::Vector2;
  template <class T>
  using Ref = platform::engine::ObjectRef<T>;

  // The host, set on its first frame.
  static inline UIAnimator* instance = nullptr;

  // Targets being animated now (shakes are not tracked: shakeObjects stays empty).
  std::vector<Ref<RectTransform>> shakeObjects;
  std::vector<Ref<RectTransform>> bounceObjects;
  std::vector<Ref<RectTransform>> popObjects;

  // Swings the target between origin - maxVariance and origin + maxVariance along sDir for
  // `duration` seconds, the phase following the clock since start (times `speed`); then
  // puts it back at the origin it had when the shake began.
  static void Shake(RectTransform* targetObjectRect, Vector2 sDir, float duration, float speed,
                    float maxVariance);
  // Scales the target min -> 1 -> max -> 1 over `duration`, its image taking no touches
  // meanwhile. Nothing while the target is popping already.
  static void Pop(RectTransform* targetObjectRect, float duration, float minScale, float maxScale);
  // Shows or hides the target's object after `delay` seconds.
  static void DelayShow(RectTransform* targetObjectRect, float delay, bool show);
  // Bounces the target out along bDir by bounceDistance and back, once per `duration`, for as
  // long as it stays active (speed is not used). Nothing while it is bouncing already.
  static void Bounce(RectTransform* targetObjectRect, Vector2 bDir, float duration, float speed,
                     float bounceDistance);
  // Resizes the target linearly to targetSize over `duration`.
  static void ScaleToSize(RectTransform* targetObjectRect, Vector2 targetSize, float duration);

  bool IsPopping(const RectTransform* target) const;
  bool IsBouncing(const RectTransform* target) const;

  ~UIAnimator() override;

 protected:
  void Start() override;

 private:
  platform::engine::Coroutine ShakeAnimator(Ref<RectTransform> target, Vector2 sDir, float moveDistance,
                                            float shakeDuration, float speedMultiplier);
  platform::engine::Coroutine PopAnimator(Ref<RectTransform> target, float popDuration, float min, float max);
  platform::engine::Coroutine HideAnimator(Ref<RectTransform> target, float delayLength, bool show);
  platform::engine::Coroutine BounceAnimator(Ref<RectTransform> target, Vector2 bounceDirection,
                                             float moveDistance, float bounceDuration);
  platform::engine::Coroutine ResizeAnimator(Ref<RectTransform> target, Vector2 targetSize,
                                             float animDuration);
  static void Remove(std::vector<Ref<RectTransform>>& list, const RectTransform* target);
};

// An element drifting back and forth around its start, turning at a limit given in
// fractions of the screen size.
class UIAnimScript : public platform::engine::Behaviour {
 public:
  platform::ui::Vector3 AnimDirection;
  float AnimSpeed = 0;  // units per second
  platform::ui::Vector2 AnimLimit;
  platform::engine::ObjectRef<platform::ui::RectTransform> RectTrans;
  platform::ui::Vector3 StartPos;
  platform::ui::Vector2 ScreenVect;
  bool AnimKeyBool = false;  // true: moving along AnimDirection
  float AnimKeyFloat = 0;    // the squared limit distance

 protected:
  void Start() override;
  void Update() override;
};

// Sprite frames on the image of its own object; disabled until Setup.
class UIAnimateScript : public platform::engine::Behaviour {
 public:
  std::vector<platform::ui::SpritePtr> AnimSprite;
  bool Loop = false;
  bool Explode = false;  // hide the image when a one-shot run ends
  float AnimDelay = 0.1f;
  platform::engine::ObjectRef<platform::ui::Image> IRenderer;

  // Stores the values, enables the component and starts the frames (sprite 0 is not shown:
  // the image keeps what it showed).
  void Setup(float animDelay, bool loop, bool explode, std::vector<platform::ui::SpritePtr> animSprite);
  bool Running() const { return active_; }

 protected:
  void Awake() override;

 private:
  platform::engine::Coroutine Animate();
  bool active_ = false;
  int index_ = 0;
  float timer_ = 0;
  platform::engine::CoroutineHandle task_;
};

// A slow breathing scale, stepped once per fixed time step while enabled: between MinScale
// and MaxScale of the scale the object had when it started, animDelay seconds each way.
class UIButtonAnim : public platform::engine::Behaviour {
 public:
  static constexpr float kFixedStep = 0.02f;  // the engine's fixed time step

  float MinScale = 0.99f;
  float MaxScale = 1.01f;
  float animDelay = 0.66f;
  float animTimer = 0;
  float StartScale = 0.99f;
  float TargetScale = 1.01f;
  bool animBool = true;
  platform::ui::Vector3 CharacterScale{1, 1, 1};
  bool PLAY = true;

  // One fixed step of `step` seconds.
  void FixedUpdate(float step);

 protected:
  void Start() override;
  void Update() override;

 private:
  float pending_ = 0;  // frame time not yet taken by a fixed step
};

// The turning ring of the loading layer: the radial fill of its own image grows at one unit
// per second, then shrinks, and so on.
class LoadingRingAnimation : public platform::engine::Behaviour {
 public:
  platform::engine::ObjectRef<platform::ui::Image> loadingRingIcon;

  // Takes its own image when it has none and starts the ring task.
  void TriggerAnimation();
  // Deactivates the ring's object.
  void StopAnimation();
  // One step of the fill by dt: at exactly 0 or 1 afterwards the direction flips.
  void Step(float dt);

 protected:
  void Start() override;
  void Update() override;

 private:
  platform::engine::Coroutine RingTask();
};

// The game menu's level-up animation: intro sprites at 0.09 s each, then loop sprites at
// 0.08 s each until the child taps continue.
class MenuAnimation : public platform::engine::Behaviour {
 public:
  platform::engine::ObjectRef<platform::engine::GameObject> AnimPanel;
  platform::engine::ObjectRef<platform::ui::Image> AnimImage;
  std::vector<platform::ui::SpritePtr> AnimSprite;
  std::vector<platform::ui::SpritePtr> AnimLoopSprite;
  platform::engine::ObjectRef<platform::ui::Image> LevelNumImage;  // not used
  platform::engine::ObjectRef<platform::ui::TextLabel> LevelNumLabel;
  platform::engine::ObjectRef<platform::ui::TextLabel> LevelArrowLabel;
  int AnimIndex = 0;
  float AnimTimer = 0;
  float AnimDelayTime = 0.09f;
  bool AnimOn = false;
  bool LoopOn = false;
  std::string SoundLink = "Sounds/ToothFairy";

  static constexpr float kIntroDelay = 0.09f;
  static constexpr float kLoopDelay = 0.08f;

  // Plays the sound on a new audio source, fills the labels (the level stays empty when no
  // profile is active) and starts the intro.
  void Play();
  // Back to idle, the panel hidden; then the rate-app popup is offered.
  void Stop();
  void ResetValues();
  // The panel's continue button: Stop, then this object off.
  void ButtonContinueAction();

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Idle();
  void Show(const platform::ui::SpritePtr& sprite);
};

// Deactivates every object of its list, in order, when its object starts.
class CacheAutoDisable : public platform::engine::Behaviour {
 public:
  std::vector<platform::engine::ObjectRef<platform::engine::GameObject>> objectsToDisable;

 protected:
  void Start() override;
};

}  // namespace app
