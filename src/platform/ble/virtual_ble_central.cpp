/*
 * Simulates a BLE central in memory on a clock that can be real or manual. Each request takes
 * mutex_, checks the state and queues timed events; ProcessDue runs those that are due, ordered by
 * time, priority and sequence. Events call the peripheral's reads, writes and connection hooks
 * with mutex_ released, then take it again and check that the link is still up. Results leave
 * through Post to the main-thread queue. Time is driven either by the thread that Start creates,
 * which runs events but does not drain the main-thread queue, or by Advance, RunUntilIdle and
 * RunUntil, which do both.
 */
#include "platform/ble/virtual_ble_central.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <shared_mutex>

#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/task_distributor.h"

namespace platform::ble {

namespace {

// Order of events that fall on the same instant: answers to requests before notifications,
// notifications before peripheral work, advertisements last.
constexpr int kPriorityAnswer = 0;
constexpr int kPriorityNotification = 1;
constexpr int kPriorityPeripheral = 2;
constexpr int kPriorityAdvertisement = 3;

// The smallest ATT MTU on LE. Three bytes of it go to the ATT header, so a notification can carry
// 20.
constexpr int kMinMtu = 23;
// Pause between two attempts of AttemptLink while the peripheral is absent or does not accept.
constexpr auto kConnectRetry = std::chrono::milliseconds(100);

// Multiplies the peripheral's advertising interval: at 100 ms, LowPower reports an advertisement
// every 500 ms. The return after the switch covers values outside the enum.
int ScanModeFactor(ScanMode mode) {
  switch (mode) {
    case ScanMode::LowLatency: return 1;
    case ScanMode::Balanced: return 2;
    case ScanMode::LowPower: return 5;
    case ScanMode::Opportunistic: return 10;
  }
  return 1;
}

// The lookup happens once, on first use, so a "ble" logger registered after that is not picked up
// here.
std::shared_ptr<spdlog::logger> Log() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto existing = spdlog::get("ble");
    if (existing) return existing;
    auto l = spdlog::default_logger()->clone("ble");
    return l;
  }();
  return logger;
}

}  // namespace

// A background event is left out of foreground_pending_. This lets RunUntilIdle finish although a
// scan keeps queueing advertisements.
struct VirtualBleCentral::Event {
  Clock::TimePoint at;
  int priority;
  std::uint64_t seq;
  bool background;
  std::function<void()> fn;
};

// True means that a runs after b, which puts the earliest event on top of the heap. The sequence
// number breaks the last tie: of two events with equal time and priority numbered 7 and 8, number
// 7 runs first.
bool VirtualBleCentral::EventOrder::operator()(const std::shared_ptr<Event>& a,
                                               const std::shared_ptr<Event>& b) const {
  if (a->at != b->at) return a->at > b->at;
  if (a->priority != b->priority) return a->priority > b->priority;
  return a->seq > b->seq;
}

// Keeps the service in the peripheral's own spelling. The table key is lower case, so it cannot be
// used to call the peripheral back with the text it declared.
struct VirtualBleCentral::LinkEntry {
  std::string service;
  CharacteristicInfo info;
};

// The state goes from Connecting to Up to Down, or straight from Connecting to Down, and never
// back. Queued events hold a pointer to the link and test this state. A later Connect to the same
// address creates a new Link, so leftovers of the old one cannot act on it.
struct VirtualBleCentral::Link {
  enum class State { Connecting, Up, Down };
  std::uint64_t id = 0;
  std::string address;
  std::shared_ptr<VirtualPeripheral> peripheral;
  State state = State::Connecting;
  Clock::Duration interval{};
  int notifications_per_interval = 4;
  int max_mtu = 517;
  int mtu = kMinMtu;
  int discovery_intervals = 2;
  // Moment the link came up. Connection events fall on anchor plus whole multiples of interval.
  Clock::TimePoint anchor{};
  // Earliest time at which the next request may be sent; ReserveRequest moves it on so that
  // requests on one link never overlap.
  Clock::TimePoint free_at{};
  // Connection event given to the latest queued notification. notify_count tells how many already
  // share it.
  Clock::TimePoint notify_slot{};
  int notify_count = 0;
  Clock::TimePoint give_up_at{};
  // Taken once in Connect and kept here, so repeated attempts count as one operation against the
  // fault.
  std::optional<LinkFault> connect_fault;

  AddressCallback on_connected;
  ServiceCallback on_service;
  CharacteristicCallback on_characteristic;
  AddressCallback on_disconnected;

  using Entry = LinkEntry;
  std::vector<ServiceInfo> services;
  std::map<std::string, Entry> table;  // Key(service, characteristic)
  bool discovered = false;

  struct Subscription {
    std::uint64_t id;
    std::string characteristic;
    NotificationCallback on_notification;
  };
  std::map<std::string, Subscription> subscriptions;
  // Distinguishes a renewed subscription from an earlier one under the same key, so notifications
  // queued for the earlier one can be recognised and dropped.
  std::uint64_t next_subscription_id = 1;

  // The handle refers back through a weak_ptr, so this strong pointer creates no ownership cycle.
  std::shared_ptr<LinkHandle> handle;
};

// Guards the central pointer that link handles use, so that a peripheral holding a handle
// after the central is gone does nothing.
struct Gate {
  // Handle calls hold this shared for their whole duration and only then take the central's
  // mutex_. The destructor takes it exclusively, so it waits for calls in progress.
  std::shared_mutex m;
  VirtualBleCentral* central = nullptr;
};

namespace {
std::mutex g_gates_mutex;
std::map<const VirtualBleCentral*, std::shared_ptr<Gate>> g_gates;

// Indexing would insert an empty pointer for an unknown central. The only caller passes its own
// this, which the constructor has registered.
std::shared_ptr<Gate> GateOf(const VirtualBleCentral* c) {
  std::lock_guard g(g_gates_mutex);
  return g_gates[c];
}
}  // namespace

class VirtualBleCentral::LinkHandle final : public PeripheralLink {
 public:
  LinkHandle(std::shared_ptr<Gate> gate, std::weak_ptr<Link> link) : gate_(std::move(gate)), link_(std::move(link)) {}

  // True means queued, not delivered: the link or the subscription may still end before the chosen
  // connection event. False means that the central is gone, the link is not up or nobody has
  // subscribed.
  bool Notify(const std::string& service, const std::string& characteristic, Bytes value) override {
    std::shared_lock g(gate_->m);
    auto* c = gate_->central;
    auto link = link_.lock();
    if (!c || !link) return false;
    std::lock_guard lock(c->mutex_);
    if (link->state != Link::State::Up) return false;
    auto sub_it = link->subscriptions.find(Key(service, characteristic));
    if (sub_it == link->subscriptions.end()) return false;
    auto sub = sub_it->second;
    // The max keeps an MTU below 3 from turning into a huge unsigned length. With an MTU of 23, a
    // 30-byte value is cut to 20 bytes.
    std::size_t max_len = static_cast<std::size_t>(std::max(0, link->mtu - 3));
    if (value.size() > max_len) {
      Log()->warn("Notification of {} bytes cut to MTU {} - 3.", value.size(), link->mtu);
      value.resize(max_len);
    }
    auto now = c->clock_->Now();
    // The extra tick makes the result lie strictly after now, even when now is exactly on a
    // connection event.
    auto t = c->NextConnectionEvent(*link, now + Clock::Duration(1));
    // Fills one connection event before moving on to the next. With a 30 ms interval and 4
    // notifications per interval, five calls just after the event at 0 go out at 30, 30, 30, 30
    // and 60 ms. A slot already pushed into the future also holds back later calls, which keeps
    // the order of notifications.
    if (t < link->notify_slot) t = link->notify_slot;
    if (t == link->notify_slot) {
      if (link->notify_count >= link->notifications_per_interval) {
        t += link->interval;
        link->notify_slot = t;
        link->notify_count = 1;
      } else {
        ++link->notify_count;
      }
    } else {
      link->notify_slot = t;
      link->notify_count = 1;
    }
    std::weak_ptr<Link> weak = link;
    c->Schedule(t, kPriorityNotification, false, [c, weak, key = sub_it->first, sub, value = std::move(value)] {
      std::lock_guard lock(c->mutex_);
      auto l = weak.lock();
      if (!l || l->state != Link::State::Up) return;
      auto it = l->subscriptions.find(key);
      // The ids differ if the characteristic was unsubscribed and subscribed again meanwhile; the
      // old value then must not reach anyone.
      if (it == l->subscriptions.end() || it->second.id != sub.id) return;
      ++c->counters_.notifications_delivered;
      if (sub.on_notification) {
        c->Post([cb = sub.on_notification, address = l->address, uuid = sub.characteristic, value] {
          cb(address, uuid, value);
        });
      }
    });
    return true;
  }

