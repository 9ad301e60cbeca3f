/*
 * Turns calls on an OVInput into work on its brushes, with no state of its own: the session and
 * feedback flags live in the OVInput, the recordings, statistics and pressure detector in each
 * OVDevice. A session runs as one cycle in which SetInGameplay flips the flag, clears or writes
 * the recordings, and only then switches data collection on or off. The other calls look up a
 * player's brush, check its connection state where the step needs one, and hand over to its
 * collector, its detector or the device manager. A missing brush, recorder or manager ends such a
 * call early with an empty result, except in GetSensorsJSON, which throws.
 */
#include "device/sensing/ov_input_session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_exceptions.h"
#include "device/core/ov_log.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/sensing/ov_collector.h"
#include "device/sensing/ov_input.h"
#include "device/sensing/ov_pressure.h"
#include "device/sensing/ov_pressure_calibrator.h"
#include "device/sensing/ov_pressure_collector.h"
#include "device/sensing/ov_statistics.h"
#include "platform/engine/application.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVInput"};
  return logger;
}

// The parts of OVInput that its session half uses. Members are reached through pointers to
// members named by this derived class, which is what protected access allows.
struct InputAccess : OVInput {
  static std::shared_ptr<OVDevice> Device(const OVInput& input, int player) {
    // The parentheses are needed because a call binds tighter than .*; the pointer belongs to
    // OVInput itself, so it applies to any OVInput without a cast.
    return (input.*(&InputAccess::GetOndavi))(player);
  }
  static std::shared_ptr<OVDevice> SlotOf(const OVInput& input, int index) {
    return (input.*(&InputAccess::Slot))(index);
  }
  static bool SlotsExist(const OVInput& input) { return (input.*(&InputAccess::DevicesExist))(); }
  // Hands out the atomic itself rather than its value, so that SetInGameplay can swap and test it
  // in one step.
  static std::atomic<bool>& InGameplayFlag(OVInput& input) { return input.*(&InputAccess::inGameplay); }
  static std::atomic<bool>& FeedbackFlag(OVInput& input) {
    return input.*(&InputAccess::pressureFeedbackEnabled);
  }
  static void ClearCachedIDs(OVInput& input) { (input.*(&InputAccess::ClearCachedOndaviIDs))(); }
};

// A null brush reads as None, so callers can compare states without a null check of their own.
ConnectionState StateOf(const std::shared_ptr<OVDevice>& device) {
  return device ? device->ConnectionState.load() : ConnectionState::None;
}

// True also proves that the pointer is not null, which callers rely on when they test this first
// and then use the brush.
bool IsReady(const std::shared_ptr<OVDevice>& device) { return StateOf(device) == ConnectionState::Ready; }

// The first player's brush, when a firmware update step may be asked for: none without one, or
// in multi-player mode (logged with `multiplayerText`); the warnings are logged as from `where`.
std::shared_ptr<OVDevice> UpdatableDevice(OVInput& input, const char* multiplayerText,
                                          SourceLocation where = SourceLocation::current()) {
  // The brush is looked up before the mode is checked, so without a brush the connection warning
  // is the one logged, even in multi-player mode. The default argument `where` is evaluated at the
  // call, so the log names the calling method.
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, 1);
  if (!device) {
    Log().Warn(LogMessage("Need to connect to device first.", where));
    return nullptr;
  }
  if (input.WantMultiplayer()) {
    Log().Warn(LogMessage(multiplayerText, where));
    return nullptr;
  }
  return device;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// No manager or no calibrator gives the same empty result as a caller would treat as "no record".
// Exceptions of the lookup pass through; the three public lookups catch them and return their own
// empty value.
std::optional<CalibrationData> StoredCalibration(const std::string& serialNumber) {
  auto manager = OVCore::DeviceManager;
  if (!manager || !manager->PressureCalibrator) return std::nullopt;
  return manager->PressureCalibrator->GetCalibrationData(serialNumber);
}

void StartSession(OVInput& input) {
  Log().Info("Entering Gameplay.");
  // Goes over every slot whatever the mode, so a second brush starts with empty recordings too.
  for (int index = 0; index < OVInput::MaxPlayerCount; ++index) {
    std::shared_ptr<OVDevice> device = InputAccess::SlotOf(input, index);
    if (!device) continue;
    if (device->DataCollector) device->DataCollector->ClearData();
    if (device->SessionStats) device->SessionStats->ResetStats();
    if (device->PressureCollector) {
      // Cleared first and filled from the brush afterwards, so that clearing cannot touch the new
      // fields.
      device->PressureCollector->ClearData();
      device->PressureCollector->SetFields(*device);
    }
    device->BrushingSessionActive = true;
  }
  // Lower-casing first lets the two lower-case search words match in any letter case.
  const std::string model = Lower(platform::engine::SystemInfo::DeviceModel());
  const bool amazon = model.find("amazon") != std::string::npos || model.find("kindle") != std::string::npos;
  // The device model is tested first, so on a matching model the stored sessions are not even
  // looked up. The request passes no callback, is not fast and asks for all sessions.
  if (!amazon && OVInputSession::IsOfflineDataAvailable(input, 1))
    OVInputSession::RetrieveOfflineData(input, 1, nullptr, false, true);
}

