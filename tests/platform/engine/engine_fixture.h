#pragma once
// A fresh engine on a manual clock per test, and a component that writes down its hooks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/tasks/clock.h"

namespace engine_test {

using namespace platform::engine;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock);
    engine = std::make_unique<Engine>();
  }
  void TearDown() override {
    engine.reset();
    platform::Clock::SetDefault(nullptr);
  }
  // One frame of `dt` seconds, the manual clock moved along with it.
  void Frame(double dt = 0.1) {
    clock->AdvanceSeconds(dt);
    engine->Tick(dt);
  }

  std::vector<std::string> j;  // journal of Recorder hooks; outlives the engine
  std::shared_ptr<platform::ManualClock> clock;
  std::unique_ptr<Engine> engine;
};

// Writes "<tag>.<hook>" for each hook into a shared journal.
class Recorder : public Behaviour {
 public:
  Recorder(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  void Note(const std::string& what) { journal_->push_back(tag_ + "." + what); }

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationFocus(bool f) override { Note(f ? "Focus" : "Blur"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause" : "Resume"); }
  void OnApplicationQuit() override { Note("Quit"); }

 private:
  std::vector<std::string>* journal_;
  std::string tag_;
};

}  // namespace engine_test
