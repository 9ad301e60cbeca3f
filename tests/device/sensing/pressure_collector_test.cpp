// The pressure recording: the file the backend reads, the over-pressure events, the settings
// switch, the full-disk retry, and the motor-mode restart handed to the main thread.

#include <nlohmann/json.hpp>
#include <thread>

#include "device/core/ov_core.h"
#include "device/link/ov_battery_discharge_test.h"
#include "device/link/ov_device.h"
#include "device/link/ov_device_manager_commands.h"
#include "device/link/ov_device_model_manager.h"
#include "device/sensing/ov_pressure_collector.h"
#include "platform/tasks/main_thread_dispatcher.h"
#include "recorder_fixture.h"

using namespace Ondavi;
using recorder_test::RecorderTest;

namespace {

// Compared as exact text, so key order and number form count, as in 5.0 for the force. The events
// [2,5] are one-based sample positions: current 95 opens a High stretch as sample 2, 96 continues
// it and adds nothing, and 97 opens the next as sample 5.
const char* const kGoldenPressure =
    R"({"Timestamp":"2026-03-14T09:26:54.5000000+00:00","OVCoreVersion":"@VERSION@","AppID":"app-7",)"
    R"("EmailID":"parent@example.org","OndaviID":"","ModelNumber":"","FirmwareVersion":"","MotorDutyCycle":0,)"
    R"("CalibrationData":{"UnloadedCurrent":60,"LoadedCurrent":100,"UnloadedVoltage":160,"LoadedVoltage":150,)"
    R"("CalibrationForce":5.0,"CalibrationProgress":100,"CalibrationTip":"ok","IsValid":true,"Version":"0000000A"},)"
    R"("PressureData":[{"I":50,"V":160,"L":3,"D":1,"F":12,"Dy":250},{"I":95,"V":159,"L":3,"D":1,"F":48,"Dy":300},)"
    R"({"I":96,"V":159,"L":3,"D":2,"F":49,"Dy":310},{"I":60,"V":158,"L":2,"D":2,"F":20,"Dy":0},)"
    R"({"I":97,"V":158,"L":2,"D":3,"F":51,"Dy":-5}],"OverpressureEvents":[2,5]})";

// Same values as CalibrationData in kGoldenPressure; a change here has to be made there too.
CalibrationData Calibration() {
  CalibrationData c;
  c.UnloadedCurrent = 60;
  c.LoadedCurrent = 100;
  c.UnloadedVoltage = 160;
  c.LoadedVoltage = 150;
  c.CalibrationForce = 5.0f;
  c.CalibrationProgress = 100;
  c.CalibrationTip = "ok";
  c.IsValid = true;
  c.Version = "0000000A";
  return c;
}

// AddReading does not take the class as an argument but reads newPressure, so the field has to be
// set before the call.
void Add(OVPressureCollector& p, BrushingPressure pressure, int i = 80) {
  p.newPressure = pressure;
  p.AddReading(i, 160, 3, 1, 10, 100);
}

}  // namespace

TEST_F(RecorderTest, PressureFileIsTheGoldenRecord) {
  auto device = std::make_shared<OVDevice>();
  device->CalibrationData = Calibration();
  OVPressureCollector p;
  p.SetFields(*device);
  p.SetDataCollection(true);
  clock->Advance(std::chrono::seconds(1));  // the time of the first sample, not of the file
  using P = BrushingPressure;
  p.newPressure = P::Good;
  p.AddReading(50, 160, 3, 1, 12, 250);
  p.newPressure = P::High;
  p.AddReading(95, 159, 3, 1, 48, 300);
  p.AddReading(96, 159, 3, 2, 49, 310);
  p.newPressure = P::Good;
  p.AddReading(60, 158, 2, 2, 20, 0);
  p.newPressure = P::High;
  p.AddReading(97, 158, 2, 3, 51, -5);
  clock->Advance(std::chrono::seconds(10));
  p.SessionEnded();

  auto files = Files(OVPressureCollector::PressureDir);
  ASSERT_EQ(files.size(), 1u);
  // The fixture's clock starts at 09:26:53.5. One second gives the Timestamp of the first sample,
  // 54.5, and ten more give 09:27:04.5, so the name carries the end of the session, cut to whole
  // seconds.
  EXPECT_EQ(files.begin()->first, "pressure_2026-03-14T09_27_04.dat");
  EXPECT_EQ(files.begin()->second, WithVersion(kGoldenPressure));
  auto folders = OVBackend::RegisteredFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.front(), std::make_pair(std::string("PressureData"), OVBackend::Endpoint::PRESSURE));
}

