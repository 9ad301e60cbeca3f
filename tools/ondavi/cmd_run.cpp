// ondavi run: the road of one brushing game on a virtual brush, through the whole device
// layer: start-up, connection up to Ready, a scripted session, the stored sessions read from
// the brush, and the uploads of recordings, offline sessions and logs to the device-data
// backend (a local one unless --backend names another).

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "device/core/ov_backend.h"
#include "device/core/ov_core.h"
#include "device/core/ov_local_store.h"
#include "device/core/ov_log_collector.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_device_layer.h"
#include "device/sensing/ov_input.h"
#include "device/sensing/ov_statistics.h"
#include "platform/android/android_bridge.h"
#include "platform/android/fake_android_bridge.h"
#include "platform/engine/application.h"
#include "platform/engine/player_prefs.h"
#include "sim/backend/device_data_backend.h"
#include "sim/brush/api_responder.h"
#include "sim/brush/brush_factory.h"
#include "tools/ondavi/brush_setup.h"
#include "tools/ondavi/commands.h"
#include "tools/ondavi/road_common.h"
#include "tools/ondavi/tool_common.h"
#include "tools/ondavi/virtual_world.h"

namespace ondavi_tool {

namespace {

using Ondavi::BrushingDirection;
using Ondavi::BrushingPressure;
using Ondavi::BrushingSpeed;
using Ondavi::ConnectionState;

// Plays one session on a virtual brush and reports how far it got. Road::Run sets up folders,
// platform, clock, backend and brush before it starts the device layer, then chains Connect, Play
// and Finish, stopping at the first that fails; the summary is printed either way. The stages wait
// by running the virtual world, whose frame hook meanwhile records connection states, polls the
// folders and redraws the status line. Each stage leaves its results in members of Road, which
// PrintSummary gathers into one JSON object that also feeds the text form.
struct RunOptions {
  std::string model = "Orbit";
  std::string script;
  // Zero means not given; the option accepts nothing below 0.1, so the two cannot be confused.
  double minutes = 0.0;
  double speed = 0.0;
  std::string dataDir;
  std::string backend;
  bool json = false;
  bool verbose = false;
};

// Folder names below the data folder, used for watching and for the totals. "OfflineSessions" and
// "Logs" are also written out where they get special treatment, so a changed name must be changed
// there too.
const char* const kFolders[] = {"sensorsData", "PressureData", "OfflineSessions", "Logs"};
constexpr int kOfflineSessions = 2;

// Drops the fraction and has no hours: 75.9 gives 01:15 and 3600 gives 60:00.
std::string Clock(double seconds) {
  int s = static_cast<int>(seconds);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", s / 60, s % 60);
  return buf;
}

// One object serves one run, since the results and the recorded states pile up in its members. The
// frame hook holds a bare pointer to the object, so it must stay in place while the world runs.
class Road {
 public:
  explicit Road(const RunOptions& o) : o_(o), live_(stderr) {}