  bool IsSubscribed(const std::string& service, const std::string& characteristic) const override {
    std::shared_lock g(gate_->m);
    auto* c = gate_->central;
    auto link = link_.lock();
    if (!c || !link) return false;
    std::lock_guard lock(c->mutex_);
    return link->state == Link::State::Up && link->subscriptions.count(Key(service, characteristic)) > 0;
  }

  // The end is queued for the later of the next connection event and notify_slot. If a
  // notification shares that instant, its priority puts it ahead of the teardown. Until the event
  // runs, the link still counts as up.
  void Drop() override {
    std::shared_lock g(gate_->m);
    auto* c = gate_->central;
    auto link = link_.lock();
    if (!c || !link) return;
    std::lock_guard lock(c->mutex_);
    if (link->state != Link::State::Up) return;
    // Notifications already queued go out first, then the link ends.
    auto at = std::max(c->NextConnectionEvent(*link, c->clock_->Now()), link->notify_slot);
    c->Schedule(at, kPriorityPeripheral, false, [c, link] { c->TearDownUnlocked(link); });
  }

  bool IsUp() const override {
    std::shared_lock g(gate_->m);
    auto* c = gate_->central;
    auto link = link_.lock();
    if (!c || !link) return false;
    std::lock_guard lock(c->mutex_);
    return link->state == Link::State::Up;
  }

  // Gives the last MTU even after the link went down, as long as the Link object exists, and 0
  // once it or the central is gone. The central's own Mtu(address) gives 0 for any link that is
  // not up.
  int Mtu() const override {
    std::shared_lock g(gate_->m);
    auto* c = gate_->central;
    auto link = link_.lock();
    if (!c || !link) return 0;
    std::lock_guard lock(c->mutex_);
    return link->mtu;
  }

  // The link must be up both now and when the delay has passed; otherwise fn is dropped without
  // notice. A negative delay counts as zero.
  void ScheduleAfter(Clock::Duration delay, std::function<void()> fn, bool background) override {
    std::shared_lock g(gate_->m);
    auto* c = gate_->central;
    auto link = link_.lock();
    if (!c || !link || !fn) return;
    std::lock_guard lock(c->mutex_);
    if (link->state != Link::State::Up) return;
    std::weak_ptr<Link> weak = link;
    c->Schedule(c->clock_->Now() + std::max(delay, Clock::Duration(0)), kPriorityPeripheral, background,
                [c, weak, fn = std::move(fn)] {
                  {
                    std::lock_guard lock(c->mutex_);
                    auto l = weak.lock();
                    if (!l || l->state != Link::State::Up) return;
                  }
                  // Runs after the block above has released mutex_, because fn may call Notify,
                  // Drop or other handle methods that take the lock themselves.
                  fn();
                });
  }

  Clock::TimePoint Now() const override {
    std::shared_lock g(gate_->m);
    auto* c = gate_->central;
    return c ? c->clock_->Now() : Clock::TimePoint{};
  }

 private:
  std::shared_ptr<Gate> gate_;
  std::weak_ptr<Link> link_;
};

// ---- construction ----

VirtualBleCentral::VirtualBleCentral(std::shared_ptr<Clock> clock, VirtualLinkOptions options)
    : clock_(clock ? std::move(clock) : Clock::DefaultShared()), options_(options) {
  // The gate must be registered before a link comes up, since AttemptLink hands it to each new
  // LinkHandle.
  auto gate = std::make_shared<Gate>();
  gate->central = this;
  std::lock_guard g(g_gates_mutex);
  g_gates[this] = gate;
}

VirtualBleCentral::~VirtualBleCentral() {
  // Joining the thread first ensures that none of its events is running while the members are
  // destroyed.
  Stop();
  std::shared_ptr<Gate> gate;
  {
    std::lock_guard g(g_gates_mutex);
    auto it = g_gates.find(this);
    if (it != g_gates.end()) {
      gate = it->second;
      g_gates.erase(it);
    }
  }
  if (gate) {
    // The exclusive lock waits for handle calls that already read the central pointer. Later calls
    // find null and return at once, however long a peripheral keeps its handle.
    std::unique_lock g(gate->m);
    gate->central = nullptr;
  }
}

// Lower case makes lookups independent of spelling: "180F" and "2A19" give "180f|2a19".
std::string VirtualBleCentral::Key(const std::string& service, const std::string& characteristic) {
  return ToLower(service) + "|" + ToLower(characteristic);
}

// ---- scheduling ----

void VirtualBleCentral::Schedule(Clock::TimePoint at, int priority, bool background, std::function<void()> fn) {
  // The caller must hold mutex_, as the queue, the sequence and the counters are changed without
  // locking here. A time in the past is allowed and simply makes the event due at once.
  auto ev = std::make_shared<Event>();
  ev->at = at;
  ev->priority = priority;
  ev->seq = next_seq_++;
  ev->background = background;
  ev->fn = std::move(fn);
  events_.push(std::move(ev));
  if (!background) ++foreground_pending_;
  // The thread in Start and RunUntil compare this number with an earlier reading to notice that
  // something happened, so each state change that may concern them raises it.
  ++activity_;
  cv_.notify_all();
}

void VirtualBleCentral::Post(std::function<void()> fn) {
  // If the queue refuses the callback it is lost; there is no second attempt.
  if (!MainThreadDispatcher::Enqueue(std::move(fn))) {
    Log()->warn("No main-thread dispatcher, BLE callback dropped.");
  }
}

// Needs mutex_ held. The callback is copied into the posted function, so a later Initialise that
// replaces on_error_ does not redirect errors already on their way.
void VirtualBleCentral::ReportError(const std::string& text) {
  ++counters_.errors;
  if (on_error_) {
    Post([cb = on_error_, text] { cb(text); });
  } else {
    Log()->warn("BLE error without error callback: {}", text);
  }
}

// On false the caller returns, and none of its own callbacks will run; the refusal is only seen
// through on_error_. The text is picked when the event runs, so Bluetooth switched off in between
// is reported as off.
bool VirtualBleCentral::CheckReady(const char* what) {
  if (enabled_ && initialised_) return true;
  Log()->warn("{} refused, BLE central not initialised.", what);
  Schedule(clock_->Now(), kPriorityAnswer, false, [this] {
    std::lock_guard lock(mutex_);
    ReportError(enabled_ ? kNotInitialisedMessage : kBluetoothOffMessage);
  });
  return false;
}

