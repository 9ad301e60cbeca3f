/*
 * Drives a simulated Bluetooth LE central against a scripted peripheral on a manual clock. Calls
 * on the central only queue work; callbacks arrive when a test delivers them or lets virtual time
 * run, so latencies and pacing can be compared exactly. The usual order is initialise, connect and
 * discover, then read, write or subscribe, with failures reaching the error callback given at
 * initialisation. Faults come from the central's injected list, from the peripheral's status
 * fields or from switching Bluetooth off. The last part of the fixture's state is the dispatcher
 * and default clock, which are process-wide and cleaned up after each test.
 */
#include "platform/ble/virtual_ble_central.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/tasks/main_thread_dispatcher.h"
#include "platform/tasks/wait_handle.h"
#include "support/test_support.h"

namespace platform::ble {
namespace {

using namespace std::chrono_literals;

const char* kService = "0000aaaa-0000-1000-8000-00805f9b34fb";
const char* kReadable = "0000aa01-0000-1000-8000-00805f9b34fb";
const char* kWritable = "0000aa02-0000-1000-8000-00805f9b34fb";
const char* kNotifying = "0000aa03-0000-1000-8000-00805f9b34fb";

// A peripheral with one service: a readable, a writable and a notifying characteristic.
class FakePeripheral : public VirtualPeripheral {
 public:
  // The address and signal strength are fixed for the object's life, while the public fields below
  // may be changed in mid-test.
  explicit FakePeripheral(std::string address, int rssi = -50) : address_(std::move(address)), rssi_(rssi) {}
  std::string Address() const override { return address_; }
  std::optional<AdvertisementData> Advertise(Clock::TimePoint) override {
    return AdvertisementData{name, manufacturer, rssi_};
  }
  bool AcceptsConnection() override { return connectable; }
  int MaxMtu() const override { return max_mtu; }
  std::vector<ServiceInfo> Services() override {
    // The three flags are read, write and notify in that order, so each characteristic allows
    // exactly one kind of access.
    return {{kService, {{kReadable, true, false, false}, {kWritable, false, true, false}, {kNotifying, false, false, true}}}};
  }
  // Ignores which characteristic is asked for; the value goes along even when the status is an
  // error.
  GattReply Read(const std::string&, const std::string&) override { return {read_status, value}; }
  GattStatus Write(const std::string&, const std::string&, const Bytes& data) override {
    // Stored before the status is returned, so a write that is answered with an error is in the
    // list too.
    written.push_back(data);
    return write_status;
  }
  GattStatus Subscribe(const std::string&, const std::string&, bool) override { return subscribe_status; }
  // Holding on to the link lets a test notify or drop the connection from the peripheral's side.
  void OnConnected(std::shared_ptr<PeripheralLink> l) override { link = std::move(l); }
  void OnDisconnected() override {
    // From here on link is null, so a test may use it only while connected.
    link.reset();
    ++disconnects;
  }

  std::optional<std::string> name = std::string("Thing");
  Bytes manufacturer = {0x54, 0x02, 0x01};
  bool connectable = true;
  int max_mtu = 247;
  Bytes value = {'h', 'i'};
  GattStatus read_status = GattStatus::Ok;
  GattStatus write_status = GattStatus::Ok;
  GattStatus subscribe_status = GattStatus::Ok;
  std::vector<Bytes> written;
  std::shared_ptr<PeripheralLink> link;
  int disconnects = 0;

 private:
  std::string address_;
  int rssi_;
};

class VirtualBleCentralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetDefault(clock);  // worker waits run on the same manual clock
    MainThreadDispatcher::Create();
    // The dispatcher is shared by the whole process; draining it keeps callbacks left by an
    // earlier test from running in this one.
    MainThreadDispatcher::Drain();
    peripheral = std::make_shared<FakePeripheral>("AA:00:00:00:00:01");
    central.AddPeripheral(peripheral);
  }
  void TearDown() override {
    // Queued callbacks may refer to members of the fixture, so they have to run before those are
    // destroyed.
    MainThreadDispatcher::Drain();
    Clock::SetDefault(nullptr);
  }

  void Initialise() {
    central.Initialise(true, false, [this] { initialised = true; }, [this](const std::string& e) { errors.push_back(e); });
    // Delivering is enough here: the answer to Initialise needs no virtual time to pass.
    central.Deliver();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(initialised);
  }

