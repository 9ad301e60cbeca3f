// The device commands of OVDeviceManager: motor mode, offline settings, LED, vibration and
// sector-LED effects, the feedback effects with their blocks, and the online pressure
// threshold and speed limits. Commands that wait for the brush run on worker tasks.

#include "device/link/ov_device_manager_commands.h"

#include <algorithm>

#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_device_manager.h"
#include "device/protocol/ov_service_api.h"
#include "device/sensing/ov_speed_limits.h"
#include "platform/tasks/task_distributor.h"
#include "platform/tasks/timer.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVDeviceManager"};
  return logger;
}

std::shared_ptr<OVServiceAPI> ApiOf(const std::shared_ptr<OVDevice>& device) {
  return device ? device->Services.GetAs<OVServiceAPI>(OVDevice::ServiceAPIKey) : nullptr;
}

// The manager for a task or a timer that may outlive the call: shared when the manager is
// owned by a shared pointer, else a plain alias (its owner keeps it alive).
std::shared_ptr<OVDeviceManager> Keep(OVDeviceManager* manager) {
  if (auto shared = manager->weak_from_this().lock()) return shared;
  return std::shared_ptr<OVDeviceManager>(std::shared_ptr<OVDeviceManager>(), manager);
}

// The effect blocks: one-shot timers in the manager's `timers`, under `timersMutex`. A timer
// that fires removes its own block only, never a newer one stored under the same key; timers
// are stopped and destroyed outside the lock. The manager's member functions hand over the
// map and its mutex as a Store.
struct Blocks {
  using TimerPtr = std::shared_ptr<platform::Timer>;
  using Map = std::map<std::string, TimerPtr>;
  struct Store {
    std::mutex* mutex;
    Map* map;
    // Keeps a firing timer from touching a manager that is gone (when it is shared-owned).
    std::weak_ptr<OVDeviceManager> weak;
  };

  static bool Exists(const Store& s, const std::string& key) {
    std::lock_guard g(*s.mutex);
    return s.map->count(key) != 0;
  }

  // A timer that removes the block of `key` it belongs to (and unmutes the pressure detector
  // for a pressure block) when it fires.
  static TimerPtr MakeTimer(const Store& s, const std::string& key, int duration,
                            const std::shared_ptr<OVDevice>& device, bool pressure) {
    auto timer = std::make_shared<platform::Timer>(platform::Timer::Handler{}, std::max(duration, 1), false);
    bool shared = !s.weak.expired();
    std::weak_ptr<platform::Timer> self = timer;
    timer->SetHandler([s, shared, self, key, device, pressure] {
      std::shared_ptr<OVDeviceManager> keep = shared ? s.weak.lock() : nullptr;
      if (shared && !keep) return;
      TimerPtr mine = self.lock();
      TimerPtr taken;
      {
        std::lock_guard g(*s.mutex);
        auto it = s.map->find(key);
        if (!mine || it == s.map->end() || it->second != mine) return;
        taken = std::move(it->second);
        s.map->erase(it);
        if (pressure && device) device->Peripherals.PressureSensor.Unmute();
      }
      // `taken` and `mine` end here, inside the timer's own handler, which the timer allows.
    });
    return timer;
  }

  // Stores a block under `key`, replacing an earlier one; with `onlyIfFree` nothing is stored
  // while a block exists. True when stored.
  static bool Put(const Store& s, const std::string& key, int duration,
                  const std::shared_ptr<OVDevice>& device, bool onlyIfFree) {
    TimerPtr timer = MakeTimer(s, key, duration, device, false);
    TimerPtr old;
    {
      std::lock_guard g(*s.mutex);
      auto it = s.map->find(key);
      if (it != s.map->end()) {
        if (onlyIfFree) return false;
        old = std::move(it->second);
        s.map->erase(it);
      }
      (*s.map)[key] = timer;
      timer->Start();
    }
    if (old) old->Stop();
    return true;
  }

  // A pressure block: nothing when the detector is muted already; else mutes it and stores
  // the block.
  static void PutPressure(const Store& s, const std::string& key, int duration,
                          const std::shared_ptr<OVDevice>& device) {
    TimerPtr timer = MakeTimer(s, key, duration, device, true);
    TimerPtr old;
    {
      std::lock_guard g(*s.mutex);
      auto& sensor = device->Peripherals.PressureSensor;
      if (sensor.IsMuted()) return;
      auto it = s.map->find(key);
      if (it != s.map->end()) {
        old = std::move(it->second);
        s.map->erase(it);
      }
      sensor.Mute();
      (*s.map)[key] = timer;
      timer->Start();
    }
    if (old) old->Stop();
  }

