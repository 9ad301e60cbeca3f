/*
 * Runs simulated brushes against a virtual BLE central and checks what a client sees:
 * advertisements, service tables, reads, writes, sensor packets and lost links. A test adds a
 * brush to the fixture's central, sets it up, connects, and then moves virtual time with Advance
 * or RunUntilIdle. Central callbacks fill the fixture's containers, and the assertions read those.
 * Brush and central share one manual clock, so packet counts follow from the time a test advances
 * rather than from the speed of the machine. Subscribing and reading come after a successful
 * Connect.
 */
#include "sim/brush/virtual_brush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/ble/virtual_ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "sim/brush/brush_factory.h"
#include "sim/brush/brush_uuids.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using Ondavi::DeviceModel;
using platform::ble::Bytes;
using platform::ble::GattOperation;
using platform::ble::ToHex;

// The containers gather results across connections and are not reset by the helpers, so a test
// that connects twice clears the ones it checks again.
class BrushLinkTest : public ::testing::Test {
 protected:
  // The dispatcher is reached through static calls and outlives a single test. Draining it here
  // and in TearDown keeps tasks queued by one test from running in the next.
  void SetUp() override {
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    central.Initialise(true, false, {}, [this](const std::string& e) { errors.push_back(e); });
    central.Deliver();
  }
  void TearDown() override { platform::MainThreadDispatcher::Drain(); }

  std::shared_ptr<VirtualBrush> Add(std::shared_ptr<VirtualBrush> brush) {
    central.AddPeripheral(brush);
    return brush;
  }

  // Connects and waits for discovery; records the table as reported.
  void Connect(const std::string& address) {
    // Touching table[s] in the service callback creates an empty entry, so a service that reports
    // no characteristics still shows up in comparisons.
    central.Connect(
        address, [](const std::string&) {},
        [this](const std::string&, const std::string& s) { table[s]; },
        [this](const std::string&, const std::string& s, const std::string& c) { table[s].insert(c); },
        [this](const std::string& a) { link_downs.push_back(a); });
    // A failing ASSERT returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(central.RunUntilIdle());
    ASSERT_TRUE(central.IsConnected(address));
  }

  // Returns a copy of the packets received so far. Later packets go to the member, so tests look
  // there after advancing the clock.
  std::vector<Bytes> Subscribe(const std::string& address) {
    central.SubscribeWithDeviceAddress(address, uuids::kSensorService, uuids::kSensorData, {},
                                       [this](const std::string&, const std::string&, const Bytes& b) {
                                         packets.push_back(b);
                                       });
    central.RunUntilIdle();
    return packets;
  }

  std::string Read(const std::string& address, const std::string& service, const std::string& characteristic) {
    // The marker tells a read that got no answer from one answered with an empty value.
    std::string value = "<none>";
    central.ReadCharacteristic(address, service, characteristic,
                               [&](const std::string&, const Bytes& b) { value.assign(b.begin(), b.end()); });
    central.RunUntilIdle();
    return value;
  }

  // Must stay declared before central, whose initialiser uses it: members are initialised in
  // declaration order.
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::ble::VirtualBleCentral central{clock};
  std::vector<std::string> errors, link_downs;
  // Maps each service to its characteristics. Both containers are sorted, so the order of
  // discovery does not affect a comparison.
  std::map<std::string, std::set<std::string>> table;
  std::vector<Bytes> packets;
};

