// The app itself on the shared app world (sim::AppWorld with sim::InstallApp: the edition's
// rooms, a virtual Orbit in range brushing the four sides in every game, the local backends),
// headless on a phone-sized screen (1080 x 1920):
//   BM_LevelFrame            one frame of the laser game's level scene from 20 s into play
//                            (15 s of frames), as the engine runs it (rendered 0) and drawn as
//                            well (rendered 1): the radio's events of the frame, the engine
//                            frame, the picture
//   BM_ConnectionScreenFrame one drawn frame of the connection screen with the brush Ready
//   BM_SettingsPageFrame     one drawn frame of a settings page of the family app's settings
//                            menu over the connection screen (the argument is the page: 0 the
//                            general page, 1 the account page, 2 the brush-head reminder, 4
//                            the brushing time, 8 the language list); the busiest of them is
//                            the figure against the budget
//   BM_StartToFirstScreen    from the app world's start to the edition's first screen (boot
//                            scene, splash, scene 1 and, in the game-system editions, the
//                            profile selection); counter app_s, the app seconds it took
//   BM_AppPeakMemory         the peak resident memory of `ondavi app --tour` headless (counter
//                            peak_mib): a new family's tour of VELLORA with its pictures, from the
//                            first start through a game to the settings (counter games, the
//                            games it played)
// Counter budget_ns on the frames: the 16.7 ms of 60 frames per second.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/games/brusher_profile.h"
#include "app/games/game_data.h"
#include "app/games/game_system.h"
#include "app/games/level_scene_script.h"
#include "app/screens/ov_connect_ui.h"
#include "app/screens/settings_menu.h"
#include "device/core/ov_core.h"
#include "device/link/ov_bluetooth_manager.h"
#include "device/sensing/ov_input.h"
#include "platform/engine/application.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "sim/app/app_boot.h"
#include "sim/world/app_world.h"

extern char** environ;

namespace {

using AppType = app::AppStartHook::AppType;
constexpr double kFrame = 1.0 / 60.0;

// One app, from its world's start to its end.
class AppEnv {
 public:
  explicit AppEnv(AppType edition) : edition_(edition) {
    platform::engine::Resources::SetRoot(ONDAVI_RESOURCES_DIR);
    world_ = std::make_unique<sim::AppWorld>(sim::AppWorld::Options{});
    auto brush = world_->AddBrush(Ondavi::DeviceModel::Orbit);
    sim::BrushingScript brushing = sim::TwoMinuteSession();
    brushing.loop = true;
    world_->BrushInGames(brush, brushing);
    sim::InstallApp(*world_, {edition});
    world_->world.engine->AddSceneLoaded(
        [this](const platform::engine::Scene& s, platform::engine::LoadSceneMode) { scene_ = s.name; });
  }
  ~AppEnv() {
    world_->Shutdown();
    world_.reset();
    sim::ResetApp();
    platform::engine::Resources::SetRoot({});
  }

  bool Started() const { return world_->Started(); }
  bool Boot() {
    world_->world.engine->LoadScene(0);
    const std::string first = sim::FirstScreenScene(edition_);
    return RunUntil([&] { return scene_ == first; }, 10);
  }
  bool RunUntil(const std::function<bool()>& pred, double seconds) { return world_->world.RunUntil(pred, seconds); }
  void RunFor(double seconds) { world_->world.RunFor(seconds); }
  double Elapsed() const { return world_->world.Elapsed(); }
  static Ondavi::OVInput* Input() { return Ondavi::OVCore::Input.Get(); }
  bool BrushReady(double seconds = 30) {
    return RunUntil([] { return Input() && Input()->GetConnectionState(1) == Ondavi::ConnectionState::Ready; },
                    seconds);
  }
  // One frame as the phone runs it: the radio's events of 1/60 s, then the engine frame.
  void Frame() {
    world_->world.central->Advance(platform::Seconds(kFrame));
    world_->world.engine->Tick(kFrame);
  }