  void ConnectAndDiscover() {
    Initialise();
    central.Connect(
        peripheral->Address(), [this](const std::string&) { ++connected; },
        [this](const std::string&, const std::string& s) { services.push_back(s); },
        [this](const std::string&, const std::string&, const std::string& c) { characteristics.push_back(c); },
        [this](const std::string& a) { disconnected.push_back(a); });
    // Runs the clock forward until discovery is over, so tests that measure time take their own
    // starting point afterwards.
    ASSERT_TRUE(central.RunUntilIdle());
    // The counter must be 0 on entry. A test that connects a second time has to reset it first.
    ASSERT_EQ(connected, 1);
  }

  Clock::Duration Elapsed() const { return clock->Now() - start; }

  // Declared ahead of start and central because both are initialised from it, and members are
  // built in declaration order.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Clock::TimePoint start = clock->Now();
  VirtualBleCentral central{clock};
  std::shared_ptr<FakePeripheral> peripheral;
  bool initialised = false;
  std::vector<std::string> errors;
  int connected = 0;
  std::vector<std::string> services, characteristics, disconnected;
};

TEST_F(VirtualBleCentralTest, CallbacksComeLaterOnTheDispatcherNeverInsideTheCall) {
  bool done = false;
  central.Initialise(true, false, [&] { done = true; }, {});
  // Even an answer that is ready at once must wait for the dispatcher, so callers never get a
  // callback in the middle of their own call.
  EXPECT_FALSE(done);
  central.Deliver();
  EXPECT_TRUE(done);

  std::string value;
  bool read_inline = false;
  ConnectAndDiscover();
  central.ReadCharacteristic(peripheral->Address(), kService, kReadable, [&](const std::string&, const Bytes& b) {
    value.assign(b.begin(), b.end());
  });
  // Taken before the central runs; a non-empty value here would mean that the callback fired
  // inside the read call.
  read_inline = !value.empty();
  central.RunUntilIdle();
  EXPECT_FALSE(read_inline);
  EXPECT_EQ(value, "hi");
}

TEST_F(VirtualBleCentralTest, ConnectDiscoversTheTableAfterLatencyAndIntervals) {
  Initialise();
  Clock::Duration linked_at{}, discovered_at{};
  central.Connect(
      peripheral->Address(), [&](const std::string&) { linked_at = Elapsed(); },
      [&](const std::string&, const std::string& s) { services.push_back(s); },
      [&](const std::string&, const std::string&, const std::string& c) {
        characteristics.push_back(c);
        discovered_at = Elapsed();
      },
      {});
  ASSERT_TRUE(central.RunUntilIdle());
  // Measured from the start of the fixture, so it also shows that initialising took no virtual
  // time.
  EXPECT_EQ(linked_at, 100ms);
  EXPECT_EQ(discovered_at, 160ms);  // two 30 ms connection events later
  EXPECT_EQ(services, std::vector<std::string>{kService});
  EXPECT_EQ(characteristics, (std::vector<std::string>{kReadable, kWritable, kNotifying}));
  // Given in lower case while the peripheral has upper case: addresses match regardless of case.
  EXPECT_TRUE(central.IsConnected("aa:00:00:00:00:01"));
  // The link starts at the Bluetooth LE minimum of 23; the peripheral's 247 applies only after a
  // request.
  EXPECT_EQ(central.Mtu(peripheral->Address()), 23);
}

TEST_F(VirtualBleCentralTest, ConfirmedWritesGoOnePerTwoConnectionIntervals) {
  ConnectAndDiscover();
  auto t0 = Elapsed();
  std::vector<Clock::Duration> confirmed;
  for (int i = 0; i < 5; ++i) {
    // Two bytes are passed with a length of 1, so the 9 must stay behind.
    central.WriteCharacteristic(peripheral->Address(), kService, kWritable, Bytes{static_cast<std::uint8_t>(i), 9}, 1,
                                true, [&](const std::string& c) {
                                  EXPECT_EQ(c, kWritable);
                                  confirmed.push_back(Elapsed() - t0);
                                });
  }
  ASSERT_TRUE(central.RunUntilIdle());
  ASSERT_EQ(confirmed.size(), 5u);
  // Request and response take one 30 ms interval each. All five writes are queued at once, so the
  // even gaps show that they are sent one after another.
  for (std::size_t i = 1; i < confirmed.size(); ++i) EXPECT_EQ(confirmed[i] - confirmed[i - 1], 60ms);
  EXPECT_EQ(peripheral->written.front(), Bytes{0});  // only `length` bytes go out
}