// An event is the one-based number of the sample at which the class turns High. Good, High, High,
// Good, High gives 2 and 5, and a first sample that is already High gives 1.
TEST_F(RecorderTest, OverpressureEventsCountSamplesUpToEachStart) {
  using P = BrushingPressure;
  struct Case {
    std::vector<P> classes;
    std::vector<int> events;
  };
  const Case cases[] = {
      {{P::Good, P::High, P::High, P::Good, P::High}, {2, 5}},
      {{P::None, P::Low, P::High}, {3}},
      {{P::High, P::High, P::High}, {1}},
      {{P::Good, P::Low}, {}},
  };
  for (const Case& tc : cases) {
    OVPressureCollector p;
    p.SetDataCollection(true);
    for (P c : tc.classes) Add(p, c);
    EXPECT_EQ(p.pressureSession.OverpressureEvents, tc.events);
  }
}

// A High that continues across the gap between sessions is not a new start. The second session
// runs High, Good, High: sample 1 follows the High of the first session and adds nothing, sample 3
// follows Good. If ClearData reset lastPressure, the result would be 1 and 3.
TEST_F(RecorderTest, SessionStartingInHighAfterOneEndingInHighHasNoStartEvent) {
  OVPressureCollector p;
  p.SetDataCollection(true);
  Add(p, BrushingPressure::Good);
  Add(p, BrushingPressure::High);
  p.SetDataCollection(false);
  Add(p, BrushingPressure::Good);  // not collecting: lastPressure stays High
  p.ClearData();
  p.SetDataCollection(true);
  Add(p, BrushingPressure::High);
  Add(p, BrushingPressure::Good);
  Add(p, BrushingPressure::High);
  EXPECT_EQ(p.pressureSession.OverpressureEvents, (std::vector<int>{3}));
}

// The setting is checked when collecting is switched on: the request is refused with a log line,
// samples are dropped, and ending the empty session writes no file.
TEST_F(RecorderTest, DisabledPressureCollectingRecordsNothing) {
  OVSettings::EnablePressureCollecting = false;
  OVPressureCollector p;
  p.SetDataCollection(true);
  EXPECT_EQ(logs.Count("Pressure collection disabled in OVSettings."), 1);
  Add(p, BrushingPressure::High);
  EXPECT_TRUE(p.IsEmpty());
  p.SessionEnded();
  EXPECT_EQ(logs.Count("Pressure sessison empty."), 1);
  EXPECT_TRUE(Files(OVPressureCollector::PressureDir).empty());
  // Switching off is never refused.
  OVSettings::EnablePressureCollecting = true;
  p.SetDataCollection(true);
  // The setting goes off while collecting is on; if the stop were refused too, the recorder would
  // run on.
  OVSettings::EnablePressureCollecting = false;
  p.SetDataCollection(false);
  EXPECT_FALSE(p.shouldCollect);
}

// On a full disk the samples are given up, while header and events are kept. The event 2 still
// counts the dropped samples, although PressureData is empty.
TEST_F(RecorderTest, FullDiskKeepsThePressureFileWithoutSamples) {
  FailWriteWithDiskFull("PressureData", 2);
  OVPressureCollector p;
  p.SetDataCollection(true);
  Add(p, BrushingPressure::Good);
  Add(p, BrushingPressure::High);
  p.SessionEnded();
  auto files = Files(OVPressureCollector::PressureDir);
  ASSERT_EQ(files.size(), 1u);
  auto record = nlohmann::ordered_json::parse(files.begin()->second);
  EXPECT_TRUE(record["PressureData"].empty());
  EXPECT_EQ(record["OverpressureEvents"], nlohmann::ordered_json::array({2}));
  EXPECT_EQ(record["Timestamp"], "2026-03-14T09:26:53.5000000+00:00");
  EXPECT_EQ(logs.Count("Retrying save without pressure data."), 1);
}

