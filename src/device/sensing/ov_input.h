#pragma once
// OVInput: the one engine component through which games and screens use brushes.
//
// It holds the brushes of up to two players (slot p-1 for player p), connects and
// disconnects them, answers the per-frame questions of a game (side, speed class, pressure
// class, connection state), tells what kind of brush is connected, passes device commands to
// the device manager, and follows the app's focus: after a focus loss that is still in force
// 0.8 s later it stops the backend tasks, disconnects every brush and shuts the BLE interface
// down; when focus returns the worker task "WaitForDeinitialiseTask" waits for the shutdown
// to finish and then starts the interface again, which looks for player 1's brush.
//
// OVCore attaches it to its own object (see InstallDeviceLayer) and keeps it in OVCore::Input.
// The brushing-session, feedback, calibration, firmware and offline-data operations of the
// same component live in ov_input_session.cpp.
//
// Threads: everything runs on the main thread except the worker tasks named above and the
// unnamed workers of SetLed, ActivateAirplaneMode and ActivateDeploymentMode. The wait task
// hands Initialise back to the main thread, so the slots change on the main thread only;
// they are guarded anyway, since OVCore asks InputFieldCheck from any thread and worker
// tasks of the device layer read InGameplay and WantMultiplayer.
//
// Players: every per-player operation takes 1 or 2. Any other number logs Warn "Player out
// of range." and gives the operation's empty result, as does a player whose slot is empty.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "device/link/ov_device_info.h"
#include "platform/engine/coroutine.h"
#include "platform/engine/object.h"
#include "platform/tasks/clock.h"
#include "platform/tasks/task_distributor.h"

namespace Ondavi {

class OVDevice;
class OVStatistics;
class OfflineBrushingSession;
struct OVColor;

// A text field registered with OVInput: the engine component of the field (the entry reads as
// not editing once that component is gone) and whether the field accepts keyboard input right
// now (asked from any thread, so it must read thread-safe state). The UI's plain and rich-text
// input fields register through the two kinds below.
struct OVInputFieldRef {
  platform::engine::ObjectRef<platform::engine::Component> field;
  std::function<bool()> isFocused;
};
// A plain text input field.
struct OVTextInputField : OVInputFieldRef {};
// A rich-text input field.
struct OVRichTextInputField : OVInputFieldRef {};

class OVInput : public platform::engine::Behaviour {
 public:
  static constexpr int MinPlayer = 1;
  static constexpr int MaxPlayerCount = 2;
  // The delay before a focus loss takes effect.
  static constexpr int DefocusDelayMs = 800;
  // The steps of "WaitForDeinitialiseTask": the poll of the BLE shutdown and the pause
  // before the interface is started again.
  static inline platform::Clock::Duration DeinitialisePollInterval = std::chrono::milliseconds(100);
  static inline platform::Clock::Duration ReinitialiseDelay = std::chrono::milliseconds(250);
  static inline const std::string WaitForDeinitialiseTaskName = "WaitForDeinitialiseTask";

  // True while the developer overlay is on and its gameplay switch is off: IsMotorRunning then
  // reports every motor as stopped. Filled by InstallDeviceLayer; empty means never.
  static inline std::function<bool()> GameplayDisabledByOverlay;

  OVInput() = default;
  ~OVInput() override;

  // ---- start-up and connections ----
  // New empty player slots, then the BLE interface is started; once it reports itself
  // initialised, player 1's brush is looked for.
  void Initialise();
  Ondavi::ConnectionState GetConnectionState(int player) const;
  // Scans for and connects the player's brush while it is below Scanning; `reconnect` goes
  // to the player's last brush address (an empty address scans).
  void ConnectOndavi(int player, bool reconnect);
  // Disconnects a Ready or Bootloader brush.
  void DisconnectOndavi(int player);
  // Connects a brush below Connected, else disconnects it; nothing for an empty slot.
  void ToggleOndavi(int player);
  void DisconnectAll();
  bool WantMultiplayer() const { return wantMultiplayer.load(); }
  void SetWantMultiplayer(bool value);
  // A brushing session runs (the session half of the component starts and ends it).
  bool InGameplay() const { return inGameplay.load(); }
  // The BLE interface is On or in any state after it.
  bool IsBluetoothOn() const;

  // ---- input and device getters ----
  std::string GetAddress(int player) const;
  Ondavi::BrushingDirection GetDirection(int player) const;
  Ondavi::BrushingSpeed GetSpeed(int player) const;
  // The pressure class while the detector is enabled and not muted; None otherwise.
  Ondavi::BrushingPressure GetPressure(int player) const;
  // Raw motor current of a Ready electric brush; 0 otherwise.
  int GetPressureRaw(int player) const;
  // The clustering dynamics times 1000 of a Ready electric brush; 0 otherwise.
  int GetSpeedRaw(int player) const;
  // The brush's session statistics; a new, all-zero object without a brush.
  std::shared_ptr<OVStatistics> GetSessionStats(int player) const;
  std::string GetSerial(int player) const;
  // The brush's identity while it is Ready or Bootloader; nothing otherwise.
  std::optional<Ondavi::DeviceInfo> GetDeviceInfo(int player) const;
  Ondavi::BatteryLevel GetBatteryLevel(int player) const;
  bool IsPlatform3(int player) const;
  bool IsElectric(int player) const;
  bool IsAdults(int player) const;
  // The brush has any of the flags.
  bool AreFeaturesAvailable(Ondavi::DeviceFeatures features, int player) const;
  Ondavi::MotorMode GetMotorMode(int player) const;
  bool IsMotorRunning(int player) const;

