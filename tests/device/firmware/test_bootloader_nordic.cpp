/*
 * Runs the Nordic bootloader interface against a scripted channel that records each write and
 * hands back queued answers, so the tests compare exact request bytes, results, debug messages and
 * pauses. A request is a number byte, an opcode byte and its arguments. A block transfer sends a
 * restart, then numbered parts, then a finish request, and only the restart and the finish read an
 * answer. Answers must be queued before the call that reads them.
 */
#include <gtest/gtest.h>

#include "device/firmware/ov_bootloader_nordic.h"
#include "firmware_test_util.h"

namespace Ondavi {
namespace {

using BI = BootloaderInterfaceNordic;
using testutil::LogCapture;
using testutil::ScriptedChannel;

// Data and command writes go to the same list, so their relative order can be checked. Sleep only
// records its length, which keeps the tests from really waiting.
struct NordicFixture : ::testing::Test {
  NordicFixture() {
    bl.WriteData = ch.Writer();
    bl.WriteCommand = ch.Writer();
    bl.ReadData = ch.Reader();
    bl.Sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(static_cast<int>(d.count())); };
  }
  ScriptedChannel ch;
  BI bl;
  std::vector<int> sleeps;
  LogCapture log;
};

TEST_F(NordicFixture, RequestsAreNumberedFromOneAndWrap) {
  ch.answers.push_back(Bytes{0x01, 0xF1, 0x01});
  ch.answers.push_back(Bytes{0x02, 0xF3, 0x01});
  EXPECT_TRUE(bl.OTA_Prepare());
  EXPECT_TRUE(bl.OTA_RestartBlock());
  // No answer is queued from here on, so the reboot and the connection update must succeed on a
  // confirmed write alone.
  EXPECT_TRUE(bl.OTA_Reboot());
  EXPECT_TRUE(bl.UpdateConnectionParameters(12, 100));
  EXPECT_EQ(ch.writes, (std::vector<Bytes>{{0x01, 0xF1},
                                           {0x02, 0xF3},
                                           {0x03, 0xFC},
                                           {0x04, 0xA0, 0x0C, 0x00, 0x0C, 0x00, 0x64, 0x00}}));
  // The number is one byte: 254 is followed by 255, then 0, then 1. Zero is a valid number after a
  // wrap, although a new interface starts at 1.
  bl.currentRequestID = 254;
  EXPECT_EQ(bl.NextRequestID(), 255);
  EXPECT_EQ(bl.NextRequestID(), 0);
  EXPECT_EQ(bl.NextRequestID(), 1);

  EXPECT_EQ(BI::MinimumInterval(12), 12);
  // The result does not fall below 12 here, even for 0. That is why the request above, made with
  // 12, carries 0C 00 twice, low byte first.
  EXPECT_EQ(BI::MinimumInterval(0), 12);
  EXPECT_EQ(BI::MinimumInterval(36), 24);
  EXPECT_EQ(BI::CreateRebootToBootloaderRequest(1),
            (Bytes{0x01, 0xFC, BootloaderChoices::NordicBootloaderEntryGuard}));
  const auto params = BI::ParseConnectionParameters(BI::ParseRequest(ch.writes[3])->args);
  ASSERT_TRUE(params.has_value());
  EXPECT_EQ(params->minimumInterval, 12);
  EXPECT_EQ(params->timeout, 100);
}

TEST_F(NordicFixture, ActivationEchoesTheModelFamily) {
  const std::uint8_t av = BootloaderChoices::NordicFamilyOVAV;
  const std::uint8_t jv = BootloaderChoices::NordicFamilyOVJV;
  // The rows with the wrong family byte prove nothing unless the two values differ.
  ASSERT_NE(av, jv);
  struct Case {
    const char* model;
    std::optional<Bytes> answer;
    bool ok;
    const char* last;
  };
  const Case cases[] = {
      {"OVAV3-1", Bytes{0x01, 0xFE, av, 0x01}, true, "[OTA] Activated"},
      {"OVJV3-1", Bytes{0x01, 0xFE, jv, 0x01}, true, "[OTA] Activated"},
      {"OVAV3-1", Bytes{0x01, 0xFE, jv, 0x01}, false, "[OTA] Activation failed"},
      {"OVAV3-1", Bytes{0x01, 0xFE, av, 0x00}, false, "[OTA] Activation failed"},
      {"OVAV3-1", Bytes{0x01, 0xFE, av, 0x01, 0x00}, false, "[OTA] Activation failed"},
      {"OVAV3-1", std::nullopt, false, "[OTA] Activation failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // A new interface starts numbering at 1 again, which lets each row's answer begin with 0x01.
    BI fresh;
    ScriptedChannel channel;
    channel.answers.push_back(c.answer);
    fresh.WriteData = channel.Writer();
    fresh.ReadData = channel.Reader();
    log.events.clear();
    EXPECT_EQ(fresh.OTA_Activate(c.model), c.ok);
    ASSERT_EQ(channel.writes.size(), 1u);
    EXPECT_EQ(channel.writes[0], (Bytes{0x01, 0xFE, *BI::ModelFamilyByte(c.model)}));
    EXPECT_EQ(log.Messages(LogLevel::Debug).back(), c.last);
  }
  // An unknown model sends nothing.
  EXPECT_FALSE(bl.OTA_Activate("OV2017"));
  EXPECT_TRUE(ch.writes.empty());
  EXPECT_EQ(log.Messages(LogLevel::Debug).back(), "[OTA] Brush model not recognized");
}

TEST_F(NordicFixture, FinishAnswersAndTheirTexts) {
  struct Case {
    std::optional<Bytes> answer;
    bool ok;
    std::uint32_t pages;
    const char* text;
    bool pause;
  };
  // Success takes exactly four bytes with status 0x01, and the fourth is the page count. An answer
  // of three or more bytes that fails is followed by a 2000 ms pause; a shorter or absent one is
  // not.
  const Case cases[] = {
      {Bytes{0x01, 0xF4, 0x01, 0x02}, true, 2, "[OTA] OK", false},
      {Bytes{0x01, 0xF4, 0xF3, 0x00}, false, 0, "[OTA] CRC check failed", true},
      {Bytes{0x01, 0xF4, 0xFA, 0x00}, false, 0, "[OTA] Memory error - not cleared", true},
      {Bytes{0x01, 0xF4, 0x01}, false, 0, "[OTA] Unknown error", true},  // 3 bytes is no success
      {Bytes{0x01, 0xF4, 0x01, 0x02, 0x00}, false, 0, "[OTA] Unknown error", true},
      {Bytes{0x01, 0xF4}, false, 0, "[OTA] Failed", false},
      {std::nullopt, false, 0, "[OTA] Failed", false},
  };
  for (const Case& c : cases) {
    ch.answers.push_back(c.answer);
    sleeps.clear();
    log.events.clear();
    // Starts at a value no row expects, so a failed finish must be seen to set it to 0.
    std::uint32_t pages = 99;
    EXPECT_EQ(bl.OTA_FinishBlock(pages), c.ok) << c.text;
    EXPECT_EQ(pages, c.pages) << c.text;
    EXPECT_EQ(log.Messages(LogLevel::Debug).back(), c.text);
    EXPECT_EQ(sleeps, c.pause ? std::vector<int>{2000} : std::vector<int>{}) << c.text;
  }
  EXPECT_EQ(BI::StatusText(0xF0), "[OTA] Generic error");
  EXPECT_EQ(BI::StatusText(0xFB), "[OTA] Memory error - missing data");
}

TEST_F(NordicFixture, BlockGoesInNumberedPartsThenFinish) {
  Bytes block(4112);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  bl.currentRequestID = 250;  // the numbers wrap within the block
  ch.answers.push_back(Bytes{251, 0xF3, 0x01});
  // Parts take numbers 252..255, 0..4; the finish request takes 5.
  ch.answers.push_back(Bytes{5, 0xF4, 0x01, 0x01});
  std::uint32_t pages = 0;
  // An MTU of 517 leaves 507 data bytes a part, so 4112 bytes make eight full parts (4056 bytes)
  // and one of 56. With the restart and the finish that is eleven writes.
  EXPECT_TRUE(bl.OTA_WriteBlock(block, pages, 517));
  EXPECT_EQ(pages, 1u);
  ASSERT_EQ(ch.writes.size(), 11u);
  EXPECT_EQ(ch.writes[0], (Bytes{251, 0xF3}));
  Bytes joined;
  for (int i = 1; i <= 9; ++i) {
    const auto req = BI::ParseRequest(ch.writes[i]);
    ASSERT_TRUE(req.has_value());
    // The cast follows the wrap: part 5 would be 256 and becomes 0.
    EXPECT_EQ(req->id, static_cast<std::uint8_t>(251 + i));
    EXPECT_EQ(req->opcode, 0xF2);
    EXPECT_EQ(req->args.size(), i < 9 ? 507u : 56u);
    joined.insert(joined.end(), req->args.begin(), req->args.end());
  }
  EXPECT_EQ(joined, block);
  EXPECT_EQ(ch.writes[10], (Bytes{5, 0xF4}));
  // One 50 ms pause for each part, none for the restart or the finish.
  EXPECT_EQ(sleeps, std::vector<int>(9, 50));
  EXPECT_EQ(ch.reads, 2);  // parts are written without answers

  // Refusals before anything is sent.
  ch.writes.clear();
  EXPECT_FALSE(bl.OTA_WriteBlock(Bytes(4113, 0), pages, 517));
  // Ten bytes of each MTU are not block data, so an MTU of 10 leaves no room for any.
  EXPECT_FALSE(bl.OTA_WriteBlock(block, pages, 10));
  EXPECT_TRUE(ch.writes.empty());
  // A part write that is not confirmed ends the block.
  ch.answers.push_back(Bytes{0, 0xF3, 0x01});
  ch.confirmedWritesLeft = 3;  // the restart and two parts
  log.events.clear();
  EXPECT_FALSE(bl.OTA_WriteBlock(block, pages, 517));
  // The fourth write, the third part, is recorded although it is not confirmed; nothing follows
  // it.
  EXPECT_EQ(ch.writes.size(), 4u);
  EXPECT_EQ(log.Messages(LogLevel::Debug).back(), "Failed to transfer block part...");
  // The used-up counter would go on refusing writes, and the restart would then fail for that
  // reason instead of its 0x00 status.
  ch.confirmedWritesLeft.reset();
  ch.answers.clear();
  ch.answers.push_back(Bytes{0, 0xF3, 0x00});  // restart refused
  EXPECT_FALSE(bl.OTA_WriteBlock(block, pages, 517));
  EXPECT_EQ(log.Messages(LogLevel::Debug).back(), "[OTA] Error starting block transfer");

  // 23 less 10 leaves 13 bytes: 316 full parts hold 4108, and the last part holds 4.
  EXPECT_EQ(BI::SplitBlock(block, 23)->size(), 317u);  // 13 bytes a part
}

}  // namespace
}  // namespace Ondavi
