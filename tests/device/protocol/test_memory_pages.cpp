/*
 * Checks how a 16384-byte brush memory image turns into brushing sessions. MemoryPage parses one
 * 128-byte page, PagedMemoryReader puts the valid pages into ring order and joins their payloads,
 * and OfflineSessionDecoder cuts that stream into records that OfflineBrushingSession interprets
 * by mode. The first tests write pages and records byte by byte, so their expected values do not
 * depend on MemoryImageBuilder. The builder is then compared with that same hand-written layout
 * before larger generated images are decoded. The last test adds the transfer, where flags for the
 * bytes read keep stale pages out of the result.
 */
#include <gtest/gtest.h>

#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_memory_image_builder.h"
#include "device/protocol/ov_memory_page.h"
#include "device/protocol/ov_offline_session.h"
#include "fake_transport.h"

using Ondavi::BrushingDirection;
using Ondavi::BrushingPressure;
using Ondavi::BrushingSpeed;
using Ondavi::MemoryImageBuilder;
using Ondavi::MemoryPage;
using Ondavi::OfflineBrushingSession;
using Ondavi::OfflineSessionDecoder;
using Ondavi::PagedMemoryReader;
using ovtest::Bytes;

namespace {

// The size is 128 pages of 128 bytes, and the reader rejects other sizes. The fill byte matters
// where a page length has to be computed, because runs of 0x00 or 0xFF mark the end of the data.
Bytes Blank(std::uint8_t b = 0x00) { return Bytes(16384, b); }

// Writes a page by hand: header bytes as on the brush, then the payload.
void Page(Bytes& image, int index, std::uint8_t counter, std::uint8_t length, std::uint8_t boot,
          std::uint32_t time, const Bytes& payload = {}) {
  // The length byte counts these 8 header bytes too, so 24 means 16 payload bytes. It is passed in
  // separately and not derived from the payload, which lets a test write a length that does not
  // fit. The time is little-endian, and its bit 31 marks it as not valid.
  Bytes header{0x54,
               counter,
               length,
               boot,
               static_cast<std::uint8_t>(time),
               static_cast<std::uint8_t>(time >> 8),
               static_cast<std::uint8_t>(time >> 16),
               static_cast<std::uint8_t>(time >> 24)};
  // Nothing is checked here: the index must stay within 0 to 127 and the payload within 120 bytes,
  // or the copy runs into the next page or past the vector. Bytes behind a shorter payload keep
  // their old content when a page is written twice.
  std::copy(header.begin(), header.end(), image.begin() + index * 128);
  std::copy(payload.begin(), payload.end(), image.begin() + index * 128 + 8);
}

// The counters alone show both which pages were kept and in which order.
std::vector<int> Counters(const PagedMemoryReader& r) {
  std::vector<int> out;
  for (auto& p : r.pages) out.push_back(p.Counter);
  return out;
}

float Side(const OfflineBrushingSession& s, BrushingDirection d) {
  return s.Stats.GetDirectionStats()->GetTime(d);
}

// ---- Pages ----

TEST(MemoryPageTest, HeaderFieldsFromHandWrittenBytes) {
  Bytes image = Blank();
  // Length 0x18 is 24, less 8 header bytes gives 16 data bytes. In the time 0x80000010 bit 31 says
  // "not valid" and the remaining bits still give 16 seconds.
  Page(image, 0, 0x05, 0x18, 0x02, 0x80000010u, Bytes(16, 0x77));
  MemoryPage page(image, 0);
  ASSERT_TRUE(page.IsValid);
  EXPECT_EQ(page.Counter, 5);
  EXPECT_EQ(page.BootCnt, 2);
  EXPECT_EQ(page.DataLen, 16);
  EXPECT_EQ(page.Timestamp, 16u);
  EXPECT_FALSE(page.TimestampValid);
  // The boot counter is the high part and the page counter the low byte: 2 * 256 + 5 = 517.
  EXPECT_EQ(page.PageIndex, 2 * 256 + 5);
  EXPECT_EQ(page.Data[15], 0x77);
  EXPECT_EQ(page.Data[16], 0x00);
  EXPECT_EQ(page.ToString(),
            "Memory page valid, timestamp invalid. counter=5, bootCnt=2, dataLen=16, time=00:00:16.");

  // The first byte has to be 0x54; one changed bit group there makes the whole page invalid
  // although the rest of the header is intact.
  image[0] = 0x53;
  EXPECT_FALSE(MemoryPage(image, 0).IsValid);
  // The second argument is a byte offset, not a page number: 16300 + 128 is 16428, beyond the
  // 16384 bytes of the image.
  EXPECT_FALSE(MemoryPage(image, 16300).IsValid) << "a page past the end";
}

TEST(MemoryPageTest, LengthFieldBoundsAndTheComputedLength) {
  struct Case {
    std::uint8_t length;
    bool valid;
    int dataLen;
  } cases[] = {{7, false, 0}, {8, true, 0}, {128, true, 120}, {129, false, 0}, {0, false, 0}};
  // Valid lengths run from 8, a header without data, to 128, a full page with 120 data bytes. An
  // invalid page reports a data length of 0 instead of a negative or too large number.
  for (auto& c : cases) {
    Bytes image = Blank();
    Page(image, 0, 1, c.length, 0, 100);
    MemoryPage page(image, 0);
    EXPECT_EQ(page.IsValid, c.valid) << int(c.length);
    EXPECT_EQ(page.DataLen, c.dataLen) << int(c.length);
  }
  // Length not written: the first run of eight 0x00 or 0xFF at or after byte 8.
  for (std::uint8_t run : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    // The 0x11 fill contains neither run byte, so the only run is the one placed at byte 40. The
    // length 40 includes the header, which leaves 32 data bytes.
    Bytes image = Blank(0x11);
    Page(image, 0, 1, 0xFF, 0, 100);
    std::fill_n(image.begin() + 40, 8, run);
    EXPECT_EQ(MemoryPage::CalcLength(image, 0), 40);
    EXPECT_EQ(MemoryPage(image, 0).DataLen, 32);
  }
  // Without a run of eight the page counts as full: 128 bytes, 120 of them data.
  Bytes full = Blank(0x11);
  Page(full, 0, 1, 0xFF, 0, 100);
  std::fill_n(full.begin() + 41, 7, 0x00);  // seven are not a run
  EXPECT_EQ(MemoryPage::CalcLength(full, 0), 128);
  EXPECT_EQ(MemoryPage(full, 0).DataLen, 120);
}

TEST(PagedMemoryReaderTest, EmptyOrWrongSizedMemoryHasNoPages) {
  EXPECT_TRUE(PagedMemoryReader(Blank(0x00)).pages.empty());
  EXPECT_TRUE(PagedMemoryReader(Blank(0xFF)).pages.empty());
  ovtest::LogCapture log;
  // Filled with 0x54, the buffer would start with a well-formed header, since 0x54 is also the
  // length 84. The empty result therefore comes from the size check and not from the page check.
  Bytes small(1000, 0x54);
  PagedMemoryReader r(small);
  EXPECT_TRUE(r.pages.empty());
  EXPECT_EQ(log.Count("Wrong size, this class works only for Ondavi memory."), 1);
  EXPECT_TRUE(OfflineSessionDecoder::GetSessions(Blank(0xFF), 2, 0).empty());
}

TEST(PagedMemoryReaderTest, RingOrder) {
  {
    // The ring wrapped: 5, 6, 7 at the start continue 2, 3, 4 at the end.
    Bytes image = Blank();
    // Length 8 gives pages without data, which is enough to test the order. The blank pages from
    // index 3 to 124 separate the newest page from the oldest.
    Page(image, 0, 5, 8, 1, 0);
    Page(image, 1, 6, 8, 1, 0);
    Page(image, 2, 7, 8, 1, 0);
    Page(image, 125, 2, 8, 1, 0);
    Page(image, 126, 3, 8, 1, 0);
    Page(image, 127, 4, 8, 1, 0);
    EXPECT_EQ(Counters(PagedMemoryReader(image)), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  }
  {
    // With no wrap the first page is also the oldest, even though its counter does not start at 0.
    Bytes image = Blank();
    for (int i = 0; i < 4; ++i) Page(image, i, static_cast<std::uint8_t>(2 + i), 8, 1, 0);
    EXPECT_EQ(Counters(PagedMemoryReader(image)), (std::vector<int>{2, 3, 4, 5}));
  }
  {
    // The newest pages carried the counter past 255: 254, 255, 0, 1 at the start, the older
    // 130 to 253 behind them.
    Bytes image = Blank();
    std::uint8_t newest[] = {254, 255, 0, 1};
    for (int i = 0; i < 4; ++i) Page(image, i, newest[i], 8, 1, 0);
    // Index 4 gets 130 and index 127 gets 253, so no blank page shows where the ring starts. The
    // only break in the sequence is between counter 1 at index 3 and 130 at index 4; from 253 to
    // 254 and from 255 to 0 it continues. Sorting by counter value would put 0 and 1 first.
    for (int i = 4; i < 128; ++i) Page(image, i, static_cast<std::uint8_t>(126 + i), 8, 1, 0);
    auto counters = Counters(PagedMemoryReader(image));
    ASSERT_EQ(counters.size(), 128u);
    EXPECT_EQ(counters.front(), 130);
    EXPECT_EQ(std::vector<int>(counters.end() - 4, counters.end()), (std::vector<int>{254, 255, 0, 1}));
  }
}

TEST(PagedMemoryReaderTest, BackupPagesAreDropped) {
  ovtest::LogCapture log;
  Bytes image = Blank();
  Page(image, 0, 1, 10, 1, 100, {1, 2});
  Page(image, 1, 2, 10, 1, 100, {3, 4});
  // A backup repeats the counter of the page before it and carries boot byte 0. That boot byte
  // differs from the original's 1, yet no mismatch is logged, so it is not part of the comparison.
  Page(image, 2, 2, 10, 0, 100, {3, 4});  // backup, identical
  PagedMemoryReader r(image);
  EXPECT_EQ(Counters(r), (std::vector<int>{1, 2}));
  EXPECT_EQ(log.Count("Last memory page mismatch."), 0);

  // A backup that differs is still dropped and the original is kept; the difference only shows up
  // in the log.
  Page(image, 2, 2, 11, 0, 101, {3, 5, 6});  // backup differing in time, length and payload
  EXPECT_EQ(Counters(PagedMemoryReader(image)), (std::vector<int>{1, 2}));
  auto e = log.Find("Last memory page mismatch.");
  ASSERT_TRUE(e);
  EXPECT_NE(e->context.find("\"mismatch\":7"), std::string::npos) << e->context;
  EXPECT_NE(e->context.find("\"DataBackup\":\"0x03-05-06\""), std::string::npos) << e->context;

  // The same counter alone does not make a backup. Dropping this page on the counter would lose
  // its data.
  Page(image, 2, 2, 10, 1, 100, {3, 4});  // boot counter 1: not a backup
  EXPECT_EQ(PagedMemoryReader(image).pages.size(), 3u);
}

TEST(PagedMemoryReaderTest, DataRunsAcrossPagesAndCountsPerBoot) {
  Bytes image = Blank();
  // The lengths 12, 11 and 9 stand for 4, 3 and 1 data bytes. Boot 1 therefore owns two pages with
  // 3 + 1 = 4 bytes.
  Page(image, 0, 0, 12, 0, 0, {1, 2, 3, 4});
  Page(image, 1, 1, 11, 1, 0, {5, 6, 7});
  Page(image, 2, 2, 9, 1, 0, {8});
  PagedMemoryReader r(image);
  EXPECT_EQ(r.GetMaxBootCounter(), 1);
  EXPECT_EQ(r.GetDataLength(1), 4);
  EXPECT_EQ(r.GetPageCount(1), 2);
  EXPECT_EQ(r.GetPageCount(7), 0);
  // GetData consumes the stream, so these calls depend on their order. The request for 4 bytes
  // takes the last byte of the first page and all of the second, across the boot boundary. The
  // failed request for 2 bytes consumes nothing, which is why the last byte can still be fetched
  // afterwards.
  EXPECT_EQ(*r.GetData(0), Bytes{});
  EXPECT_EQ(*r.GetData(3), (Bytes{1, 2, 3}));
  EXPECT_EQ(*r.GetData(4), (Bytes{4, 5, 6, 7}));
  EXPECT_FALSE(r.GetData(2)) << "only one byte is left";
  EXPECT_EQ(*r.GetData(1), Bytes{8});
}

TEST(PagedMemoryReaderTest, PagesNotReadCompletelyAreLeftOut) {
  Bytes image = Blank();
  Page(image, 0, 0, 24, 0, 0, Bytes(16, 1));
  Page(image, 1, 1, 24, 0, 0, Bytes(16, 2));
  // One flag per image byte tells whether it was read. The second page needs 8 + 16 = 24 read
  // bytes, so with 20 it is left out although its header is complete.
  std::vector<bool> read(16384, false);
  std::fill_n(read.begin(), 128, true);
  std::fill_n(read.begin() + 128, 20, true);  // the second page's payload is cut short
  EXPECT_EQ(PagedMemoryReader(image, &read).pages.size(), 1u);
  std::fill_n(read.begin() + 128, 24, true);  // the unused tail need not be read
  EXPECT_EQ(PagedMemoryReader(image, &read).pages.size(), 2u);
}

// ---- Records, from hand-written bytes ----

Bytes Mode2(std::uint32_t start, std::uint32_t end, std::uint16_t up, std::uint16_t down, std::uint16_t left,
            std::uint16_t right) {
  // Builds the 16-byte record: two 32-bit times, then four 16-bit side times, all little-endian.
  // The side times count twentieths of a second, so 400 means 20 s.
  Bytes r;
  for (std::uint32_t v : {start, end})
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  for (std::uint16_t v : {up, down, left, right}) {
    r.push_back(static_cast<std::uint8_t>(v));
    r.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return r;
}

TEST(OfflineSessionTest, Mode2FromAMemoryImage) {
  Bytes image = Blank();
  // start 1000, end 1100, 20 s on every side.
  Page(image, 0, 0, 24, 0, 5000,
       {0xE8, 0x03, 0x00, 0x00, 0x4C, 0x04, 0x00, 0x00, 0x90, 0x01, 0x90, 0x01, 0x90, 0x01, 0x90, 0x01});
  // The page time 5000 has bit 31 clear, so the time difference 777 must leave the session times
  // untouched.
  auto sessions = OfflineSessionDecoder::GetSessions(image, 2, 777);
  ASSERT_EQ(sessions.size(), 1u);
  const auto& s = sessions[0];
  EXPECT_EQ(s.mode, 2);
  EXPECT_EQ(s.startTime, 1000u);
  EXPECT_EQ(s.endTime, 1100u);
  EXPECT_EQ(s.timeCorrection, 0) << "a valid page time needs no correction";
  EXPECT_FALSE(s.timeIsSinceBoot);
  for (auto d :
       {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left, BrushingDirection::Right})
    EXPECT_FLOAT_EQ(Side(s, d), 20.0f);
  // Time without a side is what the sides leave of the session: 100 - 4 * 20 = 20 s.
  EXPECT_FLOAT_EQ(Side(s, BrushingDirection::None), 20.0f);
  EXPECT_FLOAT_EQ(s.GetSessionDuration(), 100.0f);
  EXPECT_EQ(s.rawBytes.size(), 16u);
}

TEST(OfflineSessionTest, Mode2TimeWithoutASide) {
  struct Case {
    std::uint32_t start, end;
    std::uint16_t side;
    float none;
  } cases[] = {
      {1000, 1100, 400, 20.0f},
      {1000, 1050, 400, 0.0f},                // the sides exceed the session
      {0x80001000u, 0x00001064u, 0, 100.0f},  // bit 31 ignored
      {2000, 1000, 0, 0.0f},                  // an end before the start
  };
  // The remainder is never below zero: 50 s with 4 * 20 s on the sides gives 0, not -30. In the
  // third case the times become 0x1000 and 0x1064, which are 100 s apart once bit 31 is removed.
  // An end before the start must not wrap around to a huge unsigned duration.
  for (auto& c : cases) {
    OfflineBrushingSession s(Mode2(c.start, c.end, c.side, c.side, c.side, c.side), 2, 0, false);
    EXPECT_FLOAT_EQ(Side(s, BrushingDirection::None), c.none) << c.start << " " << c.end;
  }
}

TEST(OfflineSessionTest, Mode5FastTimeFromTheHighNibbles) {
  // Up 0x1 | 0x064, Down 0x2 | 0x0C8, Left 0x3 | 0x000, Right 0xF | 0x014 (its nibble unused).
  Bytes r{0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x64, 0x10, 0xC8, 0x20, 0x00, 0x30, 0x14, 0xF0};
  // The top nibbles of Up, Down and Left form one number, 0x123 = 291, and 291 / 20 = 14.55 s. The
  // lower 12 bits hold the side times, for example 0x0C8 = 200, which is 10 s. Right's 0xF must
  // not leak into either value.
  OfflineBrushingSession s(r, 5, 0, false);
  EXPECT_FLOAT_EQ(s.Stats.GetSpeedStats()->GetTime(BrushingSpeed::Fast), 14.55f);
  EXPECT_FLOAT_EQ(Side(s, BrushingDirection::Up), 5.0f);
  EXPECT_FLOAT_EQ(Side(s, BrushingDirection::Down), 10.0f);
  EXPECT_FLOAT_EQ(Side(s, BrushingDirection::Left), 0.0f);
  EXPECT_FLOAT_EQ(Side(s, BrushingDirection::Right), 1.0f);
  EXPECT_NE(s.ToString().find("\nBrushed too fast for: 14.55 s\nBrushed too strong for: 0 s"),
            std::string::npos);
}

TEST(OfflineSessionTest, Mode6HighPressurePerSide) {
  // Up 0x3050: 80/20 = 4 s, high 3 x 2.5 = 7.5 s; Right 0x1028: 2 s, high 2.5 s.
  Bytes r{0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x50, 0x30, 0x00, 0x00, 0x00, 0x00, 0x28, 0x10};
  OfflineBrushingSession s(r, 6, 0, false);
  auto up = s.Stats.GetPressureStats(BrushingDirection::Up);
  EXPECT_FLOAT_EQ(Side(s, BrushingDirection::Up), 4.0f);
  EXPECT_FLOAT_EQ(up->GetTime(BrushingPressure::High), 7.5f);
  // Good pressure is the side time less the high pressure time: 4 - 7.5 = -3.5 s.
  EXPECT_FLOAT_EQ(up->GetTime(BrushingPressure::Good), -3.5f);
  auto right = s.Stats.GetPressureStats(BrushingDirection::Right);
  EXPECT_FLOAT_EQ(right->GetTime(BrushingPressure::High), 2.5f);
  EXPECT_FLOAT_EQ(right->GetTime(BrushingPressure::Good), -0.5f);
  // High pressure time is not added to the sides, so only 4 s and 2 s are taken from the 100 s
  // session.
  EXPECT_FLOAT_EQ(Side(s, BrushingDirection::None), 94.0f);
}

TEST(OfflineSessionTest, Mode3RecordsBetweenMarkers) {
  // Each record starts with the four marker bytes 74 67 60 EF and a 4-byte start time, followed by
  // pairs of a dynamics byte and a side byte. It has no length field; a record ends where the next
  // marker or the data ends.
  Bytes data{0x01, 0x02,                                            // before the first marker: ignored
             0x74, 0x67, 0x60, 0xEF, 0x0A, 0x00, 0x00, 0x80,        // start 10 (bit 31 ignored)
             0x05, 0x01, 0x06, 0x01, 0x07, 0x04, 0x08, 0x09,        // Up, Up, Right, side 9 (counts nowhere)
             0x74, 0x67, 0x60, 0xEF, 0x14, 0x00, 0x00, 0x00, 0x01,  // odd length: no times
             0x74, 0x67, 0x60, 0xEF, 0x1E, 0x00};                   // too short for its start time
  Bytes image = Blank();
  Page(image, 0, 0, static_cast<std::uint8_t>(8 + data.size()), 0, 100, data);
  ovtest::LogCapture log;
  auto sessions = OfflineSessionDecoder::GetSessions(image, 3, 0);
  ASSERT_EQ(sessions.size(), 3u);
  const auto& a = sessions[0];
  EXPECT_EQ(a.startTime, 10u);
  // The end is the start plus the seconds that count for a side: 10 + 2 for Up + 1 for Right = 13.
  // The pair with side 9 stays in the measurements but adds no time.
  EXPECT_EQ(a.endTime, 13u);
  ASSERT_EQ(a.measurements.size(), 4u);
  EXPECT_EQ(a.measurements[2].dynamics, 7);
  EXPECT_EQ(a.measurements[2].cluster, 4);
  EXPECT_FLOAT_EQ(Side(a, BrushingDirection::Up), 2.0f);
  EXPECT_FLOAT_EQ(Side(a, BrushingDirection::Right), 1.0f);
  // A damaged record still produces a session, with zero times, so the records around it keep
  // their place in the list.
  for (int i : {1, 2}) {
    EXPECT_EQ(sessions[i].mode, 3);
    EXPECT_EQ(sessions[i].startTime, 0u);
    EXPECT_EQ(sessions[i].endTime, 0u);
    EXPECT_FLOAT_EQ(sessions[i].GetSessionDuration(), 0.0f);
  }
  EXPECT_EQ(log.Count("Wrong data length, should have even bytes."), 1);
  EXPECT_EQ(log.Count("Wrong data length, record too short."), 1);

  // The last marker byte is EE instead of EF. The constructor does not throw; it logs the expected
  // and the found marker and leaves the session empty, with mode 0.
  OfflineBrushingSession wrong(Bytes{0x74, 0x67, 0x60, 0xEE, 0, 0, 0, 0}, 3, 0, false);
  EXPECT_EQ(wrong.mode, 0);
  EXPECT_TRUE(wrong.rawBytes.empty());
  auto e = log.Find("Mode 3 marker is incorrect.");
  ASSERT_TRUE(e);
  EXPECT_NE(e->context.find("0x746760EE"), std::string::npos);
  EXPECT_NE(e->context.find("0x746760EF"), std::string::npos);
}

TEST(OfflineSessionTest, IncompleteBlocksAreSkippedWithWarnings) {
  ovtest::LogCapture log;
  Bytes data = Mode2(1, 2, 0, 0, 0, 0);
  Bytes second = Mode2(3, 4, 0, 0, 0, 0);
  data.insert(data.end(), second.begin(), second.end());
  // With these 8 bytes the payload is 16 + 16 + 8 = 40, which fits the length byte 48. The tail is
  // only half a record, so it is logged and the two complete records are kept.
  data.insert(data.end(), {0xAA, 0xBB, 0, 0, 0, 0, 0, 0x0C});
  Bytes image = Blank();
  Page(image, 0, 0, 48, 0, 100, data);
  auto sessions = OfflineSessionDecoder::GetSessions(image, 2, 0);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].startTime, 3u);
  EXPECT_EQ(log.Count("Mode 2 data has to be multiple of 16 bytes."), 1);
  EXPECT_EQ(log.Count("Trying to recover what is possible, some data may be lost."), 1);
  auto e = log.Find("Wrong data length, skipping incomplete data.");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->context, R"({"left":8,"expected":16,"incomplete":"0xAA-BB-00-00-00-00-00-0C"})");
  EXPECT_TRUE(OfflineSessionDecoder::GetSessions(image, 4, 0).empty()) << "an unknown mode";
}