  // Removes the block of `key` (unmuting `unmute`'s detector); true when there was one.
  static bool Remove(const Store& s, const std::string& key, const std::shared_ptr<OVDevice>& unmute) {
    TimerPtr old;
    {
      std::lock_guard g(*s.mutex);
      auto it = s.map->find(key);
      if (it == s.map->end()) return false;
      old = std::move(it->second);
      s.map->erase(it);
      if (unmute) unmute->Peripherals.PressureSensor.Unmute();
    }
    if (old) old->Stop();
    return true;
  }
};

}  // namespace

bool OVDeviceManager::AreFeaturesAvailable(const std::shared_ptr<OVDevice>& device,
                                           Ondavi::DeviceFeatures features) {
  return device && AnyFlag(device->DeviceFeatures.load(), features);
}

// ---- motor mode ----

void OVDeviceManager::SetMotorMode(const std::shared_ptr<OVDevice>& device, Ondavi::MotorMode mode) {
  if (!device) return;
  const std::string Address = device->Address;
  if (mode == device->MotorMode.load()) {
    Log().Debug(OV_CTX(Address, mode), "Device motor is in desired mode already.");
    return;
  }
  if (mode == Ondavi::MotorMode::Massage &&
      !HasFlag(device->DeviceFeatures.load(), Ondavi::DeviceFeatures::MassageMode)) {
    Log().Debug(OV_CTX(Address, mode), "Massage mode not available on this device.");
    return;
  }
  if (mode == Ondavi::MotorMode::None) {
    Log().Debug(OV_CTX(Address, mode), "Can't set motor mode to 'None'");
    return;
  }
  Log().Debug(OV_CTX(Address, mode), "Setting motor mode.");
  auto api = ApiOf(device);
  if (!api) {
    Log().Warn(OV_CTX(Address), "No API service, motor mode not set.");
    return;
  }
  auto self = Keep(this);
  platform::TaskDistributor::Dispatch([self, device, api, mode](std::stop_token) {
    const bool inGame = device->BrushingSessionActive.load();
    if (inGame) OVDeviceCommands::EndPressureRecording(*device);
    self->BlockMotorEffects(device, OVDeviceCommands::EffectBlockDuration);
    api->SetFastConnectionInterval();
    // Only a change that every write of the brush confirmed is taken over.
    if (api->SetMotorMode(mode, true)) {
      self->SetSpeedLimits(device, mode, -1);
      self->SetOnlinePressureForce(device, -1.0f, mode);
      device->MotorMode = mode;
    }
    api->RestoreDefaultConnectionInterval();
    if (IsAdults(device) && device->MotorMode.load() == Ondavi::MotorMode::Power)
      device->Peripherals.PressureSensor.Enable();
    if (inGame) {
      OVDeviceCommands::RestartPressureRecording(*device);
      Log().Info("Pressure session restarted.");
    }
  });
}

// ---- offline settings ----

void OVDeviceManager::SetOfflineTargetDuration(const std::shared_ptr<OVDevice>& device, int duration) {
  if (!device) return;
  const std::string Address = device->Address;
  Log().Debug(OV_CTX(Address, duration), "Setting offline target duration.");
  auto api = ApiOf(device);
  if (!api) return;
  platform::TaskDistributor::Dispatch(
      [api, duration](std::stop_token) { api->GetSetParam(APIParameters::TargetSessionDuration, duration); });
}

void OVDeviceManager::SetOfflineNotifications(const std::shared_ptr<OVDevice>& device,
                                              Ondavi::OfflineVibrationNotifications notifications) {
  if (!device) return;
  const std::string Address = device->Address;
  if (notifications == device->OfflineVibrationNotifications.load()) {
    Log().Debug(OV_CTX(Address, notifications), "Offline notifications are in desired mode already.");
    return;
  }
  Log().Debug(OV_CTX(Address, notifications), "Setting offline vibration notifications.");
  auto api = ApiOf(device);
  if (!api) return;
  platform::TaskDistributor::Dispatch([api, device, notifications](std::stop_token) {
    api->SetOfflineVibrations(notifications);
    device->OfflineVibrationNotifications = notifications;
  });
}

