/*
 * Decides from each packet whether the brush is pressed too hard, and can find the force limit for
 * that by a live calibration. UpdatePressure drives both: it switches the detector off when
 * battery, calibration record or motor mode rule it out, then compares a ring of recent samples
 * with a computed limit, or collects readings while a calibration runs.
 * RunThresholdForceCalibration starts a calibration and leaves a worker task waiting for its end.
 * Packet path and waiter share isCalibrating, the run numbers and the threshold force; starting,
 * completing and giving up take calibrationMutex_, so a run ends once.
 */
#include "device/sensing/ov_pressure.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "device/core/ov_log.h"
#include "device/sensing/ov_numeric.h"
#include "device/sensing/ov_sensing_device.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

namespace {
const Logger logger{"Ondavi.OVPressure"};
using Pressure = Ondavi::BrushingPressure;
}  // namespace

// Only the address is kept, so the device must outlive the detector.
OVPressure::OVPressure(const OVSensingDevice& device) : device_(&device) {}

void OVPressure::UpdatePressureValues(std::span<const std::uint8_t> rawVal) {
  // Byte 11 is read below, so anything shorter than 12 bytes is ignored and both estimates keep
  // their values.
  if (rawVal.size() < 12) return;
  ForceEstimate = rawVal[11];
  // Exponential smoothing, where FilterAlpha is the weight of the old value: with 0.9, an old
  // value of 100 and a new byte of 200 give 90 + 20 = 110.
  ForceEstimateFiltered = FilterAlpha * ForceEstimateFiltered + (1.0f - FilterAlpha) * static_cast<float>(rawVal[11]);
}

void OVPressure::UpdatePressure() {
  const CalibrationData* calibration = device_->GetCalibrationData();
  if (calibration == nullptr) return;

  const bool adults = device_->IsAdults();
  const BatteryLevel level = device_->GetBatteryLevel();
  // Disable does nothing when already off, so repeating these checks on each packet is cheap.
  // Nothing in this method switches the detector back on; that takes a call to Enable.
  if (level == BatteryLevel::Low || level == BatteryLevel::Critical || level == BatteryLevel::None) Disable();
  // A non-adult platform 3 brush is let through without a valid record, because
  // SetBrushingPressure can then judge by the force estimate instead of the motor current.
  if ((adults || !device_->IsPlatform3()) && !calibration->IsValid) Disable();
  if (adults && device_->GetMotorMode() != MotorMode::Power) Disable();

  if (!enabled || !device_->IsElectric()) return;

  if (device_->GetConnectionState() == ConnectionState::Ready) {
    // Returns at once while a calibration runs, so a packet either rates the pressure or feeds the
    // calibration. The packet that completes a calibration is not rated; the next one is the first
    // to use the new force.
    SetBrushingPressure();
    CalibrationUpdate();
  } else if (isCalibrating) {
    // Left without a result: the threshold force keeps its value.
    std::lock_guard g(calibrationMutex_);
    // calibrationFoundRun is left alone, so CalibrationSucceeded stays false for this run and the
    // waiter makes no callback.
    isCalibrating = false;
  }
}

void OVPressure::NewRing() {
  const int size = device_->IsAdults() ? coefficients_.PastSamplesCount : CurrentBufferSize;
  // The size is at least 1 because SetBrushingPressure takes a capacity of 0 to mean "no ring
  // yet"; a zero size would rebuild the ring on each packet. Assigning a new buffer also drops the
  // old samples.
  pressureReadings = boost::circular_buffer<float>(static_cast<std::size_t>(std::max(size, 1)));
}

void OVPressure::Enable() {
  if (enabled) return;
  logger.Debug("Enabling pressure sensor.");
  // Samples from before the pause are dropped and the adult current filter restarts, so old
  // readings cannot trigger High right after enabling.
  NewRing();
  enabled = true;
  filteredCurrent = InitialFilteredCurrent;
}

void OVPressure::Disable() {
  if (!enabled) return;
  // May be null here, since Disable can also be called from outside UpdatePressure; the log line
  // below allows for that.
  const CalibrationData* calibration = device_->GetCalibrationData();
  logger.Debug(LogContext()
                   .Add("CalibrationDataValid", calibration != nullptr && calibration->IsValid)
                   .Add("BatteryLevel", device_->GetBatteryLevel())
                   .Add("MotorMode", device_->GetMotorMode()),
               "Disabling pressure sensor.");
  BrushingPressure = Pressure::None;
  enabled = false;
  // A running calibration stays: it collects no packet while the detector is off, and its
  // waiter ends it when its time is up (or a packet while the brush is not Ready does).
}

