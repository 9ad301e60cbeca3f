/*
 * Turns player 1's brushing into one visible laser beam at a time. WeaponManager::Start builds
 * four beams from the template, places and rotates them, and stops them. Its Update then reads
 * direction and speed on each unpaused frame, stops the beams of the other sides and calls Play on
 * the chosen one. A playing beam animates itself in its own Update, taking its colour from the
 * level's bonus fill. Both classes take pause state from LevelActors(), so a pause freezes the
 * beams as they stand.
 */
#include "app/games/weapon_manager.h"

#include "app/games/game_input.h"
#include "app/games/games_shell_seam.h"
#include "app/games/level_actor_link.h"
#include "app/games/level_world_script.h"
#include "platform/engine/engine.h"
#include "platform/ui/transform.h"

namespace app {

using Ondavi::BrushingDirection;
using platform::engine::GameObject;
using platform::ui::Quaternion;
using platform::ui::Transform;
using platform::ui::Vector3;

namespace {

// Falls back in two steps: the tagged object's position, then the world centre, then a zero vector
// when there is no level world.
Vector3 TaggedPosition(const char* tag) {
  if (GameObject* g = GameObject::FindWithTag(tag)) return Transform::Of(g)->Position();
  return LevelWorldScript::instance ? LevelWorldScript::instance->WorldCentre : Vector3();
}

}  // namespace

// ---- beam ----

void GOLaserScript::Awake() {
  NormColour = platform::ui::Color(0.4f, 0.7f, 1, 0.75f);
  // As a difference, (0.6, -0.4, -0.5, 0), it can be scaled and added. ColourValue 0 gives
  // NormColour, 0.5 gives (0.7, 0.5, 0.75, 0.75) and 1 gives (1, 0.3, 0.5, 0.75), before flicker.
  PowerColour = platform::ui::Color(1 - NormColour.r, 0.3f - NormColour.g, 0.5f - NormColour.b, 0.75f - NormColour.a);
  ColourValue = 0;
  // One past the last frame, so the first animation step wraps round to frame 0.
  SpriteIndex = static_cast<int>(ObjSprites.size());
  AnimDelay = 0.033f;
}

void GOLaserScript::SetUp(Vector3 position, Quaternion rotation) {
  SRenderer = gameObject()->GetComponent<platform::ui::SpriteRenderer>();
  if (!SRenderer) SRenderer = gameObject()->AddComponent<platform::ui::SpriteRenderer>();
  if (!ObjSprites.empty()) SRenderer->SetSprite(ObjSprites[0]);
  const platform::ui::SpritePtr& sprite = SRenderer->GetSprite();
  // A missing or zero-height sprite counts as 1 high, which avoids a division by zero. With a
  // sprite 4 high and an area 10 high, the scale is 0.75 * 10 / 4 = 1.875 and the beam is 7.5
  // high.
  const float height = sprite && sprite->WorldSize().y > 0 ? sprite->WorldSize().y : 1.0f;
  const float areaHeight = LevelWorldScript::instance ? LevelWorldScript::instance->ScreenSize.y : 0.0f;
  const float s = 0.75f * areaHeight / height;
  Transform* t = Transform::Of(this);
  t->SetLocalScale(Vector3(s, s, 1));
  t->SetPosition(position);
  t->SetRotation(rotation);
  Stop();
}

void GOLaserScript::Play(Vector3 position, bool power) {
  Transform::Of(this)->SetPosition(position);
  SetEnabled(true);
  if (SRenderer) SRenderer->SetEnabled(true);
  Power = power;
  // WeaponManager calls Play on every frame of brushing, so no time is added here; the beam's own
  // Update does that. AnimTime and SpriteIndex are not reset, so the loop carries on where it
  // stood.
  Animate(0);
}

void GOLaserScript::Stop() {
  Power = false;
  if (SRenderer) SRenderer->SetEnabled(false);
  SetEnabled(false);
}

void GOLaserScript::Update() {
  if (LevelActors().Paused()) return;
  Animate(platform::engine::Time::DeltaTime());
}

void GOLaserScript::Animate(float dt) {
  AnimTime += dt;
  if (AnimTime <= AnimDelay) return;
  if (!ObjSprites.empty()) {
    ++SpriteIndex;
    if (SpriteIndex >= static_cast<int>(ObjSprites.size())) SpriteIndex = 0;
    if (SRenderer) SRenderer->SetSprite(ObjSprites[static_cast<std::size_t>(SpriteIndex)]);
  }
  // Subtracting keeps the remainder and so the average pace: with frames of 0.016 s the total
  // reaches 0.048, one step is taken and 0.015 stays. One call takes at most one step; later calls
  // work off a longer delay.
  AnimTime -= AnimDelay;
  ColourValue = LevelActors().BonusFill();
  const float flicker = Power ? ActorRandom().Range(0.9f, 1.0f) : ActorRandom().Range(0.3f, 0.5f);
  if (SRenderer) SRenderer->color = (NormColour + PowerColour * ColourValue) * flicker;
}

// ---- manager ----

Vector3 WeaponManager::IronsightUP() { return TaggedPosition("IronsightUP"); }
Vector3 WeaponManager::IronsightDOWN() { return TaggedPosition("IronsightDOWN"); }
Vector3 WeaponManager::IronsightSIDE() { return TaggedPosition("IronsightSIDE"); }

void WeaponManager::Start() {
  SoundPlayer = gameObject()->AddComponent<platform::audio::AudioSource>();
  SoundPlayer->SetPlayOnAwake(false);
  SoundPlayer->SetClip(SoundLaser);
  // Only values strictly between 0 and 1 are used: 0.4 stays 0.4, while 0 and 1.5 both become full
  // volume.
  SoundPlayer->SetVolume(SoundVolume > 0 && SoundVolume < 1 ? SoundVolume : 1.0f);

  auto make = [this](GameObject*& beam, GOLaserScript*& script, Vector3 at, float degrees) {
    beam = platform::ui::Instantiate(LaserTemplate);
    // If the template yields no object or no script, the pointer stays null, hence the null checks
    // wherever the beams are used.
    script = beam ? beam->GetComponent<GOLaserScript>() : nullptr;
    if (script) script->SetUp(at, Quaternion::Euler(Vector3(0, 0, degrees)));
  };
  make(UpLaser, UpLaserScript, IronsightUP(), 0);
  make(DownLaser, DownLaserScript, IronsightDOWN(), 180);
  // An unrotated beam reaches up; 90 degrees turns it left and 270 right, so both sides can share
  // one muzzle point.
  make(LeftLaser, LeftLaserScript, IronsightSIDE(), 90);
  make(RightLaser, RightLaserScript, IronsightSIDE(), 270);
  StopAll();
}

void WeaponManager::StopAll() {
  for (GOLaserScript* beam : {UpLaserScript, DownLaserScript, LeftLaserScript, RightLaserScript})
    if (beam) beam->Stop();
}

void WeaponManager::Update() {
  LevelActorLink& level = LevelActors();
  if (level.Paused()) return;
  if (level.Over()) {
    StopAll();
    return;
  }
  GameInputSeam& input = GameInput();
  const BrushingDirection side = input.GetDirection(1);
  const bool power = input.GetSpeed(1) == Ondavi::BrushingSpeed::Good;
  GOLaserScript* playing = nullptr;
  Vector3 at;
  switch (side) {
    case BrushingDirection::Up:
      playing = UpLaserScript;
      at = IronsightUP();
      break;
    case BrushingDirection::Down:
      playing = DownLaserScript;
      at = IronsightDOWN();
      break;
    case BrushingDirection::Left:
      playing = LeftLaserScript;
      at = IronsightSIDE();
      break;
    case BrushingDirection::Right:
      playing = RightLaserScript;
      at = IronsightSIDE();
      break;
    default:
      StopAll();
      return;
  }
  for (GOLaserScript* beam : {UpLaserScript, DownLaserScript, LeftLaserScript, RightLaserScript})
    if (beam && beam != playing) beam->Stop();
  // Repeated each frame so the beam follows its muzzle point and picks up a change of speed.
  if (playing) playing->Play(at, power);
  // Restarted only after the clip has ended, so it repeats while brushing goes on. Stopping the
  // beams does not cut it off; the last round plays out.
  if (GamesShell().SoundOn() && SoundPlayer && !SoundPlayer->IsPlaying()) SoundPlayer->Play();
}

platform::ui::Template LaserTemplate() {
  return platform::ui::Template("Level/Laser", [](GameObject* parent) {
    GameObject* beam = GameObject::Create("Laser", parent);
    // Kept inactive until the frames are in, because Awake derives SpriteIndex from their number.
    beam->SetActive(false);
    auto* renderer = beam->AddComponent<platform::ui::SpriteRenderer>();
    renderer->sortingOrder = 150;
    auto* script = beam->AddComponent<GOLaserScript>();
    for (int i = 0; i < 4; ++i) {
      const std::string name = "LaserBeam_" + std::to_string(i);
      platform::ui::SpritePtr sprite = platform::ui::Sprites::Find(name);
      // A sprite already registered under this name wins; otherwise a plain one is registered once
      // and found again by the next beams.
      if (!sprite) {
        platform::ui::Sprite s;
        s.name = name;
        s.size = {40, 400};
        s.pivot = {0.5f, 0};
        sprite = platform::ui::Sprites::Register(s);
      }
      script->ObjSprites.push_back(sprite);
    }
    beam->SetActive(true);
    return beam;
  });
}

}  // namespace app
