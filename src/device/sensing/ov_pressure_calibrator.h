#pragma once
// OVPressureCalibrator: the per-brush store of pressure calibrations.
//
// For every electric brush the app has met it keeps the brush's CalibrationData and its
// PressureCoefficients under the brush's serial number, in one text file of the local store
// ("PressureCalibration/CalibrationData"), one line per serial number:
//
//   <serial>;<CalibrationData JSON>;<PressureCoefficients JSON with "DirectionModifiers">\n
//
// A ";" inside the JSON texts is written as the escape \u003b, so every line keeps exactly
// three parts; a serial number that is empty or holds ";", CR or LF is never written.
//
// Fetch tasks ("CalibrationDataFetchTask") ask the device-data backend for newer records, one
// serial number at a time, once the radio neither scans nor connects. When a brush becomes
// ready to use, UpdateCalibrationData gives it the stored record if that one is valid and
// newer than the brush's own.
//
// The maps and the file are guarded by one mutex: the pre-ready worker, the main thread
// (download answers) and the fetch tasks all use them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/core/ov_types.h"
#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_pressure_coefficients.h"
#include "platform/tasks/clock.h"

namespace Ondavi {

class OVDevice;
class OVPressure;

// A brush that has become ready to use, as the calibration store reads and changes it. The
// device layer hands its OVDevice through this (OVDeviceManager's IsElectric, the serial number
// of the brush's DeviceInfo, OVDevice.CalibrationData and the pressure detector).
class OVCalibrationTarget {
 public:
  virtual ~OVCalibrationTarget() = default;
  virtual bool IsElectric() const = 0;
  // "" while the brush has no device information.
  virtual std::string SerialNumber() const = 0;
  // The brush's own record (read by the pre-ready task); nothing while it has none.
  virtual std::optional<Ondavi::CalibrationData> GetCalibrationData() const = 0;
  virtual void SetCalibrationData(const Ondavi::CalibrationData& data) = 0;
  // The brush's pressure detector; nullptr while it has none.
  virtual OVPressure* PressureDetector() = 0;
};

class OVPressureCalibrator {
 public:
  static constexpr std::string_view LocalPressureCalibrationDirectory = "PressureCalibration";
  static constexpr std::string_view CalibrationDataFilename = "CalibrationData";

  using CalibrationCallback = std::function<void(const std::string& response)>;

  struct Options {
    // The BLE interface state; empty: OVCore::BluetoothManager's (Initialised without one).
    std::function<BLEInterfaceState()> interfaceState;
    // One calibration download; empty: OVCore::Backend->TryPressureCalibrationDownload. The
    // callback runs once when the request succeeds and never when it fails.
    std::function<void(const std::string& ondaviId, const std::string& calibrationVersion, CalibrationCallback)>
        download;
    // The longest wait for one download's answer.
    platform::Clock::Duration downloadTimeout = std::chrono::seconds(30);
    // The step of the wait while the radio scans or connects.
    platform::Clock::Duration radioPoll = std::chrono::milliseconds(100);
  };

  // Opens the store file, loads it and starts a fetch (main thread).
  OVPressureCalibrator();
  explicit OVPressureCalibrator(Options options);
  // Stops the fetch tasks that still run.
  ~OVPressureCalibrator();
  OVPressureCalibrator(const OVPressureCalibrator&) = delete;
  OVPressureCalibrator& operator=(const OVPressureCalibrator&) = delete;

  // The stored record of a serial number, or nothing when the serial number is unknown.
  std::optional<Ondavi::CalibrationData> GetCalibrationData(const std::string& serialNumber) const;
  std::optional<Ondavi::PressureCoefficients> GetPressureCoefficients(const std::string& serialNumber) const;
  // The known serial numbers in the order they were first added.
  std::vector<std::string> SerialNumbers() const;

  // Makes OVDeviceManager create the store (OVDeviceManager::Hooks().CreatePressureCalibrator)
  // and the connection state machine call UpdateCalibrationData when a brush becomes ready
  // (OVConnectionManager::UpdateCalibrationData). Call once before OVCore::Initialise.
  static void InstallDeviceManagerHook();

  // Called by the connection state machine when a brush has become ready to use, before its
  // speed limits and pressure force are set (any thread):
  //   OVCore::DeviceManager->PressureCalibrator->UpdateCalibrationData(device);
  void UpdateCalibrationData(OVDevice& device);
  void UpdateCalibrationData(const std::shared_ptr<OVDevice>& device);
  void UpdateCalibrationData(OVCalibrationTarget& device);
  // Starts a fetch task when a serial number is known (any thread). Each call starts a new one.
  void FetchCalibrationData();
  // One blocking download (fetch task only).
  void GetLatestCalibrationData(const std::string& ondaviId, const std::string& calibrationVersion);
  // Stores a downloaded record and rewrites the file; false (logged) when the answer is not
  // such a record or names a serial number that cannot be stored.
  bool ProcessNewCalibrationData(const std::string& response);

  // Fetch tasks that have not ended.
  int RunningFetchTasks() const;

  // A record's Version as a number: hexadecimal digits (an optional "0x") read as an
  // unsigned 32-bit value and taken as signed, so "80000000" to "FFFFFFFF" are negative.
  // Empty or other text, and more than 32 bits, read 0.
  static std::int32_t VersionNumber(std::string_view version);
  // A serial number that a line of the store file can hold: not empty, no ";", CR or LF.
  static bool IsStorableSerial(std::string_view serialNumber);
  // One line of the store file, without its line feed.
  static std::string FormatLine(const std::string& serialNumber, const Ondavi::CalibrationData& data,
                                const Ondavi::PressureCoefficients& coefficients);
  struct StoreLine {
    std::string serialNumber;
    Ondavi::CalibrationData data;
    Ondavi::PressureCoefficients coefficients;
  };
  // One line of the store file read back: three ";"-separated parts (each trimmed), a
  // storable serial number and both records; nothing for any other line.
  static std::optional<StoreLine> ParseLine(std::string_view line);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace Ondavi