// The motor-mode change of a running game ends and restarts the pressure recording from its
// worker task; the recorder is touched on the main thread only.
class PressureRestartTest : public RecorderTest {
 protected:
  // Order matters: the test thread is registered as the main thread before work is queued, and the
  // hooks are installed before the device is built, whose two recorders the assert then requires.
  // The three Good samples are the starting count for the tests below.
  void SetUp() override {
    RecorderTest::SetUp();
    platform::MainThreadDispatcher::Create();
    platform::MainThreadDispatcher::SetMainThread(std::this_thread::get_id());
    OVCore::ChangeAppState(AppState::Started);
    InstallRecorderHooks();
    device = std::make_shared<OVDevice>();
    ASSERT_TRUE(device->DataCollector && device->PressureCollector);
    device->BrushingSessionActive = true;
    device->PressureCollector->SetDataCollection(true);
    for (int i = 0; i < 3; ++i) Add(*device->PressureCollector, BrushingPressure::Good);
  }
  // The hooks are shared state that would reach into later tests, so they are cleared here. Drain
  // runs what is still queued before OVCore is reset, and the base fixture goes last.
  void TearDown() override {
    OVDevice::RecorderHooks() = {};
    OVDeviceModelManager::RecorderHooks() = {};
    OVDeviceCommands::EndPressureRecording = nullptr;
    OVDeviceCommands::RestartPressureRecording = nullptr;
    BatteryDischargeTest::DeviceHooks().EndRecordings = nullptr;
    platform::MainThreadDispatcher::Drain();
    OVCore::ResetForTesting();
    RecorderTest::TearDown();
  }
  // Runs the step on a thread that is not the registered main thread; the join makes sure it is
  // over before the test looks at the result.
  static void OnWorker(const std::function<void()>& step) { std::thread(step).join(); }

  std::shared_ptr<OVDevice> device;
};

// Calls from a worker are queued until Drain. The end then writes the three samples to a file, and
// the restart after it begins an empty recording.
TEST_F(PressureRestartTest, EndAndRestartRunOnTheMainThread) {
  OnWorker([&] {
    OVDeviceCommands::EndPressureRecording(*device);
    OVDeviceCommands::RestartPressureRecording(*device);
  });
  // Nothing happened on the worker.
  OVPressureCollector& p = *device->PressureCollector;
  EXPECT_EQ(p.pressureSession.PressureData.size(), 3u);
  EXPECT_TRUE(Files(OVPressureCollector::PressureDir).empty());

  platform::MainThreadDispatcher::Drain();
  EXPECT_EQ(Files(OVPressureCollector::PressureDir).size(), 1u);
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_TRUE(p.shouldCollect);
  EXPECT_EQ(p.pressureSession.AppID, "app-7");  // header filled again
}

// The drained end has already saved and emptied the recording, so SessionEnded finds nothing to
// write and one file remains. With BrushingSessionActive off, the late restart must not switch
// collecting on again.
TEST_F(PressureRestartTest, SessionEndedBeforeTheRestartStaysEndedWithOneFile) {
  OnWorker([&] { OVDeviceCommands::EndPressureRecording(*device); });
  platform::MainThreadDispatcher::Drain();
  // The game ends before the mode change has finished.
  OVPressureCollector& p = *device->PressureCollector;
  p.SessionEnded();
  p.SetDataCollection(false);
  device->BrushingSessionActive = false;
  OnWorker([&] { OVDeviceCommands::RestartPressureRecording(*device); });
  platform::MainThreadDispatcher::Drain();

  EXPECT_EQ(Files(OVPressureCollector::PressureDir).size(), 1u);
  EXPECT_FALSE(p.shouldCollect);
}

// The pressure hook takes the class as an argument, so newPressure need not be set first. Its High
// sample is event 4 because SetUp recorded three Good ones.
TEST_F(PressureRestartTest, ModelHandlerHooksFeedTheRecorders) {
  auto& hooks = OVDeviceModelManager::RecorderHooks();
  OVCollector& c = *device->DataCollector;
  c.SetDataCollection(true);
  hooks.SetOndaviID(c, "SN-9");
  hooks.SetSampleRate(c, 25);
  hooks.AddReading(c, 0.25f, 0.5f, 1.0f, "N/A");
  EXPECT_EQ(c.data.OndaviID, "SN-9");
  EXPECT_EQ(device->GetSampleRate(), 25);
  ASSERT_EQ(c.data.AccData.size(), 1u);
  EXPECT_EQ(c.data.AccData[0].Z, 1.0f);
  EXPECT_EQ(hooks.GetTargetDuration(c), 120);

  OVPressureCollector& p = *device->PressureCollector;
  hooks.AddPressureReading(p, BrushingPressure::High, 99, 150, BatteryLevel::Low, BrushingDirection::Left, 40,
                           700);
  ASSERT_EQ(p.pressureSession.PressureData.size(), 4u);
  const OVDataPointPressure& s = p.pressureSession.PressureData.back();
  EXPECT_EQ(s.I, 99);
  // Battery level and direction are stored as the integers of their enums, so renumbering an enum
  // changes the recorded data.
  EXPECT_EQ(s.L, static_cast<int>(BatteryLevel::Low));
  EXPECT_EQ(s.D, static_cast<int>(BrushingDirection::Left));
  EXPECT_EQ(s.Dy, 700);
  EXPECT_EQ(p.pressureSession.OverpressureEvents, (std::vector<int>{4}));
}
