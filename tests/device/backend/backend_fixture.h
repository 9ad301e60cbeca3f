/*
 * Runs the client in-process against a server on loopback, so a test can compare both ends: the
 * requests the server recorded, and the files, events and flags on the client side. SetUp points
 * process-wide statics at per-test objects and starts the server, but leaves the client to
 * MakeBackend, so a test can first register folders, write files or change settings. From then on
 * main-thread hand-overs and the client's per-frame step advance only when the test pumps frames.
 * TearDown waits for running tasks and puts the statics back, because the next test shares the
 * process.
 */
#pragma once
// A device-data backend client against the local backend over real HTTP, with a manual
// clock, a temporary data folder and build resources, and a frame pump.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "platform/engine/application.h"
#include "platform/engine/resources.h"
#include "platform/http/http_client.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "sim/backend/device_data_backend.h"
#include "support/log_recorder.h"
#include "support/test_support.h"

namespace backendtest {

inline constexpr const char* kKey = "test-key-1";
inline constexpr const char* kSecret = "test-secret-1";

// The backend client's events.
class LogRecorder : public testing_support::LogRecorder {
 public:
  LogRecorder() : testing_support::LogRecorder("Ondavi.OVBackend") {}
};

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::Clock::SetDefault(clock_);
    platform::MainThreadDispatcher::Create();
    // The test thread counts as the main thread, since it is the one that calls Drain from Frame
    // and TearDown.
    platform::MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    Ondavi::OVLocalStore::SetDataPath(data_.str());
    // The key and version files end in a line break, yet the upload tests expect the bare values
    // in the requests, so the client has to strip it when it reads them.
    WriteText(res_.path() / "access_key", std::string(kKey) + "\n");
    WriteText(res_.path() / "access_secret", kSecret);
    WriteText(res_.path() / "version", "4.2.1\n");
    platform::engine::Resources::SetRoot(res_.path());
    platform::engine::Application::SetProductName("OndaviTest");
    platform::engine::Application::SetInternetReachability(
        platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    Ondavi::OVCore::AppID = "app-7";

    sim::DeviceDataBackend::Options options;
    options.accessKey = kKey;
    options.accessSecret = kSecret;
    server_ = std::make_unique<sim::DeviceDataBackend>(options);
    // A failed start ends SetUp here. GoogleTest then skips the test body but still runs TearDown,
    // with http_ and backend_ empty.
    ASSERT_TRUE(server_->Start());
    Ondavi::OVBackend::SetBaseURL(server_->BaseURL());
    platform::http::ClientOptions client_options;
    // The HTTP client, the backend and the process default share this clock, so one Advance moves
    // the time that all three see.
    client_options.clock = clock_;
    http_ = std::make_shared<platform::http::HttpClient>(client_options);
  }

  void TearDown() override {
    // This check comes before the waits below, so a failure first raised in TearDown does not
    // print the events unless the variable is set.
    if (HasFailure() || std::getenv("BACKEND_TEST_LOG"))
      for (auto& e : log_.Events())
        std::fprintf(stderr, "  %s %s %s\n", std::string(Ondavi::LogLevelName(e.level)).c_str(),
                     e.message.c_str(), e.context.c_str());
    // The client is told to stop first, then held requests are let go, and only then are the tasks
    // awaited; a task stuck on a held request would keep the running count above zero.
    if (backend_) backend_->Deinitialise();
    server_->ReleaseHung();
    EXPECT_TRUE(testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; }))
        << platform::TaskDistributor::Running() << " tasks still running";
    // Drained while backend_ still exists, so hand-overs from the ended tasks find a live client.
    platform::MainThreadDispatcher::Drain();
    backend_.reset();
    http_.reset();  // closes its kept-alive connections, so the server stops at once
    server_->Stop();
    platform::MainThreadDispatcher::Drain();
    platform::engine::Resources::SetRoot({});
    platform::engine::Application::ResetToDefaults();
    // Put back here because a test that sets a flag can leave early through a failed ASSERT.
    Ondavi::OVSettings::DisableBackendUpload = false;
    Ondavi::OVSettings::UseTestFirmware = false;
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVCore::ResetForTesting();
    platform::Clock::SetDefault(nullptr);
  }

  Ondavi::OVBackend& MakeBackend() {
    Ondavi::OVBackend::Options options;
    options.clock = clock_;
    options.http = http_;
    // backend_ owns the client, so the returned reference holds until TearDown or another
    // MakeBackend call.
    backend_ = std::make_shared<Ondavi::OVBackend>(options);
    return *backend_;
  }

  // One frame: the main-thread hand-overs, then the client's per-frame step.
  void Frame() {
    // Needs MakeBackend first, as backend_ is used unchecked. Draining before Update lets the step
    // see results that tasks have just handed over.
    platform::MainThreadDispatcher::Drain();
    backend_->Update();
  }
  // Real HTTP on loopback: a loaded machine may need a while, so the limit is generous.
  bool RunUntil(const std::function<bool()>& pred) {
    // Each poll pumps a frame before it asks pred. The manual clock stands still here, so a test
    // waiting for a timeout must advance it, before the call or inside pred.
    return testing_support::Eventually(
        [&] {
          Frame();
          return pred();
        },
        std::chrono::seconds(30));
  }
  // A few frames with a little real time between them, for checking that nothing happens.
  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Logs in and lets the first upload run end (the registry may be empty).
  void StartAndLogIn() {
    // Keeps a client the test has already made, with the settings it was created under. A failed
    // ASSERT leaves only this helper, not the calling test.
    if (!backend_) MakeBackend();
    ASSERT_TRUE(RunUntil([&] { return backend_->IsLoggedIn(); }));
    ASSERT_TRUE(RunUntil([&] { return platform::TaskDistributor::Running() == 0; }));
  }

  static void WriteText(const std::filesystem::path& path, const std::string& text) {
    testing_support::WriteFile(path, text);
  }
  void WriteDat(const std::string& folder, const std::string& name, const std::string& text) {
    WriteText(data_.path() / folder / (name + ".dat"), text);
  }
  int CountDat(const std::string& folder) const {
    int n = 0;
    // With the error code, a missing folder gives an empty iteration instead of an exception, so 0
    // means either no .dat file or no folder.
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(data_.path() / folder, ec))
      n += e.path().extension() == ".dat";
    return n;
  }
  bool DatExists(const std::string& folder, const std::string& name) const {
    return std::filesystem::exists(data_.path() / folder / (name + ".dat"));
  }
  // Counts what the server accepted, while PostsWithData counts what arrived: a file refused once
  // and then taken gives 1 here and 2 there.
  int UploadsWithData(const std::string& endpoint, const std::string& data) const {
    int n = 0;
    for (auto& u : server_->Uploads(endpoint)) n += u.Field("data") == data;
    return n;
  }
  int PostsWithData(const std::string& endpoint, const std::string& data) const {
    int n = 0;
    for (auto& r : server_->Requests(endpoint)) n += r.Field("data") == data;
    return n;
  }

  // Members are destroyed in reverse order, so the folders outlive the client and the server.
  testing_support::TempDir data_;
  testing_support::TempDir res_;
  std::shared_ptr<platform::ManualClock> clock_;
  std::unique_ptr<sim::DeviceDataBackend> server_;
  std::shared_ptr<platform::http::HttpClient> http_;
  std::shared_ptr<Ondavi::OVBackend> backend_;
  LogRecorder log_;
};

}  // namespace backendtest
