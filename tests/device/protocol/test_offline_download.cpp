// The offline-data download over the virtual brush, through the device manager that saves the
// sessions: request patterns of the fast, slow and page-by-page reads, lost packets, a silent
// brush, a dropped link, the brush clock rules, and when the brush memory may be cleared.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api_road_env.h"
#include "device/core/ov_backend.h"
#include "device/core/ov_local_store.h"
#include "device/link/ov_device_manager.h"
#include "device/protocol/ov_memory_image_builder.h"
#include "platform/engine/application.h"
#include "platform/engine/resources.h"
#include "platform/http/http_client.h"
#include "sim/backend/device_data_backend.h"

namespace apiroad {
namespace {

using Ondavi::MemoryImageBuilder;
using Ondavi::OfflineBrushingSession;
using sim::ApiFault;
using Sessions = std::vector<OfflineBrushingSession>;

constexpr std::uint8_t kReadMemory = 0x32;
// Seconds from the reference time to the manual clock's start (2026-01-01).
constexpr std::uint32_t kNowAtStart = 1767225600u - 1483228800u;

// Seconds from the reference time to now.
std::int64_t NowSinceReference() {
  auto utc = platform::Clock::Default().UtcNow().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::seconds>(utc).count() - 1483228800;
}

// `count` mode-2 sessions of 20 s each, one a minute, in one boot cycle counted from the boot.
MemoryImageBuilder Mode2Memory(int count, std::uint8_t blank = 0x00, std::uint32_t firstStart = 600) {
  MemoryImageBuilder b(blank);
  b.BeginCycle(0, 500, true);
  for (int i = 0; i < count; ++i) {
    std::uint32_t start = firstStart + 60u * static_cast<std::uint32_t>(i);
    b.AddRecord(MemoryImageBuilder::Mode2Record(start, start + 20, {100, 100, 100, 100}));
  }
  return b;
}

class OfflineDownload : public ApiRoad {
 protected:
  void SetUp() override {
    ApiRoad::SetUp();
    Ondavi::OVLocalStore::SetDataPath(data.str());
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVDeviceManager::Hooks() = {};
    manager = std::make_shared<Ondavi::OVDeviceManager>();
  }
  void TearDown() override {
    ApiRoad::TearDown();
    manager.reset();
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVBackend::ResetForTesting();
    platform::engine::Screen::ResetToDefaults();
  }

  // Connects a brush in offline mode `mode` whose clock counts from its boot.
  void ConnectBrush(Ondavi::DeviceModel model = Ondavi::DeviceModel::Pulsar, std::uint8_t mode = 2) {
    Connect(model);
    responder->SetOfflineMode(mode);
    responder->SetClock(100000, false);
  }

  struct Result {
    Sessions sessions;
    bool error = false;
    int calls = 0;
  };
  // One download through the device manager, run until it has reported.
  Result Download(bool fast, bool forceAll) {
    auto result = std::make_shared<Result>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    manager->GetOfflineData(
        device,
        [result, calls](const Sessions& s, bool e) {
          result->sessions = s;
          result->error = e;
          ++*calls;
        },
        fast, forceAll);
    // The link in virtual time; the session files are written in real time.
    auto finished = [&] { return calls->load() > 0 && !api->OfflineDataReadRunning(); };
    // Bounded in virtual time and in rounds, so a road whose virtual time cannot move fails
    // instead of spinning.
    auto began = clock->Now();
    for (int round = 0; round < 2000 && !finished() && clock->Now() - began < std::chrono::seconds(600); ++round)
      if (!RunUntil(finished, 600)) testing_support::Eventually(finished, std::chrono::milliseconds(20));
    EXPECT_TRUE(finished()) << logs.Dump();
    result->calls = calls->load();
    return *result;
  }

  // The memory-read requests the brush received: (address, length).
  std::vector<std::pair<int, int>> MemoryRequests() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& c : responder->Commands())
      if (c.size() == 5 && c[0] == kReadMemory) out.emplace_back(c[3] | c[4] << 8, c[1] | c[2] << 8);
    return out;
  }
  int Files() const {
    int n = 0;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(data.path() / "OfflineSessions", ec))
      n += e.path().extension() == ".dat";
    return n;
  }

  testing_support::TempDir data;
  std::shared_ptr<Ondavi::OVDeviceManager> manager;
};

// ---- request patterns ----

