#pragma once
// OVScanner: one BLE scan at a time for a number of seconds. Keeps only brush advertisements
// (the name "Ondavi" in any case, or the manufacturer data 540254657374), one record per
// address, ends early when it can, and hands the brushes found, strongest signal first, to
// the caller's callback on the main thread.
//
// Create with std::make_shared (timer and plugin callbacks hold weak references).
//
// Timing for a time-out of T seconds: without an early end the scan runs T ticks of 1 s,
// the plugin scan stops at the next frame and the results follow about 500 ms later; one
// brush advertising twice ends the scan at the next frame; two or more brushes end it at the
// next 1 s tick.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace Ondavi {

class OVScanner : public std::enable_shared_from_this<OVScanner> {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // One brush seen in the current scan.
  struct DiscoveredPeripheral {
    std::string Address;
    int RSSI = 0;      // of the latest advertisement; higher is stronger
    int AdvCount = 0;  // advertisements from this address in this scan, from 1
    // Upper-case hexadecimal text of the manufacturer data after the first "5402", from the
    // first advertisement only; "" when the data holds no "5402".
    std::string Data;
  };
  // Empty when no brush was found.
  using ScanFinishedAction = std::function<void(const std::vector<DiscoveredPeripheral>& devices)>;

  static inline const std::string DeviceName = "Ondavi";
  static inline const std::string OndaviAdvertisingInfo = "540254657374";
  static inline const std::string ManufacturerBase = "5402";
  static constexpr int AdvertisementsBeforeEarlyTimeout = 2;
  static constexpr int TickIntervalMs = 1000;
  static constexpr int StopIntervalMs = 500;

  OVScanner();
  ~OVScanner();
  OVScanner(const OVScanner&) = delete;
  OVScanner& operator=(const OVScanner&) = delete;

  // Starts a scan of `timeout` seconds (any thread). Refused with Debug "Already scannning."
  // while a scan is under way; the refused request's callback is never called.
  void ScanForDevicesWithTimeout(int timeout, ScanFinishedAction callback);

  // The scanning flag. Setting the value it already has does nothing; otherwise starts or
  // stops the plugin scan (handed to the main thread) without touching the tick timer.
  bool ScanForDevices() const;
  void SetScanForDevices(bool value);

  // Abandons a scan: scanning off, tick timer stopped, the result callback is not called.
  void Deinitialise();

  // Two upper-case hexadecimal digits per byte.
  static std::string BytesToString(const Bytes& bytes);
  // The payload text after the first "5402" of a hexadecimal text ("" without one).
  static std::string PayloadOf(const std::string& hex);
  // Whether an advertisement is a brush's (no bytes: never).
  static bool IsOndaviAdvertisement(const std::string& name, const Bytes& bytes);

  // Plugin callbacks (main thread).
  void OnDeviceDiscovered(const std::string& address, const std::string& name);
  void OnAdvertisementReceived(const std::string& address, const std::string& name, int rssi, const Bytes& bytes);
  void OnOndaviAdv(const std::string& name, const std::string& address, int rssi, const Bytes& bytes);
  // The tick (timer thread, or the main thread on an early end).
  void OnScanningTimeout();

  // Observation (tests, diagnostics).
  int TickCount() const;
  int Timeout() const;
  bool HasTickTimer() const;

 private:
  void OnTick(std::uint64_t timerGeneration);
  void Finish(std::uint64_t timerGeneration);
  void StopStep(std::uint64_t timerGeneration);
  void SetScanningLocked(bool value, std::unique_lock<std::mutex>& lock);
  void StartTimerLocked(int intervalMs);
  std::unique_ptr<platform::Timer> TakeTimerLocked();
  // Hands a step to the main thread for the next frame, whatever the app state.
  void ToNextFrame(std::function<void()> step);

  mutable std::mutex m_;
  bool scanning_ = false;
  std::unique_ptr<platform::Timer> tickTimer_;
  std::uint64_t timerGeneration_ = 0;  // of the timer in tickTimer_
  int tickCount_ = 0;
  int timeout_ = -1;
  bool early_ = false;
  int otherDevices_ = 0;
  std::map<std::string, DiscoveredPeripheral> devices_;
  std::vector<std::string> order_;  // addresses in the order first seen
  ScanFinishedAction callback_;
};

}  // namespace Ondavi