TEST_F(BrushLinkTest, ScanReportsThreeBrushesWithTheirDataAndRssi) {
  auto a = Add(MakeBrush(DeviceModel::Gen2017, "C0:00:00:00:00:01", clock));
  auto b = Add(MakeTestPayloadBrush(DeviceModel::Pulsar, "C0:00:00:00:00:02", clock));
  auto c = Add(MakeBrush(DeviceModel::OrbitPro, "C0:00:00:00:00:03", clock));
  a->SetRssi(-40);
  b->SetRssi(-80);
  c->EnterBootloader();
  // The scan lasts one second and so spans both steps: -90 at first, -55 from 500 ms on.
  c->SetRssiScript({{0s, -90}, {500ms, -55}});
  struct Seen {
    std::string name, data;
    int rssi;
    int count = 0;
  };
  // Each report overwrites the previous one for its address, so the checks see the latest name,
  // data and RSSI, while count adds up.
  std::map<std::string, Seen> seen;
  central.SetScanMode(platform::ble::ScanMode::LowLatency);
  central.ScanForPeripherals({}, {}, [&](const std::string& addr, const std::string& name, int rssi, const Bytes& d) {
    auto& s = seen[addr];
    s.name = name;
    s.data = ToHex(d);
    s.rssi = rssi;
    ++s.count;
  });
  central.Advance(1s);
  central.StopScan();
  // Checked before the lookups below, because operator[] would add an entry for a brush that was
  // not seen.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[a->Address()].name, "Ondavi");
  EXPECT_EQ(seen[a->Address()].data, "54020103");
  EXPECT_EQ(seen[a->Address()].rssi, -40);
  EXPECT_EQ(seen[b->Address()].name, "");
  EXPECT_EQ(seen[b->Address()].data, "540254657374");
  EXPECT_EQ(seen[b->Address()].rssi, -80);
  EXPECT_EQ(seen[c->Address()].data, "540262334541");  // "b3EA" after the company id
  EXPECT_EQ(seen[c->Address()].rssi, -55);             // the script's later step
  // Nine reports in one second means an average gap of at most about 111 ms.
  EXPECT_GE(seen[a->Address()].count, 9);
}

TEST_F(BrushLinkTest, ForeignDeviceAdvertisesButCannotBeLinked) {
  auto other = MakeForeignDevice("11:22:33:44:55:66", clock);
  central.AddPeripheral(other);
  std::string name;
  central.ScanForPeripherals({}, {}, [&](auto&, const std::string& n, int, auto&) { name = n; });
  central.Advance(500ms);
  central.StopScan();
  EXPECT_EQ(name, "Fitness Band");
  // Calls the central directly because the Connect helper asserts that a link comes up, which is
  // the opposite of what is expected here.
  central.Connect(other->Address(), {}, {}, {}, {});
  central.Advance(5s);
  EXPECT_FALSE(central.IsConnected(other->Address()));
}

struct TableCase {
  const char* name;
  DeviceModel model;
  const char* model_number;  // empty: the model's own
  const char* api_service;   // empty: none
  const char* api_characteristic;
  const char* bootloader_characteristic;  // empty: no bootloader service
};

class ModelTableTest : public BrushLinkTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(ModelTableTest, ConnectDiscoversTheModelsServices) {
  const auto& c = GetParam();
  auto brush = Add(MakeBrush(c.model, "", clock));
  // Tests the first character, so an unused field in a case has to be an empty string and not
  // null.
  if (*c.model_number) brush->SetModelNumber(c.model_number);
  Connect(brush->Address());
  // Every case expects these two services; the optional ones are added below. Whole maps are
  // compared, so an extra service or characteristic fails the test just as a lacking one does.
  std::map<std::string, std::set<std::string>> expected = {
      {uuids::kDeviceInfoService,
       {uuids::kModelNumber, uuids::kSerialNumber, uuids::kFirmwareRevision, uuids::kSoftwareRevision}},
      {uuids::kSensorService, {uuids::kSensorData}},
  };
  if (*c.api_service) expected[c.api_service] = {c.api_characteristic};
  if (*c.bootloader_characteristic) expected[uuids::kBootloaderService] = {c.bootloader_characteristic};
  EXPECT_EQ(table, expected);
}

