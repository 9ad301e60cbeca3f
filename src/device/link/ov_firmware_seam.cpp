/*
 * Keeps the one process-wide set of firmware hooks with its mutex, and hands out copies taken
 * under the lock.
 */
#include "device/link/ov_firmware_seam.h"

namespace Ondavi {

OVFirmwareHooks& FirmwareHooks() {
  static OVFirmwareHooks hooks;
  return hooks;
}

std::mutex& FirmwareHooksMutex() {
  static std::mutex m;
  return m;
}

OVFirmwareHooks FirmwareHooksSnapshot() {
  std::lock_guard g(FirmwareHooksMutex());
  return FirmwareHooks();
}

}  // namespace Ondavi
