/*
 * Decodes the memory image into pages and offers their payload as one continuous stream. The
 * reader's constructor decodes slot by slot, drops invalid, incompletely read and backup pages,
 * and then rotates the rest so that the oldest comes first. GetData moves a read position that is
 * kept between calls. To get the bytes of single boot cycles, a caller therefore has to follow the
 * order of GetBootCycles and ask for the length that GetDataLength gives.
 */
#include "device/protocol/ov_memory_page.h"

#include <algorithm>
#include <chrono>

#include "device/core/ov_log.h"
#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_protocol_text.h"

namespace Ondavi {

namespace {
const Logger pageLogger{"Ondavi.MemoryPage"};
const Logger readerLogger{"Ondavi.PagedMemoryReader"};

// A valid time counts from the reference time and is shown as a date; otherwise it counts from a
// boot of unknown date and can be shown just as a duration.
std::string TimeText(std::uint32_t seconds, bool valid) {
  if (valid)
    return protocoldetail::DateText(APInterface::OndaviReferenceTime + std::chrono::seconds(seconds));
  return protocoldetail::DurationText(seconds);
}
}  // namespace

MemoryPage::MemoryPage(std::span<const std::uint8_t> srcData, int offset) {
  // Every early return leaves IsValid false, and callers have to test it before using the other
  // fields.
  if (offset < 0 || static_cast<std::size_t>(offset) + APInterface::OndaviPageSize > srcData.size()) return;
  const std::uint8_t* p = srcData.data() + offset;
  if (p[0] != PageMarker) return;
  Counter = p[1];
  int length = p[2];
  BootCnt = p[3];
  if (length == LengthNotWritten) {
    // CalcLength includes the header, as the stored field does: a page whose blank run begins at
    // byte 32 has 24 payload bytes.
    length = CalcLength(srcData, offset);
    DataLen = static_cast<std::uint8_t>(length - HeaderSize);
    pageLogger.Debug(OV_CTX(DataLen), "Calculated missing page length.");
  }
  // A valid length lies between 8, a header without payload, and 128, a full page. This check also
  // keeps the copy below within the 120 bytes of Data.
  if (length < HeaderSize || length > APInterface::OndaviPageSize) {
    pageLogger.Debug(OV_CTX(IsValid), "Invalid DataLen field.");
    DataLen = 0;
    LogPage(srcData.subspan(offset, APInterface::OndaviPageSize));
    return;
  }
  DataLen = static_cast<std::uint8_t>(length - HeaderSize);
  std::uint32_t time = static_cast<std::uint32_t>(p[4]) | static_cast<std::uint32_t>(p[5]) << 8 |
                       static_cast<std::uint32_t>(p[6]) << 16 | static_cast<std::uint32_t>(p[7]) << 24;
  // The top bit of the time tells what it counts from: set means since boot, clear means since the
  // reference time. It is removed from Timestamp, which keeps 31 bits.
  TimestampValid = (time & SinceBootBit) == 0;
  Timestamp = time & ~SinceBootBit;
  std::copy_n(p + HeaderSize, DataLen, Data.begin());
  // Boot counter 2 with page counter 5 gives 517.
  PageIndex = BootCnt * 256 + Counter;
  IsValid = true;
}

std::uint8_t MemoryPage::CalcLength(std::span<const std::uint8_t> srcData, int offset) {
  // The last start tried is 120, because a run of 8 bytes from there ends exactly at the page's
  // 128th byte; a later start would test bytes of the next page. Both fill values are tried since
  // blank memory can hold either.
  for (int length = HeaderSize; length <= PayloadSize; ++length) {
    if (IsMatch(srcData, offset + length, 0x00) || IsMatch(srcData, offset + length, 0xFF))
      return static_cast<std::uint8_t>(length);
  }
  return static_cast<std::uint8_t>(APInterface::OndaviPageSize);
}

bool MemoryPage::IsMatch(std::span<const std::uint8_t> array, int position, int value) {
  if (position < 0 || static_cast<std::size_t>(position) + 8 > array.size()) return false;
  return std::all_of(array.begin() + position, array.begin() + position + 8,
                     [value](std::uint8_t b) { return b == value; });
}

void MemoryPage::LogPage(std::optional<std::span<const std::uint8_t>> data) const {
  LogContext ctx = OV_CTX(IsValid, TimestampValid, Counter, BootCnt, DataLen);
  if (TimestampValid) {
    ctx.Add("timestamp", TimeText(Timestamp, true));
  } else {
    ctx.Add("timeSinceBoot", TimeText(Timestamp, false));
  }
  if (data) ctx.Add("data", "0x" + protocoldetail::HexText(*data, "-"));
  pageLogger.Debug(ctx, "Memory page.");
}

std::string MemoryPage::ToString() const {
  return Logger::Fill(
      "Memory page {0}, timestamp {1}. counter={2}, bootCnt={3}, dataLen={4}, time={5}.",
      {IsValid ? "valid" : "invalid", TimestampValid ? "valid" : "invalid", std::to_string(Counter),
       std::to_string(BootCnt), std::to_string(DataLen), TimeText(Timestamp, TimestampValid)});
}

// ---- Reader ----

PagedMemoryReader::PagedMemoryReader(std::span<const std::uint8_t> memory,
                                     const std::vector<bool>* readFlags) {
  // After this return the reader has no pages, so lengths and counts are 0 and GetData returns
  // nothing for a positive count.
  if (memory.size() != static_cast<std::size_t>(APInterface::OndaviMemorySize)) {
    int length = static_cast<int>(memory.size());
    int expected = APInterface::OndaviMemorySize;
    readerLogger.Warn(OV_CTX(length, expected), "Wrong size, this class works only for Ondavi memory.");
    return;
  }
  // Flags are looked up by byte offset, so a list of another size cannot be used and is treated as
  // not given.
  if (readFlags && readFlags->size() != memory.size()) readFlags = nullptr;
  std::vector<MemoryPage> kept;
  for (int offset = 0; offset < APInterface::OndaviMemorySize; offset += APInterface::OndaviPageSize) {
    MemoryPage page(memory, offset);
    if (!page.IsValid) continue;
    if (readFlags) {
      // Unread bytes behind the used part do no harm: with a DataLen of 24, the flags of the first
      // 32 bytes decide.
      int used = MemoryPage::HeaderSize + page.DataLen;
      bool complete = std::all_of(readFlags->begin() + offset, readFlags->begin() + offset + used,
                                  [](bool b) { return b; });
      if (!complete) {
        readerLogger.Warn(OV_CTX(offset, used), "Memory page not read completely, left out.");
        continue;
      }
    }
    // The comparison needs the pages in memory order, as a backup lies directly behind its
    // original, so it has to happen before the reordering.
    if (IsBackupPage(page, kept.empty() ? nullptr : &kept.back())) continue;
    kept.push_back(page);
  }
  pages = GetOrderedPages(kept);
  for (const MemoryPage& page : pages) ++numPagesWithBootCounter[page.BootCnt];
}

// Counter and boot counter alone decide. A regular successor has a counter one higher, so it does
// not match. Differences in content are logged, but the page still counts as a backup and is left
// out.
bool PagedMemoryReader::IsBackupPage(const MemoryPage& page, const MemoryPage* lastPage) {
  if (!lastPage || page.Counter != lastPage->Counter || page.BootCnt != 0) return false;
  // Bit values that add up: 1 for the time, 2 for the length, 4 for the data, so 5 means that time
  // and data differ.
  int mismatch = 0;
  if (page.Timestamp != lastPage->Timestamp) mismatch += 1;
  if (page.DataLen != lastPage->DataLen) mismatch += 2;
  // Comparing over the longer length stays within Data, whose unused end is zero in both pages.
  int longer = std::max(page.DataLen, lastPage->DataLen);
  if (!std::equal(page.Data.begin(), page.Data.begin() + longer, lastPage->Data.begin())) mismatch += 4;
  if (mismatch != 0) {
    LogContext ctx;
    ctx.Add("mismatch", mismatch);
    if (mismatch & 1) ctx.Add("Timestamp", lastPage->Timestamp).Add("TimestampBackup", page.Timestamp);
    if (mismatch & 2) ctx.Add("DataLen", lastPage->DataLen).Add("DataLenBackup", page.DataLen);
    if (mismatch & 4) {
      std::span<const std::uint8_t> kept(lastPage->Data.data(), longer);
      std::span<const std::uint8_t> backup(page.Data.data(), longer);
      ctx.Add("Data", "0x" + protocoldetail::HexText(kept, "-"))
          .Add("DataBackup", "0x" + protocoldetail::HexText(backup, "-"));
    }
    readerLogger.Warn(ctx, "Last memory page mismatch.");
  }
  return true;
}

std::vector<MemoryPage> PagedMemoryReader::GetOrderedPages(const std::vector<MemoryPage>& raw) {
  if (raw.empty()) return {};
  std::size_t breakAt = raw.size();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const MemoryPage& before = i == 0 ? raw.back() : raw[i - 1];
    // The cast makes 0 follow 255. For counters 4, 5, 2, 3 the first page continues the last one,
    // and the break is found at index 2, which gives 2, 3, 4, 5.
    if (static_cast<std::uint8_t>(raw[i].Counter - 1) != before.Counter) {
      breakAt = i;
      break;
    }
  }
  std::vector<MemoryPage> ordered;
  ordered.reserve(raw.size());
  // Without a break, or with one at the first page, memory order is already the right order.
  if (breakAt == raw.size() || breakAt == 0) return raw;
  ordered.insert(ordered.end(), raw.begin() + static_cast<std::ptrdiff_t>(breakAt), raw.end());
  ordered.insert(ordered.end(), raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(breakAt));
  return ordered;
}

