// The road of a firmware update on a virtual brush of each bootloader family, with the whole
// device layer as the app installs it: a newer stored image, Available at Ready, the restart
// into the bootloader, the reconnect in Bootloader, the flashing with its progress, Success,
// and the brush back with the new firmware revision.

#include <gtest/gtest.h>

#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_firmware_manager.h"
#include "device/firmware/ov_service_bootloader.h"
#include "device/input/input_env.h"
#include "device/link/ov_service_device_info.h"
#include "sim/brush/api_responder.h"
#include "sim/brush/bootloader_common.h"

namespace {

using namespace Ondavi;

struct RoadCase {
  const char* name;
  DeviceModel model;
  int rows;
  int rowCode;  // the request that writes a row (block)
};

class FirmwareRoadTest : public inputtest::InputEnv, public ::testing::WithParamInterface<RoadCase> {
 protected:
  FirmwareRoadTest() : InputEnv(/*realConnections=*/true) {}

  void SetUp() override {
    InputEnv::SetUp();
    OVServiceBootloader::InstallCoreHooks();
    brush = sim::MakeBrush(GetParam().model, "", clock);
    api = sim::ApiResponder::Attach(brush, clock);
    bootloader = sim::AttachBootloader(brush, clock);
    ASSERT_TRUE(bootloader);
    central->AddPeripheral(brush);
    StartLayer();

    // The newer image is in the store before the brush has connected.
    const std::string model = brush->DeviceInfoText(sim::DeviceInfoField::ModelNumber);
    const std::string sw = brush->DeviceInfoText(sim::DeviceInfoField::SoftwareRevision);
    payload.resize(static_cast<std::size_t>(GetParam().rows * ChooseFirmwareLayout(sw).rowSize));
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 13 + 5);
    bootloader->ExpectFirmware({"9.9.9", FirmwarePayloadChecksum(payload), payload.size()});
    auto store = std::dynamic_pointer_cast<OVFirmwareManager>(OVCore::DeviceManager->FirmwareManager);
    ASSERT_TRUE(store);
    // Stored under the revision the app reads ("1.0.0" reads as "1.0" on platform 3).
    const std::string appSw = OVServiceDeviceInfo::CorrectSoftwareRevision(model, sw);
    store->ProcessNewFirmwareFile(model + "~" + appSw + "~9.9.9",
                                  FirmwareImageWriter::WriteFor(sw, model, Version(9, 9, 9), payload));
  }

  std::shared_ptr<OVDevice> Brush() { return input->Slot(0); }
  ConnectionState State() { return input->GetConnectionState(1); }
  FirmwareUpdateStatus Update() {
    auto d = Brush();
    return d ? d->UpdateStatus.load() : FirmwareUpdateStatus::None;
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> api;
  std::shared_ptr<sim::VirtualBootloader> bootloader;
  std::vector<std::uint8_t> payload;
};

TEST_P(FirmwareRoadTest, OlderBrushIsFlashedAndComesBackWithTheNewVersion) {
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 60)) << EnumName(State());
  EXPECT_EQ(Update(), FirmwareUpdateStatus::Available);
  EXPECT_EQ(input->FirmwareUpdateProgress(), 0.0f);

  ASSERT_TRUE(input->RebootToBootloader());
  ASSERT_TRUE(RunUntil(
      [&] { return State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready; }, 60))
      << EnumName(State()) << " " << EnumName(Update());
  EXPECT_TRUE(brush->InBootloader());

  ASSERT_TRUE(input->UpdateOndaviFirmware(true));
  float last = 0.0f;
  bool monotonic = true;
  ASSERT_TRUE(RunUntil(
      [&] {
        const float p = input->FirmwareUpdateProgress();
        if (State() == ConnectionState::Bootloader) {
          monotonic = monotonic && p >= last;
          last = p;
        }
        return Update() == FirmwareUpdateStatus::Success || Update() == FirmwareUpdateStatus::Failed;
      },
      900));
  EXPECT_EQ(Update(), FirmwareUpdateStatus::Success);
  EXPECT_TRUE(monotonic);
  EXPECT_FLOAT_EQ(last, 1.0f);

  ASSERT_TRUE(RunUntil(
      [&] {
        auto info = input->GetDeviceInfo(1);
        return State() == ConnectionState::Ready && info && info->FirmwareRevision == Version(9, 9, 9);
      },
      120))
      << EnumName(State());
  EXPECT_EQ(bootloader->FlashedImage(), payload);
  EXPECT_FALSE(brush->InBootloader());
}

