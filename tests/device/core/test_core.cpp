/*
 * Runs OVCore against a private engine whose frames the tests step by hand, with the managers and
 * the Android bridge replaced by recording fakes. The fixture installs the bridge, the engine and
 * the manager hooks before a test initialises the core, and the hooks append to a shared step list
 * that shows what was made or updated and in which order. Start initialises the core and runs one
 * frame; each later Tick then delivers work that was handed over. The cases follow creation, app
 * state, hand-over to the main thread, teardown, resources and console output. Settings and hooks
 * are process-wide, so they are put back after each test.
 */
#include <thread>

#include "core_test_env.h"
#include "platform/android/android_bridge.h"
#include "platform/engine/console.h"
#include "platform/engine/engine.h"
#include "platform/tasks/main_thread_dispatcher.h"

using namespace Ondavi;
namespace engine = platform::engine;

namespace {

// The managers are defined by later parts of the layer; the tests stand them in with
// markers that OVCore only passes back to the hooks.
struct Marker {
  // Ends up in steps_ after "update ", which ties an update call to the manager it was made for.
  std::string name;
};
// Uses the aliasing constructor of shared_ptr: the result shares ownership with the marker but has
// the type the core expects. There is no T behind the pointer, so it may be stored, compared or
// handed to MarkerOf, but no member of T may be used through it.
template <class T>
std::shared_ptr<T> AsManager(std::shared_ptr<Marker> m) {
  return std::shared_ptr<T>(m, reinterpret_cast<T*>(m.get()));
}
// Undoes the cast of AsManager and is valid only for references that came from there.
template <class T>
Marker& MarkerOf(T& t) {
  return *reinterpret_cast<Marker*>(&t);
}

// Stands in for OVInput on the OVCore object.
class FakeInput : public engine::Behaviour {
 public:
  // Read by the InputFieldCheck hook. While it is true, a defocused core still runs actions and
  // keeps its log collection on.
  bool textFieldActive = false;
};

// Gives a settable answer to the SDK level query and fixed answers to the other calls, so the
// tests need no device.
class FakeAndroid : public platform::android::AndroidBridge {
 public:
  // Empty stands for a level that could not be read; the core then leaves AndroidAPI at -1.
  std::optional<int> sdk;
  // Compares class and field name, so a lookup under another name yields nothing and the level
  // tests fail instead of passing by luck.
  std::optional<int> GetStaticIntField(const std::string& c, const std::string& f) override {
    return c == kBuildVersionClass && f == kSdkIntField ? sdk : std::nullopt;
  }
  std::optional<std::string> GetSecureSetting(const std::string&) override { return std::nullopt; }
  bool HasHelperPlugin() override { return false; }
  void Start(const std::string&) override {}
  bool HasPluginInstance() override { return false; }
  void ForgetOndavies() override {}
  void EnableBluetooth() override {}
  void RestartBluetooth() override {}
  void RefreshServices(const std::string&) override {}
  std::string IsBluetoothEnabled() override { return "false"; }
  int RequestMTUSize(const std::string&, int) override { return -1; }
  std::string GetMessage() override { return ""; }
};

class CoreTest : public coretest::CoreEnv {
 protected:
  // Bridge and hooks have to be in place before a test calls Initialise, because the Android level
  // is read and the managers are made during that call.
  void SetUp() override {
    CoreEnv::SetUp();
    android_ = std::make_shared<FakeAndroid>();
    android_->sdk = 33;
    platform::android::AndroidBridge::SetCurrent(android_);
    engine_ = std::make_unique<engine::Engine>();
    OVCoreManagerHooks hooks;
    hooks.CreateBackend = [this] { return AsManager<OVBackend>(Made("Backend")); };
    hooks.CreateBluetoothManager = [this] { return AsManager<OVBluetoothManager>(Made("BluetoothManager")); };
    hooks.CreateDeviceManager = [this] { return AsManager<OVDeviceManager>(Made("DeviceManager")); };
    hooks.UpdateBackend = [this](OVBackend& b) { steps_.push_back("update " + MarkerOf(b).name); };
    hooks.UpdateDeviceManager = [this](OVDeviceManager& d) {
      steps_.push_back("update " + MarkerOf(d).name);
    };
    // The reference takes two pointers to one component: the first typed as OVInput for the core,
    // the second as the engine component it really is. InputFieldCheck and Input() cast the first
    // one back to FakeInput.
    hooks.AttachInput = [this](engine::GameObject& host) {
      steps_.push_back("made Input");
      auto* input = host.AddComponent<FakeInput>();
      return OVComponentRef<OVInput>(reinterpret_cast<OVInput*>(input), input);
    };
    hooks.InputFieldCheck = [](OVInput& i) { return reinterpret_cast<FakeInput&>(i).textFieldActive; };
    // Reads the flag when called, so a test can still set overlayEnabled_ between SetUp and
    // Initialise.
    hooks.DebugOverlayEnabled = [this] { return overlayEnabled_; };
    hooks.AttachDebugOverlay = [this](engine::GameObject& host) {
      steps_.push_back("made DebugOverlay");
      auto* c = host.AddComponent<engine::Behaviour>();
      return OVComponentRef<OVDebugOverlay>(reinterpret_cast<OVDebugOverlay*>(c), c);
    };
    hooks.AttachBatteryTest = [this](engine::GameObject& host) {
      steps_.push_back("made BatteryTest");
      auto* c = host.AddComponent<engine::Behaviour>();
      return OVComponentRef<BatteryDischargeTest>(reinterpret_cast<BatteryDischargeTest*>(c), c);
    };
    OVCore::SetManagerHooks(std::move(hooks));
  }
  // The engine goes first, while hooks and bridge still exist for whatever its objects do as they
  // are destroyed. The hooks capture this and must be gone before the fixture is. The scan
  // settings are restored by hand because Initialise changes them according to the Android level.
  void TearDown() override {
    engine_.reset();
    OVCore::SetManagerHooks({});
    platform::android::AndroidBridge::SetCurrent(nullptr);
    OVSettings::AndroidAPI = -1;
    OVSettings::ScanningTimeout = 3;
    OVSettings::AutoRescanMax = 4;
    OVSettings::RunBatteryTest = false;
    CoreEnv::TearDown();
  }
  // Records the creation and returns a new marker, so a manager made a second time shows up as a
  // further "made" entry.
  std::shared_ptr<Marker> Made(const std::string& name) {
    steps_.push_back("made " + name);
    return std::make_shared<Marker>(Marker{name});
  }
  // Initialise and run the first frame.
  void Start() {
    OVCore::Initialise();
    engine_->Tick(0.02);
  }
  // Valid only once Initialise has run the AttachInput hook; the cast recovers the FakeInput made
  // there.
  FakeInput* Input() { return reinterpret_cast<FakeInput*>(OVCore::Input.Get()); }
  // Joins before it returns, so the test can read what the worker wrote without a lock. What
  // matters is that fn runs on a thread other than the main one.
  void OnWorker(const std::function<void()>& fn) { std::thread(fn).join(); }

