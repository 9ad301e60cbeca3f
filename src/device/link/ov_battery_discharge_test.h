#pragma once
// BatteryDischargeTest: a developer recorder on the OVCore object that writes the battery of
// player 1's brush once per TestInterval seconds into a CSV file of the local store (folder
// "BatteryTest", not uploaded), from the moment the brush is Ready until it disconnects.
//
//   electric brush:  "BatteryTest(on - 93)"   Runtime,BatteryRaw,MotorCurrent,BatteryLevel
//   clip-on brush:   "BatteryTest"            Runtime,BatteryRaw,BatteryLevel
//
// The runtime is written with up to seven significant digits and "." as the decimal point
// whatever the phone's culture, so the columns stay apart. Each test (each time the brush
// becomes Ready again after a disconnection) gets a file of its own.
//
// OVCore attaches it during its creation step when OVSettings::RunBatteryTest is on, once
// InstallCoreHooks() has been called before OVCore::Initialise. Everything runs in the
// per-frame step on the main thread.

#include <functional>
#include <memory>
#include <string>

#include "device/core/ov_types.h"
#include "platform/engine/object.h"

namespace Ondavi {

class OVLocalStore;
class OVSensingDevice;

class BatteryDischargeTest : public platform::engine::Behaviour {
 public:
  static constexpr const char* Directory = "BatteryTest";
  static constexpr const char* HeaderElectric = "Runtime,BatteryRaw,MotorCurrent,BatteryLevel\n";
  static constexpr const char* HeaderOther = "Runtime,BatteryRaw,BatteryLevel\n";

  // Seconds between two rows; OVSettings::BatteryTestInterval, copied when the first test
  // component is created.
  static inline int TestInterval = 1;

  // Where the test finds player 1's brush. Empty members use the defaults given.
  struct Hooks {
    // OVInput.GetAddress(1); empty: no brush (nothing happens).
    std::function<std::string()> PlayerAddress;
    // OVDeviceManager.GetDevice(address); empty: OVCore::DeviceManager's registry.
    std::function<std::shared_ptr<OVSensingDevice>(const std::string& address)> GetDevice;
    // OVInput.GetBatteryLevel(1); empty: the brush's own battery level.
    std::function<Ondavi::BatteryLevel()> PlayerBatteryLevel;
    // Ends the brush's recordings when the test finishes; empty: SessionEnded of an OVDevice's
    // DataCollector and PressureCollector.
    std::function<void(OVSensingDevice& device)> EndRecordings;
  };
  static Hooks& DeviceHooks();

  // Makes OVCore attach the test when OVSettings::RunBatteryTest is on.
  static void InstallCoreHooks();

  BatteryDischargeTest();
  ~BatteryDischargeTest() override;

  // The file name for a brush: "BatteryTest" or "BatteryTest({on|off} - {power})".
  static std::string FileName(bool electric, bool motorRunning, Ondavi::MotorMode mode);
  // "12/26/2026 10:12:11": the invariant general date-time form of a local time.
  static std::string GeneralDateTime(std::int64_t localSecondsSinceEpoch);

  // The open CSV file, or nullptr before and after a test.
  const std::shared_ptr<OVLocalStore>& Csv() const { return csv; }
  bool HasDevice() const { return device != nullptr; }

  int batteryValue = 0;
  std::string batteryLevel;
  int currentValue = 0;
  float runtime = 0.0f;
  int counter = 0;
  bool testRunning = false;
  bool finalRead = false;
  int screenTimeout = 0;

 protected:
  void Update() override;

 private:
  void Step(double frameSeconds);
  void FindDevice();
  void WriteRow();
  void Finish();
  static void EndRecordings(OVSensingDevice& brush);
  std::string Row() const;

  std::shared_ptr<OVSensingDevice> device;
  std::shared_ptr<OVLocalStore> csv;
  // Whether the file has the motor-current column; fixed when the file is opened, since a
  // disconnected brush may no longer know its model.
  bool electric_ = false;
  // The runtime summed in double; `runtime` is its single-precision copy.
  double runtimeTotal_ = 0.0;
};

}  // namespace Ondavi
