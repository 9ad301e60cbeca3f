/*
 * Drives a brush through one characteristic that serves for both writing and reading. A command is
 * written with APIWriteCharacteristic, which first empties the response slot;
 * OnCharacteristicNotification fills that slot, and APIReadCharacteristic takes the answer out
 * through a helper task, so a read belongs after its write. Settings build on this: ReadParameter
 * refreshes a cached parameter list, GetSetParamChecked writes only what differs, and motor modes
 * are turned into lists of such writes, saved to flash in one go. Separate mutexes guard the
 * response, the running write, the parameter cache and the task handles.
 */
#include "device/protocol/ov_service_api.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/core/ov_settings.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager.h"
#include "device/link/ov_device_model_manager.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVServiceAPI"};
  return logger;
}

platform::Clock& Clock() { return platform::Clock::Default(); }
platform::Clock::Duration WriteTimeout() { return platform::Millis(OVService::ReadWriteTimeout); }

bool DevicePlatform3(const std::shared_ptr<OVDevice>& device) { return OVDeviceManager::IsPlatform3(device); }

std::shared_ptr<OVDevice> LookUp(const std::string& address) {
  auto manager = OVCore::DeviceManager;
  return manager ? manager->GetDevice(address) : nullptr;
}

// Whole seconds from the reference time to now (UTC), 0 before it.
std::uint32_t NowSinceReference() {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(Clock().UtcNow().time_since_epoch());
  auto since = now - APInterface::OndaviReferenceTime.time_since_epoch();
  // The sign is tested before the cast, because a negative count would wrap: one second before the
  // reference would become 4294967295.
  return since.count() > 0 ? static_cast<std::uint32_t>(since.count()) : 0u;
}

}  // namespace

// One write waiting for its confirmation.
struct OVServiceAPI::WriteWait {
  std::mutex m;
  std::condition_variable_any cv;
  bool confirmed = false;
};

// One read waiting for the answer its "APIReadTask" takes.
struct OVServiceAPI::ReadWait {
  std::mutex m;
  std::condition_variable_any cv;
  bool done = false;
  // Filled in before done is set, both under m, so a waiter that sees done also sees the answer.
  std::optional<Bytes> answer;
};

// ---- construction ----

OVServiceAPI::OVServiceAPI(std::string address) : OVServiceAPI(address, LookUp(address)) {}

OVServiceAPI::OVServiceAPI(std::string address, const std::shared_ptr<OVDevice>& device)
    : OVServiceAPI(std::move(address), device, DevicePlatform3(device)) {}

// The other constructors end up here. The device is held weakly, so each use locks device_ again
// and may find the device gone.
OVServiceAPI::OVServiceAPI(std::string address, const std::shared_ptr<OVDevice>& device, bool platform3)
    : OVService(std::move(address)), device_(device), api_(*this, platform3) {
  SetServiceUUID(ServiceUUIDFor(platform3));
  SetReadUUID(CharacteristicUUIDFor(platform3));
  writeUUID = CharacteristicUUIDFor(platform3);
  InitializeParameters();
}

OVServiceAPI::~OVServiceAPI() {
  // The lock is the one under which APIReadCharacteristic replaces and clears readTask.
  std::lock_guard g(tasksMutex_);
  if (readTask.IsValid()) readTask.Abort();
  if (offlineDataReadTask.IsValid()) offlineDataReadTask.Abort();
}

void OVServiceAPI::InstallModelManagerHook() {
  // The factory uses make_shared so that Self() can later find an owner through weak_from_this.
  OVDeviceModelManager::CreateApiService = [](const std::string& address) -> std::shared_ptr<OVService> {
    return std::make_shared<OVServiceAPI>(address);
  };
}

std::string OVServiceAPI::ServiceUUIDFor(bool platform3) {
  return platform3 ? OVService::FullUUID("2806") : APIServiceUUID;
}

