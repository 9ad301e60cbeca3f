/*
 * Runs a connection attempt against the BLE central under a time-out and reports through stored
 * actions how it went. ConnectWithTimeout records the attempt and starts the timer, then Connect
 * issues the request on the main thread. A link alone is not success: the attempt stays open until
 * the awaited characteristic is found, the link ends, the timer fires or Deinitialise closes it. A
 * link that comes up too late is dropped and remembered in dropping_, so that its end isn't
 * mistaken for the end of a newer attempt. The shared state is guarded by m_, and actions are
 * called after it has been released.
 */
#include "device/link/ov_connector.h"

#include <algorithm>
#include <cctype>

#include "device/core/ov_core.h"
#include "device/core/ov_log.h"
#include "device/link/ov_ble_ref.h"
#include "platform/ble/ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"
#include "platform/tasks/timer.h"

namespace Ondavi {

namespace {

const Logger& Log() {
  // Built on first use, so it is ready even if a connector is created during static
  // initialisation.
  static const Logger logger{"Ondavi.OVConnector"};
  return logger;
}

using ConnectorRef = OVBleRef<OVConnector>;

// Plugin disconnect on the main thread, whatever the app state.
void DropLink(const std::string& address, const char* doneMessage) {
  // The message is kept as a bare pointer until the disconnect is confirmed, so callers must pass
  // text that lives that long, such as a string literal.
  auto drop = [address, doneMessage] {
    auto central = platform::ble::BleCentral::Current();
    if (!central) return;
    central->DisconnectPeripheral(address, [doneMessage](const std::string& address) {
      Log().Debug(OV_CTX(address), doneMessage);
    });
  };
  // Without a dispatcher the drop runs at once on the calling thread, so the link isn't left up.
  if (!platform::MainThreadDispatcher::Enqueue(drop)) drop();
}

}  // namespace

OVConnector::OVConnector() {
  // Make sure both routes off this thread exist before the first attempt needs them.
  platform::MainThreadDispatcher::Enqueue([] {});
  platform::TaskDistributor::Dispatch("", 0, [](std::stop_token) {});
}

OVConnector::~OVConnector() {
  // Declared before the lock, so it is destroyed after m_ has been released. A tick under way can
  // then still take m_ and find its number outdated.
  std::unique_ptr<platform::Timer> timer;
  std::lock_guard g(m_);
  timer = TakeTimerLocked();
}

// The caller must hold m_ and should let the returned timer go after releasing it. The move leaves
// timer_ empty, which OnTimeout and HasTimeoutTimer rely on.
std::unique_ptr<platform::Timer> OVConnector::TakeTimerLocked() {
  ++generation_;  // a tick of the old timer that is under way finds nothing to do
  if (timer_) {
    timer_->SetHandler({});
    timer_->Stop();
  }
  return std::move(timer_);
}

void OVConnector::ConnectWithTimeout(const std::string& address, AddressAction deviceConnectedAction,
                                     AddressAction deviceDisconnectedAction, AddressAction connectionTimeoutAction,
                                     int timeout_s, const std::string& characteristic) {
  // Declared outside the locked block so that the previous attempt's timer is destroyed without
  // holding m_.
  std::unique_ptr<platform::Timer> old;
  auto self = ConnectorRef::Of<OVConnector>(this);
  {
    std::lock_guard g(m_);
    connectingAddress_ = address;
    deviceConnectedAction_ = std::move(deviceConnectedAction);
    deviceDisconnectedAction_ = std::move(deviceDisconnectedAction);
    connectionTimeoutAction_ = std::move(connectionTimeoutAction);
    characteristic_ = characteristic;
    connected_ = false;
    attemptOpen_ = true;
    old = TakeTimerLocked();
    // Read after TakeTimerLocked has raised it, so the new timer carries the current number and
    // ticks of earlier timers don't match.
    std::uint64_t generation = generation_;
    timer_ = std::make_unique<platform::Timer>(
        [self, generation] {
          if (auto s = self.Lock()) s->OnTimeout(generation);
        },
        static_cast<std::int64_t>(timeout_s) * 1000, false);
    timer_->Start();
  }
  old.reset();
  Log().Info(OV_CTX(address, timeout_s), "Connecting with timeout.");
  // The timer is already running, so time spent waiting for the main thread counts towards the
  // time-out. If it fires first, Connect finds the attempt closed and issues nothing.
  OVCore::RunOnMainThread([self] {
    if (auto s = self.Lock()) s->Connect();
  });
}

void OVConnector::Connect() {
  std::string connectingAddress;
  {
    std::lock_guard g(m_);
    // A request is already out. Its link also counts for the current attempt if the address is the
    // same, as OnConnected checks.
    if (connecting_) return;
    // An attempt that has already timed out (or was dropped by a deinitialise) issues nothing,
    // nor does one whose link is already up.
    if (!attemptOpen_ || connected_) return;
    connectingAddress = connectingAddress_;
    // Set under the same lock as the checks above, so a second Connect can't send another request.
    // An empty address leaves it unset.
    if (!connectingAddress.empty()) connecting_ = true;
  }
  if (connectingAddress.empty()) {
    Log().Warn("Can't connect, adress empty.");
    return;
  }
  Log().Debug(OV_CTX(connectingAddress), "Connecting.");
  auto central = platform::ble::BleCentral::Current();
  // connecting_ stays set and the timer keeps running, so this attempt ends through the time-out.
  if (!central) {
    Log().Warn(OV_CTX(connectingAddress), "No BLE central, connect not issued.");
    return;
  }
  auto self = ConnectorRef::Of<OVConnector>(this);
  // The callbacks hold a reference they must lock first, so events that arrive after the connector
  // is gone are ignored.
  central->Connect(
      connectingAddress,
      [self](const std::string& address) {
        if (auto s = self.Lock()) s->OnConnected(address);
      },
      [self](const std::string& address, const std::string& service) {
        if (auto s = self.Lock()) s->OnServiceDiscovered(address, service);
      },
      [self](const std::string& address, const std::string& service, const std::string& characteristic) {
        if (auto s = self.Lock()) s->OnCharacteristicDiscovered(address, service, characteristic);
      },
      [self](const std::string& address) {
        if (auto s = self.Lock()) s->OnDisconnected(address);
      });
}

void OVConnector::OnConnected(const std::string& address) {
  Log().Debug(OV_CTX(address), "Connected.");
  {
    std::lock_guard g(m_);
    services_[address].clear();  // a new link offers its services anew
    // The link asked for; also when it comes from an earlier request of the same address
    // before this attempt's connect went out.
    if (address == connectingAddress_ && (connecting_ || (attemptOpen_ && !connected_))) {
      connecting_ = false;
      connected_ = true;
      dropping_.erase(address);  // one link per address: whatever was dropped before is gone
      // The time-out keeps running until the awaited characteristic shows up.
      return;
    }
    // The same link reported again (a second connect request of the attempt): keep it.
    if (address == connectingAddress_ && attemptOpen_ && connected_) return;
    // This link belongs to no open attempt, for instance because it came up just after the
    // time-out. It is noted before the drop is requested, so OnDisconnected knows it even if the
    // disconnect is reported at once.
    dropping_.insert(address);
  }
  Log().Info("Connected to a timed out connection.");
  DropLink(address, "Dropped timed out connection.");
}

// Returns a copy, so the caller can use it without the lock. The UUIDs are in lower case, and the
// list is empty for an unknown address or after a disconnection.
std::vector<std::string> OVConnector::DiscoveredServices(const std::string& address) const {
  std::lock_guard g(m_);
  auto it = services_.find(address);
  return it == services_.end() ? std::vector<std::string>{} : it->second;
}

void OVConnector::OnServiceDiscovered(const std::string& address, const std::string& serviceUUID) {
  {
    std::lock_guard g(m_);
    std::string uuid = serviceUUID;
    // Lower case lets callers compare the text directly, and the same UUID reported in another
    // case isn't listed twice. The unsigned char parameter matters because tolower is undefined
    // for negative values.
    std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return std::tolower(c); });
    auto& list = services_[address];
    if (std::find(list.begin(), list.end(), uuid) == list.end()) list.push_back(std::move(uuid));
  }
  Log().Trace(OV_CTX(serviceUUID), "Service discovered.");
}

