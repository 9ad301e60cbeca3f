#include "device/core/ov_settings.h"

#include <type_traits>

namespace Ondavi {

namespace {

using D = OVSettings::Defaults;

// The variable tunables, named once.
#define OV_VARIABLE_TUNABLES(X) \
  X(MotorMode) \
  X(OfflinePressureThresholdForceAdults) \
  X(PressureThresholdForcePowerAdults) \
  X(PressureThresholdForceSensitiveAdults) \
  X(PressureThresholdLRFactor) \
  X(MassageModulationPeriod) \
  X(MassageModulationAmplitude) \
  X(MassageModulationFrequency) \
  X(PressureThresholdForcePowerElectric) \
  X(PressureThresholdForceSensitiveElectric) \
  X(MotorPowerSensitiveModeElectric) \
  X(MotorPowerPowerModeElectric) \
  X(MotorPowerSensitiveModeTwo) \
  X(MotorPowerPowerModeTwo) \
  X(PressureThresholdForcePower) \
  X(PressureThresholdForceSensitive) \
  X(OverActivityThreshold) \
  X(MotorPowerMassageMode) \
  X(MotorPowerSensitiveMode) \
  X(MotorPowerPowerMode) \
  X(ClusteringThresholdSensitiveMode) \
  X(ClusteringThresholdPowerMode)

// Their values as the program starts: their initialisers are constants, so they hold these
// values before any dynamic initialisation reads them here.
struct Tunables {
#define OV_TUNABLE_FIELD(name) std::remove_cvref_t<decltype(D::name)> name;
  OV_VARIABLE_TUNABLES(OV_TUNABLE_FIELD)
#undef OV_TUNABLE_FIELD
};

const Tunables kInitial = {
#define OV_TUNABLE_VALUE(name) D::name,
    OV_VARIABLE_TUNABLES(OV_TUNABLE_VALUE)
#undef OV_TUNABLE_VALUE
};

}  // namespace

void OVSettings::Defaults::ResetForTesting() {
#define OV_TUNABLE_RESTORE(name) name = kInitial.name;
  OV_VARIABLE_TUNABLES(OV_TUNABLE_RESTORE)
#undef OV_TUNABLE_RESTORE
}

#undef OV_VARIABLE_TUNABLES

}  // namespace Ondavi