// ---- effects ----

void OVDeviceManager::SetLed(const std::shared_ptr<OVDevice>& device, const OVColor& color, int duration,
                             bool blink, int blinksPerSec) {
  int pulseLength = duration;
  int pulseCount = 1;
  float pulseDuty = 1.0f;
  if (blink) {
    pulseCount = static_cast<int>(static_cast<long long>(duration) * blinksPerSec / 1000);
    pulseLength = blinksPerSec != 0 ? 1000 / blinksPerSec : 0;
    pulseDuty = 0.3f;
  }
  OVColor colorOff{0.0f, 0.0f, 0.0f, 1.0f};
  if (pulseCount == 1 && pulseLength == 0)
    colorOff = OVColor{color.r * pulseDuty, color.g * pulseDuty, color.b * pulseDuty, 1.0f};
  SetLedsEffect(device, pulseLength, pulseCount, pulseDuty, color, colorOff);
}

void OVDeviceManager::SetLedsEffect(const std::shared_ptr<OVDevice>& device, int pulseLength, int pulseCount,
                                    float pulseDuty, const OVColor& colorOn, const OVColor& colorOff) {
  if (!AreFeaturesAvailable(device, Ondavi::DeviceFeatures::LedEffects)) return;
  if (auto api = ApiOf(device)) api->SetLedsPattern(pulseLength, pulseCount, pulseDuty, colorOn, colorOff);
}

void OVDeviceManager::SetVibrationEffect(const std::shared_ptr<OVDevice>& device, int pulseLength,
                                         int pulseCount, float pulseDuty, float powerOn, float powerOff) {
  if (!AreFeaturesAvailable(device, Ondavi::DeviceFeatures::VibrationEffects) || !device->IsMotorRunning())
    return;
  if (auto api = ApiOf(device))
    api->SetVibrationPattern(pulseLength, pulseCount, pulseDuty, powerOn, powerOff);
}

void OVDeviceManager::SetSectorLedsIntensity(const std::shared_ptr<OVDevice>& device, bool left, bool bottom,
                                             bool top, bool right, float duty) {
  if (!AreFeaturesAvailable(device, Ondavi::DeviceFeatures::SectorLeds)) return;
  auto api = ApiOf(device);
  if (!api) return;
  float scaled = 255.0f * duty;
  // A duty outside 0 to 1 is held to the byte's range.
  std::uint8_t lit = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
  api->SetSectorLedsIntensity(left ? lit : 0, bottom ? lit : 0, top ? lit : 0, right ? lit : 0);
}

// ---- feedback effects ----

namespace {
float FeedbackPower(Ondavi::MotorMode mode) {
  using D = OVSettings::Defaults;
  switch (mode) {
    case Ondavi::MotorMode::Power:
      return static_cast<float>(D::MotorPowerPowerMode) / 100.0f;
    case Ondavi::MotorMode::Sensitive:
      return static_cast<float>(D::MotorPowerSensitiveMode) * 1.05f / 100.0f;
    default:
      return 1.0f;
  }
}
}  // namespace

namespace {
// Steps 4 and 5 of a feedback effect, once its block is taken.
void PlayFeedbackEffect(OVDeviceManager& manager, const std::shared_ptr<OVDevice>& device, int pulseLength) {
  float power = FeedbackPower(device->MotorMode.load());
  if (OVDeviceManager::IsAdults(device)) {
    OVColor color{1.0f, OVDeviceManager::IsPlatform3(device) ? 0.7f : 0.1f, 0.0f, 1.0f};
    manager.SetLed(device, color, 2300, false, 1);
  } else {
    manager.SetVibrationEffect(device, pulseLength, 2, 0.5f, power, 0.05f);
  }
}
}  // namespace

void OVDeviceManager::ActivateOverPressureEffect(const std::shared_ptr<OVDevice>& device) {
  if (!device) return;
  auto self = Keep(this);
  platform::TaskDistributor::Dispatch([self, device](std::stop_token) {
    // Test and block in one step: of two tasks started together only one plays.
    if (!Blocks::Put({&self->timersMutex, &self->timers, self->weak_from_this()}, device->Address,
                     OVDeviceCommands::EffectBlockDuration, device, true))
      return;
    Log().Debug("Activating over-pressure effect.");
    PlayFeedbackEffect(*self, device, 200);
  });
}

