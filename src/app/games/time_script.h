#pragma once
// The clock of the level scene: the engine's frame time while the level plays, 0 while it
// is paused or has not started, added up into the scene time and the game timer. The
// enemies, the enemy manager and the on-screen messages step with FrameTime.

#include "platform/engine/object.h"

namespace app {

class TimeScript : public platform::engine::Behaviour {
 public:
  ~TimeScript() override;

  // The live clock; nullptr when none exists or its object has been destroyed.
  static TimeScript* instance;

  float SceneTime = 0.0f;  // game time since the clock started, paused time excluded
  float FrameTime = 0.0f;  // the game's frame time of the current frame
  float Timer = 0.0f;      // game time while TimerOn
  bool TimerOn = false;    // false until the game starts

  void SetTimer(bool active) { TimerOn = active; }

 protected:
  // Takes the instance when no live one exists; otherwise switches itself off.
  void Awake() override;
  void Start() override;
  void Update() override;
};

}  // namespace app
