// The brush side of the command protocol, checked against answers written out by hand from
// the wire tables (so that the app and the simulator cannot agree on a mistake).

#include "sim/brush/api_responder.h"

#include <gtest/gtest.h>

#include "platform/ble/virtual_ble_central.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "sim/brush/brush_factory.h"
#include "sim/brush/brush_uuids.h"

namespace sim {
namespace {

using Ondavi::DeviceModel;

class ApiResponderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::Drain();
    central.Initialise(true, false, {}, {});
    central.Deliver();
  }
  void TearDown() override { platform::MainThreadDispatcher::Drain(); }

  void Link(DeviceModel model) {
    brush = MakeBrush(model, "C0:00:00:00:00:09", clock);
    api = ApiResponder::Attach(brush, clock);
    central.AddPeripheral(brush);
    central.Connect(brush->Address(), {}, {}, {}, {});
    ASSERT_TRUE(central.RunUntilIdle());
    central.SubscribeWithDeviceAddress(
        brush->Address(), brush->ApiService(), brush->ApiCharacteristic(), {},
        [this](const std::string&, const std::string&, const Bytes& b) { answers.push_back(b); });
    ASSERT_TRUE(central.RunUntilIdle());
  }
  // Writes a command and collects what the brush notifies; false when it was not confirmed.
  bool Send(const Bytes& cmd) {
    bool confirmed = false;
    central.WriteCharacteristic(brush->Address(), brush->ApiService(), brush->ApiCharacteristic(), cmd,
                                static_cast<int>(cmd.size()), true,
                                [&](const std::string&) { confirmed = true; });
    central.RunUntilIdle();
    return confirmed;
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::ble::VirtualBleCentral central{clock};
  std::shared_ptr<VirtualBrush> brush;
  std::shared_ptr<ApiResponder> api;
  std::vector<Bytes> answers;
};

// The motor current of the sensor stream follows the calibration the brush answers with and
// the motor power it was given last (parameter 46), also after a reset to factory values.
TEST_F(ApiResponderTest, SensorStreamFollowsCalibrationAndMotorPower) {
  Link(DeviceModel::Pulsar);
  EXPECT_EQ(brush->Format().motor, (MotorLoad{{30, 80, 160, 150}, 100}));
  api->SetCalibration({40, 90, 160, 150});
  ASSERT_TRUE(Send({0x11, 0x2E, 0x5D, 0x00, 0x00, 0x00}));  // parameter 46 = 93
  EXPECT_EQ(brush->Format().motor, (MotorLoad{{40, 90, 160, 150}, 93}));
  ASSERT_TRUE(Send({0x13}));
  EXPECT_EQ(brush->Format().motor, (MotorLoad{{40, 90, 160, 150}, 100}));
}

TEST_F(ApiResponderTest, AnswersEchoTheirCommand) {
  Link(DeviceModel::Pulsar);
  api->SetCalibration({0x1E, 0x50, 0xA0, 0x96});
  api->SetClock(0x01020304, true);
  ASSERT_TRUE(Send({0x10, 0x31}));
  ASSERT_TRUE(Send({0x11, 0x17, 0x5A, 0x00, 0x00, 0x00}));
  ASSERT_TRUE(Send({0x10, 0x17}));
  ASSERT_TRUE(Send({0x15}));
  ASSERT_TRUE(Send({0x1B}));
  ASSERT_TRUE(Send({0x21}));
  EXPECT_EQ(answers, (std::vector<Bytes>{{0x10, 0x31, 0x03, 0x00, 0x00, 0x00},
                                         {0x10, 0x17, 0x5A, 0x00, 0x00, 0x00},
                                         {0x15, 0x1E, 0x50, 0xA0, 0x96},
                                         {0x1B, 0x04, 0x03, 0x02, 0x01, 0x01},
                                         {0x21, 0x05}}));
  EXPECT_EQ(api->ParameterWrites(), (std::vector<ApiResponder::ParameterWrite>{{23, 90}}));
}

TEST_F(ApiResponderTest, MemoryIsReadAsTwentyBytePacketsAndCleared) {
  Link(DeviceModel::Pulsar);
  Bytes image(16384, 0);
  for (int i = 0; i < 20; ++i) image[static_cast<std::size_t>(0x100 + i)] = static_cast<std::uint8_t>(i + 1);
  api->LoadMemory(image);
  ASSERT_TRUE(Send({0x32, 0x14, 0x00, 0x00, 0x01}));  // 20 bytes from 0x0100
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0],
            (Bytes{0x32, 0x10, 0x00, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(answers[1], (Bytes{0x32, 0x04, 0x10, 0x01, 17, 18, 19, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(Send({0x35}));
  EXPECT_EQ(api->Memory(), Bytes(16384, 0));
  EXPECT_EQ(api->MemoryClears(), 1);
}

TEST_F(ApiResponderTest, FaultsHitTheChosenCommand) {
  Link(DeviceModel::Pulsar);
  api->InjectFault({ApiFault::NoConfirmation, 0x11});
  api->InjectFault({ApiFault::WrongEcho, 0x10});
  api->InjectFault({ApiFault::ShortAnswer, 0x21});
  EXPECT_FALSE(Send({0x11, 0x17, 0x5A, 0x00, 0x00, 0x00}));
  EXPECT_EQ(api->Parameter(23), 120);  // the lost write changed nothing
  EXPECT_TRUE(Send({0x10, 0x31}));
  EXPECT_TRUE(Send({0x21}));
  EXPECT_TRUE(Send({0x10, 0x31}));  // the fault was used up
  EXPECT_EQ(answers,
            (std::vector<Bytes>{
                {0x10, 0x32, 0x03, 0x00, 0x00, 0x00}, {0x21}, {0x10, 0x31, 0x03, 0x00, 0x00, 0x00}}));
}

TEST_F(ApiResponderTest, PlatformThreeMemoryIsBlankedWithFF) {
  Link(DeviceModel::OrbitPro);
  EXPECT_EQ(brush->ApiService(), uuids::kApiServiceP3);
  ASSERT_TRUE(Send({0x35}));
  EXPECT_EQ(api->Memory(), Bytes(16384, 0xFF));
}

}  // namespace
}  // namespace sim
