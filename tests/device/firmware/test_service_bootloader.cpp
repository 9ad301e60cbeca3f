// The bootloader service flashing the three virtual bootloaders over the virtual central:
// whole flashings compared byte for byte, the retries of rows and blocks, the bounds of the
// link waits, and the fault matrix (every step kind cut, left unanswered, damaged or refused,
// then a second attempt from the bootloader the brush stayed in).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "device/core/ov_core.h"
#include "device/firmware/ov_bootloader_choices.h"
#include "device/firmware/ov_firmware_image.h"
#include "device/firmware/ov_service_bootloader.h"
#include "device/link/ov_ble_test_env.h"
#include "device/link/ov_bluetooth_manager.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "sim/brush/bootloader_common.h"
#include "sim/brush/bootloader_opcode.h"

namespace {

using Ondavi::DeviceModel;
using Ondavi::OVServiceBootloader;
using Err = OVServiceBootloader::BootloaderErr;
using Kind = sim::BootloaderFaultKind;
using Bytes = std::vector<std::uint8_t>;

const char* kAddress = "C0:FF:EE:00:10:01";

Bytes Payload(std::size_t size, int seed = 0) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i)
    b[i] = static_cast<std::uint8_t>((i * 31 + i / 251 + seed * 17 + 7) & 0xFF);
  return b;
}

int CountOf(const std::vector<int>& codes, int code) {
  return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

class ServiceBootloaderTest : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    BleTestEnv::SetUp();
    Ondavi::OVCore::BluetoothManager = std::make_shared<Ondavi::OVBluetoothManager>();
    InitialiseCentral();
  }
  void TearDown() override {
    EXPECT_TRUE(testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; }));
    Ondavi::OVCore::BluetoothManager.reset();
    BleTestEnv::TearDown();
  }

  // A brush of the model in its bootloader, linked, expecting an image of `rows` rows.
  void Brush(DeviceModel model, int rows) {
    brush = AddBrush(model, kAddress);
    bootloader = sim::AttachBootloader(brush, clock);
    ASSERT_TRUE(bootloader);
    modelNumber = brush->DeviceInfoText(sim::DeviceInfoField::ModelNumber);
    sw = brush->DeviceInfoText(sim::DeviceInfoField::SoftwareRevision);
    choice = Ondavi::ChooseFirmwareLayout(sw);
    payload = Payload(static_cast<std::size_t>(rows * choice.rowSize));
    bootloader->ExpectFirmware({"9.9.9", Ondavi::FirmwarePayloadChecksum(payload), payload.size()});
    brush->EnterBootloader();
    Connect();
  }
  void Connect() {
    bool linked = false;
    central->Connect(
        kAddress, [&](const std::string&) { linked = true; }, [](const std::string&, const std::string&) {},
        [](const std::string&, const std::string&, const std::string&) {}, [](const std::string&) {});
    ASSERT_TRUE(RunUntil([&] { return linked; }));
  }
  // After a failed attempt: the brush has restarted or the link is gone; link it again.
  void Reconnect() {
    central->Advance(std::chrono::milliseconds(500));
    if (central->IsConnected(kAddress)) {
      central->DisconnectPeripheral(kAddress, [](const std::string&) {});
      ASSERT_TRUE(RunUntil([&] { return !central->IsConnected(kAddress); }));
    }
    Connect();
  }
  // Runs the sequence on a worker, as the update worker does, with a new service object.
  Err Flash(std::optional<Ondavi::Version> hwType = std::nullopt) {
    service = std::make_shared<OVServiceBootloader>(
        kAddress, Ondavi::DeviceInfo("", modelNumber, "", "").IsPlatform3());
    Ondavi::OVFirmwareFile image(payload, hwType.value_or(choice.hwType));
    std::atomic<int> result{-1};
    platform::TaskDistributor::Dispatch("FlashTask", 0, [&, image](std::stop_token) {
      result = static_cast<int>(service->LoadFirmwareFor(modelNumber, sw, image));
    });
    EXPECT_TRUE(RunUntil([&] { return result.load() >= 0; }, 900));
    EXPECT_TRUE(testing_support::Eventually([] { return platform::TaskDistributor::Running() == 0; }));
    central->Advance(std::chrono::milliseconds(500));  // the restart, if one was asked for
    return static_cast<Err>(result.load());
  }
  // Unlinks and removes the brush, for the next case of a table.
  void Forget() {
    if (central->IsConnected(kAddress)) {
      central->DisconnectPeripheral(kAddress, [](const std::string&) {});
      EXPECT_TRUE(RunUntil([&] { return !central->IsConnected(kAddress); }));
    }
    central->RemovePeripheral(kAddress);
    logs.Clear();
  }
  void ExpectFlashed() {
    EXPECT_EQ(bootloader->FlashedImage(), payload);
    EXPECT_FALSE(brush->InBootloader());
    EXPECT_EQ(brush->DeviceInfoText(sim::DeviceInfoField::FirmwareRevision), "9.9.9");
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::VirtualBootloader> bootloader;
  std::shared_ptr<OVServiceBootloader> service;
  std::string modelNumber, sw;
  Ondavi::FirmwareLayoutChoice choice;
  Bytes payload;
};