  std::shared_ptr<FakeAndroid> android_;
  std::unique_ptr<engine::Engine> engine_;
  // Entries read "made X" or "update X" in call order. Tests clear the list to look at a single
  // frame or a single call.
  std::vector<std::string> steps_;
  bool overlayEnabled_ = false;
};

// Both optional parts are switched on to show the full order of six steps. The second Initialise
// may only warn: same object count, same backend, one input component and no seventh step.
TEST_F(CoreTest, InitialiseMakesOnePersistentObjectAndTheManagersInOrder) {
  overlayEnabled_ = true;
  OVSettings::RunBatteryTest = true;
  coretest::LogRecorder rec;
  OVCore::Initialise();
  EXPECT_EQ(steps_, (std::vector<std::string>{"made Backend", "made BluetoothManager", "made DeviceManager",
                                              "made Input", "made DebugOverlay", "made BatteryTest"}));
  engine::GameObject* host = engine_->Find("OVCoreContainer");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetComponent<OVCore>(), OVCore::Instance());
  EXPECT_EQ(rec.Count("Initialising OVCore."), 1);

  auto backend = OVCore::Backend;
  int objects = engine_->ObjectCount();
  OVCore::Initialise();
  EXPECT_EQ(rec.Count("You should initialise OVCore only once."), 1);
  EXPECT_EQ(engine_->ObjectCount(), objects);
  EXPECT_EQ(OVCore::Backend, backend);
  EXPECT_EQ(host->GetComponents<FakeInput>().size(), 1u);
  EXPECT_EQ(steps_.size(), 6u);

