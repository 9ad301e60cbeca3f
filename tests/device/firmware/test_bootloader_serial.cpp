/*
 * Checks the framed serial protocol of the bootloader client: static helpers build and parse
 * single frames, and an instance runs whole exchanges over a scripted channel. A frame is 0x01, a
 * code, a 16-bit length, the data, a 16-bit checksum and 0x17, with both 16-bit values low byte
 * first, so it takes 7 bytes plus its data. The exchange tests queue answers in a ScriptedChannel,
 * hand its writer and reader to the BootloaderInterface, then look at what was written and how
 * many answers were read. Answers are used up in order, and an empty queue counts as no answer.
 */
#include <gtest/gtest.h>

#include "device/firmware/ov_bootloader_serial.h"
#include "firmware_test_util.h"

namespace Ondavi {
namespace {

using BI = BootloaderInterface;
using eCMD = BI::eCMD;
using eCYRET = BI::eCYRET;
using testutil::LogCapture;
using testutil::ScriptedChannel;

// Status 0 and no data, the shortest frame possible. Its checksum is 0x10000 - 0x01 = 0xFFFF.
const Bytes kOkAnswer = {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x17};

// The expected packets are spelled out byte by byte, so an error shared by CreateCmd and
// DecodeFrame still shows. For CMD_SEND_DATA the sum is 01 + 37 + 02 + 00 + AA + BB = 0x19F, and
// 0x10000 - 0x19F = 0xFE61 goes out as 61 FE.
TEST(SerialBootloader, RequestPacketsAsWritten) {
  struct Case {
    eCMD cmd;
    Bytes data;
    Bytes packet;
  };
  const Case cases[] = {
      {eCMD::CMD_SYNC, {}, {0x01, 0x35, 0x00, 0x00, 0xCA, 0xFF, 0x17}},
      {eCMD::CMD_ENTER_BOOTLOADER, {}, {0x01, 0x38, 0x00, 0x00, 0xC7, 0xFF, 0x17}},
      {eCMD::CMD_EXIT_BOOTLOADER, {}, {0x01, 0x3B, 0x00, 0x00, 0xC4, 0xFF, 0x17}},
      {eCMD::CMD_VERIFY_CHECKSUM, {}, {0x01, 0x31, 0x00, 0x00, 0xCE, 0xFF, 0x17}},
      {eCMD::CMD_PROGRAM_ROW, {}, {0x01, 0x39, 0x00, 0x00, 0xC6, 0xFF, 0x17}},
      {eCMD::CMD_BOOTLOADER_TEST, {}, {0x01, 0x50, 0x00, 0x00, 0xAF, 0xFF, 0x17}},
      {eCMD::CMD_BOOTLOADER_ROW_RETRY, {}, {0x01, 0x51, 0x00, 0x00, 0xAE, 0xFF, 0x17}},
      {eCMD::CMD_SEND_DATA, {0xAA, 0xBB}, {0x01, 0x37, 0x02, 0x00, 0xAA, 0xBB, 0x61, 0xFE, 0x17}},
      {eCMD::CMD_ERASE_ROW, {0x01, 0x02, 0x01}, {0x01, 0x34, 0x03, 0x00, 0x01, 0x02, 0x01, 0xC4, 0xFF, 0x17}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BI::CreateCmd(c.cmd, c.data), c.packet) << EnumName(c.cmd);
    // The brush reads back what the app sent.
    const auto frame = BI::DecodeFrame(c.packet);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->code, static_cast<std::uint8_t>(c.cmd));
    EXPECT_EQ(frame->data, c.data);
  }
  // The sum runs over the start byte, code and length: 0x01 + 0x35 = 0x36, and 0x10000 - 0x36 =
  // 0xFFCA.
  EXPECT_EQ(BI::ComputeChecksum(Bytes{0x01, 0x35, 0x00, 0x00}, 4), 0xFFCA);
}

// 131 bytes make ten pieces of 13 and one of 1; with the program request that is 12 packets. A
// full piece is 13 + 7 = 20 bytes long.
TEST(SerialBootloader, RowGoesInThirteenBytePiecesThenProgramRow) {
  Bytes row(131);
  // Each byte holds its own offset, so a packet's data shows which part of the row it came from.
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i);
  const auto packets = BI::CreateRowPackets(row);
  ASSERT_EQ(packets.size(), 12u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(packets[i].size(), 20u);
  // The eleventh carries the last row byte (0x82); checksum of 01 37 01 00 82.
  EXPECT_EQ(packets[10], (Bytes{0x01, 0x37, 0x01, 0x00, 0x82, 0x45, 0xFF, 0x17}));
  EXPECT_EQ(packets[11], BI::CreateCmd(eCMD::CMD_PROGRAM_ROW));
  EXPECT_EQ(packets[1][4], 13);  // second piece starts at row byte 13
}

// The broken frames keep a checksum that fits their changed bytes unless the checksum is the
// subject: start byte 0x02 comes with 0xFFFE, so only the start byte can be refused. The trailing
// byte case also lacks 0x17 at its end, yet it reports the size, so size is judged before the stop
// byte.
TEST(SerialBootloader, AnswerParsingChecksEveryFieldInOrder) {
  struct Case {
    const char* name;
    Bytes answer;
    // Number of data bytes the caller expects; the answer must be 7 plus this long. The 15-byte
    // frame is consistent in itself with 8 data bytes, but is refused because 0 are expected.
    int expected;
    // A sound frame with a non-zero status gives 0x4000 plus that status, so 0x0A becomes 0x400A.
    eCYRET result;
    std::uint8_t status;
    const char* warning;
  };
  const Case cases[] = {
      {"good", kOkAnswer, 0, eCYRET::CYRET_SUCCESS, 0, nullptr},
      {"no answer", {}, 0, eCYRET::CYRET_ERR_UNK, 0, "No response."},
      {"short", {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF}, 0, eCYRET::CYRET_ERR_UNK, 0, "Packet too short."},
      {"no start", {0x02, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x17}, 0, eCYRET::CYRET_ERR_UNK, 0, "Missing START byte."},
      {"15 bytes for 7",
       {0x01, 0x00, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0xD3, 0xFF, 0x17},
       0,
       eCYRET::CYRET_ERR_LENGTH,
       0,
       "Wrong packet size."},
      {"trailing byte", {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x17, 0x00}, 0, eCYRET::CYRET_ERR_LENGTH, 0,
       "Wrong packet size."},
      {"length field beyond answer", {0x01, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x17}, 1, eCYRET::CYRET_ERR_LENGTH, 0,
       "Wrong packet size."},
      {"checksum off by one", {0x01, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x17}, 0, eCYRET::CYRET_ERR_CHECKSUM, 0,
       "Wrong checksum."},
      {"bad stop", {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x18}, 0, eCYRET::CYRET_ERR_UNK, 0, "Missing STOP byte."},
      {"status 0x0A", {0x01, 0x0A, 0x00, 0x00, 0xF5, 0xFF, 0x17}, 0, static_cast<eCYRET>(0x400A), 0x0A, nullptr},
      {"verify answer", {0x01, 0x00, 0x01, 0x00, 0x01, 0xFD, 0xFF, 0x17}, 1, eCYRET::CYRET_SUCCESS, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    // No case expects 0xEE, so a parse that leaves status untouched fails. Refused answers have to
    // set it to 0 as well.
    std::uint8_t status = 0xEE;
    EXPECT_EQ(BI::ParseDCmdResult(c.answer, status, c.expected), c.result);
    EXPECT_EQ(status, c.status);
    const auto warnings = log.Messages(LogLevel::Warn);
    if (c.warning) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], c.warning);
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    // The brush-side decoder refuses the same malformed frames.
    if (c.result == eCYRET::CYRET_ERR_UNK || c.result == eCYRET::CYRET_ERR_CHECKSUM ||
        std::string(c.name) == "trailing byte") {
      EXPECT_FALSE(BI::DecodeFrame(c.answer).has_value());
    }
  }
}

