#pragma once
// A stand-in for the brush's API service: records every write, answers from a script and,
// when given a memory image, answers memory reads with 20-byte packets.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "device/core/ov_log.h"
#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_api_transport.h"
#include "platform/tasks/clock.h"
#include "support/log_recorder.h"

namespace ovtest {

using Bytes = std::vector<std::uint8_t>;

class FakeTransport : public Ondavi::APITransport {
 public:
  bool APIWriteCharacteristic(const Bytes& data) override {
    std::function<void(const Bytes&)> hook;
    {
      std::lock_guard l(m);
      writes.push_back(data);
      hook = onWrite;
    }
    if (!writeResult) return false;
    if (data.size() == 5 && data[0] == Ondavi::APInterface::CmdReadMemory && !memory.empty()) {
      int length = data[1] | data[2] << 8;
      int address = data[3] | data[4] << 8;
      SendMemory(address, length);
    }
    if (hook) hook(data);
    return true;
  }
  std::optional<Bytes> APIReadCharacteristic(int) override {
    std::lock_guard l(m);
    if (answers.empty()) return std::nullopt;  // the read timed out
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  bool isBusy() override { return busy.load(); }
  void SetNotificationCallback(NotificationCallback callback) override {
    std::lock_guard l(m);
    sink = std::move(callback);
  }

  void Notify(const Bytes& packet) {
    NotificationCallback s;
    {
      std::lock_guard l(m);
      s = sink;
    }
    if (s) s(packet);
  }
  static Bytes Packet(int address, int n, const Bytes& payload = {}) {
    Bytes p(20, 0);
    p[1] = static_cast<std::uint8_t>(n);
    p[2] = static_cast<std::uint8_t>(address & 0xFF);
    p[3] = static_cast<std::uint8_t>(address >> 8);
    for (std::size_t i = 0; i < payload.size() && i < 16; ++i) p[4 + i] = payload[i];
    return p;
  }
  // Packets of up to 16 bytes from the image; packets listed in `lose` (by number) are lost.
  void SendMemory(int address, int length) {
    for (int sent = 0; sent < length;) {
      int n = std::min(16, length - sent);
      int at = (address + sent) % Ondavi::APInterface::OndaviMemorySize;
      Bytes payload(memory.begin() + at,
                    memory.begin() + std::min<int>(at + n, static_cast<int>(memory.size())));
      if (!lose.count(packetNumber)) Notify(Packet(at, n, payload));
      ++packetNumber;
      sent += n;
    }
  }
  std::vector<Bytes> Writes() {
    std::lock_guard l(m);
    return writes;
  }

  std::mutex m;
  std::vector<Bytes> writes;
  std::deque<std::optional<Bytes>> answers;
  std::atomic<bool> busy{false};
  bool writeResult = true;
  NotificationCallback sink;
  std::function<void(const Bytes&)> onWrite;
  Bytes memory;  // the brush memory, when memory reads are answered
  std::set<int> lose;
  int packetNumber = 0;
};

// Runs `fn` on a thread and moves the manual clock to each waiter's deadline until it ends.
// `elapsed` gets the manual time that passed.
template <class F>
auto RunWithClock(platform::ManualClock& clock, F fn, platform::Clock::Duration* elapsed = nullptr) {
  auto start = clock.Now();
  auto fut = std::async(std::launch::async, fn);
  while (fut.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    platform::Clock::TimePoint next;
    if (clock.Waiters() > 0 && clock.NextDeadline(&next)) clock.Advance(next - clock.Now());
  }
  if (elapsed) *elapsed = clock.Now() - start;
  return fut.get();
}

// Collects the log messages written while it lives.
using LogCapture = testing_support::LogRecorder;

}  // namespace ovtest