std::string OVServiceAPI::CharacteristicUUIDFor(bool platform3) {
  return platform3 ? OVService::FullUUID("e629") : APIReadUUID;
}

// For a service owned by a shared pointer the result counts as an owner, so a dispatched task that
// captures it keeps the service alive until the task is done.
std::shared_ptr<OVServiceAPI> OVServiceAPI::Self() {
  if (auto s = weak_from_this().lock()) return std::static_pointer_cast<OVServiceAPI>(s);
  // Not owned by a shared pointer: the owner keeps it alive (tests on the stack).
  return std::shared_ptr<OVServiceAPI>(std::shared_ptr<OVServiceAPI>(), this);
}

bool OVServiceAPI::IsAdults() const { return OVDeviceManager::IsAdults(device_.lock()); }
bool OVServiceAPI::IsElectric() const { return OVDeviceManager::IsElectric(device_.lock()); }

// ---- transport ----

bool OVServiceAPI::APIWriteCharacteristic(const Bytes& data) {
  {
    // An answer left over from an earlier command has to go before the new data is sent. Otherwise
    // the next read would take it at once as its own, and clearing it after the write could drop
    // an answer that came quickly.
    std::lock_guard g(responseMutex_);
    response.reset();
  }
  // Shared with the callback below, which may still run after this function has timed out and
  // returned.
  auto wait = std::make_shared<WriteWait>();
  {
    std::lock_guard g(writeMutex_);
    // The callback locks only wait->m and not writeMutex_, so a confirmation can come in while
    // this block still holds the write lock.
    bool accepted = WriteCharacteristic(writeUUID, data, [wait](const std::string&) {
      {
        std::lock_guard l(wait->m);
        wait->confirmed = true;
      }
      wait->cv.notify_all();
    });
    if (!accepted) return false;
    // Recorded under the same lock as the start of the write, because isBusy measures the age of
    // the running write from it.
    writeStartedAt_ = Clock().Now();
  }
  std::unique_lock l(wait->m);
  // The predicate also catches a confirmation that came before the wait began, whose notify_all
  // had nobody to wake.
  auto status = Clock().WaitFor(l, wait->cv, WriteTimeout(), platform::TaskDistributor::CurrentStopToken(),
                                [&] { return wait->confirmed; });
  if (status == platform::WaitStatus::Signalled) return true;
  l.unlock();
  if (status == platform::WaitStatus::Aborted) {
    // The busy flag stays with the platform's report (isBusy lets it expire).
    Log().Warn("API characteristic write timed out on thread abort.");
    return false;
  }
  Log().Warn(OV_CTX(writeUUID), "Timeout on characteristic write.");
  {
    // After a real time-out the write is cancelled here, which frees the link for the next
    // command. The aborted branch above leaves it pending, and isBusy gives it up once
    // WriteTimeout() has passed since its start.
    std::lock_guard g(writeMutex_);
    writeStartedAt_.reset();
    CancelWrite();
  }
  return false;
}

// Starts ReadTaskBody as a task and waits up to WriteTimeout() for it to hand over a notification
// through the shared ReadWait. The int argument is not used. A time-out or an abort of the calling
// task gives nullopt.
std::optional<OVServiceAPI::Bytes> OVServiceAPI::APIReadCharacteristic(int) {
  auto state = std::make_shared<ReadWait>();
  auto self = Self();
  platform::TaskHandle task = platform::TaskDistributor::Dispatch(
      "APIReadTask", 0, [self, state](std::stop_token) { self->ReadTaskBody(state); });
  {
    std::lock_guard g(tasksMutex_);
    readTask = task;
  }
  std::unique_lock l(state->m);
  auto status = Clock().WaitFor(l, state->cv, WriteTimeout(), platform::TaskDistributor::CurrentStopToken(),
                                [&] { return state->done; });
  // Moved out while the lock is still held, since the task writes the answer under the same mutex.
  std::optional<Bytes> answer = std::move(state->answer);
  l.unlock();
  if (status == platform::WaitStatus::Signalled) {
    std::lock_guard g(tasksMutex_);
    readTask = {};
    return answer;
  }
  if (status == platform::WaitStatus::Aborted)
    Log().Warn("API characteristic read timed out on thread abort.");
  else
    Log().Warn(LogContext().Add("ReadUUID", ReadUUID()), "Timeout on characteristic read.");
  task.Abort();
  {
    std::lock_guard g(tasksMutex_);
    readTask = {};
  }
  // A notification that arrived too late is discarded after the task has been told to stop, so
  // that it cannot pass for the answer to a later command.
  std::lock_guard g(responseMutex_);
  response.reset();
  return std::nullopt;
}

