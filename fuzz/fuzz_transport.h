#pragma once
// A brush API service for the fuzz targets: every write is confirmed at once, the answers
// come from a queue, and notifications queued for a memory read are delivered while the read
// command is written. With InstantClock no wait of the protocol takes real time: a wait whose
// condition does not hold times out at once and moves the clock to its deadline.

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "device/protocol/ov_api_transport.h"
#include "platform/tasks/clock.h"

namespace fuzzutil {

class InstantClock final : public platform::Clock {
 public:
  TimePoint Now() const override {
    std::lock_guard l(m_);
    return now_;
  }
  UtcTimePoint UtcNow() const override { return UtcTimePoint(std::chrono::seconds(1767225600)) + (Now() - TimePoint{}); }
  platform::WaitStatus WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable_any&, TimePoint deadline,
                                 std::stop_token stop, const std::function<bool()>& pred) override {
    if (pred && pred()) return platform::WaitStatus::Signalled;
    if (stop.stop_requested()) return platform::WaitStatus::Aborted;
    std::lock_guard l(m_);
    if (deadline > now_) now_ = deadline;
    return platform::WaitStatus::TimedOut;
  }

 private:
  mutable std::mutex m_;
  TimePoint now_{};
};

class QueueTransport final : public Ondavi::APITransport {
 public:
  bool APIWriteCharacteristic(const Bytes& data) override {
    writes.push_back(data);
    if (!data.empty() && data[0] == 0x32) {  // a memory read: its packets follow the write
      for (const Bytes& p : packets)
        if (sink) sink(p);
      packets.clear();
    }
    return true;
  }
  std::optional<Bytes> APIReadCharacteristic(int) override {
    if (answers.empty()) return std::nullopt;
    Bytes a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
  bool isBusy() override { return false; }
  void SetNotificationCallback(NotificationCallback callback) override { sink = std::move(callback); }

  std::vector<Bytes> writes;
  std::deque<Bytes> answers;
  std::vector<Bytes> packets;
  NotificationCallback sink;
};

}  // namespace fuzzutil
