#pragma once
// Small self-running animations that dress the game scenes: blinking eyes, drifting lights,
// fading smoke, falling snow, wandering birds and clouds, pulsing stars. Each runs on its own,
// one step per frame on the engine's frame time (so it keeps moving while a game is paused),
// and none takes input from the rest of the app. Random draws come from the UI layer's
// seedable random source; "whole a to b" draws include both ends.
//
// The public fields are the scene's values, set when the scene is built.

#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/animator.h"
#include "platform/ui/graphic.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/transform.h"
#include "platform/ui/world2d.h"

namespace app {

// Values the scene sets after adding a component are read at Start, before the first frame.

// Keeps a shadow under a flying bird: x and z follow the bird, y stays on the ground.
class RobinShadowScript : public platform::engine::Behaviour {
 public:
  platform::ui::Transform* RobinTrans = nullptr;

 protected:
  void Update() override;
};

// A sprite that grows from a quarter to a half of its scene scale while fading in, then to its
// full scale while fading out, then rests a while before the next round.
class ScaleAndAlphaScript : public platform::engine::Behaviour {
 protected:
  void Start() override;
  void Update() override;

 private:
  void Apply(float alpha, platform::ui::Vector3 scale);
  platform::ui::SpriteRenderer* sprite_ = nullptr;
  platform::ui::Vector3 small_, middle_, large_;
  bool waiting_ = true;
  float wait_ = 0;
  float time_ = 0;
  float grow_ = 1;
};

// A star image that grows and spins, then shrinks and fades, once per enabling: at the end it
// switches its own object off. Steps by fixed amounts per frame.
class ShineAnmi : public platform::engine::Behaviour {
 public:
  bool growing = true;

 protected:
  void Update() override;
};

// A sprite that fades in slowly, fades out in half the time, and rests.
class SmokeFaderScript : public platform::engine::Behaviour {
 protected:
  void Start() override;
  void Update() override;

 private:
  platform::ui::SpriteRenderer* sprite_ = nullptr;
  bool waiting_ = true;
  float wait_ = 0;
  float time_ = 0;
  float fade_ = 7;
};

// Falling snow over the camera's view: a pool of MaxFlake flakes of which at most
// MaxActiveFlake fall at once; one flake per frame is refilled from above the screen.
class SnowAnimScript : public platform::engine::Behaviour {
 public:
  static constexpr platform::ui::Vector3 ResetVect{100, 100, 0};
  platform::ui::SpritePtr SnowFlakeSprite;
  int MaxFlake = 100;
  int MaxActiveFlake = 50;
  float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0, TopY = 0;

  int ActiveCount() const;
  const std::vector<platform::engine::GameObject*>& Flakes() const { return flakes_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  std::vector<platform::engine::GameObject*> flakes_;
};

// Turns about its own z axis by RotateSpeed degrees per second.
class StarRotateAnimator : public platform::engine::Behaviour {
 public:
  float RotateSpeed = 90;

 protected:
  void Update() override;
};

// An eye switched on and off at random: long "on" phases and short "off" phases. With
// OpenEyePriority the sprite shows during the long phases, otherwise during the short ones.
class EyeControlScript : public platform::engine::Behaviour {
 public:
  bool OpenEyePriority = true;
  bool onPhase = false;
  float phaseTime = 0;

 protected:
  void Start() override;
  void Update() override;

 private:
  void Switch();
  platform::ui::SpriteRenderer* sprite_ = nullptr;
};

// A light that drifts, resizes and changes brightness inside the rectangle of two flags.
class LittleLightScript : public platform::engine::Behaviour {
 public:
  platform::ui::Transform* BottomLeftFlag = nullptr;
  platform::ui::Transform* TopRightFlag = nullptr;

 protected:
  void Start() override;
  void Update() override;

 private:
  struct Pose {
    platform::ui::Vector3 position, scale;
    platform::ui::Color color;
  };
  Pose Draw() const;
  void Apply(const Pose& p);
  platform::ui::SpriteRenderer* sprite_ = nullptr;
  int frames_ = 0;
  platform::ui::Vector3 sceneScale_;
  platform::ui::Color sceneColor_;
  Pose from_, to_;
  float moveTime_ = 0;
  float time_ = 0;
};

// Each light of MushLights pulses on its own: fade in, hold, fade out, with phase times drawn
// anew per phase and light.
class MushroomLightAnim : public platform::engine::Behaviour {
 public:
  static constexpr platform::ui::Color kOff{1, 1, 1, 0.33f};
  static constexpr platform::ui::Color kOn{1, 1, 1, 1};
  std::vector<platform::ui::SpriteRenderer*> MushLights;

