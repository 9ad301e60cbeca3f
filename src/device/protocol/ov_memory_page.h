#pragma once
// The brush's session memory: a ring of 128 pages of 128 bytes, each with an 8-byte header
// (marker "T", page counter, used length, boot counter, time).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Ondavi {

class MemoryPage {
 public:
  static constexpr int HeaderSize = 8;
  static constexpr int PayloadSize = 120;
  static constexpr std::uint8_t PageMarker = 0x54;  // "T"
  static constexpr std::uint8_t LengthNotWritten = 0xFF;
  static constexpr std::uint32_t SinceBootBit = 0x80000000u;

  MemoryPage() = default;
  // Decodes the 128 bytes at `offset`; a page that does not fit in `srcData` is invalid.
  MemoryPage(std::span<const std::uint8_t> srcData, int offset);

  // The length of a page whose length field was not written: the first L from 8 to 120 at
  // which the 8 bytes L to L+7 are all 0x00 or all 0xFF; 128 without such a run.
  static std::uint8_t CalcLength(std::span<const std::uint8_t> srcData, int offset);
  // The 8 bytes from `position` all equal `value` (false when they run past the end).
  static bool IsMatch(std::span<const std::uint8_t> array, int position, int value);

  // Debug "Memory page." with the header fields, and the bytes when given.
  void LogPage(std::optional<std::span<const std::uint8_t>> data = std::nullopt) const;
  std::string ToString() const;

  std::uint8_t Counter = 0;
  int BootCnt = 0;
  std::uint8_t DataLen = 0;
  std::uint32_t Timestamp = 0;
  bool TimestampValid = false;
  int PageIndex = 0;
  std::array<std::uint8_t, PayloadSize> Data{};
  bool IsValid = false;
};

class PagedMemoryReader {
 public:
  // Reads a 16,384-byte image. With `readFlags` (one per byte), a page with a byte of its
  // header or of its used part that was not read in this download is left out.
  explicit PagedMemoryReader(std::span<const std::uint8_t> memory,
                             const std::vector<bool>* readFlags = nullptr);

  static bool IsBackupPage(const MemoryPage& page, const MemoryPage* lastPage);
  // Oldest first: the ring starts at the first page whose counter does not continue its
  // predecessor's (counters count modulo 256; the first page's predecessor is the last).
  static std::vector<MemoryPage> GetOrderedPages(const std::vector<MemoryPage>& raw);

  int GetMaxBootCounter() const;
  // The boot counter of the newest page (the brush's current boot), 0 without pages.
  int GetCurrentBootCounter() const;
  // Boot cycles in the order they were written. Counters that never wrapped give 0 to the
  // highest; a boot counter that wrapped past 255 gives the counters as they follow in the ring.
  std::vector<int> GetBootCycles() const;
  int GetDataLength(int bootCounter) const;
  int GetPageCount(int bootCounter) const;
  // The next `count` payload bytes across pages; empty for count <= 0; nothing when the pages
  // run out first (the read position then stays).
  std::optional<std::vector<std::uint8_t>> GetData(int count);

  const std::vector<MemoryPage>& Pages() const { return pages; }

  std::vector<MemoryPage> pages;
  std::map<int, int> numPagesWithBootCounter;
  int curIndex = 0;
  int curOffset = 0;
};

}  // namespace Ondavi
