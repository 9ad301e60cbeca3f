#include <gtest/gtest.h>

#include "device/firmware/ov_bootloader_opcode.h"
#include "firmware_test_util.h"

namespace Ondavi {
namespace {

using BI = BootloaderInterface2018;
using testutil::LogCapture;
using testutil::ScriptedChannel;

Bytes Row144() {
  Bytes row(144);
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i);
  return row;
}

TEST(OpcodeBootloader, FixedRequestsAsWritten) {
  EXPECT_EQ(BI::CreateIdentifyRequest(), (Bytes{0xF0}));
  EXPECT_EQ(BI::CreateClearMemoryRequest(), (Bytes{0xF1}));
  EXPECT_EQ(BI::CreateWriteBlockRequest(), (Bytes{0xF3, 0x00, 0x00, 0x00, 0x00, 0xF3}));
  EXPECT_EQ(BI::CreateRebootRequest(), (Bytes{0xF4}));
  EXPECT_EQ(BI::CreateRestartBlockRequest(), (Bytes{0xF5}));
  EXPECT_EQ(BI::CreateConnectionParametersRequest(12, 100), (Bytes{0xE0, 0x0C, 0x00, 0x0C, 0x00, 0x64, 0x00}));
  // The restart request's bytes are this system's choice: opcode F6 and two guard bytes.
  EXPECT_EQ(BI::CreateStartBootloaderRequest(), (Bytes{0xF6, 0x55, 0xAA}));
  EXPECT_TRUE(BI::IsStartBootloaderRequest(Bytes{0xF6, 0x55, 0xAA}));
  EXPECT_FALSE(BI::IsStartBootloaderRequest(Bytes{0xF6, 0x55, 0xAB}));
  EXPECT_FALSE(BI::IsStartBootloaderRequest(Bytes{0xF6, 0x55}));
  EXPECT_TRUE(BI::IsWriteBlockRequest(Bytes{0xF3, 0x00, 0x00, 0x00, 0x00, 0xF3}));
  EXPECT_FALSE(BI::IsWriteBlockRequest(Bytes{0xF3, 0x00, 0x00, 0x00, 0x00, 0xF4}));
  const auto params = BI::ParseConnectionParametersRequest(Bytes{0xE0, 0x0C, 0x00, 0x0C, 0x00, 0x64, 0x00});
  ASSERT_TRUE(params.has_value());
  EXPECT_EQ(params->interval, 12);
  EXPECT_EQ(params->timeout, 100);
}

TEST(OpcodeBootloader, ChunksCarryLengthDataSumAndPadding) {
  const Bytes row = Row144();
  Bytes tail(144, 0);
  tail[142] = 0x01;
  tail[143] = 0x02;
  // The last two bytes of a row with MTU 23: L shrinks to 2; padded to 20 bytes.
  Bytes expected = {0xF2, 0x02, 0x01, 0x02, 0xF7};
  expected.resize(20, 0x00);
  EXPECT_EQ(BI::CreateChunkRequest(tail, 142, 23, false), expected);
  // The write-only form differs only in its opcode and sum.
  Bytes writeOnly = {0xE2, 0x02, 0x01, 0x02, 0xE7};
  writeOnly.resize(20, 0x00);
  EXPECT_EQ(BI::CreateChunkRequest(tail, 142, 23, true), writeOnly);

  // MTU 23: nine chunks, eight of 17 bytes and one of 8 (offset 136).
  const std::vector<int> offsets = BI::ChunkOffsets(23);
  ASSERT_EQ(offsets.size(), 9u);
  EXPECT_EQ(offsets.back(), 136);
  EXPECT_EQ(BI::ChunkLength(0, 23), 17);
  EXPECT_EQ(BI::ChunkLength(136, 23), 8);
  const Bytes last = BI::CreateChunkRequest(row, 136, 23, false);
  ASSERT_EQ(last.size(), 20u);
  EXPECT_EQ(last[1], 8);
  EXPECT_EQ(last[2], 136);
  EXPECT_EQ(last[9], 143);
  // MTU 150: one chunk of the whole row in a 147-byte request.
  EXPECT_EQ(BI::ChunkOffsets(150), (std::vector<int>{0}));
  const Bytes whole = BI::CreateChunkRequest(row, 0, 150, false);
  EXPECT_EQ(whole.size(), 147u);
  EXPECT_EQ(whole[1], 144);
  // An MTU without room for data gives no chunks (a row could never finish), and a chunk
  // request never cuts its own content.
  EXPECT_TRUE(BI::ChunkOffsets(6).empty());
  EXPECT_EQ(BI::CreateChunkRequest(row, 0, 5, false).size(), 147u);

  // The brush reads the chunk back and checks its sum.
  const auto chunk = BI::ParseChunkRequest(expected);
  ASSERT_TRUE(chunk.has_value());
  EXPECT_EQ(chunk->data, (Bytes{0x01, 0x02}));
  EXPECT_FALSE(chunk->writeOnly);
  EXPECT_FALSE(BI::ParseChunkRequest(Bytes{0xF2, 0x02, 0x01, 0x02, 0xF8}).has_value());  // bad sum
  EXPECT_FALSE(BI::ParseChunkRequest(Bytes{0xF2, 0x05, 0x01, 0x02, 0xF7}).has_value());  // L past the end
  EXPECT_FALSE(BI::ParseChunkRequest(Bytes{0xF3, 0x02, 0x01, 0x02, 0xF8}).has_value());  // other opcode
}

TEST(OpcodeBootloader, AnswersAreCheckedForLengthAndStatus) {
  const auto id = BI::ParseIdentifyAnswer(Bytes{0x1A, 0x67, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00});
  ASSERT_TRUE(id.has_value());
  EXPECT_TRUE(id->bootloaderActive);
  EXPECT_EQ(id->hwType, (std::array<std::uint8_t, 2>{103, 1}));
  EXPECT_EQ(id->bootloaderVersion, (std::array<std::uint8_t, 2>{2, 3}));
  EXPECT_EQ(id->applicationVersion, (std::array<std::uint8_t, 2>{4, 5}));
  EXPECT_EQ(BI::CreateIdentifyAnswer(*id), (Bytes{0x1A, 0x67, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00}));
  const auto app = BI::ParseIdentifyAnswer(Bytes{0x1B, 0x67, 0x05, 0, 0, 0, 0, 0, 0, 0xAA});
  ASSERT_TRUE(app.has_value());
  EXPECT_FALSE(app->bootloaderActive);
  EXPECT_FALSE(BI::ParseIdentifyAnswer(Bytes{0x1A, 0x67, 0x01, 0, 0, 0, 0, 0}).has_value());  // 8 bytes
  EXPECT_FALSE(BI::ParseIdentifyAnswer(Bytes{0x1C, 0x67, 0x01, 0, 0, 0, 0, 0, 0}).has_value());

  EXPECT_TRUE(BI::ParseStatusAnswer(Bytes{0x1A}));
  EXPECT_FALSE(BI::ParseStatusAnswer(Bytes{0x1B}));
  EXPECT_FALSE(BI::ParseStatusAnswer(Bytes{}));
  const auto value = BI::ParseValueAnswer(Bytes{0x1A, 0x05});
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(value->ok);
  EXPECT_EQ(value->value, 5);
  EXPECT_FALSE(BI::ParseValueAnswer(Bytes{0x1B, 0x05})->ok);
  EXPECT_FALSE(BI::ParseValueAnswer(Bytes{0x1A}).has_value());
}

TEST(OpcodeBootloader, ExchangesOverTheChannel) {
  ScriptedChannel ch;
  BI bl;
  bl.WriteData = ch.Writer();
  bl.ReadData = ch.Reader();

  ch.answers.push_back(Bytes{0x1A, 0x67, 0x05, 0x01, 0x00, 0x02, 0x01, 0x00, 0x00});
  EXPECT_TRUE(bl.IdentifyDevice());
  EXPECT_TRUE(bl.BootloaderActive);
  EXPECT_EQ(bl.DeviceHWType, (std::array<std::uint8_t, 2>{103, 5}));
  ch.answers.push_back(Bytes{0x1A, 0x67, 0x05});  // too short
  EXPECT_FALSE(bl.IdentifyDevice());

  std::uint8_t pointer = 0xEE;
  ch.answers.push_back(Bytes{0x1A, 0x11});
  EXPECT_TRUE(bl.TransferChunk(Row144(), 0, pointer, 23, false));
  EXPECT_EQ(pointer, 0x11);
  EXPECT_EQ(ch.writes.back().size(), 20u);
  ch.answers.push_back(Bytes{0x1A});  // one byte where two are read
  EXPECT_FALSE(bl.TransferChunk(Row144(), 17, pointer, 23, false));
  EXPECT_EQ(pointer, 0);
  const int readsBefore = ch.reads;
  EXPECT_TRUE(bl.TransferChunk(Row144(), 34, pointer, 23, true));
  EXPECT_EQ(ch.reads, readsBefore);  // the write-only form reads nothing
  EXPECT_EQ(ch.writes.back()[0], 0xE2);

  std::uint8_t blocks = 0xEE;
  ch.answers.push_back(Bytes{0x1A, 0x00});  // after 256 rows the count wraps to 0
  EXPECT_TRUE(bl.WriteBlock(blocks));
  EXPECT_EQ(blocks, 0);
  ch.answers.push_back(Bytes{0x1B, 0x03});
  EXPECT_FALSE(bl.WriteBlock(blocks));
  EXPECT_EQ(blocks, 3);

  ch.answers.push_back(Bytes{0x1A});
  EXPECT_TRUE(bl.ClearMemory());
  EXPECT_FALSE(bl.RestartBlock());  // no answer
  EXPECT_TRUE(bl.RebootDevice());
  EXPECT_TRUE(bl.UpdateConnectionParameters(12, 100));
  EXPECT_EQ(ch.writes.back(), (Bytes{0xE0, 0x0C, 0x00, 0x0C, 0x00, 0x64, 0x00}));

  LogCapture log;
  ch.confirmWrites = false;
  EXPECT_FALSE(bl.ClearMemory());
  EXPECT_FALSE(bl.RebootDevice());
  const LogEvent* writing = log.Find("Writing data.");
  ASSERT_NE(writing, nullptr);
  EXPECT_EQ(writing->context, R"({"requestString":"F1"})");
}

}  // namespace
}  // namespace Ondavi