 protected:
  void Start() override;
  void Update() override;

 private:
  struct Light {
    int phase = 0;  // 0 fade in, 1 hold on, 2 fade out
    float time = 0;
    float length = 0;
  };
  std::vector<Light> lights_;
};

// A billboard colour between red (0) and green (1), set by its owner.
class ObjBillboardScript : public platform::engine::Behaviour {
 public:
  platform::ui::Graphic* ObjImage = nullptr;
  void UpdateColor(float value);

 protected:
  void Start() override;
};

// A bird whose child animator replays "BirdyAnim" after a rest, facing the other way while it
// waits.
class BirdyAnimScript : public platform::engine::Behaviour {
 public:
  float waitCounter = 0;

 protected:
  void Start() override;
  void Update() override;

 private:
  platform::ui::Animator* animator_ = nullptr;
  platform::ui::Transform* child_ = nullptr;
  platform::ui::Vector3 facing_, mirrored_;
};

// A fill bar: the bar's width at the first Setup is its full width.
class BoostBarController : public platform::engine::Behaviour {
 public:
  platform::ui::Image* innerBar = nullptr;
  void Setup();
  void SetBarValue(float value);
  void SetBarColor(platform::ui::Color colour);

 private:
  bool setUp_ = false;
  float fullWidth_ = 0;
};

// A sprite whose colour alternates between a colour of the palette and yellow.
class ChangeColourScript : public platform::engine::Behaviour {
 public:
  static constexpr platform::ui::Color kYellow = platform::ui::Color::FromBytes(255, 235, 4);
  std::vector<platform::ui::Color> Colour;
  float SpeedMin = 1;
  float SpeedMax = 2;

 protected:
  void Start() override;
  void Update() override;

 private:
  platform::ui::Color Pick() const;
  platform::ui::SpriteRenderer* sprite_ = nullptr;
  platform::ui::Color start_, target_;
  float blend_ = 1;
  float timer_ = 0;
};

// Releases clouds and balloons one pair every ReleaseDelay seconds, the first on the first
// frame, and switches itself off once every cloud is out.
class CloudManagerScript : public platform::engine::Behaviour {
 public:
  std::vector<platform::engine::GameObject*> Clouds;
  std::vector<platform::engine::GameObject*> Balloons;
  float ReleaseDelay = 1;

 protected:
  void Start() override;
  void Update() override;

 private:
  std::size_t next_ = 0;
  float timer_ = 0;
  bool first_ = true;
};

// An object that crosses a rectangle from one side to the other, rests, and crosses back.
class LeftRightMovScript : public platform::engine::Behaviour {
 public:
  enum class STAGE { Initialize = 0, Rest = 1, Switch = 2, Move = 3 };
  bool OffScreen = true;
  bool Pattern = true;
  bool StrictPattern = false;
  bool OneSided = false;
  bool FlipTurn = true;
  bool FaceIsRight = true;
  bool StrightMove = true;
  bool IsCloud = false;
  bool StartHere = false;
  platform::ui::Transform* BottomLeftBorder = nullptr;
  platform::ui::Transform* TopRightBorder = nullptr;
  float MinJourneyTime = 8;
  float MaxJourneyTime = 15;
  float MinSwitchDelay = 1;
  float MaxSwitchDelay = 4;

  STAGE Stage() const { return stage_; }
  platform::ui::Vector3 StartPoint() const { return start_; }
  platform::ui::Vector3 EndPoint() const { return end_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Go(STAGE s);
  void TakeBorders();
  platform::ui::Vector3 PointOn(bool left) const;
  bool NearerIsLeft(float x) const;
  void ShowSprites(bool visible);
  STAGE stage_ = STAGE::Initialize;
  bool firstFrame_ = true;
  float stageTime_ = 0;
  float wait_ = 0;
  float journey_ = 1;
  platform::ui::Vector3 min_, max_;
  platform::ui::Vector3 start_, end_, previousEnd_;
  platform::ui::Vector3 faceRight_, faceLeft_;
};

}  // namespace app

namespace app {

// The scenes' dressing: a few twinkling stars and a cloud drifting across behind the level's
// actors, and a star that shines once on the menu page when it opens.
void AddLevelDecoration();
void AddMenuDecoration(platform::engine::GameObject* page);

}  // namespace app
