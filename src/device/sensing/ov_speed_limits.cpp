/*
 * Derives the three speed limits of a brush from its kind and motor mode. Manual brushes take them
 * straight from the settings; electric ones get them from a clustering threshold, scaled to
 * thousandths. SetSpeedLimits writes the result to the caller's variables and gives the clustering
 * the same threshold unscaled, so both use one boundary.
 */
#include "device/sensing/ov_speed_limits.h"

#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/sensing/ov_clustering.h"
#include "device/sensing/ov_numeric.h"

namespace Ondavi {

namespace {
const Logger& DeviceManagerLogger() {
  static const Logger logger{"Ondavi.OVDeviceManager"};
  return logger;
}
}  // namespace

SpeedLimitSettings SpeedLimitSettings::Current() {
  SpeedLimitSettings s;
  s.SpeedLimitNoneManual = OVSettings::SpeedLimitNoneManual;
  s.SpeedLimitSlowManual = OVSettings::SpeedLimitSlowManual;
  s.SpeedLimitGoodManual = OVSettings::SpeedLimitGoodManual;
  s.ClusteringThresholdSensitiveMode = OVSettings::Defaults::ClusteringThresholdSensitiveMode;
  s.ClusteringThresholdPowerMode = OVSettings::Defaults::ClusteringThresholdPowerMode;
  s.OverActivityThreshold = OVSettings::Defaults::OverActivityThreshold;
  return s;
}

SpeedLimits OVSpeedLimits::Compute(bool isElectric, bool isAdults, MotorMode mode, int limitGood,
                                   const SpeedLimitSettings& settings) {
  SpeedLimits out;
  // Mode and limitGood play no part for a manual brush, and SetsMinDynamics stays false, so the
  // clustering keeps its present minimum.
  if (!isElectric) {
    out.SpeedLimitNone = settings.SpeedLimitNoneManual;
    out.SpeedLimitSlow = settings.SpeedLimitSlowManual;
    out.SpeedLimitGood = settings.SpeedLimitGoodManual;
    return out;
  }
  // Only -1 is the marker for the default; 0 is taken as a real limit. An OverActivityThreshold of
  // 16 gives 160.
  out.SpeedLimitGood = limitGood == -1 ? settings.OverActivityThreshold * 10 : limitGood;
  float t;
  switch (mode) {
    case MotorMode::Power:
      t = settings.ClusteringThresholdPowerMode;
      break;
    case MotorMode::Massage:
    case MotorMode::Sensitive:
    case MotorMode::UltraSensitive:
      t = settings.ClusteringThresholdSensitiveMode;
      break;
    default:
      // For a mode without a threshold the None limit becomes -1000, which dynamics of zero or
      // more never fall below.
      t = -1.0f;
      break;
  }
  out.SpeedLimitNone = sensing::TruncToInt(t * 1000.0f);
  // For adult brushes the Slow limit lies a tenth above the None limit: a threshold of 0.034 gives
  // 34 and then 37, since 37.4 is truncated. Other electric brushes use 20 whatever the mode.
  out.SpeedLimitSlow = isAdults ? sensing::TruncToInt(static_cast<float>(out.SpeedLimitNone) * 1.1f) : 20;
  out.SetsMinDynamics = true;
  out.MinDynamics = t;
  return out;
}

SpeedLimits OVSpeedLimits::SetSpeedLimits(bool isElectric, bool isAdults, MotorMode mode, int limitGood,
                                          const SpeedLimitSettings& settings, int& SpeedLimitNone,
                                          int& SpeedLimitSlow, int& SpeedLimitGood, OVClustering& prediction) {
  const SpeedLimits limits = Compute(isElectric, isAdults, mode, limitGood, settings);
  SpeedLimitNone = limits.SpeedLimitNone;
  SpeedLimitSlow = limits.SpeedLimitSlow;
  SpeedLimitGood = limits.SpeedLimitGood;
  if (limits.SetsMinDynamics) prediction.SetMinDynamics(limits.MinDynamics);
  DeviceManagerLogger().Debug(OV_CTX(mode, SpeedLimitNone, SpeedLimitSlow, SpeedLimitGood),
                              "Online speed limits set.");
  return limits;
}

}  // namespace Ondavi
