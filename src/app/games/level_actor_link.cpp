/*
 * Answers the actors' questions from the level, time and game data singletons, and passes their
 * scores, kills and messages back to the level. Without a level the flags read false, side times
 * and bonus fill read 0, and reports are dropped. LevelActors and ActorRandom each return the
 * installed replacement if there is one, else a built-in default object. ScriptedActorRandom falls
 * back to its base class once the matching list is empty.
 */
#include "app/games/level_actor_link.h"

#include "app/games/game_data.h"
#include "app/games/level_scene_script.h"
#include "app/games/time_script.h"
#include "platform/ui/device_facts.h"

namespace app {

namespace {

// Returns the slot by reference, so that SetLevelActors can replace the pointer LevelActors reads.
// The static is created on first use, whichever of the two comes first.
std::shared_ptr<LevelActorLink>& InstalledLink() {
  static std::shared_ptr<LevelActorLink> link;
  return link;
}

std::shared_ptr<ActorRandomSource>& InstalledRandom() {
  static std::shared_ptr<ActorRandomSource> source;
  return source;
}

}  // namespace

bool LevelActorLink::Paused() { return LevelSceneScript::instance && LevelSceneScript::instance->PAUSE; }
bool LevelActorLink::Started() { return LevelSceneScript::instance && LevelSceneScript::instance->GAMESTART; }
bool LevelActorLink::Over() { return LevelSceneScript::instance && LevelSceneScript::instance->GAMEOVER; }

float LevelActorLink::FrameTime() { return TimeScript::instance ? TimeScript::instance->FrameTime : 0.0f; }

float LevelActorLink::SideTime(Ondavi::BrushingDirection side) {
  const LevelSceneScript* level = LevelSceneScript::instance;
  if (!level) return 0.0f;
  switch (side) {
    case Ondavi::BrushingDirection::Up:
      return level->DataUpFTime;
    case Ondavi::BrushingDirection::Down:
      return level->DataDownFTime;
    case Ondavi::BrushingDirection::Left:
      return level->DataLeftFTime;
    case Ondavi::BrushingDirection::Right:
      return level->DataRightFTime;
    default:
      return 0.0f;
  }
}

float LevelActorLink::BonusFill() {
  const LevelSceneScript* level = LevelSceneScript::instance;
  // The zero test guards the division. The result is not clamped: 3 of 12 gives 0.25, and a timer
  // past its maximum gives more than 1.
  return level && level->MaxBonusTime != 0 ? level->BonusTimer / level->MaxBonusTime : 0.0f;
}

void LevelActorLink::RegisterScore(int point) {
  if (LevelSceneScript::instance) LevelSceneScript::instance->RegisterScore(point);
}

void LevelActorLink::CountEnemyKilled() {
  if (LevelSceneScript::instance) ++LevelSceneScript::instance->enemiesKilled;
}

void LevelActorLink::DisplayRequest(bool textOverride, float seconds, const std::vector<std::string>& lines) {
  if (LevelSceneScript::instance) LevelSceneScript::instance->DisplayRequest(textOverride, seconds, lines);
}

double LevelActorLink::LevelTime() { return LevelSceneScript::LevelTime(); }

int LevelActorLink::ProfileLevel() {
  if (!GAMEDATA::instance) return 1;
  const BrusherProfile* profile = GAMEDATA::instance->GetActiveProfile();
  return profile ? profile->level : 1;
}

int LevelActorLink::ChosenLevel() { return GAMEDATA::instance ? GAMEDATA::instance->CurrentSelectedLevel() : 0; }

LevelActorLink& LevelActors() {
  static LevelActorLink own;
  // The installed link is owned by the slot, so a reference taken here must not be kept across a
  // later SetLevelActors.
  return InstalledLink() ? *InstalledLink() : own;
}

void SetLevelActors(std::shared_ptr<LevelActorLink> link) { InstalledLink() = std::move(link); }

int ActorRandomSource::Range(int min, int max) { return platform::ui::Random::Range(min, max); }
float ActorRandomSource::Range(float min, float max) { return platform::ui::Random::Range(min, max); }
float ActorRandomSource::Value() { return platform::ui::Random::value(); }

ActorRandomSource& ActorRandom() {
  static ActorRandomSource own;
  return InstalledRandom() ? *InstalledRandom() : own;
}

void SetActorRandom(std::shared_ptr<ActorRandomSource> source) { InstalledRandom() = std::move(source); }

namespace {

template <class T>
bool TakeFront(std::vector<T>& list, T& out) {
  // An empty list leaves out untouched; the false result tells the caller to draw elsewhere.
  if (list.empty()) return false;
  out = list.front();
  list.erase(list.begin());
  return true;
}

}  // namespace

// A scripted draw is returned as it stands, without a check against min and max: with ints {7},
// Range(0, 4) gives 7 and the next call draws from the base class.
int ScriptedActorRandom::Range(int min, int max) {
  int v = 0;
  return TakeFront(ints, v) ? v : ActorRandomSource::Range(min, max);
}

float ScriptedActorRandom::Range(float min, float max) {
  float v = 0;
  return TakeFront(floats, v) ? v : ActorRandomSource::Range(min, max);
}

float ScriptedActorRandom::Value() {
  float v = 0;
  return TakeFront(values, v) ? v : ActorRandomSource::Value();
}

}  // namespace app
