/*
 * Puts the device tests on a simulated BLE link, with hand-driven fakes behind the manager's
 * collaborators. DeviceTestEnv installs those fakes through the global hooks in SetUp and clears
 * the hooks in TearDown, so tests using this fixture must not overlap within one process. The
 * fakes record what they were asked and keep the callbacks they were given. The test then ends a
 * pending operation itself, through Finish, Complete or Release, and checks the counters. Device
 * information is not faked: DeviceWithInfo reads it over the simulated link.
 */
#pragma once
// Shared set-up of the device-object and device-manager tests: the BLE link environment, a
// temporary data folder, fakes of the connection manager, the firmware store, the API
// service and the bootloader service, and brushes whose Device Information is read from
// the virtual brush.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "device/core/ov_backend.h"
#include "device/core/ov_local_store.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_leds.h"
#include "device/link/ov_service_device_info.h"
#include "device/protocol/ov_offline_session.h"
#include "ov_ble_test_env.h"
#include "platform/engine/application.h"
#include "platform/tasks/task_distributor.h"

namespace devicetest {

using Ondavi::OVDevice;
using DevicePtr = std::shared_ptr<OVDevice>;

// Records the devices asked for and dropped, and lets a test script the answer to GetOndavi
// through onGet. The vectors are guarded by m, so counts should be read through Gets() and
// Disconnects() while other threads may still be calling.
class FakeConnectionManager : public Ondavi::IOVConnectionManager {
 public:
  std::optional<std::string> GetOndavi(const DevicePtr& device) override {
    // The answer function is copied under the lock but called after it is released. The mutex is
    // not recursive, so an onGet that calls Gets() or Disconnect() would deadlock if it ran with m
    // held.
    std::function<std::optional<std::string>(const DevicePtr&)> answer;
    {
      std::lock_guard g(m);
      gets.push_back(device);
      answer = onGet;
    }
    return answer ? answer(device) : std::nullopt;
  }
  void Disconnect(const DevicePtr& device) override {
    std::lock_guard g(m);
    disconnects.push_back(device);
  }
  void Deinitialise() override { ++deinits; }
  void SetMotorStateCallbacks(DeviceAction on, DeviceAction off) override {
    motorOn = std::move(on);
    motorOff = std::move(off);
  }
  std::size_t Gets() {
    std::lock_guard g(m);
    return gets.size();
  }
  std::size_t Disconnects() {
    std::lock_guard g(m);
    return disconnects.size();
  }

  std::mutex m;
  std::vector<DevicePtr> gets;
  std::vector<DevicePtr> disconnects;
  // Default: a scan was started (nullopt).
  std::function<std::optional<std::string>(const DevicePtr&)> onGet;
  std::atomic<int> deinits{0};
  DeviceAction motorOn, motorOff;
};

// One flag, newerImage, answers both RegisterDevice and CheckFirmwareBeforeUpdate. shouldFetch
// starts true, is cleared by a fetch and set again by Deinitialise, so a manager that is shut down
// and started again is told to fetch once more.
class FakeFirmwareManager : public Ondavi::IOVFirmwareManager {
 public:
  bool ShouldFetchFirmware() const override { return shouldFetch.load(); }
  void FetchFirmwareUpdates() override {
    shouldFetch = false;
    ++fetches;
  }
  void Deinitialise() override {
    ++deinits;
    shouldFetch = true;
  }
  bool RegisterDevice(const DevicePtr&) override { return newerImage.load(); }
  bool CheckFirmwareBeforeUpdate(const DevicePtr&) override {
    ++checks;
    return newerImage.load();
  }
  // Only stores the arguments and counts the start; the handle returned is empty because no task
  // runs. The update stays open until the test calls Finish.
  platform::TaskHandle StartFirmwareUpdate(const DevicePtr& device, UpdateFinishedAction onUpdateFinished,
                                           bool autoReconnect) override {
    updateDevice = device;
    finished = std::move(onUpdateFinished);
    reconnect = autoReconnect;
    ++starts;
    return {};
  }
  // Ends the update on a thread of its own, as the update's worker task does.
  std::thread Finish(bool success) {
    // Needs an earlier StartFirmwareUpdate, since updateDevice is dereferenced here. Callback,
    // address and flag are captured by value, so a second start during the callback cannot change
    // what this thread reports. The caller must join the returned thread, because destroying a
    // joinable std::thread ends the process.
    return std::thread([cb = finished, address = updateDevice->Address, success, r = reconnect] {
      cb(address, success, r);
    });
  }

