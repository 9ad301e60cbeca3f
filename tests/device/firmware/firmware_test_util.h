#pragma once
// Log capture and a scripted bootloader channel for the firmware tests.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_log.h"
#include "device/firmware/ov_bootloader_channel.h"

namespace Ondavi::testutil {

class LogCapture {
 public:
  LogCapture() : id_(AddLogObserver([this](const LogEvent& e) { events.push_back(e); })) {}
  ~LogCapture() { RemoveLogObserver(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Messages at `level` or above, in order.
  std::vector<std::string> Messages(LogLevel level = LogLevel::Trace) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.level >= level) out.push_back(e.message);
    return out;
  }
  const LogEvent* Find(const std::string& message) const {
    for (const auto& e : events)
      if (e.message == message) return &e;
    return nullptr;
  }

  std::vector<LogEvent> events;

 private:
  int id_;
};

// Records every write and answers reads from a queue (none when the queue is empty).
struct ScriptedChannel {
  std::vector<Bytes> writes;
  std::deque<std::optional<Bytes>> answers;
  bool confirmWrites = true;
  // When set, writes from this many further writes on are not confirmed.
  std::optional<int> confirmedWritesLeft;
  int reads = 0;

  BootloaderWriteDataDelegate Writer() {
    return [this](const Bytes& b) {
      writes.push_back(b);
      if (confirmedWritesLeft) return (*confirmedWritesLeft)-- > 0;
      return confirmWrites;
    };
  }
  BootloaderReadDataDelegate Reader() {
    return [this](int) -> std::optional<Bytes> {
      ++reads;
      if (answers.empty()) return std::nullopt;
      auto a = answers.front();
      answers.pop_front();
      return a;
    };
  }
};

}  // namespace Ondavi::testutil
