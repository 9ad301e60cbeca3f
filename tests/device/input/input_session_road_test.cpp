// One whole brushing game on a virtual motor brush: OVCore starts, player 1's brush connects
// by itself, the game starts, two minutes of scripted brushing pass on the manual clock, the
// game ends, and both recordings are written with their keys in order, uploaded to the local
// device-data backend and deleted locally.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "device/link/ov_battery_discharge_test.h"
#include "device/link/ov_device_manager_commands.h"
#include "device/link/ov_device_model_manager.h"
#include "device/sensing/ov_collector.h"
#include "device/sensing/ov_statistics.h"
#include "input_env.h"
#include "platform/engine/resources.h"
#include "sim/backend/device_data_backend.h"
#include "sim/brush/api_responder.h"

using namespace Ondavi;
using inputtest::InputEnv;

namespace {

// The same key and secret go into the resource files and into the backend's options, so both ends
// of the upload hold equal credentials.
constexpr const char* kKey = "road-key";
constexpr const char* kSecret = "road-secret";

// Lists the keys in file order. This works because ordered_json keeps insertion order; a plain
// json object would sort its keys, and the order checks below would prove nothing.
std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

class GameRoadTest : public InputEnv {
 protected:
  // No connection state is assigned by hand in this test: the brush has to reach Ready through the
  // layer itself.
  GameRoadTest() : InputEnv(/*realConnections=*/true) {}

  // StartLayer comes last, when the resources, the running backend, the hooks and a complete brush
  // are all in place.
  void SetUp() override {
    InputEnv::SetUp();
    // Binary mode writes the text byte for byte, so the newline in "version" is the same on every
    // platform. The temporary stream closes at the end of the statement, so each file is complete
    // before the resource root is set.
    auto write = [&](const char* name, const std::string& text) {
      std::ofstream(res.path() / name, std::ios::binary) << text;
    };
    write("access_key", kKey);
    write("access_secret", kSecret);
    // The trailing newline is deliberate input: the recording must report "4.2.1" without it.
    write("version", "4.2.1\n");
    platform::engine::Resources::SetRoot(res.path());
    platform::engine::Application::SetProductName("OndaviTest");
    platform::engine::Application::SetInternetReachability(
        platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    OVCore::AppID = "app-7";

    sim::DeviceDataBackend::Options options;
    options.accessKey = kKey;
    options.accessSecret = kSecret;
    server = std::make_unique<sim::DeviceDataBackend>(options);
    // The base URL is asked for only after a successful start. If the assertion fails, SetUp
    // returns at once and GoogleTest skips the test body but still runs TearDown.
    ASSERT_TRUE(server->Start());
    OVBackend::SetBaseURL(server->BaseURL());
    // The environment keeps the backend client quiet; this road uses it.
    OVCore::ManagerHooks().UpdateBackend = [](OVBackend& backend) { backend.Update(); };
    InstallRecorderHooks();

    // A few seconds at rest while the brush connects, then each side for 30 s; the Down side
    // is brushed too hard for a while.
    auto segment = [](BrushingDirection side, BrushingSpeed speed, BrushingPressure pressure, int seconds) {
      sim::BrushingSegment s;
      s.side = side;
      s.speed = speed;
      s.pressure = pressure;
      s.duration = std::chrono::seconds(seconds);
      return s;
    };
    using D = BrushingDirection;
    const auto good = BrushingSpeed::Good;
    const auto normal = BrushingPressure::Good;
    sim::BrushingScript script;
    // The script lasts 128 s: rest from 0 to 8, Up to 38, Down to 68 with high pressure from 48 to
    // 58, Left to 98 and Right to 128. Changing the lead-in shifts every later time.
    script.Add(segment(D::None, BrushingSpeed::None, normal, 8));
    script.Add(segment(D::Up, good, normal, 30));
    script.Add(segment(D::Down, good, normal, 10));
    script.Add(segment(D::Down, good, BrushingPressure::High, 10));
    script.Add(segment(D::Down, good, normal, 10));
    script.Add(segment(D::Left, good, normal, 30));
    script.Add(segment(D::Right, good, normal, 30));
    // The brush shares the manual clock, so its script moves on only when the test advances time.
    brush = sim::MakeBrush(DeviceModel::Pulsar, script, "", clock);
    brush->SetSerialNumber("SN-GAME-1");
    api = sim::ApiResponder::Attach(brush, clock);
    api->SetCalibration({60, 100, 160, 150});
    central->AddPeripheral(brush);
    StartLayer();
  }

  // The environment comes down first, while the hooks and the server still exist. The hooks,
  // resource root, application values and AppID are static and would otherwise carry over into the
  // next test.
  void TearDown() override {
    InputEnv::TearDown();
    OVDevice::RecorderHooks() = {};
    OVDeviceModelManager::RecorderHooks() = {};
    OVDeviceCommands::EndPressureRecording = nullptr;
    OVDeviceCommands::RestartPressureRecording = nullptr;
    BatteryDischargeTest::DeviceHooks().EndRecordings = nullptr;
    server->Stop();
    platform::engine::Resources::SetRoot({});
    platform::engine::Application::ResetToDefaults();
    OVCore::AppID.clear();
  }

  // With the error_code overload a missing folder gives an empty list instead of an exception.
  // Directory order is unspecified, so callers check the size before they use element 0.
  std::vector<std::filesystem::path> Dat(const std::string& folder) const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / folder, ec))
      if (e.path().extension() == ".dat") out.push_back(e.path());
    return out;
  }
  // Returns the raw text rather than parsed JSON, so that it can later be compared with the
  // uploaded data character by character.
  static std::string Text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Engine frames without moving the manual clock, while the HTTP requests run in real time.
  bool PumpUntil(const std::function<bool()>& pred) {
    // Each poll runs one engine frame and then checks the condition, for up to 20 s of real time.
    return testing_support::Eventually(
        [&] {
          engine->Tick(0.02);
          return pred();
        },
        std::chrono::milliseconds(20000));
  }

  testing_support::TempDir res;
  std::unique_ptr<sim::DeviceDataBackend> server;
  std::shared_ptr<sim::VirtualBrush> brush;
  std::shared_ptr<sim::ApiResponder> api;
};