  // Refused input throws ToolError out of here, before a summary exists. A stage that fails later
  // sets failure_ and returns false, which still prints the summary and gives 1.
  int Run() {
    RouteDeviceConsole(o_.verbose);
    model_ = ParseModelName(o_.model);
    sim::BrushingScript session;
    if (!o_.script.empty()) {
      session = LoadScript(o_.script);
    } else {
      session = DefaultSession(o_.minutes > 0 ? o_.minutes * 60.0 : 120.0);
    }
    const double scriptSeconds = std::chrono::duration<double>(session.Length()).count();
    // The minutes option wins over the script's own length: a 90 s script with one minute given is
    // stopped after 60 s, and with three minutes the session lasts 180 s.
    sessionSeconds_ = o_.minutes > 0 ? o_.minutes * 60.0 : scriptSeconds;
    // This limit matters for long scripts, because the option itself stops at 60 minutes.
    if (sessionSeconds_ > 3600) throw ToolError("a session of more than 60 minutes is refused");

    dataDir_ = PrepareDataFolder(o_.dataDir);
    // Preferences are kept in memory, so settings from one run do not carry into the next. The
    // store, data paths and bridge are set here because the device layer starts further down and
    // must find them in place.
    platform::engine::PlayerPrefs::SetStore(platform::engine::MakeMemoryPrefs());
    platform::engine::Application::SetPersistentDataPath(dataDir_);
    Ondavi::OVLocalStore::SetDataPath(dataDir_);
    bridge_ = std::make_shared<platform::android::FakeAndroidBridge>();
    bridge_->SetSdkInt(33);
    platform::android::AndroidBridge::SetCurrent(bridge_);

    // The watch exists before the device layer starts, so files written while connecting can be
    // counted too.
    watch_ = std::make_unique<FolderWatch>(dataDir_, std::vector<std::string>(std::begin(kFolders), std::end(kFolders)));
    world_ = std::make_unique<VirtualWorld>(VirtualWorld::Options{true, o_.speed});
    backend_ = StartBackend(o_.backend);

    // The brush: at rest until the session begins, with sessions of its own in its memory.
    brush_ = sim::MakeBrush(model_, sim::BrushingScript{}, "", world_->clock);
    brush_->SetSerialNumber("OV-CONSOLE-" + std::to_string(static_cast<int>(model_)));
    // Models without the API get no stored sessions; storedSessions_ then stays 0, and Finish
    // skips its wait for them.
    if (sim::ProfileOf(model_).has_api) {
      api_ = sim::ApiResponder::Attach(brush_, world_->clock);
      storedSessions_ = StoreOfflineSessions(*api_, kOfflineSessions, 14.0);
    }
    world_->central->AddPeripheral(brush_);

    Ondavi::InstallDeviceLayer();
    // The application and account names are set before Initialise, so they are already there when
    // the layer starts.
    Ondavi::OVCore::AppID = "ondavi-console";
    Ondavi::OVCore::SetAccountID("console@ondavi.invalid");
    Ondavi::OVCore::Initialise();
    // Hooked up before Connect runs the world, so that the states passed on the way to Ready are
    // recorded.
    world_->onFrame = [this] { OnFrame(); };

    // The && chain keeps a later stage from running on a failed one, so failure_ names the first
    // stage that went wrong.
    bool ok = Connect() && Play(session) && Finish();
    live_.Finish();
    PrintSummary(ok);
    // The world stops before the local backend, so that the device layer does not lose its server
    // while still at work. The summary comes earlier still, as it reads the world's clock and the
    // backend's upload counts.
    world_->Shutdown();
    if (backend_.local) backend_.local->Stop();
    platform::android::AndroidBridge::SetCurrent(nullptr);
    return ok ? 0 : 1;
  }

 private:
  // Fetched anew on each call and possibly null early on, which is why Connect and OnFrame test it
  // before use.
  Ondavi::OVInput* Input() const { return Ondavi::OVCore::Input.Get(); }

  // Waits up to 60 s of virtual time for Ready, then notes the identity and battery for the
  // summary. Play relies on Input() being there, which success here guarantees.
  bool Connect() {
    phase_ = "connecting";
    bool ready = world_->RunUntil([&] { return Input() && Input()->GetConnectionState(1) == ConnectionState::Ready; },
                                  60);
    if (!ready) {
      failure_ = "the brush did not reach Ready";
      return false;
    }
    readyAt_ = world_->Elapsed();
    battery_ = Ondavi::EnumName(Input()->GetBatteryLevel(1));
    // Without device info the three texts stay empty and the run goes on.
    if (auto info = Input()->GetDeviceInfo(1)) {
      serial_ = info->SerialNumber;
      modelNumber_ = info->ModelNumber;
      firmware_ = info->FirmwareRevisionText();
    }
    live_.Note("Ready after " + Fixed(readyAt_, 2) + " s, battery " + battery_ + ", " + serial_ + " (" + modelNumber_ +
               ", firmware " + firmware_ + ")");
    // The pressure detector of the adult brushes works in Power mode only.
    if (Input()->IsAdults(1) && Input()->GetMotorMode(1) != Ondavi::MotorMode::Power) {
      Input()->SetMotorMode(Ondavi::MotorMode::Power, 1);
      // If the change does not take effect within 10 s, the session is still played; motorMode_
      // below then records the mode the brush is really in.
      if (world_->RunUntil([&] { return Input()->GetMotorMode(1) == Ondavi::MotorMode::Power; }, 10))
        live_.Note("Motor mode Power (the pressure detector of this brush works in Power mode)");
    }
    motorMode_ = Ondavi::EnumName(Input()->GetMotorMode(1));
    return true;
  }

