/*
 * Moves, scales, resizes, hides and swaps the sprites of UI elements over time, partly in
 * coroutines and partly in per-frame updates. The static calls of UIAnimator go through the
 * instance that its Start registers and do nothing while there is none. Their coroutines look the
 * target up again after each wait, because it may be destroyed in between, and two lists keep a
 * second pop or bounce off an element that already has one. The other components work on their
 * own: a drift around a start point, a sprite sequence begun by Setup, a pulsing scale, a loading
 * ring and a level-up panel whose intro passes into a loop until Stop.
 */
#include "app/shell/ui_animator.h"

#include <algorithm>
#include <cmath>

#include "app/shell/global_ui_controller.h"
#include "app/shell/localization.h"
#include "app/shell/seam_games.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/ui/curves.h"

namespace app {

using platform::engine::Coroutine;
using platform::engine::NextFrame;
using platform::engine::Time;
using platform::engine::WaitForSeconds;
using platform::ui::Image;
using platform::ui::Mathf;
using platform::ui::RectTransform;
using platform::ui::Vector2;
using platform::ui::Vector3;

namespace {

// Also false when a parent is switched off, so hiding a whole panel ends the effects running on
// its elements.
bool ActiveInHierarchy(const RectTransform& target) {
  return target.gameObject() && target.gameObject()->ActiveInHierarchy();
}

// Ping-pong along a signed length: a negative length swings to the negative side.
float SignedPingPong(float t, float length) {
  // PingPong gets a positive length and the sign is put back afterwards: t = 5 with length -3
  // gives PingPong(5, 3) = 1, so the result is -1.
  return length < 0 ? -Mathf::PingPong(t, -length) : Mathf::PingPong(t, length);
}

}  // namespace

// ---- UIAnimator ----

UIAnimator::~UIAnimator() {
  // Clears the pointer only if it is still this object; a later animator may have registered
  // itself since.
  if (instance == this) instance = nullptr;
}

void UIAnimator::Start() { instance = this; }

bool UIAnimator::IsPopping(const RectTransform* target) const {
  return target && std::any_of(popObjects.begin(), popObjects.end(),
                               [target](const Ref<RectTransform>& r) { return r.Get() == target; });
}

bool UIAnimator::IsBouncing(const RectTransform* target) const {
  return target && std::any_of(bounceObjects.begin(), bounceObjects.end(),
                               [target](const Ref<RectTransform>& r) { return r.Get() == target; });
}

// Passing null is allowed and removes just the dead entries. The coroutines rely on this when
// their target was destroyed while they ran.
void UIAnimator::Remove(std::vector<Ref<RectTransform>>& list, const RectTransform* target) {
  // Also drops entries whose target no longer exists.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [target](const Ref<RectTransform>& r) { return !r || r.Get() == target; }),
             list.end());
}

void UIAnimator::Shake(RectTransform* targetObjectRect, Vector2 sDir, float duration, float speed,
                       float maxVariance) {
  if (!instance || !targetObjectRect) return;
  // The coroutine takes distance, duration, speed, while this call takes duration, speed,
  // distance. All three are floats, so the compiler would not notice a swap.
  instance->StartCoroutine(instance->ShakeAnimator(targetObjectRect, sDir, maxVariance, duration, speed));
}

void UIAnimator::Pop(RectTransform* targetObjectRect, float duration, float minScale, float maxScale) {
  if (!instance || !targetObjectRect || instance->IsPopping(targetObjectRect)) return;
  instance->StartCoroutine(instance->PopAnimator(targetObjectRect, duration, minScale, maxScale));
}

void UIAnimator::DelayShow(RectTransform* targetObjectRect, float delay, bool show) {
  if (!instance || !targetObjectRect) return;
  instance->StartCoroutine(instance->HideAnimator(targetObjectRect, delay, show));
}

// The speed argument is ignored; the pace follows from the duration and the distance.
void UIAnimator::Bounce(RectTransform* targetObjectRect, Vector2 bDir, float duration, float /*speed*/,
                        float bounceDistance) {
  if (!instance || !targetObjectRect || instance->IsBouncing(targetObjectRect)) return;
  instance->StartCoroutine(instance->BounceAnimator(targetObjectRect, bDir, bounceDistance, duration));
}