// Writes the player's recordings. A recording that cannot be written is logged and the rest of
// the session end still happens.
void EndRecordings(OVDevice& device) {
  // A brush without statistics gets a fresh object, so the recording and the log line below have
  // something to read.
  std::shared_ptr<OVStatistics> sessionStats =
      device.SessionStats ? device.SessionStats : std::make_shared<OVStatistics>();
  if (std::shared_ptr<OVCollector> collector = device.DataCollector) {
    const DeviceInfo info = device.DeviceInfo();
    // Statistics and fields go in before SessionEnded, the call that saves the recording; set
    // later they would miss it.
    collector->SetStats(*sessionStats);
    collector->SetCustomField("ModelNumber", info.ModelNumber);
    collector->SetCustomField("FirmwareVersion", info.FirmwareRevisionText());
    try {
      collector->SessionEnded();
    } catch (const std::exception& e) {
      Log().Error(e, "Brushing session couldn't be saved.");
    }
  }
  Log().Debug(LogContext().Add("stats", sessionStats->ToString()), "Brushing statistics available.");
  // Reached even after the sensor recording failed to save, because that exception is caught
  // above; the two recordings do not depend on each other.
  if (std::shared_ptr<OVPressureCollector> pressure = device.PressureCollector) {
    try {
      pressure->SessionEnded();
    } catch (const std::exception& e) {
      Log().Error(e, "Pressure session couldn't be saved.");
    }
  }
}

void EndSession(OVInput& input) {
  Log().Info("Leaving Gameplay.");
  // Outside multi-player mode only slot 0 is written, though the start resets every slot.
  const int players = input.WantMultiplayer() ? OVInput::MaxPlayerCount : 1;
  for (int index = 0; index < players; ++index) {
    if (std::shared_ptr<OVDevice> device = InputAccess::SlotOf(input, index)) EndRecordings(*device);
  }
  // Asked for once after the loop, when SessionEnded has run for each brush handled, rather than
  // once per brush.
  if (auto backend = OVCore::Backend) backend->TryUploadNow();
  InputAccess::ClearCachedIDs(input);
}

}  // namespace

// ---- session ----

void OVInputSession::SetInGameplay(OVInput& input, bool value) {
  // exchange stores the new value and returns the old one in a single step. If two calls pass the
  // same value, only the first finds a difference, so a session is not started or ended twice.
  if (InputAccess::InGameplayFlag(input).exchange(value) == value) return;
  if (value) {
    StartSession(input);
  } else {
    EndSession(input);
  }
  // Must follow the start or end above. On a start the recordings are cleared before collection is
  // switched on; on an end they are written before it is switched off.
  for (int index = 0; index < OVInput::MaxPlayerCount; ++index) {
    std::shared_ptr<OVDevice> device = InputAccess::SlotOf(input, index);
    if (!device) continue;
    if (device->DataCollector) device->DataCollector->SetDataCollection(value);
    if (device->PressureCollector) device->PressureCollector->SetDataCollection(value);
    device->BrushingSessionActive = value;
  }
}

// Without a brush or a sensor recorder the ID is dropped after the log line; it is not kept for a
// brush that connects later.
void OVInputSession::SetProfileID(OVInput& input, const std::string& profileID, int player, bool isName) {
  Log().Debug(OV_CTX(profileID, isName), "Setting profile ID.");
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  if (device && device->DataCollector) device->DataCollector->SetProfileID(profileID, isName);
}

void OVInputSession::SetCustomSensorsField(OVInput& input, const std::string& key,
                                           const nlohmann::ordered_json& value, int player) {
  // As with the profile, the value is dropped when the player has no recorder at the time of the
  // call.
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  if (device && device->DataCollector) device->DataCollector->SetCustomField(key, value);
}

void OVInputSession::SetTargetSessionDuration(OVInput& input, int duration) {
  auto manager = OVCore::DeviceManager;
  for (int index = 0; index < OVInput::MaxPlayerCount; ++index) {
    std::shared_ptr<OVDevice> device = InputAccess::SlotOf(input, index);
    if (!device) continue;
    // The recorder takes the duration in any connection state and without a manager; only the
    // offline duration below needs both a manager and a Ready brush.
    if (device->DataCollector) device->DataCollector->SetTargetDuration(duration);
    if (manager && IsReady(device)) manager->SetOfflineTargetDuration(device, duration);
  }
}