// The link drops at the second row: the brush stays in its bootloader, the road reconnects it
// by address (no scan from here) into Bootloader with the image Ready, and flashes it again.
TEST_P(FirmwareRoadTest, FailedFlashReconnectsIntoTheBootloaderAndFlashesAgain) {
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 60)) << EnumName(State());
  ASSERT_TRUE(input->RebootToBootloader());
  ASSERT_TRUE(RunUntil(
      [&] { return State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready; }, 60))
      << EnumName(State()) << " " << EnumName(Update());

  bootloader->InjectFault({sim::BootloaderFaultKind::DropLink, GetParam().rowCode, /*after=*/1, /*times=*/1});
  ASSERT_TRUE(input->UpdateOndaviFirmware(true));
  ASSERT_TRUE(RunUntil(
      [&] { return Update() == FirmwareUpdateStatus::Success || Update() == FirmwareUpdateStatus::Failed; }, 900));
  ASSERT_EQ(Update(), FirmwareUpdateStatus::Failed);
  EXPECT_TRUE(brush->InBootloader());
  EXPECT_EQ(bootloader->ApplicationStarts(), 0);

  // Back in the bootloader through the road's own reconnect, never through ConnectionError.
  bool sawError = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        sawError = sawError || State() == ConnectionState::ConnectionError;
        return State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready;
      },
      120))
      << EnumName(State()) << " " << EnumName(Update());
  EXPECT_FALSE(sawError);
  EXPECT_TRUE(brush->InBootloader());

  ASSERT_TRUE(input->UpdateOndaviFirmware(true));
  ASSERT_TRUE(RunUntil(
      [&] { return Update() == FirmwareUpdateStatus::Success || Update() == FirmwareUpdateStatus::Failed; }, 900));
  EXPECT_EQ(Update(), FirmwareUpdateStatus::Success);
  ASSERT_TRUE(RunUntil(
      [&] {
        auto info = input->GetDeviceInfo(1);
        return State() == ConnectionState::Ready && info && info->FirmwareRevision == Version(9, 9, 9);
      },
      120))
      << EnumName(State());
  EXPECT_EQ(bootloader->FlashedImage(), payload);
  EXPECT_FALSE(brush->InBootloader());
}

// The link cut at each step kind of each protocol, and the next attempt started as a user
// would: as soon as the device layer offers the update again. The worker of the cut attempt
// must end with its link: its report comes before the next attempt starts, belongs to it, and
// nothing of it reaches the next link (the brush ends up with exactly the image).
class FirmwareCutTest : public FirmwareRoadTest {};