// OrbitPro appears twice because the table depends on the model number as well as the model: with
// "rev1.1" it expects the same API service as Gen2017, Pulsar and Orbit, and no bootloader
// service. The last argument turns each case's name into the test name, so names must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Models, ModelTableTest,
    ::testing::Values(
        TableCase{"Gen2015", DeviceModel::Gen2015, "", "", "", ""},
        TableCase{"Gen2016", DeviceModel::Gen2016, "", "", "", ""},
        TableCase{"Gen2017", DeviceModel::Gen2017, "", "00002806-0000-1000-8000-00805f9b34fb",
                  "00000000-0000-1000-8000-00805f9b34fb", ""},
        TableCase{"Pulsar", DeviceModel::Pulsar, "", "00002806-0000-1000-8000-00805f9b34fb",
                  "00000000-0000-1000-8000-00805f9b34fb", ""},
        TableCase{"Orbit", DeviceModel::Orbit, "", "00002806-0000-1000-8000-00805f9b34fb",
                  "00000000-0000-1000-8000-00805f9b34fb", ""},
        TableCase{"PulsarTwo", DeviceModel::PulsarTwo, "", "54022806-0200-afb1-e511-542660cd3e69",
                  "5402e629-0200-afb1-e511-542660cd3e69", "54020001-0200-afb1-e511-542660cd3e69"},
        TableCase{"OrbitPro", DeviceModel::OrbitPro, "", "54022806-0200-afb1-e511-542660cd3e69",
                  "5402e629-0200-afb1-e511-542660cd3e69", "54020001-0200-afb1-e511-542660cd3e69"},
        TableCase{"OrbitProRev11", DeviceModel::OrbitPro, "rev1.1", "00002806-0000-1000-8000-00805f9b34fb",
                  "00000000-0000-1000-8000-00805f9b34fb", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrushLinkTest, BootloaderModeOffersDeviceInfoAndTheBootloaderOnly) {
  auto brush = Add(MakeBrush(DeviceModel::Pulsar, "", clock));
  Connect(brush->Address());
  // Switching mode while connected costs the link, which is why exactly one link-down is expected
  // and a second Connect is needed.
  brush->EnterBootloader();
  central.RunUntilIdle();
  EXPECT_EQ(link_downs.size(), 1u);
  EXPECT_EQ(ToHex(brush->ManufacturerData()), "5402426F6F74");
  // Without this, the services found on the first connection would still be counted below.
  table.clear();
  Connect(brush->Address());
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table[uuids::kBootloaderService], std::set<std::string>{"00060001-f8ce-11e4-abf4-0002a5d5c51b"});
}

TEST_F(BrushLinkTest, DeviceInformationReadsReturnTheConfiguredValues) {
  auto brush = Add(MakeBrush(DeviceModel::OrbitPro, "", clock));
  brush->SetSerialNumber("OV12345678");
  brush->SetFirmwareRevision("1.0.7");
  brush->SetSoftwareRevision("1.0.0");
  Connect(brush->Address());
  auto address = brush->Address();
  // No model number was set, so this is the one the brush has by default.
  EXPECT_EQ(Read(address, uuids::kDeviceInfoService, uuids::kModelNumber), "OVAV3100");
  EXPECT_EQ(Read(address, uuids::kDeviceInfoService, uuids::kSerialNumber), "OV12345678");
  EXPECT_EQ(Read(address, uuids::kDeviceInfoService, uuids::kFirmwareRevision), "1.0.7");
  EXPECT_EQ(Read(address, uuids::kDeviceInfoService, uuids::kSoftwareRevision), "1.0.0");
  // Raw bytes, as a faulty brush might send them.
  brush->SetDeviceInfoRaw(DeviceInfoField::SerialNumber, {'O', 'V', 0x00, '1', 0x00, 0x00});
  // The explicit length keeps the embedded zeros. The literal is split because "\01" would be read
  // as a single octal escape instead of a zero followed by '1'.
  EXPECT_EQ(Read(address, uuids::kDeviceInfoService, uuids::kSerialNumber), std::string("OV\0" "1\0\0", 6));
  // The reported characteristic is the brush's lower-case UUID even when asked in upper case.
  std::string reported;
  // Bypasses the Read helper, which discards the characteristic name that this check is about.
  central.ReadCharacteristic(address, "0000180A-0000-1000-8000-00805F9B34FB", "00002A24-0000-1000-8000-00805F9B34FB",
                             [&](const std::string& c, const Bytes&) { reported = c; });
  central.RunUntilIdle();
  EXPECT_EQ(reported, uuids::kModelNumber);
}