void OVPressure::Mute() {
  // exchange returns the former value, so a repeated call neither changes nor logs anything.
  // Muting leaves the ring and BrushingPressure alone, and detection goes on.
  if (muted.exchange(true)) return;
  logger.Debug("Muting pressure sensor.");
}

void OVPressure::Unmute() {
  if (!muted.exchange(false)) return;
  logger.Debug("Unmuting pressure sensor.");
}

void OVPressure::SetPressureCoefficients(const Ondavi::PressureCoefficients& coefficients) {
  // An existing ring keeps its size; a new PastSamplesCount takes effect with the next NewRing.
  coefficients_ = Ondavi::PressureCoefficients::ValidOrDefault(coefficients);
}

// Adds one sample to the ring, refreshes the limit, then counts the samples on the pressed side of
// it. Sample and limit must come from the same source, which is why both if-chains below test the
// same two flags in the same order.
void OVPressure::SetBrushingPressure() {
  if (isCalibrating) return;
  const CalibrationData* calibration = device_->GetCalibrationData();
  if (calibration == nullptr) return;

  const bool adults = device_->IsAdults();
  const bool forceEstimateOnly = !adults && device_->IsPlatform3() && !calibration->IsValid;
  // The detector starts enabled without a ring; the first packet sizes it for the model.
  if (pressureReadings.capacity() == 0) NewRing();

  float sample;
  if (adults)
    sample = filteredCurrent;
  else if (forceEstimateOnly)
    sample = ForceEstimateFiltered;
  else
    sample = device_->GetMotorCurrentFiltered();
  // For adults this is the filtered value as the previous packet left it;
  // RecalculatePressureThresholdAdults takes in the new raw current just below.
  pressureReadings.push_back(sample);

  if (adults)
    RecalculatePressureThresholdAdults(coefficients_.ThresholdForce, device_->GetBatteryVoltageFiltered(), true);
  else if (forceEstimateOnly)
    PressureLimit = ForceEstimateLimit;
  else
    RecalculatePressureThreshold(PressureThresholdForce.load(), static_cast<float>(device_->GetBatteryVoltageRaw()),
                                 true);

  // Tested after the ring and the limit are updated, so both are current when the motor starts
  // again.
  if (!device_->IsMotorRunning()) {
    BrushingPressure = Pressure::None;
    return;
  }

  const float limit = static_cast<float>(PressureLimit);
  int count = 0;
  // Pressing lowers the current on adult brushes and raises the compared value on the others,
  // hence the opposite comparisons. With a limit of 50 and samples 40, 45 and 55, an adult brush
  // counts two and another brush one.
  for (float s : pressureReadings) {
    if (adults ? s < limit : s > limit) ++count;
  }
  // Several samples must agree before High is reported, so a single spike does not trigger it.
  // Older samples leave the ring as new ones arrive, which brings the result back to Good.
  const int trigger = adults ? coefficients_.PastSamplesThreshold : OverpressureTriggerCount;
  BrushingPressure = count >= trigger ? Pressure::High : Pressure::Good;
}

