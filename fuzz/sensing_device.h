#pragma once
// A brush as the sensing objects see it, for the fuzz targets and the benchmarks: its kind,
// state and calibration are set by the caller, and the battery and motor values are taken
// from each sensor packet (byte 6 voltage, byte 8 bit 4 motor running, byte 9 current).

#include <cstdint>
#include <optional>
#include <span>

#include "device/sensing/ov_accelerometer.h"
#include "device/sensing/ov_calibration_data.h"
#include "device/sensing/ov_clustering.h"
#include "device/sensing/ov_pressure.h"
#include "device/sensing/ov_sensing_device.h"
#include "device/sensing/ov_speed.h"

namespace sensingchain {

struct PacketDevice final : Ondavi::OVSensingDevice {
  bool electric = false;
  bool adults = false;
  bool platform3 = false;
  Ondavi::ConnectionState state = Ondavi::ConnectionState::Ready;
  Ondavi::MotorMode mode = Ondavi::MotorMode::Power;
  std::optional<Ondavi::CalibrationData> calibration;
  Ondavi::BatteryLevel battery = Ondavi::BatteryLevel::High;
  int voltageRaw = 0;
  float voltageFiltered = 0.0f;
  int currentRaw = 0;
  float currentFiltered = 0.0f;
  bool running = false;
  float clusteringDynamics = 0.0f;
  int sampleRate = 20;

  bool IsElectric() const override { return electric; }
  bool IsAdults() const override { return adults; }
  bool IsPlatform3() const override { return platform3; }
  Ondavi::ConnectionState GetConnectionState() const override { return state; }
  Ondavi::MotorMode GetMotorMode() const override { return mode; }
  Ondavi::BrushingDirection GetBrushingDirection() const override { return Ondavi::BrushingDirection::None; }
  const Ondavi::CalibrationData* GetCalibrationData() const override {
    return calibration ? &*calibration : nullptr;
  }
  Ondavi::BatteryLevel GetBatteryLevel() const override { return battery; }
  int GetBatteryVoltageRaw() const override { return voltageRaw; }
  float GetBatteryVoltageFiltered() const override { return voltageFiltered; }
  int GetMotorCurrentRaw() const override { return currentRaw; }
  float GetMotorCurrentFiltered() const override { return currentFiltered; }
  bool IsMotorRunning() const override { return running; }
  int GetDefaultMotorPower() const override { return 80; }
  float GetClusteringDynamics() const override { return clusteringDynamics; }
  int GetSampleRate() const override { return sampleRate; }
};

// The sensing objects of one brush, fed in the order the brush's peripherals feed them.
struct Chain {
  explicit Chain(PacketDevice& d) : device(d), speed(d), pressure(d) {}

  void Process(std::span<const std::uint8_t> packet) {
    if (packet.size() > 6) {
      device.voltageRaw = packet[6];
      device.voltageFiltered = 0.9f * device.voltageFiltered + 0.1f * static_cast<float>(packet[6]);
    }
    if (device.electric && packet.size() > 9) {
      device.running = (packet[8] & 0x10) != 0;
      device.currentRaw = packet[9];
      device.currentFiltered = 0.9f * device.currentFiltered + 0.1f * static_cast<float>(packet[9]);
    }
    accelerometer.UpdateAccelerationValues(packet);
    cluster = clustering.ProcessMeasurement(packet);
    device.clusteringDynamics = clustering.dynamicsFiltered;
    pressure.UpdatePressureValues(packet);
    pressure.UpdatePressure();
    speed.ProcessMeasurement(packet);
  }

  PacketDevice& device;
  Ondavi::OVAccelerometer accelerometer;
  Ondavi::OVClustering clustering;
  Ondavi::OVSpeed speed;
  Ondavi::OVPressure pressure;
  int cluster = 0;
};

}  // namespace sensingchain
