// Fault roads of the offline-session download: the real device manager saving sessions into
// "OfflineSessions", over the virtual central and a virtual brush whose memory holds three
// pages of sessions. The link drops at every pass of the read, at chosen packets of a page,
// at the mode, clock and clear commands; packets and whole passes get lost. On every road the
// download reports exactly once and ends in bounded virtual time, and no session recorded on
// the brush is lost: after a second, clean download every session is in a file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "device/core/ov_backend.h"
#include "device/core/ov_local_store.h"
#include "device/link/ov_ble_test_env.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_service_device_info.h"
#include "device/protocol/api_road_env.h"
#include "device/protocol/ov_memory_image_builder.h"
#include "device/protocol/ov_service_api.h"
#include "platform/engine/application.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/api_responder.h"

namespace roads {
namespace {

using Ondavi::MemoryImageBuilder;
using Ondavi::OfflineBrushingSession;
using platform::ble::GattStatus;
using Bytes = std::vector<std::uint8_t>;
using Sessions = std::vector<OfflineBrushingSession>;

constexpr std::uint8_t kGetOfflineMode = 0x21;
constexpr std::uint8_t kGetTime = 0x1B;
constexpr std::uint8_t kSetTime = 0x1A;
constexpr std::uint8_t kReadMemory = 0x32;
constexpr std::uint8_t kClearMemory = 0x35;
// 7.5 records a page: pages 0 to 2 hold sessions, page 3 is the first blank one.
constexpr int kSessions = 20;
constexpr int kPacketsPerPage = 8;
constexpr const char* kAddress = "C0:FF:EE:00:20:01";

enum class Fault {
  None,
  DropAtCommand,     // the link drops as the command reaches the brush; the brush never runs it
  DropAfterCommand,  // the brush runs the command, then the link drops before the confirmation
  DropAtPacket,      // the link drops after `packet` memory packets of the faulted pass
  LosePacket,        // memory packet `packet` of the faulted pass never arrives
};

struct Road {
  bool fast = true, forceAll = false;
  int silentPasses = 0;  // read passes before the faulted one whose requests get no packet
  Fault fault = Fault::None;
  int opcode = kReadMemory;  // the command of a command fault
  int packet = 0;            // the packet of a packet fault, counted from the pass's start
  bool abort = true;         // the connection manager aborts the read when the brush goes
  bool error = true;         // the download reports a failure
};

// Representative packets: the first of page 0, one in the middle of page 1, the last of page 2.
constexpr int kFirst = 0, kMiddle = kPacketsPerPage + 4, kLast = 3 * kPacketsPerPage - 1;

std::string RoadName(const Road& r) {
  // Fast: the whole memory in one request; Paged: page by page to the first blank page;
  // Slow: page by page through every page.
  std::string name = r.fast ? r.forceAll ? "Fast" : "Paged" : "Slow";
  if (r.silentPasses >= 5) return name + "AllFivePassesSilent";
  name += "Pass" + std::to_string(r.silentPasses + 1);
  auto packet = [&] {
    int at = r.packet % kPacketsPerPage;
    return std::string(at == 0                     ? "First"
                       : at == kPacketsPerPage - 1 ? "Last"
                                                   : "Middle") +
           "PacketOfPage" + std::to_string(r.packet / kPacketsPerPage);
  };
  auto command = [&] {
    switch (r.opcode) {
      case kGetOfflineMode:
        return "GetOfflineMode";
      case kGetTime:
        return "GetTime";
      case kSetTime:
        return "SetTime";
      case kClearMemory:
        return "Clear";
      default:
        return "ReadRequest";
    }
  };
  switch (r.fault) {
    case Fault::None:
      name += "NoFault";
      break;
    case Fault::DropAtCommand:
      name += std::string("DropAt") + command();
      break;
    case Fault::DropAfterCommand:
      name += std::string("DropAfter") + command();
      break;
    case Fault::DropAtPacket:
      name += "DropAt" + packet();
      break;
    case Fault::LosePacket:
      name += "Lose" + packet();
      break;
  }
  return name + (r.abort ? "" : "NoAbort");
}

std::vector<Road> Roads() {
  constexpr bool kFast = true, kAll = true;
  using F = Fault;
  std::vector<Road> roads = {
      // The link drops in every pass (the passes before it get nothing).
      {kFast, !kAll, 0, F::DropAtPacket, kReadMemory, kMiddle},
      {kFast, !kAll, 1, F::DropAtPacket, kReadMemory, kMiddle},
      {kFast, !kAll, 2, F::DropAtPacket, kReadMemory, kMiddle},
      {kFast, !kAll, 3, F::DropAtPacket, kReadMemory, kMiddle},
      {kFast, !kAll, 4, F::DropAtPacket, kReadMemory, kMiddle},
      // ... at the first and the last packet of a page.
      {kFast, !kAll, 0, F::DropAtPacket, kReadMemory, kFirst},
      {kFast, !kAll, 4, F::DropAtPacket, kReadMemory, kLast},
      // At the request. Nobody aborts: the read runs out of passes over the dead link.
      {kFast, !kAll, 0, F::DropAtCommand, kReadMemory, 0, false},
      {kFast, !kAll, 4, F::DropAtCommand, kReadMemory, 0, false},
      // The whole memory in one request; the slow read of every page.
      {kFast, kAll, 0, F::DropAtPacket, kReadMemory, kMiddle},
      {!kFast, kAll, 1, F::DropAtPacket, kReadMemory, kFirst},
      // The commands around the read: before it nothing is saved, after it everything is.
      {kFast, !kAll, 0, F::DropAtCommand, kGetOfflineMode, 0, false},
      {kFast, !kAll, 0, F::DropAtCommand, kGetTime, 0, true, false},
      {kFast, !kAll, 0, F::DropAtCommand, kClearMemory, 0, false, false},
      {kFast, !kAll, 0, F::DropAfterCommand, kClearMemory, 0, true, false},
      {kFast, !kAll, 0, F::DropAfterCommand, kSetTime, 0, true, false},
      // Lost packets, and passes that get nothing.
      {kFast, !kAll, 0, F::LosePacket, kReadMemory, kFirst, true, false},
      {kFast, !kAll, 0, F::LosePacket, kReadMemory, kLast, true, false},
      {kFast, !kAll, 4, F::LosePacket, kReadMemory, kMiddle},  // the last pass can not finish
      {kFast, !kAll, 4, F::None, kReadMemory, 0, true, false},
      {kFast, !kAll, 5, F::None},
  };
  return roads;
}

// What the brush's command handler does to the road's command or packets. Shared with the
// handlers the brush and the central keep.
struct Plan {
  Road road;
  bool active = true;
  int commandsSeen = 0;
  int packetsSeen = 0;
  bool dropped = false;  // at a packet: nothing after it reaches the service
  int linkDowns = 0;
};

class OfflineReadRoads : public linktest::BleTestEnv, public ::testing::WithParamInterface<Road> {
 protected:
  static void SetUpTestSuite() { std::printf("offline read matrix: %zu roads\n", Roads().size()); }