TEST_F(OfflineDownload, RequestPatternsOfTheFastSlowAndPageByPageReads) {
  ConnectBrush();
  struct Case {
    bool fast, forceAll;
    std::size_t requests;
  } cases[] = {
      {true, true, 1},     // the whole memory at once
      {false, true, 128},  // page by page to the end, whatever the pages hold
      {true, false, 2},    // the data page, then the first empty page
      {false, false, 2},
  };
  int files = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fast " << c.fast << " forceAll " << c.forceAll);
    responder->LoadMemory(Mode2Memory(3).Build());
    responder->ClearRecords();
    Result r = Download(c.fast, c.forceAll);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.sessions.size(), 3u);
    auto requests = MemoryRequests();
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_EQ(requests[0], std::make_pair(0, c.forceAll && c.fast ? 16384 : 128));
    EXPECT_EQ(responder->MemoryClears(), 1);
    EXPECT_EQ(responder->Memory(), sim::Bytes(16384, 0x00));
    EXPECT_FLOAT_EQ(api->OfflineDataDownloadProgress(), 1.0f);
    // The fast interval for the read, the default one afterwards.
    auto intervals = responder->ConnectionIntervals();
    ASSERT_GE(intervals.size(), 2u);
    EXPECT_EQ(intervals.front().maximum, 12);
    EXPECT_EQ(intervals.back().maximum, 40);
    EXPECT_EQ(Files(), files += 3);
  }
}

TEST_F(OfflineDownload, AnEmptyFirstPageIsOneRequestAndClearsTheBrush) {
  struct Case {
    Ondavi::DeviceModel model;
    std::uint8_t blank;
  } cases[] = {{Ondavi::DeviceModel::Pulsar, 0x00}, {Ondavi::DeviceModel::OrbitPro, 0xFF}};  // "OVAV3"
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.blank));
    ConnectBrush(c.model);
    ASSERT_EQ(responder->BlankByte(), c.blank);
    Result r = Download(true, false);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.sessions.empty());
    EXPECT_EQ(MemoryRequests().size(), 1u);
    EXPECT_FLOAT_EQ(api->OfflineDataDownloadProgress(), 1.0f);
    EXPECT_EQ(responder->MemoryClears(), 1);
    EXPECT_TRUE(responder->ClockValid());
    EXPECT_NEAR(static_cast<double>(responder->ClockSeconds()), static_cast<double>(NowSinceReference()), 2);
    TearDown();
    SetUp();
  }
}

TEST_F(OfflineDownload, LostPacketsAreReadAgainFromTheFirstMissingByte) {
  ConnectBrush();
  responder->LoadMemory(Mode2Memory(20).Build());  // three pages
  responder->LoseMemoryPackets(100, 1);            // bytes 1600 to 1615 of the fast read
  Result r = Download(true, true);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.sessions.size(), 20u);
  EXPECT_EQ(MemoryRequests(), (std::vector<std::pair<int, int>>{{0, 16384}, {1600, 16384 - 1600}}));

  // Page by page without forceAll: the lost packet's page is asked for again from that byte.
  responder->LoadMemory(Mode2Memory(20).Build());
  responder->ClearRecords();
  responder->LoseMemoryPackets(9, 1);  // bytes 144 to 159, in page 1
  r = Download(false, false);
  EXPECT_EQ(r.sessions.size(), 20u);
  EXPECT_EQ(MemoryRequests(),
            (std::vector<std::pair<int, int>>{{0, 128}, {128, 128}, {144, 112}, {256, 128}, {384, 128}}));
  EXPECT_EQ(responder->MemoryClears(), 1);
}

// A boot cycle ends its page early. When a packet of that page's blank tail is lost, the
// read resumes inside the page, and the page test then reaches into the next page, which
// has not been read yet: it does not count as blank, or the second cycle would be erased.
TEST_F(OfflineDownload, ALostPacketInTheBlankTailOfAPageDoesNotEndTheRead) {
  ConnectBrush();
  MemoryImageBuilder b;
  b.BeginCycle(0, 500, true).AddRecord(MemoryImageBuilder::Mode2Record(600, 620, {100, 100, 100, 100}));
  b.BeginCycle(1, 50, true).AddRecord(MemoryImageBuilder::Mode2Record(60, 80, {100, 100, 100, 100}));
  responder->LoadMemory(b.Build());
  responder->LoseMemoryPackets(2, 1);  // bytes 32 to 47, blank
  Result r = Download(false, false);
  EXPECT_EQ(r.sessions.size(), 2u);
  EXPECT_EQ(MemoryRequests(), (std::vector<std::pair<int, int>>{{0, 128}, {32, 96}, {128, 128}, {256, 128}}));
  EXPECT_EQ(responder->MemoryClears(), 1);
}

// ---- failures ----

