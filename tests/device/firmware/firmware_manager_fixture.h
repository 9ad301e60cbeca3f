#pragma once
// A firmware store on a temporary data folder and resource folder, with a manual clock, the
// test thread as main thread, and list and image files written and read as plain files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager.h"
#include "platform/engine/resources.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "support/log_recorder.h"
#include "support/test_support.h"

namespace Ondavi::fwtest {

using Bytes = std::vector<std::uint8_t>;

// Events of the firmware store's logger, from any thread.
class StoreLog : public testing_support::LogRecorder {
 public:
  StoreLog() : testing_support::LogRecorder("Ondavi.OVFirmwareManager") {}
  int Count(const std::string& message, std::optional<LogLevel> level = std::nullopt) const {
    using Base = testing_support::LogRecorder;
    return level ? Base::Count(*level, message) : Base::Count(message);
  }
};

// A valid image for the model number and software revision (a payload of one 4112-byte
// block for platform-3 revisions, a few bytes otherwise).
inline Bytes ValidImage(const std::string& hw, const std::string& sw, Version version,
                        std::uint8_t fill = 7) {
  const bool platform3 = ChooseFirmwareLayout(sw).layout == FirmwareLayout::Platform3;
  const Bytes payload(platform3 ? 4112 : 262, fill);
  return FirmwareImageWriter::WriteFor(sw, hw, version, payload);
}

class FirmwareStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock_);
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
    OVLocalStore::SetDataPath(data_.str());
    platform::engine::Resources::SetRoot(res_.path());
    OVSettings::UseTestFirmware = false;
  }
  void TearDown() override {
    if (store_) store_->Deinitialise();
    testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; });
    platform::MainThreadDispatcher::Drain();
    store_.reset();
    OVSettings::UseTestFirmware = false;
    platform::engine::Resources::SetRoot({});
    platform::Clock::SetDefault(nullptr);
  }

  OVFirmwareManager& MakeStore(OVFirmwareManager::Options options = {}) {
    if (!options.clock) options.clock = clock_;
    store_ = std::make_unique<OVFirmwareManager>(std::move(options));
    return *store_;
  }

  std::filesystem::path FirmwareDir() const { return data_.path() / "Firmware"; }
  std::filesystem::path ImagePath(const std::string& name) const { return FirmwareDir() / (name + ".bin"); }
  void WriteFile(const std::filesystem::path& path, const std::string& text) const {
    testing_support::WriteFile(path, text);
  }
  void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadFile(const std::filesystem::path& path) { return testing_support::ReadFile(path); }
  static Bytes ReadBytes(const std::filesystem::path& path) {
    const std::string text = ReadFile(path);
    return Bytes(text.begin(), text.end());
  }
  void WriteSeen(const std::string& text) const { WriteFile(FirmwareDir() / "SeenDevices.dat", text); }
  void WriteList(const std::string& text) const { WriteFile(FirmwareDir() / "AvailableFirmware.dat", text); }
  std::string SeenText() const { return ReadFile(FirmwareDir() / "SeenDevices.dat"); }
  std::string ListText() const { return ReadFile(FirmwareDir() / "AvailableFirmware.dat"); }
  // Lists and stores a valid image as a plain file, as an earlier run would have left it.
  void Preload(const std::string& hw, const std::string& sw, const std::string& fw) const {
    WriteBytes(ImagePath(hw + "~" + sw + "~" + fw), ValidImage(hw, sw, *Version::Parse(fw)));
  }

  testing_support::TempDir data_;
  testing_support::TempDir res_;
  std::shared_ptr<platform::ManualClock> clock_;
  std::unique_ptr<OVFirmwareManager> store_;
  StoreLog log_;
};

}  // namespace Ondavi::fwtest
