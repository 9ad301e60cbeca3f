#pragma once
// What the sensing objects of one brush read from their brush.
//
// The brush object (OVDevice) implements this, or hands an adapter to its peripherals; the
// sensing code never reaches into the device manager, the battery or the motor directly.
// Everything is read on the main thread, during the processing of one sensor packet.

#include "device/core/ov_types.h"

namespace Ondavi {

struct CalibrationData;

class OVSensingDevice {
 public:
  virtual ~OVSensingDevice() = default;

  // Brush kinds, as OVDeviceManager.IsElectric, IsAdults and IsPlatform3 answer for this brush.
  virtual bool IsElectric() const = 0;
  virtual bool IsAdults() const = 0;
  virtual bool IsPlatform3() const = 0;

  virtual Ondavi::ConnectionState GetConnectionState() const = 0;
  virtual Ondavi::MotorMode GetMotorMode() const = 0;
  // OVDevice.BrushingDirection: the side decided by the vote.
  virtual Ondavi::BrushingDirection GetBrushingDirection() const = 0;
  // OVDevice.CalibrationData; nullptr while the brush has none.
  virtual const CalibrationData* GetCalibrationData() const = 0;

  // OVBattery values of this packet.
  virtual Ondavi::BatteryLevel GetBatteryLevel() const = 0;
  virtual int GetBatteryVoltageRaw() const = 0;
  virtual float GetBatteryVoltageFiltered() const = 0;

  // OVMotor values of this packet; 0 and false on a brush without a motor object.
  virtual int GetMotorCurrentRaw() const = 0;
  virtual float GetMotorCurrentFiltered() const = 0;
  virtual bool IsMotorRunning() const = 0;

  // The cached value of the device parameter DefaultMotorPower of the brush's API service
  // (0 without one).
  virtual int GetDefaultMotorPower() const = 0;

  // OVDevice.BrushingPrediction.dynamicsFiltered of this packet.
  virtual float GetClusteringDynamics() const = 0;

  // Sensor packets per second of the brush's sensor recorder (OVCollector.GetSamplerate).
  virtual int GetSampleRate() const = 0;
};

}  // namespace Ondavi