void OVServiceAPI::ReadTaskBody(const std::shared_ptr<ReadWait>& state) {
  Bytes taken;
  {
    std::unique_lock l(responseMutex_);
    while (true) {
      // Wakes on the notification itself; the caller's time-out stops this task.
      auto status =
          Clock().WaitFor(l, responseCv_, platform::Seconds(60), {}, [&] { return response.has_value(); });
      if (status == platform::WaitStatus::Signalled) {
        taken = std::move(*response);
        // Moving from the optional leaves it holding a moved-from vector, so has_value() would
        // stay true. Without this reset the next read would return immediately with no real
        // answer.
        response.reset();
        break;
      }
      // A plain 60-second time-out with no stop request goes round the loop again. On an abort the
      // task leaves done false and notifies nobody, because its caller has its own time limit.
      if (status == platform::WaitStatus::Aborted || platform::TaskDistributor::StopRequested()) {
        response.reset();
        l.unlock();
        Log().Warn("API characteristic read thread aborted.");
        return;
      }
    }
  }
  int Length = static_cast<int>(taken.size());
  Log().Trace(OV_CTX(Length), "API characteristic read.");
  {
    // responseMutex_ was released with the block above, so this function does not hold both
    // mutexes at once.
    std::lock_guard g(state->m);
    state->answer = std::move(taken);
    state->done = true;
  }
  state->cv.notify_all();
}

// More than a query: a write that has been pending for at least WriteTimeout() is cancelled here,
// so one that is not reported back cannot block the link for good.
bool OVServiceAPI::isBusy() {
  if (!isWriting) return false;
  std::lock_guard g(writeMutex_);
  // isWriting is tested again because the write may have ended between the first test and taking
  // the lock.
  if (isWriting && writeStartedAt_ && Clock().Now() - *writeStartedAt_ >= WriteTimeout()) {
    // Its waiter gave up (an aborted task) and the platform never reported it.
    Log().Debug(OV_CTX(writeUUID), "Overdue write given up.");
    writeStartedAt_.reset();
    CancelWrite();
    return false;
  }
  return isWriting;
}

void OVServiceAPI::SetNotificationCallback(NotificationCallback callback) {
  std::lock_guard g(responseMutex_);
  notificationCallback = std::move(callback);
}

void OVServiceAPI::OnCharacteristicNotification(const std::string&,
                                                const OVCharacteristicNotification& notification) {
  // The callback is copied under the lock and called after its release, so it may itself call
  // SetNotificationCallback without a deadlock.
  NotificationCallback callback;
  {
    std::lock_guard g(responseMutex_);
    // The slot holds one notification; a second one that arrives before the first is taken
    // replaces it.
    response = notification.Data;
    callback = notificationCallback;
  }
  responseCv_.notify_all();
  if (callback) callback(notification.Data);
}

// Returns whether the link is free for the next command. isBusy is asked a second time because the
// wait can end on its time limit, and that second call may then cancel an overdue write.
bool OVServiceAPI::Wait() {
  if (!isBusy()) return true;
  WaitWhileWriting(WriteTimeout());
  return !isBusy();
}

// ---- parameters ----