  // Loading another scene must leave the core's object in place, at the same address.
  engine_->RegisterScene(0, "Next", [] { engine::GameObject::Create("SceneObject"); });
  engine_->LoadScene(0);
  EXPECT_EQ(engine_->Find("OVCoreContainer"), host);
}

// With a parent given, the core component goes onto that object and no container is made.
TEST_F(CoreTest, InitialiseOnAGivenParent) {
  engine::GameObject* parent = engine::GameObject::Create("Boot");
  OVCore::Initialise(parent);
  EXPECT_EQ(parent->GetComponent<OVCore>(), OVCore::Instance());
  EXPECT_EQ(engine_->Find("OVCoreContainer"), nullptr);
}

// The second core is added by hand, because a second Initialise would only warn. One frame is
// enough for it to log the duplicate and remove its whole object, not just the component.
TEST_F(CoreTest, ASecondCoreObjectDestroysItself) {
  OVCore::Initialise();
  coretest::LogRecorder rec;
  engine::GameObject* other = engine::GameObject::Create("Other");
  other->AddComponent<OVCore>();
  engine_->Tick(0.02);
  EXPECT_EQ(rec.Count("Duplicate Other has been deleted."), 1);
  EXPECT_EQ(engine_->Find("Other"), nullptr);
  EXPECT_NE(OVCore::Instance(), nullptr);
  EXPECT_NE(OVCore::BluetoothManager, nullptr);  // the duplicate's end leaves them alone
}

// The border lies between 23 and 24: level 23 keeps the timeout of 3 and the 4 rescans, level 24
// changes them to 6 and 1. An unreadable level leaves AndroidAPI at -1 and the other two as they
// were.
TEST_F(CoreTest, AndroidLevelSetsScanLengthAndRescans) {
  struct Case {
    std::optional<int> sdk;
    int api, timeout, rescans;
  } cases[] = {{24, 24, 6, 1}, {23, 23, 3, 4}, {30, 30, 6, 1}, {std::nullopt, -1, 3, 4}};
  for (const auto& c : cases) {
    // Each row needs a core that has not been initialised and the starting values of the settings.
    // Without the reset, the row for 23 would still see the 6 and 1 that the row for 24 has set.
    engine_.reset();
    OVCore::ResetForTesting();
    OVSettings::AndroidAPI = -1;
    OVSettings::ScanningTimeout = 3;
    OVSettings::AutoRescanMax = 4;
    engine_ = std::make_unique<engine::Engine>();
    android_->sdk = c.sdk;
    OVCore::Initialise();
    EXPECT_EQ(OVSettings::AndroidAPI, c.api);
    EXPECT_EQ(OVSettings::ScanningTimeout, c.timeout) << c.api;
    EXPECT_EQ(OVSettings::AutoRescanMax, c.rescans) << c.api;
  }
}

