#pragma once
// The pressure recording of one motor brush's brushing session (OVPressureCollector with its
// record OVPressureSession): motor current, battery, side, force and dynamics of every sensor
// packet and the starts of over-pressure. Ending a session writes the record as one JSON file
// into the store folder "PressureData" (uploaded to the backend's PRESSURE endpoint) when it
// holds samples.
//
// Every brush object owns one (OVDevice::PressureCollector); clip-on brushes record no
// samples and so write no file.
//
// Threads: main thread only. The motor-mode change of a running game, which runs on a worker
// task, hands its end and restart of the recording to the main thread (InstallRecorderHooks).

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "device/sensing/ov_calibration_data.h"

namespace Ondavi {

class OVDevice;

// One sensor packet of a motor brush.
struct OVDataPointPressure {
  int I = 0;   // motor current reading
  int V = 0;   // battery voltage reading
  int L = 0;   // battery level
  int D = 0;   // side
  int F = 0;   // filtered force estimate, truncated
  int Dy = 0;  // speed dynamics times 1000, truncated
};

// The pressure record; the fields are the file's keys, in this order.
struct OVPressureSession {
  std::string Timestamp;
  std::string OVCoreVersion;
  std::string AppID;
  std::string EmailID;
  std::string OndaviID;
  std::string ModelNumber;
  std::string FirmwareVersion;
  int MotorDutyCycle = 0;
  // Written as null while the brush has no calibration record.
  std::optional<Ondavi::CalibrationData> CalibrationData;
  std::vector<OVDataPointPressure> PressureData;
  // For each start of over-pressure, the number of samples up to and including it.
  std::vector<int> OverpressureEvents;

  nlohmann::ordered_json ToJson() const;
};

class OVPressureCollector {
 public:
  static inline const std::string PressureDir = "PressureData";
  static inline const std::string PressureFilenameBase = "pressure";
  static inline const std::string DateTimeFormat = "o";

  // An empty record; registers "PressureData" for upload.
  OVPressureCollector();

  // The header from the core facade and the brush.
  void SetFields(const OVDevice& device);
  // One sample while collecting; the class in newPressure decides the over-pressure events.
  void AddReading(int i, int v, int l, int d, int f, int dynamics);
  void RegisterOverpressureEvent();
  bool IsEmpty() const { return pressureSession.PressureData.empty(); }
  // Switching on is refused while OVSettings::EnablePressureCollecting is off.
  void SetDataCollection(bool collect);
  // Empties the samples and the events; lastPressure stays.
  void ClearData();
  std::string GetJson() const;
  // Writes the "pressure_..." file when the record holds samples. A full disk costs the
  // samples, not the file. Failures of the retried save reach the caller.
  void SessionEnded();

  OVPressureSession pressureSession;
  BrushingPressure lastPressure = BrushingPressure::None;
  BrushingPressure newPressure = BrushingPressure::None;
  bool shouldCollect = false;
};

}  // namespace Ondavi
