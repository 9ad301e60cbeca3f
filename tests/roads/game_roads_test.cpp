// The road of one brushing game: the device layer starts, player 1's virtual brush connects by
// itself, the game system requests "Level Scene", the brush follows a two-minute session from
// the start of play, and the level runs to its end: the side times, the prompts, the
// recordings written and uploaded to the local device-data backend, the game recorded in the
// child's profile and saved, the reminders scheduled and the score posted. On the way the
// enemies come in from the four sides: those of the brushed side are shot down, the others
// reach the player, which shows its hurt frames. Screenshots at 20 s and 75 s of play show the
// level's background, the player facing the brushed side, the beam and the enemies walking in;
// the game ends through the player's winner frames.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/games/chronos.h"
#include "app/games/enemy_manager_script.h"
#include "app/games/game_data.h"
#include "app/games/game_input.h"
#include "app/games/game_system.h"
#include "app/games/games_account_seam.h"
#include "app/games/games_screens_seam.h"
#include "app/games/games_shell_seam.h"
#include "app/games/level_collaborators.h"
#include "app/games/level_scene.h"
#include "app/games/level_scene_script.h"
#include "app/games/level_world_script.h"
#include "app/games/player_script.h"
#include "app/games/time_script.h"
#include "device/input/input_env.h"
#include "device/sensing/ov_collector.h"
#include "platform/engine/resources.h"
#include "platform/render/renderer.h"
#include "platform/ui/device_facts.h"
#include "platform/ui/transform.h"
#include "platform/ui/world2d.h"
#include "sim/backend/device_data_backend.h"
#include "sim/brush/api_responder.h"

namespace roads {
namespace {

using Ondavi::BrushingDirection;
using Ondavi::BrushingPressure;
using Ondavi::BrushingSpeed;
using Ondavi::ConnectionState;
using Ondavi::DeviceModel;

constexpr const char* kKey = "road-key";
constexpr const char* kSecret = "road-secret";
constexpr const char* kSerial = "OV-ROAD-1";
constexpr const char* kEmail = "parent@example.org";

struct GameRoad {
  const char* name;
  DeviceModel model;
  bool tooHard;  // the first side's last 5 s pressed too hard
};

// The brush's script from the start of play: sim::TwoMinuteSession, on the electric brush with
// its too-hard segment.
sim::BrushingScript Session(bool tooHard) {
  sim::BrushingScript script = sim::TwoMinuteSession();
  if (!tooHard) return script;
  sim::BrushingScript out;
  for (std::size_t i = 0; i < script.segments.size(); ++i) {
    sim::BrushingSegment s = script.segments[i];
    if (i == 0) {
      s.duration -= std::chrono::seconds(5);
      out.Add(s);
      s.pressure = BrushingPressure::High;
      s.duration = std::chrono::seconds(5);
    }
    out.Add(s);
  }
  return out;
}

class GameRoads : public inputtest::InputEnv, public ::testing::WithParamInterface<GameRoad> {
 protected:
  GameRoads() : InputEnv(/*realConnections=*/true) {}

  void SetUp() override {
    InputEnv::SetUp();
    auto write = [&](const char* name, const std::string& text) {
      std::ofstream(res.path() / name, std::ios::binary) << text;
    };
    write("access_key", kKey);
    write("access_secret", kSecret);
    write("version", "4.2.1\n");
    platform::engine::Resources::SetRoot(res.path());
    platform::engine::Application::SetInternetReachability(
        platform::engine::NetworkReachability::ViaLocalAreaNetwork);
    Ondavi::OVCore::AppID = "app-games";
    sim::DeviceDataBackend::Options options;
    options.accessKey = kKey;
    options.accessSecret = kSecret;
    server = std::make_unique<sim::DeviceDataBackend>(options);
    ASSERT_TRUE(server->Start());
    Ondavi::OVBackend::SetBaseURL(server->BaseURL());
    Ondavi::OVCore::ManagerHooks().UpdateBackend = [](Ondavi::OVBackend& backend) { backend.Update(); };
    Ondavi::InstallRecorderHooks();

    // The games around the real brush input.
    shell = std::make_shared<app::GamesShellStandIn>();
    shell->app = app::gseam::AppType::VELLORA;
    app::SetGamesShell(shell);
    accounts = std::make_shared<app::GamesAccountStandIn>();
    accounts->email = kEmail;
    app::SetGamesAccounts(accounts);
    screens = std::make_shared<app::GamesScreensStandIn>();
    app::SetGamesScreens(screens);
    app::SetGameInput(nullptr);
    app::Chronos::Reset();
    app::ResetLevelParts();
    app::GameSceneBuilders() = {};
    app::AddLevelSceneToGameScenes();
    engine->RegisterScene(1, "Root", [] {
      platform::engine::GameObject* root = platform::engine::GameObject::Create("VelloraRoot");
      app::AddGameSystemTo(*root);
    });
    app::RegisterGameScenes(*engine);

    brush = sim::MakeBrush(GetParam().model, sim::BrushingScript{}, "", clock);
    brush->SetSerialNumber(kSerial);
    if (sim::ProfileOf(GetParam().model).has_api) {
      api = sim::ApiResponder::Attach(brush, clock);
      api->SetCalibration({60, 100, 160, 150});
    }
    central->AddPeripheral(brush);
    StartLayer();
  }