// May return a link that is still Connecting, hence the separate state checks in the callers.
// Needs mutex_ held.
std::shared_ptr<VirtualBleCentral::Link> VirtualBleCentral::FindLink(const std::string& address) const {
  auto it = links_.find(ToLower(address));
  return it == links_.end() ? nullptr : it->second;
}

// If two peripherals share an address, the one added first wins.
std::shared_ptr<VirtualPeripheral> VirtualBleCentral::FindPeripheral(const std::string& address) const {
  for (auto& p : peripherals_)
    if (SameId(p->Address(), address)) return p;
  return nullptr;
}

// Rounds t up to the next connection event. With the anchor at 100 ms and an interval of 30 ms, t
// = 145 gives k = 2 and so 160, and t = 160 stays 160. Times up to the anchor give the anchor, and
// an interval of zero or less leaves t as it is.
Clock::TimePoint VirtualBleCentral::NextConnectionEvent(const Link& link, Clock::TimePoint t) const {
  if (t <= link.anchor) return link.anchor;
  auto since = (t - link.anchor).count();
  auto step = link.interval.count();
  if (step <= 0) return t;
  auto k = (since + step - 1) / step;
  return link.anchor + Clock::Duration(k * step);
}

// Each exchange takes one interval for the request and one for its answer. With a 30 ms interval
// and send at 60, one exchange is done at 90 and frees the link at 120; three are done at 210 and
// free it at 240. The time is reserved when the call is made, so requests go out in call order.
std::pair<Clock::TimePoint, Clock::TimePoint> VirtualBleCentral::ReserveRequest(Link& link, int exchanges) {
  auto now = clock_->Now();
  auto send = NextConnectionEvent(link, std::max(now, link.free_at));
  auto done = send + link.interval * (2 * std::max(1, exchanges) - 1);
  link.free_at = done + link.interval;
  return {send, done};
}

std::optional<LinkFault> VirtualBleCentral::TakeFault(GattOperation op, const std::string& key) {
  std::optional<LinkFault> hit;
  // Each matching fault is counted, even after one has been hit, and the first hit in the order of
  // injection is returned. With after = 2 and times = 1, the third matching operation has index 1
  // and fails, while the fourth has index 2 and passes. A negative times never runs out.
  for (auto& [fault, seen] : faults_) {
    if (fault.operation != op) continue;
    // An empty characteristic matches every operation of the kind. Connect and RequestMtu pass the
    // device address as the key, so for them this field is compared with an address.
    if (!fault.characteristic.empty() && !SameId(fault.characteristic, key)) continue;
    ++seen;
    int index = seen - fault.after;
    if (index >= 1 && (fault.times < 0 || index <= fault.times) && !hit) hit = fault;
  }
  return hit;
}

// Needs mutex_ held. Peripheral hooks are only collected in `after`, and the caller must run them
// once the lock is released. Repeated calls do nothing because the state is already Down. A link
// that was still Connecting ends silently, without on_disconnected and without a call to the
// peripheral.
void VirtualBleCentral::TearDown(const std::shared_ptr<Link>& link, bool report,
                                 std::vector<std::function<void()>>* after) {
  if (!link || link->state == Link::State::Down) return;
  bool was_up = link->state == Link::State::Up;
  link->state = Link::State::Down;
  link->subscriptions.clear();
  auto it = links_.find(ToLower(link->address));
  // The entry is erased only if it is this very link, so a newer link under the same address
  // stays.
  if (it != links_.end() && it->second == link) links_.erase(it);
  if (was_up) {
    if (report && link->on_disconnected) {
      Post([cb = link->on_disconnected, address = link->address] { cb(address); });
    }
    if (link->peripheral && after) after->push_back([p = link->peripheral] { p->OnDisconnected(); });
  }
}

void VirtualBleCentral::TearDownAll(bool report, std::vector<std::function<void()>>* after) {
  // TearDown erases from links_, which would invalidate the iterator of a loop over the map
  // itself.
  auto copy = links_;
  for (auto& [key, link] : copy) TearDown(link, report, after);
}

// For callers that do not hold mutex_: it takes the lock for the teardown and runs the
// peripheral's hooks after letting go.
void VirtualBleCentral::TearDownUnlocked(const std::shared_ptr<Link>& link) {
  std::vector<std::function<void()>> after;
  {
    std::lock_guard lock(mutex_);
    TearDown(link, true, &after);
  }
  for (auto& f : after) f();
}

// Reports each service ahead of its own characteristics, in the order the peripheral lists them.
// Needs mutex_ held.
void VirtualBleCentral::PostTable(const Link& link) {
  for (auto& s : link.services) {
    if (link.on_service) Post([cb = link.on_service, a = link.address, u = s.uuid] { cb(a, u); });
    for (auto& ch : s.characteristics)
      if (link.on_characteristic)
        Post([cb = link.on_characteristic, a = link.address, u = s.uuid, c = ch.uuid] { cb(a, u, c); });
  }
}

// ---- GATT requests ----

void VirtualBleCentral::ErrorAt(const std::shared_ptr<Link>& link, Clock::TimePoint at, std::string text) {
  // The state is tested when the event runs, so an error belonging to a link that went down
  // meanwhile is not reported.
  Schedule(at, kPriorityAnswer, false, [this, link, text = std::move(text)] {
    std::lock_guard lock(mutex_);
    if (link->state == Link::State::Up) ReportError(text);
  });
}

void VirtualBleCentral::AnswerAt(const std::shared_ptr<Link>& link, Clock::TimePoint at,
                                 std::function<void()> answer) {
  // The answer runs with mutex_ held. It may therefore change the link, as RequestMtu does, but
  // has to leave user callbacks to Post.
  Schedule(at, kPriorityAnswer, false, [this, link, answer = std::move(answer)] {
    std::lock_guard lock(mutex_);
    if (link->state == Link::State::Up) answer();
  });
}

// First half of a request, run at its send time with mutex_ held. True means that entry is filled
// and the caller should now ask the peripheral. On false the peripheral is not asked, and any
// error has already been queued for `done`.
bool VirtualBleCentral::OpenRequest(const std::shared_ptr<Link>& link, const std::string& key,
                                    Clock::TimePoint done, const std::optional<LinkFault>& fault,
                                    bool CharacteristicInfo::*capability, const std::string& refused_text,
                                    const std::string& fault_text, std::vector<std::function<void()>>& after,
                                    LinkEntry& entry, const std::function<void()>& on_found) {
  if (link->state != Link::State::Up) return false;
  auto it = link->table.find(key);
  // The member pointer selects can_read, can_write or can_notify. A characteristic that lacks the
  // capability gets the same error text as one that does not exist.
  if (it == link->table.end() || !(it->second.info.*capability)) {
    ErrorAt(link, done, refused_text);
    return false;
  }
  // Runs before the fault is looked at, so Unsubscribe drops its local subscription even if the
  // request then fails.
  if (on_found) on_found();
  // A NoAnswer fault matches neither action below, so nothing is queued and the request's callback
  // never comes.
  if (fault) {
    if (fault->action == FaultAction::Error)
      ErrorAt(link, done, fault->error_text.empty() ? fault_text : fault->error_text);
    if (fault->action == FaultAction::DropLink) TearDown(link, true, &after);
    return false;
  }
  entry = it->second;
  return true;
}

