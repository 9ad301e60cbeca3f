#pragma once
// Inside the firmware store: the state that its worker tasks and download callbacks share
// with it, and the line helpers of its list files. Not for use outside the store.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/core/ov_log.h"
#include "device/firmware/ov_firmware_manager.h"

namespace Ondavi {

namespace firmwarestore {

const Logger& Log();

// Lines of a list text; a CR before the LF belongs to the line break, and a text that ends
// with a line break has no empty last line.
std::vector<std::string> SplitLines(std::string_view text);
// Split at `sep`, every value kept as it is.
std::vector<std::string> Split(std::string_view text, char sep);
std::string Trim(std::string_view text);
// Split at "," with every value trimmed.
std::vector<std::string> SplitValues(std::string_view line);
// Holds a "," or a line break: cannot be written as one value of a list line.
bool HasSeparator(std::string_view value);

}  // namespace firmwarestore

struct OVFirmwareManager::Shared {
  std::shared_ptr<platform::Clock> clock;
  platform::Clock::Duration fetchPollInterval{};
  platform::Clock::Duration downloadTimeout{};

  std::atomic<bool> shouldFetch{false};
  // Raised for every fetch task started; a stopped task re-arms the fetch only while no
  // newer task has taken its place.
  std::atomic<std::uint64_t> fetchGeneration{0};
  std::atomic<std::int64_t> lastFlashNanos{0};

  // The store, while it exists. Set and read on the main thread only.
  OVFirmwareManager* owner = nullptr;

  std::string ListText() const;
  void SetListText(std::string text);
  OVFirmwareFile FindLatest(const std::string& hw, const std::string& sw) const;
  std::optional<OVFirmwareFile> LocalFirmware(const std::string& hw, const std::string& sw) const;

 private:
  mutable std::mutex listMutex_;
  std::string listText_;
};

}  // namespace Ondavi
