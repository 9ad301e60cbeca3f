/*
 * Drives the connector against a virtual central and brush and checks that each attempt ends in
 * the right callback. An attempt starts a timer and asks for a link; it succeeds only when the
 * link offers the awaited characteristic, and otherwise the timer ends it. The callbacks write
 * into one record guarded by a mutex, because the time-out comes from another thread than the
 * rest. The tests then move the clock and compare that record with the connector's own flags.
 * Links that come up too late or for another address must be dropped without a connected callback.
 */
#include "device/link/ov_connector.h"

#include <gtest/gtest.h>

#include "device/link/ov_service_device_info.h"
#include "ov_ble_test_env.h"

namespace {

using Ondavi::OVConnector;

constexpr int kTimeout = 8;
// A function and not a constant, so the text is read when a test asks for it and does not depend
// on the order in which statics are initialised.
const std::string& Awaited() { return Ondavi::OVServiceDeviceInfo::ModelNumberUUID; }

class OVConnectorTest : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    BleTestEnv::SetUp();
    InitialiseCentral();
    brush = AddBrush(Ondavi::DeviceModel::Gen2016);
  }
  // The connector goes first: its callbacks point into this fixture, and its timer must be stopped
  // before the environment is taken down.
  void TearDown() override {
    connector->Deinitialise();
    BleTestEnv::TearDown();
  }

  // Callbacks run on the main thread, the time-out on the timer's thread.
  struct Seen {
    std::mutex m;
    std::vector<std::string> connected, disconnected, timedOut;
    // Negative until a time-out has come, so a check against a real time fails if none did.
    double timedOutAt = -1;
  };
  // Starts one attempt whose three callbacks only record the address they are given. They capture
  // this fixture, which therefore has to outlive the attempt.
  void Attempt(const std::string& address, const std::string& characteristic = Awaited()) {
    connector->ConnectWithTimeout(
        address,
        [this](const std::string& a) {
          std::lock_guard g(seen.m);
          seen.connected.push_back(a);
        },
        [this](const std::string& a) {
          std::lock_guard g(seen.m);
          seen.disconnected.push_back(a);
        },
        [this](const std::string& a) {
          std::lock_guard g(seen.m);
          seen.timedOut.push_back(a);
          // Taken inside the callback, because the test may notice the time-out only some time
          // after it fired.
          seen.timedOutAt = Elapsed();
        },
        kTimeout, characteristic);
  }
  // Takes a pointer to a member, so one locked helper serves all three lists.
  std::size_t Count(std::vector<std::string> Seen::*list) {
    std::lock_guard g(seen.m);
    return (seen.*list).size();
  }
  void RunFor(double seconds) { RunUntil([] { return false; }, seconds); }
  void ExpectTimeOutAt(double seconds) {
    ExpectAt([&] { return Count(&Seen::timedOut) > 0; }, seconds);
    // The time-out must not come early either, which the wait above alone would not show as
    // exactly.
    EXPECT_GE(seen.timedOutAt, seconds);
  }

  std::shared_ptr<OVConnector> connector = std::make_shared<OVConnector>();
  std::shared_ptr<sim::VirtualBrush> brush;
  Seen seen;
};

TEST_F(OVConnectorTest, ALinkThatOffersTheAwaitedCharacteristicConnectsOnceWithoutTimeOut) {
  Attempt(brush->Address());
  ASSERT_TRUE(RunUntil([&] { return Count(&Seen::connected) > 0; }));
  EXPECT_EQ(seen.connected, std::vector<std::string>{brush->Address()});
  EXPECT_FALSE(connector->Connecting());
  EXPECT_FALSE(connector->HasTimeoutTimer());
  // Runs past the 8 s, so a timer that was not stopped by the success would fire now.
  RunFor(10);
  EXPECT_EQ(Count(&Seen::timedOut), 0u);
  EXPECT_EQ(Count(&Seen::connected), 1u);

  // Link down after the connection: reported whatever the flags.
  central->RemovePeripheral(brush->Address());
  ASSERT_TRUE(RunUntil([&] { return Count(&Seen::disconnected) > 0; }));
  EXPECT_EQ(seen.disconnected, std::vector<std::string>{brush->Address()});
}

// A time-out does not take back the connect request, so the link can still come up later. It
// belongs to no attempt then and has to be closed, or the brush would stay occupied.
TEST_F(OVConnectorTest, NoLinkTimesOutAfterEightSecondsAndALateLinkIsDropped) {
  brush->SetConnectable(false);
  Attempt(brush->Address());
  ASSERT_TRUE(RunUntil([&] { return connector->Connecting(); }));
  ExpectTimeOutAt(kTimeout);
  EXPECT_EQ(seen.timedOut, std::vector<std::string>{brush->Address()});
  EXPECT_FALSE(connector->Connecting());

  brush->SetConnectable(true);  // the phone's connect request is still pending
  ASSERT_TRUE(RunUntil([&] { return logs.Count("Dropped timed out connection.") > 0; }));
  EXPECT_EQ(logs.Count("Connected to a timed out connection."), 1);
  RunFor(1);
  EXPECT_FALSE(central->IsConnected(brush->Address()));
  EXPECT_EQ(Count(&Seen::connected), 0u);
}