// Second half of a request, called with mutex_ held after the peripheral has replied. The reply
// exists already, but it is only delivered at `done`, the time reserved when the request was made.
void VirtualBleCentral::FinishRequest(const std::shared_ptr<Link>& link, Clock::TimePoint done,
                                      GattStatus status, const std::string& error_text,
                                      std::function<void()> answer) {
  if (link->state != Link::State::Up) return;
  switch (status) {
    case GattStatus::Ok:
      AnswerAt(link, done, std::move(answer));
      break;
    case GattStatus::Error:
      ErrorAt(link, done, error_text);
      break;
    case GattStatus::NoAnswer:
      break;
    case GattStatus::DropLink: {
      std::vector<std::function<void()>> later;
      TearDown(link, true, &later);
      // The caller still holds mutex_, so the disconnect hook cannot run here. As an event of its
      // own it runs without the lock.
      Schedule(clock_->Now(), kPriorityAnswer, false, [later] {
        for (auto& f : later) f();
      });
      break;
    }
  }
}

// ---- BleCentral ----

void VirtualBleCentral::Initialise(bool as_central, bool as_peripheral, ActionCallback on_initialised,
                                   ErrorCallback on_error) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!as_central || as_peripheral) Log()->debug("Only the central role is simulated.");
  on_error_ = std::move(on_error);
  initialising_ = true;
  // A withheld call uses up one count. It has already replaced the error callback, but it
  // schedules no answer, so neither callback runs on its account.
  if (withheld_initialise_ > 0) {
    --withheld_initialise_;
    Log()->debug("Initialise withheld: no answer will come.");
    return;
  }
  Schedule(clock_->Now(), kPriorityAnswer, false, [this, cb = std::move(on_initialised)] {
    std::lock_guard lock(mutex_);
    initialising_ = false;
    // Tested when the answer is due, not when Initialise was called. With Bluetooth off by then,
    // the caller gets an error text instead of on_initialised.
    if (!enabled_) {
      ReportError(kBluetoothOffMessage);
      return;
    }
    initialised_ = true;
    if (cb) Post(cb);
  });
}

void VirtualBleCentral::Deinitialise(ActionCallback on_deinitialised) {
  std::lock_guard lock(mutex_);
  ++activity_;
  // TearDownAll posts the on_disconnected callbacks before on_deinitialised is posted, so the main
  // thread sees the links end first.
  Schedule(clock_->Now(), kPriorityAnswer, false, [this, cb = std::move(on_deinitialised)] {
    std::vector<std::function<void()>> after;
    {
      std::lock_guard lock(mutex_);
      scanning_ = false;
      // Advertising events already queued carry the old generation and stop by themselves; they
      // are not removed from the queue.
      ++scan_generation_;
      TearDownAll(true, &after);
      initialised_ = false;
      if (cb) Post(cb);
    }
    for (auto& f : after) f();
  });
}

// Unlike Deinitialise, this works at once in the calling thread and posts no on_disconnected.
// Peripherals that were connected are still told.
void VirtualBleCentral::FinishDeinitialise() {
  std::vector<std::function<void()>> after;
  {
    std::lock_guard lock(mutex_);
    ++activity_;
    scanning_ = false;
    ++scan_generation_;
    TearDownAll(false, &after);
    initialised_ = false;
  }
  for (auto& f : after) f();
}

void VirtualBleCentral::SetScanMode(ScanMode mode) {
  std::lock_guard lock(mutex_);
  ++activity_;
  scan_mode_ = mode;
}

void VirtualBleCentral::ScanForPeripherals(const std::vector<std::string>& service_uuids,
                                           DiscoveredCallback on_discovered, AdvertisementCallback on_advertisement,
                                           bool /*rssi_only*/, bool /*clear_peripheral_list*/, int record_type) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!CheckReady("Scan")) return;
  if (!service_uuids.empty()) Log()->warn("Advertisements carry no service list; the scan filter is ignored.");
  scanning_ = true;
  ++scan_generation_;
  on_discovered_ = std::move(on_discovered);
  on_advertisement_ = std::move(on_advertisement);
  record_type_ = record_type;
  // Cleared for each scan, so a restarted scan reports each address as discovered again.
  discovered_this_scan_.clear();
  auto now = clock_->Now();
  // First advertisements spread over the first 100 ms, in the order the peripherals were added.
  for (std::size_t i = 0; i < peripherals_.size(); ++i) {
    // The offsets are 5, 22, 39, 56, 73 and 90 ms; the seventh peripheral wraps round to 7 ms.
    auto offset = std::chrono::milliseconds((5 + 17 * static_cast<int>(i)) % 100);
    ScheduleAdvertising(peripherals_[i], now + offset);
  }
}

// Each event queues the next one, so a peripheral has one chain of advertisements per scan. The
// chain ends when the scan generation changes, the peripheral is removed or its object is gone.
// The events are background work and do not keep RunUntilIdle waiting.
void VirtualBleCentral::ScheduleAdvertising(const std::shared_ptr<VirtualPeripheral>& p, Clock::TimePoint at) {
  std::weak_ptr<VirtualPeripheral> weak = p;
  auto generation = scan_generation_;
  Schedule(at, kPriorityAdvertisement, true, [this, weak, generation] {
    auto p = weak.lock();
    if (!p) return;
    {
      std::lock_guard lock(mutex_);
      if (!scanning_ || generation != scan_generation_) return;
      if (std::find(peripherals_.begin(), peripherals_.end(), p) == peripherals_.end()) return;
    }
    auto adv = p->Advertise(clock_->Now());
    // At least 1 ms must lie between two events. With an interval of zero on a manual clock the
    // next event would be due at once, and ProcessDue would never leave its loop.
    auto interval = std::max<Clock::Duration>(p->AdvertisingInterval(), std::chrono::milliseconds(1));
    std::lock_guard lock(mutex_);
    // Checked a second time because the scan may have stopped or restarted while Advertise ran
    // without the lock.
    if (!scanning_ || generation != scan_generation_) return;
    if (adv) {
      ++counters_.advertisements;
      auto address = p->Address();
      std::string name = adv->name.value_or("");
      // Only manufacturer data is simulated, so a scan for another record type gets empty bytes.
      Bytes data = record_type_ == kManufacturerSpecificData ? adv->manufacturer_data : Bytes{};
      bool first = std::none_of(discovered_this_scan_.begin(), discovered_this_scan_.end(),
                                [&](const std::string& a) { return SameId(a, address); });
      if (first) {
        discovered_this_scan_.push_back(address);
        if (on_discovered_) Post([cb = on_discovered_, address, name] { cb(address, name); });
      }
      if (on_advertisement_) {
        Post([cb = on_advertisement_, address, name, rssi = adv->rssi, data] { cb(address, name, rssi, data); });
      }
    }
    // Also reached when the peripheral had nothing to advertise, so it is asked again later. The
    // scan mode is read afresh each time, and a change takes effect from the next interval on.
    ScheduleAdvertising(p, clock_->Now() + interval * ScanModeFactor(scan_mode_));
  });
}

void VirtualBleCentral::StopScan() {
  std::lock_guard lock(mutex_);
  ++activity_;
  scanning_ = false;
  // Advertisements not yet run are dropped through the generation, while callbacks already posted
  // still reach the main thread.
  ++scan_generation_;
}

