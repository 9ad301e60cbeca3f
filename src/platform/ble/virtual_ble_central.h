#pragma once
// An in-process BLE central over simulated peripherals (sim/brush), with a link model on the
// platform clock:
//  - connection events every connection interval (30 ms by default) from the moment a link
//    comes up; a request (read, write with response, descriptor write, MTU exchange) goes out
//    at a connection event, is answered at the next one, and the next request can go out one
//    event later: one confirmed write per two intervals;
//  - notifications paced to N per connection event (4 by default), cut to MTU - 3 bytes;
//  - MTU 23 until an exchange grants min(asked, peripheral maximum, 517);
//  - a connect latency between the connect request and link-up, then service discovery.
//
// Everything runs from one queue of timed events, so a long exchange (a memory read of
// thousands of notifications) costs only its events, whatever the virtual time it spans.
// Nothing runs by itself unless Start() was called: tests with a ManualClock drive it with
// Deliver / Advance / RunUntilIdle / RunUntil, which process due events and drain the
// main-thread dispatcher (the "frames") on the calling thread, which must be the main thread.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "platform/ble/ble_central.h"
#include "platform/ble/virtual_peripheral.h"
#include "platform/tasks/clock.h"

namespace platform::ble {

enum class GattOperation { Connect, Read, Write, Subscribe, Unsubscribe, RequestMtu };

enum class FaultAction {
  Error,     // the operation fails with its error text (Connect: the link never comes up)
  DropLink,  // the link drops when the operation reaches the peripheral
  NoAnswer   // the operation is never answered
};

struct LinkFault {
  GattOperation operation = GattOperation::Read;
  FaultAction action = FaultAction::Error;
  int after = 0;               // matching operations let through before the fault hits
  int times = 1;               // matching operations it hits; -1 for all of them
  std::string characteristic;  // empty: any characteristic (or any address for Connect)
  std::string error_text;      // empty: the operation's usual text
};

struct VirtualLinkOptions {
  Clock::Duration connection_interval = std::chrono::milliseconds(30);
  int default_mtu = 23;
  int max_mtu = 517;
  int notifications_per_interval = 4;
  Clock::Duration connect_latency = std::chrono::milliseconds(100);
  // Connection events between link-up and the discovery report.
  int discovery_intervals = 2;
  // A connect that finds no connectable peripheral is retried this long, then reported as a
  // link-down (as a phone's direct connect gives up).
  Clock::Duration connect_give_up = std::chrono::seconds(30);
};

class VirtualBleCentral final : public BleCentral {
 public:
  explicit VirtualBleCentral(std::shared_ptr<Clock> clock = Clock::DefaultShared(), VirtualLinkOptions options = {});
  ~VirtualBleCentral() override;
  VirtualBleCentral(const VirtualBleCentral&) = delete;
  VirtualBleCentral& operator=(const VirtualBleCentral&) = delete;

  // ---- BleCentral ----
  void Initialise(bool as_central, bool as_peripheral, ActionCallback on_initialised,
                  ErrorCallback on_error) override;
  void Deinitialise(ActionCallback on_deinitialised) override;
  void FinishDeinitialise() override;
  void SetScanMode(ScanMode mode) override;
  void ScanForPeripherals(const std::vector<std::string>& service_uuids, DiscoveredCallback on_discovered,
                          AdvertisementCallback on_advertisement, bool rssi_only = false,
                          bool clear_peripheral_list = false, int record_type = kManufacturerSpecificData) override;
  void StopScan() override;
  void Connect(const std::string& address, AddressCallback on_connected, ServiceCallback on_service,
               CharacteristicCallback on_characteristic, AddressCallback on_disconnected) override;
  void DisconnectPeripheral(const std::string& address, AddressCallback on_done) override;
  void DisconnectAll() override;
  void ReadCharacteristic(const std::string& address, const std::string& service,
                          const std::string& characteristic, ReadCallback on_read) override;
  void WriteCharacteristic(const std::string& address, const std::string& service,
                           const std::string& characteristic, const Bytes& data, int length, bool with_response,
                           WriteCallback on_written) override;
  void SubscribeWithDeviceAddress(const std::string& address, const std::string& service,
                                  const std::string& characteristic, SubscribedCallback on_subscribed,
                                  NotificationCallback on_notification) override;
  void Unsubscribe(const std::string& address, const std::string& service, const std::string& characteristic,
                   UnsubscribedCallback on_unsubscribed) override;
  void RequestMtu(const std::string& address, int size, MtuCallback on_mtu) override;

