/*
 * The first component to wake claims the static instance and fills the table; a later duplicate
 * disables itself without computing anything. The whole table derives from two unprojected screen
 * corners, so a later change of camera or screen size has no effect until Compute runs again.
 */
#include "app/games/level_world_script.h"

#include "device/core/ov_debug.h"
#include "platform/engine/application.h"
#include "platform/ui/world2d.h"

namespace app {

using platform::ui::Vector2;
using platform::ui::Vector3;

LevelWorldScript* LevelWorldScript::instance = nullptr;

void LevelWorldScript::Awake() {
  if (instance && instance != this) {
    SetEnabled(false);
    return;
  }
  instance = this;
  Compute();
}

LevelWorldScript::~LevelWorldScript() {
  // A switched-off duplicate fails this test, so destroying it leaves the live geometry reachable.
  if (instance == this) instance = nullptr;
}

void LevelWorldScript::Compute() {
  const platform::ui::Camera* camera = platform::ui::Camera::Main();
  if (!camera) {
    Ondavi::OVDebug::Log("LevelWorldScript: no main camera, the play area has no size");
    return;
  }
  // The camera looks at the z = 0 plane from negative z: that plane lies minus its z ahead.
  const float depth = -camera->Position().z;
  const auto width = static_cast<float>(platform::engine::Screen::Width());
  const auto height = static_cast<float>(platform::engine::Screen::Height());
  ScreenDownLeft = camera->ScreenToWorldPoint(Vector3(0, 0, depth));
  ScreenUpRight = camera->ScreenToWorldPoint(Vector3(width, height, depth));
  ScreenSize = Vector2(ScreenUpRight.x - ScreenDownLeft.x, ScreenUpRight.y - ScreenDownLeft.y);
  WorldCentre = Vector3(0, 0, 0);
  PlayerPosition = Vector3(0, 0, 0);
  UpPathPosition = Vector3(0, ScreenUpRight.y, 0);
  DownPathPosition = Vector3(0, ScreenDownLeft.y, 0);
  LeftPathPosition = Vector3(ScreenDownLeft.x, 0, 0);
  RightPathPosition = Vector3(ScreenUpRight.x, 0, 0);
  EnemyHealthBarSize = Vector2(ScreenSize.x / 10, ScreenSize.y / 50);
  // Both sides come from the width, which keeps the shapes square on any screen: with W = 8 the
  // player measures 2 by 2 and an enemy 1.4 by 1.4.
  PlayerSize = Vector2(ScreenSize.x * 0.25f, ScreenSize.x * 0.25f);
  EnemySize = Vector2(ScreenSize.x * 0.25f * 0.7f, ScreenSize.x * 0.25f * 0.7f);
}

}  // namespace app