void VirtualBleCentral::Connect(const std::string& address, AddressCallback on_connected, ServiceCallback on_service,
                                CharacteristicCallback on_characteristic, AddressCallback on_disconnected) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!CheckReady("Connect")) return;
  auto existing = FindLink(address);
  // One link per address: a second Connect takes over the callbacks. If the link is still
  // Connecting, the attempts in progress will report to the new ones.
  if (existing) {
    existing->on_connected = std::move(on_connected);
    existing->on_service = std::move(on_service);
    existing->on_characteristic = std::move(on_characteristic);
    existing->on_disconnected = std::move(on_disconnected);
    if (existing->state == Link::State::Up) {
      // Already linked: report the link and its table again to the new callbacks.
      std::weak_ptr<Link> weak = existing;
      Schedule(NextConnectionEvent(*existing, clock_->Now()), kPriorityAnswer, false, [this, weak] {
        std::lock_guard lock(mutex_);
        auto l = weak.lock();
        if (!l || l->state != Link::State::Up) return;
        if (l->on_connected) Post([cb = l->on_connected, a = l->address] { cb(a); });
        // If discovery is still to come, its own event will post the table to the new callbacks,
        // so nothing is posted here.
        if (l->discovered) PostTable(*l);
      });
    }
    return;
  }
  auto link = std::make_shared<Link>();
  link->id = next_link_id_++;
  auto peripheral = FindPeripheral(address);
  // The peripheral's spelling of the address is preferred and is the one that callbacks receive.
  link->address = peripheral ? peripheral->Address() : address;
  link->interval = options_.connection_interval;
  link->notifications_per_interval = std::max(1, options_.notifications_per_interval);
  link->max_mtu = options_.max_mtu;
  link->mtu = options_.default_mtu;
  link->discovery_intervals = std::max(0, options_.discovery_intervals);
  link->give_up_at = clock_->Now() + options_.connect_give_up;
  link->on_connected = std::move(on_connected);
  link->on_service = std::move(on_service);
  link->on_characteristic = std::move(on_characteristic);
  link->on_disconnected = std::move(on_disconnected);
  link->connect_fault = TakeFault(GattOperation::Connect, address);
  // Entered before the first attempt, so a repeated Connect or a disconnect can find the link
  // while it is still Connecting.
  links_[ToLower(address)] = link;
  Schedule(clock_->Now() + options_.connect_latency, kPriorityAnswer, false, [this, link] { AttemptLink(link); });
}

// Checks the link, asks the peripheral without the lock, then takes the lock again and checks once
// more, since a disconnect or a new Connect may have come in between.
void VirtualBleCentral::AttemptLink(std::shared_ptr<Link> link) {
  std::shared_ptr<VirtualPeripheral> p;
  {
    std::lock_guard lock(mutex_);
    if (link->state != Link::State::Connecting || FindLink(link->address) != link) return;
    p = FindPeripheral(link->address);
    // The link stays Connecting with no further attempt queued, until a disconnect or another
    // teardown removes it.
    if (link->connect_fault && link->connect_fault->action == FaultAction::NoAnswer) return;
    // A failed connect is reported through on_disconnected alone; on_connected has not been
    // called.
    if (link->connect_fault && link->connect_fault->action == FaultAction::Error) {
      links_.erase(ToLower(link->address));
      link->state = Link::State::Down;
      if (link->on_disconnected) Post([cb = link->on_disconnected, a = link->address] { cb(a); });
      return;
    }
  }
  // Peripheral calls happen outside our lock: a peripheral may call into its link under its own.
  bool accepts = p && p->AcceptsConnection();
  int peripheral_mtu = p ? p->MaxMtu() : kMinMtu;
  std::shared_ptr<LinkHandle> handle;
  {
    std::lock_guard lock(mutex_);
    if (link->state != Link::State::Connecting || FindLink(link->address) != link) return;
    auto now = clock_->Now();
    if (!accepts) {
      // The limit counts from the Connect call and is only looked at when an attempt is refused,
      // so the report comes with the first refused attempt at or after it.
      if (now >= link->give_up_at) {
        links_.erase(ToLower(link->address));
        link->state = Link::State::Down;
        if (link->on_disconnected) Post([cb = link->on_disconnected, a = link->address] { cb(a); });
      } else {
        // Queued as background, so RunUntilIdle does not wait for a peripheral that may never
        // appear.
        Schedule(now + kConnectRetry, kPriorityAnswer, true, [this, link] { AttemptLink(link); });
      }
      return;
    }
    link->peripheral = p;
    link->address = p->Address();
    // The smaller limit wins, but not below 23: with an option of 517 and a peripheral limit of
    // 185 it is 185, and a peripheral limit of 10 counts as 23.
    link->max_mtu = std::min(link->max_mtu, std::max(kMinMtu, peripheral_mtu));
    link->state = Link::State::Up;
    link->anchor = now;
    auto discovery_at = now + link->interval * link->discovery_intervals;
    // Requests made before discovery ends are sent at discovery_at at the earliest. Discovery is
    // queued first with the same priority, so its lower sequence number fills the table before
    // they look into it.
    link->free_at = discovery_at;
    link->handle = std::make_shared<LinkHandle>(GateOf(this), link);
    handle = link->handle;
    if (link->on_connected) Post([cb = link->on_connected, a = link->address] { cb(a); });
    // With this fault the link does come up and on_connected is posted; it is then torn down at
    // the moment discovery would have finished.
    bool drop = link->connect_fault && link->connect_fault->action == FaultAction::DropLink;
    Schedule(discovery_at, kPriorityAnswer, false, [this, link, drop] {
      std::vector<std::function<void()>> after;
      std::shared_ptr<VirtualPeripheral> peripheral;
      {
        std::lock_guard lock(mutex_);
        if (link->state != Link::State::Up) return;
        if (drop) {
          TearDown(link, true, &after);
        } else {
          peripheral = link->peripheral;
        }
      }
      for (auto& f : after) f();
      if (!peripheral) return;
      auto services = peripheral->Services();
      std::lock_guard lock(mutex_);
      // Services ran without the lock, so the link may have ended meanwhile; its table is then not
      // reported.
      if (link->state != Link::State::Up) return;
      link->services = services;
      link->table.clear();
      for (auto& s : services)
        for (auto& ch : s.characteristics) link->table[Key(s.uuid, ch.uuid)] = Link::Entry{s.uuid, ch};
      link->discovered = true;
      PostTable(*link);
    });
  }
  // Called with the lock released, so the peripheral can use its handle straight away, for example
  // to schedule work.
  p->OnConnected(handle);
}

void VirtualBleCentral::DisconnectPeripheral(const std::string& address, AddressCallback on_done) {
  std::lock_guard lock(mutex_);
  ++activity_;
  auto link = FindLink(address);
  // A link that is up ends on its next connection event. Without one, or while still connecting,
  // the request is handled at once.
  auto at = link && link->state == Link::State::Up ? NextConnectionEvent(*link, clock_->Now()) : clock_->Now();
  Schedule(at, kPriorityAnswer, false, [this, link, address, cb = std::move(on_done)] {
    std::vector<std::function<void()>> after;
    {
      std::lock_guard lock(mutex_);
      if (link) TearDown(link, true, &after);
      // on_done is posted even when there was no link, and after any on_disconnected that TearDown
      // has just posted.
      if (cb) Post([cb, a = link ? link->address : address] { cb(a); });
    }
    for (auto& f : after) f();
  });
}

void VirtualBleCentral::DisconnectAll() {
  std::lock_guard lock(mutex_);
  ++activity_;
  // The links are collected when the event runs, so one opened between this call and the event is
  // closed as well.
  Schedule(clock_->Now(), kPriorityAnswer, false, [this] {
    std::vector<std::function<void()>> after;
    {
      std::lock_guard lock(mutex_);
      TearDownAll(true, &after);
    }
    for (auto& f : after) f();
  });
}