TEST_F(CoreTest, FocusAndPauseSetTheAppStateAndLogCollection) {
  EXPECT_EQ(OVCore::AppState(), AppState::None);
  Start();
  EXPECT_EQ(OVCore::AppState(), AppState::Started);
  EXPECT_TRUE(OVCore::IsOnMainThread());
  ASSERT_TRUE(OVLogCollector::IsEnabled());
  // The rows build on each other, so their order matters: previous is the state of the row above,
  // beginning with Started. Log collection outlasts a loss of focus only while a text field is
  // active. A pause stops it even then, resuming does not bring it back, and gaining focus does,
  // also straight from Paused.
  struct Step {
    std::function<void(engine::Engine&)> event;
    bool textField;
    AppState state, previous;
    bool logging;
  } steps[] = {
      {[](engine::Engine& e) { e.SetFocus(false); }, true, AppState::Defocused, AppState::Started, true},
      {[](engine::Engine& e) { e.SetPause(true); }, true, AppState::Paused, AppState::Defocused, false},
      {[](engine::Engine& e) { e.SetPause(false); }, false, AppState::Resumed, AppState::Paused, false},
      {[](engine::Engine& e) { e.SetFocus(true); }, false, AppState::Focused, AppState::Resumed, true},
      {[](engine::Engine& e) { e.SetFocus(false); }, false, AppState::Defocused, AppState::Focused, false},
      {[](engine::Engine& e) { e.SetPause(true); }, false, AppState::Paused, AppState::Defocused, false},
      {[](engine::Engine& e) { e.SetFocus(true); }, false, AppState::Focused, AppState::Paused, true},
  };
  int i = 0;
  for (const auto& s : steps) {
    // The flag has to be set before the event, since log collection is decided as the event is
    // handled.
    Input()->textFieldActive = s.textField;
    s.event(*engine_);
    EXPECT_EQ(OVCore::AppState(), s.state) << "step " << i;
    EXPECT_EQ(OVCore::AppStatePrevious(), s.previous) << "step " << i;
    EXPECT_EQ(OVLogCollector::IsEnabled(), s.logging) << "step " << i;
    ++i;
  }
}

// The state is judged first: paused drops the action, and so does defocused unless a text field is
// active. After that the thread decides between running at once and queueing, and without a
// dispatcher a worker's action is held for the next frame.
TEST_F(CoreTest, RunOnMainThreadDecidesByStateThreadAndDispatcher) {
  // Inline runs within the call, Queued waits in the dispatcher, Slot waits for the next frame
  // with nothing in the dispatcher, and Dropped does not run. The run counts before and after one
  // Tick tell them apart.
  enum class Outcome { Inline, Queued, Slot, Dropped };
  struct Case {
    const char* name;
    AppState state;
    bool worker, dispatcher, textField;
    Outcome outcome;
  } cases[] = {
      {"main thread", AppState::Started, false, true, false, Outcome::Inline},
      {"worker", AppState::Focused, true, true, false, Outcome::Queued},
      {"no dispatcher", AppState::Resumed, true, false, false, Outcome::Slot},
      {"defocused", AppState::Defocused, false, true, false, Outcome::Dropped},
      {"paused", AppState::Paused, true, true, false, Outcome::Dropped},
      {"defocused with text field", AppState::Defocused, false, true, true, Outcome::Inline},
      {"defocused with text field, worker", AppState::Defocused, true, true, true, Outcome::Queued},
  };
  Start();
  for (const auto& c : cases) {
    // Sets the state directly, so a row needs no chain of focus and pause events and does not
    // depend on the row before it.
    OVCore::ChangeAppState(c.state);
    Input()->textFieldActive = c.textField;
    if (!c.dispatcher) platform::MainThreadDispatcher::Destroy();
    std::atomic<int> runs{0};
    auto call = [&] { OVCore::RunOnMainThread([&] { ++runs; }); };
    if (c.worker) {
      OnWorker(call);
    } else {
      call();
    }
    int inline_runs = runs.load();
    // Has to be read before the Tick, which empties the queue. It is the only value that separates
    // Queued from Slot, as both show no run now and one run later.
    int queued = platform::MainThreadDispatcher::Pending();
    engine_->Tick(0.02);
    int later = runs.load() - inline_runs;
    switch (c.outcome) {
      case Outcome::Inline:
        EXPECT_TRUE(inline_runs == 1 && later == 0) << c.name;
        break;
      case Outcome::Queued:
        EXPECT_TRUE(inline_runs == 0 && queued == 1 && later == 1) << c.name;
        break;
      case Outcome::Slot:
        EXPECT_TRUE(inline_runs == 0 && queued == 0 && later == 1) << c.name;
        break;
      case Outcome::Dropped:
        EXPECT_TRUE(inline_runs == 0 && later == 0) << c.name;
        break;
    }
    // Puts the dispatcher back for the rows that follow, which expect one.
    if (!c.dispatcher) platform::MainThreadDispatcher::Create();
  }
}