TEST(OfflineSessionTest, TimeRulesPerBootCycle) {
  // Boot 0 without a valid time (an older boot), boot 1 with a valid time, boot 2 without
  // (the current boot): since-boot times, recorded times, times shifted by the difference.
  Bytes image = Blank();
  // Bit 31 is set in this page time, so the boot cycle has no valid clock. A later boot follows,
  // and the current time difference says nothing about this one, so its times stay relative to the
  // boot.
  Page(image, 0, 0, 24, 0, 0x80000005u, Mode2(100, 200, 0, 0, 0, 0));
  Page(image, 1, 1, 24, 1, 50000, Mode2(50000, 50100, 0, 0, 0, 0));
  Page(image, 2, 2, 24, 2, 0x80000009u, Mode2(300, 400, 0, 0, 0, 0));
  auto sessions = OfflineSessionDecoder::GetSessions(image, 2, 1000000);
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_TRUE(sessions[0].timeIsSinceBoot);
  EXPECT_EQ(sessions[0].startTime, 100u);
  EXPECT_EQ(sessions[0].timeCorrection, 0);
  EXPECT_FALSE(sessions[1].timeIsSinceBoot);
  EXPECT_EQ(sessions[1].startTime, 50000u);
  EXPECT_FALSE(sessions[2].timeIsSinceBoot);
  EXPECT_EQ(sessions[2].timeCorrection, 1000000);
  // Only the current boot is shifted: 300 + 1000000 = 1000300.
  EXPECT_EQ(sessions[2].startTime, 1000300u);
  EXPECT_EQ(sessions[2].endTime, 1000400u);
  EXPECT_NE(sessions[0].ToString().find("Time is since boot: True\nSession started (Boot): 00:01:40\n"),
            std::string::npos);
  // Recorded times count seconds from the start of 2017: 50000 s is 13 h 53 min 20 s.
  EXPECT_NE(sessions[1].ToString().find("Session started (UTC): 2017-01-01T13:53:20\n"), std::string::npos);
}

