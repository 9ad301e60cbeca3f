#pragma once
// The brushing-session half of OVInput: starting and ending a session (statistics, sensor and
// pressure recordings, their files and upload), the profile, custom fields and target duration
// of the sensor recording, pressure feedback, the live pressure calibration and the online
// thresholds, the calibration-store lookups, and the firmware and offline-data pass-throughs.
//
// OVInput's own methods forward here:
//
//   void OVInput::SetInGameplay(bool value) { OVInputSession::SetInGameplay(*this, value); }
//
// Players, the empty results for a player without a brush object and Warn "Player out of
// range." are OVInput's. Everything runs on the main thread except the waiter of
// CalibratePressureThreshold, which calls its callback on a worker task.

#include <chrono>
#include <concepts>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device/core/ov_types.h"
#include "platform/tasks/clock.h"
#include "platform/text/format.h"

namespace Ondavi {

class OVInput;
class OfflineBrushingSession;

class OVInputSession {
 public:
  using OfflineDataAction =
      std::function<void(const std::vector<OfflineBrushingSession>& sessions, bool error)>;

  // How long the calibration waiter waits beyond the calibration's own time before it gives
  // up without a result (a brush that stopped sending never completes it).
  static inline platform::Clock::Duration CalibrationWaitMargin = std::chrono::seconds(5);

  // ---- session ----
  // True starts a session (statistics and recordings reset, stored sessions of player 1's
  // brush read), false ends it (recordings written, upload asked for). The current value
  // changes nothing.
  static void SetInGameplay(OVInput& input, bool value);
  // The profile of the player's sensor recording: its backend id, or its name (isName).
  static void SetProfileID(OVInput& input, const std::string& profileID, int player, bool isName);
  static void SetCustomSensorsField(OVInput& input, const std::string& key,
                                    const nlohmann::ordered_json& value, int player);
  // Floats as their shortest text; only a float picks this form.
  template <class F>
  requires std::same_as<F, float>
  static void SetCustomSensorsField(OVInput& input, const std::string& key, F value, int player) {
    SetCustomSensorsField(input, key, nlohmann::ordered_json(platform::text::JsonFloat(value)), player);
  }
  // Target duration of both players' recordings and, for Ready brushes, of their offline sessions.
  static void SetTargetSessionDuration(OVInput& input, int duration);
  // The player's sensor recording as JSON (the recording is cleared). DataTooShortException
  // "Session data too short." below 30 s of side time, "No session in progress." without a
  // brush object or recorder.
  static std::string GetSensorsJSON(OVInput& input, int player);

  // ---- pressure feedback and thresholds ----
  static void SetPressureFeedback(OVInput& input, bool enable);
  // Starts a live calibration of `time` seconds. False without a brush, for a brush without a
  // motor, while one runs and while the detector is disabled. onFinished(force) runs on a
  // worker task once the calibration has found a force and the brush is still Ready; the wait
  // ends without a call after the calibration time plus CalibrationWaitMargin.
  static bool CalibratePressureThreshold(OVInput& input, int time, int player,
                                         std::function<void(float)> onFinished);
  static void SetOnlinePressureThresholdForce(OVInput& input, float force, int player);
  static void SetOnlineSpeedThreshold(OVInput& input, int limit, int player);
  // Accepted and ignored.
  static void SetOnlinePressureThreshold(OVInput& input, int limit, int player);
  static bool IsOnlinePressureCalibrationDataAvailable(const std::string& serialNumber);
  static int GetOnlinePressureClaibrationProgress(const std::string& serialNumber);
  static std::string GetOnlinePressureClaibrationTip(const std::string& serialNumber);

  // ---- firmware (player 1, one-brush mode) ----
  static bool IsNewerFirmwareAvailable(OVInput& input);
  static bool RebootToBootloader(OVInput& input);
  static bool UpdateOndaviFirmware(OVInput& input, bool autoReconnect);
  // Player 1's progress (0 to 1) while in Bootloader; 0 otherwise.
  static float FirmwareUpdateProgress(OVInput& input);
  static FirmwareUpdateStatus GetFirmwareUpdateStatus(OVInput& input, int player);

  // ---- offline sessions ----
  static bool IsOfflineDataAvailable(OVInput& input, int player);
  // `fast` is honoured only outside a session.
  static void RetrieveOfflineData(OVInput& input, int player, OfflineDataAction action, bool fast,
                                  bool forceAll);
  static float OfflineDataRetrievalProgress(OVInput& input, int player);
};

}  // namespace Ondavi