void OVConnector::OnCharacteristicDiscovered(const std::string& address, const std::string& /*serviceUUID*/,
                                             const std::string& characteristicUUID) {
  Log().Debug(OV_CTX(characteristicUUID), "Characteristic discovered.");
  std::unique_ptr<platform::Timer> timer;
  AddressAction connected;
  {
    std::lock_guard g(m_);
    // Compared as plain text, so unlike the service list, upper and lower case count as different.
    if (characteristicUUID != characteristic_) return;
    // The open attempt's own link closes the attempt and stops the timer. In other cases the
    // attempt stays as it is, but the action below is still called.
    if (attemptOpen_ && connected_ && address == connectingAddress_) {
      attemptOpen_ = false;
      timer = TakeTimerLocked();
    }
    connected = deviceConnectedAction_;
  }
  timer.reset();
  // Called without the lock, so the action may use this connector's own methods.
  if (connected) connected(address);
}

void OVConnector::OnDisconnected(const std::string& address) {
  Log().Debug(OV_CTX(address), "Disconnected.");
  std::unique_ptr<platform::Timer> timer;
  AddressAction disconnected;
  {
    std::lock_guard g(m_);
    services_.erase(address);
    auto dropped = dropping_.find(address);
    // The end of a link dropped on purpose uses up its entry and leaves the attempt alone. If
    // brush A timed out and a new attempt on A is open, the old link's disconnect must not stop
    // the new timer.
    if (dropped != dropping_.end()) {
      dropping_.erase(dropped);
    } else if (attemptOpen_ && address == connectingAddress_) {
      // The attempt ended with the link: nothing is left to time out.
      connecting_ = false;
      attemptOpen_ = false;
      timer = TakeTimerLocked();
    }
    disconnected = deviceDisconnectedAction_;
  }
  timer.reset();
  // Called for dropped links as well as for the attempt's own, so the receiver has to judge what
  // the disconnection means.
  if (disconnected) disconnected(address);
}

