/*
 * Runs one timed scan for brushes at a time and hands those found to a callback, strongest signal
 * first. ScanForDevicesWithTimeout claims the scan, arms a tick timer and starts the radio;
 * advertisements then fill the device list while OnTick decides whether to wait on, stop or
 * finish. Stopping and finishing are steps of their own, queued for the next frame. The scan state
 * is guarded by m_, and a timer generation number makes ticks and steps of an ended scan do
 * nothing.
 */
#include "device/link/ov_scanner.h"

#include <algorithm>
#include <cctype>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/link/ov_ble_ref.h"
#include "platform/ble/ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/timer.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  static const Logger logger{"Ondavi.OVScanner"};
  return logger;
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, so the char has to pass through
  // unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

using ScannerRef = OVBleRef<OVScanner>;

void PluginStopScan() {
  OVCore::RunOnMainThread([] {
    Log().Debug("Stopping scan.");
    if (auto central = platform::ble::BleCentral::Current()) central->StopScan();
  });
}

void PluginStartScan(const ScannerRef& self) {
  // The callbacks hold a reference that they must lock first, so an advertisement arriving after
  // the scanner is gone is ignored.
  OVCore::RunOnMainThread([self] {
    auto central = platform::ble::BleCentral::Current();
    if (!central) {
      Log().Warn("No BLE central, scan not started.");
      return;
    }
    central->ScanForPeripherals(
        {},
        [self](const std::string& address, const std::string& name) {
          if (auto s = self.Lock()) s->OnDeviceDiscovered(address, name);
        },
        [self](const std::string& address, const std::string& name, int rssi, const platform::ble::Bytes& bytes) {
          if (auto s = self.Lock()) s->OnAdvertisementReceived(address, name, rssi, bytes);
        },
        false, false, platform::ble::kManufacturerSpecificData);
  });
}

}  // namespace

OVScanner::OVScanner() = default;

OVScanner::~OVScanner() {
  std::unique_ptr<platform::Timer> timer;
  {
    std::lock_guard g(m_);
    timer = TakeTimerLocked();
  }
}

std::string OVScanner::BytesToString(const Bytes& bytes) { return platform::ble::ToHex(bytes); }

// Returns the hex digits behind ManufacturerBase. A brush accepted by its name alone may lack that
// base and then gets an empty payload.
std::string OVScanner::PayloadOf(const std::string& hex) {
  auto pos = hex.find(ManufacturerBase);
  if (pos == std::string::npos) return "";
  return hex.substr(pos + ManufacturerBase.size());
}

bool OVScanner::IsOndaviAdvertisement(const std::string& name, const Bytes& bytes) {
  // A matching name is not enough: an advertisement without data bytes is refused.
  if (bytes.empty()) return false;
  return Lower(name) == Lower(DeviceName) || BytesToString(bytes) == OndaviAdvertisingInfo;
}

void OVScanner::ScanForDevicesWithTimeout(int timeout, ScanFinishedAction callback) {
  {
    std::unique_lock lock(m_);
    // The timer outlives scanning_: between StopStep and Finish the radio is off but the results
    // are still to be delivered, so a new scan is refused then too.
    if (scanning_ || tickTimer_) {
      lock.unlock();
      Log().Debug("Already scannning.");
      return;
    }
    callback_ = std::move(callback);
    timeout_ = timeout;
    tickCount_ = 0;
    // Claimed under the lock, so a competing start is refused.
    scanning_ = true;
    devices_.clear();
    order_.clear();
    otherDevices_ = 0;
    early_ = false;
    StartTimerLocked(TickIntervalMs);
  }
  int scanningTimeout = timeout;
  Log().Debug(OV_CTX(scanningTimeout), "Starting scanning.");
  PluginStartScan(ScannerRef::Of<OVScanner>(this));
}

bool OVScanner::ScanForDevices() const {
  std::lock_guard g(m_);
  return scanning_;
}

void OVScanner::SetScanForDevices(bool value) {
  std::unique_lock lock(m_);
  SetScanningLocked(value, lock);
}