  void SetUp() override {
    BleTestEnv::SetUp();
    InitialiseCentral();
    Ondavi::OVLocalStore::SetDataPath(data.str());
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVBackend::ResetForTesting();
    Ondavi::OVDeviceManager::Hooks() = {};
    manager = std::make_shared<Ondavi::OVDeviceManager>();
  }
  void TearDown() override {
    Unlink();
    testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; });
    BleTestEnv::TearDown();
    manager.reset();
    Ondavi::OVLocalStore::SetFaultHook({});
    Ondavi::OVBackend::ResetForTesting();
    platform::engine::Screen::ResetToDefaults();
  }

  // A brush in offline mode 2 whose clock counts from its boot, holding kSessions sessions
  // whose Up times tell them apart.
  void MakeBrush() {
    brush = AddBrush(Ondavi::DeviceModel::Pulsar, kAddress);
    responder = sim::ApiResponder::Attach(brush, clock);
    responder->SetOfflineMode(2);
    responder->SetClock(100000, false);
    MemoryImageBuilder b;
    b.BeginCycle(0, 500, true);
    for (int i = 0; i < kSessions; ++i) {
      std::uint32_t start = 600 + 60u * static_cast<std::uint32_t>(i);
      b.AddRecord(MemoryImageBuilder::Mode2Record(start, start + 20,
                                                  {static_cast<std::uint16_t>(40 + 4 * i), 100, 100, 100}));
    }
    responder->LoadMemory(b.Build());
    // Every command passes the road's plan first.
    std::string service = brush->ApiService(), characteristic = brush->ApiCharacteristic();
    auto lock = brush->Lock();
    sim::GattCharacteristic* c = brush->Gatt().Find(service, characteristic);
    ASSERT_NE(c, nullptr);
    c->on_write = [plan = plan, inner = c->on_write](const Bytes& data) {
      const Road& r = plan->road;
      bool hit = plan->active && !data.empty() && data[0] == r.opcode &&
                 (r.fault == Fault::DropAtCommand || r.fault == Fault::DropAfterCommand) &&
                 ++plan->commandsSeen == (r.opcode == kReadMemory ? r.silentPasses + 1 : 1);
      if (!hit) return inner(data);
      if (r.fault == Fault::DropAfterCommand) inner(data);
      return GattStatus::DropLink;
    };
  }