// Numbers travel low byte first: 0x12345678 as 78 56 34 12, and the version in three bytes as 03
// 02 01. The bytes before the checksum sum to 0x124, which gives 0xFEDC, sent as DC FE.
TEST(SerialBootloader, EnterBootloaderAnswerIsReadAndBuilt) {
  // Status 0, 8 data bytes: silicon id 0x12345678, revision 1, bootloader version 0x010203.
  const Bytes answer = {0x01, 0x00, 0x08, 0x00, 0x78, 0x56, 0x34, 0x12, 0x01, 0x03, 0x02, 0x01, 0xDC, 0xFE, 0x17};
  EXPECT_EQ(BI::CreateEnterBootLoaderAnswer({0x12345678, 1, 0x010203}), answer);

  ScriptedChannel ch;
  ch.answers.push_back(answer);
  BI bl;
  // The functions stay tied to ch, so answers queued later in the test reach the same bl.
  bl.WriteData = ch.Writer();
  bl.ReadData = ch.Reader();
  EXPECT_EQ(bl.StartBootloadOperation(), eCYRET::CYRET_SUCCESS);
  EXPECT_EQ(ch.writes.at(0), (Bytes{0x01, 0x38, 0x00, 0x00, 0xC7, 0xFF, 0x17}));
  EXPECT_EQ(bl.LastEnterInfo.siliconId, 0x12345678u);
  EXPECT_EQ(bl.LastEnterInfo.bootloaderVersion, 0x010203u);

  // A sound frame with status 0x0A.
  ch.answers.push_back(BI::CreateEnterBootLoaderAnswer({}, 0x0A));
  EXPECT_EQ(static_cast<int>(bl.StartBootloadOperation()), 0x400A);
  // No answer at all.
  EXPECT_EQ(bl.StartBootloadOperation(), eCYRET::CYRET_ERR_UNK);
}