TEST(OfflineSessionTest, WithoutATimeDifferenceTheCurrentBootKeepsItsTimeSinceBoot) {
  // The layout of TimeRulesPerBootCycle plus a backup of the last page, which is not counted.
  Bytes image = Blank();
  Page(image, 0, 0, 24, 0, 0x80000005u, Mode2(100, 200, 0, 0, 0, 0));
  Page(image, 1, 1, 24, 1, 50000, Mode2(50000, 50100, 0, 0, 0, 0));
  Page(image, 2, 2, 24, 2, 0x80000009u, Mode2(300, 400, 0, 0, 0, 0));
  Page(image, 3, 2, 24, 0, 0x80000009u, Mode2(300, 400, 0, 0, 0, 0));  // a backup has boot byte 0
  // No time difference is passed, so the current boot is treated like an older one without a valid
  // time. The backup repeats counter 2 with boot byte 0 and must not appear as a fourth page or
  // session.
  auto decoded = OfflineSessionDecoder::Decode(image, 2, std::nullopt);
  EXPECT_EQ(decoded.pages, 3u);
  ASSERT_EQ(decoded.sessions.size(), 3u);
  EXPECT_TRUE(decoded.sessions[0].timeIsSinceBoot);
  EXPECT_FALSE(decoded.sessions[1].timeIsSinceBoot);
  EXPECT_EQ(decoded.sessions[1].startTime, 50000u);
  EXPECT_TRUE(decoded.sessions[2].timeIsSinceBoot);
  EXPECT_EQ(decoded.sessions[2].timeCorrection, 0);
  EXPECT_EQ(decoded.sessions[2].startTime, 300u);

  // The same image with a difference shifts the last session, so the argument alone decides
  // whether the current boot can be corrected.
  auto corrected = OfflineSessionDecoder::Decode(image, 2, 1000000);
  ASSERT_EQ(corrected.sessions.size(), 3u);
  EXPECT_EQ(corrected.sessions[2].startTime, 1000300u);
  EXPECT_EQ(OfflineSessionDecoder::Decode(Blank(), 2, 0).pages, 0u);
}