void VirtualBleCentral::ReadCharacteristic(const std::string& address, const std::string& service,
                                           const std::string& characteristic, ReadCallback on_read) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!CheckReady("Read")) return;
  auto link = FindLink(address);
  // A missing link only leaves a log line. Neither on_read nor the error callback is called.
  if (!link || link->state != Link::State::Up) {
    Log()->warn("Read of {} without a link to {}, dropped.", characteristic, address);
    return;
  }
  ++counters_.reads;
  auto slot = ReserveRequest(*link, 1);
  auto send = slot.first;
  auto done = slot.second;
  // Faults are counted when the call is made, so their order follows the calls and not the times
  // of sending.
  auto fault = TakeFault(GattOperation::Read, characteristic);
  auto key = Key(service, characteristic);
  Schedule(send, kPriorityAnswer, false, [this, link, key, done, fault, cb = std::move(on_read)] {
    std::vector<std::function<void()>> after;
    Link::Entry entry;
    std::shared_ptr<VirtualPeripheral> p;
    {
      std::lock_guard lock(mutex_);
      if (OpenRequest(link, key, done, fault, &CharacteristicInfo::can_read, kCharacteristicReadError,
                      kCharacteristicReadError, after, entry))
        p = link->peripheral;
    }
    for (auto& f : after) f();
    if (!p) return;
    // The value is taken from the peripheral at the send time and kept until `done`; a change in
    // between is not seen by the caller.
    auto reply = p->Read(entry.service, entry.info.uuid);
    std::lock_guard lock(mutex_);
    FinishRequest(link, done, reply.status, kCharacteristicReadError,
                  [this, uuid = entry.info.uuid, value = reply.value, cb] {
                    if (cb) Post([cb, uuid, value] { cb(uuid, value); });
                  });
  });
}

void VirtualBleCentral::WriteCharacteristic(const std::string& address, const std::string& service,
                                            const std::string& characteristic, const Bytes& data, int length,
                                            bool with_response, WriteCallback on_written) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!CheckReady("Write")) return;
  auto link = FindLink(address);
  if (!link || link->state != Link::State::Up) {
    Log()->warn("Write to {} without a link to {}, dropped.", characteristic, address);
    return;
  }
  ++counters_.writes;
  // The length is limited to the data at hand: 50 with 20 bytes of data writes 20, and a negative
  // length writes none.
  std::size_t n = static_cast<std::size_t>(std::clamp<long long>(length, 0, static_cast<long long>(data.size())));
  Bytes payload(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  int exchanges = 1;
  std::size_t chunk = static_cast<std::size_t>(std::max(1, link->mtu - 3));
  // A long write is split into prepared pieces plus one execute. With an MTU of 23, 50 bytes need
  // 3 pieces of up to 20, so 4 exchanges, and the answer comes seven intervals after sending.
  if (with_response && n > chunk) exchanges = static_cast<int>((n + chunk - 1) / chunk) + 1;  // prepared + execute
  auto slot = ReserveRequest(*link, exchanges);
  auto send = slot.first;
  auto done = slot.second;
  // Without a response, on_written comes at the send time. The reservation is unchanged, so the
  // next request still waits two intervals from this send.
  if (!with_response) done = send;
  auto fault = TakeFault(GattOperation::Write, characteristic);
  auto key = Key(service, characteristic);
  Schedule(send, kPriorityAnswer, false,
           [this, link, key, done, fault, payload = std::move(payload), cb = std::move(on_written)] {
             std::vector<std::function<void()>> after;
             Link::Entry entry;
             std::shared_ptr<VirtualPeripheral> p;
             {
               std::lock_guard lock(mutex_);
               if (OpenRequest(link, key, done, fault, &CharacteristicInfo::can_write,
                               kCharacteristicWriteError, kCharacteristicWriteError, after, entry))
                 p = link->peripheral;
             }
             for (auto& f : after) f();
             if (!p) return;
             auto status = p->Write(entry.service, entry.info.uuid, payload);
             std::lock_guard lock(mutex_);
             FinishRequest(link, done, status, kCharacteristicWriteError, [this, uuid = entry.info.uuid, cb] {
               if (cb) Post([cb, uuid] { cb(uuid); });
             });
           });
}

void VirtualBleCentral::SubscribeWithDeviceAddress(const std::string& address, const std::string& service,
                                                   const std::string& characteristic, SubscribedCallback on_subscribed,
                                                   NotificationCallback on_notification) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!CheckReady("Subscribe")) return;
  auto link = FindLink(address);
  if (!link || link->state != Link::State::Up) {
    Log()->warn("Subscribe to {} without a link to {}, dropped.", characteristic, address);
    return;
  }
  ++counters_.subscriptions;
  auto slot = ReserveRequest(*link, 1);
  auto send = slot.first;
  auto done = slot.second;
  auto fault = TakeFault(GattOperation::Subscribe, characteristic);
  auto key = Key(service, characteristic);
  Schedule(send, kPriorityAnswer, false,
           [this, link, key, done, fault, on_subscribed = std::move(on_subscribed),
            on_notification = std::move(on_notification)] {
             std::vector<std::function<void()>> after;
             Link::Entry entry;
             std::shared_ptr<VirtualPeripheral> p;
             // Identifies the subscription made by this request, so that a failure further down
             // removes it and not one that replaced it.
             std::uint64_t sub_id = 0;
             {
               std::lock_guard lock(mutex_);
               if (OpenRequest(link, key, done, fault, &CharacteristicInfo::can_notify,
                               kNotificationDescriptorError, kNotificationDescriptorError, after, entry)) {
                 p = link->peripheral;
                 // In force from the descriptor write on, so the peripheral may start at once.
                 sub_id = link->next_subscription_id++;
                 link->subscriptions[key] = Link::Subscription{sub_id, entry.info.uuid, on_notification};
               }
             }
             for (auto& f : after) f();
             if (!p) return;
             auto status = p->Subscribe(entry.service, entry.info.uuid, true);
             std::lock_guard lock(mutex_);
             if (link->state != Link::State::Up) return;
             // NoAnswer and Error both withdraw the subscription. An earlier subscription under
             // the same key was overwritten above and does not come back.
             if (status != GattStatus::Ok) {
               auto it = link->subscriptions.find(key);
               if (it != link->subscriptions.end() && it->second.id == sub_id) link->subscriptions.erase(it);
             }
             FinishRequest(link, done, status, kDescriptorWriteError,
                           [this, link, uuid = entry.info.uuid, on_subscribed] {
                             if (on_subscribed)
                               Post([cb = on_subscribed, a = link->address, uuid] { cb(a, uuid); });
                           });
           });
}

void VirtualBleCentral::Unsubscribe(const std::string& address, const std::string& service,
                                    const std::string& characteristic, UnsubscribedCallback on_unsubscribed) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!CheckReady("Unsubscribe")) return;
  auto link = FindLink(address);
  if (!link || link->state != Link::State::Up) {
    Log()->warn("Unsubscribe from {} without a link to {}, dropped.", characteristic, address);
    return;
  }
  auto slot = ReserveRequest(*link, 1);
  auto send = slot.first;
  auto done = slot.second;
  auto fault = TakeFault(GattOperation::Unsubscribe, characteristic);
  auto key = Key(service, characteristic);
  Schedule(send, kPriorityAnswer, false, [this, link, key, done, fault, cb = std::move(on_unsubscribed)] {
    std::vector<std::function<void()>> after;
    Link::Entry entry;
    std::shared_ptr<VirtualPeripheral> p;
    {
      std::lock_guard lock(mutex_);
      // The subscription is erased at the send time, so notifications still queued are dropped
      // even if the peripheral then refuses. A missing characteristic and an injected fault have
      // different default texts here.
      if (OpenRequest(link, key, done, fault, &CharacteristicInfo::can_notify, kNotificationDescriptorError,
                      kDescriptorWriteError, after, entry, [&] { link->subscriptions.erase(key); }))
        p = link->peripheral;
    }
    for (auto& f : after) f();
    if (!p) return;
    auto status = p->Subscribe(entry.service, entry.info.uuid, false);
    std::lock_guard lock(mutex_);
    FinishRequest(link, done, status, kDescriptorWriteError, [this, uuid = entry.info.uuid, cb] {
      if (cb) Post([cb, uuid] { cb(uuid); });
    });
  });
}