void OVDeviceManager::ActivateOverActivityEffect(const std::shared_ptr<OVDevice>& device, int period) {
  if (!device) return;
  auto self = Keep(this);
  platform::TaskDistributor::Dispatch([self, device, period](std::stop_token) {
    if (!Blocks::Put({&self->timersMutex, &self->timers, self->weak_from_this()}, device->Address,
                     OVDeviceCommands::EffectBlockDuration, device, true))
      return;
    Log().Debug("Activating over-activity effect.");
    PlayFeedbackEffect(*self, device, period);
  });
}

// ---- effect blocks ----

bool OVDeviceManager::AreMotorEffectsUnblocked(const std::shared_ptr<OVDevice>& device) {
  return !device || !Blocks::Exists({&timersMutex, &timers, weak_from_this()}, device->Address);
}

void OVDeviceManager::BlockMotorEffects(const std::shared_ptr<OVDevice>& device, int duration) {
  if (!device) return;
  Blocks::Put({&timersMutex, &timers, weak_from_this()}, device->Address, duration, device, false);
}

void OVDeviceManager::UnblockMotorEffects(const std::shared_ptr<OVDevice>& device) {
  if (!device) return;
  Blocks::Remove({&timersMutex, &timers, weak_from_this()}, device->Address, nullptr);
}

void OVDeviceManager::BlockPressureSensingEffects(const std::shared_ptr<OVDevice>& device, int duration,
                                                  const std::string& timerSuffix) {
  if (!device) return;
  Blocks::PutPressure({&timersMutex, &timers, weak_from_this()}, device->Address + timerSuffix, duration,
                      device);
}

void OVDeviceManager::UnblockPressureSensingEffects(const std::shared_ptr<OVDevice>& device,
                                                    const std::string& timerSuffix) {
  if (!device) return;
  Blocks::Remove({&timersMutex, &timers, weak_from_this()}, device->Address + timerSuffix, device);
}

void OVDeviceManager::OnMotorTurnedOn(const std::shared_ptr<OVDevice>& device) {
  BlockMotorEffects(device, OVDeviceCommands::EffectBlockDuration);
  BlockPressureSensingEffects(device, OVDeviceCommands::EffectBlockDuration,
                              OVDeviceCommands::PressureTimerSuffix);
}

void OVDeviceManager::OnMotorTurnedOff(const std::shared_ptr<OVDevice>& device) {
  UnblockMotorEffects(device);
  UnblockPressureSensingEffects(device, OVDeviceCommands::PressureTimerSuffix);
}

// ---- online pressure threshold and speed limits ----

void OVDeviceManager::SetOnlinePressureForce(const std::shared_ptr<OVDevice>& device, float force,
                                             Ondavi::MotorMode mode) {
  if (!device) return;
  using D = OVSettings::Defaults;
  auto& sensor = device->Peripherals.PressureSensor;
  if (force > 0.0f) {
    sensor.PressureThresholdForce = force;
  } else {
    Ondavi::MotorMode m = mode == Ondavi::MotorMode::None ? device->MotorMode.load() : mode;
    switch (m) {
      case Ondavi::MotorMode::Massage:
      case Ondavi::MotorMode::Sensitive:
        sensor.PressureThresholdForce = D::PressureThresholdForceSensitive;
        break;
      case Ondavi::MotorMode::Power: {
        float coefficientForce = sensor.PressureCoefficients().ThresholdForce;
        sensor.PressureThresholdForce =
            IsAdults(device) && coefficientForce != 0.0f ? coefficientForce : D::PressureThresholdForcePower;
        break;
      }
      default:
        break;  // UltraSensitive and None keep the force in force
    }
  }
  float PressureThresholdForce = sensor.PressureThresholdForce.load();
  Log().Debug(OV_CTX(PressureThresholdForce), "Online pressure threshold force set.");
}

void OVDeviceManager::SetSpeedLimits(const std::shared_ptr<OVDevice>& device, Ondavi::MotorMode mode,
                                     int limitGood) {
  if (!device) return;
  int none = 0, slow = 0, good = 0;
  OVSpeedLimits::SetSpeedLimits(IsElectric(device), IsAdults(device), mode, limitGood,
                                SpeedLimitSettings::Current(), none, slow, good, device->BrushingPrediction);
  device->SpeedLimitNone = none;
  device->SpeedLimitSlow = slow;
  device->SpeedLimitGood = good;
}

}  // namespace Ondavi
