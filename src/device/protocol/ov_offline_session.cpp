/*
 * Turns a memory image into brushing sessions with their times and statistics. Decode lets
 * PagedMemoryReader sort the pages, then goes through the boot cycles, chooses a time correction
 * for each and cuts its bytes into pieces: blocks of fixed size in modes 2, 5 and 6, stretches
 * between markers in mode 3. The session constructor parses one such piece, filling the start and
 * end times and Stats, which the logging and text methods later read. The loop depends on the
 * reader's moving position, so cycles must be consumed in the order the reader lists them.
 */
#include "device/protocol/ov_offline_session.h"

#include <algorithm>

#include "device/core/ov_log.h"
#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_memory_page.h"
#include "device/protocol/ov_protocol_text.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

namespace {
const Logger sessionLogger{"Ondavi.OfflineBrushingSession"};
const Logger decoderLogger{"Ondavi.OVServiceAPI"};

constexpr std::uint32_t TimeMask = 0x7FFFFFFFu;
// The order of the side fields in a block record. The index picks both the field and the
// direction, so a changed order would credit times to the wrong sides.
constexpr BrushingDirection kSides[4] = {BrushingDirection::Up, BrushingDirection::Down,
                                         BrushingDirection::Left, BrushingDirection::Right};

// Reads little-endian without a bounds check; callers make sure that four bytes exist from `at`.
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
std::string Hex(std::span<const std::uint8_t> d) { return "0x" + protocoldetail::HexText(d, ""); }
}  // namespace

OfflineBrushingSession::OfflineBrushingSession(std::span<const std::uint8_t> data, std::uint16_t mode,
                                               int timeDifference, bool shouldCorrect) {
  const auto& marker = APInterface::Mode3Marker;
  // Without its marker a mode 3 piece is rejected before anything is stored, so the session keeps
  // its default values and has no raw bytes.
  if (mode == 3 && (data.size() < marker.size() || !std::equal(marker.begin(), marker.end(), data.begin()))) {
    std::string found = Hex(data.first(std::min<std::size_t>(data.size(), 4)));
    std::string expected = Hex(marker);
    sessionLogger.Warn(OV_CTX(found, expected), "Mode 3 marker is incorrect.");
    return;
  }
  rawBytes.assign(data.begin(), data.end());
  this->mode = mode;
  // With `shouldCorrect` the difference is a real offset, even when it is -1. Without it, -1 is a
  // signal that the times count from a boot with no known date, and other values are ignored.
  if (shouldCorrect) {
    timeCorrection = timeDifference;
  } else if (timeDifference == -1) {
    timeIsSinceBoot = true;
    timeCorrection = 0;
  }
  int length = static_cast<int>(data.size());
  // The bytes and the mode are already stored here, so such a session can still be inspected
  // although its times and statistics stay unset.
  if (length % 2 != 0) {
    sessionLogger.Warn(OV_CTX(length), "Wrong data length, should have even bytes.");
    return;
  }
  // Modes other than 2, 3, 5 and 6 pass through with their raw bytes and without parsed times. For
  // the block modes the length check matters because ParseBlock reads up to byte 15 without
  // checking.
  bool block = mode == 2 || mode == 5 || mode == 6;
  int expected = block ? BlockRecordSize : Mode3HeaderSize;
  if ((block || mode == 3) && length < expected) {
    // Too short to hold its times: kept like a record of odd length, without times.
    sessionLogger.Warn(OV_CTX(length, expected), "Wrong data length, record too short.");
    return;
  }
  if (block) ParseBlock(data);
  if (mode == 3) ParseMode3(data);
}

