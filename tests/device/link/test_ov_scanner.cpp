/*
 * Checks which advertisements count as a brush and when a timed scan ends, using a simulated
 * central and clock. The filter tests pass names and bytes straight to static functions. The scan
 * tests start a scan with a callback, let advertisements and one-second ticks arrive as the clock
 * is advanced, and then examine the stored result and its time. A scan can end early on a repeated
 * sighting, at a tick once brushes are known, or half a second after its last tick.
 */
#include "device/link/ov_scanner.h"

#include <gtest/gtest.h>

#include <optional>

#include "device/core/ov_core.h"
#include "ov_ble_test_env.h"

namespace {

using Ondavi::OVScanner;
using Bytes = OVScanner::Bytes;

// The name must match in full apart from case and needs at least one byte of manufacturer data.
// The payload must match in full too: one extra 0x00, or its first two bytes alone, is refused.
TEST(OVScannerFilter, AcceptsTheBrushNameInAnyCaseOrExactlyTheTestPayload) {
  const Bytes test = {0x54, 0x02, 0x54, 0x65, 0x73, 0x74};
  struct Case {
    std::string name;
    Bytes bytes;
    bool accepted;
  } cases[] = {
      {"Ondavi", {0x01}, true},
      {"ONDAVI", {0x54, 0x02, 0x42}, true},
      {"oNdAvI", {0xFF}, true},
      {"Ondavi", {}, false},  // no manufacturer data: never
      {"Other", test, true},
      {"", test, true},
      {"Other", {0x54, 0x02, 0x54, 0x65, 0x73, 0x74, 0x00}, false},
      {"Other", {0x54, 0x02}, false},
      {"Ondavi2", {0x01}, false},
      {"Other", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OVScanner::IsOndaviAdvertisement(c.name, c.bytes), c.accepted)
        << "'" << c.name << "' " << OVScanner::BytesToString(c.bytes);
}

TEST(OVScannerFilter, DataIsTheHexTextAfterTheFirst5402) {
  struct Case {
    Bytes bytes;
    std::string data;
  } cases[] = {
      {{0x54, 0x02, 0x54, 0x65, 0x73, 0x74}, "54657374"},
      {{0x54, 0x02, 0x42, 0x6F, 0x6F, 0x74}, "426F6F74"},  // bootloader payloads
      {{0x54, 0x02, 0x62, 0x33, 0x45, 0x41}, "62334541"},
      {{0x54, 0x02, 0x62, 0x33, 0x45, 0x53}, "62334553"},
      {{0x15, 0x40, 0x2A}, "A"},  // 15402A holds 5402 from its second character on
      {{0x54, 0x02}, ""},
      // Accepted by name alone, shorter than a company id or without one.
      {{0x54}, ""},
      {{0x01, 0x02, 0x03}, ""},
      {{}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OVScanner::PayloadOf(OVScanner::BytesToString(c.bytes)), c.data) << OVScanner::BytesToString(c.bytes);
  // Each byte becomes two upper-case digits, so 0x0A keeps its leading zero.
  EXPECT_EQ(OVScanner::BytesToString({0x0A, 0xBC}), "0ABC");
  EXPECT_EQ(OVScanner::BytesToString({}), "");
}

class OVScannerTest : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    BleTestEnv::SetUp();
    InitialiseCentral();
  }
  // The scan is stopped before the base class takes down the simulated link, so no callback can
  // reach a finished test.
  void TearDown() override {
    scanner->Deinitialise();
    BleTestEnv::TearDown();
  }
  OVScanner::ScanFinishedAction Collect() {
    return [this](const std::vector<OVScanner::DiscoveredPeripheral>& devices) {
      results = devices;
      ++calls;
      finishedAt = Elapsed();
    };
  }

  std::shared_ptr<OVScanner> scanner = std::make_shared<OVScanner>();
  // Stays empty until the callback runs, which tells a scan that never reported from one that
  // reported no devices.
  std::optional<std::vector<OVScanner::DiscoveredPeripheral>> results;
  int calls = 0;
  double finishedAt = -1;
};

TEST_F(OVScannerTest, OneBrushAdvertisingTwiceEndsTheScanAtTheNextFrame) {
  auto brush = AddBrush(Ondavi::DeviceModel::Gen2017);
  brush->SetRssi(-55);
  // Six ticks are allowed, but a single brush seen twice must end the scan before even the first
  // one, at 1 s.
  scanner->ScanForDevicesWithTimeout(6, Collect());
  EXPECT_TRUE(scanner->ScanForDevices());
  ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
  EXPECT_LT(finishedAt, 0.5);
  ASSERT_EQ(results->size(), 1u);
  EXPECT_EQ((*results)[0].Address, brush->Address());
  // A lower bound, because further advertisements may arrive before the frame that ends the scan.
  EXPECT_GE((*results)[0].AdvCount, 2);
  EXPECT_EQ((*results)[0].RSSI, -55);
  EXPECT_FALSE(scanner->ScanForDevices());
  EXPECT_FALSE(scanner->HasTickTimer());
  EXPECT_FALSE(central->IsScanning());
  EXPECT_EQ(logs.Count("Discovered devices."), 1);
}

TEST_F(OVScannerTest, RepeatedAdvertisementsUpdateCountAndRssiButKeepTheFirstData) {
  scanner->ScanForDevicesWithTimeout(3, Collect());
  // Calling the handler directly fixes the order and content of both sightings. The second one
  // replaces the RSSI but not the data, so the result keeps 01.
  scanner->OnOndaviAdv("Ondavi", "AA", -70, {0x54, 0x02, 0x01});
  scanner->OnOndaviAdv("Ondavi", "AA", -40, {0x54, 0x02, 0x02});
  EXPECT_EQ(logs.Count("Consequent avertisement."), 1);
  // Two sightings already satisfy the early end; this hands over the pending result without moving
  // the clock to a tick.
  central->Deliver();
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(results->size(), 1u);
  EXPECT_EQ((*results)[0].AdvCount, 2);
  EXPECT_EQ((*results)[0].RSSI, -40);
  EXPECT_EQ((*results)[0].Data, "01");
}

TEST_F(OVScannerTest, TwoBrushesEndAtTheNextTickStrongestFirst) {
  auto weak = AddBrush(Ondavi::DeviceModel::Gen2016);
  // The stronger brush is added second, so its first place in the result must come from sorting by
  // RSSI. The foreign device is only counted as other.
  auto strong = AddBrush(Ondavi::DeviceModel::Pulsar);
  weak->SetRssi(-80);
  strong->SetRssi(-40);
  central->AddPeripheral(sim::MakeForeignDevice("11:22:33:44:55:66", clock));
  scanner->ScanForDevicesWithTimeout(6, Collect());
  ExpectAt([&] { return calls > 0; }, 1.0);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].Address, strong->Address());
  EXPECT_EQ((*results)[1].Address, weak->Address());
  EXPECT_EQ(logs.Context("Discovered devices."), R"({"ondavi":2,"other":1})");
}

