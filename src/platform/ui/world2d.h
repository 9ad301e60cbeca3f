#pragma once
// The world-space 2-D scene: the main camera, sprite renderers, particle systems and the
// sorting layers that order them.
//
// The camera looks along +z from its position, without rotation; screen (0, 0) is the
// bottom-left corner of Screen::Width x Height pixels. Orthographic: the view is
// 2 * orthographicSize world units high and aspect times that wide. Perspective: at a
// distance d in front of the camera the view is 2 * d * tan(fieldOfView / 2) high.
// Sprites draw in sorting-layer order, then sortingOrder (higher on top), then creation
// order.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/clone.h"
#include "platform/ui/math.h"
#include "platform/ui/sprite.h"
#include "platform/ui/sprite_sequence.h"

namespace platform::ui {

class Transform;

// Sorting layers by name, bottom first. "Default" always exists; the app adds its own
// (for example "BACKGROUND", "Default", "OVERGROUND"). An unknown name is logged once and
// sorts as "Default".
class SortingLayers {
 public:
  static void SetLayers(std::vector<std::string> names);  // "Default" is added when missing
  static std::vector<std::string> Layers();
  // Position in the list (the drawing rank); Default's for an unknown name.
  static int Rank(std::string_view name);
  static bool Exists(std::string_view name);
  static void ResetToDefaults();
};

class Camera : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  bool orthographic = true;
  float orthographicSize = 5;
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor = Color(0.19f, 0.30f, 0.47f, 1);

  // The first enabled, active camera tagged "MainCamera" (nullptr when none).
  static Camera* Main();
  // Width over height of the screen.
  static float Aspect();

  Vector3 Position() const;
  // Screen pixels (x, y) and a distance z in front of the camera to a world point.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  // World point to screen pixels; z is the distance in front of the camera.
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // Height of the view in world units at a distance in front of the camera.
  float ViewHeightAtDistance(float distance) const;

  // A camera brings the UI layer's per-frame step (touches) into the engine.
  Camera();
};

// A sprite in the world: its size in world units is the sprite's pixel size over its
// pixels per unit, times the object's scale; the sprite's pivot sits at the position.
// Also a SpriteTarget, so sprite sequences and animators can drive it.
class SpriteRenderer : public engine::Behaviour, public SpriteTarget, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;
  int sortingOrder = 0;

  const SpritePtr& GetSprite() const { return sprite_; }
  void SetSprite(SpritePtr s) { sprite_ = std::move(s); }
  // By name; a missing one gives a placeholder (logged once).
  void SetSprite(std::string_view name) { sprite_ = Sprites::Get(name); }
  std::string SpriteName() const { return sprite_ ? sprite_->name : std::string(); }
  void SetSpriteName(const std::string& name) override { SetSprite(std::string_view(name)); }
  void SetSpriteVisible(bool visible) override { SetEnabled(visible); }

  const std::string& SortingLayerName() const { return layer_; }
  void SetSortingLayerName(std::string_view name);

  // The world box the sprite covers (position's point for no sprite).
  Bounds GetBounds() const;

  // Enabled, active renderers in drawing order (bottom first).
  static std::vector<SpriteRenderer*> InDrawOrder();

 private:
  SpritePtr sprite_;
  std::string layer_ = "Default";
};

// A particle effect: a property model (no particles are simulated). Play starts it (a
// playing system goes on untouched), Stop ends it; a non-looping system stops by itself
// after `duration` seconds of engine time.
class ParticleSystem : public engine::Behaviour, public Cloneable {
 public:
  engine::Component* CloneInto(engine::GameObject* target) const override;
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;
  Color startColor = Color::white();
  // Its renderer's sorting.
  int sortingOrder = 0;
  const std::string& SortingLayerName() const { return layer_; }
  void SetSortingLayerName(std::string_view name);

  void Play();
  void Stop();
  void Pause();
  void Clear() { time_ = 0; }
  bool IsPlaying() const { return playing_ && !paused_; }
  bool IsPaused() const { return paused_; }
  // Seconds since the last start.
  float Time() const { return time_; }
  // How many times Play actually (re)started it.
  int StartCount() const { return starts_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  bool playing_ = false;
  bool paused_ = false;
  float time_ = 0;
  int starts_ = 0;
  std::string layer_ = "Default";
};

}  // namespace platform::ui
