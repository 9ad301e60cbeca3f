// The device layer re-created while the app runs: the core object destroyed while the BLE
// stack hangs in its start after a return to the app, then OVCore::Initialise again. The
// backend client and the device manager outlive the core; the new core makes a new BLE
// interface and a new OVInput, and player 1's brush must come back to Ready and behave as
// before (errors repeated, focus followed).

#include "device/link/ov_connection_manager.h"
#include "device/link/ov_service.h"
#include "input_env.h"
#include "sim/brush/api_responder.h"

using namespace Ondavi;
using inputtest::InputEnv;

namespace {

class CoreRestartTest : public InputEnv {
 protected:
  CoreRestartTest() : InputEnv(/*realConnections=*/true) {}

  void SetUp() override {
    InputEnv::SetUp();
    sim::BrushingScript script;
    script.Add(BrushingDirection::Up, BrushingSpeed::Good, 5);
    script.loop = true;
    brush = sim::MakeBrush(DeviceModel::Gen2017, script, "", clock);
    brush->SetSerialNumber("SN-RESTART");
    api = sim::ApiResponder::Attach(brush, clock);
    central->AddPeripheral(brush);
    StartLayer();
    ASSERT_TRUE(Ready());
  }

  bool Ready(double seconds = 30) {
    return RunUntil(
        [] {
          OVInput* in = OVCore::Input.Get();
          return in && in->GetConnectionState(1) == ConnectionState::Ready;
        },
        seconds);
  }

  // Away for `seconds` (the layer shuts the radio down), then back with the stack's next start
  // left unanswered.
  void LeaveAndReturnStuck(double seconds) {
    engine->LeaveApp();
    RunUntil([] { return false; }, seconds);
    ASSERT_EQ(Ble(), BLEInterfaceState::Deinitialised);
    central->WithholdInitialise();
    engine->ReturnToApp();
    ASSERT_FALSE(RunUntil([this] { return Ble() != BLEInterfaceState::Initialising && Ble() != BLEInterfaceState::Deinitialised; }, 1.5));
    ASSERT_EQ(Ble(), BLEInterfaceState::Initialising);
  }

  // What the connection screen does: the core object goes, and at the end of the frame in
  // which it went the core is started again.
  void RestartCore() {
    platform::engine::GameObject* container = engine->Find("OVCoreContainer");
    ASSERT_NE(container, nullptr);
    platform::engine::Destroy(container);
    Frame();
    ASSERT_EQ(OVCore::Instance(), nullptr);
    ASSERT_EQ(OVCore::BluetoothManager, nullptr);
    ASSERT_EQ(OVCore::Input.Get(), nullptr);
    OVCore::Initialise();
    input = dynamic_cast<inputtest::TestInput*>(OVCore::Input.Get());
    ASSERT_NE(input, nullptr);
  }

  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> api;
};

TEST_F(CoreRestartTest, NewCoreConnectsPlayerOneAgainAndKeepsTheLongLivedManagers) {
  auto backend = OVCore::Backend;
  auto devices = OVCore::DeviceManager;
  auto oldBle = OVCore::BluetoothManager;
  LeaveAndReturnStuck(5);
  RestartCore();
  EXPECT_EQ(OVCore::Backend, backend);
  EXPECT_EQ(OVCore::DeviceManager, devices);
  ASSERT_NE(OVCore::BluetoothManager, nullptr);
  EXPECT_NE(OVCore::BluetoothManager, oldBle);
  ASSERT_TRUE(Ready()) << EnumName(input->GetConnectionState(1));
  EXPECT_EQ(input->GetSerial(1), "SN-RESTART");
  EXPECT_EQ(Ble(), BLEInterfaceState::Initialised);
  // The brush plays as before.
  EXPECT_TRUE(RunUntil([&] { return input->GetDirection(1) == BrushingDirection::Up; }, 10));
}

TEST_F(CoreRestartTest, ReadErrorsOfTheNewInterfaceAreRepeated) {
  LeaveAndReturnStuck(5);
  RestartCore();
  // The first read of the next connection fails once; the connection manager repeats it.
  platform::ble::LinkFault fault;
  fault.operation = platform::ble::GattOperation::Read;
  central->InjectFault(fault);
  ASSERT_TRUE(Ready()) << EnumName(input->GetConnectionState(1));
  auto connections = std::dynamic_pointer_cast<OVConnectionManager>(OVCore::DeviceManager->ConnectionManager);
  ASSERT_NE(connections, nullptr);
  EXPECT_EQ(connections->ErrorRetries(brush->Address()), 1);
}

TEST_F(CoreRestartTest, NewLayerFollowsTheNextLeaveAndReturn) {
  LeaveAndReturnStuck(5);
  RestartCore();
  ASSERT_TRUE(Ready());
  engine->LeaveApp();
  RunUntil([] { return false; }, 3);
  EXPECT_EQ(Ble(), BLEInterfaceState::Deinitialised);
  EXPECT_EQ(input->GetConnectionState(1), ConnectionState::None);
  engine->ReturnToApp();
  ASSERT_TRUE(Ready()) << EnumName(input->GetConnectionState(1));
}

}  // namespace