  // Returns false if the connection leaves Ready; otherwise the session's times are in the maps
  // when it returns.
  bool Play(const sim::BrushingScript& session) {
    // The brush plays the session from the next packet on.
    sim::BrushingScript fromNow;
    const double rate = brush_->Format().sample_rate;
    sim::BrushingSegment lead;
    lead.side = BrushingDirection::None;
    lead.speed = BrushingSpeed::None;
    lead.motor_on = false;
    // The rest segment covers the packets already sent plus one, so the session is not begun
    // partway through. With 500 packets sent at 50 a second, the lead lasts 501 / 50 = 10.02 s.
    lead.duration = platform::Seconds((brush_->PacketsSent() + 1) / rate);
    fromNow.Add(lead);
    for (const auto& s : session.segments) fromNow.Add(s);
    brush_->SetScript(fromNow);

    auto* input = Input();
    // Adding a half before the cast rounds to the nearest second: 90.6 becomes 91.
    input->SetTargetSessionDuration(static_cast<int>(sessionSeconds_ + 0.5));
    input->SetInGameplay(true);
    phase_ = "brushing";
    sessionStart_ = world_->Elapsed();
    // The condition here is the failure, so a good session runs to the time limit. The result is
    // not used; the state is checked again right after.
    world_->RunUntil([&] { return Input()->GetConnectionState(1) != ConnectionState::Ready; }, sessionSeconds_);
    if (Input()->GetConnectionState(1) != ConnectionState::Ready) {
      failure_ = "the brush dropped out of Ready during the session";
      return false;
    }
    // The game's statistics as they stand at the end.
    auto stats = input->GetSessionStats(1);
    // Direction, speed and pressure statistics may each be missing, so each is tested before it is
    // read.
    if (auto d = stats->GetDirectionStats())
      for (auto side : {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left,
                        BrushingDirection::Right, BrushingDirection::None})
        sides_[Ondavi::EnumName(side)] = d->GetTime(side);
    if (auto sp = stats->GetSpeedStats())
      for (auto speed : {BrushingSpeed::Slow, BrushingSpeed::Good, BrushingSpeed::Fast})
        speeds_[Ondavi::EnumName(speed)] = sp->GetTime(speed);
    for (auto p : {BrushingPressure::Low, BrushingPressure::Good, BrushingPressure::High}) {
      float total = 0;
      // Pressure is kept per side, so the four sides are added up: 20 s of Good on Up and 15 s on
      // Down make 35 s. Time with side None is left out.
      for (auto side : {BrushingDirection::Up, BrushingDirection::Down, BrushingDirection::Left,
                        BrushingDirection::Right})
        if (auto ps = stats->GetPressureStats(side)) total += ps->GetTime(p);
      pressures_[Ondavi::EnumName(p)] = total;
    }
    // The profile and the custom fields go in while gameplay is still on, so they are set by the
    // time the session is closed.
    input->SetProfileID("console-profile", 1, false);
    input->SetCustomSensorsField("Region", nlohmann::ordered_json("EU"), 1);
    input->SetCustomSensorsField("BuildVersion", nlohmann::ordered_json(Ondavi::OVCore::Version()), 1);
    input->SetInGameplay(false);
    sessionEnd_ = world_->Elapsed();
    // Indexing the map adds a missing side as 0, so these four sides show up in the summary even
    // without direction statistics.
    live_.Note("Session ended after " + Clock(sessionEnd_ - sessionStart_) + ": Up " + Fixed(sides_["Up"], 1) +
               " s, Down " + Fixed(sides_["Down"], 1) + " s, Left " + Fixed(sides_["Left"], 1) + " s, Right " +
               Fixed(sides_["Right"], 1) + " s");
    return true;
  }

  // Succeeds only when no file is left in the watched folders, logs included.
  bool Finish() {
    // The stored sessions (read since the session began), then every file uploaded; the log
    // file is closed for upload last.
    phase_ = "reading";
    if (storedSessions_ > 0) {
      // Counts one file in the folder for each stored session, and gives up after 120 s of virtual
      // time.
      bool read = world_->RunUntil([&] { return Seen("OfflineSessions") >= storedSessions_; }, 120);
      if (!read) {
        failure_ = "the stored sessions were not read";
        return false;
      }
    }
    phase_ = "uploading";
    WaitForUploads(/*withLogs=*/false);
    // The log stays in use until the collector is disabled, so the first wait leaves Logs out and
    // only the second counts it.
    Ondavi::OVLogCollector::Disable();
    WaitForUploads(/*withLogs=*/true);
    ScanFolders();
    if (PendingFiles() != 0) {
      failure_ = std::to_string(PendingFiles()) + " file(s) were not uploaded";
      return false;
    }
    return true;
  }