void OVServiceAPI::InitializeParameters() {
  // Entry i describes parameter index i. GetParameterValue, StoreParameter and ReadParameter rely
  // on this when they use the index directly after checking it against Count.
  std::lock_guard g(parametersMutex_);
  parameters.clear();
  parameters.reserve(APIParameters::Count);
  for (int i = 0; i < APIParameters::Count; ++i) {
    parameters.emplace_back(i);
    parameters.back().SetName(APIParameters::DisplayName(i));
  }
}

std::vector<OndaviParameter> OVServiceAPI::Parameters() const {
  // The copy is made under the lock, so the caller can walk through it while another thread stores
  // values.
  std::lock_guard g(parametersMutex_);
  return parameters;
}

// Answers from the cache without asking the brush, so the value is as old as the last successful
// read or write. An index out of range gives 0.
int OVServiceAPI::GetParameterValue(int paramIndex) const {
  std::lock_guard g(parametersMutex_);
  if (paramIndex < 0 || paramIndex >= APIParameters::Count) return 0;
  return parameters[static_cast<std::size_t>(paramIndex)].Value();
}

void OVServiceAPI::StoreParameter(int paramIndex, int value) {
  std::lock_guard g(parametersMutex_);
  if (paramIndex >= 0 && paramIndex < APIParameters::Count)
    parameters[static_cast<std::size_t>(paramIndex)].SetValue(value);
}

// Tries at most twice and updates the cache only on success. After a failure the returned
// parameter still carries the last cached value, so callers must check err before they use
// Value().
OndaviParameter OVServiceAPI::ReadParameter(int paramIndex, APIErr& err) {
  Wait();
  int value = 0;
  err = api_.ReadParameter(paramIndex, value);
  if (err != APIErr::Ok) {
    Wait();
    Log().Debug("Retrying parameter read.");
    err = api_.ReadParameter(paramIndex, value);
  }
  if (err == APIErr::Ok) StoreParameter(paramIndex, value);
  OndaviParameter result(paramIndex);
  {
    std::lock_guard g(parametersMutex_);
    if (paramIndex >= 0 && paramIndex < APIParameters::Count)
      result = parameters[static_cast<std::size_t>(paramIndex)];
  }
  std::string name = result.Name();
  std::string valueText = err == APIErr::Ok ? std::to_string(value) : "?";
  Log().Debug(LogContext().Add("name", name).Add("value", valueText), "Reading parameter {0}.",
              err == APIErr::Ok ? "succeed" : "failed");
  return result;
}

// Reads the parameter first and skips the write when the brush already holds the target, which
// gives {false, true}. A failed read leads to a write as well, since the cached value proves
// nothing. wrote means that a write was attempted, confirmed that the brush holds the target.
OVServiceAPI::WriteOutcome OVServiceAPI::GetSetParamChecked(int paramIndex, int targetValue) {
  APIErr err = APIErr::IsNotOk;
  OndaviParameter current = ReadParameter(paramIndex, err);
  if (err == APIErr::Ok && current.Value() == targetValue) return {false, true};
  Wait();
  bool confirmed = api_.WriteParameter(paramIndex, targetValue) == APIErr::Ok;
  if (confirmed) StoreParameter(paramIndex, targetValue);
  std::string name = current.Name();
  Log().Debug(OV_CTX(name, targetValue), "Writing parameter {0}.", confirmed ? "succeed" : "failed");
  return {true, confirmed};
}

// True means that a write was attempted, even if it failed; false means that the brush already had
// the value.
bool OVServiceAPI::GetSetParam(int paramIndex, int targetValue) {
  return GetSetParamChecked(paramIndex, targetValue).wrote;
}