  // ---- The world around the phone ----
  void AddPeripheral(std::shared_ptr<VirtualPeripheral> peripheral);
  // The peripheral goes out of range: its link drops and it no longer advertises.
  void RemovePeripheral(const std::string& address);

  // ---- Faults ----
  // Switching off while initialised drops every link, ends the scan and reports
  // "Bluetooth LE Not Enabled"; Initialise while off reports the same text.
  void SetBluetoothEnabled(bool enabled);
  bool BluetoothEnabled() const;
  void InjectFault(LinkFault fault);
  // Every MTU exchange answers `mtu` (any value, also nonsense); none restores negotiation.
  void SetMtuAnswer(std::optional<int> mtu);
  // The next `times` calls of Initialise are never answered: the stack stays initialising, as
  // a phone's Bluetooth stack sometimes does after the app returns from the background.
  void WithholdInitialise(int times = 1);
  void ClearFaults();

  // ---- Link model ----
  VirtualLinkOptions Options() const;
  void SetOptions(const VirtualLinkOptions& options);  // applies to links made afterwards

  // ---- Observation ----
  bool IsInitialised() const;
  bool IsScanning() const;
  ScanMode CurrentScanMode() const;
  bool IsConnected(const std::string& address) const;
  int Mtu(const std::string& address) const;  // 0 without a link
  struct Counters {
    int reads = 0, writes = 0, subscriptions = 0, notifications_delivered = 0, advertisements = 0, errors = 0;
  };
  Counters Stats() const;

  // ---- Driving virtual time (the caller's thread acts as the main thread) ----
  // Processes the events due now and drains the dispatcher until both are empty (bounded).
  // Returns the number of events and main-thread actions run.
  int Deliver();
  // Steps a ManualClock forward by d, stopping at every event on the way and delivering.
  void Advance(Clock::Duration d);
  // Runs until no foreground event (anything but advertisements and peripheral background
  // work) is pending, advancing a ManualClock from event to event. False when `limit` of
  // virtual time passed first.
  bool RunUntilIdle(Clock::Duration limit = std::chrono::seconds(60));
  // Runs until pred() holds, giving worker threads a moment of real time to act whenever
  // nothing is pending, and then advancing to the next event or clock waiter's deadline.
  // False when `limit` of virtual time passed first.
  bool RunUntil(const std::function<bool()>& pred, Clock::Duration limit = std::chrono::seconds(60));
  // Time of the next event; foreground events only when asked.
  std::optional<Clock::TimePoint> NextEventTime(bool foreground_only = false) const;

  // Real-time operation (the app host): a thread that runs events as their time comes.
  // Callbacks still go through the dispatcher, which the frame loop drains.
  void Start();
  void Stop();

  Clock& GetClock() const { return *clock_; }

 private:
  struct Link;
  struct LinkEntry;  // a characteristic of a link's table, with its service
  struct Event;
  class LinkHandle;
  struct EventOrder {
    bool operator()(const std::shared_ptr<Event>& a, const std::shared_ptr<Event>& b) const;
  };