  // Asks the backend client again every few seconds while files wait: a request made while
  // its upload task is just ending can go unanswered until the next one.
  void WaitForUploads(bool withLogs) {
    // At most 12 rounds of 5 s, so 60 s of virtual time. Running out is not reported here; Finish
    // finds out by counting the files again.
    for (int round = 0; round < 12 && PendingFiles(withLogs) != 0; ++round) {
      if (Ondavi::OVCore::Backend) Ondavi::OVCore::Backend->TryUploadNow();
      world_->RunUntil([&] { return PendingFiles(withLogs) == 0; }, 5);
    }
  }

  // ---- per frame ----

  void OnFrame() {
    auto* input = Input();
    if (input) {
      auto state = input->GetConnectionState(1);
      // An entry is added only when the state differs from the last one. This comes before the
      // time check below, so a state that lasts a single frame is kept even when no redraw is due.
      if (states_.empty() || states_.back().first != Ondavi::EnumName(state))
        states_.emplace_back(Ondavi::EnumName(state), world_->Elapsed());
    }
    double now = RealSeconds();
    // Limits folder scans and redraws to one per 20 ms of real time, since a fast clock can run
    // many frames in that span. The starting value of -1 lets the first frame through.
    if (now - lastScan_ < 0.02) return;
    lastScan_ = now;
    ScanFolders();
    if (input) live_.Show(StatusLine(*input));
  }

  std::string StatusLine(Ondavi::OVInput& input) {
    std::string line = "[" + Fixed(world_->Elapsed(), 1) + " s] " + Ondavi::EnumName(input.GetConnectionState(1));
    if (input.GetConnectionState(1) == ConnectionState::Ready)
      line += " battery " + Ondavi::EnumName(input.GetBatteryLevel(1));
    if (phase_ == "brushing") {
      line += " | side " + Pad(Ondavi::EnumName(input.GetDirection(1)), 5) + " speed " +
              Pad(Ondavi::EnumName(input.GetSpeed(1)), 4) + " pressure " + Pad(Ondavi::EnumName(input.GetPressure(1)), 4) +
              " | " + Clock(world_->Elapsed() - sessionStart_) + " / " + Clock(sessionSeconds_);
    }
    if (storedSessions_ > 0 && phase_ != "connecting") {
      // Once all the files have been seen the bar is held at full, whatever progress the input
      // layer then reports.
      double progress = Seen("OfflineSessions") >= storedSessions_ ? 1.0 : input.OfflineDataRetrievalProgress(1);
      line += " | offline " + ProgressBar(progress, 10);
    }
    if (phase_ == "reading" || phase_ == "uploading") {
      int written = Written(), left = PendingFiles();
      // With nothing written yet the bar shows 0 instead of dividing by zero. Three written and
      // one left gives 2/3.
      line += " | uploads " + ProgressBar(written ? double(written - left) / written : 0.0, 10) + " " +
              std::to_string(written - left) + "/" + std::to_string(written);
    }
    return line;
  }

  void ScanFolders() {
    if (watch_) watch_->Poll();
  }
  int Seen(const std::string& folder) { return watch_ ? watch_->Seen(folder) : 0; }
  int Written() {
    int n = 0;
    for (const char* f : kFolders) n += Seen(f);
    return n;
  }
  // Scans first, so the answer does not depend on when the last frame did. A file counts as
  // pending for as long as it is present in its folder.
  int PendingFiles(bool withLogs = true) {
    ScanFolders();
    int n = 0;
    if (watch_)
      for (const char* f : kFolders)
        if (withLogs || std::string(f) != "Logs") n += watch_->Present(f);
    return n;
  }

  // ---- the end ----

