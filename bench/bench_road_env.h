#pragma once
// What the road benchmarks share: the device layer on a manual clock with the virtual central
// as the phone's radio, a recorder of every request the layer puts on the link, and the link
// limit of a recorded road.
//
// The limit replays the recorded requests through the link model's rules (a request goes out
// at a connection event once the one before has been answered and one more event has passed;
// a request of x exchanges is answered 2x - 1 intervals after it went out; notifications go
// out N per connection event, from the event after the request reached the brush), adding
// the pauses the protocol itself prescribes after a request. Nothing the app does between
// two requests costs anything in the replay, so virtual time / limit is 1.0 for an app whose
// every wait ends on the event it waits for.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "platform/ble/ble_central.h"
#include "platform/ble/virtual_ble_central.h"
#include "platform/tasks/clock.h"

namespace benchroad {

using Bytes = std::vector<std::uint8_t>;
using Clock = platform::Clock;
using platform::ble::BleCentral;
using platform::ble::VirtualBleCentral;

// The link settings of a road: connection interval and the largest MTU the brush grants.
struct LinkSetting {
  int intervalMs = 30;
  int mtu = 23;
};

inline platform::ble::VirtualLinkOptions OptionsFor(const LinkSetting& s) {
  platform::ble::VirtualLinkOptions o;
  o.connection_interval = std::chrono::milliseconds(s.intervalMs);
  o.max_mtu = s.mtu;
  return o;
}

// ---- the request recorder ----

enum class RequestKind { Read, Write, WriteNoResponse, Subscribe, Unsubscribe, Mtu };

struct Request {
  RequestKind kind = RequestKind::Write;
  int exchanges = 1;
  Bytes data;                       // written bytes
  Clock::TimePoint called{};        // when the layer made the call
  Clock::TimePoint answered{};      // when its callback ran (the epoch when it never did)
  Clock::TimePoint lastNotified{};  // the last notification delivered before the next request
  int notifications = 0;            // notifications delivered between this call and the next
};

// Hands every call to the virtual central and notes the requests with their times. Scans and
// connects are noted as moments; notifications are counted against the request before them.
class RecordingCentral final : public BleCentral {
 public:
  explicit RecordingCentral(std::shared_ptr<VirtualBleCentral> inner) : inner_(std::move(inner)) {}

  void Initialise(bool c, bool p, platform::ble::ActionCallback a, platform::ble::ErrorCallback e) override {
    inner_->Initialise(c, p, std::move(a), std::move(e));
  }
  void Deinitialise(platform::ble::ActionCallback a) override { inner_->Deinitialise(std::move(a)); }
  void FinishDeinitialise() override { inner_->FinishDeinitialise(); }
  void SetScanMode(platform::ble::ScanMode m) override { inner_->SetScanMode(m); }
  void ScanForPeripherals(const std::vector<std::string>& uuids, platform::ble::DiscoveredCallback d,
                          platform::ble::AdvertisementCallback a, bool rssiOnly, bool clear,
                          int type) override {
    {
      std::lock_guard g(m_);
      if (!scanStarted_) scanStarted_ = Now();
    }
    inner_->ScanForPeripherals(uuids, std::move(d), std::move(a), rssiOnly, clear, type);
  }
  void StopScan() override { inner_->StopScan(); }
  void Connect(const std::string& address, platform::ble::AddressCallback c, platform::ble::ServiceCallback s,
               platform::ble::CharacteristicCallback ch, platform::ble::AddressCallback d) override {
    {
      std::lock_guard g(m_);
      if (!connectCalled_) connectCalled_ = Now();
    }
    auto self = this;
    inner_->Connect(
        address,
        [self, c = std::move(c)](const std::string& a) {
          {
            std::lock_guard g(self->m_);
            if (!self->linkedAt_) self->linkedAt_ = self->Now();
          }
          if (c) c(a);
        },
        std::move(s), std::move(ch), std::move(d));
  }
  void DisconnectPeripheral(const std::string& a, platform::ble::AddressCallback done) override {
    inner_->DisconnectPeripheral(a, std::move(done));
  }
  void DisconnectAll() override { inner_->DisconnectAll(); }

