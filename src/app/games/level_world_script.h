#pragma once
// The geometry of the laser game's play area, computed once when the level's world manager
// is created: the world points under the screen's corners (seen through the main camera on
// the z = 0 plane), the play area's size W x H, the centre where the player stands, the four
// points at the middle of the screen's edges where enemies start, and the sizes of the
// player, the enemies and their health bars. The enemies, the lasers and the player read it
// through LevelWorldScript::instance.

#include "platform/engine/object.h"
#include "platform/ui/math.h"

namespace app {

class LevelWorldScript : public platform::engine::Behaviour {
 public:
  ~LevelWorldScript() override;

  // The live geometry; nullptr when none exists or its object has been destroyed.
  static LevelWorldScript* instance;

  platform::ui::Vector3 ScreenDownLeft;
  platform::ui::Vector3 ScreenUpRight;
  platform::ui::Vector2 ScreenSize;  // W wide, H high
  platform::ui::Vector3 WorldCentre;
  platform::ui::Vector3 PlayerPosition;
  platform::ui::Vector3 UpPathPosition;
  platform::ui::Vector3 DownPathPosition;
  platform::ui::Vector3 LeftPathPosition;
  platform::ui::Vector3 RightPathPosition;
  platform::ui::Vector2 EnemyHealthBarSize;  // W / 10 by H / 50
  platform::ui::Vector2 PlayerSize;          // W / 4 square
  platform::ui::Vector2 EnemySize;           // 0.7 of the player's

  // Computes the table from the main camera and the screen's pixel size (all zero without a
  // main camera, logged).
  void Compute();

 protected:
  // Takes the instance when no live one exists (and computes the table); otherwise switches
  // itself off.
  void Awake() override;
};

}  // namespace app
