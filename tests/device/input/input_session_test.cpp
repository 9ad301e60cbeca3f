// OVInput's session half against a stand-in connection state machine: session start and end
// with their recordings, the sensors JSON, pressure feedback, the live calibration's entry and
// waiter, and the firmware, threshold and offline pass-throughs.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "device/core/ov_exceptions.h"
#include "device/core/ov_local_store.h"
#include "device/link/ov_battery_discharge_test.h"
#include "device/link/ov_device_manager_commands.h"
#include "device/link/ov_device_model_manager.h"
#include "device/link/ov_motor.h"
#include "device/sensing/ov_collector.h"
#include "device/sensing/ov_pressure_collector.h"
#include "device/sensing/ov_statistics.h"
#include "input_env.h"
#include "platform/engine/application.h"

using namespace Ondavi;
using inputtest::InputEnv;

namespace {

// These hooks are static and outlive the fixture, so each one is cleared for the tests that
// follow.
void ResetRecorderHooks() {
  OVDevice::RecorderHooks() = {};
  OVDeviceModelManager::RecorderHooks() = {};
  OVDeviceCommands::EndPressureRecording = nullptr;
  OVDeviceCommands::RestartPressureRecording = nullptr;
  BatteryDischargeTest::DeviceHooks().EndRecordings = nullptr;
}

class SessionTest : public InputEnv {
 protected:
  // The hooks go in before the layer starts. The assertions then confirm that slot 0 already holds
  // a device with a collector, which the tests use without checking again.
  void SetUp() override {
    InputEnv::SetUp();
    InstallRecorderHooks();
    StartLayer();
    brush1 = input->Slot(0);
    ASSERT_NE(brush1, nullptr);
    ASSERT_NE(brush1->DataCollector, nullptr);
  }
  void TearDown() override {
    // One test changes the device model, which is static, so it is put back here after every test.
    platform::engine::SystemInfo::SetDeviceModel("Ondavi Desktop");
    InputEnv::TearDown();
    ResetRecorderHooks();
  }

  // Slots count from 0 and players from 1, so slot 1 is player 2. The state is set to Ready by
  // hand, and no connection takes place.
  std::shared_ptr<OVDevice> AddBrush2() {
    auto device = std::make_shared<OVDevice>();
    device->ConnectionState = ConnectionState::Ready;
    input->PutInSlot(1, device);
    return device;
  }

  // The finished files of a store folder.
  std::vector<std::filesystem::path> Files(const std::string& folder) const {
    std::vector<std::filesystem::path> out;
    std::filesystem::path path = dir.path() / folder;
    // Iterating a missing folder would throw, and a folder may be missing when nothing was saved,
    // so that case returns an empty list.
    if (!std::filesystem::exists(path)) return out;
    for (const auto& e : std::filesystem::directory_iterator(path))
      if (e.path().extension() == ".dat") out.push_back(e.path());
    return out;
  }
  // Parsing into ordered_json keeps the key order of the file. Malformed JSON throws and so fails
  // the test.
  static nlohmann::ordered_json Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::ordered_json::parse(in);
  }

  // Adds the seconds to the left side's time and, separately, the given number of samples to both
  // collectors. The two are independent: 35 s with 3 samples is a long session with a short
  // record, which keeps the tests quick.
  static void Brush(OVDevice& d, float seconds, int samples) {
    d.SessionStats->UpdateBrushingDirectionTimes(0.0f, seconds, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < samples; ++i) {
      d.DataCollector->AddReading(0.1f, 0.2f, 0.3f, "N/A");
      d.PressureCollector->newPressure = BrushingPressure::Good;
      d.PressureCollector->AddReading(80, 160, 3, 3, 10, 100);
    }
  }

  std::shared_ptr<OVDevice> brush1;
};

