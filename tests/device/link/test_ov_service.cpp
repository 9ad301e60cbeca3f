/*
 * Exercises the shared read, write and notification logic of the BLE services against a simulated
 * brush that is already connected. Requests go out through the central, and their answers arrive
 * only while the test advances the clock, so most tests issue a call, check its immediate effect
 * and then run until the callback. A static retry hook records the address and service name of
 * repeatable requests. Writes are guarded by a busy flag in each service object, which
 * confirmation, cancelling or a time-out ends.
 */
#include "device/link/ov_service.h"

#include <gtest/gtest.h>

#include "device/link/ov_service_sensors.h"
#include "ov_ble_test_env.h"
#include "platform/tasks/task_distributor.h"

namespace {

using Ondavi::OVService;
using Ondavi::OVServiceSensors;

// A service that writes the brush's API characteristic, as the API service does.
class WritingService : public OVService {
 public:
  // One characteristic serves for both reading and writing. It must be passed to SetReadUUID
  // before the move into writeUUID, which would leave it empty.
  WritingService(std::string address, std::string service, std::string characteristic)
      : OVService(std::move(address)) {
    SetServiceUUID(std::move(service));
    SetReadUUID(characteristic);
    writeUUID = std::move(characteristic);
  }
  // Declaring this override hides the base overload that takes a UUID and a callback; the using
  // declaration below makes it callable again.
  void ReadCharacteristic() override {}
  using OVService::ReadCharacteristic;
};

TEST(OVServiceNames, FullUuidAndClassNames) {
  EXPECT_EQ(OVService::FullUUID("2202"), "54022202-0200-afb1-e511-542660cd3e69");
  // The short code is lowered on the way in, so E628 and e628 give the same UUID.
  EXPECT_EQ(OVService::FullUUID("E628"), "5402e628-0200-afb1-e511-542660cd3e69");
  EXPECT_EQ(OVServiceSensors::SensorsServiceUUID, OVService::FullUUID("2202"));
  EXPECT_EQ(OVServiceSensors::SensorsReadUUID, OVService::FullUUID("E628"));
  EXPECT_EQ(OVService::ClassNameOf<OVServiceSensors>(), "OVServiceSensors");
  // Asked through a base pointer, the name is still that of the derived class. The retry hook
  // relies on this to say which service made a request.
  std::shared_ptr<OVService> base = std::make_shared<OVServiceSensors>("AA");
  EXPECT_EQ(base->ClassName(), "OVServiceSensors");
  EXPECT_EQ(base->writeUUID, "");
}

class OVServiceTest : public linktest::BleTestEnv {
 protected:
  void SetUp() override {
    BleTestEnv::SetUp();
    InitialiseCentral();
    brush = AddBrush(Ondavi::DeviceModel::Gen2017);
    central->Connect(brush->Address(), {}, {}, {}, {});
    ASSERT_TRUE(RunUntil([&] { return central->IsConnected(brush->Address()); }));
    // Lets the traffic of the connection settle first, so the retry list and the timings start
    // from a quiet link.
    ASSERT_TRUE(central->RunUntilIdle());
    OVService::RetryMechanism = [this](const std::string& address, const std::string& name) {
      retries.emplace_back(address, name);
    };
  }
  void TearDown() override {
    // The static hook captures this fixture and must not outlive it.
    OVService::RetryMechanism = nullptr;
    BleTestEnv::TearDown();
  }
  // Makes a new service object on each call, so two results address the same brush but do not
  // share a busy flag.
  std::shared_ptr<WritingService> Api() {
    return std::make_shared<WritingService>(brush->Address(), brush->ApiService(), brush->ApiCharacteristic());
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::vector<std::pair<std::string, std::string>> retries;
};

TEST_F(OVServiceTest, OneWriteAtATimePerService) {
  auto api = Api();
  std::vector<std::string> done;
  auto onWrite = [&](const std::string& c) { done.push_back(c); };
  EXPECT_TRUE(api->WriteCharacteristic(api->writeUUID, OVService::Bytes{0x01}, onWrite));
  EXPECT_TRUE(api->isWriting);
  // The flag is set within the first call, before any confirmation, so a second write is refused
  // at once and not queued. The brush later shows 01 and 03, never 02.
  EXPECT_FALSE(api->WriteCharacteristic(api->writeUUID, OVService::Bytes{0x02}, onWrite));
  EXPECT_EQ(logs.Count("Aborting write, already writing."), 1);
  ASSERT_TRUE(RunUntil([&] { return !api->isWriting; }));
  EXPECT_EQ(done, std::vector<std::string>{api->writeUUID});
  EXPECT_TRUE(api->WriteCharacteristic(api->writeUUID, OVService::Bytes{0x03}, onWrite));
  ASSERT_TRUE(RunUntil([&] { return done.size() == 2; }));
  auto writes = brush->Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].data, OVService::Bytes{0x01});
  EXPECT_EQ(writes[1].data, OVService::Bytes{0x03});