  std::atomic<bool> shouldFetch{true};
  std::atomic<bool> newerImage{false};
  std::atomic<int> fetches{0}, deinits{0}, checks{0}, starts{0};
  DevicePtr updateDevice;
  UpdateFinishedAction finished;
  bool reconnect = false;
};

class FakeApi : public Ondavi::OVService, public Ondavi::IOVServiceAPI {
 public:
  explicit FakeApi(std::string address) : OVService(std::move(address)) {}
  void ReadCharacteristic() override {}
  // Keeps the callback and the two flags without answering. The read counts as pending until
  // Complete is called, which lets a test look at the state in between.
  void ReadOfflineData(OfflineDataReadAction onRead, bool fast, bool forceAll) override {
    read = std::move(onRead);
    lastFast = fast;
    lastForceAll = forceAll;
    ++reads;
  }
  float OfflineDataDownloadProgress() const override { return progress; }
  void StartBootloader() override { ++bootloaderStarts; }
  int DefaultMotorPower() const override { return 77; }
  // Ends the read on a thread of its own, as the read task does; the callback's answer
  // (true: every session saved).
  bool Complete(const std::vector<Ondavi::OfflineBrushingSession>& sessions, bool error) {
    bool saved = false;
    // Joining in the same statement keeps the reference to saved valid and makes the result
    // readable without a lock. ReadOfflineData must have stored a callback before, as calling an
    // empty std::function throws, and an exception leaving a thread ends the process.
    std::thread([&saved, cb = read, sessions, error] { saved = cb(sessions, error); }).join();
    return saved;
  }

