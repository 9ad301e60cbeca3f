#pragma once
// What the connection tasks need from the brush's API service (OVServiceAPI, kept in
// OVDevice::Services under "OVServiceAPI"). The API service implements both interfaces next
// to being an OVService; the connection state machine finds them with a dynamic cast, so a
// brush whose service lacks them simply has no pre-ready steps to run.
//
// Every IOVPreReadyApi call blocks on the brush (request and answer) and runs on the
// pre-ready task's worker thread, never on the main thread. A call that fails gives its
// neutral value (None, 0, false, nullopt).

#include <optional>
#include <string>

#include "device/core/ov_types.h"
#include "device/link/ov_characteristic_notification.h"
#include "device/sensing/ov_calibration_data.h"

namespace Ondavi {

// The steps of the pre-ready task, in the order the task calls them.
class IOVPreReadyApi {
 public:
  virtual ~IOVPreReadyApi() = default;

  // Connection interval 12, supervision time-out 200.
  virtual void SetFastConnectionInterval() = 0;
  // Motor brushes only: the brush's motor mode, None when it cannot be told.
  virtual Ondavi::MotorMode GetMotorMode() = 0;
  // Writes OVSettings::Defaults::MotorMode to an unconfigured brush; true when it did.
  virtual bool FixDefaultMotorMode() = 0;
  virtual Ondavi::OfflineVibrationNotifications GetOfflineVibrationNotifications() = 0;
  virtual int GetOfflineTargetDuration() = 0;
  // The brush's factory calibration values; nullopt when they cannot be read.
  virtual std::optional<CalibrationData> GetCalibrationData(bool isAdults) = 0;
  // Offline stop time and, on motor brushes, the motor-mode parameters.
  virtual void SetDefaultParams() = 0;
  // Whether the brush memory holds stored sessions (looks at `length` bytes from `start`).
  virtual bool IsOfflineDataAvailable(int start, int length) = 0;
  // Connection interval 40, supervision time-out 200.
  virtual void RestoreDefaultConnectionInterval() = 0;
};

// The API service as the connection state machine feeds it (main thread).
class IOVApiNotificationSink {
 public:
  virtual ~IOVApiNotificationSink() = default;
  // Every notification of the API read characteristic.
  virtual void OnCharacteristicNotification(const std::string& address,
                                            const OVCharacteristicNotification& notification) = 0;
  // Stops a running offline-data read (the link is gone).
  virtual void AbortOfflineDataRead() = 0;
};

}  // namespace Ondavi