void VirtualBleCentral::RequestMtu(const std::string& address, int size, MtuCallback on_mtu) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (!CheckReady("MTU request")) return;
  auto link = FindLink(address);
  if (!link || link->state != Link::State::Up) {
    Log()->warn("MTU request without a link to {}, dropped.", address);
    return;
  }
  auto slot = ReserveRequest(*link, 1);
  auto send = slot.first;
  auto done = slot.second;
  auto fault = TakeFault(GattOperation::RequestMtu, address);
  Schedule(send, kPriorityAnswer, false, [this, link, size, done, fault, cb = std::move(on_mtu)] {
    std::vector<std::function<void()>> after;
    {
      std::lock_guard lock(mutex_);
      if (link->state != Link::State::Up) return;
      if (fault) {
        if (fault->action == FaultAction::NoAnswer) return;
        if (fault->action == FaultAction::Error) {
          ErrorAt(link, done,
                  fault->error_text.empty() ? std::string("Failed to change MTU") : fault->error_text);
          return;
        }
        TearDown(link, true, &after);
      } else {
        // A set answer is used without any limit. Otherwise the size is clamped: with max_mtu at
        // 185, asking for 512 grants 185 and asking for 10 grants 23.
        int granted = mtu_answer_ ? *mtu_answer_ : std::clamp(size, kMinMtu, std::max(kMinMtu, link->max_mtu));
        // The new MTU applies from `done` on. A write made before that still splits its data by
        // the old one.
        AnswerAt(link, done, [this, link, granted, cb] {
          // A nonsense answer is reported as it came but leaves the link's MTU alone.
          if (granted >= kMinMtu) link->mtu = granted;
          if (cb) Post([cb, a = link->address, granted] { cb(a, granted); });
        });
      }
    }
    for (auto& f : after) f();
  });
}

// ---- the world ----

void VirtualBleCentral::AddPeripheral(std::shared_ptr<VirtualPeripheral> peripheral) {
  if (!peripheral) return;
  std::lock_guard lock(mutex_);
  ++activity_;
  peripherals_.push_back(peripheral);
  // A scan already running picks the peripheral up 5 ms later; otherwise the next scan includes
  // it.
  if (scanning_) ScheduleAdvertising(peripheral, clock_->Now() + std::chrono::milliseconds(5));
}

void VirtualBleCentral::RemovePeripheral(const std::string& address) {
  std::lock_guard lock(mutex_);
  ++activity_;
  // Its advertising events find it missing from this list and stop.
  peripherals_.erase(std::remove_if(peripherals_.begin(), peripherals_.end(),
                                    [&](const auto& p) { return SameId(p->Address(), address); }),
                     peripherals_.end());
  auto link = FindLink(address);
  // A link that is up ends as if the device had gone out of range. One still Connecting is left
  // alone: its attempts no longer find a peripheral and run into the give-up time.
  if (link && link->state == Link::State::Up) {
    Schedule(NextConnectionEvent(*link, clock_->Now()), kPriorityAnswer, false,
             [this, link] { TearDownUnlocked(link); });
  }
}

// ---- faults ----

void VirtualBleCentral::SetBluetoothEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  ++activity_;
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Switching on restores nothing by itself; Initialise has to be called again after a shutdown.
  if (enabled || !initialised_) return;
  Schedule(clock_->Now(), kPriorityAnswer, false, [this] {
    std::vector<std::function<void()>> after;
    {
      std::lock_guard lock(mutex_);
      // Bluetooth may have been switched back on, or the central deinitialised, before this event
      // ran. In both cases nothing is torn down or reported.
      if (enabled_ || !initialised_) return;
      scanning_ = false;
      ++scan_generation_;
      TearDownAll(true, &after);
      initialised_ = false;
      ReportError(kBluetoothOffMessage);
    }
    for (auto& f : after) f();
  });
}

bool VirtualBleCentral::BluetoothEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void VirtualBleCentral::InjectFault(LinkFault fault) {
  std::lock_guard lock(mutex_);
  // The second value is the number of matching operations seen so far, which TakeFault raises.
  faults_.emplace_back(std::move(fault), 0);
}

void VirtualBleCentral::SetMtuAnswer(std::optional<int> mtu) {
  std::lock_guard lock(mutex_);
  mtu_answer_ = mtu;
}

void VirtualBleCentral::WithholdInitialise(int times) {
  std::lock_guard lock(mutex_);
  withheld_initialise_ = times > 0 ? times : 0;
}

// Faults already taken by a request or a pending connect were copied and still apply.
void VirtualBleCentral::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  withheld_initialise_ = 0;
  mtu_answer_.reset();
}

VirtualLinkOptions VirtualBleCentral::Options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void VirtualBleCentral::SetOptions(const VirtualLinkOptions& options) {
  std::lock_guard lock(mutex_);
  // Existing links keep the intervals, limits and MTU they copied in Connect; only later connects
  // use the new options.
  options_ = options;
}

// ---- observation ----

bool VirtualBleCentral::IsInitialised() const {
  std::lock_guard lock(mutex_);
  return initialised_;
}

bool VirtualBleCentral::IsScanning() const {
  std::lock_guard lock(mutex_);
  return scanning_;
}

ScanMode VirtualBleCentral::CurrentScanMode() const {
  std::lock_guard lock(mutex_);
  return scan_mode_;
}

bool VirtualBleCentral::IsConnected(const std::string& address) const {
  std::lock_guard lock(mutex_);
  auto link = FindLink(address);
  return link && link->state == Link::State::Up;
}

int VirtualBleCentral::Mtu(const std::string& address) const {
  std::lock_guard lock(mutex_);
  auto link = FindLink(address);
  return link && link->state == Link::State::Up ? link->mtu : 0;
}

VirtualBleCentral::Counters VirtualBleCentral::Stats() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

// ---- driving time ----

int VirtualBleCentral::ProcessDue() {
  // Held for the whole run, so that two driving threads cannot execute events side by side and
  // break their order.
  std::lock_guard run(run_mutex_);
  int n = 0;
  for (;;) {
    std::shared_ptr<Event> ev;
    {
      std::lock_guard lock(mutex_);
      // The clock and the queue are read afresh in each round, so an event that another one queues
      // for the present moment runs in this same call.
      if (events_.empty() || events_.top()->at > clock_->Now()) break;
      ev = events_.top();
      events_.pop();
      if (!ev->background) --foreground_pending_;
      ++activity_;
    }
    // mutex_ is released by now, because events take it themselves.
    ev->fn();
    ++n;
  }
  return n;
}

int VirtualBleCentral::DrainMain() {
  int total = 0;
  // The limit stops callbacks that keep queueing new ones from holding the caller for ever.
  for (int round = 0; round < 100; ++round) {
    int n = MainThreadDispatcher::Drain();
    total += n;
    if (n == 0) break;
  }
  return total;
}

// Events post callbacks and callbacks make new requests, so both queues are worked in turn until
// one full round finds nothing.
int VirtualBleCentral::Deliver() {
  int total = 0;
  for (int round = 0; round < 1000; ++round) {
    int n = ProcessDue();
    n += DrainMain();
    total += n;
    if (n == 0) break;
  }
  return total;
}

bool VirtualBleCentral::IsManual() const { return dynamic_cast<ManualClock*>(clock_.get()) != nullptr; }

