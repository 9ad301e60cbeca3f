#pragma once
// Process-wide switches of the device layer and the motor, pressure and classification
// tunables. Only the creation step of OVCore changes AndroidAPI, ScanningTimeout and
// AutoRescanMax at run time; the variable Defaults are overwritten per model when a motor
// brush's device information has been read, so readers see the last connected model's.

#include <string>

#include "device/core/ov_log.h"
#include "device/core/ov_types.h"

namespace Ondavi {

class OVSettings {
 public:
  static inline bool LoggingEnabled = true;
  static inline bool IsProductionBuild = true;
  static inline std::string TestFirmwareEndpoint = "firmware-test";
  static inline bool UseTestFirmware = false;
  static inline bool WantAutoRescan = true;
  static inline bool WantConnectionRetry = true;
  static inline int ScanningTimeout = 3;  // seconds
  static inline int AutoRescanMax = 4;
  static inline int ScanningTimeoutNougat = 6;  // seconds, from API level 24
  static inline int AutoRescanMaxNougat = 1;
  static inline int ConnectionRetryMax = 2;
  static inline int ReconnectDuringGameplayMax = 5;
  static inline bool AutoReconnectDuringGameplay = true;
  static inline int AndroidAPI = -1;
  static inline bool RunBatteryTest = false;
  static inline int BatteryTestInterval = 1;
  static inline bool EnablePressureCollecting = true;
  static inline int SpeedLimitNoneManual = 30;
  static inline int SpeedLimitSlowManual = 120;
  static inline int SpeedLimitGoodManual = 650;
  static inline LogLevel LogLevelConsoleProd = LogLevel::Off;
  static inline LogLevel LogLevelConsoleDev = LogLevel::Debug;
  static inline bool DisableBackendUpload = false;

  // The API level from which the longer scan and the single rescan apply.
  static constexpr int NougatApiLevel = 24;

  class Defaults {
   public:
    // Variable tunables (motor powers in percent of full power, forces in calibration units).
    static inline Ondavi::MotorMode MotorMode = Ondavi::MotorMode::Power;
    static inline float OfflinePressureThresholdForceAdults = 3.1f;
    static inline float PressureThresholdForcePowerAdults = 2.5f;
    static inline float PressureThresholdForceSensitiveAdults = 8.0f;
    static inline float PressureThresholdLRFactor = 0.9f;
    static inline float MassageModulationPeriod = 0.3f;  // seconds
    static inline int MassageModulationAmplitude = 40;
    static inline int MassageModulationFrequency = 100;
    static inline float PressureThresholdForcePowerElectric = 1.5f;
    static inline float PressureThresholdForceSensitiveElectric = 3.0f;
    static inline int MotorPowerSensitiveModeElectric = 93;
    static inline int MotorPowerPowerModeElectric = 100;
    static inline int MotorPowerSensitiveModeTwo = 90;
    static inline int MotorPowerPowerModeTwo = 100;
    static inline float PressureThresholdForcePower = 1.5f;
    static inline float PressureThresholdForceSensitive = 3.0f;
    static inline int OverActivityThreshold = 16;
    static inline int MotorPowerMassageMode = 71;
    static inline int MotorPowerSensitiveMode = 93;
    static inline int MotorPowerPowerMode = 100;
    static inline float ClusteringThresholdSensitiveMode = 0.016f;
    static inline float ClusteringThresholdPowerMode = 0.034f;

    // Every variable tunable back to its initial value above, as at the start of an app run
    // (the device layer's test reset; nothing in a run restores them).
    static void ResetForTesting();

    // Fixed values.
    static constexpr int OfflineStopTime = 200;
    static constexpr int MotorPowerSensitiveModeAdults = 60;
    static constexpr int MotorPowerPowerModeAdults = 80;
    static constexpr int MotorPowerUltraSensitiveModeAdultsP3 = 25;
    static constexpr int MotorPowerSensitiveModeAdultsP3 = 35;
    static constexpr int MotorPowerPowerModeAdultsP3 = 60;
    static constexpr int MotorPowerMassageModeAdultsP3 = 41;
    static constexpr float SectorLedsIntensity = 1.0f;
    static constexpr int SectorLedsTimeThreshold = 28;
    static constexpr float ClusteringThresholdSensitiveModeAdults = 0.016f;
    static constexpr float ClusteringThresholdPowerModeAdults = 0.034f;
    static constexpr float ClusteringThresholdSensitiveModeAdultsP3 = 0.005f;
    static constexpr float ClusteringThresholdPowerModeAdultsP3 = 0.005f;
    static constexpr int OverActivityThresholdAdults = 18;
    static constexpr float ClusteringThresholdSensitiveModeElectric = 0.01f;
    static constexpr float ClusteringThresholdPowerModeElectric = 0.016f;
    static constexpr int OverActivityThresholdElectric = 16;
    static constexpr int PressureThresholdSensitiveMode = 65;
    static constexpr int PressureThresholdPowerMode = 255;
  };
};

}  // namespace Ondavi
