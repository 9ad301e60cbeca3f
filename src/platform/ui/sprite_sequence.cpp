/*
 * Adds up elapsed time in timer_ and turns it into a frame index, whose sprite name goes to a
 * callback or, without one, to a SpriteTarget. Restart rewinds and shows frame 0; Update feeds
 * Advance, which shows a frame when the index has changed. Set the callbacks before Play, or they
 * miss that first frame.
 */
#include "platform/ui/sprite_sequence.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace platform::ui {

namespace {
// CurrentSprite returns a reference, so its empty result needs storage that outlives the call.
const std::string kNone;
}

void SpriteSequence::Play(std::vector<std::string> frames, float fps, bool loop) {
  frames_ = std::move(frames);
  fps_ = fps;
  loop_ = loop;
  Restart();
}

void SpriteSequence::Restart() {
  index_ = 0;
  timer_ = 0;
  playing_ = !frames_.empty();
  if (playing_) {
    SetVisible(true);
    Show();
  }
}

void SpriteSequence::Stop() { playing_ = false; }

const std::string& SpriteSequence::CurrentSprite() const {
  return index_ >= 0 && index_ < static_cast<int>(frames_.size()) ? frames_[static_cast<size_t>(index_)]
                                                                  : kNone;
}

void SpriteSequence::Show() {
  const std::string& sprite = CurrentSprite();
  if (setter_) {
    setter_(sprite);
  } else if (auto* target = GetComponent<SpriteTarget>()) {
    target->SetSpriteName(sprite);
  }
}

void SpriteSequence::SetVisible(bool visible) {
  if (visibility_) {
    visibility_(visible);
  } else if (auto* target = GetComponent<SpriteTarget>()) {
    target->SetSpriteVisible(visible);
  }
}

void SpriteSequence::Update() {
  Advance(unscaled_ ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime());
}

void SpriteSequence::Advance(float dt) {
  if (!playing_ || frames_.empty() || !(fps_ > 0) || !(dt > 0)) return;
  double frame = 1.0 / fps_;
  timer_ += dt;
  const int count = static_cast<int>(frames_.size());
  int next = index_;
  bool ended = false;
  // A slow frame can cover several steps, yet just the last is shown: at 20 fps, dt 0.12 steps
  // twice and leaves 0.02 in timer_.
  while (timer_ >= frame) {
    timer_ -= frame;
    if (next + 1 < count) {
      ++next;
    } else if (loop_) {
      next = 0;
    } else {
      ended = true;
      timer_ = 0;
      break;
    }
  }
  if (next != index_) {
    index_ = next;
    Show();
  }
  if (ended) {
    // Cleared before the callback, so a finished_ that calls Play leaves the new sequence running.
    playing_ = false;
    if (hide_on_end_) SetVisible(false);
    if (finished_) finished_();
  }
}

}  // namespace platform::ui