  OfflineDataReadAction read;
  bool lastFast = false, lastForceAll = false;
  std::atomic<int> reads{0}, bootloaderStarts{0};
  float progress = 0.25f;
};

// StartBootloader blocks until Release(), like a write waiting for its confirmation.
class FakeBootloader : public Ondavi::OVService, public Ondavi::IOVBootloaderService {
 public:
  explicit FakeBootloader(std::string address) : OVService(std::move(address)) {}
  void ReadCharacteristic() override {}
  void StartBootloader() override {
    std::unique_lock lock(m);
    // starts goes up before the wait and finished after it, so starts 1 with finished 0 means that
    // a call is blocked here.
    ++starts;
    platform::TaskDistributor::BlockedScope blocked;
    cv.wait(lock, [&] { return released; });
    ++finished;
  }
  float UploadProgress() const override { return 0.5f; }
  void Close() override { ++closes; }
  // released is never set back, so a Release that comes before StartBootloader is not lost: the
  // wait finds its condition true and returns at once. A second Release does no harm, which
  // TearDown relies on.
  void Release() {
    {
      std::lock_guard g(m);
      released = true;
    }
    cv.notify_all();
  }

  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::atomic<int> starts{0}, finished{0}, closes{0};
};

class DeviceTestEnv : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    // Local time conversions of the C library follow TZ, so fixing it to UTC makes times and dates
    // the same on every machine. tzset makes the change take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    BleTestEnv::SetUp();
    Ondavi::OVLocalStore::SetDataPath(dir.str());
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVBackend::ResetForTesting();
    auto& hooks = Ondavi::OVDeviceManager::Hooks();
    // Starting from empty hooks drops whatever an earlier test left behind before the ones needed
    // here are filled in.
    hooks = {};
    hooks.CreateConnectionManager = [this](Ondavi::OVDeviceManager& m) {
      createdWith = &m;
      return connection;
    };
    // The hooks read the atomics at each call, so a test can flip inGameplay or wantMultiplayer
    // while the manager is running, from any thread.
    hooks.InGameplay = [this] { return inGameplay.load(); };
    hooks.WantMultiplayer = [this] { return wantMultiplayer.load(); };
    {
      std::lock_guard g(Ondavi::FirmwareHooksMutex());
      Ondavi::FirmwareHooks() = {};
      // The firmware hooks have a mutex of their own, which must be held while they are replaced.
      // They hand out the fixture's shared fakes, so the test inspects the same object that the
      // code under test uses.
      Ondavi::FirmwareHooks().CreateFirmwareManager = [this] { return firmware; };
      Ondavi::FirmwareHooks().CreateBootloaderService = [this](const std::string& address) {
        bootloaderAddress = address;
        return bootloader;
      };
    }
    platform::engine::Screen::ResetToDefaults();
  }
  void TearDown() override {
    // The order matters: a StartBootloader still waiting has to be let go before the wait for
    // running tasks, and that wait comes before the hooks are cleared, because they capture this
    // fixture.
    bootloader->Release();
    testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; });
    Ondavi::OVLeds::SetSinkForTesting({});
    Ondavi::OVDeviceManager::Hooks() = {};
    {
      std::lock_guard g(Ondavi::FirmwareHooksMutex());
      Ondavi::FirmwareHooks() = {};
    }
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVBackend::ResetForTesting();
    platform::engine::Screen::ResetToDefaults();
    BleTestEnv::TearDown();
  }

  std::shared_ptr<Ondavi::OVDeviceManager> MakeManager() {
    auto m = std::make_shared<Ondavi::OVDeviceManager>();
    // The manager is also put into the global OVCore, where code that looks it up finds it. It
    // therefore lives on after the caller drops the returned pointer.
    Ondavi::OVCore::DeviceManager = m;
    return m;
  }
  // The BLE interface up and idle, so that GetOndavi is not refused.
  void InterfaceInitialised() {
    Ondavi::OVCore::BluetoothManager = std::make_shared<Ondavi::OVBluetoothManager>();
    Ondavi::OVCore::BluetoothManager->SetInterfaceState(Ondavi::BLEInterfaceState::Initialised);
  }

  // A device whose Device Information service has been read from a virtual brush.
  DevicePtr DeviceWithInfo(const std::string& modelNumber, const std::string& serial = "SN1",
                           const std::string& firmware = "1.0.0", const std::string& software = "1.0") {
    // The counter gives each brush of a test its own address: the first ends in 10, the second in
    // 11. The last part keeps two digits for the first 90 brushes.
    std::string address = "AA:BB:CC:00:00:" + std::to_string(10 + brushes++);
    auto brush = AddBrush(Ondavi::DeviceModel::Gen2017, address);
    brush->SetModelNumber(modelNumber);
    brush->SetSerialNumber(serial);
    brush->SetFirmwareRevision(firmware);
    brush->SetSoftwareRevision(software);
    // A test may call this for several brushes; only the first call has to bring the central up.
    if (!central->IsInitialised()) InitialiseCentral();
    bool linked = false;
    central->Connect(
        address, [&](const std::string&) { linked = true; }, [](const std::string&, const std::string&) {},
        [](const std::string&, const std::string&, const std::string&) {}, [](const std::string&) {});
    EXPECT_TRUE(RunUntil([&] { return linked; }));
    auto service = std::make_shared<Ondavi::OVServiceDeviceInfo>(address);
    std::atomic<bool> done{false};
    // The read runs as a task while this thread goes on in RunUntil. done is atomic because the
    // callback may set it from the task's thread.
    platform::TaskDistributor::Dispatch("ReadDeviceInfoTask", 0, [&](std::stop_token) {
      service->ReadDeviceInfo([&](const std::string&, std::shared_ptr<Ondavi::DeviceInfo>) { done = true; });
    });
    EXPECT_TRUE(RunUntil([&] { return done.load(); }));
    auto device = std::make_shared<OVDevice>();
    device->Services.Set(OVDevice::ServiceDeviceInfoKey, service);
    device->Address = address;
    return device;
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    // A file that cannot be opened yields an empty string, so a test that must tell a missing file
    // from an empty one has to check for existence separately.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Files of a folder of the data path, sorted by name.
  std::vector<std::filesystem::path> FilesIn(const std::string& folder) const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty list instead of an exception.
    // The sort below is needed because directory iteration has no defined order.
    for (auto& e : std::filesystem::directory_iterator(dir.path() / folder, ec)) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }

  testing_support::TempDir dir;
  std::shared_ptr<FakeConnectionManager> connection = std::make_shared<FakeConnectionManager>();
  std::shared_ptr<FakeFirmwareManager> firmware = std::make_shared<FakeFirmwareManager>();
  std::shared_ptr<FakeBootloader> bootloader = std::make_shared<FakeBootloader>("bootloader");
  std::string bootloaderAddress;
  Ondavi::OVDeviceManager* createdWith = nullptr;
  std::atomic<bool> inGameplay{false};
  std::atomic<bool> wantMultiplayer{false};
  int brushes = 0;
};

}  // namespace devicetest