void OfflineBrushingSession::ParseBlock(std::span<const std::uint8_t> data) {
  startTime = U32(data, 0) & TimeMask;
  endTime = U32(data, 4) & TimeMask;
  auto direction = Stats.GetDirectionStats();
  float sides[4];
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    std::uint16_t field = U16(data, 8 + 2 * static_cast<std::size_t>(i));
    // Mode 2 uses the full 16 bits for the side time. In modes 5 and 6 the top four bits belong to
    // another value and have to be masked off: 0x2064 means 100 ticks, which is 5 s.
    int ticks = mode == 2 ? field : field & 0x0FFF;
    sides[i] = static_cast<float>(ticks) / 20.0f;
    direction->UpdateTime(kSides[i], sides[i]);
    sum += sides[i];
  }
  // An end before the start leaves no time without a side.
  if (endTime > startTime) {
    // A session from 1000 to 1120 with 100 s on the sides gets 20 s without a side. The times are
    // unsigned, so the subtraction depends on the check above; with an earlier end it would wrap
    // to a huge number.
    float none = static_cast<float>(endTime - startTime) - sum;
    if (none > 0) direction->UpdateTime(BrushingDirection::None, none);
  }
  // Moves both times by the same amount, so the time without a side computed above stays right.
  CorrectTime();
  if (mode == 5) {
    // Bytes 9, 11 and 13 are the high bytes of Up, Down and Left, and their top nibbles form a
    // 12-bit number, highest first. Nibbles 1, 2 and C give 0x12C, which is 300 ticks or 15 s.
    int fast = (data[9] >> 4) << 8 | (data[11] >> 4) << 4 | (data[13] >> 4);
    Stats.GetSpeedStats()->UpdateTime(BrushingSpeed::Fast, static_cast<float>(fast) / 20.0f);
  }
  if (mode == 6) {
    float high[4];
    for (int i = 0; i < 4; ++i) {
      // The top nibble counts steps of 2.5 s, so a field of 0x2064 means 5 s of high pressure and
      // the largest possible value is 37.5 s.
      high[i] = static_cast<float>(data[9 + 2 * static_cast<std::size_t>(i)] >> 4) * 2.5f;
      Stats.UpdateBrushingPressureTimes(kSides[i], 0.0f, 0.0f, high[i]);
    }
    // The rest of the side's time is passed on separately: a side of 20 s with 5 s of high
    // pressure adds 15 s here.
    for (int i = 0; i < 4; ++i) Stats.UpdateBrushingPressureTimes(kSides[i], 0.0f, sides[i] - high[i], 0.0f);
  }
}

void OfflineBrushingSession::ParseMode3(std::span<const std::uint8_t> data) {
  // The correction is applied right here, so CorrectTime must not be called for this mode or the
  // start would be shifted twice.
  startTime = static_cast<std::uint32_t>(timeCorrection) + (U32(data, 4) & TimeMask);
  auto direction = Stats.GetDirectionStats();
  // Each pair stands for one second. The condition needs both bytes of a pair to be present.
  for (std::size_t i = Mode3HeaderSize; i + 1 < data.size(); i += 2) {
    measurements.push_back({data[i], data[i + 1]});
    // The side byte is cast straight to the enum, so decoding relies on the numeric values of
    // BrushingDirection. A byte above 4 stays in the measurements but adds no direction time.
    if (data[i + 1] <= 4) direction->UpdateTime(static_cast<BrushingDirection>(data[i + 1]), 1.0f);
  }
  // This layout stores no end time, so the end comes from the collected duration and can be set
  // only after the loop. The cast drops fractions of a second.
  endTime = startTime + static_cast<std::uint32_t>(Stats.GetSessionDuration());
}

void OfflineBrushingSession::CorrectTime() {
  // Logged before the shift, so the entry shows the times as stored together with the correction
  // about to be applied.
  sessionLogger.Debug(OV_CTX(startTime, endTime, timeCorrection), "Session time parsed.");
  // A negative correction works through unsigned wrap-around: a start of 100 with -30 becomes 70.
  startTime += static_cast<std::uint32_t>(timeCorrection);
  endTime += static_cast<std::uint32_t>(timeCorrection);
}

// Gives a true date only when the times count from the reference time; for a session with
// timeIsSinceBoot the start is merely a number of seconds after some boot.
std::chrono::sys_seconds OfflineBrushingSession::GetSessionStartTimeUTC() const {
  return APInterface::OndaviReferenceTime + std::chrono::seconds(startTime);
}

std::chrono::sys_seconds OfflineBrushingSession::GetSessionStartTimeLocal() const {
  auto utc = GetSessionStartTimeUTC();
  // The offset is requested for the session's own moment, not for now, because it can differ
  // between the two, for example across a daylight saving change.
  auto offset = platform::Clock::LocalOffsetSeconds(platform::Clock::UtcTimePoint(utc.time_since_epoch()));
  // The result holds local wall-clock time in a type meant for UTC, so it is for display and must
  // not be converted to local time again.
  return utc + std::chrono::seconds(offset);
}