TEST_F(GameRoadTest, OneGameIsRecordedUploadedAndDeleted) {
  // The game has to start during the 8 s of rest, so that the full 30 s of Up can fall inside the
  // session. Waiting for the None direction after Ready confirms that the script is still there.
  ASSERT_TRUE(RunUntil([&] { return input->GetConnectionState(1) == ConnectionState::Ready; }, 60));
  ASSERT_TRUE(RunUntil([&] { return input->GetDirection(1) == BrushingDirection::None; }, 10));

  // The level starts.
  OVCore::SetAccountID("parent@example.org");
  input->SetInGameplay(true);
  // Taken from the manual clock directly after the start and compared directly after the end, so
  // the played time matches the session without any real-time delay.
  const auto started = clock->Now();
  input->SetTargetSessionDuration(120);
  ASSERT_TRUE(RunUntil([&] { return input->GetDirection(1) == BrushingDirection::Up; }, 20));
  // The predicate never holds, so this simply runs 121 s from the moment Up was seen: four sides
  // of 30 s and one second more.
  RunUntil([] { return false; }, 121);

  // The level ends.
  input->SetProfileID("profile-17", 1, false);
  input->SetCustomSensorsField("Region", "EU", 1);
  input->SetCustomSensorsField("BuildVersion", "3.4.1", 1);
  auto stats = input->GetSessionStats(1);
  input->SetInGameplay(false);
  const float played = std::chrono::duration<float>(clock->Now() - started).count();

  auto sessions = Dat("sensorsData");
  auto pressures = Dat("PressureData");
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(pressures.size(), 1u);
  // The texts are kept in memory now, because the files are deleted once they have been uploaded.
  const std::string sessionText = Text(sessions[0]);
  const std::string pressureText = Text(pressures[0]);

  auto session = nlohmann::ordered_json::parse(sessionText);
  EXPECT_EQ(Keys(session),
            (std::vector<std::string>{"Samplerate", "OndaviID", "Timestamp", "ProfileID", "ProfileName",
                                      "EmailID", "LeftTime", "RightTime", "UpTime", "DownTime", "NoneTime",
                                      "TargetDuration", "OVCoreVersion", "CustomFields", "AccData"}));
  EXPECT_EQ(session["Samplerate"], 20);
  EXPECT_EQ(session["OndaviID"], "SN-GAME-1");
  EXPECT_EQ(session["ProfileID"], "profile-17");
  EXPECT_EQ(session["EmailID"], "parent@example.org");
  EXPECT_EQ(session["TargetDuration"], 120);
  EXPECT_EQ(session["OVCoreVersion"], "4.2.1");
  const float sides = session["UpTime"].get<float>() + session["DownTime"].get<float>() +
                      session["LeftTime"].get<float>() + session["RightTime"].get<float>();
  // Every moment of the session must count towards one side or towards None, so the five times add
  // up to the played time.
  EXPECT_NEAR(sides + session["NoneTime"].get<float>(), played, 0.5f);
  EXPECT_NEAR(session["UpTime"].get<float>(), 30.0f, 3.0f);
  // Down consists of three 10 s parts, and the part with high pressure still counts as brushing
  // time.
  EXPECT_NEAR(session["DownTime"].get<float>(), 30.0f, 3.0f);
  // At 20 samples a second, a game of 125 s gives 2500 samples, and the 2 % tolerance allows 50
  // more or fewer.
  EXPECT_NEAR(static_cast<double>(session["AccData"].size()), played * 20.0, played * 20.0 * 0.02);
  EXPECT_EQ(Keys(session["AccData"][0]), (std::vector<std::string>{"X", "Y", "Z", "L"}));
  // CustomFields is a string that itself holds JSON, so it needs a second parse.
  auto custom = nlohmann::ordered_json::parse(session["CustomFields"].get<std::string>());
  // The fields set by the caller come first, in the order they were set, followed by the three
  // added when the recording is written.
  EXPECT_EQ(Keys(custom), (std::vector<std::string>{"Region", "BuildVersion", "PressureTimes", "ModelNumber",
                                                    "FirmwareVersion"}));
  EXPECT_EQ(custom["ModelNumber"], input->GetDeviceInfo(1)->ModelNumber);
  EXPECT_EQ(custom["FirmwareVersion"], input->GetDeviceInfo(1)->FirmwareRevisionText());
  EXPECT_EQ(Keys(custom["PressureTimes"]), (std::vector<std::string>{"up", "down", "left", "right"}));
  EXPECT_EQ(Keys(custom["PressureTimes"]["down"]),
            (std::vector<std::string>{"none", "low", "moderate", "high"}));
  // The script brushes Up with good pressure only, so no low time may appear there.
  EXPECT_EQ(custom["PressureTimes"]["up"]["low"], 0.0);

  auto pressure = nlohmann::ordered_json::parse(pressureText);
  EXPECT_EQ(Keys(pressure),
            (std::vector<std::string>{"Timestamp", "OVCoreVersion", "AppID", "EmailID", "OndaviID",
                                      "ModelNumber", "FirmwareVersion", "MotorDutyCycle", "CalibrationData",
                                      "PressureData", "OverpressureEvents"}));
  EXPECT_EQ(pressure["AppID"], "app-7");
  EXPECT_EQ(pressure["EmailID"], "parent@example.org");
  EXPECT_EQ(pressure["OndaviID"], "SN-GAME-1");
  EXPECT_EQ(pressure["ModelNumber"], custom["ModelNumber"]);
  // Both recordings take their samples in step, so their lengths must be equal.
  EXPECT_EQ(pressure["PressureData"].size(), session["AccData"].size());
  EXPECT_EQ(Keys(pressure["PressureData"][0]), (std::vector<std::string>{"I", "V", "L", "D", "F", "Dy"}));
  // The brush sends the Down side's over-pressure from the 40th second of the game on.
  ASSERT_FALSE(pressure["OverpressureEvents"].empty());

  // Both files reach the backend as they were written, and are gone locally.
  ASSERT_TRUE(PumpUntil([&] {
    return server->Uploads("sensors").size() == 1 && server->Uploads("pressure").size() == 1;
  })) << server->Requests().size()
      << " requests";
  EXPECT_EQ(server->Uploads("sensors")[0].Field("data"), sessionText);
  EXPECT_EQ(server->Uploads("pressure")[0].Field("data"), pressureText);
  // Deletion has its own wait, because the server can have an upload on record before the client
  // has removed the file.
  ASSERT_TRUE(PumpUntil([&] { return Dat("sensorsData").empty() && Dat("PressureData").empty(); }));
  EXPECT_GT(stats->GetSessionDuration(), 0.0f);
}

}  // namespace