// Scales the stored currents by motor power, places the threshold force on the line between them,
// then corrects for voltage and mode. Example at 100 % power: unloaded 60, loaded 80 and
// calibration force 2 give 10 per unit of force, so force 1.5 gives 75. A stored voltage of 1000
// and a present one of 1100 raise that to 107.8, cut to 107. Power mode makes it 110, other modes
// 96.
int OVPressure::RecalculatePressureThreshold(float thresholdForce, float voltage, bool setThreshold) {
  const CalibrationData* calibration = device_->GetCalibrationData();
  if (calibration == nullptr) return 0;

  loadedCurrent = calibration->LoadedCurrent;
  unloadedCurrent = calibration->UnloadedCurrent;
  loadedVoltage = calibration->LoadedVoltage;
  motorDutyCycle = static_cast<float>(device_->GetDefaultMotorPower()) / 100.0f;
  loadedCurrentScaled = static_cast<float>(loadedCurrent) * motorDutyCycle;
  unloadedCurrentScaled = static_cast<float>(unloadedCurrent) * motorDutyCycle;
  calibrationForce = calibration->CalibrationForce;
  // A force of 0 (or one that is not a finite positive number) gives no limit.
  if (!calibration->HasUsableForce()) return 0;

  // Dividing is possible only because HasUsableForce was checked above.
  kForce = (loadedCurrentScaled - unloadedCurrentScaled) / calibrationForce;
  nForce = unloadedCurrentScaled;
  forceScaledThresholdCurrent = sensing::TruncToInt(unloadedCurrentScaled + kForce * thresholdForce);
  kVoltage = 0.328f;
  nVoltageForceScaled = static_cast<float>(forceScaledThresholdCurrent) - static_cast<float>(loadedVoltage) * kVoltage;
  voltageScaledThresholdCurrent = sensing::TruncToInt(voltage * kVoltage + nVoltageForceScaled);
  if (device_->GetMotorMode() == MotorMode::Power) {
    thresholdCurrent = sensing::TruncToInt(static_cast<double>(voltageScaledThresholdCurrent) * 1.03);
  } else {
    // Outside Power mode the limit is lowered, and once more for a loaded current above 90: 107
    // becomes 96, then 81. Each step is cut to an int before the next, so changing the order can
    // change the result.
    thresholdCurrent = sensing::TruncToInt(static_cast<double>(voltageScaledThresholdCurrent) * 0.9);
    if (calibration->LoadedCurrent > 90)
      thresholdCurrent = sensing::TruncToInt(static_cast<double>(thresholdCurrent) * 0.85);
  }

  // The calibration search passes false and leaves the live limit alone, but the working fields
  // above are overwritten either way. Comparing first keeps the log to real changes.
  if (setThreshold && thresholdCurrent != PressureLimit) {
    PressureLimit = thresholdCurrent;
    LogLimitSet();
  }
  return thresholdCurrent;
}

int OVPressure::RecalculatePressureThresholdAdults(float thresholdForce, float voltage, bool setThreshold) {
  const float alpha = coefficients_.FilterAlpha;
  // Advances the filter by one raw sample on each call, even without calibration data, so it
  // should run once per packet.
  filteredCurrent = alpha * filteredCurrent + (1.0f - alpha) * static_cast<float>(device_->GetMotorCurrentRaw());

  const CalibrationData* calibration = device_->GetCalibrationData();
  if (calibration == nullptr) return 0;
  calibrationForce = calibration->CalibrationForce;
  loadedCurrent = calibration->LoadedCurrent;
  unloadedCurrent = calibration->UnloadedCurrent;
  loadedVoltage = calibration->LoadedVoltage;
  unloadedVoltage = calibration->UnloadedVoltage;

  const std::optional<float> modifier = coefficients_.GetDirectionModifier(EnumName(device_->GetBrushingDirection()));
  if (!modifier || *modifier == 0.0f || !calibration->HasUsableForce()) {
    // No side factor, or no force to divide by: no limit, so nothing counts as pressing.
    thresholdCurrent = 0;
  } else {
    // The stored currents may be any ints; their difference is taken without overflow.
    const float currentSpan =
        static_cast<float>(static_cast<std::int64_t>(loadedCurrent) - static_cast<std::int64_t>(unloadedCurrent));
    // Example: voltage 1020 against a stored 1000 adds 10; unloaded 100, loaded 60, force 2,
    // threshold force 1 and modifier 1 add -20; with the unloaded current the limit is 90. The
    // span is negative here, so a higher threshold force lowers the limit.
    thresholdCurrent = sensing::TruncToInt((voltage - static_cast<float>(loadedVoltage)) * 0.5f +
                                           *modifier * (currentSpan / calibrationForce * thresholdForce) +
                                           static_cast<float>(unloadedCurrent));
  }

  if (setThreshold && thresholdCurrent != PressureLimit) {
    PressureLimit = thresholdCurrent;
    LogLimitSet();
  }
  return thresholdCurrent;
}

void OVPressure::LogLimitSet() const {
  logger.Trace(LogContext()
                   .Add("CurrentRaw", device_->GetMotorCurrentRaw())
                   .Add("CurrentFiltered", device_->GetMotorCurrentFiltered())
                   .Add("PressureLimit", PressureLimit),
               "Pressure limit set.");
}

// Live calibration

