// The offline-data download of the API service: the check for recorded sessions, the
// download task "OfflineDataReadTask" with its read of the brush memory and the brush clock
// rule for decoding it (the decoding itself is OfflineSessionDecoder's), and the failure report.
//
// Nothing the brush recorded may be lost because of the phone: the brush memory is cleared
// only when the download has seen every page the brush wrote and the caller has answered
// that the decoded sessions are saved (or there was nothing to save).

#include <algorithm>
#include <chrono>
#include <optional>

#include "device/core/ov_log.h"
#include "device/link/ov_device.h"
#include "device/protocol/ov_memory_page.h"
#include "device/protocol/ov_protocol_text.h"
#include "device/protocol/ov_service_api.h"
#include "platform/tasks/main_thread_dispatcher.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVServiceAPI"};
  return logger;
}

platform::Clock& Clock() { return platform::Clock::Default(); }

constexpr int kMemorySize = APInterface::OndaviMemorySize;
constexpr int kPageSize = APInterface::OndaviPageSize;
// Pause between clearing the brush memory and setting its clock.
constexpr int kClearPause = 500;

// Whole seconds from the reference time to now (UTC), 0 before it.
std::uint32_t NowSinceReference() {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(Clock().UtcNow().time_since_epoch());
  auto since = now - APInterface::OndaviReferenceTime.time_since_epoch();
  return since.count() > 0 ? static_cast<std::uint32_t>(since.count()) : 0u;
}

// A read that stopped at the empty page `stopPage` has seen all the brush wrote since its
// memory was last cleared when the pages before it begin the ring: a page at address 0 with
// counter 0 and each further page one counter on (or the backup of the page before it).
// Anything else means the ring has wrapped, and older pages may lie behind the empty one.
bool PagesBeforeStartTheRing(const APInterface::Bytes& image, int stopPage) {
  int expected = 0;
  for (int page = 0; page < stopPage; ++page) {
    const std::uint8_t* p = image.data() + page * kPageSize;
    if (p[0] != MemoryPage::PageMarker) return false;
    if (p[1] == static_cast<std::uint8_t>(expected)) {
      ++expected;
    } else if (page == 0 || p[3] != 0 || p[1] != static_cast<std::uint8_t>(expected - 1)) {
      return false;
    }
  }
  return true;
}

// A session can not have started after now: its times are not to be trusted as a date, and
// it keeps the brush's own time instead, marked as counted from the boot.
void KeepDatesInThePast(std::vector<OfflineBrushingSession>& sessions, std::uint32_t now) {
  for (OfflineBrushingSession& s : sessions) {
    if (s.timeIsSinceBoot || s.startTime <= now) continue;
    std::uint32_t startTime = s.startTime;
    int timeCorrection = s.timeCorrection;
    Log().Warn(OV_CTX(startTime, now, timeCorrection), "Offline session dated in the future, date dropped.");
    s.startTime -= static_cast<std::uint32_t>(s.timeCorrection);
    s.endTime -= static_cast<std::uint32_t>(s.timeCorrection);
    s.timeCorrection = 0;
    s.timeIsSinceBoot = true;
  }
}

}  // namespace

// ---- the offline-data check ----

bool OVServiceAPI::IsOfflineDataAvailable(int start, int len) {
  api_.SaveUnsavedData();
  if (start < 0) start = 0;
  if (len < 0) len = 16;
  start %= kMemorySize;
  len = std::min(len, kMemorySize);
  auto windowValid = [&] {
    auto valid = api_.DeviceMemoryValid();
    for (int i = 0; i < len; ++i)
      if (!valid[static_cast<std::size_t>((start + i) % kMemorySize)]) return false;
    return true;
  };
  api_.ReadMemory(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(len));
  if (!windowValid()) {
    Log().Debug("Memory read for offline data availability failed, retrying.");
    api_.ReadMemory(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(len));
    if (!windowValid()) {
      Log().Debug("Retry of memory read for offline data availability failed.");
      return false;
    }
  }
  Bytes memory = api_.DeviceMemory();
  auto at = [&](int i) { return memory[static_cast<std::size_t>((start + i) % kMemorySize)]; };
  bool available = false;
  if (len >= 16 && at(0) == MemoryPage::PageMarker && at(1) == 0 && at(2) != 0) {
    bool time = false, data = false;
    for (int i = 4; i < 8; ++i) time = time || at(i) != 0;
    for (int i = 8; i < 16; ++i) data = data || at(i) != 0;
    available = time && data;
  }
  Log().Debug(OV_CTX(available), "Checked offline data availability.");
  return available;
}