  void PrintSummary(bool ok) {
    // The ordered JSON type keeps keys in the order they are set, so moving a line here changes
    // the output.
    nlohmann::ordered_json j;
    j["ok"] = ok;
    if (!ok) j["failure"] = failure_;
    j["model"] = Ondavi::EnumName(model_);
    j["serial"] = serial_;
    j["modelNumber"] = modelNumber_;
    j["firmware"] = firmware_;
    j["battery"] = battery_;
    j["motorMode"] = motorMode_;
    j["secondsToReady"] = Round(readyAt_, 2);
    nlohmann::ordered_json states = nlohmann::ordered_json::object();
    for (auto& [state, at] : states_)
      if (!states.contains(state)) states[state] = Round(at, 2);
    j["connectionStates"] = states;
    j["sessionSeconds"] = Round(sessionSeconds_, 1);
    auto rounded = [](const std::map<std::string, float>& m) {
      nlohmann::ordered_json o = nlohmann::ordered_json::object();
      for (auto& [k, v] : m) o[k] = Round(v, 1);
      return o;
    };
    nlohmann::ordered_json sides = nlohmann::ordered_json::object();
    // Listed by hand because the map would sort the names, putting Down first and Up last.
    for (const char* s : {"Up", "Down", "Left", "Right", "None"})
      if (sides_.count(s)) sides[s] = Round(sides_[s], 1);
    j["secondsPerSide"] = sides;
    j["speedSeconds"] = rounded(speeds_);
    j["pressureSeconds"] = rounded(pressures_);
    j["offlineSessionsStored"] = storedSessions_;
    ScanFolders();
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    for (const char* f : kFolders) written[f] = Seen(f);
    j["filesWritten"] = written;
    // Uploaded means seen at some point and no longer present: 5 seen with 2 still there gives 3.
    j["filesUploaded"] = Written() - PendingFiles();
    // A backend given by URL cannot be asked what it received, so backendReceived appears only
    // with the local one.
    if (backend_.local) {
      nlohmann::ordered_json up = nlohmann::ordered_json::object();
      for (const char* e : {"sensors", "pressure", "offline", "logs"})
        up[e] = backend_.local->Uploads(e).size();
      j["backendReceived"] = up;
    }
    j["backend"] = backend_.url;
    j["backendLocal"] = backend_.local != nullptr;
    j["dataFolder"] = dataDir_;
    j["virtualSeconds"] = Round(world_->Elapsed(), 1);
    j["realSeconds"] = Round(RealSeconds(), 2);

    if (o_.json) {
      std::printf("%s\n", j.dump().c_str());
    } else {
      std::printf("%s", SummaryText(j).c_str());
    }
    std::fflush(stdout);
    // The reason for a failure goes to stderr as well, which leaves stdout as a single JSON object
    // in JSON mode.
    if (!ok) std::fprintf(stderr, "ondavi run: %s\n", failure_.c_str());
  }

  // Works from the JSON alone, so the two forms cannot disagree. Lookups on a const object do not
  // check for a missing key, so each key read here must be set by PrintSummary in all cases, or
  // guarded as "failure" is.
  static std::string SummaryText(const nlohmann::ordered_json& j) {
    auto num = [](const nlohmann::ordered_json& v, int digits) { return Fixed(v.get<double>(), digits); };
    std::string t;
    auto row = [&](const std::string& name, const std::string& value) { t += "  " + Pad(name, 16) + value + "\n"; };
    // "failure" is set only when ok is false, and the conditional reads it only then.
    t += j["ok"].get<bool>() ? "Road finished" : "Road FAILED: " + j["failure"].get<std::string>();
    t += " in " + num(j["realSeconds"], 2) + " s (" + num(j["virtualSeconds"], 1) + " s of brush time)\n";
    row("Brush", j["model"].get<std::string>() + "  " + j["serial"].get<std::string>() + "  model number " +
                     j["modelNumber"].get<std::string>() + "  firmware " + j["firmware"].get<std::string>());
    std::string states;
    for (auto it = j["connectionStates"].begin(); it != j["connectionStates"].end(); ++it)
      states += (states.empty() ? "" : ", ") + it.key() + " " + num(it.value(), 2);
    row("Ready after", num(j["secondsToReady"], 2) + " s (" + states + ")");
    row("Battery", j["battery"].get<std::string>() + ", motor mode " + j["motorMode"].get<std::string>());
    std::string sides;
    for (auto it = j["secondsPerSide"].begin(); it != j["secondsPerSide"].end(); ++it)
      sides += (sides.empty() ? "" : ", ") + it.key() + " " + num(it.value(), 1);
    row("Session", num(j["sessionSeconds"], 0) + " s; seconds per side: " + sides);
    auto classes = [&](const nlohmann::ordered_json& o) {
      std::string s;
      for (auto it = o.begin(); it != o.end(); ++it) s += (s.empty() ? "" : ", ") + it.key() + " " + num(it.value(), 1);
      return s + " (seconds)";
    };
    row("Speed", classes(j["speedSeconds"]));
    row("Pressure", classes(j["pressureSeconds"]));
    row("Offline", std::to_string(j["offlineSessionsStored"].get<int>()) + " stored session(s) on the brush");
    std::string files;
    int total = 0;
    for (auto it = j["filesWritten"].begin(); it != j["filesWritten"].end(); ++it) {
      files += (files.empty() ? "" : ", ") + it.key() + " " + std::to_string(it.value().get<int>());
      total += it.value().get<int>();
    }
    row("Files", std::to_string(total) + " written (" + files + "), " +
                     std::to_string(j["filesUploaded"].get<int>()) + " uploaded");
    row("Backend", j["backend"].get<std::string>() + (j["backendLocal"].get<bool>() ? " (local)" : ""));
    row("Data folder", j["dataFolder"].get<std::string>());
    return t;
  }