TEST(OfflineSessionTest, BootCounterThatWrappedKeepsTheRingOrder) {
  // Boot 255 (older, no valid time) was followed by boot 0 (current, no valid time).
  Bytes image = Blank();
  // The current boot has to be the one of the last page in ring order. Taking the highest boot
  // counter would pick 255 and shift the older session instead; here boot 0 is shifted, 300 + 1000
  // = 1300.
  Page(image, 0, 10, 24, 255, 0x80000001u, Mode2(100, 200, 0, 0, 0, 0));
  Page(image, 1, 11, 24, 0, 0x80000001u, Mode2(300, 400, 0, 0, 0, 0));
  auto sessions = OfflineSessionDecoder::GetSessions(image, 2, 1000);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(sessions[0].timeIsSinceBoot);
  EXPECT_EQ(sessions[0].startTime, 100u);
  EXPECT_FALSE(sessions[1].timeIsSinceBoot);
  EXPECT_EQ(sessions[1].startTime, 1300u);
}

TEST(SearchTest, MatchesDoNotOverlapAndSubArrayIsCut) {
  Bytes hay{0xAA, 0xAA, 0xAA, 0x01, 0xAA, 0xAA};
  Bytes needle{0xAA, 0xAA};
  // After a match at 0 the search goes on at 2, behind the matched bytes, so the overlapping match
  // at 1 is not reported. A single search that starts at 1 does find it.
  EXPECT_EQ(OfflineSessionDecoder::SearchBytesMultiple(hay, needle), (std::vector<int>{0, 4}));
  EXPECT_EQ(OfflineSessionDecoder::SearchBytes(hay, needle, 1), 1);
  EXPECT_EQ(OfflineSessionDecoder::SearchBytes(hay, Bytes{0x02}, 0), -1);
  // An empty pattern gives no matches instead of one at every position.
  EXPECT_TRUE(OfflineSessionDecoder::SearchBytesMultiple(hay, Bytes{}).empty());
  EXPECT_EQ(Ondavi::ExtensionMethods::SubArray(hay, 2, 2), (Bytes{0xAA, 0x01}));
  // Only one byte is left at offset 5 of 6, so the result is shorter than the 4 bytes asked for.
  EXPECT_EQ(Ondavi::ExtensionMethods::SubArray(hay, 5, 4), (Bytes{0xAA}));
}