void OVConnector::OnTimeout(std::uint64_t generation) {
  std::unique_ptr<platform::Timer> timer;
  std::string connectingAddress;
  bool connected = false;
  AddressAction timedOut;
  {
    std::lock_guard g(m_);
    // A timer started with number 7 may tick just as TakeTimerLocked raises the number to 8. The
    // tick then returns here, and an attempt that has just succeeded isn't reported as timed out.
    if (generation != generation_ || !timer_) return;
    timer = TakeTimerLocked();
    connecting_ = false;
    attemptOpen_ = false;
    connectingAddress = connectingAddress_;
    connected = connected_;
    // The link came up but the awaited characteristic didn't. It is entered before the lock is
    // released, so its disconnect can't be taken for that of a following attempt.
    if (connected) dropping_.insert(connectingAddress);
    timedOut = connectionTimeoutAction_;
  }
  timer.reset();  // on its own thread: it ends once this handler returns
  Log().Trace(OV_CTX(connectingAddress, connected), "Connecting timeout fired.");
  if (connected) {
    // Linked, but never identified: the link is of no use to anyone.
    Log().Info(OV_CTX(connectingAddress), "Dropping unidentified connection.");
    DropLink(connectingAddress, "Dropped timed out connection.");
  }
  // Runs on the timer's thread, with or without a link, so the receiver must move to the main
  // thread itself if it needs to.
  if (timedOut) timedOut(connectingAddress);
}

// Changes none of the attempt's state. That happens in OnDisconnected when the central reports the
// end of the link.
void OVConnector::Disconnect(const std::string& address) {
  Log().Debug(OV_CTX(address), "Disconnecting.");
  auto central = platform::ble::BleCentral::Current();
  if (!central) return;
  central->DisconnectPeripheral(address, [](const std::string&) { Log().Debug("Disconnected due to app request."); });
}

// Closes the attempt without calling any action. A Connect still queued then issues nothing, and a
// link that comes up later is dropped as late.
void OVConnector::Deinitialise() {
  std::unique_ptr<platform::Timer> timer;
  std::lock_guard g(m_);
  connecting_ = false;
  attemptOpen_ = false;
  timer = TakeTimerLocked();
}

bool OVConnector::Connecting() const {
  std::lock_guard g(m_);
  return connecting_;
}

void OVConnector::SetConnecting(bool value) {
  std::lock_guard g(m_);
  // Changes the flag alone. The timer and the open attempt stay as they are, so setting false lets
  // a further Connect send its request.
  connecting_ = value;
}

std::string OVConnector::ConnectingAddress() const {
  std::lock_guard g(m_);
  // Still gives the latest address after the attempt has ended.
  return connectingAddress_;
}

bool OVConnector::Connected() const {
  std::lock_guard g(m_);
  // Tells that the latest attempt got its link, not that the brush was identified. It holds until
  // the next ConnectWithTimeout.
  return connected_;
}

bool OVConnector::HasTimeoutTimer() const {
  std::lock_guard g(m_);
  return static_cast<bool>(timer_);
}

}  // namespace Ondavi
