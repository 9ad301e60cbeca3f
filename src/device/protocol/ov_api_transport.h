#pragma once
// What the command protocol needs from the brush's API service: a confirmed write, the next
// answer, the busy flag of the one write in flight, and a place to deliver notifications to
// while a memory read runs. The API service wrapper implements it; tests use a fake.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Ondavi {

class APITransport {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using NotificationCallback = std::function<void(const Bytes&)>;

  virtual ~APITransport() = default;

  // Writes one command and returns true once the brush has confirmed the write. Only a
  // notification that arrives after this call has begun may be taken as its answer.
  virtual bool APIWriteCharacteristic(const Bytes& data) = 0;
  // The latest notification since the last write began, or nothing after the read time-out.
  // `len` is the expected length, a hint only.
  virtual std::optional<Bytes> APIReadCharacteristic(int len) = 0;
  // True while a write of this service is in flight.
  virtual bool isBusy() = 0;
  // While set, every notification of the characteristic is also handed to `callback`
  // (on the thread that delivers notifications). An empty function clears it.
  virtual void SetNotificationCallback(NotificationCallback callback) = 0;
};

}  // namespace Ondavi