TEST_F(SessionTest, SessionStartResetsOnceAndEndWritesPlayerOnesRecordings) {
  brush1->ConnectionState = ConnectionState::Ready;
  auto brush2 = AddBrush2();
  // Left over from before the game.
  brush1->SessionStats->UpdateBrushingDirectionTimes(50.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  brush1->DataCollector->SetCustomField("Old", 1);

  input->SetInGameplay(true);
  EXPECT_TRUE(input->InGameplay());
  EXPECT_EQ(brush1->SessionStats->GetSessionDuration(), 0.0f);
  EXPECT_TRUE(brush1->DataCollector->customFields.empty());
  // Both slots start collecting, although only player 1's recordings are written at the end.
  for (const auto& d : {brush1, brush2}) {
    EXPECT_TRUE(d->DataCollector->shouldCollect);
    EXPECT_TRUE(d->PressureCollector->shouldCollect);
    EXPECT_TRUE(d->BrushingSessionActive.load());
  }
  // Both brushes get 35 s, above the 30 s minimum, so a missing file for player 2 can't be put
  // down to a short session.
  Brush(*brush1, 35.0f, 3);
  Brush(*brush2, 35.0f, 3);
  input->SetInGameplay(true);  // no second reset
  EXPECT_EQ(logs.Count("Entering Gameplay."), 1);
  // A second reset would have dropped the three readings, so their count shows that the repeated
  // call changed nothing.
  EXPECT_EQ(brush1->DataCollector->data.AccData.size(), 3u);

  input->SetProfileID("profile-17", 1, false);
  input->SetCustomSensorsField("Region", "EU", 1);
  input->SetCustomSensorsField("BuildVersion", "3.4.1", 1);
  // The profile and custom fields above have to come before this call, which writes both files.
  input->SetInGameplay(false);
  input->SetInGameplay(false);  // nothing more
  EXPECT_EQ(logs.Count("Leaving Gameplay."), 1);

  // Single-player mode: only player 1's recordings are written.
  auto sessions = Files("sensorsData");
  auto pressures = Files("PressureData");
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(pressures.size(), 1u);
  // Searching backwards from position 0 can match only at the start of the name, so a result of 0
  // means that the name begins with the prefix.
  EXPECT_EQ(sessions[0].filename().string().rfind("session_", 0), 0u);
  EXPECT_EQ(pressures[0].filename().string().rfind("pressure_", 0), 0u);
  auto session = Read(sessions[0]);
  EXPECT_EQ(session["ProfileID"], "profile-17");
  EXPECT_EQ(session["LeftTime"], 35.0);
  EXPECT_EQ(session["AccData"].size(), 3u);
  // The custom fields are stored as a JSON string inside the JSON record and are parsed
  // separately.
  auto custom = nlohmann::ordered_json::parse(session["CustomFields"].get<std::string>());
  std::vector<std::string> keys;
  for (const auto& [key, value] : custom.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Region", "BuildVersion", "PressureTimes", "ModelNumber",
                                            "FirmwareVersion"}));
  EXPECT_EQ(Read(pressures[0])["PressureData"].size(), 3u);
  EXPECT_NE(logs.Context("Brushing statistics available.").find("LeftTime"), std::string::npos);

  for (const auto& d : {brush1, brush2}) {
    EXPECT_FALSE(d->DataCollector->shouldCollect);
    EXPECT_FALSE(d->PressureCollector->shouldCollect);
    EXPECT_FALSE(d->BrushingSessionActive.load());
  }
  EXPECT_EQ(brush2->DataCollector->data.AccData.size(), 3u);  // kept, not written
}

TEST_F(SessionTest, SensorFileThatCannotBeSavedDoesNotStopTheSessionEnd) {
  input->SetInGameplay(true);
  // 40 s clears the minimum length, so the session end gets as far as writing the file and meets
  // the fault there.
  Brush(*brush1, 40.0f, 2);
  // Every write into "sensorsData" meets a full disk, the retry too.
  OVLocalStore::SetFaultHook([](OVLocalStore::FileOperation op, const std::string& path) {
    return op == OVLocalStore::FileOperation::Write && path.find("/sensorsData/") != std::string::npos
               ? ENOSPC
               : 0;
  });
  EXPECT_NO_THROW(input->SetInGameplay(false));
  // The hook is static, so it is removed as soon as the session has ended.
  OVLocalStore::SetFaultHook(nullptr);
  // The message appears once although the write is tried twice.
  EXPECT_EQ(logs.Count("Brushing session couldn't be saved."), 1);
  EXPECT_TRUE(Files("sensorsData").empty());
  // The failure of one recording must not cost the other, nor leave the collectors or the active
  // flag switched on.
  EXPECT_EQ(Files("PressureData").size(), 1u);
  EXPECT_FALSE(brush1->DataCollector->shouldCollect);
  EXPECT_FALSE(brush1->BrushingSessionActive.load());
}

