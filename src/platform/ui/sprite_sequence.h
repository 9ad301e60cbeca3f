#pragma once
// Frame-by-frame sprite animation: a list of sprite names shown one after the other at a
// frame rate on a sprite target (an image or a sprite renderer). The target is reached
// through a setter callback, or through a SpriteTarget component on the same object, so
// this works with any drawing component.
//
//   auto* seq = object->AddComponent<SpriteSequence>();
//   seq->SetSetter([image](const std::string& sprite) { image->SetSprite(sprite); });
//   seq->Play({"walk_0", "walk_1", "walk_2"}, 20, /*loop=*/true);
//
// It steps in its Update by the frame's delta time (unscaled with SetUnscaledTime(true)):
// frame 0 is shown at Play, the next one each 1/fps seconds; a sequence that does not loop
// stops on its last frame, calls OnFinished and, with HideOnEnd, hides the target.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/object.h"

namespace platform::ui {

// Implemented by a drawing component that shows one sprite by name.
class SpriteTarget {
 public:
  virtual ~SpriteTarget() = default;
  virtual void SetSpriteName(const std::string& sprite) = 0;
  virtual void SetSpriteVisible(bool visible) = 0;
};

class SpriteSequence : public engine::Behaviour {
 public:
  using Setter = std::function<void(const std::string& sprite)>;

  // Where frames go; without one, the first SpriteTarget component of the object.
  void SetSetter(Setter setter) { setter_ = std::move(setter); }
  void SetVisibilitySetter(std::function<void(bool)> fn) { visibility_ = std::move(fn); }

  // Starts from frame 0 (showing it at once). fps <= 0 holds the first frame.
  void Play(std::vector<std::string> frames, float fps, bool loop = true);
  // Plays the frames already set, from the start.
  void Restart();
  // Stops where it is.
  void Stop();
  bool IsPlaying() const { return playing_; }

  const std::vector<std::string>& Frames() const { return frames_; }
  int CurrentFrame() const { return index_; }
  // "" when there are no frames.
  const std::string& CurrentSprite() const;
  float Fps() const { return fps_; }
  void SetFps(float fps) { fps_ = fps; }
  bool Loop() const { return loop_; }
  void SetLoop(bool loop) { loop_ = loop; }
  void SetUnscaledTime(bool unscaled) { unscaled_ = unscaled; }
  void SetHideOnEnd(bool hide) { hide_on_end_ = hide; }
  void OnFinished(std::function<void()> fn) { finished_ = std::move(fn); }

  // Moves the sequence by dt seconds (Update calls it with the frame time).
  void Advance(float dt);

 protected:
  void Update() override;

 private:
  void Show();
  void SetVisible(bool visible);

  Setter setter_;
  std::function<void(bool)> visibility_;
  std::function<void()> finished_;
  std::vector<std::string> frames_;
  float fps_ = 10;
  bool loop_ = true;
  bool unscaled_ = false;
  bool hide_on_end_ = false;
  bool playing_ = false;
  int index_ = 0;
  double timer_ = 0;
};

}  // namespace platform::ui