 private:
  AppType edition_;
  std::unique_ptr<sim::AppWorld> world_;
  std::string scene_;
};

void BM_LevelFrame(benchmark::State& state) {
  const bool rendered = state.range(0) != 0;
  platform::engine::Screen::SetSize(1080, 1920);
  AppEnv env(AppType::VELLORA);
  if (!env.Started() || !env.Boot() || !env.BrushReady()) {
    state.SkipWithError("the app did not reach its profile selection with the brush Ready");
    return;
  }
  // A child's profile, then the level as the menu starts it.
  app::GAMEDATA* store = app::GAMEDATA::instance;
  if (!store) {
    state.SkipWithError("no profile store");
    return;
  }
  store->PROFILE.assign(app::GAMEDATA::kSlots, app::BrusherProfile());
  store->PROFILE[0].InitiateProfile();
  store->PROFILE[0].SetBasicData(true, "Mia", "Mia", 1, 7, 0);
  store->ActiveProfileIndex = 0;
  platform::engine::GameObject* host = platform::engine::GameObject::Create("BenchHost");
  platform::engine::DontDestroyOnLoad(host);
  host->AddComponent<Ondavi::EmptyBehaviour>()->StartCoroutine(
      app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
  if (!env.RunUntil([] { return app::LevelSceneScript::instance && app::LevelSceneScript::instance->GAMESTART; },
                    10)) {
    state.SkipWithError("the level did not start");
    return;
  }
  env.RunFor(20);  // the enemies are walking in, a beam is firing
  std::optional<platform::render::Renderer> renderer;
  if (rendered) renderer.emplace();
  for (auto _ : state) {
    env.Frame();
    if (renderer) renderer->RenderFrame();
  }
  // Every frame measured was one of play (a fixed count of them, so the level cannot end).
  if (!app::LevelSceneScript::instance || app::LevelSceneScript::instance->GAMEOVER) {
    state.SkipWithError("the level ended while it was measured");
    return;
  }
  state.counters["budget_ns"] = kFrame * 1e9;
  state.SetLabel(rendered ? "engine frame and drawing" : "engine frame (headless, nothing drawn)");
}

void BM_ConnectionScreenFrame(benchmark::State& state) {
  platform::engine::Screen::SetSize(1080, 1920);
  AppEnv env(AppType::ONDAVIAPP);
  if (!env.Started() || !env.Boot() ||
      !env.RunUntil(
          [] {
            auto manager = Ondavi::OVCore::BluetoothManager;
            return AppEnv::Input() && manager && manager->InterfaceState() > Ondavi::BLEInterfaceState::Initialising;
          },
          10)) {
    state.SkipWithError("the device layer did not come up");
    return;
  }
  app::ConnectionScreenScene scene;
  scene.menuLogic = platform::engine::GameObject::Create("MenuHost");
  if (!app::CreateConnectionScreen(scene) || !env.BrushReady()) {
    state.SkipWithError("no connection screen with the brush Ready");
    return;
  }
  env.RunFor(2);  // battery samples and the brush's name drawn
  platform::render::Renderer renderer;
  for (auto _ : state) {
    env.Frame();
    renderer.RenderFrame();
  }
  state.counters["budget_ns"] = kFrame * 1e9;
}

void BM_SettingsPageFrame(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  platform::engine::Screen::SetSize(1080, 1920);
  AppEnv env(AppType::ONDAVIAPP);
  if (!env.Started() || !env.Boot() ||
      !env.RunUntil(
          [] {
            auto manager = Ondavi::OVCore::BluetoothManager;
            return AppEnv::Input() && manager && manager->InterfaceState() > Ondavi::BLEInterfaceState::Initialising;
          },
          10)) {
    state.SkipWithError("the device layer did not come up");
    return;
  }
  app::ConnectionScreenScene scene;
  scene.menuLogic = platform::engine::GameObject::Create("MenuHost");
  if (!app::CreateConnectionScreen(scene) || !env.BrushReady()) {
    state.SkipWithError("no connection screen with the brush Ready");
    return;
  }
  app::SettingsHostScene host = app::CreateSettingsHostScene([](const std::string&) {});
  if (!host.menu) {
    state.SkipWithError("no settings menu");
    return;
  }
  platform::engine::ObjectRef<app::SettingsMenu> menu(host.menu);
  menu->ShowMainPage();
  env.RunFor(1.0);
  menu->Button_Main_OpenSubMenu(page);
  env.RunFor(1.5);  // the page has slid in and settled
  if (!menu) {
    state.SkipWithError("the settings menu went away");
    return;
  }
  platform::render::Renderer renderer;
  for (auto _ : state) {
    env.Frame();
    renderer.RenderFrame();
  }
  state.counters["budget_ns"] = kFrame * 1e9;
  static const char* const names[] = {"general", "account", "reminder", "", "brushing time", "", "", "", "language"};
  state.SetLabel(page >= 0 && page <= 8 ? names[page] : "");
}

void BM_StartToFirstScreen(benchmark::State& state) {
  const auto edition = static_cast<AppType>(state.range(0));
  double appSeconds = 0;
  for (auto _ : state) {
    platform::engine::Screen::SetSize(1080, 1920);
    std::optional<AppEnv> env;
    env.emplace(edition);
    if (!env->Started() || !env->Boot()) {
      state.SkipWithError("the first screen was not reached");
      break;
    }
    appSeconds = env->Elapsed();
    state.PauseTiming();
    env.reset();
    state.ResumeTiming();
  }
  state.counters["app_s"] = appSeconds;
  state.SetLabel(app::AppStartHook::AppTypeName(edition));
}

void BM_AppPeakMemory(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ondavi-bench-app-" + std::to_string(getpid()));
  double peakMiB = 0;
  int games = -1;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "summary.json").string();
    // The headless tour of a new family (its pictures included), on a summer day so that no
    // seasonal greeting changes what it shows.
    std::vector<std::string> args = {ONDAVI_PROGRAM, "app",     "--headless", "--tour",
                                     "--edition",    "VELLORA", "--date",     "2026-06-15",
                                     "--data-dir",   (dir / "data").string(), "--json"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ondavi app failed");
      break;
    }
    peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    std::ifstream in(out);
    auto summary = nlohmann::json::parse(in, nullptr, false);
    games = summary.is_object() ? summary.value("games", -1) : -1;
  }
  std::filesystem::remove_all(dir);
  state.counters["peak_mib"] = peakMiB;
  state.counters["games"] = games;
  state.SetLabel("VELLORA, the tour of a new family");
}

}  // namespace

BENCHMARK(BM_LevelFrame)->ArgName("rendered")->Arg(0)->Arg(1)->Iterations(900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectionScreenFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsPageFrame)->ArgName("page")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstScreen)
    ->ArgName("edition")
    ->Arg(static_cast<int>(AppType::VELLORA))
    ->Arg(static_cast<int>(AppType::ONDAVIAPP))
    ->Arg(static_cast<int>(AppType::GROWNUPAPP))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