// Enter with the lock held; it is held again on return, but released around the plugin call. Other
// threads can change the state in that gap, so callers must check again whatever they rely on.
// Setting the present value does nothing, which is why Finish after StopStep causes no second
// stop.
void OVScanner::SetScanningLocked(bool value, std::unique_lock<std::mutex>& lock) {
  if (scanning_ == value) return;
  scanning_ = value;
  if (value) {
    devices_.clear();
    order_.clear();
    otherDevices_ = 0;
    early_ = false;
  }
  lock.unlock();
  if (value) {
    PluginStartScan(ScannerRef::Of<OVScanner>(this));
  } else {
    PluginStopScan();
  }
  lock.lock();
}

// Ends a scan without calling its callback: taking the timer changes the generation, so a step
// already queued finds itself outdated.
void OVScanner::Deinitialise() {
  std::unique_ptr<platform::Timer> timer;
  {
    std::unique_lock lock(m_);
    SetScanningLocked(false, lock);
    timer = TakeTimerLocked();
    early_ = false;
    tickCount_ = 0;
    timeout_ = -1;
  }
}

void OVScanner::StartTimerLocked(int intervalMs) {
  auto self = ScannerRef::Of<OVScanner>(this);
  std::uint64_t generation = ++timerGeneration_;
  tickTimer_ = std::make_unique<platform::Timer>(
      [self, generation] {
        if (auto s = self.Lock()) s->OnTick(generation);
      },
      intervalMs, false);
  tickTimer_->Start();
}

// Returns null when no timer exists. Callers keep the result in a variable declared outside their
// locked block, so that the timer is destroyed after m_ is released.
std::unique_ptr<platform::Timer> OVScanner::TakeTimerLocked() {
  ++timerGeneration_;  // ticks of the old timer that are under way find nothing to do
  if (tickTimer_) {
    tickTimer_->SetHandler({});
    tickTimer_->Stop();
  }
  return std::move(tickTimer_);
}

// Falls back to the update loop when the dispatcher does not take the step.
void OVScanner::ToNextFrame(std::function<void()> step) {
  if (platform::MainThreadDispatcher::Enqueue(step)) return;
  OVCore::RunInUpdateLoop({}, [step](const std::any&) { step(); });
}

void OVScanner::OnDeviceDiscovered(const std::string& address, const std::string& name) {
  if (Lower(name) == Lower(DeviceName)) {
    Log().Debug(OV_CTX(name, address), "Discovered ondavi.");
    return;
  }
  // Counts calls, not addresses: a foreign device reported twice adds two. Brushes enter the list
  // through their advertisements instead.
  std::lock_guard g(m_);
  ++otherDevices_;
}

void OVScanner::OnAdvertisementReceived(const std::string& address, const std::string& name, int rssi,
                                        const Bytes& bytes) {
  Log().Trace("Advertisement received.");
  if (!IsOndaviAdvertisement(name, bytes)) return;
  int Length = static_cast<int>(bytes.size());
  std::string hex = BytesToString(bytes);
  Log().Debug(LogContext()
                  .Add("name", name)
                  .Add("address", address)
                  .Add("rssi", rssi)
                  .Add("Length", Length)
                  .Add("bytes", hex),
              "Ondavi advertisement received.");
  OnOndaviAdv(name, address, rssi, bytes);
}

void OVScanner::OnOndaviAdv(const std::string& /*name*/, const std::string& address, int rssi, const Bytes& bytes) {
  std::unique_lock lock(m_);
  auto it = devices_.find(address);
  if (it != devices_.end()) {
    DiscoveredPeripheral& d = it->second;
    ++d.AdvCount;
    d.RSSI = rssi;
    int advCount = d.AdvCount;
    // A lone brush heard often enough ends the scan now, without waiting for the timer to fire.
    bool endEarly = advCount >= AdvertisementsBeforeEarlyTimeout && devices_.size() == 1;
    if (endEarly) early_ = true;
    bool tick = endEarly && tickTimer_;
    std::uint64_t generation = timerGeneration_;
    // OnTick locks m_ itself and std::mutex is not recursive, so the lock must go first. The
    // generation read above lets OnTick notice if the scan ended in between.
    lock.unlock();
    Log().Trace(OV_CTX(address, advCount), "Consequent avertisement.");
    if (tick) OnTick(generation);
    lock.lock();
  } else {
    DiscoveredPeripheral d;
    d.Address = address;
    d.RSSI = rssi;
    d.AdvCount = 1;
    // The payload stays that of the first advertisement; later ones update only the count and the
    // signal strength.
    d.Data = PayloadOf(BytesToString(bytes));
    devices_.emplace(address, d);
    order_.push_back(address);
    lock.unlock();
    Log().Debug(OV_CTX(address), "Adding device.");
    lock.lock();
  }
  // With a second brush in the list the next tick finishes the scan, however much of the timeout
  // is left.
  if (devices_.size() > 1) early_ = true;
}

