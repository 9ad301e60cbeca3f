#pragma once
// Builds a 16 KiB brush memory image from sessions in any record layout: pages with their
// headers, boot cycles, a ring that wrapped, a backup of the last page, an unwritten length
// field, blank pages of 0x00 or 0xFF. Shared by the virtual brush and the tests, so both use
// the page and record layouts that the app decodes.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ondavi {

class MemoryImageBuilder {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Side times in 1/20 s, in the order Up, Down, Left, Right.
  using SideTicks = std::array<std::uint16_t, 4>;

  // `blank` fills unused pages and the unused part of every page (0x00, or 0xFF on
  // platform-3 brushes).
  explicit MemoryImageBuilder(std::uint8_t blank = 0x00) : blank_(blank) {}

  // Records. Times are seconds (31 bits); the 12-bit layouts keep the low 12 bits of a side.
  static Bytes Mode2Record(std::uint32_t start, std::uint32_t end, const SideTicks& sides);
  // `fast` in 1/20 s (12 bits) spread over the high nibbles of Up, Down and Left.
  static Bytes Mode5Record(std::uint32_t start, std::uint32_t end, const SideTicks& sides,
                           std::uint16_t fast);
  // `high` per side in units of 2.5 s (0 to 15).
  static Bytes Mode6Record(std::uint32_t start, std::uint32_t end, const SideTicks& sides,
                           const std::array<std::uint8_t, 4>& high);
  // One (dynamics, side) pair per second.
  static Bytes Mode3Record(std::uint32_t start,
                           const std::vector<std::pair<std::uint8_t, std::uint8_t>>& seconds);

  // Starts a boot cycle: its pages carry `bootCounter` and `time`, which counts from the boot
  // (not from the reference time) when `sinceBoot` is set. A new cycle starts a new page.
  MemoryImageBuilder& BeginCycle(std::uint8_t bootCounter, std::uint32_t time, bool sinceBoot = false);
  // Appends a record to the current cycle (a cycle with boot counter 0 is begun when none is);
  // records run on across page boundaries.
  MemoryImageBuilder& AddRecord(const Bytes& record);
  // The first page goes to ring position `pageIndex` with `counter`; later pages follow in the
  // ring, and more than 128 pages overwrite the oldest, as on the brush.
  MemoryImageBuilder& StartAt(int pageIndex, std::uint8_t counter);
  // Writes a backup of the last page behind it (same counter, boot counter 0); with
  // `differing` the backup's time is one second off.
  MemoryImageBuilder& WithBackup(bool differing = false);
  // Leaves the length field of the last page unwritten (0xFF).
  MemoryImageBuilder& WithUnwrittenLength();

  // Pages that Build() writes (backup not included).
  int PageCount() const;
  Bytes Build() const;

 private:
  struct Cycle {
    std::uint8_t bootCounter;
    std::uint32_t time;
    Bytes data;
  };

  std::uint8_t blank_;
  std::vector<Cycle> cycles_;
  int startPage_ = 0;
  std::uint8_t startCounter_ = 0;
  bool backup_ = false;
  bool backupDiffers_ = false;
  bool unwrittenLength_ = false;
};

}  // namespace Ondavi