int PagedMemoryReader::GetMaxBootCounter() const {
  int max = 0;
  for (const MemoryPage& page : pages) max = std::max(max, page.BootCnt);
  return max;
}

int PagedMemoryReader::GetCurrentBootCounter() const { return pages.empty() ? 0 : pages.back().BootCnt; }

std::vector<int> PagedMemoryReader::GetBootCycles() const {
  bool wrapped = false;
  // In ring order the boot counter can fall only where it wrapped, so a single drop is enough to
  // detect it.
  for (std::size_t i = 1; i < pages.size(); ++i)
    if (pages[i].BootCnt < pages[i - 1].BootCnt) wrapped = true;
  std::vector<int> cycles;
  if (!wrapped) {
    // Counters without pages are listed too, and their data length is 0. Even a reader without
    // pages gives the single cycle 0.
    for (int n = 0; n <= GetMaxBootCounter(); ++n) cycles.push_back(n);
    return cycles;
  }
  // Boot counters 254, 255, 255, 0 give the cycles 254, 255, 0.
  for (const MemoryPage& page : pages)
    if (std::find(cycles.begin(), cycles.end(), page.BootCnt) == cycles.end()) cycles.push_back(page.BootCnt);
  return cycles;
}

int PagedMemoryReader::GetDataLength(int bootCounter) const {
  int length = 0;
  for (const MemoryPage& page : pages)
    if (page.BootCnt == bootCounter) length += page.DataLen;
  return length;
}

