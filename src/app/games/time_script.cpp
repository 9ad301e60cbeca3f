/*
 * Runs the level clock: Awake claims the shared instance, Start zeroes the totals, and Update adds
 * to them only while LevelSceneScript reports play.
 */
#include "app/games/time_script.h"

#include "app/games/level_scene_script.h"
#include "platform/engine/engine.h"

namespace app {

TimeScript* TimeScript::instance = nullptr;

void TimeScript::Awake() {
  if (instance && instance != this) {
    SetEnabled(false);
    return;
  }
  instance = this;
}

void TimeScript::Start() {
  SceneTime = 0.0f;
  FrameTime = 0.0f;
  Timer = 0.0f;
  TimerOn = false;
}

void TimeScript::Update() {
  const LevelSceneScript* level = LevelSceneScript::instance;
  const bool playing = level && !level->PAUSE && level->GAMESTART;
  FrameTime = playing ? platform::engine::Time::DeltaTime() : 0.0f;
  if (TimerOn) Timer += FrameTime;
  SceneTime += FrameTime;
}

TimeScript::~TimeScript() {
  // A disabled duplicate being destroyed must not clear the live clock's pointer.
  if (instance == this) instance = nullptr;
}

}  // namespace app