TEST_F(VirtualBleCentralTest, NotificationsArePacedPerIntervalAndCutToTheMtu) {
  ConnectAndDiscover();
  std::vector<std::pair<Clock::Duration, Bytes>> got;
  bool subscribed = false;
  central.SubscribeWithDeviceAddress(
      peripheral->Address(), kService, kNotifying, [&](const std::string&, const std::string&) { subscribed = true; },
      [&](const std::string& a, const std::string& c, const Bytes& b) {
        EXPECT_EQ(a, peripheral->Address());
        EXPECT_EQ(c, kNotifying);
        got.emplace_back(Elapsed(), b);
      });
  ASSERT_TRUE(central.RunUntilIdle());
  ASSERT_TRUE(subscribed);
  // A burst of 2000 notifications (a memory read) of 30 bytes each.
  for (int i = 0; i < 2000; ++i) {
    Bytes b(30, static_cast<std::uint8_t>(i));
    // Nothing runs between these calls, so the whole burst is queued and each notification has to
    // be accepted.
    ASSERT_TRUE(peripheral->link->Notify(kService, kNotifying, b));
  }
  // Queueing took no virtual time, so this is also the moment the burst began.
  auto t0 = Elapsed();
  ASSERT_TRUE(central.RunUntilIdle());
  ASSERT_EQ(got.size(), 2000u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].second.size(), 20u);  // MTU 23 - 3
    // The first byte carries the index modulo 256, so a lost or reordered notification would be
    // noticed.
    ASSERT_EQ(got[i].second[0], static_cast<std::uint8_t>(i));
  }
  // Four per 30 ms connection event: 500 events.
  EXPECT_EQ(got.back().first - t0, 500 * 30ms);
  // Numbers 0 to 3 share one connection event, and number 4 is the first of the next.
  EXPECT_EQ(got[3].first, got[0].first);
  EXPECT_EQ(got[4].first - got[0].first, 30ms);
}

TEST_F(VirtualBleCentralTest, MtuIsNegotiatedOrAnsweredAsInjected) {
  ConnectAndDiscover();
  std::vector<int> answers;
  auto ask = [&](int size) {
    central.RequestMtu(peripheral->Address(), size, [&](const std::string&, int mtu) { answers.push_back(mtu); });
    central.RunUntilIdle();
  };
  // The smaller side wins: 517 asked, 247 supported by the peripheral.
  ask(517);
  EXPECT_EQ(central.Mtu(peripheral->Address()), 247);
  // Below the minimum, so the answer is 23 and the link goes down to that as well.
  ask(10);
  central.SetMtuAnswer(-1);
  // The injected -1 replaces the normal answer. 150 would have been a valid size, so the link
  // staying at 23 shows that nothing was applied.
  ask(150);
  EXPECT_EQ(answers, (std::vector<int>{247, 23, -1}));
  EXPECT_EQ(central.Mtu(peripheral->Address()), 23);  // a nonsense answer leaves the link alone
}

// One row of the fault table: what to inject, and which of the three visible effects (error text,
// answer, lost link) must follow.
struct FaultCase {
  const char* name;
  GattOperation op;
  FaultAction action;
  // Replaces the error text of the fault; when empty, the central uses its usual text for that
  // operation.
  std::string text;
  std::string expected_error;  // empty: none
  bool expect_answer;
  bool expect_link_down;
};

