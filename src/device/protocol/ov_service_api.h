#pragma once
// OVServiceAPI: the brush's API service, one characteristic that takes commands (write with
// response) and notifies their answers. It turns a command into a confirmed write and its
// answer into the latest notification since the write began, owns the brush's APInterface,
// and carries the cache of the 50 device parameters with the operations built on them
// (motor modes, offline settings, calibration values, connection intervals, clock, effects,
// airplane, deployment and bootloader commands) and the offline-data download.
//
// Create it with std::make_shared (tasks it starts keep it alive). Every blocking operation
// runs on a worker task, never on the main thread, which performs the BLE writes and delivers
// the confirmations and notifications they wait for. One exchange at a time runs per brush
// (APInterface's lock), so an answer always reaches the command it belongs to.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "device/link/ov_connection_tasks.h"
#include "device/link/ov_device_seams.h"
#include "device/link/ov_service.h"
#include "device/protocol/ov_api_interface.h"
#include "device/protocol/ov_api_parameters.h"
#include "device/protocol/ov_api_transport.h"
#include "device/protocol/ov_offline_session.h"
#include "device/sensing/ov_calibration_data.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

class OVDevice;

class OVServiceAPI : public OVService,
                     public APITransport,
                     public IOVServiceAPI,
                     public IOVPreReadyApi,
                     public IOVApiNotificationSink {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using APIErr = APInterface::APIErr;

  enum class MotorModulationType : int { None = 0, Sine = 1, Triangle = 2, Square = 3, Duty = 4 };

  static inline const std::string APIServiceUUID = "00002806-0000-1000-8000-00805f9b34fb";
  static inline const std::string APIReadUUID = "00000000-0000-1000-8000-00805f9b34fb";
  // Poll step of the waits for the busy flag (ms); the waits here wake on the flag itself.
  static constexpr int ThreadSleepTime = 50;
  // How long the caller of ActivateDeploymentMode waits for its two writes (ms).
  static inline int DeploymentModeTimeout = 7000;
  static inline const std::string OfflineSessionsDir = "OfflineSessions";
  static inline const std::string OfflineSessionFilenameBase = "offlineSession";
  // Parameter 24 of the adult motor modes: 28 x 256 + 100.
  static constexpr int AdultModulationScaling = 7268;

  // Looks the brush up with the device manager (OVCore::DeviceManager).
  explicit OVServiceAPI(std::string address);
  // With the brush given.
  OVServiceAPI(std::string address, const std::shared_ptr<OVDevice>& device);
  ~OVServiceAPI() override;

  // Makes the model handlers create this service for the brushes that have it
  // (OVDeviceModelManager::CreateApiService). Call once before brushes connect.
  static void InstallModelManagerHook();

  // The UUIDs of a brush's API service and characteristic (platform 3: the vendor-family
  // forms of "2806" and "e629").
  static std::string ServiceUUIDFor(bool platform3);
  static std::string CharacteristicUUIDFor(bool platform3);

  // Nothing to repeat on this service.
  void ReadCharacteristic() override {}

  // ---- transport (APITransport) ----
  // One write of the characteristic, true once the brush confirmed it (3000 ms at most).
  bool APIWriteCharacteristic(const Bytes& data) override;
  // The latest notification since the last write began; nothing after 3000 ms.
  std::optional<Bytes> APIReadCharacteristic(int len) override;
  // The busy flag. A write whose confirmation is overdue by the write time-out counts as lost,
  // so no wait for the flag can last longer than that.
  bool isBusy() override;
  bool Busy() { return isBusy(); }
  void SetNotificationCallback(NotificationCallback callback) override;
  // Stores the answer and hands the bytes on to the notification callback (main thread).
  void OnCharacteristicNotification(const std::string& address,
                                    const OVCharacteristicNotification& notification) override;
  // Returns once no write is in flight: true then; false after the write time-out or a stop.
  bool Wait();

  APInterface& ondaviAPI() { return api_; }
  std::shared_ptr<OVDevice> Device() const { return device_.lock(); }

  // ---- parameters ----
  std::vector<OndaviParameter> Parameters() const;
  // The cached value; no traffic.
  int GetParameterValue(int paramIndex) const;
  // Reads one parameter with one retry; `err` is the last result.
  OndaviParameter ReadParameter(int paramIndex, APIErr& err);
  // Writes the target when the brush's value differs or cannot be read; true when it wrote
  // (also when that write failed: the callers decide on saving to flash by it).
  bool GetSetParam(int paramIndex, int targetValue);
  // GetSetParam of parameter 47 with int(rMin x 1000), at most 255.
  bool SetMinimumClusteringDynamics(float rMin);

  // ---- motor modes ----
  // Writes the parameter set of a motor mode (and saves it with `apply` when anything was
  // written). True when every write it needed was confirmed, also when none was needed;
  // false for None and for a write or save the brush did not confirm.
  bool SetMotorMode(Ondavi::MotorMode mode, bool apply);
  // None when the mode cannot be told.
  Ondavi::MotorMode GetMotorMode() override;
  // Puts an unconfigured brush (offline stop time 100) into the default mode.
  bool FixDefaultMotorMode() override;
  // Offline stop time 200 and, on motor brushes, the motor-mode set; saves when changed.
  void SetDefaultParams() override;

  // The values a motor mode writes, in write order, for tests and diagnostics: (index, value)
  // of every GetSetParam the mode asks for with the settings in force now.
  static std::vector<std::pair<int, std::int32_t>> MotorModeWrites(Ondavi::MotorMode mode, bool adult);

  // ---- offline settings, calibration ----
  Ondavi::OfflineVibrationNotifications GetOfflineVibrationNotifications() override;
  bool SetOfflineVibrations(Ondavi::OfflineVibrationNotifications target);
  int GetOfflineTargetDuration() override;
  std::optional<CalibrationData> GetCalibrationData(bool isAdults) override;

  // ---- link, clock, effects ----
  void SetFastConnectionInterval() override;
  void RestoreDefaultConnectionInterval() override;
  void SetCurrentTime();
  void SetLedsPattern(int pulseLength, int pulseCount, float pulseDuty, const OVColor& colorOn,
                      const OVColor& colorOff);
  void SetVibrationPattern(int pulseLength, int pulseCount, float pulseDuty, float powerOn, float powerOff);
  void SetSectorLedsIntensity(std::uint8_t leftDuty, std::uint8_t bottomDuty, std::uint8_t topDuty,
                              std::uint8_t rightDuty);
  // A duty, power or level from 0 to 1 as the percentage the brush takes: above 1 gives 100,
  // 0 or below gives 0, otherwise int(value x 100).
  static std::uint8_t LimitedPercent(float value);

  // ---- modes of the brush ----
  bool ActivateAirplaneMode();
  // Blocks until the deployment command was confirmed or failed (DeploymentModeTimeout at most).
  bool ActivateDeploymentMode();
  // Restarts the brush into its bootloader from a worker task of its own; returns at once.
  void StartBootloader() override;

  // ---- offline data ----
  // Whether the brush memory starts with a session page (the system asks for 0, 16).
  bool IsOfflineDataAvailable(int start, int len) override;
  // Starts "OfflineDataReadTask"; while one runs it only warns and onRead is never called.
  // onRead gets the sessions before the brush memory is cleared, and the memory is cleared
  // only when it answers true (every session saved); with no session found it is called
  // after the clear. A failed download reports an empty list with error set.
  void ReadOfflineData(OfflineDataReadAction onRead, bool fast, bool forceAll) override;
  void AbortOfflineDataRead() override;
  // The failure report: false for Ok; otherwise queues the error callback on the main-thread
  // dispatcher, which runs it on a worker task after restoring the connection interval.
  bool OnError(APIErr err, const OfflineDataReadAction& onRead);
  // The sessions of a memory image, using only the bytes read in the current download;
  // `timeDifference` corrects the boot-relative pages of the brush's current boot.
  std::vector<OfflineBrushingSession> GetSessions(const Bytes& rawData, std::uint8_t mode,
                                                  int timeDifference);
  float OfflineDataDownloadProgress() const override { return offlineDataDownloadProgress_.load(); }
  bool OfflineDataReadRunning() const;

  // IOVServiceAPI
  int DefaultMotorPower() const override { return GetParameterValue(APIParameters::DefaultMotorPower); }

 private:
  struct WriteWait;
  struct ReadWait;
  struct WriteOutcome {
    bool wrote = false;     // a write was sent (or attempted)
    bool confirmed = true;  // every write sent was confirmed
  };

  OVServiceAPI(std::string address, const std::shared_ptr<OVDevice>& device, bool platform3);
  std::shared_ptr<OVServiceAPI> Self();
  void InitializeParameters();
  void StoreParameter(int paramIndex, int value);
  WriteOutcome GetSetParamChecked(int paramIndex, int targetValue);
  WriteOutcome SetMotorModeChecked(Ondavi::MotorMode mode, bool apply);
  bool IsAdults() const;
  bool IsElectric() const;
  void ReadTaskBody(const std::shared_ptr<ReadWait>& state);
  void OfflineDataReadTaskBody(const OfflineDataReadAction& onRead, bool fast, bool forceAll);
  bool EnableNotificationsAndWait();

  std::weak_ptr<OVDevice> device_;
  APInterface api_;

  mutable std::mutex parametersMutex_;
  std::vector<OndaviParameter> parameters;

  // The answer slot.
  std::mutex responseMutex_;
  std::condition_variable_any responseCv_;
  std::optional<Bytes> response;
  NotificationCallback notificationCallback;

  // The write in flight and when it began.
  std::mutex writeMutex_;
  std::optional<platform::Clock::TimePoint> writeStartedAt_;

  mutable std::mutex tasksMutex_;
  platform::TaskHandle readTask;
  platform::TaskHandle offlineDataReadTask;

  std::atomic<float> offlineDataDownloadProgress_{0.0f};
};

}  // namespace Ondavi