  // Another service object of the same brush has its own busy flag.
  auto other = Api();
  EXPECT_TRUE(api->WriteCharacteristic(api->writeUUID, OVService::Bytes{0x04}));
  EXPECT_TRUE(other->WriteCharacteristic(other->writeUUID, OVService::Bytes{0x05}));
}

TEST_F(OVServiceTest, AWriteWithoutBytesOrCharacteristicIsRefusedAndLeavesTheFlag) {
  auto api = Api();
  EXPECT_FALSE(api->WriteCharacteristic(api->writeUUID, std::nullopt));
  // An empty UUID counts as a missing characteristic, which is what the logged context reports for
  // this second refusal.
  EXPECT_FALSE(api->WriteCharacteristic("", OVService::Bytes{0x01}));
  EXPECT_EQ(logs.Count("Aborting write."), 2);
  EXPECT_EQ(logs.Context("Aborting write."), R"({"characteristicNull":true,"dataNull":false,"dispatcherNull":false})");
  EXPECT_FALSE(api->isWriting);
  // Stands for another write in progress: a refused call must not clear a flag it did not set.
  // Only CancelWrite releases it here.
  api->isWriting = true;
  EXPECT_FALSE(api->WriteCharacteristic(api->writeUUID, std::nullopt));
  EXPECT_TRUE(api->isWriting);
  api->CancelWrite();
  EXPECT_FALSE(api->isWriting);
}

TEST_F(OVServiceTest, WaitingOnTheBusyFlagEndsWithTheConfirmationOrTheWriteTimeOut) {
  auto api = Api();
  // -1 means still waiting, 0 timed out and 1 confirmed. It is atomic because the waiting task
  // writes it while the test thread polls it.
  std::atomic<int> outcome{-1};
  auto wait = [&] {
    // WaitWhileWriting blocks its caller, so it needs its own task; on the test thread it would
    // stop the clock that has to deliver the confirmation.
    return platform::TaskDistributor::Dispatch("WaitTask", 0, [&](std::stop_token) {
      outcome = api->WaitWhileWriting() ? 1 : 0;
    });
  };
  // Confirmed: the waiter goes on as soon as the write is done.
  ASSERT_TRUE(api->WriteCharacteristic(api->writeUUID, OVService::Bytes{0x01}));
  auto first = wait();
  ASSERT_TRUE(RunUntil([&] { return outcome.load() != -1; }));
  EXPECT_EQ(outcome.load(), 1);
  EXPECT_LT(Elapsed(), 1.0);
  // The first task must have ended before the outcome is reset, and both must end before the
  // locals they use by reference go away.
  first.Join(platform::Seconds(1));

  // Never confirmed: the waiter gives up after the write time-out instead of waiting forever.
  brush->WithholdWriteConfirmations(1);
  outcome = -1;
  ASSERT_TRUE(api->WriteCharacteristic(api->writeUUID, OVService::Bytes{0x02}));
  double began = Elapsed();
  auto second = wait();
  // The time-out is in milliseconds and the test clock in seconds, hence the division.
  ExpectAt([&] { return outcome.load() != -1; }, began + OVService::ReadWriteTimeout / 1000.0);
  EXPECT_EQ(outcome.load(), 0);
  second.Join(platform::Seconds(1));
}

