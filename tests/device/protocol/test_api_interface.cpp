/*
 * Checks the command interface against a scripted transport and a clock that moves only when told
 * to: the bytes sent, the answers accepted, the waiting rules and the memory download. The fake
 * records each write, hands out queued answers, and delivers memory packets inside the write call
 * itself. A call that has to wait therefore runs on another thread while the test moves the clock,
 * by hand or through RunWithClock. Calls whose packets all come during the write can run directly
 * on the test thread. The last tests cover the blank-page rule and the text form of parameters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_api_parameters.h"
#include "fake_transport.h"
#include "platform/tasks/task_distributor.h"
#include "support/test_support.h"

using Ondavi::APInterface;
using Err = Ondavi::APInterface::APIErr;
using ovtest::Bytes;
using ovtest::FakeTransport;

namespace {

// The interface is built from the transport and the clock, so both are declared before it and
// outlive it. LastWrite needs at least one recorded write.
struct ApiFixture : ::testing::Test {
  platform::ManualClock clock;
  FakeTransport brush;
  APInterface api{brush, false, &clock};
  Bytes LastWrite() { return brush.Writes().back(); }
};

// ---- Command bytes, written out from the wire tables ----

TEST_F(ApiFixture, CommandsWithoutAnswerWriteTheirExactBytes) {
  // Parameters travel as 32 raw bits with the low byte first, whatever their meaning. 0.9f has the
  // bit pattern 0x3F666666 and is sent as 66 66 66 3F.
  std::int32_t bits09 = std::bit_cast<std::int32_t>(0.9f);
  // In the interval commands the word after the opcode is 0x0C for arguments up to 35 and 0x18
  // from 36, followed by the argument itself and then the last value. The cases 35 and 36 hold
  // that switch in place, and 5 goes out unchanged behind 0x0C.
  struct Case {
    const char* name;
    std::function<Err()> send;
    Bytes expected;
  } cases[] = {
      {"interval 12",
       [&] { return api.SetConnectionInterval(12, 200); },
       {0xA0, 0x0C, 0x00, 0x0C, 0x00, 0xC8, 0x00}},
      {"interval 40",
       [&] { return api.SetConnectionInterval(40, 200); },
       {0xA0, 0x18, 0x00, 0x28, 0x00, 0xC8, 0x00}},
      {"interval 35",
       [&] { return api.SetConnectionInterval(35, 200); },
       {0xA0, 0x0C, 0x00, 0x23, 0x00, 0xC8, 0x00}},
      {"interval 36",
       [&] { return api.SetConnectionInterval(36, 200); },
       {0xA0, 0x18, 0x00, 0x24, 0x00, 0xC8, 0x00}},
      {"interval 5",
       [&] { return api.SetConnectionInterval(5, 100); },
       {0xA0, 0x0C, 0x00, 0x05, 0x00, 0x64, 0x00}},
      {"time", [&] { return api.SetTime(0x01020304); }, {0x1A, 0x04, 0x03, 0x02, 0x01}},
      {"param float", [&] { return api.WriteParameter(0, bits09); }, {0x11, 0x00, 0x66, 0x66, 0x66, 0x3F}},
      {"param 49", [&] { return api.WriteParameter(49, -2); }, {0x11, 0x31, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"save params", [&] { return api.SaveParameters(); }, {0x12}},
      {"clear params", [&] { return api.ClearParameters(); }, {0x13}},
      {"offline mode", [&] { return api.SetOfflineMode(5); }, {0x20, 0x05}},
      {"save unsaved", [&] { return api.SaveUnsavedData(); }, {0x30}},
      {"clear data", [&] { return api.ClearDataMemory(); }, {0x35}},
      {"led",
       [&] {
         // Each colour sends three channels and drops the fourth. Channels are scaled by 255 and
         // cut, not rounded: 0.5 gives 127.5 and goes out as 0x7F, 0.999 gives 254.7 and goes out
         // as 0xFE.
         return api.SetLEDEffect(0x0102, 3, 50, {1.0f, 0.5f, 0.0f, 1.0f}, {0.2f, 1.0f, 0.999f, 0.0f});
       },
       {0x40, 0x02, 0x01, 0x03, 0x00, 0x32, 0xFF, 0x7F, 0x00, 0x33, 0xFF, 0xFE}},
      {"motor",
       [&] { return api.SetMotorEffect(500, 2, 40, 200, 10); },
       {0x41, 0xF4, 0x01, 0x02, 0x00, 0x28, 0xC8, 0x0A}},
      {"sector", [&] { return api.SetSectorLEDDuty(1, 2, 3, 4); }, {0x42, 0x01, 0x02, 0x03, 0x04}},
      {"deployment", [&] { return api.PutDeviceBackIntoShelfModeForDeployment(); }, {0xA3}},
      {"travel", [&] { return api.EnableTravelMode(); }, {0xAA}},
  };
  // No answers are queued, so Ok here also shows that these commands do not wait for one.
  for (auto& c : cases) {
    EXPECT_EQ(c.send(), Err::Ok) << c.name;
    EXPECT_EQ(LastWrite(), c.expected) << c.name;
  }
  // The call takes the address first, but the wire carries the length first. With 128 for both the
  // order is invisible; the next check, with address 0x0102 and length 0x4000, shows it.
  EXPECT_EQ(APInterface::EncodeReadMemory(128, 128), (Bytes{0x32, 0x80, 0x00, 0x80, 0x00}));
  EXPECT_EQ(APInterface::EncodeReadMemory(0x0102, 0x4000), (Bytes{0x32, 0x00, 0x40, 0x02, 0x01}));
}

TEST_F(ApiFixture, LedColourChannelsKeepTheLowByteOfTheirIntegerPart) {
  // 2.0 x 255 = 510 = 0x1FE; -0.5 x 255 = -127.5 -> -127 = 0x81.
  Bytes cmd = APInterface::EncodeSetLEDEffect(0, 0, 0, {2.0f, -0.5f, 1e30f, 1}, {});
  EXPECT_EQ(cmd[6], 0xFE);
  EXPECT_EQ(cmd[7], 0x81);
  // 1e30 fits no integer type, and converting such a value directly is undefined in C++. The
  // encoder has to give a defined byte, which is 0.
  EXPECT_EQ(cmd[8], 0x00);
}

TEST_F(ApiFixture, RefusedWriteOrMissingCallbacksAreNotOk) {
  brush.writeResult = false;
  EXPECT_EQ(api.SaveParameters(), Err::IsNotOk);
  int value = 7;
  // The queued answer would be valid, so the failure can come only from the refused write. The
  // output must still be reset from 7 to 0.
  brush.answers.push_back(Bytes{0x10, 0x31, 3, 0, 0, 0});
  EXPECT_EQ(api.ReadParameter(49, value), Err::IsNotOk);
  EXPECT_EQ(value, 0);

  // Without a transport the interface depends on its WriteData and ReadData callbacks, which are
  // added below one at a time.
  APInterface bare(false, &clock);
  EXPECT_EQ(bare.SaveParameters(), Err::IsNotOk);
  Bytes in(6);
  EXPECT_EQ(bare.TransferData({0x10, 0}, in), Err::IsNotOk);
  bare.WriteData = [](const Bytes&) { return true; };
  EXPECT_EQ(bare.TransferData({0x10, 0}, in), Err::IsNotOk) << "no read callback";
  Bytes none;
  bare.ReadData = [](int) { return std::optional<Bytes>(); };
  // An empty input buffer means that no answer is expected, so a ReadData that yields nothing does
  // not turn the result into a failure.
  EXPECT_EQ(bare.TransferData({0x12}, none), Err::Ok) << "no answer expected";
}

// ---- Answers ----

TEST_F(ApiFixture, ReadParameterAnswers) {
  // An answer counts only if it repeats the opcode and the index (0x31 is 49) and carries all four
  // value bytes. The value is signed: four 0xFF bytes give -1.
  struct Case {
    std::optional<Bytes> answer;
    Err err;
    int value;
  } cases[] = {
      {Bytes{0x10, 0x31, 0x03, 0x00, 0x00, 0x00}, Err::Ok, 3},
      {Bytes{0x10, 0x31, 0xFF, 0xFF, 0xFF, 0xFF}, Err::Ok, -1},
      {Bytes{0x10, 0x30, 0x03, 0x00, 0x00, 0x00}, Err::IsNotOk, 0},  // wrong index
      {Bytes{0x11, 0x31, 0x03, 0x00, 0x00, 0x00}, Err::IsNotOk, 0},  // wrong opcode
      {Bytes{0x10, 0x31, 0x03}, Err::IsNotOk, 0},                    // short
      {Bytes{0x10}, Err::IsNotOk, 0},
      {Bytes{}, Err::IsNotOk, 0},
      {std::nullopt, Err::IsNotOk, 0},  // timed out
  };
  for (auto& c : cases) {
    brush.answers.clear();
    brush.answers.push_back(c.answer);
    // Starts at a value no case expects, so the zero after a failure must have been written by the
    // call.
    int value = 99;
    EXPECT_EQ(api.ReadParameter(49, value), c.err);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(LastWrite(), (Bytes{0x10, 0x31}));
  }
}

TEST_F(ApiFixture, ReadParameterBeyondTheSlotsIsSentButRefused) {
  ovtest::LogCapture log;
  // The answer repeats index 50 correctly and is complete, so the refusal comes from the index
  // lying past the last slot, 49.
  brush.answers.push_back(Bytes{0x10, 50, 1, 0, 0, 0});
  int value = 5;
  EXPECT_EQ(api.ReadParameter(50, value), Err::IsNotOk);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(LastWrite(), (Bytes{0x10, 50}));
  auto e = log.Find("Parameter reading error.");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->level, Ondavi::LogLevel::Error);
}

TEST_F(ApiFixture, GetTimeOfflineModeStatusAndCalibration) {
  std::uint32_t time = 1;
  bool valid = true;
  // The time follows the opcode with its low byte first, and the last byte is the validity flag.
  // Without that byte the whole answer is refused and both outputs are reset.
  brush.answers = {Bytes{0x1B, 0x04, 0x03, 0x02, 0x01, 0x01}};
  EXPECT_EQ(api.GetTime(time, valid), Err::Ok);
  EXPECT_EQ(time, 0x01020304u);
  EXPECT_TRUE(valid);
  EXPECT_EQ(LastWrite(), Bytes{0x1B});
  brush.answers = {Bytes{0x1B, 0x04, 0x03, 0x02, 0x01}};  // flag byte missing
  EXPECT_EQ(api.GetTime(time, valid), Err::IsNotOk);
  EXPECT_EQ(time, 0u);
  EXPECT_FALSE(valid);
  brush.answers = {Bytes{0x1C, 0x04, 0x03, 0x02, 0x01, 0x01}};
  EXPECT_EQ(api.GetTime(time, valid), Err::IsNotOk);

  std::uint8_t mode = 9;
  brush.answers = {Bytes{0x21, 0x06}};
  EXPECT_EQ(api.GetOfflineMode(mode), Err::Ok);
  EXPECT_EQ(mode, 6);
  EXPECT_EQ(LastWrite(), Bytes{0x21});
  brush.answers = {Bytes{0x21}};
  EXPECT_EQ(api.GetOfflineMode(mode), Err::IsNotOk);
  EXPECT_EQ(mode, 0);

  int written = 0, pending = 0;
  bool overflow = false;
  // The second byte, 0xEE, differs from the 0x00 that was sent and is still accepted. The next two
  // give 0x1234, then come the overflow flag and the pending count.
  brush.answers = {Bytes{0x31, 0xEE, 0x34, 0x12, 0x01, 0x07}};
  EXPECT_EQ(api.GetMemoryStatus(written, overflow, pending), Err::Ok);
  EXPECT_EQ(LastWrite(), (Bytes{0x31, 0x00}));
  EXPECT_EQ(written, 0x1234);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(pending, 7);
  brush.answers = {Bytes{0x31, 0xEE, 0x34, 0x12, 0x01}};
  EXPECT_EQ(api.GetMemoryStatus(written, overflow, pending), Err::IsNotOk);
  EXPECT_EQ(written, 0);

  std::optional<Ondavi::CalibrationData> cal;
  brush.answers = {Bytes{0x15, 10, 200, 150, 140}};
  EXPECT_EQ(api.ReadCalibrationValues(cal, false), Err::Ok);
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->UnloadedCurrent, 10);
  EXPECT_EQ(cal->LoadedCurrent, 200);
  EXPECT_EQ(cal->UnloadedVoltage, 150);
  EXPECT_EQ(cal->LoadedVoltage, 140);
  EXPECT_EQ(cal->Version, "00000000");
  // The optional still holds the good calibration when the first bad answer arrives, so finding it
  // empty shows that a failure clears old data.
  for (Bytes bad : {Bytes{0x16, 10, 200, 150, 140}, Bytes{0x15, 10, 200}}) {
    brush.answers = {bad};
    EXPECT_EQ(api.ReadCalibrationValues(cal, false), Err::IsNotOk);
    EXPECT_FALSE(cal);
  }
}

// ---- Busy flag, bootloader, one exchange at a time ----

TEST_F(ApiFixture, WritesWaitForTheBusyFlagInFiftyMillisecondSteps) {
  brush.busy = true;
  auto fut = std::async(std::launch::async, [&] { return api.SaveParameters(); });
  // A waiter on the clock means the call has found the transport busy and gone to sleep. Advancing
  // before that could leave it waiting for a step that has already passed.
  ASSERT_TRUE(testing_support::Eventually([&] { return clock.Waiters() == 1; }));
  clock.Advance(platform::Millis(50));
  ASSERT_TRUE(testing_support::Eventually([&] { return clock.Waiters() == 1; }));
  EXPECT_TRUE(brush.Writes().empty());
  // The flag is looked at again only after a full step, so the write goes out on the next advance
  // and not when the flag clears.
  brush.busy = false;
  clock.Advance(platform::Millis(50));
  EXPECT_EQ(fut.get(), Err::Ok);
  EXPECT_EQ(brush.Writes().size(), 1u);
}

// The call runs on the test thread with the clock standing still, so waiting for the busy flag
// would hang here. Neither that flag nor the refused write changes the result.
TEST_F(ApiFixture, StartBootloaderWritesAtOnceAndIsAlwaysOk) {
  brush.busy = true;
  brush.writeResult = false;
  EXPECT_EQ(api.StartBootloader(), Err::Ok);
  EXPECT_EQ(LastWrite(), Bytes(20, 0x00));
}

TEST_F(ApiFixture, AnExchangeWaitsForARunningMemoryRead) {
  // The brush never answers the memory read; a parameter read from another task must not
  // write until the memory read has given up, so its answer cannot be taken by the read.
  auto reader = std::async(std::launch::async, [&] { return api.ReadMemory(0, 16); });
  // The memory read now holds the exchange and waits for its first packet, so the parameter read
  // started below has to queue behind it.
  ASSERT_TRUE(testing_support::Eventually([&] { return clock.Waiters() == 1; }));
  brush.answers.push_back(Bytes{0x10, 0x17, 0x78, 0, 0, 0});
  int value = 0;
  auto param = std::async(std::launch::async, [&] { return api.ReadParameter(23, value); });
  // Real time, not manual time: it gives the second task a chance to write too early if it were
  // not held back.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(brush.Writes().size(), 1u);
  // After 500 ms without a packet the memory read gives up and frees the exchange. The parameter
  // read then writes and takes the queued answer, 0x78 or 120.
  clock.Advance(platform::Millis(500));
  EXPECT_EQ(reader.get(), Err::IsNotOk);
  EXPECT_EQ(param.get(), Err::Ok);
  EXPECT_EQ(value, 120);
  EXPECT_EQ(LastWrite(), (Bytes{0x10, 0x17}));
}

// ---- Memory read ----

TEST_F(ApiFixture, MemoryPacketsAreStoredAndCountedByTheirRules) {
  // Counting and storing are separate. A packet at 16376 with 16 bytes would end at 16392, past
  // the 16384 bytes of the mirror: it completes the read, but its payload is dropped whole.
  struct Case {
    const char* name;
    Bytes packet;
    bool counted;  // the 16-byte read completes with this one packet
    bool stored;   // the payload reached the mirror at address 0
  } cases[] = {
      {"regular", FakeTransport::Packet(0, 16, Bytes(16, 0xAB)), true, true},
      {"outside the mirror", FakeTransport::Packet(16376, 16, Bytes(16, 0xAB)), true, false},
      {"more than 16 bytes", FakeTransport::Packet(0, 17, Bytes(16, 0xAB)), false, false},
      {"short packet", Bytes(19, 0x10), false, false},
      {"long packet", Bytes(21, 0x10), false, false},
      {"empty notification", Bytes{}, false, false},
  };
  for (auto& c : cases) {
    // The mirror and its valid flags outlive a read, so each case needs a new interface to start
    // from a clean state.
    APInterface fresh(brush, false, &clock);
    brush.onWrite = [&](const Bytes& w) {
      if (w[0] == APInterface::CmdReadMemory) brush.Notify(c.packet);
    };
    platform::Clock::Duration took{};
    Err err = ovtest::RunWithClock(
        clock, [&] { return fresh.ReadMemory(0, 16); }, &took);
    EXPECT_EQ(err, c.counted ? Err::Ok : Err::IsNotOk) << c.name;
    // RunWithClock jumps straight to the waiter's deadline, so the time is exact: zero when the
    // packet completes the read during the write, 500 ms when it is ignored.
    EXPECT_EQ(took, c.counted ? platform::Clock::Duration{} : platform::Millis(500)) << c.name;
    auto valid = fresh.DeviceMemoryValid();
    EXPECT_EQ(valid[0] && valid[15] && !valid[16], c.stored) << c.name;
    EXPECT_EQ(fresh.DeviceMemory()[0] == 0xAB, c.stored) << c.name;
    EXPECT_FALSE(valid[16376]) << c.name;
  }
}

TEST_F(ApiFixture, PageReadCompletesWithEightPacketsAndFailsWhenOneIsLost) {
  brush.memory.assign(APInterface::OndaviMemorySize, 0);
  // Each byte holds its own address, so a payload stored at the wrong place would be noticed.
  for (int i = 0; i < 256; ++i) brush.memory[i] = static_cast<std::uint8_t>(i);
  std::vector<float> progress;
  EXPECT_EQ(api.ReadMemory(128, 128, {}, [&](float p) { progress.push_back(p); }), Err::Ok);
  EXPECT_EQ(LastWrite(), (Bytes{0x32, 0x80, 0x00, 0x80, 0x00}));
  auto mem = api.DeviceMemory();
  auto valid = api.DeviceMemoryValid();
  EXPECT_EQ(mem[128], 128);
  EXPECT_EQ(mem[255], 255);
  EXPECT_TRUE(valid[128] && valid[255]);
  EXPECT_FALSE(valid[127] || valid[256]);
  EXPECT_TRUE(progress.empty()) << "all packets came during the write";
  EXPECT_EQ(brush.packetNumber, 8);

  ovtest::LogCapture log;
  // Numbering goes on from the first read, so this loses packet 13, the sixth of the second read.
  // It carries bytes 80 to 95, which is why the first missing address is 80.
  brush.lose = {brush.packetNumber + 5};
  platform::Clock::Duration took{};
  EXPECT_EQ(ovtest::RunWithClock(
                clock, [&] { return api.ReadMemory(0, 128); }, &took),
            Err::IsNotOk);
  EXPECT_EQ(took, platform::Millis(500));
  EXPECT_EQ(log.Count("Timeout on memory read."), 1);
  EXPECT_EQ(api.GetFirstMissingMemory(), 80);
}

TEST_F(ApiFixture, MemoryReadWrapsItsFlagsAndDeliversThroughTheAction) {
  // The handler given to the action is the only way packets arrive.
  APInterface::PacketHandler handler;
  brush.onWrite = [&](const Bytes& w) {
    if (w[0] == APInterface::CmdReadMemory) {
      handler(FakeTransport::Packet(16368, 16, Bytes(16, 1)));
      handler(FakeTransport::Packet(0, 16, Bytes(16, 2)));
    }
  };
  // The read starts 16 bytes before the end of the memory and asks for 32, so its second half
  // continues at address 0. The action must receive the handler before the command is written,
  // because the packets come during the write.
  EXPECT_EQ(api.ReadMemory(16368, 32, [&](const APInterface::PacketHandler& h) { handler = h; }), Err::Ok);
  EXPECT_FALSE(brush.sink) << "the transport's callback stays free when an action is given";
  auto valid = api.DeviceMemoryValid();
  EXPECT_TRUE(valid[16383] && valid[0] && valid[15]);
  // A late packet after the read has ended changes nothing.
  handler(FakeTransport::Packet(100, 16, Bytes(16, 3)));
  EXPECT_FALSE(api.DeviceMemoryValid()[100]);
}

TEST_F(ApiFixture, AbortEndsTheReadAtTheNextPacketTimeout) {
  // Starting a read does not clear an earlier abort request; it takes effect when the wait for a
  // packet runs out.
  api.AbortMemoryRead();
  EXPECT_EQ(ovtest::RunWithClock(clock, [&] { return api.ReadMemory(0, 16); }), Err::ThreadAborted);
  EXPECT_FALSE(api.ShouldAbortMemoryRead());
  // The first read has used up the request, so the same silence now gives an ordinary failure
  // instead of ThreadAborted.
  EXPECT_EQ(ovtest::RunWithClock(clock, [&] { return api.ReadMemory(0, 16); }), Err::IsNotOk);
}

TEST_F(ApiFixture, StoppingTheWorkerTaskEndsTheRead) {
  ovtest::LogCapture log;
  auto task = platform::TaskDistributor::Dispatch<Err>(
      "ReadTest", 0, [&](std::stop_token) { return api.ReadMemory(0, 128); });
  ASSERT_TRUE(testing_support::Eventually([&] { return clock.Waiters() == 1; }));
  // The clock is not advanced in this test, so the stop request itself must wake the waiting read.
  task.Abort();
  auto result = task.Wait(platform::Millis(0));
  ASSERT_TRUE(testing_support::Eventually([&] { return task.HasEnded(); }));
  result = task.Wait(platform::Millis(0));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, Err::ThreadAborted);
  EXPECT_EQ(log.Count("Memory read thread aborted."), 1);
}

// ---- Full reads ----

TEST_F(ApiFixture, FullReadWithoutForceStopsAtTheFirstEmptyPage) {
  brush.memory.assign(APInterface::OndaviMemorySize, 0);
  std::fill_n(brush.memory.begin(), 256, 0x54);  // two pages in use, the third empty
  std::vector<float> progress;
  Err err = ovtest::RunWithClock(clock, [&] {
    return api.ReadAllMemory(
        {}, [&](float p) { progress.push_back(p); }, false, false);
  });
  EXPECT_EQ(err, Err::Ok);
  // Pages have 128 bytes: two in use and a third that must be fetched before it is known to be
  // empty. The first missing address is therefore 3 x 128 = 384.
  EXPECT_EQ(brush.Writes().size(), 3u);
  EXPECT_EQ(api.GetFirstMissingMemory(), 384);
  ASSERT_FALSE(progress.empty());
  // Progress ends at 1 although most of the memory was skipped, so a display still reaches its
  // end.
  EXPECT_EQ(progress.back(), 1.0f);
  // Bytes never read in this download are blanked for decoding.
  auto image = api.MemoryImage();
  EXPECT_EQ(image[0], 0x54);
  EXPECT_EQ(image[400], 0x00);
}

TEST_F(ApiFixture, ForcedFullReadsAskPageByPageOrAllAtOnce) {
  brush.memory.assign(APInterface::OndaviMemorySize, 0x5A);
  EXPECT_EQ(ovtest::RunWithClock(clock, [&] { return api.ReadAllMemory({}, {}, false, true); }), Err::Ok);
  // 16384 / 128 gives 128 requests. The last starts at 127 x 128 = 16256, or 0x3F80, sent as 80
  // 3F.
  EXPECT_EQ(brush.Writes().size(), 128u);
  EXPECT_EQ(brush.Writes()[127], (Bytes{0x32, 0x80, 0x00, 0x80, 0x3F}));

  brush.writes.clear();
  std::vector<float> progress;
  // The mirror is already complete from the first download, yet a forced read asks for everything
  // again, here in one request of 0x4000 bytes.
  EXPECT_EQ(ovtest::RunWithClock(clock,
                                 [&] {
                                   return api.ReadAllMemory(
                                       {}, [&](float p) { progress.push_back(p); }, true, true);
                                 }),
            Err::Ok);
  ASSERT_EQ(brush.Writes().size(), 1u);
  EXPECT_EQ(brush.Writes()[0], (Bytes{0x32, 0x00, 0x40, 0x00, 0x00}));
  EXPECT_EQ(progress.back(), 1.0f);
}

TEST_F(ApiFixture, ABrushThatStopsAnsweringFailsAfterFivePasses) {
  ovtest::LogCapture log;
  Err err = ovtest::RunWithClock(clock, [&] { return api.ReadAllMemory({}, {}, false, true); });
  EXPECT_EQ(err, Err::IsNotOk);
  // With no memory image the fake sends no packets. A full pass would take 128 requests, so five
  // writes in all mean that no pass goes on beyond a page that got no answer.
  EXPECT_EQ(brush.Writes().size(), 5u);
  EXPECT_EQ(log.Count("Reading memory failed."), 1);
}

TEST(ApiBatch, EmptyPageTestUsesTheBlankOfThePlatform) {
  FakeTransport brush;
  platform::ManualClock clock;
  APInterface classic(brush, false, &clock);
  APInterface p3(brush, true, &clock);
  // Nothing has been read, so both interfaces look at an untouched mirror. The same content counts
  // as empty on the classic platform and not on platform 3.
  EXPECT_TRUE(classic.IsBatchEmpty(0, 128));
  EXPECT_FALSE(p3.IsBatchEmpty(0, 128));
  // 16300 + 128 passes the end of the memory, so only the remaining 84 bytes are examined.
  EXPECT_TRUE(classic.IsBatchEmpty(16300, 128)) << "clipped at the end of the memory";
}

// ---- Parameters ----

TEST(OndaviParameterTest, WidthNameAndText) {
  using T = Ondavi::OndaviParameter::eParameterType;
  // The width follows from the index alone: 32 bits up to 19, 16 bits from 20 to 29, 8 bits from
  // 30. The checks sit on both sides of each border.
  EXPECT_EQ(Ondavi::OndaviParameter(19).type, T::PARAM_32bit);
  EXPECT_EQ(Ondavi::OndaviParameter(20).type, T::PARAM_16bit);
  EXPECT_EQ(Ondavi::OndaviParameter(29).type, T::PARAM_16bit);
  EXPECT_EQ(Ondavi::OndaviParameter(30).type, T::PARAM_8bit);

  Ondavi::OndaviParameter p22(22), p39(39), p0(0), p1(1);
  p22.SetName(Ondavi::APIParameters::DisplayName(22));
  p39.SetName(Ondavi::APIParameters::DisplayName(39));
  // Names are cut to 25 units, which is where this longer display name ends.
  EXPECT_EQ(p22.Name(), "Motor modulation type/per");
  EXPECT_EQ(p39.Name(), "Offline vibration notific");
  p1.SetName(std::string(24, 'a') + "\xF0\x9F\x98\x80" + "b");  // a surrogate pair does not fit unit 25
  EXPECT_EQ(p1.Name(), std::string(24, 'a'));
  EXPECT_EQ(Ondavi::APIParameters::DisplayName(47), "Cluestering threshold");

  // Until SetValue has run the text shows "?", so an unread parameter cannot be mistaken for one
  // that holds 0.
  EXPECT_EQ(p22.ToString(), "(Motor modulation type/per): ?");
  p22.SetValue(0x0301);
  EXPECT_TRUE(p22.bValueRead);
  EXPECT_EQ(p22.ToString(), "(Motor modulation type/per):          769 / 0x0301 [16 bit]");
  Ondavi::OndaviParameter p49(49);
  p49.SetName("Motor mode");
  p49.SetValue(3);
  EXPECT_EQ(p49.ToString(), "(Motor mode):                           3 / 0x03 [8 bit]");
  p0.SetValue(-1);
  // The decimal form is signed while the hex form shows the raw bits, with as many digits as the
  // width needs: eight here, four for 16 bits and two for 8.
  EXPECT_EQ(p0.ToString(), "():                                    -1 / 0xFFFFFFFF [32 bit]");
}

}  // namespace