// Changes sizeDelta and not the scale, so children are not scaled along with the element.
void UIAnimator::ScaleToSize(RectTransform* targetObjectRect, Vector2 targetSize, float duration) {
  if (!instance || !targetObjectRect) return;
  instance->StartCoroutine(instance->ResizeAnimator(targetObjectRect, targetSize, duration));
}

Coroutine UIAnimator::ShakeAnimator(Ref<RectTransform> target, Vector2 sDir, float moveDistance,
                                    float shakeDuration, float speedMultiplier) {
  float timer = 0;
  if (!target) co_return;
  // The rest position is read once, before the first move, and written back at the end; the swing
  // is always computed from it, so no drift builds up.
  const Vector2 origin = target->anchoredPosition;
  while (timer < shakeDuration) {
    RectTransform* t = target.Get();
    if (!t) co_return;
    // For a hidden target the move below still happens once, then the loop ends and the origin is
    // restored.
    if (!ActiveInHierarchy(*t)) timer = shakeDuration;
    float p = Mathf::PingPong(static_cast<float>(Time::GameTime()) * speedMultiplier, 1.0f);
    // Sweeps from one side of the origin to the other: with sDir (1, 0) and moveDistance 10, p = 0
    // gives -10, p = 0.5 gives 0 and p = 1 gives +10. As p comes from the game time and not from
    // the timer, a shake may begin anywhere in the sweep.
    t->anchoredPosition = origin - sDir * moveDistance + sDir * (2.0f * moveDistance * p);
    co_await NextFrame();
    timer += Time::DeltaTime();
  }
  if (RectTransform* t = target.Get()) t->anchoredPosition = origin;
}

Coroutine UIAnimator::PopAnimator(Ref<RectTransform> target, float popDuration, float min, float max) {
  float timer = 0;
  if (!target) co_return;
  popObjects.push_back(target);
  // The image takes no taps during the pop. It is remembered only if it took them before, so an
  // image that was not tappable does not become so at the end.
  Ref<Image> touchImage;
  if (auto* image = target->GetComponent<Image>(); image && image->raycastTarget) {
    image->raycastTarget = false;
    touchImage = image;
  }
  while (timer < popDuration) {
    RectTransform* t = target.Get();
    if (!t) break;
    // Setting the timer to the duration makes f equal 1, which gives scale 1 at once and ends the
    // loop after this frame.
    if (!ActiveInHierarchy(*t)) timer = popDuration;
    float f = popDuration > 0 ? timer / popDuration : 1.0f;
    float s;
    // Three phases: min to 1 in the first 37.5 % of the time, 1 to max in the next 31.25 %, max
    // back to 1 in the rest. A pop of 0.8 s spends 0.3, 0.25 and 0.25 s on them; with min 0.5 it
    // stands at 0.75 after 0.15 s.
    if (f <= 0.375f)
      s = Mathf::Lerp(min, 1.0f, f / 0.375f);
    else if (f <= 0.6875f)
      s = Mathf::Lerp(1.0f, max, (f - 0.375f) / 0.3125f);
    else
      s = Mathf::Lerp(max, 1.0f, (f - 0.6875f) / 0.3125f);
    t->SetLocalScale({s, s, s});
    co_await NextFrame();
    timer += Time::DeltaTime();
  }
  // The scale ends at exactly 1 whatever it was before the pop, so an element that rests at
  // another scale loses it.
  if (RectTransform* t = target.Get()) t->SetLocalScale({1, 1, 1});
  if (Image* image = touchImage.Get()) image->raycastTarget = true;
  Remove(popObjects, target.Get());
}

Coroutine UIAnimator::HideAnimator(Ref<RectTransform> target, float delayLength, bool show) {
  WaitForSeconds wait(delayLength);
  co_await wait;
  if (RectTransform* t = target.Get()) t->gameObject()->SetActive(show);
}