void OfflineBrushingSession::LogSession() const {
  LogContext ctx;
  // The start is logged as a duration when its boot has no known date, since a date computed from
  // it would be misleading.
  if (timeIsSinceBoot) {
    ctx.Add("timeSinceBoot", protocoldetail::DurationText(startTime));
  } else {
    ctx.Add("timestamp", protocoldetail::DateText(GetSessionStartTimeLocal()));
  }
  auto direction = Stats.GetDirectionStats();
  ctx.Add("mode", mode)
      .Add("timeCorrection", timeCorrection)
      .Add("UpTime", direction->GetTime(BrushingDirection::Up))
      .Add("DownTime", direction->GetTime(BrushingDirection::Down))
      .Add("LeftTime", direction->GetTime(BrushingDirection::Left))
      .Add("RightTime", direction->GetTime(BrushingDirection::Right))
      .Add("NoneTime", direction->GetTime(BrushingDirection::None));
  // High-pressure times are filled by ParseBlock in mode 6 alone.
  if (mode == 6) {
    ctx.Add("HighUpTime", Stats.GetPressureStats(BrushingDirection::Up)->GetTime(BrushingPressure::High))
        .Add("HighDownTime", Stats.GetPressureStats(BrushingDirection::Down)->GetTime(BrushingPressure::High))
        .Add("HighLeftTime", Stats.GetPressureStats(BrushingDirection::Left)->GetTime(BrushingPressure::High))
        .Add("HighRightTime",
             Stats.GetPressureStats(BrushingDirection::Right)->GetTime(BrushingPressure::High));
  }
  sessionLogger.Debug(ctx, "Offline brushing session.");
}

std::string OfflineBrushingSession::ToString() const {
  using logdetail::FloatText;
  std::string started =
      timeIsSinceBoot ? Logger::Fill("Session started (Boot): {0}", {protocoldetail::DurationText(startTime)})
                      : Logger::Fill("Session started (UTC): {0}\nSession started (Local): {1}",
                                     {protocoldetail::SortableText(GetSessionStartTimeUTC()),
                                      protocoldetail::SortableText(GetSessionStartTimeLocal())});
  std::string extra;
  // ParseBlock takes a too-fast time but no pressure time from a mode 5 record, so the second
  // figure is a fixed 0.
  if (mode == 5)
    extra = Logger::Fill("\nBrushed too fast for: {0} s\nBrushed too strong for: {1} s",
                         {FloatText(Stats.GetSpeedStats()->GetTime(BrushingSpeed::Fast)), "0"});
  auto direction = Stats.GetDirectionStats();
  return Logger::Fill(
      "Time is since boot: {0}\n{1}\nBrushed Up for: {2} s\nBrushed Down for: {3} s\nBrushed Left for: {4} "
      "s\n"
      "Brushed Right for: {5} s\nDid not brush: {6}\nTotal: {7} s{8}",
      {timeIsSinceBoot ? "True" : "False", started, FloatText(direction->GetTime(BrushingDirection::Up)),
       FloatText(direction->GetTime(BrushingDirection::Down)),
       FloatText(direction->GetTime(BrushingDirection::Left)),
       FloatText(direction->GetTime(BrushingDirection::Right)),
       FloatText(direction->GetTime(BrushingDirection::None)), FloatText(Stats.GetSessionDuration()), extra});
}

// ---- Decoding of the memory ----

std::vector<int> OfflineSessionDecoder::SearchBytesMultiple(std::span<const std::uint8_t> haystack,
                                                            std::span<const std::uint8_t> needle) {
  std::vector<int> found;
  int at = SearchBytes(haystack, needle, 0);
  while (at >= 0) {
    found.push_back(at);
    // Continues behind the match, so matches do not overlap: a needle AA AA is found once in AA AA
    // AA.
    at = SearchBytes(haystack, needle, at + static_cast<int>(needle.size()));
  }
  return found;
}

int OfflineSessionDecoder::SearchBytes(std::span<const std::uint8_t> haystack,
                                       std::span<const std::uint8_t> needle, int start) {
  // An empty needle counts as not found, which also keeps SearchBytesMultiple from looping on the
  // same position.
  if (needle.empty() || start < 0 || haystack.size() < needle.size()) return -1;
  for (std::size_t i = static_cast<std::size_t>(start); i + needle.size() <= haystack.size(); ++i)
    if (std::equal(needle.begin(), needle.end(), haystack.begin() + static_cast<std::ptrdiff_t>(i)))
      return static_cast<int>(i);
  return -1;
}

