#pragma once
// A fresh engine on a manual clock per test, a phone-sized screen, and helpers that touch
// UI objects where they are on the screen.

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/input.h"
#include "platform/ui/sprite.h"
#include "platform/ui/templates.h"
#include "platform/ui/text.h"
#include "platform/ui/transform.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_internal.h"

namespace ui_test {

using namespace platform::ui;
using platform::engine::Engine;
using platform::engine::GameObject;
using platform::engine::Screen;

class UITest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock);
    Screen::SetSize(1080, 1920);
    engine = std::make_unique<Engine>();
  }
  void TearDown() override {
    engine.reset();
    InputInjector::Clear();
    Sprites::Clear();
    Templates::Clear();
    Fonts::Clear();
    detail::ResetMissingLog();
    Screen::ResetToDefaults();
    platform::Clock::SetDefault(nullptr);
  }
  void Frame(double dt = 1.0 / 30) {
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }
  void Frames(int n, double dt = 1.0 / 30) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  // Runs frames until every injected touch has been taken (at most 200).
  void Settle() {
    for (int i = 0; i < 200 && !InputInjector::Idle(); ++i) Frame();
  }
  static Vector2 CenterOf(const GameObject* g) {
    return RectTransform::Of(const_cast<GameObject*>(g))->WorldRect().center();
  }
  static Vector2 CenterOf(const platform::engine::Component* c) { return CenterOf(c->gameObject()); }
  // A tap in the middle of the object, then frames until it is over.
  template <class T>
  void TapOn(const T* target) {
    InputInjector::Tap(CenterOf(target));
    Settle();
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::unique_ptr<Engine> engine;
};

}  // namespace ui_test