// Has no end of its own: the bounce goes on until the target is hidden or destroyed.
// bounceDuration is the time of one swing out and back, not of the whole effect.
Coroutine UIAnimator::BounceAnimator(Ref<RectTransform> target, Vector2 bounceDirection, float moveDistance,
                                     float bounceDuration) {
  if (!target) co_return;
  bounceObjects.push_back(target);
  const Vector2 start = target->anchoredPosition;
  const Vector2 arc = bounceDirection * moveDistance;
  float arcTimer = 0;
  for (;;) {
    RectTransform* t = target.Get();
    if (!t) break;
    if (!ActiveInHierarchy(*t)) {
      // Back to the rest position before leaving, since the next bounce takes the position it
      // finds as its start.
      t->anchoredPosition = start;
      break;
    }
    // An axis without travel stays at 0 and skips PingPong, which would get a zero length.
    Vector2 offset{arc.x != 0 ? SignedPingPong(arcTimer, arc.x) : 0.0f,
                   arc.y != 0 ? SignedPingPong(arcTimer, arc.y) : 0.0f};
    t->anchoredPosition = start + offset;
    // The factor 2 covers the way out and the way back. With direction (0, 1), distance 20 and
    // duration 0.5 the timer grows by 80 per second, so the offset reaches 20 after 0.25 s and 0
    // again after 0.5 s. A duration of 0 leaves the element still.
    arcTimer += (bounceDuration > 0 ? moveDistance / bounceDuration : 0.0f) * Time::DeltaTime() * 2.0f;
    co_await NextFrame();
  }
  Remove(bounceObjects, target.Get());
}

Coroutine UIAnimator::ResizeAnimator(Ref<RectTransform> target, Vector2 targetSize, float animDuration) {
  float timer = 0;
  if (!target) co_return;
  const Vector2 startSize = target->sizeDelta;
  for (;;) {
    RectTransform* t = target.Get();
    if (!t) co_return;
    // A hidden target or a duration of 0 or less goes straight to the final size below; the test
    // also keeps a zero duration out of the division.
    if (!(timer < animDuration && ActiveInHierarchy(*t))) break;
    t->sizeDelta = Vector2::Lerp(startSize, targetSize, timer / animDuration);
    co_await NextFrame();
    timer += Time::DeltaTime();
  }
  if (RectTransform* t = target.Get()) t->sizeDelta = targetSize;
}

// ---- UIAnimScript ----

void UIAnimScript::Start() {
  ScreenVect = {static_cast<float>(platform::engine::Screen::Width()),
                static_cast<float>(platform::engine::Screen::Height())};
  RectTrans = RectTransform::Of(gameObject());
  StartPos = platform::ui::Transform::Of(gameObject())->Position();
  AnimKeyBool = false;
  Vector2 limit{ScreenVect.x * AnimLimit.x, ScreenVect.y * AnimLimit.y};
  // The limit is kept squared, to be compared with squared distances without a root. A screen 1000
  // wide with AnimLimit (0.1, 0) allows 100 pixels, stored as 10000.
  AnimKeyFloat = limit.SqrMagnitude();
}

void UIAnimScript::Update() {
  platform::ui::Transform* t = platform::ui::Transform::Of(gameObject());
  const float dt = Time::DeltaTime();
  Vector3 step{AnimDirection.x * AnimSpeed * dt, AnimDirection.y * AnimSpeed * dt,
               AnimDirection.z * AnimSpeed * dt};
  Vector3 pos = t->Position();
  // AnimKeyBool starts false, so the first move goes against AnimDirection.
  Vector3 candidate = AnimKeyBool ? Vector3{pos.x + step.x, pos.y + step.y, pos.z + step.z}
                                  : Vector3{pos.x - step.x, pos.y - step.y, pos.z - step.z};
  Vector2 away{StartPos.x - candidate.x, StartPos.y - candidate.y};
  // A step that would pass the limit is dropped and only the direction turns, so the element stays
  // within the limit and moves back from the next frame. Only x and y count towards the distance.
  if (away.SqrMagnitude() > AnimKeyFloat)
    AnimKeyBool = !AnimKeyBool;
  else
    t->SetPosition(candidate);
}

// ---- UIAnimateScript ----

void UIAnimateScript::Awake() {
  IRenderer = GetComponent<Image>();
  // Stays disabled until Setup, and Animate disables it again at its end.
  SetEnabled(false);
}

