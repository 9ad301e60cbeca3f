// OVInput against a stand-in connection state machine: player checks, connection operations
// from every state, two-player bookkeeping, session time, commands and text fields.

#include <functional>

#include "device/link/ov_leds.h"
#include "device/sensing/ov_statistics.h"
#include "input_env.h"

using namespace Ondavi;
using inputtest::InputEnv;

namespace {

// InputEnv is built with its default, so FakeConnectionManager serves the requests: it counts them
// and puts the brush into Scanning, and no radio traffic changes the state afterwards. Tests
// therefore write ConnectionState by hand and then call OVInput or run a frame.
class FacadeTest : public InputEnv {
 protected:
  // The base set-up comes first because it installs the clock, the virtual radio and the hooks
  // that StartLayer relies on. A failed ASSERT inside StartLayer is fatal during SetUp, so the
  // test body is then skipped.
  void SetUp() override {
    InputEnv::SetUp();
    StartLayer();
  }
  // Player 1's brush object, which Initialise requested once the interface was up.
  std::shared_ptr<OVDevice> Brush1() { return input->Slot(0); }
};

TEST_F(FacadeTest, CoreBuildsTheWholeLayer) {
  EXPECT_NE(OVCore::Backend, nullptr);
  EXPECT_NE(OVCore::BluetoothManager, nullptr);
  // ASSERT rather than EXPECT, because the next two checks dereference the pointer.
  ASSERT_NE(OVCore::DeviceManager, nullptr);
  EXPECT_NE(OVCore::DeviceManager->FirmwareManager, nullptr);
  EXPECT_NE(OVCore::DeviceManager->PressureCalibrator, nullptr);
  // OVInput is a component on the core's own game object, so the two are destroyed together.
  EXPECT_EQ(input->gameObject(), OVCore::Instance()->gameObject());
  // The diagnostics stay away while their switches are off.
  EXPECT_EQ(OVCore::DebugOverlay.Get(), nullptr);
  EXPECT_EQ(OVCore::BatteryTest.Get(), nullptr);
  EXPECT_NE(input->Slot(0)->DataCollector, nullptr);
}

// Every getter for a player outside 1..2 warns and gives its empty value.
TEST_F(FacadeTest, GettersOutsideThePlayerRangeGiveEmptyValues) {
  ASSERT_NE(Brush1(), nullptr);
  Brush1()->ConnectionState = ConnectionState::Ready;  // the real brush answers, the bad number not
  Brush1()->BrushingDirection = BrushingDirection::Left;
  // Each entry pairs a getter's name, used in failure messages, with a check that its result is
  // the empty value for that type. A new getter that takes a player belongs here too.
  const std::vector<std::pair<const char*, std::function<bool(OVInput&, int)>>> empties = {
      {"GetConnectionState",
       [](OVInput& i, int p) { return i.GetConnectionState(p) == ConnectionState::None; }},
      {"GetAddress", [](OVInput& i, int p) { return i.GetAddress(p).empty(); }},
      {"GetDirection", [](OVInput& i, int p) { return i.GetDirection(p) == BrushingDirection::None; }},
      {"GetSpeed", [](OVInput& i, int p) { return i.GetSpeed(p) == BrushingSpeed::None; }},
      {"GetPressure", [](OVInput& i, int p) { return i.GetPressure(p) == BrushingPressure::None; }},
      {"GetPressureRaw", [](OVInput& i, int p) { return i.GetPressureRaw(p) == 0; }},
      {"GetSpeedRaw", [](OVInput& i, int p) { return i.GetSpeedRaw(p) == 0; }},
      {"GetSessionStats",
       [](OVInput& i, int p) { return i.GetSessionStats(p)->GetSessionDuration() == 0.0f; }},
      {"GetSerial", [](OVInput& i, int p) { return i.GetSerial(p).empty(); }},
      {"GetDeviceInfo", [](OVInput& i, int p) { return !i.GetDeviceInfo(p).has_value(); }},
      {"GetBatteryLevel", [](OVInput& i, int p) { return i.GetBatteryLevel(p) == BatteryLevel::None; }},
      {"IsPlatform3", [](OVInput& i, int p) { return !i.IsPlatform3(p); }},
      {"IsElectric", [](OVInput& i, int p) { return !i.IsElectric(p); }},
      {"IsAdults", [](OVInput& i, int p) { return !i.IsAdults(p); }},
      {"AreFeaturesAvailable",
       [](OVInput& i, int p) { return !i.AreFeaturesAvailable(DeviceFeatures::LedEffects, p); }},
      {"GetMotorMode", [](OVInput& i, int p) { return i.GetMotorMode(p) == MotorMode::None; }},
      {"IsMotorRunning", [](OVInput& i, int p) { return !i.IsMotorRunning(p); }},
  };
  for (int player : {0, 3, -1}) {
    for (const auto& [name, isEmpty] : empties) {
      // Cleared before each call, so a count of 1 means that this getter warned once, not that an
      // earlier warning is being counted again.
      logs.Clear();
      EXPECT_TRUE(isEmpty(*input, player)) << name << " player " << player;
      EXPECT_EQ(logs.Count("Player out of range."), 1) << name << " player " << player;
    }
  }
  // The log was last cleared before the final getter of the last player in the list, so the one
  // remaining context carries -1.
  EXPECT_EQ(logs.Context("Player out of range."), R"({"player":-1,"minPlayer":1,"maxPlayer":2})");
  // The empty slot of player 2 gives the same values without a warning.
  logs.Clear();
  for (const auto& [name, isEmpty] : empties) EXPECT_TRUE(isEmpty(*input, 2)) << name;
  EXPECT_EQ(logs.Count("Player out of range."), 0);
  // Player 1 still reports Left, so the empty results above came from the player number and not
  // from a brush without data.
  EXPECT_EQ(input->GetDirection(1), BrushingDirection::Left);
  // A brush that is no longer Ready brushes no side, whatever it reported last.
  Brush1()->ConnectionState = ConnectionState::Disconnected;
  EXPECT_EQ(input->GetDirection(1), BrushingDirection::None);
  Brush1()->ConnectionState = ConnectionState::Ready;
  // Commands with a bad player warn and do nothing.
  logs.Clear();
  input->ToggleOndavi(3);
  input->ConnectOndavi(0, false);
  input->DisconnectOndavi(3);
  input->SetManualSectorLedControl(true, 0);
  // One warning for each of the four calls above: players 3 and 0 lie just outside the range on
  // either side.
  EXPECT_EQ(logs.Count("Player out of range."), 4);
}

// Expected outcome of both operations from one starting state. The log lists are compared whole
// and in order, so one more or one fewer OVInput message fails the case.
struct StateCase {
  ConnectionState state;
  std::vector<std::string> connectLogs;  // ConnectOndavi(1, false)
  std::vector<std::string> toggleLogs;   // ToggleOndavi(1)
  int toggleRequests;                    // new requests to the device manager by the toggle
  int toggleDisconnects;
};

TEST_F(FacadeTest, ConnectAndToggleFromEveryState) {
  // The toggle switches on below Connected and off from Connected upwards, but the operation it
  // picks can still refuse. Connecting logs "Toggling connection on." and then "Already
  // connected." with no request, and Connected logs "off" and then "Already disconnected." with no
  // call to the manager. Only Ready and Bootloader reach Disconnect.
  const std::vector<StateCase> cases = {
      {ConnectionState::None,
       {"Connecting ondavi.", "Requesting ondavi from manager."},
       {"Toggling connection on.", "Connecting ondavi.", "Requesting ondavi from manager."},
       1,
       0},
      {ConnectionState::NotFound,
       {"Connecting ondavi.", "Requesting ondavi from manager."},
       {"Toggling connection on.", "Connecting ondavi.", "Requesting ondavi from manager."},
       1,
       0},
      {ConnectionState::ConnectionError,
       {"Connecting ondavi.", "Requesting ondavi from manager."},
       {"Toggling connection on.", "Connecting ondavi.", "Requesting ondavi from manager."},
       1,
       0},
      {ConnectionState::Disconnected,
       {"Connecting ondavi.", "Requesting ondavi from manager."},
       {"Toggling connection on.", "Connecting ondavi.", "Requesting ondavi from manager."},
       1,
       0},
      {ConnectionState::Scanning,
       {"Already scanning."},
       {"Toggling connection on.", "Already scanning."},
       0,
       0},
      {ConnectionState::Connecting,
       {"Already connected."},
       {"Toggling connection on.", "Already connected."},
       0,
       0},
      {ConnectionState::Connected,
       {"Already connected."},
       {"Toggling connection off.", "Already disconnected."},
       0,
       0},
      {ConnectionState::Ready,
       {"Already connected."},
       {"Toggling connection off.", "Disconnecting ondavi."},
       0,
       1},
      {ConnectionState::Bootloader,
       {"Already connected."},
       {"Toggling connection off.", "Disconnecting ondavi."},
       0,
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EnumName(c.state));
    input->PutInSlot(0, std::make_shared<OVDevice>());
    Brush1()->ConnectionState = c.state;
    logs.Clear();
    input->ConnectOndavi(1, false);
    EXPECT_EQ(logs.Messages(), c.connectLogs);

    // The toggle needs its own brush. A connect from Disconnected, for example, makes a request,
    // and the fake manager answers by setting Scanning, so the toggle would otherwise start from
    // the wrong state.
    input->PutInSlot(0, std::make_shared<OVDevice>());
    Brush1()->ConnectionState = c.state;
    // The counters run on across all cases and include the request made by the connect above, so
    // the toggle is judged by the difference from here.
    int requests = connections->requests;
    int disconnects = connections->disconnects;
    logs.Clear();
    input->ToggleOndavi(1);
    EXPECT_EQ(logs.Messages(), c.toggleLogs);
    EXPECT_EQ(connections->requests - requests, c.toggleRequests);
    EXPECT_EQ(connections->disconnects - disconnects, c.toggleDisconnects);
  }
  // The log still holds the last case, Bootloader, which toggles off.
  EXPECT_EQ(logs.Context("Toggling connection off."), R"({"player":1})");
}

// Player 2 is a valid number with an empty slot, so neither call logs anything, and the toggle
// does not create a brush object either.
TEST_F(FacadeTest, ToggleWithoutBrushObjectDoesNothing) {
  logs.Clear();
  input->ToggleOndavi(2);
  input->DisconnectOndavi(2);
  EXPECT_TRUE(logs.Messages().empty());
  EXPECT_EQ(input->Slot(1), nullptr);
}

TEST_F(FacadeTest, ConnectRefusalsKeepTheSlot) {
  auto brush = Brush1();
  // A connect from Disconnected normally goes through, so the refusals below come from the
  // interface state or from the other player's brush.
  brush->ConnectionState = ConnectionState::Disconnected;
  auto ble = OVCore::BluetoothManager;

  ble->SetInterfaceState(BLEInterfaceState::Deinitialised);
  logs.Clear();
  input->ConnectOndavi(1, false);
  // The whole list is compared, so the refusal also has to come before "Connecting ondavi." would
  // be logged.
  EXPECT_EQ(logs.Messages(), std::vector<std::string>{"BLE interface not initialised."});

  ble->SetInterfaceState(BLEInterfaceState::Scanning);
  logs.Clear();
  input->ConnectOndavi(1, false);
  EXPECT_EQ(logs.Count("Already scanning, can scan only once at a time."), 1);

  // Another player's brush still connecting blocks a new request.
  ble->SetInterfaceState(BLEInterfaceState::Initialised);
  // Only player 2 is Connecting here. Player 1 is still Disconnected and the interface is
  // Initialised again, which leaves the other brush as the one reason to refuse.
  auto second = std::make_shared<OVDevice>();
  second->ConnectionState = ConnectionState::Connecting;
  input->PutInSlot(1, second);
  logs.Clear();
  input->ConnectOndavi(1, false);
  EXPECT_EQ(logs.Count("Already connecting, wait until device is ready."), 1);
  // The same object as at the start: three refused connects have not replaced it.
  EXPECT_EQ(Brush1(), brush);
}

TEST_F(FacadeTest, RequestedBrushIsMutedWhilePressureFeedbackIsOff) {
  input->pressureFeedbackEnabled = false;
  // NotFound is one of the states from which a connect makes a request. The brush is read from the
  // slot again afterwards, so the check applies to whatever object the request left there.
  Brush1()->ConnectionState = ConnectionState::NotFound;
  input->ConnectOndavi(1, false);
  ASSERT_NE(Brush1(), nullptr);
  EXPECT_TRUE(Brush1()->Peripherals.PressureSensor.IsMuted());
}

TEST_F(FacadeTest, BluetoothOnFromStateOnwards) {
  // Being on is weaker than being ready for use: Deinitialised counts as on here, although
  // ConnectOndavi refuses in that state.
  const std::vector<std::pair<BLEInterfaceState, bool>> cases = {
      {BLEInterfaceState::None, false},         {BLEInterfaceState::Off, false},
      {BLEInterfaceState::Restarting, false},   {BLEInterfaceState::On, true},
      {BLEInterfaceState::Deinitialised, true}, {BLEInterfaceState::Scanning, true},
  };
  for (auto [state, on] : cases) {
    OVCore::BluetoothManager->SetInterfaceState(state);
    EXPECT_EQ(input->IsBluetoothOn(), on) << EnumName(state);
  }
}

TEST_F(FacadeTest, DeviceInfoOnlyWhileReadyOrInBootloader) {
  // Walks the enum by number from 0 to Bootloader, so a state numbered above Bootloader would not
  // be visited.
  for (int s = 0; s <= static_cast<int>(ConnectionState::Bootloader); ++s) {
    auto state = static_cast<ConnectionState>(s);
    Brush1()->ConnectionState = state;
    bool expected = state == ConnectionState::Ready || state == ConnectionState::Bootloader;
    EXPECT_EQ(input->GetDeviceInfo(1).has_value(), expected) << EnumName(state);
  }
}

TEST_F(FacadeTest, PressureOnlyFromAnEnabledUnmutedDetector) {
  auto& detector = Brush1()->Peripherals.PressureSensor;
  detector.BrushingPressure = BrushingPressure::High;
  EXPECT_EQ(input->GetPressure(1), BrushingPressure::High);
  detector.Mute();
  EXPECT_EQ(input->GetPressure(1), BrushingPressure::None);
  // Unmuted first, so that the final None can only come from Disable.
  detector.Unmute();
  detector.Disable();
  EXPECT_EQ(input->GetPressure(1), BrushingPressure::None);
}

TEST_F(FacadeTest, SectorLedOnlyUnderManualControlAndWithTheFeature) {
  // The sends to the brush go nowhere; the stored sectors show what was asked.
  OVLeds::SetSinkForTesting([](const std::shared_ptr<OVDevice>&, bool, bool, bool, bool, float) {});
  auto brush = Brush1();
  brush->DeviceFeatures = DeviceFeatures::SectorLeds;
  input->SetSectorLed(BrushingDirection::Up, 1);
  // The feature is present but manual control is off, so the request does not even change the
  // stored sector.
  EXPECT_FALSE(brush->Peripherals.Leds.SectorTop);

  input->SetManualSectorLedControl(true, 1);
  EXPECT_TRUE(brush->ManualSectorLightsControl);
  input->SetSectorLed(BrushingDirection::Up, 1);
  EXPECT_TRUE(brush->Peripherals.Leds.SectorTop);

  // Manual control is still on, so only the missing SectorLeds feature can stop the next request.
  // It asks for Left because the top sector is already stored as lit and would prove nothing.
  brush->DeviceFeatures = DeviceFeatures::LedEffects;
  input->SetSectorLed(BrushingDirection::Left, 1);
  EXPECT_FALSE(brush->Peripherals.Leds.SectorLeft);
}

// ---- the per-frame step ----

TEST_F(FacadeTest, SessionTimeOfReadyBrushesOnly) {
  auto brush = Brush1();
  brush->ConnectionState = ConnectionState::Ready;
  brush->BrushingDirection = BrushingDirection::Left;
  brush->BrushingSpeed = BrushingSpeed::Good;
  brush->Peripherals.PressureSensor.BrushingPressure = BrushingPressure::High;
  brush->Peripherals.PressureSensor.Mute();  // muted: still counted
  // Half a second passes with a Ready brush, but inGameplay is still false, so no time is counted.
  Frames(5, 0.1);
  EXPECT_EQ(brush->SessionStats->GetSessionDuration(), 0.0f);  // no session yet

  input->inGameplay = true;
  Frames(5, 0.1);
  const OVStatistics& stats = *brush->SessionStats;
  // Five frames of 0.1 s give 0.5 s. The time goes separately to the side, the speed and the
  // pressure on that side; the tolerance absorbs float rounding in the sum.
  EXPECT_NEAR(stats.GetDirectionStats()->GetTime(BrushingDirection::Left), 0.5f, 1e-4f);
  EXPECT_NEAR(stats.GetSpeedStats()->GetTime(BrushingSpeed::Good), 0.5f, 1e-4f);
  EXPECT_NEAR(stats.GetPressureStats(BrushingDirection::Left)->GetTime(BrushingPressure::High), 0.5f, 1e-4f);

  // Speed None and pressure Low add nothing; a side outside None..Right counts as None.
  brush->BrushingDirection = static_cast<BrushingDirection>(7);
  brush->BrushingSpeed = BrushingSpeed::None;
  brush->Peripherals.PressureSensor.BrushingPressure = BrushingPressure::Good;
  Frames(2, 0.1);
  EXPECT_NEAR(stats.GetDirectionStats()->GetTime(BrushingDirection::None), 0.2f, 1e-4f);
  // The session length includes time on no side: 0.5 s on Left plus two frames of 0.1 s on None
  // give 0.7 s.
  EXPECT_NEAR(stats.GetSessionDuration(), 0.7f, 1e-4f);
  EXPECT_NEAR(stats.GetSpeedStats()->GetTime(BrushingSpeed::Good), 0.5f, 1e-4f);
  EXPECT_EQ(stats.GetSpeedStats()->GetTime(BrushingSpeed::None), 0.0f);

  // A brush that is not Ready adds nothing, also not to None.
  brush->ConnectionState = ConnectionState::Connected;
  Frames(3, 0.1);
  // Three more frames pass, yet the total stays at 0.7 s instead of reaching 1.0 s.
  EXPECT_NEAR(stats.GetSessionDuration(), 0.7f, 1e-4f);
}

TEST_F(FacadeTest, EscapeLatches) {
  EXPECT_FALSE(input->ESCAPE);
  platform::engine::Input::InjectKeyUp(platform::engine::KeyCode::Escape);
  // The injected key is picked up by the next frame. The three frames after it bring no new key
  // and the flag stays set, so it is not a one-frame event.
  Frame();
  EXPECT_TRUE(input->ESCAPE);
  Frames(3);
  EXPECT_TRUE(input->ESCAPE);
}

TEST_F(FacadeTest, RespawnsDispatcherAndDistributor) {
  platform::TaskDistributor::Shutdown();
  // Without this check the test could pass on a distributor that had never gone away.
  ASSERT_FALSE(platform::TaskDistributor::Exists());
  Frame();
  EXPECT_TRUE(platform::TaskDistributor::Exists());
  EXPECT_TRUE(platform::MainThreadDispatcher::Exists());
}

TEST_F(FacadeTest, ReadyBrushAddressIsKeptForReconnect) {
  auto brush = Brush1();
  brush->Address = "C0:FF:EE:00:00:01";
  brush->ConnectionState = ConnectionState::Ready;
  // The address is taken over during a frame, so one has to pass first. The array counts from 0,
  // which makes player 1 entry 0.
  Frame();
  EXPECT_EQ(input->Addresses()[0], "C0:FF:EE:00:00:01");
}

// ---- two players ----

TEST_F(FacadeTest, MultiplayerConnectsTheOtherPlayerOnceTheFirstIsReady) {
  // With player 1 still Scanning, the connect made by the mode switch ends in "Already scanning."
  // and adds no request.
  Brush1()->ConnectionState = ConnectionState::Scanning;
  logs.Clear();
  input->SetWantMultiplayer(true);
  EXPECT_EQ(logs.Messages(), (std::vector<std::string>{"Switching to multi-player mode.",
                                                       "Clearing cached IDs.", "Already scanning."}));
  logs.Clear();
  input->SetWantMultiplayer(true);  // unchanged: nothing
  EXPECT_TRUE(logs.Messages().empty());

  // A frame with player 1 not yet Ready must leave slot 1 empty; the second request waits for the
  // first brush.
  Frame();
  EXPECT_EQ(input->Slot(1), nullptr);
  Brush1()->ConnectionState = ConnectionState::Ready;
  int requests = connections->requests;
  Frame();
  EXPECT_EQ(logs.Count("Auto-connecting other player."), 1);
  EXPECT_EQ(logs.Context("Auto-connecting other player."), R"({"otherPlayer":2})");
  EXPECT_EQ(connections->requests - requests, 1);
  ASSERT_NE(input->Slot(1), nullptr);
  // The automatic connect fires once. Further frames with player 1 still Ready do not repeat it,
  // although player 2's brush has not connected.
  Frames(3);
  EXPECT_EQ(logs.Count("Auto-connecting other player."), 1);

  // Back to one player: player 2's brush is let go.
  input->Slot(1)->ConnectionState = ConnectionState::Ready;
  // Player 2's brush was made Ready first because the manager is not called from every state: from
  // Connected, a disconnect only logs "Already disconnected." and this count would not move.
  int disconnects = connections->disconnects;
  logs.Clear();
  input->SetWantMultiplayer(false);
  EXPECT_EQ(logs.Messages(),
            (std::vector<std::string>{"Switching to single-player mode.", "Disconnecting ondavi."}));
  EXPECT_EQ(connections->disconnects - disconnects, 1);
}

TEST_F(FacadeTest, AutoconnectRearmsWhenBothBrushesDrop) {
  input->SetWantMultiplayer(true);
  Brush1()->ConnectionState = ConnectionState::Ready;
  // Uses up the first automatic connect and fills slot 1, which the next lines need.
  Frame();
  Brush1()->ConnectionState = ConnectionState::Disconnected;
  input->Slot(1)->ConnectionState = ConnectionState::NotFound;
  // This frame lets the per-frame step see both brushes down at once. The log is cleared after it,
  // so the count below belongs to the second automatic connect alone.
  Frame();
  logs.Clear();
  // Both were below Connected: the next Ready brush auto-connects the other player again.
  Brush1()->ConnectionState = ConnectionState::Ready;
  Frame();
  EXPECT_EQ(logs.Count("Auto-connecting other player."), 1);
}

// ---- text fields, pause, duplicates ----

TEST_F(FacadeTest, RegisteredTextFieldsDecideTheCheck) {
  auto* host = platform::engine::GameObject::Create("Form");
  auto* plain = host->AddComponent<platform::engine::Behaviour>();
  auto* rich = host->AddComponent<platform::engine::Behaviour>();
  bool plainEditing = false, richEditing = false;
  // The callbacks capture the flags by reference, so changing a flag changes what the registered
  // field reports without registering it again.
  OVTextInputField plainField{{plain, [&] { return plainEditing; }}};
  OVRichTextInputField richField{{rich, [&] { return richEditing; }}};
  logs.Clear();
  input->RegisterInputField(plainField);
  input->RegisterInputField(plainField);
  input->RegisterInputField(richField);
  // A default-built field has no object behind it and is turned away with a message.
  input->RegisterInputField(OVTextInputField{});
  EXPECT_EQ(logs.Messages(), (std::vector<std::string>{
                                 "Registering input field.", "Input field already registered.",
                                 "Registering input field.", "Input field not registered, no field given."}));
  EXPECT_FALSE(input->InputFieldCheck());
  // Each kind of field is tried alone: one editing field of either kind is enough for the check to
  // be true.
  richEditing = true;
  EXPECT_TRUE(input->InputFieldCheck());
  richEditing = false;
  plainEditing = true;
  EXPECT_TRUE(input->InputFieldCheck());
  // A field whose object is gone no longer counts.
  platform::engine::DestroyImmediate(host);
  // plainEditing is still true, so the result is false because the object is gone, not because the
  // callback says so. DestroyImmediate is used because no frame runs before this check.
  EXPECT_FALSE(input->InputFieldCheck());
}

TEST_F(FacadeTest, PauseDisconnectsOnlyWhileATextFieldAcceptedInput) {
  auto* host = platform::engine::GameObject::Create("Form");
  bool editing = false;
  input->RegisterInputField(
      OVTextInputField{{host->AddComponent<platform::engine::Behaviour>(), [&] { return editing; }}});
  logs.Clear();
  engine->SetPause(true);
  engine->SetPause(false);
  // A field is registered but not editing, so pausing and resuming log only themselves and nothing
  // is disconnected.
  EXPECT_EQ(logs.Messages(), (std::vector<std::string>{"App paused.", "App resumed."}));

  editing = true;
  // Run before the pause so that OVInput has seen the field accepting input.
  input->InputFieldCheck();
  logs.Clear();
  engine->SetPause(true);
  EXPECT_EQ(logs.Messages(), (std::vector<std::string>{"App paused.", "Disconnecting all devices."}));
  // Resumes, so that the engine is not still paused when it is torn down.
  engine->SetPause(false);
}

TEST_F(FacadeTest, DuplicateIsDestroyedAndTheFirstStays) {
  auto* other = platform::engine::GameObject::Create("SecondInput");
  logs.Clear();
  other->AddComponent<OVInput>();
  EXPECT_EQ(logs.Count("Duplicate SecondInput has been deleted!"), 1);
  // The duplicate is reported at once, but its object goes only with the frame, so the lookup has
  // to wait for one.
  Frame();
  EXPECT_EQ(platform::engine::GameObject::Find("SecondInput"), nullptr);
  // The core still points at the first input, so adding a duplicate has not taken over its place.
  EXPECT_EQ(OVCore::Input.Get(), input);
}

TEST_F(FacadeTest, DisconnectAllGoesToTheInterface) {
  logs.Clear();
  input->DisconnectAll();
  // Messages() without an argument returns OVInput's own log only, so the similar "Disconnecting
  // all." from the interface does not appear in this list.
  EXPECT_EQ(logs.Messages(), std::vector<std::string>{"Disconnecting all devices."});
  EXPECT_EQ(logs.Count("Disconnecting all."), 1);  // passed on to the BLE interface
}

}  // namespace