struct ProtocolCase {
  const char* name;
  DeviceModel model;
  int rows;
};

const ProtocolCase kProtocols[] = {
    {"serial", DeviceModel::Gen2017, 3},
    {"opcode", DeviceModel::Pulsar, 3},
    {"opcodeAdult", DeviceModel::Orbit, 2},
    {"requestNumbered", DeviceModel::OrbitPro, 2},
    {"requestNumberedJ", DeviceModel::PulsarTwo, 2},
};

TEST_F(ServiceBootloaderTest, FlashesEveryProtocolByteForByte) {
  for (const auto& c : kProtocols) {
    SCOPED_TRACE(c.name);
    Brush(c.model, c.rows);
    EXPECT_EQ(Flash(), Err::OK) << logs.Dump();
    ExpectFlashed();
    EXPECT_FLOAT_EQ(service->UploadProgress(), 1.0f);
    EXPECT_EQ(service->TotalParts(), c.rows);
    EXPECT_EQ(service->GetChunkSize(), choice.rowSize);
    const auto requests = bootloader->Requests();
    if (choice.protocol == Ondavi::BootloaderProtocol::Serial) {
      for (const auto& r : requests) EXPECT_LE(r.size(), 20u);
    }
    if (choice.protocol == Ondavi::BootloaderProtocol::Opcode) {
      auto params = std::dynamic_pointer_cast<sim::OpcodeBootloader>(bootloader)->ConnectionParameters();
      ASSERT_TRUE(params);
      EXPECT_EQ(params->interval, 12);
      EXPECT_EQ(params->timeout, 100);
      EXPECT_EQ(CountOf(bootloader->Codes(), 0xF2), c.rows);  // MTU 150: one chunk a row
    }
    if (choice.protocol == Ondavi::BootloaderProtocol::RequestNumbered) {
      // Request numbers run on from 1 through the whole flashing.
      for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i][0], static_cast<std::uint8_t>(i + 1));
      EXPECT_NE(logs.Context("MTU size changed.").find("\"size\":517"), std::string::npos);
    }
    Forget();
  }
}

