/*
 * Sends pooled enemies against the player and passes good brushing on to them as damage.
 * Initialize has to run first: it fills the pool, draws the pattern of sides and sets the clocks.
 * Update then steps the window clock, the spawn clock and the damage in that order, so a spawn
 * that falls on a window change already uses the new head. The head of NS_AttackPattern links the
 * parts: window changes edit it and spawning reads it.
 */
#include "app/games/enemy_manager_script.h"

#include <cmath>

#include "app/games/chronos.h"
#include "app/games/game_input.h"
#include "app/games/level_actor_link.h"
#include "device/core/ov_debug.h"

namespace app {

using Ondavi::BrushingDirection;

namespace {

constexpr BrushingDirection kSides[] = {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left,
                                        BrushingDirection::Right};

}  // namespace

// The match is exact and case-sensitive. Other text, "NONE" included, gives None, so SideOf undoes
// NameOf for None as well as for the four sides.
BrushingDirection EnemyManagerScript::SideOf(const std::string& name) {
  if (name == "UP") return BrushingDirection::Up;
  if (name == "DOWN") return BrushingDirection::Down;
  if (name == "LEFT") return BrushingDirection::Left;
  if (name == "RIGHT") return BrushingDirection::Right;
  return BrushingDirection::None;
}

std::string EnemyManagerScript::NameOf(BrushingDirection side) {
  switch (side) {
    case BrushingDirection::Up:
      return "UP";
    case BrushingDirection::Down:
      return "DOWN";
    case BrushingDirection::Left:
      return "LEFT";
    case BrushingDirection::Right:
      return "RIGHT";
    default:
      return "NONE";
  }
}

float EnemyManagerScript::SideTime(BrushingDirection side) const { return LevelActors().SideTime(side); }

void EnemyManagerScript::Initialize() {
  Enemies.clear();
  EnemiesScript.clear();
  // A failed instance is dropped rather than stored as null, so the pool can end up smaller than
  // MaxEnemies, while Enemies and EnemiesScript keep matching indices.
  for (int i = 0; i < MaxEnemies; ++i) {
    platform::engine::GameObject* enemy = platform::ui::Instantiate(EnemyTemplate);
    GOEnemyScript* script = enemy ? enemy->GetComponent<GOEnemyScript>() : nullptr;
    if (!script) {
      Ondavi::OVDebug::LogError("EnemyManagerScript: the enemy template has no enemy");
      if (enemy) platform::engine::Destroy(enemy);
      continue;
    }
    script->ResetObject();
    Enemies.push_back(enemy);
    EnemiesScript.push_back(script);
  }
  BuildAttackPattern();
  AttackTimer = kAttackReqDelay;  // the first enemy comes on the first frame of play
  AttackReqDelay = kAttackReqDelay;
  EnemySortOrder = kFirstSortOrder;
}

void EnemyManagerScript::BuildAttackPattern() {
  // A multiplier of 1 gives 3 rounds of 4 sides, which is 12 windows or 120 s; 1.1 gives ceil(3.3)
  // = 4 rounds and 16 windows.
  NS_NumOfAtt4EachPos = static_cast<int>(std::ceil(3.0f * Chronos::relativityMultiplier()));
  NS_AttackTime = 0;
  NS_PatternDuration = kPatternDuration;
  NS_AttackPattern.clear();
  // Drawn once for all rounds. The upper bound of Range has to be exclusive, since index 4 would
  // lie past the end of kSides.
  const BrushingDirection closing = kSides[ActorRandom().Range(0, 4)];
  std::vector<BrushingDirection> others;
  for (BrushingDirection side : kSides)
    if (side != closing) others.push_back(side);
  for (int round = 0; round < NS_NumOfAtt4EachPos; ++round) {
    std::vector<BrushingDirection> left = others;
    while (!left.empty()) {
      const int pick = ActorRandom().Range(0, static_cast<int>(left.size()));
      NS_AttackPattern.push_back(NameOf(left[static_cast<std::size_t>(pick)]));
      left.erase(left.begin() + pick);
    }
    NS_AttackPattern.push_back(NameOf(closing));
  }
}

// With all four times equal and an even coin, Right wins half the time, Left a quarter, and Down
// and Up an eighth each.
BrushingDirection EnemyManagerScript::LeastBrushedSide() {
  BrushingDirection choice = BrushingDirection::Up;
  for (BrushingDirection side : {BrushingDirection::Down, BrushingDirection::Left, BrushingDirection::Right}) {
    const float time = SideTime(side);
    const float best = SideTime(choice);
    if (time < best)
      choice = side;
    else if (time == best && ActorRandom().Value() > 0.5f)
      choice = side;
  }
  return choice;
}

void EnemyManagerScript::Update() {
  LevelActorLink& level = LevelActors();
  if (level.Paused() || !level.Started() || level.Over()) return;
  const float dt = level.FrameTime();
  WindowStep(dt);
  SpawnStep(dt);
  DamageStep(dt);
}

void EnemyManagerScript::WindowStep(float dt) {
  NS_AttackTime += dt;
  if (NS_AttackTime >= NS_PatternDuration) ChangeWindow();
}

void EnemyManagerScript::ChangeWindow() {
  // Subtracting keeps the overshoot: a change at 10.02 s starts the next window at 0.02 s, so the
  // windows do not drift.
  NS_AttackTime -= kPatternDuration;
  AdvancePattern();
  PatternLogic();
  EnemySortOrder = kFirstSortOrder;
}

void EnemyManagerScript::SpawnStep(float dt) {
  AttackTimer += dt;
  // At most one request is made per frame; time left over stays in the timer and counts towards
  // the next one.
  if (AttackTimer >= AttackReqDelay) {
    AttackTimer -= kAttackReqDelay;
    AttackRequest();
  }
}

void EnemyManagerScript::AdvancePattern() {
  // Leaves at least one entry, so PatternLogic and AttackRequest have a head to read after a
  // window change.
  if (!NS_AttackPattern.empty()) NS_AttackPattern.erase(NS_AttackPattern.begin());
  if (NS_AttackPattern.empty()) NS_AttackPattern.push_back(NameOf(LeastBrushedSide()));
}

void EnemyManagerScript::PatternLogic() {
  const float sidesTime = Chronos::sidesTime();
  // The head is read anew for each side, so a head brought up by one step is tested too if its
  // side comes later in kSides. With a side time of 30 s, a head side at 31 s is dropped, one at
  // 25 s moves to the end and one at 20 s stays. The substitute for a dropped head joins at the
  // end, so the entry behind the old head comes next.
  for (BrushingDirection side : kSides) {
    if (NS_AttackPattern.empty() || SideOf(NS_AttackPattern.front()) != side) continue;
    const float time = SideTime(side);
    if (time > sidesTime) {
      NS_AttackPattern.erase(NS_AttackPattern.begin());
      NS_AttackPattern.push_back(NameOf(LeastBrushedSide()));
    } else if (time > sidesTime - kPatternDuration) {
      std::string head = NS_AttackPattern.front();
      NS_AttackPattern.erase(NS_AttackPattern.begin());
      NS_AttackPattern.push_back(std::move(head));
    }
  }
}

void EnemyManagerScript::AttackRequest() {
  GOEnemyScript* enemy = nullptr;
  // Alive stays true until the death sequence is over, so an enemy that is still dying is not
  // taken.
  for (GOEnemyScript* candidate : EnemiesScript)
    if (candidate && !candidate->Alive) {
      enemy = candidate;
      break;
    }
  if (!enemy) return;  // every enemy is out: this spawn is skipped

  const float sidesTime = Chronos::sidesTime();
  for (BrushingDirection side : kSides)
    if (!NS_AttackPattern.empty() && SideOf(NS_AttackPattern.front()) == side && SideTime(side) > sidesTime)
      ChangeWindow();
  const BrushingDirection attackSide =
      NS_AttackPattern.empty() ? BrushingDirection::None : SideOf(NS_AttackPattern.front());

  enemy->Respawn(static_cast<int>(attackSide), EnemySortOrder);
  // Counts the spawn intervals gone by in this window: 7.51 / 2.5 = 3.004 marks the fourth spawn,
  // while 5.01 / 2.5 = 2.004 does not.
  enemy->LastInPattern = NS_AttackTime / kAttackReqDelay > 3.0f;
  // Starting from 100, successive Down enemies get 100, 101, 102 and those of other sides 100, 99,
  // 98.
  if (!NS_AttackPattern.empty() && NS_AttackPattern.front() == "DOWN")
    ++EnemySortOrder;
  else
    --EnemySortOrder;
  if (EnemySortOrder < 10) EnemySortOrder = kFirstSortOrder;
}

void EnemyManagerScript::DamageStep(float dt) {
  GameInputSeam& input = GameInput();
  if (input.GetSpeed(1) != Ondavi::BrushingSpeed::Good) return;
  const BrushingDirection side = input.GetDirection(1);
  if (side == BrushingDirection::None) return;
  GOEnemyScript* nearest = nullptr;
  for (GOEnemyScript* enemy : EnemiesScript) {
    // Busy enemies are passed over, so while one is dying the damage goes to the next on that
    // side.
    if (!enemy || !enemy->Alive || enemy->Busy || enemy->Direction != side) continue;
    if (!nearest || enemy->DistToTarget < nearest->DistToTarget) nearest = enemy;
  }
  if (nearest) nearest->SetDAMAGE(dt);
}

}  // namespace app
