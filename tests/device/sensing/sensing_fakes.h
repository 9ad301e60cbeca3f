/*
 * Answers the getters of the brush interface from plain public fields, so a test sets a field and
 * the code under test sees it on its next call. Beside it, an observer stores a copy of the log
 * events raised during its own lifetime, which a test then counts or looks up by exact message
 * text. The two share no state.
 */
#pragma once
// A scripted brush for the sensing tests, and a log capture.

#include <string>
#include <vector>

#include "device/core/ov_log.h"
#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_sensing_device.h"

namespace sensing_test {

struct FakeDevice : Ondavi::OVSensingDevice {
  bool electric = true;
  bool adults = false;
  bool platform3 = false;
  Ondavi::ConnectionState state = Ondavi::ConnectionState::Ready;
  Ondavi::MotorMode mode = Ondavi::MotorMode::Sensitive;
  Ondavi::BrushingDirection direction = Ondavi::BrushingDirection::None;
  bool hasCalibration = true;
  Ondavi::CalibrationData calibration;
  Ondavi::BatteryLevel battery = Ondavi::BatteryLevel::High;
  // The raw and filtered readings are separate fields. Changing one leaves the other as it was, so
  // a test that needs them to agree sets both.
  int voltageRaw = 160;
  float voltageFiltered = 160.0f;
  int currentRaw = 0;
  float currentFiltered = 0.0f;
  bool running = true;
  int motorPower = 80;
  float clusteringDynamics = 0.0f;
  int sampleRate = 20;

  bool IsElectric() const override { return electric; }
  bool IsAdults() const override { return adults; }
  bool IsPlatform3() const override { return platform3; }
  Ondavi::ConnectionState GetConnectionState() const override { return state; }
  Ondavi::MotorMode GetMotorMode() const override { return mode; }
  Ondavi::BrushingDirection GetBrushingDirection() const override { return direction; }
  const Ondavi::CalibrationData* GetCalibrationData() const override {
    // The pointer leads into this object: a later change to calibration shows through it, and it
    // must not outlive the fake.
    return hasCalibration ? &calibration : nullptr;
  }
  Ondavi::BatteryLevel GetBatteryLevel() const override { return battery; }
  int GetBatteryVoltageRaw() const override { return voltageRaw; }
  float GetBatteryVoltageFiltered() const override { return voltageFiltered; }
  int GetMotorCurrentRaw() const override { return currentRaw; }
  float GetMotorCurrentFiltered() const override { return currentFiltered; }
  bool IsMotorRunning() const override { return running; }
  int GetDefaultMotorPower() const override { return motorPower; }
  float GetClusteringDynamics() const override { return clusteringDynamics; }
  int GetSampleRate() const override { return sampleRate; }
};

// Collects every log event while it lives.
class LogCapture {
 public:
  // The callback holds this, so the object must stay where it is, hence no copying. events is
  // declared before id_ and therefore exists before the observer is registered.
  LogCapture() : id_(Ondavi::AddLogObserver([this](const Ondavi::LogEvent& e) { events.push_back(e); })) {}
  ~LogCapture() { Ondavi::RemoveLogObserver(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  int Count(const std::string& message) const {
    int n = 0;
    for (const auto& e : events) n += e.message == message ? 1 : 0;
    return n;
  }
  const Ondavi::LogEvent* Find(const std::string& message) const {
    // Gives the first match. The pointer goes into the vector, so another logged event may
    // invalidate it.
    for (const auto& e : events)
      if (e.message == message) return &e;
    return nullptr;
  }

  std::vector<Ondavi::LogEvent> events;

 private:
  int id_;
};

}  // namespace sensing_test
