#pragma once
// Where the enemies of the laser game come from (EnemyManagerScript).
//
// The game is cut into windows of 10 s of game time; each window belongs to one side of the
// mouth, taken from the head of an attack pattern drawn when the level starts: a closing
// side, then ceil(3 x the target time's factor) rounds of the other three sides in a fresh
// random order, each followed by the closing side. Window by window the pattern is bent
// towards the sides the child has brushed least: a head whose side is already over the side
// time is replaced by the least-brushed side, one within 10 s of it is moved to the end.
// Every 2.5 s the next free enemy of a fixed pool is sent onto the head's side, and every
// frame in which the child brushes a side at good speed the enemy of that side closest to
// the player is damaged.

#include <string>
#include <vector>

#include "app/games/enemy_script.h"
#include "app/games/level_collaborators.h"
#include "device/core/ov_types.h"
#include "platform/ui/templates.h"

namespace app {

class EnemyManagerScript : public EnemyManagerSeam {
 public:
  static constexpr float kAttackReqDelay = 2.5f;
  static constexpr float kPatternDuration = 10.0f;
  static constexpr int kFirstSortOrder = 100;

  platform::ui::Template EnemyTemplate;  // set in the scene
  std::vector<platform::engine::GameObject*> Enemies;
  std::vector<GOEnemyScript*> EnemiesScript;
  float AttackTimer = 0;
  float AttackReqDelay = kAttackReqDelay;
  int EnemySortOrder = kFirstSortOrder;
  int NS_NumOfAtt4EachPos = 0;
  float NS_AttackTime = 0;
  float NS_PatternDuration = kPatternDuration;
  std::vector<std::string> NS_AttackPattern;  // "UP", "DOWN", "LEFT", "RIGHT"; the head first

  // The pool of MaxEnemies from EnemyTemplate, the attack pattern and the clocks.
  void Initialize() override;
  void BuildAttackPattern();
  // The side with the least total time, Up first; a tie goes to the later side when a
  // coin drawn in 0 to 1 is above 0.5.
  Ondavi::BrushingDirection LeastBrushedSide();

  static Ondavi::BrushingDirection SideOf(const std::string& name);
  static std::string NameOf(Ondavi::BrushingDirection side);

 protected:
  void Update() override;

 private:
  void WindowStep(float dt);
  void SpawnStep(float dt);
  void DamageStep(float dt);
  void ChangeWindow();
  void AdvancePattern();
  void PatternLogic();
  void AttackRequest();
  float SideTime(Ondavi::BrushingDirection side) const;
};

}  // namespace app