class CentralFaultTest : public VirtualBleCentralTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CentralFaultTest, ShowsAsErrorTextOrLinkDown) {
  const auto& c = GetParam();
  ConnectAndDiscover();
  // Injected after discovery has finished, so the operation started below is the one that meets
  // it.
  central.InjectFault(LinkFault{c.op, c.action, 0, 1, "", c.text});
  bool answered = false;
  auto address = peripheral->Address();
  switch (c.op) {
    case GattOperation::Read:
      central.ReadCharacteristic(address, kService, kReadable, [&](auto&, auto&) { answered = true; });
      break;
    case GattOperation::Write:
      central.WriteCharacteristic(address, kService, kWritable, {1}, 1, true, [&](auto&) { answered = true; });
      break;
    case GattOperation::Subscribe:
      central.SubscribeWithDeviceAddress(address, kService, kNotifying, [&](auto&, auto&) { answered = true; }, {});
      break;
    // A row with an operation that is not handled here must fail instead of passing without having
    // tested anything.
    default: FAIL();
  }
  central.RunUntilIdle();
  EXPECT_EQ(answered, c.expect_answer);
  if (c.expected_error.empty()) {
    EXPECT_TRUE(errors.empty());
  } else {
    // Exactly one error: a fault must not be reported twice.
    EXPECT_EQ(errors, std::vector<std::string>{c.expected_error});
  }
  // A dropped link shows through the disconnect callback alone; the rows that drop it expect no
  // error text.
  EXPECT_EQ(disconnected.size(), c.expect_link_down ? 1u : 0u);
  EXPECT_EQ(central.IsConnected(address), !c.expect_link_down);
  // The fault was for one operation: the next read works while the link is up.
  if (!c.expect_link_down) {
    bool read = false;
    central.ReadCharacteristic(address, kService, kReadable, [&](auto&, auto&) { read = true; });
    central.RunUntilIdle();
    EXPECT_TRUE(read);
  }
}