std::string OVInputSession::GetSensorsJSON(OVInput& input, int player) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  std::shared_ptr<OVCollector> collector = device ? device->DataCollector : nullptr;
  if (!collector) {
    // Built only to carry the detailed reason into the log; the caller gets the same exception
    // text in both cases.
    const std::runtime_error failure(device ? "The brush has no sensor recording."
                                            : "No brush for the player.");
    Log().Warn(failure, OV_CTX(player), "Couldn't get sensors JSON.");
    throw DataTooShortException("No session in progress.");
  }
  // The order matters: text and length check are taken before the recording is cleared, and
  // clearing comes before the throw. A recording that is too short is therefore discarded as well,
  // and the next call does not see it again.
  std::string json = collector->GetJson();
  const bool tooShort = collector->IsTooShort();
  collector->ClearData();
  if (tooShort) throw DataTooShortException("Session data too short.");
  return json;
}

// ---- pressure feedback and thresholds ----

void OVInputSession::SetPressureFeedback(OVInput& input, bool enable) {
  Log().Debug(OV_CTX(enable), "Setting pressure feedback.");
  // Stored before the slots are checked, so the choice is kept even when no slots exist yet.
  InputAccess::FeedbackFlag(input) = enable;
  if (!InputAccess::SlotsExist(input)) return;
  for (int index = 0; index < OVInput::MaxPlayerCount; ++index) {
    std::shared_ptr<OVDevice> device = InputAccess::SlotOf(input, index);
    // Adult brushes are passed over, so their detectors keep their mute state whatever is asked
    // for here.
    if (!device || OVDeviceManager::IsAdults(device)) continue;
    if (enable) {
      device->Peripherals.PressureSensor.Unmute();
    } else {
      device->Peripherals.PressureSensor.Mute();
    }
  }
}

bool OVInputSession::CalibratePressureThreshold(OVInput& input, int time, int player,
                                                std::function<void(float)> onFinished) {
  // The checks run from the brush to its motor, a running calibration and the detector's enabled
  // state, each returning false without starting anything. An overdue calibration is ended on the
  // way, which makes room for the new one.
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  if (!device) return false;
  if (!device->Peripherals.Motor) {
    Log().Debug(OV_CTX(player), "Pressure calibration needs a brush with a motor.");
    return false;
  }
  OVPressure& detector = device->Peripherals.PressureSensor;
  // A calibration whose caller has given up has ended, even when its waiter has not yet looked.
  if (detector.CalibrationInProgress() && !detector.EndOverdueCalibration()) {
    Log().Debug("Calibration already in progress.");
    return false;
  }
  if (!detector.IsEnabled()) {
    Log().Debug("Pressure sensor disabled.");
    return false;
  }
  // The waiter gives up once the calibration should long have ended, and ends it then.
  auto state = [device]() { return device->ConnectionState.load(); };
  // Shares ownership of the brush but points at the detector inside it. Without this the worker
  // task could be left with a pointer into a destroyed brush.
  std::shared_ptr<OVPressure> held(device, &device->Peripherals.PressureSensor);
  // Can still return false, for instance when `time` is zero or negative and there is nothing to
  // collect. With 20 s and the default margin of 5 s, the waiter gives up after 25 s.
  return OVPressure::RunThresholdForceCalibration(held, time, CalibrationWaitMargin, std::move(state),
                                                  std::move(onFinished));
}

void OVInputSession::SetOnlinePressureThresholdForce(OVInput& input, float force, int player) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  auto manager = OVCore::DeviceManager;
  // The readiness test comes before IsElectric, so that call gets a brush that exists.
  if (!manager || !IsReady(device) || !OVDeviceManager::IsElectric(device)) {
    Log().Debug("Online pressure threshold force couldn't be set.");
    return;
  }
  // Passes None as the mode, unlike SetOnlineSpeedThreshold, which passes the brush's current
  // motor mode.
  manager->SetOnlinePressureForce(device, force, MotorMode::None);
}

void OVInputSession::SetOnlineSpeedThreshold(OVInput& input, int limit, int player) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  auto manager = OVCore::DeviceManager;
  if (!manager || !IsReady(device) || !OVDeviceManager::IsElectric(device)) {
    Log().Debug("Online speed threshold couldn't be set.");
    return;
  }
  // A limit of zero or below is sent as 9999: 120 stays 120, while 0 and -5 both become 9999.
  manager->SetSpeedLimits(device, device->MotorMode.load(), limit <= 0 ? 9999 : limit);
}

void OVInputSession::SetOnlinePressureThreshold(OVInput&, int, int) {}