// The failure report arrives although nothing here runs the core's update loop: it is queued
// on the main-thread dispatcher.
TEST_F(OfflineDownload, ASilentBrushFailsAfterFivePassesAndKeepsItsMemory) {
  ConnectBrush();
  auto image = Mode2Memory(3).Build();
  responder->LoadMemory(image);
  responder->InjectFault({ApiFault::NoAnswer, kReadMemory, 0, -1});
  Result r = Download(true, true);
  EXPECT_TRUE(r.error);
  EXPECT_TRUE(r.sessions.empty());
  EXPECT_EQ(MemoryRequests().size(), 5u);
  EXPECT_EQ(logs.Count("Reading memory failed."), 1);
  EXPECT_EQ(logs.Count("Offline data read encountered an error, should try again."), 1);
  EXPECT_EQ(logs.Count("Offline data read failed."), 1);
  EXPECT_EQ(responder->MemoryClears(), 0);
  EXPECT_EQ(responder->Memory(), image);
  EXPECT_EQ(Files(), 0);
  EXPECT_EQ(responder->ConnectionIntervals().back().maximum, 40);
}

TEST_F(OfflineDownload, ADroppedLinkMidReadReportsOnceAndClearsNothing) {
  ConnectBrush();
  auto image = Mode2Memory(3).Build();
  responder->LoadMemory(image);
  // Mode, flush, interval, then the link falls at the third page request.
  brush->DropLinkAt(platform::ble::GattOperation::Write, 6);
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto error = std::make_shared<std::atomic<bool>>(false);
  manager->GetOfflineData(
      device,
      [calls, error](const Sessions& s, bool e) {
        *error = e && s.empty();
        ++*calls;
      },
      false, true);
  // The connection manager aborts the download when the brush disconnects.
  ASSERT_TRUE(RunUntil([&] { return !brush->IsConnected(); }));
  api->AbortOfflineDataRead();
  ASSERT_TRUE(RunUntil([&] { return calls->load() > 0; }));
  RunUntil([] { return false; }, 30);  // nothing more comes
  EXPECT_EQ(calls->load(), 1);
  EXPECT_TRUE(error->load());
  EXPECT_EQ(logs.Count("Aborting offline data read."), 1);
  EXPECT_EQ(responder->MemoryClears(), 0);
  EXPECT_EQ(responder->Memory(), image);
  EXPECT_EQ(Files(), 0);
}

// ---- when the memory may be cleared ----

TEST_F(OfflineDownload, SessionsThatCouldNotBeSavedStayOnTheBrush) {
  ConnectBrush();
  auto image = Mode2Memory(2).Build();
  responder->LoadMemory(image);
  // As the pre-ready task found it; only that task sets the flag, and only a full save clears it.
  device->AreOfflineSessionsAvailable = true;
  Ondavi::OVLocalStore::SetFaultHook([](Ondavi::OVLocalStore::FileOperation op, const std::string&) {
    return op == Ondavi::OVLocalStore::FileOperation::Write ? 28 : 0;  // no space left
  });
  Result r = Download(true, true);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.sessions.size(), 2u);
  EXPECT_EQ(logs.Count("Offline sessions not saved, brush memory kept."), 1);
  EXPECT_EQ(responder->MemoryClears(), 0);
  EXPECT_EQ(responder->Memory(), image);
  EXPECT_TRUE(device->AreOfflineSessionsAvailable.load());

  // The next download, with room again, saves and clears them.
  Ondavi::OVLocalStore::SetFaultHook({});
  r = Download(true, true);
  EXPECT_EQ(r.sessions.size(), 2u);
  EXPECT_EQ(Files(), 2);
  EXPECT_EQ(responder->MemoryClears(), 1);
  EXPECT_FALSE(device->AreOfflineSessionsAvailable.load());
}

TEST_F(OfflineDownload, PagesThatGiveNoSessionStayOnTheBrush) {
  ConnectBrush(Ondavi::DeviceModel::Pulsar, 4);  // a mode without a record layout
  auto image = Mode2Memory(2).Build();
  responder->LoadMemory(image);
  Result r = Download(true, true);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.sessions.empty());
  EXPECT_EQ(logs.Count("No session decoded from the memory pages, brush memory kept."), 1);
  EXPECT_EQ(responder->MemoryClears(), 0);
  EXPECT_EQ(responder->Memory(), image);
}

