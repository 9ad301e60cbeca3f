// The brush side of the three bootloader protocols, checked against requests and answers
// written out by hand from the wire tables (so that the app and the simulator cannot agree
// on a mistake), and the restart after a flashing.

#include <gtest/gtest.h>

#include "device/firmware/ov_bootloader_choices.h"
#include "device/firmware/ov_firmware_image.h"
#include "platform/ble/virtual_ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "sim/brush/bootloader_nordic.h"
#include "sim/brush/bootloader_opcode.h"
#include "sim/brush/bootloader_serial.h"
#include "sim/brush/brush_factory.h"
#include "sim/brush/brush_uuids.h"

namespace sim {
namespace {

using Ondavi::DeviceModel;

// Plays the app's side of the link with a virtual central and a manual clock. Link or Connect
// comes first, then Send or Exchange. What the brush notifies is gathered in answers by the
// subscription that Connect makes.
class BootloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    central.Initialise(true, false, {}, {});
    central.Deliver();
  }
  void TearDown() override { platform::MainThreadDispatcher::Drain(); }

  // Links a brush of the model, attaches its bootloader and, unless told otherwise, puts the
  // brush into its bootloader first.
  void Link(DeviceModel model, bool inBootloader = true) {
    brush = MakeBrush(model, "C0:00:00:00:00:0B", clock);
    // The bootloader is attached and, if wanted, entered before the brush is added to the central,
    // so that the connection already finds it in that state.
    bootloader = AttachBootloader(brush, clock);
    ASSERT_TRUE(bootloader);
    if (inBootloader) brush->EnterBootloader();
    central.AddPeripheral(brush);
    Connect();
  }
  void Connect() {
    // Answers from an earlier link must not be counted with those of the new one.
    answers.clear();
    central.Connect(brush->Address(), {}, {}, {}, {});
    ASSERT_TRUE(central.RunUntilIdle());
    central.SubscribeWithDeviceAddress(
        brush->Address(), uuids::kBootloaderService, brush->BootloaderCharacteristic(), {},
        [this](const std::string&, const std::string&, const Bytes& b) { answers.push_back(b); });
    ASSERT_TRUE(central.RunUntilIdle());
  }
  bool Send(const Bytes& request) {
    bool confirmed = false;
    central.WriteCharacteristic(brush->Address(), uuids::kBootloaderService,
                                brush->BootloaderCharacteristic(), request, static_cast<int>(request.size()),
                                true, [&](const std::string&) { confirmed = true; });
    // The central does its work here. When this returns, the confirmation and the notifications
    // due without moving the clock have arrived, so the caller can look at answers directly.
    central.RunUntilIdle();
    return confirmed;
  }
  // The answers of a list of requests, every request confirmed.
  std::vector<Bytes> Exchange(const std::vector<Bytes>& requests) {
    // The result holds the answers to this list alone. Some requests get none, so the answers
    // match the requests in order but not one to one.
    answers.clear();
    for (const Bytes& r : requests) EXPECT_TRUE(Send(r));
    return answers;
  }

  // The clock has to stay above central, because members are initialised in the order of
  // declaration and central takes the clock.
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::ble::VirtualBleCentral central{clock};
  std::shared_ptr<VirtualBrush> brush;
  std::shared_ptr<VirtualBootloader> bootloader;
  std::vector<Bytes> answers;
};

TEST_F(BootloaderTest, SerialChecksEveryFrame) {
  Link(DeviceModel::Gen2017);
  // A frame is 0x01, a code, the data length with the low byte first, the data, a checksum with
  // the low byte first, and 0x17. The checksum is the negated 16-bit sum of the bytes before it:
  // for "enter" 0x01 + 0x38 = 0x39, negated 0xFFC7, sent as C7 FF. Seven requests give five
  // answers, since sync and test get none. Answers carry a status in place of the code, such as
  // 0x04 for the wrong checksum.
  EXPECT_EQ(Exchange({
                {0x01, 0x38, 0x00, 0x00, 0xC7, 0xFF, 0x17},                    // enter
                {0x01, 0x38, 0x00, 0x00, 0xC8, 0xFF, 0x17},                    // enter, checksum wrong
                {0x01, 0x35, 0x00, 0x00, 0xCA, 0xFF, 0x17},                    // sync: no answer
                {0x01, 0x37, 0x03, 0x00, 0xAA, 0xBB, 0xCC, 0x94, 0xFD, 0x17},  // three row bytes
                {0x01, 0x39, 0x00, 0x00, 0xC6, 0xFF, 0x17},                    // program: row too short
                {0x01, 0x31, 0x00, 0x00, 0xCE, 0xFF, 0x17},                    // verify: nothing held
                {0x01, 0x50, 0x00, 0x00, 0xAF, 0xFF, 0x17},                    // test: no answer
            }),
            (std::vector<Bytes>{
                {0x01, 0x00, 0x08, 0x00, 0x69, 0x30, 0x12, 0x2E, 0x11, 0x00, 0x0E, 0x01, 0xFE, 0xFE, 0x17},
                {0x01, 0x04, 0x00, 0x00, 0xFB, 0xFF, 0x17},
                {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x17},
                {0x01, 0x03, 0x00, 0x00, 0xFC, 0xFF, 0x17},
                {0x01, 0x00, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0x17},
            }));
  // The three row bytes were taken in, but the program request was refused, so nothing reached the
  // image.
  EXPECT_TRUE(bootloader->Image().empty());
}

