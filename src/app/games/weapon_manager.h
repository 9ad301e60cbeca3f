#pragma once
// The player's laser beams (WeaponManager, GOLaserScript). Four beams (up, down, left,
// right) start at the muzzle points tagged "IronsightUP", "IronsightDOWN" and
// "IronsightSIDE"; each frame the beam of the side player 1 brushes plays and the others
// stop, and the laser sound plays. A beam loops its frames every 0.033 s of engine time; its
// colour goes from light blue to pink as the level's bonus timer fills and flickers, bright
// at good speed and dim otherwise. The beams are decoration: the enemy manager deals the
// damage.

#include <memory>

#include "app/games/enemy_script.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/object.h"
#include "platform/ui/math.h"
#include "platform/ui/templates.h"
#include "platform/ui/world2d.h"

namespace app {

class GOLaserScript : public platform::engine::Behaviour {
 public:
  SpriteFrames ObjSprites;  // set in the template
  platform::ui::SpriteRenderer* SRenderer = nullptr;
  float AnimTime = 0;
  float AnimDelay = 0.033f;
  int SpriteIndex = 0;
  bool Power = false;
  float ColourValue = 0;
  platform::ui::Color NormColour = platform::ui::Color(0.4f, 0.7f, 1, 0.75f);
  // Stored as the difference from NormColour.
  platform::ui::Color PowerColour = platform::ui::Color(1 - 0.4f, 0.3f - 0.7f, 0.5f - 1, 0);

  // Shows the first frame, scales the beam to 0.75 of the play area's height, places it and
  // stops it.
  void SetUp(platform::ui::Vector3 position, platform::ui::Quaternion rotation);
  void Play(platform::ui::Vector3 position, bool power);
  void Stop();

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Animate(float dt);
};

class WeaponManager : public platform::engine::Behaviour {
 public:
  std::shared_ptr<platform::audio::AudioClip> SoundLaser;  // set in the scene
  float SoundVolume = 1;
  platform::audio::AudioSource* SoundPlayer = nullptr;
  platform::ui::Template LaserTemplate;
  platform::engine::GameObject* UpLaser = nullptr;
  platform::engine::GameObject* DownLaser = nullptr;
  platform::engine::GameObject* LeftLaser = nullptr;
  platform::engine::GameObject* RightLaser = nullptr;
  GOLaserScript* UpLaserScript = nullptr;
  GOLaserScript* DownLaserScript = nullptr;
  GOLaserScript* LeftLaserScript = nullptr;
  GOLaserScript* RightLaserScript = nullptr;

  // The muzzle points' current positions (the object's, or the world centre when missing).
  static platform::ui::Vector3 IronsightUP();
  static platform::ui::Vector3 IronsightDOWN();
  static platform::ui::Vector3 IronsightSIDE();

 protected:
  void Start() override;
  void Update() override;

 private:
  void StopAll();
};

// A beam with stand-in frames ("LaserBeam_0" ... "LaserBeam_3", pivot at the bottom so the
// beam reaches out from its muzzle).
platform::ui::Template LaserTemplate();

}  // namespace app