struct RateCase {
  DeviceModel model;
  const char* firmware;
  int packets_in_ten_seconds;
  std::size_t length;
};

class StreamRateTest : public BrushLinkTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(StreamRateTest, SubscriptionDeliversPacketsAtTheModelRate) {
  const auto& c = GetParam();
  auto brush = Add(MakeBrush(c.model, "", clock));
  // Set before the stream starts, since for Gen2016 both packet rate and length depend on the
  // firmware.
  brush->SetFirmwareRevision(c.firmware);
  Connect(brush->Address());
  Subscribe(brush->Address());
  central.Advance(10s);
  // The tolerance of one allows for a packet falling on the edge of the ten-second window.
  EXPECT_NEAR(static_cast<int>(packets.size()), c.packets_in_ten_seconds, 1);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.front().size(), c.length);
  // Comparing by index shows that no packet was lost, repeated or reordered since the subscription
  // began.
  for (std::size_t i = 0; i < packets.size(); ++i) ASSERT_EQ(packets[i], brush->PacketAt(i)) << i;
}

// 200 packets in ten seconds is one every 50 ms, 500 is one every 20 ms. The Gen2016 rows differ
// in firmware alone: "1.1" expects 50 packets a second of 8 bytes, "1.2" expects 20 a second of 7
// bytes.
INSTANTIATE_TEST_SUITE_P(Models, StreamRateTest,
                         ::testing::Values(RateCase{DeviceModel::Gen2015, "1.0", 200, 7},
                                           RateCase{DeviceModel::Gen2016, "1.1", 500, 8},
                                           RateCase{DeviceModel::Gen2016, "1.2", 200, 7},
                                           RateCase{DeviceModel::Gen2017, "2.1", 200, 8},
                                           RateCase{DeviceModel::Pulsar, "3.2", 200, 11},
                                           RateCase{DeviceModel::Orbit, "3.3.21", 200, 12},
                                           RateCase{DeviceModel::PulsarTwo, "1.0", 200, 12},
                                           RateCase{DeviceModel::OrbitPro, "1.0", 200, 12}));

TEST_F(BrushLinkTest, RecordedCaptureIsReplayedInOrder) {
  auto brush = Add(MakeBrush(DeviceModel::Gen2015, "", clock));
  std::vector<Bytes> capture = {{1, 2, 3, 0, 0, 0, 140}, {4, 5, 6, 0, 0, 0, 141}, {7, 8, 9, 0, 0, 0, 142}};
  brush->SetCapture(capture);
  Connect(brush->Address());
  Subscribe(brush->Address());
  central.Advance(1s);
  // One second leaves room for far more than three packets, so equality also shows that the
  // capture is not played again from its start.
  EXPECT_EQ(packets, capture);
  EXPECT_FALSE(brush->IsStreaming());
}

TEST_F(BrushLinkTest, BrushFaultsShowAsSilenceLinkDownOrOddPackets) {
  auto brush = Add(MakeBrush(DeviceModel::Pulsar, "", clock));
  auto address = brush->Address();

  // A short and a malformed packet go out as they are.
  brush->SendShortPacket(3);
  // The short packet was requested before the link existed, so it becomes the first one delivered.
  Connect(address);
  Subscribe(address);
  // With Pulsar packets 50 ms apart, 60 ms covers one packet, and the further 50 ms below covers
  // exactly one more.
  central.Advance(60ms);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 3u);
  brush->SendMalformedPacket({0xFF});
  central.Advance(50ms);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[1], Bytes{0xFF});

  // Silence: reads go unanswered and the stream stops, but the link stays.
  brush->StopAnswering();
  packets.clear();
  EXPECT_EQ(Read(address, uuids::kDeviceInfoService, uuids::kModelNumber), "<none>");
  central.Advance(1s);
  EXPECT_TRUE(packets.empty());
  EXPECT_TRUE(central.IsConnected(address));
  // Silence is not reported through the central's error callback either.
  EXPECT_TRUE(errors.empty());
  brush->StopAnswering(false);

  // The link drops after five packets of the next connection, the fifth delivered.
  brush->DropLinkAfterPackets(5);
  central.DisconnectPeripheral(address, {});
  central.RunUntilIdle();
  // Discards whatever the requested disconnect reported, so that the final check sees only the
  // drop caused by the fault.
  link_downs.clear();
  Connect(address);
  packets.clear();
  Subscribe(address);
  // At 20 packets a second, two seconds would bring about 40, so stopping at five is the work of
  // the fault.
  central.Advance(2s);
  EXPECT_EQ(packets.size(), 5u);
  EXPECT_EQ(link_downs, std::vector<std::string>{address});
}