TEST_F(BootloaderTest, OpcodeChecksChunksAndCountsBlocks) {
  Link(DeviceModel::Pulsar);  // "8.6.17": hardware type 103.1
  Bytes chunkBadSum = {0xF2, 0x02, 0x01, 0x02, 0xF8, 0x00};
  // A chunk is 0xF2, the length, the data, the low byte of the sum of these, and a zero: F2 + 02 +
  // 01 + 02 = F7. Answers begin with 0x1A when accepted and 0x1E when refused. The same chunk is
  // refused before the clear (0xF1) and accepted after it. A wrong sum costs that chunk but not
  // the session, and the block request 0xF3 is refused while the row is not full.
  EXPECT_EQ(Exchange({
                {0xF0},
                {0xF2, 0x02, 0x01, 0x02, 0xF7, 0x00},  // before the memory clear
                {0xF1},
                {0xF2, 0x02, 0x01, 0x02, 0xF7, 0x00},
                chunkBadSum,
                {0xF2, 0x02, 0x01, 0x02, 0xF7, 0x00},
                {0xF3, 0x00, 0x00, 0x00, 0x00, 0xF3},  // 2 of 144 bytes
                {0xF5},
            }),
            (std::vector<Bytes>{
                {0x1A, 0x67, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
                {0x1E, 0x00},
                {0x1A},
                {0x1A, 0x02},
                {0x1E, 0x00},
                {0x1A, 0x02},
                {0x1E, 0x00},
                {0x1A},
            }));
  // A whole row in one chunk of 144 bytes (MTU 150: the request is 147 bytes).
  Bytes chunk = {0xF2, 144};
  // The sum is cut to eight bits at each step. It starts at 242 + 144 = 386, kept as 130; the data
  // 0 to 143 add 10296, which is 56 modulo 256, so the byte sent is 186 (0xBA).
  auto sum = static_cast<std::uint8_t>(0xF2 + 144);
  for (int i = 0; i < 144; ++i) {
    chunk.push_back(static_cast<std::uint8_t>(i));
    sum = static_cast<std::uint8_t>(sum + i);
  }
  chunk.push_back(sum);
  chunk.push_back(0);
  // The accepted block is reported as number 1, so the 0xF3 refused above was not counted.
  EXPECT_EQ(Exchange({chunk, {0xF3, 0x00, 0x00, 0x00, 0x00, 0xF3}}),
            (std::vector<Bytes>{{0x1A, 144}, {0x1A, 0x01}}));
  EXPECT_EQ(bootloader->Image().size(), 144u);
}

TEST_F(BootloaderTest, NordicChecksNumbersAndFamily) {
  Link(DeviceModel::OrbitPro);  // "OVAV3100": family 'A'
  // The first byte numbers the requests and comes back in the answer, followed by the request code
  // and a status, 0x01 for success. A refused family does not use up its number: the second try is
  // 1 again. 0x4A is 'J' and 0x41 is 'A'.
  EXPECT_EQ(Exchange({
                {0x01, 0xFE, 0x4A},  // foreign family
                {0x01, 0xFE, 0x41},
                {0x02, 0xF1},
                {0x04, 0xF3},  // number 3 expected
                {0x05, 0xF4},  // finish without parts
            }),
            (std::vector<Bytes>{
                {0x01, 0xFE, 0x41, 0x00},
                {0x01, 0xFE, 0x41, 0x01},
                {0x02, 0xF1, 0x01},
                {0x04, 0xF3, 0xF0},
                {0x05, 0xF4, 0xFB, 0x00},
            }));
  auto nordic = std::dynamic_pointer_cast<NordicBootloader>(bootloader);
  // Just the jump from 2 to 4 counts as wrong. The 5 after it is in order again, although the 4
  // was refused.
  EXPECT_EQ(nordic->WrongNumbers(), 1);
}

// One block written by hand, then the reboot: the new application only with the right sum.
TEST_F(BootloaderTest, NordicRestartsIntoTheImageItCanVerify) {
  // The two passes differ in the announced checksum alone, so that decides whether the new
  // application starts.
  for (bool rightSum : {true, false}) {
    SCOPED_TRACE(rightSum);
    Link(DeviceModel::OrbitPro);
    Bytes block(4112);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t sum = Ondavi::FirmwarePayloadChecksum(block);
    // The expected version, checksum and size are set before the transfer. In the second pass the
    // checksum is off by one while the bytes sent stay the same.
    bootloader->ExpectFirmware({"1.2.0", rightSum ? sum : sum + 1, block.size()});
    Bytes part = {0x04, 0xF2};
    part.insert(part.end(), block.begin(), block.end());
    // Five requests bring four answers: the part with the block gets none of its own, and the
    // finish request 0xF4 reports on it.
    EXPECT_EQ(
        Exchange({{0x01, 0xFE, 0x41}, {0x02, 0xF1}, {0x03, 0xF3}, part, {0x05, 0xF4}}),
        (std::vector<Bytes>{
            {0x01, 0xFE, 0x41, 0x01}, {0x02, 0xF1, 0x01}, {0x03, 0xF3, 0x01}, {0x05, 0xF4, 0x01, 0x01}}));
    Send({0x06, 0xFC});
    // The restart runs on the manual clock, so nothing happens until the time is moved on.
    central.Advance(std::chrono::milliseconds(300));
    EXPECT_FALSE(central.IsConnected(brush->Address()));
    // With the wrong sum the brush comes back in its bootloader, still reports its old revision
    // "1.0.5", and has started no application.
    EXPECT_EQ(brush->InBootloader(), !rightSum);
    EXPECT_EQ(brush->DeviceInfoText(DeviceInfoField::FirmwareRevision), rightSum ? "1.2.0" : "1.0.5");
    EXPECT_EQ(bootloader->ApplicationStarts(), rightSum ? 1 : 0);
    // The next pass links a new brush with the same address, so this one has to go first.
    central.RemovePeripheral(brush->Address());
  }
}

TEST_F(BootloaderTest, PlatformThreeRestartRequestWorksWhileTheApplicationRuns) {
  Link(DeviceModel::PulsarTwo, /*inBootloader=*/false);
  // The application is still running, and the request goes to the bootloader characteristic all
  // the same. The guard byte comes from the app's own constant, so both sides use the same value.
  EXPECT_TRUE(Send({0x01, 0xFC, Ondavi::BootloaderChoices::NordicBootloaderEntryGuard}));
  central.Advance(std::chrono::milliseconds(300));
  EXPECT_TRUE(brush->InBootloader());
  EXPECT_FALSE(central.IsConnected(brush->Address()));
}

TEST_F(BootloaderTest, FaultsHitTheChosenStep) {
  Link(DeviceModel::Pulsar);
  bootloader->InjectFault({BootloaderFaultKind::NoAnswer, 0xF1});
  bootloader->InjectFault({BootloaderFaultKind::CorruptAnswer, 0xF5});
  bootloader->InjectFault({BootloaderFaultKind::ErrorStatus, 0xF0});
  bootloader->InjectFault({BootloaderFaultKind::NoConfirmation, 0xE0});
  // A fault waits for its request code. 0xF1 is confirmed but gets no answer, which leaves two
  // answers for three requests: 0x1A ^ 0x55 = 0x4F for 0xF5, and for 0xF0 the usual data behind
  // the refusal byte 0x1E.
  EXPECT_EQ(Exchange({{0xF1}, {0xF5}, {0xF0}}),
            (std::vector<Bytes>{{0x1A ^ 0x55}, {0x1E, 0x67, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}}));
  // With NoConfirmation the write itself stays unconfirmed, so Send returns false. Under NoAnswer
  // above it still returned true.
  EXPECT_FALSE(Send({0xE0, 12, 0, 12, 0, 100, 0}));
  EXPECT_EQ(Exchange({{0xF1}}), (std::vector<Bytes>{{0x1A}}));  // each fault hit once
  bootloader->InjectFault({BootloaderFaultKind::DropLink, 0xF1});
  Send({0xF1});
  // Losing the link does not take the brush out of its bootloader, so an update could go on after
  // a new connection.
  EXPECT_FALSE(central.IsConnected(brush->Address()));
  EXPECT_TRUE(brush->InBootloader());
}

}  // namespace
}  // namespace sim
