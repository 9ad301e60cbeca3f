#pragma once
// Pressure detection of electric brushes from the current their motor draws.
//
// Per sensor packet the detector computes a current limit from the brush's calibration, the
// battery voltage, the motor's duty cycle and a threshold force, keeps the last samples in a
// ring and reports High when enough of them lie beyond the limit (below it on the adult
// models, whose current falls under load; above it on the others), Good otherwise, and None
// while the motor is off or the detector is disabled. It also runs the live calibration of
// the threshold force.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "device/core/ov_types.h"
#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_pressure_coefficients.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

class OVSensingDevice;

class OVPressure {
 public:
  static constexpr int CurrentBufferSize = 20;
  static constexpr int OverpressureTriggerCount = 10;
  static constexpr float FilterAlpha = 0.9f;
  // The limit a platform-3 brush without a valid calibration uses against its force estimate.
  static constexpr int ForceEstimateLimit = 180;
  static constexpr float InitialFilteredCurrent = 80.0f;

  explicit OVPressure(const OVSensingDevice& device);
  OVPressure(const OVPressure&) = delete;
  OVPressure& operator=(const OVPressure&) = delete;

  // Byte 11 of the packet: the brush's own force estimate. A shorter packet changes nothing.
  void UpdatePressureValues(std::span<const std::uint8_t> rawVal);
  // Once per sensor packet, after the battery, motor and clustering have seen it.
  void UpdatePressure();

  void Enable();
  void Disable();
  bool IsEnabled() const { return enabled; }
  void Mute();
  void Unmute();
  bool IsMuted() const { return muted.load(); }

  // The non-adult limit; also used by the live calibration with `setThreshold` false.
  int RecalculatePressureThreshold(float thresholdForce, float voltage, bool setThreshold);
  int RecalculatePressureThresholdAdults(float thresholdForce, float voltage, bool setThreshold);
  void SetBrushingPressure();

  // Live calibration: collects `time` seconds of packets, then sets PressureThresholdForce.
  // A time or sample rate of 0 or less is refused (Warn), since it would never finish.
  void StartThresholdForceCalibration(int time);
  bool CalibrationInProgress() const { return isCalibrating.load(); }
  void CalibrationUpdate();
  float FindBestThresholdForce();
  std::vector<float> GetThresholds(const std::vector<CalibrationReading>& readings, float force);
  static float GetMeasure(const std::vector<CalibrationReading>& readings, const std::vector<float>& thresholds);
  // True when the last calibration that ended found a force (it is then PressureThresholdForce).
  bool CalibrationSucceeded() const;

  // The live calibration as OVInput.CalibratePressureThreshold runs it once its own checks have
  // passed (main thread): starts a calibration of `time` seconds on `detector` and waits for its
  // end on a worker task, looking every CalibrationPollInterval. When the calibration has found
  // a force and `state()` is Ready or above, `onFinished(force)` runs on that worker task (it must
  // hand screen work to the main thread itself). A calibration that ends without a result, a
  // brush that falls below Ready (even before its next packet) and an aborted worker end the wait
  // without a call. False when the calibration did not start. `detector` keeps the brush alive
  // while the worker waits: pass the brush's pointer with the aliasing constructor,
  // std::shared_ptr<OVPressure>(device, &device->...pressure).
  // The waiter gives up `margin` after the calibration's own time: it then ends the
  // calibration without a result (Warn "Pressure calibration didn't finish in time."), as it
  // does when it sees the brush below Ready or is aborted; the threshold force keeps its value
  // and a new calibration can start at once.
  static constexpr platform::Clock::Duration CalibrationPollInterval = std::chrono::milliseconds(100);
  static bool RunThresholdForceCalibration(const std::shared_ptr<OVPressure>& detector, int time,
                                           platform::Clock::Duration margin,
                                           std::function<Ondavi::ConnectionState()> state,
                                           std::function<void(float)> onFinished);
  // Ends calibration run `run` without a result; false when it is not the one running.
  bool EndThresholdForceCalibration(int run);
  // Ends a running calibration whose waiter's time is up (the waiter looks only every
  // CalibrationPollInterval); true when none runs any more.
  bool EndOverdueCalibration();

  // The coefficients in use. Setting them checks them first: values the detector cannot work
  // with are replaced by the defaults (Warn). A new ring size takes effect with the next Enable.
  const Ondavi::PressureCoefficients& PressureCoefficients() const { return coefficients_; }
  void SetPressureCoefficients(const Ondavi::PressureCoefficients& coefficients);

  const boost::circular_buffer<float>& PressureReadings() const { return pressureReadings; }

  int loadedCurrent = 0;
  int unloadedCurrent = 0;
  int loadedVoltage = 0;
  int unloadedVoltage = 0;
  int forceScaledThresholdCurrent = 0;
  int voltageScaledThresholdCurrent = 0;
  int thresholdCurrent = 0;
  float calibrationForce = 0.0f;
  float motorDutyCycle = 0.0f;
  float loadedCurrentScaled = 0.0f;
  float unloadedCurrentScaled = 0.0f;
  float kForce = 0.0f;
  float nForce = 0.0f;
  float kVoltage = 0.0f;
  float nVoltageForceScaled = 0.0f;
  bool enabled = true;
  // Changed by the motor-block timers on their own threads; read on the main thread.
  std::atomic<bool> muted{false};
  // Read by the calibration waiter on a worker thread.
  std::atomic<bool> isCalibrating{false};
  int calibrationCounter = 0;
  // Counts calibration starts; the run whose end found a force. Read by the calibration waiter.
  std::atomic<int> calibrationRun{0};
  std::atomic<int> calibrationFoundRun{0};
  // When the current run's waiter gives up (the platform clock's time since its epoch).
  std::atomic<platform::Clock::Duration::rep> calibrationGiveUpAt{0};
  // Guards the calibration's start, its readings and its end against a give-up from the
  // waiter's thread.
  std::mutex calibrationMutex_;
  std::vector<CalibrationReading> calibrationReadings;
  int ForceEstimate = 0;
  float ForceEstimateFiltered = 0.0f;
  int PressureLimit = 0;
  // Read by the calibration waiter on a worker thread; written before isCalibrating is cleared.
  std::atomic<float> PressureThresholdForce{0.0f};
  Ondavi::BrushingPressure BrushingPressure = Ondavi::BrushingPressure::None;
  float filteredCurrent = InitialFilteredCurrent;

 private:
  void NewRing();
  void LogLimitSet() const;

  const OVSensingDevice* device_;
  Ondavi::PressureCoefficients coefficients_;
  boost::circular_buffer<float> pressureReadings;
};

}  // namespace Ondavi