void OVPressure::StartThresholdForceCalibration(int time) {
  std::lock_guard g(calibrationMutex_);
  if (isCalibrating) {
    logger.Debug("Calibration already in progress.");
    return;
  }
  const int sampleRate = device_->GetSampleRate();
  // Without this check a zero or negative packet count would complete the calibration on its first
  // packet, with almost no data.
  if (time <= 0 || sampleRate <= 0) {
    logger.Warn(OV_CTX(time, sampleRate), "Calibration not started, nothing to collect.");
    return;
  }
  // Multiplied in 64 bits and then capped, so a long time cannot overflow the counter: 20 s at 50
  // samples per second is 1000 packets.
  const std::int64_t packets = static_cast<std::int64_t>(time) * sampleRate;
  calibrationCounter = static_cast<int>(std::min<std::int64_t>(packets, std::numeric_limits<int>::max()));
  calibrationReadings.clear();
  // Stays Good for the whole run, because SetBrushingPressure returns early while calibrating.
  BrushingPressure = Pressure::Good;
  // Raised before the flag is set, so a thread that sees this calibration running also reads its
  // number, not the one before.
  ++calibrationRun;
  isCalibrating = true;
  logger.Debug(OV_CTX(time), "Pressure threshold force calibration started.");
}

void OVPressure::CalibrationUpdate() {
  // A check without the lock keeps ordinary packets cheap. It is repeated under the lock because
  // the waiter may end the run in between.
  if (!isCalibrating) return;
  // Under the lock: a calibration that its waiter has given up never sets a force.
  std::lock_guard g(calibrationMutex_);
  if (!isCalibrating) return;
  calibrationReadings.emplace_back(device_->GetBatteryVoltageRaw(), device_->GetMotorCurrentFiltered());
  --calibrationCounter;
  if (calibrationCounter <= 0) {
    PressureThresholdForce = FindBestThresholdForce();
    // Marks this run as the one that found a force. It is set before the flag is cleared, so a
    // waiter that sees the run end can tell success from giving up.
    calibrationFoundRun = calibrationRun.load();
    isCalibrating = false;
  }
}

bool OVPressure::EndThresholdForceCalibration(int run) {
  std::lock_guard g(calibrationMutex_);
  // The run number keeps a late waiter from ending a newer calibration: run 3's waiter changes
  // nothing once run 4 has started.
  if (!isCalibrating || calibrationRun.load() != run) return false;
  isCalibrating = false;
  logger.Debug(LogContext().Add("PressureThresholdForce", PressureThresholdForce.load()),
               "Pressure threshold force calibration ended without a result.");
  return true;
}

bool OVPressure::EndOverdueCalibration() {
  const auto giveUp = platform::Clock::TimePoint(platform::Clock::Duration(calibrationGiveUpAt.load()));
  // False both when nothing runs and when time remains, so callers check CalibrationInProgress
  // first.
  if (!isCalibrating || platform::Clock::Default().Now() < giveUp) return false;
  if (EndThresholdForceCalibration(calibrationRun.load())) logger.Warn("Pressure calibration didn't finish in time.");
  return !isCalibrating;
}

bool OVPressure::CalibrationSucceeded() const {
  // The test against 0 keeps a detector that was never calibrated from counting as successful
  // through two equal run numbers.
  return !isCalibrating && calibrationRun.load() != 0 && calibrationFoundRun.load() == calibrationRun.load();
}

bool OVPressure::RunThresholdForceCalibration(const std::shared_ptr<OVPressure>& detector, int time,
                                              platform::Clock::Duration margin,
                                              std::function<ConnectionState()> state,
                                              std::function<void(float)> onFinished) {
  if (!detector || detector->CalibrationInProgress()) return false;
  detector->StartThresholdForceCalibration(time);
  // The start returns nothing, so a refusal, such as for a zero sample rate, shows only in the
  // flag.
  if (!detector->CalibrationInProgress()) return false;
  const int run = detector->calibrationRun.load();
  const auto giveUp = platform::Clock::Default().Now() + std::chrono::seconds(std::max(time, 0)) + margin;
  // Published for EndOverdueCalibration, so that another caller can end the run on time even if
  // this waiter is asleep.
  detector->calibrationGiveUpAt = giveUp.time_since_epoch().count();

  // The task owns a shared_ptr to the detector, which keeps it alive until the wait is over,
  // however long the caller holds on to it.
  platform::TaskDistributor::Dispatch([detector, run, giveUp, state = std::move(state),
                                       onFinished = std::move(onFinished)](std::stop_token stop) {
    // Without a state function the brush is never taken as lost, and only the time limit or a stop
    // ends the wait early.
    auto below_ready = [&] { return state && state() < ConnectionState::Ready; };
    // Whatever ends the wait without a result ends the calibration too, so that a new one can
    // start at once and a late completion can never replace the threshold force unasked.
    auto giveUpRun = [&] { detector->EndThresholdForceCalibration(run); };
    // A later start means this run has ended already.
    while (detector->isCalibrating.load() && detector->calibrationRun.load() == run) {
      if (below_ready()) return giveUpRun();
      if (platform::Clock::Default().Now() >= giveUp) {
        // Warns only if this call ended the run; when a packet completed it just before, the
        // result is false and nothing is logged.
        if (detector->EndThresholdForceCalibration(run)) logger.Warn("Pressure calibration didn't finish in time.");
        return;
      }
      if (platform::TaskDistributor::Sleep(CalibrationPollInterval) == platform::WaitStatus::Aborted ||
          stop.stop_requested())
        return giveUpRun();
    }
    // The force is stored before the flag is cleared, so it is complete once the flag reads false.
    if (detector->calibrationFoundRun.load() != run || below_ready()) return;
    // Called on the worker task and without the mutex held, so the callback may start another
    // calibration.
    if (onFinished) onFinished(detector->PressureThresholdForce.load());
  });
  return true;
}

