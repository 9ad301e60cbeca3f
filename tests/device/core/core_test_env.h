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
#include "support/test_support.h"

namespace coretest {

// Every event any logger writes, for checking log texts.
class LogRecorder {
 public:
  LogRecorder() {
    id_ = Ondavi::AddLogObserver([this](const Ondavi::LogEvent& e) {
      std::lock_guard g(m_);
      events_.push_back(e);
    });
  }
  ~LogRecorder() { Ondavi::RemoveLogObserver(id_); }
  std::vector<Ondavi::LogEvent> Events() const {
    std::lock_guard g(m_);
    return events_;
  }
  int Count(const std::string& message) const {
    std::lock_guard g(m_);
    int n = 0;
    for (auto& e : events_) n += e.message == message;
    return n;
  }
  bool AnyContains(const std::string& text) const {
    std::lock_guard g(m_);
    for (auto& e : events_)
      if (e.message.find(text) != std::string::npos || e.context.find(text) != std::string::npos ||
          e.exception.find(text) != std::string::npos)
        return true;
    return false;
  }

 private:
  mutable std::mutex m_;
  std::vector<Ondavi::LogEvent> events_;
  int id_;
};

class CoreEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock_);
    Ondavi::OVLogCollector::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVLocalStore::SetDataPath(dir_.str());
    platform::engine::Resources::SetRoot(std::filesystem::path(ONDAVI_SOURCE_DIR) / "resources");
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVSettings::LoggingEnabled = true;
    Ondavi::OVSettings::IsProductionBuild = false;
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
    std::lock_guard g(console_m_);
    return console_;
  }
  std::string Path(const std::string& rel) const { return (dir_.path() / rel).string(); }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir_.path() / folder, ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  testing_support::TempDir dir_;
  std::shared_ptr<platform::ManualClock> clock_;
  std::mutex console_m_;
  std::vector<std::string> console_;
};

}  // namespace coretest