  RunOptions o_;
  LiveLine live_;
  Ondavi::DeviceModel model_ = Ondavi::DeviceModel::Orbit;
  double sessionSeconds_ = 120;
  std::string dataDir_;
  std::shared_ptr<platform::android::FakeAndroidBridge> bridge_;
  std::unique_ptr<VirtualWorld> world_;
  BackendEndpoint backend_;
  std::shared_ptr<sim::VirtualBrush> brush_;
  std::shared_ptr<sim::ApiResponder> api_;
  int storedSessions_ = 0;

  std::string phase_ = "starting";
  std::string failure_;
  // Moments on the virtual clock in seconds, unlike lastScan_, which holds real time.
  double readyAt_ = 0, sessionStart_ = 0, sessionEnd_ = 0;
  double lastScan_ = -1;
  std::string motorMode_ = "None";
  std::string battery_, serial_, modelNumber_, firmware_;
  // State names with the virtual second each began, in order and with repeats.
  std::vector<std::pair<std::string, double>> states_;
  std::map<std::string, float> sides_, speeds_, pressures_;
  std::unique_ptr<FolderWatch> watch_;
};

}  // namespace

// Uses the defaults of RunOptions without going through the option parser, so a default changed
// there changes both this road and the run subcommand.
int RunDefault() {
  RunOptions o;
  Road road(o);
  try {
    return road.Run();
  } catch (const ToolError& e) {
    std::fprintf(stderr, "ondavi run: %s\n", e.what());
    return 1;
  }
}

// The Road is built inside the callback because it copies the options, which have their final
// values only after parsing. Errors other than ToolError pass through to the caller of the parser.
void AddRun(CLI::App& app, int* exitCode) {
  auto o = std::make_shared<RunOptions>();
  auto* cmd = app.add_subcommand("run", "Run the road of one brushing game on a virtual brush (the default)");
  cmd->add_option("--model", o->model, "Brush model (" + ModelNames() + ")")->capture_default_str();
  cmd->add_option("--script", o->script,
                  "Brushing script: one segment a line, SIDE SPEED SECONDS [PRESSURE] [motor-off]");
  cmd->add_option("--minutes", o->minutes, "Length of the session (default: two minutes, or the script's length)")
      ->check(CLI::Range(0.1, 60.0));
  // Zero is a valid value here and the same as leaving the option out.
  cmd->add_option("--speed", o->speed, "Run the clock this many times faster than real time (default: flat out)")
      ->check(CLI::Range(0.0, 1e6));
  cmd->add_option("--data-dir", o->dataDir, "Data folder (default: a fresh temporary folder)");
  cmd->add_option("--backend", o->backend, "Base URL of a device-data backend (default: a local one on loopback)");
  cmd->add_flag("--json", o->json, "Print the summary as one JSON object");
  cmd->add_flag("--verbose", o->verbose, "Show the device layer's log on stderr");
  cmd->callback([o, exitCode] {
    Road road(*o);
    try {
      *exitCode = road.Run();
    } catch (const ToolError& e) {
      std::fprintf(stderr, "ondavi run: %s\n", e.what());
      *exitCode = 1;
    }
  });
}

}  // namespace ondavi_tool