  // Links the brush and makes its services as the connector does.
  void Link() {
    if (removed) central->AddPeripheral(brush);
    removed = false;
    auto linked = std::make_shared<bool>(false);
    central->Connect(
        kAddress, [linked](const std::string&) { *linked = true; },
        [](const std::string&, const std::string&) {},
        [](const std::string&, const std::string&, const std::string&) {},
        [this](const std::string&) {
          ++plan->linkDowns;
          // As the connection manager does when a brush goes.
          if (plan->road.abort && api) api->AbortOfflineDataRead();
        });
    ASSERT_TRUE(RunUntil([&] { return *linked; }));
    auto info = std::make_shared<Ondavi::OVServiceDeviceInfo>(kAddress);
    auto read = std::make_shared<std::atomic<bool>>(false);
    platform::TaskDistributor::Dispatch("ReadDeviceInfoTask", 0, [info, read](std::stop_token) {
      info->ReadDeviceInfo([read](const std::string&, std::shared_ptr<Ondavi::DeviceInfo>) { *read = true; });
    });
    ASSERT_TRUE(RunUntil([&] { return read->load(); }));
    device = std::make_shared<Ondavi::OVDevice>();
    device->Address = kAddress;
    device->Services.Set(Ondavi::OVDevice::ServiceDeviceInfoKey, info);
    api = std::make_shared<Ondavi::OVServiceAPI>(kAddress, device);
    device->Services.Set(Ondavi::OVDevice::ServiceAPIKey, api);
    Ondavi::OVServiceAPI* raw = api.get();
    api->EnableNotifications(
        {}, [this, raw](const std::string& a, const Ondavi::OVCharacteristicNotification& n) {
          if (Delivers(n.Data)) raw->OnCharacteristicNotification(a, n);
        });
    ASSERT_TRUE(RunUntil([&] { return api->notificationsEnabled.load(); }));
  }
  void Unlink() {
    if (device) device->Services.Clear();
    api.reset();
    device.reset();
  }

  // Memory packets of the faulted pass: the one lost, or the one at which the brush goes.
  bool Delivers(const Bytes& value) {
    if (!plan->active || value.size() != 20 || value[0] != kReadMemory) return true;
    if (plan->road.fault != Fault::DropAtPacket) return true;
    if (plan->dropped) return false;
    if (plan->packetsSeen++ < plan->road.packet) return true;
    plan->dropped = true;
    removed = true;
    central->RemovePeripheral(kAddress);
    return false;
  }

