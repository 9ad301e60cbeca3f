#pragma once
// A fresh engine on a manual clock per test, for the animation, tween, culture and
// notification tests.

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"

namespace ui_anim_test {

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock);
    engine = std::make_unique<platform::engine::Engine>();
  }
  void TearDown() override {
    engine.reset();
    platform::Clock::SetDefault(nullptr);
  }
  // One frame of `dt` seconds, the manual clock moved along with it.
  void Frame(double dt) {
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::unique_ptr<platform::engine::Engine> engine;
};

}  // namespace ui_anim_test