// A row (block) that fails once is sent again and the image still arrives whole.
TEST_F(ServiceBootloaderTest, RetriesARowOrBlock) {
  struct Case {
    const char* name;
    DeviceModel model;
    sim::BootloaderFault fault;
    const char* warning;
    int retryCode;  // the request that announces the retry
    int retryCount;
  };
  const Case cases[] = {
      // The first piece of row 2 goes unanswered: test and retry, then row 2 again.
      {"serialNoAnswer",
       DeviceModel::Gen2017,
       {Kind::NoAnswer, 0x37, 11},
       "Failed programming row, retrying.",
       0x51,
       1},
      // Row 1 is written but its confirmation is damaged: the retry takes it back.
      {"serialCorrupt",
       DeviceModel::Gen2017,
       {Kind::CorruptAnswer, 0x39},
       "Failed programming row, retrying.",
       0x51,
       1},
      {"opcodeCorrupt",
       DeviceModel::Pulsar,
       {Kind::CorruptAnswer, 0xF2, 1},
       "Error occured during chunk transfer.",
       0xF5,
       1},
      {"opcodeError",
       DeviceModel::Orbit,
       {Kind::ErrorStatus, 0xF2},
       "Error occured during chunk transfer.",
       0xF5,
       1},
      // The finish answer reports a failed check: 2 s pause, "Retry...", block restart.
      {"nordicCrc", DeviceModel::OrbitPro, {Kind::ErrorStatus, 0xF4}, "Retry...", 0xF3, 2 + 2},
      // The block restart of block 2 goes unanswered. (A lost finish answer cannot be
      // retried: the brush has counted the block, and the page count then ends the flashing.)
      {"nordicNoAnswer", DeviceModel::PulsarTwo, {Kind::NoAnswer, 0xF3, 1}, "Retry...", 0xF3, 1 + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Brush(c.model, 2);
    bootloader->InjectFault(c.fault);
    EXPECT_EQ(Flash(), Err::OK) << logs.Dump();
    ExpectFlashed();
    EXPECT_EQ(logs.Count(c.warning), 1);
    EXPECT_EQ(CountOf(bootloader->Codes(), c.retryCode), c.retryCount);
    if (std::string(c.name) == "nordicCrc") {
      EXPECT_EQ(logs.Count("[OTA] CRC check failed"), 1);
    }
    if (std::string(c.name).rfind("serial", 0) == 0) {
      EXPECT_EQ(CountOf(bootloader->Codes(), 0x50), 1);
    }
    Forget();
  }
}

// Each step kind of each protocol cut (link dropped), left unanswered (an answered request
// without its answer, a write-only request without its confirmation), answered with a damaged
// answer and refused with the protocol's error status (a write error for write-only requests),
// every time it is sent. The brush stays in its bootloader and a second attempt flashes it;
// where the fault hits the request that restarts the brush, the image was already verified.
TEST_F(ServiceBootloaderTest, FaultMatrix) {
  struct Step {
    DeviceModel model;
    int code;
    bool writeOnly;
    bool restart;  // the final restart request
  };
  const Step steps[] = {
      {DeviceModel::Gen2017, 0x38, false, false},  {DeviceModel::Gen2017, 0x35, true, false},
      {DeviceModel::Gen2017, 0x37, false, false},  {DeviceModel::Gen2017, 0x39, false, false},
      {DeviceModel::Gen2017, 0x31, false, false},  {DeviceModel::Gen2017, 0x3B, true, true},
      {DeviceModel::Pulsar, 0xF0, false, false},   {DeviceModel::Pulsar, 0xE0, true, false},
      {DeviceModel::Pulsar, 0xF1, false, false},   {DeviceModel::Pulsar, 0xF2, false, false},
      {DeviceModel::Pulsar, 0xF3, false, false},   {DeviceModel::Pulsar, 0xF4, true, true},
      {DeviceModel::OrbitPro, 0xFE, false, false}, {DeviceModel::OrbitPro, 0xA0, true, false},
      {DeviceModel::OrbitPro, 0xF1, false, false}, {DeviceModel::OrbitPro, 0xF3, false, false},
      {DeviceModel::OrbitPro, 0xF2, true, false},  {DeviceModel::OrbitPro, 0xF4, false, false},
      {DeviceModel::OrbitPro, 0xFC, true, true},
  };
  enum class Fault { Cut, Unanswered, Corrupt, Refused };
  const char* const faultNames[] = {"cut", "unanswered", "corrupt", "refused"};
  int cases = 0;
  for (const auto& step : steps) {
    for (Fault fault : {Fault::Cut, Fault::Unanswered, Fault::Corrupt, Fault::Refused}) {
      if (fault == Fault::Corrupt && step.writeOnly) continue;  // no answer to damage
      char name[64];
      std::snprintf(name, sizeof name, "model %d code 0x%02X %s", static_cast<int>(step.model), step.code,
                    faultNames[static_cast<int>(fault)]);
      SCOPED_TRACE(name);
      ++cases;
      Brush(step.model, 2);
      Kind kind = Kind::DropLink;
      switch (fault) {
        case Fault::Cut: kind = Kind::DropLink; break;
        case Fault::Unanswered: kind = step.writeOnly ? Kind::NoConfirmation : Kind::NoAnswer; break;
        case Fault::Corrupt: kind = Kind::CorruptAnswer; break;
        case Fault::Refused: kind = Kind::ErrorStatus; break;
      }
      bootloader->InjectFault({kind, step.code, 0, -1});
      const Err first = Flash();
      if (step.restart) {
        // The image is written and verified; the restart request's outcome is not looked at
        // (a brush that restarts at once often fails the write). Lost (cut) or refused, the
        // brush stays in its bootloader; unconfirmed, it did restart.
        EXPECT_EQ(first, Err::OK) << logs.Dump();
        EXPECT_EQ(brush->InBootloader(), fault == Fault::Cut || fault == Fault::Refused);
      } else if ((step.code == 0xE0 && fault != Fault::Cut) || (step.code == 0xA0 && fault == Fault::Unanswered)) {
        // The connection-parameter request's outcome is not looked at, and a write that was
        // never confirmed no longer holds the busy flag: the flashing goes on. (A refused
        // request-numbered one still fails the attempt: the brush never saw its number, so
        // the next request's number skips one and is refused.)
        EXPECT_EQ(first, Err::OK) << logs.Dump();
        ExpectFlashed();
      } else if (step.code == 0x31 && fault != Fault::Cut) {
        // No good verification answer: the update fails, although the brush, whose image
        // passes its own check, starts it when told to leave the bootloader.
        EXPECT_EQ(first, Err::IsNotOk);
        EXPECT_FALSE(brush->InBootloader());
      } else {
        EXPECT_EQ(first, Err::IsNotOk) << logs.Dump();
        EXPECT_TRUE(brush->InBootloader());
        EXPECT_EQ(bootloader->ApplicationStarts(), 0);
      }
      if (brush->InBootloader()) {
        bootloader->ClearFaults();
        Reconnect();
        EXPECT_EQ(Flash(), Err::OK) << logs.Dump();
        ExpectFlashed();
      }
      Forget();
    }
  }
  std::printf("[ fault matrix ] %d cases: %zu step kinds x {cut, unanswered, corrupt, refused}\n", cases,
              std::size(steps));
}

TEST_F(ServiceBootloaderTest, RefusesImagesThatAreNotWholeRows) {
  struct Case {
    DeviceModel model;
    std::size_t size;
    const char* message;
  };
  const Case cases[] = {
      {DeviceModel::Gen2017, 130, "Invalid firmware file size, should be multiple of 131."},
      {DeviceModel::Gen2017, 0, "Invalid firmware file size, should be multiple of 131."},
      {DeviceModel::Pulsar, 145, "Invalid firmware file size, should be multiple of 144."},
      {DeviceModel::OrbitPro, 4113, "Invalid firmware file size, should be multiple of 4112."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Brush(c.model, 1);
    payload = Payload(c.size);
    EXPECT_EQ(Flash(), Err::IsNotOk);
    EXPECT_EQ(logs.Count(c.message), 1) << logs.Dump();
    EXPECT_TRUE(bootloader->Requests().empty());
    Forget();
  }
  Brush(DeviceModel::Gen2017, 1);
  sw = "3.0";
  EXPECT_EQ(Flash(), Err::IsNotOk);
  EXPECT_TRUE(bootloader->Requests().empty());
}

TEST_F(ServiceBootloaderTest, SerialImageFailingVerificationFailsTheUpdate) {
  Brush(DeviceModel::Gen2017, 2);
  bootloader->ExpectFirmware({"9.9.9", Ondavi::FirmwarePayloadChecksum(payload) + 1, payload.size()});
  EXPECT_EQ(Flash(), Err::IsNotOk);
  EXPECT_EQ(logs.Count("Application verification failed."), 1) << logs.Dump();
  EXPECT_EQ(bootloader->Codes().back(), 0x3B);  // the same wire sequence to its end
  EXPECT_TRUE(brush->InBootloader());
  EXPECT_EQ(bootloader->Image(), payload);
}

TEST_F(ServiceBootloaderTest, OpcodeRefusesAnotherHardwareBeforeErasing) {
  Brush(DeviceModel::Pulsar, 1);  // 103.1
  EXPECT_EQ(Flash(Ondavi::Version(103, 5)), Err::IsNotOk);
  EXPECT_EQ(logs.Count("Incompatible update package."), 1);
  EXPECT_EQ(bootloader->Codes(), (std::vector<int>{0xF0}));
}

// An MTU report outside 23..asked is replaced by 23; no report at all fails the flashing
// after the bound, with the reboot the opcode protocol owes after its memory clear.
TEST_F(ServiceBootloaderTest, MtuReportsAreBounded) {
  for (int answer : {10, 0, 1000}) {
    SCOPED_TRACE(answer);
    Brush(DeviceModel::Pulsar, 2);
    central->SetMtuAnswer(answer);
    EXPECT_EQ(Flash(), Err::OK) << logs.Dump();
    ExpectFlashed();
    EXPECT_EQ(CountOf(bootloader->Codes(), 0xF2), 2 * 9);  // MTU 23: nine chunks a row
    central->SetMtuAnswer(std::nullopt);
    Forget();
  }
  Brush(DeviceModel::Pulsar, 2);
  platform::ble::LinkFault silentMtu;
  silentMtu.operation = platform::ble::GattOperation::RequestMtu;
  silentMtu.action = platform::ble::FaultAction::NoAnswer;
  central->InjectFault(silentMtu);
  EXPECT_EQ(Flash(), Err::IsNotOk);
  EXPECT_EQ(logs.Count("Timeout on MTU change."), 1);
  EXPECT_EQ(bootloader->Codes().back(), 0xF4);
  EXPECT_TRUE(brush->InBootloader());
}

TEST_F(ServiceBootloaderTest, ProgressStaysAtItsLastValueAfterAFailure) {
  Brush(DeviceModel::Pulsar, 3);
  service = std::make_shared<OVServiceBootloader>(kAddress, false);
  EXPECT_EQ(service->UploadProgress(), 0.0f);
  bootloader->InjectFault({Kind::NoAnswer, 0xF3, 1, 1});  // the block write of row 2
  EXPECT_EQ(Flash(), Err::IsNotOk);
  EXPECT_EQ(logs.Count("Failed programming row."), 1);
  EXPECT_FLOAT_EQ(service->UploadProgress(), 2.0f / 3.0f);
}

TEST_F(ServiceBootloaderTest, PlatformThreeRestartRequestNeverBlocksTheMainThread) {
  brush = AddBrush(DeviceModel::OrbitPro, kAddress);
  bootloader = sim::AttachBootloader(brush, clock);
  Connect();
  auto restart = std::make_shared<OVServiceBootloader>(kAddress, true);
  EXPECT_EQ(restart->ServiceUUID(), "54022407-0200-afb1-e511-542660cd3e69");
  EXPECT_EQ(restart->ReadUUID(), "54020001-0200-afb1-e511-542660cd3e69");
  EXPECT_EQ(restart->writeUUID, restart->ReadUUID());
  platform::MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
  restart->StartBootloader();  // returns at once: the confirmation comes on this thread
  EXPECT_TRUE(RunUntil([&] { return brush->InBootloader(); }));
  EXPECT_EQ(bootloader->Requests(),
            (std::vector<Bytes>{{0x01, 0xFC, Ondavi::BootloaderChoices::NordicBootloaderEntryGuard}}));
  platform::MainThreadDispatcher::SetMainThread(std::thread::id());
  EXPECT_EQ(OVServiceBootloader(kAddress, false).ReadUUID(), "00060001-f8ce-11e4-abf4-0002a5d5c51b");
}

}  // namespace
