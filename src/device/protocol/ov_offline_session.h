#pragma once
// One brushing session that the brush recorded while no phone was connected, decoded from its
// record, and the cutting of the memory's boot cycles into records.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/sensing/ov_statistics.h"

namespace Ondavi {

class ExtensionMethods {
 public:
  // `length` elements copied from `data` at `index`, cut to what `data` holds.
  template <class T>
  static std::vector<T> SubArray(std::span<const T> data, int index, int length) {
    if (index < 0 || length <= 0 || static_cast<std::size_t>(index) >= data.size()) return {};
    std::size_t n = std::min(static_cast<std::size_t>(length), data.size() - static_cast<std::size_t>(index));
    return std::vector<T>(data.begin() + index, data.begin() + index + static_cast<std::ptrdiff_t>(n));
  }
  template <class T>
  static std::vector<T> SubArray(const std::vector<T>& data, int index, int length) {
    return SubArray(std::span<const T>(data), index, length);
  }
};

class OfflineBrushingSession {
 public:
  struct Measurement {
    std::uint8_t dynamics = 0;
    std::uint8_t cluster = 0;
  };

  static constexpr int BlockRecordSize = 16;  // modes 2, 5 and 6
  static constexpr int Mode3HeaderSize = 8;   // marker and start time

  OfflineBrushingSession() = default;
  // `timeDifference` -1 without `shouldCorrect`: the times count from the brush's boot.
  OfflineBrushingSession(std::span<const std::uint8_t> data, std::uint16_t mode, int timeDifference,
                         bool shouldCorrect);

  std::chrono::sys_seconds GetSessionStartTimeUTC() const;
  // The UTC start moved by the phone's local offset (platform clock's time zone).
  std::chrono::sys_seconds GetSessionStartTimeLocal() const;
  float GetSessionDuration() const { return Stats.GetSessionDuration(); }

  void LogSession() const;
  std::string ToString() const;

  std::uint16_t mode = 0;
  bool timeIsSinceBoot = false;
  std::uint32_t startTime = 0;
  std::uint32_t endTime = 0;
  int timeCorrection = 0;
  std::vector<std::uint8_t> rawBytes;
  std::vector<Measurement> measurements;
  OVStatistics Stats;

 private:
  void ParseBlock(std::span<const std::uint8_t> data);
  void ParseMode3(std::span<const std::uint8_t> data);
  void CorrectTime();
};

class OfflineSessionDecoder {
 public:
  struct Decoded {
    std::vector<OfflineBrushingSession> sessions;
    std::size_t pages = 0;  // valid pages found, backups not counted
  };

  // The whole decoding of a memory image: pages, boot cycles, records. `mode` is the brush's
  // offline mode. `timeDifference` (the phone's clock minus the brush's clock in seconds)
  // corrects the pages of the brush's current boot that count from the boot; without it those
  // keep their time since the boot, as the pages of older boots always do. With `readFlags`
  // (one per byte) only bytes read in this download are used.
  static Decoded Decode(std::span<const std::uint8_t> rawData, std::uint8_t mode,
                        std::optional<int> timeDifference, const std::vector<bool>* readFlags = nullptr);
  // Decode() with a time difference always applied, the sessions only.
  static std::vector<OfflineBrushingSession> GetSessions(std::span<const std::uint8_t> rawData,
                                                         std::uint8_t mode, int timeDifference,
                                                         const std::vector<bool>* readFlags = nullptr);
  // Start positions of all occurrences of `needle`, not overlapping, ascending.
  static std::vector<int> SearchBytesMultiple(std::span<const std::uint8_t> haystack,
                                              std::span<const std::uint8_t> needle);
  // The first position at or after `start`, -1 when there is none.
  static int SearchBytes(std::span<const std::uint8_t> haystack, std::span<const std::uint8_t> needle,
                         int start);
};

}  // namespace Ondavi