OfflineSessionDecoder::Decoded OfflineSessionDecoder::Decode(std::span<const std::uint8_t> rawData,
                                                             std::uint8_t mode,
                                                             std::optional<int> timeDifference,
                                                             const std::vector<bool>* readFlags) {
  Decoded out;
  std::vector<OfflineBrushingSession>& sessions = out.sessions;
  PagedMemoryReader reader(rawData, readFlags);
  out.pages = reader.pages.size();
  int maxBootCounter = reader.GetMaxBootCounter();
  for (const MemoryPage& page : reader.pages) page.LogPage();
  decoderLogger.Debug(OV_CTX(maxBootCounter), "Parsing memory contents.");
  // `timeDifference` relates to the newest boot, so pages of earlier boots cannot be dated with
  // it.
  int current = reader.GetCurrentBootCounter();
  // Index of the current cycle's first page. It has to move in step with the reader's own read
  // position.
  std::size_t first = 0;
  for (int cycle : reader.GetBootCycles()) {
    int dataLen = reader.GetDataLength(cycle);
    int pages = reader.GetPageCount(cycle);
    decoderLogger.Debug(OV_CTX(cycle, dataLen, pages), "Next boot cycle.");
    if (dataLen != 0 && first < reader.pages.size()) {
      const MemoryPage& head = reader.pages[first];
      // The cycle's first page decides for its sessions. A valid timestamp leaves difference 0 and
      // no correction, so times are taken as stored. In the newest boot, a start of 500 with a
      // difference of 10000 becomes 10500.
      int difference = 0;
      bool correct = false;
      if (!head.TimestampValid) {
        if (head.BootCnt == current && timeDifference) {
          difference = *timeDifference;
          correct = true;
        } else {
          difference = -1;  // the times count from that boot
        }
      }
      // Read before the mode is looked at, so that the reader's position passes this cycle even if
      // nothing is decoded from it; otherwise the next cycle would start with these bytes.
      auto data = reader.GetData(dataLen);
      if (data && (mode == 2 || mode == 5 || mode == 6)) {
        constexpr int size = OfflineBrushingSession::BlockRecordSize;
        int length = static_cast<int>(data->size());
        if (length % size != 0) {
          decoderLogger.Warn("Mode {0} data has to be multiple of {1} bytes.", mode, size);
          decoderLogger.Warn("Trying to recover what is possible, some data may be lost.");
        }
        // Records are counted from the start of the cycle: 40 bytes with records of 16 give two
        // sessions, and the last 8 bytes are logged but not decoded.
        int whole = length / size;
        for (int i = 0; i < whole; ++i)
          sessions.emplace_back(std::span<const std::uint8_t>(data->data() + i * size, size), mode,
                                difference, correct);
        if (length % size != 0) {
          int left = length % size;
          int expected = size;
          std::string incomplete =
              "0x" +
              protocoldetail::HexText(std::span<const std::uint8_t>(data->data() + whole * size, left), "-");
          decoderLogger.Warn(OV_CTX(left, expected, incomplete),
                             "Wrong data length, skipping incomplete data.");
        }
      } else if (data && mode == 3) {
        std::vector<int> marks = SearchBytesMultiple(*data, APInterface::Mode3Marker);
        for (std::size_t k = 0; k < marks.size(); ++k) {
          // A session runs up to the next marker or to the end of the cycle's data. Markers at 0
          // and 68 in 128 bytes give pieces of 68 and 60 bytes; bytes before the first marker
          // belong to no session.
          int end = k + 1 < marks.size() ? marks[k + 1] : static_cast<int>(data->size());
          sessions.emplace_back(ExtensionMethods::SubArray(*data, marks[k], end - marks[k]), mode, difference,
                                correct);
        }
      }
    }
    // Also done for cycles without payload, since their pages still occupy places in the list.
    first += static_cast<std::size_t>(pages);
  }
  return out;
}

std::vector<OfflineBrushingSession> OfflineSessionDecoder::GetSessions(std::span<const std::uint8_t> rawData,
                                                                       std::uint8_t mode, int timeDifference,
                                                                       const std::vector<bool>* readFlags) {
  // The difference is always passed on as known, so since-boot times of the newest boot get
  // corrected even with 0 or -1. A caller that has no difference needs Decode with an empty
  // optional.
  return Decode(rawData, mode, timeDifference, readFlags).sessions;
}

}  // namespace Ondavi
