#pragma once
// One enemy of the laser game (GOEnemyScript) with its health bar (GOHealthBarScript), and
// the two visual pieces it uses: the sprite holder on the object tagged "EnemySprites"
// (EnemySpriteScript) and the effect objects for a kill and for reaching the player
// (FXScript).
//
// An enemy lives in the enemy manager's pool. Respawn sends it from the middle of one
// screen edge straight towards the player in 20 s of game time; it loses life while the
// child brushes its side at good speed (SetDAMAGE), and dies with a point when its life is
// gone, or without one (hurting the player) when it reaches its target. Dying plays its
// death frames one per engine frame and waits for the effect before it goes back to the
// pool.
//
// The sprite holder's frames come from the "EnemySprites" template (graphic_manager_script.h):
// placeholder frames of equal length per side.

#include <memory>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/world2d.h"

namespace app {

using SpriteFrames = std::vector<platform::ui::SpritePtr>;

// The enemies' frames by side, and the second set used above level 10 (names ending in 2).
class EnemySpriteScript : public platform::engine::Behaviour {
 public:
  SpriteFrames EnemyUpSprite, EnemyUpHurtSprite, EnemyUpDieSprite;
  SpriteFrames EnemyDownSprite, EnemyDownHurtSprite, EnemyDownDieSprite;
  SpriteFrames EnemyRightSprite, EnemyRightHurtSprite, EnemyRightDieSprite;
  SpriteFrames EnemyUpSprite2, EnemyUpHurtSprite2, EnemyUpDieSprite2;
  SpriteFrames EnemyDownSprite2, EnemyDownHurtSprite2, EnemyDownDieSprite2;
  SpriteFrames EnemyRightSprite2, EnemyRightHurtSprite2, EnemyRightDieSprite2;
  // Frames played after every side's death frames, of each set.
  SpriteFrames EnemyDieEffect, EnemyDieEffect2;

  // Placeholder frames: `frames` walk and hurt frames and `dieFrames` death frames per side
  // and set, and `effectFrames` effect frames per set, registered as sprites of
  // 128 x 128 pixels at 100 pixels per unit ("EnemyUp_walk_0" ... "EnemyDieEffect2_3").
  void Generate(int frames = 4, int dieFrames = 3, int effectFrames = 4);
};

// An effect object wrapping the particle system of its object: PLAY starts it unless it
// already plays, PLAYING tells whether it plays, STOP ends it. It never plays by itself and
// draws on the "CHARACTERS" layer at order 100. The effect lasts `Duration` seconds of engine
// time (given to the particle system at each start); an object without a particle system
// gets a non-looping one.
class FXScript : public platform::engine::Behaviour {
 public:
  float Duration = 0.4f;
  int plays = 0;  // how many times PLAY started the effect

  void PLAY();
  bool PLAYING() const;
  void STOP();

 protected:
  void Awake() override;

 private:
  platform::ui::ParticleSystem* particles_ = nullptr;
};

class GOHealthBarScript : public platform::engine::Behaviour {
 public:
  platform::engine::GameObject* Background = nullptr;  // set in the template
  platform::engine::GameObject* Foreground = nullptr;
  platform::ui::SpriteRenderer* BGSRenderer = nullptr;
  platform::ui::SpriteRenderer* FGSRenderer = nullptr;
  platform::ui::Vector2 BarSize;
  platform::ui::Vector3 BarForegroundScale;

  // The foreground's width: its full width times value.
  void UpdateBar(float value);

 protected:
  void Start() override;

 private:
  // Scales both bars to BarSize once.
  void SetUp();
  bool setUp_ = false;
};

class GOEnemyScript : public platform::engine::Behaviour {
 public:
  static constexpr float kWalkSeconds = 20.0f;
  static constexpr float kDamagePerSecond = 75.0f;
  static constexpr double kPraiseUntil = 110.0;
  static constexpr float kPraiseSeconds = 2.0f;

  bool Alive = false;          // sent out (stays set while it dies)
  bool Busy = false;           // its death task runs
  bool LastInPattern = false;  // sent in the last 2.5 s of its window
  Ondavi::BrushingDirection Direction = Ondavi::BrushingDirection::None;
  float Life = 0, FullLife = 0;
  float HurtTimer = 0;
  platform::ui::Vector3 TargetPosition;
  platform::ui::Vector3 Velocity;
  float DistToTarget = 0;  // squared
  int SpriteIndex = 0;
  float SpriteTimer = 0;
  int AnimFPS = 21;
  float SpriteDuration = 1.0f / 21.0f;
  SpriteFrames ObjectSprites, ObjHurtSprites, ObjDieSprites;
  platform::ui::Vector3 NormScale, InvertScale;
  platform::ui::Color OriginalColor = platform::ui::Color::white();
  platform::ui::Color TargetColor = platform::ui::Color(1, 0.35f, 0.35f, 1);
  platform::ui::Color DeltaColor;
  bool DifferentEnemy = false;

  // Set in the template.
  std::shared_ptr<platform::audio::AudioClip> SoundDie;
  std::shared_ptr<platform::audio::AudioClip> SoundGoodBrush;
  float SoundVolume = 1;
  float SoundGoodBrushVolume = 1;
  platform::ui::SpritePtr SampleSprite;
  platform::ui::Template HealthBarTemplate;
  platform::engine::GameObject* FXDead = nullptr;
  platform::engine::GameObject* FXExpo = nullptr;

  platform::ui::SpriteRenderer* SRenderer = nullptr;
  platform::audio::AudioSource* SoundPlayer = nullptr;
  platform::engine::GameObject* HealthBar = nullptr;
  GOHealthBarScript* HealthBarScript = nullptr;
  FXScript* FXDeadScript = nullptr;
  FXScript* FXExpoScript = nullptr;

  // Back to the pool: parked at (100, 100), hidden, script off.
  void ResetObject();
  // Sends it out on `attackMode` (a BrushingDirection value) drawn at sortOrderNum.
  void Respawn(int attackMode, int sortOrderNum);
  // Good brushing on its side for frameTime seconds.
  void SetDAMAGE(float frameTime);

 protected:
  void Awake() override;
  void OnEnable() override;
  void Update() override;

 private:
  void LifeCheck();
  void Walk(float dt);
  void SpriteStep(float dt);
  void Kill(int point);
  void SetSprites(int side);
  void Show(const SpriteFrames& frames, int index);
  platform::engine::Coroutine DeathTask(bool killed);

  bool enabledOnce_ = false;
};

// The enemy template: an enemy with its renderer, health bar, both effects and the
// stand-in sprites and colours ("Enemy"; built inactive and switched on at the end so that
// the enemy is created with its fields in place).
platform::ui::Template EnemyTemplate();
platform::ui::Template HealthBarTemplate();

}  // namespace app