TEST_P(FirmwareCutTest, TheNextAttemptAfterALinkCutFlashesTheBrush) {
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 60)) << EnumName(State());
  ASSERT_TRUE(input->RebootToBootloader());
  ASSERT_TRUE(RunUntil(
      [&] { return State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready; }, 60))
      << EnumName(State()) << " " << EnumName(Update());
  logs.Clear();
  bootloader->InjectFault({sim::BootloaderFaultKind::DropLink, GetParam().rowCode, /*after=*/0, /*times=*/1});
  ASSERT_TRUE(input->UpdateOndaviFirmware(true));
  int attempts = 1;
  int connects = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        // The user taps connect as soon as the brush shows as gone (the scan finds it by its
        // bootloader's advertisement), without waiting for the device layer's own reconnect.
        if (State() < ConnectionState::Scanning && attempts == 1 && connects < 5) {
          input->ConnectOndavi(1, false);
          ++connects;
        }
        if (State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready && attempts < 3) {
          EXPECT_TRUE(input->UpdateOndaviFirmware(true));
          ++attempts;
        }
        auto info = input->GetDeviceInfo(1);
        return State() == ConnectionState::Ready && info && info->FirmwareRevision == Version(9, 9, 9);
      },
      240))
      << EnumName(State()) << " " << EnumName(Update()) << logs.Dump();
  EXPECT_LE(attempts, 2);
  EXPECT_EQ(bootloader->FlashedImage(), payload);
  EXPECT_FALSE(brush->InBootloader());
  EXPECT_EQ(Update(), FirmwareUpdateStatus::Success);

  // Start, the cut attempt's own report, start, success: one report per attempt, in order.
  std::vector<std::string> road;
  for (const auto& e : logs.Events()) {
    if (e.message == "Starting firmware update.") road.push_back("start");
    if (e.message == "Firmware update failed.") road.push_back("failed");
    if (e.message == "Firmware update successful.") road.push_back("success");
  }
  ASSERT_EQ(road.size(), static_cast<std::size_t>(2 * attempts)) << logs.Dump();
  for (int a = 0; a < attempts; ++a) EXPECT_EQ(road[static_cast<std::size_t>(2 * a)], "start");
  EXPECT_EQ(road.back(), "success");
  EXPECT_EQ(logs.Count("Report of an earlier firmware update attempt ignored."), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, FirmwareCutTest,
                         ::testing::Values(RoadCase{"serialEnter", DeviceModel::Gen2017, 2, 0x38},
                                           RoadCase{"serialSync", DeviceModel::Gen2017, 2, 0x35},
                                           RoadCase{"serialData", DeviceModel::Gen2017, 2, 0x37},
                                           RoadCase{"serialRow", DeviceModel::Gen2017, 2, 0x39},
                                           RoadCase{"serialVerify", DeviceModel::Gen2017, 2, 0x31},
                                           RoadCase{"serialExit", DeviceModel::Gen2017, 2, 0x3B},
                                           RoadCase{"opcodeIdentify", DeviceModel::Pulsar, 2, 0xF0},
                                           RoadCase{"opcodeParams", DeviceModel::Pulsar, 2, 0xE0},
                                           RoadCase{"opcodeClear", DeviceModel::Pulsar, 2, 0xF1},
                                           RoadCase{"opcodeChunk", DeviceModel::Pulsar, 2, 0xF2},
                                           RoadCase{"opcodeBlock", DeviceModel::Pulsar, 2, 0xF3},
                                           RoadCase{"opcodeReboot", DeviceModel::Pulsar, 2, 0xF4},
                                           RoadCase{"nordicActivate", DeviceModel::OrbitPro, 2, 0xFE},
                                           RoadCase{"nordicParams", DeviceModel::OrbitPro, 2, 0xA0},
                                           RoadCase{"nordicPrepare", DeviceModel::OrbitPro, 2, 0xF1},
                                           RoadCase{"nordicRestartBlock", DeviceModel::OrbitPro, 2, 0xF3},
                                           RoadCase{"nordicPart", DeviceModel::OrbitPro, 2, 0xF2},
                                           RoadCase{"nordicFinish", DeviceModel::OrbitPro, 2, 0xF4},
                                           RoadCase{"nordicReboot", DeviceModel::OrbitPro, 2, 0xFC}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A failed flash after which the brush has left its bootloader before the reconnect (it
// restarted into its application, as a bootloader that still holds a good image may): the
// reconnect by address finds the application's services, not the bootloader's, and takes the
// ordinary road to Ready, where the update is offered anew.
class FirmwareLeftBootloaderTest : public FirmwareRoadTest {};

TEST_P(FirmwareLeftBootloaderTest, AReconnectAfterAFailedFlashFindsTheApplication) {
  ASSERT_TRUE(RunUntil([&] { return State() == ConnectionState::Ready; }, 60)) << EnumName(State());
  ASSERT_TRUE(input->RebootToBootloader());
  ASSERT_TRUE(RunUntil(
      [&] { return State() == ConnectionState::Bootloader && Update() == FirmwareUpdateStatus::Ready; }, 60));
  bootloader->InjectFault({sim::BootloaderFaultKind::DropLink, GetParam().rowCode, 1, 1});
  ASSERT_TRUE(input->UpdateOndaviFirmware(true));
  ASSERT_TRUE(RunUntil([&] { return Update() == FirmwareUpdateStatus::Failed; }, 900));
  brush->LeaveBootloader();
  bool sawBootloader = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        sawBootloader = sawBootloader || State() == ConnectionState::Bootloader;
        return State() == ConnectionState::Ready && Update() == FirmwareUpdateStatus::Available;
      },
      120))
      << EnumName(State()) << " " << EnumName(Update()) << logs.Dump();
  EXPECT_FALSE(sawBootloader);
  EXPECT_EQ(input->GetDeviceInfo(1)->FirmwareRevisionText(), brush->DeviceInfoText(sim::DeviceInfoField::FirmwareRevision));
  EXPECT_EQ(logs.Count("Device not in bootloader mode, firmware update ended."), 1);
}

INSTANTIATE_TEST_SUITE_P(Protocols, FirmwareLeftBootloaderTest,
                         ::testing::Values(RoadCase{"serial", DeviceModel::Gen2017, 2, 0x39},
                                           RoadCase{"opcode", DeviceModel::Pulsar, 2, 0xF3}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Protocols, FirmwareRoadTest,
                         ::testing::Values(RoadCase{"serial", DeviceModel::Gen2017, 3, 0x39},
                                           RoadCase{"opcode", DeviceModel::Pulsar, 3, 0xF3},
                                           RoadCase{"requestNumbered", DeviceModel::OrbitPro, 2, 0xF4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
