#pragma once
// The running level of the level scene. This is its shell: the scene singleton and the three
// flags that gate every actor of the level; the game session adds its play on top.

#include "platform/engine/object.h"

namespace app {

class LevelSceneScript : public platform::engine::Behaviour {
 public:
  ~LevelSceneScript() override;

  // The live level; nullptr when none exists or its object has been destroyed.
  static LevelSceneScript* instance;

  bool PAUSE = false;      // frozen after the end of the game
  bool GAMESTART = false;  // play has begun
  bool GAMEOVER = false;   // the game has ended

 protected:
  // Takes the instance when no live one exists; otherwise switches itself off.
  void Awake() override;
};

}  // namespace app