// An action handed over before the core exists must not be held back for later: two frames after
// Initialise it still has not run.
TEST_F(CoreTest, RunOnMainThreadBeforeTheFirstFrameDropsTheAction) {
  bool ran = false;
  OVCore::RunOnMainThread([&] { ran = true; });
  OVCore::Initialise();
  engine_->Tick(0.02);
  engine_->Tick(0.02);
  EXPECT_FALSE(ran);
}

// An EngineError thrown by an inline action does not reach the caller; the same action is tried
// again in the next frame, so runs goes from 1 to 2. Other exception types pass through to the
// caller.
TEST_F(CoreTest, AnEngineErrorInlineHoldsTheActionForTheNextFrame) {
  Start();
  int runs = 0;
  OVCore::RunOnMainThread([&] {
    if (++runs == 1) throw engine::EngineError("wrong thread");
  });
  EXPECT_EQ(runs, 1);
  engine_->Tick(0.02);
  EXPECT_EQ(runs, 2);
  EXPECT_THROW(OVCore::RunOnMainThread([] { throw std::runtime_error("other"); }), std::runtime_error);
}

// The slot has room for one action, so "second" replaces "first" before a frame has run. An action
// that fills the slot again during its own run has to wait for the following frame: "third" comes
// with the second Tick, and the third Tick finds nothing.
TEST_F(CoreTest, UpdateLoopSlotHoldsOneHandOver) {
  Start();
  std::vector<std::string> ran;
  OVCore::RunInUpdateLoop(std::string("first"),
                          [&](const std::any& a) { ran.push_back(std::any_cast<std::string>(a)); });
  OnWorker([&] {
    OVCore::RunInUpdateLoop(std::string("second"), [&](const std::any& a) {
      ran.push_back(std::any_cast<std::string>(a));
      OVCore::RunInUpdateLoop(std::string("third"),
                              [&](const std::any& b) { ran.push_back(std::any_cast<std::string>(b)); });
    });
  });
  // Removes the entries from Start, so the list shows the manager updates of one frame only.
  steps_.clear();
  engine_->Tick(0.02);
  EXPECT_EQ(ran, std::vector<std::string>{"second"});
  EXPECT_EQ(steps_, (std::vector<std::string>{"update Backend", "update DeviceManager"}));
  engine_->Tick(0.02);
  EXPECT_EQ(ran, (std::vector<std::string>{"second", "third"}));
  engine_->Tick(0.02);
  EXPECT_EQ(ran.size(), 2u);
}

// The exception must not escape Tick. It leaves one log line, and the second frame adds no other
// because the action is not kept.
TEST_F(CoreTest, AFailingStepEndsThatFramesPump) {
  Start();
  int runs = 0;
  OVCore::RunInUpdateLoop({}, [&](const std::any&) {
    ++runs;
    throw std::runtime_error("boom");
  });
  coretest::LogRecorder rec;
  engine_->Tick(0.02);
  engine_->Tick(0.02);
  EXPECT_EQ(runs, 1);  // not run again
  EXPECT_EQ(rec.Count("Update loop step failed."), 1);
}

// The clock moves 2.5 seconds while the two frames together claim 0.04, so a value added up from
// frame steps would fail the last check.
TEST_F(CoreTest, TimeSinceStartFollowsTheRealTimeClock) {
  Start();
  clock_->AdvanceSeconds(2.5);
  engine_->Tick(0.02);
  EXPECT_FLOAT_EQ(OVCore::TimeSinceStart, engine::Time::RealtimeSinceStartup());
  EXPECT_GE(OVCore::TimeSinceStart.load(), 2.5f);
}