  // All private helpers expect mutex_ held unless named *Unlocked.
  void Schedule(Clock::TimePoint at, int priority, bool background, std::function<void()> fn);
  std::shared_ptr<Link> FindLink(const std::string& address) const;
  std::shared_ptr<VirtualPeripheral> FindPeripheral(const std::string& address) const;
  Clock::TimePoint NextConnectionEvent(const Link& link, Clock::TimePoint at_or_after) const;
  // Reserves the link for one request of `exchanges` request/answer pairs; returns
  // (send time, answer time).
  std::pair<Clock::TimePoint, Clock::TimePoint> ReserveRequest(Link& link, int exchanges);
  // The fault for this operation, if one hits (counts the operation against every match).
  std::optional<LinkFault> TakeFault(GattOperation op, const std::string& key);
  void Post(std::function<void()> fn);  // to the main thread
  void ReportError(const std::string& text);
  void TearDown(const std::shared_ptr<Link>& link, bool report, std::vector<std::function<void()>>* after);
  void TearDownAll(bool report, std::vector<std::function<void()>>* after);
  void TearDownUnlocked(const std::shared_ptr<Link>& link);  // reports, then the peripheral's part
  void PostTable(const Link& link);  // the discovered services and characteristics, to the callbacks
  // At `at`, if the link is still up: reports `text` / runs `answer` (under mutex_).
  void ErrorAt(const std::shared_ptr<Link>& link, Clock::TimePoint at, std::string text);
  void AnswerAt(const std::shared_ptr<Link>& link, Clock::TimePoint at, std::function<void()> answer);
  // On a GATT request's send event: finds `key` on the up link, refused with `refused_text` (at
  // `done`) unless it has `capability`; calls `on_found`; then applies `fault`: an error reports
  // its text or `fault_text` at `done`, a dropped link is torn down with the peripheral's part left
  // in `after`. True, with `entry` filled, when the peripheral is to be asked.
  bool OpenRequest(const std::shared_ptr<Link>& link, const std::string& key, Clock::TimePoint done,
                   const std::optional<LinkFault>& fault, bool CharacteristicInfo::*capability,
                   const std::string& refused_text, const std::string& fault_text,
                   std::vector<std::function<void()>>& after, LinkEntry& entry,
                   const std::function<void()>& on_found = {});
  // After the peripheral answered `status`, if the link is still up: `answer` (see AnswerAt) or
  // `error_text` at `done`, nothing, or the link dropped now.
  void FinishRequest(const std::shared_ptr<Link>& link, Clock::TimePoint done, GattStatus status,
                     const std::string& error_text, std::function<void()> answer);
  void ScheduleAdvertising(const std::shared_ptr<VirtualPeripheral>& p, Clock::TimePoint at);
  void AttemptLink(std::shared_ptr<Link> link);
  bool CheckReady(const char* what);  // initialised and on; logs otherwise
  int ProcessDue();
  int DrainMain();
  bool IsManual() const;
  void AdvanceTo(Clock::TimePoint t);
  static std::string Key(const std::string& service, const std::string& characteristic);

  std::shared_ptr<Clock> clock_;
  mutable std::mutex mutex_;
  std::mutex run_mutex_;  // one event processor at a time
  std::condition_variable_any cv_;
  VirtualLinkOptions options_;

  std::priority_queue<std::shared_ptr<Event>, std::vector<std::shared_ptr<Event>>, EventOrder> events_;
  std::uint64_t next_seq_ = 1;
  int foreground_pending_ = 0;
  std::uint64_t activity_ = 0;  // bumped by every call and event, for RunUntil's settling

  bool enabled_ = true;
  bool initialised_ = false;
  bool initialising_ = false;
  int withheld_initialise_ = 0;  // Initialise calls still to go unanswered
  ErrorCallback on_error_;
  ScanMode scan_mode_ = ScanMode::Balanced;

  bool scanning_ = false;
  std::uint64_t scan_generation_ = 0;
  DiscoveredCallback on_discovered_;
  AdvertisementCallback on_advertisement_;
  int record_type_ = kManufacturerSpecificData;
  std::vector<std::string> discovered_this_scan_;

  std::vector<std::shared_ptr<VirtualPeripheral>> peripherals_;
  std::map<std::string, std::shared_ptr<Link>> links_;  // by lower-case address
  std::uint64_t next_link_id_ = 1;

  std::vector<std::pair<LinkFault, int>> faults_;  // fault, matching operations seen
  std::optional<int> mtu_answer_;
  Counters counters_;

  std::jthread thread_;
};

}  // namespace platform::ble
