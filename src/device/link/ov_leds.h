#pragma once
// OVLeds: the four sector LEDs of adult brushes. The stored sectors change on the thread that
// calls (the main thread); the write to the brush runs on a worker task through
// OVDeviceManager::SetSectorLedsIntensity with the sectors as they were at the call.

#include <functional>
#include <memory>

#include "device/core/ov_types.h"

namespace Ondavi {

class OVDevice;

class OVLeds {
 public:
  // (device, left, bottom, top, right, duty)
  using SectorLedsSink = std::function<void(const std::shared_ptr<OVDevice>& device, bool left, bool bottom,
                                            bool top, bool right, float duty)>;

  explicit OVLeds(OVDevice& device);

  // None turns every sector off; a side turns its sector on and leaves the others. Sends
  // all four sectors every time.
  void SetSectorLed(BrushingDirection direction);
  // Stores and sends the four sectors; nothing when they equal the stored ones.
  void SetSectorLeds(bool up, bool down, bool left, bool right);

  bool SectorTop = false;
  bool SectorBottom = false;
  bool SectorLeft = false;
  bool SectorRight = false;
  OVDevice& device;

  // Test seam: while set, the worker tasks hand their sends here instead of to the device
  // manager.
  static void SetSinkForTesting(SectorLedsSink sink);

 private:
  void Send();
};

}  // namespace Ondavi