  void TearDown() override {
    InputEnv::TearDown();
    app::SetGameInput(nullptr);
    app::SetGamesShell(nullptr);
    app::SetGamesAccounts(nullptr);
    app::SetGamesScreens(nullptr);
    app::ResetLevelParts();
    app::GameSceneBuilders() = {};
    app::Chronos::Reset();
    Ondavi::OVDevice::RecorderHooks() = {};
    server->Stop();
    platform::engine::Resources::SetRoot({});
    platform::engine::Application::ResetToDefaults();
  }

  // Engine frames without moving the manual clock, while the HTTP requests run in real time.
  bool PumpUntil(const std::function<bool()>& pred) {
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
  std::shared_ptr<app::GamesShellStandIn> shell;
  std::shared_ptr<app::GamesAccountStandIn> accounts;
  std::shared_ptr<app::GamesScreensStandIn> screens;
};

TEST_P(GameRoads, OneGameFromTheLevelRequestToTheHandOff) {
  const GameRoad& road = GetParam();
  ASSERT_TRUE(RunUntil([&] { return input->GetConnectionState(1) == ConnectionState::Ready; }, 60));

  // The game system boots into the profile selection; the child's profile is active.
  ASSERT_TRUE(engine->LoadScene(1));
  ASSERT_TRUE(RunUntil(
      [] {
        return app::GAMESYSTEM::GAMESYS &&
               app::GAMESYSTEM::GAMESYS->CurrentSceneName == app::GAMESYSTEM::LoginSceneName;
      },
      5));
  app::GAMEDATA* store = app::GAMEDATA::instance;
  ASSERT_NE(store, nullptr);
  store->PROFILE.assign(app::GAMEDATA::kSlots, app::BrusherProfile());
  store->PROFILE[0].InitiateProfile();
  store->PROFILE[0].SetBasicData(true, "Mia", "Mia", 1, 0, 0);
  store->ActiveProfileIndex = 0;

  platform::engine::GameObject* kept = platform::engine::GameObject::Create("Host");
  platform::engine::DontDestroyOnLoad(kept);
  auto* host = kept->AddComponent<Ondavi::EmptyBehaviour>();
  platform::ui::Random::InitState(2024);  // the attack pattern and the enemies' draws
  host->StartCoroutine(app::GAMESYSTEM::ChangeGameSceneCoroutine(app::GAMESYSTEM::LevelSceneName));
  ASSERT_TRUE(RunUntil([] { return app::LevelSceneScript::instance != nullptr; }, 5));
  app::LevelSceneScript* level = app::LevelSceneScript::instance;
  EXPECT_TRUE(input->InGameplay());
  EXPECT_EQ(Ondavi::OVCore::AccountID(), kEmail);

  // Play begins (after the count-in, or at once with the electric brush); the brush follows the
  // session from the next sensor packet on.
  ASSERT_TRUE(RunUntil([&] { return level->GAMESTART; }, 5));
  EXPECT_NEAR(app::LevelSceneScript::LevelTime(), road.model == DeviceModel::Gen2017 ? 2.0 : 0.2, 0.1);
  sim::BrushingScript fromNow;
  sim::BrushingSegment lead;
  lead.side = BrushingDirection::None;
  lead.speed = BrushingSpeed::None;
  lead.motor_on = false;
  lead.duration = platform::Seconds((brush->PacketsSent() + 1) / brush->Format().sample_rate);
  fromNow.Add(lead);
  for (const auto& s : Session(road.tooHard).segments) fromNow.Add(s);
  brush->SetScript(fromNow);

  auto* player = dynamic_cast<app::GOPlayerScript*>(level->PlayerScript);
  ASSERT_NE(player, nullptr);
  auto shown = [&] { return player->SRenderer ? player->SRenderer->SpriteName() : std::string(); };
  auto mirrored = [&] { return platform::ui::Transform::Of(player->PlayerSprite)->LocalScale().x < 0; };

  // 20 s into play the child brushes the upper side: its beam shows, enemies walk in, the
  // player shows its up frames before the level's background.
  ASSERT_TRUE(RunUntil([&] { return app::TimeScript::instance->Timer >= 20.0f; }, 25));
  auto* enemies = dynamic_cast<app::EnemyManagerScript*>(level->enemyManagerScript);
  ASSERT_NE(enemies, nullptr);
  std::vector<app::GOEnemyScript*> walking;
  for (app::GOEnemyScript* e : enemies->EnemiesScript)
    if (e->Alive && !e->Busy) walking.push_back(e);
  EXPECT_GE(walking.size(), 3u);
  EXPECT_EQ(shown().rfind("GirlSprites/GirlUp", 0), 0u) << shown();
  EXPECT_FALSE(mirrored());
  {
    platform::render::Renderer renderer;
    renderer.RenderFrame();
    const std::string shot = std::string(ONDAVI_BINARY_DIR) + "/screenshots/game_road_" + road.name + "_20s.png";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    ASSERT_TRUE(renderer.Screenshot(shot));
    const platform::ui::Camera* camera = platform::ui::Camera::Main();
    ASSERT_NE(camera, nullptr);
    // A point of the background where no actor comes: the background's picture, not the
    // camera's clear colour.
    const auto background = renderer.ScreenPixel(1000, 1400);
    const platform::ui::Color clear = camera->backgroundColor;
    EXPECT_GT(std::fabs(background.r - clear.r) + std::fabs(background.g - clear.g) + std::fabs(background.b - clear.b),
              0.1f);
    auto differs = [&](platform::ui::Vector3 world) {
      const platform::ui::Vector3 at = camera->WorldToScreenPoint(world);
      const auto p = renderer.ScreenPixel(at.x, at.y);
      return std::fabs(p.r - background.r) + std::fabs(p.g - background.g) + std::fabs(p.b - background.b) > 0.1f;
    };
    // The upper beam, well above the player, alone.
    EXPECT_TRUE(differs({0, 3.5f, 0}));
    int beams = 0;
    for (const platform::ui::SpriteRenderer* r : platform::ui::SpriteRenderer::InDrawOrder())
      beams += r->SpriteName().rfind("LaserBeam_", 0) == 0;
    EXPECT_EQ(beams, 1);
    int seen = 0;
    for (const app::GOEnemyScript* e : walking) seen += differs(platform::ui::Transform::Of(e)->Position());
    EXPECT_GE(seen, 2);
    // The player, in its lower right quarter (its frame's name is written at its centre).
    const float quarter = app::LevelWorldScript::instance->PlayerSize.y / 4;
    EXPECT_TRUE(differs({quarter, -quarter, 0}));
  }

  // Enemies of the sides not brushed reach the player: it shows its hurt frames.
  ASSERT_TRUE(RunUntil([&] { return player->GettingHurt; }, 60));
  EXPECT_NE(shown().find("Hurt"), std::string::npos) << shown();

  // From 60 s the left side: the right frames mirrored, facing the left beam.
  ASSERT_TRUE(RunUntil([&] { return app::TimeScript::instance->Timer >= 75.0f; }, 60));
  EXPECT_EQ(player->Direction, BrushingDirection::Left);
  EXPECT_EQ(shown().rfind("GirlSprites/GirlRight", 0), 0u) << shown();
  EXPECT_TRUE(mirrored());
  {
    platform::render::Renderer renderer;
    renderer.RenderFrame();
    const std::string shot = std::string(ONDAVI_BINARY_DIR) + "/screenshots/game_road_" + road.name + "_75s.png";
    ASSERT_TRUE(renderer.Screenshot(shot));
    const platform::ui::Camera* camera = platform::ui::Camera::Main();
    const auto background = renderer.ScreenPixel(1000, 1400);
    const platform::ui::Vector3 beam = camera->WorldToScreenPoint({-2.0f, 0, 0});
    const auto p = renderer.ScreenPixel(beam.x, beam.y);
    EXPECT_GT(std::fabs(p.r - background.r) + std::fabs(p.g - background.g) + std::fabs(p.b - background.b), 0.1f);
  }

  // The end: the winner frames, one idle pass, then the hand-off.
  ASSERT_TRUE(RunUntil([&] { return level->GAMEOVER; }, 60));
  EXPECT_FALSE(level->PAUSE);
  ASSERT_TRUE(RunUntil([&] { return shown().find("GirlWinner") != std::string::npos; }, 1));
  EXPECT_FALSE(level->PAUSE);
  ASSERT_TRUE(RunUntil([&] { return level->PAUSE; }, 130));
  EXPECT_TRUE(level->GAMEOVER);
  EXPECT_FALSE(level->MissionAborted);
  EXPECT_FALSE(input->InGameplay());
  for (float good : {level->DataUpGTime, level->DataDownGTime, level->DataLeftGTime, level->DataRightGTime})
    EXPECT_NEAR(good, 30.0f, 1.0f);
  EXPECT_GT(app::TimeScript::instance->Timer, 120.0f);
  // The last side passes 7 and 14 good seconds before t 110, 21 only after it: two praises.
  EXPECT_EQ(shell->Calls("VoiceOver.PlayMilestoneVoice"),
            (std::vector<std::string>{"VoiceOver.PlayMilestoneVoice(0)", "VoiceOver.PlayMilestoneVoice(1)"}));
  const auto tooHard = shell->Calls("DisplayMessage(_InGame_BrushAlert_TooHard");
  if (road.tooHard)
    EXPECT_FALSE(tooHard.empty());
  else
    EXPECT_TRUE(tooHard.empty());
  EXPECT_TRUE(level->GameOverObject->ActiveSelf());
  // Enemies shot down on the brushed sides (one score point each), the others reached the
  // player.
  EXPECT_GT(level->EnemiesKilled, 4);
  EXPECT_EQ(level->DataScore, level->EnemiesKilled);
  EXPECT_EQ(level->enemiesKilled, level->EnemiesKilled);
  EXPECT_EQ(shown(), "GirlSprites/GirlIdle3");  // the idle pass's last frame stays

  // Recorded in the profile, kept in the store, reminders scheduled, the score posted.
  const app::BrusherProfile& mia = store->PROFILE[0];
  EXPECT_EQ(mia.Games, 1);
  EXPECT_NEAR(mia.ValidUpTime + mia.ValidDownTime + mia.ValidLeftTime + mia.ValidRightTime, 120.0f, 2.0f);
  EXPECT_EQ(mia.DeviceIDs, std::vector<std::string>{kSerial});
  const std::string stored = platform::engine::PlayerPrefs::GetString(app::GAMEDATA::GameDataKey, "");
  EXPECT_NE(stored.find(kSerial), std::string::npos);
  EXPECT_NE(stored.find("Mia"), std::string::npos);
  ASSERT_EQ(screens->postGameCalls.size(), 1u);
  EXPECT_EQ(screens->postGameCalls[0].player, "Mia");
  EXPECT_EQ(store->sendScoreCalls, 1);
  EXPECT_EQ(shell->Calls("ShowRecommendation").size(), 1u);

  // The sensor recording reaches the device-data backend with the session's keys.
  ASSERT_TRUE(PumpUntil([&] { return server->Uploads("sensors").size() == 1; }))
      << server->Requests().size() << " requests";
  auto session = nlohmann::ordered_json::parse(server->Uploads("sensors")[0].Field("data"));
  EXPECT_EQ(session["OndaviID"], kSerial);
  EXPECT_EQ(session["ProfileName"], "Mia");
  EXPECT_EQ(session["EmailID"], kEmail);
  auto custom = nlohmann::ordered_json::parse(session["CustomFields"].get<std::string>());
  EXPECT_EQ(custom["Region"], "GB");
  EXPECT_EQ(custom["BuildVersion"], "1.0.0");
  if (road.tooHard) {
    ASSERT_TRUE(PumpUntil([&] { return server->Uploads("pressure").size() == 1; }));
    auto pressure = nlohmann::ordered_json::parse(server->Uploads("pressure")[0].Field("data"));
    EXPECT_FALSE(pressure["OverpressureEvents"].empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Brushes, GameRoads,
                         ::testing::Values(GameRoad{"ClipOn", DeviceModel::Gen2017, false},
                                           GameRoad{"ElectricPressedTooHard", DeviceModel::Pulsar, true}),
                         [](const ::testing::TestParamInfo<GameRoad>& info) { return info.param.name; });

}  // namespace
}  // namespace roads