// ---- The image builder, checked against the decoder ----

TEST(MemoryImageBuilderTest, PagesMatchTheHandWrittenLayout) {
  MemoryImageBuilder b;
  // StartAt takes the page index and then the first counter; BeginCycle takes the boot counter and
  // the page time. Comparing the whole image also proves that nothing outside page 3 is touched.
  b.StartAt(3, 7).BeginCycle(2, 5000).AddRecord(
      MemoryImageBuilder::Mode2Record(1000, 1100, {400, 400, 400, 400}));
  Bytes image = b.Build();
  Bytes expected = Blank();
  Page(expected, 3, 7, 24, 2, 5000, Mode2(1000, 1100, 400, 400, 400, 400));
  EXPECT_EQ(image, expected);
  EXPECT_EQ(MemoryImageBuilder::Mode6Record(0, 100, {80, 0, 0, 40}, {3, 0, 0, 1}),
            (Bytes{0, 0, 0, 0, 0x64, 0, 0, 0, 0x50, 0x30, 0, 0, 0, 0, 0x28, 0x10}));
  // The fast time 0x123 is spread as 1, 2 and 3 over the top nibbles of Up, Down and Left, and
  // Right's nibble stays 0.
  EXPECT_EQ(MemoryImageBuilder::Mode5Record(0, 100, {100, 200, 0, 20}, 0x123),
            (Bytes{0, 0, 0, 0, 0x64, 0, 0, 0, 0x64, 0x10, 0xC8, 0x20, 0x00, 0x30, 0x14, 0x00}));
}