  // ---- device commands ----
  // Only for a Ready brush with MotorModes.
  void SetMotorMode(Ondavi::MotorMode mode, int player);
  // Only for a Ready brush with OfflineNotifications.
  void SetOfflineNotifications(Ondavi::OfflineVibrationNotifications notifications, int player);
  // Only for a brush with LedEffects (any state); sent from a worker task.
  void SetLed(const OVColor& color, int duration, int player, bool blink, int blinksPerSec);
  void SetManualSectorLedControl(bool manual, int player);
  // Only for a brush with SectorLeds whose sector lights are under manual control.
  void SetSectorLed(Ondavi::BrushingDirection side, int player);
  // Only for a Ready brush with the feature; sent from a worker task.
  void ActivateAirplaneMode(int player);
  void ActivateDeploymentMode(int player);
  void SetPAUSE(bool value) { PAUSE = value; }

  // ---- text fields ----
  void RegisterInputField(const OVTextInputField& field);
  void RegisterInputField(const OVRichTextInputField& field);
  // True when any registered field accepts keyboard input now (any thread).
  bool InputFieldCheck();

  // ---- brushing session, feedback, calibration, firmware, offline data ----
  // Carried out by OVInputSession (ov_input_session.h).
  void SetInGameplay(bool value);
  void SetProfileID(const std::string& profileID, int player, bool isName);
  void SetCustomSensorsField(const std::string& key, const nlohmann::ordered_json& value, int player);
  void SetCustomSensorsField(const std::string& key, float value, int player);
  void SetTargetSessionDuration(int duration);
  std::string GetSensorsJSON(int player);
  void SetPressureFeedback(bool enable);
  bool PressureFeedbackEnabled() const { return pressureFeedbackEnabled.load(); }
  bool CalibratePressureThreshold(int time, int player, std::function<void(float)> onFinished);
  void SetOnlinePressureThresholdForce(float force, int player);
  void SetOnlineSpeedThreshold(int limit, int player);
  void SetOnlinePressureThreshold(int limit, int player);
  bool IsOnlinePressureCalibrationDataAvailable(const std::string& serialNumber) const;
  int GetOnlinePressureClaibrationProgress(const std::string& serialNumber) const;
  std::string GetOnlinePressureClaibrationTip(const std::string& serialNumber) const;
  bool IsNewerFirmwareAvailable();
  bool RebootToBootloader();
  bool UpdateOndaviFirmware(bool autoReconnect);
  float FirmwareUpdateProgress();
  Ondavi::FirmwareUpdateStatus GetFirmwareUpdateStatus(int player);
  bool IsOfflineDataAvailable(int player);
  void RetrieveOfflineData(
      int player, std::function<void(const std::vector<OfflineBrushingSession>& sessions, bool error)> action,
      bool fast, bool forceAll);
  float OfflineDataRetrievalProgress(int player);

  // The running or last "WaitForDeinitialiseTask" (diagnostics and tests).
  platform::TaskHandle WaitForDeinitialiseTaskHandle() const;

  // ---- public fields ----
  bool PAUSE = false;
  // Latched on when Escape is released.
  bool ESCAPE = false;
  int OverActivityPeriod = 200;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool focusStatus) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

  // ---- player slots ----
  static bool PlayerInRange(int player) { return player >= MinPlayer && player <= MaxPlayerCount; }
  // The player's brush, or null (Warn "Player out of range." for a bad number).
  std::shared_ptr<OVDevice> GetOndavi(int player) const;
  // Slot contents without the player check.
  std::shared_ptr<OVDevice> Slot(int index) const;
  void SetSlot(int index, std::shared_ptr<OVDevice> device);
  bool DevicesExist() const;
  void ClearCachedOndaviIDs();
  void CacheSerialNumber(int player);
  void TryAutoconnectOtherPlayer(int player);

  // ---- focus ----
  platform::engine::Coroutine FocusChanged(bool focusStatus);
  void OnFocused();
  void OnDefocused();

  // Process-wide facts the worker tasks read; shared so that a task outliving the component
  // reads valid memory.
  struct Shared {
    std::atomic<bool> appInFocus{false};
  };

  mutable std::mutex slotsMutex_;  // guards devices, devicesExist_, ondaviID, ondaviAddress
  std::array<std::shared_ptr<OVDevice>, MaxPlayerCount> devices;
  bool devicesExist_ = false;
  std::array<std::string, MaxPlayerCount> ondaviID;
  std::array<std::string, MaxPlayerCount> ondaviAddress;

  bool isStarted = false;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::atomic<bool> ovInputFocused{false};
  std::atomic<bool> inputInFocus{false};
  std::atomic<bool> inGameplay{false};
  std::atomic<bool> pressureFeedbackEnabled{true};
  std::atomic<bool> wantMultiplayer{false};
  bool player2connected = false;
  bool autoconnectOtherPlayer = true;

  mutable std::mutex fieldsMutex_;  // guards the two field lists
  std::optional<std::vector<OVInputFieldRef>> ifList;
  std::optional<std::vector<OVInputFieldRef>> ifListTMP;

  mutable std::mutex taskMutex_;  // guards waitForDeinitialiseTask
  platform::TaskHandle waitForDeinitialiseTask;

 private:
  void ScanAndConnect(int player, const std::string& address);
  // Destroy() was called on this component or its object.
  bool Discarded() const;
  void RegisterField(std::optional<std::vector<OVInputFieldRef>>& list, const OVInputFieldRef& field);
  void UpdateSessionStats();
  void UpdateFeedback();
  bool HasFeatures(const std::shared_ptr<OVDevice>& device, Ondavi::DeviceFeatures features) const;
};

}  // namespace Ondavi
