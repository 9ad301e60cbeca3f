/*
 * Encodes sessions as little-endian records, gathers them per boot cycle and lays them out as
 * 128-byte pages in a ring image. The static record functions keep no state. BeginCycle and
 * AddRecord append to cycles_, so their call order becomes the order in memory, while StartAt,
 * WithBackup and WithUnwrittenLength just store options. Build reads this state without changing
 * it, so it can be repeated, and an option counts wherever it is set before that call.
 */
#include "device/protocol/ov_memory_image_builder.h"

#include <algorithm>

#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_memory_page.h"

namespace Ondavi {

namespace {
void PutU16(MemoryImageBuilder::Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(MemoryImageBuilder::Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Two times of four bytes and four fields of two bytes make 16 bytes. Bit 31 of a time is cleared
// because the decoder masks it off as well.
MemoryImageBuilder::Bytes BlockRecord(std::uint32_t start, std::uint32_t end,
                                      const std::array<std::uint16_t, 4>& f) {
  MemoryImageBuilder::Bytes out;
  PutU32(out, start & 0x7FFFFFFFu);
  PutU32(out, end & 0x7FFFFFFFu);
  for (std::uint16_t v : f) PutU16(out, v);
  return out;
}
}  // namespace

MemoryImageBuilder::Bytes MemoryImageBuilder::Mode2Record(std::uint32_t start, std::uint32_t end,
                                                          const SideTicks& sides) {
  return BlockRecord(start, end, sides);
}

MemoryImageBuilder::Bytes MemoryImageBuilder::Mode5Record(std::uint32_t start, std::uint32_t end,
                                                          const SideTicks& sides, std::uint16_t fast) {
  SideTicks f;
  for (int i = 0; i < 4; ++i) f[i] = sides[i] & 0x0FFF;
  // The 12 bits go out highest nibble first: 300 is 0x12C, so Up carries 1, Down 2 and Left C,
  // while the top nibble of Right stays 0. Higher bits of `fast` are dropped.
  f[0] |= static_cast<std::uint16_t>(((fast >> 8) & 0xF) << 12);
  f[1] |= static_cast<std::uint16_t>(((fast >> 4) & 0xF) << 12);
  f[2] |= static_cast<std::uint16_t>((fast & 0xF) << 12);
  return BlockRecord(start, end, f);
}

MemoryImageBuilder::Bytes MemoryImageBuilder::Mode6Record(std::uint32_t start, std::uint32_t end,
                                                          const SideTicks& sides,
                                                          const std::array<std::uint8_t, 4>& high) {
  SideTicks f;
  // A side of 100 ticks with a high value of 2 becomes 0x2064. The masks keep oversized values out
  // of the neighbouring bits, so a high value of 16 turns into 0.
  for (int i = 0; i < 4; ++i)
    f[i] = static_cast<std::uint16_t>((sides[i] & 0x0FFF) | ((high[i] & 0xF) << 12));
  return BlockRecord(start, end, f);
}

MemoryImageBuilder::Bytes MemoryImageBuilder::Mode3Record(
    std::uint32_t start, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& seconds) {
  Bytes out(APInterface::Mode3Marker.begin(), APInterface::Mode3Marker.end());
  // No end time follows; the decoder derives it from the seconds stored behind the start.
  PutU32(out, start & 0x7FFFFFFFu);
  for (const auto& [dynamics, side] : seconds) {
    out.push_back(dynamics);
    out.push_back(side);
  }
  return out;
}

MemoryImageBuilder& MemoryImageBuilder::BeginCycle(std::uint8_t bootCounter, std::uint32_t time,
                                                   bool sinceBoot) {
  cycles_.push_back({bootCounter, (time & 0x7FFFFFFFu) | (sinceBoot ? MemoryPage::SinceBootBit : 0u), {}});
  return *this;
}

MemoryImageBuilder& MemoryImageBuilder::AddRecord(const Bytes& record) {
  if (cycles_.empty()) BeginCycle(0, 0);
  cycles_.back().data.insert(cycles_.back().data.end(), record.begin(), record.end());
  return *this;
}

MemoryImageBuilder& MemoryImageBuilder::StartAt(int pageIndex, std::uint8_t counter) {
  constexpr int pagesInMemory = APInterface::OndaviMemorySize / APInterface::OndaviPageSize;
  // The second modulo brings negative indexes into the ring: -1 becomes 127.
  startPage_ = ((pageIndex % pagesInMemory) + pagesInMemory) % pagesInMemory;
  startCounter_ = counter;
  return *this;
}

MemoryImageBuilder& MemoryImageBuilder::WithBackup(bool differing) {
  backup_ = true;
  backupDiffers_ = differing;
  return *this;
}

MemoryImageBuilder& MemoryImageBuilder::WithUnwrittenLength() {
  unwrittenLength_ = true;
  return *this;
}

int MemoryImageBuilder::PageCount() const {
  int pages = 0;
  // Rounds up to whole pages: 120 bytes need one page, 121 need two. The minimum of one matches
  // Build, which writes a header-only page for an empty cycle.
  for (const Cycle& c : cycles_)
    pages += std::max<int>(
        1, static_cast<int>((c.data.size() + MemoryPage::PayloadSize - 1) / MemoryPage::PayloadSize));
  return pages;
}

MemoryImageBuilder::Bytes MemoryImageBuilder::Build() const {
  constexpr int pageSize = APInterface::OndaviPageSize;
  constexpr int pagesInMemory = APInterface::OndaviMemorySize / pageSize;
  Bytes image(APInterface::OndaviMemorySize, blank_);
  int position = startPage_;
  std::uint8_t counter = startCounter_;
  Bytes lastPage;
  int total = PageCount();
  int written = 0;
  auto writePage = [&](const Bytes& page) {
    std::copy(page.begin(), page.end(), image.begin() + position * pageSize);
    // Wrapping here lets the 129th page land on the slot of the first.
    position = (position + 1) % pagesInMemory;
  };
  for (const Cycle& c : cycles_) {
    std::size_t offset = 0;
    do {
      std::size_t take = std::min<std::size_t>(MemoryPage::PayloadSize, c.data.size() - offset);
      Bytes page(pageSize, blank_);
      page[0] = MemoryPage::PageMarker;
      // The 8-bit counter runs on across cycles and wraps from 255 to 0, which the reader's
      // ordering expects.
      page[1] = counter++;
      page[2] = static_cast<std::uint8_t>(MemoryPage::HeaderSize + take);
      page[3] = c.bootCounter;
      for (int i = 0; i < 4; ++i) page[4 + i] = static_cast<std::uint8_t>(c.time >> (8 * i));
      std::copy_n(c.data.begin() + static_cast<std::ptrdiff_t>(offset), take,
                  page.begin() + MemoryPage::HeaderSize);
      offset += take;
      // The payload stays in place, so the reader has to find its end from the blank bytes behind
      // it.
      if (++written == total && unwrittenLength_) page[2] = MemoryPage::LengthNotWritten;
      writePage(page);
      lastPage = page;
    } while (offset < c.data.size());
  }
  if (backup_ && !lastPage.empty()) {
    Bytes page = lastPage;
    // The unchanged counter together with boot counter 0 is what IsBackupPage recognises.
    page[3] = 0;
    if (backupDiffers_) page[4] = static_cast<std::uint8_t>(page[4] + 1);
    writePage(page);
  }
  return image;
}

}  // namespace Ondavi
