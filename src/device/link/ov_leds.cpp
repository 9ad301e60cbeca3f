/*
 * Keeps the on/off state of the four sector LEDs and passes it on to the brush. Both setters
 * change the stored flags first and then call Send, which copies them into a worker task, so a
 * later change cannot alter a write that is already queued. The task hands the copy to the test
 * sink if one is set, otherwise to the device manager.
 */
#include "device/link/ov_leds.h"

#include <mutex>

#include "device/core/ov_core.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {
// Goes out with every send; a dark sector is told by its false flag, not by a lower duty.
constexpr float kSectorDuty = 1.0f;

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
OVLeds::SectorLedsSink& Sink() {
  static OVLeds::SectorLedsSink sink;
  return sink;
}
}  // namespace

OVLeds::OVLeds(OVDevice& owner) : device(owner) {}

void OVLeds::SetSinkForTesting(SectorLedsSink sink) {
  std::lock_guard g(SinkMutex());
  Sink() = std::move(sink);
}

void OVLeds::SetSectorLed(BrushingDirection direction) {
  switch (direction) {
    case BrushingDirection::None:
      SectorTop = SectorBottom = SectorLeft = SectorRight = false;
      break;
    case BrushingDirection::Up:
      SectorTop = true;
      break;
    case BrushingDirection::Down:
      SectorBottom = true;
      break;
    case BrushingDirection::Left:
      SectorLeft = true;
      break;
    case BrushingDirection::Right:
      SectorRight = true;
      break;
  }
  Send();
}

void OVLeds::SetSectorLeds(bool up, bool down, bool left, bool right) {
  // Sensor packets can ask for the same sectors again and again; this test keeps each repeat from
  // queuing another write.
  if (SectorTop == up && SectorBottom == down && SectorLeft == left && SectorRight == right) return;
  SectorTop = up;
  SectorBottom = down;
  SectorLeft = left;
  SectorRight = right;
  Send();
}

// The sink is copied under its lock here, so replacing it later does not affect tasks already
// queued. With neither a sink nor a manager the task sends nothing.
void OVLeds::Send() {
  // Everything the task needs is taken now: the sectors as they are, the device (kept alive
  // while the write runs) and the manager.
  std::shared_ptr<OVDevice> dev = device.weak_from_this().lock();
  std::shared_ptr<OVDeviceManager> manager = OVCore::DeviceManager;
  SectorLedsSink sink;
  {
    std::lock_guard g(SinkMutex());
    sink = Sink();
  }
  const bool left = SectorLeft, bottom = SectorBottom, top = SectorTop, right = SectorRight;
  platform::TaskDistributor::Dispatch([dev, manager, sink, left, bottom, top, right](std::stop_token) {
    if (sink) {
      sink(dev, left, bottom, top, right, kSectorDuty);
    } else if (manager) {
      manager->SetSectorLedsIntensity(dev, left, bottom, top, right, kSectorDuty);
    }
  });
}

}  // namespace Ondavi