  void ReadCharacteristic(const std::string& address, const std::string& service, const std::string& ch,
                          platform::ble::ReadCallback on_read) override {
    std::size_t i = Add(RequestKind::Read, 1, {});
    inner_->ReadCharacteristic(address, service, ch,
                               [this, i, cb = std::move(on_read)](const std::string& c, const Bytes& v) {
                                 Answered(i);
                                 if (cb) cb(c, v);
                               });
  }
  void WriteCharacteristic(const std::string& address, const std::string& service, const std::string& ch,
                           const Bytes& data, int length, bool with_response,
                           platform::ble::WriteCallback on_written) override {
    const std::size_t n =
        static_cast<std::size_t>(std::clamp<long long>(length, 0, static_cast<long long>(data.size())));
    const std::size_t chunk = static_cast<std::size_t>(std::max(1, inner_->Mtu(address) - 3));
    int exchanges = 1;
    if (with_response && n > chunk) exchanges = static_cast<int>((n + chunk - 1) / chunk) + 1;
    std::size_t i = Add(with_response ? RequestKind::Write : RequestKind::WriteNoResponse, exchanges,
                        Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n)));
    inner_->WriteCharacteristic(address, service, ch, data, length, with_response,
                                [this, i, cb = std::move(on_written)](const std::string& c) {
                                  Answered(i);
                                  if (cb) cb(c);
                                });
  }
  void SubscribeWithDeviceAddress(const std::string& address, const std::string& service,
                                  const std::string& ch, platform::ble::SubscribedCallback on_subscribed,
                                  platform::ble::NotificationCallback on_notification) override {
    std::size_t i = Add(RequestKind::Subscribe, 1, {});
    inner_->SubscribeWithDeviceAddress(
        address, service, ch,
        [this, i, cb = std::move(on_subscribed)](const std::string& a, const std::string& c) {
          Answered(i);
          if (cb) cb(a, c);
        },
        [this, cb = std::move(on_notification)](const std::string& a, const std::string& c, const Bytes& v) {
          Notified();
          if (cb) cb(a, c, v);
        });
  }
  void Unsubscribe(const std::string& address, const std::string& service, const std::string& ch,
                   platform::ble::UnsubscribedCallback on_unsubscribed) override {
    std::size_t i = Add(RequestKind::Unsubscribe, 1, {});
    inner_->Unsubscribe(address, service, ch,
                        [this, i, cb = std::move(on_unsubscribed)](const std::string& c) {
                          Answered(i);
                          if (cb) cb(c);
                        });
  }
  void RequestMtu(const std::string& address, int size, platform::ble::MtuCallback on_mtu) override {
    std::size_t i = Add(RequestKind::Mtu, 1, {});
    inner_->RequestMtu(address, size, [this, i, cb = std::move(on_mtu)](const std::string& a, int mtu) {
      Answered(i);
      if (cb) cb(a, mtu);
    });
  }

  // Forgets what was recorded (the requests of the set-up before the road).
  void Clear() {
    std::lock_guard g(m_);
    requests_.clear();
    scanStarted_.reset();
    connectCalled_.reset();
    linkedAt_.reset();
    notificationsBeforeFirst_ = 0;
  }
  std::vector<Request> Requests() const {
    std::lock_guard g(m_);
    return requests_;
  }
  std::optional<Clock::TimePoint> ScanStarted() const {
    std::lock_guard g(m_);
    return scanStarted_;
  }
  std::optional<Clock::TimePoint> ConnectCalled() const {
    std::lock_guard g(m_);
    return connectCalled_;
  }
  std::optional<Clock::TimePoint> LinkedAt() const {
    std::lock_guard g(m_);
    return linkedAt_;
  }
  VirtualBleCentral& Inner() const { return *inner_; }

 private:
  Clock::TimePoint Now() const { return inner_->GetClock().Now(); }
  std::size_t Add(RequestKind kind, int exchanges, Bytes data) {
    std::lock_guard g(m_);
    Request r;
    r.kind = kind;
    r.exchanges = exchanges;
    r.data = std::move(data);
    r.called = Now();
    requests_.push_back(std::move(r));
    return requests_.size() - 1;
  }
  void Answered(std::size_t i) {
    std::lock_guard g(m_);
    if (i < requests_.size() && requests_[i].answered == Clock::TimePoint{}) requests_[i].answered = Now();
  }
  void Notified() {
    std::lock_guard g(m_);
    if (requests_.empty()) {
      ++notificationsBeforeFirst_;
      return;
    }
    requests_.back().lastNotified = Now();
    ++requests_.back().notifications;
  }

  std::shared_ptr<VirtualBleCentral> inner_;
  mutable std::mutex m_;
  std::vector<Request> requests_;
  std::optional<Clock::TimePoint> scanStarted_, connectCalled_, linkedAt_;
  int notificationsBeforeFirst_ = 0;
};

// ---- the link limit ----

struct Replay {
  double limitNs = 0;   // the link model's minimum for the requests, with the pauses
  double pausesNs = 0;  // of which prescribed pauses (including the wait for the event after one)
  // Time the road took beyond the link between two requests: from the moment the next request
  // could have gone out (answer, notifications and prescribed pause of the request before)
  // to the moment the layer made the call, summed, and the request before which most of it
  // was lost.
  double gapsNs = 0;
  double worstGapNs = 0;
  std::string worstGapBefore;
};