bool OVInputSession::IsOnlinePressureCalibrationDataAvailable(const std::string& serialNumber) {
  try {
    std::optional<CalibrationData> record = StoredCalibration(serialNumber);
    // All three must hold: a record, a version that does not read as 0, and the record's own valid
    // flag. The record is tested first, so an empty one is not dereferenced.
    return record && OVPressureCalibrator::VersionNumber(record->Version) != 0 && record->IsValid;
  } catch (const std::exception&) {
    return false;
  }
}

int OVInputSession::GetOnlinePressureClaibrationProgress(const std::string& serialNumber) {
  try {
    // A result of 0 can mean no progress, no record or a failed lookup; the caller cannot tell
    // them apart.
    std::optional<CalibrationData> record = StoredCalibration(serialNumber);
    return record ? record->CalibrationProgress : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string OVInputSession::GetOnlinePressureClaibrationTip(const std::string& serialNumber) {
  try {
    std::optional<CalibrationData> record = StoredCalibration(serialNumber);
    return record ? record->CalibrationTip : std::string();
  } catch (const std::exception&) {
    return std::string();
  }
}

// ---- firmware ----

bool OVInputSession::IsNewerFirmwareAvailable(OVInput& input) {
  std::shared_ptr<OVDevice> device = UpdatableDevice(input, "Can't perform updates in multi-player mode.");
  if (!device) return false;
  // Read once, so both comparisons see the same status even if it changes meanwhile.
  const FirmwareUpdateStatus status = device->UpdateStatus.load();
  const bool available = status == FirmwareUpdateStatus::Available || status == FirmwareUpdateStatus::Ready;
  Log().Trace("Newer firmware is {0}.", available ? "available" : "not available");
  return available;
}

bool OVInputSession::RebootToBootloader(OVInput& input) {
  std::shared_ptr<OVDevice> device = UpdatableDevice(input, "Can't perform updates in multi-player mode.");
  if (!device) return false;
  auto manager = OVCore::DeviceManager;
  // A missing manager gives false like a refused request.
  return manager && manager->RebootToBootloader(device);
}

bool OVInputSession::UpdateOndaviFirmware(OVInput& input, bool autoReconnect) {
  std::shared_ptr<OVDevice> device = UpdatableDevice(input, "Can't perform updates in multiplayer mode.");
  if (!device) return false;
  // An update takes two calls: RebootToBootloader first, then this one once the brush reports
  // Bootloader. The wait in between is the caller's.
  if (StateOf(device) != ConnectionState::Bootloader) {
    Log().Warn("Reboot into bootloader first.");
    return false;
  }
  auto manager = OVCore::DeviceManager;
  return manager && manager->UpdateOndaviFirmware(device, autoReconnect);
}

float OVInputSession::FirmwareUpdateProgress(OVInput& input) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, 1);
  auto manager = OVCore::DeviceManager;
  // A missing brush reads as None and so gives 0 as well. Multi-player mode is not checked here,
  // unlike in the calls that start an update step.
  if (!manager || StateOf(device) != ConnectionState::Bootloader) return 0.0f;
  return manager->FirmwareUpdateProgress(device);
}

FirmwareUpdateStatus OVInputSession::GetFirmwareUpdateStatus(OVInput& input, int player) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  return device ? device->UpdateStatus.load() : FirmwareUpdateStatus::None;
}

// ---- offline sessions ----

bool OVInputSession::IsOfflineDataAvailable(OVInput& input, int player) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  // False can mean "nothing stored" or "not ready"; only the log tells which.
  if (!IsReady(device)) {
    Log().Debug("Device not ready, offline data status can't be retrieved.");
    return false;
  }
  return device->AreOfflineSessionsAvailable.load();
}

void OVInputSession::RetrieveOfflineData(OVInput& input, int player, OfflineDataAction action, bool fast,
                                         bool forceAll) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  auto manager = OVCore::DeviceManager;
  // Returning here drops `action` without calling it, so a caller must not wait for it unless the
  // brush was Ready.
  if (!manager || !IsReady(device)) {
    Log().Debug("Device not ready, offline data can't be retrieved.");
    return;
  }
  // The session state is read once, at the time of the request: fast=true during a session is
  // passed on as false.
  manager->GetOfflineData(device, std::move(action), fast && !input.InGameplay(), forceAll);
}

float OVInputSession::OfflineDataRetrievalProgress(OVInput& input, int player) {
  std::shared_ptr<OVDevice> device = InputAccess::Device(input, player);
  auto manager = OVCore::DeviceManager;
  if (!manager || !IsReady(device)) return 0.0f;
  return manager->OfflineDataRetrievalProgress(device);
}

}  // namespace Ondavi