TEST(MemoryImageBuilderTest, AWrappedRingWithBackupAndUnwrittenLengthDecodesInOrder) {
  // 100 sessions of 16 bytes in each of three boot cycles: 42 pages, starting near the end
  // of the ring with a counter about to wrap; the last page's length was not written and
  // a backup follows it.
  MemoryImageBuilder b(0xFF);
  // One cycle has 1600 bytes, 13 full pages and one with 40. From index 110 the ring wraps after
  // 18 pages, while the counter, from 240, wraps after 16, so the two wraps fall on different
  // pages.
  b.StartAt(110, 240);
  std::uint32_t start = 0;
  for (std::uint8_t boot : {3, 4, 5}) {
    // The third argument is true only for the last cycle and leaves it without a valid time, so
    // the difference 7 applies to it alone.
    b.BeginCycle(boot, 100, boot == 5);
    for (int i = 0; i < 100; ++i, start += 10)
      b.AddRecord(MemoryImageBuilder::Mode2Record(start, start + 5, {20, 0, 0, 0}));
  }
  // The last page's length must be found from its content. Each record ends in seven zero bytes
  // after the 20 for Up, one short of a run, and the 0xFF fill does not extend them. With a 0x00
  // fill they would count as unused space and the last record would be cut.
  b.WithUnwrittenLength().WithBackup(true);
  ovtest::LogCapture log;
  auto sessions = OfflineSessionDecoder::GetSessions(b.Build(), 2, 7);
  ASSERT_EQ(sessions.size(), 300u);
  for (std::size_t i = 0; i < 300; ++i) {
    // The first 200 sessions belong to the boots with a valid time. From index 200 on the
    // difference is added, so session 200 starts at 2007.
    std::uint32_t expected = static_cast<std::uint32_t>(i * 10) + (i >= 200 ? 7u : 0u);
    ASSERT_EQ(sessions[i].startTime, expected) << i;
  }
  EXPECT_EQ(log.Count("Last memory page mismatch."), 1);
  EXPECT_EQ(log.Count("Calculated missing page length."), 2) << "the last page and its backup";
}