void OVScanner::OnScanningTimeout() {
  std::uint64_t generation;
  {
    std::lock_guard g(m_);
    generation = timerGeneration_;
  }
  OnTick(generation);
}

// Each tick takes one of three ways. With a timeout of 3 and no early end, ticks 1 and 2 rearm the
// timer and tick 3 queues StopStep, which stops the radio, rearms the timer with StopIntervalMs
// and sets early_. Tick 4 sees early_ and queues Finish.
void OVScanner::OnTick(std::uint64_t generation) {
  enum class Next { Nothing, Finish, Again, Stop } next = Next::Nothing;
  int scanningDuration = 0;
  {
    std::lock_guard g(m_);
    if (!tickTimer_ || generation != timerGeneration_) return;  // a late tick of a finished scan
    scanningDuration = ++tickCount_;
    if (early_) {
      early_ = false;
      next = Next::Finish;
    } else if (tickCount_ < timeout_) {
      tickTimer_->Start();
      next = Next::Again;
    } else {
      next = Next::Stop;
    }
  }
  Log().Debug(OV_CTX(scanningDuration), "Scaning timeout event.");
  auto self = ScannerRef::Of<OVScanner>(this);
  if (next == Next::Finish) {
    ToNextFrame([self, generation] {
      if (auto s = self.Lock()) s->Finish(generation);
    });
  } else if (next == Next::Stop) {
    ToNextFrame([self, generation] {
      if (auto s = self.Lock()) s->StopStep(generation);
    });
  }
}

void OVScanner::StopStep(std::uint64_t generation) {
  std::unique_lock lock(m_);
  if (!tickTimer_ || generation != timerGeneration_) return;
  SetScanningLocked(false, lock);
  // The lock was released while the radio was stopped, so the scan may have been ended meanwhile
  // and the timer pointer may be null.
  if (!tickTimer_ || generation != timerGeneration_) return;
  tickTimer_->SetInterval(StopIntervalMs);
  tickTimer_->Start();
  early_ = true;
}

void OVScanner::Finish(std::uint64_t generation) {
  Log().Debug("Scanning timeout.");
  std::unique_ptr<platform::Timer> timer;
  std::vector<DiscoveredPeripheral> results;
  ScanFinishedAction callback;
  int ondavi = 0;
  int other = 0;
  {
    std::unique_lock lock(m_);
    // Several ticks can each queue a Finish, for instance when a lone brush keeps advertising. The
    // first takes the timer and the later ones end here.
    if (!tickTimer_ || generation != timerGeneration_) {
      lock.unlock();
      Log().Warn("Timer null, probably fired again.");
      return;
    }
    Log().Debug("Stopping timer.");
    timer = TakeTimerLocked();
    SetScanningLocked(false, lock);
    tickCount_ = 0;
    timeout_ = -1;
    for (const auto& address : order_) results.push_back(devices_.at(address));
    ondavi = static_cast<int>(devices_.size());
    other = otherDevices_;
    callback = callback_;
  }
  timer.reset();
  if (ondavi > 0 || other > 0) {
    Log().Info(OV_CTX(ondavi, other), "Discovered devices.");
  } else {
    Log().Info("No devices discovered.");
  }
  // Equal strengths keep their order of discovery: A at -70, B at -50 and C at -50 become B, C, A.
  std::stable_sort(results.begin(), results.end(),
                   [](const DiscoveredPeripheral& a, const DiscoveredPeripheral& b) { return a.RSSI > b.RSSI; });
  // Runs without the lock and after the timer has been taken, so the callback can call back into
  // the scanner, even to start the next scan.
  if (callback) {
    callback(results);
  } else {
    Log().Trace("Scanning finished action is null.");
  }
}

int OVScanner::TickCount() const {
  std::lock_guard g(m_);
  return tickCount_;
}

int OVScanner::Timeout() const {
  std::lock_guard g(m_);
  return timeout_;
}

// Still true in the pause between stop and finish, when ScanForDevices already answers false.
bool OVScanner::HasTickTimer() const {
  std::lock_guard g(m_);
  return static_cast<bool>(tickTimer_);
}

}  // namespace Ondavi
