#pragma once
// OVConnector: one BLE connection attempt at a time to a brush address, guarded by a
// time-out. The brush counts as connected once the awaited characteristic has been
// discovered; link losses and time-outs are reported, links dropped on request.
//
// Create with std::make_shared (timer and plugin callbacks hold weak references).
//
// The time-out covers the whole attempt: from the request until the awaited characteristic
// of the address asked was discovered. A time-out after link-up (the brush linked but never
// offered the characteristic) drops that link before the time-out is reported. The time-out
// callback runs on the timer's thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace Ondavi {

class OVConnector : public std::enable_shared_from_this<OVConnector> {
 public:
  using AddressAction = std::function<void(const std::string& address)>;

  OVConnector();
  ~OVConnector();
  OVConnector(const OVConnector&) = delete;
  OVConnector& operator=(const OVConnector&) = delete;

  // Any thread (also the time-out callback). Replaces the address, the three callbacks and
  // the awaited characteristic, stops an earlier attempt's timer, starts a new one of
  // timeout_s seconds and hands Connect to the main thread.
  void ConnectWithTimeout(const std::string& address, AddressAction deviceConnectedAction,
                          AddressAction deviceDisconnectedAction, AddressAction connectionTimeoutAction,
                          int timeout_s, const std::string& characteristic);
  // Issues the plugin connect for the stored address (main thread).
  void Connect();
  // Asks the plugin to drop that link; nothing else changes.
  void Disconnect(const std::string& address);
  // Clears Connecting and stops the time-out timer; nothing is reported.
  void Deinitialise();

  // A connect request is outstanding at the plugin.
  bool Connecting() const;
  void SetConnecting(bool value);

  // Observation.
  std::string ConnectingAddress() const;
  bool Connected() const;  // the link of the current attempt came up
  bool HasTimeoutTimer() const;
  // The services (lower-case UUIDs) that the current link of `address` has offered so far, in
  // the order reported; empty before the link is up and after it dropped.
  std::vector<std::string> DiscoveredServices(const std::string& address) const;

  // Plugin callbacks (main thread).
  void OnConnected(const std::string& address);
  void OnServiceDiscovered(const std::string& address, const std::string& serviceUUID);
  void OnCharacteristicDiscovered(const std::string& address, const std::string& serviceUUID,
                                  const std::string& characteristicUUID);
  void OnDisconnected(const std::string& address);

 private:
  void OnTimeout(std::uint64_t generation);
  std::unique_ptr<platform::Timer> TakeTimerLocked();

  mutable std::mutex m_;
  bool connecting_ = false;
  bool connected_ = false;
  // From ConnectWithTimeout until the awaited characteristic, the time-out, a link-down of
  // the address or a deinitialise: the attempt may still issue its connect.
  bool attemptOpen_ = false;
  std::string connectingAddress_;
  std::string characteristic_;
  AddressAction deviceConnectedAction_;
  AddressAction deviceDisconnectedAction_;
  AddressAction connectionTimeoutAction_;
  std::unique_ptr<platform::Timer> timer_;
  std::uint64_t generation_ = 0;  // of the attempt and its timer
  // Links this connector dropped itself (timed out or unasked-for); their link-down says
  // nothing about the current attempt.
  std::multiset<std::string> dropping_;
  // Per address, the services of its current link.
  std::map<std::string, std::vector<std::string>> services_;
};

}  // namespace Ondavi