// The last argument turns each row's name into the test's name, so names must be unique and made
// of letters, digits or underscores. In the row that is never answered, neither callback fires and
// the link stays up: the caller needs its own timeout.
INSTANTIATE_TEST_SUITE_P(
    Faults, CentralFaultTest,
    ::testing::Values(
        FaultCase{"ReadError", GattOperation::Read, FaultAction::Error, "", kCharacteristicReadError, false, false},
        FaultCase{"WriteError", GattOperation::Write, FaultAction::Error, "", kCharacteristicWriteError, false, false},
        FaultCase{"DescriptorError", GattOperation::Subscribe, FaultAction::Error, "", kNotificationDescriptorError,
                  false, false},
        FaultCase{"DescriptorWriteText", GattOperation::Subscribe, FaultAction::Error, kDescriptorWriteError,
                  kDescriptorWriteError, false, false},
        FaultCase{"LongReadText", GattOperation::Read, FaultAction::Error, "GATT: Failed to read characteristic 0x85",
                  "GATT: Failed to read characteristic 0x85", false, false},
        FaultCase{"DropAtWrite", GattOperation::Write, FaultAction::DropLink, "", "", false, true},
        FaultCase{"DropAtRead", GattOperation::Read, FaultAction::DropLink, "", "", false, true},
        FaultCase{"WriteNeverAnswered", GattOperation::Write, FaultAction::NoAnswer, "", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VirtualBleCentralTest, PeripheralAnswersMapToTheErrorTexts) {
  ConnectAndDiscover();
  auto address = peripheral->Address();
  // Here the peripheral itself refuses, with no injected fault. The central has to translate each
  // status into its own text.
  peripheral->read_status = GattStatus::Error;
  peripheral->write_status = GattStatus::Error;
  peripheral->subscribe_status = GattStatus::Error;
  central.ReadCharacteristic(address, kService, kReadable, {});
  central.WriteCharacteristic(address, kService, kWritable, {1}, 1, true, {});
  central.SubscribeWithDeviceAddress(address, kService, kNotifying, {}, {});
  // Subscribing to a characteristic without notifications has no descriptor to write.
  central.SubscribeWithDeviceAddress(address, kService, kReadable, {}, {});
  // The service does not have this characteristic; the read ends in the ordinary read error.
  central.ReadCharacteristic(address, kService, "0000ffff-0000-1000-8000-00805f9b34fb", {});
  central.RunUntilIdle();
  // The errors arrive in the order of the calls, so one failure does not hold up or overtake the
  // next operation.
  EXPECT_EQ(errors, (std::vector<std::string>{kCharacteristicReadError, kCharacteristicWriteError,
                                              kDescriptorWriteError, kNotificationDescriptorError,
                                              kCharacteristicReadError}));
}

TEST_F(VirtualBleCentralTest, BluetoothOffAtInitialiseAndWhileLinked) {
  central.SetBluetoothEnabled(false);
  bool done = false;
  central.Initialise(true, false, [&] { done = true; }, [&](const std::string& e) { errors.push_back(e); });
  central.RunUntilIdle();
  EXPECT_FALSE(done);
  EXPECT_EQ(errors, std::vector<std::string>{kBluetoothOffMessage});
  // Ends the failed start, so the central can be initialised again below.
  central.FinishDeinitialise();

  // Both phases collect into the same list, so the first message is cleared to let the second be
  // checked by itself.
  errors.clear();
  central.SetBluetoothEnabled(true);
  ConnectAndDiscover();
  // Losing the radio with a link up has three effects: the error text, a disconnect on both sides,
  // and a central that counts as uninitialised.
  central.SetBluetoothEnabled(false);
  central.RunUntilIdle();
  EXPECT_EQ(errors, std::vector<std::string>{kBluetoothOffMessage});
  EXPECT_EQ(disconnected, std::vector<std::string>{peripheral->Address()});
  EXPECT_EQ(peripheral->disconnects, 1);
  EXPECT_FALSE(central.IsInitialised());
}

TEST_F(VirtualBleCentralTest, LinkDropsOnRequestFromEitherSide) {
  ConnectAndDiscover();
  std::vector<std::string> done;
  central.DisconnectPeripheral(peripheral->Address(), [&](const std::string& a) { done.push_back(a); });
  central.RunUntilIdle();
  EXPECT_EQ(done, std::vector<std::string>{peripheral->Address()});
  // A requested disconnect calls both the callback passed with the request and the one given when
  // connecting.
  EXPECT_EQ(disconnected.size(), 1u);

  // ConnectAndDiscover expects this count to end at 1, so it must restart from 0.
  connected = 0;
  ConnectAndDiscover();
  peripheral->link->Drop();
  central.RunUntilIdle();
  // The list still holds the first disconnect, so 2 means one more.
  EXPECT_EQ(disconnected.size(), 2u);
  EXPECT_FALSE(central.IsConnected(peripheral->Address()));
}

TEST_F(VirtualBleCentralTest, ConnectToAnUnconnectablePeripheralGivesUpAsLinkDown) {
  Initialise();
  peripheral->connectable = false;
  central.Connect(peripheral->Address(), [&](auto&) { ++connected; }, {}, {},
                  [&](const std::string& a) { disconnected.push_back(a); });
  // The attempt is still pending at 29 s and has been given up by 31 s. The failure arrives
  // through the disconnect callback, not as an error.
  central.Advance(29s);
  EXPECT_TRUE(disconnected.empty());
  central.Advance(2s);
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(disconnected.size(), 1u);
}

TEST_F(VirtualBleCentralTest, ScanReportsEveryAdvertisementAndDiscoveryOncePerAddress) {
  auto other = std::make_shared<FakePeripheral>("AA:00:00:00:00:02", -70);
  // Without a name or manufacturer data the scan must still report the device, with an empty text
  // and no bytes; that is why "/-70" is expected below.
  other->name.reset();
  other->manufacturer.clear();
  central.AddPeripheral(other);
  Initialise();
  std::map<std::string, int> discovered, adverts;
  std::map<std::string, std::pair<std::string, Bytes>> last;
  // Set before the scan starts; in this mode the reports come every 100 ms.
  central.SetScanMode(ScanMode::LowLatency);
  central.ScanForPeripherals(
      {}, [&](const std::string& a, const std::string&) { ++discovered[a]; },
      [&](const std::string& a, const std::string& n, int rssi, const Bytes& b) {
        ++adverts[a];
        last[a] = {n + "/" + std::to_string(rssi), b};
      });
  central.Advance(1s);
  central.StopScan();
  // Another second after the stop: were the scan still running, the count would be 20 and not 10.
  central.Advance(1s);
  EXPECT_EQ(discovered[peripheral->Address()], 1);
  EXPECT_EQ(discovered[other->Address()], 1);
  EXPECT_EQ(adverts[peripheral->Address()], 10);  // every 100 ms for one second, then nothing
  EXPECT_EQ(last[peripheral->Address()].first, "Thing/-50");
  EXPECT_EQ(last[peripheral->Address()].second, (Bytes{0x54, 0x02, 0x01}));
  EXPECT_EQ(last[other->Address()].first, "/-70");
  EXPECT_TRUE(last[other->Address()].second.empty());
}

TEST_F(VirtualBleCentralTest, CallsBeforeInitialiseReportNotInitialised) {
  // No error callback exists yet. The report is queued and reaches the callback that the next line
  // supplies.
  central.ReadCharacteristic(peripheral->Address(), kService, kReadable, {});
  central.Initialise(true, false, {}, [&](const std::string& e) { errors.push_back(e); });
  central.RunUntilIdle();
  EXPECT_EQ(errors, std::vector<std::string>{kNotInitialisedMessage});
  central.ScanForPeripherals({}, {}, {});
  // The scan counts as running straight after the call, before anything is delivered.
  EXPECT_TRUE(central.IsScanning());
}

TEST_F(VirtualBleCentralTest, WorkerThreadWritesRunInVirtualTimeWithRunUntil) {
  ConnectAndDiscover();
  constexpr int kWrites = 100;
  std::atomic<int> done{0};
  std::atomic<bool> timed_out{false};
  auto address = peripheral->Address();
  auto t0 = Elapsed();
  // The worker blocks on each confirmation while the main thread moves the clock, so both must run
  // at the same time.
  std::thread worker([&] {
    for (int i = 0; i < kWrites; ++i) {
      WaitHandle confirmed;
      // The callback keeps its own copy of the handle, so it may still fire after the worker has
      // given up and left the loop. Setting the copy wakes the waiting original.
      central.WriteCharacteristic(address, kService, kWritable, {1, 2}, 2, true, [confirmed](auto&) { confirmed.Set(); });
      if (confirmed.Wait(3000ms) != WaitStatus::Signalled) {
        // Lets the main thread stop at once instead of running to its limit.
        timed_out = true;
        return;
      }
      ++done;
    }
  });
  bool finished = central.RunUntil([&] { return done == kWrites || timed_out; }, 60s);
  // The worker uses local variables by reference and causes the writes counted below, so it has to
  // be finished first.
  worker.join();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(timed_out);
  EXPECT_EQ(done.load(), kWrites);
  // At 60 ms per write the hundred take about 6 s; the bound below allows 9 s.
  EXPECT_EQ(static_cast<int>(peripheral->written.size()), kWrites);
  // Each write waits for the previous confirmation: two intervals each.
  EXPECT_LE(Elapsed() - t0, kWrites * 90ms);
}

TEST_F(VirtualBleCentralTest, CurrentCentralIsProcessWide) {
  auto shared = std::make_shared<VirtualBleCentral>(clock);
  BleCentral::SetCurrent(shared);
  EXPECT_EQ(BleCentral::Current(), shared);
  // Null empties the slot; no default central takes its place.
  BleCentral::SetCurrent(nullptr);
  EXPECT_EQ(BleCentral::Current(), nullptr);
}

TEST(BleHex, RoundTripAndRefusals) {
  Bytes b;
  // Spaces, colons and dashes between the bytes are skipped.
  ASSERT_TRUE(FromHex("54 02 54:65-73 74", &b));
  EXPECT_EQ(ToHex(b), "540254657374");
  // An odd number of digits leaves half a byte and is refused, as is the non-hex G after it.
  EXPECT_FALSE(FromHex("540", &b));
  EXPECT_FALSE(FromHex("5G", &b));
  EXPECT_EQ(ToHex(b), "540254657374");  // untouched by a refusal
}

TEST_F(VirtualBleCentralTest, WithheldInitialiseStaysUnansweredOnce) {
  central.WithholdInitialise();
  int done = 0;
  central.Initialise(true, false, [&] { ++done; }, [&](const std::string& e) { errors.push_back(e); });
  central.RunUntilIdle();
  // A withheld start is silent: neither success nor an error is reported, as with a system that
  // never answers.
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(central.IsInitialised());
  EXPECT_TRUE(errors.empty());
  // The next start is answered as usual.
  central.Initialise(true, false, [&] { ++done; }, [&](const std::string& e) { errors.push_back(e); });
  central.RunUntilIdle();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(central.IsInitialised());
}

}  // namespace
}  // namespace platform::ble