TEST_F(SessionTest, SessionStartReadsStoredSessionsExceptOnAmazonPhones) {
  // The brush is not Ready, so the check of its stored sessions logs that it is not.
  const std::pair<const char*, int> cases[] = {
      {"Pixel 8", 1}, {"Amazon KFTRWI", 0}, {"Fire HD (kindle)", 0}, {"KINDLE Fire", 0}};
  // The first Amazon model has no "kindle" in its name and the last two have no "Amazon", so
  // either word is enough. The two spellings of "kindle" show that case is ignored.
  for (const auto& [model, checks] : cases) {
    platform::engine::SystemInfo::SetDeviceModel(model);
    // Cleared in each round, so that the count below covers one session start only.
    logs.Clear();
    input->SetInGameplay(true);
    // The session must end before the next round, because a start during a running session is
    // ignored.
    input->SetInGameplay(false);
    EXPECT_EQ(logs.Count("Device not ready, offline data status can't be retrieved."), checks) << model;
  }
}

TEST_F(SessionTest, GetSensorsJSONFailsBelowThirtySecondsAndWithoutBrush) {
  // Collection is switched on by hand, since no session is started here.
  brush1->DataCollector->SetDataCollection(true);
  Brush(*brush1, 29.0f, 2);
  // The collector judges the length by the statistics handed to it, so they have to be passed
  // again after more brushing, as is done further down.
  brush1->DataCollector->SetStats(*brush1->SessionStats);
  // A try block is used instead of EXPECT_THROW because the text matters: two different failures
  // share this exception type.
  try {
    input->GetSensorsJSON(1);
    ADD_FAILURE() << "no exception";
  } catch (const DataTooShortException& e) {
    EXPECT_STREQ(e.what(), "Session data too short.");
  }
  // Even a refused record empties the collector, so its two samples are lost to the next one.
  EXPECT_TRUE(brush1->DataCollector->IsEmpty());
  EXPECT_EQ(logs.Count("Couldn't get sensors JSON."), 0);

  try {
    // Player 2 has no brush. This case is logged with the player number, while a session that is
    // too short is not logged.
    input->GetSensorsJSON(2);
    ADD_FAILURE() << "no exception";
  } catch (const DataTooShortException& e) {
    EXPECT_STREQ(e.what(), "No session in progress.");
  }
  EXPECT_EQ(logs.Count("Couldn't get sensors JSON."), 1);
  EXPECT_EQ(logs.Context("Couldn't get sensors JSON."), R"({"player":2})");

  // The statistics add up, 29 s plus 1 s, and exactly 30 s is accepted. Only the new sample is in
  // the record, because the refused call dropped the earlier two.
  Brush(*brush1, 1.0f, 1);
  brush1->DataCollector->SetStats(*brush1->SessionStats);
  auto record = nlohmann::ordered_json::parse(input->GetSensorsJSON(1));
  EXPECT_EQ(record.begin().key(), "Samplerate");
  EXPECT_EQ(record["AccData"].size(), 1u);
  EXPECT_TRUE(brush1->DataCollector->IsEmpty());
}

TEST_F(SessionTest, PressureFeedbackMutesAndUnmutesNonAdultBrushes) {
  // The feedback call takes no player number, so a second brush is needed to show that it reaches
  // both slots.
  auto brush2 = AddBrush2();
  input->SetPressureFeedback(false);
  EXPECT_FALSE(input->pressureFeedbackEnabled.load());
  EXPECT_TRUE(brush1->Peripherals.PressureSensor.IsMuted());
  EXPECT_TRUE(brush2->Peripherals.PressureSensor.IsMuted());
  EXPECT_EQ(logs.Context("Setting pressure feedback."), R"({"enable":false})");
  input->SetPressureFeedback(true);
  EXPECT_FALSE(brush1->Peripherals.PressureSensor.IsMuted());
  EXPECT_FALSE(brush2->Peripherals.PressureSensor.IsMuted());
}

