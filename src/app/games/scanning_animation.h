#pragma once
// A row of three dots in which one lit dot runs back and forth while the app searches for a
// brush. The screens place it on a child named "ScanningAnimation" under a connect button and
// switch that object on while scanning and off otherwise.
//
// Every frame the timer counts the engine's frame time (also while inactive); while active, at
// the first frame after 1/3 s the lit dot moves one place and the timer starts again from 0.
// The dot turns at the fixed indices 0 and 2, so from the start it runs 1, 2, 1, 0, 1, 2, ...
// The lit dot and the direction stay as they were between activations, and the time spent
// switched off counts too, so after a long pause the first step comes on the first frame.

#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/graphic.h"

namespace app {

class ScanningAnimation : public platform::engine::Behaviour {
 public:
  static constexpr float kSequenceInterval = 1.0f / 3.0f;
  // Anchored height of the dots' parents in the family and grown-up apps.
  static constexpr float kRaisedY = -55.0f;

  std::vector<platform::ui::Image*> scanningDot;  // left to right (set in the scene)
  platform::ui::Color inactiveColor;
  platform::ui::Color activeColor;
  float scanTimer = 0;
  float sequenceInterval = kSequenceInterval;
  int currentIndex = 0;
  bool moveRight = true;
  bool scanActive = false;

  void PlayScan() { scanActive = true; }
  // Stops stepping and switches its own object off.
  void StopScan();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // Colours by edition and theme, the dots' parents' colour and height.
  void Start() override;
  void Update() override;

 private:
  void Step();
  double disabledAt_ = -1;  // game time when switched off; -1 while on
};

}  // namespace app
