#include "app/games/level_scene_script.h"

namespace app {

LevelSceneScript* LevelSceneScript::instance = nullptr;

void LevelSceneScript::Awake() {
  if (instance && instance != this) {
    SetEnabled(false);
    return;
  }
  instance = this;
}

LevelSceneScript::~LevelSceneScript() {
  if (instance == this) instance = nullptr;
}

}  // namespace app
