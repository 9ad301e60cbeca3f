#pragma once
// Speed limits of one brush for a motor mode (OVDeviceManager.SetSpeedLimits).

#include "device/core/ov_types.h"

namespace Ondavi {

class OVClustering;

// The settings the limits are computed from, read at the time of the call: the manual limits
// of OVSettings and the motor-model tuning of OVSettings/Defaults (those of the motor brush
// connected last).
struct SpeedLimitSettings {
  int SpeedLimitNoneManual = 30;
  int SpeedLimitSlowManual = 120;
  int SpeedLimitGoodManual = 650;
  float ClusteringThresholdSensitiveMode = 0.016f;
  float ClusteringThresholdPowerMode = 0.034f;
  int OverActivityThreshold = 16;

  // The values in force now (OVSettings and OVSettings::Defaults).
  static SpeedLimitSettings Current();
};

struct SpeedLimits {
  int SpeedLimitNone = 0;
  int SpeedLimitSlow = 0;
  int SpeedLimitGood = 0;
  // The clustering's new minimum dynamics; only electric brushes set it.
  bool SetsMinDynamics = false;
  float MinDynamics = 0.0f;
};

class OVSpeedLimits {
 public:
  // `limitGood` -1 asks for the default upper limit (electric brushes only).
  static SpeedLimits Compute(bool isElectric, bool isAdults, MotorMode mode, int limitGood,
                             const SpeedLimitSettings& settings);

  // Computes, writes the three limits and (electric brushes) the clustering's minimum, and
  // logs "Online speed limits set." under the device manager's logger.
  static SpeedLimits SetSpeedLimits(bool isElectric, bool isAdults, MotorMode mode, int limitGood,
                                    const SpeedLimitSettings& settings, int& SpeedLimitNone,
                                    int& SpeedLimitSlow, int& SpeedLimitGood, OVClustering& prediction);
};

}  // namespace Ondavi