TEST_F(BrushLinkTest, WritesCanBeWithheldOrDropTheLink) {
  auto brush = Add(MakeBrush(DeviceModel::Orbit, "", clock));
  auto address = brush->Address();
  Connect(address);
  int confirmed = 0;
  auto write = [&](std::uint8_t b) {
    // The argument after the payload is its length in bytes and has to match it.
    central.WriteCharacteristic(address, brush->ApiService(), brush->ApiCharacteristic(), {b}, 1, true,
                                [&](const std::string&) { ++confirmed; });
    central.RunUntilIdle();
  };
  brush->WithholdWriteConfirmations(1);
  write(1);
  EXPECT_EQ(confirmed, 0);
  // Only one confirmation was to be withheld, so the second write is confirmed as usual.
  write(2);
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(brush->Writes().size(), 2u);  // the withheld write reached the brush

  brush->DropLinkAt(GattOperation::Write, 2);  // the second write from now on
  // Counting starts when the fault is set: this is write one and is confirmed, the next is write
  // two and loses both its confirmation and the link.
  write(3);
  EXPECT_EQ(confirmed, 2);
  write(4);
  EXPECT_EQ(confirmed, 2);
  EXPECT_EQ(link_downs, std::vector<std::string>{address});
}

TEST_F(BrushLinkTest, PluggedApiHandlerAnswersAfterTheConfirmation) {
  auto brush = Add(MakeBrush(DeviceModel::PulsarTwo, "", clock));
  // A raw pointer: the brush owns its handler, and outlives it.
  brush->SetApiWriteHandler([raw = brush.get()](const Bytes& request) {
    Bytes answer = request;
    answer.push_back(0xA5);
    // Notifies from inside the handler, before the write has its status. The test relies on the
    // confirmation still reaching the client first.
    raw->NotifyApi(answer);
    return platform::ble::GattStatus::Ok;
  });
  auto address = brush->Address();
  Connect(address);
  std::vector<std::string> order;
  central.SubscribeWithDeviceAddress(address, brush->ApiService(), brush->ApiCharacteristic(), {},
                                     [&](const std::string&, const std::string&, const Bytes& b) {
                                       order.push_back("answer " + ToHex(b));
                                     });
  // Lets the subscription complete before the write, so that the answer has a listener.
  central.RunUntilIdle();
  central.WriteCharacteristic(address, brush->ApiService(), brush->ApiCharacteristic(), {0x10, 0x01}, 2, true,
                              [&](const std::string&) { order.push_back("confirmed"); });
  central.RunUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"confirmed", "answer 1001A5"}));
}

TEST_F(BrushLinkTest, TwoMinuteSessionRunsInVirtualTime) {
  auto brush = Add(MakeBrush(DeviceModel::Gen2017, "", clock));
  Connect(brush->Address());
  Subscribe(brush->Address());
  central.Advance(121s);
  // 121 s at 20 packets a second gives 2420.
  EXPECT_NEAR(static_cast<int>(packets.size()), 2420, 2);
  // Gravity sits on the scripted side's axis: Up (x -1 g) first, Right (y -1 g) last.
  auto first = DecodeSensorPacket(packets[100]);
  auto last = DecodeSensorPacket(packets[2350]);
  // -1 g reads as -64, so one g is 64 counts.
  EXPECT_EQ(first.x, -64);
  EXPECT_EQ(last.y, -64);
}

}  // namespace
}  // namespace sim