  struct Result {
    Sessions sessions;
    bool error = false;
    int calls = 0;
  };
  // One download through the device manager, run until it has reported and its tasks ended.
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
    auto finished = [&] { return calls->load() > 0 && platform::TaskDistributor::Running() == 0; };
    auto began = clock->Now();
    while (!finished() && clock->Now() - began < std::chrono::seconds(600))
      if (!RunUntil(finished, 600)) testing_support::Eventually(finished, std::chrono::milliseconds(20));
    EXPECT_TRUE(finished()) << "no report within 600 s\n" << logs.Dump();
    RunUntil([] { return false; }, 30);  // nothing more comes
    result->calls = calls->load();
    return *result;
  }

  // The Up time of every session file, with the number of files holding it.
  std::map<std::string, int> SavedSessions() const {
    std::map<std::string, int> out;
    static const std::regex up("\"UpTime\":([-0-9.eE+]+)");
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(data.path() / "OfflineSessions", ec)) {
      if (e.path().extension() != ".dat") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::smatch m;
      if (std::regex_search(text, m, up))
        ++out[m[1]];
      else
        ADD_FAILURE() << "no Up time in " << e.path() << ": " << text;
    }
    return out;
  }

  apiroad::SavedDefaults defaults;
  testing_support::TempDir data;
  std::shared_ptr<Ondavi::OVDeviceManager> manager;
  std::shared_ptr<Plan> plan = std::make_shared<Plan>();
  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> responder;
  std::shared_ptr<Ondavi::OVDevice> device;
  std::shared_ptr<Ondavi::OVServiceAPI> api;
  bool removed = false;
};

TEST_P(OfflineReadRoads, ReportsOnceAndLosesNoSession) {
  const Road& road = GetParam();
  plan->road = road;
  MakeBrush();
  Link();
  if (HasFatalFailure()) return;
  const Bytes image = responder->Memory();

  if (road.silentPasses > 0)
    responder->InjectFault({sim::ApiFault::NoAnswer, kReadMemory, 0, road.silentPasses});
  if (road.fault == Fault::LosePacket) responder->LoseMemoryPackets(road.packet, 1);

  Result r = Download(road.fast, road.forceAll);
  EXPECT_EQ(r.calls, 1) << logs.Dump();
  EXPECT_EQ(r.error, road.error) << logs.Dump();
  const std::map<std::string, int> afterRoad = SavedSessions();
  if (r.error) {
    EXPECT_TRUE(r.sessions.empty());
    EXPECT_TRUE(afterRoad.empty());
    EXPECT_EQ(responder->MemoryClears(), 0);
    EXPECT_EQ(responder->Memory(), image);
  } else {
    // Every session reached its file before the brush was asked to clear.
    EXPECT_EQ(r.sessions.size(), static_cast<std::size_t>(kSessions));
    EXPECT_EQ(afterRoad.size(), static_cast<std::size_t>(kSessions));
  }
  // The fault struck.
  const bool drop = road.fault == Fault::DropAtCommand || road.fault == Fault::DropAfterCommand ||
                    road.fault == Fault::DropAtPacket;
  EXPECT_EQ(plan->linkDowns, drop ? 1 : 0);
  const int timeouts = logs.Count("Timeout on memory read.");
  if (!drop) {
    EXPECT_EQ(timeouts, std::min(road.silentPasses + (road.fault == Fault::LosePacket), 5));
  }

  // The second, clean download takes what the brush still holds.
  plan->active = false;
  responder->ClearFaults();
  if (!brush->IsConnected()) {
    Unlink();
    RunUntil([&] { return !brush->IsConnected(); });
    Link();
    if (HasFatalFailure()) return;
  }
  Result clean = Download(true, false);
  EXPECT_EQ(clean.calls, 1);
  EXPECT_FALSE(clean.error) << logs.Dump();
  EXPECT_EQ(responder->Memory(), Bytes(16384, responder->BlankByte())) << "the clean download cleared";

  const std::map<std::string, int> saved = SavedSessions();
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(kSessions))
      << afterRoad.size() << " sessions saved by the road, " << clean.sessions.size()
      << " by the clean download";
  // A session saved by the road is read again only when the brush could not be cleared.
  for (auto& [up, files] : saved)
    EXPECT_TRUE(files == 1 || (afterRoad.count(up) && !clean.sessions.empty())) << up << " in " << files;
}

INSTANTIATE_TEST_SUITE_P(Matrix, OfflineReadRoads, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<Road>& info) { return RoadName(info.param); });

}  // namespace
}  // namespace roads