TEST_F(SessionTest, CalibrationIsRefusedWithoutMotorWhileRunningAndWhenDisabled) {
  brush1->ConnectionState = ConnectionState::Ready;
  EXPECT_FALSE(input->CalibratePressureThreshold(10, 2, nullptr));  // no brush
  EXPECT_FALSE(input->CalibratePressureThreshold(10, 1, nullptr));  // a clip-on brush
  EXPECT_FALSE(brush1->Peripherals.PressureSensor.CalibrationInProgress());

  // With a motor in place the clip-on refusal no longer applies, so the next refusal can come only
  // from the disabled sensor.
  brush1->Peripherals.Motor = std::make_shared<OVMotor>();
  brush1->Peripherals.PressureSensor.Disable();
  EXPECT_FALSE(input->CalibratePressureThreshold(10, 1, nullptr));
  EXPECT_EQ(logs.Count("Pressure sensor disabled."), 1);

  brush1->Peripherals.PressureSensor.Enable();
  // The first call starts a calibration, and the identical one after it is refused because that
  // one is still running.
  EXPECT_TRUE(input->CalibratePressureThreshold(10, 1, nullptr));
  EXPECT_FALSE(input->CalibratePressureThreshold(10, 1, nullptr));
  EXPECT_GE(logs.Count("Calibration already in progress."), 1);
  brush1->ConnectionState = ConnectionState::Disconnected;  // lets the waiter end
}

