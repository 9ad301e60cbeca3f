#pragma once
// What the level's actors (enemies, enemy manager, lasers) read of the running level and
// report to it: the flags PAUSE, GAMESTART and GAMEOVER, the total seconds per side, the
// bonus timer's fill, the scores, the praise message, the engine time since the level
// loaded and the levels of the profile and the menu. LevelActors() reads and writes
// LevelSceneScript::instance and GAMEDATA::instance; a test may install its own link to set
// the level's state frame by frame.
//
// The random draws of the actors (attack sides, the least-brushed side's coin, start
// offsets, walk frames, the beams' flicker) go through ActorRandom(): the UI layer's seedable
// random source unless a test installs scripted draws.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/core/ov_types.h"

namespace app {

class LevelActorLink {
 public:
  virtual ~LevelActorLink() = default;
  virtual bool Paused();
  virtual bool Started();
  virtual bool Over();
  // TimeScript's FrameTime: the game's frame time, 0 while paused or not yet started.
  virtual float FrameTime();
  // The level's total seconds on a side at any speed (0 for None).
  virtual float SideTime(Ondavi::BrushingDirection side);
  // BonusTimer / MaxBonusTime (0 without a level).
  virtual float BonusFill();
  // An enemy killed (point 1) or one that reached the player (0).
  virtual void RegisterScore(int point);
  // The level's own count of killed enemies (enemiesKilled) grows by one.
  virtual void CountEnemyKilled();
  // Shows the lines on the level's message label for `seconds`; textOverride false keeps a
  // timed message that is showing.
  virtual void DisplayRequest(bool textOverride, float seconds, const std::vector<std::string>& lines);
  // Engine seconds since the level scene was loaded.
  virtual double LevelTime();
  // The active profile's level (1 without one).
  virtual int ProfileLevel();
  // The level chosen in the menu (0-based carousel page).
  virtual int ChosenLevel();
};

LevelActorLink& LevelActors();
// nullptr goes back to the level's own link.
void SetLevelActors(std::shared_ptr<LevelActorLink> link);

class ActorRandomSource {
 public:
  virtual ~ActorRandomSource() = default;
  // min up to but not including max; min when max <= min.
  virtual int Range(int min, int max);
  // min to max inclusive.
  virtual float Range(float min, float max);
  // 0 to 1 inclusive.
  virtual float Value();
};

ActorRandomSource& ActorRandom();
// nullptr goes back to the UI layer's random source.
void SetActorRandom(std::shared_ptr<ActorRandomSource> source);

// Draws given by a test, each taken from the front of its list; when a list is empty the UI
// layer's source answers.
class ScriptedActorRandom : public ActorRandomSource {
 public:
  std::vector<int> ints;
  std::vector<float> floats;  // for Range(float, float)
  std::vector<float> values;  // for Value()
  int Range(int min, int max) override;
  float Range(float min, float max) override;
  float Value() override;
};

}  // namespace app