// Backend and device manager outlive the core's object, while the Bluetooth manager and the input
// go with it.
TEST_F(CoreTest, DestroyClearsOnlyTheBluetoothManager) {
  Start();
  auto backend = OVCore::Backend;
  auto devices = OVCore::DeviceManager;
  coretest::LogRecorder rec;
  engine::DestroyImmediate(engine_->Find("OVCoreContainer"));
  EXPECT_EQ(OVCore::Instance(), nullptr);
  EXPECT_EQ(OVCore::BluetoothManager, nullptr);
  EXPECT_EQ(OVCore::Backend, backend);
  EXPECT_EQ(OVCore::DeviceManager, devices);
  EXPECT_FALSE(OVCore::Input);
  EXPECT_EQ(rec.Count("Clearing bluetooth manager reference."), 1);

  // Only what was cleared is made again, so the second Initialise lists two steps and reuses the
  // backend and the device manager.
  steps_.clear();
  OVCore::Initialise();
  EXPECT_EQ(steps_, (std::vector<std::string>{"made BluetoothManager", "made Input"}));
}

// Line ends are trimmed but leading blanks stay: "  2.4.1" followed by two line ends becomes "
// 2.4.1". A missing secret gives an empty string and a log line, and the value of the key must
// appear neither in the recorded messages nor in the log files.
TEST_F(CoreTest, ResourcesAreTrimmedAndSecretsNeverLogged) {
  testing_support::TempDir res;
  WriteFile((res.path() / "version").string(), "  2.4.1\r\n\r\n");
  WriteFile((res.path() / "access_key").string(), "key-123\n");
  engine::Resources::SetRoot(res.path());
  coretest::LogRecorder rec;
  EXPECT_EQ(OVCore::Version(), "  2.4.1");
  EXPECT_EQ(OVCore::ACCESS_KEY(), "key-123");
  EXPECT_EQ(OVCore::ACCESS_SECRET(), "");
  EXPECT_EQ(rec.Count("Access secret not available, can't connect to backend."), 1);
  Start();
  // Ends the session and so writes out what is still buffered; the search below then covers all
  // that was logged.
  OVLogCollector::Disable();
  EXPECT_FALSE(rec.Contains("key-123"));
  for (auto& f : FilesIn("Logs")) EXPECT_EQ(ReadFile(Path("Logs/" + f)).find("key-123"), std::string::npos);

  // The next call notices the missing file, so the version is not remembered from the first read.
  std::filesystem::remove(res.path() / "version");
  EXPECT_EQ(OVCore::Version(), "Unknown");
  EXPECT_EQ(rec.Count("Version resource not available, error during build process."), 1);
}

// A production build drops all three kinds of line, while forceDebug lets a line through even
// there. Sizes are compared as differences, so lines already on the console do not matter.
TEST_F(CoreTest, OVDebugIsSilentInProductionBuilds) {
  for (bool production : {true, false}) {
    OVDebug::ResetForTesting();
    OVSettings::IsProductionBuild = production;
    auto before = Console().size();
    OVDebug::Log("hello");
    OVDebug::LogWarning(42);
    OVDebug::LogError(std::string("bad"));
    EXPECT_EQ(Console().size() - before, production ? 0u : 3u);
  }
  OVDebug::ResetForTesting();
  OVSettings::IsProductionBuild = true;
  OVDebug::forceDebug = true;
  auto before = Console().size();
  OVDebug::Log("forced");
  EXPECT_EQ(Console().size() - before, 1u);
  OVDebug::ResetForTesting();
}

TEST_F(CoreTest, ConsoleLinesReachTheEngineConsoleMessageSubscribers) {
  std::vector<std::pair<std::string, engine::LogType>> seen;
  int id = engine::ConsoleMessages::Subscribe(
      [&](const engine::ConsoleMessage& m) { seen.emplace_back(m.text, m.type); });
  OVDebug::ResetForTesting();
  OVSettings::IsProductionBuild = false;
  OVDebug::Log("info line");
  OVDebug::LogWarning("warning line");
  OVDebug::LogError("error line");
  // The subscriber writes to a local vector and has to be removed before the test returns. That
  // happens ahead of the ASSERT, because a failing ASSERT leaves the function at once.
  engine::ConsoleMessages::Unsubscribe(id);
  OVDebug::ResetForTesting();
  OVSettings::IsProductionBuild = true;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("info line"), engine::LogType::Log));
  EXPECT_EQ(seen[1], std::make_pair(std::string("warning line"), engine::LogType::Warning));
  EXPECT_EQ(seen[2], std::make_pair(std::string("error line"), engine::LogType::Error));
}

}  // namespace