TEST_F(OVServiceTest, NotificationsSwitchOnceAndCarryTheBytesAsReceived) {
  auto sensors = std::make_shared<OVServiceSensors>(brush->Address());
  int enabled = 0;
  std::vector<Ondavi::OVCharacteristicNotification> received;
  std::string from;
  sensors->EnableNotifications([&](const std::string&, const std::string&) { ++enabled; },
                               [&](const std::string& address, const Ondavi::OVCharacteristicNotification& n) {
                                 from = address;
                                 received.push_back(n);
                               });
  // The retry entry is made as soon as notifications are requested, before the brush has answered.
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_EQ(retries[0], std::make_pair(brush->Address(), std::string("OVServiceSensors")));
  ASSERT_TRUE(RunUntil([&] { return received.size() >= 3; }));
  EXPECT_EQ(enabled, 1);
  EXPECT_TRUE(sensors->notificationsEnabled);
  EXPECT_EQ(from, brush->Address());
  EXPECT_EQ(received[0].CharacteristicUUID, OVServiceSensors::SensorsReadUUID);
  EXPECT_EQ(received[0].Data, brush->PacketAt(0));

  // This call passes an empty packet handler. Since it is refused, the first handler stays in
  // place and packets keep arriving below, with no second enabled callback.
  sensors->EnableNotifications([&](const std::string&, const std::string&) { ++enabled; }, {});
  EXPECT_EQ(logs.Count("Notifications already enabled."), 1);
  std::size_t before = received.size();
  ASSERT_TRUE(RunUntil([&] { return received.size() > before + 2; }));
  EXPECT_EQ(enabled, 1);

  std::string disabledFor;
  sensors->DisableNotifications([&](const std::string& address, const std::string&) { disabledFor = address; });
  ASSERT_TRUE(RunUntil([&] { return !disabledFor.empty(); }));
  EXPECT_EQ(disabledFor, brush->Address());
  EXPECT_FALSE(sensors->notificationsEnabled);
  // Already off, so this callback must never run. The delivery that follows flushes anything
  // pending before the address is checked for being unchanged.
  sensors->DisableNotifications([&](const std::string&, const std::string&) { disabledFor = "again"; });
  EXPECT_EQ(logs.Count("Notifications already disabled."), 1);
  central->Deliver();
  EXPECT_EQ(disabledFor, brush->Address());
}

TEST_F(OVServiceTest, ReadsAreRecordedForRetryAndAnswerUnchanged) {
  auto api = Api();
  // Connecting may already have caused reads, so the count is compared with this starting value
  // instead of zero.
  int readsBefore = central->Stats().reads;
  auto sensors = std::make_shared<OVServiceSensors>(brush->Address());
  sensors->ReadCharacteristic();  // nothing to repeat on the sensor stream
  central->Deliver();
  EXPECT_EQ(central->Stats().reads, readsBefore);

  auto info = std::make_shared<WritingService>(brush->Address(), "0000180a-0000-1000-8000-00805f9b34fb", "");
  std::string uuid;
  OVService::Bytes value;
  info->ReadCharacteristic("00002a24-0000-1000-8000-00805f9b34fb", [&](const std::string& c, const OVService::Bytes& b) {
    uuid = c;
    value = b;
  });
  // A single entry also shows that the sensor service's empty read above recorded nothing to
  // retry.
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_EQ(retries[0].second, "WritingService");
  ASSERT_TRUE(RunUntil([&] { return !uuid.empty(); }));
  EXPECT_EQ(uuid, "00002a24-0000-1000-8000-00805f9b34fb");
  EXPECT_EQ(std::string(value.begin(), value.end()), brush->DeviceInfoText(sim::DeviceInfoField::ModelNumber));
}

TEST_F(OVServiceTest, AnswersForAServiceThatIsGoneAreDropped) {
  // Lives outside the block because the callback holds it by reference and the answer could arrive
  // after the service is gone.
  bool called = false;
  {
    // This is the only owner, so the service is destroyed at the end of the block while its read
    // is still unanswered. Running the link until idle then gives the answer every chance to
    // arrive.
    auto info = std::make_shared<WritingService>(brush->Address(), "0000180a-0000-1000-8000-00805f9b34fb", "");
    info->ReadCharacteristic("00002a24-0000-1000-8000-00805f9b34fb",
                             [&](const std::string&, const OVService::Bytes&) { called = true; });
  }
  central->RunUntilIdle();
  EXPECT_FALSE(called);
}

}  // namespace