void UIAnimateScript::Setup(float animDelay, bool loop, bool explode,
                            std::vector<platform::ui::SpritePtr> animSprite) {
  SetEnabled(true);
  AnimDelay = animDelay;
  Loop = loop;
  Explode = explode;
  AnimSprite = std::move(animSprite);
  // An earlier run has to stop first; two tasks would both advance the shared index_ and timer_.
  if (task_.IsRunning()) StopCoroutine(task_);
  active_ = true;
  // No sprite is set for index 0 here: the image keeps what it shows until the first step puts up
  // AnimSprite[1].
  index_ = 0;
  timer_ = 0;
  task_ = StartCoroutine(Animate());
}

Coroutine UIAnimateScript::Animate() {
  while (active_) {
    NextFrame frame;
    co_await frame;
    timer_ += Time::DeltaTime();
    if (timer_ > AnimDelay) {
      int next = index_ + 1;
      if (next < static_cast<int>(AnimSprite.size())) {
        index_ = next;
        // The excess time is kept, so uneven frames do not slow the sequence. At most one sprite
        // is passed per frame.
        timer_ -= AnimDelay;
        if (Image* image = IRenderer.Get()) image->SetSprite(AnimSprite[static_cast<std::size_t>(next)]);
      } else if (Loop) {
        index_ = 0;
      } else {
        active_ = false;
      }
    }
  }
  NextFrame frame;
  co_await frame;
  if (Explode)
    if (Image* image = IRenderer.Get()) image->SetEnabled(false);
  SetEnabled(false);
}

// ---- UIButtonAnim ----

void UIButtonAnim::Start() {
  animTimer = 0;
  StartScale = MinScale;
  TargetScale = MaxScale;
  animBool = true;
  // The scale found at the start is the base that the pulse multiplies and that returns when PLAY
  // is off.
  CharacterScale = platform::ui::Transform::Of(gameObject())->LocalScale();
}

void UIButtonAnim::Update() {
  // Frame time is collected and spent in steps of kFixedStep, so a long frame runs several steps
  // and a short one may run none.
  pending_ += Time::DeltaTime();
  // Small rounding margin so that a frame of exactly one step runs exactly one step.
  while (pending_ >= kFixedStep - 1e-6f) {
    pending_ -= kFixedStep;
    FixedUpdate(kFixedStep);
  }
  // The margin above can leave a tiny negative remainder, which is dropped here.
  if (pending_ < 0) pending_ = 0;
}

void UIButtonAnim::FixedUpdate(float step) {
  platform::ui::Transform* t = platform::ui::Transform::Of(gameObject());
  // The timer is left alone while paused, so the pulse resumes at the point where it stopped.
  if (!PLAY) {
    Vector3 s = t->LocalScale();
    if (s.x != CharacterScale.x || s.y != CharacterScale.y || s.z != CharacterScale.z)
      t->SetLocalScale(CharacterScale);
    return;
  }
  animTimer += step;
  // With MinScale 0.9, MaxScale 1.1 and animDelay 0.5, k is 1.0 after 0.25 s of growing; the ends
  // are then swapped for the way back.
  float k = Mathf::Lerp(StartScale, TargetScale, animDelay > 0 ? animTimer / animDelay : 1.0f);
  t->SetLocalScale({CharacterScale.x * k, CharacterScale.y * k, CharacterScale.z * k});
  if (animTimer > animDelay) {
    animTimer -= animDelay;
    if (animBool) {
      StartScale = MaxScale;
      TargetScale = MinScale;
    } else {
      StartScale = MinScale;
      TargetScale = MaxScale;
    }
    animBool = !animBool;
  }
}

// ---- LoadingRingAnimation ----

void LoadingRingAnimation::Start() { loadingRingIcon = GetComponent<Image>(); }

void LoadingRingAnimation::Step(float dt) {
  Image* ring = loadingRingIcon.Get();
  if (!ring) return;
  // The fill changes by 1 per second, so a full sweep takes one second.
  ring->SetFillAmount(ring->FillAmount() + (ring->fillClockwise ? dt : -dt));
  // The exact comparison relies on the fill being held within 0 to 1; the direction turns only on
  // those two values.
  if (ring->FillAmount() == 1.0f || ring->FillAmount() == 0.0f) ring->fillClockwise = !ring->fillClockwise;
}

void LoadingRingAnimation::Update() { Step(Time::DeltaTime()); }

void LoadingRingAnimation::TriggerAnimation() {
  // May be called before Start has found the image, so it is looked up here if missing.
  if (!loadingRingIcon) loadingRingIcon = GetComponent<Image>();
  StartCoroutine(RingTask());
}