TEST(SerialBootloader, ExchangesOverTheChannel) {
  const Bytes row(131, 0x11);
  {
    // A clean row: eleven data packets and the program request, each answered.
    ScriptedChannel ch;
    for (int i = 0; i < 12; ++i) ch.answers.push_back(kOkAnswer);
    BI bl;
    bl.WriteData = ch.Writer();
    bl.ReadData = ch.Reader();
    EXPECT_EQ(bl.ProgramRow(row), eCYRET::CYRET_SUCCESS);
    EXPECT_EQ(ch.writes.size(), 12u);
  }
  {
    // A bad status in the second piece's answer: the row fails with 15 after a test packet.
    ScriptedChannel ch;
    ch.answers.push_back(kOkAnswer);
    ch.answers.push_back(Bytes{0x01, 0x0A, 0x00, 0x00, 0xF5, 0xFF, 0x17});
    BI bl;
    bl.WriteData = ch.Writer();
    bl.ReadData = ch.Reader();
    LogCapture log;
    // The piece's own code, 0x400A, is not what the caller of ProgramRow gets to see.
    EXPECT_EQ(bl.ProgramRow(row), eCYRET::CYRET_ERR_UNK);
    // Two data packets and the test packet: after the bad status the other nine pieces and the
    // program request are not sent.
    ASSERT_EQ(ch.writes.size(), 3u);
    EXPECT_EQ(ch.writes[2], (Bytes{0x01, 0x50, 0x00, 0x00, 0xAF, 0xFF, 0x17}));
    EXPECT_EQ(ch.reads, 2);  // the test packet reads no answer
    EXPECT_EQ(log.Messages(LogLevel::Warn), (std::vector<std::string>{"No response."}));

    EXPECT_EQ(bl.RetryRow(), eCYRET::CYRET_ERR_UNK);
    EXPECT_EQ(ch.writes.back(), (Bytes{0x01, 0x51, 0x00, 0x00, 0xAE, 0xFF, 0x17}));
  }
  {
    ScriptedChannel ch;
    BI bl;
    bl.WriteData = ch.Writer();
    bl.ReadData = ch.Reader();
    ch.answers.push_back(Bytes{0x01, 0x00, 0x01, 0x00, 0x00, 0xFE, 0xFF, 0x17});  // checksum invalid
    // Both verify answers have status 0. The verdict is in the single data byte, 0 for failed and
    // 1 for passed.
    EXPECT_EQ(bl.VerifyApplication(), eCYRET::CYRET_ERR_CHECKSUM);
    ch.answers.push_back(Bytes{0x01, 0x00, 0x01, 0x00, 0x01, 0xFD, 0xFF, 0x17});
    EXPECT_EQ(bl.VerifyApplication(), eCYRET::CYRET_SUCCESS);
    // The queue is empty by now, so a sync or exit that needed an answer could not succeed.
    EXPECT_EQ(bl.SyncBootloader(), eCYRET::CYRET_SUCCESS);
    EXPECT_EQ(bl.EndBootloadOperation(), eCYRET::CYRET_SUCCESS);
    EXPECT_EQ(ch.reads, 2);  // sync and exit read nothing
    // From here on writes go unconfirmed. Exit reports that as 0x2000 plus 15, sync as a bare 15.
    ch.confirmWrites = false;
    EXPECT_EQ(static_cast<int>(bl.EndBootloadOperation()), 0x200F);
    EXPECT_EQ(bl.SyncBootloader(), eCYRET::CYRET_ERR_UNK);
    EXPECT_EQ(bl.EraseRow(2, 0), eCYRET::CYRET_ERR_ROW);
    EXPECT_EQ(bl.EraseRow(0, 512), eCYRET::CYRET_ERR_ROW);
  }
  // Without a channel nothing is sent.
  BI none;
  // A missing channel gives the same code as a missing answer, so the result alone does not tell
  // them apart.
  EXPECT_EQ(none.StartBootloadOperation(), eCYRET::CYRET_ERR_UNK);
}

}  // namespace
}  // namespace Ondavi
