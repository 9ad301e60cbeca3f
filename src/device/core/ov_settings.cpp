#include "device/core/ov_settings.h"

namespace Ondavi {

namespace {

using D = OVSettings::Defaults;

// The variable tunables as the program starts: their initialisers are constants, so they hold
// these values before any dynamic initialisation reads them here.
struct Tunables {
  Ondavi::MotorMode MotorMode;
  float OfflinePressureThresholdForceAdults;
  float PressureThresholdForcePowerAdults;
  float PressureThresholdForceSensitiveAdults;
  float PressureThresholdLRFactor;
  float MassageModulationPeriod;
  int MassageModulationAmplitude;
  int MassageModulationFrequency;
  float PressureThresholdForcePowerElectric;
  float PressureThresholdForceSensitiveElectric;
  int MotorPowerSensitiveModeElectric;
  int MotorPowerPowerModeElectric;
  int MotorPowerSensitiveModeTwo;
  int MotorPowerPowerModeTwo;
  float PressureThresholdForcePower;
  float PressureThresholdForceSensitive;
  int OverActivityThreshold;
  int MotorPowerMassageMode;
  int MotorPowerSensitiveMode;
  int MotorPowerPowerMode;
  float ClusteringThresholdSensitiveMode;
  float ClusteringThresholdPowerMode;
};

const Tunables kInitial = {
    D::MotorMode,
    D::OfflinePressureThresholdForceAdults,
    D::PressureThresholdForcePowerAdults,
    D::PressureThresholdForceSensitiveAdults,
    D::PressureThresholdLRFactor,
    D::MassageModulationPeriod,
    D::MassageModulationAmplitude,
    D::MassageModulationFrequency,
    D::PressureThresholdForcePowerElectric,
    D::PressureThresholdForceSensitiveElectric,
    D::MotorPowerSensitiveModeElectric,
    D::MotorPowerPowerModeElectric,
    D::MotorPowerSensitiveModeTwo,
    D::MotorPowerPowerModeTwo,
    D::PressureThresholdForcePower,
    D::PressureThresholdForceSensitive,
    D::OverActivityThreshold,
    D::MotorPowerMassageMode,
    D::MotorPowerSensitiveMode,
    D::MotorPowerPowerMode,
    D::ClusteringThresholdSensitiveMode,
    D::ClusteringThresholdPowerMode,
};

}  // namespace

void OVSettings::Defaults::ResetForTesting() {
  MotorMode = kInitial.MotorMode;
  OfflinePressureThresholdForceAdults = kInitial.OfflinePressureThresholdForceAdults;
  PressureThresholdForcePowerAdults = kInitial.PressureThresholdForcePowerAdults;
  PressureThresholdForceSensitiveAdults = kInitial.PressureThresholdForceSensitiveAdults;
  PressureThresholdLRFactor = kInitial.PressureThresholdLRFactor;
  MassageModulationPeriod = kInitial.MassageModulationPeriod;
  MassageModulationAmplitude = kInitial.MassageModulationAmplitude;
  MassageModulationFrequency = kInitial.MassageModulationFrequency;
  PressureThresholdForcePowerElectric = kInitial.PressureThresholdForcePowerElectric;
  PressureThresholdForceSensitiveElectric = kInitial.PressureThresholdForceSensitiveElectric;
  MotorPowerSensitiveModeElectric = kInitial.MotorPowerSensitiveModeElectric;
  MotorPowerPowerModeElectric = kInitial.MotorPowerPowerModeElectric;
  MotorPowerSensitiveModeTwo = kInitial.MotorPowerSensitiveModeTwo;
  MotorPowerPowerModeTwo = kInitial.MotorPowerPowerModeTwo;
  PressureThresholdForcePower = kInitial.PressureThresholdForcePower;
  PressureThresholdForceSensitive = kInitial.PressureThresholdForceSensitive;
  OverActivityThreshold = kInitial.OverActivityThreshold;
  MotorPowerMassageMode = kInitial.MotorPowerMassageMode;
  MotorPowerSensitiveMode = kInitial.MotorPowerSensitiveMode;
  MotorPowerPowerMode = kInitial.MotorPowerPowerMode;
  ClusteringThresholdSensitiveMode = kInitial.ClusteringThresholdSensitiveMode;
  ClusteringThresholdPowerMode = kInitial.ClusteringThresholdPowerMode;
}

}  // namespace Ondavi