void LoadingRingAnimation::StopAnimation() { gameObject()->SetActive(false); }

Coroutine LoadingRingAnimation::RingTask() {
  // The engine ends this task when the ring's object is deactivated.
  while (gameObject()->ActiveInHierarchy()) {
    Step(Time::DeltaTime());
    WaitForSeconds wait(Time::DeltaTime());
    co_await wait;
  }
}

// ---- MenuAnimation ----

void MenuAnimation::Idle() {
  AnimIndex = 0;
  AnimOn = false;
  LoopOn = false;
  AnimTimer = 0;
  AnimDelayTime = kIntroDelay;
  if (auto* panel = AnimPanel.Get()) panel->SetActive(false);
}

void MenuAnimation::Awake() { Idle(); }

void MenuAnimation::Show(const platform::ui::SpritePtr& sprite) {
  if (Image* image = AnimImage.Get()) image->SetSprite(sprite);
}

void MenuAnimation::Play() {
  // The level-up sound plays whatever the sound setting (a new source each time).
  auto clip = platform::audio::AudioClip::Load(SoundLink);
  auto* source = gameObject()->AddComponent<platform::audio::AudioSource>();
  source->SetLoop(false);
  source->SetVolume(1);
  if (clip) source->PlayOneShot(clip);

  // Without an active profile the level stays empty rather than failing.
  std::optional<BrusherProfileView> profile = Games().gameData->GetActiveProfile();
  if (auto* label = LevelNumLabel.Get()) label->SetText(profile ? std::to_string(profile->level) : "");
  if (auto* label = LevelArrowLabel.Get())
    label->SetText(LocalizationDataFile::GetLocalization("_LevelUp_Level"));
  AnimIndex = 0;
  AnimTimer = 0;
  AnimDelayTime = kIntroDelay;
  AnimOn = true;
  LoopOn = false;
  // The first sprite is set here because Update advances the index before it shows anything.
  if (!AnimSprite.empty()) Show(AnimSprite[0]);
  if (auto* panel = AnimPanel.Get()) panel->SetActive(true);
}

void MenuAnimation::Update() {
  const float dt = Time::DeltaTime();
  if (AnimOn) {
    AnimTimer += dt;
    if (AnimTimer >= AnimDelayTime) {
      AnimTimer -= AnimDelayTime;
      ++AnimIndex;
      if (AnimIndex >= static_cast<int>(AnimSprite.size())) {
        // The last intro sprite stays up for one loop delay. With three intro sprites, Play shows
        // 0, two steps show 1 and 2, and the third step switches to the loop.
        AnimIndex = 0;
        AnimOn = false;
        LoopOn = true;
        AnimDelayTime = kLoopDelay;
      } else {
        Show(AnimSprite[static_cast<std::size_t>(AnimIndex)]);
      }
    }
  } else if (LoopOn) {
    AnimTimer += dt;
    if (AnimTimer >= AnimDelayTime) {
      AnimTimer -= AnimDelayTime;
      ++AnimIndex;
      // The index moves on before it is used, so a loop of two or more sprites begins with sprite
      // 1 and reaches 0 after the first wrap. An empty list keeps the index at 0 and shows nothing
      // new.
      if (AnimIndex >= static_cast<int>(AnimLoopSprite.size())) AnimIndex = 0;
      if (!AnimLoopSprite.empty()) Show(AnimLoopSprite[static_cast<std::size_t>(AnimIndex)]);
    }
  }
}

void MenuAnimation::Stop() {
  Idle();
  GlobalUIController::ShowRateAppPopup();
}

// Rewinds the counters only; whether the intro or the loop is running, and the panel, stay as they
// are.
void MenuAnimation::ResetValues() {
  AnimIndex = 0;
  AnimTimer = 0;
  AnimDelayTime = kIntroDelay;
}

void MenuAnimation::ButtonContinueAction() {
  Stop();
  gameObject()->SetActive(false);
}

// ---- CacheAutoDisable ----

void CacheAutoDisable::Start() {
  // Runs once, at the start; empty or destroyed entries are skipped.
  for (auto& ref : objectsToDisable)
    if (auto* g = ref.Get()) g->SetActive(false);
}

}  // namespace app
