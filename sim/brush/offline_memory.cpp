/*
 * Builds a memory image of past brushing sessions and loads it into the brush in one go. Record
 * times are seconds of the brush's own clock, so that clock is set first and the sessions are
 * dated back from the same value; the brush's offline mode decides the record layout.
 */
#include "sim/brush/offline_memory.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_memory_image_builder.h"
#include "platform/tasks/clock.h"

namespace sim {

int StoreOfflineSessions(sim::ApiResponder& api, int count, double hoursAgo) {
  using Ondavi::MemoryImageBuilder;
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(platform::Clock::Default().UtcNow());
  const auto brushNow = static_cast<std::uint32_t>((now.time_since_epoch() -
                                                    Ondavi::APInterface::OndaviReferenceTime.time_since_epoch())
                                                       .count());
  api.SetClock(brushNow, true);
  const std::uint8_t mode = api.OfflineMode();
  MemoryImageBuilder builder(api.BlankByte());
  builder.BeginCycle(1, brushNow - 7 * 24 * 3600);
  int stored = 0;
  // Counts down so that the oldest session is stored first: count 3 and hoursAgo 2 give starts 26,
  // 14 and 2 hours back.
  for (int i = count - 1; i >= 0; --i) {
    // Twelve hours apart, each side a little different.
    const auto start = brushNow - static_cast<std::uint32_t>((hoursAgo + 12.0 * i) * 3600.0);
    const std::uint16_t base = static_cast<std::uint16_t>(500 + 40 * i);  // 1/20 s
    const MemoryImageBuilder::SideTicks sides = {base, static_cast<std::uint16_t>(base + 100),
                                                 static_cast<std::uint16_t>(base - 60),
                                                 static_cast<std::uint16_t>(base + 20)};
    // For i = 0 the sides are 500, 600, 440 and 520 ticks, 2060 in all, so the session lasts 103
    // s.
    const std::uint32_t end = start + (sides[0] + sides[1] + sides[2] + sides[3]) / 20;
    switch (mode) {
      case 2: builder.AddRecord(MemoryImageBuilder::Mode2Record(start, end, sides)); break;
      case 5: builder.AddRecord(MemoryImageBuilder::Mode5Record(start, end, sides, 100)); break;
      case 6: builder.AddRecord(MemoryImageBuilder::Mode6Record(start, end, sides, {1, 0, 2, 0})); break;
      case 3: {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> seconds;
        // One entry for each full second of a side: 25, 30, 22 and 26 of them for i = 0.
        for (std::uint8_t side = 1; side <= 4; ++side)
          for (int s = 0; s < sides[side - 1u] / 20; ++s) seconds.emplace_back(40, side);
        builder.AddRecord(MemoryImageBuilder::Mode3Record(start, seconds));
        break;
      }
      // Leaves before LoadMemory, so the memory is not loaded, though the clock has already been
      // set.
      default: return 0;
    }
    ++stored;
  }
  api.LoadMemory(builder.Build());
  return stored;
}

}  // namespace sim
