#pragma once
// What the device commands of OVDeviceManager (ov_device_manager_commands.cpp) need besides
// the manager: the durations of the feedback-effect blocks and the two steps of the pressure
// recording that a motor-mode change during a game takes. The code that defines the pressure
// recorder (OVPressureCollector) fills the two steps; while a step is empty it is skipped.

#include "device/link/ov_ble_sync.h"

namespace Ondavi {

class OVDevice;

struct OVDeviceCommands {
  // Feedback effects are blocked this long after an effect, a motor-mode change or the motor
  // turning on; pressure sensing is muted as long after the motor turns on (ms).
  static inline int EffectBlockDuration = 2500;
  static inline const char* PressureTimerSuffix = "-pressure";

  // End of the pressure recording before a motor-mode change during a game:
  // OVPressureCollector.SessionEnded (saves it when it holds samples), then collection off.
  static inline OVBleHandler<void(OVDevice& device)> EndPressureRecording;
  // After the change: OVPressureCollector.ClearData, SetFields(device), collection on.
  static inline OVBleHandler<void(OVDevice& device)> RestartPressureRecording;
};

}  // namespace Ondavi
