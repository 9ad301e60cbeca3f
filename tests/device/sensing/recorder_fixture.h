#pragma once
// Set-up of the recorder tests: a manual clock at a fixed local time (TZ=UTC), in-memory
// preferences, a temporary data folder, the account and app ids, and a log capture.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/sensing/ov_collector.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "platform/tasks/clock.h"
#include "support/log_recorder.h"
#include "support/test_support.h"

namespace recorder_test {

// 2026-03-14T09:26:53.5 UTC.
inline platform::Clock::UtcTimePoint StartTime() {
  return platform::Clock::UtcTimePoint(std::chrono::seconds(1773480413) + std::chrono::milliseconds(500));
}

using Logs = testing_support::LogRecorder;

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    platform::Clock::SetDefault(clock);
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::engine::Application::SetPersistentDataPath(dir.str());
    Ondavi::OVLocalStore::SetDataPath(dir.str());
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVCore::SetAccountID("parent@example.org");
    Ondavi::OVCore::AppID = "app-7";
  }

  void TearDown() override {
    Ondavi::OVLocalStore::SetFaultHook(nullptr);
    Ondavi::OVSettings::EnablePressureCollecting = true;
    Ondavi::OVCore::AppID.clear();
    Ondavi::OVCore::SetAccountID("");
    Ondavi::OVBackend::ResetForTesting();
    platform::engine::Application::SetPersistentDataPath("");
    platform::Clock::SetDefault(nullptr);
  }

  // Finished files of a store folder: file name -> content.
  std::map<std::string, std::string> Files(const std::string& folder) const {
    std::map<std::string, std::string> out;
    std::filesystem::path path = dir.path() / folder;
    if (!std::filesystem::exists(path)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      out[entry.path().filename().string()] = text.str();
    }
    return out;
  }

  // Makes the `failingWrite`-th write into `folder` (1-based; the store's first write creates
  // the empty file) fail with a full disk.
  void FailWriteWithDiskFull(const std::string& folder, int failingWrite) {
    auto writes = std::make_shared<int>(0);
    Ondavi::OVLocalStore::SetFaultHook([=](Ondavi::OVLocalStore::FileOperation op, const std::string& path) {
      if (op != Ondavi::OVLocalStore::FileOperation::Write ||
          path.find("/" + folder + "/") == std::string::npos)
        return 0;
      return ++*writes == failingWrite ? ENOSPC : 0;
    });
  }

  // The text with "@VERSION@" replaced by the build version.
  static std::string WithVersion(std::string text) {
    const std::string mark = "@VERSION@";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
      text.replace(at, mark.size(), Ondavi::OVCore::Version());
    return text;
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(StartTime());
  testing_support::TempDir dir;
  Logs logs;
};

}  // namespace recorder_test