int PagedMemoryReader::GetPageCount(int bootCounter) const {
  auto it = numPagesWithBootCounter.find(bootCounter);
  return it == numPagesWithBootCounter.end() ? 0 : it->second;
}

std::optional<std::vector<std::uint8_t>> PagedMemoryReader::GetData(int count) {
  if (count <= 0) return std::vector<std::uint8_t>{};
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(count));
  // Works on copies of the read position, so that running out of pages leaves the stored one
  // untouched.
  int index = curIndex;
  int offset = curOffset;
  while (static_cast<int>(out.size()) < count) {
    if (index >= static_cast<int>(pages.size())) return std::nullopt;
    const MemoryPage& page = pages[static_cast<std::size_t>(index)];
    int take = std::min(count - static_cast<int>(out.size()), page.DataLen - offset);
    if (take > 0) {
      out.insert(out.end(), page.Data.begin() + offset, page.Data.begin() + offset + take);
      offset += take;
    }
    // A used-up page is left at once, and one without payload is passed the same way. With pages
    // of 120 and 40 bytes, a read of 130 ends at offset 10 of the second page.
    if (offset >= page.DataLen) {
      ++index;
      offset = 0;
    }
  }
  curIndex = index;
  curOffset = offset;
  return out;
}

}  // namespace Ondavi