TEST_F(SessionTest, CalibrationWaiterGivesUpAfterTheCalibrationTimePlusFiveSeconds) {
  brush1->ConnectionState = ConnectionState::Ready;
  brush1->Peripherals.Motor = std::make_shared<OVMotor>();
  // Atomic because the callback could be called from the waiter's thread.
  std::atomic<int> calls{0};
  // No packet arrives, so the calibration never completes.
  ASSERT_TRUE(input->CalibratePressureThreshold(10, 1, [&](float) { ++calls; }));
  // The limit is 10 s of calibration plus 5 s. 149 steps of 100 ms make 14.9 s, just before it,
  // and the next 200 ms lead to 15.1 s, just past it.
  for (int i = 0; i < 149; ++i) clock->Advance(std::chrono::milliseconds(100));
  EXPECT_EQ(logs.Count("Pressure calibration didn't finish in time."), 0);
  clock->Advance(std::chrono::milliseconds(200));
  // The waiter looks at the deadline between its polls; a waiter scheduled late may have
  // gone back to sleep after the last step, so time keeps moving in small steps.
  EXPECT_TRUE(testing_support::Eventually([&] {
    if (logs.Count("Pressure calibration didn't finish in time.") == 1) return true;
    clock->Advance(std::chrono::milliseconds(10));
    return false;
  }));
  EXPECT_EQ(calls.load(), 0);
  // Giving up ended the calibration: the threshold force is the one before, and a new
  // calibration starts at once.
  OVPressure& detector = brush1->Peripherals.PressureSensor;
  // The log line and the end of the calibration happen on another thread, so the second is waited
  // for as well.
  EXPECT_TRUE(testing_support::Eventually([&] { return !detector.CalibrationInProgress(); }));
  // Read after the first calibration was given up, as the reference for the check that a later one
  // leaves the threshold alone.
  const float before = detector.PressureThresholdForce.load();
  EXPECT_TRUE(input->CalibratePressureThreshold(10, 1, [&](float) { ++calls; }));
  EXPECT_TRUE(detector.CalibrationInProgress());
  // Its caller gives up too; a third call at that moment, before the waiter has looked again,
  // finds the calibration over and starts.
  clock->Advance(std::chrono::seconds(15));
  EXPECT_TRUE(input->CalibratePressureThreshold(10, 1, [&](float) { ++calls; }));
  EXPECT_EQ(logs.Count("Calibration already in progress."), 0);
  EXPECT_FLOAT_EQ(detector.PressureThresholdForce.load(), before);
  // Moves time on until the third calibration is over too, so that the callback count below covers
  // all three.
  EXPECT_TRUE(testing_support::Eventually([&] {
    if (!detector.CalibrationInProgress()) return true;
    clock->Advance(std::chrono::milliseconds(100));
    return false;
  }));
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(SessionTest, FirmwarePassThroughsRefuseWithTheirTexts) {
  brush1->ConnectionState = ConnectionState::Ready;
  // The status is set by hand, so no firmware store is needed for the answer.
  brush1->UpdateStatus = FirmwareUpdateStatus::Available;
  EXPECT_TRUE(input->IsNewerFirmwareAvailable());
  EXPECT_EQ(logs.Count("Newer firmware is available."), 1);
  EXPECT_FALSE(input->UpdateOndaviFirmware(true));
  EXPECT_EQ(logs.Count("Reboot into bootloader first."), 1);
  EXPECT_EQ(input->FirmwareUpdateProgress(), 0.0f);
  EXPECT_EQ(input->GetFirmwareUpdateStatus(1), FirmwareUpdateStatus::Available);

  input->SetWantMultiplayer(true);
  // Cleared after the switch to multiplayer, so that only the three refusals are counted.
  logs.Clear();
  EXPECT_FALSE(input->IsNewerFirmwareAvailable());
  EXPECT_FALSE(input->RebootToBootloader());
  EXPECT_FALSE(input->UpdateOndaviFirmware(true));
  // The three calls don't share one spelling: two log "multi-player" and one logs "multiplayer".
  // Both texts are checked as they are.
  EXPECT_EQ(logs.Count("Can't perform updates in multi-player mode."), 2);
  EXPECT_EQ(logs.Count("Can't perform updates in multiplayer mode."), 1);
  // Multiplayer must be off again, or its refusal could hide the one for the missing brush.
  input->SetWantMultiplayer(false);

  // A null device empties the slot, while the fixture's own pointer keeps the brush alive.
  input->PutInSlot(0, nullptr);
  logs.Clear();
  EXPECT_FALSE(input->IsNewerFirmwareAvailable());
  EXPECT_FALSE(input->RebootToBootloader());
  EXPECT_FALSE(input->UpdateOndaviFirmware(false));
  EXPECT_EQ(logs.Count("Need to connect to device first."), 3);
  EXPECT_EQ(input->GetFirmwareUpdateStatus(1), FirmwareUpdateStatus::None);
}

TEST_F(SessionTest, ThresholdsAndOfflinePassThroughsNeedAReadyBrush) {
  // A clip-on brush, Ready: no thresholds.
  brush1->ConnectionState = ConnectionState::Ready;
  // Remembered so that the refused setter can be shown to leave the value untouched.
  const float force = brush1->Peripherals.PressureSensor.PressureThresholdForce.load();
  input->SetOnlinePressureThresholdForce(4.0f, 1);
  input->SetOnlineSpeedThreshold(0, 1);
  input->SetOnlinePressureThreshold(50, 1);
  EXPECT_EQ(logs.Count("Online pressure threshold force couldn't be set."), 1);
  EXPECT_EQ(logs.Count("Online speed threshold couldn't be set."), 1);
  EXPECT_EQ(brush1->Peripherals.PressureSensor.PressureThresholdForce.load(), force);
  // For an unknown name the queries answer with false, 0 and an empty text instead of failing.
  EXPECT_FALSE(input->IsOnlinePressureCalibrationDataAvailable("unknown"));
  EXPECT_EQ(input->GetOnlinePressureClaibrationProgress("unknown"), 0);
  EXPECT_EQ(input->GetOnlinePressureClaibrationTip("unknown"), "");

  brush1->ConnectionState = ConnectionState::Connected;
  // The flag says that sessions are available, yet the query answers false, because Connected is
  // not enough and the state must be Ready.
  brush1->AreOfflineSessionsAvailable = true;
  bool called = false;
  EXPECT_FALSE(input->IsOfflineDataAvailable(1));
  input->RetrieveOfflineData(
      1, [&](const std::vector<OfflineBrushingSession>&, bool) { called = true; }, true, false);
  EXPECT_EQ(logs.Count("Device not ready, offline data status can't be retrieved."), 1);
  EXPECT_EQ(logs.Count("Device not ready, offline data can't be retrieved."), 1);
  EXPECT_EQ(input->OfflineDataRetrievalProgress(1), 0.0f);
  EXPECT_FALSE(called);
}

TEST_F(SessionTest, TargetDurationGoesToEveryRecording) {
  auto brush2 = AddBrush2();
  // There is no player number here either, so both collectors must take the value.
  input->SetTargetSessionDuration(90);
  EXPECT_EQ(brush1->DataCollector->GetTargetDuration(), 90);
  EXPECT_EQ(brush2->DataCollector->GetTargetDuration(), 90);
}

}  // namespace