// The ring wrapped: pages 100 to 127 hold the oldest sessions, 0 to 11 the newest, and the
// pages between are blank. The page-by-page read stops at page 12; clearing then would erase
// pages 100 to 127, so the rest of the memory is read first.
TEST_F(OfflineDownload, AWrappedRingIsReadPastTheFirstEmptyPage) {
  ConnectBrush();
  MemoryImageBuilder b = Mode2Memory(300);  // 7.5 records a page: 40 pages
  b.StartAt(100, 50);
  ASSERT_EQ(b.PageCount(), 40);
  responder->LoadMemory(b.Build());
  Result r = Download(true, false);
  EXPECT_FALSE(r.error);
  ASSERT_EQ(r.sessions.size(), 300u);
  // Oldest first: the first record of page 100 to the last of page 11.
  EXPECT_EQ(r.sessions.back().startTime - r.sessions.front().startTime, 299u * 60);
  auto requests = MemoryRequests();
  ASSERT_EQ(requests.size(), 14u);  // pages 0 to 12, then the rest at once
  EXPECT_EQ(requests.back(), std::make_pair(13 * 128, 16384 - 13 * 128));
  EXPECT_EQ(responder->MemoryClears(), 1);
}

// Unread bytes of the mirror never count: after a download of three pages, the next
// download in the same connection reads one page and a blank one, and the stale third page
// of the mirror is neither decoded nor taken for written.
TEST_F(OfflineDownload, ASecondDownloadReturnsOnlyWhatTheBrushHoldsNow) {
  ConnectBrush();
  responder->LoadMemory(Mode2Memory(20).Build());
  ASSERT_EQ(Download(true, true).sessions.size(), 20u);
  responder->LoadMemory(Mode2Memory(1, 0x00, 90000).Build());
  responder->ClearRecords();
  Result r = Download(false, false);
  ASSERT_EQ(r.sessions.size(), 1u);
  EXPECT_EQ(r.sessions[0].startTime, 90000u);
  EXPECT_EQ(MemoryRequests().size(), 2u);
  EXPECT_EQ(Files(), 21);
}

// ---- brush clock ----