TEST(MemoryImageBuilderTest, OverwrittenOldestPagesAndMode3AcrossPages) {
  // 130 pages in a ring of 128: the two oldest are overwritten; the rest decode in order.
  MemoryImageBuilder b;
  b.BeginCycle(1, 10);
  // 130 * 120 / 16 = 975 records fill exactly 130 pages. The counters start at 0, so after the two
  // oldest pages are overwritten the first one left has counter 2.
  for (int i = 0; i < 130 * 120 / 16; ++i) b.AddRecord(MemoryImageBuilder::Mode2Record(i, i + 1, {}));
  PagedMemoryReader r(b.Build());
  EXPECT_EQ(r.pages.size(), 128u);
  EXPECT_EQ(r.pages.front().Counter, 2);

  MemoryImageBuilder m3;
  // Each pair is dynamics 9 on side 2, which is Down. A record takes 8 + 200 = 208 bytes, more
  // than the 120 of one page, so it can only be decoded after the payloads are joined.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> seconds(100, {9, 2});
  m3.BeginCycle(0, 10)
      .AddRecord(MemoryImageBuilder::Mode3Record(500, seconds))
      .AddRecord(MemoryImageBuilder::Mode3Record(900, seconds));
  auto sessions = OfflineSessionDecoder::GetSessions(m3.Build(), 3, 0);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].startTime, 900u);
  EXPECT_EQ(sessions[1].endTime, 1000u);
  EXPECT_FLOAT_EQ(Side(sessions[0], BrushingDirection::Down), 100.0f);
}