float OVPressure::FindBestThresholdForce() {
  // Trims the readings before the search. From 100 readings the first and last 10 are dropped, and
  // of the 80 left the 40 with the highest current are kept. A single reading leaves nothing, and
  // the search then returns 0.1.
  const int n = static_cast<int>(calibrationReadings.size());
  const int first = std::clamp(sensing::TruncToInt(static_cast<float>(n) * 0.1f), 0, n);
  const int count = std::clamp(sensing::TruncToInt(static_cast<float>(n) * 0.8f), 0, n - first);
  std::vector<CalibrationReading> kept(calibrationReadings.begin() + first, calibrationReadings.begin() + first + count);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const CalibrationReading& a, const CalibrationReading& b) { return a.Current > b.Current; });
  const int keep = std::clamp(sensing::TruncToInt(static_cast<float>(count) * 0.5f), 0, count);
  kept.resize(static_cast<std::size_t>(keep));

  int bestIndex = 0;
  float bestMeasure = 0.0f;
  int i = 0;
  // Tries forces in steps of 0.1 and keeps the one with the smallest measure. The strict
  // comparison lets the smaller force win a tie, also when no readings are left and every measure
  // is 0.
  for (float f = 0.1f; f <= 10.0f; f += 0.1f, ++i) {
    const std::vector<float> thresholds = GetThresholds(kept, f);
    const float measure = GetMeasure(kept, thresholds);
    logger.Trace(OV_CTX(f, measure), "Measure calculated.");
    if (i == 0 || measure < bestMeasure) {
      bestMeasure = measure;
      bestIndex = i;
    }
  }
  // Worked out from the index rather than from f, whose rounding errors add up over the steps:
  // index 14 gives 1.5.
  const float result = static_cast<float>(bestIndex) * 0.1f + 0.1f;
  logger.Debug(LogContext()
                   .Add("result", result)
                   .Add("MotorMode", device_->GetMotorMode())
                   .Add("VoltageFiltered", device_->GetBatteryVoltageFiltered()),
               "Best threshold force found.");
  return result;
}

std::vector<float> OVPressure::GetThresholds(const std::vector<CalibrationReading>& readings, float force) {
  std::vector<float> thresholds;
  thresholds.reserve(readings.size());
  // One threshold per reading, in the same order, since GetMeasure pairs them by index. Each uses
  // the voltage of its own reading, so a battery that sags during the run does not distort the
  // fit.
  for (const CalibrationReading& r : readings)
    thresholds.push_back(static_cast<float>(RecalculatePressureThreshold(force, static_cast<float>(r.Voltage), false)));
  return thresholds;
}

float OVPressure::GetMeasure(const std::vector<CalibrationReading>& readings, const std::vector<float>& thresholds) {
  float measure = 0.0f;
  const std::size_t n = std::min(readings.size(), thresholds.size());
  for (std::size_t k = 0; k < n; ++k) {
    const float e = thresholds[k] - readings[k].Current;
    // A current above the threshold costs twice as much as one the same distance below: threshold
    // 50 against current 47 adds 9, threshold 47 against current 50 adds 18. The search therefore
    // leans towards a force whose threshold lies above the readings.
    measure += e > 0.0f ? e * e : 2.0f * e * e;
  }
  return measure;
}

}  // namespace Ondavi