// What a request is, for the report: "write 32 00", "read", ... (a write by its first two
// bytes, which hold the command code of every protocol here).
inline std::string Describe(const Request& r) {
  char code[16] = "";
  switch (r.kind) {
    case RequestKind::Read:
      return "read";
    case RequestKind::Subscribe:
      return "subscribe";
    case RequestKind::Unsubscribe:
      return "unsubscribe";
    case RequestKind::Mtu:
      return "MTU exchange";
    case RequestKind::Write:
    case RequestKind::WriteNoResponse:
      if (r.data.size() >= 2)
        std::snprintf(code, sizeof code, " %02X %02X", r.data[0], r.data[1]);
      else if (!r.data.empty())
        std::snprintf(code, sizeof code, " %02X", r.data[0]);
      return std::string(r.kind == RequestKind::Write ? "write" : "command") + code;
  }
  return "?";
}

// With BENCH_TRACE set in the environment: every request of the road on stderr, with its
// call and answer times (ms from the first call) and the notifications after it.
inline void TraceRequests(const std::vector<Request>& requests) {
  if (!std::getenv("BENCH_TRACE") || requests.empty()) return;
  const auto t0 = requests.front().called;
  auto ms = [&](Clock::TimePoint t) {
    return t == Clock::TimePoint{} ? -1.0 : benchutil::Nanos(t - t0) / 1e6;
  };
  for (const Request& r : requests)
    std::fprintf(stderr, "%9.1f %9.1f  %-18s x%d  %d notifications, last %.1f\n", ms(r.called),
                 ms(r.answered), Describe(r).c_str(), r.exchanges, r.notifications, ms(r.lastNotified));
}

// `notificationsOf(r)`: the notifications that answer r and must arrive before the road goes
// on (a memory read's packets; 0 for an answer that rides on the confirmation's event).
// `pauseAfter(r)`: the pause the protocol prescribes after r's answer.
inline Replay ReplayRequests(const std::vector<Request>& requests, LinkSetting link, int perInterval,
                             const std::function<int(const Request&)>& notificationsOf,
                             const std::function<Clock::Duration(const Request&)>& pauseAfter) {
  Replay out;
  TraceRequests(requests);
  if (requests.empty()) return out;
  const Clock::Duration i = std::chrono::milliseconds(link.intervalMs);
  auto align = [&](Clock::Duration t) {  // connection events at 0, i, 2i, ...
    auto k = (t.count() + i.count() - 1) / i.count();
    return Clock::Duration(k * i.count());
  };
  Clock::Duration now{0}, free{0};
  std::optional<Clock::TimePoint> readyActual;  // when the request before let the road go on
  for (const Request& r : requests) {
    // The replay.
    const Clock::Duration send = align(std::max(now, free));
    const Clock::Duration done =
        r.kind == RequestKind::WriteNoResponse ? send : send + i * (2 * r.exchanges - 1);
    free = done + i;
    now = done;
    const int k = notificationsOf ? notificationsOf(r) : 0;
    if (k > 0) now = std::max(now, send + i * ((k + perInterval - 1) / perInterval));
    const Clock::Duration pause = pauseAfter ? pauseAfter(r) : Clock::Duration{0};
    if (pause.count() > 0) {
      const Clock::Duration before = std::max(now, free);
      now += pause;
      out.pausesNs += benchutil::Nanos(align(std::max(now, free)) - before);
    }
    // What the road lost before this request.
    if (readyActual && r.called > *readyActual) {
      const double gap = benchutil::Nanos(r.called - *readyActual);
      out.gapsNs += gap;
      if (gap > out.worstGapNs) {
        out.worstGapNs = gap;
        out.worstGapBefore = Describe(r);
      }
    }
    Clock::TimePoint ready = r.answered != Clock::TimePoint{} ? r.answered : r.called;
    if (k > 0 && r.lastNotified > ready) ready = r.lastNotified;
    readyActual = ready + pause;
  }
  // The last request's answer ends the road, whatever comes after it.
  out.limitNs = benchutil::Nanos(now);
  return out;
}

// ---- driving ----

// A fresh empty folder under the temp folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string base = (std::filesystem::temp_directory_path() / "ondavi-bench-XXXXXX").string();
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (char* p = ::mkdtemp(buf.data())) path_ = p;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Waits in real time (short sleeps) until pred holds: for worker threads to finish after
// the virtual time has done its part.
inline bool Eventually(const std::function<bool()>& pred,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// ", longest gap 120 ms before write 10 05" (empty without a gap of 1 ms or more).
inline std::string GapText(const Replay& r) {
  if (r.worstGapBefore.empty() || r.worstGapNs < 1e6) return "";
  char text[96];
  std::snprintf(text, sizeof text, ", longest gap %.0f ms before %s", r.worstGapNs / 1e6,
                r.worstGapBefore.c_str());
  return text;
}

inline void ReportLink(benchmark::State& state, double virtualNs, const Replay& replay) {
  state.counters["virtual_ms"] = virtualNs / 1e6;
  state.counters["limit_ms"] = replay.limitNs / 1e6;
  state.counters["link_ratio"] = replay.limitNs > 0 ? virtualNs / replay.limitNs : 0.0;
  state.counters["pauses_ms"] = replay.pausesNs / 1e6;
  state.counters["gaps_ms"] = replay.gapsNs / 1e6;
}

}  // namespace benchroad