// ---- the download ----

bool OVServiceAPI::OfflineDataReadRunning() const {
  std::lock_guard g(tasksMutex_);
  return offlineDataReadTask.IsValid() && !offlineDataReadTask.HasEnded();
}

void OVServiceAPI::ReadOfflineData(OfflineDataReadAction onRead, bool fast, bool forceAll) {
  std::lock_guard g(tasksMutex_);
  if (offlineDataReadTask.IsValid() && !offlineDataReadTask.HasEnded()) {
    Log().Warn("Offline data read task already running.");
    return;
  }
  auto self = Self();
  offlineDataReadTask = platform::TaskDistributor::Dispatch(
      "OfflineDataReadTask", 0, [self, onRead = std::move(onRead), fast, forceAll](std::stop_token) {
        self->OfflineDataReadTaskBody(onRead, fast, forceAll);
      });
}

bool OVServiceAPI::EnableNotificationsAndWait() {
  if (notificationsEnabled.load()) return true;
  struct Signal {
    std::mutex m;
    std::condition_variable_any cv;
    bool done = false;
  };
  auto signal = std::make_shared<Signal>();
  EnableNotifications(
      [signal](const std::string&, const std::string&) {
        {
          std::lock_guard l(signal->m);
          signal->done = true;
        }
        signal->cv.notify_all();
      },
      // The base delivers only while this service exists.
      [this](const std::string& address, const OVCharacteristicNotification& n) {
        OnCharacteristicNotification(address, n);
      });
  std::unique_lock l(signal->m);
  return Clock().WaitFor(l, signal->cv, platform::Millis(OVService::ReadWriteTimeout),
                         platform::TaskDistributor::CurrentStopToken(),
                         [&] { return signal->done; }) == platform::WaitStatus::Signalled;
}

