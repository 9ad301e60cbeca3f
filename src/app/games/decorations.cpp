/*
 * Runs the scene animations as small timers and state machines that Update advances once per
 * frame. Where there is a Start, it typically looks up the sprite, records the scene's scale or
 * colour and draws the first random length; Update then blends between two poses and draws new
 * lengths when a phase ends. The scripts share no state with each other, only the helpers for
 * random draws, blending and the camera's view. The two functions at the end build objects and
 * attach some of these scripts to them.
 */
#include "app/games/decorations.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "device/core/ov_debug.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/ui_factory.h"

namespace app {

namespace {

using platform::engine::GameObject;
using platform::engine::Time;
using platform::ui::Color;
using platform::ui::Random;
using platform::ui::Vector3;
using platform::ui::SpriteRenderer;
using platform::ui::Transform;

// A whole number from a to b, both ends included.
int Whole(int a, int b) { return Random::Range(a, b + 1); }
// A real number from a to b.
float Real(float a, float b) { return Random::Range(a, b); }

// Progress through a phase, capped at 1. A length of zero or less counts as finished, which avoids
// dividing by zero.
float Blend(float time, float length) { return length > 0 ? std::min(time / length, 1.0f) : 1.0f; }

Vector3 Scaled(Vector3 v, float f) { return {v.x * f, v.y * f, v.z * f}; }

// The corners of the main camera's view on the z = 0 plane; false without a camera.
bool ViewCorners(Vector3& bottom_left, Vector3& top_right) {
  const platform::ui::Camera* camera = platform::ui::Camera::Main();
  if (!camera) return false;
  // Distance from the camera to the z = 0 plane: a camera at z = -10 gives 10.
  const float depth = -camera->Position().z;
  bottom_left = camera->ScreenToWorldPoint(Vector3(0, 0, depth));
  top_right = camera->ScreenToWorldPoint(Vector3(static_cast<float>(platform::engine::Screen::Width()),
                                                 static_cast<float>(platform::engine::Screen::Height()), depth));
  return true;
}

}  // namespace

// ---- RobinShadowScript ----

void RobinShadowScript::Update() {
  if (!RobinTrans) return;
  const Vector3 bird = RobinTrans->Position();
  // The bird's world x and z are written as local ones, so the shadow sits under the bird only
  // while its parent is not moved, turned or scaled.
  Transform::Of(this)->SetLocalPosition(Vector3(bird.x, 0, bird.z));
}

// ---- ScaleAndAlphaScript ----

void ScaleAndAlphaScript::Start() {
  sprite_ = GetComponent<SpriteRenderer>();
  // The scale found here is the full size, so it has to be set before Start. A scene scale of 0.6
  // gives steps of 0.15, 0.3 and 0.6.
  const Vector3 scale = Transform::Of(this)->LocalScale();
  small_ = Scaled(scale, 0.25f);
  middle_ = Scaled(scale, 0.5f);
  large_ = scale;
  Apply(0, small_);
  waiting_ = true;
  // The random first wait keeps several sprites from pulsing in step.
  wait_ = static_cast<float>(Whole(0, 4));
}

void ScaleAndAlphaScript::Apply(float alpha, Vector3 scale) {
  if (sprite_) sprite_->color = sprite_->color.WithAlpha(alpha);
  Transform::Of(this)->SetLocalScale(scale);
}

void ScaleAndAlphaScript::Update() {
  const float dt = Time::DeltaTime();
  if (waiting_) {
    wait_ -= dt;
    if (wait_ > 0) return;
    waiting_ = false;
    time_ = 0;
    grow_ = static_cast<float>(Whole(1, 2));
    return;
  }
  time_ += dt;
  // Fading out takes a third of the time of fading in: a grow time of 2 s is followed by 0.66 s,
  // then by a rest of 2 to 6 s.
  const float shrink = 0.33f * grow_;
  if (time_ < grow_) {
    const float t = time_ / grow_;
    Apply(t, Vector3::Lerp(small_, middle_, t));
  } else if (time_ < grow_ + shrink) {
    // The second blend starts at the middle scale and full alpha, where the first one ended, so
    // nothing jumps between them.
    const float t = (time_ - grow_) / shrink;
    Apply(1 - t, Vector3::Lerp(middle_, large_, t));
  } else {
    Apply(0, small_);
    waiting_ = true;
    wait_ = static_cast<float>(Whole(2, 6));
  }
}

// ---- ShineAnmi ----

void ShineAnmi::Update() {
  Transform* t = Transform::Of(this);
  auto* graphic = GetComponent<platform::ui::Graphic>();
  Vector3 scale = t->LocalScale();
  // Counted in frames, not seconds: from scale 1 it takes about 15 frames to pass 1.3 and then
  // about 30 to drop below 0.7.
  const float step = growing ? 0.02f : -0.02f;
  scale.x += step;
  scale.y += step;
  t->SetLocalScale(scale);
  t->Rotate(Vector3(0, 0, -4));  // clockwise seen from the camera
  if (graphic) {
    // Alpha rises twice as fast as it falls. It is full after about ten frames of growth and gone
    // after about twenty of shrinking, before the object is switched off.
    const float alpha = graphic->color.a + (growing ? 0.1f : -0.05f);
    graphic->color = graphic->color.WithAlpha(std::clamp(alpha, 0.0f, 1.0f));
  }
  if (growing) {
    if (scale.x > 1.3f) growing = false;
  } else if (scale.x < 0.7f) {
    // Scale and direction are restored before the object goes inactive, so the next enabling plays
    // the whole round again.
    t->SetLocalScale(Vector3(1, 1, scale.z));
    growing = true;
    gameObject()->SetActive(false);
  }
}

// ---- SmokeFaderScript ----

void SmokeFaderScript::Start() {
  sprite_ = GetComponent<SpriteRenderer>();
  if (sprite_) sprite_->color = sprite_->color.WithAlpha(0);
  waiting_ = true;
  wait_ = static_cast<float>(Whole(0, 3));
}

void SmokeFaderScript::Update() {
  const float dt = Time::DeltaTime();
  if (waiting_) {
    wait_ -= dt;
    if (wait_ > 0) return;
    waiting_ = false;
    time_ = 0;
    fade_ = static_cast<float>(Whole(7, 8));
    // The last round ended without writing a zero alpha, so the faint rest it left is cleared here
    // before the new fade starts.
    if (sprite_) sprite_->color = sprite_->color.WithAlpha(0);
    return;
  }
  time_ += dt;
  // A fade-in of 7 s is followed by 3.5 s of fading out and a rest of 4 or 5 s.
  const float out = 0.5f * fade_;
  float alpha = 0;
  if (time_ < fade_) {
    alpha = time_ / fade_;
  } else if (time_ < fade_ + out) {
    alpha = 1 - (time_ - fade_) / out;
  } else {
    waiting_ = true;
    wait_ = static_cast<float>(Whole(4, 5));
    return;
  }
  if (sprite_) sprite_->color = sprite_->color.WithAlpha(alpha);
}

// ---- SnowAnimScript ----

void SnowAnimScript::Start() {
  // MaxFlake is made non-negative first because it is the upper bound of the next clamp, which
  // needs its bounds in order.
  MaxFlake = std::max(MaxFlake, 0);
  MaxActiveFlake = std::clamp(MaxActiveFlake, 0, MaxFlake);
  // The flakes hang under this object so they go with the scene; positions are set in world
  // space.
  for (int i = 0; i < MaxFlake; ++i) {
    GameObject* flake = GameObject::Create("SnowFlake", gameObject());
    auto* sprite = flake->AddComponent<SpriteRenderer>();
    sprite->SetSprite(SnowFlakeSprite);
    sprite->SetSortingLayerName("OVERGROUND");
    sprite->sortingOrder = 100;
    const float s = Real(0.75f, 1.25f);
    Transform::Of(flake)->SetLocalScale(Vector3(s, s, s));
    // Idle flakes are parked at ResetVect as well as being inactive.
    Transform::Of(flake)->SetPosition(ResetVect);
    flake->SetActive(false);
    flakes_.push_back(flake);
  }
  Vector3 bottom_left, top_right;
  if (!ViewCorners(bottom_left, top_right)) {
    Ondavi::OVDebug::Log("SnowAnimScript: no main camera, the snow has no area");
  }
  MinX = bottom_left.x;
  MaxX = top_right.x;
  // The margins scale the view's edges away from world zero, so they widen the area only when the
  // view spans zero. Edges at -5 and 5 give a fall from 5.5 to -5.5, with new flakes starting
  // between 5.5 and 7.5.
  MinY = bottom_left.y * 1.1f;
  MaxY = top_right.y * 1.1f;
  TopY = top_right.y * 1.5f;
  // Three quarters of the flakes start on screen, halves rounded to the even number.
  const int burst = static_cast<int>(std::nearbyint(MaxActiveFlake * 0.75f));
  for (int i = 0; i < burst && i < static_cast<int>(flakes_.size()); ++i) {
    Transform::Of(flakes_[i])->SetPosition(Vector3(Real(MinX, MaxX), Real(MinY, MaxY), 0));
    flakes_[i]->SetActive(true);
  }
}

// Counts the objects' own active flags on each call, so there is no separate counter to keep in
// step with the pool.
int SnowAnimScript::ActiveCount() const {
  return static_cast<int>(std::count_if(flakes_.begin(), flakes_.end(), [](GameObject* f) { return f->ActiveSelf(); }));
}

void SnowAnimScript::Update() {
  // At most one flake is added per frame, which the break ensures. Spreading the refill out keeps
  // flakes from entering as one row.
  if (ActiveCount() < MaxActiveFlake) {
    for (GameObject* flake : flakes_) {
      if (flake->ActiveSelf()) continue;
      const float s = Real(0.75f, 1.25f);
      Transform::Of(flake)->SetLocalScale(Vector3(s, s, s));
      Transform::Of(flake)->SetPosition(Vector3(Real(MinX, MaxX), Real(MaxY, TopY), 0));
      flake->SetActive(true);
      break;
    }
  }
  const float dt = Time::DeltaTime();
  for (GameObject* flake : flakes_) {
    if (!flake->ActiveSelf()) continue;
    Transform* t = Transform::Of(flake);
    Vector3 p = t->Position();
    // One unit per second straight down. A flake below MinY goes back to the pool and can be
    // picked again from the next frame on.
    p.y -= dt;
    if (p.y < MinY) {
      t->SetPosition(ResetVect);
      flake->SetActive(false);
    } else {
      t->SetPosition(p);
    }
  }
}

// ---- StarRotateAnimator ----

void StarRotateAnimator::Update() { Transform::Of(this)->Rotate(Vector3(0, 0, RotateSpeed * Time::DeltaTime())); }

// ---- EyeControlScript ----

void EyeControlScript::Start() {
  sprite_ = GetComponent<SpriteRenderer>();
  // Switch flips this draw at once, so the first phase is the opposite of the value drawn; the
  // odds stay even.
  onPhase = Random::value() < 0.5f;
  Switch();
}

void EyeControlScript::Switch() {
  onPhase = !onPhase;
  // On phases last 1 to 5.5 s, off phases 0.5 to 2.5 s. The sprite follows the phase or its
  // opposite, depending on OpenEyePriority.
  phaseTime = onPhase ? Real(1.0f, 5.5f) : Real(0.5f, 2.5f);
  if (sprite_) sprite_->SetEnabled(OpenEyePriority ? onPhase : !onPhase);
}

void EyeControlScript::Update() {
  phaseTime -= Time::DeltaTime();
  if (phaseTime <= 0) Switch();
}

// ---- LittleLightScript ----

void LittleLightScript::Start() {
  sprite_ = GetComponent<SpriteRenderer>();
  // Stays hidden until the second Update has given it a random pose, so it never shows at its
  // scene position.
  if (sprite_) sprite_->SetEnabled(false);
}

LittleLightScript::Pose LittleLightScript::Draw() const {
  Pose p;
  const Vector3 here = Transform::Of(this)->Position();
  // A missing flag is replaced by the light's own position; with both missing the light stays in
  // place and only its size and brightness change.
  const Vector3 lo = BottomLeftFlag ? BottomLeftFlag->Position() : here;
  const Vector3 hi = TopRightFlag ? TopRightFlag->Position() : here;
  p.position = Vector3(Real(lo.x, hi.x), Real(lo.y, hi.y), here.z);
  // Scale and colour are drawn from the recorded scene values, not the current ones, so repeated
  // draws do not shrink the light step by step.
  p.scale = Scaled(sceneScale_, Real(0.25f, 1.0f));
  p.color = sceneColor_.WithAlpha(Real(0.5f, 1.0f));
  return p;
}

void LittleLightScript::Apply(const Pose& p) {
  Transform::Of(this)->SetPosition(p.position);
  Transform::Of(this)->SetLocalScale(p.scale);
  if (sprite_) sprite_->color = p.color;
}

void LittleLightScript::Update() {
  ++frames_;
  if (frames_ < 2) return;
  if (frames_ == 2) {
    // The scene's scale and colour must be recorded before the first Draw, which multiplies and
    // recolours them.
    sceneScale_ = Transform::Of(this)->LocalScale();
    sceneColor_ = sprite_ ? sprite_->color : Color::white();
    from_ = Draw();
    Apply(from_);
    to_ = Draw();
    moveTime_ = Real(7.5f, 15.0f);
    time_ = 0;
    if (sprite_) sprite_->SetEnabled(true);
    return;
  }
  time_ += Time::DeltaTime();
  if (time_ > moveTime_) {
    // Lands exactly on the target and makes it the next start, so one leg joins the next without a
    // jump.
    Apply(to_);
    from_ = to_;
    to_ = Draw();
    moveTime_ = Real(7.5f, 15.0f);
    time_ = 0;
    return;
  }
  const float t = Blend(time_, moveTime_);
  Apply({Vector3::Lerp(from_.position, to_.position, t), Vector3::Lerp(from_.scale, to_.scale, t),
         Color::Lerp(from_.color, to_.color, t)});
}

// ---- MushroomLightAnim ----

void MushroomLightAnim::Start() {
  // One timer per light, matched by index. MushLights must not get shorter after this, since
  // Update runs over the timers and indexes the lights with them. Null entries are allowed and
  // skipped.
  lights_.assign(MushLights.size(), Light{});
  for (std::size_t i = 0; i < MushLights.size(); ++i) {
    lights_[i].length = Real(0.25f, 1.0f);
    if (MushLights[i]) MushLights[i]->color = kOff;
  }
}

void MushroomLightAnim::Update() {
  const float dt = Time::DeltaTime();
  for (std::size_t i = 0; i < lights_.size(); ++i) {
    Light& l = lights_[i];
    l.time += dt;
    if (l.time >= l.length) {
      // Phases run 0, 1, 2 and back to 0. Each ends at the colour the next begins with, so
      // resetting the time to zero causes no jump.
      l.phase = (l.phase + 1) % 3;
      l.time = 0;
      l.length = Real(0.25f, 1.0f);
    }
    if (!MushLights[i]) continue;
    const float t = Blend(l.time, l.length);
    MushLights[i]->color = l.phase == 0 ? Color::Lerp(kOff, kOn, t) : l.phase == 1 ? kOn : Color::Lerp(kOn, kOff, t);
  }
}

// ---- ObjBillboardScript ----

void ObjBillboardScript::Start() {
  // Same colour as value 0. An UpdateColor call made before Start is overwritten here.
  if (ObjImage) ObjImage->color = Color::red();
}

void ObjBillboardScript::UpdateColor(float value) {
  if (ObjImage) ObjImage->color = Color::Lerp(Color::red(), Color::green(), value);
}

// ---- BirdyAnimScript ----

void BirdyAnimScript::Start() {
  child_ = Transform::Of(this)->GetChild(0);
  if (!child_) {
    Ondavi::OVDebug::Log("BirdyAnimScript: the bird has no child to animate");
    return;
  }
  animator_ = child_->GetComponent<platform::ui::Animator>();
  facing_ = child_->LocalScale();
  // A negative x scale turns the picture round; both scales are kept so Update can set either
  // without accumulating flips.
  mirrored_ = Vector3(-facing_.x, facing_.y, facing_.z);
}

void BirdyAnimScript::Update() {
  if (!animator_ || !child_) return;
  // The rest counts down only once the clip has played through, which is when the normalized time
  // reaches 1.
  if (animator_->GetCurrentAnimatorStateInfo().normalizedTime < 1) return;
  waitCounter -= Time::DeltaTime();
  // A counter of 3 gives about three seconds mirrored, one second facing the scene's way, then the
  // replay. A counter of 0 skips the mirrored part.
  if (waitCounter > 0) {
    child_->SetLocalScale(mirrored_);
  } else if (waitCounter > -1) {
    child_->SetLocalScale(facing_);
  } else {
    child_->SetLocalScale(facing_);
    animator_->Play("BirdyAnim");
    waitCounter = static_cast<float>(Whole(0, 4));
  }
}

// ---- BoostBarController ----

void BoostBarController::Setup() {
  auto* rect = innerBar ? platform::ui::RectTransform::Of(innerBar->gameObject()) : nullptr;
  if (!rect) return;
  // The width is taken only once: this method sets it to 0, so a second call would otherwise
  // record 0 as the full width.
  if (!setUp_) {
    fullWidth_ = rect->sizeDelta.x;
    setUp_ = true;
  }
  rect->sizeDelta.x = 0;
}

void BoostBarController::SetBarValue(float value) {
  auto* rect = innerBar ? platform::ui::RectTransform::Of(innerBar->gameObject()) : nullptr;
  // The value is a fraction and is not clamped: 0.5 on a bar 200 wide gives 100. Before Setup the
  // full width is 0, so the bar gets no width.
  if (rect) rect->sizeDelta.x = fullWidth_ * value;
}

void BoostBarController::SetBarColor(Color colour) {
  if (innerBar) innerBar->color = colour;
}

// ---- ChangeColourScript ----

Color ChangeColourScript::Pick() const {
  // With an empty palette the sprite simply stays yellow.
  if (Colour.empty()) return kYellow;
  return Colour[static_cast<std::size_t>(Random::Range(0, static_cast<int>(Colour.size())))];
}

void ChangeColourScript::Start() {
  sprite_ = GetComponent<SpriteRenderer>();
  start_ = Pick();
  // Both ends of the first blend come from the palette; the alternation with yellow begins after
  // it.
  target_ = Pick();
  if (sprite_) sprite_->color = start_;
  blend_ = Real(SpeedMin, SpeedMax);
  timer_ = 0;
}

void ChangeColourScript::Update() {
  if (!sprite_) return;
  timer_ += Time::DeltaTime();
  // Colours compare with a small tolerance, and the blend lands on the target exactly at its
  // end, so a rounding step never keeps the sprite from arriving.
  if (!(sprite_->color == target_)) {
    const float t = Blend(timer_, blend_);
    sprite_->color = t >= 1 ? target_ : Color::Lerp(start_, target_, t);
    return;
  }
  // Reached on a frame that finds the sprite already at its target; it only prepares the next
  // blend. After yellow comes a palette colour, after any other colour comes yellow.
  const bool wasYellow = target_ == kYellow;
  start_ = target_;
  target_ = wasYellow ? Pick() : kYellow;
  blend_ = Real(SpeedMin, SpeedMax);
  timer_ = 0;
}

// ---- CloudManagerScript ----

void CloudManagerScript::Start() {
  for (GameObject* g : Clouds)
    if (g) g->SetActive(false);
  for (GameObject* g : Balloons)
    if (g) g->SetActive(false);
}

void CloudManagerScript::Update() {
  // The first release skips the delay; later ones wait for the timer.
  if (!first_) {
    timer_ += Time::DeltaTime();
    if (timer_ < ReleaseDelay) return;
    timer_ = 0;
  }
  first_ = false;
  // One index serves both lists. A null entry or a list that has run out releases nothing, but the
  // step still takes its full delay.
  if (next_ < Balloons.size() && Balloons[next_]) Balloons[next_]->SetActive(true);
  if (next_ < Clouds.size() && Clouds[next_]) Clouds[next_]->SetActive(true);
  ++next_;
  // The number of clouds sets the number of steps. With three clouds the fourth step raises next_
  // to 4 and disables the script.
  if (next_ > Clouds.size()) SetEnabled(false);
}

// ---- LeftRightMovScript ----

void LeftRightMovScript::Start() {
  // Hidden until Initialize has placed the object, so it is not seen at its scene position first.
  ShowSprites(false);
  if (StrictPattern) Pattern = true;
  Go(STAGE::Initialize);
}

void LeftRightMovScript::ShowSprites(bool visible) {
  for (SpriteRenderer* s : gameObject()->GetComponentsInChildren<SpriteRenderer>(true)) s->SetEnabled(visible);
}

// Restarts the stage clock and marks the next Update as the stage's first, where each waiting
// stage draws its delay and Switch picks its start.
void LeftRightMovScript::Go(STAGE s) {
  stage_ = s;
  stageTime_ = 0;
  firstFrame_ = true;
}

void LeftRightMovScript::TakeBorders() {
  // One missing border is enough to fall back to the camera's view.
  if (!BottomLeftBorder || !TopRightBorder) OffScreen = true;
  if (OffScreen) {
    Vector3 bl, tr;
    if (!ViewCorners(bl, tr)) Ondavi::OVDebug::Log("LeftRightMovScript: no main camera, nowhere to move");
    // Edges at -3 and 3 become -3.75 and 3.75, so a crossing starts and ends out of sight. The
    // scaling is about world zero and relies on the view spanning it.
    min_ = Scaled(bl, 1.25f);
    max_ = Scaled(tr, 1.25f);
  } else {
    min_ = BottomLeftBorder->Position();
    max_ = TopRightBorder->Position();
  }
}

Vector3 LeftRightMovScript::PointOn(bool left) const {
  // The height is drawn anew on each call, so two points on the same edge usually differ.
  return Vector3(left ? min_.x : max_.x, Real(min_.y, max_.y), 0);
}

bool LeftRightMovScript::NearerIsLeft(float x) const { return std::fabs(min_.x - x) <= std::fabs(max_.x - x); }

void LeftRightMovScript::Update() {
  Transform* t = Transform::Of(this);
  stageTime_ += Time::DeltaTime();
  // The flag is copied and cleared before the switch, so that a Go call inside it can raise it
  // again for the next frame.
  const bool first = firstFrame_;
  firstFrame_ = false;
  switch (stage_) {
    case STAGE::Initialize:
      if (first) {
        wait_ = Real(0, MinSwitchDelay);
      } else if (stageTime_ >= wait_) {
        ShowSprites(true);
        // The borders are read once, after the wait; later moves of the camera or the flags are
        // not followed.
        TakeBorders();
        const Vector3 scale = t->LocalScale();
        const Vector3 flipped(-scale.x, scale.y, scale.z);
        // FaceIsRight says which way the scene's picture looks; the other direction is its mirror
        // image.
        faceRight_ = FaceIsRight ? scale : flipped;
        faceLeft_ = FaceIsRight ? flipped : scale;
        if (!StartHere) t->SetPosition(PointOn(Random::value() < 0.5f));
        Go(STAGE::Switch);
      }
      break;
    case STAGE::Rest:
      if (first) {
        wait_ = Real(MinSwitchDelay, MaxSwitchDelay);
      } else if (stageTime_ >= wait_) {
        Go(STAGE::Switch);
      }
      break;
    case STAGE::Switch:
      if (first) {
        if (StartHere) {
          start_ = t->Position();
          // Starting in place holds for the first crossing only; after that the pattern flags
          // decide.
          StartHere = false;
        } else if (StrictPattern) {
          start_ = previousEnd_;
        } else {
          bool left;
          // Pattern wins over OneSided, which counts only with Pattern off. The start is a new
          // point on the nearer edge, so the height can change between crossings, while
          // StrictPattern goes on from the exact last end.
          if (Pattern) left = NearerIsLeft(t->Position().x);
          else if (OneSided) left = !FaceIsRight;
          else left = Random::value() < 0.5f;
          start_ = PointOn(left);
        }
        t->SetPosition(start_);
      } else {
        // Heads for the edge farther from where the object stands: between -3.75 and 3.75, an
        // object at x = 1 goes left.
        end_ = PointOn(!NearerIsLeft(t->Position().x));
        if (StrightMove) end_.y = start_.y;
        if (FlipTurn) t->SetLocalScale(end_.x > start_.x ? faceRight_ : faceLeft_);
        journey_ = Real(MinJourneyTime, MaxJourneyTime);
        if (IsCloud) {
          if (auto* sprite = GetComponent<SpriteRenderer>()) {
            // One draw settles both layer and order, so they stay matched: a fifth of the
            // crossings use BACKGROUND at 10, three tenths BACKGROUND at 30 and half OVERGROUND at
            // 10.
            const float u = Random::value();
            sprite->SetSortingLayerName(u < 0.5f ? "BACKGROUND" : "OVERGROUND");
            sprite->sortingOrder = u < 0.2f ? 10 : u < 0.5f ? 30 : 10;
          }
        }
        Go(STAGE::Move);
      }
      break;
    case STAGE::Move:
      t->SetPosition(Vector3::Lerp(start_, end_, Blend(stageTime_, journey_)));
      if (stageTime_ > journey_) {
        // Ends exactly on the target and remembers it as the next start for StrictPattern.
        t->SetPosition(end_);
        previousEnd_ = end_;
        Go(STAGE::Rest);
      }
      break;
  }
}

// ---- the scenes' dressing ----

namespace {

// A sprite already registered under the name is used as it is and the size is ignored; otherwise
// one with just this name and size is registered.
platform::ui::SpritePtr DecorSprite(const std::string& name, platform::ui::Vector2 size) {
  if (platform::ui::SpritePtr known = platform::ui::Sprites::Find(name)) return known;
  platform::ui::Sprite s;
  s.name = name;
  s.size = size;
  return platform::ui::Sprites::Register(s);
}

}  // namespace

void AddLevelDecoration() {
  GameObject* root = GameObject::Create("Decoration");
  // Twinkling, turning stars in the upper corners, behind the actors.
  const Vector3 stars[] = {{-2.2f, 4.2f, 0}, {2.3f, 3.8f, 0}, {1.6f, 4.5f, 0}};
  int n = 0;
  for (const Vector3& at : stars) {
    GameObject* star = GameObject::Create("Star" + std::to_string(n++), root);
    Transform::Of(star)->SetPosition(at);
    // Set before the animation's Start runs, which takes this scale as the star's full size.
    Transform::Of(star)->SetLocalScale(Vector3(0.6f, 0.6f, 1));
    auto* sprite = star->AddComponent<SpriteRenderer>();
    sprite->SetSprite(DecorSprite("DecorStar", {40, 40}));
    sprite->SetSortingLayerName("BACKGROUND");
    sprite->sortingOrder = 20;
    star->AddComponent<ScaleAndAlphaScript>();
    star->AddComponent<StarRotateAnimator>();
  }
  // A cloud crossing the sky from beyond one edge to beyond the other.
  GameObject* cloud = GameObject::Create("Cloud", root);
  auto* sprite = cloud->AddComponent<SpriteRenderer>();
  sprite->SetSprite(DecorSprite("DecorCloud", {160, 80}));
  sprite->SetSortingLayerName("BACKGROUND");
  // Below the stars' order of 20 in the same layer, so the cloud passes behind them.
  sprite->sortingOrder = 10;
  sprite->color = Color(1, 1, 1, 0.8f);
  auto* mov = cloud->AddComponent<LeftRightMovScript>();
  // Shows up within 2 s, then takes 20 to 30 s per crossing with rests of 2 to 6 s.
  mov->MinJourneyTime = 20;
  mov->MaxJourneyTime = 30;
  mov->MinSwitchDelay = 2;
  mov->MaxSwitchDelay = 6;
}

void AddMenuDecoration(GameObject* page) {
  if (!page) return;
  platform::ui::Image* star = platform::ui::CreateImage("ShineStar", page, {90, 90});
  star->SetSprite(DecorSprite("DecorShine", {90, 90}));
  // Starts transparent because ShineAnmi adds to the current alpha each frame.
  star->color = Color(1, 1, 1, 0);
  // Keeps the star from catching taps meant for the page's controls.
  star->raycastTarget = false;
  if (auto* rect = platform::ui::RectTransform::Of(star->gameObject())) rect->anchoredPosition = {380, 820};
  star->gameObject()->AddComponent<ShineAnmi>();
}

}  // namespace app