namespace {
// The integer part of a float (toward zero); 0 for NaN, limited to the int range.
int Trunc(float value) {
  // NaN is the one value that differs from itself. This and the range tests must come before the
  // cast, because converting a float that does not fit an int is undefined.
  if (!(value == value)) return 0;
  // As a float this limit rounds to 2147483648, which no longer fits an int, hence >= and not >.
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

// Scales by 1000, drops the fraction and caps the result: 0.25 gives 250, while 0.3 gives 300 and
// is cut to 255.
int ClusteringValue(float rMin) {
  float scaled = rMin * 1000.0f;
  int value = Trunc(scaled);
  return value > 255 ? 255 : value;
}
}  // namespace

bool OVServiceAPI::SetMinimumClusteringDynamics(float rMin) {
  return GetSetParam(APIParameters::ClusteringThreshold, ClusteringValue(rMin));
}

// ---- motor modes ----

std::vector<std::pair<int, std::int32_t>> OVServiceAPI::MotorModeWrites(Ondavi::MotorMode mode, bool adult) {
  using D = OVSettings::Defaults;
  // Zero, or an empty optional, means that the mode does not set this value; the tests after the
  // switch then leave out the matching writes.
  int power = 0, threshold = 0;
  float clustering = 0.0f;
  std::optional<int> modulationType, modulationScaling;
  int overActivity = 0;
  float lrFactor = 0.0f;
  // The factor of ten keeps one decimal of the force when Trunc cuts the rest: a force of 1.5
  // would become 15.
  const float sensitiveForce = D::PressureThresholdForceSensitive * 10.0f;
  switch (mode) {
    case Ondavi::MotorMode::Massage: {
      power = D::MotorPowerMassageMode;
      threshold = Trunc(sensitiveForce);
      clustering = D::ClusteringThresholdSensitiveMode;
      float perSecond = 8.0f / D::MassageModulationPeriod;
      // The truncated rate goes above the low byte and the modulation kind is added to it: a
      // period of 0.5 would give a rate of 16, so 4096 plus the kind. The product is formed in 64
      // bits because Trunc may return values up to the int limits, and the clamp brings it back
      // into range.
      std::int64_t type =
          static_cast<std::int64_t>(Trunc(perSecond)) * 256 + static_cast<int>(MotorModulationType::Duty);
      modulationType = static_cast<int>(std::clamp<std::int64_t>(type, INT32_MIN, INT32_MAX));
      // Two values share one parameter, with the amplitude above the low byte: frequency 20 and
      // amplitude 3 would give 788. The frequency has to stay below 256 for the two to remain
      // separate.
      modulationScaling = D::MassageModulationFrequency + D::MassageModulationAmplitude * 256;
      break;
    }
    case Ondavi::MotorMode::Sensitive:
      power = D::MotorPowerSensitiveMode;
      clustering = D::ClusteringThresholdSensitiveMode;
      if (adult) {
        threshold = Trunc(sensitiveForce);
        // Zero is a value to be sent, unlike an empty optional, so it replaces the modulation that
        // Massage mode may have left in the brush.
        modulationType = 0;
        modulationScaling = AdultModulationScaling;
        overActivity = D::OverActivityThreshold;
      } else {
        // Taken as it stands, not derived from a force. Modulation and over-activity stay unset
        // here, so those parameters of the brush are left as they are.
        threshold = D::PressureThresholdSensitiveMode;
      }
      break;
    case Ondavi::MotorMode::Power:
      power = D::MotorPowerPowerMode;
      clustering = D::ClusteringThresholdPowerMode;
      if (adult) {
        float force = D::OfflinePressureThresholdForceAdults * 10.0f;
        threshold = Trunc(force);
        modulationType = 0;
        modulationScaling = AdultModulationScaling;
        overActivity = D::OverActivityThreshold;
        lrFactor = D::PressureThresholdLRFactor;
      } else {
        threshold = D::PressureThresholdPowerMode;
      }
      break;
    case Ondavi::MotorMode::UltraSensitive:
      power = D::MotorPowerUltraSensitiveModeAdultsP3;
      threshold = Trunc(sensitiveForce);
      clustering = D::ClusteringThresholdSensitiveMode;
      modulationType = 0;
      modulationScaling = AdultModulationScaling;
      overActivity = D::OverActivityThreshold;
      break;
    default:
      // The empty list makes SetMotorModeChecked report failure without sending anything;
      // MotorMode::None ends up here too.
      return {};
  }
  std::vector<std::pair<int, std::int32_t>> writes;
  // These four writes go out together or not at all, so a missing power, threshold or clustering
  // value cannot leave a half-set mode.
  if (threshold >= 1 && clustering > 0.0f && power >= 1) {
    writes.emplace_back(APIParameters::MotorMode, static_cast<int>(mode));
    writes.emplace_back(APIParameters::DefaultMotorPower, power);
    writes.emplace_back(APIParameters::ClusteringThreshold, ClusteringValue(clustering));
    writes.emplace_back(APIParameters::PressureSensorThreshold, threshold);
  }
  if (modulationType && modulationScaling) {
    writes.emplace_back(APIParameters::MotorModulationType, *modulationType);
    writes.emplace_back(APIParameters::MotorModulationScaling, *modulationScaling);
  }
  if (overActivity >= 1) writes.emplace_back(APIParameters::OverActivityThreshold, overActivity);
  // The factor is sent as the bit pattern of the float, not as a rounded number: 1.0f travels as
  // 0x3F800000.
  if (lrFactor > 0.0f)
    writes.emplace_back(APIParameters::LeftRightPressureFactor, std::bit_cast<std::int32_t>(lrFactor));
  return writes;
}

OVServiceAPI::WriteOutcome OVServiceAPI::SetMotorModeChecked(Ondavi::MotorMode mode, bool apply) {
  auto writes = MotorModeWrites(mode, IsAdults());
  if (writes.empty()) return {false, false};
  WriteOutcome outcome;
  // A failed write does not end the loop; the remaining parameters are still tried, and the
  // failure stays recorded in confirmed.
  for (const auto& [index, value] : writes) {
    WriteOutcome one = GetSetParamChecked(index, value);
    outcome.wrote = outcome.wrote || one.wrote;
    outcome.confirmed = outcome.confirmed && one.confirmed;
  }
  // Saving follows once after all the writes, and only if one was attempted. With apply false the
  // caller must save, as SetDefaultParams does.
  if (outcome.wrote && apply) {
    Log().Debug("Apply enabled, writing to flash.");
    if (api_.SaveParameters() != APIErr::Ok) outcome.confirmed = false;
  }
  return outcome;
}

bool OVServiceAPI::SetMotorMode(Ondavi::MotorMode mode, bool apply) {
  return SetMotorModeChecked(mode, apply).confirmed;
}

// Trusts a nonzero mode parameter, and otherwise infers the mode from the default motor power that
// MotorModeWrites assigns. None can mean a failed read, an unknown mode number or a custom power.
Ondavi::MotorMode OVServiceAPI::GetMotorMode() {
  using D = OVSettings::Defaults;
  APIErr err = APIErr::IsNotOk;
  OndaviParameter mode = ReadParameter(APIParameters::MotorMode, err);
  if (err != APIErr::Ok) return Ondavi::MotorMode::None;
  int value = mode.Value();
  if (value != 0) {
    if (value < 0 || value > static_cast<int>(Ondavi::MotorMode::UltraSensitive)) {
      Log().Warn(OV_CTX(value), "Unknown motor mode reported.");
      return Ondavi::MotorMode::None;
    }
    return static_cast<Ondavi::MotorMode>(value);
  }
  OndaviParameter powerParameter = ReadParameter(APIParameters::DefaultMotorPower, err);
  if (err != APIErr::Ok) return Ondavi::MotorMode::None;
  int power = powerParameter.Value();
  // The first match wins, so the order matters if two modes are ever given the same power.
  if (power == D::MotorPowerSensitiveMode) return Ondavi::MotorMode::Sensitive;
  if (power == D::MotorPowerUltraSensitiveModeAdultsP3) return Ondavi::MotorMode::UltraSensitive;
  if (power == D::MotorPowerPowerMode) return Ondavi::MotorMode::Power;
  if (power == D::MotorPowerMassageMode) return Ondavi::MotorMode::Massage;
  Log().Debug(OV_CTX(power), "Motor power set to custom value.");
  return Ondavi::MotorMode::None;
}

// Returns true once the rewrite has been attempted, whether or not SetMotorMode succeeded.
bool OVServiceAPI::FixDefaultMotorMode() {
  auto device = device_.lock();
  Ondavi::MotorMode target = OVSettings::Defaults::MotorMode;
  if (device && device->MotorMode.load() == target) return false;
  int stopTime = 0;
  // A failed read counts as 0, which cannot match the test for 100 below, so the brush is then
  // left unchanged.
  if (api_.ReadParameter(APIParameters::OfflineStopTime, stopTime) != APIErr::Ok) stopTime = 0;
  Wait();
  if (stopTime != 100) return false;
  Log().Debug("Fixing wrong default motor mode.");
  SetMotorMode(target, true);
  Wait();
  return true;
}

void OVServiceAPI::SetDefaultParams() {
  bool wrote = GetSetParam(APIParameters::OfflineStopTime, OVSettings::Defaults::OfflineStopTime);
  if (IsElectric()) {
    auto device = device_.lock();
    // Without a device the mode is None, for which there are no writes, so only the stop time is
    // handled.
    Ondavi::MotorMode mode = device ? device->MotorMode.load() : Ondavi::MotorMode::None;
    // The call stands to the left of || so that it runs even when wrote is already true; the other
    // way round, short-circuiting would skip the motor mode. apply is false because the single
    // save below covers both steps.
    wrote = SetMotorModeChecked(mode, false).wrote || wrote;
  }
  if (wrote) {
    Log().Debug("Parameter(s) changed, writing to flash.");
    Wait();
    api_.SaveParameters();
  }
}

// ---- offline settings, calibration ----

Ondavi::OfflineVibrationNotifications OVServiceAPI::GetOfflineVibrationNotifications() {
  APIErr err = APIErr::IsNotOk;
  OndaviParameter p = ReadParameter(APIParameters::OfflineVibrationNotifications, err);
  // TimedOnly also stands for a failed read, so the result alone does not show that the brush
  // answered.
  if (err != APIErr::Ok) return Ondavi::OfflineVibrationNotifications::TimedOnly;
  return static_cast<Ondavi::OfflineVibrationNotifications>(p.Value());
}

bool OVServiceAPI::SetOfflineVibrations(Ondavi::OfflineVibrationNotifications target) {
  // False means that the setting was already in place, not that the change failed.
  return GetSetParam(APIParameters::OfflineVibrationNotifications, static_cast<int>(target));
}

int OVServiceAPI::GetOfflineTargetDuration() {
  APIErr err = APIErr::IsNotOk;
  OndaviParameter p = ReadParameter(APIParameters::TargetSessionDuration, err);
  // A failed read gives 0, the same as a stored duration of 0.
  if (err != APIErr::Ok) return 0;
  int value = p.Value();
  Log().Debug(OV_CTX(value), "Offline target duration read.");
  return value;
}

std::optional<CalibrationData> OVServiceAPI::GetCalibrationData(bool isAdults) {
  Wait();
  std::optional<CalibrationData> data;
  // Both tests are needed: an Ok status with an empty optional also counts as having no
  // calibration.
  if (api_.ReadCalibrationValues(data, isAdults) == APIErr::Ok && data) return data;
  Log().Warn("Calibration data is null.");
  return std::nullopt;
}

// ---- link, clock, effects ----

void OVServiceAPI::SetFastConnectionInterval() {
  Log().Debug("Setting fast connection interval.");
  api_.SetConnectionInterval(12, 200);
}

void OVServiceAPI::RestoreDefaultConnectionInterval() {
  Log().Debug("Restoring default connection interval.");
  // The same pair of values is sent before the deployment and bootloader commands below.
  api_.SetConnectionInterval(40, 200);
}

void OVServiceAPI::SetCurrentTime() { api_.SetTime(NowSinceReference()); }

std::uint8_t OVServiceAPI::LimitedPercent(float value) {
  if (value > 1.0f) return 100;
  // Written as a negation so that NaN, for which every comparison is false, also gives 0. What
  // remains lies above 0 and up to 1, so the percentage fits a byte: 0.5 gives 50.
  if (!(value > 0.0f)) return 0;
  float scaled = value * 100.0f;
  return static_cast<std::uint8_t>(Trunc(scaled));
}

void OVServiceAPI::SetLedsPattern(int pulseLength, int pulseCount, float pulseDuty, const OVColor& colorOn,
                                  const OVColor& colorOff) {
  Wait();
  // The fraction becomes a percentage, 0.5 giving 50. Length and count are narrowed to 16 bits in
  // the call, so both must lie within 0 to 65535.
  float duty = pulseDuty * 100.0f;
  api_.SetLEDEffect(static_cast<std::uint16_t>(pulseLength), static_cast<std::uint16_t>(pulseCount),
                    static_cast<std::uint8_t>(Trunc(duty)), colorOn, colorOff);
}

void OVServiceAPI::SetVibrationPattern(int pulseLength, int pulseCount, float pulseDuty, float powerOn,
                                       float powerOff) {
  Wait();
  // The three fractions pass through LimitedPercent, so values outside 0 to 1 end as 0 or 100.
  api_.SetMotorEffect(static_cast<std::uint16_t>(pulseLength), static_cast<std::uint16_t>(pulseCount),
                      LimitedPercent(pulseDuty), LimitedPercent(powerOn), LimitedPercent(powerOff));
}

void OVServiceAPI::SetSectorLedsIntensity(std::uint8_t leftDuty, std::uint8_t bottomDuty,
                                          std::uint8_t topDuty, std::uint8_t rightDuty) {
  Wait();
  api_.SetSectorLEDDuty(leftDuty, bottomDuty, topDuty, rightDuty);
}

// ---- modes of the brush ----

bool OVServiceAPI::ActivateAirplaneMode() {
  Wait();
  return api_.EnableTravelMode() == APIErr::Ok;
}

bool OVServiceAPI::ActivateDeploymentMode() {
  auto self = Self();
  // Running both commands in a task lets one limit, DeploymentModeTimeout, cover the whole
  // sequence, whatever the time-outs of its single steps add up to.
  auto task = platform::TaskDistributor::Dispatch<int>("", 0, [self](std::stop_token) {
    self->api_.SetConnectionInterval(40, 200);
    // Gives the interval command time to leave the link before the next command is sent.
    self->Wait();
    return self->api_.PutDeviceBackIntoShelfModeForDeployment() == APIErr::Ok ? 1 : 0;
  });
  std::optional<int> result = task.Wait(platform::Millis(DeploymentModeTimeout));
  if (!result) {
    // The task is told to stop, but a command may already have gone out, so false does not prove
    // that the brush stayed in its old mode.
    task.Abort();
    return false;
  }
  return *result == 1;
}

void OVServiceAPI::StartBootloader() {
  auto self = Self();
  // Nobody waits for this task: the method returns without a result, and the captured self keeps a
  // shared service alive until the commands are done.
  platform::TaskDistributor::Dispatch([self](std::stop_token) {
    self->api_.SetConnectionInterval(40, 200);
    self->Wait();
    self->api_.StartBootloader();
  });
}

// The offline-data download is in ov_service_api_offline.cpp.

}  // namespace Ondavi