TEST_F(OVConnectorTest, ALinkUpForAnotherAddressIsDroppedWithoutCallback) {
  Attempt(brush->Address());
  // Issues the connect first, so the foreign address meets an attempt that is really under way.
  central->Deliver();
  connector->OnConnected("DE:AD:BE:EF:00:01");
  EXPECT_EQ(logs.Count("Connected to a timed out connection."), 1);
  EXPECT_TRUE(connector->Connecting());  // the attempt asked for goes on
  ASSERT_TRUE(RunUntil([&] { return Count(&Seen::connected) > 0; }));
  EXPECT_EQ(seen.connected, std::vector<std::string>{brush->Address()});
}

// No connect is issued for an empty address, but the timer runs all the same, so the caller still
// gets an answer after 8 s.
TEST_F(OVConnectorTest, AnEmptyAddressWarnsAndStillTimesOut) {
  Attempt("");
  central->Deliver();
  EXPECT_EQ(logs.Count("Can't connect, adress empty."), 1);
  EXPECT_FALSE(connector->Connecting());
  ExpectTimeOutAt(kTimeout);
  EXPECT_EQ(seen.timedOut, std::vector<std::string>{""});
}

TEST_F(OVConnectorTest, ARetryFromTheTimeOutCallbackConnects) {
  brush->SetConnectable(false);
  std::atomic<int> timeouts{0};
  std::function<void(const std::string&)> onTimeout = [&](const std::string& address) {
    // A second time-out is only counted and starts nothing, so a failed retry shows as a count of
    // 2 and does not loop.
    if (++timeouts > 1) return;
    brush->SetConnectable(true);
    connector->ConnectWithTimeout(  // on the timer's thread, as the state machine retries
        address, [&](const std::string& a) { seen.connected.push_back(a); }, {}, onTimeout, kTimeout, Awaited());
  };
  connector->ConnectWithTimeout(brush->Address(), {}, {}, onTimeout, kTimeout, Awaited());
  ASSERT_TRUE(RunUntil([&] { return !seen.connected.empty(); })) << logs.Dump();
  RunFor(10);
  EXPECT_EQ(timeouts.load(), 1);
  EXPECT_EQ(seen.connected.size(), 1u);
}

// The match is made on the exact text, so the same UUID in upper case is never found.
TEST_F(OVConnectorTest, ALinkWithoutTheAwaitedCharacteristicTimesOutAndIsDropped) {
  // Asked in upper case: the discovered lower-case text does not count.
  std::string upper = Awaited();
  // The cast is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Attempt(brush->Address(), upper);
  ASSERT_TRUE(RunUntil([&] { return connector->Connected(); }));
  // The link is up, so connecting is over, but the attempt is not: the timer has to go on until
  // the characteristic is found.
  EXPECT_FALSE(connector->Connecting());
  EXPECT_TRUE(connector->HasTimeoutTimer());
  ExpectTimeOutAt(kTimeout);
  ASSERT_TRUE(RunUntil([&] { return !central->IsConnected(brush->Address()); }));
  EXPECT_EQ(Count(&Seen::connected), 0u);
}

TEST_F(OVConnectorTest, ALinkDownDuringTheAttemptEndsItWithoutTimeOut) {
  brush->SetConnectable(false);
  Attempt(brush->Address());
  ASSERT_TRUE(RunUntil([&] { return connector->Connecting(); }));
  // Called directly in place of the central. It must stop the timer too, or the caller would be
  // told of the same failure twice.
  connector->OnDisconnected(brush->Address());  // the plugin gave up on the link
  EXPECT_FALSE(connector->Connecting());
  EXPECT_FALSE(connector->HasTimeoutTimer());
  EXPECT_EQ(Count(&Seen::disconnected), 1u);
  RunFor(10);
  EXPECT_EQ(Count(&Seen::timedOut), 0u);
}

TEST_F(OVConnectorTest, ANewAttemptStopsTheEarlierTimer) {
  Attempt("DE:AD:BE:EF:00:01");
  RunFor(5);
  Attempt("DE:AD:BE:EF:00:02");
  // The second attempt starts at 5 s and has 8 s of its own, so it ends at 13 s. The first timer
  // would have fired at 8 s.
  ExpectTimeOutAt(13);
  RunFor(10);
  EXPECT_EQ(seen.timedOut, std::vector<std::string>{"DE:AD:BE:EF:00:02"});
}

TEST_F(OVConnectorTest, DeinitialiseEndsTheAttemptSilently) {
  Attempt(brush->Address());
  connector->Deinitialise();  // before the hand-over ran: the connect is never issued
  // Longer than the time-out, so both a late connect and a timer left running would be seen.
  RunFor(10);
  EXPECT_FALSE(connector->Connecting());
  EXPECT_EQ(Count(&Seen::timedOut), 0u);
  EXPECT_EQ(Count(&Seen::connected), 0u);
  EXPECT_FALSE(central->IsConnected(brush->Address()));
}

TEST_F(OVConnectorTest, DisconnectDropsTheLink) {
  Attempt(brush->Address());
  ASSERT_TRUE(RunUntil([&] { return Count(&Seen::connected) > 0; }));
  connector->Disconnect(brush->Address());
  // The request is only passed on by Disconnect, so the link is checked after the central has
  // reported it down.
  ASSERT_TRUE(RunUntil([&] { return logs.Count("Disconnected due to app request.") > 0; }));
  EXPECT_FALSE(central->IsConnected(brush->Address()));
}

}  // namespace