void OVServiceAPI::OfflineDataReadTaskBody(const OfflineDataReadAction& onRead, bool fast, bool forceAll) {
  if (!EnableNotificationsAndWait()) {
    Log().Error("Timeout on enabling notifications.");
    OnError(APIErr::IsNotOk, onRead);
    return;
  }
  std::uint8_t mode = 0;
  if (OnError(api_.GetOfflineMode(mode), onRead)) return;
  api_.SaveUnsavedData();
  Log().Debug("Updating connection interval for faster download.");
  api_.SetConnectionInterval(12, 200);
  offlineDataDownloadProgress_ = 0.0f;

  APInterface::PacketHandlerAction action = [this](const APInterface::PacketHandler& handler) {
    SetNotificationCallback(handler);
  };
  APInterface::ProgressAction progress = [this](float value) { offlineDataDownloadProgress_ = value; };
  APIErr err = api_.ReadAllMemory(action, progress, fast, forceAll);
  int firstMissing = api_.GetFirstMissingMemory();
  if (err == APIErr::Ok && firstMissing < kMemorySize &&
      !PagesBeforeStartTheRing(api_.MemoryImage(), firstMissing / kPageSize - 1)) {
    // Clearing after this read would erase the pages behind the empty one.
    Log().Debug(OV_CTX(firstMissing), "Memory ring has wrapped, reading the rest of the memory.");
    err = api_.ReadAllOfflineSessions(action, progress, fast, false, true);
  }
  SetNotificationCallback({});
  // The read's own result, an abort included; a stop of this task counts as an abort.
  if (platform::TaskDistributor::StopRequested()) err = APIErr::ThreadAborted;
  if (OnError(err, onRead)) return;

  std::uint32_t deviceTime = 0;
  bool valid = false;
  APIErr timeErr = api_.GetTime(deviceTime, valid);
  std::uint32_t now = NowSinceReference();
  int timeDifference =
      static_cast<int>(static_cast<std::int64_t>(now) - static_cast<std::int64_t>(deviceTime));
  std::string time =
      valid ? protocoldetail::DateText(APInterface::OndaviReferenceTime + std::chrono::seconds(deviceTime))
            : protocoldetail::DurationText(deviceTime);
  Log().Debug(OV_CTX(time, timeDifference), "Time is {0}.", valid ? "valid" : "invalid");
  // Only a clock that counts from the boot tells when the boot was: an unanswered GetTime
  // gives no clock at all, and a set clock says nothing about pages written before it was set.
  std::optional<int> difference;
  if (timeErr == APIErr::Ok && !valid) difference = timeDifference;

  // Only bytes read in this download: a page left from an earlier download is not decoded again.
  std::vector<bool> readFlags = api_.DeviceMemoryValid();
  OfflineSessionDecoder::Decoded decoded =
      OfflineSessionDecoder::Decode(api_.MemoryImage(), mode, difference, &readFlags);
  std::vector<OfflineBrushingSession>& sessions = decoded.sessions;
  KeepDatesInThePast(sessions, now);
  int count = static_cast<int>(sessions.size());
  Log().Debug(OV_CTX(count, mode), "Retrieved brushing sessions.");
  for (const auto& s : sessions) s.LogSession();

  RestoreDefaultConnectionInterval();

  // The sessions go to the caller before the memory is cleared, and the caller answers
  // whether every one of them is safe. Until then the brush keeps them.
  bool clear = true;
  bool delivered = false;
  if (!sessions.empty()) {
    bool saved = onRead && onRead(sessions, false);
    delivered = true;
    if (!saved) {
      Log().Warn(OV_CTX(count), "Offline sessions not saved, brush memory kept.");
      clear = false;
    }
  } else if (decoded.pages > 0) {
    int pages = static_cast<int>(decoded.pages);
    Log().Warn(OV_CTX(pages, mode), "No session decoded from the memory pages, brush memory kept.");
    clear = false;
  }
  if (clear) {
    api_.ClearDataMemory();
    // Once the memory is cleared the sessions must reach the caller: the pause ignores a stop.
    Clock().SleepFor(platform::Millis(kClearPause));
  }
  SetCurrentTime();
  if (!delivered && onRead) onRead(sessions, false);
  // An aborted download's handle was cleared by the abort and may hold a new download now.
  if (!platform::TaskDistributor::StopRequested()) {
    std::lock_guard g(tasksMutex_);
    offlineDataReadTask = {};
  }
}

bool OVServiceAPI::OnError(APIErr err, const OfflineDataReadAction& onRead) {
  if (err == APIErr::Ok) return false;
  if (err == APIErr::ThreadAborted)
    Log().Debug("Offline data read thread aborted, should try again.");
  else
    Log().Warn("Offline data read encountered an error, should try again.");
  // Always queued, so that no later hand-over can take the report's place.
  auto self = Self();
  auto report = [self, onRead] {
    platform::TaskDistributor::Dispatch([self, onRead](std::stop_token) {
      self->RestoreDefaultConnectionInterval();
      if (onRead) onRead({}, true);
    });
  };
  if (!platform::MainThreadDispatcher::Enqueue(report)) report();
  if (!platform::TaskDistributor::StopRequested()) {
    std::lock_guard g(tasksMutex_);
    offlineDataReadTask = {};
  }
  SetNotificationCallback({});
  return true;
}

void OVServiceAPI::AbortOfflineDataRead() {
  std::lock_guard g(tasksMutex_);
  if (!offlineDataReadTask.IsValid() || offlineDataReadTask.HasEnded()) return;
  Log().Debug("Aborting offline data read.");
  api_.AbortMemoryRead();
  offlineDataReadTask.Abort();
  offlineDataReadTask = {};
}

// ---- decoding ----

std::vector<OfflineBrushingSession> OVServiceAPI::GetSessions(const Bytes& rawData, std::uint8_t mode,
                                                              int timeDifference) {
  std::vector<bool> readFlags = api_.DeviceMemoryValid();
  return OfflineSessionDecoder::GetSessions(rawData, mode, timeDifference, &readFlags);
}

}  // namespace Ondavi