TEST_F(OVScannerTest, NoBrushFinishesHalfASecondAfterTheLastTickEvenWithACompetingUpdateLoopHandOver) {
  scanner->ScanForDevicesWithTimeout(3, Collect());
  // Another hand-over through the one-slot update loop; nothing pumps it here, and the scan
  // must finish without it.
  Ondavi::OVCore::RunInUpdateLoop({}, [](const std::any&) {});
  // Three ticks at 1, 2 and 3 s, then the finishing event at 3.5 s, which makes four timeout
  // events in the log.
  ExpectAt([&] { return calls > 0; }, 3.5);
  EXPECT_TRUE(results->empty());
  EXPECT_EQ(logs.Count("No devices discovered."), 1);
  EXPECT_EQ(logs.Count("Scaning timeout event."), 4);
  EXPECT_EQ(scanner->Timeout(), -1);
  EXPECT_FALSE(scanner->ScanForDevices());
}

TEST_F(OVScannerTest, ASecondStartIsRefusedAndOnlyTheFirstCallbackRuns) {
  scanner->ScanForDevicesWithTimeout(1, Collect());
  bool second = false;
  scanner->ScanForDevicesWithTimeout(1, [&](const auto&) { second = true; });
  EXPECT_EQ(logs.Count("Already scannning."), 1);
  ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
  // The condition is never true, so this just runs the clock for 3 s and gives a wrongly kept
  // second callback time to show itself.
  RunUntil([] { return false; }, 3);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(second);
}

TEST_F(OVScannerTest, AnAbandonedScanReportsNothingAndTheNextRunsItsFullTicks) {
  scanner->ScanForDevicesWithTimeout(3, Collect());
  // Stopping after two of three ticks leaves a half-used count behind, which the next scan must
  // not inherit.
  ASSERT_TRUE(RunUntil([&] { return scanner->TickCount() == 2; }));
  scanner->Deinitialise();
  EXPECT_FALSE(scanner->ScanForDevices());
  RunUntil([] { return false; }, 5);
  EXPECT_EQ(calls, 0);

  // Cleared so that the four events counted below belong to the second scan alone.
  logs.Clear();
  double restart = Elapsed();
  scanner->ScanForDevicesWithTimeout(3, Collect());
  ExpectAt([&] { return calls > 0; }, restart + 3.5);
  EXPECT_EQ(logs.Count("Scaning timeout event."), 4);  // three ticks and the finishing one
  EXPECT_EQ(logs.Count("Timer null, probably fired again."), 0);
}

TEST_F(OVScannerTest, ATickAfterTheFinishChangesNothing) {
  scanner->ScanForDevicesWithTimeout(1, Collect());
  ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
  // Imitates a timer event that was already on its way when the scan finished; it must neither
  // report again nor start a new timer.
  scanner->OnScanningTimeout();
  central->Deliver();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(scanner->HasTickTimer());
}

}  // namespace