TEST_F(OfflineDownload, BootRelativeTimesAreCorrectedOnlyByAClockThatCountsFromTheBoot) {
  constexpr std::uint32_t kBrushClock = 100000;  // seconds since the boot
  constexpr std::uint32_t kStart = 99000;
  struct Case {
    const char* name;
    bool clockValid;
    bool clockAnswers;
    bool sinceBoot;
    std::int64_t start;
  } cases[] = {
      {"clock not set", false, true, false,
       std::int64_t{kStart} - kBrushClock},  // plus the clocks' difference
      {"clock set", true, true, true, kStart},
      {"no clock answer", false, false, true, kStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectBrush();
    responder->SetClock(kBrushClock, c.clockValid);
    const double difference = c.sinceBoot ? 0.0 : static_cast<double>(NowSinceReference());
    if (!c.clockAnswers) responder->InjectFault({ApiFault::NoAnswer, 0x1B, 0, -1});
    MemoryImageBuilder b;
    b.BeginCycle(0, 500, true)
        .AddRecord(MemoryImageBuilder::Mode2Record(kStart, kStart + 20, {100, 100, 100, 100}));
    responder->LoadMemory(b.Build());
    Result r = Download(true, true);
    ASSERT_EQ(r.sessions.size(), 1u);
    const OfflineBrushingSession& s = r.sessions[0];
    EXPECT_EQ(s.timeIsSinceBoot, c.sinceBoot);
    // A little virtual time passes between the phone's and the brush's clock readings.
    EXPECT_NEAR(static_cast<double>(s.startTime), static_cast<double>(c.start) + difference, 2);
    EXPECT_EQ(s.endTime - s.startTime, 20u);
    EXPECT_EQ(responder->MemoryClears(), 1);
    TearDown();
    SetUp();
  }
}

TEST_F(OfflineDownload, NoSessionIsDatedInTheFuture) {
  ConnectBrush();
  MemoryImageBuilder b;
  b.BeginCycle(0, kNowAtStart - 7200)  // the brush's own dated clock
      .AddRecord(
          MemoryImageBuilder::Mode2Record(kNowAtStart - 3600, kNowAtStart - 3580, {100, 100, 100, 100}))
      .AddRecord(
          MemoryImageBuilder::Mode2Record(kNowAtStart + 86400, kNowAtStart + 86420, {100, 100, 100, 100}));
  responder->LoadMemory(b.Build());
  Result r = Download(true, true);
  ASSERT_EQ(r.sessions.size(), 2u);
  EXPECT_FALSE(r.sessions[0].timeIsSinceBoot);
  EXPECT_EQ(r.sessions[0].startTime, kNowAtStart - 3600);
  EXPECT_TRUE(r.sessions[1].timeIsSinceBoot);  // kept, without a date
  EXPECT_EQ(r.sessions[1].startTime, kNowAtStart + 86400);
  EXPECT_EQ(logs.Count("Offline session dated in the future, date dropped."), 1);
  EXPECT_EQ(Files(), 2);
}

// ---- the road to the backend ----

// The local device-data backend with a logged-in client as OVCore's backend; removed again
// at the end of the test.
struct LocalBackend {
  explicit LocalBackend(std::shared_ptr<platform::ManualClock> clock) {
    auto write = [&](const char* name, const std::string& text) {
      std::ofstream(resources.path() / name, std::ios::binary) << text;
    };
    write("access_key", "key-1\n");
    write("access_secret", "secret-1");
    write("version", "4.2.1\n");
    platform::engine::Resources::SetRoot(resources.path());
    platform::engine::Application::SetProductName("OndaviTest");
    platform::engine::Application::SetInternetReachability(
        platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    Ondavi::OVCore::AppID = "app-7";
    sim::DeviceDataBackend::Options serverOptions;
    serverOptions.accessKey = "key-1";
    serverOptions.accessSecret = "secret-1";
    server = std::make_unique<sim::DeviceDataBackend>(serverOptions);
    started = server->Start();
    Ondavi::OVBackend::SetBaseURL(server->BaseURL());
    platform::http::ClientOptions httpOptions;
    httpOptions.clock = clock;
    http = std::make_shared<platform::http::HttpClient>(httpOptions);
    Ondavi::OVBackend::Options options;
    options.clock = clock;
    options.http = http;
    client = std::make_shared<Ondavi::OVBackend>(options);
    Ondavi::OVCore::Backend = client;
  }
  ~LocalBackend() {
    client->Deinitialise();
    server->ReleaseHung();
    testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; });
    platform::MainThreadDispatcher::Drain();
    Ondavi::OVCore::Backend.reset();
    client.reset();
    http.reset();
    server->Stop();
    platform::MainThreadDispatcher::Drain();
    platform::engine::Resources::SetRoot({});
    platform::engine::Application::ResetToDefaults();
  }
  // Frames of the client (its hand-overs and per-frame step) until pred holds.
  bool RunUntil(const std::function<bool()>& pred) {
    return testing_support::Eventually([&] {
      platform::MainThreadDispatcher::Drain();
      client->Update();
      return pred();
    });
  }

  testing_support::TempDir resources;
  std::unique_ptr<sim::DeviceDataBackend> server;
  std::shared_ptr<platform::http::HttpClient> http;
  std::shared_ptr<Ondavi::OVBackend> client;
  bool started = false;
};

TEST_F(OfflineDownload, ThreeSessionsBecomeThreeFilesUploadedToTheBackend) {
  ConnectBrush(Ondavi::DeviceModel::Pulsar, 6);
  platform::MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
  LocalBackend backend(clock);
  ASSERT_TRUE(backend.started);
  ASSERT_TRUE(backend.RunUntil([&] { return backend.client->IsLoggedIn(); }));
  ASSERT_TRUE(backend.RunUntil([] { return platform::TaskDistributor::Running() == 0; }));

  MemoryImageBuilder b;
  b.BeginCycle(0, 500, true);
  for (std::uint32_t start : {600u, 700u, 800u})  // Up 4 s with 7.5 s of high pressure
    b.AddRecord(MemoryImageBuilder::Mode6Record(start, start + 30, {80, 100, 100, 100}, {3, 0, 0, 0}));
  responder->LoadMemory(b.Build());
  Result r = Download(false, true);
  ASSERT_EQ(r.sessions.size(), 3u);
  EXPECT_EQ(responder->MemoryClears(), 1);

  ASSERT_TRUE(backend.RunUntil([&] { return backend.server->Uploads().size() == 3 && Files() == 0; }))
      << backend.server->Uploads().size() << " uploads, " << Files() << " files left";
  for (const auto& upload : backend.server->Uploads()) {
    std::string data = upload.Field("data");
    EXPECT_TRUE(data.starts_with("{\"OndaviID\":")) << data;
    EXPECT_NE(data.find("\"TimestampValid\":\"True\""), std::string::npos) << data;
    // Side time minus high-pressure time, not floored at 0.
    EXPECT_NE(data.find("\"up\":{\"none\":0,\"low\":0,\"moderate\":-3.5,\"high\":7.5}"), std::string::npos)
        << data;
  }
}

}  // namespace
}  // namespace apiroad
