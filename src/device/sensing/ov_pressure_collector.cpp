/*
 * Collects the pressure samples of one brush and turns them into a JSON record when the session
 * ends. SetFields fills the header, SetDataCollection opens the gate, AddReading appends samples
 * and SessionEnded saves them, all working on the one pressureSession. The pressure class does not
 * arrive with the reading: newPressure has to be set before AddReading is called. After an
 * ordinary save the samples stay in memory until ClearData.
 */
#include "device/sensing/ov_pressure_collector.h"

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_exceptions.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_device.h"
#include "device/sensing/ov_collector.h"
#include "platform/text/json.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVPressureCollector"};
  return logger;
}

}  // namespace

nlohmann::ordered_json OVPressureSession::ToJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["Timestamp"] = Timestamp;
  j["OVCoreVersion"] = OVCoreVersion;
  j["AppID"] = AppID;
  j["EmailID"] = EmailID;
  j["OndaviID"] = OndaviID;
  j["ModelNumber"] = ModelNumber;
  j["FirmwareVersion"] = FirmwareVersion;
  j["MotorDutyCycle"] = MotorDutyCycle;
  // The null is wrapped in ordered_json because both arms of the conditional need a common type.
  j["CalibrationData"] = CalibrationData ? CalibrationData->ToJson() : nlohmann::ordered_json(nullptr);
  auto samples = nlohmann::ordered_json::array();
  for (const OVDataPointPressure& p : PressureData) {
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s["I"] = p.I;
    s["V"] = p.V;
    s["L"] = p.L;
    s["D"] = p.D;
    s["F"] = p.F;
    s["Dy"] = p.Dy;
    samples.push_back(std::move(s));
  }
  j["PressureData"] = std::move(samples);
  j["OverpressureEvents"] = OverpressureEvents;
  return j;
}

OVPressureCollector::OVPressureCollector() {
  OVBackend::RegisterFolderForUpload(PressureDir, OVBackend::Endpoint::PRESSURE);
}

// Copies the header values as they are at the call, so a later change of the brush's calibration
// reaches the record only through another call. Timestamp, samples and events are left alone.
void OVPressureCollector::SetFields(const OVDevice& device) {
  const DeviceInfo info = device.DeviceInfo();
  pressureSession.OVCoreVersion = OVCore::Version();
  pressureSession.AppID = OVCore::AppID;
  pressureSession.EmailID = OVCore::AccountID();
  pressureSession.CalibrationData = device.CalibrationData;
  pressureSession.OndaviID = info.SerialNumber;
  pressureSession.ModelNumber = info.ModelNumber;
  pressureSession.FirmwareVersion = info.FirmwareRevisionText();
  pressureSession.MotorDutyCycle = device.GetDefaultMotorPower();
}

void OVPressureCollector::AddReading(int i, int v, int l, int d, int f, int dynamics) {
  if (!shouldCollect) return;
  // The time is that of the first sample, not of switching the collection on. After ClearData the
  // next sample stamps it anew.
  if (pressureSession.PressureData.empty()) pressureSession.Timestamp = recorderdetail::RoundTripLocalNow();
  pressureSession.PressureData.push_back(OVDataPointPressure{i, v, l, d, f, dynamics});
  // Only the step into High counts: Good, High, High, Good, High gives two events, at 2 and 5. The
  // sample must already be appended, since the event stores the sample count. While collection is
  // off, lastPressure does not move.
  if (newPressure == BrushingPressure::High && lastPressure != BrushingPressure::High)
    RegisterOverpressureEvent();
  lastPressure = newPressure;
}

void OVPressureCollector::RegisterOverpressureEvent() {
  pressureSession.OverpressureEvents.push_back(static_cast<int>(pressureSession.PressureData.size()));
}

void OVPressureCollector::SetDataCollection(bool collect) {
  // A refused switch-on leaves shouldCollect as it was. Switching off does not depend on the
  // setting.
  if (collect && !OVSettings::EnablePressureCollecting) {
    Log().Debug("Pressure collection disabled in OVSettings.");
    return;
  }
  shouldCollect = collect;
}

void OVPressureCollector::ClearData() {
  pressureSession.PressureData.clear();
  pressureSession.OverpressureEvents.clear();
}

std::string OVPressureCollector::GetJson() const {
  return platform::text::DumpJson(pressureSession.ToJson());
}

void OVPressureCollector::SessionEnded() {
  Log().Debug("Pressure sessison finished.");
  if (IsEmpty()) {
    Log().Debug("Pressure sessison empty.");
    return;
  }
  // The fallback empties the samples in the session itself before building the text again, so they
  // are gone from memory too. The header and the event counts remain in that shorter record.
  recorderdetail::SaveRecordFile(
      PressureDir, PressureFilenameBase, GetJson(),
      [this] {
        pressureSession.PressureData.clear();
        return GetJson();
      },
      Log(), "Retrying save without pressure data.");
}

}  // namespace Ondavi