TEST(MemoryImageBuilderTest, DecodingUsesOnlyBytesOfThisDownload) {
  // A stale session from an earlier read stays in the mirror but is not decoded.
  ovtest::FakeTransport brush;
  platform::ManualClock clock;
  Ondavi::APInterface api(brush, false, &clock);
  MemoryImageBuilder stale;
  stale.BeginCycle(0, 10);
  // 20 records are 320 bytes: two full pages and a third with 80 bytes, which are the last five
  // records.
  for (int i = 0; i < 20; ++i) stale.AddRecord(MemoryImageBuilder::Mode2Record(i, i + 1, {}));
  brush.memory = stale.Build();
  // This first read fills the mirror with the stale image, so that the next download has something
  // old to leave behind.
  ASSERT_EQ(api.ReadMemory(0, 16384), Ondavi::APInterface::APIErr::Ok);
  MemoryImageBuilder now;
  now.BeginCycle(0, 10).AddRecord(MemoryImageBuilder::Mode2Record(77, 78, {}));
  brush.memory = now.Build();
  EXPECT_EQ(ovtest::RunWithClock(clock, [&] { return api.ReadAllMemory({}, {}, true, false); }),
            Ondavi::APInterface::APIErr::Ok);
  EXPECT_EQ(OfflineSessionDecoder::GetSessions(api.DeviceMemory(), 2, 0).size(), 6u)
      << "one new session and five stale ones from the third page";
  auto flags = api.DeviceMemoryValid();
  // With the flags, pages that this download did not read are left out, which removes the five
  // stale sessions. They are passed by pointer, so the vector must live until the call returns.
  auto sessions = OfflineSessionDecoder::GetSessions(api.MemoryImage(), 2, 0, &flags);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].startTime, 77u);
}

}  // namespace
