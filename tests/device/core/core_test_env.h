/*
 * Gives each core test the same starting point by resetting the log collector and the core, then
 * redirecting the clock, data folder, resources and console output. Lines written to the console
 * are collected here, and a test reads them through Console or looks at the files under the
 * temporary folder. TearDown undoes the redirections that refer to this object before it is
 * destroyed.
 */
#pragma once
// Shared set-up of the device-core tests: a temporary data folder for the store, a manual
// clock, a log recorder, and every static of the core put back afterwards.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "device/core/ov_core.h"
#include "device/core/ov_debug.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_log_collector.h"
#include "device/core/ov_settings.h"
#include "platform/engine/resources.h"
#include "platform/tasks/clock.h"
#include "support/log_recorder.h"
#include "support/test_support.h"

namespace coretest {

// Every event any logger writes, for checking log texts.
using LogRecorder = testing_support::LogRecorder;

class CoreEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock_);
    Ondavi::OVLogCollector::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVLocalStore::SetDataPath(dir_.str());
    // Reads the resources of the source tree instead of a temporary folder, so tests must not
    // write there.
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVSettings::LoggingEnabled = true;
    Ondavi::OVSettings::IsProductionBuild = false;
    // The sink keeps a pointer to this fixture, so TearDown has to remove it. The lock is there
    // because lines may arrive from other threads.
    Ondavi::EngineConsoleTarget::SetSinkForTesting([this](Ondavi::LogLevel, const std::string& line) {
      std::lock_guard g(console_m_);
      console_.push_back(line);
    });
  }
  void TearDown() override {
    Ondavi::OVLogCollector::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::EngineConsoleTarget::SetSinkForTesting({});
    Ondavi::OVSettings::IsProductionBuild = true;
    platform::Clock::SetDefault(nullptr);
    platform::engine::Resources::SetRoot({});
  }

  std::vector<std::string> Console() {
    // Returns a copy made under the lock, so the caller can read it while logging goes on.
    std::lock_guard g(console_m_);
    return console_;
  }
  std::string Path(const std::string& rel) const { return (dir_.path() / rel).string(); }
  static std::string ReadFile(const std::string& path) { return testing_support::ReadFile(path); }
  static void WriteFile(const std::string& path, const std::string& text) { testing_support::WriteFile(path, text); }
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> out;
    // A missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_.path() / folder, ec))
      out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets a test compare the whole list.
    std::sort(out.begin(), out.end());
    return out;
  }

  testing_support::TempDir dir_;
  std::shared_ptr<platform::ManualClock> clock_;
  std::mutex console_m_;
  std::vector<std::string> console_;
};

}  // namespace coretest