// A manual clock jumps, while any other clock makes the caller sleep for the difference. A target
// that is not in the future does nothing, so time never goes back.
void VirtualBleCentral::AdvanceTo(Clock::TimePoint t) {
  auto now = clock_->Now();
  if (t <= now) return;
  if (auto* manual = dynamic_cast<ManualClock*>(clock_.get())) {
    manual->Advance(t - now);
  } else {
    clock_->SleepFor(t - now);
  }
}

std::optional<Clock::TimePoint> VirtualBleCentral::NextEventTime(bool foreground_only) const {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  if (!foreground_only) return events_.top()->at;
  // Saves copying the heap when it holds background events only.
  if (foreground_pending_ == 0) return std::nullopt;
  // The queue is a heap; a copy is cheap enough for the rare caller that asks this.
  auto copy = events_;
  while (!copy.empty()) {
    if (!copy.top()->background) return copy.top()->at;
    copy.pop();
  }
  return std::nullopt;
}

// Stops at each event instead of jumping to the end, so every event sees its own time. With events
// due in 30 and 70 ms and d = 100 ms, the clock stops at 30, 70 and 100.
void VirtualBleCentral::Advance(Clock::Duration d) {
  auto target = clock_->Now() + d;
  for (;;) {
    Deliver();
    auto next = NextEventTime(false);
    if (!next || *next > target) break;
    AdvanceTo(*next);
  }
  AdvanceTo(target);
  Deliver();
}

bool VirtualBleCentral::RunUntilIdle(Clock::Duration limit) {
  auto deadline = clock_->Now() + limit;
  for (;;) {
    Deliver();
    {
      std::lock_guard lock(mutex_);
      if (foreground_pending_ == 0) return true;
    }
    // Background events are included, so those that fall before the next foreground event also run
    // at their proper time.
    auto next = NextEventTime(false);
    if (!next) return true;
    // On false the clock stays at the last event handled; it is not moved on to the deadline.
    if (*next > deadline) return false;
    AdvanceTo(*next);
  }
}

bool VirtualBleCentral::RunUntil(const std::function<bool()>& pred, Clock::Duration limit) {
  auto deadline = clock_->Now() + limit;
  auto* manual = dynamic_cast<ManualClock*>(clock_.get());
  // Lets worker threads react to what was delivered: waits (in real time, 25 us steps) until
  // the picture has not changed for `stable_steps` steps. True when something became due or
  // was queued for the main thread meanwhile. With `until_idle` it also waits, up to
  // kBusyLimit of real time, until no worker task is busy and no clock waiter is about to go
  // on: a thread that has been started or woken but not yet scheduled (a loaded machine)
  // changes nothing for a long while, yet what it does next belongs to the present moment;
  // moving time on first would let later answers and time-outs overtake it.
  constexpr auto kBusyLimit = std::chrono::seconds(5);
  auto settle = [&](int stable_steps, int max_steps, bool until_idle = false) {
    const auto busy_end = std::chrono::steady_clock::now() + kBusyLimit;
    std::uint64_t seen;
    {
      std::lock_guard lock(mutex_);
      seen = activity_;
    }
    int waiters = manual ? manual->Waiters() : 0;
    int stable = 0;
    for (int step = 0; step < max_steps && stable < stable_steps; ++step) {
      std::this_thread::sleep_for(std::chrono::microseconds(25));
      std::uint64_t now_activity;
      bool due;
      {
        std::lock_guard lock(mutex_);
        now_activity = activity_;
        due = !events_.empty() && events_.top()->at <= clock_->Now();
      }
      if (due || MainThreadDispatcher::Pending() > 0) return true;
      int now_waiters = manual ? manual->Waiters() : 0;
      if (until_idle && std::chrono::steady_clock::now() < busy_end &&
          (TaskDistributor::Busy() > 0 || (manual && manual->ReadyWaiters() > 0))) {
        stable = 0;
        // Also restarts the step count, so max_steps does not cut off the wait for busy workers.
        step = 0;  // the busy limit bounds this wait
      } else if (now_activity == seen && now_waiters == waiters) {
        ++stable;
      } else {
        stable = 0;
        seen = now_activity;
        waiters = now_waiters;
      }
    }
    return false;
  };
  for (;;) {
    Deliver();
    if (pred()) return true;
    // Eight quiet steps are about 200 us of real time. If something became due or was posted, it
    // is delivered before time moves on.
    if (settle(8, 400, true)) continue;
    if (pred()) return true;
    auto next_event = NextEventTime(false);
    Clock::TimePoint waiter_deadline{};
    bool has_waiter = manual && manual->NextDeadline(&waiter_deadline);
    // The comparison is strict, so when an event and a waiter's time-out fall on the same moment,
    // the event is handled first.
    bool to_waiter = has_waiter && (!next_event || waiter_deadline < *next_event);
    if (to_waiter || !next_event) {
      // Jumping to a worker's time-out, or giving up: first make sure that no worker is just
      // about to act (a woken thread may take a while to be scheduled).
      std::uint64_t before;
      {
        std::lock_guard lock(mutex_);
        before = activity_;
      }
      if (settle(80, 8000, true)) continue;
      {
        std::lock_guard lock(mutex_);
        // Activity that has left nothing due may still have changed the next event or deadline, so
        // the loop starts over instead of using old values.
        if (activity_ != before) continue;
      }
      if (pred()) return true;
      // Read again, because workers may have added or ended waits while the picture settled.
      has_waiter = manual && manual->NextDeadline(&waiter_deadline);
      next_event = NextEventTime(false);
      to_waiter = has_waiter && (!next_event || waiter_deadline < *next_event);
    }
    std::optional<Clock::TimePoint> next = to_waiter ? std::optional<Clock::TimePoint>(waiter_deadline) : next_event;
    // With no event and no waiter left, no simulated time can change the result, so the condition
    // is tested one last time.
    if (!next) return pred();
    if (*next > deadline) {
      // Time ends exactly at the limit, even though the next event lies beyond it, and the
      // condition gets a final test there.
      AdvanceTo(deadline);
      Deliver();
      return pred();
    }
    if (*next <= clock_->Now()) {
      // A waiter whose deadline already passed has not run yet: nudge it.
      if (manual) manual->Advance(Clock::Duration(1));
    } else {
      AdvanceTo(*next);
    }
  }
}

void VirtualBleCentral::Start() {
  std::lock_guard lock(mutex_);
  // A second call while the thread exists does nothing.
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token st) {
    while (!st.stop_requested()) {
      {
        std::unique_lock lock(mutex_);
        auto seen = activity_;
        // With an empty queue the hour is just a long sleep; Schedule raises activity_ and wakes
        // the thread for any new event.
        auto deadline = events_.empty() ? clock_->Now() + std::chrono::hours(1) : events_.top()->at;
        clock_->WaitUntil(lock, cv_, deadline, st, [&] {
          return activity_ != seen || (!events_.empty() && events_.top()->at <= clock_->Now());
        });
      }
      if (st.stop_requested()) break;
      // Runs after the block above has released mutex_, which ProcessDue and the events need.
      ProcessDue();
    }
  });
}

void VirtualBleCentral::Stop() {
  std::jthread t;
  {
    std::lock_guard lock(mutex_);
    // Moving the thread out under the lock leaves a second Stop with nothing to join. The join
    // itself happens without mutex_, since the thread needs it to finish. Stop must not be called
    // from an event on that thread, which would then join itself.
    t = std::move(thread_);
  }
  if (t.joinable()) {
    t.request_stop();
    {
      std::lock_guard lock(mutex_);
      // Notifying under the lock prevents the wake-up from falling between the thread's last check
      // and its wait.
      cv_.notify_all();
    }
    t.join();
  }
}

}  // namespace platform::ble
